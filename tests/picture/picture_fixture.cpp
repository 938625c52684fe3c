/*
 * Builds test data and calls GetPicture through the plug-in's exports, then checks what comes back
 * against bytes worked out here from the format's arithmetic. A test writes a data set, calls
 * CallGetPicture, and compares BlockBytes of the returned handles with ExpectedHeaderBlock and
 * ExpectedPixelBlock. Live handles collect in taken_, which StrayBlockCount subtracts and TearDown
 * frees. The palette bank outlives a single load, so SetUp puts it back to 0 before each test; the
 * recorded progress calls and the stop setting are file-level state that SetUp clears as well.
 */
#include "tests/picture/picture_fixture.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace stand_in = platform::stand_in;

// PictureCall starts both handles at this value, so a handle that GetPicture leaves alone can be
// told from one it set to null.
const LocalHandle kUntouchedHandle = reinterpret_cast<LocalHandle>(std::uintptr_t{0x5A5A5A50});

std::string PatternBytes(std::size_t count, std::uint32_t seed) {
  std::string bytes(count, '\0');
  std::uint32_t state = seed * 2654435761u + 12345u;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // The low bits of this generator repeat after short runs (the lowest byte after 256 steps), so
    // the byte is taken from bits 16 to 23.
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string CountingPalette() {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i + 1));
  return bytes;
}

namespace {

// What each bit of a palette word adds to the colour, from bit 15 down,
// worked out by hand from the layout (green 15-11, red 10-6, blue 5-1, each
// field's top bit worth 128): the component (0 blue, 1 green, 2 red) and the
// amount. Bit 0 adds nothing.
struct BitWorth {
  int component;
  std::uint8_t amount;
};
constexpr BitWorth kBitWorth[16] = {
    {1, 128}, {1, 64}, {1, 32}, {1, 16}, {1, 8},  // bits 15-11: green
    {2, 128}, {2, 64}, {2, 32}, {2, 16}, {2, 8},  // bits 10-6: red
    {0, 128}, {0, 64}, {0, 32}, {0, 16}, {0, 8},  // bits 5-1: blue
    {0, 0},                                       // bit 0: unused
};

}  // namespace

// Walks the two bytes as one word, first byte high, top bit first, so index 0 is bit 15. For 0x01,
// 0x02 the set bits are indexes 7 and 14, worth red 32 and blue 8, giving {8, 0, 32, 0}. A
// component sums to at most 248, so it cannot overflow its byte.
std::array<std::uint8_t, 4> ExpectedEntry(std::uint8_t first, std::uint8_t second) {
  std::array<std::uint8_t, 4> entry{};  // blue, green, red, 0
  for (int bit = 0; bit < 16; ++bit) {
    const std::uint8_t byte = bit < 8 ? first : second;
    if ((byte & (0x80 >> (bit % 8))) != 0) entry[kBitWorth[bit].component] += kBitWorth[bit].amount;
  }
  return entry;
}

std::vector<std::uint8_t> ExpectedColourTable(const std::string& palette, int bank) {
  std::vector<std::uint8_t> table;
  for (std::size_t i = 0; i < 16; ++i) {
    // A bank is 16 entries of 2 bytes, so bank 1 starts at byte 32. A palette too short for the
    // bank makes at() throw.
    const std::size_t at = 32 * static_cast<std::size_t>(bank) + 2 * i;
    const auto entry = ExpectedEntry(static_cast<std::uint8_t>(palette.at(at)),
                                     static_cast<std::uint8_t>(palette.at(at + 1)));
    table.insert(table.end(), entry.begin(), entry.end());
  }
  return table;
}

std::vector<std::uint8_t> ColourTableBytes(const ColourTable& table) {
  std::vector<std::uint8_t> bytes;
  for (const ColourEntry& entry : table) {
    bytes.insert(bytes.end(), {entry.blue, entry.green, entry.red, entry.reserved});
  }
  return bytes;
}

std::vector<std::uint8_t> ExpectedHeaderBlock(std::int32_t width_cells, std::int32_t height_cells,
                                              const std::vector<std::uint8_t>& colour_table) {
  std::vector<std::uint8_t> header(kHeaderBlockSize, 0);
  // Writes the value low byte first, whatever the byte order of the machine running the test.
  // Fields not put here stay 0.
  auto put = [&](std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, 40, 4);                                                             // biSize
  put(4, static_cast<std::uint32_t>(16 * width_cells), 4);                   // biWidth
  put(8, static_cast<std::uint32_t>(16 * height_cells), 4);                  // biHeight, positive
  put(12, 1, 2);                                                             // biPlanes
  put(14, 4, 2);                                                             // biBitCount
  // A cell is 16 x 16 pixels at 4 bits each, which makes 128 bytes.
  put(20, static_cast<std::uint32_t>(128 * width_cells * height_cells), 4);  // biSizeImage
  // The 64 bytes of a full table end at 104, so the last 4 bytes of the block stay 0.
  std::copy(colour_table.begin(), colour_table.end(), header.begin() + kColourTableAt);
  return header;
}

