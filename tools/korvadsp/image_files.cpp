#include "tools/korvadsp/image_files.h"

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
  const std::size_t pixel_bytes = PixelBlockBytes(dib.header);
  return pixel_bytes > 0 && (dib.header[14] | dib.header[15] << 8) == 4 &&
         dib.pixels.size() == pixel_bytes;
}

std::int32_t ReadInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 |
                                   static_cast<std::uint32_t>(at[3]) << 24);
}

std::size_t PixelBlockBytes(const std::vector<std::uint8_t>& header) {
  if (header.size() != kHeaderBlockBytes) return 0;
  const std::int64_t width = ReadInt32(&header[4]);
  const std::int64_t height = ReadInt32(&header[8]);
  return width > 0 && height > 0 ? static_cast<std::size_t>(width * height / 2) : 0;
}

int DibWidth(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(&dib.header[4]) : 0; }
int DibHeight(const Dib& dib) { return HasPictureShape(dib) ? ReadInt32(&dib.header[8]) : 0; }

bool WriteBmpFile(const Dib& dib, std::FILE* file) {
  if (!HasPictureShape(dib)) return false;
  const auto pixels_at = static_cast<std::uint32_t>(kFileHeaderBytes + dib.header.size());
  std::string file_header = "BM";
  AppendLittleEndian(file_header, pixels_at + static_cast<std::uint32_t>(dib.pixels.size()), 4);
  AppendLittleEndian(file_header, 0, 4);  // two reserved words
  AppendLittleEndian(file_header, pixels_at, 4);

  return std::fwrite(file_header.data(), 1, file_header.size(), file) == file_header.size() &&
         std::fwrite(dib.header.data(), 1, dib.header.size(), file) == dib.header.size() &&
         std::fwrite(dib.pixels.data(), 1, dib.pixels.size(), file) == dib.pixels.size();
}

}  // namespace korvadsp
