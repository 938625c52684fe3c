// GetPicture: the two blocks handed to the host, where each
// byte of a DSP file lands, the progress reports, the order of the stages and
// what every failure leaves behind.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/picture/picture_fixture.h"

namespace {

namespace stand_in = platform::stand_in;
using Bytes = std::vector<std::uint8_t>;

// Sizes are in cells of 16 x 16 pixels at 4 bits each, so one cell takes 128 bytes in the file and
// in the pixel block. The counts are signed 32-bit, and products of them need care with large
// values.
struct Size {
  std::int32_t width;   // cells
  std::int32_t height;  // cells
};

std::string Describe(Size size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// Builds the value from its lowest byte up: the bytes 00 01 00 00 give 0x100, or 256. The size may
// be at most 4, since a larger one would shift a 32-bit value by 32 or more. at() throws when a
// block is too short, so a truncated header fails the test instead of reading past its end.
std::uint32_t ReadLittleEndian(const Bytes& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{bytes.at(at + i)} << (8 * i);
  return value;
}

// Bytes that a full DSP file and the pixel block both need: 3 x 2 cells give 128 * 3 * 2 = 768.
// The result holds no row padding, because a row of one cell is 8 bytes and any multiple of that
// is already a multiple of the 4 bytes a DIB row is aligned to.
std::size_t CellBytes(Size size) {
  return static_cast<std::size_t>(kBytesPerCell * size.width * size.height);
}

using GetPictureTest = PictureTest;

// --- The header block -----------------------------------------------------------

TEST_F(GetPictureTest, HeaderBlockHoldsEveryField) {
  // Pairs such as 2 x 1 and 1 x 2 have equal byte counts but different shapes, so swapped width
  // and height show up in the fields. 40 x 1 and 1 x 40 do the same with values that need more
  // than one byte in the header.
  const Size sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {5, 3}, {40, 1}, {1, 40}};
  for (const Size size : sizes) {
    SCOPED_TRACE(Describe(size) + " cells");
    WriteDataSet(size.width, size.height, PatternBytes(CellBytes(size)));
    const PictureCall call = CallGetPicture();
    ASSERT_EQ(call.result, kSuccess);
    ExpectBlocksWithHost(call, size.width, size.height);

    const Bytes header = BlockBytes(call.info);
    ASSERT_EQ(header.size(), kHeaderBlockSize);
    // The offsets from here on are those of BITMAPINFOHEADER, whose own size is the 40 in its
    // first field.
    EXPECT_EQ(ReadLittleEndian(header, 0, 4), 40u) << "biSize";
    // Read back as signed, because the sign of the dimensions has a meaning in this header: a
    // negative height would declare a top-down picture.
    EXPECT_EQ(static_cast<std::int32_t>(ReadLittleEndian(header, 4, 4)), 16 * size.width)
        << "biWidth";
    EXPECT_EQ(static_cast<std::int32_t>(ReadLittleEndian(header, 8, 4)), 16 * size.height)
        << "biHeight, positive: bottom-up";
    EXPECT_EQ(ReadLittleEndian(header, 12, 2), 1u) << "biPlanes";
    EXPECT_EQ(ReadLittleEndian(header, 14, 2), 4u) << "biBitCount";
    EXPECT_EQ(ReadLittleEndian(header, 16, 4), 0u) << "biCompression";
    EXPECT_EQ(ReadLittleEndian(header, 20, 4), CellBytes(size)) << "biSizeImage";
    // The two resolution fields and the two colour counts. Zero in the colour counts means that
    // the full 16-entry table of a 4-bit picture is present and that no entry is marked as more
    // important.
    for (std::size_t at : {24u, 28u, 32u, 36u}) {
      EXPECT_EQ(ReadLittleEndian(header, at, 4), 0u) << "field at offset " << at;
    }
    // 16 colours of 4 bytes each make the 64 bytes compared here. They start right after the 40
    // header bytes and so end at offset 104, where the next check goes on.
    EXPECT_EQ(Bytes(header.begin() + kColourTableAt, header.begin() + kColourTableAt + 64),
              ExpectedColourTable(CountingPalette(), 0));
    EXPECT_EQ(ReadLittleEndian(header, 104, 4), 0u) << "the 4 bytes after the colour table";
    // Compares the whole block with the helper's version, which later tests use alone. The field
    // checks above tie that helper to written-out values.
    EXPECT_EQ(header, ExpectedHeaderBlock(size.width, size.height,
                                          ExpectedColourTable(CountingPalette(), 0)));

    const Bytes pixels = BlockBytes(call.bits);
    EXPECT_EQ(pixels.size(), CellBytes(size));
  }
}

// The header fields of a 2 x 1 picture, written out.
TEST_F(GetPictureTest, HeaderBlockOfA2x1PictureByteForByte) {
  WriteDataSet(2, 1, std::string(256, '\0'));
  const PictureCall call = CallGetPicture();
  ASSERT_EQ(call.result, kSuccess);
  const Bytes header = BlockBytes(call.info);
  // Literal bytes, so this check does not lean on the helpers. 32 and 16 are the pixel dimensions
  // of 2 x 1 cells, and the bytes 0, 1, 0, 0 at offset 20 are the image size of 256.
  const Bytes expected_fields = {40, 0, 0, 0, 32, 0, 0, 0, 16, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0,
                                 0,  1, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(header.size(), kHeaderBlockSize);
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 40), expected_fields);
}

