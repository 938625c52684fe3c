#include "tools/korvadsp/hosts/paths.h"

#include <algorithm>
#include <vector>

#include "plugin/ansi_text.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"

namespace korvadsp {
namespace {

// Local paths are UTF-8 (natively, or the locale's encoding, or raw
// Shift-JIS names), in which no separator, "." or letter a-z is part of
// another character: they are walked byte by byte.

// Offset of the last separator, or npos.
std::size_t LastSeparator(const std::string& path) {
  std::size_t last = std::string::npos;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (IsSeparator(path[at])) last = at;
  }
  return last;
}

std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  std::string name;
  for (const char byte : path) {
    if (IsSeparator(byte)) {
      names.push_back(name);
      name.clear();
    } else {
      name.push_back(byte);
    }
  }
  names.push_back(name);
  return names;
}

// The names of a path with "." and ".." resolved by name. Above the root
// ".." leads to the root itself, as the system resolves it; at the top of a
// relative path it stays, since nothing lexical is above it.
std::vector<std::string> LexicalNames(const std::string& path) {
  const bool absolute = !path.empty() && IsSeparator(path[0]);
  std::vector<std::string> resolved;
  for (const std::string& name : SplitNames(path)) {
    if (name.empty() || name == ".") continue;
    if (name == ".." && resolved.empty() && absolute) continue;
    if (name == ".." && !resolved.empty() && resolved.back() != "..") {
      resolved.pop_back();
    } else {
      resolved.push_back(name);
    }
  }
  return resolved;
}

// A name in the code page that the plug-in would take apart: a separator
// that is a character by itself, or a step up.
bool IsPlainInCodePage(const std::string& ansi_name) {
  if (ansi_name.empty() || ansi_name == "." || ansi_name == "..") return false;
  for (std::size_t at = 0; at < ansi_name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(ansi_name[at]);
    if (IsCodePageLeadByte(byte) && at + 1 < ansi_name.size()) {
      ++at;
    } else if (byte == '\\' || byte == '/') {
      return false;
    }
  }
  return true;
}

bool IsDriveName(const std::string& name) {
  const char letter = name.empty() ? '\0' : name[0];
  return name.size() == 2 && name[1] == ':' &&
         ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  if (at == std::string::npos) return ".";
  return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string BaseNameOf(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (LastSeparator(folder) == folder.size() - 1) return folder + name;
  return folder + kSeparator + name;
}

std::string WithNativeSeparators(std::string relative) {
  // Relative paths are built by the converter from names it checked: "/"
  // only ever stands between names there.
  std::replace(relative.begin(), relative.end(), '/', kSeparator);
  return relative;
}

std::string Upper(std::string text) {
  for (char& byte : text) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return text;
}

bool HasDspExtension(const std::string& name) {
  const std::string upper = Upper(name);
  return name.size() > 4 && upper.compare(upper.size() - 4, 4, ".DSP") == 0 &&
         BaseNameOf(name).size() == name.size() - 4;
}

std::string NotRepresentableInCodePage() {
  return "name not representable in code page " + std::to_string(CodePageNumber());
}

bool NameInCodePage(const std::string& local_name, std::string& ansi_name, std::string& why) {
  std::string back;
  // A raw name is its own bytes in the code page; any other comes back
  // exactly, or has no form there.
  const bool exact = ConvertText(local_name, Encoding::kLocal, Encoding::kCodePage, ansi_name) &&
                     (IsRawName(local_name) ||
                      (ConvertText(ansi_name, Encoding::kCodePage, Encoding::kLocal, back) &&
                       back == local_name));
  if (!exact) {
    why = NotRepresentableInCodePage();
    return false;
  }
  if (!IsPlainInCodePage(ansi_name)) {
    why = "name holds a path separator in code page " + std::to_string(CodePageNumber());
    return false;
  }
  return true;
}

namespace {

// Each name of an absolute local path in the code page, joined by
// backslashes. False at the first name that does not convert, with its
// index among the names.
bool SpellInCodePage(const std::string& absolute, std::string& plugin_path, std::string& why,
                     std::size_t& failed_name) {
  plugin_path.clear();
  const std::vector<std::string> names = SplitNames(absolute);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (i > 0) plugin_path += '\\';
    // A drive ("C:"), "." and ".." steps and the empty name before a leading
    // separator are the path's own, not names of the data set. Only a letter
    // makes a drive: a name such as "\:" must be converted and checked.
    if (name.empty() || name == "." || name == ".." || IsDriveName(name)) {
      plugin_path += name;
      continue;
    }
    std::string ansi_name;
    if (!NameInCodePage(name, ansi_name, why)) {
      failed_name = i;
      return false;
    }
    plugin_path += ansi_name;
  }
  return true;
}

}  // namespace

