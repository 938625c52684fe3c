// Windows only: local paths are UTF-8 in korvadsp and UTF-16 for the
// system's wide API, so that any name on disk can be reached.
#pragma once

#include <string>

namespace korvadsp {

// A local path or text for the wide API; empty when it is not UTF-8.
std::wstring Wide(const std::string& utf8);
// What the wide API gave, as a local path; empty for half a surrogate pair.
std::string Utf8(const std::wstring& wide);
// The system's own words for an error code (FormatMessageW), without the
// line end and the full stop it ends with.
std::string SystemMessage(unsigned long code);

}  // namespace korvadsp
