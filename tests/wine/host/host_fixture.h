// What the Wine host tests add to the shared support: a data set of one
// picture in the usual layout, the blocks GetPicture hands over, and the
// expected picture worked out from the format's rules independently of the
// plug-in.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/wine/support/wine_test.h"

// The shared helpers, under the names the host tests use.
using wine_test::DataSet;
using wine_test::HeldFile;
using wine_test::HoldKeys;
using wine_test::kKeyOne;
using wine_test::kKeyTwo;
using wine_test::PluginPath;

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

// 64 palette bytes whose two banks differ in every entry.
std::string PaletteBytes();
// A fixed pseudo-random run of bytes: a row, half, cell or nibble put in the
// wrong place shows as wrong colour indices.
std::string PatternBytes(std::size_t count);

// Entry `index` of the colour table for `bank` of PaletteBytes(), as blue,
// green, red, 0: worked out by hand from its words.
RGBQUAD ExpectedColour(int bank, int index);
// The colour index of pixel (x, y) of a picture `width` cells across, read
// from the DSP file's bytes; 0 beyond the end of the file.
int ExpectedIndex(const std::string& dsp, int width, int x, int y);
// The colour index of pixel (x, y) in a bottom-up 4-bit pixel block.
int BlockIndex(const std::vector<std::uint8_t>& block, int width, int height, int x, int y);

// A local-memory block's bytes, read under a lock.
std::vector<std::uint8_t> BlockBytes(HLOCAL block);

// The BITMAPINFOHEADER at the start of a header block (all zero when the
// block is shorter than one).
BITMAPINFOHEADER InfoHeaderOf(HLOCAL header);

// How a viewer that hands plug-ins short (8.3) names calls them: the
// path's short form (empty when it has none), the file's first kHeadBytes
// for IsSupported, and a progress callback that counts its calls in the int
// that lData points at.
constexpr DWORD kHeadBytes = 2048;
std::string ShortPathOf(const std::string& path);
std::vector<char> ReadFileHead(const std::string& path);
int __stdcall CountProgress(int, int, LONG_PTR data);

// Text between the ANSI code page and UTF-16, as Windows converts it by
// default (a character the code page lacks becomes its best fit or "?").
std::wstring Widen(const std::string& ansi);
std::string Narrow(const std::wstring& wide);

// Files and folders made by their UTF-16 names below a data set's root, and
// removed again (before the data set checks that its root is empty): names
// that no ANSI path can give.
class WideFiles {
 public:
  explicit WideFiles(const DataSet& data) : root_(Widen(data.root())) {}
  ~WideFiles();
  WideFiles(const WideFiles&) = delete;
  WideFiles& operator=(const WideFiles&) = delete;

  // `relative` uses backslashes; the folders on the way are made. Gives the
  // file's full path.
  std::wstring Write(const std::wstring& relative, const std::string& bytes);
  std::wstring PathOf(const std::wstring& relative) const { return root_ + L"\\" + relative; }

 private:
  std::wstring root_;
  std::vector<std::wstring> folders_;
  std::vector<std::wstring> files_;
};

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

// The shared fixture, with GetPicture called as these tests mostly call it.
class PluginTest : public wine_test::PluginTest {
 protected:
  // GetPicture of a file path with no progress callback.
  int GetPicture(const std::string& path, PictureBlocks& blocks) const;
};
