// The pieces of korvadsp pack and palette, each against an independent
// model: the encoder against the decoder's offset rule (reference_picture.h),
// list edits as a table of whole lists before and after, palette files read
// back by parsers of this test's own, and a data-set change under a failure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/posix/stand_in_controls.h"
#include "tests/korvadsp/palette_parsers.h"
#include "tests/korvadsp/reference_picture.h"
#include "tests/korvadsp/tool_test_support.h"
#include "tools/korvadsp/data_set/dsp_encoder.h"
#include "tools/korvadsp/data_set/edit_session.h"
#include "tools/korvadsp/data_set/pattern_list_edit.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/images/colour_match.h"
#include "tools/korvadsp/images/palette_files.h"

namespace {

namespace fs = std::filesystem;
using korvadsp::Bank;
using korvadsp::BankColours;
using korvadsp::Colour;
using korvadsp::IndexedPicture;
using korvadsp::ListChange;

// --- The encoder ------------------------------------------------------------------------

TEST(DspEncoder, IsTheExactInverseOfTheDecodersOffsetRule) {
  struct Shape {
    int across, down;
  };
  // Shapes with unequal sides, such as 4 x 2 and 3 x 5, would show an encoder that swaps across
  // and down; a square shape alone would pass either way.
  for (const Shape shape : {Shape{1, 1}, Shape{2, 1}, Shape{1, 2}, Shape{4, 2}, Shape{3, 5}}) {
    SCOPED_TRACE(std::to_string(shape.across) + " x " + std::to_string(shape.down));
    // A cell of 16 x 16 pixels at 4 bits each takes 128 bytes, so 3 x 5 cells make 1920. The seed
    // depends on the shape (3 * 31 + 5 = 98 there), which gives repeatable bytes that differ
    // between the shapes.
    const std::string dsp = reference::PseudoRandomBytes(128u * shape.across * shape.down,
                                                         shape.across * 31 + shape.down);
    const reference::Picture decoded =
        reference::MakePicture(dsp, reference::TwoBankPalette(), shape.across, shape.down, 0);
    // Size and indices are what goes on to the encoder. The palette and bank 0 were needed to
    // build the reference picture, but its colours play no part in the comparison.
    IndexedPicture picture{decoded.width, decoded.height, decoded.indices};
    ASSERT_EQ(korvadsp::WhyNotEncodable(picture), "");
    EXPECT_EQ(korvadsp::EncodeDsp(picture), dsp);
  }
}

// Bytes worked out by hand: a cell takes 128 bytes, its right half starts 64 bytes in, a row of a
// half takes 4 bytes, and the left pixel of a pair is the high nibble. Pixel 31,31 lies in cell 3,
// right half, row 15, last pair: 384 + 64 + 60 + 3 = 511, low nibble, hence 0x09.
TEST(DspEncoder, SinglePixelsLandWhereTheDecoderLooks) {
  struct Case {
    int x, y;
    std::size_t byte;
    std::uint8_t value;
  };
  // 2 x 2 cells, a 32 x 32 picture; index 9 at one pixel, 0 elsewhere.
  for (const Case test :
       {Case{0, 0, 0, 0x90}, Case{1, 0, 0, 0x09}, Case{8, 0, 64, 0x90}, Case{0, 1, 4, 0x90},
        Case{16, 0, 128, 0x90}, Case{0, 16, 256, 0x90}, Case{31, 31, 511, 0x09}}) {
    SCOPED_TRACE("pixel " + std::to_string(test.x) + "," + std::to_string(test.y));
    IndexedPicture picture{32, 32, std::vector<std::uint8_t>(32 * 32, 0)};
    picture.indices[test.y * 32 + test.x] = 9;
    const std::string dsp = korvadsp::EncodeDsp(picture);
    ASSERT_EQ(dsp.size(), 512u);
    // The whole output is compared, so a nibble written to a second place fails as surely as one
    // written to the wrong place.
    for (std::size_t at = 0; at < dsp.size(); ++at) {
      EXPECT_EQ(static_cast<std::uint8_t>(dsp[at]), at == test.byte ? test.value : 0) << at;
    }
  }
}

// Expected texts are compared as beginnings, so a refusal may go on with further detail after
// them.
TEST(DspEncoder, RefusalsSayWhy) {
  struct Case {
    IndexedPicture picture;
    std::string why;
  };
  std::vector<std::uint8_t> with_17(16 * 16, 3);
  // Row 5, column 3, which the refusal must give as 3,5: x before y. An index has to fit in a
  // nibble, so 17 is out of range.
  with_17[5 * 16 + 3] = 17;
  const std::vector<Case> cases = {
      {{40, 16, std::vector<std::uint8_t>(40 * 16)}, "a width of 40 that is not a multiple of 16"},
      {{16, 24, std::vector<std::uint8_t>(16 * 24)}, "a height of 24 that is not a multiple of 16"},
      {{16, 16, with_17}, "an index of 17 at 3,5"},
      {{0, 16, {}}, "an empty picture"},
  };
  for (const Case& test : cases) {
    const std::string why = korvadsp::WhyNotEncodable(test.picture);
    EXPECT_EQ(why.rfind(test.why, 0), 0u) << why;
  }
}

// --- The pattern list -------------------------------------------------------------------------

struct ListCase {
  std::string what;
  std::string before;
  std::string name;
  // The size asked for. For an appended, resized or already listed name it is also the size that
  // must be read back from the list afterwards.
  int width, height;
  // Whether an entry of another size may be rewritten. When false, such an entry is reported as
  // kSizeDiffers and the list stays as it was.
  bool resize;
  ListChange::Kind kind;
  std::string after;  // the whole list afterwards
};

// Makes list bytes readable in failure messages: "A\r\n" becomes "A<0D><0A>". Line ends and the
// 0x1A mark are what these tests are about, and they would not show otherwise.
std::string Printable(const std::string& bytes) {
  std::string text;
  // The bytes are taken as unsigned, because a signed char such as 0x83 would be negative and
  // print as a long hex number instead of <83>.
  for (const unsigned char byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(static_cast<char>(byte));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", byte);
      text += hex;
    }
  }
  return text;
}

