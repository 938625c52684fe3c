// korvadsp end to end: the real program run on data sets built here, its
// pictures read back (PNG through libpng, BMP byte for byte) and held to the
// pixels worked out from the data set's bytes (reference_picture.h). The
// progress bar and Ctrl-C are tried in-process, where a test can see every
// cell and raise SIGINT at a chosen one.
#include "tools/korvadsp/korvadsp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/file.h>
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
#include <sstream>
#include <string>
#include <vector>

#include "tests/korvadsp/reference_picture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvadsp-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The program itself, with its output caught in files.
Outcome RunProgram(const std::vector<std::string>& arguments) {
  TempFolder streams;
  const std::string out_path = (streams.path() / "out").string();
  const std::string err_path = (streams.path() / "err").string();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KORVADSP_EXE));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(KORVADSP_EXE, argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  Outcome run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

std::string ReadStream(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
  std::fclose(stream);
  return text;
}

// The same program in this process.
Outcome RunInProcess(const std::vector<std::string>& arguments, bool err_is_terminal,
                     const korvadsp::RunHooks& hooks = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome run;
  run.status = korvadsp::RunKorvadsp(arguments, out, err, err_is_terminal, hooks);
  run.out = ReadStream(out);
  run.err = ReadStream(err);
  return run;
}

std::string Describe(const Outcome& run) {
  return "exit " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" +
         run.err;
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

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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
    std::string file;  // the DSP file converted
    std::string expected_line;
  };
  const std::vector<Case> cases = {
      {"not listed",
       [](const DataSet& d) { d.Write("DSP/ODD.DSP", std::string(128, '\x11')); },
       {},
       "ODD",
       "not listed in DSP.LST"},
      {"no CHAR.PAL",
       [](const DataSet& d) { fs::remove(d.Path("Object/CHAR.PAL")); },
       {},
       "ONE",
       "CHAR.PAL missing (Object/CHAR.PAL in the data root)"},
      {"no DSP.LST",
       [](const DataSet& d) { fs::remove(d.Path("DSP.LST")); },
       {},
       "ONE",
       "DSP.LST missing (neither in the data root nor in its ETC folder)"},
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
       "the DSP file missing (result 6)"},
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
    const Outcome run = RunProgram(
        Concat({"convert", data_set.Dsp(test.file), "-o", out.path().string()}, test.options));
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "korvadsp: " + data_set.Dsp(test.file))) << Describe(run);
    EXPECT_TRUE(Contains(run.err, test.expected_line)) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "0 converted, 0 skipped, 1 failed")) << Describe(run);
    EXPECT_TRUE(FilesBelow(out.path()).empty());
  }
}

// The plug-in opens every file shared with nobody: one that another program
// holds does not open, and the tool says so rather than "missing".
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
  EXPECT_TRUE(Contains(run.out, "skipped DSP/STRAY.DSP: not listed in DSP.LST")) << Describe(run);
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

TEST(KorvadspBatch, CommandLineMistakesGiveUsage) {
  const DataSet data_set;
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {},
           {"convert", data_set.Dsp("ONE")},
           {"convert", data_set.Dsp("ONE"), "-o", "x", "--bank", "3p"},
           {"convert", data_set.Dsp("ONE"), "-o", "x", "--format", "gif"},
           {"convert", data_set.Dsp("ONE"), "-o", "x", "--format", "bmp", "--transparent"},
           {"convert", data_set.Dsp("ONE"), "-o", "x", "--colour"},
           {"show", data_set.Dsp("ONE")},
       }) {
    const Outcome run = RunProgram(arguments);
    EXPECT_EQ(run.status, 2) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "usage: korvadsp")) << Describe(run);
  }
  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "--bank 1p|2p|both"));
  const Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Contains(version.out, "interface 00IN")) << Describe(version);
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
  EXPECT_EQ(run.status, korvadsp::kExitInterrupted) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "TALL.DSP (1p): stopped (result 1)")) << Describe(run);
  EXPECT_TRUE(Contains(run.out, "1 converted, 0 skipped, 1 failed (stopped by Ctrl-C)"))
      << Describe(run);
  EXPECT_EQ(cells_seen, 1 + 3);  // ONE's single cell, then TALL up to the stop
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"ONE.1p.png"}));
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
       {"taken by its data set: yes", "entry: 1 x 1 cells", "DSP file: missing"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const DataSet data_set;
    test.change(data_set);
    const Outcome run = RunProgram({"info", data_set.Dsp(test.file)});
    EXPECT_EQ(run.status, test.status) << Describe(run);
    for (const std::string& line : test.lines)
      EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << Describe(run);
  }
}

}  // namespace
