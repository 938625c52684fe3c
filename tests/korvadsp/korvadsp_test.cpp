// korvadsp end to end: the real program run on data sets built here, its
// pictures read back (PNG through libpng, BMP byte for byte) and held to the
// pixels worked out from the data set's bytes (reference_picture.h). The
// progress bar and Ctrl-C are tried in-process, where a test can see every
// cell and raise SIGINT at a chosen one.
#include "korva_version.h"
#include "tools/korvadsp/korvadsp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/korvadsp/child_run.h"
#include "tests/korvadsp/python_reader.h"
#include "tests/korvadsp/reference_picture.h"
#include "tests/korvadsp/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

// The program itself.
Outcome RunProgram(const std::vector<std::string>& arguments, const ChildLimits& limits = {},
                   const ChildStart& start = {}) {
  return RunCommand(KORVADSP_EXE, arguments, limits, start);
}

struct DecodedPng {
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<reference::Rgb> palette;
  std::vector<std::uint8_t> transparency;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // one per pixel, top row first
};

bool DecodePng(const fs::path& path, DecodedPng& decoded) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // as the writer does
  png_read_info(png, info);
  decoded.width = static_cast<int>(png_get_image_width(png, info));
  decoded.height = static_cast<int>(png_get_image_height(png, info));
  decoded.bit_depth = png_get_bit_depth(png, info);
  decoded.colour_type = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int colours = 0;
  if (png_get_PLTE(png, info, &palette, &colours) != 0) {
    for (int i = 0; i < colours; ++i) {
      decoded.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    }
  }
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  if (png_get_tRNS(png, info, &alpha, &alpha_count, nullptr) != 0) {
    decoded.transparency.assign(alpha, alpha + alpha_count);
  }
  png_set_packing(png);  // one index per byte, values unchanged
  png_read_update_info(png, info);
  std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
  for (int y = 0; y < decoded.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    decoded.indices.insert(decoded.indices.end(), row.begin(), row.begin() + decoded.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

void ExpectPngShows(const fs::path& path, const reference::Picture& expected) {
  SCOPED_TRACE(path.string());
  DecodedPng decoded;
  ASSERT_TRUE(DecodePng(path, decoded));
  EXPECT_EQ(decoded.bit_depth, 4);
  EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(decoded.width, expected.width);
  ASSERT_EQ(decoded.height, expected.height);
  ASSERT_EQ(decoded.palette.size(), 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_TRUE(decoded.palette[i] == expected.colours[i]) << "colour " << i;
  int wrong = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const int got = decoded.indices[static_cast<std::size_t>(y) * expected.width + x];
      if (got != expected.At(x, y) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): index " << got << ", expected "
                      << int(expected.At(x, y));
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A DSP file to put into a fixture data set, listed or not.
struct FixturePicture {
  std::string name;
  int cells_across;
  int cells_down;
  std::string bytes;
};

// The first cell opens with every colour index once, in order.
std::string AllIndicesThenRandom(std::size_t count, std::uint32_t seed) {
  std::string bytes = reference::PseudoRandomBytes(count, seed);
  for (int i = 0; i < 8 && static_cast<std::size_t>(i) < count; ++i) {
    bytes[i] = static_cast<char>((2 * i) << 4 | (2 * i + 1));
  }
  return bytes;
}

const std::vector<FixturePicture>& FixturePictures() {
  static const std::vector<FixturePicture> pictures = {
      {"ONE", 1, 1, AllIndicesThenRandom(128, 1)},
      {"WIDE", 4, 2, AllIndicesThenRandom(128 * 8, 2)},
      {"TALL", 3, 5, AllIndicesThenRandom(128 * 15, 3)},
      {"SHORT", 2, 2, AllIndicesThenRandom(300, 4)},          // ends inside its third cell
      {"LONG", 2, 1, AllIndicesThenRandom(128 * 2 + 77, 5)},  // bytes past its cells
  };
  return pictures;
}

// A data root with DSP.LST, Object/CHAR.PAL and DSP/*.DSP.
class DataSet {
 public:
  explicit DataSet(const std::vector<FixturePicture>& pictures = FixturePictures(),
                   const std::string& palette = reference::TwoBankPalette()) {
    std::string list;
    for (const FixturePicture& picture : pictures) {
      list += picture.name + "," + std::to_string(picture.cells_across) + "," +
              std::to_string(picture.cells_down) + "\r\n";
      Write("DSP/" + picture.name + ".DSP", picture.bytes);
    }
    Write("DSP.LST", list);
    Write("Object/CHAR.PAL", palette);
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    WriteFile(root_.path() / relative, bytes);
  }
  std::string Path(const std::string& relative = "") const {
    return relative.empty() ? root_.path().string() : (root_.path() / relative).string();
  }
  std::string Dsp(const std::string& name) const { return Path("DSP/" + name + ".DSP"); }

 private:
  TempFolder root_;
};

std::vector<std::string> DspPathsOf(const DataSet& data_set,
                                    const std::vector<FixturePicture>& pictures) {
  std::vector<std::string> paths;
  for (const FixturePicture& picture : pictures) paths.push_back(data_set.Dsp(picture.name));
  return paths;
}

std::vector<std::string> Concat(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --- Pictures ---------------------------------------------------------------------------

// Every picture of the run in every bank asked for; "both" switches the bank
// back and forth from file to file, so the key the tool holds must win over
// the bank the plug-in kept from the picture before.
TEST(KorvadspConvert, PngKeepsEveryIndexAndTheBanksColours) {
  const DataSet data_set;
  const std::string palette = reference::TwoBankPalette();
  struct Case {
    std::string bank_option;
    std::vector<int> banks;
  };
  for (const Case& test : {Case{"1p", {0}}, Case{"2p", {1}}, Case{"both", {0, 1}}}) {
    SCOPED_TRACE("--bank " + test.bank_option);
    TempFolder out;
    const Outcome run =
        RunProgram(Concat({"convert", "-o", out.path().string(), "--bank", test.bank_option},
                          DspPathsOf(data_set, FixturePictures())));
    ASSERT_EQ(run.status, 0) << Describe(run);
    for (const FixturePicture& picture : FixturePictures()) {
      for (const int bank : test.banks) {
        ExpectPngShows(out.path() / (picture.name + (bank == 0 ? ".1p.png" : ".2p.png")),
                       reference::MakePicture(picture.bytes, palette, picture.cells_across,
                                              picture.cells_down, bank));
      }
    }
    EXPECT_EQ(FilesBelow(out.path()).size(), FixturePictures().size() * test.banks.size());
    EXPECT_FALSE(Contains(run.err, "\r")) << "a progress bar on a stderr that is not a terminal";
  }
}

TEST(KorvadspConvert, BmpIsTheDibAsHandedOver) {
  const DataSet data_set;
  const std::string palette = reference::TwoBankPalette();
  TempFolder out;
  const Outcome run =
      RunProgram(Concat({"convert", "--format", "bmp", "--bank", "both", "-o", out.path().string()},
                        DspPathsOf(data_set, FixturePictures())));
  ASSERT_EQ(run.status, 0) << Describe(run);
  for (const FixturePicture& picture : FixturePictures()) {
    for (const int bank : {0, 1}) {
      const std::string name = picture.name + (bank == 0 ? ".1p.bmp" : ".2p.bmp");
      const std::string expected = reference::MakeBmpFile(reference::MakePicture(
          picture.bytes, palette, picture.cells_across, picture.cells_down, bank));
      EXPECT_EQ(ReadFile(out.path() / name), expected) << name;
    }
  }
}

TEST(KorvadspConvert, TransparentClearsIndexZeroOnly) {
  const DataSet data_set;
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "--transparent" : "opaque");
    TempFolder out;
    std::vector<std::string> arguments = {"convert", data_set.Dsp("ONE"), "-o",
                                          out.path().string()};
    if (transparent) arguments.push_back("--transparent");
    const Outcome run = RunProgram(arguments);
    ASSERT_EQ(run.status, 0) << Describe(run);
    DecodedPng decoded;
    ASSERT_TRUE(DecodePng(out.path() / "ONE.1p.png", decoded));
    EXPECT_EQ(decoded.transparency,
              transparent ? std::vector<std::uint8_t>{0} : std::vector<std::uint8_t>{});
  }
}

TEST(KorvadspConvert, BundledSampleComesOutAsItsBytesSay) {
  const fs::path sample = KORVA_SAMPLE_DIR;
  const std::string palette = ReadFile(sample / "Object" / "CHAR.PAL");
  const auto entries = reference::ReadSimpleList(ReadFile(sample / "DSP.LST"));
  ASSERT_GE(entries.size(), 3u);
  TempFolder out;
  const Outcome run =
      RunProgram({"convert", sample.string(), "-o", out.path().string(), "--bank", "both"});
  ASSERT_EQ(run.status, 0) << Describe(run);
  for (const reference::ListEntry& entry : entries) {
    const std::string dsp = ReadFile(sample / "DSP" / (entry.name + ".DSP"));
    EXPECT_EQ(dsp.size(), 128u * entry.cells_across * entry.cells_down) << entry.name;
    for (const int bank : {0, 1}) {
      ExpectPngShows(
          out.path() / "DSP" / (entry.name + (bank == 0 ? ".1p.png" : ".2p.png")),
          reference::MakePicture(dsp, palette, entry.cells_across, entry.cells_down, bank));
    }
  }
}

// --- Batches ------------------------------------------------------------------------------

TEST(KorvadspBatch, ExistingPictureIsKeptUnlessForced) {
  const DataSet data_set;
  TempFolder out;
  const fs::path picture = out.path() / "ONE.1p.png";
  const std::vector<std::string> convert = {"convert", data_set.Dsp("ONE"), "-o",
                                            out.path().string()};
  ASSERT_EQ(RunProgram(convert).status, 0);
  const std::string made = ReadFile(picture);
  WriteFile(picture, "kept");

  const Outcome again = RunProgram(convert);
  EXPECT_EQ(again.status, 0) << Describe(again);
  EXPECT_EQ(ReadFile(picture), "kept");
  EXPECT_TRUE(Contains(again.out, "is there already")) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "0 converted, 1 skipped, 0 failed")) << Describe(again);

  const Outcome forced = RunProgram(Concat(convert, {"--force"}));
  EXPECT_EQ(forced.status, 0) << Describe(forced);
  EXPECT_EQ(ReadFile(picture), made);
  EXPECT_TRUE(Contains(forced.out, "1 converted, 0 skipped, 0 failed")) << Describe(forced);
}

// Each case spoils one thing of a good data set; the tool names the file and
// says what went wrong, and leaves no picture behind.
TEST(KorvadspBatch, FailuresAreNamedInWords) {
  struct Case {
    std::string what;
    std::function<void(const DataSet&)> spoil;
    std::vector<std::string> options;
    std::string file;  // the DSP file converted, or a path below the data root with a "."
    std::string expected_line;
  };
  const std::vector<Case> cases = {
      // The list key has no extension: a file of another name is the data
      // set's if it is listed, and is said to be named so when it is not.
      {"a text file, not listed",
       [](const DataSet& d) { d.Write("DSP/notes.txt", "my notes\n"); },
       {},
       "DSP/notes.txt",
       "notes.txt: its name does not end in .DSP, and not listed in DSP.LST"},
      {"a text file, no CHAR.PAL",
       [](const DataSet& d) {
         d.Write("DSP/notes.txt", "my notes\n");
         fs::remove(d.Path("Object/CHAR.PAL"));
       },
       {},
       "DSP/notes.txt",
       "notes.txt: its name does not end in .DSP, and CHAR.PAL missing (Object/CHAR.PAL in the "
       "data root {root})"},
      {"not listed",
       [](const DataSet& d) { d.Write("DSP/ODD.DSP", std::string(128, '\x11')); },
       {},
       "ODD",
       "not listed in DSP.LST"},
      {"no CHAR.PAL",
       [](const DataSet& d) { fs::remove(d.Path("Object/CHAR.PAL")); },
       {},
       "ONE",
       "CHAR.PAL missing (Object/CHAR.PAL in the data root {root})"},
      {"no DSP.LST",
       [](const DataSet& d) { fs::remove(d.Path("DSP.LST")); },
       {},
       "ONE",
       "DSP.LST missing (neither in the data root {root} nor in its ETC folder)"},
      {"width 0",
       [](const DataSet& d) { d.Write("DSP.LST", "ONE,0,1\r\n"); },
       {},
       "ONE",
       "no line begins with \"ONE,\", or its width or height in cells is not above 0 (result 3)"},
      {"only inside another name",
       [](const DataSet& d) { d.Write("DSP.LST", "XONE,1,1\r\n"); },
       {},
       "ONE",
       "no line begins with \"ONE,\""},
      {"listed, file missing",
       [](const DataSet& d) { d.Write("DSP.LST", "GONE,1,1\r\n"); },
       {},
       "GONE",
       ": no such file or folder\n"},
      {"palette too short for 2P",
       [](const DataSet& d) {
         d.Write("Object/CHAR.PAL", reference::TwoBankPalette().substr(0, 32));
       },
       {"--bank", "2p"},
       "ONE",
       "CHAR.PAL too short for the 2P bank (32 bytes) (result 6)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const DataSet data_set;
    test.spoil(data_set);
    TempFolder out;
    const std::string file = test.file.find('.') != std::string::npos ? data_set.Path(test.file)
                                                                      : data_set.Dsp(test.file);
    const Outcome run =
        RunProgram(Concat({"convert", file, "-o", out.path().string()}, test.options));
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "korvadsp: " + file)) << Describe(run);
    std::string expected_line = test.expected_line;
    const std::size_t root_at = expected_line.find("{root}");
    if (root_at != std::string::npos) expected_line.replace(root_at, 6, data_set.Path());
    EXPECT_TRUE(Contains(run.err, expected_line)) << expected_line << "\n" << Describe(run);
    EXPECT_TRUE(Contains(run.out, "0 converted, 0 skipped, 1 failed")) << Describe(run);
    EXPECT_TRUE(FilesBelow(out.path()).empty());
  }
}

