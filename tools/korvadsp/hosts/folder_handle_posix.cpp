#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/korvadsp/hosts/folder_handle.h"

namespace korvadsp {
namespace {

std::string Reason(int error_number) { return std::strerror(error_number); }

// The calls relative to a folder held open. Natively the *at calls on its
// descriptor. The page's module (emscripten's WasmFS, all in memory and in
// the page's hands alone) answers none of them, nor fchmod and fchown: there
// they go to the folder's path, which nothing else can swap for a link
// between two calls, and a file has no owner to keep.
#if defined(__EMSCRIPTEN__)
std::string PathIn(const std::string& folder, const char* name) {
  return std::strcmp(name, ".") == 0 ? folder : folder + "/" + name;
}
int OpenIn(int, const std::string& folder, const char* name, int flags, mode_t mode = 0) {
  return open(PathIn(folder, name).c_str(), flags & ~O_NOFOLLOW, mode);
}
int StatIn(int, const std::string& folder, const char* name, struct stat* status, bool follow) {
  const std::string path = PathIn(folder, name);
  return follow ? stat(path.c_str(), status) : lstat(path.c_str(), status);
}
int MakeFolderIn(int, const std::string& folder, const char* name) {
  return mkdir(PathIn(folder, name).c_str(), 0777);
}
int RenameIn(int, const std::string& folder, const char* from, const char* to) {
  return rename(PathIn(folder, from).c_str(), PathIn(folder, to).c_str());
}
void RemoveIn(int, const std::string& folder, const char* name) {
  unlink(PathIn(folder, name).c_str());
}
DIR* ListIn(int, const std::string& folder) { return opendir(folder.c_str()); }
int GiveOwner(int, const std::string&, uid_t, gid_t) { return 0; }
// WasmFS's chmod takes the whole mode, the file's type too.
int GiveMode(int, const std::string& path, mode_t mode) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  return chmod(path.c_str(), (status.st_mode & S_IFMT) | mode);
}
#else
int OpenIn(int descriptor, const std::string&, const char* name, int flags, mode_t mode = 0) {
  return openat(descriptor, name, flags, mode);
}
int StatIn(int descriptor, const std::string&, const char* name, struct stat* status, bool follow) {
  return fstatat(descriptor, name, status, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}
int MakeFolderIn(int descriptor, const std::string&, const char* name) {
  return mkdirat(descriptor, name, 0777);
}
int RenameIn(int descriptor, const std::string&, const char* from, const char* to) {
  return renameat(descriptor, from, descriptor, to);
}
void RemoveIn(int descriptor, const std::string&, const char* name) {
  unlinkat(descriptor, name, 0);
}
// The listing reads through a descriptor of its own: closedir closes it.
DIR* ListIn(int descriptor, const std::string&) {
  const int copy = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (listing == nullptr && copy >= 0) {
    const int failure = errno;
    close(copy);
    errno = failure;
  }
  return listing;
}
int GiveOwner(int descriptor, const std::string&, uid_t owner, gid_t group) {
  return fchown(descriptor, owner, group);
}
int GiveMode(int descriptor, const std::string&, mode_t mode) { return fchmod(descriptor, mode); }
#endif

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Every status is zeroed first: WasmFS sets the seconds of a time and
// leaves its nanoseconds as they were.
FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  identity.object = static_cast<std::uint64_t>(status.st_ino);
  identity.bytes = status.st_size;
  identity.changed_ns = Nanoseconds(status.st_mtim);
  identity.status_ns = Nanoseconds(status.st_ctim);
  return identity;
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// Reads up to `bytes` bytes, fewer only at the end of the file.
bool ReadUpTo(int descriptor, std::int64_t bytes, std::string& into, std::string& error) {
  into.assign(static_cast<std::size_t>(bytes), '\0');
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t now = read(descriptor, &into[got], into.size() - got);
    if (now < 0 && errno == EINTR) continue;
    if (now < 0) {
      error = "cannot be read: " + Reason(errno);
      return false;
    }
    if (now == 0) break;
    got += static_cast<std::size_t>(now);
  }
  // A file that shrank since its status was taken is read as it is now;
  // one that grew is read within the size it had.
  into.resize(got);
  return true;
}

}  // namespace

