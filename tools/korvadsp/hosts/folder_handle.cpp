#include "tools/korvadsp/hosts/folder_handle.h"

namespace korvadsp {

bool FolderHandle::NewFile::ReadBack(std::string& bytes, std::string& error) const {
  FileContents contents;
  if (!folder_.Read(name_, false, contents, error)) return false;
  bytes = std::move(contents.bytes);
  return true;
}

}  // namespace korvadsp
