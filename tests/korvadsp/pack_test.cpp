// korvadsp pack and palette, run in this process over the linked plug-in
// core: every DSP file packed is read back through the plug-in's own
// GetPicture and must show the PNG's pixels and colours exactly; every
// refusal leaves the data set byte for byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/korvadsp/palette_parsers.h"
#include "tests/korvadsp/reference_picture.h"
#include "tests/korvadsp/tool_test_support.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/korvadsp.h"

namespace {

namespace fs = std::filesystem;
using korvadsp::Bank;
using namespace tool_test;

// The tool in this process; its hooks see every cell and file.
Outcome RunTool(const std::vector<std::string>& arguments, const korvadsp::RunHooks& hooks = {}) {
  return RunInProcess(arguments, false, hooks);
}

// --- PNG files of the tests' own making --------------------------------------------------------

struct Png {
  int width = 0;
  int height = 0;
  int colour_type = PNG_COLOR_TYPE_PALETTE;
  // These defaults describe a 4-bit indexed picture. The depth is that of the file only: in
  // `samples` an index takes a whole byte at every depth, because DecodePng and EncodePng both
  // turn on libpng's packing. A true-colour picture needs width x height x 3 samples.
  int bit_depth = 4;
  std::vector<std::uint8_t> samples;  // indices, or RGB triples, top row first
  std::vector<reference::Rgb> palette;
  std::vector<std::pair<std::string, std::string>> texts;
};

// Returns false when the file cannot be opened or libpng reports an error, possibly with `png`
// partly filled. Palette, samples and texts are appended and not cleared first, so the caller has
// to pass an empty Png.
bool DecodePng(const fs::path& path, Png& png) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  // libpng reports an error by jumping back to this point with a non-zero value instead of
  // returning from the failed call, so this one branch has to free both structs and close the file
  // for all the reads below.
  if (setjmp(png_jmpbuf(reader))) {
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(reader, file);
  png_read_info(reader, info);
  png.width = static_cast<int>(png_get_image_width(reader, info));
  png.height = static_cast<int>(png_get_image_height(reader, info));
  png.colour_type = png_get_color_type(reader, info);
  png.bit_depth = png_get_bit_depth(reader, info);
  png_colorp palette = nullptr;
  int colours = 0;
  // The palette pointer leads into memory that belongs to `info`, so the colours are copied out
  // before png_destroy_read_struct. A PNG without a PLTE chunk, a greyscale one for instance,
  // leaves png.palette empty.
  if (png_get_PLTE(reader, info, &palette, &colours) != 0) {
    for (int i = 0; i < colours; ++i) {
      png.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    }
  }
  // Packing spreads samples of 1, 2 or 4 bits to one byte each. It has to be set before
  // png_read_update_info, so that png_get_rowbytes counts the spread row: 48 pixels at 4 bits are
  // 24 bytes in the file but 48 in `row`.
  png_set_packing(reader);
  png_read_update_info(reader, info);
  std::vector<std::uint8_t> row(png_get_rowbytes(reader, info));
  for (int y = 0; y < png.height; ++y) {
    png_read_row(reader, row.data(), nullptr);
    png.samples.insert(png.samples.end(), row.begin(), row.end());
  }
  // Text chunks may stand behind the image data. Reading to the end with `info` collects those
  // too, so png_get_text must come after this call.
  png_read_end(reader, info);
  png_textp texts = nullptr;
  const int count = png_get_text(reader, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) png.texts.emplace_back(texts[i].key, texts[i].text);
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(file);
  return true;
}

// Replaces a file of that name. ASSERT and FAIL return from this function only, so after a failed
// write the calling test goes on, already marked as failed.
void EncodePng(const fs::path& path, const Png& png) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    std::fclose(file);
    FAIL() << "cannot write " << path;
  }
  png_init_io(writer, file);
  png_set_IHDR(writer, info, png.width, png.height, png.bit_depth, png.colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const reference::Rgb& colour : png.palette) {
    palette.push_back({colour.red, colour.green, colour.blue});
  }
  // True-colour and greyscale pictures of these tests carry no palette, and then no PLTE chunk is
  // written.
  if (!palette.empty())
    png_set_PLTE(writer, info, palette.data(), static_cast<int>(palette.size()));
  std::vector<png_text> texts(png.texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(png.texts[i].first.c_str());
    texts[i].text = const_cast<char*>(png.texts[i].second.c_str());
  }
  if (!texts.empty()) png_set_text(writer, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(writer, info);
  // The counterpart of the packing in DecodePng: rows are handed over with one byte per index and
  // libpng squeezes them to the file's depth, two to a byte at 4 bits. libpng wants such a
  // transformation set after png_write_info.
  png_set_packing(writer);
  // Taken from the samples rather than the width, so that indexed and RGB rows both work: a 16 x
  // 16 picture gives 256 / 16 = 16 samples a row, or 768 / 16 = 48 as RGB. The height must not be
  // 0.
  const std::size_t row_samples = png.samples.size() / png.height;
  for (int y = 0; y < png.height; ++y) {
    png_write_row(writer, const_cast<png_bytep>(&png.samples[y * row_samples]));
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  std::fclose(file);
}

// Every channel is a multiple of 8 from 0 to 248, so the colours fit 5 bits exactly. 3, 7 and 11
// are odd, so within one channel no two of the sixteen values are equal. With seed 21, entry 5 has
// (15 + 21) % 32 = 4, (35 + 21) % 32 = 24 and (55 + 21) % 32 = 12, which is red 32, green 192,
// blue 96.
std::vector<reference::Rgb> SixteenColours(int seed) {
  std::vector<reference::Rgb> colours;
  for (int i = 0; i < 16; ++i) {
    colours.push_back({static_cast<std::uint8_t>(((i * 3 + seed) % 32) * 8),
                       static_cast<std::uint8_t>(((i * 7 + seed) % 32) * 8),
                       static_cast<std::uint8_t>(((i * 11 + seed) % 32) * 8)});
  }
  return colours;
}

// An indexed picture of `width` x `height` with every index below 16.
Png IndexedPng(int width, int height, std::uint32_t seed, int bit_depth = 4) {
  Png png;
  png.width = width;
  png.height = height;
  png.bit_depth = bit_depth;
  const std::string noise = reference::PseudoRandomBytes(width * height, seed);
  // The number of indices the depth can hold, but 16 at most, as a bank has no more entries: 2 at
  // depth 1, 4 at depth 2, 16 at depths 4 and 8.
  const int colours = bit_depth >= 4 ? 16 : 1 << bit_depth;
  // The cast comes before the remainder because char may be signed: the byte 0xFF has to give 255
  // % 16 = 15, not -1.
  for (const char byte : noise) png.samples.push_back(static_cast<std::uint8_t>(byte) % colours);
  png.palette = SixteenColours(static_cast<int>(seed));
  // A PNG palette may not hold more entries than its bit depth can address, so depths 1 and 2 keep
  // the first 2 or 4 colours only.
  png.palette.resize(bit_depth >= 4 ? 16 : colours);
  return png;
}

// --- Through the plug-in ---------------------------------------------------------------------

struct Shown {
  // Stays -1 when the path cannot be turned into one the plug-in takes. 0 means success; with any
  // other value the remaining fields are left empty.
  int result = -1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // top row first
  std::vector<reference::Rgb> colours;
};

// The picture as the plug-in's GetPicture hands it over, in `bank`.
Shown ShowThroughPlugin(const std::string& dsp_path, Bank bank) {
  Shown shown;
  korvadsp::Dib dib;
  std::string plugin_path, why;
  if (!korvadsp::PluginPathOf(dsp_path, plugin_path, why)) {
    ADD_FAILURE() << dsp_path << ": " << why;
    return shown;
  }
  shown.result = korvadsp::GetPicture(plugin_path, bank, nullptr, dib);
  if (shown.result != 0) return shown;
  // The header is a Windows BITMAPINFOHEADER: width at byte 4, height at byte 8, both 32-bit. The
  // code below takes the height as positive, which for a DIB means the bottom row is stored first.
  shown.width = korvadsp::ReadInt32(dib.header() + 4);
  shown.height = korvadsp::ReadInt32(dib.header() + 8);
  // The colour table follows the 40 bytes of the header. Its entries are blue, green, red and a
  // spare byte, so red is entry[2] and blue entry[0].
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* entry = dib.header() + 40 + 4 * i;
    shown.colours.push_back({entry[2], entry[1], entry[0]});
  }
  // Two pixels share a byte. DIB rows are padded to a multiple of 4 bytes, but a width made of
  // 16-pixel cells gives a multiple of 8 by itself, so no padding has to be counted: 48 pixels are
  // 24 bytes.
  const std::size_t row_bytes = shown.width / 2;
  for (int y = 0; y < shown.height; ++y) {
    // Turns the stored order round. In a picture 80 rows high and 24 bytes wide, y = 0 reads
    // stored row 79, which begins at byte 1896.
    const std::uint8_t* row = dib.pixels() + (shown.height - 1 - y) * row_bytes;
    for (int x = 0; x < shown.width; ++x) {
      // The high half of the byte is the left pixel: 0x9A holds index 9 at an even x and index 10
      // just right of it.
      shown.indices.push_back(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    }
  }
  return shown;
}

void ExpectPluginShows(const std::string& dsp_path, Bank bank, const Png& png,
                       bool with_colours = true) {
  SCOPED_TRACE(dsp_path);
  const Shown shown = ShowThroughPlugin(dsp_path, bank);
  // These checks leave only this helper when they fail; the calling test runs on. The sizes have
  // to agree before the loop, which uses positions in shown.indices to read png.samples.
  ASSERT_EQ(shown.result, 0);
  ASSERT_EQ(shown.width, png.width);
  ASSERT_EQ(shown.height, png.height);
  int wrong = 0;
  for (std::size_t at = 0; at < shown.indices.size(); ++at) {
    // The counter stands behind the comparison, so it goes up for each wrong pixel and for no
    // other. Only the first five are printed, to keep a wholly wrong picture from flooding the
    // log; the total is checked after the loop.
    if (shown.indices[at] != png.samples[at] && ++wrong <= 5) {
      ADD_FAILURE() << "pixel " << at % png.width << "," << at / png.width << ": index "
                    << int(shown.indices[at]) << ", the PNG has " << int(png.samples[at]);
    }
  }
  EXPECT_EQ(wrong, 0);
  if (with_colours) {
    // A PNG of depth 1 or 2 holds fewer than 16 colours, and one may hold more than a bank does,
    // so only the entries both sides have are compared.
    for (std::size_t i = 0; i < png.palette.size() && i < 16; ++i)
      EXPECT_TRUE(shown.colours[i] == png.palette[i]) << "colour " << i;
  }
}

// The colours the plug-in shows for the banks of the bundled sample (the
// 2P bank's entry 4, 0x3486: green 6, red 18, blue 3, is 144 48 24).
std::vector<reference::Rgb> SampleBankColours(Bank bank) {
  if (bank == Bank::k1P) {
    return {{0, 0, 0},     {248, 248, 248}, {80, 80, 80},    {168, 168, 168},
            {24, 48, 144}, {16, 120, 48},   {248, 224, 16},  {248, 128, 0},
            {16, 80, 248}, {96, 176, 248},  {248, 184, 136}, {136, 72, 24},
            {248, 16, 16}, {16, 208, 16},   {200, 16, 200},  {16, 216, 224}};
  }
  // A palette word keeps green in bits 11 to 15, red in bits 6 to 10 and blue in bits 1 to 5, and
  // a shown channel is eight times the 5-bit value. 0x3486 is 6 x 2048 + 18 x 64 + 3 x 2, so red
  // is 18 x 8 = 144, green 48 and blue 24.
  return {{0, 0, 0},     {248, 248, 248}, {80, 80, 80},    {168, 168, 168},
          {144, 48, 24}, {48, 120, 16},   {16, 224, 248},  {0, 128, 248},
          {248, 80, 16}, {248, 176, 96},  {248, 184, 136}, {136, 72, 24},
          {16, 16, 248}, {16, 208, 16},   {200, 16, 200},  {224, 216, 16}};
}

std::string SamplePalette() { return ReadFile(fs::path(KORVA_SAMPLE_DIR) / "Object" / "CHAR.PAL"); }

// The picture in the colours of a bank of the sample, as an editor that
// keeps the palette saves it.
Png InSampleColours(Png png, Bank bank) {
  // The count is kept so that a picture of depth 1 or 2 does not get more colours than its depth
  // allows. The indices stay as they are; each one now means the bank's entry of the same number,
  // so pack finds every colour without being given a palette.
  const std::size_t colours = png.palette.size();
  png.palette = SampleBankColours(bank);
  png.palette.resize(colours);
  return png;
}

// A copy of the bundled sample, to be changed.
class SampleCopy {
 public:
  // Tests change this copy and leave KORVA_SAMPLE_DIR alone, which some of them read again as the
  // original to compare with. The data root is a folder inside root_, and Path() takes names
  // relative to that data root.
  SampleCopy() { fs::copy(KORVA_SAMPLE_DIR, root_.path() / "data", fs::copy_options::recursive); }
  std::string Root() const { return root_ / "data"; }
  std::string Path(const std::string& relative) const { return root_ / ("data/" + relative); }

 private:
  TempFolder root_;
};

std::vector<reference::ListEntry> SampleEntries() {
  return reference::ReadSimpleList(ReadFile(fs::path(KORVA_SAMPLE_DIR) / "DSP.LST"));
}

// --- Round trips ---------------------------------------------------------------------------------

// Every sample picture in both banks: convert, then pack into a data root
// that holds nothing yet, taking the PNG's palette; the DSP file comes back
// byte for byte and the plug-in shows the PNG.
TEST(KorvadspPack, EverySamplePictureComesBackByteForByte) {
  const SampleCopy sample;
  TempFolder pictures;
  const Outcome converted =
      RunTool({"convert", sample.Root(), "-o", pictures.path().string(), "--bank", "both", "-q"});
  ASSERT_EQ(converted.status, 0) << Describe(converted);
  // Guards the loop below: with an empty list it would check nothing and still pass.
  ASSERT_GE(SampleEntries().size(), 3u);
  for (const reference::ListEntry& entry : SampleEntries()) {
    for (const Bank bank : {Bank::k1P, Bank::k2P}) {
      const std::string suffix = bank == Bank::k1P ? "1p" : "2p";
      SCOPED_TRACE(entry.name + " " + suffix);
      // Converting a whole data root repeats its folders below the output folder, hence "DSP/".
      // When a single DSP file is converted, as in later tests, its picture lies directly in the
      // output folder.
      const std::string png_path = pictures / ("DSP/" + entry.name + "." + suffix + ".png");
      TempFolder fresh;
      const Outcome packed = RunTool(
          {"pack", png_path, "--into", fresh.path().string(), "--palette-from-png", suffix});
      ASSERT_EQ(packed.status, 0) << Describe(packed);
      // Compared with the copy that was converted: the new root began empty, so nothing but the
      // PNG can have supplied these bytes, its record the file name and folder, and its palette
      // the colours.
      EXPECT_EQ(ReadFile(fresh.path() / "DSP" / (entry.name + ".DSP")),
                ReadFile(sample.Path("DSP/" + entry.name + ".DSP")));
      // A list made from nothing holds one line, ended by CR LF. For ROBOT, of 3 x 5 cells, that
      // is "ROBOT,3,5".
      EXPECT_EQ(ReadFile(fresh.path() / "DSP.LST"), entry.name + "," +
                                                        std::to_string(entry.cells_across) + "," +
                                                        std::to_string(entry.cells_down) + "\r\n");
      Png png;
      ASSERT_TRUE(DecodePng(png_path, png));
      ExpectPluginShows(fresh / ("DSP/" + entry.name + ".DSP"), bank, png);
    }
  }
}

// A data root without CHAR.PAL is not the plug-in's: the tool says so, and
// how to make one.
TEST(KorvadspPack, ADataRootWithoutPaletteIsPointedOut) {
  for (const bool with_palette : {false, true}) {
    SCOPED_TRACE(with_palette ? "--palette-from-png" : "no palette");
    TempFolder root;
    EncodePng(root / "NEW.png", IndexedPng(16, 16, 13));
    std::vector<std::string> arguments = {
        "pack", root / "NEW.png", "--into", root.path().string(), "--folder", "DSP"};
    if (with_palette) arguments.insert(arguments.end(), {"--palette-from-png", "1p"});
    const Outcome packed = RunTool(arguments);
    ASSERT_EQ(packed.status, 0) << Describe(packed);
    // The note must appear exactly when no palette was made. Packing succeeds either way, so the
    // missing palette is a remark and not an error.
    EXPECT_EQ(Contains(packed.out, "note: the data root has no Object/CHAR.PAL"), !with_palette)
        << Describe(packed);
    EXPECT_EQ(fs::exists(root.path() / "Object" / "CHAR.PAL"), with_palette);
  }
}

// Packing the unedited pictures back into their own data set changes nothing.
TEST(KorvadspPack, UneditedPicturesLeaveTheDataSetAsItWas) {
  const SampleCopy sample;
  const auto before = Snapshot(sample.Root());
  TempFolder pictures;
  ASSERT_EQ(RunTool({"convert", sample.Root(), "-o", pictures.path().string(), "-q"}).status, 0);
  std::vector<std::string> arguments = {"pack"};
  // Only the 1P pictures are named, as convert was run without --bank. The target folder comes
  // from the record inside each PNG, and so no --folder is given.
  for (const reference::ListEntry& entry : SampleEntries()) {
    arguments.push_back(pictures / ("DSP/" + entry.name + ".1p.png"));
  }
  arguments.insert(arguments.end(), {"--into", sample.Root()});
  const Outcome packed = RunTool(arguments);
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  // No --force is passed although every target exists: a DSP file whose bytes would not change
  // does not count as replaced. AnEditedPixelShowsThroughThePlugin has the other side of this
  // rule.
  EXPECT_TRUE(Contains(packed.out, "cells, unchanged)")) << Describe(packed);
  EXPECT_EQ(Snapshot(sample.Root()), before);
}

// convert, change one pixel as an editor that keeps indices would, pack:
// the plug-in shows the change and nothing else.
TEST(KorvadspPack, AnEditedPixelShowsThroughThePlugin) {
  const SampleCopy sample;
  TempFolder pictures;
  ASSERT_EQ(RunTool({"convert", sample.Path("DSP/ROBOT.DSP"), "-o", pictures.path().string(), "-q"})
                .status,
            0);
  Png png;
  ASSERT_TRUE(DecodePng(pictures / "ROBOT.1p.png", png));
  // convert leaves one text in the PNG, the bank and the path below the data root. It is what lets
  // pack find the target without --folder, and it survives here because EncodePng writes the texts
  // back.
  ASSERT_EQ(png.texts.size(), 1u);
  EXPECT_EQ(png.texts[0],
            (std::pair<std::string, std::string>{"korvadsp source", "1p DSP/ROBOT.DSP"}));
  const int x = 37, y = 61;
  std::uint8_t& pixel = png.samples[y * png.width + x];
  // Adding 5 modulo 16 always gives another index that is still valid: 2 becomes 7 and 13 becomes
  // 2.
  pixel = static_cast<std::uint8_t>((pixel + 5) % 16);
  EncodePng(pictures / "ROBOT.1p.png", png);

  // The bytes now differ from those in the data set, so without --force this has to be refused.
  const Outcome refused = RunTool({"pack", pictures / "ROBOT.1p.png", "--into", sample.Root()});
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "DSP/ROBOT.DSP is there already; --force replaces it"))
      << Describe(refused);

  const Outcome packed =
      RunTool({"pack", pictures / "ROBOT.1p.png", "--into", sample.Root(), "--force"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "-> DSP/ROBOT.DSP (3 x 5 cells, replaced)")) << Describe(packed);
  ExpectPluginShows(sample.Path("DSP/ROBOT.DSP"), Bank::k1P, png);
  const std::string original = ReadFile(fs::path(KORVA_SAMPLE_DIR) / "DSP" / "ROBOT.DSP");
  const std::string changed = ReadFile(sample.Path("DSP/ROBOT.DSP"));
  ASSERT_EQ(changed.size(), original.size());
  int bytes_changed = 0;
  // Each pixel is half a byte and the size has not changed, so one edited index may alter one byte
  // only. A second changed byte would mean that pack had touched a pixel nobody edited.
  for (std::size_t at = 0; at < original.size(); ++at) bytes_changed += original[at] != changed[at];
  EXPECT_EQ(bytes_changed, 1);
}

