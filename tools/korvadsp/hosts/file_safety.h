// What the converter needs of the operating system beyond host.h for the
// files it reads and writes outside a data set's edit (PNGs and palette
// files read, pictures written), so that it is never fooled by what it
// reads nor writes where it must not; a data set's edit has its own
// (folder_handle.h):
//
//   OpenRegularFile   a file only when it is a regular one: a FIFO or a
//                     device is refused at once, never waited for
//   the mode          a replaced file keeps its mode and, where the process
//                     may, its owner
//   ResolvedPath      a folder with every link on its way followed
//
// file_safety_posix.cpp natively, file_safety_win32.cpp on Windows; the
// reading that needs no system of its own in file_safety.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvadsp {

// Open for reading in binary mode, with the file's size in `bytes`. Null with
// `error` in words ("cannot be read", "not a regular file") otherwise.
std::FILE* OpenRegularFile(const std::string& path, std::int64_t& bytes, std::string& error);
// The whole of a regular file, opened as OpenRegularFile does; false with
// `error` in words otherwise.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error);
// The rest of an open file into `bytes`; the file is closed. False on a read
// error.
bool ReadToEndAndClose(std::FILE* file, std::string& bytes);

// The path with every link on its way followed, absolute; empty when it
// cannot be resolved (it is not there, or a link leads nowhere).
std::string ResolvedPath(const std::string& path);

// The mode (and, where the process may, the owner) of `from` given to the
// new file `to`, before it is renamed over `from`. False when `from` is
// there and its mode could not be given.
bool CopyModeAndOwner(const std::string& from, const std::string& to);
// Renames `from` over `to` as MoveFileOver does, and where the system
// refuses to replace a read-only file (Windows), lifts the attribute for the
// rename and gives it to the new file.
bool MoveOverKeepingReadOnly(const std::string& from, const std::string& to);
// Whether the file at `path` is there and may not be written by its mode
// (read-only).
bool IsReadOnlyFile(const std::string& path);

}  // namespace korvadsp
