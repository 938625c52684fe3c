// The few operating-system services the plug-in uses, behind one small
// interface. platform/win32 implements it with the real Windows API;
// platform/posix is a stand-in that lets the same core run on Linux.
// Nothing outside platform/ includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_path.h"

namespace platform {

// --- ANSI code page -------------------------------------------------------
// Fixed once when the library loads; every text the plug-in handles is in it.

bool IsLeadByte(unsigned char byte);

// Upper-cases one character of `length` bytes (1, or 2 for a double-byte
// character) in place. A character without case stays as it is; false when
// the code page's mapping refuses the character. The form of a double-byte
// character is a double-byte character of the code page: its first byte is
// a lead byte, so that upper-casing never moves a character boundary (the
// lookup's searches rely on it).
bool UpperCaseCharacter(unsigned char* character, std::size_t length);

// The answers of the two calls above for every single byte, asked once per
// code page (when the library loads) so that a walk over a long text costs a
// table look-up per byte. `upper_case[b]` is b's single-byte upper-case form,
// b itself where the mapping refuses it; a lead byte's entry is unused.
struct CodePageTables {
  bool lead_byte[256];
  unsigned char upper_case[256];
};
const CodePageTables& CurrentCodePageTables();
// Asks IsLeadByte and UpperCaseCharacter about each byte of the current
// code page; the platform layers build their tables with it.
CodePageTables AskCodePageTables();

// `utf16` in the ANSI code page, exactly: false when some character has no
// form of its own there (no best-fit stand-in is taken).
bool ConvertToAnsiExactly(const std::u16string& utf16, std::string& ansi);

// --- Keyboard and user interface --------------------------------------------

constexpr int kKeyOne = 0x31;  // "1" of the main keyboard
constexpr int kKeyTwo = 0x32;  // "2" of the main keyboard

// True while the key is held, as the calling thread sees the keyboard.
bool IsKeyHeld(int virtual_key);

// A box with the text, the caption and one OK button, no owner and no icon;
// returns when the user has closed it.
void ShowMessageBox(const char* text, const char* caption);

// --- Movable local-memory blocks --------------------------------------------
// The blocks handed to the host. A handle the plug-in passes out is the
// host's from then on.

using LocalHandle = void*;

// A new movable block of `bytes` zero bytes, or null when it cannot be had.
LocalHandle AllocateZeroedBlock(std::uint32_t bytes);
// The block's address until the matching unlock, or null.
void* LockBlock(LocalHandle block);
void UnlockBlock(LocalHandle block);
void FreeBlock(LocalHandle block);

// --- Raw files ----------------------------------------------------------------
// An existing file opened for reading with no sharing: the open fails while
// anybody else holds the file. `File` (file.h) buffers on top of these.

using RawFile = std::intptr_t;
constexpr RawFile kNoRawFile = -1;

// The path is taken exactly as built, in its own encoding: backslashes,
// "\.." steps and letter case are resolved as the platform resolves them.
RawFile OpenRawFile(const FilePath& path);
// Bytes read, 0 at the end of the file, -1 on a read error.
std::int64_t ReadRawFile(RawFile file, void* destination, std::size_t count);
bool SeekRawFile(RawFile file, std::uint64_t offset);
void CloseRawFile(RawFile file);

// --- Long names -----------------------------------------------------------------
// A file system with short (8.3) aliases knows a file by two names; a host
// may pass either. `path` (in its own encoding) with every name in its long
// form, as GetLongPathName gives it; false when it cannot be had (the file is
// not there), or when a path in the code page has a long form that the code
// page cannot spell exactly (no best-fit stand-in is taken). Nothing is
// opened.
bool LookUpLongPath(const FilePath& path, FilePath& long_path);

}  // namespace platform