// A picture convert drew at scale 2 (as an editor keeps it, texts and all)
// goes back at its own size: a whole block changed is one pixel changed; a
// pixel alone in its block is refused, and nothing changes.
TEST(KorvadspPack, AScaledPictureGoesBackAtItsOwnSize) {
  const SampleCopy sample;
  TempFolder pictures;
  ASSERT_EQ(RunTool({"convert", sample.Path("DSP/ROBOT.DSP"), "-o", pictures.path().string(), "-q",
                     "--scale", "2"})
                .status,
            0);
  Png png;
  ASSERT_TRUE(DecodePng(pictures / "ROBOT.1p.png", png));
  ASSERT_EQ(png.width, 96);  // ROBOT is 3 x 5 cells
  ASSERT_EQ(png.height, 160);
  Png one_pixel = png;
  // Pixel 37,61 is the lower right one of its 2 x 2 block, whose upper left corner is 36,60. The
  // refusal names that corner, not the pixel that was changed.
  std::uint8_t& alone = one_pixel.samples[61 * png.width + 37];
  alone = static_cast<std::uint8_t>((alone + 5) % 16);
  EncodePng(pictures / "ROBOT.1p.png", one_pixel);
  const auto before = Snapshot(sample.Root());
  const Outcome refused =
      RunTool({"pack", pictures / "ROBOT.1p.png", "--into", sample.Root(), "--force"});
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err,
                       "it was made at scale 2 (convert --scale): its block of 2 x 2 "
                       "pixels at 36,60 is not of one colour"))
      << Describe(refused);
  EXPECT_EQ(Snapshot(sample.Root()), before);

  Png block = png;
  // Paints all four pixels of the block, which is pixel 18,30 at the picture's own size. The new
  // index is worked out from `png`: reading it from `block` would add 5 again after the first
  // pixel was written, and the block would no longer be of one colour.
  for (const int y : {60, 61})
    for (const int x : {36, 37})
      block.samples[y * png.width + x] =
          static_cast<std::uint8_t>((png.samples[60 * png.width + 36] + 5) % 16);
  EncodePng(pictures / "ROBOT.1p.png", block);
  const Outcome packed =
      RunTool({"pack", pictures / "ROBOT.1p.png", "--into", sample.Root(), "--force"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  Png expected;
  expected.width = 48;
  expected.height = 80;
  expected.palette = block.palette;
  // Takes the upper left pixel of every block, two steps at a time in a row of 96. The edited
  // pixel 18,30 comes from sample 60 x 96 + 36 = 5796.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 48; ++x) expected.samples.push_back(block.samples[2 * y * 96 + 2 * x]);
  ExpectPluginShows(sample.Path("DSP/ROBOT.DSP"), Bank::k1P, expected);
}

// A PNG without a record finds its DSP file by name, in any folder directly
// below the data root, without regard to letter case; where that is not one
// file, the refusal says what is there.
TEST(KorvadspPack, APngWithoutRecordFindsItsDspFileByName) {
  struct Case {
    std::string what;
    std::string png_name;
    std::vector<std::string> copies;  // more copies of ROBOT.DSP
    std::string said;                 // on stdout, or the refusal on stderr
    bool packs;
  };
  const std::vector<Case> cases = {
      {"one, in other letter case",
       "robot.2p.png",
       {},
       "-> DSP/ROBOT.DSP (3 x 5 cells, unchanged)",
       true},
      {"two folders",
       "ROBOT.png",
       {"MORE/Robot.dsp"},
       "ROBOT.png: it does not say which DSP file it came from: --folder NAME is needed "
       "(ROBOT.DSP is in 2 folders: DSP, MORE)",
       false},
      {"none",
       "HERO.png",
       {},
       "HERO.png: it does not say which DSP file it came from: --folder NAME is needed (no "
       "folder of ",
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const SampleCopy sample;
    // The copies go in before the snapshot below, so they belong to the state that pack must leave
    // as it was.
    for (const std::string& copy : test.copies)
      WriteFile(sample.Path(copy), ReadFile(sample.Path("DSP/ROBOT.DSP")));
    TempFolder pictures;
    ASSERT_EQ(RunTool({"convert", sample.Path("DSP/ROBOT.DSP"), "-o", pictures.path().string(),
                       "-q", "--bank", "2p"})
                  .status,
              0);
    Png png;
    ASSERT_TRUE(DecodePng(pictures / "ROBOT.2p.png", png));
    // Without its texts the PNG is like one from an editor that drops them, so pack has only the
    // file name to go by. The colours stay those of the 2P bank.
    png.texts.clear();
    EncodePng(pictures / test.png_name, png);
    const auto before = Snapshot(sample.Root());
    const Outcome packed = RunTool({"pack", pictures / test.png_name, "--into", sample.Root()});
    EXPECT_EQ(packed.status, test.packs ? 0 : 1) << Describe(packed);
    EXPECT_TRUE(Contains(test.packs ? packed.out : packed.err, test.said)) << Describe(packed);
    EXPECT_EQ(Snapshot(sample.Root()), before);
  }
}

// The bank a PNG without name or record was made for: the one that holds
// its colours; where both do at other entries, --bank says which.
TEST(KorvadspPack, TheBankIsTheOneThatHoldsTheColours) {
  TempFolder root;
  // 1P: greys 0, 8, ..., 120 at entries 0 to 15; 2P: the same greys reversed.
  std::string one = "GIMP Palette\nName: 1p\n", two = "GIMP Palette\nName: 2p\n";
  // Grey 8k lies at entry k of 1P and entry 15 - k of 2P, and these are never the same entry. Each
  // grey is therefore found in both banks, and the colours alone cannot settle which bank was
  // meant.
  for (int i = 0; i < 16; ++i) {
    one +=
        std::to_string(8 * i) + " " + std::to_string(8 * i) + " " + std::to_string(8 * i) + "\tc\n";
    two += std::to_string(120 - 8 * i) + " " + std::to_string(120 - 8 * i) + " " +
           std::to_string(120 - 8 * i) + "\tc\n";
  }
  WriteFile(root.path() / "one.gpl", one);
  WriteFile(root.path() / "two.gpl", two);
  const std::string data = root / "data";
  fs::create_directories(data);
  // The data folder is still empty, so the first import has to create the palette file. The second
  // must fill its own bank and leave the first one alone, or the refusal below would not find the
  // greys in both.
  for (const auto& [file, bank] : {std::pair<std::string, std::string>{"one.gpl", "1p"},
                                   std::pair<std::string, std::string>{"two.gpl", "2p"}}) {
    ASSERT_EQ(
        RunTool({"palette", "import", root / file, "--into", data, "--bank", bank, "-q"}).status,
        0);
  }
  // Grey 0 everywhere but grey 8 at 1,0.
  Png png;
  png.width = png.height = 16;
  png.bit_depth = 8;
  // The PNG's indices are not the bank's: its 0 and 1 stand for grey 0 and grey 8, and pack has to
  // look up the entries that hold those colours.
  png.palette = {{0, 0, 0}, {8, 8, 8}};
  png.samples.assign(256, 0);
  png.samples[1] = 1;
  EncodePng(root / "X.png", png);
  const Outcome both = RunTool({"pack", root / "X.png", "--into", data, "--folder", "DSP"});
  EXPECT_EQ(both.status, 1) << Describe(both);
  EXPECT_TRUE(Contains(both.err,
                       "X.png: its colours are in both banks, at other entries: "
                       "--bank 1p or --bank 2p says which bank it was made for"))
      << Describe(both);
  const Outcome second =
      RunTool({"pack", root / "X.png", "--into", data, "--folder", "DSP", "--bank", "2p"});
  ASSERT_EQ(second.status, 0) << Describe(second);
  // Grey 0 is entry 15 of 2P, grey 8 entry 14: the first byte holds pixels 0 and 1.
  std::string expected(128, '\xFF');
  // 16 x 16 pixels at two to a byte make 128 bytes. The first pixel, entry 15, fills the high half
  // and the second, entry 14, the low half. Taken as 1P, the same PNG would begin with 0x01 and go
  // on with zeros.
  expected[0] = '\xFE';
  EXPECT_EQ(ReadFile(data + "/DSP/X.DSP"), expected);

  // Grey 120 only in 1P at 15 and in 2P at 0; grey 112 too, 1P at 14 and
  // 2P at 1: named by the PNG's name, the 1P bank.
  png.palette = {{120, 120, 120}, {112, 112, 112}};
  // The pixels are those of X.png, with grey 120 now for index 0 and grey 112 for index 1. This
  // PNG fits both banks as well, but no --bank is needed because "1p" in the file name decides.
  EncodePng(root / "Y.1p.png", png);
  const Outcome named = RunTool({"pack", root / "Y.1p.png", "--into", data, "--folder", "DSP"});
  ASSERT_EQ(named.status, 0) << Describe(named);
  // In the 1P bank grey 120 is entry 15 and grey 112 entry 14, which gives 0xFE once more. Had the
  // 2P bank been used, the first byte would be 0x01 and the others 0.
  expected[0] = '\xFE';
  EXPECT_EQ(ReadFile(data + "/DSP/Y.DSP"), expected);
}

// pack DIR after convert -b both: every PNG below DIR, the 1p and 2p
// pictures of one DSP file packed once when their indices agree, refused
// with both names and the first differing pixel when not.
TEST(KorvadspPack, AFolderOfBothBanksPacksEachSpriteOnce) {
  const SampleCopy sample;
  const auto before = Snapshot(sample.Root());
  TempFolder pictures;
  ASSERT_EQ(
      RunTool({"convert", sample.Root(), "-o", pictures.path().string(), "--bank", "both", "-q"})
          .status,
      0);
  const Outcome unchanged = RunTool({"pack", pictures.path().string(), "--into", sample.Root()});
  ASSERT_EQ(unchanged.status, 0) << Describe(unchanged);
  // The / of TempFolder binds tighter than + and gives a string, so the whole path is built before
  // the message is joined. The picture kept is the 1p one; the 2p one is reported as its double.
  EXPECT_TRUE(Contains(unchanged.out, "ROBOT.2p.png: the same sprite as " +
                                          pictures / "DSP/ROBOT.1p.png" + ", packed once"))
      << Describe(unchanged);
  EXPECT_TRUE(Contains(unchanged.out, "-> DSP/GRID.DSP (4 x 2 cells, unchanged)"))
      << Describe(unchanged);
  EXPECT_EQ(Snapshot(sample.Root()), before);

  Png png;
  ASSERT_TRUE(DecodePng(pictures / "DSP/ROBOT.1p.png", png));
  // Only the 1p picture is changed. The 2p picture of the same sprite still has entry 0 at 5,7, so
  // the two no longer agree.
  png.samples[7 * png.width + 5] = 9;  // index 0 there before
  EncodePng(pictures / "DSP/ROBOT.1p.png", png);
  // --force is given on purpose: it allows an existing file to be replaced but does not choose
  // between two pictures that contradict each other.
  const Outcome refused =
      RunTool({"pack", pictures.path().string(), "--into", sample.Root(), "--force"});
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, pictures / "DSP/ROBOT.2p.png" + ": both it and " +
                                        pictures / "DSP/ROBOT.1p.png" +
                                        " make DSP/ROBOT.DSP, and they differ: entry 0 at 5,7 "
                                        "where " +
                                        pictures / "DSP/ROBOT.1p.png" + " has entry 9"))
      << Describe(refused);
  EXPECT_EQ(Snapshot(sample.Root()), before);

  // With one picture left for ROBOT the contradiction is gone and the edit goes through. The other
  // sprites still come as pairs that agree.
  fs::remove(pictures / "DSP/ROBOT.2p.png");
  const Outcome packed =
      RunTool({"pack", pictures.path().string(), "--into", sample.Root(), "--force"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "-> DSP/ROBOT.DSP (3 x 5 cells, replaced)")) << Describe(packed);
  ExpectPluginShows(sample.Path("DSP/ROBOT.DSP"), Bank::k1P, png);
}

