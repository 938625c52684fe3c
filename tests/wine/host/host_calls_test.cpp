// The plug-in called the way real hosts call it: IsSupported with a file
// handle or with the file's first 2 KiB, GetPicture with and without a
// progress callback, and the two blocks turned into a GDI bitmap.
#include <cstring>

#include "host_fixture.h"

namespace {

constexpr DWORD kHeadBytes = 2048;

int __stdcall KeepGoing(int, int, LONG_PTR) { return 0; }

// FOO is named in the list and must be accepted, while OTHER.DSP lies in the same folder without a
// list line and must be refused. Both ways of calling have to agree on each.
TEST_F(PluginTest, IsSupportedAnswersTheSameForAHandleAndForTheFirstBytes) {
  PictureDataSet set(2, 1, PatternBytes(256));
  set.data.Write(std::string(kPictureFolder) + "OTHER.DSP", PatternBytes(3000));
  const struct {
    std::string path;
    int supported;
  } cases[] = {{set.path, 1}, {set.data.PathOf(std::string(kPictureFolder) + "OTHER.DSP"), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const HANDLE file = CreateFileA(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // IsSupported takes one number for either a handle or an address, so the two assertions on the
    // upper 16 bits make sure each call really tests the form it means to.
    const DWORD handle = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(file));
    ASSERT_EQ(handle >> 16, 0u) << "a handle must have its upper 16 bits clear";
    EXPECT_EQ(plugin_.IsSupported(c.path.c_str(), handle), c.supported);

    // Zero-filled because FOO.DSP is shorter than the buffer: its 256 bytes leave 1792 zeros after
    // them, whereas the 3000 bytes of OTHER.DSP fill all 2048.
    std::vector<char> head(kHeadBytes, '\0');
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, head.data(), kHeadBytes, &got, nullptr));
    CloseHandle(file);
    const DWORD address = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(head.data()));
    ASSERT_NE(address >> 16, 0u);
    EXPECT_EQ(plugin_.IsSupported(c.path.c_str(), address), c.supported);
  }
}

// Both blocks are compared whole, so a difference in length fails the test as well as a difference
// in content.
TEST_F(PluginTest, TheSamePictureWithAndWithoutACallback) {
  const PictureDataSet set(3, 2, PatternBytes(768));
  PictureBlocks quiet;
  PictureBlocks reported;
  ASSERT_EQ(GetPicture(set.path, quiet), 0);
  ASSERT_EQ(plugin_.GetPicture(set.path.c_str(), 0, 0, &reported.header, &reported.pixels,
                               KeepGoing, 0),
            0);
  EXPECT_EQ(BlockBytes(quiet.header), BlockBytes(reported.header));
  EXPECT_EQ(BlockBytes(quiet.pixels), BlockBytes(reported.pixels));
}

// A host that draws: a DIB section made from the header block, the pixel
// block copied in, and the pixels read back as 32-bit colours, top row first.
TEST_F(PluginTest, TheBlocksMakeADibSectionOfTheExpectedPicture) {
  const int width = 3;
  const int height = 2;
  const PictureDataSet set(width, height, PatternBytes(768));
  // Must come before GetPicture: the comparison at the end expects the colours of bank 1.
  HoldKeys({kKeyTwo});
  PictureBlocks blocks;
  ASSERT_EQ(plugin_.GetPicture(set.path.c_str(), 0, 0, &blocks.header, &blocks.pixels,
                               KeepGoing, 0),
            0);

  const auto* info = static_cast<const BITMAPINFO*>(LocalLock(blocks.header));
  const void* pixels = LocalLock(blocks.pixels);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(pixels, nullptr);
  void* bits = nullptr;
  // With no file mapping given, the system allocates the memory behind bits. It belongs to the
  // bitmap and goes with DeleteObject.
  const HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  // info points into the locked header block, so biSizeImage has to be read before the unlocking
  // below. For 48 by 32 pixels at 4 bits it should be 24 * 32 = 768 bytes.
  std::memcpy(bits, pixels, info->bmiHeader.biSizeImage);
  GdiFlush();
  LocalUnlock(blocks.pixels);
  LocalUnlock(blocks.header);

  const int columns = 16 * width;
  const int rows = 16 * height;
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = columns;
  request.bmiHeader.biHeight = -rows;  // top-down
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<RGBQUAD> colours(static_cast<std::size_t>(columns) * rows);
  const HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, rows, colours.data(), &request, DIB_RGB_COLORS);
  // Released before the line count is asserted, since a failed ASSERT leaves the test at once.
  DeleteDC(dc);
  DeleteObject(bitmap);
  ASSERT_EQ(lines, rows);

  int wrong = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const RGBQUAD expected = ExpectedColour(1, ExpectedIndex(set.dsp, width, x, y));
      const RGBQUAD& actual = colours[static_cast<std::size_t>(y) * columns + x];
      // The short circuit raises wrong only on a mismatch. The first five are reported by position
      // and the rest only counted, so a picture that is wrong throughout doesn't flood the log.
      if ((actual.rgbBlue != expected.rgbBlue || actual.rgbGreen != expected.rgbGreen ||
           actual.rgbRed != expected.rgbRed) &&
          ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of the wrong colour";
}

}  // namespace