bool PluginPathOf(const std::string& local_path, std::string& plugin_path, std::string& why) {
  const std::string absolute = AbsolutePath(local_path);
  std::string ansi_name;
  // The plug-in keeps the file's own name, the list key, in the code page.
  if (!NameInCodePage(FileNameOf(absolute), ansi_name, why)) return false;
  if (PluginTakesLocalPaths()) {
    plugin_path = absolute;
    std::replace(plugin_path.begin(), plugin_path.end(), '/', '\\');
    return true;
  }
  plugin_path = StandInPathOf(FolderOf(absolute), FileNameOf(absolute), ansi_name);
  if (!plugin_path.empty()) return true;
  std::size_t failed_name = 0;
  if (SpellInCodePage(absolute, plugin_path, why, failed_name)) return true;
  if (failed_name + 1 == SplitNames(absolute).size()) return false;  // the file's own name
  const std::string file_name = FileNameOf(absolute);
  const std::string folder = FolderOf(absolute);
  const std::string short_folder = ShortFolderPath(folder);
  if (!short_folder.empty() &&
      SpellInCodePage(Join(short_folder, file_name), plugin_path, why, failed_name)) {
    return true;
  }
  why = "its folder " + folder + " has no name in code page " + std::to_string(CodePageNumber()) +
        (short_folder.empty() ? "" : ", not even by its short name");
  return false;
}

namespace {

// The names of a text in the data set's code page, each as its characters
// upper-cased one by one as the plug-in upper-cases a name. A separator
// character ends a name; a character of two bytes is never one.
using GlobName = std::vector<std::string>;
std::vector<GlobName> NamesOfCharacters(const std::string& ansi, bool backslash_separates) {
  std::vector<GlobName> names(1);
  for (std::size_t at = 0; at < ansi.size();) {
    const auto byte = static_cast<unsigned char>(ansi[at]);
    const std::size_t length = IsCodePageLeadByte(byte) && at + 1 < ansi.size() ? 2 : 1;
    std::string character = ansi.substr(at, length);
    at += length;
    if (character == "/" || (backslash_separates && character == "\\")) {
      names.emplace_back();
      continue;
    }
    ansi_text::UpperCaseText(character);
    names.back().push_back(character);
  }
  return names;
}

// One name against one name of a glob: "*" any run of characters, "?" one.
// On a mismatch the last "*" takes one character more, which suffices for a
// glob of "*" and "?" alone.
bool NameMatchesGlob(const GlobName& glob, const GlobName& name) {
  std::size_t in_glob = 0;
  std::size_t in_name = 0;
  std::size_t star = std::string::npos;
  std::size_t star_took_up_to = 0;
  while (in_name < name.size()) {
    if (in_glob < glob.size() && glob[in_glob] == "*") {
      star = in_glob++;
      star_took_up_to = in_name;
    } else if (in_glob < glob.size() && (glob[in_glob] == "?" || glob[in_glob] == name[in_name])) {
      ++in_glob;
      ++in_name;
    } else if (star != std::string::npos) {
      in_glob = star + 1;
      in_name = ++star_took_up_to;
    } else {
      return false;
    }
  }
  while (in_glob < glob.size() && glob[in_glob] == "*") ++in_glob;
  return in_glob == glob.size();
}

// A local text in the code page, by way of UTF-8: a raw name on disk is
// taken as the bytes it is, and nothing is noted of a name that is none.
bool InCodePage(const std::string& local, std::string& ansi) {
  std::string utf8;
  return ConvertText(local, Encoding::kLocal, Encoding::kUtf8, utf8) &&
         ConvertText(utf8, Encoding::kUtf8, Encoding::kCodePage, ansi);
}

}  // namespace