// Each bit depth of an indexed PNG, whatever made it.
TEST(KorvadspPack, EveryIndexedBitDepthIsTaken) {
  for (const int bit_depth : {1, 2, 4, 8}) {
    SCOPED_TRACE("bit depth " + std::to_string(bit_depth));
    const SampleCopy sample;
    TempFolder pictures;
    // 32 x 48 pixels are 2 x 3 cells, the size the appended line must state. At depth 1 the
    // picture uses just the first two colours of the 2P bank, and "2p" in the file name says which
    // bank to look them up in.
    const Png png = InSampleColours(IndexedPng(32, 48, 40 + bit_depth, bit_depth), Bank::k2P);
    EncodePng(pictures / "HERO.2p.png", png);
    const Outcome packed =
        RunTool({"pack", pictures / "HERO.2p.png", "--into", sample.Root(), "--folder", "DSP"});
    ASSERT_EQ(packed.status, 0) << Describe(packed);
    EXPECT_TRUE(Contains(packed.out, "DSP.LST: appended HERO,2,3")) << Describe(packed);
    ExpectPluginShows(sample.Path("DSP/HERO.DSP"), Bank::k2P, png);
  }
}

// --- The pattern list
// ------------------------------------------------------------------------------

TEST(KorvadspPack, TheListChangedIsTheOneThePluginReads) {
  struct Case {
    std::string what;
    std::map<std::string, std::string> lists;  // relative path, bytes
    std::string said;
    std::map<std::string, std::string> after;
  };
  // The cases pin down how a line is added: the list keeps its own line ending, LF or CR LF; an
  // end mark 0x1A stays the last byte; the root's list goes before the one in ETC, which is then
  // left alone; a new list gets CR LF; and a name already listed in another letter case is not
  // added again.
  const std::vector<Case> cases = {
      {"root only, LF",
       {{"DSP.LST", "A,1,1\n"}},
       "DSP.LST: appended NEW,1,2",
       {{"DSP.LST", "A,1,1\nNEW,1,2\n"}}},
      {"ETC only",
       {{"ETC/DSP.LST", "A,1,1\r\n\x1A"}},
       "ETC/DSP.LST: appended NEW,1,2",
       {{"ETC/DSP.LST", "A,1,1\r\nNEW,1,2\r\n\x1A"}}},
      {"both: the root's",
       {{"DSP.LST", "A,1,1\r\n"}, {"ETC/DSP.LST", "NEW,1,2\r\n"}},
       "DSP.LST: appended NEW,1,2",
       {{"DSP.LST", "A,1,1\r\nNEW,1,2\r\n"}, {"ETC/DSP.LST", "NEW,1,2\r\n"}}},
      {"neither: a new one", {}, "DSP.LST (new): appended NEW,1,2", {{"DSP.LST", "NEW,1,2\r\n"}}},
      {"listed in ETC already",
       {{"ETC/DSP.LST", "new,1,2\n"}},
       "ETC/DSP.LST: NEW listed already",
       {{"ETC/DSP.LST", "new,1,2\n"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempFolder root;
    WriteFile(root.path() / "Object" / "CHAR.PAL", SamplePalette());
    for (const auto& [relative, bytes] : test.lists) WriteFile(root.path() / relative, bytes);
    // One cell wide and two high, hence the "1,2" in each expected line. The sample's own colours
    // are used because no palette option is given and pack refuses a colour that the bank does not
    // hold.
    const Png png = InSampleColours(IndexedPng(16, 32, 7), Bank::k1P);
    EncodePng(root / "NEW.png", png);
    const Outcome packed =
        RunTool({"pack", root / "NEW.png", "--into", root.path().string(), "--folder", "DSP"});
    ASSERT_EQ(packed.status, 0) << Describe(packed);
    EXPECT_TRUE(Contains(packed.out, test.said)) << Describe(packed);
    for (const auto& [relative, bytes] : test.after) {
      EXPECT_EQ(ReadFile(root.path() / relative), bytes) << relative;
    }
    ExpectPluginShows(root / "DSP/NEW.DSP", Bank::k1P, png, false);
  }
}

// A name beyond ASCII: the file on disk keeps its local (UTF-8) name, the
// list gets the name in the data set's code page, 932, beside a line of
// another Shift-JIS name that stays as it was.
TEST(KorvadspPack, ANameBeyondAsciiIsListedInTheDataSetsCodePage) {
  TempFolder root;
  WriteFile(root.path() / "Object" / "CHAR.PAL", SamplePalette());
  // The second byte of this name, 0x5C, is a backslash in ASCII, and the name as a whole is not
  // valid UTF-8. Code that took the line for text of either kind could damage it, so the test
  // wants it back byte for byte.
  const std::string neighbour = "\x83\x5C\x83\x74\x83\x67,1,1\r\n";  // ソフト in 932
  WriteFile(root.path() / "DSP.LST", neighbour);
  const Png png = InSampleColours(IndexedPng(16, 16, 12), Bank::k1P);
  const std::string robo = "\xE3\x83\xAD\xE3\x83\x9C";  // ロボ in UTF-8
  EncodePng(root / (robo + ".png"), png);
  const Outcome packed =
      RunTool({"pack", root / (robo + ".png"), "--into", root.path().string(), "--folder", "DSP"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "DSP.LST: appended " + robo + ",1,1")) << Describe(packed);
  // Two encodings are checked for one name: the message above shows it in UTF-8, as the file on
  // disk has it, while the list must hold the four bytes of code page 932.
  EXPECT_EQ(ReadFile(root.path() / "DSP.LST"), neighbour + "\x83\x8D\x83\x7B,1,1\r\n");
  ExpectPluginShows(root / ("DSP/" + robo + ".DSP"), Bank::k1P, png, false);
}

// Names as unzip leaves them from an archive of Japanese Windows: raw
// Shift-JIS bytes, which UTF-8 cannot read. The PNG's record names the file
// in UTF-8; pack writes back to the raw name it came from, never beside it.
TEST(KorvadspPack, ARawShiftJisNameIsWrittenBackUnderItsOwnBytes) {
  const SampleCopy sample;
  const std::string sofuto_932 = "\x83\x5C\x83\x74\x83\x67";  // ソフト
  const std::string robo_932 = "\x83\x8D\x83\x7B";            // ロボ
  const std::string raw_dsp = sofuto_932 + "/" + robo_932 + ".DSP";
  fs::create_directory(sample.Path(sofuto_932));
  fs::rename(sample.Path("DSP/ROBOT.DSP"), sample.Path(raw_dsp));
  // Lists the renamed file at its true size, 3 x 5 cells, so that pack finds its line and has no
  // reason to append or resize one.
  std::ofstream(sample.Path("DSP.LST"), std::ios::binary | std::ios::app) << robo_932 << ",3,5\r\n";
  TempFolder pictures;
  const Outcome converted =
      RunTool({"convert", sample.Path(raw_dsp), "-o", pictures.path().string()});
  ASSERT_EQ(converted.status, 0) << Describe(converted);
  // The picture's file name keeps the raw bytes of the DSP file's name, while the record inside
  // the PNG is in UTF-8. pack therefore has to get from the decoded record back to the raw name on
  // disk.
  const fs::path png_path = pictures / (robo_932 + ".1p.png");
  Png png;
  ASSERT_TRUE(DecodePng(png_path, png));
  ASSERT_EQ(png.texts.size(), 1u);
  EXPECT_EQ(png.texts[0].second,
            "1p \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/"
            "\xE3\x83\xAD\xE3\x83\x9C.DSP");  // in UTF-8
  png.samples[7] = static_cast<std::uint8_t>((png.samples[7] + 1) % 16);
  EncodePng(png_path, png);
  // Taken after the rename and the new list line, so the only difference left to find is what pack
  // itself does.
  const auto before = Snapshot(sample.Root());

  const Outcome packed = RunTool({"pack", png_path, "--into", sample.Root(), "--force"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  const auto after = Snapshot(sample.Root());
  // A file or folder created under the UTF-8 spelling would add an entry here, even if the raw
  // file had been updated as well.
  ASSERT_EQ(after.size(), before.size()) << "a file written beside the raw name";
  for (const auto& [name, bytes] : before) {
    ASSERT_EQ(after.count(name), 1u) << name;
    // Apart from the edited DSP file nothing may differ, and that includes DSP.LST, whose line for
    // this name is already right.
    if (name != raw_dsp) {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  // Shown decoded: "ソフト/ロボ.DSP".
  EXPECT_TRUE(Contains(packed.out,
                       "-> \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/"
                       "\xE3\x83\xAD\xE3\x83\x9C.DSP (3 x 5 cells, replaced)"))
      << Describe(packed);
  EXPECT_NE(after.at(raw_dsp), before.at(raw_dsp));
  ExpectPluginShows(sample.Path(raw_dsp), Bank::k1P, png);
}

// In a raw Shift-JIS name a trail byte may be an ASCII letter: "ャ" is 0x83
// 0x61, "ア" 0x83 0x41. Letter case aside, they are still two names.
TEST(KorvadspPack, ATrailByteIsNoLetterOfARawName) {
  const SampleCopy sample;
  const std::string a_932 = "\x83\x41";   // ア
  const std::string ya_932 = "\x83\x61";  // ャ
  // The two names differ only in their second byte, 0x41 against 0x61, which as ASCII are "A" and
  // "a". Folding letter case byte by byte would make them one name.
  fs::rename(sample.Path("DSP/ROBOT.DSP"), sample.Path("DSP/" + a_932 + ".DSP"));
  const std::string a_bytes = ReadFile(sample.Path("DSP/" + a_932 + ".DSP"));
  TempFolder pictures;
  const Png png = InSampleColours(IndexedPng(16, 16, 7), Bank::k1P);
  EncodePng(pictures / (ya_932 + ".1p.png"), png);  // an editor's: no record
  // --force makes a wrong match visible: if the names were taken for the same, the existing file
  // would be overwritten without a refusal, and the byte comparison below would fail.
  const Outcome packed = RunTool({"pack", pictures / (ya_932 + ".1p.png"), "--into", sample.Root(),
                                  "--folder", "DSP", "--force"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_EQ(ReadFile(sample.Path("DSP/" + a_932 + ".DSP")), a_bytes);
  ExpectPluginShows(sample.Path("DSP/" + ya_932 + ".DSP"), Bank::k1P, png);
}

TEST(KorvadspPack, AnotherSizeNeedsResizeEntry) {
  const SampleCopy sample;
  TempFolder pictures;
  const Png png = InSampleColours(IndexedPng(64, 16, 9), Bank::k1P);  // ROBOT is 3 x 5 cells
  EncodePng(pictures / "ROBOT.png", png);
  const auto before = Snapshot(sample.Root());
  // --force is already among the options, so the refusal shows that leave to replace the DSP file
  // does not extend to the size in the list.
  const std::vector<std::string> pack = {
      "pack", pictures / "ROBOT.png", "--into", sample.Root(), "--folder", "DSP", "--force"};
  const Outcome refused = RunTool(pack);
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err,
                       "DSP.LST lists ROBOT as 3 x 5 cells, the PNG is 4 x 1 cells; "
                       "--resize-entry rewrites that line"))
      << Describe(refused);
  EXPECT_EQ(Snapshot(sample.Root()), before);

  std::vector<std::string> resize = pack;
  resize.push_back("--resize-entry");
  const Outcome resized = RunTool(resize);
  ASSERT_EQ(resized.status, 0) << Describe(resized);
  EXPECT_TRUE(Contains(resized.out, "DSP.LST: ROBOT resized from 3 x 5 to 4 x 1 cells: ROBOT,4,1"))
      << Describe(resized);
  std::string list = before.at("DSP.LST");
  // The position is checked first because std::string::replace throws when it lies beyond the end.
  // The 9 is the length of "ROBOT,3,5"; everything else in the list has to stay as it was.
  const std::size_t line = list.find("ROBOT,3,5");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(ReadFile(sample.Path("DSP.LST")), list.replace(line, 9, "ROBOT,4,1"));
  ExpectPluginShows(sample.Path("DSP/ROBOT.DSP"), Bank::k1P, png, false);
}

// --- Refusals
// ---------------------------------------------------------------------------------------

TEST(KorvadspPack, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    std::string what;
    std::function<void(const TempFolder& pictures, const SampleCopy& sample)> make;
    // Handed to pack after the fixed arguments, except for "--hold FILE", which is a word of this
    // test alone: the loop below takes it out and locks that file of the data set during the run.
    std::vector<std::string> options;
    std::string expected_line;
  };
  const std::vector<Case> cases = {
      {"index 17",
       [](const TempFolder& p, const SampleCopy&) {
         Png png = IndexedPng(16, 16, 1, 8);
         png.palette = SixteenColours(0);
         // The PNG is valid in itself: 18 palette entries cover index 17 at depth 8. What is wrong
         // is that a DSP pixel has room for indices 0 to 15 only. Sample 4 x 16 + 9 is the pixel
         // the message calls 9,4.
         png.palette.resize(18);
         png.samples[4 * 16 + 9] = 17;
         EncodePng(p / "X.png", png);
       },
       {"--folder", "DSP", "--palette-from-png", "1p"},
       "X.png: an index of 17 at 9,4"},
      {"width 40",
       [](const TempFolder& p, const SampleCopy&) {
         // 40 pixels are two and a half cells, and DSP.LST can only count whole ones.
         EncodePng(p / "X.png", IndexedPng(40, 16, 2));
       },
       {"--folder", "DSP"},
       "X.png: a width of 40 that is not a multiple of 16"},
      {"true colour",
       [](const TempFolder& p, const SampleCopy&) {
         Png png;
         png.width = png.height = 16;
         png.colour_type = PNG_COLOR_TYPE_RGB;
         png.bit_depth = 8;
         // 200 is 0xC8, a multiple of 8 and so a colour the format could hold, but not one in this
         // bank. Entry 3 at 168 is 32 away in each channel, the white of entry 1 at 248 is 48
         // away.
         png.samples.assign(16 * 16 * 3, 200);
         EncodePng(p / "X.png", png);
       },
       {"--folder", "DSP"},
       // Its kind packs as well as indexed: the colour is what is wrong.
       "X.png: colour #C8C8C8 (first at 0,0) is in no entry of the 1P bank; the nearest is "
       "entry 3, #A8A8A8"},
      {"greyscale",
       [](const TempFolder& p, const SampleCopy&) {
         Png png;
         png.width = png.height = 16;
         png.colour_type = PNG_COLOR_TYPE_GRAY;
         png.bit_depth = 4;
         // At 4 bits grey runs from 0 to 15, so a sample of 3 is 3 x 255 / 15 = 51, or 0x33. Entry
         // 2 at 80 is 29 away, black is 51 away.
         png.samples.assign(16 * 16, 3);
         EncodePng(p / "X.png", png);
       },
       {"--folder", "DSP"},
       "X.png: colour #333333 (first at 0,0) is in no entry of the 1P bank; the nearest is "
       "entry 2, #505050"},
      {"not a PNG",
       [](const TempFolder& p, const SampleCopy&) { WriteFile(p.path() / "X.png", "GIF89a"); },
       {"--folder", "DSP"},
       "X.png: not a PNG file"},
      {"cut short",
       [](const TempFolder& p, const SampleCopy&) {
         EncodePng(p / "X.png", IndexedPng(16, 16, 3));
         const std::string bytes = ReadFile(p.path() / "X.png");
         // The closing IEND chunk takes 12 bytes, so cutting 30 also removes the last 18 bytes of
         // the chunk before it. The file still begins as a PNG, which is why the message differs
         // from that of the case above.
         WriteFile(p.path() / "X.png", bytes.substr(0, bytes.size() - 30));
       },
       {"--folder", "DSP"},
       "X.png: a damaged PNG"},
      {"no folder for a foreign PNG",
       [](const TempFolder& p, const SampleCopy&) {
         EncodePng(p / "X.png", IndexedPng(16, 16, 4));
       },
       {},
       "X.png: it does not say which DSP file it came from: --folder NAME is needed"},
      {"a folder that is a path",
       [](const TempFolder& p, const SampleCopy&) {
         EncodePng(p / "X.png", IndexedPng(16, 16, 4));
       },
       {"--folder", "../elsewhere"},
       "holds a path separator"},
      {"a recorded path that climbs out",
       [](const TempFolder& p, const SampleCopy&) {
         Png png = IndexedPng(16, 16, 4);
         // With no --folder the target would come from this record alone, and ".." would lead out
         // of the data root. The parts of a recorded path have to be plain names.
         png.texts = {{"korvadsp source", "1p ../X.DSP"}};
         EncodePng(p / "X.png", png);
       },
       {},
       "\"..\" is not a name of its own"},
      {"a recorded file that is no DSP file",
       [](const TempFolder& p, const SampleCopy&) {
         Png png = IndexedPng(16, 16, 4);
         // This path stays inside the data root and the file exists, but pixels written there
         // would destroy the palette.
         png.texts = {{"korvadsp source", "1p Object/CHAR.PAL"}};
         EncodePng(p / "X.png", png);
       },
       {},
       "the file it names, CHAR.PAL, is not a DSP file"},
      {"a name with a comma",
       [](const TempFolder& p, const SampleCopy&) {
         // Commas separate the fields of DSP.LST, so a line "A,B,1,1" could not be read back as
         // the name and size that were meant.
         EncodePng(p / "X.png", IndexedPng(16, 16, 4));
       },
       {"--folder", "DSP", "--name", "A,B", "--palette-from-png", "1p"},
       "a base name holding a comma cannot be listed"},
      {"palette not 5-bit",
       [](const TempFolder& p, const SampleCopy&) {
         Png png = IndexedPng(16, 16, 5);
         // Channels of a 5-bit colour are multiples of 8 up to 248, and 250 is not one of them.
         // pack has to refuse it rather than store a neighbouring colour unasked.
         png.palette[3] = {250, 0, 0};
         EncodePng(p / "X.png", png);
       },
       {"--folder", "DSP", "--palette-from-png", "2p"},
       "X.png: colour 3 (red 250, green 0, blue 0) is not a 5-bit colour"},
      {"list held open",
       [](const TempFolder& p, const SampleCopy&) {
         EncodePng(p / "X.png", IndexedPng(16, 16, 6));
       },
       {"--folder", "DSP", "--hold", "DSP.LST"},
       "DSP.LST: held open by another program"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const SampleCopy sample;
    TempFolder pictures;
    test.make(pictures, sample);
    std::vector<std::string> arguments = {"pack", pictures / "X.png", "--into", sample.Root()};
    std::string held;
    for (std::size_t i = 0; i < test.options.size(); ++i) {
      if (test.options[i] == "--hold") {
        held = test.options[++i];
      } else {
        arguments.push_back(test.options[i]);
      }
    }
    const auto before = Snapshot(sample.Root());
    int descriptor = -1;
    if (!held.empty()) {
      descriptor = open(sample.Path(held).c_str(), O_RDONLY);
      // A flock lock belongs to the opened file and not to the process, so it also stands in the
      // way of the tool, which runs in this same process and opens the list anew. An fcntl lock
      // would not conflict within one process.
      ASSERT_EQ(flock(descriptor, LOCK_EX), 0);
    }
    const Outcome run = RunTool(arguments);
    // Closing gives up the lock. It is done before the expectations, so no failing check can leave
    // the list locked.
    if (descriptor >= 0) close(descriptor);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.expected_line)) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "nothing written")) << Describe(run);
    EXPECT_EQ(Snapshot(sample.Root()), before);
  }
}

TEST(KorvadspPack, DryRunSaysWhatWouldChange) {
  const SampleCopy sample;
  TempFolder pictures;
  EncodePng(pictures / "NEW.1p.png", IndexedPng(32, 16, 8));
  const auto before = Snapshot(sample.Root());
  // The file name says 1p while the option says 2p: the option decides which bank takes the PNG's
  // colours, as the line expected for CHAR.PAL shows. The "1p" is also left out of the DSP file's
  // name.
  const Outcome run = RunTool({"pack", pictures / "NEW.1p.png", "--into", sample.Root(), "--folder",
                               "MORE", "--palette-from-png", "2p", "--dry-run"});
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_TRUE(Contains(
      run.out, "dry run: " + pictures / "NEW.1p.png" + " -> MORE/NEW.DSP (2 x 1 cells, new)"))
      << Describe(run);
  EXPECT_TRUE(Contains(run.out, "dry run: DSP.LST: appended NEW,2,1")) << Describe(run);
  EXPECT_TRUE(Contains(run.out, "dry run: Object/CHAR.PAL: 2P bank from")) << Describe(run);
  EXPECT_EQ(Snapshot(sample.Root()), before);
  // The sample has no folder MORE, and a dry run may not leave even an empty one behind.
  EXPECT_FALSE(fs::exists(sample.Path("MORE")));
}

// The DSP file, CHAR.PAL and DSP.LST change together or not at all.
TEST(KorvadspPack, AFailedWriteOrCtrlCLeavesTheDataSetAsItWas) {
  struct Case {
    std::string failing;  // the file whose write fails, or raises SIGINT
    bool interrupt;
    int status;
  };
  // The three failures hit each kind of file that this pack writes, so going back is tested with
  // any one of them as the cause. 130 is the usual exit status after Ctrl-C: 128 plus 2, the
  // number of SIGINT.
  for (const Case& test : {Case{"NEW.DSP", false, 1}, Case{"CHAR.PAL", false, 1},
                           Case{"DSP.LST", false, 1}, Case{"CHAR.PAL", true, 130}}) {
    SCOPED_TRACE(test.failing + (test.interrupt ? " (Ctrl-C)" : ""));
    const SampleCopy sample;
    TempFolder pictures;
    EncodePng(pictures / "NEW.png", IndexedPng(16, 16, 10));
    const auto before = Snapshot(sample.Root());
    korvadsp::RunHooks hooks;
    int files_written = 0;
    hooks.on_file_written = [&](const std::string& temporary, const std::string& target) {
      ++files_written;
      // The temporary file has to lie in the target's own folder, because a rename replaces a file
      // in one step only within one file system.
      EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path());
      if (fs::path(target).filename() != test.failing) return true;
      // raise() returns once the signal has been handled, so the tool's handler has run before the
      // hook does. The hook then returns true, meaning that the write itself went well: only the
      // signal can be what stops the run. In the other cases false plays the failed write.
      if (test.interrupt) std::raise(SIGINT);
      return test.interrupt;
    };
    const Outcome run = RunTool({"pack", pictures / "NEW.png", "--into", sample.Root(), "--folder",
                                 "DSP", "--palette-from-png", "1p"},
                                hooks);
    EXPECT_EQ(run.status, test.status) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "nothing was changed")) << Describe(run);
    // Shows that the run got as far as writing a file. Otherwise an early refusal could leave the
    // data set alone for quite another reason.
    EXPECT_GE(files_written, 1);
    EXPECT_EQ(Snapshot(sample.Root()), before);
  }
}

