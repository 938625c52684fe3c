// make_sample: writes the small, original data set bundled in sample/.
//
//   make_sample OUTDIR
//
// OUTDIR becomes a data root:
//
//   OUTDIR/DSP.LST            the pattern list (CR LF, as a Windows data set has it)
//   OUTDIR/Object/CHAR.PAL    1P bank: blue outfit; 2P bank: the same in red
//   OUTDIR/DSP/*.DSP          the pictures
//
// Every picture is drawn so that a wrong placement shows at a glance:
//   ARROW   1x1  an arrow to the upper right; diagonals break into steps when
//                nibbles are swapped, and the head moves when rows or halves do
//   GRID    4x2  cells numbered 0-7 in reading order, left half of every cell
//                on dark blue, right half on dark green, an up arrow in each
//                right half, grid lines on the top and left edges of each cell
//   SWATCH  4x1  the 16 colour indices as stripes 4 pixels wide, 0 on the left
//   ROBOT   3x5  a small robot, its right arm (seen on the left) raised
//
// The output is the same, byte for byte, on every run.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kCellPixels = 16;
constexpr int kCellBytes = 128;
constexpr int kHalfBytes = 64;
constexpr int kRowBytes = 4;  // one row of a half: 8 pixels

// Colour indices, named by what the pictures use them for.
enum Colour : std::uint8_t {
  kBlack = 0,
  kWhite = 1,
  kDarkGrey = 2,
  kLightGrey = 3,
  kLeftHalf = 4,
  kRightHalf = 5,
  kYellow = 6,
  kOrange = 7,
  kOutfit = 8,
  kOutfitLight = 9,
  kSkin = 10,
  kBrown = 11,
  kRed = 12,
  kGreen = 13,
  kMagenta = 14,
  kCyan = 15,
};

struct Rgb5 {
  int red, green, blue;  // 0-31
};

// The 1P bank. The 2P bank swaps red and blue in every colour but the greys,
// the skin and the brown, so the outfit turns from blue to red.
constexpr std::array<Rgb5, 16> kBank1P = {{
    {0, 0, 0},     //  0 black
    {31, 31, 31},  //  1 white
    {10, 10, 10},  //  2 dark grey
    {21, 21, 21},  //  3 light grey
    {3, 6, 18},    //  4 left half: dark blue
    {2, 15, 6},    //  5 right half: dark green
    {31, 28, 2},   //  6 yellow
    {31, 16, 0},   //  7 orange
    {2, 10, 31},   //  8 outfit: blue
    {12, 22, 31},  //  9 outfit, light
    {31, 23, 17},  // 10 skin
    {17, 9, 3},    // 11 brown
    {31, 2, 2},    // 12 red
    {2, 26, 2},    // 13 green
    {25, 2, 25},   // 14 magenta
    {2, 27, 28},   // 15 cyan
}};

bool KeepsColourIn2P(int index) { return index <= kLightGrey || index == kSkin || index == kBrown; }

std::string EncodePaletteFile() {
  std::string bytes;
  for (int bank = 0; bank < 2; ++bank) {
    for (int index = 0; index < 16; ++index) {
      Rgb5 colour = kBank1P[index];
      if (bank == 1 && !KeepsColourIn2P(index)) std::swap(colour.red, colour.blue);
      // Big-endian word: green in bits 15-11, red 10-6, blue 5-1.
      const unsigned word = (colour.green << 11) | (colour.red << 6) | (colour.blue << 1);
      bytes.push_back(static_cast<char>(word >> 8));
      bytes.push_back(static_cast<char>(word & 0xFF));
    }
  }
  return bytes;
}

struct Picture {
  std::string name;
  int cells_across;
  int cells_down;
  std::vector<std::uint8_t> pixels;  // one colour index per pixel, top row first

  Picture(std::string picture_name, int across, int down)
      : name(std::move(picture_name)),
        cells_across(across),
        cells_down(down),
        pixels(static_cast<std::size_t>(across * down * kCellPixels * kCellPixels), kBlack) {}

  int width() const { return cells_across * kCellPixels; }
  int height() const { return cells_down * kCellPixels; }

  void Set(int x, int y, std::uint8_t colour) {
    if (x >= 0 && y >= 0 && x < width() && y < height()) pixels[y * width() + x] = colour;
  }
  void Fill(int x, int y, int w, int h, std::uint8_t colour) {
    for (int row = y; row < y + h; ++row) {
      for (int column = x; column < x + w; ++column) Set(column, row, colour);
    }
  }
};

// The cells in file order, each as its left half then its right half, each
// half 16 rows of 4 bytes; the high nibble holds the left pixel of a pair.
std::string EncodeDsp(const Picture& picture) {
  std::string bytes(
      static_cast<std::size_t>(picture.cells_across * picture.cells_down) * kCellBytes, '\0');
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const int cell = (y / kCellPixels) * picture.cells_across + x / kCellPixels;
      const int offset = cell * kCellBytes + kHalfBytes * ((x % kCellPixels) / 8) +
                         kRowBytes * (y % kCellPixels) + (x % 8) / 2;
      const unsigned colour = picture.pixels[y * picture.width() + x] & 0x0F;
      auto& byte = reinterpret_cast<unsigned char&>(bytes[offset]);
      byte |= (x % 2 == 0) ? colour << 4 : colour;
    }
  }
  return bytes;
}

