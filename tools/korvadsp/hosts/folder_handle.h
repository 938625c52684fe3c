// A folder held open, and the files in it reached through it, for the one
// edit of a data set (data_set/edit_session.h) that must never be fooled by
// a file system that changes while it works.
//
// Natively a FolderHandle is a descriptor opened with O_DIRECTORY, and every
// name in it goes through the *at calls: a folder below the first one is
// opened with O_NOFOLLOW, so a link swapped in for it is refused, never
// followed, and a folder renamed away takes the handle with it. On Windows
// it is a handle opened without following a reparse point and without
// FILE_SHARE_DELETE, so that nobody can rename the folder while it is held,
// and whose final path (GetFinalPathNameByHandleW) is checked to be its
// parent's followed by its name.
//
// Every file read here is opened without waiting (a FIFO is refused, never
// waited for), checked to be a regular file, and read within the size that
// its status gave when it opened. Every failure says what the system said
// (strerror, FormatMessageW).
//
// folder_handle_posix.cpp natively, folder_handle_win32.cpp on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvadsp {

// What a file or folder is, so that a later look can tell that it is still
// the same one, unchanged: which object it is and when it last changed.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t object = 0;  // inode, or Windows' file index
  std::int64_t bytes = -1;
  std::int64_t changed_ns = 0;  // contents (mtime)
  std::int64_t status_ns = 0;   // contents or status (ctime; 0 on Windows)
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && object == other.object && bytes == other.bytes &&
           changed_ns == other.changed_ns && status_ns == other.status_ns;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// What a name in a folder is, its last link not followed.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther, kUnknown };

// Why something of this kind is not a file to read, in words.
std::string WhyNotAFile(EntryKind kind);

struct FolderEntryAt {
  std::string name;
  EntryKind kind;
};

// A file read whole through a FolderHandle.
struct FileContents {
  std::string bytes;
  FileIdentity identity;
  bool read_only = false;  // its mode lets nobody write it
  // For the file that replaces it: the mode, owner and group natively, the
  // attributes on Windows.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;

  // The folder at `path`, every link on the way followed: a data root
  // given on the command line is taken where it leads. False with `error`.
  bool OpenPath(const std::string& path, std::string& error);
  // The folder `name` directly in `parent`, through a link at that name
  // only with `follow_link` (a folder only read from). With `create`, made
  // first when nothing is at that name. False with `error` (a link,
  // not a folder, missing, or what the system said).
  bool OpenChild(const FolderHandle& parent, const std::string& name, bool create, bool follow_link,
                 std::string& error);
  bool is_open() const;
  // The local path it was opened by, for messages (and on Windows for the
  // calls on the names in it).
  const std::string& path() const { return path_; }
  // The folder itself as it is now; a default identity when it cannot be had.
  FileIdentity Identity() const;

  // What `name` in this folder is, with its identity when it is a file or
  // a folder; a link at the name is followed only with `follow_link`.
  EntryKind Examine(const std::string& name, FileIdentity* identity = nullptr,
                    bool follow_link = false) const;
  // Its entries without "." and "..", sorted by name. False with `error`.
  bool List(std::vector<FolderEntryAt>& entries, std::string& error) const;
  // A regular file in this folder, read whole. `follow_link`: a link at
  // its name is followed (a file only read, never replaced). False with
  // `error` in words: missing, a folder, not a regular file, a link, or
  // what the system said.
  bool Read(const std::string& name, bool follow_link, FileContents& file,
            std::string& error) const;

  // Creates a new file `name` in this folder, never through anything at
  // that name; false with `error` and `name_taken` when something is there.
  // The file is open for writing and reading back.
  class NewFile;
  std::unique_ptr<NewFile> Create(const std::string& name, bool& name_taken,
                                  std::string& error) const;
  // Renames `from` over `to`, both in this folder; a read-only `to` is
  // replaced too, and its mode kept on the new file where the system
  // refuses otherwise (Windows). False with `error`.
  bool RenameOver(const std::string& from, const std::string& to, std::string& error) const;
  void Remove(const std::string& name) const;
  // Makes the renames in this folder last: fsync natively; on Windows the
  // renames are written through already. False with `error`.
  bool Sync(std::string& error) const;

#if defined(_WIN32)
  void* handle() const { return handle_; }
#else
  int descriptor() const { return descriptor_; }
#endif

 private:
  void Close();
  std::string path_;
#if defined(_WIN32)
  void* handle_ = nullptr;
  std::wstring final_path_;  // as GetFinalPathNameByHandleW gives it
#else
  int descriptor_ = -1;
#endif
};

// A file being written in a FolderHandle's folder, removed again unless it
// is renamed away (FolderHandle::RenameOver) before it goes.
class FolderHandle::NewFile {
 public:
  NewFile(const FolderHandle& folder, std::string name, std::intptr_t file)
      : folder_(folder), name_(std::move(name)), file_(file) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& name() const { return name_; }
  bool Write(const std::string& bytes, std::string& error);
  // Its bytes on the disk before the rename that makes it the file: a crash
  // after the rename must never find a file of the new name that is empty.
  bool Sync(std::string& error);
  // Gives it the mode (and, where the process may, the owner) of `like`.
  bool TakeModeOf(const FileContents& like, std::string& error);
  // Closes it; it stays until it is renamed or this goes.
  bool Close(std::string& error);
  // What was written, read back once it is closed.
  bool ReadBack(std::string& bytes, std::string& error) const;
  // Once renamed, it is no longer removed.
  void Renamed() { renamed_ = true; }

 private:
  const FolderHandle& folder_;
  std::string name_;
  std::intptr_t file_;  // -1 once closed
  bool renamed_ = false;
};

// One writer at a time per data root, without a file in it: natively flock
// on the root's own descriptor; on Windows a named mutex whose name is the
// root's identity (its volume and file index). Held while this lives.
class RootLock {
 public:
  RootLock() = default;
  ~RootLock();
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

  enum class Outcome { kHeld, kBusy, kFailed };
  // kBusy when another run holds it and `wait` is false; when it must wait,
  // `on_wait` is called once first. kFailed with `error`.
  Outcome Take(const FolderHandle& root, bool wait, void (*on_wait)(void*), void* context,
               std::string& error);

 private:
  std::intptr_t held_ = -1;
};

// What the system said of its last failed call, in words.
std::string LastSystemError();

}  // namespace korvadsp
