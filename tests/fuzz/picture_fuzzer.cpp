// Fuzz target for GetPicture: the palette file, the pattern list's entry,
// the DSP file's bytes, the keys held, the progress callback and injected
// failures of the stand-in all come from the input.
//
// Input, in order:
//   options       one byte, the bits below
//   width         one byte: its low three bits pick the width in cells from
//                 kCellCounts, its high bits the way the number is written
//   height        the same for the height
//   stop_at       the progress call (counted from 0) that asks to stop
//   failure       which failure to inject, when kInjectFailure is set
//   extent        the bits below: sizes from kLargeCounts in place of the
//                 width's and height's, an image in memory, Shift-JIS
//   palette       a length byte (taken modulo 81), then that many bytes of CHAR.PAL
//   lines         a length byte, then that many bytes put before the entry in
//                 DSP.LST; their commas become semicolons, so none of those
//                 lines can be the entry and name a size the input did not pick
//   dsp           the rest: the DSP file
//
// The sizes are picked from short tables. Blocks of more than kMostBlockBytes
// fail to allocate, as on a machine short of memory, so that the large sizes
// reach the allocation (and, beyond 2 GiB, the size guard before it) without
// taking the memory. Every result is checked against what the input must
// give, and the blocks against the bitmap the DSP bytes make.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "plugin/susie.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_data_set.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using korva_fuzz::FuzzDataSet;
using korva_fuzz::WriteOrRemove;
namespace stand_in = platform::stand_in;

// options
constexpr std::uint8_t kKeyOneHeld = 0x01;
constexpr std::uint8_t kKeyTwoHeld = 0x02;
constexpr std::uint8_t kListInEtc = 0x04;
constexpr std::uint8_t kNoPalette = 0x08;
constexpr std::uint8_t kNoDspFile = 0x10;
constexpr std::uint8_t kNoList = 0x20;
constexpr std::uint8_t kInjectFailure = 0x40;
constexpr std::uint8_t kNoCallback = 0x80;

// width and height bytes
constexpr std::int32_t kCellCounts[8] = {1, 2, 3, 4, 5, 8, 0, -1};
constexpr std::uint8_t kLeadingBlank = 0x08;
constexpr std::uint8_t kPlusSign = 0x10;
constexpr std::uint8_t kLeadingZero = 0x20;
constexpr std::uint8_t kTrailingJunk = 0x40;
constexpr std::uint8_t kLowerCaseName = 0x80;   // width byte
constexpr std::uint8_t kSecondEntryLine = 0x80;  // height byte: a later line, never read

// extent byte
constexpr std::uint8_t kLargeWidthMask = 0x07;  // index into kLargeCounts; 0: none
constexpr int kLargeHeightShift = 3;
constexpr std::uint8_t kInMemory = 0x40;
constexpr std::uint8_t kShiftJisFolder = 0x80;  // code page 932, the DSP folder named 0x95 0x5C
constexpr std::int32_t kLargeCounts[8] = {0, 9, 64, 4097, 16777215, 16777216, 134217727, 134217728};
constexpr std::uint32_t kMostBlockBytes = 1 << 20;
constexpr std::int64_t kLargestBlockBytes = 0x7FFFFFFF;
constexpr std::int64_t kMostCells = 0x7FFFFFFF / 16;  // a size in pixels must fit 32 signed bits

// failure byte: the kind in the top two bits
enum FailureKind { kHeaderAllocation, kPixelAllocation, kLocks, kReads };
constexpr std::int64_t kReadBudgetStep = 16;

constexpr std::size_t kLongestPalette = 80;
constexpr std::size_t kBankBytes = 32;
constexpr std::size_t kPaletteEntries = 16;

constexpr std::size_t kHeaderBlockBytes = 108;
constexpr std::size_t kColourTableOffset = 40;
constexpr std::int64_t kCellBytes = 128;

// The palette bank as the plug-in must hold it: 0 at load, switched by the
// bank rule in every call whose palette file opens.
std::uint8_t g_expected_bank = 0;

struct ProgressLog {
  std::int32_t denominator;
  std::int32_t stop_at;
  std::int32_t calls = 0;
};