TEST(PatternListEdit, EditsAreExactlyTheseBytes) {
  using Kind = ListChange::Kind;
  // 0x83 0x5C is a katakana whose second byte is a backslash; 0x82 0x60 a full-width "A".
  const std::string sjis = "\x83\x5C\x82\x60";
  // A new line takes the line end of the list's first line, or CR LF in an empty list; an unended
  // last line is ended first. Text stops at 0x1A, so additions go before it. A resize replaces
  // just the digits and their sign, so " +1 ,1X" becomes " 4 ,2X" and the name keeps its letter
  // case. With two lines of one name the first is changed and the second left alone.
  const std::vector<ListCase> cases = {
      {"new list", "", "FOO", 4, 2, false, Kind::kAppended, "FOO,4,2\r\n"},
      {"CR LF list", "A,1,1\r\nB,2,2\r\n", "FOO", 4, 2, false, Kind::kAppended,
       "A,1,1\r\nB,2,2\r\nFOO,4,2\r\n"},
      {"LF list", "A,1,1\nB,2,2\r\n", "FOO", 4, 2, false, Kind::kAppended,
       "A,1,1\nB,2,2\r\nFOO,4,2\n"},
      {"last line without an end", "A,1,1\r\nB,2,2", "FOO", 4, 2, false, Kind::kAppended,
       "A,1,1\r\nB,2,2\r\nFOO,4,2\r\n"},
      {"before a trailing 0x1A", "A,1,1\r\n\x1A", "FOO", 4, 2, false, Kind::kAppended,
       "A,1,1\r\nFOO,4,2\r\n\x1A"},
      {"a line after 0x1A is not read",
       "A,1,1\n\x1A"
       "FOO,4,2\n",
       "FOO", 4, 2, false, Kind::kAppended,
       "A,1,1\nFOO,4,2\n\x1A"
       "FOO,4,2\n"},
      {"Shift-JIS neighbour kept", sjis + ",3,3\r\nA,1,1\r\n", "FOO", 4, 2, false, Kind::kAppended,
       sjis + ",3,3\r\nA,1,1\r\nFOO,4,2\r\n"},
      {"Shift-JIS name appended", "A,1,1\r\n", sjis, 2, 1, false, Kind::kAppended,
       "A,1,1\r\n" + sjis + ",2,1\r\n"},
      {"listed in another case", "foo,4,2\r\n", "FOO", 4, 2, false, Kind::kListedAlready,
       "foo,4,2\r\n"},
      {"only inside a longer name", "XFOO,4,2\r\n", "FOO", 4, 2, false, Kind::kAppended,
       "XFOO,4,2\r\nFOO,4,2\r\n"},
      {"blank before the name is no entry", " FOO,4,2\n", "FOO", 4, 2, false, Kind::kAppended,
       " FOO,4,2\nFOO,4,2\n"},
      {"size differs", "A,1,1\r\nFOO,1,1\r\n", "FOO", 4, 2, false, Kind::kSizeDiffers,
       "A,1,1\r\nFOO,1,1\r\n"},
      {"resized", "A,1,1\r\nfoo,1,1\r\nB,2,2\r\n\x1A", "FOO", 4, 12, true, Kind::kResized,
       "A,1,1\r\nfoo,4,12\r\nB,2,2\r\n\x1A"},
      {"resized around blanks and notes", "FOO, +1 ,1X ; note\n", "FOO", 4, 2, true, Kind::kResized,
       "FOO, 4 ,2X ; note\n"},
      {"resized without a height", "FOO,3\r\n", "FOO", 4, 2, true, Kind::kResized, "FOO,4,2\r\n"},
      {"resized, empty fields", "FOO,,\n", "FOO", 4, 2, true, Kind::kResized, "FOO,4,2\n"},
      {"first of two lines decides", "FOO,0,0\nFOO,4,2\n", "FOO", 4, 2, true, Kind::kResized,
       "FOO,4,2\nFOO,4,2\n"},
      {"comma in the name", "", "A,B", 1, 1, false, Kind::kRefused, ""},
      {"line end in the name", "", "A\nB", 1, 1, false, Kind::kRefused, ""},
  };
  platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
  for (const ListCase& test : cases) {
    SCOPED_TRACE(test.what + ": " + Printable(test.before));
    const ListChange change =
        korvadsp::PlanListChange(test.before, test.name, test.width, test.height, test.resize);
    // Compared as ints so that a failure prints plain numbers for the enum class, along with the
    // refusal text.
    EXPECT_EQ(static_cast<int>(change.kind), static_cast<int>(test.kind)) << change.why;
    EXPECT_EQ(Printable(change.list), Printable(test.after));
    // These three outcomes promise that the list now gives the name the size asked for. After
    // kSizeDiffers the old size still stands, and a refused name has no entry to look up.
    if (test.kind == Kind::kAppended || test.kind == Kind::kResized ||
        test.kind == Kind::kListedAlready) {
      std::int32_t width = 0, height = 0;
      // Reading the entry back ties the planner to the lookup: the line it wrote or accepted must
      // be the one a search for the name finds, as with "foo" for "FOO".
      ASSERT_TRUE(korvadsp::FindListedSize(change.list, test.name, width, height));
      EXPECT_EQ(width, test.width);
      EXPECT_EQ(height, test.height);
    }
  }
}