// The plug-in opens every file shared with nobody: one that another program
// holds does not open, and the tool says so rather than "missing".
// An output folder that cannot be made is named with the system's reason.
TEST(KorvadspBatch, AnOutputFolderThatCannotBeMadeSaysWhy) {
  const DataSet data_set;
  TempFolder out;
  WriteFile(out / "afile", "not a folder");
  const std::string folder = (fs::path(out / "afile") / "sub").string();
  const Outcome run = RunProgram({"convert", data_set.Dsp("ONE"), "-o", folder, "-q"});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_EQ(run.err, "korvadsp: " + folder + ": cannot make this folder: " + (out / "afile") +
                         " is there and is not a folder\n")
      << Describe(run);
  // One that the system refuses for a reason of its own says it.
  const std::string too_long = out / std::string(300, 'x');
  const Outcome refused = RunProgram({"convert", data_set.Dsp("ONE"), "-o", too_long, "-q"});
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_EQ(refused.err, "korvadsp: " + too_long + ": cannot make this folder: " + too_long +
                             ": File name too long\n")
      << Describe(refused);
}

TEST(KorvadspBatch, FileHeldOpenElsewhereIsSaidSo) {
  struct Case {
    std::string held;
    std::string expected_line;
  };
  for (const Case& test :
       {Case{"Object/CHAR.PAL", "CHAR.PAL held open by another program"},
        Case{"DSP.LST", "DSP.LST held open by another program"},
        Case{"DSP/ONE.DSP", "the DSP file held open by another program (result 6)"}}) {
    SCOPED_TRACE(test.held);
    const DataSet data_set;
    const int held = open(data_set.Path(test.held).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    TempFolder out;
    const Outcome run = RunProgram({"convert", data_set.Dsp("ONE"), "-o", out.path().string()});
    close(held);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.expected_line)) << Describe(run);
  }
}

TEST(KorvadspBatch, OneFailureDoesNotStopTheOthers) {
  const DataSet data_set;
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Dsp("ONE"), data_set.Path("DSP/NOWHERE.DSP"),
                                  data_set.Dsp("WIDE"), "-o", out.path().string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.out, "2 converted, 0 skipped, 1 failed")) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ONE.1p.png", "WIDE.1p.png"}));
}

// A data root: every DSP file the plug-in takes, in the same sub-folders;
// one it does not take is skipped, not failed.
TEST(KorvadspBatch, DataRootBringsEveryFileItTakes) {
  const DataSet data_set(
      {{"ONE", 1, 1, std::string(128, '\x12')}, {"TWO", 1, 1, std::string(128, '\x34')}});
  data_set.Write("MORE/TWO.dsp", std::string(128, '\x56'));
  data_set.Write("DSP/STRAY.DSP", std::string(128, '\x78'));
  data_set.Write("DSP/NOTES.TXT", "not a picture");
  TempFolder out;
  const Outcome run =
      RunProgram({"convert", data_set.Path(), "-o", out.path().string(), "--format", "bmp"});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"DSP/ONE.1p.bmp", "DSP/TWO.1p.bmp", "MORE/TWO.1p.bmp"}));
  EXPECT_TRUE(
      Contains(run.out, "skipped " + data_set.Path("DSP/STRAY.DSP") + ": not listed in DSP.LST"))
      << Describe(run);
  EXPECT_TRUE(Contains(run.out, "3 converted, 1 skipped, 0 failed")) << Describe(run);
}

TEST(KorvadspBatch, FailedWriteLeavesNoPartialFile) {
  const DataSet data_set;
  TempFolder out;
  fs::create_directories(out.path() / "ONE.1p.png" / "in the way");
  const Outcome run = RunProgram({"convert", data_set.Dsp("ONE"), "-o", out.path().string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "cannot write")) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{}));
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

TEST(KorvadspBatch, LinksPlantedInTheOutputFolderAreNeverWrittenThrough) {
  const DataSet data_set;
  TempFolder out;
  TempFolder elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  WriteFile(victim, "precious");
  for (const char* name : {"ONE.1p.png.partial", "index.html.partial", "ONE.1p.png"}) {
    fs::create_symlink(victim, out.path() / name);
  }
  const Outcome run = RunProgram(
      {"convert", data_set.Dsp("ONE"), "-o", out.path().string(), "--gallery", "--force"});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(ReadFile(victim), "precious");
  // The picture replaced the link planted at its own name instead of following it.
  EXPECT_FALSE(fs::is_symlink(out.path() / "ONE.1p.png"));
  EXPECT_TRUE(fs::is_regular_file(out.path() / "ONE.1p.png"));
  EXPECT_TRUE(fs::is_regular_file(out.path() / "index.html"));
}

// A mistake is a line that says what was not understood, and a line that
// names the --help to read: that of the command given, if any.
TEST(KorvadspBatch, CommandLineMistakesSayWhatAndWhichHelpToRead) {
  const DataSet data_set;
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_line;  // the first line after "korvadsp: "
    std::string hint;           // the second line
  };
  const std::string one = data_set.Dsp("ONE");
  const std::string root = data_set.Path();
  const std::string general = "try 'korvadsp --help'";
  const std::string convert = "try 'korvadsp convert --help'";
  const std::string sheet = "try 'korvadsp sheet --help'";
  for (const Case& test : std::vector<Case>{
           {{}, "no command given: korvadsp info|convert|sheet|pack|palette|help ...", general},
           {{"convert", one}, "convert needs -o DIR", convert},
           {{"convert", one, "-o", "x", "--bank", "3p"},
            "--bank: takes 1p, 2p or both, not \"3p\"",
            convert},
           {{"convert", one, "-o", "x", "--format", "gif"},
            "--format: takes png or bmp, not \"gif\"",
            convert},
           {{"convert", one, "-o", "x", "--format", "bmp", "--transparent"},
            "--transparent needs --format png",
            convert},
           {{"convert", one, "-o", "x", "--colour"}, "unknown option --colour", convert},
           {{"convert", one, "-o", "x", "--forma", "png"},
            "unknown option --forma; did you mean --format?",
            convert},
           {{"convert", one, "-o", "x", "--bnak=2p"},
            "unknown option --bnak; did you mean --bank?",
            convert},
           {{"convert", one, "-o", "x", "-x"}, "unknown option -x", convert},
           {{"info", one, "--jsno"},
            "unknown option --jsno; did you mean --json?",
            "try 'korvadsp info --help'"},
           {{"convert", one, "-o", "a", "-o", "b"},
            "--output given 2 times; it takes one value",
            convert},
           {{"convert", one, "-o", "-", "-b", "both"},
            "-o - writes one picture to standard output: -b both makes two pictures",
            convert},
           {{"convert", one, "-o", "-", "--gallery"},
            "-o - writes one picture to standard output: --gallery needs a folder",
            convert},
           {{"info", "-"},
            "\"-\" is no file here: name DSP files or data roots (standard input is not read)",
            "try 'korvadsp info --help'"},
           {{"convert", one, "-", "-o", "x"},
            "\"-\" is no file here: name DSP files or data roots (standard input is not read)",
            convert},
           {{"palette", "import", "-", "--into", root, "-b", "1p"},
            "\"-\" is no file here: name a palette file (standard input is not read)",
            "try 'korvadsp palette import --help'"},
           {{"palette", "export", root, "-o", "-"},
            "\"-\" is no file here: name a palette file (standard input is not read)",
            "try 'korvadsp palette export --help'"},
           {{"convert", "--", one, "-o", "x"}, "convert needs -o DIR", convert},  // -o is a PATH
           {{"convert", one, "-o"}, "--output needs a value (DIR)", convert},
           {{"convert", one, "-o", "x", "--max-pixels", "0"},
            "--max-pixels: takes a number of pixels above 0, not \"0\"",
            convert},
           {{"show", one},
            "unknown command \"show\" (info, convert, sheet, pack, palette or help)",
            general},
           {{"sheet", root}, "sheet needs -o FILE.png", sheet},
           {{"sheet", root, "-o", "x.bmp"}, "-o takes a PNG file, FILE.png, not \"x.bmp\"", sheet},
           {{"sheet", root, "-o", "x/.png"},
            "-o takes a PNG file, FILE.png, not \"x/.png\"",
            sheet},
           {{"sheet", root, root, "-o", "x.png"}, "sheet takes one data root, not 2 paths", sheet},
           {{"sheet", "-o", "x.png"}, "no DATAROOT given", sheet},
           {{"sheet", root, "-o", "x.png", "--scale", "65"},
            "--scale: takes a whole number from 1 to 64, not \"65\"",
            sheet},
           {{"sheet", root, "-o", "x.png", "--columns", "0"},
            "--columns: takes a whole number from 1 to 1000000, not \"0\"",
            sheet},
           {{"sheet", root, "-o", "x.png", "--padding", "-1"},
            "--padding: takes a whole number from 0 to 1024, not \"-1\"",
            sheet},
           {{"sheet", root, "-o", "x.png", "-b", "both"},
            "--bank: takes 1p or 2p, not \"both\"",
            sheet},
           {{one, root + "/NOWHERE.DSP"}, root + "/NOWHERE.DSP: no such file or folder", general},
           {{"help", "show"}, "help knows no command \"show\"", general},
       }) {
    std::string command_line;
    for (const std::string& argument : test.arguments) command_line += " " + argument;
    SCOPED_TRACE("korvadsp" + command_line);
    const Outcome run = RunProgram(test.arguments);
    EXPECT_EQ(run.status, 2) << Describe(run);
    EXPECT_EQ(run.err, "korvadsp: " + test.expected_line + "\n" + test.hint + "\n")
        << Describe(run);
    EXPECT_EQ(run.out, "") << Describe(run);
  }
}

// "korvadsp help COMMAND" is "korvadsp COMMAND --help": that command's own
// help, with its own usage line.
TEST(KorvadspBatch, HelpCommandShowsTheCommandsHelp) {
  struct Case {
    std::vector<std::string> arguments;
    std::string usage;  // the usage line it must hold
  };
  for (const Case& test : std::vector<Case>{
           {{"help"}, "Usage: korvadsp [OPTIONS] [SUBCOMMAND]"},
           {{"help", "convert"}, "Usage: korvadsp convert [OPTIONS] [PATH...]"},
           {{"convert", "--help"}, "Usage: korvadsp convert [OPTIONS] [PATH...]"},
           {{"help", "pack"}, "Usage: korvadsp pack [OPTIONS] [PNG...]"},
           {{"help", "palette", "export"}, "Usage: korvadsp palette export [OPTIONS] DATAROOT"},
       }) {
    const Outcome run = RunProgram(test.arguments);
    SCOPED_TRACE(test.usage);
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.out, test.usage + "\n")) << Describe(run);
    EXPECT_EQ(run.err, "") << Describe(run);
  }
  // The program's help tells of every command; a command's of itself.
  EXPECT_TRUE(Contains(RunProgram({"help"}).out, "--palette-from-png"));
  EXPECT_FALSE(Contains(RunProgram({"help", "convert"}).out, "--palette-from-png"));
}

// Paths alone, as Explorer passes a drop: each converted on its own, in
// both banks with a gallery, into a folder beside it named after it, marked
// as the drop's own.
// -o -: the one picture to standard output, byte for byte the file that a
// folder gets, for a pipe; what is said goes to standard error.
TEST(KorvadspBatch, OnePictureGoesToStandardOutput) {
  const DataSet data_set;
  for (const char* format : {"png", "bmp"}) {
    SCOPED_TRACE(format);
    TempFolder out;
    ASSERT_EQ(RunProgram({"convert", data_set.Dsp("WIDE"), "-b", "2p", "--format", format, "-o",
                          out.path().string()})
                  .status,
              0);
    const Outcome piped = RunProgram(
        {"convert", data_set.Dsp("WIDE"), "-b", "2p", "--format", format, "-o", "-"});
    EXPECT_EQ(piped.status, 0) << Describe(piped);
    EXPECT_TRUE(piped.out == ReadFile(out.path() / ("WIDE.2p." + std::string(format))))
        << piped.out.size() << " bytes";
    EXPECT_TRUE(Contains(piped.err, data_set.Dsp("WIDE") + " (2p) -> standard output\n"))
        << Describe(piped);
  }
  const Outcome many = RunProgram({"convert", data_set.Path(), "-o", "-"});
  EXPECT_EQ(many.status, 1) << Describe(many);
  EXPECT_EQ(many.out, "");
  EXPECT_TRUE(Contains(many.err, "korvadsp: -o - writes one picture to standard output; 5 DSP "
                                 "files were given or found\n"))
      << Describe(many);
  // Into a terminal a picture is no use: script gives the run one.
  const Outcome terminal =
      RunCommand("/usr/bin/script",
                 {"-qec", std::string(KORVADSP_EXE) + " convert " + data_set.Dsp("ONE") + " -o -",
                  "/dev/null"});
  EXPECT_TRUE(Contains(terminal.out, "standard output is a terminal")) << Describe(terminal);
  EXPECT_FALSE(Contains(terminal.out, "PNG")) << Describe(terminal);
}

