// Under Wine the Linux file system is drive Z:. Hosts and tests of this tree
// are started from Linux with Linux paths; they hand the plug-in Windows ones.
#pragma once

#include <string>

namespace susie {

// "/x/y" becomes "Z:\x\y"; any other path is only given backslashes.
inline std::string ToWindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  for (char& character : path) {
    if (character == '/') character = '\\';
  }
  return path;
}

}  // namespace susie