// --- palette
// ------------------------------------------------------------------------------------------

TEST(KorvadspPalette, ExportWritesWhatTheTestsOwnParsersRead) {
  const SampleCopy sample;
  const std::string palette = ReadFile(sample.Path("Object/CHAR.PAL"));
  // The expected colours come from the tests' own reference code and not from the tool. The
  // picture data is empty and the size a mere 1 x 1 cell because only `colours` is used; the last
  // argument picks the bank, 0 for 1P and 1 for 2P.
  const reference::Picture p1 = reference::MakePicture("", palette, 1, 1, 0);
  const reference::Picture p2 = reference::MakePicture("", palette, 1, 1, 1);
  std::vector<korvadsp::Colour> both;
  for (const reference::Picture* bank : {&p1, &p2}) {
    for (const reference::Rgb& c : bank->colours) both.push_back({c.red, c.green, c.blue});
  }
  const std::vector<korvadsp::Colour> first(both.begin(), both.begin() + 16);
  const std::vector<korvadsp::Colour> second(both.begin() + 16, both.end());
  struct Case {
    std::string bank;
    std::vector<korvadsp::Colour> colours;
  };
  for (const Case& test : {Case{"1p", first}, Case{"2p", second}, Case{"both", both}}) {
    SCOPED_TRACE("--bank " + test.bank);
    TempFolder out;
    for (const char* name : {"bank.gpl", "bank.pal", "bank.act", "bank.hex", "bank.png"}) {
      const Outcome run =
          RunTool({"palette", "export", sample.Root(), "-o", out / name, "--bank", test.bank});
      ASSERT_EQ(run.status, 0) << Describe(run);
    }
    std::vector<std::string> names;
    EXPECT_EQ(test_palettes::ParseGpl(ReadFile(out / "bank.gpl"), names), test.colours);
    // Entries are named after their bank and number, and "both" starts with 1P, so the 2P bank
    // alone begins with another name.
    EXPECT_EQ(names.front(), test.bank == "2p" ? "2P 0" : "1P 0");
    EXPECT_EQ(test_palettes::ParseJasc(ReadFile(out / "bank.pal")), test.colours);
    EXPECT_EQ(test_palettes::ParseAct(ReadFile(out / "bank.act")), test.colours);
    EXPECT_EQ(test_palettes::ParseHex(ReadFile(out / "bank.hex")), test.colours);
    Png swatch;
    ASSERT_TRUE(DecodePng(out / "bank.png", swatch));
    EXPECT_EQ(swatch.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(swatch.palette.size(), test.colours.size());
    for (std::size_t i = 0; i < test.colours.size(); ++i) {
      EXPECT_TRUE((swatch.palette[i] == reference::Rgb{test.colours[i].red, test.colours[i].green,
                                                       test.colours[i].blue}))
          << "colour " << i;
      // Colour i is shown as the square at row i / 16, column i % 16.
      EXPECT_EQ(swatch.samples[(i / 16 * 16 + 8) * swatch.width + i % 16 * 16 + 8], i);
    }
  }
}

// Each format back into a bank; the plug-in shows the colours, and bit 0 of
// every word and the bytes from 64 on stay.
TEST(KorvadspPalette, ImportIsShownByThePlugin) {
  std::vector<korvadsp::Colour> colours;
  for (const reference::Rgb& c : SixteenColours(21)) colours.push_back({c.red, c.green, c.blue});
  // IndexedPng takes its palette from SixteenColours with the same seed, 21, so the PNG offers the
  // same colours as the two text formats. Its pixels are noise and play no part in the import.
  Png swatch_source = IndexedPng(16, 16, 21);
  for (const char* format : {"gpl", "pal", "png"}) {
    for (const Bank bank : {Bank::k1P, Bank::k2P}) {
      const std::string suffix = bank == Bank::k1P ? "1p" : "2p";
      SCOPED_TRACE(std::string(format) + " into " + suffix);
      const SampleCopy sample;
      std::string old_palette = ReadFile(sample.Path("Object/CHAR.PAL"));
      // Words are stored high byte first, so the odd bytes are the low halves and their lowest bit
      // is bit 0 of the word, which no colour uses. Setting it everywhere shows whether an import
      // clears it.
      for (std::size_t i = 1; i < 64; i += 2) old_palette[i] |= 1;
      // Two banks of 16 words of 2 bytes take up 64 bytes; these four lie behind them and must
      // outlast the import.
      old_palette += "kept";
      WriteFile(sample.Path("Object/CHAR.PAL"), old_palette);
      TempFolder files;
      const std::string file = files / (std::string("colours.") + format);
      if (std::string(format) == "gpl") {
        WriteFile(file, "GIMP Palette\nName: test\n#\n");
        for (const korvadsp::Colour& c : colours) {
          std::ofstream(file, std::ios::app)
              << int(c.red) << " " << int(c.green) << " " << int(c.blue) << "\tx\n";
        }
      } else if (std::string(format) == "pal") {
        std::string text = "JASC-PAL\r\n0100\r\n16\r\n";
        for (const korvadsp::Colour& c : colours) {
          text += std::to_string(c.red) + " " + std::to_string(c.green) + " " +
                  std::to_string(c.blue) + "\r\n";
        }
        WriteFile(file, text);
      } else {
        EncodePng(file, swatch_source);
      }
      const Outcome run =
          RunTool({"palette", "import", file, "--into", sample.Root(), "--bank", suffix});
      ASSERT_EQ(run.status, 0) << Describe(run);
      const std::string new_palette = ReadFile(sample.Path("Object/CHAR.PAL"));
      ASSERT_EQ(new_palette.size(), old_palette.size());
      EXPECT_EQ(new_palette.substr(64), "kept");
      // 1P is bytes 0 to 31 and 2P bytes 32 to 63. The bank that was not named has to keep every
      // byte.
      const std::size_t other = bank == Bank::k1P ? 32 : 0;
      EXPECT_EQ(new_palette.substr(other, 32), old_palette.substr(other, 32));
      for (std::size_t i = 1; i < 64; i += 2) EXPECT_EQ(new_palette[i] & 1, 1) << i;
      const Shown shown = ShowThroughPlugin(sample.Path("DSP/ROBOT.DSP"), bank);
      ASSERT_EQ(shown.result, 0);
      for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(
            (shown.colours[i] == reference::Rgb{colours[i].red, colours[i].green, colours[i].blue}))
            << "colour " << i;
      }
    }
  }
}

