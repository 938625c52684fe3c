// What a native host sets in the POSIX stand-in, as a Windows machine's user
// would have it set: the code page and the folders it names in its own way; and what it
// may ask of the blocks it was handed; and the keys its user holds. The
// plug-in's own code never uses these. The tests' controls (failures, boxes,
// a hook on key queries) are a library of their own: stand_in_controls.h.
//
// The stand-in may serve several threads at once, as Windows does: the code
// page and the folder aliases' resolver are single atomic values (a call that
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

// A host may hand the plug-in paths that begin with a name of its own making
// for a folder on disk ("\\:7\\HERO.DSP"): where a folder's names have no
// form in the code page, or are bytes of another encoding, as a Windows host
// would reach such a folder by its short name. The stand-in asks `resolve`
// about the first name of every absolute path; where it answers, the name
// stands for the folder `disk_folder` (an absolute path on disk), and the name
// right after it, when it is `ansi_name`, for `disk_name` in that folder. Steps
// up ("\\..") then leave the folder as they leave any other. Null: no
// names of the host's own.
using FolderAlias = bool (*)(const std::string& name, std::string& disk_folder,
                             std::string& ansi_name, std::string& disk_name);
void SetFolderAlias(FolderAlias resolve);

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
