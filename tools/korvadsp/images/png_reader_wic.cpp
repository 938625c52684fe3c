// The PNG reader on Windows, over the bytes that CheckPngChunks passed: the
// chunks read by png_chunks.cpp, the pixels by the system's PNG decoder
// (WIC), in the file's own indexed format or, for grey and true colour, as
// 8-bit RGBA.
#include <wincodec.h>
#include <windows.h>

#include "tools/korvadsp/images/png_chunks.h"
#include "tools/korvadsp/images/png_reader.h"
#include "tools/korvadsp/images/wic_win32.h"

namespace korvadsp {
namespace {

// 0 means a format not listed here; DecodePixels refuses it before CopyIndices could divide by it.
int BitsPerPixel(const WICPixelFormatGUID& format) {
  if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed)) return 1;
  if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) return 2;
  if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) return 4;
  if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return 8;
  return 0;
}

// Has the decoder write the whole frame packed, then spreads it to one index a byte. `bits` must
// be 1, 2, 4 or 8, so that whole pixels fill each byte.
bool CopyIndices(IWICBitmapSource* frame, int bits, IndexedPicture& picture, std::string& error) {
  // Rows are rounded up to whole 32-bit words: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
  // words, 8 bytes.
  const std::size_t stride = (static_cast<std::size_t>(picture.width) * bits + 31) / 32 * 4;
  std::vector<BYTE> packed(stride * picture.height);
  if (FAILED(frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(packed.size()),
                               packed.data()))) {
    error = "a damaged PNG (its pixels cannot be read)";
    return false;
  }
  // Packed as in the file: the leftmost pixel in the highest bits of a byte.
  const int per_byte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  picture.indices.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    const BYTE* row = &packed[stride * y];
    for (int x = 0; x < picture.width; ++x) {
      // With 2 bits a pixel, x = 5 is the second pixel of byte 1: 5 % 4 = 1, shift 8 - 2 * 2 = 4,
      // so bits 5 and 4 come down and the mask drops those above.
      const int shift = 8 - bits * (x % per_byte + 1);
      picture.indices[static_cast<std::size_t>(y) * picture.width + x] =
          static_cast<std::uint8_t>(row[x / per_byte] >> shift & mask);
    }
  }
  return true;
}

// Grey and true colour: RGBA one row at a time, numbered as it comes.
bool NumberColours(IWICImagingFactory* factory, IWICBitmapSource* frame, PngFile& png,
                   std::string& error) {
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    error = "the system's PNG decoder does not give this picture's colours";
    return false;
  }
  IndexedPicture& picture = png.picture;
  picture.indices.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
  // WhyTooLarge holds a picture with at least one row to 2^28 pixels, so four bytes a pixel come
  // to at most 2^30 and fit a UINT.
  const UINT stride = static_cast<UINT>(picture.width) * 4;
  std::vector<BYTE> row(stride);
  ColourNumbering numbering(png);
  for (int y = 0; y < picture.height; ++y) {
    const WICRect line{0, y, picture.width, 1};
    if (FAILED(converter->CopyPixels(&line, stride, stride, row.data()))) {
      error = "a damaged PNG (its pixels cannot be read)";
      return false;
    }
    for (int x = 0; x < picture.width; ++x) {
      const BYTE* pixel = &row[4 * x];
      if (!numbering.Number(pixel[0], pixel[1], pixel[2], pixel[3],
                            picture.indices[static_cast<std::size_t>(y) * picture.width + x])) {
        error = numbering.TooManyColours();
        return false;
      }
    }
  }
  return true;
}

// Opens the bytes as a WIC stream and fills the picture from its first frame. The sides in
// png.picture and colour_type must be set already: they size the buffers and choose the route. The
// stream reads `bytes` in place, so the string must outlive these locals, which are released in
// reverse order: frame, decoder, stream.
bool DecodePixels(const std::string& bytes, PngFile& png, std::string& error) {
  IWICImagingFactory* factory = WicFactory();
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  WICPixelFormatGUID format;
  // Each step needs the interface the one before made; || stops at the first failure, so no null
  // pointer is followed.
  if (factory == nullptr || FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetPixelFormat(&format))) {
    error = "a damaged PNG (the system's decoder does not take it)";
    return false;
  }
  UINT width = 0;
  UINT height = 0;
  // The copying loops take their bounds from the header's size, so a frame of another size is
  // turned away first.
  if (FAILED(frame->GetSize(&width, &height)) || width != static_cast<UINT>(png.picture.width) ||
      height != static_cast<UINT>(png.picture.height)) {
    error = "a damaged PNG (the system's decoder gives another size)";
    return false;
  }
  if (png.colour_type != kPngIndexed) return NumberColours(factory, frame.get(), png, error);
  const int bits = BitsPerPixel(format);
  if (bits == 0) {
    error =
        "the system's PNG decoder does not give this picture's colour indices (a palette "
        "with transparency, perhaps)";
    return false;
  }
  return CopyIndices(frame.get(), bits, png.picture, error);
}

}  // namespace

bool DecodeCheckedPng(const std::string& checked_bytes, PngFile& png, std::string& error) {
  PngHeader header;
  ReadPngChunks(checked_bytes, header, png);
  png.colour_type = header.colour_type;
  // Asked before the sides are narrowed to int and anything is sized by them.
  if (const std::string why = WhyTooLarge(header.width, header.height); !why.empty()) {
    error = why;
    return false;
  }
  png.picture.width = static_cast<int>(header.width);
  png.picture.height = static_cast<int>(header.height);
  if (png.colour_type != kPngIndexed) {
    // ColourNumbering searches and appends to these, so entries already there would shift the
    // numbers and count towards the limit of 256.
    png.palette.clear();
    png.alpha.clear();
  }
  return DecodePixels(checked_bytes, png, error);
}

}  // namespace korvadsp