TEST(KorvadspBatch, DroppedPathsConvertBesideThemselves) {
  const DataSet data_set(
      {{"ONE", 1, 1, std::string(128, '\x12')}, {"TWO", 1, 1, std::string(128, '\x34')}});
  const Outcome run = RunProgram({data_set.Path("DSP"), data_set.Dsp("ONE")});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(FilesBelow(data_set.Path("DSP_png")),
            (std::vector<std::string>{".korvadsp-drop", "ONE.1p.png", "ONE.2p.png", "TWO.1p.png",
                                      "TWO.2p.png", "index.html"}))
      << Describe(run);
  EXPECT_EQ(FilesBelow(data_set.Path("DSP/ONE_png")),
            (std::vector<std::string>{".korvadsp-drop", "ONE.1p.png", "ONE.2p.png", "index.html"}))
      << Describe(run);
  EXPECT_TRUE(Contains(run.out, "pictures in: " + data_set.Path("DSP_png") +
                                    "\npictures in: " + data_set.Path("DSP/ONE_png") + "\n"))
      << Describe(run);

  // A second drop after an edit makes the drop's folder anew; a file the
  // data set does not take fails, and gets no folder.
  const std::string edited = AllIndicesThenRandom(128, 51);
  data_set.Write("DSP/ONE.DSP", edited);
  data_set.Write("DSP/ODD.DSP", std::string(128, '\x56'));
  const Outcome again = RunProgram({data_set.Dsp("ONE"), data_set.Dsp("ODD")});
  EXPECT_EQ(again.status, 1) << Describe(again);
  EXPECT_TRUE(Contains(again.err, "korvadsp: " + data_set.Dsp("ODD") + ": not listed in DSP.LST"))
      << Describe(again);
  EXPECT_TRUE(Contains(again.out, "2 converted, 0 skipped, 0 failed")) << Describe(again);
  ExpectPngShows(data_set.Path("DSP/ONE_png/ONE.1p.png"),
                 reference::MakePicture(edited, reference::TwoBankPalette(), 1, 1, 0));
  EXPECT_FALSE(fs::exists(data_set.Path("DSP/ODD_png"))) << Describe(again);
}

// A folder of that name that no drop made is never written into.
TEST(KorvadspBatch, ADropLeavesAFolderItDidNotMakeAlone) {
  const DataSet data_set({{"ONE", 1, 1, std::string(128, '\x12')}});
  data_set.Write("DSP/ONE_png/ONE.1p.png", "the user's own");
  data_set.Write("DSP/TWO_png", "a file");
  data_set.Write("DSP/TWO.DSP", std::string(128, '\x12'));
  const Outcome run = RunProgram({data_set.Dsp("ONE"), data_set.Dsp("TWO")});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "korvadsp: " + data_set.Path("DSP/ONE_png") +
                                    " is there already, made by no drop: nothing is written "
                                    "into it\n"))
      << Describe(run);
  EXPECT_TRUE(Contains(run.err, "korvadsp: " + data_set.Path("DSP/TWO_png") +
                                    " is there already and is not a folder\n"))
      << Describe(run);
  EXPECT_EQ(FilesBelow(data_set.Path("DSP/ONE_png")), (std::vector<std::string>{"ONE.1p.png"}));
  EXPECT_EQ(ReadFile(data_set.Path("DSP/ONE_png/ONE.1p.png")), "the user's own");
  EXPECT_EQ(ReadFile(data_set.Path("DSP/TWO_png")), "a file");
}

// KORVADSP_PAUSE=1 stands in for a console window of the program's own: the
// run ends with a prompt and waits for a line; started bare, it first says
// what the program is for, in the user's language.
TEST(KorvadspBatch, PauseWaitsForALineAfterSayingWhatToDo) {
  const DataSet data_set({{"ONE", 1, 1, std::string(128, '\x12')}});
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    std::string language;
    int status;
    std::vector<std::string> parts;  // of standard output, in order
  };
  for (
      const Case& test : std::vector<Case>{
          {"bare, English",
           {},
           "C.UTF-8",
           2,
           {"Drop a DSP file, or a data folder", "\nPress any key to close this window.\n"}},
          {"bare, Japanese",
           {},
           "ja_JP.UTF-8",
           2,
           {"korvadsp.exe \xE3\x81\xAB\xE3\x83\x89\xE3\x83\xAD\xE3\x83\x83\xE3\x83\x97",  // にドロップ
            "\n\xE4\xBD\x95\xE3\x81\x8B\xE3\x82\xAD\xE3\x83\xBC"}},  // 何かキー
          {"a drop",
           {data_set.Dsp("ONE")},
           "C.UTF-8",
           0,
           {"pictures in: " + data_set.Path("DSP/ONE_png") + "\n",
            "\nPress any key to close this window.\n"}},
      }) {
    SCOPED_TRACE(test.what);
    const ChildStart start{"\n", {{"KORVADSP_PAUSE", "1"}, {"LC_ALL", test.language}}};
    const Outcome run = RunProgram(test.arguments, {}, start);
    EXPECT_EQ(run.status, test.status) << Describe(run);
    std::size_t at = 0;
    for (const std::string& part : test.parts) {
      at = run.out.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << "\n" << Describe(run);
      if (at == std::string::npos) break;
    }
  }
  // Without it nothing waits, and a bare start is a usage error.
  const Outcome bare = RunProgram({});
  EXPECT_EQ(bare.status, 2) << Describe(bare);
  EXPECT_EQ(bare.out, "") << Describe(bare);
}

// The usual spellings of a command line all say the same.
TEST(KorvadspBatch, OptionsTakeTheUsualSpellings) {
  const DataSet data_set;
  struct Case {
    std::string what;
    std::function<std::vector<std::string>(const std::string& out)> arguments;
  };
  const std::string one = data_set.Dsp("ONE");
  const std::vector<Case> cases = {
      {"-o DIR",
       [&](const std::string& out) {
         return std::vector<std::string>{"convert", one, "-o", out};
       }},
      {"-oDIR",
       [&](const std::string& out) {
         return std::vector<std::string>{"convert", one, "-o" + out};
       }},
      {"--output=DIR",
       [&](const std::string& out) {
         return std::vector<std::string>{"convert", "--output=" + out, one};
       }},
      {"-- before the path",
       [&](const std::string& out) {
         return std::vector<std::string>{"convert", "-o", out, "--", one};
       }},
      {"bundled -qf",
       [&](const std::string& out) {
         return std::vector<std::string>{"convert", "-qf", one, "-o", out};
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempFolder out;
    WriteFile(out.path() / "ONE.1p.png", "old");
    const bool quiet_and_forced = test.what == "bundled -qf";
    std::vector<std::string> arguments = test.arguments(out.path().string());
    if (!quiet_and_forced) arguments.insert(arguments.begin() + 1, "--force");
    const Outcome run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ONE.1p.png"}));
    EXPECT_NE(ReadFile(out.path() / "ONE.1p.png"), "old") << Describe(run);
    EXPECT_EQ(run.out.empty(), quiet_and_forced) << Describe(run);
  }
}

TEST(KorvadspBatch, HelpListsEveryOption) {
  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"-h,--help", "--version", "-o,--output DIR", "-b,--bank 1p|2p|both", "--format png|bmp",
        "-t,--transparent", "-f,--force", "-g,--gallery", "-q,--quiet", "info", "convert"}) {
    EXPECT_TRUE(Contains(help.out, option)) << option << "\n" << help.out;
  }
  const Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  // The product version, then the plug-in as GetPluginInfo describes it.
  EXPECT_EQ(version.out, "korvadsp " KORVA_PRODUCT_VERSION
                         "\nplug-in: linked in, interface 00IN, format KORVA DSP *.DSP\n")
      << Describe(version);
}

// --- Choosing and rehearsing --------------------------------------------------------------

// --only GLOB keeps the files whose path below the data root matches one of
// its globs; a glob that matches none is said so.
TEST(KorvadspChoose, OnlyConvertsTheFilesItsGlobsMatch) {
  const DataSet data_set;
  data_set.Write("MORE/WIDE.DSP", std::string(128 * 8, '\x21'));
  struct Case {
    std::vector<std::string> globs;
    std::vector<std::string> made;
    std::string said;  // on standard error
  };
  for (const Case& test : std::vector<Case>{
           {{"dsp/one.dsp"}, {"DSP/ONE.1p.png"}, ""},
           {{"DSP/?IDE.DSP", "DSP/T*"}, {"DSP/TALL.1p.png", "DSP/WIDE.1p.png"}, ""},
           {{"*/WIDE.DSP"}, {"DSP/WIDE.1p.png", "MORE/WIDE.1p.png"}, ""},
           {{"DSP/S*", "X/*"},
            {"DSP/SHORT.1p.png"},
            "korvadsp: --only X/*: matches no DSP file (it is matched against the path below "
            "the data root, DSP/ROBOT.DSP for instance)\n"},
           {{"*.DSP"}, {}, "--only *.DSP: matches no DSP file"},
       }) {
    std::vector<std::string> arguments = {"convert", data_set.Path(), "-o"};
    TempFolder out;
    arguments.push_back(out.path().string());
    std::string shown;
    for (const std::string& glob : test.globs) {
      arguments.insert(arguments.end(), {"--only", glob});
      shown += " --only " + glob;
    }
    SCOPED_TRACE(shown);
    const Outcome run = RunProgram(arguments);
    EXPECT_EQ(run.status, test.made.empty() ? 1 : 0) << Describe(run);
    EXPECT_EQ(FilesBelow(out.path()), test.made) << Describe(run);
    EXPECT_EQ(run.err.empty(), test.said.empty()) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.said)) << Describe(run);
  }
  // A file named itself is matched by its folder and its own name.
  TempFolder out;
  const Outcome named = RunProgram({"convert", data_set.Dsp("ONE"), data_set.Dsp("TALL"), "-o",
                                    out.path().string(), "--only", "DSP/ONE.DSP"});
  EXPECT_EQ(named.status, 0) << Describe(named);
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"ONE.1p.png"}) << Describe(named);
}

// --dry-run says each picture that would be made and makes none: the plug-in
// reports no cell, and no file or folder appears.
TEST(KorvadspChoose, DryRunSaysWhatWouldBeMadeAndMakesNothing) {
  const DataSet data_set;
  data_set.Write("DSP/ODD.DSP", std::string(128, '\x11'));
  TempFolder scratch;
  const std::string out = scratch / "new";
  int cells = 0;
  korvadsp::RunHooks hooks;
  hooks.on_cell = [&](int, int) { ++cells; };
  const std::string root = data_set.Path();
  const Outcome fresh = RunInProcess(
      {"convert", root, "-o", out, "--bank", "both", "--gallery", "--dry-run"}, false, hooks);
  EXPECT_EQ(fresh.status, 0) << Describe(fresh);
  for (const std::string& line :
       {"dry run: " + root + "/DSP/LONG.DSP (1p) -> " + out + "/DSP/LONG.1p.png\n",
        "dry run: " + root + "/DSP/ONE.DSP (2p) -> " + out + "/DSP/ONE.2p.png\n",
        "dry run: skipped " + root + "/DSP/ODD.DSP: not listed in DSP.LST\n",
        "dry run: gallery: " + out + "/index.html\n",
        std::string("dry run: 10 would be converted, 1 skipped, 0 failed\n")}) {
    EXPECT_TRUE(Contains(fresh.out, line)) << line << Describe(fresh);
  }
  EXPECT_EQ(cells, 0) << "the plug-in was asked for a picture";
  EXPECT_FALSE(fs::exists(out)) << "a dry run made " << out;

  // A picture there already is kept, and said so; nothing else changes.
  WriteFile(fs::path(out) / "DSP" / "ONE.1p.png", "kept");
  const Outcome again =
      RunInProcess({"convert", root, "-o", out, "-b", "both", "-n", "-g"}, false, hooks);
  EXPECT_EQ(again.status, 0) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "dry run: skipped " + root + "/DSP/ONE.DSP (1p): " + out +
                                      "/DSP/ONE.1p.png is there already; --force overwrites it\n"))
      << Describe(again);
  EXPECT_TRUE(Contains(again.out, "dry run: 9 would be converted, 2 skipped, 0 failed\n"))
      << Describe(again);
  EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"DSP/ONE.1p.png"});
  EXPECT_EQ(cells, 0);

  // A dry run that would leave no picture fails as the run would.
  const Outcome nothing = RunInProcess({"convert", data_set.Dsp("ODD"), "-o", out, "-n"});
  EXPECT_EQ(nothing.status, 1) << Describe(nothing);
  EXPECT_TRUE(Contains(nothing.out, "dry run: 0 would be converted, 0 skipped, 1 failed\n"))
      << Describe(nothing);
}

// What Python's json module reads of convert --json: every file with its
// pictures, in words and counts.
constexpr const char* kReadConvertJson =
    "import json, os, sys\n"
    "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "print(d['format'], d['version'], d['dry_run'], os.path.basename(d['output']))\n"
    "for f in d['files']:\n"
    "    print(os.path.basename(f['name']), f['path'], f['skipped'], f['trouble'])\n"
    "    for p in f['pictures']:\n"
    "        print(' ', p['bank'], os.path.basename(p['file']), p['state'], p['trouble'])\n"
    "g = d['gallery'] and os.path.basename(d['gallery'])\n"
    "print(g, d['converted'], d['skipped'], d['kept'], d['failed'], d['stopped'])\n";