// --- Where the bytes land --------------------------------------------------------

struct PlacementCase {
  Size size;
  // Counted from the start of the DSP file. Each cell holds its left half, 16 rows of 4 bytes from
  // the top down, and then its right half in the same way.
  std::size_t file_offset;
  // Counted from the start of the pixel block, whose first row is the bottom row of the picture.
  std::size_t block_offset;
  const char* what;
};

// The offsets are worked out by hand. For 1 x 1, file byte 64 opens the right half: the top row is
// block row 15, rows are 8 bytes long, and the right half starts 4 bytes in, so 15 * 8 + 4 = 124.
// For 1 x 2, file byte 128 opens the lower cell, whose top row also has 15 rows below it: 15 * 8 =
// 120.
const PlacementCase kPlacements[] = {
    {{1, 1}, 0, 120, "byte 0: byte 0 of the block's last row, the top left"},
    {{1, 1}, 4, 112, "byte 4: byte 0 of the row before the last"},
    {{1, 1}, 64, 124, "byte 64: byte 4 of the last row"},
    {{1, 1}, 60, 0, "last row of the left half: the bottom row"},
    {{1, 1}, 127, 7, "last byte: the bottom right"},
    {{2, 1}, 0, 240, "2 x 1, byte 0"},
    {{2, 1}, 4, 224, "2 x 1, byte 4"},
    {{2, 1}, 64, 244, "2 x 1, byte 64"},
    {{2, 1}, 128, 248, "2 x 1, first byte of the second cell"},
    {{2, 1}, 192, 252, "2 x 1, right half of the second cell"},
    {{2, 1}, 255, 15, "2 x 1, last byte"},
    {{1, 2}, 0, 248, "1 x 2, byte 0"},
    {{1, 2}, 128, 120, "1 x 2, first byte of the lower cell"},
    {{1, 2}, 255, 7, "1 x 2, last byte"},
};

// One marked byte in a file of zeros, compared with a whole block of zeros and one mark. That
// catches a wrong position, a second copy and a stray write alike. The two digits of 0xAB differ,
// so swapped nibbles would show as 0xBA.
TEST_F(GetPictureTest, PlacesSingleBytesWhereTheFormatPutsThem) {
  for (const PlacementCase& row : kPlacements) {
    SCOPED_TRACE(Describe(row.size) + ", file byte " + std::to_string(row.file_offset) + ": " +
                 row.what);
    std::string file(CellBytes(row.size), '\0');
    file[row.file_offset] = '\xAB';
    WriteDataSet(row.size.width, row.size.height, file);
    const PictureCall call = CallGetPicture();
    ASSERT_EQ(call.result, kSuccess);
    Bytes expected(CellBytes(row.size), 0);
    expected[row.block_offset] = 0xAB;
    const Bytes pixels = BlockBytes(call.bits);
    EXPECT_EQ(pixels, expected) << FirstDifference(pixels, expected);
  }
}

// Every pixel of the picture, checked through the two placement formulas:
// its nibble in the file and its nibble in the block.
TEST_F(GetPictureTest, EveryPixelLandsWhereTheFormulasPutIt) {
  // Includes shapes that are not square in both directions, 3 x 2 and 2 x 3, so a formula that
  // mixes up width and height cannot pass by symmetry.
  const Size sizes[] = {{1, 1}, {2, 1}, {3, 2}, {2, 3}, {4, 4}};
  for (const Size size : sizes) {
    SCOPED_TRACE(Describe(size) + " cells");
    const std::string file = PatternBytes(CellBytes(size), 5);
    WriteDataSet(size.width, size.height, file);
    const PictureCall call = CallGetPicture();
    ASSERT_EQ(call.result, kSuccess);
    const Bytes pixels = BlockBytes(call.bits);
    ASSERT_EQ(pixels.size(), CellBytes(size));

    int wrong = 0;
    for (std::int64_t y = 0; y < 16 * size.height; ++y) {
      for (std::int64_t x = 0; x < 16 * size.width; ++x) {
        // The left pixel of each pair sits in the high nibble, in the file as in the block. A byte
        // 0x5A thus gives colour 5 at an even x and colour 10 at the odd x after it.
        const int shift = x % 2 == 0 ? 4 : 0;
        const auto from = static_cast<std::size_t>(FileOffsetOfPixel(x, y, size.width));
        const auto to = static_cast<std::size_t>(BlockOffsetOfPixel(x, y, size.width, size.height));
        const int expected = (static_cast<std::uint8_t>(file[from]) >> shift) & 0xF;
        const int actual = (pixels[to] >> shift) & 0xF;
        // The count goes up only on a mismatch, since && stops at the first false operand. Details
        // are printed for the first five, so that a wrong formula does not flood the log with
        // thousands of lines.
        if (actual != expected && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): colour index " << actual
                        << " instead of " << expected << " (file byte " << from << ", block byte "
                        << to << ")";
        }
      }
    }
    // Fails for mismatches beyond the five that were printed as well.
    EXPECT_EQ(wrong, 0);
    // Ties the helper that the other tests rely on to the per-pixel formulas just checked.
    EXPECT_EQ(pixels, ExpectedPixelBlock(file, size.width, size.height));
  }
}