// Changes one after another through one editor: each sees the list as the
// ones before left it, also where a resize moved the lines after it.
TEST(PatternListEdit, ChangesInARowSeeEachOther) {
  using Kind = ListChange::Kind;
  platform::stand_in::SelectCodePage(platform::stand_in::CodePage::kShiftJis);
  korvadsp::ListEditor editor("A,1,1\r\nfoo,1,1\r\nB,2,2\r\n\x1A");
  struct Step {
    std::string name;
    std::int32_t width, height;
    Kind kind;
  };
  // The order matters: B is changed after the line before it has grown, "new" must find the line
  // appended one step earlier, and FOO comes back at the end to show that its first resize lasted.
  // The last byte of the two-byte name is 0x5C, a backslash if read alone.
  const Step steps[] = {
      {"FOO", 10, 12, Kind::kResized},        // "foo,10,12": B's line moves on by 3 bytes
      {"B", 3, 4, Kind::kResized},            // found where it is now
      {"NEW", 1, 1, Kind::kAppended},         //
      {"new", 1, 1, Kind::kListedAlready},    // the line just appended, letter case aside
      {"\x95\x5C", 2, 1, Kind::kAppended},    // 表
      {"\x95\x5C", 2, 1, Kind::kListedAlready},
      {"FOO", 10, 12, Kind::kListedAlready},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Printable(step.name));
    // Resizing is allowed at every step, so kListedAlready here means that the sizes match, not
    // that a change was held back.
    const ListChange change = editor.Plan(step.name, step.width, step.height, true);
    EXPECT_EQ(static_cast<int>(change.kind), static_cast<int>(step.kind)) << change.why;
  }
  // Comparing the whole list shows that appended lines stand in the order they were added and
  // before the 0x1A, which stays last.
  EXPECT_EQ(Printable(editor.list()),
            Printable("A,1,1\r\nfoo,10,12\r\nB,3,4\r\nNEW,1,1\r\n\x95\x5C,2,1\r\n\x1A"));
}

// The size found in the list is reported apart from the size asked for: 3 x 5 is listed while 4 x
// 2 is wanted.
TEST(PatternListEdit, TellsTheSizeListedBefore) {
  const ListChange change = korvadsp::PlanListChange("FOO,3,5\n", "FOO", 4, 2, false);
  EXPECT_EQ(change.listed_width, 3);
  EXPECT_EQ(change.listed_height, 5);
}

// --- Palettes -----------------------------------------------------------------------------

BankColours SomeFiveBitColours(int seed) {
  BankColours colours;
  for (int i = 0; i < 16; ++i) {
    colours[i] = {static_cast<std::uint8_t>(((i * 5 + seed) % 32) * 8),
                  static_cast<std::uint8_t>(((i * 11 + 3 * seed) % 32) * 8),
                  static_cast<std::uint8_t>(((31 - i + seed) % 32) * 8)};
  }
  return colours;
}

// The reference reads each palette word bit by bit (kBitWorth) into the
// colours worked out by hand for the two-bank palette, in both banks.
TEST(ReferencePicture, ReadsTheTwoBankPaletteAsWorkedOut) {
  for (const int bank : {0, 1}) {
    // One cell of zero bytes is enough of a picture here, since the test looks at its colours and
    // not at its pixels.
    const reference::Picture shown =
        reference::MakePicture(std::string(128, '\0'), reference::TwoBankPalette(), 1, 1, bank);
    for (int i = 0; i < 16; ++i) {
      // The table lists both banks in one row, so colour 3 of bank 1 is entry 16 + 3 = 19.
      const reference::Rgb& expected = reference::kTwoBankColours[16 * bank + i].colour;
      EXPECT_TRUE(shown.colours[i] == expected)
          << "bank " << bank << " colour " << i << ": " << int{shown.colours[i].red} << ","
          << int{shown.colours[i].green} << "," << int{shown.colours[i].blue};
    }
  }
}

