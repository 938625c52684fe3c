// What the platform tests add to the shared support: their palette and DSP
// bytes, and a run of all three lookup exports that checks after every call
// that nothing of the data set was left open.
#pragma once

#include <string>
#include <vector>

#include "tests/wine/support/wine_test.h"

namespace wine_test {

// The files of the set that cannot be opened with no sharing right now,
// apart from `except` (a file the test itself holds).
std::vector<std::string> FilesNotFree(const DataSet& set, const std::string& except = "");

// 64 bytes, both banks: entry i of bank 0 is the colour word 0x0842 * i,
// bank 1 the same words with their colour bits inverted.
std::string PaletteBytes();
// 128 bytes per cell, byte k of the file holding k & 0xFF.
std::string DspBytes(int cells);

// What the three lookup exports answered for one path.
struct Outcome {
  int supported = -100;
  int info_result = -100;
  susie::PictureInfo info{};
  int picture_result = -100;
  LONG bitmap_width = 0;  // from the header block, when GetPicture gave 0 or 1
  LONG bitmap_height = 0;
  // Set by GetPicture's progress reports when stop_after_cells > 0.
  int cells_reported = 0;
  // "GetPicture: <path>" for every file found still open after a call.
  std::vector<std::string> left_open;
};

// Calls IsSupported, GetPictureInfo and GetPicture (flag 0) for `path`, and
// after each call tries to open every file of `set` except `held` with no
// sharing. The blocks GetPicture hands over are freed. With
// `stop_after_cells` > 0 the progress callback asks to stop at that cell.
Outcome CallLookupExports(const susie::Plugin& plugin, const std::string& path,
                          const DataSet& set, const std::string& held = "",
                          int stop_after_cells = 0);

// Joins the list for a failure message.
std::string Join(const std::vector<std::string>& lines);

}  // namespace wine_test
