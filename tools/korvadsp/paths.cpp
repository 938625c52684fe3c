/*
 * Splits and joins paths as plain text without asking the disk whether they exist; IsSeparator and
 * kSeparator decide what parts the names.
 */
#include "tools/korvadsp/paths.h"

#include <algorithm>

#include "tools/korvadsp/host.h"

namespace korvadsp {

// A separator at index 0 is kept, so "/a" gives "/" and not an empty string; "a/b/" gives "a/b".
std::string FolderOf(const std::string& path) {
  for (std::size_t at = path.size(); at-- > 0;) {
    if (IsSeparator(path[at])) return at == 0 ? path.substr(0, 1) : path.substr(0, at);
  }
  return ".";
}

std::string FileNameOf(const std::string& path) {
  for (std::size_t at = path.size(); at-- > 0;) {
    if (IsSeparator(path[at])) return path.substr(at + 1);
  }
  return path;
}

// Only the last dot counts: "a.b.c" gives "a.b".
std::string BaseNameOf(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsSeparator(folder.back())) return folder + name;
  return folder + kSeparator + name;
}

std::string WithNativeSeparators(std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', kSeparator);
  return relative;
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// The size must exceed 4, so "a.dsp" passes but a bare ".dsp" does not.
bool HasDspExtension(const std::string& name) {
  return name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".DSP";
}

}  // namespace korvadsp
