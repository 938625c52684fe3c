#include "tools/korvadsp/images/png_reader.h"

#include <cstdio>

#ifdef _WIN32
#include <wincodec.h>
#include <windows.h>
#else
#include <png.h>
#endif

#include "tools/korvadsp/hosts/system.h"

namespace korvadsp {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr const char* kIndexHint =
    ": index it to at most 16 colours first (in GIMP: Image > Mode > Indexed)";

// PNG's colour types.
constexpr int kGrey = 0;
constexpr int kTrueColour = 2;
constexpr int kIndexed = 3;
constexpr int kGreyAlpha = 4;
constexpr int kTrueColourAlpha = 6;

std::string WhyNotIndexed(int colour_type) {
  switch (colour_type) {
    case kTrueColour:
      return std::string("a true-colour image") + kIndexHint;
    case kTrueColourAlpha:
      return std::string("a true-colour image with alpha") + kIndexHint;
    case kGrey:
    case kGreyAlpha:
      return std::string("a greyscale image") + kIndexHint;
    default:
      break;
  }
  return "not an indexed image";
}

}  // namespace

#ifdef _WIN32

// Windows: the chunks that say what the file is (IHDR, PLTE, the texts) are
// read here, in the order of the file; the pixels come from the system's PNG
// decoder (WIC), in the file's own indexed format.
namespace {

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::size_t kHeaderBytes = 13;

struct Chunks {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = -1;
};

bool ReadChunks(const std::string& bytes, Chunks& chunks, PngFile& png, std::string& error) {
  std::size_t at = kSignatureBytes;
  bool header_seen = false;
  while (at + kChunkOverhead <= bytes.size()) {
    const std::uint32_t length = BigEndian32(bytes, at);
    if (length > bytes.size() - at - kChunkOverhead) break;
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    if (type == "IHDR" && length == kHeaderBytes) {
      chunks.width = BigEndian32(data, 0);
      chunks.height = BigEndian32(data, 4);
      chunks.bit_depth = static_cast<std::uint8_t>(data[8]);
      chunks.colour_type = static_cast<std::uint8_t>(data[9]);
      header_seen = true;
    } else if (type == "PLTE") {
      for (std::size_t i = 0; i + 3 <= data.size(); i += 3) {
        png.palette.push_back({static_cast<std::uint8_t>(data[i]),
                               static_cast<std::uint8_t>(data[i + 1]),
                               static_cast<std::uint8_t>(data[i + 2])});
      }
    } else if (type == "tEXt" || type == "iTXt") {
      const std::size_t nul = data.find('\0');
      if (nul != std::string::npos) {
        std::string text = data.substr(nul + 1);
        // iTXt: compression flag and method, language tag, translated keyword.
        if (type == "iTXt") {
          std::size_t field = 2;
          const bool compressed = !text.empty() && text[0] != 0;
          for (int skip = 0; skip < 2 && field <= text.size(); ++skip) {
            const std::size_t end = text.find('\0', field);
            field = end == std::string::npos ? text.size() + 1 : end + 1;
          }
          text = compressed || field > text.size() ? std::string() : text.substr(field);
        }
        png.texts.emplace_back(data.substr(0, nul), text);
      }
    } else if (type == "IEND") {
      break;
    }
    at += kChunkOverhead + length;
  }
  if (!header_seen) {
    error = "a damaged PNG (no image header)";
    return false;
  }
  return true;
}

template <typename Interface>
class Held {
 public:
  ~Held() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface** operator&() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

int BitsPerPixel(const WICPixelFormatGUID& format) {
  if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed)) return 1;
  if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) return 2;
  if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) return 4;
  if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return 8;
  return 0;
}

bool DecodeIndices(const std::string& bytes, IndexedPicture& picture, std::string& error) {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Uninitializer {
    bool active;
    ~Uninitializer() {
      if (active) CoUninitialize();
    }
  } uninitializer{SUCCEEDED(started)};
  Held<IWICImagingFactory> factory;
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  WICPixelFormatGUID format;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetPixelFormat(&format))) {
    error = "a damaged PNG (the system's decoder does not take it)";
    return false;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width != static_cast<UINT>(picture.width) ||
      height != static_cast<UINT>(picture.height)) {
    error = "a damaged PNG (the system's decoder gives another size)";
    return false;
  }
  const int bits = BitsPerPixel(format);
  if (bits == 0) {
    error =
        "the system's PNG decoder does not give this picture's colour indices (a palette "
        "with transparency, perhaps)";
    return false;
  }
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
      const int shift = 8 - bits * (x % per_byte + 1);
      picture.indices[static_cast<std::size_t>(y) * picture.width + x] =
          static_cast<std::uint8_t>(row[x / per_byte] >> shift & mask);
    }
  }
  return true;
}

}  // namespace