// A CHAR.PAL of 31 bytes, whose last 1P entry lacks its second byte: the
// plug-in shows that entry with the second byte of entry 14, so the 1P bank
// is usable, and every command says so and keeps it as the plug-in shows it.
// Entry 14 ends in 0x72 and entry 15 begins with 0xD8: entry 15 is the word
// 0xD872, green 27, red 1, blue 25, #08D8C8.
TEST(KorvadspPalette, AFileCutInsideItsLast1PEntryIsUsedAsThePluginShowsIt) {
  const SampleCopy sample;
  std::string palette = ReadFile(sample.Path("Object/CHAR.PAL")).substr(0, 31);
  // Entry i takes bytes 2i and 2i + 1, so byte 29 ends entry 14 and byte 30 is all there is of
  // entry 15. Both are set by hand to make the borrowed second byte give a colour that is easy to
  // recognise.
  palette[29] = '\x72';
  palette[30] = '\xD8';
  WriteFile(sample.Path("Object/CHAR.PAL"), palette);
  const reference::Rgb entry15{0x08, 0xD8, 0xC8};
  const Shown before = ShowThroughPlugin(sample.Path("DSP/ROBOT.DSP"), Bank::k1P);
  ASSERT_EQ(before.result, 0);
  ASSERT_TRUE(before.colours[15] == entry15);

  const Outcome info = RunTool({"info", "-v", sample.Root()});
  EXPECT_EQ(info.status, 0) << Describe(info);
  EXPECT_TRUE(Contains(info.out, "1P bank usable, its last entry one byte short")) << info.out;
  EXPECT_TRUE(Contains(info.out, "4 DSP files: 4 usable, 0 not")) << info.out;

  TempFolder files;
  const Outcome exported =
      RunTool({"palette", "export", sample.Root(), "-o", files / "banks.gpl", "--bank", "1p"});
  ASSERT_EQ(exported.status, 0) << Describe(exported);
  EXPECT_TRUE(Contains(ReadFile(files / "banks.gpl"), "  8 216 200\t1P 15\n"))
      << ReadFile(files / "banks.gpl");

  // ROBOT's 1P picture, unedited, packs back as it is.
  const Outcome converted = RunTool(
      {"convert", sample.Path("DSP/ROBOT.DSP"), "-o", files / "pictures", "-b", "1p", "-q"});
  ASSERT_EQ(converted.status, 0) << Describe(converted);
  const Outcome packed = RunTool(
      {"pack", (fs::path(files / "pictures") / "ROBOT.1p.png").string(), "--into", sample.Root()});
  // No --force is given, so this works only if pack reads the short palette as convert did. Were
  // the last entry left out or read differently, its colour in the PNG could be missing from the
  // bank.
  EXPECT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "ROBOT.DSP (3 x 5 cells, unchanged)")) << Describe(packed);

  // A 2P import lengthens the file, and no 1P colour changes.
  std::string gpl = "GIMP Palette\nName: two\n";
  for (int i = 0; i < 16; ++i) gpl += "24 " + std::to_string(8 * i) + " 40\tc\n";
  WriteFile(files / "two.gpl", gpl);
  const Outcome imported =
      RunTool({"palette", "import", files / "two.gpl", "--into", sample.Root(), "--bank", "2p"});
  ASSERT_EQ(imported.status, 0) << Describe(imported);
  const std::string written = ReadFile(sample.Path("Object/CHAR.PAL"));
  ASSERT_EQ(written.size(), 64u);
  EXPECT_EQ(written.substr(0, 31), palette);
  // The missing byte has to be filled with the value the plug-in borrowed until now. A zero would
  // make the word 0xD800, and entry 15 would turn from #08D8C8 to #00D800.
  EXPECT_EQ(written[31], '\x72');
  const Shown after = ShowThroughPlugin(sample.Path("DSP/ROBOT.DSP"), Bank::k1P);
  ASSERT_EQ(after.result, 0);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(after.colours[i] == before.colours[i]) << "colour " << i;
}

