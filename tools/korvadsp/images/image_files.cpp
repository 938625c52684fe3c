#include "tools/korvadsp/images/image_files.h"

#include <cstdint>
#include <cstdio>

namespace korvadsp {
namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;  // BITMAPFILEHEADER

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

bool HasPictureShape(const Dib& dib) {
  if (dib.header() == nullptr || dib.pixels() == nullptr) return false;
  const std::size_t pixel_bytes = PixelBlockBytes(dib.header());
  return pixel_bytes > 0 && (dib.header()[14] | dib.header()[15] << 8) == 4 &&
         dib.pixel_bytes() == pixel_bytes;
}

int DibWidth(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(dib.header() + 4) : 0; }
int DibHeight(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(dib.header() + 8) : 0; }

bool WriteBmpFile(const Dib& dib, std::FILE* file) {
  if (!HasPictureShape(dib)) return false;
  const auto pixels_at = static_cast<std::uint32_t>(kFileHeaderBytes + kHeaderBlockBytes);
  std::string file_header = "BM";
  AppendLittleEndian(file_header, pixels_at + static_cast<std::uint32_t>(dib.pixel_bytes()), 4);
  AppendLittleEndian(file_header, 0, 4);  // two reserved words
  AppendLittleEndian(file_header, pixels_at, 4);

  // Straight from the locked blocks.
  return std::fwrite(file_header.data(), 1, file_header.size(), file) == file_header.size() &&
         std::fwrite(dib.header(), 1, kHeaderBlockBytes, file) == kHeaderBlockBytes &&
         std::fwrite(dib.pixels(), 1, dib.pixel_bytes(), file) == dib.pixel_bytes() &&
         std::fflush(file) == 0;
}

}  // namespace korvadsp