bool MatchesGlob(const std::string& glob, const std::string& path_below_root) {
  std::string ansi_glob;
  std::string ansi_path;
  if (!InCodePage(glob, ansi_glob) || !InCodePage(path_below_root, ansi_path)) return false;
  const std::vector<GlobName> glob_names = NamesOfCharacters(ansi_glob, true);
  const std::vector<GlobName> path_names = NamesOfCharacters(ansi_path, false);
  if (glob_names.size() != path_names.size()) return false;
  for (std::size_t i = 0; i < glob_names.size(); ++i) {
    if (!NameMatchesGlob(glob_names[i], path_names[i])) return false;
  }
  return true;
}

std::string LocalToUtf8(const std::string& local) {
  std::string utf8;
  if (ConvertText(local, Encoding::kLocal, Encoding::kUtf8, utf8)) return utf8;
  // Character by character: the shortest run of bytes that converts is one
  // character, so the characters around an undecodable byte keep their
  // form. A character of the locale's encoding is taken where one begins,
  // else one of the code page's (as in a raw name).
  constexpr std::size_t kLongestCharacter = 4;  // UTF-8's longest
  const auto character_at = [&](std::size_t at, bool raw, std::string& character) {
    for (std::size_t bytes = 1; bytes <= kLongestCharacter && at + bytes <= local.size(); ++bytes) {
      const std::string piece = local.substr(at, bytes);
      if ((raw || !IsRawName(piece)) &&
          ConvertText(piece, Encoding::kLocal, Encoding::kUtf8, character)) {
        return bytes;
      }
    }
    return std::size_t(0);
  };
  utf8.clear();
  for (std::size_t at = 0; at < local.size();) {
    std::string character;
    std::size_t length = character_at(at, false, character);
    if (length == 0) length = character_at(at, true, character);
    if (length == 0) {
      character = "\xEF\xBF\xBD";
      length = 1;
    }
    utf8 += character;
    at += length;
  }
  return utf8;
}

bool LiesInsideByName(const std::string& path, const std::string& folder) {
  const std::vector<std::string> outer = LexicalNames(AbsolutePath(folder));
  const std::vector<std::string> inner = LexicalNames(AbsolutePath(path));
  if (inner.size() <= outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    // The file systems served match names without regard to case on Windows.
    if (kSeparator == '\\' ? Upper(inner[i]) != Upper(outer[i]) : inner[i] != outer[i])
      return false;
  }
  return true;
}

std::string WhereItLeadsOutside(const std::string& folder, const std::string& root) {
  const std::string resolved_root = ResolvedPath(root);
  // The deepest folder on the way that is there; what lies below it is made
  // by this run, and so is no link.
  std::string existing = folder;
  std::string rest;
  while (!PathExists(existing)) {
    const std::string parent = FolderOf(existing);
    if (parent == existing || existing.empty()) break;
    rest = rest.empty() ? FileNameOf(existing) : Join(FileNameOf(existing), rest);
    existing = parent;
  }
  const std::string resolved = ResolvedPath(existing);
  const std::string shown = resolved.empty() ? folder
                            : rest.empty()   ? resolved
                                             : Join(resolved, rest);
  if (resolved.empty() || resolved_root.empty()) return shown;
  if (resolved == resolved_root) return "";
  const std::string prefix = LastSeparator(resolved_root) == resolved_root.size() - 1
                                 ? resolved_root
                                 : resolved_root + kSeparator;
  const bool inside = kSeparator == '\\'
                          ? Upper(resolved).compare(0, prefix.size(), Upper(prefix)) == 0
                          : resolved.compare(0, prefix.size(), prefix) == 0;
  return inside ? "" : shown;
}

std::string WhyNotAPlainName(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "\"" + name + "\" is not a name of its own";
  for (const char byte : name) {
    if (static_cast<unsigned char>(byte) < 0x20) return "a name holding a control byte";
  }
  // Neither byte is ever part of a double-byte character of a local name.
  if (name.find('/') != std::string::npos || (kSeparator == '\\' && name.back() == ':')) {
    return "\"" + name +
           "\" holds a path separator: a DSP file lies in a folder directly "
           "below its data root";
  }
  // The plug-in splits its path at backslashes of the data set's code page.
  std::string ansi_name;
  std::string why;
  if (!NameInCodePage(name, ansi_name, why)) return "\"" + name + "\": " + why;
  return "";
}

std::string DataRootOf(const std::string& dsp_path) {
  const std::string folder = FolderOf(dsp_path);
  const std::string last = FileNameOf(folder);
  if (last == "." || last == "..") return Join(folder, "..");
  return FolderOf(folder);
}

}  // namespace korvadsp
