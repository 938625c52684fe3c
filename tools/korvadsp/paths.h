// The converter's own path rules: the user's paths (POSIX natively, Windows
// on Windows) taken apart and joined. The plug-in never sees these; it gets
// the path that PluginPathOf makes.
#pragma once

#include <string>

namespace korvadsp {

// The folder of a path ("." when it has none) and its last name.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// A file name without its last dot and what follows; a leading dot stays.
std::string BaseNameOf(const std::string& file_name);
std::string Join(const std::string& folder, const std::string& name);
// A relative path with "/" between names, with the platform's separator.
std::string WithNativeSeparators(std::string relative);
// ASCII letters upper-cased, every other byte as it is.
std::string Upper(std::string text);
bool HasDspExtension(const std::string& name);

}  // namespace korvadsp
