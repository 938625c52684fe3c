// Fuzz target for the UTF-16 twins of the exports: IsSupportedW,
// GetPictureInfoW, GetPictureW, GetPluginInfoW and GetPreviewW, each held
// against its ANSI twin.
//
// Input, in order:
//   options    one byte, the bits below
//   info       GetPluginInfoW's number (high four bits, from -2) and its
//              buffer's length in units (low four bits, from kBufferLengths)
//   count      one byte: the file name's length in units
//   file name  `count` units: two bytes each (little-endian) with kRawUnits,
//              else one byte each, an index into kUnits
//   content    the rest: the pattern list
//
// The path is the data set's folder DSP, a backslash and the file name, up to
// its first NUL; the data set also holds DSP\FOO.DSP, one cell, and blocks of
// more than 1 MiB are refused. The ANSI twin is asked about the same path in
// the code page, each unit as the stand-in spells it. When the base name
// (between the last backslash and the last dot) is spelled whole, every
// answer, the record and the blocks must equal the ANSI twin's; a unit
// elsewhere that has no form (in the folder, which ".." may take away again,
// or in the extension) is spelled "Q" there, a name no file of the data set
// has. When the base name has no form, the W twins must answer as for a name
// in no line: IsSupportedW 0 and the picture exports 3, or 6 when the palette
// or the list is missing; the ANSI twin, asked with the base name "\n", which
// no line can hold, must agree.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/stand_in_controls.h"
#include "plugin/susie.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_data_set.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using korva_fuzz::FuzzDataSet;
using korva_fuzz::WriteOrRemove;

constexpr std::uint8_t kShiftJis = 0x01;
constexpr int kListPlaceShift = 1;  // two bits: where the pattern list lies
constexpr std::uint8_t kNoPalette = 0x08;
constexpr std::uint8_t kMemoryInput = 0xD0;  // all three bits: the box stays rare
constexpr std::uint8_t kRawUnits = 0x20;

enum ListPlace { kAtRoot, kInEtc, kNowhere, kAtRootAgain };

constexpr int kLowestInformationNumber = -2;
constexpr int kBufferLengths[16] = {-1, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 54, 55, 56, 100, 260};

constexpr char16_t kUnits[] = {
    u'F', u'O', u'o', u'.', u'D', u'S', u'P', u'p', u'\\', u'/', u',', u'1', u'A', u' ',
    0x00E9,  // é: Latin-1 only
    0x00FF, 0x0080, 0x0100,
    0xFF61, 0xFF71, 0xFF9F,  // half-width katakana: Shift-JIS only
    0xFF60, 0xFFA0,          // just outside them
    0x30A2,                  // katakana: in neither
    0xD83D, 0xDE00,          // a surrogate pair, in two units
    0xDC00, 0x0000,
};
constexpr std::size_t kUnitCount = sizeof kUnits / sizeof kUnits[0];

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kPaletteBytes = 64;
constexpr std::size_t kCellBytes = 128;
// Larger blocks are refused, as on a machine short of memory: a list may ask
// for 2 GiB, and both twins must then answer 5.
constexpr std::uint32_t kMostBlockBytes = 1 << 20;

// The stand-in's spelling of one unit in the code page: ASCII, and Latin-1
// in the single-byte code page or the half-width katakana in Shift-JIS.
bool SpellUnit(char16_t unit, bool shift_jis, char& byte) {
  if (unit < 0x80 || (!shift_jis && unit <= 0xFF)) {
    byte = static_cast<char>(unit);
    return true;
  }
  if (shift_jis && unit >= 0xFF61 && unit <= 0xFF9F) {
    byte = static_cast<char>(0xA1 + (unit - 0xFF61));
    return true;
  }
  return false;
}

std::string Spell(const std::u16string& text, bool shift_jis, bool& whole) {
  std::string spelled;
  whole = true;
  for (const char16_t unit : text) {
    char byte;
    if (!SpellUnit(unit, shift_jis, byte)) {
      whole = false;
      byte = 'Q';
    }
    spelled.push_back(byte);
  }
  return spelled;
}

