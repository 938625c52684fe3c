// Fuzz target for the data-set lookup and the exports around it:
// IsSupported and GetPictureInfo given a DSP file's name and the content of
// its pattern list, GetPluginInfo and GetPreview.
//
// Input, in order:
//   options      one byte, the bits below
//   flag         GetPictureInfo's flag; bit 0 (an image in memory) is kept
//                only with kMemoryInput, so that the box stays rare
//   budget       only with kFailReads: a read error strikes once 3 x budget
//                bytes have been read, in each of the two lookups
//   info         GetPluginInfo's number (high four bits, from -2) and its
//                buffer's length (low four bits, from kBufferLengths)
//   reads        bit 7 clear: the most bytes a raw read gives (0: as many
//                as asked), so that lines, CR LF pairs and double-byte
//                characters run across the edges of reads. Bit 7 set: the
//                list begins with more of its first byte, a first line longer
//                than the 64 KiB read buffer, so many more that the list's
//                own byte number (the low six bits) is the first of a 64 KiB
//                read; bit 6 makes every read 1024 bytes, that byte still the
//                first of one
//   file name    up to the first line feed
//   content      the rest: the list
//
// Every input must give IsSupported 0 or 1 and GetPictureInfo 0, 2, 3 or 6,
// leave the record untouched unless the result is 0, and leave no file open.
// Without failing reads, a walk over many files (plugin/list_walk.h) told
// of the file and of the names that begin the list's first four lines must
// give each of them the exports' answers.
// For a name without a backslash both answers are also compared with a plain
// model of the lookup, in either code page (the model walks Shift-JIS by
// asking the platform about each character); GetPluginInfo always is. With
// kNoFolder the name alone is the path: its folder is empty, and the
// companions are looked for at the root of the file system.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "korva_version.h"
#include "platform/file.h"

#include "platform/posix/stand_in_controls.h"
#include "plugin/data_set.h"
#include "plugin/list_walk.h"
#include "plugin/susie.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_data_set.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/models.h"
#include "tests/support/plain_walk.h"

