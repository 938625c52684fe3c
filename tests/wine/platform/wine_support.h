// Support for the tests that run the real korvaDSP.spi under Wine: the
// plug-in under test, data sets made through the ANSI file API (so that a
// name is exactly the bytes Windows sees), files held open the way another
// program would hold them, and a run of all three lookup exports that checks
// after every call that nothing of the data set was left open.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/susie_host/susie_plugin.h"

namespace wine_test {

// The plug-in's path as the test program was given it, in Windows form:
// a Linux path /x/y becomes Z:\x\y.
const std::string& PluginPath();
void SetPluginPath(const char* path);

// Each test loads the plug-in afresh, so the palette bank starts at 0.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  susie::Plugin plugin_;
};

// "95 5C 44 53 50": names in Shift-JIS print as bytes, readable in any log.
std::string Hex(const std::string& bytes);

// A fresh folder under the temporary folder, removed with all it holds.
class DataSet {
 public:
  DataSet();
  ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  // `relative` is below the root, names separated by backslashes, in the ANSI
  // code page; the folders on the way are made. Gives the file's full path.
  std::string Add(const std::string& relative, const std::string& bytes);
  std::string PathOf(const std::string& relative) const { return root_ + "\\" + relative; }

  const std::string& root() const { return root_; }
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::string root_;
  std::vector<std::string> folders_;  // in the order they were made
  std::vector<std::string> files_;
};

// Holds a file open, as another program would, for the life of the object.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD share_mode);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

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
