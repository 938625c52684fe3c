// Controls of the POSIX stand-in for what a Windows host and its user would
// provide: the code page, the keyboard, the message box and the allocator.
// Native hosts and tests use these; the plug-in's own code never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::stand_in {

enum class CodePage {
  kSingleByte,  // each byte one character; only a-z have case
  kShiftJis,    // code page 932
};

// Fixed at load from LC_ALL, LC_CTYPE or LANG (Shift-JIS when the locale's
// character set is SJIS, Shift_JIS or CP932); a host or test may change it.
CodePage CurrentCodePage();
void SelectCodePage(CodePage code_page);

// How one name of an ANSI path becomes the name on disk, as Windows turns
// the ANSI names of CreateFileA into its file system's names. By default the
// bytes are the name; a host whose names on disk are in another encoding (the
// converter: the locale's, UTF-8) sets its conversion here, and a name it
// cannot convert is not there. Null restores the default.
using NameOnDisk = bool (*)(const std::string& ansi_name, std::string& disk_name);
void SetNameOnDisk(NameOnDisk convert);

void SetKeyHeld(int virtual_key, bool held);
void ReleaseAllKeys();

// Called at the start of every key query with the key asked about, before
// its state is read; null for none. A test can act there as another thread
// would act in between (change keys, make another call).
using KeyQueryHook = void (*)(int virtual_key);
void SetKeyQueryHook(KeyQueryHook hook);

struct ShownMessage {
  std::string text;
  std::string caption;
};
// Every box "shown" so far (the stand-in prints it on standard error).
const std::vector<ShownMessage>& ShownMessages();
void ForgetShownMessages();

// The allocation that comes `count` allocations from now fails (0: the next
// one); -1 lets every allocation through again.
void FailAllocation(int count);
// Every lock of a block fails until called again with false.
void FailLocks(bool fail);
// Allocations of more than `bytes` fail, as on a machine short of memory;
// 0 lifts the limit.
void LimitBlockBytes(std::uint32_t bytes);
// The allocations asked for since the last ForgetAllocationsAsked, granted
// or not: how many, and the largest in bytes.
struct AllocationsAsked {
  std::size_t count = 0;
  std::uint32_t largest_bytes = 0;
};
AllocationsAsked AllocationsAskedFor();
void ForgetAllocationsAsked();

struct BlockState {
  std::size_t bytes;
  int lock_count;
};
// Blocks allocated and not yet freed.
std::size_t LiveBlockCount();
// False when `block` is not a live block.
bool InspectBlock(LocalHandle block, BlockState& state);
// The block's bytes without locking it; null for a block that is not live.
const unsigned char* PeekBlock(LocalHandle block);

// Reads from raw files fail (as a disk error would) once `bytes` more bytes
// have been read; -1 ends the failure.
void FailReadsAfter(std::int64_t bytes);

// Every raw read gives at most `bytes` bytes, as a pipe or a network file
// may; 0 lifts the limit.
void LimitReadSize(std::size_t bytes);

// Raw files currently open.
std::size_t OpenFileCount();

// The long-path query answers every path with itself, as a file system
// without short aliases does, except a path given here: `alias` (as a host
// passes it) is the short form of `long_path`. RefuseLongPath makes the query
// fail for `path`, as for a file that is not there.
void GiveLongPath(const FilePath& alias, const FilePath& long_path);
void RefuseLongPath(const FilePath& path);
void ForgetLongPaths();
// Long-path queries since the last ForgetLongPaths.
std::size_t LongPathQueryCount();

}  // namespace platform::stand_in