namespace {

using korva_fuzz::FuzzDataSet;
using korva_fuzz::ModelNumber;
using korva_fuzz::WriteOrRemove;

constexpr std::uint8_t kShiftJis = 0x01;
constexpr int kListPlaceShift = 1;  // two bits: where the pattern list lies
constexpr std::uint8_t kNoPalette = 0x08;
constexpr std::uint8_t kEmptyPalette = 0x10;
constexpr std::uint8_t kFailReads = 0x20;
constexpr std::uint8_t kMemoryInput = 0x40;
constexpr std::uint8_t kNoFolder = 0x80;

constexpr std::int64_t kReadBudgetStep = 3;
constexpr std::uint8_t kReadSizeBits = 0x7F;
constexpr std::uint8_t kLongFirstLine = 0x80;
constexpr std::uint8_t kKibibyteReads = 0x40;
constexpr std::uint8_t kEdgeBits = 0x3F;
constexpr std::size_t kReadBufferBytes = 64 * 1024;  // what the plug-in reads at once
constexpr std::size_t kLongLineReads = 1024;         // few enough reads through a long line
constexpr int kLowestInformationNumber = -2;
constexpr int kBufferLengths[16] = {-1, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 54, 55, 56, 100, 260};

enum ListPlace { kAtRoot, kInEtc, kAtRootWithDecoyInEtc, kNowhere };

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kPaletteBytes = 64;

struct Answers {
  int supported;
  int info_result;
  std::int32_t width = 0;   // cells, when info_result is 0
  std::int32_t height = 0;
};

// --- A plain model of the lookup ----------------------------------------------
// Characters as the platform answers for each (plain_walk.h): in Shift-JIS a
// lead byte and the byte after it are one.

using plain_walk::PlainContains;
using plain_walk::PlainLength;

// PlainUpperCase with the platform's answer for each character asked once
// per code page and kept: asked afresh for every character of a first line
// made long, it took half of each run. A double-byte form of 0 is one the
// mapping refuses (a form's first byte is a lead byte, never 0).
struct UpperCaseForms {
  unsigned char single_byte[256];
  std::uint16_t double_byte[256 * 256];
};

UpperCaseForms AskUpperCaseForms() {
  UpperCaseForms forms{};
  for (int byte = 0; byte < 256; ++byte) {
    unsigned char character = static_cast<unsigned char>(byte);
    platform::UpperCaseCharacter(&character, 1);
    forms.single_byte[byte] = character;
  }
  for (int lead = 0; lead < 256; ++lead) {
    if (!platform::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0; trail < 256; ++trail) {
      unsigned char character[2] = {static_cast<unsigned char>(lead),
                                    static_cast<unsigned char>(trail)};
      if (platform::UpperCaseCharacter(character, 2)) {
        forms.double_byte[lead << 8 | trail] =
            static_cast<std::uint16_t>(character[0] << 8 | character[1]);
      }
    }
  }
  return forms;
}

// The forms of both code pages; asking selects each in turn, so this is
// called before an input selects its own.
const UpperCaseForms& FormsOf(platform::stand_in::CodePage code_page) {
  using platform::stand_in::CodePage;
  static const auto ask = [](CodePage page) {
    platform::stand_in::SelectCodePage(page);
    return AskUpperCaseForms();
  };
  static const UpperCaseForms single_byte_forms = ask(CodePage::kSingleByte);
  static const UpperCaseForms shift_jis_forms = ask(CodePage::kShiftJis);
  return code_page == CodePage::kShiftJis ? shift_jis_forms : single_byte_forms;
}

// In the code page selected now.
std::string PlainUpperCase(std::string text) {
  using platform::stand_in::CodePage;
  const UpperCaseForms& forms =
      FormsOf(platform::IsLeadByte(0x81) ? CodePage::kShiftJis : CodePage::kSingleByte);
  for (std::size_t at = 0; at < text.size();) {
    auto* character = reinterpret_cast<unsigned char*>(&text[at]);
    if (platform::IsLeadByte(character[0])) {
      if (at + 1 == text.size()) break;
      const std::uint16_t form = forms.double_byte[character[0] << 8 | character[1]];
      if (form == 0) break;
      character[0] = static_cast<unsigned char>(form >> 8);
      character[1] = static_cast<unsigned char>(form);
      at += 2;
    } else {
      character[0] = forms.single_byte[character[0]];
      at += 1;
    }
  }
  return text;
}

// Where the character `ch` stands first from `from` on, or last; npos when
// nowhere.
std::size_t ModelFind(const std::string& text, char ch, std::size_t from = 0) {
  for (std::size_t at = from; at < text.size(); at += PlainLength(text, at)) {
    if (text[at] == ch && PlainLength(text, at) == 1) return at;
  }
  return std::string::npos;
}
std::size_t ModelFindLast(const std::string& text, char ch) {
  std::size_t last = std::string::npos;
  for (std::size_t at = 0; at < text.size(); at += PlainLength(text, at)) {
    if (text[at] == ch && PlainLength(text, at) == 1) last = at;
  }
  return last;
}

// The file name's base name (all of it when it has no dot), upper-cased,
// and a comma.
std::string ModelListKey(const std::string& file_name) {
  const std::size_t dot = ModelFindLast(file_name, '.');
  return PlainUpperCase(dot == std::string::npos ? file_name : file_name.substr(0, dot)) + ",";
}

// The lines as the list is read: 0x1A ends the content, then its lines'
// texts (models.h), upper-cased.
std::vector<std::string> ModelLines(const std::string& content) {
  std::vector<std::string> lines =
      korva_fuzz::ModelLineTexts(content.substr(0, content.find('\x1A')));
  for (std::string& line : lines) line = PlainUpperCase(line);
  return lines;
}

Answers ModelLookUp(const std::string& file_name, bool palette_present, ListPlace place,
                    const std::string& content) {
  if (!palette_present || place == kNowhere) return {0, kFileReadError};
  const std::string key = ModelListKey(file_name);
  const std::vector<std::string> lines = ModelLines(content);

  Answers answers{0, kBrokenData};
  for (const std::string& line : lines) {
    if (PlainContains(line, key)) {
      answers.supported = 1;
      break;
    }
  }
  for (const std::string& line : lines) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::size_t width_at = ModelFind(line, ',') + 1;  // 0 without a comma
    const std::size_t second_comma = ModelFind(line, ',', width_at);
    const std::size_t height_at = second_comma == std::string::npos ? width_at : second_comma + 1;
    const std::int32_t width = ModelNumber(line, width_at);
    const std::int32_t height = ModelNumber(line, height_at);
    if (width > 0 && height > 0 && width <= kMostCellsAcross && height <= kMostCellsAcross) {
      answers = {answers.supported, kSuccess, width, height};
    }
    break;
  }
  return answers;
}

// --- GetPluginInfo and GetPreview ------------------------------------------------

// The information strings by number, as the plug-in's documentation gives them.
constexpr const char* kModelInformation[] = {
    "00IN",
    "korvaDSP SUSIE plug-in " KORVA_PRODUCT_VERSION " (c) the korvaDSP developers",
    "*.DSP",
    "KORVA DSP",
};