std::int64_t FileOffsetOfPixel(std::int64_t x, std::int64_t y, std::int64_t width_cells) {
  return 128 * ((y / 16) * width_cells + x / 16) + 64 * ((x % 16) / 8) + 4 * (y % 16) + (x % 8) / 2;
}

// Rows are stored bottom-up, 8 bytes per cell of width, so they need no padding. Pixel (9, 17) of
// a 2 x 2-cell picture is in row 31 - 17 = 14 from the bottom: 14 * 16 + 4 = 228.
std::int64_t BlockOffsetOfPixel(std::int64_t x, std::int64_t y, std::int64_t width_cells,
                                std::int64_t height_cells) {
  return (16 * height_cells - 1 - y) * 8 * width_cells + x / 2;
}

std::vector<std::uint8_t> ExpectedPixelBlock(const std::string& file, std::int32_t width_cells,
                                             std::int32_t height_cells, std::int64_t cells_read) {
  const std::int64_t cells = std::int64_t{width_cells} * height_cells;
  if (cells_read < 0) cells_read = cells;
  const std::int64_t readable =
      std::min<std::int64_t>(static_cast<std::int64_t>(file.size()), kBytesPerCell * cells_read);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kBytesPerCell * cells), 0);
  for (std::int64_t y = 0; y < 16 * height_cells; ++y) {
    for (std::int64_t x = 0; x < 16 * width_cells; ++x) {
      const std::int64_t from = FileOffsetOfPixel(x, y, width_cells);
      if (from >= readable) continue;
      const auto byte = static_cast<std::uint8_t>(file[static_cast<std::size_t>(from)]);
      const std::uint8_t nibble_mask = x % 2 == 0 ? 0xF0 : 0x0F;
      // Two neighbouring pixels share a byte, the even x in the high nibble, so each one is OR-ed
      // in without disturbing the other.
      block[static_cast<std::size_t>(BlockOffsetOfPixel(x, y, width_cells, height_cells))] |=
          static_cast<std::uint8_t>(byte & nibble_mask);
    }
  }
  return block;
}

std::vector<std::uint8_t> BlockBytes(LocalHandle block) {
  stand_in::BlockState state{};
  if (!stand_in::InspectBlock(block, state)) return {};
  const unsigned char* bytes = stand_in::PeekBlock(block);
  return {bytes, bytes + state.bytes};
}

std::string FirstDifference(const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected) {
  std::ostringstream text;
  if (actual.size() != expected.size()) {
    text << "sizes " << actual.size() << " and " << expected.size() << "; ";
  }
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      // The index goes out before std::hex so that it prints in decimal; int{} keeps the bytes
      // from printing as characters.
      text << "first difference at byte " << i << ": 0x" << std::hex << int{actual[i]}
           << " instead of 0x" << int{expected[i]};
      return text.str();
    }
  }
  text << "no difference in the first " << common << " bytes";
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const ProgressCall& call) {
  return out << "(" << call.num << ", " << call.denom << ", " << call.data << ")";
}

namespace {

std::vector<ProgressCall> g_recorded;
int g_stop_on_call = -1;
int g_stop_value = 1;

}  // namespace

int SUSIE_API RecordProgress(int num, int denom, HostData data) {
  g_recorded.push_back({num, denom, data});
  // Calls are numbered from 0 since Recorded() was last cleared, so a stop on call 2 answers the
  // third one. -1 matches no call.
  return static_cast<int>(g_recorded.size()) - 1 == g_stop_on_call ? g_stop_value : 0;
}

std::vector<ProgressCall>& Recorded() { return g_recorded; }

void StopProgressOnCall(int stop_on_call, int stop_value) {
  g_stop_on_call = stop_on_call;
  g_stop_value = stop_value;
}


void PictureTest::SetUp() {
  ResetStandIn();
  Recorded().clear();
  StopProgressOnCall(-1);
  ASSERT_EQ(stand_in::LiveBlockCount(), 0u) << "a block was left live before this test";
  PutBankToZero();
  // A failed ASSERT inside PutBankToZero only leaves that helper, so the bank is read back here
  // before the test may start.
  ASSERT_EQ(StoredBank(), 0);
}

void PictureTest::TearDown() {
  platform::stand_in::FailAllocation(-1);
  // Freed before the counts below, so a block still live there is one that no CallGetPicture
  // result handed over.
  for (LocalHandle block : taken_) platform::FreeBlock(block);
  taken_.clear();
  EXPECT_EQ(stand_in::OpenFileCount(), 0u);
  EXPECT_EQ(stand_in::LiveBlockCount(), 0u) << "a block was neither handed over nor freed";
  ResetStandIn();
}