TEST(PaletteFiles, PutBankKeepsBitZeroTheOtherBankAndTheTail) {
  // Every word with bit 0 set, and a tail past byte 64.
  std::string palette = reference::TwoBankPalette();
  // Bit 0 of a palette word is in its second byte, at the odd offsets. Setting it throughout makes
  // a writer that clears it fail.
  for (std::size_t i = 1; i < palette.size(); i += 2) palette[i] |= 1;
  palette += "TAIL\x1A";
  const BankColours colours = SomeFiveBitColours(7);
  for (const Bank bank : {Bank::k1P, Bank::k2P}) {
    // Each bank is put into the unchanged palette, not into the result of the round before, so the
    // bank not written can be compared with the original bytes.
    const std::string written = korvadsp::PutBank(palette, bank, colours);
    ASSERT_EQ(written.size(), palette.size());
    // The 1P bank is bytes 0 to 31 and the 2P bank bytes 32 to 63, so this is the start of the
    // bank that must not change.
    const std::size_t kept_at = bank == Bank::k1P ? 32 : 0;
    EXPECT_EQ(written.substr(kept_at, 32), palette.substr(kept_at, 32));
    EXPECT_EQ(written.substr(64), "TAIL\x1A");
    // The plug-in's own conversion, worked out here from the words.
    const reference::Picture shown =
        reference::MakePicture(std::string(128, '\0'), written, 1, 1, bank == Bank::k1P ? 0 : 1);
    for (int i = 0; i < 16; ++i) {
      // A colour is a two-byte word: colour 3 of the 2P bank starts at 32 + 6 = 38, and its bit 0
      // is in byte 39.
      const std::size_t word_at = (bank == Bank::k1P ? 0 : 32) + 2 * i;
      EXPECT_EQ(written[word_at + 1] & 1, 1) << "bit 0 of colour " << i;
      EXPECT_EQ(shown.colours[i].red, colours[i].red) << i;
      EXPECT_EQ(shown.colours[i].green, colours[i].green) << i;
      EXPECT_EQ(shown.colours[i].blue, colours[i].blue) << i;
    }
    BankColours read_back;
    // The words still have bit 0 set, so equal colours also show that reading leaves that bit out.
    ASSERT_TRUE(korvadsp::ReadBank(written, bank, read_back));
    EXPECT_EQ(read_back, colours);
  }
}

TEST(PaletteFiles, ShortFileIsLengthenedForItsBank) {
  // One byte cannot hold the 2P bank, which ends at byte 64, so the file grows to that length. The
  // byte it had stays and the gap up to byte 32 is filled with zeros.
  const std::string written = korvadsp::PutBank("\x12", Bank::k2P, SomeFiveBitColours(1));
  EXPECT_EQ(written.size(), 64u);
  EXPECT_EQ(written[0], '\x12');
  EXPECT_EQ(written.substr(1, 31), std::string(31, '\0'));
  // As the plug-in reads it: a bank whose last entry lacks its second byte
  // is shown, one that ends before its last entry is not.
  BankColours bank;
  // The last 2P entry is bytes 62 and 63, so a file of 63 bytes still has its first byte and one
  // of 62 has none of it. For the 1P bank the same edge lies between 31 and 30 bytes.
  EXPECT_TRUE(korvadsp::ReadBank(std::string(63, '\0'), Bank::k2P, bank));
  EXPECT_FALSE(korvadsp::ReadBank(std::string(62, '\0'), Bank::k2P, bank));
  EXPECT_TRUE(korvadsp::ReadBank(std::string(31, '\0'), Bank::k1P, bank));
  EXPECT_FALSE(korvadsp::ReadBank(std::string(30, '\0'), Bank::k1P, bank));
}

// Rounding goes to the nearest multiple of 8, with halves going up and 248 as the highest: 3
// becomes 0, 4 becomes 8, 12 becomes 16, and 255 becomes 248 because 256 does not fit.
TEST(PaletteFiles, FiveBitRuleAndRounding) {
  struct Case {
    Colour colour;
    bool five_bit;
    Colour rounded;
  };
  for (const Case test :
       {Case{{0, 8, 248}, true, {0, 8, 248}}, Case{{250, 0, 0}, false, {248, 0, 0}},
        Case{{3, 4, 12}, false, {0, 8, 16}}, Case{{255, 247, 1}, false, {248, 248, 0}},
        Case{{7, 0, 0}, false, {8, 0, 0}}}) {
    BankColours colours = SomeFiveBitColours(0);
    colours[5] = test.colour;
    // The check has to come before the rounding, which changes the colours in place and would
    // leave nothing to report.
    const std::string why = korvadsp::WhyNotFiveBit(colours);
    EXPECT_EQ(why.empty(), test.five_bit) << why;
    if (!test.five_bit) {
      EXPECT_EQ(why.rfind("colour 5 (", 0), 0u) << why;
    }
    // The result counts colours, not components: 3,4,12 has three components off the steps but
    // still counts as 1.
    EXPECT_EQ(korvadsp::RoundToFiveBits(colours), test.five_bit ? 0 : 1);
    EXPECT_EQ(colours[5], test.rounded);
  }
}