// The text is copied up to the buffer's length, the rest of the buffer
// cleared; an unknown number gives an empty text; no byte outside the buffer
// is written.
void CheckPluginInfo(int number, int length) {
  constexpr std::size_t kMargin = 16;
  constexpr char kGuard = '\x5A';
  char area[kMargin + 260 + kMargin];
  std::memset(area, kGuard, sizeof area);
  char* buffer = area + kMargin;
  const int result = GetPluginInfo(number, buffer, length);

  std::string expected;  // what the buffer must hold from its start
  if (length > 0) {
    if (number >= 0 && number < static_cast<int>(std::size(kModelInformation))) {
      const std::string text = kModelInformation[number];
      expected = text.substr(0, static_cast<std::size_t>(length));
      expected.resize(static_cast<std::size_t>(length), '\0');
      FUZZ_CHECK(result == static_cast<int>(std::min<std::size_t>(text.size(), length)));
    } else {
      expected = std::string(1, '\0');
      FUZZ_CHECK(result == 0);
    }
  } else {
    FUZZ_CHECK(result == 0);
  }
  for (std::size_t i = 0; i < sizeof area; ++i) {
    const bool in_expected = i >= kMargin && i - kMargin < expected.size();
    FUZZ_CHECK(area[i] == (in_expected ? expected[i - kMargin] : kGuard));
  }
}

void CheckPreview(const std::string& path, std::uint32_t flag) {
  LocalHandle header = &header;
  LocalHandle pixels = &pixels;
  FUZZ_CHECK(GetPreview(path.c_str(), 0, flag, &header, &pixels, nullptr, 0) == kNotImplemented);
  FUZZ_CHECK(header == &header && pixels == &pixels);
}

// Whether anything answers at the root of the file system for an empty
// folder: then the model, which takes such a palette file as missing, is
// not asked.
bool RootHoldsAPaletteFile() {
  platform::File file;
  return file.Open(PaletteFilePath(""));
}

// --- The target ---------------------------------------------------------------

void CheckRecord(const PictureInfo& record, int result) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  if (result != kSuccess) {
    for (std::size_t i = 0; i < sizeof record; ++i) FUZZ_CHECK(bytes[i] == kUntouched);
    return;
  }
  FUZZ_CHECK(record.left == 0 && record.top == 0);
  FUZZ_CHECK(record.width > 0 && record.width % kCellPixels == 0);
  FUZZ_CHECK(record.height > 0 && record.height % kCellPixels == 0);
  FUZZ_CHECK(record.x_density == 0 && record.y_density == 0);
  FUZZ_CHECK(record.colorDepth == 4);
  FUZZ_CHECK(record.hInfo == nullptr);
}

// The file, and the names before the first comma of the list's first lines,
// as DSP files of the same folder.
std::vector<std::string> PathsForTheWalk(const std::string& path, const std::string& content) {
  constexpr std::size_t kMostNames = 4;
  constexpr std::size_t kLongestName = 64;
  std::vector<std::string> paths = {path};
  const std::size_t separator = ModelFindLast(path, '\\');
  const std::string folder = separator == std::string::npos ? "" : path.substr(0, separator + 1);
  std::size_t start = 0;
  for (std::size_t lines = 0; lines < kMostNames && start < content.size(); ++lines) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string name = content.substr(start, end - start);
    name = name.substr(0, name.find(','));
    name.resize(std::strlen(name.c_str()));
    // A name as long as a first line made long costs each lookup of it
    // dearly, and tells nothing more.
    if (name.size() <= kLongestName) paths.push_back(folder + name + ".DSP");
    start = end + 1;
  }
  return paths;
}