std::string LastSystemError() { return Reason(errno); }

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

void FolderHandle::Close() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
}

bool FolderHandle::is_open() const { return descriptor_ >= 0; }

bool FolderHandle::OpenPath(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  descriptor_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) {
    error = errno == ENOTDIR ? "not a folder" : "cannot be opened: " + Reason(errno);
    return false;
  }
  return true;
}

bool FolderHandle::OpenChild(const FolderHandle& parent, const std::string& name, bool create,
                             bool follow_link, std::string& error) {
  Close();
  path_ = parent.path_ + "/" + name;
  if (create && MakeFolderIn(parent.descriptor_, parent.path_, name.c_str()) != 0 &&
      errno != EEXIST) {
    error = "cannot be made: " + Reason(errno);
    return false;
  }
  descriptor_ = OpenIn(parent.descriptor_, parent.path_, name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (descriptor_ >= 0) return true;
  const int failure = errno;
  const EntryKind kind = parent.Examine(name);
  if (kind == EntryKind::kLink) {
    error = "a symbolic link, not a folder of its own: nothing is written through a link";
  } else if (kind == EntryKind::kMissing) {
    error = "missing";
  } else if (kind != EntryKind::kFolder) {
    error = "not a folder";
  } else {
    error = "cannot be opened: " + Reason(failure);
  }
  return false;
}

FileIdentity FolderHandle::Identity() const {
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) return FileIdentity();
  return IdentityOf(status);
}

EntryKind FolderHandle::Examine(const std::string& name, FileIdentity* identity,
                                bool follow_link) const {
  struct stat status {};
  if (StatIn(descriptor_, path_, name.c_str(), &status, follow_link) != 0)
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::kMissing : EntryKind::kUnknown;
  if (identity != nullptr) *identity = IdentityOf(status);
  return KindOf(status.st_mode);
}

bool FolderHandle::List(std::vector<FolderEntryAt>& entries, std::string& error) const {
  DIR* listing = ListIn(descriptor_, path_);
  if (listing == nullptr) {
    error = "cannot be listed: " + Reason(errno);
    return false;
  }
  entries.clear();
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, Examine(name)});
  }
  closedir(listing);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntryAt& a, const FolderEntryAt& b) { return a.name < b.name; });
  return true;
}

bool FolderHandle::Read(const std::string& name, bool follow_link, FileContents& file,
                        std::string& error) const {
  // O_NONBLOCK: opening a FIFO would wait for a writer.
  const int descriptor =
      OpenIn(descriptor_, path_, name.c_str(),
             O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW));
  if (descriptor < 0) {
    const int failure = errno;
    const EntryKind kind = Examine(name);
    if (kind == EntryKind::kMissing) {
      error = "missing";
    } else if (kind == EntryKind::kLink && !follow_link) {
      error = WhyNotAFile(kind);
    } else {
      error = "cannot be opened: " + Reason(failure);
    }
    return false;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    error = "cannot be read: " + Reason(errno);
    close(descriptor);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = WhyNotAFile(KindOf(status.st_mode));
    close(descriptor);
    return false;
  }
  // As on Windows, where this open shares reading: a file that another
  // program holds shared with nobody (the plug-in's platform locks such an
  // open) cannot be read now.
  if (flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
    error =
        errno == EWOULDBLOCK ? "held open by another program" : "cannot be read: " + Reason(errno);
    close(descriptor);
    return false;
  }
  const bool read = ReadUpTo(descriptor, status.st_size, file.bytes, error);
  close(descriptor);
  if (!read) return false;
  file.identity = IdentityOf(status);
  file.read_only = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  file.mode = status.st_mode & 07777;
  file.owner = status.st_uid;
  file.group = status.st_gid;
  return true;
}