TEST(PaletteFiles, WrittenFilesReadBackByAnotherParser) {
  const BankColours bank = SomeFiveBitColours(3);
  const std::vector<Colour> colours(bank.begin(), bank.end());
  std::vector<std::string> names;
  // The names contain a blank, so a reader that stops at the first word after the numbers would
  // lose part of them.
  for (int i = 0; i < 16; ++i) names.push_back("1P " + std::to_string(i));

  const std::string gpl = korvadsp::MakeGimpPalette("test", colours, names);
  std::vector<std::string> parsed_names;
  EXPECT_EQ(test_palettes::ParseGpl(gpl, parsed_names), colours);
  EXPECT_EQ(parsed_names, names);
  EXPECT_EQ(test_palettes::ParseJasc(korvadsp::MakeJascPalette(colours)), colours);

  // And the tool's own readers take what it writes.
  std::vector<Colour> read;
  std::string error;
  ASSERT_TRUE(korvadsp::ReadGimpPalette(gpl, read, error)) << error;
  EXPECT_EQ(read, colours);
  // The vector still holds the 16 colours of the GIMP palette here, so the comparison after it
  // also requires the reader to replace old contents and not add to them.
  ASSERT_TRUE(korvadsp::ReadJascPalette(korvadsp::MakeJascPalette(colours), read, error)) << error;
  EXPECT_EQ(read, colours);
}

TEST(PaletteFiles, ReadersTakeWhatEditorsWriteAndRefuseTheRest) {
  struct Case {
    std::string what;
    bool gimp;
    std::string text;
    std::size_t colours;  // 0: refused
  };
  // Notes, blank lines and header fields do not count as colours, and a colour needs no name. A
  // component must fit in a byte, so 256 is refused, and a JASC file must hold as many colours as
  // its third line announces.
  const std::vector<Case> cases = {
      {"GIMP, LF, notes, no names", true,
       "GIMP Palette\nName: x\n#\n# note\n  0   8  16\n\n1 2 3 x y\n", 2},
      {"GIMP, CR LF", true, "GIMP Palette\r\nColumns: 4\r\n8 8 8\tGrey\r\n", 1},
      {"GIMP, a component of 256", true, "GIMP Palette\n256 0 0\n", 0},
      {"GIMP, not a palette", true, "JASC-PAL\n0100\n0\n", 0},
      {"JASC, LF", false, "JASC-PAL\n0100\n2\n0 0 0\n255 255 255\n", 2},
      {"JASC, fewer colours than announced", false, "JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n", 0},
      {"JASC, a broken colour", false, "JASC-PAL\r\n0100\r\n1\r\n0 zero 0\r\n", 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<Colour> colours;
    std::string error;
    // The caller picks the reader; the format is not guessed from the text. That is why JASC text
    // given to the GIMP reader has to be refused.
    const bool read = test.gimp ? korvadsp::ReadGimpPalette(test.text, colours, error)
                                : korvadsp::ReadJascPalette(test.text, colours, error);
    EXPECT_EQ(read, test.colours != 0) << error;
    if (read) {
      EXPECT_EQ(colours.size(), test.colours);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(PaletteFiles, ABankIsSixteenColoursOrItsHalfOfThirtyTwo) {
  std::vector<Colour> both;
  // The red value tells the entry number: entry 16 has red 128 and entry 15 has red 120, so the
  // checks below show which half was taken.
  for (int i = 0; i < 32; ++i) both.push_back({static_cast<std::uint8_t>(8 * i), 0, 0});
  BankColours bank;
  std::string error;
  ASSERT_TRUE(korvadsp::TakeBankColours(both, Bank::k2P, bank, error));
  EXPECT_EQ(bank[0].red, 8 * 16);
  ASSERT_TRUE(korvadsp::TakeBankColours(both, Bank::k1P, bank, error));
  EXPECT_EQ(bank[15].red, 8 * 15);
  // Twelve colours are neither one bank nor two, and the message must give the number found.
  both.resize(12);
  EXPECT_FALSE(korvadsp::TakeBankColours(both, Bank::k1P, bank, error));
  EXPECT_NE(error.find("holds 12 colours"), std::string::npos) << error;
}

// --- Changing a data set -----------------------------------------------------------------------

class EditSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each stream is a temporary that is closed at the end of its statement, so the bytes are on
    // disk before a test reads them.
    for (const char* name : {"A", "B", "C"}) std::ofstream(folder_ / name) << "old " << name;
  }

  // Maps the name of every file in the folder to its bytes. Because it lists the folder itself, a
  // leftover temporary file appears as an extra key, and comparing whole maps catches it.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      std::string bytes;
      std::string error;
      korvadsp::ReadRegularFile(entry.path().string(), bytes, error);
      contents[entry.path().filename().string()] = bytes;
    }
    return contents;
  }

  // Each of the three files to become "new NAME"; false once one of them
  // could not be handed over.
  bool PlanThreeFiles(korvadsp::EditSession& session, const korvadsp::RunHooks& hooks,
                      std::string& error) const {
    EXPECT_TRUE(
        session.Open(folder_.string(), true, false, nullptr, stderr, hooks.on_file_written));
    for (const char* name : {"A", "B", "C"}) {
      // A file is read through the session first, because Replace works on the file object that
      // this returns. A null result is tested before it is used.
      const korvadsp::DataSetFile* file = session.ReadFileIn("", name, error);
      if (file == nullptr || !session.Replace(*file, std::string("new ") + name,
                                              korvadsp::EditSession::Turn::kBeforeList, error)) {
        return false;
      }
    }
    return true;
  }

  // Must stay declared before folder_, which is initialised from it; members are initialised in
  // the order of their declaration.
  tool_test::TempFolder scratch_;
  const fs::path folder_ = scratch_.path();
};

