#include "platform/posix/stand_in_controls.h"

#include "platform/posix/stand_in_hooks.h"

namespace platform::stand_in {
namespace {

KeyQueryHook g_key_query_hook = nullptr;
std::vector<ShownMessage> g_shown_messages;

int g_allocations_until_failure = -1;
bool g_fail_locks = false;
std::uint32_t g_most_block_bytes = 0;
AllocationsAsked g_allocations_asked;

std::int64_t g_read_bytes_until_failure = -1;
std::size_t g_read_size_limit = 0;
std::size_t g_open_files = 0;

void KeyQueried(int virtual_key) {
  if (g_key_query_hook != nullptr) g_key_query_hook(virtual_key);
}

void RecordMessage(const char* text, const char* caption) {
  g_shown_messages.push_back({text, caption});
}

bool RefusesAllocation(std::uint32_t bytes) {
  ++g_allocations_asked.count;
  if (bytes > g_allocations_asked.largest_bytes) g_allocations_asked.largest_bytes = bytes;
  // A count of 2 lets two requests through (2, 1), fails the third at 0 and leaves -1, so the
  // failure happens once. The test for >= 0 keeps -1 from counting down further.
  if (g_allocations_until_failure >= 0 && g_allocations_until_failure-- == 0) return true;
  return g_most_block_bytes != 0 && bytes > g_most_block_bytes;
}

bool RefusesLock() { return g_fail_locks; }

std::int64_t AllowsRead(std::size_t count) {
  std::int64_t allowed = static_cast<std::int64_t>(count);
  // Unlike the allocation countdown, 0 stays 0, so reads keep failing until FailReadsAfter is
  // called again.
  if (g_read_bytes_until_failure == 0) return -1;
  if (g_read_bytes_until_failure > 0 && allowed > g_read_bytes_until_failure) {
    allowed = g_read_bytes_until_failure;
  }
  // The smaller limit wins: with 10 bytes left and a size limit of 4, a request for 16 gets 4, and
  // HasRead then leaves 6.
  if (g_read_size_limit > 0 && allowed > static_cast<std::int64_t>(g_read_size_limit)) {
    allowed = static_cast<std::int64_t>(g_read_size_limit);
  }
  return allowed;
}

void HasRead(std::int64_t bytes) {
  // Only bytes really read are charged; -1 must stay untouched, as it means no failure is set.
  if (bytes > 0 && g_read_bytes_until_failure > 0) g_read_bytes_until_failure -= bytes;
}

void OpenedOrClosed(int change) { g_open_files += change; }

struct LongPathAnswer {
  FilePath path;
  bool known;
  FilePath long_path;
};
std::vector<LongPathAnswer> g_long_path_answers;
std::size_t g_long_path_queries = 0;

bool AnswersLongPath(const FilePath& path, bool& known, FilePath& long_path) {
  ++g_long_path_queries;
  // The latest answer given for a path counts.
  for (auto answer = g_long_path_answers.rbegin(); answer != g_long_path_answers.rend();
       ++answer) {
    if (answer->path != path) continue;
    known = answer->known;
    if (known) long_path = answer->long_path;
    return true;
  }
  return false;
}

// Installed while the program loads: the product's hooks are plain data,
// set before any constructor could call into the stand-in.
const bool g_installed = [] {
  // The order must match the fields of Hooks: KeyQueried and OpenedOrClosed share a signature, so
  // swapping them would still compile.
  g_hooks = {KeyQueried, RecordMessage, RefusesAllocation, RefusesLock,
             AllowsRead, HasRead,       OpenedOrClosed, AnswersLongPath};
  return true;
}();

}  // namespace

void SetKeyQueryHook(KeyQueryHook hook) { g_key_query_hook = hook; }

// The reference is to the live list, so later boxes and ForgetShownMessages change what the caller
// sees.
const std::vector<ShownMessage>& ShownMessages() { return g_shown_messages; }
void ForgetShownMessages() { g_shown_messages.clear(); }

void FailAllocation(int count) { g_allocations_until_failure = count; }
void FailLocks(bool fail) { g_fail_locks = fail; }
void LimitBlockBytes(std::uint32_t bytes) { g_most_block_bytes = bytes; }
AllocationsAsked AllocationsAskedFor() { return g_allocations_asked; }
void ForgetAllocationsAsked() { g_allocations_asked = {}; }

const unsigned char* PeekBlock(LocalHandle block) {
  BlockState state;
  return InspectBlock(block, state) ? state.data : nullptr;
}

void FailReadsAfter(std::int64_t bytes) { g_read_bytes_until_failure = bytes; }
void LimitReadSize(std::size_t bytes) { g_read_size_limit = bytes; }
std::size_t OpenFileCount() { return g_open_files; }

void GiveLongPath(const FilePath& alias, const FilePath& long_path) {
  g_long_path_answers.push_back({alias, true, long_path});
}
void RefuseLongPath(const FilePath& path) { g_long_path_answers.push_back({path, false, {}}); }
void ForgetLongPaths() {
  g_long_path_answers.clear();
  g_long_path_queries = 0;
}
std::size_t LongPathQueryCount() { return g_long_path_queries; }

}  // namespace platform::stand_in
