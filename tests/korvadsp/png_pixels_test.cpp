// The PNG reader of the page's module (png_pixels.h: the pixels from the
// file's own chunks, inflated by zlib here) held to libpng's reader, file by
// file: the same record (size, colour type, indices, palette, alpha, texts,
// warnings) for PNGs that Pillow and ImageMagick write in every colour type
// and bit depth, interlaced or not, with tRNS, at 16 bits; and the same
// refusal for files that libpng refuses.
#include "tools/korvadsp/images/png_pixels.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "tests/korvadsp/child_run.h"
#include "tests/korvadsp/python_reader.h"
#include "tests/korvadsp/tool_test_support.h"
#include "tools/korvadsp/images/png_chunks.h"
#include "tools/korvadsp/images/png_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;
using korvadsp::PngFile;

// One reader's answer for one file. ok stays false until a decoder succeeds, and png may be partly
// filled by then, so the tests look at its contents only once ok is known to be true.
struct Read {
  bool ok = false;
  PngFile png;
  std::string error;
};

// Both readers after the one check that both builds' readers share.
Read ReadWith(bool libpng, std::string bytes) {
  Read read;
  // A file refused here never reaches a decoder: both readers then give the same error with ok
  // false, so differences between them can only come from files that pass this check.
  if (!korvadsp::CheckPngChunks(bytes, read.png.warnings, read.error)) return read;
  read.ok = libpng ? korvadsp::DecodeCheckedPng(bytes, read.png, read.error)
                   : korvadsp::DecodePngFromChunks(bytes, read.png, read.error);
  return read;
}

// The record as one line of text, so that a mismatch prints both sides in full. The indices are
// left out; the callers compare them on their own.
std::string Describe(const PngFile& png) {
  std::string text = std::to_string(png.picture.width) + "x" + std::to_string(png.picture.height) +
                     " type " + std::to_string(png.colour_type) + ", palette";
  for (std::size_t i = 0; i < png.palette.size(); ++i) {
    char entry[16];
    // A colour with no alpha entry prints as 100, three digits that no alpha byte can give, so a
    // missing alpha differs from a stored FF. The longest entry, such as " C86432/100", is 11
    // characters and its ending zero, within the 16.
    std::snprintf(entry, sizeof entry, " %02X%02X%02X/%02X", png.palette[i].red,
                  png.palette[i].green, png.palette[i].blue,
                  i < png.alpha.size() ? png.alpha[i] : 0x100);
    text += entry;
  }
  // The count shows an alpha list longer than the palette, whose extra entries the loop above
  // never prints.
  text += ", " + std::to_string(png.alpha.size()) + " alphas, texts";
  for (const auto& [keyword, value] : png.texts) text += " [" + keyword + "=" + value + "]";
  for (const std::string& warning : png.warnings) text += ", warning " + warning;
  return text;
}

// The ASSERTs leave only this function, so a caller's loop goes on to its next file. libpng is
// asserted first: a sample that libpng itself refuses shows a bad sample, not a fault in the chunk
// reader.
void ExpectSameRecord(const std::string& name, const std::string& bytes) {
  const Read libpng = ReadWith(true, bytes);
  const Read chunks = ReadWith(false, bytes);
  ASSERT_TRUE(libpng.ok) << name << ": " << libpng.error;
  ASSERT_TRUE(chunks.ok) << name << ": " << chunks.error;
  EXPECT_EQ(Describe(chunks.png), Describe(libpng.png)) << name;
  EXPECT_EQ(chunks.png.picture.indices, libpng.png.picture.indices) << name;
}

// A 40 x 24 picture (sides that Adam7's passes do not divide) of 12
// colours, one of them half transparent in the RGBA forms, written by
// Pillow in each of its PNG forms into argv[1].
constexpr char kPillowFiles[] = R"(
import sys
from PIL import Image
out = sys.argv[1]
colours = [(0, 0, 0), (248, 0, 248), (255, 255, 255), (8, 16, 24), (200, 100, 50), (1, 2, 3),
           (120, 120, 120), (0, 255, 0), (16, 16, 16), (64, 32, 240), (250, 250, 5), (90, 0, 0)]