std::unique_ptr<FolderHandle::NewFile> FolderHandle::Create(const std::string& name,
                                                            bool& name_taken,
                                                            std::string& error) const {
  // O_EXCL with O_CREAT never follows a link at the name.
  const int descriptor = OpenIn(descriptor_, path_, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  name_taken = descriptor < 0 && errno == EEXIST;
  if (descriptor < 0) {
    error = "cannot be created: " + Reason(errno);
    return nullptr;
  }
  return std::make_unique<NewFile>(*this, name, descriptor);
}

bool FolderHandle::RenameOver(const std::string& from, const std::string& to,
                              std::string& error) const {
  // A rename replaces a read-only file; the new file has the mode given it.
  if (RenameIn(descriptor_, path_, from.c_str(), to.c_str()) == 0) return true;
  error = "cannot be renamed into place: " + Reason(errno);
  return false;
}

void FolderHandle::Remove(const std::string& name) const {
  RemoveIn(descriptor_, path_, name.c_str());
}

bool FolderHandle::Sync(std::string& error) const {
  if (fsync(descriptor_) == 0) return true;
  // Some file systems keep no folder to sync; the renames are theirs to keep.
  if (errno == EINVAL || errno == EROFS) return true;
  error = "cannot be synced: " + Reason(errno);
  return false;
}

FolderHandle::NewFile::~NewFile() {
  if (file_ >= 0) close(static_cast<int>(file_));
  if (!renamed_) folder_.Remove(name_);
}

bool FolderHandle::NewFile::Write(const std::string& bytes, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t now = write(static_cast<int>(file_), bytes.data() + done, bytes.size() - done);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) {
      error = "cannot be written: " + Reason(now < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(now);
  }
  return true;
}

bool FolderHandle::NewFile::Sync(std::string& error) {
  if (fsync(static_cast<int>(file_)) == 0) return true;
  error = "cannot be synced: " + Reason(errno);
  return false;
}

bool FolderHandle::NewFile::TakeModeOf(const FileContents& like, std::string& error) {
  const int descriptor = static_cast<int>(file_);
  // The owner only where the process may give it; else the group, if it may.
  const std::string path = folder_.path() + "/" + name_;
  if (GiveOwner(descriptor, path, like.owner, like.group) != 0) {
    const int group_only = GiveOwner(descriptor, path, static_cast<uid_t>(-1), like.group);
    static_cast<void>(group_only);
  }
  if (GiveMode(descriptor, path, like.mode) == 0) return true;
  error = "cannot be given the mode of the file it replaces: " + Reason(errno);
  return false;
}

bool FolderHandle::NewFile::Close(std::string& error) {
  const int descriptor = static_cast<int>(file_);
  file_ = -1;
  if (close(descriptor) == 0) return true;
  error = "cannot be written: " + Reason(errno);
  return false;
}

RootLock::~RootLock() {
  // The descriptor's own lock goes with it.
  if (held_ >= 0) close(static_cast<int>(held_));
}

RootLock::Outcome RootLock::Take(const FolderHandle& root, bool wait, void (*on_wait)(void*),
                                 void* context, std::string& error) {
  // A descriptor of its own: a lock taken through the root's descriptor
  // would go with any copy of it that is closed.
  const int descriptor =
      OpenIn(root.descriptor(), root.path(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    error = "cannot be locked: " + Reason(errno);
    return Outcome::kFailed;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    if (failure != EWOULDBLOCK || !wait) {
      close(descriptor);
      if (failure == EWOULDBLOCK) return Outcome::kBusy;
      error = "cannot be locked: " + Reason(failure);
      return Outcome::kFailed;
    }
    if (on_wait != nullptr) on_wait(context);
    int locked;
    do {
      locked = flock(descriptor, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      error = "cannot be locked: " + Reason(errno);
      close(descriptor);
      return Outcome::kFailed;
    }
  }
  held_ = descriptor;
  return Outcome::kHeld;
}

}  // namespace korvadsp