// With 2 x 1 cells, file bytes 0-127 form pixels 0-15 of the
// 16 rows and bytes 128-255 pixels 16-31; block rows are 16 bytes long.
TEST_F(GetPictureTest, TwoCellsSideBySideFillTheLeftAndRightOfEachRow) {
  WriteDataSet(2, 1, std::string(128, '\x11') + std::string(128, '\x22'));
  const PictureCall call = CallGetPicture();
  ASSERT_EQ(call.result, kSuccess);
  // A row is 8 bytes from the left cell followed by 8 from the right one. As each cell has a
  // single colour byte, the 16 rows are alike, and the test depends on the horizontal placement
  // alone.
  Bytes row(8, 0x11);
  row.insert(row.end(), 8, 0x22);
  Bytes expected;
  for (int i = 0; i < 16; ++i) expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(BlockBytes(call.bits), expected);
}

// --- Short, empty and long DSP files --------------------------------------------

TEST_F(GetPictureTest, ShortAndEmptyFilesLeaveZerosAndStillReportEveryCell) {
  const Size size{2, 2};
  // Lengths around the places where a cut matters: the end of a 4-byte row (3, 4, 5), of a half
  // cell (63, 64), of a cell (127, 128, 129), inside the third cell (300) and just short of the
  // full 512 bytes (509, 511).
  const std::size_t lengths[] = {0, 1, 3, 4, 5, 63, 64, 127, 128, 129, 300, 509, 511};
  const std::string full = PatternBytes(CellBytes(size), 9);
  for (std::size_t length : lengths) {
    SCOPED_TRACE(std::to_string(length) + "-byte DSP file for " + Describe(size) + " cells");
    const std::string file = full.substr(0, length);
    WriteDataSet(size.width, size.height, file);
    // The record of reports grows from call to call, so it is emptied before each one to keep the
    // count below meaningful.
    Recorded().clear();
    const PictureCall call = CallGetPicture();
    ASSERT_EQ(call.result, kSuccess);
    ExpectBlocksWithHost(call, size.width, size.height);
    const Bytes pixels = BlockBytes(call.bits);
    const Bytes expected = ExpectedPixelBlock(file, size.width, size.height);
    EXPECT_EQ(pixels, expected) << FirstDifference(pixels, expected);
    // 2 x 2 cells give 4 reports for each length, even 0: the reports follow the size in the list
    // and not the amount of data in the file.
    EXPECT_EQ(Recorded().size(), 4u) << "every cell is reported";
    EXPECT_EQ(
        BlockBytes(call.info),
        ExpectedHeaderBlock(size.width, size.height, ExpectedColourTable(CountingPalette(), 0)));
  }
}

TEST_F(GetPictureTest, AnEmptyFileGivesColourIndexZeroThroughout) {
  WriteDataSet(3, 2, "");
  const PictureCall call = CallGetPicture();
  ASSERT_EQ(call.result, kSuccess);
  // With no file data, what the host sees is the zero fill of the block, which reads as colour
  // index 0 for each pixel.
  EXPECT_EQ(BlockBytes(call.bits), Bytes(CellBytes({3, 2}), 0));
  EXPECT_EQ(Recorded().size(), 6u);
}

TEST_F(GetPictureTest, BytesAfterTheCellsAreNeverPlaced) {
  const Size size{2, 1};
  for (std::size_t extra : {1u, 4u, 128u, 5000u}) {
    SCOPED_TRACE(std::to_string(extra) + " bytes after the cells");
    const std::string cells = PatternBytes(CellBytes(size), 13);
    // The surplus is 0xFF, so a byte of it that reached the block could not pass for the zero
    // fill. 5000 extra bytes are far more than the 256 the picture needs.
    WriteDataSet(size.width, size.height, cells + std::string(extra, '\xFF'));
    const PictureCall call = CallGetPicture();
    ASSERT_EQ(call.result, kSuccess);
    ExpectBlocksWithHost(call, size.width, size.height);
    EXPECT_EQ(BlockBytes(call.bits), ExpectedPixelBlock(cells, size.width, size.height));
    EXPECT_EQ(Recorded().size(), 2u);
    // Emptied for the next round, as the count of 2 above covers one call.
    Recorded().clear();
  }
}

