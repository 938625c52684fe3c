// What the Wine host tests share: the real korvaDSP.spi loaded the way a
// Susie host loads it, data sets written by the tests themselves, the key
// state the plug-in reads, and the expected picture worked out from the
// format's rules independently of the plug-in.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/susie_host/susie_plugin.h"

// The plug-in under test as a Windows path (the program's first argument,
// a Linux path under Wine, seen on drive Z:).
const std::string& PluginPath();

// A data set in a fresh folder under the Windows temporary folder, removed
// again with everything in it.
class DataSet {
 public:
  DataSet();
  ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  // `relative` uses "\" between names; missing folders are made.
  void Write(const std::string& relative, const std::string& bytes) const;
  void Remove(const std::string& relative) const;
  std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

 private:
  std::string root_;
};

// The usual layout: the DSP files lie in PICS, the data root is DATA.
constexpr const char kPaletteFile[] = "DATA\\Object\\CHAR.PAL";
constexpr const char kRootList[] = "DATA\\DSP.LST";
constexpr const char kEtcList[] = "DATA\\ETC\\DSP.LST";
constexpr const char kPictureFolder[] = "DATA\\PICS\\";

// A data set of one picture: the palette of PaletteBytes(), a list that
// gives FOO `width` by `height` cells, and PICS\FOO.DSP holding `dsp`.
struct PictureDataSet {
  PictureDataSet(int width, int height, const std::string& dsp);

  DataSet data;
  const int width;
  const int height;
  const std::string palette;
  const std::string dsp;
  const std::string path;  // of FOO.DSP
};

// Sets the thread's key state as GetKeyState reports it: the given virtual
// keys held, every other key up.
void HoldKeys(const std::vector<int>& keys);
constexpr int kKeyOne = '1';
constexpr int kKeyTwo = '2';

// 64 palette bytes whose two banks differ in every entry.
std::string PaletteBytes();
// A fixed pseudo-random run of bytes: a row, half, cell or nibble put in the
// wrong place shows as wrong colour indices.
std::string PatternBytes(std::size_t count);

// Entry `index` of the colour table for `bank`, as blue, green, red, 0.
RGBQUAD ExpectedColour(const std::string& palette, int bank, int index);
// The colour index of pixel (x, y) of a picture `width` cells across, read
// from the DSP file's bytes; 0 beyond the end of the file.
int ExpectedIndex(const std::string& dsp, int width, int x, int y);
// The colour index of pixel (x, y) in a bottom-up 4-bit pixel block.
int BlockIndex(const std::vector<std::uint8_t>& block, int width, int height, int x, int y);

// A local-memory block's bytes, read under a lock.
std::vector<std::uint8_t> BlockBytes(HLOCAL block);

// The two blocks GetPicture hands over. They are the host's: freed here
// unless a test has freed them itself.
struct PictureBlocks {
  PictureBlocks() = default;
  PictureBlocks(const PictureBlocks&) = delete;
  PictureBlocks& operator=(const PictureBlocks&) = delete;
  ~PictureBlocks() {
    if (header != nullptr) LocalFree(header);
    if (pixels != nullptr) LocalFree(pixels);
  }
  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
};

// Every test begins with the plug-in freshly loaded (palette bank 0) and no
// key held, and unloads it at the end.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // GetPicture of a file path with no progress callback.
  int GetPicture(const std::string& path, PictureBlocks& blocks) const;

  susie::Plugin plugin_;
};