void PictureTest::PutBankToZero() {
  TempDataSet palette_set;
  palette_set.Write(kPaletteFile, CountingPalette());
  platform::File file;
  ColourTable table;
  HoldKeys({platform::kKeyOne});
  const bool loaded = LoadColourTable(file, palette_set.WindowsPath(kDspFolder), table);
  // Released before the assertion, which returns on failure and would otherwise leave the key held
  // for later calls.
  HoldKeys({});
  ASSERT_TRUE(loaded);
}

void PictureTest::PutBankToOne() {
  PutBankToZero();
  TempDataSet palette_set;
  palette_set.Write(kPaletteFile, CountingPalette());
  platform::File file;
  ColourTable table;
  HoldKeys({platform::kKeyTwo});
  const bool loaded = LoadColourTable(file, palette_set.WindowsPath(kDspFolder), table);
  HoldKeys({});
  ASSERT_TRUE(loaded);
}

// Recognises the bank by its colours, since the counting palette gives the two banks different
// tables. Returns -1 when the palette does not load and -2 when the table matches neither bank. No
// key is held afterwards.
int PictureTest::StoredBank() {
  TempDataSet palette_set;
  const std::string palette = CountingPalette();
  palette_set.Write(kPaletteFile, palette);
  platform::File file;
  ColourTable table;
  HoldKeys({});
  if (!LoadColourTable(file, palette_set.WindowsPath(kDspFolder), table)) return -1;
  const std::vector<std::uint8_t> bytes = ColourTableBytes(table);
  if (bytes == ExpectedColourTable(palette, 0)) return 0;
  if (bytes == ExpectedColourTable(palette, 1)) return 1;
  return -2;
}

void PictureTest::HoldKeys(std::initializer_list<int> keys) {
  // Releasing first makes each call replace the earlier set of keys instead of adding to it.
  stand_in::ReleaseAllKeys();
  for (int key : keys) stand_in::SetKeyHeld(key, true);
}

void PictureTest::WriteDataSet(std::int32_t width_cells, std::int32_t height_cells,
                               const std::string& dsp) const {
  data_.Write(kPaletteFile, CountingPalette());
  WriteList("PIC," + std::to_string(width_cells) + "," + std::to_string(height_cells) + "\r\n");
  data_.Write(kDspFile, dsp);
}

PictureCall PictureTest::CallGetPicture(const CallOptions& options) {
  return CallGetPicture(DspPath(), options);
}

PictureCall PictureTest::CallGetPicture(const std::string& path, const CallOptions& options) {
  PictureCall call;
  // If an exception escapes, the result keeps its initial -100, and the handles are still examined
  // below.
  EXPECT_NO_THROW(call.result =
                      GetPicture(path.c_str(), options.len, options.flag, &call.info, &call.bits,
                                 options.with_callback ? RecordProgress : nullptr, options.data));
  EXPECT_EQ(stand_in::OpenFileCount(), 0u) << "a file is left open after GetPicture";
  for (LocalHandle block : {call.info, call.bits}) {
    stand_in::BlockState state{};
    if (!stand_in::InspectBlock(block, state)) continue;
    EXPECT_EQ(state.lock_count, 0) << "a block is left locked after GetPicture";
    // A handle value can come back after its block was freed. Listing it once keeps TearDown from
    // freeing it twice and StrayBlockCount from counting it twice.
    if (std::find(taken_.begin(), taken_.end(), block) == taken_.end()) taken_.push_back(block);
  }
  return call;
}

std::size_t PictureTest::StrayBlockCount() const {
  std::size_t with_host = 0;
  stand_in::BlockState state{};
  // Blocks that a test has already freed are no longer live and must not be subtracted.
  for (LocalHandle block : taken_) with_host += stand_in::InspectBlock(block, state) ? 1 : 0;
  return stand_in::LiveBlockCount() - with_host;
}

void PictureTest::ExpectBlocksWithHost(const PictureCall& call, std::int32_t width_cells,
                                       std::int32_t height_cells) const {
  stand_in::BlockState info{}, bits{};
  // The sizes below mean something only for live blocks, so a dead handle ends the check here.
  ASSERT_TRUE(stand_in::InspectBlock(call.info, info)) << "the header block is not live";
  ASSERT_TRUE(stand_in::InspectBlock(call.bits, bits)) << "the pixel block is not live";
  EXPECT_EQ(info.bytes, kHeaderBlockSize);
  EXPECT_EQ(bits.bytes, static_cast<std::size_t>(kBytesPerCell * width_cells * height_cells));
  EXPECT_EQ(info.lock_count, 0);
  EXPECT_EQ(bits.lock_count, 0);
}
