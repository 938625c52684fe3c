// Where a DSP file's companions lie, and its line in the pattern list.
//
// A DSP file has no header. Its data set supplies everything else, found
// from the parent of the DSP file's folder, the data root:
//
//   <root>\Object\CHAR.PAL   the palette file (picture/palette.h)
//   <root>\DSP.LST           the pattern list, or, only when that does not
//   <root>\ETC\DSP.LST       open, this one
//
// Every companion path is the DSP file's folder followed by a fixed suffix;
// the "\.." step stays in the path and the platform resolves it on opening.
//
// The pattern list is text, one entry per line: NAME,WIDTH,HEIGHT, the DSP
// file's base name and its size in 16x16 cells. Names match whatever their
// case: the list key (the upper-cased base name and a comma) is compared
// with each upper-cased line. Lines that match nothing are passed over.
//
// A path may come in UTF-16 (the W exports). It is split in UTF-16 and its
// files opened by their UTF-16 paths, but the list is in the ANSI code page:
// the base name is converted to it exactly, and a name that has no exact
// form there is listed nowhere.
//
// Hosts may pass a file by its short (8.3) alias, CHARAC~1.DSP for
// CHARACTER01.DSP, while the list names files by their long names. So a base
// name that no line holds and that holds a "~", the mark of an alias, is
// looked up once more by the file's long name, asked of the platform. A name
// found as given is never resolved, and the companion files are always
// found from the path as given.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

class ListWalk;  // plugin/list_walk.h

struct DspPath {
  platform::FilePath file;    // the path as the host passed it
  platform::FilePath folder;  // the path before its last backslash
  std::string list_key;       // the upper-cased base name and ","; empty: listed nowhere
  bool may_be_alias = false;  // the base name holds a "~"
};

// Pictures whose width or height in pixels (16 per cell) does not fit in a
// signed 32-bit field are not offered to any host.
constexpr std::int32_t kCellPixels = 16;
constexpr std::int32_t kMostCellsAcross = INT32_MAX / kCellPixels;

struct PatternEntry {
  std::int32_t width = 0;   // cells
  std::int32_t height = 0;  // cells
  bool listed = false;      // a line begins with the list key

  bool IsUsable() const { return width > 0 && height > 0; }
  // Usable, and small enough that its size in pixels fits the host's fields.
  bool FitsInAPicture() const {
    return IsUsable() && width <= kMostCellsAcross && height <= kMostCellsAcross;
  }
};

DspPath SplitDspPath(const std::string& path);
// The same split in UTF-16; the list key is the base name in the ANSI code
// page, or empty when the code page cannot spell it exactly.
DspPath SplitDspPath(const std::u16string& path);

platform::FilePath PaletteFilePath(const platform::FilePath& folder);

// Whether the data root's palette file opens; it is closed again at once.
bool ProbePaletteFile(platform::File& file, const platform::FilePath& folder);

// The two places of the pattern list.
enum class PatternListPlace { kDataRoot, kEtc };

// Opens the pattern list at the data root, or, only when that open
// fails, in the root's folder ETC. False when it opens at neither; `place`
// tells which opened.
bool OpenPatternList(platform::File& list, const platform::FilePath& folder);
bool OpenPatternList(platform::File& list, const platform::FilePath& folder,
                     PatternListPlace& place);

// Whether some upper-cased line contains the list key anywhere. Used to
// decide whether a file is ours. Closes the list.
bool TestListing(platform::File& list, const std::string& list_key);

// The sizes from the first line that begins with the list key; 0 and 0 when
// no line does. Closes the list.
PatternEntry LookUpPatternEntry(platform::File& list, const std::string& list_key);

// The list key of the file's long name, for a path whose base name the list
// does not hold: empty unless that base name may be an alias and the
// platform knows the file by a long name with another key.
std::string ListKeyOfLongName(const DspPath& path);

// IsSupported's steps after the palette probe: opens the pattern list and
// runs the listing test with the list key, then, on a miss, with the key of
// the long name. False when the list opens at neither place. The exports
// read the list each time (no `walk`); a walk over many files answers from
// its one reading of the list instead (plugin/list_walk.h).
bool IsFileListed(platform::File& list, const DspPath& path, ListWalk* walk = nullptr);

// The same for the entry lookup of GetPictureInfo and GetPicture: the long
// name is looked up only when no line begins with the list key. False when
// the list opens at neither place.
bool FindPatternEntry(platform::File& list, const DspPath& path, PatternEntry& entry,
                      ListWalk* walk = nullptr);

// The rule of LookUpPatternEntry for one line's text, as the list reads it
// (without its line end): true with the sizes when the line begins with the
// list key. For tools that edit a list.
bool LookUpPatternEntryInLine(const std::string& line, const std::string& list_key,
                              PatternEntry& entry);
// The one list key that a line begins with, for a key that is an
// upper-cased name and a comma: the line's text (up to a NUL) upper-cased,
// up to and with its first comma; empty when it has no comma. For tools
// that index a list by the keys that find its lines.
std::string ListKeyOfLine(const std::string& line);
