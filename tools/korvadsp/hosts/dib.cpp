// The hand-over of a picture's blocks, the same for both hosts: only the
// locking and freeing of a block is the host's own (host_*.cpp).
#include "tools/korvadsp/hosts/plugin.h"

namespace korvadsp {

void Dib::Release() {
  if (header_block_ != nullptr) FreeHandedBlock(header_block_, header_ != nullptr);
  if (pixel_block_ != nullptr) FreeHandedBlock(pixel_block_, pixels_ != nullptr);
  header_block_ = pixel_block_ = nullptr;
  header_ = pixels_ = nullptr;
  pixel_bytes_ = 0;
}

void Dib::TakeOver(int result, void* header_block, void* pixel_block) {
  Release();
  if (result != kResultSuccess && result != kResultStopped) return;
  header_block_ = header_block;
  pixel_block_ = pixel_block;
  header_ = LockHandedBlock(header_block, kHeaderBlockBytes);
  const std::size_t pixel_bytes = header_ != nullptr ? PixelBlockBytes(header_) : 0;
  pixels_ = pixel_bytes > 0 ? LockHandedBlock(pixel_block, pixel_bytes) : nullptr;
  pixel_bytes_ = pixels_ != nullptr ? pixel_bytes : 0;
}

}  // namespace korvadsp
