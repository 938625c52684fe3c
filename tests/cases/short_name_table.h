// Pictures handed over by their short (8.3) names, as hosts do that pass
// every path through GetShortPathName first: one data set, one list, and a
// row per DSP file with what IsSupported, GetPictureInfo and GetPicture give
// for its short name. Natively the stand-in is told each row's alias; under
// Wine the file system makes its own. Names are in code page 932.
#pragma once

#include <cstdint>
#include <ostream>

namespace short_names {

// The pattern list of the data set, CR LF as written on Windows.
constexpr const char kList[] =
    "CHARACTER01,2,1\r\n"
    "HERO,1,1\r\n"
    "SIGN~1,1,2\r\n"
    "MY~SPRITE01,2,2\r\n"
    "character02,1,2\r\n"
    "\x83\x4C\x83\x83\x83\x89\x83\x4E\x83\x5E\x81\x5B"
    "01,3,1\r\n"                        // キャラクター01
    "\x95\x5C\x8E\x86\x82\xCC\x8A\x47"  // 表紙の絵: 表 ends in 0x5C
    ",1,3\r\n";

struct Row {
  const char* label;
  const char* long_name;  // the DSP file's base name on disk; ".DSP" follows
  // The short form the stand-in is told of, as NTFS would make it; null when
  // the long name is a short name already (it is its own alias).
  const char* native_alias;
  int supported;        // IsSupported
  int info_result;      // GetPictureInfo
  int picture_result;   // GetPicture
  std::int32_t width;   // pixels, when both picture exports give 0
  std::int32_t height;  // pixels
  int cells;            // progress calls of GetPicture
};

constexpr Row kRows[] = {
    {"LongName", "CHARACTER01", "CHARAC~1", 1, 0, 0, 32, 16, 2},
    {"ShortAlready", "HERO", nullptr, 1, 0, 0, 16, 16, 1},
    {"OwnTildeListedAsGiven", "SIGN~1", nullptr, 1, 0, 0, 16, 32, 2},
    {"LongNameWithOwnTilde", "MY~SPRITE01", "MY~SPR~1", 1, 0, 0, 32, 32, 4},
    {"MixedCaseLongName", "Character02", "CHARAC~2", 1, 0, 0, 16, 32, 2},
    {"KatakanaLongName",
     "\x83\x4C\x83\x83\x83\x89\x83\x4E\x83\x5E\x81\x5B"
     "01",
     "\x83\x4C\x83\x83\x83\x89~1", 1, 0, 0, 48, 16, 3},
    {"KanjiLongNameWith5CByte", "\x95\x5C\x8E\x86\x82\xCC\x8A\x47", "955C~1", 1, 0, 0, 16, 48, 3},
    {"LongNameNotListed", "UNLISTEDSPRITE", "UNLIST~1", 0, 3, 3, 0, 0, 0},
};

// Test output names a row by its label.
inline void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }

}  // namespace short_names
