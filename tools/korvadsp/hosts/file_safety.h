// What a run that reads and changes a data set needs from the operating
// system beyond host.h, so that it is never fooled by what it reads nor
// writes where it must not:
//
//   OpenRegularFile   a file only when it is a regular one: a FIFO or a
//                     device is refused at once, never waited for
//   DataSetLock       one writer at a time per data root (flock natively,
//                     LockFileEx on Windows)
//   FileStamp         a file's size and time, to see that it is unchanged
//   the mode          a replaced file keeps its mode and, where the process
//                     may, its owner
//   ResolvedPath      a folder with every link on its way followed
//
// file_safety_posix.cpp natively, file_safety_win32.cpp on Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvadsp {

// Open for reading in binary mode, with the file's size in `bytes`. Null with
// `error` in words ("cannot be read", "not a regular file") otherwise.
std::FILE* OpenRegularFile(const std::string& path, std::int64_t& bytes, std::string& error);

}  // namespace korvadsp