// A write that fails on any file leaves every target as it was, and no
// temporary file behind; while files are written, no target has changed yet.
TEST_F(EditSessionTest, AFailedWriteChangesNothing) {
  const auto before = Contents();
  for (const std::string failing : {"A", "B", "C"}) {
    SCOPED_TRACE("failing at " + failing);
    korvadsp::RunHooks hooks;
    std::vector<std::string> temporaries;
    // Runs for each temporary file written, and its return value decides whether that write counts
    // as done. Returning false for one target plays the failing write without needing a full or
    // read-only disk.
    hooks.on_file_written = [&](const std::string& temporary, const std::string& target) {
      EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path());
      // The target is looked up by name because the folder also holds temporary files at this
      // moment, so the whole map would not match.
      EXPECT_EQ(Contents().at(fs::path(target).filename().string()),
                before.at(fs::path(target).filename().string()));
      temporaries.push_back(temporary);
      return fs::path(target).filename() != failing;
    };
    std::string error;
    {
      // The session has a block of its own so that it is destroyed before the checks for leftover
      // temporary files below.
      korvadsp::EditSession session;
      // The failure may come while planning or in Commit. Either is accepted, but the error text
      // must name the failing file in both cases.
      const bool planned = PlanThreeFiles(session, hooks, error);
      if (planned) {
        EXPECT_EQ(session.Commit(error), korvadsp::EditSession::Outcome::kFailed);
      }
      EXPECT_NE(error.find(failing + ": cannot write"), std::string::npos) << error;
      for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Contents().at(name), before.at(name));
    }
    for (const std::string& temporary : temporaries) EXPECT_FALSE(fs::exists(temporary));
    // Also catches a stray file that the hook was never told about, which the list of temporaries
    // could not show.
    EXPECT_EQ(Contents(), before);
  }
}

TEST_F(EditSessionTest, CtrlCWhileWritingChangesNothing) {
  const auto before = Contents();
  korvadsp::RunHooks hooks;
  // Clears an interrupt left over from earlier in the process, which would otherwise be taken for
  // the one raised below.
  korvadsp::ForgetInterrupt();
  // The watch must be in place before the signal is raised; by default SIGINT would end the whole
  // test program.
  korvadsp::WatchForInterrupt();
  hooks.on_file_written = [&](const std::string&, const std::string& target) {
    // The signal arrives halfway, at the second of three files, while the hook still reports
    // success. The outcome therefore has to be kInterrupted and not kFailed.
    if (fs::path(target).filename() == "B") std::raise(SIGINT);
    return true;
  };
  std::string error;
  {
    korvadsp::EditSession session;
    ASSERT_TRUE(PlanThreeFiles(session, hooks, error)) << error;
    EXPECT_EQ(session.Commit(error), korvadsp::EditSession::Outcome::kInterrupted);
  }
  // Clears the interrupt so that tests running later in the same process do not start out
  // interrupted.
  korvadsp::ForgetInterrupt();
  EXPECT_EQ(Contents(), before);
}

TEST_F(EditSessionTest, AllFilesAreReplacedTogether) {
  std::string error;
  // With no function set in the hooks, the writes go ahead without a callback.
  const korvadsp::RunHooks no_hooks;
  korvadsp::EditSession session;
  ASSERT_TRUE(PlanThreeFiles(session, no_hooks, error)) << error;
  ASSERT_EQ(session.Commit(error), korvadsp::EditSession::Outcome::kWritten) << error;
  // The session is still alive here, so its temporary files must be gone once Commit returns, not
  // just after its destruction.
  EXPECT_EQ(Contents(),
            (std::map<std::string, std::string>{{"A", "new A"}, {"B", "new B"}, {"C", "new C"}}));
}

// --- Colours by value ---------------------------------------------------------------------

// A bank of 16 greys 0, 8, ..., 120, but entry 12 holds entry 4's #202020.
BankColours GreyBank() {
  BankColours bank;
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(8 * i);
    bank[i] = {grey, grey, grey};
  }
  // This makes one colour ambiguous, and it also leaves the grey 96 (#606060) that would have
  // stood here out of the bank.
  bank[12] = {0x20, 0x20, 0x20};
  return bank;
}

