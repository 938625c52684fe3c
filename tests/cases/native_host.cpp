// The cases' host on Linux: the core's exports called directly, over the
// POSIX stand-in, which plays the keyboard, the message box and the
// local-memory blocks. Built a second time with KORVA_CASES_IN_A_WALK as the
// host of cases_walk, which asks IsSupported, GetPictureInfo and GetPicture
// through their twins for a walk over many files (plugin/list_walk.h): one
// walk for each case, told of every file the case writes, its lists vouched
// for as unchanged all through the case, as they are.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "plugin/list_walk.h"
#include "plugin/susie.h"
#include "tests/cases/case_host.h"
#include "tests/support/temp_data_set.h"

namespace case_host {
namespace {

namespace stand_in = platform::stand_in;

std::unique_ptr<TempDataSet> g_data_set;
int g_held_file = -1;
std::unique_ptr<ListWalk> g_walk;  // cases_walk: the case's walk
constexpr bool kInAWalk =
#if defined(KORVA_CASES_IN_A_WALK)
    true;
#else
    false;
#endif

// What the host's variables hold before the call, so that a write shows.
const LocalHandle kUntouchedHandle = reinterpret_cast<LocalHandle>(std::uintptr_t{0x0BADF00D});

int SUSIE_API RecordProgress(int nNum, int nDenom, HostData lData) {
  return RecordProgressCall(nNum, nDenom, static_cast<std::int32_t>(lData));
}

// Reads a block the host was handed, then frees it as the host would.
BlockSeen TakeBlock(LocalHandle handle) {
  BlockSeen seen;
  stand_in::BlockState state;
  if (handle == kUntouchedHandle) {
    seen.state = HandleState::kUntouched;
  } else if (handle == nullptr) {
    seen.state = HandleState::kNull;
  } else if (!stand_in::InspectBlock(handle, state)) {
    seen.state = HandleState::kNotABlock;
  } else {
    seen.state = HandleState::kLiveBlock;
    seen.unlocked = state.lock_count == 0;
    const unsigned char* bytes = stand_in::PeekBlock(handle);
    seen.bytes.assign(bytes, bytes + state.bytes);
    platform::FreeBlock(handle);
  }
  return seen;
}

}  // namespace

void BeginDataSet() {
  ResetStandIn();
  g_data_set = std::make_unique<TempDataSet>();
  if (!kInAWalk) return;
  g_walk = std::make_unique<ListWalk>();
  g_walk->SetListStamps("unchanged", "unchanged");
}

void EndDataSet() {
  ReleaseHeldFile();
  g_data_set.reset();
  g_walk.reset();
  ResetStandIn();
}

void WriteDataFile(const std::string& relative, const std::string& bytes) {
  g_data_set->Write(relative, bytes);
  if (kInAWalk) g_walk->Expect(SplitDspPath(HostPath(relative)));
}

std::string HostPath(const std::string& relative) { return g_data_set->WindowsPath(relative); }

bool HoldFileOpen(const std::string& relative) {
  ReleaseHeldFile();
  const int descriptor = open(g_data_set->PosixPath(relative).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  // The stand-in's opens take this lock too: holding it is holding the file.
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    close(descriptor);
    return false;
  }
  g_held_file = descriptor;
  return true;
}

void ReleaseHeldFile() {
  if (g_held_file >= 0) close(g_held_file);
  g_held_file = -1;
}

void HoldKeys(bool one, bool two) {
  stand_in::SetKeyHeld(platform::kKeyOne, one);
  stand_in::SetKeyHeld(platform::kKeyTwo, two);
}

std::vector<ShownMessage> TakeShownMessages() {
  std::vector<ShownMessage> shown;
  for (const auto& message : stand_in::ShownMessages()) {
    shown.push_back({message.text, message.caption});
  }
  stand_in::ForgetShownMessages();
  return shown;
}

int CallGetPluginInfo(int infono, char* buf, int buflen) {
  return ::GetPluginInfo(infono, buf, buflen);
}

// The walk's twins take neither `dw` nor `len`, which the exports never read.
int CallIsSupported(const char* filename, std::uint32_t dw) {
  return kInAWalk ? IsSupportedInWalk(*g_walk, filename) : ::IsSupported(filename, dw);
}

int CallGetPictureInfo(const char* buf, std::int32_t len, std::uint32_t flag, InfoRecord& record) {
  return CallOnGuardedRecord<::PictureInfo>(
      [&](::PictureInfo* info) {
        return kInAWalk ? GetPictureInfoInWalk(*g_walk, buf, flag, info)
                        : ::GetPictureInfo(buf, len, flag, info);
      },
      record);
}

PictureOutcome CallGetPicture(const PictureCall& call) {
  PictureOutcome outcome;
  g_progress_recording = {&outcome.progress, call.stop_at_call};
  LocalHandle header = kUntouchedHandle;
  LocalHandle pixels = kUntouchedHandle;
  const ProgressCallback progress = call.with_callback ? RecordProgress : nullptr;
  outcome.result =
      kInAWalk
          ? GetPictureInWalk(*g_walk, call.buf, call.flag, &header, &pixels, progress, call.lData)
          : ::GetPicture(call.buf, call.len, call.flag, &header, &pixels, progress, call.lData);
  g_progress_recording = {};
  outcome.header = TakeBlock(header);
  outcome.pixels = TakeBlock(pixels);
  return outcome;
}

int CallGetPreview() { return ::GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0); }

}  // namespace case_host