TEST(KorvadspChoose, JsonTellsWhatBecameOfEveryFile) {
  const DataSet data_set;
  data_set.Write("DSP/ODD.DSP", std::string(128, '\x11'));
  TempFolder scratch;
  const std::string out = scratch / "out";
  WriteFile(fs::path(out) / "DSP" / "ONE.2p.png", "kept");
  const Outcome run = RunProgram({"convert", data_set.Path(), data_set.Dsp("GONE"), "-o", out, "-b",
                                  "both", "--json", "--max-pixels", "1000", "--only", "DSP/O*",
                                  "--only", "DSP/WIDE.DSP", "--only", "dsp/gone.dsp"});
  EXPECT_EQ(run.status, 1) << Describe(run);
  WriteFile(scratch / "convert.json", run.out);
  EXPECT_EQ(PythonSays(kReadConvertJson, {scratch / "convert.json"}),
            "korvadsp-convert 1 False out\n"
            "ODD.DSP DSP/ODD.DSP not listed in DSP.LST None\n"
            "ONE.DSP DSP/ONE.DSP None None\n"
            "  1p ONE.1p.png converted None\n"
            "  2p ONE.2p.png kept None\n"
            "WIDE.DSP DSP/WIDE.DSP None 64 x 32 pixels, more than 1000 (--max-pixels); give "
            "--max-pixels 2048 or more to convert it\n"
            "GONE.DSP DSP/GONE.DSP None no such file or folder\n"
            "None 1 2 1 2 None\n")
      << Describe(run);
  // Failures are said on standard error as ever.
  EXPECT_TRUE(Contains(run.err, "GONE.DSP: no such file or folder\n")) << Describe(run);

  const std::string fresh = scratch / "fresh";
  const Outcome dry = RunProgram(
      {"convert", data_set.Path(), "-o", fresh, "--only", "dsp/one.dsp", "--json", "-n", "-g"});
  EXPECT_EQ(dry.status, 0) << Describe(dry);
  WriteFile(scratch / "dry.json", dry.out);
  EXPECT_EQ(PythonSays(kReadConvertJson, {scratch / "dry.json"}),
            "korvadsp-convert 1 True fresh\n"
            "ONE.DSP DSP/ONE.DSP None None\n"
            "  1p ONE.1p.png converted None\n"
            "index.html 1 0 0 0 None\n")
      << Describe(dry);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(RunProgram({"convert", data_set.Path(), "-o", fresh, "--json", "-q"}).status, 2);
}

// --- Both builds -------------------------------------------------------------------------

// korvadsp.exe under Wine writes its PNG files through the Windows Imaging
// Component, the native build through libpng: decoded by libpng, they must
// agree in everything a PNG says of the picture.
TEST(KorvadspBothBuilds, PngFilesAgree) {
  const fs::path windows_exe = KORVADSP_WIN32_EXE;
  if (!WindowsBuildIsThere(windows_exe)) {
    GTEST_SKIP() << windows_exe << " is not built: cmake --build --preset win32 first";
  }
  const DataSet data_set;
  for (const std::vector<std::string>& option :
       {std::vector<std::string>{}, {"--transparent"}, {"--scale", "3"}}) {
    SCOPED_TRACE(option.empty() ? "opaque" : option[0]);
    TempFolder native;
    TempFolder windows;
    const std::vector<std::string> options = Concat({"--bank", "both", "--quiet"}, option);
    const Outcome native_run =
        RunProgram(Concat({"convert", data_set.Path(), "-o", native.path().string()}, options));
    ASSERT_EQ(native_run.status, 0) << Describe(native_run);
    const Outcome windows_run =
        RunCommand(KORVA_WINE_RUN,
                   Concat({KORVA_WINE_PREFIX, windows_exe.string(), "convert",
                           WindowsPathOf(data_set.Path()), "-o", WindowsPathOf(windows.path())},
                          options));
    ASSERT_EQ(windows_run.status, 0) << Describe(windows_run);
    const std::vector<std::string> files = FilesBelow(native.path());
    ASSERT_EQ(files.size(), 2 * FixturePictures().size());
    ASSERT_EQ(FilesBelow(windows.path()), files);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      DecodedPng from_libpng;
      DecodedPng from_wic;
      ASSERT_TRUE(DecodePng(native.path() / file, from_libpng));
      ASSERT_TRUE(DecodePng(windows.path() / file, from_wic));
      EXPECT_EQ(from_wic.bit_depth, 4);
      EXPECT_EQ(from_wic.colour_type, PNG_COLOR_TYPE_PALETTE);
      EXPECT_EQ(from_wic.width, from_libpng.width);
      EXPECT_EQ(from_wic.height, from_libpng.height);
      EXPECT_TRUE(from_wic.palette == from_libpng.palette);
      // An opaque entry may be left out of tRNS: compare the alpha of every entry.
      for (int i = 0; i < 16; ++i) {
        auto alpha = [i](const DecodedPng& png) {
          return i < static_cast<int>(png.transparency.size()) ? png.transparency[i] : 255;
        };
        EXPECT_EQ(alpha(from_wic), alpha(from_libpng)) << "alpha of colour " << i;
      }
      EXPECT_TRUE(from_wic.indices == from_libpng.indices) << "the pixels differ";
    }
  }
}

// --scale N: each pixel a block of N x N, for a screen; the PNG says so, pack
// takes it back at its own size, and the gallery shows it at the size of its
// picture.
TEST(KorvadspPictures, ScaledPicturesGoBackAtTheirOwnSize) {
  const DataSet data_set;
  const FixturePicture& wide = FixturePictures()[1];  // 4 x 2 cells
  ASSERT_EQ(wide.name, "WIDE");
  TempFolder out;
  const Outcome run = RunProgram(
      {"convert", data_set.Dsp("WIDE"), "-o", out.path().string(), "--scale", "3", "--gallery"});
  ASSERT_EQ(run.status, 0) << Describe(run);
  const reference::Picture picture =
      reference::MakePicture(wide.bytes, reference::TwoBankPalette(), 4, 2, 0);
  reference::Picture scaled = picture;
  scaled.width = 3 * picture.width;
  scaled.height = 3 * picture.height;
  scaled.indices.clear();
  for (int y = 0; y < scaled.height; ++y)
    for (int x = 0; x < scaled.width; ++x) scaled.indices.push_back(picture.At(x / 3, y / 3));
  ExpectPngShows(out.path() / "WIDE.1p.png", scaled);
  const std::string png = ReadFile(out.path() / "WIDE.1p.png");
  EXPECT_TRUE(Contains(png, std::string("korvadsp scale") + '\0' + '\0' + '\0' + '\0' + '\0' + "3"))
      << "no iTXt chunk with the scale";
  const std::string page = ReadFile(out.path() / "index.html");
  EXPECT_TRUE(Contains(page, "64 &times; 32 pixels (4 &times; 2 cells, drawn at 3 &times; 3)"))
      << page;
  EXPECT_TRUE(Contains(page, "data-width=\"192\" data-height=\"96\" style=\"--w: 64; --h: 32\""))
      << page;

  // Packed back unchanged it changes nothing; a pixel alone in its block is
  // no picture of scale 3.
  const Outcome same = RunProgram({"pack", out.path() / "WIDE.1p.png", "--into", data_set.Path()});
  EXPECT_EQ(same.status, 0) << Describe(same);
  EXPECT_TRUE(Contains(same.out, "unchanged")) << Describe(same);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--scale", "0"}, {"--scale", "17"}, {"--scale", "2", "--format", "bmp"}}) {
    EXPECT_EQ(RunProgram(Concat({"convert", data_set.Dsp("WIDE"), "-o", out.path().string()}, bad))
                  .status,
              2)
        << bad[1];
  }
}

// --- Sprite sheets -----------------------------------------------------------------------

// What Pillow and Python's json module make of a sheet: its meta and PNG,
// then each frame (place, source size, and whether its pixels, scaled up,
// and the sheet's palette are those of the frame's own PNG in the folder
// given), then the indices found outside every frame.
constexpr const char* kReadSheet =
    "import json, sys\n"
    "from PIL import Image\n"
    "sheet = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "meta = sheet['meta']\n"
    "im = Image.open(sys.argv[2])\n"
    "print(meta['image'], meta['format'], meta['size']['w'], meta['size']['h'], meta['scale'],\n"
    "      meta['bank'], im.mode, im.size[0], im.size[1], len(im.getpalette()) // 3)\n"
    "scale = int(meta['scale'])\n"
    "covered = set()\n"
    "for name, f in sheet['frames'].items():\n"
    "    r = f['frame']\n"
    "    single = Image.open(sys.argv[3] + '/' + name[:-4] + '.' + meta['bank'] + '.png')\n"
    "    crop = im.crop((r['x'], r['y'], r['x'] + r['w'], r['y'] + r['h']))\n"
    "    want = single.resize((single.size[0] * scale, single.size[1] * scale), Image.NEAREST)\n"
    "    same = (list(crop.getdata()) == list(want.getdata()) and\n"
    "            im.getpalette() == single.getpalette())\n"
    "    print(name, r['x'], r['y'], r['w'], r['h'], f['sourceSize']['w'], f['sourceSize']['h'],\n"
    "          f['rotated'], f['trimmed'], 'same' if same else 'differs')\n"
    "    covered |= {(x, y) for x in range(r['x'], r['x'] + r['w'])\n"
    "                for y in range(r['y'], r['y'] + r['h'])}\n"
    "rest = {im.getpixel((x, y)) for x in range(im.size[0]) for y in range(im.size[1])\n"
    "        if (x, y) not in covered}\n"
    "print('elsewhere', sorted(rest))\n";

// ImageMagick's word on a PNG: bit depth and colour type as the file has
// them, and its kind.
std::string ImageMagickSays(const std::string& png) {
  const Outcome run = RunCommand(
      KORVA_IMAGEMAGICK,
      {png, "-format", "%[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig] %[type]", "info:"});
  return run.status == 0 ? run.out : Describe(run);
}

// Each frame of the sheet holds its picture's pixels, scaled, where the
// layout rule puts it: in the walk's order (LONG, ONE, SHORT, TALL, WIDE),
// three to a row by default (3 x 3 >= 5), each row as high as its highest
// picture, padding between; every other pixel is index 0. The PNG is 4-bit
// indexed with the bank's 16 colours.
TEST(KorvadspSheet, FramesHoldEachPicturesPixelsWhereTheLayoutPutsThem) {
  const DataSet data_set;
  struct Case {
    std::vector<std::string> options;
    std::string bank;
    std::string read;  // by kReadSheet
  };
  for (const Case& test : std::vector<Case>{
           {{},
            "1p",
            "sheet.png I4 112 112 1 1p P 112 112 16\n"
            "DSP/LONG.DSP 0 0 32 16 32 16 False False same\n"
            "DSP/ONE.DSP 32 0 16 16 16 16 False False same\n"
            "DSP/SHORT.DSP 48 0 32 32 32 32 False False same\n"
            "DSP/TALL.DSP 0 32 48 80 48 80 False False same\n"
            "DSP/WIDE.DSP 48 32 64 32 64 32 False False same\n"
            "elsewhere [0]\n"},
           {{"--padding", "2"},
            "1p",
            "sheet.png I4 114 114 1 1p P 114 114 16\n"
            "DSP/LONG.DSP 0 0 32 16 32 16 False False same\n"
            "DSP/ONE.DSP 34 0 16 16 16 16 False False same\n"
            "DSP/SHORT.DSP 52 0 32 32 32 32 False False same\n"
            "DSP/TALL.DSP 0 34 48 80 48 80 False False same\n"
            "DSP/WIDE.DSP 50 34 64 32 64 32 False False same\n"
            "elsewhere [0]\n"},
           {{"--scale", "2", "--columns", "2", "-b", "2p"},
            "2p",
            "sheet.png I4 160 256 2 2p P 160 256 16\n"
            "DSP/LONG.DSP 0 0 64 32 64 32 False False same\n"
            "DSP/ONE.DSP 64 0 32 32 32 32 False False same\n"
            "DSP/SHORT.DSP 0 32 64 64 64 64 False False same\n"
            "DSP/TALL.DSP 64 32 96 160 96 160 False False same\n"
            "DSP/WIDE.DSP 0 192 128 64 128 64 False False same\n"
            "elsewhere [0]\n"},
       }) {
    std::string shown;
    for (const std::string& option : test.options) shown += " " + option;
    SCOPED_TRACE("sheet" + shown);
    TempFolder out;
    const Outcome singles =
        RunProgram({"convert", data_set.Path(), "-o", out / "singles", "-b", test.bank, "-q"});
    ASSERT_EQ(singles.status, 0) << Describe(singles);
    const Outcome run =
        RunProgram(Concat({"sheet", data_set.Path(), "-o", out / "sheet.png"}, test.options));
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "sheet: " + out / "sheet.png" + " (")) << Describe(run);
    EXPECT_EQ(ImageMagickSays(out / "sheet.png"), "4 3 Palette");
    EXPECT_EQ(PythonSays(kReadSheet, {out / "sheet.json", out / "sheet.png", out / "singles"}),
              test.read);
  }
}

