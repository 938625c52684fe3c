/*
 * Reads a palette PNG into one index a byte, together with its palette, bit depth and texts; on
 * Windows it only reports an error. ReadIndexedPng opens the file and checks the signature, then
 * hands the open file to PngReading, whose Read takes libpng through header, checks, rows and
 * texts in that order. A libpng error jumps back to Read's setjmp and ends as a false return with
 * a message, when the result may be partly filled.
 */
#include "tools/korvadsp/png_reader.h"

#include <cstdio>

#ifndef _WIN32
#include <png.h>
#endif

namespace korvadsp {

#ifdef _WIN32

bool ReadIndexedPng(const std::string&, PngFile&, std::string& error) {
  error = "the Windows build reads no PNG: pack with the native korvadsp";
  return false;
}

#else

namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr const char* kIndexHint =
    ": index it to at most 16 colours first (in GIMP: Image > Mode > Indexed)";

struct ReadFailure {
  std::string message;
};

// libpng needs an error handler that does not return, hence the jump. The text is copied first,
// because libpng may have built it in a stack buffer that the jump discards.
void NoteError(png_structp png, png_const_charp message) {
  static_cast<ReadFailure*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

std::string WhyNotIndexed(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_RGB:
      return std::string("a true-colour image") + kIndexHint;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return std::string("a true-colour image with alpha") + kIndexHint;
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return std::string("a greyscale image") + kIndexHint;
    default:
      break;
  }
  return "not an indexed image";
}

// Owns the file and the libpng structs, so each early return in Read still closes and frees them.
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
    // Declared ahead of setjmp, so that a jump back does not leave a live vector's scope without
    // its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png_))) {
      error = "a damaged PNG (" + failure_.message + ")";
      return false;
    }
    png_init_io(png_, file_);
    // ReadIndexedPng has already consumed these 8 bytes; untold, libpng would look for the
    // signature in what follows.
    png_set_sig_bytes(png_, kSignatureBytes);
    png_read_info(png_, info_);
    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    const int colour_type = png_get_color_type(png_, info_);
    result.bit_depth = png_get_bit_depth(png_, info_);
    if (colour_type != PNG_COLOR_TYPE_PALETTE) {
      error = WhyNotIndexed(colour_type);
      return false;
    }
    // Checked before the pixels are allocated, and in 64 bits: 65536 x 65536 would wrap to 0 in
    // 32.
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
    // Set before png_read_update_info, which fixes the row layout. A 4-bit byte 0x3A comes out as
    // 3 and 10, while bit_depth keeps the file's own 4.
    png_set_packing(png_);  // one index a byte, values unchanged
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);

    IndexedPicture& picture = result.picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.indices.assign(static_cast<std::size_t>(width) * height, 0);
    rows.resize(height);
    // Rows point into indices, which must not be resized until the image is read; at width 5, row
    // 2 starts at index 10.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &picture.indices[std::size_t{y} * width];
    png_read_image(png_, rows.data());
    // Given info_, this also gathers text chunks that follow the pixels, so the texts are asked
    // for afterwards.
    png_read_end(png_, info_);

    png_textp texts = nullptr;
    const int text_count = png_get_text(png_, info_, &texts, nullptr);
    for (int i = 0; i < text_count; ++i) {
      // libpng puts an iTXt length in itxt_length and leaves text_length 0.
      result.texts.emplace_back(texts[i].key,
                                std::string(texts[i].text, texts[i].text_length != 0
                                                               ? texts[i].text_length
                                                               : texts[i].itxt_length));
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
  std::FILE* file = std::fopen(path.c_str(), "rb");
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
  // Cleared only now: a file that fails to open or has another signature leaves png as it was.
  png = PngFile();
  PngReading reading(file);
  return reading.Read(png, error);
}

#endif

}  // namespace korvadsp