TEST(ColourMatch, EachColourUsedIsItsBankEntryByValue) {
  struct Case {
    std::string what;
    std::vector<Colour> palette;
    // Alpha per palette entry; it may be shorter than the palette, and the missing entries count
    // as opaque.
    std::vector<std::uint8_t> alpha;
    // Palette indices of a 2 x 2 picture row by row, so the third one is the pixel at 0,1.
    std::vector<std::uint8_t> pixels;  // 4 of them
    bool round;
    std::vector<std::uint8_t> entries;  // afterwards; empty when refused
    std::string said;                   // the refusal, or a note
  };
  // In "reordered", index 0 is #101010 and so becomes entry 2, black becomes 0 and grey 120
  // becomes 15. In the rounded case 0x79, 0x7B and 0x7A all go to 120, again entry 15. A fully
  // transparent index becomes entry 0 even though its #090909 is in no entry. Among entries of
  // equal colour, an index that is itself one of them stays; index 0 is not, so it takes 4.
  const std::vector<Case> cases = {
      {"the bank itself",
       {{0, 0, 0}, {8, 8, 8}, {16, 16, 16}},
       {},
       {0, 1, 2, 1},
       false,
       {0, 1, 2, 1},
       ""},
      {"reordered",
       {{16, 16, 16}, {0, 0, 0}, {120, 120, 120}},
       {},
       {0, 1, 2, 2},
       false,
       {2, 0, 15, 15},
       ""},
      {"a duplicate keeps its own number", {{0, 0, 0}}, {}, {0, 0, 0, 0}, false, {0, 0, 0, 0}, ""},
      {"entry 12's own colour at 12",
       std::vector<Colour>(13, Colour{0x20, 0x20, 0x20}),
       {},
       {12, 4, 12, 0},
       false,
       {12, 4, 12, 4},
       "colour #202020 of index 0 is entries 4 and 12 of the 1P bank: 1 new pixel takes entry 4, "
       "the lowest"},
      {"off the steps, refused",
       {{0, 0, 0}, {255, 255, 255}},
       {},
       {0, 1, 0, 0},
       false,
       {},
       "colour #FFFFFF (first at 1,0) is in no entry of the 1P bank; the nearest is entry 15, "
       "#787878"},
      {"off the steps, rounded",
       {{0, 0, 0}, {0x79, 0x7B, 0x7A}},
       {},
       {0, 1, 0, 0},
       true,
       {0, 15, 0, 0},
       ""},
      {"transparent is entry 0",
       {{9, 9, 9}, {8, 8, 8}},
       {0, 255},
       {1, 0, 1, 0},
       false,
       {1, 0, 1, 0},
       ""},
      {"partly transparent",
       {{8, 8, 8}},
       {128},
       {0, 0, 0, 0},
       false,
       {},
       "colour #080808 at alpha 128 (first at 0,0) is partly transparent"},
      {"an index beyond the palette",
       {{8, 8, 8}},
       {},
       {0, 0, 3, 0},
       false,
       {},
       "index 3 (first at 0,1) has no colour in its palette of 1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    korvadsp::PngFile png;
    png.colour_type = korvadsp::kPngIndexed;
    png.palette = test.palette;
    png.alpha = test.alpha;
    // Fills alpha up to the length of the palette with 255, so the cases need to give it only
    // where transparency matters.
    png.alpha.resize(png.palette.size(), 255);
    png.picture.width = 2;
    png.picture.height = 2;
    png.picture.indices = test.pixels;
    const korvadsp::ColourMatch match = korvadsp::MatchColoursToBank(
        png, korvadsp::FindFirstUses(png.picture), GreyBank(), "1P", test.round);
    // An empty list of entries marks a refusal. There is then no match to apply, so just the
    // reason is checked.
    if (test.entries.empty()) {
      EXPECT_NE(match.why.find(test.said), std::string::npos) << match.why;
      continue;
    }
    EXPECT_EQ(match.why, "");
    // Rewrites the picture's indices in place and returns the notes. The empty string stands for
    // no DSP file, so no pixel has an earlier entry to keep.
    const std::vector<std::string> said = korvadsp::ApplyColourMatch(match, "", png.picture);
    EXPECT_EQ(png.picture.indices, test.entries);
    std::string notes;
    for (const std::string& note : said) notes += note + "\n";
    // Needs its own branch: searching for an empty text succeeds in any string, so an unwanted
    // note would go unnoticed.
    if (test.said.empty()) {
      EXPECT_EQ(notes, "");
    } else {
      EXPECT_NE(notes.find(test.said), std::string::npos) << notes;
    }
  }
}

// A picture of 2 x 1 cells, black but for five pixels of #202020, which
// GreyBank holds at entries 4 and 12; the DSP file there holds, at those
// pixels, these entries (the bytes worked out by hand):
//   1,0  12  byte 0 low nibble (cell 0, left half, row 0)
//   8,0   4  byte 64 high (right half, row 0)
//   9,15 12  byte 124 low (right half, row 15)
//   2,3   7  byte 13 high (left half, row 3, second pair): not one of them
//   17,1 12  byte 132 low (cell 1, left half, row 1)
struct DoubledColourPixels {
  std::string what;
  bool indexed;  // #202020 as index 12 of an indexed PNG, else true colour
  std::map<std::size_t, char> held;
  // 256 bytes fit the two cells, 128 are one cell too few for the picture, and 0 stands for no DSP
  // file. Bytes not named in held are zero.
  std::size_t held_size;
  std::vector<std::uint8_t> entries;  // afterwards at 1,0 8,0 9,15 2,3 17,1
  std::string said;
};

// Offsets follow the cell layout: pixel 9,15 is in the right half, row 15, first pair, so 64 + 60
// + 0 = 124, and as the right pixel of its pair it is the low nibble.
const std::map<std::size_t, char> kHeldEntries = {
    {0, '\x0C'}, {64, '\x40'}, {124, '\x0C'}, {13, '\x70'}, {132, '\x0C'}};

korvadsp::PngFile DoubledColourPng(bool indexed) {
  // Places are y * 32 + x, in the order 1,0 8,0 9,15 2,3 17,1 that the expected entries use.
  const std::vector<std::size_t> places = {1, 8, 15 * 32 + 9, 3 * 32 + 2, 32 + 17};
  // Index 12 is itself a bank entry holding #202020, so it can decide for a new pixel. Index 1 in
  // the true-colour picture is merely a place in the list of colours and says nothing about the
  // bank.
  const std::uint8_t number = indexed ? 12 : 1;
  korvadsp::PngFile png;
  png.colour_type = indexed ? korvadsp::kPngIndexed : korvadsp::kPngTrueColour;
  png.palette.assign(number + 1, Colour{0, 0, 0});
  png.palette[number] = {0x20, 0x20, 0x20};
  png.alpha.assign(png.palette.size(), 255);
  png.picture.width = 32;
  png.picture.height = 16;
  png.picture.indices.assign(32 * 16, 0);
  for (const std::size_t at : places) png.picture.indices[at] = number;
  return png;
}

TEST(ColourMatch, APixelOfADoubledColourKeepsTheEntryTheDspFileHolds) {
  // Pixel 2,3 counts as new because the entry 7 held there is another colour: it takes the lowest
  // entry, 4, or its own index 12 in the indexed picture. Pixel 8,0 keeps entry 4 even against
  // index 12, which is the one counted as not its index. A DSP file that is too short for the
  // picture is not used at all, not even for the pixels of its first cell.
  const std::vector<DoubledColourPixels> cases = {
      {"true colour",
       false,
       kHeldEntries,
       256,
       {12, 4, 12, 4, 12},
       "colour #202020 is entries 4 and 12 of the 1P bank: 4 pixels keep the entry the DSP file "
       "holds there; 1 new pixel takes entry 4, the lowest"},
      {"indexed, its own index for the new pixel",
       true,
       kHeldEntries,
       256,
       {12, 4, 12, 12, 12},
       "colour #202020 of index 12 is entries 4 and 12 of the 1P bank: 4 pixels keep the entry the "
       "DSP file holds there (1 of them not their index 12); 1 new pixel takes entry 12, its index "
       "in the PNG"},
      {"no DSP file",
       false,
       {},
       0,
       {4, 4, 4, 4, 4},
       "colour #202020 is entries 4 and 12 of the 1P bank: 5 new pixels take entry 4, the lowest"},
      {"a DSP file of one cell",
       false,
       {{0, '\x0C'}, {64, '\x40'}, {124, '\x0C'}, {13, '\x70'}},
       128,
       {4, 4, 4, 4, 4},
       "colour #202020 is entries 4 and 12 of the 1P bank: 5 new pixels take entry 4, the lowest"},
  };
  for (const DoubledColourPixels& test : cases) {
    SCOPED_TRACE(test.what);
    korvadsp::PngFile png = DoubledColourPng(test.indexed);
    std::string held(test.held_size, '\0');
    for (const auto& [offset, value] : test.held) held[offset] = value;
    const korvadsp::ColourMatch match = korvadsp::MatchColoursToBank(
        png, korvadsp::FindFirstUses(png.picture), GreyBank(), "1P", false);
    ASSERT_EQ(match.why, "");
    const std::vector<std::string> said = korvadsp::ApplyColourMatch(match, held, png.picture);
    const std::vector<std::uint8_t>& indices = png.picture.indices;
    EXPECT_EQ((std::vector<std::uint8_t>{indices[1], indices[8], indices[15 * 32 + 9],
                                         indices[3 * 32 + 2], indices[32 + 17]}),
              test.entries);
    // The five pixels get entries other than 0, so 507 zeros remain exactly when no other pixel
    // was touched.
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 0), 32 * 16 - 5);
    // Compares the whole list, so a second note or a different wording of the counts fails.
    EXPECT_EQ(said, std::vector<std::string>{test.said});
  }
}