// Copies of the sample, a sheet of it, the sheet edited by a real editor (or
// its JSON by Python), packed back: each DSP file as the frame shows it, or
// the refusal with the data set unchanged. In the sample's sheet ARROW is at
// 0,0, GRID at 16,0, ROBOT at 0,32 and SWATCH at 48,32, 112 x 112 pixels
// (nothing at 100,10); ROBOT's pixel 5,7 is the low nibble of its byte 30,
// index 0 there; entry 9 of the 1P bank is #60B0F8.
TEST(KorvadspSheet, PackTakesTheSheetBackAsItsFramesShow) {
  struct Case {
    std::string name;
    std::vector<std::string> options;  // of sheet
    std::string command;               // {sheet} and {json} stand for the files
    std::map<std::size_t, char> robot_changed;
    std::string refusal;
  };
  const std::string magick = KORVA_IMAGEMAGICK;
  const std::string python = std::string(KORVA_SYSTEM_PYTHON) + " -c \"";
  for (const Case& test : std::vector<Case>{
           {"unedited", {}, "", {}, ""},
           {"2P sheet", {"-b", "2p", "--padding", "3"}, "", {}, ""},
           {"ImageMagick re-save", {}, magick + " {sheet} {sheet}", {}, ""},
           {"ImageMagick point in a bank colour",
            {},
            magick + " {sheet} -fill '#60B0F8' -draw 'point 5,39' {sheet}",
            {{30, '\x09'}},
            ""},
           {"ImageMagick point outside every frame",
            {},
            magick + " {sheet} -fill '#123456' -draw 'point 100,10' {sheet}",
            {},
            ""},
           {"ImageMagick point in a foreign colour",
            {},
            magick + " {sheet} -fill '#123456' -draw 'point 5,39' {sheet}",
            {},
            "{json}: frame DSP/ROBOT.DSP: colour #123456 (first at 5,7) is in no entry of the 1P "
            "bank; the nearest is entry 4, #183090"},
           {"Pillow RGB",
            {},
            python +
                "from PIL import Image; Image.open('{sheet}').convert('RGB').save('{sheet}')\"",
            {},
            ""},
           {"scaled, a block in a bank colour",
            {"--scale", "3"},
            magick + " {sheet} -fill '#60B0F8' -draw 'rectangle 15,117 17,119' {sheet}",
            {{30, '\x09'}},
            ""},
           {"scaled, one pixel of a block",
            {"--scale", "3"},
            magick + " {sheet} -fill '#60B0F8' -draw 'point 16,118' {sheet}",
            {},
            "{json}: frame DSP/ROBOT.DSP: its block of 3 x 3 pixels at 15,21 is not of one "
            "colour, as a picture of scale 3 must be"},
           {"the array layout",
            {},
            python + "import json; d = json.load(open('{json}')); "
                     "d['frames'] = [dict(v, filename=k) for k, v in d['frames'].items()]; "
                     "json.dump(d, open('{json}', 'w'))\"",
            {},
            ""},
           {"a frame named outside the data set",
            {},
            python + "import json; d = json.load(open('{json}')); "
                     "d['frames']['ROBOT.DSP'] = d['frames'].pop('DSP/ROBOT.DSP'); "
                     "json.dump(d, open('{json}', 'w'))\"",
            {},
            "{json}: frame ROBOT.DSP: its name is not a DSP file's path below the data root"},
           {"a rotated frame",
            {},
            python + "import json; d = json.load(open('{json}')); "
                     "d['frames']['DSP/GRID.DSP']['rotated'] = True; "
                     "json.dump(d, open('{json}', 'w'))\"",
            {},
            "{json}: frame DSP/GRID.DSP: it is rotated; export the sheet with frames neither "
            "rotated nor trimmed"},
       }) {
    SCOPED_TRACE(test.name);
    TempFolder scratch;
    const fs::path root = scratch.path() / "data";
    fs::copy(KORVA_SAMPLE_DIR, root, fs::copy_options::recursive);
    const std::string sheet = scratch / "out/sheet.png";
    const std::string json = scratch / "out/sheet.json";
    const Outcome made =
        RunProgram(Concat({"sheet", root.string(), "-o", sheet, "-q"}, test.options));
    ASSERT_EQ(made.status, 0) << Describe(made);
    std::string command = test.command;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{sheet}", sheet},
                                   std::pair<std::string, std::string>{"{json}", json}}) {
      for (std::size_t at = command.find(from); at != std::string::npos; at = command.find(from))
        command.replace(at, from.size(), to);
    }
    if (!command.empty()) {
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const auto before = Snapshot(root);
    const Outcome packed = RunProgram({"pack", json, "--into", root.string(), "--force"});
    if (!test.refusal.empty()) {
      std::string refusal = test.refusal;
      refusal.replace(refusal.find("{json}"), 6, json);
      EXPECT_EQ(packed.status, 1) << Describe(packed);
      EXPECT_TRUE(Contains(packed.err, "korvadsp: " + refusal)) << refusal << Describe(packed);
      EXPECT_EQ(Snapshot(root), before);
      continue;
    }
    ASSERT_EQ(packed.status, 0) << Describe(packed);
    std::string robot = ReadFile(fs::path(KORVA_SAMPLE_DIR) / "DSP" / "ROBOT.DSP");
    for (const auto& [offset, value] : test.robot_changed) robot[offset] = value;
    EXPECT_TRUE(ReadFile(root / "DSP" / "ROBOT.DSP") == robot) << "ROBOT.DSP";
    for (const char* name : {"ARROW", "GRID", "SWATCH"}) {
      const std::string dsp = std::string("DSP/") + name + ".DSP";
      EXPECT_TRUE(ReadFile(root / dsp) == ReadFile(fs::path(KORVA_SAMPLE_DIR) / dsp)) << dsp;
      EXPECT_TRUE(Contains(packed.out, json + ": frame " + dsp + " -> " + dsp)) << Describe(packed);
    }
    EXPECT_TRUE(Contains(packed.out, test.robot_changed.empty()
                                         ? "ROBOT.DSP (3 x 5 cells, unchanged)"
                                         : "ROBOT.DSP (3 x 5 cells, replaced)"))
        << Describe(packed);
  }
}

// A picture that fails is said and left out, the others make the sheet; a
// picture of another data set's colours fails; a sheet too large, or one
// there already, is not written at all.
TEST(KorvadspSheet, FailuresAreSaidAndLeftOut) {
  const DataSet data_set;
  data_set.Write("DSP/ODD.DSP", std::string(128, '\x11'));
  // A data set of its own below the first: its CHAR.PAL's first word differs.
  std::string other_palette = reference::TwoBankPalette();
  other_palette[0] ^= 0x40;
  data_set.Write("Z/DSP.LST", "ONE,1,1\r\n");
  data_set.Write("Z/Object/CHAR.PAL", other_palette);
  data_set.Write("Z/DSP/ONE.DSP", std::string(128, '\x01'));
  TempFolder out;
  const std::string sheet = out / "sheet.png";
  const Outcome run = RunProgram({"sheet", data_set.Path(), "-o", sheet});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.out, "skipped " + data_set.Dsp("ODD") + ": not listed in DSP.LST\n"))
      << Describe(run);
  EXPECT_TRUE(Contains(run.err, "korvadsp: " + data_set.Path() +
                                    "/Z/DSP/ONE.DSP: its 1P colours are not those of "
                                    "DSP/LONG.DSP, the first picture of the sheet (another "
                                    "CHAR.PAL): a sheet holds one palette\n"))
      << Describe(run);
  const std::string json = ReadFile(out / "sheet.json");
  EXPECT_TRUE(Contains(json, "\"DSP/WIDE.DSP\": {\"frame\": {\"x\": 48, \"y\": 32")) << json;
  EXPECT_FALSE(Contains(json, "Z/DSP/ONE.DSP")) << json;

  const std::string made = ReadFile(sheet);
  const Outcome again = RunProgram({"sheet", data_set.Path(), "-o", sheet});
  EXPECT_EQ(again.status, 1) << Describe(again);
  EXPECT_TRUE(Contains(again.err, sheet + ": is there already; --force overwrites it"))
      << Describe(again);
  EXPECT_EQ(ReadFile(sheet), made);

  // Six pictures, three to a row: LONG, ONE, SHORT, then TALL, WIDE and
  // Z's ONE at 112,32: 128 x 112.
  TempFolder small;
  const Outcome large =
      RunProgram({"sheet", data_set.Path(), "-o", small / "s.png", "--max-pixels", "1000"});
  EXPECT_EQ(large.status, 1) << Describe(large);
  EXPECT_TRUE(Contains(large.err, small / "s.png" +
                                      ": the sheet would be 128 x 112 pixels, more than 1000 "
                                      "(--max-pixels); give --max-pixels 14336 or more"))
      << Describe(large);
  EXPECT_TRUE(FilesBelow(small.path()).empty());
}

// korvadsp.exe's sheet (through WIC) and the native one (through libpng):
// the same PNG, decoded by libpng, and the same JSON, byte for byte.
TEST(KorvadspBothBuilds, SheetsAgree) {
  const fs::path windows_exe = KORVADSP_WIN32_EXE;
  if (!WindowsBuildIsThere(windows_exe)) {
    GTEST_SKIP() << windows_exe << " is not built: cmake --build --preset win32 first";
  }
  const DataSet data_set;
  TempFolder native;
  TempFolder windows;
  const std::vector<std::string> options = {"--scale", "2", "--padding", "1", "-b", "2p", "-q"};
  const Outcome native_run =
      RunProgram(Concat({"sheet", data_set.Path(), "-o", native / "sheet.png"}, options));
  ASSERT_EQ(native_run.status, 0) << Describe(native_run);
  const Outcome windows_run = RunCommand(
      KORVA_WINE_RUN,
      Concat({KORVA_WINE_PREFIX, windows_exe.string(), "sheet", WindowsPathOf(data_set.Path()),
              "-o", WindowsPathOf(windows.path() / "sheet.png")},
             options));
  ASSERT_EQ(windows_run.status, 0) << Describe(windows_run);
  EXPECT_EQ(ReadFile(windows / "sheet.json"), ReadFile(native / "sheet.json"));
  DecodedPng from_libpng;
  DecodedPng from_wic;
  ASSERT_TRUE(DecodePng(native / "sheet.png", from_libpng));
  ASSERT_TRUE(DecodePng(windows / "sheet.png", from_wic));
  EXPECT_EQ(from_wic.bit_depth, 4);
  EXPECT_EQ(from_wic.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(from_wic.width, from_libpng.width);
  EXPECT_EQ(from_wic.height, from_libpng.height);
  EXPECT_TRUE(from_wic.palette == from_libpng.palette);
  EXPECT_TRUE(from_wic.indices == from_libpng.indices) << "the pixels differ";
}

// --- Gallery -------------------------------------------------------------------------------

// The page shows the whole output folder, not only what the last run made.
TEST(KorvadspGallery, ShowsEveryPictureInTheOutputFolder) {
  const DataSet data_set;
  TempFolder out;
  ASSERT_EQ(
      RunProgram({"convert", data_set.Path(), "-o", out.path().string(), "--bank", "both"}).status,
      0);
  const Outcome run =
      RunProgram({"convert", data_set.Dsp("ONE"), "-o", out.path().string(), "--gallery"});
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string page = ReadFile(out.path() / "index.html");
  std::size_t figures = 0;
  for (std::size_t at = page.find("<figure>"); at != std::string::npos;
       at = page.find("<figure>", at + 1))
    ++figures;
  EXPECT_EQ(figures, FixturePictures().size() + 1) << page;
  for (const FixturePicture& picture : FixturePictures()) {
    for (const char* bank : {".1p.png", ".2p.png"}) {
      EXPECT_TRUE(Contains(page, "src=\"DSP/" + picture.name + bank + "\""))
          << picture.name << bank;
    }
  }
  EXPECT_TRUE(Contains(page, "src=\"ONE.1p.png\""));
  EXPECT_TRUE(Contains(page, "64 &times; 32 pixels")) << "WIDE's size, read from its file";
  EXPECT_FALSE(Contains(page, "images loaded")) << "diagnostic text on the page";
}

// --- Japanese names ------------------------------------------------------------------------

// Names on disk in UTF-8, DSP.LST in code page 932, as a data set unpacked on
// Linux has them. "表" and "ソ" end in the byte 0x5C in code page 932.
TEST(KorvadspJapaneseNames, UtfNamesOnDiskMeetAShiftJisList) {
  const std::string hyou_932 = "\x95\x5C";  // 表
  const std::string picture_bytes = AllIndicesThenRandom(128 * 2, 21);
  const DataSet data_set(std::vector<FixturePicture>{});
  data_set.Write("DSP.LST", hyou_932 + ",2,1\r\nOTHER,1,1\r\n");
  data_set.Write("ソフト/表.DSP", picture_bytes);
  data_set.Write("ソフト/café.DSP", std::string(128, '\x11'));  // é is not in code page 932
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Path(), "-o", out.path().string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  ExpectPngShows(out.path() / "ソフト" / "表.1p.png",
                 reference::MakePicture(picture_bytes, reference::TwoBankPalette(), 2, 1, 0));
  EXPECT_TRUE(Contains(run.err, "korvadsp: " + data_set.Path("ソフト/café.DSP") +
                                    ": name not representable in code page 932\n"))
      << Describe(run);
  EXPECT_TRUE(Contains(run.out, "1 converted, 0 skipped, 1 failed")) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ソフト/表.1p.png"}));

  const Outcome info = RunProgram({"info", "-v", data_set.Path("ソフト/表.DSP")});
  EXPECT_EQ(info.status, 0) << Describe(info);
  EXPECT_TRUE(Contains(info.out, "taken by its data set: yes")) << Describe(info);
  EXPECT_TRUE(Contains(info.out, "DSP file: 256 bytes, exactly")) << Describe(info);
}

// A backslash is an ordinary character of a Linux name, and a separator for
// the plug-in: a file's own name that holds one would lead it out of the
// data root, and is refused. A folder's names never reach the plug-in
// natively: a folder named so is one folder, and its data root the one it
// lies in.
TEST(KorvadspJapaneseNames, BackslashInANameIsRefused) {
  const DataSet data_set(std::vector<FixturePicture>{{"V", 1, 1, std::string(128, '\x12')}});
  const std::string in_odd_folder = AllIndicesThenRandom(128, 31);
  data_set.Write("..\\victim\\DSP/V.DSP", in_odd_folder);
  data_set.Write("DSP/..\\..\\V.DSP", std::string(128, '\x56'));
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Path(), "-o", out.path().string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "korvadsp: " + data_set.Path() + "/DSP/..\\..\\V.DSP: " +
                                    "name holds a path separator in code page 932\n"))
      << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"..\\victim\\DSP/V.1p.png", "DSP/V.1p.png"}));
  ExpectPngShows(out.path() / "..\\victim\\DSP" / "V.1p.png",
                 reference::MakePicture(in_odd_folder, reference::TwoBankPalette(), 1, 1, 0));
}

