// The module's PNGs, read and written without libpng or zlib (Debian's
// emscripten offers them only as ports it would download): read with the
// pixels from the file's own chunks (png_pixels.h), inflated by fflate,
// which the worker already holds for .zip files; a swatch written with the
// chunks libpng writes for it natively, its rows deflated by the worker's
// pako as libpng deflates them.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/inflate.h"
#include "tools/korvadsp/images/png_chunks.h"
#include "tools/korvadsp/images/png_pixels.h"
#include "tools/korvadsp/images/png_reader.h"

namespace {

// fflate's streaming Unzlib over `size` bytes at `bytes`, fed in parts
// until `wanted` bytes have come out (into `out`), as zlib is natively: a
// stream that holds far more than the picture is never inflated whole. The
// count that came, or -1 when fflate refuses the stream in the parts it was
// given.
EM_JS(int, KorvaInflateWithFflate, (const char* bytes, int size, char* out, int wanted), {
  const kPart = 16384;
  let got = 0;
  const stream = new fflate.Unzlib((chunk) => {
    const count = Math.min(chunk.length, wanted - got);
    HEAPU8.set(chunk.subarray(0, count), out + got);
    got += count;
  });
  try {
    for (let at = 0; at < size && got < wanted; at += kPart) {
      const end = Math.min(size, at + kPart);
      stream.push(HEAPU8.slice(bytes + at, bytes + end), end === size);
    }
  } catch (error) {
    return -1;  // as zlib, which reads the next block's header as soon as it has the bytes
  }
  return got;
});

// The worker's deflateAsLibpng over `size` bytes at `bytes`: a block of
// malloc's (the caller frees it) at *out, and its size.
EM_JS(int, KorvaDeflateAsLibpng, (const char* bytes, int size, char** out), {
  const stream = deflateAsLibpng(HEAPU8.slice(bytes, bytes + size));
  const at = _malloc(stream.length);
  if (at === 0) return -1;
  HEAPU8.set(stream, at);
  HEAPU32[out >> 2] = at;
  return stream.length;
});
// clang-format on

constexpr std::size_t kIdatBytes = 8192;  // libpng's buffer: one IDAT chunk per fill

void PutBigEndian32(std::string& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>(value >> shift & 0xFF);
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  png += typed;
  PutBigEndian32(png, korvadsp::PngCrc(typed.data(), typed.size()));
}

}  // namespace

namespace korvadsp {

bool InflateZlib(const std::string& compressed, std::size_t wanted, std::string& out,
                 std::string& error) {
  out.assign(wanted, '\0');
  const int count = KorvaInflateWithFflate(compressed.data(), static_cast<int>(compressed.size()),
                                           out.data(), static_cast<int>(wanted));
  if (count < 0) {
    error = "its compressed data is damaged";
    return false;
  }
  out.resize(static_cast<std::size_t>(count));
  return true;
}

bool DecodeCheckedPng(const std::string& checked_bytes, PngFile& png, std::string& error) {
  return DecodePngFromChunks(checked_bytes, png, error);
}

}  // namespace korvadsp

namespace korvadsp {

// As png_file_libpng.cpp's: squares of kSwatchSquare pixels, kSwatchColumns
// a row, 4 bits an index for up to 16 colours, else 8.
bool WriteSwatchPng(const std::vector<Colour>& colours, std::FILE* file) {
  if (colours.empty() || colours.size() > 256) return false;
  const int count = static_cast<int>(colours.size());
  const int width = kSwatchSquare * (count < kSwatchColumns ? count : kSwatchColumns);
  const int height = kSwatchSquare * ((count + kSwatchColumns - 1) / kSwatchColumns);
  const int bit_depth = count <= 16 ? 4 : 8;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * bit_depth / 8;
  std::string filtered;
  for (int y = 0; y < height; ++y) {
    filtered += '\0';  // no filter, as libpng chooses for an indexed picture
    std::string row(row_bytes, '\0');
    for (int x = 0; x < width; ++x) {
      // A square of the row's last colour fills the gap of a short last row.
      const int wanted = y / kSwatchSquare * kSwatchColumns + x / kSwatchSquare;
      const int index = wanted < count ? wanted : count - 1;
      if (bit_depth == 8) {
        row[x] = static_cast<char>(index);
      } else {
        row[x / 2] = static_cast<char>(row[x / 2] | index << (x % 2 == 0 ? 4 : 0));
      }
    }
    filtered += row;
  }
  char* stream = nullptr;
  const int stream_size =
      KorvaDeflateAsLibpng(filtered.data(), static_cast<int>(filtered.size()), &stream);
  if (stream_size < 0) return false;
  const std::string deflated(stream, static_cast<std::size_t>(stream_size));
  std::free(stream);
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  PutBigEndian32(header, static_cast<std::uint32_t>(width));
  PutBigEndian32(header, static_cast<std::uint32_t>(height));
  header += static_cast<char>(bit_depth);
  header += static_cast<char>(kPngIndexed);
  header += std::string(3, '\0');  // deflate, adaptive filters, not interlaced
  PutChunk(png, "IHDR", header);
  std::string palette;
  for (const Colour& colour : colours) {
    palette += static_cast<char>(colour.red);
    palette += static_cast<char>(colour.green);
    palette += static_cast<char>(colour.blue);
  }
  PutChunk(png, "PLTE", palette);
  for (std::size_t at = 0; at < deflated.size(); at += kIdatBytes) {
    PutChunk(png, "IDAT", deflated.substr(at, kIdatBytes));
  }
  PutChunk(png, "IEND", "");
  return std::fwrite(png.data(), 1, png.size(), file) == png.size();
}

}  // namespace korvadsp
