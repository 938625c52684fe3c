// Folders of the module's in-memory file system that find a name at once.
//
// WasmFS keeps a folder's entries in a vector and looks a name up by
// walking it: putting N files into one folder, and the walk's lstat and
// open of each, cost N x N / 2 comparisons, minutes for the 100,000 sprites
// of one DSP folder. These folders hold their entries by name in a hash
// map; files are WasmFS's own in-memory files. Every folder made inside
// one (mkdir, as the stand-in's MakeFolders does) is one too, since WasmFS
// makes a folder and a file with its parent's backend. Built into the
// browser's module only: the headers are emscripten's, of WasmFS.
#include "web/indexed_folders.h"

#include <emscripten/wasmfs.h>
#include <sys/stat.h>

#include <cerrno>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend.h"
#include "file.h"
#include "memory_backend.h"

namespace {

class IndexedFolder : public wasmfs::Directory {
 public:
  IndexedFolder(mode_t mode, wasmfs::backend_t backend) : Directory(mode, backend) {}

 private:
  std::shared_ptr<wasmfs::File> getChild(const std::string& name) override {
    const auto found = children_.find(name);
    return found == children_.end() ? nullptr : found->second;
  }
  bool removeChild(const std::string& name) override {
    const auto found = children_.find(name);
    if (found == children_.end()) return true;
    names_.erase(found->second.get());
    children_.erase(found);
    return true;
  }
  std::shared_ptr<wasmfs::File> insertChild(const std::string& name,
                                            std::shared_ptr<wasmfs::File> file) override {
    const auto [place, inserted] = children_.emplace(name, std::move(file));
    if (inserted) names_.emplace(place->second.get(), name);
    return place->second;
  }
  // Asked for every step of a path made whole (realpath, the working
  // folder): by the file, at once too.
  std::string getName(std::shared_ptr<wasmfs::File> file) override {
    const auto found = names_.find(file.get());
    return found == names_.end() ? std::string() : found->second;
  }
  size_t getNumEntries() override { return children_.size(); }
  std::vector<Directory::Entry> getEntries() override {
    std::vector<Directory::Entry> entries;
    entries.reserve(children_.size());
    for (const auto& [name, child] : children_) entries.push_back({name, child->kind, child->getIno()});
    return entries;
  }

  std::unordered_map<std::string, std::shared_ptr<wasmfs::File>> children_;
  std::unordered_map<const wasmfs::File*, std::string> names_;
};

class IndexedBackend : public wasmfs::Backend {
 public:
  std::shared_ptr<wasmfs::DataFile> createFile(mode_t mode) override {
    return std::make_shared<wasmfs::MemoryFile>(mode, this);
  }
  std::shared_ptr<wasmfs::Directory> createDirectory(mode_t mode) override {
    return std::make_shared<IndexedFolder>(mode, this);
  }
};

}  // namespace

bool MakeIndexedFolder(const char* path) {
  static IndexedBackend backend;  // lives as long as the module
  // The C interface names WasmFS's backend class by a global name of its own.
  wasmfs::Backend* const ours = &backend;
  return wasmfs_create_directory(const_cast<char*>(path), 0777, reinterpret_cast<::backend_t>(ours)) == 0;
}

// --- Listing a folder --------------------------------------------------------
//
// WasmFS answers each getdents call with a copy of all of the folder's
// entries, of which it gives as many as the caller's buffer holds; musl's
// readdir asks with a buffer of 2 KiB, some seven entries, so that listing
// a folder of N files copied N x N / 7 entries (minutes for 100,000). The
// module's readdir asks with a buffer of 4 MiB instead, some 15,000 entries
// a call. These replace musl's functions of the same names at the link; the
// descriptor stays the first field, where musl's own dirfd looks.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

struct __dirstream {
  int fd;
  char* buffer;
  std::size_t at;
  std::size_t end;
};

namespace {
constexpr std::size_t kListingBytes = 4 * 1024 * 1024;
}  // namespace

extern "C" {

DIR* fdopendir(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return nullptr;
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  DIR* listing = new (std::nothrow) DIR{fd, nullptr, 0, 0};
  if (listing == nullptr) errno = ENOMEM;
  return listing;
}

DIR* opendir(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) close(fd);
  return listing;
}

struct dirent* readdir(DIR* listing) {
  if (listing->at >= listing->end) {
    if (listing->buffer == nullptr) {
      listing->buffer = static_cast<char*>(std::malloc(kListingBytes));
      if (listing->buffer == nullptr) {
        errno = ENOMEM;
        return nullptr;
      }
    }
    const int got = getdents(listing->fd, reinterpret_cast<struct dirent*>(listing->buffer), kListingBytes);
    if (got <= 0) return nullptr;  // the end, or errno says why
    listing->at = 0;
    listing->end = static_cast<std::size_t>(got);
  }
  struct dirent* entry = reinterpret_cast<struct dirent*>(listing->buffer + listing->at);
  listing->at += entry->d_reclen;
  return entry;
}

void rewinddir(DIR* listing) {
  lseek(listing->fd, 0, SEEK_SET);
  listing->at = listing->end = 0;
}

int closedir(DIR* listing) {
  const int closed = close(listing->fd);
  std::free(listing->buffer);
  delete listing;
  return closed;
}

}  // extern "C"