// unzip leaves the names of an archive made on Japanese Windows as their
// Shift-JIS bytes, which UTF-8 cannot read: such a name is taken as those
// bytes, with no locale to install. A name valid in both is the locale's,
// unless --names says otherwise.
TEST(KorvadspJapaneseNames, RawShiftJisNamesOnDiskAreTakenAsTheyAre) {
  // The usual locale of a Debian machine, whatever runs the tests.
  const std::string before = std::getenv("LC_ALL") != nullptr ? std::getenv("LC_ALL") : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  struct Restore {
    std::string value;
    ~Restore() { value.empty() ? unsetenv("LC_ALL") : setenv("LC_ALL", value.c_str(), 1); }
  } restore{before};
  const std::string sofuto_932 = "\x83\x5C\x83\x74\x83\x67";  // ソフト
  const std::string hyou_932 = "\x95\x5C";                    // 表
  const std::string cafe_utf8 = "caf\xC3\xA9";                // café, or "cafﾃｩ" in 932
  const std::string picture_bytes = AllIndicesThenRandom(128 * 2, 22);
  const DataSet data_set(std::vector<FixturePicture>{});
  data_set.Write("DSP.LST", hyou_932 + ",2,1\r\n" + cafe_utf8 + ",1,1\r\n");
  data_set.Write(sofuto_932 + "/" + hyou_932 + ".DSP", picture_bytes);
  data_set.Write(sofuto_932 + "/" + cafe_utf8 + ".DSP", std::string(128, '\x11'));
  struct Case {
    std::vector<std::string> options;
    int status;
    std::vector<std::string> pictures;
    std::string err_part;
  };
  for (const Case& test : std::vector<Case>{
           {{},
            1,
            {sofuto_932 + "/" + hyou_932 + ".1p.png"},
            "/" + cafe_utf8 + ".DSP: name not representable in code page 932\n"},
           {{"--names", "cp932"},
            0,
            {sofuto_932 + "/" + cafe_utf8 + ".1p.png", sofuto_932 + "/" + hyou_932 + ".1p.png"},
            ""},
           {{"--names", "locale"},
            1,
            {},
            sofuto_932 + "/" + hyou_932 + ".DSP: name not representable in code page 932\n"},
       }) {
    SCOPED_TRACE(test.options.empty() ? "default" : test.options[1]);
    TempFolder out;
    const Outcome run =
        RunProgram(Concat(test.options, {"convert", data_set.Path(), "-o", out.path().string()}));
    EXPECT_EQ(run.status, test.status) << Describe(run);
    EXPECT_EQ(FilesBelow(out.path()), test.pictures) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.err_part)) << Describe(run);
  }
  TempFolder out;
  const Outcome run = RunProgram(
      {"convert", data_set.Path(sofuto_932 + "/" + hyou_932 + ".DSP"), "-o", out.path().string()});
  EXPECT_EQ(run.status, 0) << Describe(run);
  ExpectPngShows(out.path() / (hyou_932 + ".1p.png"),
                 reference::MakePicture(picture_bytes, reference::TwoBankPalette(), 2, 1, 0));
  // The gallery links each PNG by its bytes on disk, and shows its name
  // decoded: "ソフト/表".
  TempFolder gallery;
  const Outcome with_gallery = RunProgram(
      {"convert", data_set.Path(), "-o", gallery.path().string(), "--names", "cp932", "--gallery"});
  EXPECT_EQ(with_gallery.status, 0) << Describe(with_gallery);
  const std::string page = ReadFile(gallery.path() / "index.html");
  EXPECT_TRUE(Contains(page, "src=\"%83%5C%83t%83g/%95%5C.1p.png\"")) << page;
  EXPECT_TRUE(fs::is_regular_file(gallery.path() / sofuto_932 / (hyou_932 + ".1p.png")));
  EXPECT_TRUE(Contains(page, "<b>\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8</b>")) << page;
  // Shown in UTF-8, decoded by the code page: "表" and "ソフト".
  const Outcome json = RunProgram({"info", "--json", data_set.Path()});
  EXPECT_TRUE(Contains(json.out, "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8.DSP\""))
      << Describe(json);
  EXPECT_EQ(RunProgram({"--names", "sjis", "info", data_set.Path()}).status, 2);
}

// --code-page names another code page for the names and the list.
TEST(KorvadspJapaneseNames, CodePageOptionChangesTheirEncoding) {
  struct Case {
    std::string code_page;  // empty: the default
    std::string list;       // the list's line for CAFÉ.DSP
    int status;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"1252", "caf\xE9,1,1", 0, "1 converted"},
      {"", "caf\xE9,1,1", 1, "name not representable in code page 932"},
      {"1252", "cafe,1,1", 1, "not listed in DSP.LST"},
      // CAFÉ in 1252: É is 0xC9, the upper-case form of é (0xE9) there.
      {"1252", "CAF\xC9,1,1", 0, "1 converted"},
      {"936", "caf\xE9,1,1", 2, "code page 936 is double-byte"},
      {"4711", "caf\xE9,1,1", 2, "code page 4711 is not known here"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("--code-page " + test.code_page);
    const DataSet data_set(std::vector<FixturePicture>{});
    data_set.Write("DSP.LST", test.list + "\r\n");
    data_set.Write("DSP/café.DSP", std::string(128, '\x11'));
    TempFolder out;
    std::vector<std::string> arguments = {"convert", data_set.Path("DSP/café.DSP"), "-o",
                                          out.path().string()};
    if (!test.code_page.empty()) arguments.insert(arguments.end(), {"--code-page", test.code_page});
    const Outcome run = RunProgram(arguments);
    EXPECT_EQ(run.status, test.status) << Describe(run);
    EXPECT_TRUE(Contains(run.out + run.err, test.expected)) << Describe(run);
  }
}

// A raw Shift-JIS "表" and a UTF-8 "表" are one name for the plug-in, and
// two files on disk: each is read as itself, folder or file.
TEST(KorvadspJapaneseNames, RawAndUtf8TwinsAreNeverTakenForEachOther) {
  const std::string hyou_932 = "\x95\x5C";  // 表 in Shift-JIS
  const std::vector<std::string> files = {hyou_932 + "/ONE.DSP", "表/ONE.DSP",
                                          "DSP/" + hyou_932 + ".DSP", "DSP/表.DSP"};
  const std::vector<std::string> pngs = {hyou_932 + "/ONE.1p.png", "表/ONE.1p.png",
                                         "DSP/" + hyou_932 + ".1p.png", "DSP/表.1p.png"};
  const DataSet data_set(std::vector<FixturePicture>{});
  data_set.Write("DSP.LST", "ONE,1,1\r\n" + hyou_932 + ",1,1\r\n");
  for (std::size_t i = 0; i < files.size(); ++i)
    data_set.Write(files[i], AllIndicesThenRandom(128, 41 + i));
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Path(), "-o", out.path().string()});
  EXPECT_EQ(run.status, 0) << Describe(run);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    ExpectPngShows(out.path() / pngs[i], reference::MakePicture(AllIndicesThenRandom(128, 41 + i),
                                                                reference::TwoBankPalette(), 1, 1, 0));
  }
}

// Natively the plug-in reaches a DSP file in any folder, whatever the
// folders' names: only the file's own name and the list are compared in the
// code page. A file's own name that has no form there is named.
TEST(KorvadspJapaneseNames, AnyFolderIsReachedNatively) {
  const std::string before = std::getenv("LC_ALL") != nullptr ? std::getenv("LC_ALL") : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  struct Restore {
    std::string value;
    ~Restore() { value.empty() ? unsetenv("LC_ALL") : setenv("LC_ALL", value.c_str(), 1); }
  } restore{before};
  const std::string hero = AllIndicesThenRandom(128 * 2, 45);
  const std::string root = "café/데이터/😀/DATA";
  const DataSet data_set(std::vector<FixturePicture>{});
  data_set.Write(root + "/DSP.LST", "HERO,2,1\r\nZOE,1,1\r\n");
  data_set.Write(root + "/Object/CHAR.PAL", reference::TwoBankPalette());
  data_set.Write(root + "/ü 😀/HERO.DSP", hero);
  data_set.Write(root + "/ü 😀/Zoë.DSP", std::string(128, '\x11'));  // ë: not in code page 932
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--code-page", "1252"}}) {
    SCOPED_TRACE(options.empty() ? "932" : "1252");
    TempFolder out;
    const Outcome run =
        RunProgram(Concat(options, {"convert", data_set.Path(root), "-o", out.path().string()}));
    ExpectPngShows(out.path() / "ü 😀" / "HERO.1p.png",
                   reference::MakePicture(hero, reference::TwoBankPalette(), 2, 1, 0));
    const std::string zoe = data_set.Path(root + "/ü 😀/Zoë.DSP");
    if (options.empty()) {
      EXPECT_EQ(run.status, 1) << Describe(run);
      EXPECT_TRUE(
          Contains(run.err, "korvadsp: " + zoe + ": name not representable in code page 932\n"))
          << Describe(run);
    } else {  // "Zoë" has a form in 1252, and is no line of the list
      EXPECT_EQ(run.status, 0) << Describe(run);
      EXPECT_TRUE(Contains(run.out, "skipped " + zoe + ": not listed in DSP.LST\n"))
          << Describe(run);
    }
  }
  const Outcome info = RunProgram({"info", "-v", data_set.Path(root + "/ü 😀/HERO.DSP")});
  EXPECT_EQ(info.status, 0) << Describe(info);
  EXPECT_TRUE(Contains(info.out, "taken by its data set: yes")) << Describe(info);
}

// A folder that code page 1252 cannot spell is reached natively all the
// same, as the Windows build reaches one by its short name.
TEST(KorvadspJapaneseNames, FolderWithoutAFormInTheCodePageIsReached) {
  const DataSet data_set(std::vector<FixturePicture>{});
  const std::string hero = AllIndicesThenRandom(128, 46);
  data_set.Write("DSP.LST", "HERO,1,1\r\n");
  data_set.Write("ソフト/HERO.DSP", hero);
  TempFolder out;
  const Outcome run = RunProgram({"--code-page", "1252", "convert",
                                  data_set.Path("ソフト/HERO.DSP"), "-o", out.path().string()});
  EXPECT_EQ(run.status, 0) << Describe(run);
  ExpectPngShows(out.path() / "HERO.1p.png",
                 reference::MakePicture(hero, reference::TwoBankPalette(), 1, 1, 0));
}

// The plug-in steps up from a DSP file's folder by name ("\.."): through a
// linked folder, the data root is the folder the path names.
TEST(KorvadspInfo, DataRootIsTakenByNameAsThePluginTakesIt) {
  const DataSet data_set(std::vector<FixturePicture>{{"HERO", 2, 3, std::string(128 * 6, '\x21')}});
  TempFolder elsewhere;
  WriteFile(elsewhere.path() / "chr" / "HERO.DSP", std::string(128 * 6, '\x43'));
  fs::create_directory_symlink(elsewhere.path() / "chr", data_set.Path("chr"));
  const Outcome info = RunProgram({"info", "-v", data_set.Path("chr/HERO.DSP")});
  EXPECT_EQ(info.status, 0) << Describe(info);
  for (const char* line : {"taken by its data set: yes", "pattern list: DSP.LST in the data root",
                           "CHAR.PAL: 64 bytes", "DSP file: 768 bytes, exactly"}) {
    EXPECT_TRUE(Contains(info.out, line)) << line << "\n" << Describe(info);
  }
}

// Without -v: the files in trouble on standard error, the summary always;
// --json for scripts.
TEST(KorvadspInfo, SaysLittleUnlessAskedAndOffersJson) {
  const DataSet data_set;
  data_set.Write("DSP/ODD.DSP", "");
  const Outcome plain = RunProgram({"info", data_set.Path()});
  EXPECT_EQ(plain.status, 1) << Describe(plain);
  EXPECT_EQ(plain.out, "6 DSP files: 5 usable, 1 not\n") << Describe(plain);
  EXPECT_EQ(plain.err, "korvadsp: " + data_set.Dsp("ODD") +
                           ": not taken by its data set: not listed in DSP.LST\n")
      << Describe(plain);

  // -q leaves out the summary, never a file in trouble.
  const Outcome quiet = RunProgram({"info", "-q", data_set.Path()});
  EXPECT_EQ(quiet.status, 1) << Describe(quiet);
  EXPECT_EQ(quiet.out, "") << Describe(quiet);
  EXPECT_EQ(quiet.err, plain.err) << Describe(quiet);
  const Outcome quiet_usable = RunProgram({"info", "-q", data_set.Dsp("ONE")});
  EXPECT_EQ(quiet_usable.status, 0) << Describe(quiet_usable);
  EXPECT_EQ(quiet_usable.out + quiet_usable.err, "") << Describe(quiet_usable);
  const Outcome quiet_verbose = RunProgram({"info", "-q", "-v", data_set.Dsp("ONE")});
  EXPECT_EQ(quiet_verbose.status, 2) << Describe(quiet_verbose);

  const Outcome one = RunProgram({"info", "-v", data_set.Dsp("ONE")});
  EXPECT_EQ(one.status, 0) << Describe(one);
  EXPECT_TRUE(Contains(one.out, "exactly 1 cell x 128 = 128 bytes\n")) << Describe(one);
  EXPECT_TRUE(Contains(one.out, "\n1 DSP file: 1 usable, 0 not\n")) << Describe(one);

  const Outcome json = RunProgram({"info", "--json", data_set.Dsp("WIDE"), data_set.Dsp("ODD")});
  EXPECT_EQ(json.status, 1) << Describe(json);
  EXPECT_EQ(json.err, "") << Describe(json);
  for (const std::string& part :
       {std::string("{\"name\": \"") + data_set.Dsp("WIDE") +
            "\", \"usable\": true, \"trouble\": null",
        std::string("\"cells\": {\"across\": 4, \"down\": 2}"),
        std::string("\"pixels\": {\"width\": 64, \"height\": 32}"),
        std::string("\"palette\": {\"bytes\": 64, \"opens\": true}"),
        std::string(
            "\"usable\": false, \"trouble\": \"not taken by its data set: not listed in DSP.LST\""),
        std::string("\"usable\": 1,\n  \"not_usable\": 1,\n  \"skipped\": 0\n}\n")}) {
    EXPECT_TRUE(Contains(json.out, part)) << part << "\n" << Describe(json);
  }
  EXPECT_EQ(json.out.front(), '{');
}