// Each format, exported from a data set and imported again into a copy whose
// banks were wiped, gives CHAR.PAL back byte for byte; files as palette
// sites publish them are read too.
TEST(KorvadspPalette, EveryFormatComesBackByteForByte) {
  const SampleCopy sample;
  const std::string palette = ReadFile(sample.Path("Object/CHAR.PAL"));
  for (const char* format : {"gpl", "pal", "act", "hex", "png"}) {
    SCOPED_TRACE(format);
    TempFolder out;
    const std::string file = out / (std::string("banks.") + format);
    const Outcome exported =
        RunTool({"palette", "export", sample.Root(), "-o", file, "--bank", "both"});
    ASSERT_EQ(exported.status, 0) << Describe(exported);
    const SampleCopy copy;
    // Both banks start as zeros, so every colour found later must come from the exported file. An
    // import keeps bit 0 of each word as it finds it, here 0, so the comparison below also relies
    // on the sample's words having that bit clear.
    WriteFile(copy.Path("Object/CHAR.PAL"), std::string(64, '\0'));
    // The file holds 32 colours with 1P first. Each import takes only the half that belongs to its
    // bank, and it takes both runs to restore the whole palette.
    for (const char* bank : {"1p", "2p"}) {
      const Outcome imported =
          RunTool({"palette", "import", file, "--into", copy.Root(), "--bank", bank});
      ASSERT_EQ(imported.status, 0) << Describe(imported);
    }
    EXPECT_EQ(ReadFile(copy.Path("Object/CHAR.PAL")), palette);
  }

  // A .hex of sixteen colours as a palette site writes it: "#", upper case,
  // CR LF, a blank line at the end; red 8, green 16, blue 24 is the word
  // 0x1000 | 0x0040 | 0x0006.
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // empty: imported
  };
  std::string hex;
  for (int i = 0; i < 16; ++i) hex += "#081018\r\n";
  // An Adobe colour table is 256 colours of 3 bytes, 768 in all, with or without 4 more bytes
  // behind them. Only the first sixteen colours are filled in here.
  std::string act(772, '\0');
  for (int i = 0; i < 16; ++i) act.replace(3 * i, 3, "\x08\x10\x18");
  // The first two added bytes are the number of colours, high byte first: 0x0010 is 16, which just
  // fills a bank. The length 4 has to be given because the literal starts with a zero byte and
  // would otherwise end there. Without a count, as in whole.act, all 256 colours are taken to be
  // meant.
  act.replace(768, 4, std::string("\0\x10\xFF\xFF", 4));
  const std::vector<Case> cases = {
      {"site.hex", hex + "\r\n", ""},
      {"table.act", act, ""},
      {"bad.hex", "#081018\r\n#08101\r\n",
       "bad.hex: line 2 is not a colour (RRGGBB in hexadecimal)"},
      {"short.act", std::string(700, '\0'),
       "short.act: not an Adobe colour table: it holds 700 bytes, not 768 or 772"},
      {"whole.act", std::string(768, '\0'),
       "whole.act: it holds 256 colours; a bank takes 16 (or 32 for both banks, 1P first)"},
      {"nothing.act", std::string(772, '\0'),
       "nothing.act: not an Adobe colour table: it counts 0 colours, not 1 to 256"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const SampleCopy copy;
    TempFolder out;
    WriteFile(out / test.name, test.bytes);
    const auto before = Snapshot(copy.Root());
    const Outcome run =
        RunTool({"palette", "import", out / test.name, "--into", copy.Root(), "--bank", "1p"});
    if (test.error.empty()) {
      ASSERT_EQ(run.status, 0) << Describe(run);
      const std::string written = ReadFile(copy.Path("Object/CHAR.PAL"));
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(written[2 * i]), 0x10) << "colour " << i;
        // 0x10 and 0x46 are the halves of the word 0x1046 worked out above. The mask leaves out
        // bit 0, which an import does not set but takes over from the old palette.
        EXPECT_EQ(static_cast<unsigned char>(written[2 * i + 1]) & 0xFE, 0x46) << "colour " << i;
      }
    } else {
      EXPECT_EQ(run.status, 1) << Describe(run);
      EXPECT_TRUE(Contains(run.err, test.error)) << Describe(run);
      EXPECT_EQ(Snapshot(copy.Root()), before);
    }
  }
}

