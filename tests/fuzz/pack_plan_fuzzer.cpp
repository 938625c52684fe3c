// Fuzz target for pack's write path: the PNG reader (libpng, and the chunk
// reader that the Windows build uses, held to each other), the source
// record, and the plan (colour match, DSP encoding, list edit) held to a
// model: what it plans to write, shown by the plug-in's own GetPicture,
// gives back the PNG's colours pixel for pixel.
//
// Input: one byte of options (bit 0: --round, bit 1: the 2P bank, bit 2:
// that bank's entry 15 given entry 3's colour, so that one colour is at two
// entries), then the PNG file. The DSP file taken as there already holds
// the low 4 bits of each PNG number, so that a colour at two entries is
// chosen pixel by pixel: either way the pixel shows the PNG's colour.
// Seeds: editors' files (ImageMagick, Pillow) of the sample's pictures, made
// by make_pack_seeds.sh.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "plugin/susie.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_data_set.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/data_set/pattern_list_edit.h"
#include "tools/korvadsp/images/colour_match.h"
#include "tools/korvadsp/images/png_chunks.h"
#include "tools/korvadsp/images/png_reader.h"
#include "tools/korvadsp/images/source_record.h"

namespace {

using korva_fuzz::FuzzDataSet;
using korva_fuzz::WriteOrRemove;
namespace stand_in = platform::stand_in;

constexpr std::uint8_t kRound = 0x01;
constexpr std::uint8_t kSecondBank = 0x02;
constexpr std::uint8_t kDoubledColour = 0x04;
// Larger pictures are read and planned, but not shown: the plug-in's work
// grows with the cells, and the reading is what the fuzzer is for.
constexpr int kMostShownPixels = 64 * 64;

// The sample's CHAR.PAL: both banks, eight entries shared.
const std::string kPalette(
    "\x00\x00\xff\xfe\x52\x94\xad\x6a\x30\xe4\x78\x8c\xe7\xc4\x87\xc0"
    "\x50\xbe\xb3\x3e\xbf\xe2\x4c\x46\x17\xc4\xd0\x84\x16\x72\xd8\xb8"
    "\x00\x00\xff\xfe\x52\x94\xad\x6a\x34\x86\x79\x84\xe0\xbe\x80\x3e"
    "\x57\xc4\xb7\xd8\xbf\xe2\x4c\x46\x10\xbe\xd0\x84\x16\x72\xdf\x04",
    64);

// The colour a PNG pixel must show: its own, on the bank's steps.
korvadsp::Colour Wanted(const korvadsp::PngFile& png, std::uint8_t number, bool round,
                        const korvadsp::BankColours& bank) {
  if (png.alpha[number] == 0) return bank[0];
  const korvadsp::Colour colour = png.palette[number];
  return round ? korvadsp::RoundColourToFiveBits(colour) : colour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const std::string bytes = input.TakeRest();
  const bool round = (options & kRound) != 0;
  const korvadsp::Bank bank_chosen =
      (options & kSecondBank) != 0 ? korvadsp::Bank::k2P : korvadsp::Bank::k1P;
  const TempDataSet& data_set = FuzzDataSet();
  WriteOrRemove("in.png", true, bytes);

  korvadsp::PngFile png;
  std::string error;
  const bool read = korvadsp::ReadPng(data_set.root() + "/in.png", png, error);
  // The Windows build's way: the same check, then the chunk reader.
  std::string checked = bytes;
  std::vector<std::string> warnings;
  std::string check_error;
  const bool passed = korvadsp::CheckPngChunks(checked, warnings, check_error);
  if (!read) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // What libpng takes, the Windows build's chunk reader reads alike, with
  // the same words for what the check left out.
  FUZZ_CHECK(passed);
  FUZZ_CHECK(warnings == png.warnings);
  korvadsp::PngHeader header;
  korvadsp::PngFile chunks;
  korvadsp::ReadPngChunks(checked, header, chunks);
  FUZZ_CHECK(header.width == static_cast<std::uint32_t>(png.picture.width));
  FUZZ_CHECK(header.height == static_cast<std::uint32_t>(png.picture.height));
  FUZZ_CHECK(header.colour_type == png.colour_type);
  FUZZ_CHECK(png.picture.indices.size() ==
             static_cast<std::size_t>(png.picture.width) * png.picture.height);
  FUZZ_CHECK(png.alpha.size() == png.palette.size());
  if (png.colour_type == korvadsp::kPngIndexed) {
    FUZZ_CHECK(chunks.palette == png.palette);
    FUZZ_CHECK(chunks.alpha == png.alpha);
  }
  korvadsp::ReadSourceRecord(png.texts);

  std::string palette = kPalette;
  if ((options & kDoubledColour) != 0) {
    const std::size_t bank_start = bank_chosen == korvadsp::Bank::k2P ? 32 : 0;
    palette.replace(bank_start + 30, 2, palette, bank_start + 6, 2);
  }
  korvadsp::BankColours bank;
  FUZZ_CHECK(korvadsp::ReadBank(palette, bank_chosen, bank));
  if (!korvadsp::WhyNotDspSize(png.picture.width, png.picture.height).empty()) return 0;
  const korvadsp::FirstUses uses = korvadsp::FindFirstUses(png.picture);
  const korvadsp::ColourMatch match = korvadsp::MatchColoursToBank(png, uses, bank, "1P", round);
  if (!match.why.empty()) return 0;
  korvadsp::IndexedPicture held = png.picture;
  for (std::uint8_t& index : held.indices) index &= 0x0F;
  korvadsp::IndexedPicture planned = png.picture;
  korvadsp::ApplyColourMatch(match, korvadsp::EncodeDsp(held), planned);
  FUZZ_CHECK(korvadsp::WhyNotEncodable(planned).empty());
  const std::string dsp = korvadsp::EncodeDsp(planned);
  const int across = planned.width / korvadsp::kDspCellPixels;
  const int down = planned.height / korvadsp::kDspCellPixels;
  FUZZ_CHECK(dsp.size() == static_cast<std::size_t>(korvadsp::kDspCellBytes) * across * down);
  if (planned.width * planned.height > kMostShownPixels) return 0;
  const korvadsp::ListChange change = korvadsp::PlanListChange("", "X", across, down, false);
  FUZZ_CHECK(change.kind == korvadsp::ListChange::Kind::kAppended);

  // Shown by the plug-in: the bank's key held, so the bank rule picks it
  // whatever bank an earlier input left stored.
  WriteOrRemove("Object/CHAR.PAL", true, palette);
  WriteOrRemove("DSP.LST", true, change.list);
  WriteOrRemove("DSP/X.DSP", true, dsp);
  stand_in::ReleaseAllKeys();
  stand_in::SetKeyHeld(bank_chosen == korvadsp::Bank::k2P ? platform::kKeyTwo : platform::kKeyOne,
                       true);
  LocalHandle header_block = nullptr;
  LocalHandle pixel_block = nullptr;
  const int result = GetPicture(data_set.WindowsPath("DSP/X.DSP").c_str(), 0, 0, &header_block,
                                &pixel_block, nullptr, 0);
  stand_in::ReleaseAllKeys();
  FUZZ_CHECK(result == kSuccess);
  const std::uint8_t* shown_header =
      static_cast<const std::uint8_t*>(stand_in::PeekBlock(header_block));
  const std::uint8_t* shown = static_cast<const std::uint8_t*>(stand_in::PeekBlock(pixel_block));
  const int row_bytes = planned.width / 2;
  for (int y = 0; y < planned.height; ++y) {
    const std::uint8_t* row = shown + static_cast<std::size_t>(planned.height - 1 - y) * row_bytes;
    for (int x = 0; x < planned.width; ++x) {
      const int index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
      const std::uint8_t* entry = shown_header + 40 + 4 * index;  // blue, green, red
      const korvadsp::Colour wanted = Wanted(
          png, png.picture.indices[static_cast<std::size_t>(y) * planned.width + x], round, bank);
      FUZZ_CHECK(entry[2] == wanted.red && entry[1] == wanted.green && entry[0] == wanted.blue);
    }
  }
  platform::FreeBlock(pixel_block);
  platform::FreeBlock(header_block);
  return 0;
}