// The top-level keys of one JSON object written on one line, in order.
std::vector<std::string> TopLevelKeys(const std::string& object) {
  std::vector<std::string> keys;
  int depth = 0;
  bool in_string = false;
  std::string text;
  for (std::size_t at = 0; at < object.size(); ++at) {
    const char ch = object[at];
    if (in_string) {
      if (ch == '\\') {
        text += object[++at];
      } else if (ch == '"') {
        in_string = false;
        if (depth == 1 && at + 1 < object.size() && object[at + 1] == ':') keys.push_back(text);
      } else {
        text += ch;
      }
    } else if (ch == '"') {
      in_string = true;
      text.clear();
    } else if (ch == '{' || ch == '[') {
      ++depth;
    } else if (ch == '}' || ch == ']') {
      --depth;
    }
  }
  return keys;
}

// --json names its format and version, and gives every entry the same keys,
// null where a fact is unknown; "short" counts the bytes the file lacks.
TEST(KorvadspInfo, JsonEntriesAllHaveTheSameKeys) {
  const DataSet data_set;
  data_set.Write("DSP/ODD.DSP", "");
  TempFolder elsewhere;
  WriteFile(elsewhere.path() / "away.dsp", std::string(128, '\x11'));
  data_set.Write("DSP.LST", ReadFile(data_set.Path("DSP.LST")) + "AWAY,1,1\r\n");
  fs::create_symlink(elsewhere.path() / "away.dsp", data_set.Dsp("AWAY"));
  const Outcome json = RunProgram({"info", "--json", data_set.Path(), data_set.Dsp("GONE")});
  EXPECT_EQ(json.status, 1) << Describe(json);
  const std::string head =
      "{\n  \"format\": \"korvadsp-info\",\n  \"version\": 1,\n  \"files\": [\n";
  EXPECT_EQ(json.out.substr(0, head.size()), head) << Describe(json);
  const std::vector<std::string> keys = {
      "name",   "usable", "trouble", "skipped", "taken", "data_root", "pattern_list",
      "result", "cells",  "pixels",  "palette", "dsp",   "short"};
  std::istringstream lines(json.out);
  std::map<std::string, std::string> entries;  // by file name
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    {", 0) != 0) continue;
    EXPECT_EQ(TopLevelKeys(line), keys) << line;
    const std::size_t name_end = line.find("\", ");
    const std::size_t name_start = line.rfind('/', name_end) + 1;
    entries[line.substr(name_start, name_end - name_start)] = line;
  }
  ASSERT_EQ(entries.size(), 8u) << Describe(json);
  struct Case {
    std::string file_name;
    std::vector<std::string> parts;
  };
  for (const Case& test : std::vector<Case>{
           {"ONE.DSP", {"\"usable\": true, \"trouble\": null", "\"short\": 0}"}},
           // 300 bytes of 2 x 2 cells, 512 bytes: 212 missing.
           {"SHORT.DSP",
            {"\"usable\": true", "\"dsp\": {\"bytes\": 300, \"opens\": true}, \"short\": 212}"}},
           {"ODD.DSP",
            {"\"usable\": false", "\"result\": 3, \"cells\": null, \"pixels\": null",
             "\"short\": null}"}},
           {"AWAY.DSP",
            {"\"usable\": false, \"trouble\": null, \"skipped\": \"a link that leads out",
             "\"taken\": null, \"data_root\": null", "\"palette\": null, \"dsp\": null"}},
           {"GONE.DSP",
            {"\"trouble\": \"no such file or folder\", \"skipped\": null, \"taken\": null"}},
       }) {
    SCOPED_TRACE(test.file_name);
    ASSERT_EQ(entries.count(test.file_name), 1u) << Describe(json);
    const std::string& entry = entries[test.file_name];
    for (const std::string& part : test.parts)
      EXPECT_TRUE(Contains(entry, part)) << part << "\n" << entry;
  }
}

// The plug-in's platform matches names without regard to letter case; what
// the tool says of a file must agree with what the plug-in makes of it.
TEST(KorvadspInfo, LetterCaseOfNamesIsResolvedAsThePluginDoes) {
  const DataSet data_set(std::vector<FixturePicture>{});
  data_set.Write("GAME/dsp.lst", "hero,2,3\n");
  data_set.Write("GAME/object/char.pal", reference::TwoBankPalette());
  data_set.Write("GAME/chr/hero.dsp", std::string(128 * 6, '\x21'));
  for (const std::string given : {"GAME/chr/HERO.DSP", "game/CHR/Hero.Dsp"}) {
    SCOPED_TRACE(given);
    const Outcome info = RunProgram({"info", "--verbose", data_set.Path(given)});
    EXPECT_EQ(info.status, 0) << Describe(info);
    for (const char* line :
         {"taken by its data set: yes", "pattern list: DSP.LST in the data root",
          "entry: 2 x 3 cells", "CHAR.PAL: 64 bytes", "DSP file: 768 bytes, exactly"}) {
      EXPECT_TRUE(Contains(info.out, line)) << line << "\n" << Describe(info);
    }
    TempFolder out;
    const Outcome convert =
        RunProgram({"convert", data_set.Path(given), "-o", out.path().string()});
    EXPECT_EQ(convert.status, 0) << Describe(convert);
  }
  fs::remove(data_set.Path("GAME/object/char.pal"));
  TempFolder out;
  const Outcome missing =
      RunProgram({"convert", data_set.Path("GAME/chr/HERO.DSP"), "-o", out.path().string()});
  EXPECT_TRUE(Contains(missing.err, "CHAR.PAL missing (Object/CHAR.PAL in the data root " +
                                        data_set.Path("GAME") + ")"))
      << Describe(missing);
}

// --- Hostile data sets and output folders -----------------------------------------------

// Below a data root a link to a folder is not followed, so a loop of links
// makes no pictures, and a DSP file that is a link out of the root is not
// read; a link that stays inside is. A path given on the command line is
// followed wherever it leads.
TEST(KorvadspHostile, WalkFollowsNoFolderLinkAndNoFileLinkOutOfTheRoot) {
  const DataSet data_set({{"ONE", 1, 1, std::string(128, '\x12')},
                          {"IN", 1, 1, std::string(128, '\x34')},
                          {"SECRET", 1, 1, ""}});
  TempFolder elsewhere;
  WriteFile(elsewhere.path() / "secret", std::string(128, '\x56'));
  fs::remove(data_set.Dsp("SECRET"));
  fs::create_symlink(elsewhere.path() / "secret", data_set.Dsp("SECRET"));
  data_set.Write("MORE/IN.DSP", std::string(128, '\x34'));
  fs::remove(data_set.Dsp("IN"));
  fs::create_symlink("../MORE/IN.DSP", data_set.Dsp("IN"));
  fs::create_directory_symlink("..", data_set.Path("DSP/up"));
  fs::create_directory_symlink(elsewhere.path(), data_set.Path("away"));

  TempFolder out;
  const Outcome run =
      RunProgram({"convert", data_set.Path(), "-o", out.path().string(), "--format", "bmp"});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"DSP/IN.1p.bmp", "DSP/ONE.1p.bmp", "MORE/IN.1p.bmp"}))
      << Describe(run);
  EXPECT_TRUE(Contains(
      run.out, "skipped " + data_set.Dsp("SECRET") + ": a link that leads out of the data root"))
      << Describe(run);

  const Outcome given = RunProgram({"convert", data_set.Dsp("SECRET"), "-o", out.path().string()});
  EXPECT_EQ(given.status, 0) << Describe(given);
  EXPECT_TRUE(fs::is_regular_file(out.path() / "SECRET.1p.png")) << Describe(given);
}

// A FIFO never blocks a command: neither the plug-in's opens nor the
// converter's own look at the files wait for a writer. The words say what
// the file is.
TEST(KorvadspHostile, FifosAnswerAtOnceAndAreNamed) {
  struct Case {
    std::string fifo;  // below the data root
    std::string convert_line;
    std::string info_line;
  };
  const std::vector<Case> cases = {
      {"DSP/ONE.DSP", "the DSP file is not a regular file (a FIFO or a device) (result 6)",
       "DSP file: is not a regular file (a FIFO or a device)"},
      {"Object/CHAR.PAL", "CHAR.PAL is not a regular file (a FIFO or a device)",
       "CHAR.PAL: is not a regular file (a FIFO or a device)"},
      {"DSP.LST", "DSP.LST is not a regular file (a FIFO or a device)",
       "pattern list: none: DSP.LST is not a regular file (a FIFO or a device)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fifo);
    const DataSet data_set;
    fs::remove(data_set.Path(test.fifo));
    ASSERT_EQ(mkfifo(data_set.Path(test.fifo).c_str(), 0600), 0);
    TempFolder out;
    const Outcome run = RunProgram({"convert", data_set.Dsp("ONE"), "-o", out.path().string()});
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.convert_line)) << Describe(run);
    EXPECT_FALSE(Contains(run.err, "held open")) << Describe(run);
    const Outcome info = RunProgram({"info", "-v", data_set.Dsp("ONE")});
    EXPECT_EQ(info.status, 1) << Describe(info);
    EXPECT_TRUE(Contains(info.out, test.info_line)) << Describe(info);
  }
}

// Only a user bound by permissions can be refused a file.
TEST(KorvadspHostile, UnreadableFileIsNamedSo) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const DataSet data_set;
  fs::permissions(data_set.Path("Object/CHAR.PAL"), fs::perms::none);
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Dsp("ONE"), "-o", out.path().string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "CHAR.PAL not readable (permission denied)")) << Describe(run);
}

// The size the list gives is checked before the plug-in is asked for the
// picture; the failure says how to lift the cap.
TEST(KorvadspHostile, MaxPixelsCapsThePictureAskedFor) {
  struct Case {
    std::string what;
    std::string list;
    std::vector<std::string> options;
    int status;
    std::string err_line;
  };
  const std::vector<Case> cases = {
      {"default cap",
       "ONE,2000,2100\r\n",
       {},
       1,
       "32000 x 33600 pixels, more than 268435456 (--max-pixels); give --max-pixels 1075200000 "
       "or more to convert it"},
      {"below the cap",
       "ONE,1,1\r\n",
       {"--max-pixels", "255"},
       1,
       "16 x 16 pixels, more than 255 (--max-pixels)"},
      {"at the cap", "ONE,1,1\r\n", {"--max-pixels=256"}, 0, ""},
      {"not a number",
       "ONE,1,1\r\n",
       {"--max-pixels", "lots"},
       2,
       "--max-pixels: takes a number of pixels above 0"},
      {"zero",
       "ONE,1,1\r\n",
       {"--max-pixels", "0"},
       2,
       "--max-pixels: takes a number of pixels above 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const DataSet data_set;
    data_set.Write("DSP.LST", test.list);
    TempFolder out;
    const Outcome run = RunProgram(
        Concat({"convert", data_set.Dsp("ONE"), "-o", out.path().string()}, test.options));
    EXPECT_EQ(run.status, test.status) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.err_line)) << Describe(run);
    EXPECT_EQ(FilesBelow(out.path()).size(), test.status == 0 ? 1u : 0u) << Describe(run);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under a limit of memory: a picture costs its block and nothing like a
// second copy of it, and a block that cannot be had fails that file alone,
// in words, while the next file is converted.
TEST(KorvadspHostile, MemoryLimitFailsOneFileInWords) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  constexpr rlim_t kMiB = 1 << 20;
  // The 64 MiB block of 512 x 1024 cells and some 36 MiB for the rest of
  // the program (it takes less than 8 MiB for a one-cell picture): room for
  // one block, not for a copy of it, nor for a block of 128 MiB.
  constexpr rlim_t kLimit = 100 * kMiB;
  struct Case {
    std::string what;
    std::string big_entry;
    int status;
    std::string line;  // on stdout for a success, on stderr for a failure
  };
  const std::vector<Case> cases = {
      {"block within the limit", "BIG,512,1024\r\n", 0, "BIG.DSP (1p) -> "},
      {"block beyond the limit", "BIG,1024,1024\r\n", 1, "BIG.DSP (1p): out of memory (result 5)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const DataSet data_set;
    data_set.Write("DSP.LST", ReadFile(data_set.Path("DSP.LST")) + test.big_entry);
    data_set.Write("DSP/BIG.DSP", "");
    TempFolder out;
    const Outcome run =
        RunProgram({"convert", data_set.Dsp("BIG"), data_set.Dsp("ONE"), "-o", out.path().string()},
                   {kLimit, 0});
    EXPECT_EQ(run.status, test.status) << Describe(run);
    EXPECT_TRUE(Contains(test.status == 0 ? run.out : run.err, test.line)) << Describe(run);
    EXPECT_TRUE(fs::is_regular_file(out.path() / "ONE.1p.png")) << Describe(run);
  }
}

// A write beyond the largest file allowed (ulimit -f) fails that picture as
// any failed write does: no partial file, and the next picture is made.
TEST(KorvadspHostile, FileSizeLimitIsAWriteError) {
  const DataSet data_set(
      {{"ONE", 1, 1, std::string(128, '\x12')}, {"HUGE", 8, 8, std::string(128 * 64, '\x34')}});
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Dsp("HUGE"), data_set.Dsp("ONE"), "-o",
                                  out.path().string(), "--format", "bmp"},
                                 {0, 4096});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "HUGE.DSP (1p): cannot write")) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ONE.1p.bmp"})) << Describe(run);
}

