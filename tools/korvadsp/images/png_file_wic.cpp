// PNG on Windows through the Windows Imaging Component: its PNG encoder
// writes a 4-bit colour-mapped PNG from a 4bpp indexed frame with a
// 16-entry palette, and a palette entry with alpha 0 as transparent (tRNS).
#include <initguid.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/png_chunks.h"
#include "tools/korvadsp/images/wic_win32.h"

namespace korvadsp {
namespace {

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// An uncompressed iTXt chunk (no language, no translated keyword), put
// right after IHDR: WIC's own metadata writers are not everywhere.
constexpr std::size_t kAfterHeader = 8 + 12 + 13;  // signature, IHDR chunk

std::string TextChunk(const std::string& keyword, const std::string& text) {
  const std::string body = "iTXt" + keyword + std::string(5, '\0') + text;
  std::string chunk;
  PutBigEndian(chunk, static_cast<std::uint32_t>(body.size() - 4));
  chunk += body;
  PutBigEndian(chunk, PngCrc(body.data(), body.size()));
  return chunk;
}

// The encoded file, held in memory by the stream, copied into `file`, with
// a text chunk for each text.
bool CopyStreamTo(IStream* stream, const PngTexts& texts, std::FILE* file) {
  HGLOBAL memory = nullptr;
  STATSTG status = {};
  if (FAILED(GetHGlobalFromStream(stream, &memory)) ||
      FAILED(stream->Stat(&status, STATFLAG_NONAME))) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(status.cbSize.QuadPart);
  const void* at = GlobalLock(memory);
  if (at == nullptr) return false;
  std::string png(static_cast<const char*>(at), bytes);
  GlobalUnlock(memory);
  if (!texts.empty()) {
    if (png.size() < kAfterHeader || png.compare(12, 4, "IHDR") != 0) return false;
    std::string chunks;
    for (const auto& [keyword, text] : texts) chunks += TextChunk(keyword, text);
    png.insert(kAfterHeader, chunks);
  }
  return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0;
}

// An indexed frame (`format` 4 or 8 bits a pixel) with its palette; `row_at`
// gives the packed rows, the top row first.
template <typename RowAt>
bool EncodeIndexed(UINT width, UINT height, WICPixelFormatGUID format,
                   const std::vector<WICColor>& colours, UINT row_bytes, RowAt row_at,
                   const PngTexts& texts, std::FILE* file) {
  IWICImagingFactory* factory = WicFactory();
  if (factory == nullptr) return false;
  Com<IWICPalette> palette;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> frame_options;
  const WICPixelFormatGUID wanted = format;
  if (FAILED(factory->CreatePalette(palette.out())) ||
      FAILED(palette->InitializeCustom(const_cast<WICColor*>(colours.data()),
                                       static_cast<UINT>(colours.size()))) ||
      FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), frame_options.out())) ||
      FAILED(frame->Initialize(frame_options.get())) || FAILED(frame->SetSize(width, height)) ||
      FAILED(frame->SetPixelFormat(&format)) || format != wanted ||
      FAILED(frame->SetPalette(palette.get()))) {
    return false;
  }
  for (UINT y = 0; y < height; ++y) {
    if (FAILED(frame->WritePixels(1, row_bytes, row_bytes, const_cast<BYTE*>(row_at(y))))) {
      return false;
    }
  }
  return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()) &&
         CopyStreamTo(stream.get(), texts, file);
}

WICColor Opaque(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 |
         static_cast<std::uint32_t>(green) << 8 | blue;
}

}  // namespace

bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero,
                  const std::string& source_text, int scale) {
  if (!HasPictureShape(dib) || scale < 1 || scale > kLargestScale) return false;
  ScaledDibRows rows(dib, scale);
  const UINT width = static_cast<UINT>(rows.width());
  const UINT height = static_cast<UINT>(rows.height());
  std::vector<WICColor> colours(kColourCount);
  for (int i = 0; i < kColourCount; ++i) {
    const std::uint8_t* entry = dib.header() + kColourTableOffset + 4 * i;  // blue, green, red, 0
    colours[i] = Opaque(entry[2], entry[1], entry[0]);
    if (transparent_zero && i == 0) colours[i] &= 0x00FFFFFFu;
  }
  // A DIB row and a 4bpp row have the same bytes, high nibble first; at
  // scale 1 each row goes straight from the locked block.
  return EncodeIndexed(
      width, height, GUID_WICPixelFormat4bppIndexed, colours, static_cast<UINT>(rows.row_bytes()),
      [&](UINT y) { return rows.Row(static_cast<int>(y)); }, PictureTexts(source_text, scale),
      file);
}

bool WriteIndexedPicturePng(const IndexedPicture& picture, const BankColours& colours,
                            std::FILE* file) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.indices.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    return false;
  }
  std::vector<WICColor> palette;
  for (const Colour& colour : colours)
    palette.push_back(Opaque(colour.red, colour.green, colour.blue));
  // Two pixels a byte, the left one in the high nibble, one row at a time.
  const UINT width = static_cast<UINT>(picture.width);
  const UINT row_bytes = (width + 1) / 2;
  std::vector<BYTE> row(row_bytes);
  return EncodeIndexed(
      width, static_cast<UINT>(picture.height), GUID_WICPixelFormat4bppIndexed, palette, row_bytes,
      [&](UINT y) {
        const std::uint8_t* indices = &picture.indices[static_cast<std::size_t>(y) * width];
        std::fill(row.begin(), row.end(), 0);
        for (UINT x = 0; x < width; ++x)
          row[x / 2] |= static_cast<BYTE>(x % 2 == 0 ? indices[x] << 4 : indices[x] & 0x0F);
        return row.data();
      },
      PngTexts(), file);
}

bool WriteSwatchPng(const std::vector<Colour>& colours, std::FILE* file) {
  if (colours.empty() || colours.size() > 256) return false;
  const int count = static_cast<int>(colours.size());
  const UINT width = kSwatchSquare * (count < kSwatchColumns ? count : kSwatchColumns);
  const UINT height = kSwatchSquare * ((count + kSwatchColumns - 1) / kSwatchColumns);
  const bool four_bits = count <= 16;
  std::vector<WICColor> palette;
  for (const Colour& colour : colours)
    palette.push_back(Opaque(colour.red, colour.green, colour.blue));
  const UINT row_bytes = four_bits ? (width + 1) / 2 : width;
  std::vector<BYTE> rows(static_cast<std::size_t>(row_bytes) * height, 0);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      // A square of the row's last colour fills the gap of a short last row.
      const int wanted = y / kSwatchSquare * kSwatchColumns + x / kSwatchSquare;
      const BYTE index = static_cast<BYTE>(wanted < count ? wanted : count - 1);
      BYTE& at = rows[static_cast<std::size_t>(y) * row_bytes + (four_bits ? x / 2 : x)];
      at = four_bits ? static_cast<BYTE>(at | (x % 2 == 0 ? index << 4 : index)) : index;
    }
  }
  return EncodeIndexed(
      width, height, four_bits ? GUID_WICPixelFormat4bppIndexed : GUID_WICPixelFormat8bppIndexed,
      palette, row_bytes, [&](UINT y) { return &rows[static_cast<std::size_t>(y) * row_bytes]; },
      PngTexts(), file);
}

}  // namespace korvadsp