bool ReadIndexedPng(const std::string& path, PngFile& png, std::string& error) {
  static const char kSignature[] = "\x89PNG\r\n\x1A\n";
  std::string bytes;
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) {
    error = "cannot be read";
    return false;
  }
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  if (bytes.compare(0, kSignatureBytes, kSignature, kSignatureBytes) != 0) {
    error = "not a PNG file";
    return false;
  }
  png = PngFile();
  Chunks chunks;
  if (!ReadChunks(bytes, chunks, png, error)) return false;
  png.bit_depth = chunks.bit_depth;
  if (chunks.colour_type != kIndexed) {
    error = WhyNotIndexed(chunks.colour_type);
    return false;
  }
  if (static_cast<std::int64_t>(chunks.width) * chunks.height > kMostPngPixels ||
      chunks.width > 0x7FFFFFFF || chunks.height > 0x7FFFFFFF) {
    error = "too large: " + std::to_string(chunks.width) + " x " + std::to_string(chunks.height) +
            " pixels (at most " + std::to_string(kMostPngPixels) + ")";
    return false;
  }
  png.picture.width = static_cast<int>(chunks.width);
  png.picture.height = static_cast<int>(chunks.height);
  return DecodeIndices(bytes, png.picture, error);
}

#else

namespace {

struct ReadFailure {
  std::string message;
};

void NoteError(png_structp png, png_const_charp message) {
  static_cast<ReadFailure*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

class PngReading {
 public:
  explicit PngReading(std::FILE* file) : file_(file) {}
  ~PngReading() {
    png_destroy_read_struct(&png_, &info_, nullptr);
    std::fclose(file_);
  }

  // Separate from the object's other work: setjmp's frame must stay alive
  // for as long as libpng may jump back into it.
  bool Read(PngFile& result, std::string& error) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure_, NoteError, IgnoreWarning);
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr) {
      error = "out of memory";
      return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png_))) {
      error = "a damaged PNG (" + failure_.message + ")";
      return false;
    }
    png_init_io(png_, file_);
    png_set_sig_bytes(png_, kSignatureBytes);
    png_read_info(png_, info_);
    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    const int colour_type = png_get_color_type(png_, info_);
    result.bit_depth = png_get_bit_depth(png_, info_);
    static_assert(PNG_COLOR_TYPE_PALETTE == kIndexed && PNG_COLOR_TYPE_RGB == kTrueColour);
    if (colour_type != kIndexed) {
      error = WhyNotIndexed(colour_type);
      return false;
    }
    if (static_cast<std::int64_t>(width) * height > kMostPngPixels) {
      error = "too large: " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels (at most " + std::to_string(kMostPngPixels) + ")";
      return false;
    }
    png_colorp palette = nullptr;
    int colours = 0;
    if (png_get_PLTE(png_, info_, &palette, &colours) != 0) {
      for (int i = 0; i < colours; ++i) {
        result.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
      }
    }
    png_set_packing(png_);  // one index a byte, values unchanged
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);

    IndexedPicture& picture = result.picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.indices.assign(static_cast<std::size_t>(width) * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &picture.indices[std::size_t{y} * width];
    png_read_image(png_, rows.data());
    png_read_end(png_, info_);

    png_textp texts = nullptr;
    const int text_count = png_get_text(png_, info_, &texts, nullptr);
    for (int i = 0; i < text_count; ++i) {
      result.texts.emplace_back(
          texts[i].key,
          std::string(texts[i].text,
                      texts[i].text_length != 0 ? texts[i].text_length : texts[i].itxt_length));
    }
    return true;
  }

 private:
  std::FILE* file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  ReadFailure failure_;
};

}  // namespace

bool ReadIndexedPng(const std::string& path, PngFile& png, std::string& error) {
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) {
    error = "cannot be read";
    return false;
  }
  png_byte signature[kSignatureBytes];
  if (std::fread(signature, 1, kSignatureBytes, file) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    std::fclose(file);
    error = "not a PNG file";
    return false;
  }
  png = PngFile();
  PngReading reading(file);
  return reading.Read(png, error);
}

#endif

}  // namespace korvadsp