rgb = Image.new("RGB", (40, 24))
for y in range(24):
    for x in range(40):
        rgb.putpixel((x, y), colours[(x // 3 + y * 5 + x * y) % len(colours)])
rgb.save(out + "/pillow-rgb.png")
rgb.save(out + "/pillow-rgb-optimize.png", optimize=True)
rgb.save(out + "/pillow-rgb-trns.png", transparency=(200, 100, 50))
rgba = rgb.convert("RGBA")
rgba.putpixel((3, 4), (10, 20, 30, 128))
rgba.putpixel((5, 6), (10, 20, 30, 0))
rgba.save(out + "/pillow-rgba.png")
grey = rgb.convert("L")
grey.save(out + "/pillow-grey8.png")
grey.save(out + "/pillow-grey8-trns.png", transparency=120)
grey.convert("LA").save(out + "/pillow-grey-alpha.png")
grey.convert("I;16").save(out + "/pillow-grey16.png")
grey.convert("1").save(out + "/pillow-grey1.png")
for bits in (1, 2, 4, 8):
    p = rgb.quantize(colors=min(2 ** bits, 12))
    p.save(out + "/pillow-indexed%d.png" % bits, bits=bits)
p = rgb.quantize(colors=12)
p.save(out + "/pillow-indexed-trns.png", transparency=3)
p.save(out + "/pillow-indexed-optimize.png", optimize=True)
from PIL.PngImagePlugin import PngInfo
texts = PngInfo()
texts.add_text("Comment", "drawn by hand")
texts.add_itxt("Title", "ロボット", lang="ja")
p.save(out + "/pillow-indexed-text.png", pnginfo=texts)
)";

TEST(PngPixels, GivesLibpngsRecordForEveryFileOfPillowAndImageMagick) {
  TempFolder folder;
  // The script prints nothing when it succeeds, so any text here is Python's failure with its
  // error output.
  ASSERT_EQ(PythonSays(kPillowFiles, {folder.path().string()}), "");
  const std::string base = folder / "pillow-rgb.png";
  // ImageMagick's forms of the same picture.
  const struct {
    const char* name;
    // ImageMagick's options in order. An entry ending in a colon is no option but a format prefix
    // for the output name.
    std::vector<std::string> arguments;
  } kImageMagick[] = {
      {"im-plain.png", {}},
      {"im-strip.png", {"-strip"}},
      {"im-png8.png", {"PNG8:"}},
      {"im-png24.png", {"PNG24:"}},
      {"im-png32.png", {"PNG32:"}},
      {"im-png48.png", {"PNG48:"}},
      {"im-png64.png", {"PNG64:"}},
      {"im-interlaced.png", {"-interlace", "PNG"}},
      {"im-interlaced-png8.png", {"-interlace", "PNG", "PNG8:"}},
      {"im-interlaced-png48.png", {"-interlace", "PNG", "PNG48:"}},
      {"im-interlaced-rgba.png",
       {"-interlace", "PNG", "-alpha", "set", "-channel", "A", "-fx", "i<4?0.5:1", "+channel",
        "PNG64:"}},
      {"im-grey1.png", {"-colorspace", "Gray", "-depth", "1"}},
      {"im-grey2.png", {"-colorspace", "Gray", "-depth", "2"}},
      {"im-grey4.png", {"-colorspace", "Gray", "-depth", "4"}},
      {"im-grey16-interlaced.png", {"-colorspace", "Gray", "-depth", "16", "-interlace", "PNG"}},
      {"im-grey2-interlaced.png", {"-colorspace", "Gray", "-depth", "2", "-interlace", "PNG"}},
      {"im-indexed-trns.png", {"-transparent", "#C86432", "PNG8:"}},
      {"im-palette-type.png", {"-type", "Palette", "-depth", "4"}},
      {"im-grey-alpha16-interlaced.png",
       {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "i<4?0.5:1", "+channel",
        "-depth", "16", "-interlace", "PNG"}},
      {"im-colors4.png", {"-colors", "4", "-interlace", "PNG"}},
  };
  std::vector<std::string> names;
  for (const auto& made : kImageMagick) {
    std::vector<std::string> arguments = {base};
    std::string target = folder / made.name;
    for (const std::string& argument : made.arguments) {
      // "PNG8:" turns the target into "PNG8:<folder>/im-png8.png", which fixes the form written.
      // Only the last character counts, so the colon inside "i<4?0.5:1" does not make that
      // expression a prefix. back() needs every entry to be non-empty.
      if (argument.back() == ':') {
        target = argument + target;
      } else {
        arguments.push_back(argument);
      }
    }
    // The target goes last, since ImageMagick takes its final argument as the output and applies
    // the options to the picture read before them.
    arguments.push_back(target);
    const Outcome run = RunCommand(KORVA_IMAGEMAGICK, arguments);
    ASSERT_EQ(run.status, 0) << made.name << ": " << tool_test::Describe(run);
  }
  std::size_t files = 0;
  std::set<std::string> kinds;  // colour type / bit depth, "i" when interlaced
  // Everything in the folder is compared, the base picture included, so a stray file would upset
  // the count below. The order of the directory does not matter, as the kinds are kept sorted.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string bytes = ReadFile(entry.path());
    ExpectSameRecord(entry.path().filename().string(), bytes);
    ++files;
    // IHDR's data starts at byte 16, after the 8-byte signature and the chunk's length and type.
    // Two 4-byte sides put the bit depth at 24 and the colour type at 25; the compression and
    // filter bytes put interlace at 28.
    kinds.insert(std::to_string(bytes[25]) + "/" + std::to_string(bytes[24]) +
                 (bytes[28] == 1 ? "i" : ""));
  }
  // The 16 are the script's files: nine in RGB, RGBA and grey forms, four indexed by bit depth,
  // and three more indexed ones. A save added to the script must be counted here.
  EXPECT_EQ(files, std::size(kImageMagick) + 16);
  std::string seen;
  for (const std::string& kind : kinds) seen += kind + " ";
  // This guards the samples rather than the readers: if a tool began to write another depth or
  // type, coverage would shrink unseen without it. The set sorts as text, so 0/16 comes before
  // 0/2.
  EXPECT_EQ(
      seen,
      "0/1 0/16 0/16i 0/2 0/2i 0/4 0/8 2/16 2/16i 2/8 3/1 3/2 3/4 3/4i 3/8 3/8i 4/16i 4/8 6/16 "
      "6/16i 6/8 ");
}

// A PNG of these chunks (type, data), each with its CRC.
std::string PngOf(const std::vector<std::pair<std::string, std::string>>& chunks) {
  std::string png = "\x89PNG\r\n\x1A\n";
  const auto put32 = [&png](std::uint32_t value) {
    // The shift binds tighter than the mask, so each step takes one byte, highest first: PNG's
    // numbers are big-endian.
    for (const int shift : {24, 16, 8, 0}) png += static_cast<char>(value >> shift & 0xFF);
  };
  for (const auto& [type, data] : chunks) {
    const std::string typed = type + data;
    // The length counts the data alone, while the CRC covers type and data together. IEND thus has
    // length 0 but still a CRC over its four letters.
    put32(static_cast<std::uint32_t>(data.size()));
    png += typed;
    put32(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  }
  return png;
}

std::string Deflated(const std::string& raw) {
  // compress reads size as the room available and sets it to the bytes written, so the string is
  // made at the upper bound and cut afterwards.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  out.resize(size);
  return out;
}

// IHDR's data: width, height, bit depth, colour type, interlace.
std::string Header(int width, int height, int bit_depth, int colour_type, int interlace = 0) {
  std::string data;
  for (const int side : {width, height}) {
    for (const int shift : {24, 16, 8, 0}) data += static_cast<char>(side >> shift & 0xFF);
  }
  return data + static_cast<char>(bit_depth) + static_cast<char>(colour_type) + '\0' + '\0' +
         static_cast<char>(interlace);
}

// 3 x 1 grey of 2 bits, samples 3, 1, 0 (11 01 00 00 = 0xD0), the tRNS grey
// 1: white, then 1 made transparent (black at alpha 0), then black.
TEST(PngPixels, ScalesLowBitGreyAndAppliesItsTransparentGrey) {
  // The strings carry their lengths because they start with a zero byte, which would otherwise end
  // them at once. IDAT's first byte is the row's filter type, 0 for none.
  const std::string file = PngOf({{"IHDR", Header(3, 1, 2, 0)},
                                  {"tRNS", std::string("\x00\x01", 2)},
                                  {"IDAT", Deflated(std::string("\x00\xD0", 2))},
                                  {"IEND", ""}});
  for (const bool libpng : {true, false}) {
    const Read read = ReadWith(libpng, file);
    ASSERT_TRUE(read.ok) << read.error;
    // The transparent sample loses its grey: 1 of 3 would scale to 55, yet it comes out as
    // 000000/00. It stays apart from the real black because their alphas differ.
    EXPECT_EQ(Describe(read.png),
              "3x1 type 0, palette FFFFFF/FF 000000/00 000000/FF, 3 alphas, texts")
        << (libpng ? "libpng" : "chunks");
    EXPECT_EQ(read.png.picture.indices, (std::vector<std::uint8_t>{0, 1, 2}));
  }
}

// 2 x 2 indexed of 8 bits interlaced: pass 1 holds (0,0), pass 6 (1,0),
// pass 7 the second row. Indices 1 2 / 3 0 come from three passes.
TEST(PngPixels, PutsTheInterlacedPassesInPlace) {
  // Each pass's row has its own filter byte: 00 01, then 00 02, then 00 03 00, seven bytes in all.
  // Passes 2 to 5 hold no pixel of a 2 x 2 picture and so add nothing, not even a filter byte.
  const std::string file =
      PngOf({{"IHDR", Header(2, 2, 8, 3, 1)},
             {"PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12)},
             {"IDAT", Deflated(std::string("\x00\x01"
                                           "\x00\x02"
                                           "\x00\x03\x00",
                                           7))},
             {"IEND", ""}});
  for (const bool libpng : {true, false}) {
    const Read read = ReadWith(libpng, file);
    ASSERT_TRUE(read.ok) << read.error;
    // An indexed file keeps its own numbering: the first pixel stays 1 and is not renumbered to 0.
    EXPECT_EQ(read.png.picture.indices, (std::vector<std::uint8_t>{1, 2, 3, 0}))
        << (libpng ? "libpng" : "chunks");
  }
}

TEST(PngPixels, RefusesWhatLibpngRefuses) {
  const std::string palette("\x00\x00\x00\xFF\xFF\xFF", 6);
  // In "a row short", a 2 x 2 grey picture of 8 bits needs 2 x (1 + 2) = 6 bytes but gets 4,
  // ending after the second row's filter byte. KRVA is critical because its first letter is a
  // capital; a reader may skip an unknown chunk only when that letter is small.
  const struct {
    const char* why;
    std::vector<std::pair<std::string, std::string>> chunks;
  } kCases[] = {
      {"filter type 5",
       {{"IHDR", Header(1, 1, 8, 0)},
        {"IDAT", Deflated(std::string("\x05\x00", 2))},
        {"IEND", ""}}},
      {"a row short",
       {{"IHDR", Header(2, 2, 8, 0)},
        {"IDAT", Deflated(std::string("\x00\x01\x02\x00", 4))},
        {"IEND", ""}}},
      {"no PLTE",
       {{"IHDR", Header(1, 1, 8, 3)},
        {"IDAT", Deflated(std::string("\x00\x00", 2))},
        {"IEND", ""}}},
      {"bit depth 3",
       {{"IHDR", Header(1, 1, 3, 0)},
        {"IDAT", Deflated(std::string("\x00\x00", 2))},
        {"IEND", ""}}},
      {"a width of 0",
       {{"IHDR", Header(0, 1, 8, 0)}, {"IDAT", Deflated(std::string("\x00", 1))}, {"IEND", ""}}},
      {"an unknown critical chunk",
       {{"IHDR", Header(1, 1, 8, 3)},
        {"PLTE", palette},
        {"KRVA", "x"},
        {"IDAT", Deflated(std::string("\x00\x00", 2))},
        {"IEND", ""}}},
      {"no IDAT", {{"IHDR", Header(1, 1, 8, 0)}, {"IEND", ""}}},
      {"damaged deflate data",
       {{"IHDR", Header(1, 1, 8, 0)},
        {"IDAT", std::string("\x78\x9C\xFF\xFF\xFF", 5)},
        {"IEND", ""}}},
  };
  for (const auto& test : kCases) {
    const std::string file = PngOf(test.chunks);
    const Read libpng = ReadWith(true, file);
    const Read chunks = ReadWith(false, file);
    // Both readers must refuse, so a case that libpng accepts fails too and cannot hold the chunk
    // reader to a rule libpng lacks. The chunk reader must also give a reason, but its wording is
    // not compared with libpng's.
    EXPECT_FALSE(libpng.ok) << test.why << ": libpng takes it";
    EXPECT_FALSE(chunks.ok) << test.why << ": the chunk reader takes it";
    EXPECT_NE(chunks.error, "") << test.why;
  }
}

}  // namespace