// libpng's own default refuses rows of more than a million pixels.
TEST(KorvadspHostile, PngWiderThanAMillionPixels) {
  const DataSet data_set({{"ONE", 1, 1, std::string(128, '\x12')}, {"BAND", 62501, 1, ""}});
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Dsp("BAND"), "-o", out.path().string()});
  EXPECT_EQ(run.status, 0) << Describe(run);
  DecodedPng decoded;
  ASSERT_TRUE(DecodePng(out.path() / "BAND.1p.png", decoded)) << Describe(run);
  EXPECT_EQ(decoded.width, 62501 * 16);
  EXPECT_EQ(decoded.height, 16);
}

// A run in which nothing is converted, and nothing was there already, fails.
TEST(KorvadspHostile, RunThatConvertsNothingFails) {
  const DataSet data_set({{"ONE", 1, 1, std::string(128, '\x12')}});
  data_set.Write("DSP.LST", "OTHER,1,1\r\n");
  TempFolder out;
  const Outcome run = RunProgram({"convert", data_set.Path(), "-o", out.path().string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.out, "0 converted, 1 skipped, 0 failed")) << Describe(run);
}

// --- Progress and Ctrl-C, in this process -----------------------------------------------

TEST(KorvadspProgress, BarIsDrawnOnATerminalOnly) {
  const DataSet data_set;
  struct Case {
    bool terminal;
    bool quiet;
    bool bar_expected;
  };
  for (const Case& test :
       {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(std::string(test.terminal ? "terminal" : "file") +
                 (test.quiet ? ", --quiet" : ""));
    TempFolder out;
    std::vector<std::string> arguments = {"convert", data_set.Dsp("WIDE"), "-o",
                                          out.path().string()};
    if (test.quiet) arguments.push_back("--quiet");
    const Outcome run = RunInProcess(arguments, test.terminal);
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(Contains(run.err, "[1/1] 1p "), test.bar_expected) << Describe(run);
    EXPECT_EQ(Contains(run.err, "8/8 cells"), test.bar_expected) << Describe(run);
    EXPECT_EQ(Contains(run.out, "1 converted"), !test.quiet) << Describe(run);
  }
}

// Terminal columns of UTF-8 text: CJK characters (three bytes here) take two.
int TerminalColumnsOf(const std::string& text) {
  int columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const int bytes = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    columns += bytes == 3 ? 2 : 1;
    at += bytes;
  }
  return columns;
}

// A narrow terminal and a long name: the bar stays on one line, redrawn.
TEST(KorvadspProgress, BarFitsTheTerminalsWidth) {
  const std::string folder =
      "とても長いフォルダの名前もっと長いフォルダの名前-and-a-long-ascii-part";
  const DataSet data_set(std::vector<FixturePicture>{});
  data_set.Write("DSP.LST", "WIDE,4,2\r\n");
  data_set.Write("Object/CHAR.PAL", reference::TwoBankPalette());
  data_set.Write(folder + "/WIDE.DSP", std::string(128 * 8, '\x12'));
  for (const int columns : {12, 30, 40, 60, 200}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    TempFolder out;
    korvadsp::RunHooks hooks;
    hooks.terminal_columns = columns;
    const Outcome run =
        RunInProcess({"convert", data_set.Path(), "-o", out.path().string()}, true, hooks);
    ASSERT_EQ(run.status, 0) << Describe(run);
    std::size_t drawn = 0;
    std::size_t from = 0;
    while (from < run.err.size()) {
      std::size_t to = run.err.find('\r', from);
      if (to == std::string::npos) to = run.err.size();
      const std::string segment = run.err.substr(from, to - from);
      EXPECT_EQ(segment.find('\n'), std::string::npos) << "a line break in the bar: " << segment;
      EXPECT_LE(TerminalColumnsOf(segment), columns - 1) << segment;
      if (Contains(segment, "8/8 cells")) ++drawn;
      from = to + 1;
    }
    EXPECT_GE(drawn, columns > 12 ? 1u : 0u) << Describe(run);
    if (columns == 12) {
      // No room for a bar: what fits of the counts' end.
      EXPECT_TRUE(Contains(run.err, "\r.../8 cells")) << Describe(run);
    } else if (columns == 200) {
      EXPECT_TRUE(Contains(run.err, folder + "/WIDE.DSP [########################] 8/8 cells"))
          << Describe(run);
    } else {
      EXPECT_TRUE(Contains(run.err, "[1/1] 1p ...")) << Describe(run);
    }
  }
}

// Many small pictures a second redraw the bar about ten times a second, not
// once each; a picture's bar that is shown ends full.
TEST(KorvadspProgress, RedrawsAboutTenTimesASecond) {
  constexpr int kPictures = 300;
  std::vector<FixturePicture> pictures;
  for (int i = 0; i < kPictures; ++i)
    pictures.push_back({"P" + std::to_string(i), 1, 1, std::string(128, '\x12')});
  const DataSet data_set(pictures);
  TempFolder out;
  korvadsp::RunHooks hooks;
  hooks.terminal_columns = 200;
  std::int64_t now_ns = 0;
  hooks.now_ns = [&] { return now_ns += 1'000'000; };  // each look at the clock a millisecond on
  const Outcome run =
      RunInProcess({"convert", data_set.Path(), "-o", out.path().string()}, true, hooks);
  ASSERT_EQ(run.status, 0) << Describe(run);
  std::size_t draws = 0;
  for (std::size_t at = run.err.find(" cells"); at != std::string::npos;
       at = run.err.find(" cells", at + 1))
    ++draws;
  // The clock was looked at once a cell: 300 milliseconds, three turns.
  EXPECT_GE(draws, 1u) << Describe(run);
  EXPECT_LE(draws, 5u) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "[########################] 1/1 cells")) << Describe(run);
}

TEST(KorvadspProgress, EveryCellIsReportedOnce) {
  const DataSet data_set;
  TempFolder out;
  std::vector<std::pair<int, int>> reports;
  korvadsp::RunHooks hooks;
  hooks.on_cell = [&](int cell, int last_cell) { reports.emplace_back(cell, last_cell); };
  const Outcome run = RunInProcess(
      {"convert", data_set.Dsp("TALL"), "-o", out.path().string(), "-q"}, false, hooks);
  ASSERT_EQ(run.status, 0) << Describe(run);
  ASSERT_EQ(reports.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(reports[i], std::make_pair(i, 14));
}

// A run stopped by Ctrl-C exits as a shell reports SIGINT: 128 + 2.
constexpr int kCtrlCStatus = 130;

// SIGINT during a picture: the callback asks the plug-in to stop, the picture
// is not written, the files after it are not started.
TEST(KorvadspProgress, CtrlCStopsThroughTheCallback) {
  const DataSet data_set;
  TempFolder out;
  int cells_seen = 0;
  korvadsp::RunHooks hooks;
  hooks.on_cell = [&](int cell, int) {
    ++cells_seen;
    if (cell == 2) std::raise(SIGINT);
  };
  const Outcome run = RunInProcess({"convert", data_set.Dsp("ONE"), data_set.Dsp("TALL"),
                                    data_set.Dsp("WIDE"), "-o", out.path().string()},
                                   false, hooks);
  EXPECT_EQ(run.status, kCtrlCStatus) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "TALL.DSP (1p): stopped (result 1)")) << Describe(run);
  EXPECT_TRUE(Contains(run.out, "1 converted, 0 skipped, 1 failed (stopped by Ctrl-C)"))
      << Describe(run);
  EXPECT_EQ(cells_seen, 1 + 3);  // ONE's single cell, then TALL up to the stop
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ONE.1p.png"}));
}

// A sheet stopped by Ctrl-C is not written, neither its PNG nor its JSON.
TEST(KorvadspProgress, CtrlCStopsASheetAndWritesNothing) {
  const DataSet data_set;
  TempFolder out;
  korvadsp::RunHooks hooks;
  int cells_seen = 0;
  hooks.on_cell = [&](int, int) {
    if (++cells_seen == 5) std::raise(SIGINT);
  };
  const Outcome run =
      RunInProcess({"sheet", data_set.Path(), "-o", out / "sheet.png"}, false, hooks);
  EXPECT_EQ(run.status, kCtrlCStatus) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "korvadsp: stopped by Ctrl-C; nothing was written\n"))
      << Describe(run);
  EXPECT_TRUE(FilesBelow(out.path()).empty());
}

// SIGTERM and SIGHUP stop a run as Ctrl-C does: the picture in hand is
// stopped through the callback, nothing partial stays, and the exit status
// and the summary name the signal.
TEST(KorvadspProgress, TermAndHangUpStopLikeCtrlC) {
  struct Case {
    int signal_number;
    std::string name;
  };
  for (const Case& test : {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(test.name);
    const DataSet data_set;
    TempFolder out;
    korvadsp::RunHooks hooks;
    hooks.on_cell = [&](int cell, int) {
      if (cell == 2) std::raise(test.signal_number);
    };
    const Outcome run = RunInProcess(
        {"convert", data_set.Dsp("ONE"), data_set.Dsp("TALL"), "-o", out.path().string()}, false,
        hooks);
    EXPECT_EQ(run.status, 128 + test.signal_number) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "TALL.DSP (1p): stopped (result 1)")) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "(stopped by " + test.name + ")")) << Describe(run);
    EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ONE.1p.png"}));
  }
}

// Ctrl-C between the two banks of a file, once the first is written: that
// picture is in the gallery with the others made before it.
TEST(KorvadspProgress, GalleryAfterCtrlCShowsEveryPictureMade) {
  const DataSet data_set;
  TempFolder out;
  korvadsp::RunHooks hooks;
  hooks.on_written = [](const std::string& target) {
    if (Contains(target, "TALL.1p.png")) std::raise(SIGINT);
  };
  const Outcome run =
      RunInProcess({"convert", data_set.Dsp("ONE"), data_set.Dsp("TALL"), data_set.Dsp("WIDE"),
                    "-o", out.path().string(), "--bank", "both", "--gallery"},
                   false, hooks);
  EXPECT_EQ(run.status, kCtrlCStatus) << Describe(run);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"ONE.1p.png", "ONE.2p.png", "TALL.1p.png", "index.html"}));
  const std::string page = ReadFile(out.path() / "index.html");
  for (const char* image : {"ONE.1p.png", "ONE.2p.png", "TALL.1p.png"}) {
    EXPECT_TRUE(Contains(page, image)) << image << "\n" << page;
  }
  EXPECT_FALSE(Contains(page, "TALL.2p.png")) << page;
}

// --- info -----------------------------------------------------------------------------------

TEST(KorvadspInfo, TellsWhatTheDataSetHolds) {
  struct Case {
    std::string what;
    std::function<void(const DataSet&)> change;
    std::string file;
    int status;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"complete",
       [](const DataSet&) {},
       "WIDE",
       0,
       {"taken by its data set: yes", "pattern list: DSP.LST in the data root",
        "entry: 4 x 2 cells, 64 x 32 pixels",
        "CHAR.PAL: 64 bytes; 1P bank complete; 2P bank complete",
        "DSP file: 1024 bytes, exactly 8 cells x 128 = 1024 bytes"}},
      {"short file",
       [](const DataSet&) {},
       "SHORT",
       0,
       {"DSP file: 300 bytes, shorter than 4 cells x 128 = 512 bytes"}},
      {"long file",
       [](const DataSet&) {},
       "LONG",
       0,
       {"DSP file: 333 bytes, longer than 2 cells x 128 = 256 bytes"}},
      {"list in ETC",
       [](const DataSet& d) {
         d.Write("ETC/DSP.LST", ReadFile(d.Path("DSP.LST")));
         fs::remove(d.Path("DSP.LST"));
       },
       "TALL",
       0,
       {"pattern list: ETC/DSP.LST", "entry: 3 x 5 cells, 48 x 80 pixels"}},
      {"palette of one bank",
       [](const DataSet& d) {
         d.Write("Object/CHAR.PAL", reference::TwoBankPalette().substr(0, 32));
       },
       "ONE",
       0,
       {"CHAR.PAL: 32 bytes; 1P bank complete; 2P bank missing (too short)"}},
      {"palette one byte short",
       [](const DataSet& d) {
         d.Write("Object/CHAR.PAL", reference::TwoBankPalette().substr(0, 63));
       },
       "ONE",
       0,
       {"2P bank usable, its last entry one byte short"}},
      {"not listed",
       [](const DataSet& d) { d.Write("DSP/ODD.DSP", ""); },
       "ODD",
       1,
       {"taken by its data set: no: not listed in DSP.LST", "entry: none"}},
      {"no palette",
       [](const DataSet& d) { fs::remove(d.Path("Object/CHAR.PAL")); },
       "ONE",
       1,
       {"taken by its data set: no: CHAR.PAL missing", "CHAR.PAL: missing",
        "entry: none: CHAR.PAL missing (result 6)"}},
      {"listed, file missing",
       [](const DataSet& d) { fs::remove(d.Dsp("ONE")); },
       "ONE",
       1,
       {"ONE.DSP\n  no such file or folder\n"}},
      // Taken and listed, but no bank can be read: no picture comes of it.
      {"palette of 0 bytes",
       [](const DataSet& d) { d.Write("Object/CHAR.PAL", ""); },
       "ONE",
       1,
       {"taken by its data set: yes",
        "CHAR.PAL: 0 bytes; 1P bank missing (too short); 2P bank missing (too short)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const DataSet data_set;
    test.change(data_set);
    const Outcome run = RunProgram({"info", "-v", data_set.Dsp(test.file)});
    EXPECT_EQ(run.status, test.status) << Describe(run);
    for (const std::string& line : test.lines)
      EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << Describe(run);
  }
}

}  // namespace