TEST(KorvadspPalette, ColoursOffTheFiveBitStepsAreRefusedOrRounded) {
  const SampleCopy sample;
  TempFolder files;
  std::string text = "JASC-PAL\r\n0100\r\n16\r\n";
  // Entries 0 to 2 are off the steps of 8 in all three channels, and the other thirteen are exact.
  // That makes the count of 3 in the message one of colours, not of channels.
  for (int i = 0; i < 16; ++i) text += i < 3 ? "255 250 3\r\n" : "8 16 24\r\n";
  WriteFile(files / "c.pal", text);
  const auto before = Snapshot(sample.Root());
  const Outcome refused =
      RunTool({"palette", "import", files / "c.pal", "--into", sample.Root(), "--bank", "2p"});
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "colour 0 (red 255, green 250, blue 3) is not a 5-bit colour"))
      << Describe(refused);
  EXPECT_EQ(Snapshot(sample.Root()), before);

  const Outcome rounded = RunTool(
      {"palette", "import", files / "c.pal", "--into", sample.Root(), "--bank", "2p", "--round"});
  ASSERT_EQ(rounded.status, 0) << Describe(rounded);
  EXPECT_TRUE(Contains(rounded.out, "(3 colours rounded)")) << Describe(rounded);
  const Shown shown = ShowThroughPlugin(sample.Path("DSP/ROBOT.DSP"), Bank::k2P);
  ASSERT_EQ(shown.result, 0);
  // 250 goes down to 248 and 3 down to 0. 255 is nearer to 256 than to 248, but 248 is the highest
  // step there is, so rounding has to stop at it.
  EXPECT_TRUE((shown.colours[0] == reference::Rgb{248, 248, 0}));
  EXPECT_TRUE((shown.colours[3] == reference::Rgb{8, 16, 24}));
}