// Two banks that both hold every colour agree only where they give each
// pixel one entry: GreyBank's #202020 at 4 and 12, the plain greys' at 4.
TEST(ColourMatch, TwoBanksAgreeWhereEveryPixelTakesOneEntry) {
  BankColours plain = GreyBank();
  // Gives entry 12 its regular grey of 8 * 12 = 96, so #202020 is at entry 4 alone in this bank.
  plain[12] = {96, 96, 96};
  const korvadsp::PngFile png = DoubledColourPng(false);
  const korvadsp::FirstUses uses = korvadsp::FindFirstUses(png.picture);
  const korvadsp::ColourMatch doubled =
      korvadsp::MatchColoursToBank(png, uses, GreyBank(), "1P", false);
  const korvadsp::ColourMatch single = korvadsp::MatchColoursToBank(png, uses, plain, "2P", false);
  // Zero bytes hold entry 0 at each pixel, which is black and not #202020. The five pixels
  // therefore count as new and take entry 4 in both banks, as they do without a DSP file.
  std::string held(256, '\0');
  EXPECT_TRUE(korvadsp::MatchesAgreeAtEveryPixel(doubled, single, png.picture, ""));
  EXPECT_TRUE(korvadsp::MatchesAgreeAtEveryPixel(doubled, single, png.picture, held));
  held[64] = '\x40';  // 8,0 holds 4
  EXPECT_TRUE(korvadsp::MatchesAgreeAtEveryPixel(doubled, single, png.picture, held));
  held[0] = '\x0C';  // 1,0 holds 12: GreyBank keeps it, the plain greys take 4
  EXPECT_FALSE(korvadsp::MatchesAgreeAtEveryPixel(doubled, single, png.picture, held));
}

}  // namespace