int StopAtChosenCall(int nNum, int nDenom, HostData lData) {
  auto* log = reinterpret_cast<ProgressLog*>(lData);
  FUZZ_CHECK(nNum == log->calls);
  FUZZ_CHECK(nDenom == log->denominator);
  ++log->calls;
  return nNum == log->stop_at ? 1 : 0;
}

std::string WriteNumber(std::int32_t value, std::uint8_t style) {
  std::string text;
  if ((style & kLeadingBlank) != 0) text += " \t";
  if (value < 0) {
    text += '-';
  } else if ((style & kPlusSign) != 0) {
    text += '+';
  }
  if ((style & kLeadingZero) != 0) text += '0';
  text += std::to_string(value < 0 ? -value : value);
  if ((style & kTrailingJunk) != 0) text += "X ";
  return text;
}

void StoreLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Colour-table entry of a palette entry: big-endian word, green 15-11,
// red 10-6, blue 5-1, each shifted up by three.
void StoreColour(std::uint8_t* at, std::uint8_t first, std::uint8_t second) {
  const unsigned word = first * 256u + second;
  at[0] = static_cast<std::uint8_t>(((word >> 1) & 0x1F) << 3);
  at[1] = static_cast<std::uint8_t>(((word >> 11) & 0x1F) << 3);
  at[2] = static_cast<std::uint8_t>(((word >> 6) & 0x1F) << 3);
  at[3] = 0;
}

std::vector<std::uint8_t> ExpectedHeader(std::int32_t width, std::int32_t height,
                                         const std::string& palette, std::size_t bank_offset) {
  std::vector<std::uint8_t> header(kHeaderBlockBytes, 0);
  StoreLittleEndian(&header[0], 40, 4);
  StoreLittleEndian(&header[4], static_cast<std::uint32_t>(width * 16), 4);
  StoreLittleEndian(&header[8], static_cast<std::uint32_t>(height * 16), 4);
  StoreLittleEndian(&header[12], 1, 2);
  StoreLittleEndian(&header[14], 4, 2);
  StoreLittleEndian(&header[20], static_cast<std::uint32_t>(kCellBytes * width * height), 4);
  // A file that ends inside an entry leaves the second byte of the entry
  // before it; this plug-in starts that byte at 0.
  std::uint8_t second = 0;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const std::size_t at = bank_offset + 2 * i;
    const auto first = static_cast<std::uint8_t>(palette[at]);
    if (at + 1 < palette.size()) second = static_cast<std::uint8_t>(palette[at + 1]);
    StoreColour(&header[kColourTableOffset + 4 * i], first, second);
  }
  return header;
}

// File byte k is byte k mod 4 of row (k mod 64) / 4 of half (k mod 128) / 64
// of cell k / 128, cells row-major, the top row of the picture last in the
// block. Cells not read, and bytes past the file's end, stay 0.
void CheckPixels(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                 const std::string& dsp, std::int64_t cells_read) {
  const std::int64_t row_bytes = 8 * width;
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(kCellBytes * width * height), 0);
  const std::int64_t placed = std::min<std::int64_t>(dsp.size(), kCellBytes * cells_read);
  for (std::int64_t k = 0; k < placed; ++k) {
    const std::int64_t cell = k / kCellBytes;
    const std::int64_t half = (k % kCellBytes) / 64;
    const std::int64_t row = (k % 64) / 4;
    const std::int64_t y = 16 * (cell / width) + row;
    expected[(16 * height - 1 - y) * row_bytes + 8 * (cell % width) + 4 * half + k % 4] =
        static_cast<std::uint8_t>(dsp[k]);
  }
  FUZZ_CHECK(std::memcmp(pixels, expected.data(), expected.size()) == 0);
}

