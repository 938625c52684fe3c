// The PNG reader natively: libpng, over the bytes that CheckPngChunks
// passed, in memory.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "tools/korvadsp/images/png_chunks.h"
#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {
namespace {

// The bound on a chunk's memory for a file smaller than this.
constexpr std::size_t kLeastChunkBound = 4096;

struct ReadFailure {
  std::string message;
};

void NoteError(png_structp png, png_const_charp message) {
  static_cast<ReadFailure*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The checked bytes, handed to libpng as it asks for them.
struct BytesRead {
  const std::string& bytes;
  std::size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t size) {
  BytesRead& read = *static_cast<BytesRead*>(png_get_io_ptr(png));
  // Every chunk fits in the file (the check saw to it) up to IEND.
  if (size > read.bytes.size() - read.at) png_error(png, "the file ends early");
  std::memcpy(out, read.bytes.data() + read.at, size);
  read.at += size;
}

class PngReading {
 public:
  explicit PngReading(const std::string& bytes) : read_{bytes, kPngSignatureBytes} {}
  ~PngReading() { png_destroy_read_struct(&png_, &info_, nullptr); }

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
    std::vector<std::uint8_t> samples;
    if (setjmp(png_jmpbuf(png_))) {
      error = "a damaged PNG (" + failure_.message + ")";
      return false;
    }
    png_set_read_fn(png_, &read_, ReadBytes);
    png_set_sig_bytes(png_, static_cast<int>(kPngSignatureBytes));
    png_set_chunk_malloc_max(
        png_, std::max<png_alloc_size_t>(kLeastChunkBound,
                                         static_cast<png_alloc_size_t>(read_.bytes.size())));
    png_read_info(png_, info_);
    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    result.colour_type = png_get_color_type(png_, info_);
    static_assert(PNG_COLOR_TYPE_PALETTE == kPngIndexed && PNG_COLOR_TYPE_RGB == kPngTrueColour);
    if (const std::string why = WhyTooLarge(width, height); !why.empty()) {
      error = why;
      return false;
    }
    const bool indexed = result.colour_type == kPngIndexed;
    if (indexed) {
      png_colorp palette = nullptr;
      int colours = 0;
      if (png_get_PLTE(png_, info_, &palette, &colours) != 0) {
        for (int i = 0; i < colours; ++i) {
          result.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
      }
      result.alpha.assign(result.palette.size(), kOpaque);
      png_bytep alpha = nullptr;
      int alpha_count = 0;
      if (png_get_tRNS(png_, info_, &alpha, &alpha_count, nullptr) != 0) {
        for (int i = 0; i < alpha_count && i < static_cast<int>(result.alpha.size()); ++i) {
          result.alpha[i] = alpha[i];
        }
      }
      png_set_packing(png_);  // one index a byte, values unchanged
    } else {
      // Every kind as 8-bit RGBA: grey spread to RGB, a tRNS colour as alpha 0.
      png_set_expand(png_);
      png_set_strip_16(png_);
      png_set_gray_to_rgb(png_);
      png_set_add_alpha(png_, kOpaque, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);

    IndexedPicture& picture = result.picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.indices.assign(static_cast<std::size_t>(width) * height, 0);
    if (indexed) {
      rows.resize(height);
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = &picture.indices[std::size_t{y} * width];
      png_read_image(png_, rows.data());
    } else if (!NumberColours(result, passes, samples, rows, error)) {
      return false;
    }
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
  // RGBA a row at a time; an interlaced file needs the whole picture, since
  // each pass adds to the rows of the one before.
  bool NumberColours(PngFile& result, int passes, std::vector<std::uint8_t>& samples,
                     std::vector<png_bytep>& rows, std::string& error) {
    IndexedPicture& picture = result.picture;
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
    const std::size_t held_rows = passes > 1 ? static_cast<std::size_t>(picture.height) : 1;
    samples.assign(row_bytes * held_rows, 0);
    if (passes > 1) {
      rows.resize(picture.height);
      for (int y = 0; y < picture.height; ++y) rows[y] = &samples[row_bytes * y];
      png_read_image(png_, rows.data());
    }
    ColourNumbering numbering(result);
    for (int y = 0; y < picture.height; ++y) {
      std::uint8_t* row = passes > 1 ? &samples[row_bytes * y] : samples.data();
      if (passes == 1) png_read_row(png_, row, nullptr);
      for (int x = 0; x < picture.width; ++x) {
        const std::uint8_t* pixel = row + 4 * x;
        if (!numbering.Number(pixel[0], pixel[1], pixel[2], pixel[3],
                              picture.indices[static_cast<std::size_t>(y) * picture.width + x])) {
          error = numbering.TooManyColours();
          return false;
        }
      }
    }
    return true;
  }

  BytesRead read_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  ReadFailure failure_;
};

}  // namespace

bool DecodeCheckedPng(const std::string& checked_bytes, PngFile& png, std::string& error) {
  PngReading reading(checked_bytes);
  return reading.Read(png, error);
}

}  // namespace korvadsp