TEST_F(GetPictureTest, LenIsIgnored) {
  const std::string file = PatternBytes(CellBytes({2, 2}), 17);
  WriteDataSet(2, 2, file);
  // Covers zero, values inside and at the end of the 512-byte file, and negative and extreme
  // values. If len were used as an offset or a limit, at least one of these pictures would change.
  for (std::int32_t len : {0, 1, 4, 128, 511, -1, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE("len " + std::to_string(len));
    CallOptions options;
    options.len = len;
    const PictureCall call = CallGetPicture(options);
    ASSERT_EQ(call.result, kSuccess);
    EXPECT_EQ(BlockBytes(call.bits), ExpectedPixelBlock(file, 2, 2))
        << "the picture starts at byte 0";
  }
}

// --- Progress reports ----------------------------------------------------------

TEST_F(GetPictureTest, NullCallbackGivesThePictureInFull) {
  const std::string file = PatternBytes(CellBytes({3, 2}), 19);
  WriteDataSet(3, 2, file);
  CallOptions options;
  // The call then has no callback to report to, so the recorder has to stay empty while the
  // picture comes out the same as with one.
  options.with_callback = false;
  const PictureCall call = CallGetPicture(options);
  ASSERT_EQ(call.result, kSuccess);
  ExpectBlocksWithHost(call, 3, 2);
  EXPECT_EQ(BlockBytes(call.bits), ExpectedPixelBlock(file, 3, 2));
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(GetPictureTest, ReportsEveryCellWithNDenomNMinus1AndLDataUnchanged) {
  const Size sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {7, 1}, {4, 5}};
  // The host's value must come back bit for bit, so the list has the extremes of a signed 32-bit
  // number and an address, the sort of value a host would pass to find its own state again.
  const HostData values[] = {0,
                             1,
                             -1,
                             0x12345678,
                             INT32_MIN,
                             INT32_MAX,
                             static_cast<HostData>(reinterpret_cast<std::intptr_t>(&sizes))};
  for (const Size size : sizes) {
    WriteDataSet(size.width, size.height, PatternBytes(CellBytes(size)));
    for (HostData value : values) {
      SCOPED_TRACE(Describe(size) + " cells, lData " + std::to_string(value));
      Recorded().clear();
      CallOptions options;
      options.data = value;
      ASSERT_EQ(CallGetPicture(options).result, kSuccess);
      const int cells = size.width * size.height;
      std::vector<ProgressCall> expected;
      // The second number is the index of the last cell. 3 x 2 cells give 0 to 5 out of 5, while a
      // single cell gives 0 out of 0, so a callback that divides by it has to expect zero.
      for (int i = 0; i < cells; ++i) expected.push_back({i, cells - 1, value});
      EXPECT_EQ(Recorded(), expected);
    }
  }
}

// A stop ends the call with 1 and leaves both blocks with the host, unlocked:
// the header complete, the cells read so far in place and zeros after them.
TEST_F(GetPictureTest, StopLeavesBothBlocksWithTheHost) {
  struct Case {
    Size size;
    // Counted from 0: stopping on call 1 means two reports, with cells 0 and 1 in place.
    int stop_on_call;
    // Any value other than 0 stops the call. The rows use negative values and both extremes, so a
    // test for 1 or for a positive number would fail.
    int stop_value;
    std::size_t file_length;
  };
  // Stopping on call 5 of 3 x 2 cells hits the last report: the picture is complete by then, yet
  // the result is still the one for a stop. The rows with files of 300, 100 and 0 bytes stop a
  // picture whose data is short or has run out.
  const Case cases[] = {
      {{3, 2}, 0, 1, 768}, {{3, 2}, 1, -1, 768},      {{3, 2}, 3, 2, 768},
      {{3, 2}, 5, 1, 768}, {{3, 2}, 5, INT_MIN, 768}, {{3, 2}, 2, INT_MAX, 768},
      {{1, 1}, 0, 1, 128}, {{2, 2}, 3, 1, 300},       {{2, 2}, 1, 7, 100},
      {{2, 2}, 2, 1, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(Describe(row.size) + " cells, " + std::to_string(row.file_length) +
                 "-byte file, stop with " + std::to_string(row.stop_value) + " on call " +
                 std::to_string(row.stop_on_call));
    const std::string file = PatternBytes(row.file_length, 23);
    WriteDataSet(row.size.width, row.size.height, file);
    Recorded().clear();
    StopProgressOnCall(row.stop_on_call, row.stop_value);
    const PictureCall call = CallGetPicture();
    // Disarmed before the first ASSERT, which leaves the test function when it fails.
    StopProgressOnCall(-1);
    ASSERT_EQ(call.result, kStopped);
    EXPECT_EQ(Recorded().size(), static_cast<std::size_t>(row.stop_on_call) + 1)
        << "no call after the stop";
    ExpectBlocksWithHost(call, row.size.width, row.size.height);
    EXPECT_EQ(BlockBytes(call.info),
              ExpectedHeaderBlock(row.size.width, row.size.height,
                                  ExpectedColourTable(CountingPalette(), 0)));
    const Bytes pixels = BlockBytes(call.bits);
    // The last argument limits how many cells are taken from the file. For a stop on call 1 that
    // is 2 cells, the first 256 file bytes, with zeros in the rest of the block.
    const Bytes expected =
        ExpectedPixelBlock(file, row.size.width, row.size.height, row.stop_on_call + 1);
    EXPECT_EQ(pixels, expected) << FirstDifference(pixels, expected);
  }
}

// Reads that give fewer bytes than asked for, as from a pipe or a network
// file, cut cells anywhere: the picture, the reports and a stop come out as
// with whole reads.
TEST_F(GetPictureTest, ShortReadsCutCellsAnywhereWithoutChangingThePicture) {
  const Size size{3, 2};
  const std::string full = PatternBytes(CellBytes(size), 31);
  // Sizes of 1, 3, 127 and 129 do not line up with rows or cells, so a cell arrives in pieces and
  // a read can span two cells. 1000 is more than the 768-byte file and cuts nothing.
  const std::size_t read_sizes[] = {1, 3, 4, 100, 127, 129, 200, 1000};
  const std::size_t lengths[] = {CellBytes(size), 0, 77, 300, 700};
  for (const std::size_t read_size : read_sizes) {
    for (const std::size_t length : lengths) {
      // -1 arms no stop. 2 stops on the third report, so three of the six cells are expected.
      for (const int stop_on_call : {-1, 2}) {
        SCOPED_TRACE("reads of at most " + std::to_string(read_size) + " bytes, " +
                     std::to_string(length) + "-byte file, stop on call " +
                     std::to_string(stop_on_call));
        const std::string file = full.substr(0, length);
        WriteDataSet(size.width, size.height, file);
        Recorded().clear();
        StopProgressOnCall(stop_on_call, 1);
        stand_in::LimitReadSize(read_size);
        const PictureCall call = CallGetPicture();
        // 0 lifts the limit again, before the ASSERT below can leave the test.
        stand_in::LimitReadSize(0);
        StopProgressOnCall(-1);
        ASSERT_EQ(call.result, stop_on_call < 0 ? kSuccess : kStopped);
        ExpectBlocksWithHost(call, size.width, size.height);
        // The same number serves as the expected count of reports and as the number of filled
        // cells, because a cell is reported once it is in place.
        const std::int64_t cells = stop_on_call < 0 ? size.width * size.height : stop_on_call + 1;
        EXPECT_EQ(Recorded().size(), static_cast<std::size_t>(cells));
        const Bytes pixels = BlockBytes(call.bits);
        const Bytes expected = ExpectedPixelBlock(file, size.width, size.height, cells);
        EXPECT_EQ(pixels, expected) << FirstDifference(pixels, expected);
      }
    }
  }
}

// --- The input-type check --------------------------------------------------------

TEST_F(GetPictureTest, MemoryInputShowsTheMessageAndTouchesNothing) {
  // Given as raw bytes, so the comparison does not depend on the encoding of the source file or on
  // a conversion.
  const std::string text =
      "\x83\x81\x83\x82\x83\x8A\x93\x57\x8A\x4A\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC5\x82\xB7";
  const std::string caption = "korvaDSP.SPI(\xCC\xDF\xD7\xB8\xDE\xB2\xDD)";
  WriteDataSet(1, 1, PatternBytes(128));
  // Bit 0 is set in each of these flags, alone or with other bits, high ones included. It alone
  // decides, so a comparison of the whole flag with 1 would fail here.
  for (std::uint32_t flag : {1u, 3u, 5u, 7u, 0x101u, 0x80000001u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    stand_in::ForgetShownMessages();
    HoldKeys({platform::kKeyTwo});  // a bank switch would show if the palette were read
    CallOptions options;
    options.flag = flag;
    const PictureCall call = CallGetPicture(options);
    HoldKeys({});
    EXPECT_EQ(call.result, kFileReadError);
    EXPECT_EQ(call.info, kUntouchedHandle);
    EXPECT_EQ(call.bits, kUntouchedHandle);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(StrayBlockCount(), 0u);
    ASSERT_EQ(stand_in::ShownMessages().size(), 1u);
    EXPECT_EQ(stand_in::ShownMessages()[0].text, text);
    EXPECT_EQ(stand_in::ShownMessages()[0].caption, caption);
    // The key for another bank is held during the call, so a bank still at 0 shows that the
    // refusal comes before the palette stage.
    EXPECT_EQ(StoredBank(), 0) << "the palette bank was touched";
  }
  // Bit 0 clear: a path, looked up as with 0, and no message.
  for (std::uint32_t flag : {2u, 4u, 6u, 0x100u, 0xFFFFFFFEu}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    stand_in::ForgetShownMessages();
    CallOptions options;
    options.flag = flag;
    EXPECT_EQ(CallGetPicture(options).result, kSuccess);
    EXPECT_TRUE(stand_in::ShownMessages().empty());
  }
}

// --- The order of the stages ------------------------------------------------------

enum Change : unsigned {
  kNoChange = 0,
  kPaletteMissing = 1 << 0,
  kPaletteHeld = 1 << 1,       // another program holds it open without sharing
  kPaletteOf30Bytes = 1 << 2,  // ends before bank 0's 16th entry
  kListMissing = 1 << 3,       // at the root
  kListInEtc = 1 << 4,         // also, or only, in ETC
  kNotListed = 1 << 5,
  kUnusable0x1 = 1 << 6,
  kUnusable1x0 = 1 << 7,
  kUnusableNegative = 1 << 8,
  kDspMissing = 1 << 9,
  kDspHeld = 1 << 10,
  kDspIsAFolder = 1 << 11,
};

struct StageCase {
  unsigned changes;
  int result;
  const char* what;
};

// Rows with two faults fix the order. A missing palette with an unlisted name gives the palette's
// error, and an unlisted name with a missing DSP file gives the list's error: palette, then list,
// then DSP file. The ETC list counts only when the root list is absent; a root list without the
// name ends the search, even if the ETC list has it.
const StageCase kStages[] = {
    {kNoChange, kSuccess, "complete data set"},
    {kPaletteMissing, kFileReadError, "palette missing"},
    {kPaletteHeld, kFileReadError, "palette held elsewhere"},
    {kPaletteOf30Bytes, kFileReadError, "palette ends before the 16th entry"},
    {kPaletteMissing | kNotListed, kFileReadError, "palette missing, not listed"},
    {kPaletteOf30Bytes | kNotListed, kFileReadError, "palette too short, not listed"},
    {kPaletteMissing | kListMissing | kDspMissing, kFileReadError, "nothing but the path"},
    {kListMissing, kFileReadError, "list at neither place"},
    {kListMissing | kDspMissing, kFileReadError, "list at neither place, DSP missing"},
    {kListMissing | kListInEtc, kSuccess, "list only in ETC"},
    {kNotListed | kListInEtc, kBrokenData, "root list does not list it, ETC list does"},
    {kNotListed, kBrokenData, "not listed"},
    {kNotListed | kDspMissing, kBrokenData, "not listed, DSP missing"},
    {kUnusable0x1, kBrokenData, "entry 0 x 1"},
    {kUnusable1x0, kBrokenData, "entry 1 x 0"},
    {kUnusableNegative, kBrokenData, "entry -1 x 1"},
    {kUnusable0x1 | kDspMissing, kBrokenData, "entry 0 x 1, DSP missing"},
    {kDspMissing, kFileReadError, "DSP missing"},
    {kDspHeld, kFileReadError, "DSP held elsewhere"},
    {kDspIsAFolder, kFileReadError, "DSP path names a folder"},
};

TEST_F(GetPictureTest, StagesRunInOrder) {
  for (const StageCase& row : kStages) {
    SCOPED_TRACE(row.what);
    const TempDataSet set;  // a data set of its own for every row
    set.Write(kPaletteFile, CountingPalette());
    std::string list = "PIC,1,1\r\n";
    // PICTURE begins with the name looked for, so a lookup that matched prefixes would wrongly
    // find it.
    if (row.changes & kNotListed) list = "OTHER,1,1\r\nPICTURE,1,1\r\n";
    if (row.changes & kUnusable0x1) list = "PIC,0,1\r\n";
    if (row.changes & kUnusable1x0) list = "PIC,1,0\r\n";
    if (row.changes & kUnusableNegative) list = "PIC,-1,1\r\n";
    // The complete set is written first and then damaged, so the removals and replacements below
    // must come after these writes.
    set.Write(kRootList, list);
    set.Write(kDspFile, PatternBytes(128));
    if (row.changes & kPaletteMissing) set.Remove(kPaletteFile);
    if (row.changes & kPaletteOf30Bytes) set.Write(kPaletteFile, CountingPalette().substr(0, 30));
    if (row.changes & kListMissing) set.Remove(kRootList);
    if (row.changes & kListInEtc) set.Write(kEtcList, "PIC,1,1\r\n");
    if (row.changes & (kDspMissing | kDspIsAFolder)) set.Remove(kDspFile);
    // Writing a file below the DSP path turns that path into a folder, which is why the DSP file
    // itself has to be removed first.
    if (row.changes & kDspIsAFolder) set.Write(std::string(kDspFile) + "/inside", "x");
    // Holds one file at a time. A row with both the palette and the DSP held would keep the second
    // alone; no row asks for that.
    std::unique_ptr<HeldFile> holder;
    if (row.changes & kPaletteHeld)
      holder = std::make_unique<HeldFile>(set.PosixPath(kPaletteFile));
    if (row.changes & kDspHeld) holder = std::make_unique<HeldFile>(set.PosixPath(kDspFile));

    Recorded().clear();
    const PictureCall call = CallGetPicture(set.WindowsPath(kDspFile));
    EXPECT_EQ(call.result, row.result);
    // These failures come before any block exists, so the host's two handle variables must keep
    // the values they had before the call.
    if (row.result != kSuccess) {
      EXPECT_EQ(call.info, kUntouchedHandle);
      EXPECT_EQ(call.bits, kUntouchedHandle);
      EXPECT_TRUE(Recorded().empty());
      EXPECT_EQ(StrayBlockCount(), 0u);
    }
    holder.reset();
  }
}

// --- Allocation and lock failures -----------------------------------------------

TEST_F(GetPictureTest, HeaderBlockAllocationFailureStoresNull) {
  WriteDataSet(2, 2, PatternBytes(512));
  // Allocations are counted from 0, so this fails the header block, the first one asked for.
  stand_in::FailAllocation(0);
  const PictureCall call = CallGetPicture();
  EXPECT_EQ(call.result, kMemoryError);
  // Null here and the old value in the other handle show that each handle is written when its own
  // stage is reached, not both at the start.
  EXPECT_EQ(call.info, nullptr);
  EXPECT_EQ(call.bits, kUntouchedHandle) << "the pixel block's stage was not reached";
  EXPECT_EQ(stand_in::LiveBlockCount(), 0u);
  EXPECT_TRUE(Recorded().empty());
}

// The header block is freed, and its handle reset to null (our choice),
// so that no host frees it a second time.
TEST_F(GetPictureTest, PixelBlockAllocationFailureFreesTheHeaderBlockAndNullsBoth) {
  WriteDataSet(2, 2, PatternBytes(512));
  stand_in::FailAllocation(1);
  const PictureCall call = CallGetPicture();
  EXPECT_EQ(call.result, kMemoryError);
  EXPECT_EQ(call.bits, nullptr);
  EXPECT_EQ(call.info, nullptr);
  EXPECT_EQ(stand_in::LiveBlockCount(), 0u);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(GetPictureTest, OnlyTwoBlocksAreAllocated) {
  WriteDataSet(2, 2, PatternBytes(512));
  // Index 2 is the third allocation. Success with it armed proves that the call asks for no more
  // than the two blocks it hands over.
  stand_in::FailAllocation(2);  // a third allocation would fail
  const PictureCall call = CallGetPicture();
  EXPECT_EQ(call.result, kSuccess);
  ExpectBlocksWithHost(call, 2, 2);
}

TEST_F(GetPictureTest, LockFailureFreesBothBlocksAndNullsBoth) {
  WriteDataSet(2, 2, PatternBytes(512));
  // Both allocations succeed and the lock fails afterwards, so this is the path where two finished
  // blocks have to be given back.
  stand_in::FailLocks(true);
  const PictureCall call = CallGetPicture();
  stand_in::FailLocks(false);
  EXPECT_EQ(call.result, kMemoryError);
  EXPECT_EQ(call.info, nullptr);
  EXPECT_EQ(call.bits, nullptr);
  EXPECT_EQ(stand_in::LiveBlockCount(), 0u);
  EXPECT_TRUE(Recorded().empty());
}

// --- Sizes that do not fit -------------------------------------------------------

// No case here may allocate for real: an allocation failure is armed as a
// tripwire before the call (the first allocation for pattern entries that
// give 3, the second, the pixel block, for the others). Afterwards one probe
// allocation tells whether the call asked for the block the tripwire guards.
struct HugeCase {
  // Kept as text because they go into the list line as they stand, including values whose pixel
  // counts do not fit in 32 bits.
  std::string width, height;  // as the pattern list gives them
  int result;
  bool pixel_block_asked_for;
  const char* what;
};

// Two limits are tested. The lookup refuses a side whose pixels pass INT32_MAX: 2^27 * 16 = 2^31
// is one too many, while 134217727 * 16 = 2147483632 fits. The pixel block may not pass INT32_MAX
// bytes: 4096 * 4096 * 128 = 2^31 is refused, 16777215 * 128 = 2147483520 is not. Products such as
// 33554433 * 128 = 2^32 + 128 would look small if cut to 32 bits.
const HugeCase kHuge[] = {
    {"134217728", "1", kBrokenData, false, "width 2^27 cells: 2^31 pixels do not fit"},
    {"1", "134217728", kBrokenData, false, "height 2^27 cells"},
    {"134217728", "134217728", kBrokenData, false, "both 2^27 cells"},
    {"2147483647", "1", kBrokenData, false, "width INT32_MAX cells"},
    {"134217727", "1", kMemoryError, false, "widest picture: 2^34 bytes"},
    {"4096", "4096", kMemoryError, false, "2^31 bytes, one past INT32_MAX"},
    {"16777216", "1", kMemoryError, false, "2^31 bytes in one row"},
    {"8192", "4096", kMemoryError, false, "2^32 bytes: 0 in 32 bits"},
    {"33554433", "1", kMemoryError, false, "2^32 + 128 bytes: 128 in 32 bits"},
    {"65536", "65536", kMemoryError, false, "2^32 cells: 0 cells in 32 bits"},
    {"134217727", "134217727", kMemoryError, false, "largest entry that passes the lookup"},
    {"16777215", "1", kMemoryError, true,
     "2,147,483,520 bytes fit: asked for (the tripwire refuses)"},
};

TEST_F(GetPictureTest, SizesAreCheckedIn64BitsBeforeAllocating) {
  for (const HugeCase& row : kHuge) {
    SCOPED_TRACE(row.width + " x " + row.height + " cells: " + row.what);
    data_.Write(kPaletteFile, CountingPalette());
    WriteList("PIC," + row.width + "," + row.height + "\r\n");
    data_.Write(kDspFile, "");
    Recorded().clear();

    // A lookup failure must allocate nothing, so allocation 0 is guarded. The other rows get their
    // header block for real, and the guard sits on allocation 1, the pixel block.
    const int guarded_allocation = row.result == kBrokenData ? 0 : 1;
    stand_in::FailAllocation(guarded_allocation);
    const PictureCall call = CallGetPicture();
    // Takes the next number in the count. If the call stopped before the guarded allocation, the
    // probe is that allocation and comes back null. If the call did ask for the pixel block, the
    // guard was used up there and the probe, number 2, succeeds.
    const LocalHandle probe = platform::AllocateZeroedBlock(1);
    const bool tripwire_still_armed = probe == nullptr;
    platform::FreeBlock(probe);
    stand_in::FailAllocation(-1);

    EXPECT_EQ(call.result, row.result);
    EXPECT_EQ(tripwire_still_armed, !row.pixel_block_asked_for)
        << (guarded_allocation == 0 ? "a block was asked for" : "the pixel block was asked for");
    // A refusal in the lookup leaves the handles as they were. A refusal by size comes after the
    // header block was made, so that block is freed and both handles are null.
    if (row.result == kBrokenData) {
      EXPECT_EQ(call.info, kUntouchedHandle);
      EXPECT_EQ(call.bits, kUntouchedHandle);
    } else {
      EXPECT_EQ(call.info, nullptr);
      EXPECT_EQ(call.bits, nullptr);
    }
    EXPECT_EQ(stand_in::LiveBlockCount(), 0u);
    EXPECT_TRUE(Recorded().empty());
  }
}

// --- Read errors ------------------------------------------------------------------

// A disk error (not the end of the file) while the DSP file is read: both
// blocks are freed, both handles null, and the result 6. Errors while the
// palette or the list is read give 6 before any block exists. The stand-in
// fails every read once the given number of bytes has been read; the files
// are read through a buffer larger than either, so the palette (64 bytes) and the
// list come in one read each.
TEST_F(GetPictureTest, ReadErrorsGive6AndLeaveNoBlock) {
  const std::string list = "PIC,2,2\r\n";
  // 64 palette bytes and the 9 bytes of the list line come first, so the budget reaches the DSP
  // file at 73.
  const std::int64_t before_dsp = 64 + static_cast<std::int64_t>(list.size());
  struct Case {
    // Bytes that may be read over the whole call, counted across the three files in the order they
    // are read; -1 sets no limit.
    std::int64_t budget;
    int result;
    bool blocks_made;
    const char* what;
  };
  // With before_dsp + 512 = 585 the picture is complete just as reads begin to fail, and success
  // is expected: the call must not read again to look for the end of the file once its cells are
  // full.
  const Case cases[] = {
      {0, kFileReadError, false, "palette read fails"},
      {64, kFileReadError, false, "list read fails"},
      {before_dsp, kFileReadError, true, "first DSP read fails"},
      {before_dsp + 1, kFileReadError, true, "after 1 DSP byte"},
      {before_dsp + 4, kFileReadError, true, "after one row"},
      {before_dsp + 128, kFileReadError, true, "after one cell"},
      {before_dsp + 300, kFileReadError, true, "inside the third cell"},
      {before_dsp + 511, kFileReadError, true, "one byte short"},
      {before_dsp + 512, kSuccess, true, "every byte read before the failure"},
      {-1, kSuccess, true, "no failure"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.what) + ", reads fail after " + std::to_string(row.budget) +
                 " bytes");
    WriteDataSet(2, 2, PatternBytes(512));
    // Written again here so that the list has exactly the length that the budgets are computed
    // from.
    WriteList(list);
    stand_in::FailReadsAfter(row.budget);
    const PictureCall call = CallGetPicture();
    stand_in::FailReadsAfter(-1);
    EXPECT_EQ(call.result, row.result);
    if (row.result == kSuccess) {
      ExpectBlocksWithHost(call, 2, 2);
      continue;
    }
    // Null means that the blocks were made and given back; the old value means that the failure
    // came before the first allocation.
    const LocalHandle expected_handle = row.blocks_made ? nullptr : kUntouchedHandle;
    EXPECT_EQ(call.info, expected_handle);
    EXPECT_EQ(call.bits, expected_handle);
    EXPECT_EQ(StrayBlockCount(), 0u);
  }
}

}  // namespace
