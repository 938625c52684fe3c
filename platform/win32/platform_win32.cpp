// The platform layer on Windows: the real API, nothing imitated.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {

// The ANSI code page, fixed when the library loads.
const UINT g_code_page = GetACP();

}  // namespace

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(g_code_page, byte) != FALSE; }

bool UpperCaseCharacter(unsigned char* character, std::size_t length) {
  const char* bytes = reinterpret_cast<const char*>(character);
  const int length_in = static_cast<int>(length);
  WCHAR wide[2];
  const int wide_length =
      MultiByteToWideChar(g_code_page, MB_ERR_INVALID_CHARS, bytes, length_in, wide, 2);
  if (wide_length <= 0) return false;
  const WCHAR original[2] = {wide[0], wide_length > 1 ? wide[1] : WCHAR{0}};
  CharUpperBuffW(wide, static_cast<DWORD>(wide_length));
  // A character without case keeps its bytes: converting it back could pick
  // another code of the same character (the code page has duplicates).
  if (wide[0] == original[0] && (wide_length == 1 || wide[1] == original[1])) return true;

  char upper[4];
  BOOL used_default = FALSE;
  const int upper_length =
      WideCharToMultiByte(g_code_page, 0, wide, wide_length, upper, sizeof upper, nullptr,
                          g_code_page == CP_UTF8 ? nullptr : &used_default);
  // A form that does not come back as a character of the same width is refused.
  if (upper_length != length_in || used_default) return false;
  CopyMemory(character, upper, length);
  return true;
}

namespace {

// Built when the library loads, after the code page above.
const CodePageTables g_code_page_tables = AskCodePageTables();

}  // namespace

const CodePageTables& CurrentCodePageTables() { return g_code_page_tables; }

bool ConvertToAnsiExactly(const std::u16string& utf16, std::string& ansi) {
  ansi.clear();
  if (utf16.empty()) return true;
  const auto* wide = reinterpret_cast<const WCHAR*>(utf16.data());
  const int wide_length = static_cast<int>(utf16.size());
  // UTF-8 takes neither flag nor default character; it refuses lone surrogates.
  const bool utf8 = g_code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_at = utf8 ? nullptr : &used_default;
  const int length = WideCharToMultiByte(g_code_page, flags, wide, wide_length, nullptr, 0, nullptr,
                                         used_default_at);
  if (length <= 0 || used_default) return false;
  ansi.resize(static_cast<std::size_t>(length));
  if (WideCharToMultiByte(g_code_page, flags, wide, wide_length, &ansi[0], length, nullptr,
                          used_default_at) != length ||
      used_default) {
    return false;
  }
  // Exact only when the bytes read back as the same characters.
  std::u16string back(utf16.size(), u'\0');
  const int back_length =
      MultiByteToWideChar(g_code_page, MB_ERR_INVALID_CHARS, ansi.data(), length,
                          reinterpret_cast<WCHAR*>(&back[0]), wide_length);
  return back_length == wide_length && back == utf16;
}

bool IsKeyHeld(int virtual_key) { return (GetKeyState(virtual_key) & 0x80) != 0; }

void ShowMessageBox(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK);
}

LocalHandle AllocateZeroedBlock(std::uint32_t bytes) {
  return LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes);
}
void* LockBlock(LocalHandle block) { return LocalLock(block); }
void UnlockBlock(LocalHandle block) { LocalUnlock(block); }
void FreeBlock(LocalHandle block) { LocalFree(block); }

namespace {

// Only a disk file counts as opened. A name such as NUL.DSP, AUX.DSP or
// COM1.DSP opens a device in any folder, and reading a serial port can
// block the host for as long as the port stays silent.
RawFile KeepDiskFile(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return kNoRawFile;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return kNoRawFile;
  }
  return reinterpret_cast<RawFile>(file);
}

}  // namespace

RawFile OpenRawFile(const FilePath& path) {
  return KeepDiskFile(
      path.is_utf16()
          ? CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16().c_str()), GENERIC_READ,
                        0 /* no sharing */, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
          : CreateFileA(path.ansi().c_str(), GENERIC_READ, 0 /* no sharing */, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::int64_t ReadRawFile(RawFile file, void* destination, std::size_t count) {
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file), destination, static_cast<DWORD>(count), &got,
                nullptr)) {
    return -1;
  }
  return got;
}

bool SeekRawFile(RawFile file, std::uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(reinterpret_cast<HANDLE>(file), distance, nullptr, FILE_BEGIN) != FALSE;
}

void CloseRawFile(RawFile file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

namespace {

// `text` of the code page in UTF-16; false for bytes that are no character.
bool ConvertFromAnsiExactly(const std::string& text, std::u16string& utf16) {
  utf16.clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  utf16.resize(text.size());
  const int wide_length =
      MultiByteToWideChar(g_code_page, MB_ERR_INVALID_CHARS, text.data(), length,
                          reinterpret_cast<WCHAR*>(&utf16[0]), length);
  if (wide_length <= 0) return false;
  utf16.resize(static_cast<std::size_t>(wide_length));
  return true;
}

// GetLongPathNameW's answer. It gives the length on success, the size the
// result needs (terminator included) when the buffer is too small, and 0 on
// failure; a folder renamed in between may ask for a larger buffer once
// more, so a few attempts are made.
bool QueryLongPath(const std::u16string& path, std::u16string& long_path) {
  constexpr int kAttempts = 3;
  long_path.assign(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const DWORD length = GetLongPathNameW(reinterpret_cast<LPCWSTR>(path.c_str()),
                                          reinterpret_cast<LPWSTR>(&long_path[0]),
                                          static_cast<DWORD>(long_path.size()));
    if (length == 0) return false;
    if (length < long_path.size()) {
      long_path.resize(length);
      return true;
    }
    long_path.assign(length, u'\0');
  }
  return false;
}

}  // namespace

// A path in the code page is widened, and its long form converted back
// exactly: GetLongPathNameA would give a best fit for a long name that the
// code page cannot spell (e for é, the backslash for ¥), the name of another
// file, or of another folder.
bool LookUpLongPath(const FilePath& path, FilePath& long_path) {
  std::u16string wide;
  if (path.is_utf16()) {
    wide = path.utf16();
  } else if (!ConvertFromAnsiExactly(path.ansi(), wide)) {
    return false;
  }
  std::u16string wide_long;
  if (!QueryLongPath(wide, wide_long)) return false;
  if (path.is_utf16()) {
    long_path = FilePath(std::move(wide_long));
    return true;
  }
  std::string ansi;
  if (!ConvertToAnsiExactly(wide_long, ansi)) return false;
  long_path = FilePath(std::move(ansi));
  return true;
}

}  // namespace platform