void CheckBlock(LocalHandle block, std::size_t bytes) {
  stand_in::BlockState state;
  FUZZ_CHECK(stand_in::InspectBlock(block, state));
  FUZZ_CHECK(state.bytes == bytes);
  FUZZ_CHECK(state.lock_count == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const std::uint8_t width_byte = input.TakeByte();
  const std::uint8_t height_byte = input.TakeByte();
  const std::uint8_t stop_at = input.TakeByte();
  const std::uint8_t failure = input.TakeByte();
  const std::uint8_t extent = input.TakeByte();
  const std::string palette = input.TakeBytes(input.TakeByte() % (kLongestPalette + 1));
  std::string lines = input.TakeBytes(input.TakeByte());
  const std::string dsp = input.TakeRest();

  const int large_width = extent & kLargeWidthMask;
  const int large_height = (extent >> kLargeHeightShift) & kLargeWidthMask;
  const std::int32_t width = large_width != 0 ? kLargeCounts[large_width] : kCellCounts[width_byte & 7];
  const std::int32_t height =
      large_height != 0 ? kLargeCounts[large_height] : kCellCounts[height_byte & 7];
  const bool in_memory = (extent & kInMemory) != 0;
  const bool shift_jis = (extent & kShiftJisFolder) != 0;
  for (char& byte : lines) {
    if (byte == ',') byte = ';';
  }
  std::string list = lines + "\n" + ((width_byte & kLowerCaseName) != 0 ? "pic," : "PIC,") +
                     WriteNumber(width, width_byte) + "," + WriteNumber(height, height_byte) +
                     "\n";
  if ((height_byte & kSecondEntryLine) != 0) list += "PIC,1,1\n";

  const TempDataSet& data_set = FuzzDataSet();
  stand_in::SelectCodePage(shift_jis ? stand_in::CodePage::kShiftJis
                                      : stand_in::CodePage::kSingleByte);
  stand_in::LimitBlockBytes(kMostBlockBytes);
  stand_in::ForgetAllocationsAsked();
  stand_in::ForgetShownMessages();
  const bool palette_present = (options & kNoPalette) == 0;
  const bool list_present = (options & kNoList) == 0;
  const bool dsp_present = (options & kNoDspFile) == 0;
  // In code page 932, 0x95 0x5C is one character: its second byte is no
  // backslash, and the folder's name is both bytes.
  const std::string sjis_dsp = "\x95\x5C/PIC.DSP";
  const std::string dsp_file = shift_jis ? sjis_dsp : "DSP/PIC.DSP";
  WriteOrRemove("Object/CHAR.PAL", palette_present, palette);
  WriteOrRemove("DSP.LST", list_present && (options & kListInEtc) == 0, list);
  WriteOrRemove("ETC/DSP.LST", list_present && (options & kListInEtc) != 0, list);
  WriteOrRemove("DSP/PIC.DSP", dsp_present && !shift_jis, dsp);
  WriteOrRemove(sjis_dsp, dsp_present && shift_jis, dsp);

  stand_in::SetKeyHeld(platform::kKeyOne, (options & kKeyOneHeld) != 0);
  stand_in::SetKeyHeld(platform::kKeyTwo, (options & kKeyTwoHeld) != 0);
  const bool injected = (options & kInjectFailure) != 0;
  const auto failure_kind = static_cast<FailureKind>(failure >> 6);
  if (injected) {
    switch (failure_kind) {
      case kHeaderAllocation: stand_in::FailAllocation(0); break;
      case kPixelAllocation: stand_in::FailAllocation(1); break;
      case kLocks: stand_in::FailLocks(true); break;
      case kReads: stand_in::FailReadsAfter((failure & 0x3F) * kReadBudgetStep); break;
    }
  }

  // What the input must give, stage by stage.
  int expected = kSuccess;
  std::size_t bank_offset = 0;
  const bool usable = width > 0 && height > 0;
  const bool fits = usable && width <= kMostCells && height <= kMostCells;
  const std::int64_t cells = usable ? std::int64_t{width} * height : 0;
  const std::int64_t pixel_bytes = kCellBytes * cells;
  bool allocates_pixels = false;  // the pixel block is asked for
  ProgressLog log{static_cast<std::int32_t>(cells - 1), stop_at};
  if (in_memory) {
    expected = kFileReadError;
  } else if (!palette_present) {
    expected = kFileReadError;
  } else {
    if (g_expected_bank == 0 && (options & kKeyTwoHeld) != 0) g_expected_bank = 1;
    else if (g_expected_bank == 1 && (options & kKeyOneHeld) != 0) g_expected_bank = 0;
    bank_offset = g_expected_bank * kBankBytes;
    if (palette.size() < bank_offset + 2 * kPaletteEntries - 1) {
      expected = kFileReadError;
    } else if (!list_present) {
      expected = kFileReadError;
    } else if (lines.find('\x1A') != std::string::npos || !fits) {
      expected = kBrokenData;
    } else if (!dsp_present) {
      expected = kFileReadError;
    } else if (injected && failure_kind == kHeaderAllocation) {
      expected = kMemoryError;
    } else if (pixel_bytes > kLargestBlockBytes) {
      expected = kMemoryError;  // never asked for
    } else {
      allocates_pixels = true;
      if ((injected && failure_kind == kPixelAllocation) || pixel_bytes > kMostBlockBytes) {
        expected = kMemoryError;
      } else if (injected && failure_kind == kLocks) {
        expected = kMemoryError;
      } else if ((options & kNoCallback) == 0 && stop_at < cells) {
        expected = kStopped;
      }
    }
  }

  LocalHandle header = &header;  // shows a handle that was never written
  LocalHandle pixels = &pixels;
  const ProgressCallback callback = (options & kNoCallback) != 0 ? nullptr : StopAtChosenCall;
  const std::string path = data_set.WindowsPath(dsp_file);
  const std::uint32_t flag = in_memory ? kMemoryInputBit : 0;
  const int result = GetPicture(path.c_str(), static_cast<std::int32_t>(size), flag, &header,
                                &pixels, callback, reinterpret_cast<HostData>(&log));

  stand_in::FailAllocation(-1);
  stand_in::FailLocks(false);
  stand_in::FailReadsAfter(-1);
  stand_in::LimitBlockBytes(0);

  FUZZ_CHECK(result == kSuccess || result == kStopped || result == kBrokenData ||
             result == kMemoryError || result == kFileReadError);
  FUZZ_CHECK(stand_in::OpenFileCount() == 0);
  // A read failure may strike at any stage; whatever it leaves must be a
  // result the input could have given had the files ended there.
  if (injected && failure_kind == kReads) {
    FUZZ_CHECK(result == expected || result == kFileReadError);
  } else {
    FUZZ_CHECK(result == expected);
  }

  // The box for an image in memory, and for nothing else.
  FUZZ_CHECK(stand_in::ShownMessages().size() == (in_memory ? 1u : 0u));
  if (in_memory) FUZZ_CHECK(header == &header && pixels == &pixels);

  // No block beyond the largest a block can be is ever asked for, and the
  // pixel block only once its size is known to fit.
  const stand_in::AllocationsAsked asked = stand_in::AllocationsAskedFor();
  FUZZ_CHECK(asked.largest_bytes <= kLargestBlockBytes);
  if (!(injected && failure_kind == kReads)) {
    FUZZ_CHECK(asked.count <= (allocates_pixels ? 2u : 1u));
  }
  if (pixel_bytes > kLargestBlockBytes) FUZZ_CHECK(asked.count <= 1);

  if (result != kSuccess && result != kStopped) {
    FUZZ_CHECK(stand_in::LiveBlockCount() == 0);
    FUZZ_CHECK(log.calls == 0 || result == kFileReadError);
    return 0;
  }

  FUZZ_CHECK(stand_in::LiveBlockCount() == 2);
  CheckBlock(header, kHeaderBlockBytes);
  CheckBlock(pixels, static_cast<std::size_t>(kCellBytes * cells));
  const std::vector<std::uint8_t> expected_header =
      ExpectedHeader(width, height, palette, bank_offset);
  FUZZ_CHECK(std::memcmp(stand_in::PeekBlock(header), expected_header.data(),
                         kHeaderBlockBytes) == 0);

  const std::int64_t cells_read = result == kStopped ? stop_at + 1 : cells;
  FUZZ_CHECK(callback == nullptr || log.calls == cells_read);
  CheckPixels(stand_in::PeekBlock(pixels), width, height, dsp, cells_read);

  // The blocks are the host's; this host is done with them.
  platform::FreeBlock(pixels);
  platform::FreeBlock(header);
  FUZZ_CHECK(stand_in::LiveBlockCount() == 0);
  return 0;
}