// GetPluginInfoW: the same strings and the same rule as GetPluginInfo, in
// units: copied up to the buffer's length, the rest cleared, an unknown
// number an empty text, nothing outside the buffer written.
void CheckPluginInfo(int number, int length) {
  constexpr std::size_t kMargin = 16;
  constexpr char16_t kGuard = 0x5A5A;
  char16_t area[kMargin + 260 + kMargin];
  std::fill(std::begin(area), std::end(area), kGuard);
  char16_t* buffer = area + kMargin;
  const int result = GetPluginInfoW(number, buffer, length);

  char ansi[260];
  const int ansi_result = length > 0 ? GetPluginInfo(number, ansi, length) : 0;
  std::u16string expected;
  if (length > 0) {
    const bool known = number >= 0 && number < 4;
    const std::string text = known ? std::string(ansi, static_cast<std::size_t>(ansi_result)) : "";
    FUZZ_CHECK(result == ansi_result);
    FUZZ_CHECK(static_cast<int>(text.size()) == result);
    FUZZ_CHECK(result <= length);
    for (const char ch : text) expected.push_back(static_cast<char16_t>(ch));
    expected.resize(known ? static_cast<std::size_t>(length) : 1, u'\0');
  } else {
    FUZZ_CHECK(result == 0);
  }
  for (std::size_t i = 0; i < std::size(area); ++i) {
    const bool in_expected = i >= kMargin && i - kMargin < expected.size();
    FUZZ_CHECK(area[i] == (in_expected ? expected[i - kMargin] : kGuard));
  }
}

void CheckPreview(const std::u16string& path, std::uint32_t flag) {
  LocalHandle header = &header;
  LocalHandle pixels = &pixels;
  FUZZ_CHECK(GetPreviewW(path.c_str(), 0, flag, &header, &pixels, nullptr, 0) == kNotImplemented);
  FUZZ_CHECK(header == &header && pixels == &pixels);
}

struct Answers {
  int supported;
  int info_result;
  PictureInfo record;
  int picture_result;
  std::string header;  // the blocks' bytes, after result 0
  std::string pixels;
};

std::string TakeBlock(LocalHandle block) {
  using namespace platform::stand_in;
  BlockState state;
  FUZZ_CHECK(InspectBlock(block, state));
  FUZZ_CHECK(state.lock_count == 0);
  const std::string bytes(reinterpret_cast<const char*>(PeekBlock(block)), state.bytes);
  platform::FreeBlock(block);
  return bytes;
}

template <typename Char>
Answers Ask(const Char* path, std::uint32_t flag) {
  using namespace platform::stand_in;
  Answers answers{};
  if constexpr (sizeof(Char) == 1) {
    answers.supported = IsSupported(path, 0);
  } else {
    answers.supported = IsSupportedW(path, 0);
  }
  FUZZ_CHECK(OpenFileCount() == 0);
  std::memset(&answers.record, kUntouched, sizeof answers.record);
  LocalHandle header = nullptr;
  LocalHandle pixels = nullptr;
  if constexpr (sizeof(Char) == 1) {
    answers.info_result = GetPictureInfo(path, 0, flag, &answers.record);
    FUZZ_CHECK(OpenFileCount() == 0);
    answers.picture_result = GetPicture(path, 0, flag, &header, &pixels, nullptr, 0);
  } else {
    answers.info_result = GetPictureInfoW(path, 0, flag, &answers.record);
    FUZZ_CHECK(OpenFileCount() == 0);
    answers.picture_result = GetPictureW(path, 0, flag, &header, &pixels, nullptr, 0);
  }
  FUZZ_CHECK(OpenFileCount() == 0);
  if (answers.picture_result == kSuccess) {
    answers.header = TakeBlock(header);
    answers.pixels = TakeBlock(pixels);
  }
  FUZZ_CHECK(LiveBlockCount() == 0);
  return answers;
}

