/*
 * Builds the data that the lookup tests share and checks what the exports leave behind. Some
 * functions join a reader's pieces into lines, make palette bytes and expected records, and
 * compare a guarded record byte by byte. The LookupTest members write the data set under data_ and
 * pass its paths to the exports, so a lookup that is to succeed needs WriteDataSet or its own
 * files first. The wrappers also check that no exception came out and that no file stayed open.
 */
#include "tests/lookup/lookup_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// The filter goes only with the first piece of a line; the rest is read without it, as the start
// has already decided. A line whose input stops before `ends` is set is still kept.
// `longest_piece` is only ever raised, so the caller sets its starting value.
std::vector<std::string> JoinedLines(LineReader& reader, std::size_t most,
                                     const LineStartFilter* filter,
                                     std::size_t* longest_piece) {
  std::vector<std::string> lines;
  std::string_view piece;
  bool ends = false;
  while (lines.size() < most && (filter != nullptr ? reader.ReadLinePiece(piece, ends, *filter)
                                                   : reader.ReadLinePiece(piece, ends))) {
    std::string line(piece);
    if (longest_piece != nullptr) *longest_piece = std::max(*longest_piece, piece.size());
    while (!ends && reader.ReadLinePiece(piece, ends)) {
      line += piece;
      if (longest_piece != nullptr) *longest_piece = std::max(*longest_piece, piece.size());
    }
    lines.push_back(line);
  }
  return lines;
}

std::string SomePalette() {
  std::string bytes;
  // The values run from 0 to 189, so each of the 64 fits in one byte and no two are alike.
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i * 3));
  return bytes;
}

std::array<unsigned char, kRecordBytes> ExpectedRecord(std::int32_t width_pixels,
                                                       std::int32_t height_pixels) {
  std::array<unsigned char, kRecordBytes> bytes{};  // left, top, densities, hInfo: 0
  // Shifting puts the low byte first whatever the host's byte order: a width of 48 gives 30 00 00
  // 00 from offset 8.
  auto put_little_endian = [&](std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put_little_endian(8, static_cast<std::uint32_t>(width_pixels), 4);
  put_little_endian(12, static_cast<std::uint32_t>(height_pixels), 4);
  put_little_endian(20, 4, 2);  // colorDepth
  return bytes;
}

bool GuardedRecord::Untouched() const {
  return std::all_of(area_.begin(), area_.end(), [](unsigned char b) { return b == kGuard; });
}

bool GuardedRecord::Holds(const std::array<unsigned char, kRecordBytes>& expected) const {
  const auto record_begin = area_.begin() + kMargin;
  const auto record_end = record_begin + kRecordBytes;
  auto is_guard = [](unsigned char b) { return b == kGuard; };
  return std::all_of(area_.begin(), record_begin, is_guard) &&
         std::all_of(record_end, area_.end(), is_guard) &&
         std::equal(record_begin, record_end, expected.begin());
}

std::string GuardedRecord::Describe() const {
  std::string text;
  char hex[4];
  for (std::size_t i = 0; i < area_.size(); ++i) {
    if (i == kMargin || i == kMargin + kRecordBytes) text += "| ";
    std::snprintf(hex, sizeof hex, "%02X ", area_[i]);
    text += hex;
  }
  return text;
}


const char* CodePageName(platform::stand_in::CodePage code_page) {
  using platform::stand_in::CodePage;
  switch (code_page) {
    case CodePage::kShiftJis:
      return "Shift-JIS";
    case CodePage::kWestern:
      return "1252";
    case CodePage::kSingleByte:
      break;
  }
  return "single-byte";
}

std::string Printable(const std::string& bytes) {
  std::string text;
  char hex[5];
  for (unsigned char b : bytes) {
    // The backslash is escaped too, so an escape in the text cannot be mistaken for literal
    // characters: 0x95 0x5C prints as \x95\x5C.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text.push_back(static_cast<char>(b));
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
  }
  return text;
}

void LookupTest::WriteDataSet(const std::string& root_list) const {
  data_.Write(kPaletteFile, SomePalette());
  data_.Write(kRootList, root_list);
}

std::string LookupTest::DspFilePath(const std::string& name) const {
  return data_.WindowsPath(std::string(kDspFolder) + "/" + name);
}

int LookupTest::CallIsSupported(const std::string& path, std::uintptr_t dw) const {
  // This value stays in `result` if the export throws, because EXPECT_NO_THROW records the failure
  // and goes on.
  int result = -100;
  EXPECT_NO_THROW(result = IsSupported(path.c_str(), dw)) << Printable(path);
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u) << "after IsSupported(" << Printable(path) << ")";
  return result;
}

int LookupTest::CallGetPictureInfo(const std::string& path, PictureInfo* record,
                                   std::uint32_t flag, std::int32_t len) const {
  int result = -100;
  EXPECT_NO_THROW(result = GetPictureInfo(path.c_str(), len, flag, record)) << Printable(path);
  EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u)
      << "after GetPictureInfo(" << Printable(path) << ")";
  return result;
}
