#include "plugin/data_set.h"

#include "plugin/ansi_text.h"
#include "plugin/line_reader.h"
#include "plugin/list_walk.h"

namespace {

constexpr char kPathSeparator = '\\';
constexpr char kExtensionDot = '.';
constexpr char kFieldSeparator = ',';
constexpr char kAliasMark = '~';

constexpr const char* kPaletteSuffix = "\\..\\Object\\CHAR.PAL";
constexpr const char* kRootListSuffix = "\\..\\DSP.LST";
constexpr const char* kEtcListSuffix = "\\..\\ETC\\DSP.LST";

// The width and the height of a line that begins with the list key: the
// numbers after its first and its second comma. Without a second comma the
// height is read from the same text as the width.
bool FinishEntryLine(ansi_text::PrefixedLineReading& line, PatternEntry& entry) {
  entry.listed = ansi_text::FinishPrefixedLine(line, entry.width, entry.height);
  return entry.listed;
}

}  // namespace

DspPath SplitDspPath(const std::string& path) {
  const std::size_t separator = ansi_text::FindLastCharacter(path, kPathSeparator);
  DspPath split;
  split.file = path;
  std::string file_name;
  if (separator == ansi_text::kNotFound) {
    file_name = path;
  } else {
    split.folder = path.substr(0, separator);
    file_name = path.substr(separator + 1);
  }
  // The extension is never looked at. A name without a dot is all base name.
  const std::size_t dot = ansi_text::FindLastCharacter(file_name, kExtensionDot);
  std::string base_name = dot == ansi_text::kNotFound ? file_name : file_name.substr(0, dot);
  split.may_be_alias = ansi_text::FindFirstCharacter(base_name, kAliasMark) != ansi_text::kNotFound;
  ansi_text::UpperCaseText(base_name);
  split.list_key = base_name + kFieldSeparator;
  return split;
}

DspPath SplitDspPath(const std::u16string& path) {
  // A backslash or a dot is never part of a surrogate pair: the code units
  // can be searched as they stand.
  const std::size_t separator = path.rfind(char16_t{kPathSeparator});
  const bool has_folder = separator != std::u16string::npos;
  DspPath split;
  split.file = path;
  split.folder = has_folder ? path.substr(0, separator) : std::u16string();
  const std::u16string file_name = has_folder ? path.substr(separator + 1) : path;
  const std::size_t dot = file_name.rfind(char16_t{kExtensionDot});
  const std::u16string wide_base_name =
      dot == std::u16string::npos ? file_name : file_name.substr(0, dot);
  split.may_be_alias = wide_base_name.find(char16_t{kAliasMark}) != std::u16string::npos;
  std::string base_name;
  if (!platform::ConvertToAnsiExactly(wide_base_name, base_name)) return split;
  ansi_text::UpperCaseText(base_name);
  split.list_key = base_name + kFieldSeparator;
  return split;
}

platform::FilePath PaletteFilePath(const platform::FilePath& folder) {
  return folder + kPaletteSuffix;
}

bool ProbePaletteFile(platform::File& file, const platform::FilePath& folder) {
  const bool opened = file.Open(PaletteFilePath(folder));
  file.Close();
  return opened;
}

bool OpenPatternList(platform::File& list, const platform::FilePath& folder) {
  PatternListPlace place;
  return OpenPatternList(list, folder, place);
}

bool OpenPatternList(platform::File& list, const platform::FilePath& folder,
                     PatternListPlace& place) {
  place = PatternListPlace::kDataRoot;
  if (list.Open(folder + kRootListSuffix)) return true;
  place = PatternListPlace::kEtc;
  return list.Open(folder + kEtcListSuffix);
}

// Lines are looked at where the file holds them. A line longer than what
// the buffer holds of it is searched as it passes, and never held whole.
bool TestListing(platform::File& list, const std::string& list_key) {
  if (list_key.empty()) {  // a name the code page cannot spell is in no line
    list.Close();
    return false;
  }
  const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(list_key);
  ansi_text::SearchScratch scratch;
  LineReader reader(list);
  bool listed = false;
  while (!listed) {
    std::string_view lines;
    if (reader.ReadLines(lines)) {
      listed = ansi_text::UpperCasedLinesContain(lines, search, scratch);
      continue;
    }
    std::string_view piece;
    bool ends = false;
    if (!reader.ReadLinePiece(piece, ends)) break;
    ansi_text::StreamedLineSearch line;
    listed = ansi_text::SearchLinePiece(line, piece, search, scratch.forms);
    while (!listed && !ends && reader.ReadLinePiece(piece, ends)) {
      listed = ansi_text::SearchLinePiece(line, piece, search, scratch.forms);
    }
    if (!listed) listed = ansi_text::FinishLineSearch(line, search);
  }
  list.Close();
  return listed;
}

