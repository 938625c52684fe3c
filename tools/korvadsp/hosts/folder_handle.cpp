/*
 * Words the reason an entry is not a file, and reads a new file back by name through its folder.
 */
#include "tools/korvadsp/hosts/folder_handle.h"

namespace korvadsp {

std::string WhyNotAFile(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFolder:
      return "a folder, not a file";
    case EntryKind::kLink:
      return "a link (a symbolic link, or on Windows a reparse point), not a file";
    default:
      break;
  }
  return "not a regular file (a FIFO, a device or a socket)";
}

bool FolderHandle::NewFile::ReadBack(std::string& bytes, std::string& error) const {
  FileContents contents;
  // A link at the name is refused, and `bytes` changes only on success.
  if (!folder_.Read(name_, false, contents, error)) return false;
  bytes = std::move(contents.bytes);
  return true;
}

}  // namespace korvadsp