// Digits 0-9 in a 3x5 font, one string of 15 marks each, top row first.
constexpr const char* kDigits[] = {
    "###"
    "#.#"
    "#.#"
    "#.#"
    "###",
    ".#."
    "##."
    ".#."
    ".#."
    "###",
    "###"
    "..#"
    "###"
    "#.."
    "###",
    "###"
    "..#"
    ".##"
    "..#"
    "###",
    "#.#"
    "#.#"
    "###"
    "..#"
    "..#",
    "###"
    "#.."
    "###"
    "..#"
    "###",
    "###"
    "#.."
    "###"
    "#.#"
    "###",
    "###"
    "..#"
    ".#."
    ".#."
    ".#.",
    "###"
    "#.#"
    "###"
    "#.#"
    "###",
    "###"
    "#.#"
    "###"
    "..#"
    "###",
};

void DrawDigit(Picture& picture, int digit, int x, int y, int scale, std::uint8_t colour) {
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (kDigits[digit][row * 3 + column] == '#') {
        picture.Fill(x + column * scale, y + row * scale, scale, scale, colour);
      }
    }
  }
}

Picture DrawArrow() {
  Picture picture("ARROW", 1, 1);
  picture.Fill(0, 0, 8, 16, kLeftHalf);
  picture.Fill(8, 0, 8, 16, kRightHalf);
  // Shaft from the lower left to the upper right, two pixels thick.
  for (int step = 0; step < 12; ++step) {
    picture.Set(2 + step, 13 - step, kWhite);
    picture.Set(3 + step, 13 - step, kWhite);
  }
  // Head: a bar along the top and one down the right side.
  picture.Fill(7, 1, 8, 2, kYellow);
  picture.Fill(13, 1, 2, 8, kYellow);
  picture.Set(0, 15, kRed);  // the bottom left corner
  return picture;
}

Picture DrawGrid() {
  Picture picture("GRID", 4, 2);
  for (int cell_row = 0; cell_row < picture.cells_down; ++cell_row) {
    for (int cell_column = 0; cell_column < picture.cells_across; ++cell_column) {
      const int x = cell_column * kCellPixels;
      const int y = cell_row * kCellPixels;
      picture.Fill(x, y, 8, 16, kLeftHalf);
      picture.Fill(x + 8, y, 8, 16, kRightHalf);
      picture.Fill(x, y, 16, 1, kLightGrey);
      picture.Fill(x, y, 1, 16, kLightGrey);
      DrawDigit(picture, cell_row * picture.cells_across + cell_column, x + 2, y + 3, 2, kYellow);
      // Up arrow in the right half: the tip in the cell's second row.
      for (int row = 0; row < 3; ++row) {
        picture.Fill(x + 12 - row, y + 3 + row, 1 + 2 * row, 1, kWhite);
      }
      picture.Fill(x + 12, y + 6, 1, 7, kWhite);
    }
  }
  return picture;
}

Picture DrawSwatch() {
  Picture picture("SWATCH", 4, 1);
  for (int index = 0; index < 16; ++index) picture.Fill(index * 4, 0, 4, 16, index);
  return picture;
}

Picture DrawRobot() {
  Picture picture("ROBOT", 3, 5);
  picture.Fill(0, 0, picture.width(), picture.height(), kBlack);
  picture.Fill(0, 72, picture.width(), 8, kDarkGrey);  // the floor
  // Antenna and head.
  picture.Fill(23, 2, 2, 6, kLightGrey);
  picture.Fill(22, 1, 4, 2, kRed);
  picture.Fill(14, 8, 20, 16, kLightGrey);
  picture.Fill(15, 9, 18, 1, kWhite);
  picture.Fill(17, 12, 14, 7, kSkin);
  picture.Fill(19, 14, 3, 3, kCyan);
  picture.Fill(26, 14, 3, 3, kCyan);
  picture.Fill(20, 15, 1, 1, kBlack);
  picture.Fill(27, 15, 1, 1, kBlack);
  picture.Fill(21, 20, 6, 2, kDarkGrey);
  // Body in the outfit colours, with a chest light.
  picture.Fill(22, 24, 4, 3, kDarkGrey);
  picture.Fill(12, 27, 24, 22, kOutfit);
  picture.Fill(13, 28, 22, 2, kOutfitLight);
  picture.Fill(21, 33, 6, 6, kYellow);
  picture.Fill(23, 35, 2, 2, kOrange);
  picture.Fill(12, 46, 24, 3, kBrown);
  // Arms: the one on the left raised, holding a green flag; the other down.
  picture.Fill(6, 14, 5, 16, kOutfitLight);
  picture.Fill(6, 9, 5, 5, kSkin);
  picture.Fill(8, 2, 1, 8, kLightGrey);
  picture.Fill(0, 2, 8, 5, kGreen);
  picture.Fill(37, 28, 5, 16, kOutfitLight);
  picture.Fill(37, 44, 5, 5, kSkin);
  // Legs and boots.
  picture.Fill(15, 49, 7, 17, kOutfit);
  picture.Fill(26, 49, 7, 17, kOutfit);
  picture.Fill(13, 66, 10, 6, kMagenta);
  picture.Fill(25, 66, 10, 6, kMagenta);
  return picture;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTDIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::vector<Picture> pictures = {DrawArrow(), DrawGrid(), DrawSwatch(), DrawRobot()};

  std::string list;
  for (const Picture& picture : pictures) {
    list += picture.name + "," + std::to_string(picture.cells_across) + "," +
            std::to_string(picture.cells_down) + "\r\n";
  }
  bool written = WriteFile(root / "DSP.LST", list) &&
                 WriteFile(root / "Object" / "CHAR.PAL", EncodePaletteFile());
  for (const Picture& picture : pictures) {
    written = written && WriteFile(root / "DSP" / (picture.name + ".DSP"), EncodeDsp(picture));
  }
  return written ? 0 : 1;
}