// Each path asked through one walk, as the exports answered it just before.
void CheckWalk(const std::vector<std::string>& paths, std::uint32_t flag) {
  ListWalk walk;
  for (const std::string& path : paths) walk.Expect(SplitDspPath(path));
  walk.SetListStamps("unchanged", "unchanged");
  for (const std::string& path : paths) {
    const int supported = IsSupported(path.c_str(), 0);
    FUZZ_CHECK(IsSupportedInWalk(walk, path.c_str()) == supported);
    PictureInfo record;
    PictureInfo walked;
    std::memset(&record, kUntouched, sizeof record);
    std::memset(&walked, kUntouched, sizeof walked);
    const int result = GetPictureInfo(path.c_str(), 0, flag, &record);
    FUZZ_CHECK(GetPictureInfoInWalk(walk, path.c_str(), flag, &walked) == result);
    FUZZ_CHECK(std::memcmp(&record, &walked, sizeof record) == 0);
    FUZZ_CHECK(platform::stand_in::OpenFileCount() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::stand_in;
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const bool memory_input = (options & kMemoryInput) != 0;
  std::uint32_t flag = input.TakeByte();
  if (!memory_input) flag &= ~kMemoryInputBit;
  const bool fail_reads = (options & kFailReads) != 0;
  const std::int64_t budget = fail_reads ? input.TakeByte() * kReadBudgetStep : -1;
  const std::uint8_t info = input.TakeByte();
  const std::uint8_t reads = input.TakeByte();
  std::string file_name = input.TakeUntil('\n');
  std::string content = input.TakeRest();
  const bool long_first_line = (reads & kLongFirstLine) != 0 && !content.empty();
  std::size_t read_size = reads & kReadSizeBits;
  if (long_first_line) {
    // The list's byte `edge` becomes the first of the third read.
    const std::size_t edge = reads & kEdgeBits;
    content.insert(0, 2 * kReadBufferBytes - edge, content[0]);
    read_size = (reads & kKibibyteReads) != 0 ? kLongLineReads : 0;
  }
  file_name.resize(std::strlen(file_name.c_str()));  // the host's text ends at a NUL

  const bool shift_jis = (options & kShiftJis) != 0;
  const auto place = static_cast<ListPlace>((options >> kListPlaceShift) & 3);
  const bool palette_present = (options & kNoPalette) == 0;
  const bool no_folder = (options & kNoFolder) != 0;

  CheckPluginInfo(kLowestInformationNumber + (info >> 4), kBufferLengths[info & 0x0F]);

  const TempDataSet& data_set = FuzzDataSet();
  static const bool root_holds_a_palette_file = RootHoldsAPaletteFile();
  FormsOf(CodePage::kShiftJis);  // asked before the input's code page is selected
  SelectCodePage(shift_jis ? CodePage::kShiftJis : CodePage::kSingleByte);
  WriteOrRemove("Object/CHAR.PAL", palette_present,
                std::string((options & kEmptyPalette) != 0 ? 0 : kPaletteBytes, '\x10'));
  WriteOrRemove("DSP.LST", place == kAtRoot || place == kAtRootWithDecoyInEtc, content);
  // Lists the name at once: read in place of the list at the root, it would
  // change both answers.
  const std::string decoy = ModelListKey(file_name) + "1,1\n";
  WriteOrRemove("ETC/DSP.LST", place == kInEtc || place == kAtRootWithDecoyInEtc,
                place == kInEtc ? content : decoy);

  const std::string path = no_folder ? file_name : data_set.WindowsPath("DSP") + "\\" + file_name;
  CheckPreview(path, flag);

  // Reads of a few bytes through a first line this long would make the
  // many calls of the walk's check slow: it reads that list as it comes.
  if (!long_first_line) LimitReadSize(read_size);
  if (!fail_reads) CheckWalk(PathsForTheWalk(path, content), flag & ~kMemoryInputBit);
  LimitReadSize(read_size);
  FailReadsAfter(budget);
  const int supported = IsSupported(path.c_str(), options * 0x01010101u);
  FUZZ_CHECK(supported == 0 || supported == 1);
  FUZZ_CHECK(OpenFileCount() == 0);

  ForgetShownMessages();
  FailReadsAfter(budget);
  PictureInfo record;
  std::memset(&record, kUntouched, sizeof record);
  const int info_result = GetPictureInfo(path.c_str(), static_cast<std::int32_t>(size), flag, &record);
  FailReadsAfter(-1);
  LimitReadSize(0);
  FUZZ_CHECK(info_result == kSuccess || info_result == kBrokenData ||
             info_result == kFileReadError || info_result == kUnknownFormat);
  FUZZ_CHECK(OpenFileCount() == 0);
  CheckRecord(record, info_result);

  // An image in memory: the box, 2, and nothing else.
  const bool in_memory = (flag & kMemoryInputBit) != 0;
  FUZZ_CHECK(ShownMessages().size() == (in_memory ? 1u : 0u));
  FUZZ_CHECK((info_result == kUnknownFormat) == in_memory);

  // A line that begins with the list key contains it; a companion that is
  // missing for one export is missing for the other. A read error may end
  // either lookup early, with its fallback answer.
  if (!fail_reads && !in_memory) {
    if (info_result == kSuccess) FUZZ_CHECK(supported == 1);
    if (info_result == kFileReadError) FUZZ_CHECK(supported == 0);
    if (supported == 1) FUZZ_CHECK(info_result != kFileReadError);
  }

  if (ModelFind(file_name, '\\') == std::string::npos &&
      !(no_folder && root_holds_a_palette_file)) {
    const Answers expected =
        ModelLookUp(file_name, palette_present && !no_folder, place, content);
    FUZZ_CHECK(supported == expected.supported || (fail_reads && supported == 0));
    if (!in_memory) {
      FUZZ_CHECK(info_result == expected.info_result ||
                 (fail_reads && info_result == kFileReadError));
    }
    if (info_result == kSuccess) {
      FUZZ_CHECK(record.width == expected.width * kCellPixels);
      FUZZ_CHECK(record.height == expected.height * kCellPixels);
    }
  }
  return 0;
}
