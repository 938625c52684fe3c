// The hand-over of a picture's blocks, the same for both hosts: only the
// locking and freeing of a block is the host's own (host_*.cpp).
#include "tools/korvadsp/hosts/plugin.h"

namespace korvadsp {

std::int32_t ReadInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 |
                                   static_cast<std::uint32_t>(at[3]) << 24);
}

std::size_t PixelBlockBytes(const std::uint8_t* header) {
  const std::int64_t width = ReadInt32(&header[4]);
  const std::int64_t height = ReadInt32(&header[8]);
  return width > 0 && height > 0 ? static_cast<std::size_t>(width * height / 2) : 0;
}

void Dib::Release() {
  if (header_block_ != nullptr) FreeHandedBlock(header_block_, header_ != nullptr);
  if (pixel_block_ != nullptr) FreeHandedBlock(pixel_block_, pixels_ != nullptr);
  header_block_ = pixel_block_ = nullptr;
  header_ = pixels_ = nullptr;
  pixel_bytes_ = 0;
}

void Dib::TakeOver(int result, void* header_block, void* pixel_block) {
  Release();
  if (result != kSuccess && result != kStopped) return;
  header_block_ = header_block;
  pixel_block_ = pixel_block;
  header_ = LockHandedBlock(header_block, kHeaderBlockBytes);
  const std::size_t pixel_bytes = header_ != nullptr ? PixelBlockBytes(header_) : 0;
  pixels_ = pixel_bytes > 0 ? LockHandedBlock(pixel_block, pixel_bytes) : nullptr;
  pixel_bytes_ = pixels_ != nullptr ? pixel_bytes : 0;
}

}  // namespace korvadsp