// A line that may begin with the list key is read only as far as its
// numbers need, a piece at a time; the rest of it is passed over.
PatternEntry LookUpPatternEntry(platform::File& list, const std::string& list_key) {
  if (list_key.empty()) {  // a name the code page cannot spell is in no line
    list.Close();
    return PatternEntry{};
  }
  // Most lines are told apart from the key by their first few bytes.
  const LineStartFilter filter = ansi_text::PrefixFilter(list_key);
  LineReader reader(list);
  ansi_text::DoubleByteForms forms;
  std::string_view piece;
  bool ends = false;
  PatternEntry entry;
  while (reader.ReadLinePiece(piece, ends, filter)) {
    ansi_text::PrefixedLineReading line(list_key);
    bool wants_more = ansi_text::ReadPrefixedLinePiece(line, piece, forms);
    while (wants_more && !ends && reader.ReadLinePiece(piece, ends)) {
      wants_more = ansi_text::ReadPrefixedLinePiece(line, piece, forms);
    }
    if (FinishEntryLine(line, entry)) break;
    if (!ends) reader.SkipRestOfLine();
  }
  list.Close();
  return entry;
}

std::string ListKeyOfLongName(const DspPath& path) {
  if (!path.may_be_alias) return std::string();
  platform::FilePath long_path;
  if (!platform::LookUpLongPath(path.file, long_path)) return std::string();
  const std::string long_key = long_path.is_utf16() ? SplitDspPath(long_path.utf16()).list_key
                                                    : SplitDspPath(long_path.ansi()).list_key;
  // The same key would only read the list again for the same answer.
  return long_key != path.list_key ? long_key : std::string();
}

namespace {

// The listing test and the entry lookup of the list just opened at `place`:
// read by the call itself, or answered by the walk's reading of that list.
bool TestListingAt(platform::File& list, PatternListPlace place, const std::string& list_key,
                   ListWalk* walk) {
  return walk != nullptr ? walk->Listed(list, place, list_key) : TestListing(list, list_key);
}

PatternEntry LookUpPatternEntryAt(platform::File& list, PatternListPlace place,
                                  const std::string& list_key, ListWalk* walk) {
  return walk != nullptr ? walk->EntryOf(list, place, list_key)
                         : LookUpPatternEntry(list, list_key);
}

}  // namespace

bool IsFileListed(platform::File& list, const DspPath& path, ListWalk* walk) {
  PatternListPlace place;
  if (!OpenPatternList(list, path.folder, place)) return false;
  if (TestListingAt(list, place, path.list_key, walk)) return true;
  const std::string long_key = ListKeyOfLongName(path);
  return !long_key.empty() && OpenPatternList(list, path.folder, place) &&
         TestListingAt(list, place, long_key, walk);
}

bool FindPatternEntry(platform::File& list, const DspPath& path, PatternEntry& entry,
                      ListWalk* walk) {
  PatternListPlace place;
  if (!OpenPatternList(list, path.folder, place)) return false;
  entry = LookUpPatternEntryAt(list, place, path.list_key, walk);
  if (entry.listed) return true;
  const std::string long_key = ListKeyOfLongName(path);
  if (long_key.empty()) return true;
  if (!OpenPatternList(list, path.folder, place)) return false;
  entry = LookUpPatternEntryAt(list, place, long_key, walk);
  return true;
}

std::string ListKeyOfLine(const std::string& line) {
  std::string upper = line.substr(0, line.find('\0'));
  ansi_text::UpperCaseText(upper);
  const std::size_t comma = ansi_text::FindFirstCharacter(upper, ',');
  return comma == ansi_text::kNotFound ? std::string() : upper.substr(0, comma + 1);
}

bool LookUpPatternEntryInLine(const std::string& line, const std::string& list_key,
                              PatternEntry& entry) {
  ansi_text::PrefixedLineReading reading(list_key);
  ansi_text::DoubleByteForms forms;
  ansi_text::ReadPrefixedLinePiece(reading, line, forms);
  return FinishEntryLine(reading, entry);
}
