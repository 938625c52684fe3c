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

void SetKeyHeld(int virtual_key, bool held);
void ReleaseAllKeys();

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

}  // namespace platform::stand_in
