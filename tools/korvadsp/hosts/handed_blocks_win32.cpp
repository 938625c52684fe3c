// The blocks GetPicture hands a Windows host are movable local memory: how
// a Dib (dib.cpp) locks and frees them, for korvadsp.exe and the thumbnail
// handler alike.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "tools/korvadsp/hosts/plugin.h"

namespace korvadsp {

const std::uint8_t* LockHandedBlock(void* block, std::size_t bytes) {
  if (block == nullptr || LocalSize(block) < bytes) return nullptr;
  return static_cast<const std::uint8_t*>(LocalLock(block));
}

void FreeHandedBlock(void* block, bool locked) {
  if (locked) LocalUnlock(block);
  LocalFree(block);
}

}  // namespace korvadsp
