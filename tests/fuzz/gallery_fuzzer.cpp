// Fuzz target for korvadsp's gallery page (tools/korvadsp/images/gallery.h):
// MakeGalleryPage over pictures with hostile names, files and sizes.
//
// Input: pictures, one after another, until the input ends (at most
// kMostPictures). Each is
//   flags     one byte: bit 0 a 1P image, bit 1 a 2P image, bit 2 the
//             files named after the picture (NAME.1p.png), bit 3 sizes
//             taken from the input (else 16 x 16)
//   sizes     with bit 3: width and height, 4 bytes each, little-endian,
//             any signed value
//   name      up to the next NUL, any bytes (names on disk are UTF-8 by
//             convention, but need not be)
//   files     without bit 2: one per image, each up to the next NUL
//
// The page must be UTF-8, hold one html element and a figure per picture
// and an img per image, no markup but the page's own, no "&" that does not
// begin an entity, and no name text outside its escaped form: each caption
// and alt text, unescaped, is the name decoded (each name of its path UTF-8,
// or Shift-JIS for a name only that reads, an undecodable byte as U+FFFD),
// and each src holds
// only unreserved bytes, "/" and %XX, decoding to the file's bytes on disk.
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/korvadsp/images/gallery.h"

namespace {

using korvadsp::GalleryImage;
using korvadsp::GalleryPicture;

constexpr std::size_t kMostPictures = 16;
constexpr std::uint8_t kImage1P = 0x01;
constexpr std::uint8_t kImage2P = 0x02;
constexpr std::uint8_t kFilesAfterName = 0x04;
constexpr std::uint8_t kSizesGiven = 0x08;

std::int32_t TakeInt32(korva_fuzz::FuzzInput& input) {
  std::uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{input.TakeByte()} << shift;
  return static_cast<std::int32_t>(value);
}

// --- Models --------------------------------------------------------------------

// The length of the well-formed UTF-8 character at `at` (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
std::size_t Utf8CharacterLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8CharacterLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A Shift-JIS text (code page 932) as UTF-8, by iconv; false when it is not
// one.
bool DecodeShiftJis(const std::string& text, std::string& utf8) {
  utf8.clear();
  const iconv_t conversion = iconv_open("UTF-8", "CP932");
  FUZZ_CHECK(conversion != reinterpret_cast<iconv_t>(-1));
  std::string input = text;
  char* in = input.data();
  std::size_t in_left = input.size();
  std::string output(4 * input.size() + 16, '\0');
  char* out = output.data();
  std::size_t out_left = output.size();
  const bool whole = iconv(conversion, &in, &in_left, &out, &out_left) != std::size_t(-1) &&
                     in_left == 0;
  iconv_close(conversion);
  output.resize(output.size() - out_left);
  utf8 = output;
  return whole && IsUtf8(utf8);
}

// One name of a path as it should be shown: a UTF-8 name as it is; a name
// that only Shift-JIS reads (as unzip leaves an archive of Japanese Windows)
// decoded.
bool ShownWhole(const std::string& name, std::string& shown) {
  if (IsUtf8(name)) {
    shown = name;
    return true;
  }
  return DecodeShiftJis(name, shown);
}

// A picture's name, a path below the gallery's folder, as it should be
// shown: each name between "/" on its own (ShownWhole); where one of them
// is neither, the whole character by character, a well-formed UTF-8
// character where one begins, else a Shift-JIS one, else the byte as U+FFFD.
std::string ModelShown(const std::string& local) {
  std::string shown;
  bool whole = true;
  for (std::size_t start = 0; whole && start <= local.size();) {
    std::size_t end = local.find('/', start);
    if (end == std::string::npos) end = local.size();
    std::string name;
    whole = ShownWhole(local.substr(start, end - start), name);
    shown += name;
    if (end < local.size()) shown += '/';
    start = end + 1;
  }
  if (whole) return shown;
  shown.clear();
  for (std::size_t at = 0; at < local.size();) {
    std::size_t length = Utf8CharacterLength(local, at);
    std::string character = local.substr(at, length);
    for (std::size_t bytes = 1; length == 0 && bytes <= 2 && at + bytes <= local.size(); ++bytes) {
      if (DecodeShiftJis(local.substr(at, bytes), character)) length = bytes;
    }
    if (length == 0) {
      character = "\xEF\xBF\xBD";
      length = 1;
    }
    shown += character;
    at += length;
  }
  return shown;
}

// Markup and entities the page may hold; the rest is the page's text.
const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&middot;", "&times;"};

// Text with its entities turned back into characters; false when an "&"
// begins none of them, or a character that must be escaped stands bare.
bool Unescape(const std::string& text, std::string& plain) {
  const char* const kCharacters[] = {"&", "<", ">", "\"", "'", "\xC2\xB7", "\xC3\x97"};
  plain.clear();
  for (std::size_t at = 0; at < text.size();) {
    const char ch = text[at];
    if (ch == '<' || ch == '>' || ch == '"' || ch == '\'') return false;
    if (ch != '&') {
      plain.push_back(ch);
      ++at;
      continue;
    }
    bool known = false;
    for (std::size_t i = 0; i < std::size(kEntities); ++i) {
      const std::string entity = kEntities[i];
      if (text.compare(at, entity.size(), entity) == 0) {
        plain += kCharacters[i];
        at += entity.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;  // the encoder writes capitals
}

bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

// A src value percent-decoded; false for any byte that a URL path must not
// hold bare, or an escape that is not %XX.
bool DecodeUrlPath(const std::string& url, std::string& path) {
  path.clear();
  for (std::size_t at = 0; at < url.size(); ++at) {
    const auto byte = static_cast<unsigned char>(url[at]);
    if (byte == '%') {
      if (at + 2 >= url.size()) return false;
      const int high = HexDigit(url[at + 1]);
      const int low = HexDigit(url[at + 2]);
      if (high < 0 || low < 0) return false;
      const int value = high * 16 + low;
      // What is plain must not have been escaped.
      if (IsUnreserved(static_cast<unsigned char>(value)) || value == '/') return false;
      path.push_back(static_cast<char>(value));
      at += 2;
    } else if (IsUnreserved(byte) || byte == '/') {
      path.push_back(static_cast<char>(byte));
    } else {
      return false;
    }
  }
  return true;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The text between `open` (searched from `at`) and the next `close`; `at`
// moves past it.
std::string Between(const std::string& page, std::size_t& at, const std::string& open,
                    const std::string& close) {
  const std::size_t start = page.find(open, at);
  FUZZ_CHECK(start != std::string::npos);
  const std::size_t end = page.find(close, start + open.size());
  FUZZ_CHECK(end != std::string::npos);
  at = end + close.size();
  return page.substr(start + open.size(), end - start - open.size());
}

// Every tag in the pictures' part of the page is one of the page's own.
void CheckTags(const std::string& part) {
  const char* const kTags[] = {"<figure>", "</figure>", "<figcaption>", "</figcaption>",
                               "<b>", "</b>", "<div class=\"banks\">", "<div class=\"bank\">",
                               "</div>", "<img "};
  for (std::size_t at = part.find('<'); at != std::string::npos; at = part.find('<', at + 1)) {
    bool known = false;
    for (const char* tag : kTags) known = known || part.compare(at, std::string(tag).size(), tag) == 0;
    FUZZ_CHECK(known);
  }
}

void CheckPage(const std::vector<GalleryPicture>& pictures, const std::string& page) {
  FUZZ_CHECK(IsUtf8(page));
  FUZZ_CHECK(Count(page, "<html") == 1 && Count(page, "</html>") == 1);
  FUZZ_CHECK(Count(page, "<body") == 1 && Count(page, "</body>") == 1);
  std::size_t images = 0;
  for (const GalleryPicture& picture : pictures) images += picture.images.size();
  FUZZ_CHECK(Count(page, "<figure>") == pictures.size());
  FUZZ_CHECK(Count(page, "</figure>") == pictures.size());
  FUZZ_CHECK(Count(page, "<img ") == images);

  const std::string open = "<div class=\"pictures\">\n";
  const std::size_t part_start = page.find(open);
  FUZZ_CHECK(part_start != std::string::npos);
  const std::size_t part_end = page.find("<script>", part_start);
  FUZZ_CHECK(part_end != std::string::npos);
  const std::string part = page.substr(part_start + open.size(), part_end - part_start - open.size());
  CheckTags(part);

  std::size_t at = 0;
  for (const GalleryPicture& picture : pictures) {
    const std::string shown = ModelShown(picture.name);
    const std::string figure = Between(part, at, "<figure>", "</figure>");
    std::size_t in = 0;
    const std::string caption = Between(figure, in, "<figcaption>", "</figcaption>");
    std::size_t in_caption = 0;
    std::string plain;
    FUZZ_CHECK(Unescape(Between(caption, in_caption, "<b>", "</b>"), plain));
    FUZZ_CHECK(plain == shown);
    FUZZ_CHECK(Unescape(caption.substr(in_caption), plain));
    const std::string size = " \xC2\xB7 " + std::to_string(picture.width) + " \xC3\x97 " +
                             std::to_string(picture.height) + " pixels";
    FUZZ_CHECK(plain.compare(0, size.size(), size) == 0);

    for (const GalleryImage& image : picture.images) {
      const std::string tag = Between(figure, in, "<img ", ">");
      std::size_t in_tag = 0;
      std::string path;
      FUZZ_CHECK(DecodeUrlPath(Between(tag, in_tag, "src=\"", "\""), path));
      FUZZ_CHECK(path == image.file);  // the bytes on disk
      FUZZ_CHECK(Unescape(Between(tag, in_tag, "alt=\"", "\""), plain));
      FUZZ_CHECK(plain == shown + " " + image.bank);
      FUZZ_CHECK(Between(tag, in_tag, "data-width=\"", "\"") == std::to_string(picture.width));
      FUZZ_CHECK(Between(tag, in_tag, "data-height=\"", "\"") == std::to_string(picture.height));
    }
    FUZZ_CHECK(figure.find("<img ", in) == std::string::npos);
  }
  FUZZ_CHECK(part.find("<figure>", at) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korva_fuzz::FuzzInput pictures_input(data, size);
  std::vector<GalleryPicture> pictures;
  while (pictures_input.Left() > 0 && pictures.size() < kMostPictures) {
    const std::uint8_t flags = pictures_input.TakeByte();
    GalleryPicture picture{};
    picture.width = 16;
    picture.height = 16;
    if ((flags & kSizesGiven) != 0) {
      picture.width = TakeInt32(pictures_input);
      picture.height = TakeInt32(pictures_input);
    }
    picture.name = pictures_input.TakeUntil('\0');
    for (const char* bank : {"1P", "2P"}) {
      if ((flags & (bank[0] == '1' ? kImage1P : kImage2P)) == 0) continue;
      const std::string file = (flags & kFilesAfterName) != 0
                                   ? picture.name + "." + bank[0] + "p.png"
                                   : pictures_input.TakeUntil('\0');
      picture.images.push_back({bank, file});
    }
    pictures.push_back(picture);
  }
  CheckPage(pictures, korvadsp::MakeGalleryPage(pictures));
  return 0;
}
