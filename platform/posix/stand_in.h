// What a native host sets in the POSIX stand-in, as a Windows machine's user
// would have it set: the code page and how names reach the disk; and what it
// may ask of the blocks it was handed; and the keys its user holds. The
// plug-in's own code never uses these. The tests' controls (failures, boxes,
// a hook on key queries) are a library of their own: stand_in_controls.h.
//
// The stand-in may serve several threads at once, as Windows does: the code
// page and the names' conversion are single atomic values (a call that
// overlaps a change sees the old one or the new), and the blocks are kept
// under a lock, as LocalAlloc keeps its own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace platform::stand_in {

enum class CodePage {
  kSingleByte,  // each byte one character; only a-z have case
  kShiftJis,    // code page 932
  kWestern,     // code page 1252
};

// Fixed at load from LC_ALL, LC_CTYPE or LANG (Shift-JIS when the locale's
// character set is SJIS, Shift_JIS or CP932); a host or test may change it.
void SelectCodePage(CodePage code_page);

// How one name of an ANSI path becomes the name on disk, as Windows turns
// the ANSI names of CreateFileA into its file system's names. By default the
// bytes are the name; a host whose names on disk are in another encoding (the
// converter: the locale's, UTF-8) sets its conversion here, and a name it
// cannot convert is not there. Null restores the default.
using NameOnDisk = bool (*)(const std::string& ansi_name, std::string& disk_name);
void SetNameOnDisk(NameOnDisk convert);

// The keys that the calling thread holds, as GetKeyState answers for the
// thread that asks: each thread has its own. The converter holds "1" or "2"
// while it asks for a picture of that bank.
void SetKeyHeld(int virtual_key, bool held);
void ReleaseAllKeys();

struct BlockState {
  std::size_t bytes;
  int lock_count;
  const unsigned char* data;  // the block's bytes, read without a lock
};
// False when `block` is not a live block.
bool InspectBlock(LocalHandle block, BlockState& state);
// Blocks allocated and not yet freed.
std::size_t LiveBlockCount();

}  // namespace platform::stand_in