bool SameRecord(const PictureInfo& a, const PictureInfo& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::stand_in;
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const std::uint8_t info = input.TakeByte();
  const std::size_t count = input.TakeByte();
  std::u16string name;
  for (std::size_t i = 0; i < count; ++i) {
    if ((options & kRawUnits) != 0) {
      const std::uint8_t low = input.TakeByte();
      name.push_back(static_cast<char16_t>(low | input.TakeByte() << 8));
    } else {
      name.push_back(kUnits[input.TakeByte() % kUnitCount]);
    }
  }
  const std::string content = input.TakeRest();

  const bool shift_jis = (options & kShiftJis) != 0;
  const auto place = static_cast<ListPlace>((options >> kListPlaceShift) & 3);
  const bool palette_present = (options & kNoPalette) == 0;
  const std::uint32_t flag = (options & kMemoryInput) == kMemoryInput ? kMemoryInputBit : 0;

  CheckPluginInfo(kLowestInformationNumber + (info >> 4), kBufferLengths[info & 0x0F]);

  const TempDataSet& data_set = FuzzDataSet();
  static const bool dsp_file_written = [&] {
    data_set.Write("DSP/FOO.DSP", std::string(kCellBytes, '\x4B'));
    return true;
  }();
  static_cast<void>(dsp_file_written);
  SelectCodePage(shift_jis ? CodePage::kShiftJis : CodePage::kSingleByte);
  LimitBlockBytes(kMostBlockBytes);
  WriteOrRemove("Object/CHAR.PAL", palette_present, std::string(kPaletteBytes, '\x10'));
  WriteOrRemove("DSP.LST", place == kAtRoot || place == kAtRootAgain, content);
  WriteOrRemove("ETC/DSP.LST", place == kInEtc, content);

  std::u16string path;
  for (const char ch : data_set.WindowsPath("DSP")) {
    FUZZ_CHECK(static_cast<unsigned char>(ch) < 0x80);  // the temporary folder's name is ASCII
    path.push_back(static_cast<char16_t>(ch));
  }
  path += u'\\';
  path += name;
  path.resize(std::char_traits<char16_t>::length(path.c_str()));  // the host's text ends at a NUL

  CheckPreview(path, flag);

  // The path's parts as the W twins split it: at the last backslash, then
  // the file name at its last dot.
  const std::size_t separator = path.rfind(u'\\');
  const std::u16string folder = path.substr(0, separator + 1);
  const std::u16string file_name = path.substr(separator + 1);
  const std::size_t dot = file_name.rfind(u'.');
  const std::u16string base = file_name.substr(0, dot);
  const std::u16string extension = dot == std::u16string::npos ? u"" : file_name.substr(dot);
  bool folder_whole;
  bool base_whole;
  bool extension_whole;
  const std::string ansi_folder = Spell(folder, shift_jis, folder_whole);
  const std::string ansi_base = Spell(base, shift_jis, base_whole);
  const std::string ansi_extension = Spell(extension, shift_jis, extension_whole);

  ForgetShownMessages();
  const Answers wide = Ask(path.c_str(), flag);
  const Answers ansi = Ask((ansi_folder + (base_whole ? ansi_base : "\n") + ansi_extension).c_str(), flag);
  // Each picture export asked about an image in memory shows its box, twice.
  FUZZ_CHECK(ShownMessages().size() == (flag != 0 ? 4u : 0u));

  FUZZ_CHECK(wide.supported == ansi.supported);
  FUZZ_CHECK(wide.info_result == ansi.info_result);
  FUZZ_CHECK(SameRecord(wide.record, ansi.record));
  FUZZ_CHECK(wide.picture_result == ansi.picture_result);
  FUZZ_CHECK(wide.header == ansi.header && wide.pixels == ansi.pixels);
  if (wide.info_result != kSuccess) {
    PictureInfo untouched;
    std::memset(&untouched, kUntouched, sizeof untouched);
    FUZZ_CHECK(SameRecord(wide.record, untouched));
  }
  if (!base_whole) {
    // A name the code page cannot spell is in no line.
    FUZZ_CHECK(wide.supported == 0);
    const int missing_or_not_listed = flag != 0 ? kUnknownFormat : kFileReadError;
    FUZZ_CHECK(wide.info_result == kBrokenData || wide.info_result == missing_or_not_listed);
    FUZZ_CHECK(wide.picture_result == kBrokenData || wide.picture_result == kFileReadError);
    if (flag == 0 && palette_present && place != kNowhere &&
        name.find(u'\\') == std::u16string::npos) {
      FUZZ_CHECK(wide.info_result == kBrokenData && wide.picture_result == kBrokenData);
    }
  }
  return 0;
}