TEST(KorvadspPalette, MistakesAreNamed) {
  const SampleCopy sample;
  TempFolder files;
  // A well-formed palette that is four colours short of a bank. One case below also uses it as a
  // file that is in the way of an export, so it has to exist before the loop.
  WriteFile(
      files / "twelve.pal", "JASC-PAL\r\n0100\r\n12\r\n" + std::string() + [] {
        std::string lines;
        for (int i = 0; i < 12; ++i) lines += "0 0 0\r\n";
        return lines;
      }());
  struct Case {
    std::vector<std::string> arguments;
    // 2 stands for a command line that is wrong whatever the files hold, such as a missing option
    // or an unknown ending; 1 for a proper command that fails on what it finds on disk.
    int status;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"palette", "import", files / "twelve.pal", "--into", sample.Root(), "--bank", "1p"},
       1,
       "it holds 12 colours; a bank takes 16"},
      {{"palette", "import", files / "twelve.pal", "--into", sample.Root(), "--bank", "both"},
       2,
       "--bank: takes 1p or 2p, not \"both\""},
      {{"palette", "export", sample.Root(), "-o", files / "x.aco"},
       2,
       "x.aco: the name must end in .gpl, .pal, .act, .hex or .png"},
      {{"palette", "export", files.path().string(), "-o", files / "x.gpl"}, 1, "CHAR.PAL missing"},
      {{"palette", "export", sample.Root(), "-o", files / "twelve.pal"},
       1,
       "twelve.pal: is there already; --force overwrites it"},
      {{"palette"}, 2, "palette takes export or import"},
      {{"palette", "show"}, 2, "not expected: show"},
      {{"palette", "import", files / "twelve.pal", "--bank", "1p"}, 2, "--into is required"},
      {{"pack", files / "x.png"}, 2, "pack needs --into DATAROOT"},
  };
  for (const Case& test : cases) {
    const Outcome run = RunTool(test.arguments);
    EXPECT_EQ(run.status, test.status) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.line)) << Describe(run);
  }
}

}  // namespace
