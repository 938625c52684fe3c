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

// The advisory lock of one data root: the file ".korvadsp.lock" there, held
// locked for as long as this lives. The file itself stays: removing it
// would let a third run lock a new file while a second waits on the old.
class DataSetLock {
 public:
  DataSetLock() = default;
  DataSetLock(const DataSetLock&) = delete;
  DataSetLock& operator=(const DataSetLock&) = delete;
  ~DataSetLock() { Release(); }

  enum class Outcome { kHeld, kBusy, kFailed };
  // kBusy when another run holds it and `wait` is false. When it must wait,
  // `on_wait` is called once first.
  Outcome Take(const std::string& data_root, bool wait, void (*on_wait)(void*), void* context,
               std::string& error);
  void Release();

 private:
  std::intptr_t handle_ = -1;
};

constexpr const char* kLockFileName = ".korvadsp.lock";

// What a file was when read, to tell that it is still the same before it is
// replaced: whether it was there, its size and its time of last change.
struct FileStamp {
  bool exists = false;
  std::int64_t bytes = -1;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && bytes == other.bytes && changed_ns == other.changed_ns;
  }
};
FileStamp StampOf(const std::string& path);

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
