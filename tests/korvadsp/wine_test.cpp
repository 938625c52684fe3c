// korvadsp.exe with the real korvaDSP.spi, under Wine: its BMP files must
// hold the very pixels that the native build's tests demand, worked out from
// the data set's bytes (reference_picture.h), for fixture data sets built
// here and for the bundled sample.
//
//   korvadsp_wine_test [gtest options] KORVADSP.SPI KORVADSP_EXE SAMPLE_ROOT
//
// korvadsp.exe is left to find the plug-in beside itself, as it does for a
// user; the plug-in's path only tells the test which one that must be.
#include "korva_version.h"
#include "tests/wine/support/wine_test.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/korvadsp/reference_picture.h"
#include "tools/susie_host/version_resource.h"
#include "tools/susie_host/wine_path.h"

namespace {

#define KORVA_WIDE(text) L##text
#define KORVA_WIDEN(text) KORVA_WIDE(text)
#define KORVA_PRODUCT_VERSION_W KORVA_WIDEN(KORVA_PRODUCT_VERSION)

using wine_test::ReadFile;

using wine_test::DataSet;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

std::wstring WideOf(const std::string& text, UINT code_page) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(code_page, 0, text.data(),
                                                           static_cast<int>(text.size()), &wide[0],
                                                           static_cast<int>(wide.size()))));
  return wide;
}

std::string Utf8Of(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  text.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0],
                          static_cast<int>(text.size()), nullptr, nullptr)));
  return text;
}

// The names in a folder, in the order the system lists them.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

struct Outcome {
  std::string command_line;
  DWORD status = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

std::string Describe(const Outcome& outcome) {
  return outcome.command_line + "\nexit " + std::to_string(outcome.status) + "\n--- stdout\n" +
         outcome.out + "--- stderr\n" + outcome.err;
}

// The exit status and, on stderr, the words that say why.
void ExpectRefusal(const Outcome& outcome, DWORD status, const std::string& reason) {
  EXPECT_EQ(outcome.status, status) << Describe(outcome);
  EXPECT_TRUE(Contains(outcome.err, reason)) << "no \"" << reason << "\" in " << Describe(outcome);
}

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Says where the first byte differs rather than printing two whole pictures.
void ExpectBmp(const std::string& path, const reference::Picture& expected) {
  const std::string made = ReadFile(path);
  const std::string wanted = reference::MakeBmpFile(expected);
  std::size_t at = 0;
  while (at < made.size() && at < wanted.size() && made[at] == wanted[at]) ++at;
  if (made != wanted) {
    ADD_FAILURE() << path << " is not the expected DIB: " << made.size() << " bytes for "
                  << wanted.size() << ", first difference at byte " << at;
  }
}

// How a run starts besides its command line.
struct Launch {
  std::string input;            // standard input's bytes; the test's own when empty
  const char* pause = nullptr;  // KORVADSP_PAUSE, unset when null
  // LANGUAGE: the words the tests hold korvadsp to are English, whatever the
  // prefix's language; null leaves the language to the system (the user's
  // UI language), as a user's run has it.
  const char* language = "en";
};

// Each test gets korvadsp.exe and the sample in Windows form, and a fresh
// folder for what the program writes.
class KorvadspUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string>& arguments = wine_test::ProgramArguments();
    ASSERT_EQ(arguments.size(), 2u)
        << "usage: korvadsp_wine_test KORVADSP.SPI KORVADSP_EXE SAMPLE_ROOT";
    korvadsp_ = susie::ToWindowsPath(arguments[0]);
    sample_ = susie::ToWindowsPath(arguments[1]);
  }

  void TearDown() override { output_.AdoptFilesMadeElsewhere(); }

  Outcome RunKorvadsp(const std::vector<std::string>& arguments, const Launch& launch = {}) {
    return RunProgram(korvadsp_, arguments, launch);
  }

  // Arguments in the ANSI code page.
  Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const Launch& launch = {}) {
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) wide.push_back(WideOf(argument, CP_ACP));
    return RunWide(WideOf(program, CP_ACP), wide, launch);
  }

  Outcome RunKorvadspWide(const std::vector<std::wstring>& arguments, const Launch& launch = {}) {
    return RunWide(WideOf(korvadsp_, CP_ACP), arguments, launch);
  }

  // Any name, as Explorer passes it: a UTF-16 command line.
  Outcome RunWide(const std::wstring& program, const std::vector<std::wstring>& arguments,
                  const Launch& launch = {}) {
    Outcome outcome;
    std::wstring command_line = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) command_line += L" \"" + argument + L"\"";
    outcome.command_line = Utf8Of(command_line);
    DataSet streams;
    const std::string out_path = streams.Write("stdout.txt", "");
    const std::string err_path = streams.Write("stderr.txt", "");
    const std::string in_path = streams.Write("stdin.txt", launch.input);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    startup.hStdInput = launch.input.empty()
                            ? GetStdHandle(STD_INPUT_HANDLE)
                            : CreateFileA(in_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    startup.hStdOutput = InheritableFile(out_path);
    startup.hStdError = InheritableFile(err_path);
    PROCESS_INFORMATION process = {};
    SetEnvironmentVariableA("KORVADSP_PAUSE", launch.pause);
    SetEnvironmentVariableA("LANGUAGE", launch.language);
    const BOOL started = CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("KORVADSP_PAUSE", nullptr);
    SetEnvironmentVariableA("LANGUAGE", nullptr);
    if (!launch.input.empty()) CloseHandle(startup.hStdInput);
    if (started) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &outcome.status);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      const DWORD error = GetLastError();
      ADD_FAILURE() << "cannot start " << outcome.command_line << " (error " << error << ")";
    }
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    outcome.out = ReadFile(out_path);
    outcome.err = ReadFile(err_path);
    return outcome;
  }

  std::string korvadsp_;
  std::string sample_;
  DataSet output_;
};

// korvaDSP.spi in the 32-bit tree, korvaDSP.sph in the 64-bit one.
std::string PluginFileName() {
  const std::string& path = wine_test::PluginPath();
  return path.substr(path.find_last_of("\\/") + 1);
}

TEST_F(KorvadspUnderWine, ConverterFindsThisBuildsPluginBesideItself) {
  const std::string beside = FolderOf(korvadsp_) + "\\" + PluginFileName();
  EXPECT_EQ(lstrcmpiA(beside.c_str(), wine_test::PluginPath().c_str()), 0)
      << korvadsp_ << " loads " << beside << ", not " << wine_test::PluginPath();
}

// A plug-in that does not load is said so in the system's words, with where
// the converter looked.
TEST_F(KorvadspUnderWine, PluginNotLoadedIsSaidInWords) {
  const Outcome named = RunKorvadsp({"--plugin", output_.PathOf("nowhere.spi"), "info", sample_});
  ExpectRefusal(named, 1, "cannot load the plug-in " + output_.PathOf("nowhere.spi") + ": ");
  EXPECT_TRUE(Contains(named.err, "(named by --plugin)")) << Describe(named);
  EXPECT_FALSE(Contains(named.err, "(error ")) << Describe(named);

  // A copy of korvadsp.exe with no plug-in beside it.
  const std::string alone = output_.PathOf("alone.exe");
  ASSERT_TRUE(CopyFileA(korvadsp_.c_str(), alone.c_str(), TRUE)) << "cannot copy " << korvadsp_;
  const Outcome beside = RunProgram(alone, {"info", sample_});
  ExpectRefusal(beside, 1, "cannot load the plug-in " + output_.PathOf(PluginFileName()) + ": ");
  EXPECT_TRUE(Contains(beside.err, "looks for " + PluginFileName() + " beside itself"))
      << Describe(beside);

  const Outcome version = RunKorvadsp({"--version"});
  EXPECT_EQ(version.status, 0u) << Describe(version);
  EXPECT_EQ(version.out.substr(0, version.out.find_first_of("\r\n")), "korvadsp " KORVA_PRODUCT_VERSION)
      << Describe(version);
}

// What korvadsp.exe says is in the user's language: Japanese where the UI
// language is (the Japanese prefix of korvadsp_under_wine) or LANGUAGE=ja
// asks for it, English where LANGUAGE=en does; the exit status is the same.
TEST_F(KorvadspUnderWine, RefusalsAreSaidInTheUsersLanguage) {
  const bool japanese_ui = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
  const std::string empty = output_.PathOf("EMPTY");
  output_.Write("EMPTY\\NOTES.TXT", "no picture here");
  struct Case {
    std::vector<std::string> arguments;
    DWORD status;
    std::string english;
    std::string japanese;
  };
  const Case cases[] = {
      {{"convert"},
       2,
       "korvadsp: no PATH given",
       "korvadsp: ファイルかフォルダ（PATH）が指定されていません"},
      {{"palette"},
       2,
       "palette takes export or import",
       "palette には export か import を続けてください"},
      {{"convert", empty, "-o", output_.PathOf("OUT")},
       1,
       "korvadsp: " + empty + ": no DSP file below this folder",
       "korvadsp: " + empty + ": このフォルダの下に DSP ファイルがありません"},
      {{"convert", empty, "-o", output_.PathOf("OUT")},
       1,
       "0 converted, 0 skipped, 0 failed",
       "変換 0、スキップ 0、失敗 0"},
      // A reason made from the data set's facts, and the help of an option
      // only this build has.
      {{"info", empty + "\\NOTES.TXT"},
       1,
       "not taken by its data set: its name does not end in .DSP, and ",
       "データが受け付けません: 名前が .DSP で終わっていません。また、"},
      {{"help"},
       0,
       "the plug-in to load (default " + PluginFileName() + " beside korvadsp.exe)",
       "読み込むプラグイン（既定は korvadsp.exe のとなりの " + PluginFileName() + "）"},
  };
  struct Language {
    const char* language;
    bool japanese;
  };
  for (const Language& language :
       {Language{nullptr, japanese_ui}, Language{"ja", true}, Language{"en", false}}) {
    for (const Case& each : cases) {
      const Outcome said = RunKorvadsp(each.arguments, Launch{"", nullptr, language.language});
      const std::string words = said.out + said.err;
      const char* asked = language.language == nullptr ? "(the UI's)" : language.language;
      EXPECT_EQ(said.status, each.status) << "LANGUAGE " << asked << "\n" << Describe(said);
      EXPECT_TRUE(Contains(words, language.japanese ? each.japanese : each.english))
          << "LANGUAGE " << asked << "\n"
          << Describe(said);
      EXPECT_FALSE(Contains(words, language.japanese ? each.english : each.japanese))
          << "LANGUAGE " << asked << "\n"
          << Describe(said);
    }
  }
  output_.AdoptFilesMadeElsewhere();
}

TEST_F(KorvadspUnderWine, BundledSampleComesOutAsItsBytesSay) {
  const std::string palette = ReadFile(sample_ + "\\Object\\CHAR.PAL");
  const auto entries = reference::ReadSimpleList(ReadFile(sample_ + "\\DSP.LST"));
  ASSERT_GE(entries.size(), 3u) << sample_ << "\\DSP.LST lists too few pictures";
  const std::string out = output_.PathOf("sample");
  const Outcome made = RunKorvadsp(
      {"convert", sample_, "-o", out, "--format", "bmp", "--bank", "both", "--gallery"});
  ASSERT_EQ(made.status, 0u) << Describe(made);
  for (const reference::ListEntry& entry : entries) {
    const std::string dsp = ReadFile(sample_ + "\\DSP\\" + entry.name + ".DSP");
    for (const int bank : {0, 1}) {
      ExpectBmp(out + "\\DSP\\" + entry.name + (bank == 0 ? ".1p.bmp" : ".2p.bmp"),
                reference::MakePicture(dsp, palette, entry.cells_across, entry.cells_down, bank));
    }
  }
  EXPECT_TRUE(Contains(ReadFile(out + "\\index.html"), "DSP/" + entries[0].name + ".1p.bmp"))
      << out << "\\index.html does not show " << entries[0].name;
}

struct FixturePicture {
  std::string name;
  int cells_across;
  int cells_down;
  std::string bytes;
};

// A data set of pictures of several shapes, one of them short of its cells,
// and ODD.DSP, which DSP.LST does not list.
class KorvadspOnFixtureDataSet : public KorvadspUnderWine {
 protected:
  void SetUp() override {
    KorvadspUnderWine::SetUp();
    std::string list;
    for (const FixturePicture& picture : pictures_) {
      list += picture.name + "," + std::to_string(picture.cells_across) + "," +
              std::to_string(picture.cells_down) + "\r\n";
      data_.Write("DSP\\" + picture.name + ".DSP", picture.bytes);
    }
    data_.Write("DSP.LST", list);
    data_.Write("Object\\CHAR.PAL", palette_);
    data_.Write("DSP\\ODD.DSP", std::string(128, '\x42'));
  }

  std::string Dsp(const std::string& name) const { return data_.PathOf("DSP\\" + name + ".DSP"); }

  // Every listed picture, both banks, as BMP files into `out`.
  std::vector<std::string> ConvertAll() const {
    std::vector<std::string> arguments = {"convert"};
    for (const FixturePicture& picture : pictures_) arguments.push_back(Dsp(picture.name));
    arguments.insert(arguments.end(), {"-o", out_, "--format", "bmp", "--bank", "both"});
    return arguments;
  }

  const std::string palette_ = reference::TwoBankPalette();
  const std::vector<FixturePicture> pictures_ = {
      {"ONE", 1, 1, reference::PseudoRandomBytes(128, 11)},
      {"WIDE", 4, 2, reference::PseudoRandomBytes(128 * 8, 12)},
      {"TALL", 3, 5, reference::PseudoRandomBytes(128 * 15, 13)},
      {"SHORT", 2, 2, reference::PseudoRandomBytes(300, 14)},
  };
  DataSet data_;
  const std::string out_ = output_.PathOf("out");
};

TEST_F(KorvadspOnFixtureDataSet, EveryPictureComesOutInBothBanks) {
  const Outcome made = RunKorvadsp(ConvertAll());
  ASSERT_EQ(made.status, 0u) << Describe(made);
  EXPECT_TRUE(Contains(made.out, "8 converted, 0 skipped, 0 failed")) << Describe(made);
  for (const FixturePicture& picture : pictures_) {
    for (const int bank : {0, 1}) {
      ExpectBmp(out_ + "\\" + picture.name + (bank == 0 ? ".1p.bmp" : ".2p.bmp"),
                reference::MakePicture(picture.bytes, palette_, picture.cells_across,
                                       picture.cells_down, bank));
    }
  }
}

// Every file below `folder`, by its path below it, with its bytes.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder,
                                                            const std::string& below = "") {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> names = NamesIn(folder);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "\\" + name;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      for (auto& file : FilesBelow(path, below + name + "\\")) files.push_back(std::move(file));
    } else {
      files.emplace_back(below + name, ReadFile(path));
    }
  }
  return files;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// -j 4 gives what -j 1 gives: the same files and the same words, ODD.DSP
// skipped and a name made twice refused among the pictures made, in both
// banks, each bank's key held on the thread that asks for its picture.
TEST_F(KorvadspOnFixtureDataSet, FourJobsGiveWhatOneGives) {
  for (const char* format : {"bmp", "png"}) {
    SCOPED_TRACE(format);
    std::vector<Outcome> runs;
    std::vector<std::vector<std::pair<std::string, std::string>>> trees;
    for (const char* jobs : {"1", "4"}) {
      const std::string out = output_.PathOf(std::string("jobs-") + format + "-" + jobs);
      // The whole data set into OUT\DSP, then WIDE twice by its name into OUT.
      runs.push_back(RunKorvadsp({"convert", data_.root(), Dsp("WIDE"), Dsp("WIDE"), "-o", out,
                                  "--format", format, "--bank", "both", "-j", jobs}));
      runs.back().out = ReplacedAll(runs.back().out, out, "OUT");
      runs.back().err = ReplacedAll(runs.back().err, out, "OUT");
      trees.push_back(FilesBelow(out));
    }
    // ONE, WIDE, TALL and SHORT in both banks and ODD skipped; WIDE made
    // into OUT, then refused there in both banks.
    EXPECT_EQ(runs[0].status, 1u) << Describe(runs[0]);
    EXPECT_TRUE(Contains(runs[0].out, "10 converted, 1 skipped, 2 failed")) << Describe(runs[0]);
    EXPECT_EQ(trees[0].size(), 10u);
    EXPECT_EQ(runs[1].status, runs[0].status) << Describe(runs[1]);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_TRUE(trees[1] == trees[0]) << "the files of -j 4 differ from those of -j 1";
  }
}

TEST_F(KorvadspOnFixtureDataSet, ExistingPicturesAreKept) {
  const Outcome made = RunKorvadsp(ConvertAll());
  ASSERT_EQ(made.status, 0u) << Describe(made);
  const Outcome again = RunKorvadsp(ConvertAll());
  EXPECT_EQ(again.status, 0u) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "0 converted, 8 skipped, 0 failed")) << Describe(again);
}

TEST_F(KorvadspOnFixtureDataSet, UnlistedFileIsRefused) {
  const Outcome odd = RunKorvadsp({"convert", Dsp("ODD"), "-o", out_, "--format", "bmp"});
  ExpectRefusal(odd, 1, "ODD.DSP: not listed in DSP.LST");
}

TEST_F(KorvadspOnFixtureDataSet, PaletteHeldOpenIsSaidSo) {
  Outcome blocked;
  {
    // Shared with nobody: while this process holds CHAR.PAL, the plug-in cannot open it.
    const wine_test::HeldFile held(data_.PathOf("Object\\CHAR.PAL"), 0);
    ASSERT_TRUE(held.held()) << "cannot hold " << data_.PathOf("Object\\CHAR.PAL");
    blocked = RunKorvadsp({"convert", Dsp("ONE"), "-o", out_, "--force"});
  }
  ExpectRefusal(blocked, 1, "CHAR.PAL held open by another program");
}

// The pixels are held to the native build's by the native tests, which
// decode both builds' files with libpng.
TEST_F(KorvadspOnFixtureDataSet, PngIsTheDefaultAndMayBeTransparent) {
  const Outcome png = RunKorvadsp({"convert", Dsp("ONE"), "-o", out_, "--transparent"});
  ASSERT_EQ(png.status, 0u) << Describe(png);
  const std::string made = ReadFile(out_ + "\\ONE.1p.png");
  EXPECT_EQ(made.substr(0, 8), "\x89PNG\r\n\x1A\n") << Describe(png);
  EXPECT_NE(made.find("tRNS"), std::string::npos)
      << "no transparency in " << out_ << "\\ONE.1p.png";
}

// -o -: the picture to standard output byte for byte, as its file: no "\n"
// of it becomes "\r\n" on the way.
TEST_F(KorvadspOnFixtureDataSet, OnePictureGoesToStandardOutputByteForByte) {
  for (const char* format : {"png", "bmp"}) {
    SCOPED_TRACE(format);
    const Outcome file = RunKorvadsp({"convert", Dsp("TALL"), "-o", out_, "--format", format});
    ASSERT_EQ(file.status, 0u) << Describe(file);
    const Outcome piped = RunKorvadsp({"convert", Dsp("TALL"), "-o", "-", "--format", format});
    EXPECT_EQ(piped.status, 0u) << Describe(piped);
    const std::string made = ReadFile(out_ + "\\TALL.1p." + format);
    EXPECT_TRUE(piped.out == made) << piped.out.size() << " bytes, the file " << made.size();
    EXPECT_TRUE(Contains(piped.err, "-> standard output")) << Describe(piped);
  }
}

// A sheet made by korvadsp.exe (through WIC), packed back by it into a data
// set that holds nothing yet: every DSP file comes back as the plug-in
// showed it (SHORT with the bytes it lacked as index 0), and the sheet's
// colours become CHAR.PAL's 2P bank. The walk's order is ONE, SHORT, TALL,
// WIDE (ODD is not listed): two to a row, each pixel 2 x 2, 1 pixel apart.
TEST_F(KorvadspOnFixtureDataSet, SheetPacksBackByteForByte) {
  const std::string sheet = out_ + "\\sheet.png";
  const Outcome made = RunKorvadsp(
      {"sheet", data_.root(), "-o", sheet, "-b", "2p", "--scale", "2", "--padding", "1"});
  ASSERT_EQ(made.status, 0u) << Describe(made);
  EXPECT_TRUE(Contains(made.out, "skipped " + Dsp("ODD") + ": not listed in DSP.LST"))
      << Describe(made);
  const std::string json = ReadFile(out_ + "\\sheet.json");
  for (const std::string& part :
       {std::string("\"DSP/ONE.DSP\": {\"frame\": {\"x\": 0, \"y\": 0, \"w\": 32, \"h\": 32}"),
        std::string("\"DSP/SHORT.DSP\": {\"frame\": {\"x\": 33, \"y\": 0, \"w\": 64, \"h\": 64}"),
        std::string("\"DSP/TALL.DSP\": {\"frame\": {\"x\": 0, \"y\": 65, \"w\": 96, \"h\": 160}"),
        std::string("\"DSP/WIDE.DSP\": {\"frame\": {\"x\": 97, \"y\": 65, \"w\": 128, \"h\": 64}"),
        std::string("\"image\": \"sheet.png\""), std::string("\"size\": {\"w\": 225, \"h\": 225}"),
        std::string("\"scale\": \"2\""), std::string("\"bank\": \"2p\"")}) {
    EXPECT_TRUE(Contains(json, part)) << part << "\n" << json;
  }

  DataSet fresh;
  const Outcome packed = RunKorvadsp(
      {"pack", out_ + "\\sheet.json", "--into", fresh.root(), "--palette-from-png", "2p"});
  ASSERT_EQ(packed.status, 0u) << Describe(packed);
  fresh.AdoptFilesMadeElsewhere();
  for (const FixturePicture& picture : pictures_) {
    SCOPED_TRACE(picture.name);
    std::string expected = picture.bytes;
    expected.resize(128u * picture.cells_across * picture.cells_down, '\0');
    EXPECT_EQ(ReadFile(fresh.PathOf("DSP\\" + picture.name + ".DSP")), expected);
  }
  EXPECT_EQ(ReadFile(fresh.PathOf("DSP.LST")), "ONE,1,1\r\nSHORT,2,2\r\nTALL,3,5\r\nWIDE,4,2\r\n");
  EXPECT_EQ(ReadFile(fresh.PathOf("Object\\CHAR.PAL")).substr(32, 32), palette_.substr(32, 32));
}

// --- Names in code page 932 ---------------------------------------------------------------

const std::string kSofuto = "\x83\x5C\x83\x74\x83\x67";  // ソフト, its first byte pair ends in 0x5C
const std::string kHyou = "\x95\x5C";                    // 表, ends in 0x5C

// A data set whose folder and file names hold a second byte 0x5C: every path
// operation of the converter must take it as part of its character.
class KorvadspOnJapaneseNames : public KorvadspUnderWine {
 protected:
  void SetUp() override {
    KorvadspUnderWine::SetUp();
    ASSERT_EQ(GetACP(), 932u) << "these tests need code page 932: run with LANG=ja_JP.UTF-8";
    data_.Write("DSP.LST", kHyou + ",2,1\r\n");
    data_.Write("Object\\CHAR.PAL", palette_);
    data_.Write(kSofuto + "\\" + kHyou + ".DSP", bytes_);
  }

  reference::Picture Expected() const { return reference::MakePicture(bytes_, palette_, 2, 1, 0); }

  const std::string palette_ = reference::TwoBankPalette();
  const std::string bytes_ = reference::PseudoRandomBytes(256, 31);
  DataSet data_;
};

TEST_F(KorvadspOnJapaneseNames, TrailByteBackslashIsNoSeparator) {
  const std::string out = output_.PathOf("named");
  const Outcome named = RunKorvadsp(
      {"convert", data_.PathOf(kSofuto + "\\" + kHyou + ".DSP"), "-o", out, "--format", "bmp"});
  ASSERT_EQ(named.status, 0u) << Describe(named);
  ExpectBmp(out + "\\" + kHyou + ".1p.bmp", Expected());

  const std::string walked = output_.PathOf("walked");
  const Outcome root = RunKorvadsp({"convert", data_.root(), "-o", walked, "--format", "bmp"});
  ASSERT_EQ(root.status, 0u) << Describe(root);
  ExpectBmp(walked + "\\" + kSofuto + "\\" + kHyou + ".1p.bmp", Expected());
  // Nothing made at a false separator, such as a folder "\x83" for the first byte of "ソ".
  EXPECT_EQ(NamesIn(walked), std::vector<std::string>{kSofuto});
  EXPECT_EQ(NamesIn(walked + "\\" + kSofuto), std::vector<std::string>{kHyou + ".1p.bmp"});
}

TEST_F(KorvadspOnJapaneseNames, GalleryIsUtf8) {
  const std::string out = output_.PathOf("gallery");
  const Outcome made = RunKorvadsp({"convert", data_.root(), "-o", out, "--gallery"});
  ASSERT_EQ(made.status, 0u) << Describe(made);
  const std::string page = ReadFile(out + "\\index.html");
  const std::string sofuto_utf8 = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";
  const std::string hyou_utf8 = "\xE8\xA1\xA8";
  EXPECT_TRUE(Contains(page, "<b>" + sofuto_utf8 + "/" + hyou_utf8 + "</b>")) << page;
  EXPECT_TRUE(Contains(page, "src=\"%E3%82%BD%E3%83%95%E3%83%88/%E8%A1%A8.1p.png\"")) << page;
  EXPECT_FALSE(Contains(page, kHyou)) << "Shift-JIS bytes in the page";
}

// Folders and files named through the wide API, with characters that code
// page 932 lacks; removed again, last made first.
class WideNames {
 public:
  explicit WideNames(const std::string& root) : root_(Wide(root)) {}
  ~WideNames() {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
      if (!DeleteFileW(made->c_str())) RemoveDirectoryW(made->c_str());
    }
  }
  void Folder(const std::wstring& relative) {
    const std::wstring path = root_ + L"\\" + relative;
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr))
        << "cannot make a folder below " << wine_test::Hex(Narrow()) << " (error " << GetLastError()
        << ")";
    made_.push_back(path);
  }
  void File(const std::wstring& relative, const std::string& bytes) {
    const std::wstring path = root_ + L"\\" + relative;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE)
        << "cannot make a file below " << wine_test::Hex(Narrow());
    made_.push_back(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

 private:
  static std::wstring Wide(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                            static_cast<int>(wide.size()))));
    return wide;
  }
  std::string Narrow() const { return std::string(root_.begin(), root_.end()); }

  std::wstring root_;
  std::vector<std::wstring> made_;
};

// Names the ANSI API hands over in a best-fit form: "\u00A5" (yen sign)
// comes out of FindFirstFileA as "\\" in code page 932, so a folder
// "..\u00A5victim\u00A5DSP" wrote outside -o and a file
// "..\u00A5..\u00A5victim\u00A5DSP\u00A5W.DSP" read outside the data root. "\u2215"
// (division slash) has no form at all in this Wine's code page 932. Walked
// through the wide API the names are what they are: the folder is reached by
// its short name, inside the data root, and the files' own names, which the
// plug-in needs in the code page, are refused.
TEST_F(KorvadspOnJapaneseNames, BestFitNamesLeadNowhere) {
  data_.Write("DSP\\PLAIN.DSP", std::string(128, '\x12'));
  WideNames wide(data_.root());
  wide.Folder(L"..\u00A5victim\u00A5DSP");
  wide.File(L"..\u00A5victim\u00A5DSP\\V.DSP", std::string(128, '\x34'));
  wide.File(L"DSP\\..\u00A5..\u00A5victim\u00A5DSP\u00A5W.DSP", std::string(128, '\x56'));
  wide.File(L"DSP\\..\u2215..\u2215victim\u2215DSP\u2215X.DSP", std::string(128, '\x78'));
  const std::string out = output_.PathOf("out");
  const Outcome run = RunKorvadsp({"convert", data_.root(), "-o", out, "--format", "bmp"});
  EXPECT_EQ(run.status, 1u) << Describe(run);
  std::size_t refusals = 0;
  for (std::size_t at = run.err.find("name not representable in code page 932");
       at != std::string::npos;
       at = run.err.find("name not representable in code page 932", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 2u) << Describe(run);
  // V.DSP in UTF-8, found inside the data root, where DSP.LST does not list it.
  EXPECT_TRUE(Contains(run.out,
                       "..\xC2\xA5victim\xC2\xA5"
                       "DSP\\V.DSP: not listed in DSP.LST"))
      << Describe(run);
  // Nothing beside the output folder, and no V picture anywhere.
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((output_.root() + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> beside;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != ".." && name != "out") beside.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_TRUE(beside.empty()) << "written beside " << out << ": " << beside.front();
  for (const char* picture : {"V.1p.bmp", "W.1p.bmp", "X.1p.bmp"}) {
    EXPECT_FALSE(Contains(run.out, picture)) << Describe(run);
  }
}

// --- pack and palette: the real korvadsp.exe changes the data set, the
// real korvaDSP.spi shows the change -------------------------------------------------------------

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutChunk(std::string& png, const std::string& type, const std::string& data) {
  PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
  PutBigEndian(png, Crc32(type + data));
  png.insert(png.size() - 4, type + data);
}

// A 4-bit indexed PNG of the test's own making (a zlib stream of stored
// blocks), with an optional tEXt chunk: what any editor that keeps indices
// writes, without a PNG library on this side.
std::string MakeIndexedPng(int width, int height, const std::vector<std::uint8_t>& indices,
                           const std::vector<reference::Rgb>& palette, const std::string& text) {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  // 4 bits, indexed; deflate, filter method 0, not interlaced.
  header += std::string("\x04\x03\x00\x00\x00", 5);
  PutChunk(png, "IHDR", header);
  std::string colours;
  for (const reference::Rgb& colour : palette) {
    colours += {static_cast<char>(colour.red), static_cast<char>(colour.green),
                static_cast<char>(colour.blue)};
  }
  PutChunk(png, "PLTE", colours);
  if (!text.empty()) PutChunk(png, "tEXt", std::string("korvadsp source") + '\0' + text);
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter: none
    for (int x = 0; x < width; x += 2) {
      raw.push_back(static_cast<char>(indices[y * width + x] << 4 | indices[y * width + x + 1]));
    }
  }
  std::string zlib = "\x78\x01";
  std::uint32_t a = 1, b = 0;
  for (const char byte : raw) {
    a = (a + static_cast<std::uint8_t>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    zlib.push_back(at + length >= raw.size() ? '\x01' : '\x00');
    zlib += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
             static_cast<char>(~length & 0xFF), static_cast<char>((~length >> 8) & 0xFF)};
    zlib += raw.substr(at, length);
  }
  PutBigEndian(zlib, b << 16 | a);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", "");
  return png;
}

// The picture the plug-in must show: the PNG's indices in a bank's colours.
reference::Picture PictureOf(int width, int height, const std::vector<std::uint8_t>& indices,
                             const std::string& palette_file, int bank) {
  reference::Picture picture = reference::MakePicture("", palette_file, 1, 1, bank);
  picture.width = width;
  picture.height = height;
  picture.indices = indices;
  return picture;
}

class KorvadspPacksUnderWine : public KorvadspUnderWine {
 protected:
  void SetUp() override {
    KorvadspUnderWine::SetUp();
    // The sample's banks: pack takes a PNG's colours as entries of the bank.
    palette_ = ReadFile(sample_ + "\\Object\\CHAR.PAL");
    data_.Write("Object\\CHAR.PAL", palette_);
    // A Shift-JIS neighbour (its second byte a backslash) and an end mark, kept as they are.
    data_.Write("DSP.LST", list_);
    const std::string noise = reference::PseudoRandomBytes(32 * 48, 77);
    for (const char byte : noise) indices_.push_back(static_cast<std::uint8_t>(byte) & 0x0F);
    // The sample's 1P bank as the plug-in shows it.
    colours_ = {{0, 0, 0},     {248, 248, 248}, {80, 80, 80},    {168, 168, 168},
                {24, 48, 144}, {16, 120, 48},   {248, 224, 16},  {248, 128, 0},
                {16, 80, 248}, {96, 176, 248},  {248, 184, 136}, {136, 72, 24},
                {248, 16, 16}, {16, 208, 16},   {200, 16, 200},  {16, 216, 224}};
  }

  void ExpectShown(const std::string& dsp, const std::vector<std::uint8_t>& indices, int bank) {
    const Outcome made = RunKorvadsp({"convert", dsp, "-o", out_, "--format", "bmp", "--force",
                                      "--bank", bank == 0 ? "1p" : "2p"});
    ASSERT_EQ(made.status, 0u) << Describe(made);
    const std::string name = dsp.substr(dsp.find_last_of('\\') + 1);
    ExpectBmp(out_ + "\\" + name.substr(0, name.size() - 4) + (bank == 0 ? ".1p.bmp" : ".2p.bmp"),
              PictureOf(32, 48, indices, ReadFile(data_.PathOf("Object\\CHAR.PAL")), bank));
  }

  std::string palette_;
  const std::string list_ = "\x83\x5C,1,1\r\nOTHER,2,2\r\n\x1A";
  std::vector<std::uint8_t> indices_;
  std::vector<reference::Rgb> colours_;
  DataSet data_;
  const std::string out_ = output_.PathOf("out");
};

TEST_F(KorvadspPacksUnderWine, APngItRecordsComesBackThroughThePlugin) {
  const std::string png =
      data_.Write("HERO.1p.png", MakeIndexedPng(32, 48, indices_, colours_, "1p DSP/HERO.DSP"));
  const Outcome packed = RunKorvadsp({"pack", png, "--into", data_.root()});
  ASSERT_EQ(packed.status, 0u) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "-> DSP/HERO.DSP (2 x 3 cells, new)")) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "DSP.LST: appended HERO,2,3")) << Describe(packed);
  EXPECT_EQ(ReadFile(data_.PathOf("DSP.LST")), "\x83\x5C,1,1\r\nOTHER,2,2\r\nHERO,2,3\r\n\x1A");
  output_.AdoptFilesMadeElsewhere();
  data_.AdoptFilesMadeElsewhere();
  ExpectShown(data_.PathOf("DSP\\HERO.DSP"), indices_, 0);
  ExpectShown(data_.PathOf("DSP\\HERO.DSP"), indices_, 1);

  // An edit of one pixel, packed over the old file.
  std::vector<std::uint8_t> edited = indices_;
  edited[17 * 32 + 5] ^= 0x0F;
  const std::string again = data_.PathOf("again.png");
  {
    std::FILE* file = std::fopen(again.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string bytes = MakeIndexedPng(32, 48, edited, colours_, "1p DSP/HERO.DSP");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  const Outcome refused = RunKorvadsp({"pack", again, "--into", data_.root()});
  ExpectRefusal(refused, 1, "DSP/HERO.DSP is there already; --force replaces it");
  const Outcome forced = RunKorvadsp({"pack", again, "--into", data_.root(), "--force"});
  ASSERT_EQ(forced.status, 0u) << Describe(forced);
  data_.AdoptFilesMadeElsewhere();
  ExpectShown(data_.PathOf("DSP\\HERO.DSP"), edited, 0);
}

// The whole round trip on Windows: every sample picture converted to PNG
// by korvadsp.exe, packed back into a data root that holds nothing yet, comes
// back byte for byte, and the PNG's palette becomes the bank's colours.
TEST_F(KorvadspUnderWine, EverySamplePictureComesBackByteForByte) {
  const auto entries = reference::ReadSimpleList(ReadFile(sample_ + "\\DSP.LST"));
  ASSERT_GE(entries.size(), 3u);
  const std::string pictures = output_.PathOf("pictures");
  const Outcome made = RunKorvadsp({"convert", sample_, "-o", pictures, "--bank", "both", "-q"});
  ASSERT_EQ(made.status, 0u) << Describe(made);
  const std::string palette = ReadFile(sample_ + "\\Object\\CHAR.PAL");
  for (const reference::ListEntry& entry : entries) {
    for (const char* bank : {"1p", "2p"}) {
      SCOPED_TRACE(entry.name + " " + bank);
      DataSet fresh;
      const Outcome packed =
          RunKorvadsp({"pack", pictures + "\\DSP\\" + entry.name + "." + bank + ".png", "--into",
                       fresh.root(), "--palette-from-png", bank});
      ASSERT_EQ(packed.status, 0u) << Describe(packed);
      fresh.AdoptFilesMadeElsewhere();
      EXPECT_EQ(ReadFile(fresh.PathOf("DSP\\" + entry.name + ".DSP")),
                ReadFile(sample_ + "\\DSP\\" + entry.name + ".DSP"));
      EXPECT_EQ(ReadFile(fresh.PathOf("DSP.LST")), entry.name + "," +
                                                       std::to_string(entry.cells_across) + "," +
                                                       std::to_string(entry.cells_down) + "\r\n");
      const int bank_number = bank[0] == '1' ? 0 : 1;
      const std::string packed_palette = ReadFile(fresh.PathOf("Object\\CHAR.PAL"));
      EXPECT_EQ(packed_palette.substr(32 * bank_number, 32), palette.substr(32 * bank_number, 32));
    }
  }
}

TEST_F(KorvadspPacksUnderWine, TheSamplesPreviewPacksToItsDspFileByteForByte) {
  const std::string dsp = data_.Write("DSP\\ROBOT.DSP", std::string(128 * 15, '\0'));
  data_.Remove("DSP.LST");
  data_.Write("ETC\\DSP.LST", "ROBOT,3,5\n");
  const Outcome packed = RunKorvadsp({"pack", sample_ + "\\preview.png", "--into", data_.root(),
                                      "--folder", "DSP", "--name", "ROBOT", "--force"});
  ASSERT_EQ(packed.status, 0u) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out, "ETC/DSP.LST: ROBOT listed already as 3 x 5"))
      << Describe(packed);
  EXPECT_EQ(ReadFile(dsp), ReadFile(sample_ + "\\DSP\\ROBOT.DSP"));
  data_.AdoptFilesMadeElsewhere();
}

TEST_F(KorvadspPacksUnderWine, RefusalsChangeNothing) {
  std::vector<std::uint8_t> wide(40 * 16, 1);
  const std::string png = data_.Write("WIDE.png", MakeIndexedPng(40, 16, wide, colours_, ""));
  ExpectRefusal(RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP"}), 1,
                "WIDE.png: a width of 40 that is not a multiple of 16");
  const std::string foreign =
      data_.Write("FOREIGN.png", MakeIndexedPng(16, 16, wide, colours_, ""));
  ExpectRefusal(RunKorvadsp({"pack", foreign, "--into", data_.root()}), 1,
                "--folder NAME is needed");
  EXPECT_EQ(ReadFile(data_.PathOf("DSP.LST")), list_);
  EXPECT_EQ(GetFileAttributesA(data_.PathOf("DSP\\WIDE.DSP").c_str()), INVALID_FILE_ATTRIBUTES);
  output_.AdoptFilesMadeElsewhere();
  data_.AdoptFilesMadeElsewhere();
}

// Runs at the same time wait for each other (the data root's lock): every sprite is
// both listed and on disk.
TEST_F(KorvadspPacksUnderWine, ConcurrentPacksAllLand) {
  const std::string png =
      data_.Write("HERO.1p.png", MakeIndexedPng(32, 48, indices_, colours_, ""));
  constexpr int kRuns = 8;
  std::vector<HANDLE> processes;
  for (int i = 0; i < kRuns; ++i) {
    std::string command_line = "\"" + korvadsp_ + "\" pack \"" + png + "\" --into \"" +
                               data_.root() + "\" --folder DSP --name NEW" + std::to_string(i) +
                               " -q";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << command_line;
    CloseHandle(process.hThread);
    processes.push_back(process.hProcess);
  }
  WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), TRUE, INFINITE);
  for (int i = 0; i < kRuns; ++i) {
    DWORD status = 1;
    GetExitCodeProcess(processes[i], &status);
    CloseHandle(processes[i]);
    EXPECT_EQ(status, 0u) << "run " << i;
  }
  const std::string list = ReadFile(data_.PathOf("DSP.LST"));
  for (int i = 0; i < kRuns; ++i) {
    const std::string name = "NEW" + std::to_string(i);
    EXPECT_NE(list.find("\r\n" + name + ",2,3\r\n"), std::string::npos) << name << " in " << list;
    EXPECT_EQ(ReadFile(data_.PathOf("DSP\\" + name + ".DSP")).size(), 768u) << name;
  }
  data_.AdoptFilesMadeElsewhere();
}

// The data set locked by another run: --no-wait fails at once and writes
// nothing. The lock is the data root's own, a mutex named by the folder's
// volume and file index, so that no file of it is left in the data set.
TEST_F(KorvadspPacksUnderWine, ALockedDataSetIsRefusedWithNoWait) {
  const std::string png =
      data_.Write("HERO.1p.png", MakeIndexedPng(32, 48, indices_, colours_, ""));
  const HANDLE folder = CreateFileA(data_.root().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information;
  ASSERT_TRUE(GetFileInformationByHandle(folder, &information));
  CloseHandle(folder);
  const std::uint64_t index =
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  const std::string name = "Global\\korvaDSP-" +
                           std::to_string(information.dwVolumeSerialNumber) + "-" +
                           std::to_string(index);
  const HANDLE held = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(held, nullptr);
  ExpectRefusal(RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP", "--no-wait"}),
                1, "another korvadsp run is changing this data set; nothing written (--no-wait)");
  EXPECT_EQ(ReadFile(data_.PathOf("DSP.LST")), list_);
  EXPECT_EQ(GetFileAttributesA(data_.PathOf("DSP\\HERO.DSP").c_str()), INVALID_FILE_ATTRIBUTES);
  ReleaseMutex(held);
  CloseHandle(held);
  const Outcome packed = RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP"});
  EXPECT_EQ(packed.status, 0u) << Describe(packed);
  // Nothing of the run's own stays in the data set.
  EXPECT_EQ(GetFileAttributesA(data_.PathOf(".korvadsp.lock").c_str()), INVALID_FILE_ATTRIBUTES);
  data_.AdoptFilesMadeElsewhere();
}

// Windows refuses to rename over a read-only file: with --force the list is
// replaced all the same, and is read-only again afterwards.
TEST_F(KorvadspPacksUnderWine, AReadOnlyListIsReplacedOnlyWithForceAndStaysReadOnly) {
  const std::string png =
      data_.Write("HERO.1p.png", MakeIndexedPng(32, 48, indices_, colours_, ""));
  const std::string list = data_.PathOf("DSP.LST");
  ASSERT_TRUE(SetFileAttributesA(list.c_str(), FILE_ATTRIBUTE_READONLY));
  ExpectRefusal(RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP"}), 1,
                "DSP.LST is read-only; --force changes it all the same");
  EXPECT_EQ(ReadFile(list), list_);
  const Outcome forced =
      RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP", "--force"});
  ASSERT_EQ(forced.status, 0u) << Describe(forced);
  EXPECT_EQ(ReadFile(list), "\x83\x5C,1,1\r\nOTHER,2,2\r\nHERO,2,3\r\n\x1A");
  EXPECT_NE(GetFileAttributesA(list.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  SetFileAttributesA(list.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the data set can go
  data_.AdoptFilesMadeElsewhere();
}

// A device given as the PNG is refused at once, as a FIFO is natively.
TEST_F(KorvadspPacksUnderWine, ADeviceIsNotARegularFile) {
  ExpectRefusal(RunKorvadsp({"pack", "NUL", "--into", data_.root(), "--folder", "DSP"}), 1,
                "NUL: not a regular file");
  data_.AdoptFilesMadeElsewhere();
}

// A chunk that claims almost 2 GiB in a 67-byte file: refused before the
// system's decoder could allocate it. (The CRCs are never reached.)
TEST_F(KorvadspPacksUnderWine, AChunkClaimingMoreThanTheFileIsRefused) {
  const std::string crc(4, '\0');
  std::string png = "\x89PNG\r\n\x1A\n";
  png += std::string("\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x04\x03\0\0\0", 21) + crc;
  png += std::string("\0\0\0\x03PLTE\0\0\0", 11) + crc;
  png += std::string("\x7F\xFF\xFF\xF0tEXtComment", 15) + crc;
  const std::string path = data_.Write("X.png", png);
  ExpectRefusal(RunKorvadsp({"pack", path, "--into", data_.root(), "--folder", "DSP"}), 1,
                "X.png: a damaged PNG (its tEXt chunk claims 2147483632 bytes, the file holds 67)");
  ExpectRefusal(RunKorvadsp({"palette", "import", path, "--into", data_.root(), "--bank", "1p"}), 1,
                "X.png: a damaged PNG (its tEXt chunk claims 2147483632 bytes");
  data_.AdoptFilesMadeElsewhere();
}

TEST_F(KorvadspPacksUnderWine, AnImportedBankIsShownByThePlugin) {
  data_.Write("DSP\\HERO.DSP", std::string(768, '\0'));
  data_.Remove("DSP.LST");
  data_.Write("DSP.LST", "HERO,2,3\r\n");
  std::string jasc = "JASC-PAL\r\n0100\r\n16\r\n";
  for (int i = 0; i < 16; ++i) {
    jasc += std::to_string(8 * i) + " " + std::to_string(248 - 8 * i) + " 16\r\n";
  }
  const std::string pal = data_.Write("bank.pal", jasc);
  const Outcome imported =
      RunKorvadsp({"palette", "import", pal, "--into", data_.root(), "--bank", "2p"});
  ASSERT_EQ(imported.status, 0u) << Describe(imported);
  const std::string palette = ReadFile(data_.PathOf("Object\\CHAR.PAL"));
  EXPECT_EQ(palette.substr(0, 32), palette_.substr(0, 32));
  const reference::Picture shown = reference::MakePicture("", palette, 1, 1, 1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE((shown.colours[i] == reference::Rgb{static_cast<std::uint8_t>(8 * i),
                                                    static_cast<std::uint8_t>(248 - 8 * i), 16}))
        << "colour " << i;
  }
  data_.AdoptFilesMadeElsewhere();
  // The plug-in's own header block carries those colours.
  ExpectShown(data_.PathOf("DSP\\HERO.DSP"), std::vector<std::uint8_t>(32 * 48, 0), 1);
}

// An Adobe colour table and a .hex file, exported and imported again, give
// CHAR.PAL back byte for byte, as natively.
TEST_F(KorvadspPacksUnderWine, AdobeAndHexPalettesComeBackByteForByte) {
  for (const char* name : {"banks.act", "banks.hex"}) {
    SCOPED_TRACE(name);
    const std::string file = data_.PathOf(name);
    const Outcome exported =
        RunKorvadsp({"palette", "export", data_.root(), "-o", file, "--bank", "both"});
    ASSERT_EQ(exported.status, 0u) << Describe(exported);
    data_.AdoptFilesMadeElsewhere();
    data_.Remove("Object\\CHAR.PAL");
    data_.Write("Object\\CHAR.PAL", std::string(64, '\0'));
    for (const char* bank : {"1p", "2p"}) {
      const Outcome imported =
          RunKorvadsp({"palette", "import", file, "--into", data_.root(), "--bank", bank});
      ASSERT_EQ(imported.status, 0u) << Describe(imported);
    }
    EXPECT_EQ(ReadFile(data_.PathOf("Object\\CHAR.PAL")), palette_);
    data_.Remove(name);
  }
  data_.AdoptFilesMadeElsewhere();
}

// What a run killed before its renames left is removed by the next run that
// changes the data set, when it is older than that run, and said so; a
// file of another name stays.
TEST_F(KorvadspPacksUnderWine, LeftTemporaryFilesOfAnEarlierRunAreRemoved) {
  const std::string png =
      data_.Write("HERO.1p.png", MakeIndexedPng(32, 48, indices_, colours_, ""));
  const std::string left = data_.Write("DSP\\OTHER.DSP.12-0-34.partial", "left");
  const std::string kept = data_.Write("DSP\\notes.partial", "kept");
  for (const std::string& path : {left, kept}) {
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= 36000000000ull;  // an hour ago
    const FILETIME hour_ago{ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &hour_ago));
    CloseHandle(file);
  }
  const Outcome packed = RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP"});
  ASSERT_EQ(packed.status, 0u) << Describe(packed);
  EXPECT_TRUE(Contains(packed.out,
                       "removed DSP/OTHER.DSP.12-0-34.partial, left by a run that was stopped "
                       "before it finished"))
      << Describe(packed);
  EXPECT_EQ(GetFileAttributesA(left.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(kept.c_str()), INVALID_FILE_ATTRIBUTES);
  data_.AdoptFilesMadeElsewhere();
}

// A file of the data set that another program holds open, shared with
// nobody, is named so, and nothing changes.
TEST_F(KorvadspPacksUnderWine, AFileHeldOpenIsNamedSo) {
  const std::string png =
      data_.Write("HERO.1p.png", MakeIndexedPng(32, 48, indices_, colours_, ""));
  {
    const wine_test::HeldFile held(data_.PathOf("DSP.LST"), 0);
    ASSERT_TRUE(held.held()) << "cannot hold " << data_.PathOf("DSP.LST");
    ExpectRefusal(RunKorvadsp({"pack", png, "--into", data_.root(), "--folder", "DSP"}), 1,
                  "DSP.LST: held open by another program");
  }
  EXPECT_EQ(ReadFile(data_.PathOf("DSP.LST")), list_);
  EXPECT_EQ(GetFileAttributesA(data_.PathOf("DSP\\HERO.DSP").c_str()), INVALID_FILE_ATTRIBUTES);
  data_.AdoptFilesMadeElsewhere();
}

// A CHAR.PAL of 31 bytes shows its 1P entry 15 with the second byte of entry
// 14: lengthened for a 2P import, the file keeps that byte there.
TEST_F(KorvadspPacksUnderWine, A2PImportKeepsTheLast1PEntryOfAShortFile) {
  std::string short_palette = palette_.substr(0, 31);
  short_palette[29] = '\x72';
  short_palette[30] = '\xD8';
  data_.Remove("Object\\CHAR.PAL");
  data_.Write("Object\\CHAR.PAL", short_palette);
  std::string jasc = "JASC-PAL\r\n0100\r\n16\r\n";
  for (int i = 0; i < 16; ++i) jasc += "24 " + std::to_string(8 * i) + " 40\r\n";
  const std::string pal = data_.Write("bank.pal", jasc);
  const Outcome imported =
      RunKorvadsp({"palette", "import", pal, "--into", data_.root(), "--bank", "2p"});
  ASSERT_EQ(imported.status, 0u) << Describe(imported);
  const std::string palette = ReadFile(data_.PathOf("Object\\CHAR.PAL"));
  ASSERT_EQ(palette.size(), 64u);
  EXPECT_EQ(palette.substr(0, 31), short_palette);
  EXPECT_EQ(palette[31], '\x72');
  // 2P entry 1, red 24, green 8, blue 40: 0x0800 | 0x00C0 | 0x000A.
  EXPECT_EQ(palette.substr(34, 2), std::string("\x08\xCA", 2));
  data_.AdoptFilesMadeElsewhere();
}

// korvadsp.exe carries a version resource, as the plug-ins do: what
// Explorer's property page shows of it.
TEST_F(KorvadspUnderWine, TheConverterHasAVersionResource) {
  std::wstring path(korvadsp_.size(), L'\0');
  path.resize(MultiByteToWideChar(CP_ACP, 0, korvadsp_.data(), static_cast<int>(korvadsp_.size()),
                                  &path[0], static_cast<int>(path.size())));
  const std::vector<BYTE> resource = susie::ReadVersionResource(path);
  ASSERT_FALSE(resource.empty()) << "no version resource in " << korvadsp_;
#if defined(_WIN64)
  const std::wstring original = L"korvadsp.exe";
  const std::wstring description = L"korvaDSP converter (64-bit, over korvaDSP.sph)";
#else
  const std::wstring original = L"korvadsp32.exe";
  const std::wstring description = L"korvaDSP converter (32-bit, over korvaDSP.spi)";
#endif
  const std::pair<std::wstring, std::wstring> strings[] = {
      {L"FileDescription", description},  {L"FileVersion", L"" KORVA_PRODUCT_VERSION_W},
      {L"ProductName", L"korvaDSP"},       {L"ProductVersion", L"" KORVA_PRODUCT_VERSION_W},
      {L"OriginalFilename", original},     {L"InternalName", L"korvadsp"},
  };
  for (const auto& [key, expected] : strings) {
    std::wstring value;
    EXPECT_TRUE(susie::QueryVersionText(resource, L"\\StringFileInfo\\040904B0\\" + key, value))
        << std::string(key.begin(), key.end());
    EXPECT_EQ(value, expected) << std::string(key.begin(), key.end());
  }
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", &fixed, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // Version 1.00: 1.0.0.0; an application (VFT_APP).
  EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(info->dwFileVersionLS, 0u);
  EXPECT_EQ(info->dwFileType, 1u);
}

// --- A user who never opens a terminal ------------------------------------------

std::string ReadWideFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(" + Utf8Of(path) + " is missing)";
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

// Explorer passes a drop as paths alone: each converts, in both banks with a
// gallery, into a folder beside it. A program started so from a terminal,
// or by another program, never waits for a key.
TEST_F(KorvadspOnFixtureDataSet, DroppedPathsConvertBesideThemselvesWithoutWaiting) {
  const Outcome dropped = RunKorvadsp({data_.root(), Dsp("ONE")});
  ASSERT_EQ(dropped.status, 0u) << Describe(dropped);
  for (const std::string& picture :
       {data_.root() + "_png\\DSP\\WIDE.2p.png", data_.root() + "_png\\index.html",
        data_.PathOf("DSP\\ONE_png\\ONE.1p.png"), data_.PathOf("DSP\\ONE_png\\ONE.2p.png")}) {
    EXPECT_NE(GetFileAttributesA(picture.c_str()), INVALID_FILE_ATTRIBUTES)
        << picture << " is missing\n"
        << Describe(dropped);
  }
  EXPECT_TRUE(Contains(dropped.out, "pictures in: " + data_.root() + "_png\r\n"))
      << Describe(dropped);
  EXPECT_FALSE(Contains(dropped.out, "close this window")) << Describe(dropped);
  EXPECT_FALSE(Contains(dropped.out, "\xE9\x96\x89\xE3\x81\x98")) << Describe(dropped);  // 閉じ

  // Dropped again after an edit, a file's pictures are made anew in the
  // drop's own folder.
  const std::string one_png = data_.PathOf("DSP\\ONE_png\\ONE.1p.png");
  const std::string before = ReadWideFile(WideOf(one_png, CP_ACP));
  data_.Remove("DSP\\ONE.DSP");
  data_.Write("DSP\\ONE.DSP", std::string(128, '\x77'));
  const Outcome again = RunKorvadsp({Dsp("ONE")});
  ASSERT_EQ(again.status, 0u) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "2 converted, 0 skipped, 0 failed")) << Describe(again);
  EXPECT_NE(ReadWideFile(WideOf(one_png, CP_ACP)), before) << Describe(again);

  data_.AdoptFilesMadeElsewhere();
  // The folder beside the data root is the test's to remove.
  const std::string made = data_.root() + "_png";
  for (const char* name : {"DSP\\ONE.1p.png", "DSP\\ONE.2p.png", "DSP\\WIDE.1p.png",
                           "DSP\\WIDE.2p.png", "DSP\\TALL.1p.png", "DSP\\TALL.2p.png",
                           "DSP\\SHORT.1p.png", "DSP\\SHORT.2p.png", "index.html",
                           ".korvadsp-drop"}) {
    DeleteFileA((made + "\\" + name).c_str());
  }
  RemoveDirectoryA((made + "\\DSP").c_str());
  RemoveDirectoryA(made.c_str());
}

// Whether a program owns its console (GetConsoleProcessList gives 1) Wine
// cannot show to a test that has none; KORVADSP_PAUSE=1 stands in for that
// answer. The run then ends with the prompt and waits for standard input.
TEST_F(KorvadspOnFixtureDataSet, OwnerOfItsConsoleWaitsForAKey) {
  const std::wstring root = WideOf(data_.root(), CP_ACP);
  // In the user's language, as a drop from Explorer has it.
  const Launch owner{"\n", "1", nullptr};
  const Outcome dropped = RunKorvadspWide({root + L"\\DSP\\TALL.DSP"}, owner);
  EXPECT_EQ(dropped.status, 0u) << Describe(dropped);
  const bool japanese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
  const std::string prompt = japanese
                                 ? "\n\xE4\xBD\x95\xE3\x81\x8B\xE3\x82\xAD\xE3\x83\xBC"  // 何かキー
                                 : "\nPress any key to close this window.\n";
  EXPECT_TRUE(Contains(dropped.out, prompt)) << Describe(dropped);
  EXPECT_TRUE(Contains(dropped.out,
                       (japanese ? "\xE7\x94\xBB\xE5\x83\x8F\xE3\x81\xAE"              // 画像の
                                   "\xE6\x9B\xB8\xE3\x81\x8D\xE5\x87\xBA\xE3\x81\x97"  // 書き出し
                                   "\xE5\x85\x88: "                                    // 先:
                                 : "pictures in: ") +
                           data_.PathOf("DSP\\TALL_png")))
      << Describe(dropped);

  // No argument at all: what the program is for, in the user's language.
  const Outcome bare = RunKorvadspWide({}, owner);
  EXPECT_EQ(bare.status, 2u) << Describe(bare);
  EXPECT_TRUE(
      Contains(bare.out, japanese ? "korvadsp.exe \xE3\x81\xAB\xE3\x83\x89\xE3\x83\xAD"  // にドロ
                                  : "Drop a DSP file"))
      << Describe(bare);
  EXPECT_TRUE(Contains(bare.out, prompt)) << Describe(bare);
  EXPECT_EQ(bare.err, "") << Describe(bare);

  // KORVADSP_PAUSE=0 never waits, whoever owns the console.
  const Outcome never = RunKorvadspWide({}, Launch{"\n", "0", nullptr});
  EXPECT_EQ(never.status, 2u) << Describe(never);
  EXPECT_TRUE(
      Contains(never.err, japanese ? "\xE3\x82\xB3\xE3\x83\x9E\xE3\x83\xB3\xE3\x83\x89"  // コマンド
                                     "\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A"  // があり
                                   : "no command given"))
      << Describe(never);
  EXPECT_FALSE(Contains(never.out, prompt)) << Describe(never);
  data_.AdoptFilesMadeElsewhere();
}

// A folder whose name the ANSI code page cannot spell, above a data root and
// inside it: a Japanese one on a Western system (code page 1252), a Korean
// one on a Japanese system (932). The 64-bit build reaches it through the
// .sph's UTF-16 exports, the 32-bit one by its short name; both name it in
// UTF-8 in what they write.
TEST_F(KorvadspUnderWine, DataSetBelowAFolderTheCodePageCannotSpellConverts) {
  const std::wstring foreign = GetACP() == 932 ? L"\uAC8C\uC784\uC790\uB8CC"         // 게임자료
                                               : L"\u30B2\u30FC\u30E0\u7D20\u6750";  // ゲーム素材
  char spelled[64];
  BOOL defaulted = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, foreign.c_str(), -1, spelled, sizeof spelled,
                      nullptr, &defaulted);
  ASSERT_TRUE(defaulted) << "code page " << GetACP() << " spells the folder's name";
  // The test's second run asks for the Western code page.
  if (const char* expected = std::getenv("KORVA_EXPECT_CODE_PAGE")) {
    ASSERT_EQ(std::to_string(GetACP()), expected) << "LANG and LC_ALL chose another code page";
  }
  DataSet top;
  const std::string palette = reference::TwoBankPalette();
  const std::string bytes = reference::PseudoRandomBytes(128 * 2, 41);
  WideNames wide(top.root());
  wide.Folder(foreign);
  wide.Folder(foreign + L"\\DATA");
  wide.File(foreign + L"\\DATA\\DSP.LST", "HERO,2,1\r\n");
  wide.Folder(foreign + L"\\DATA\\Object");
  wide.File(foreign + L"\\DATA\\Object\\CHAR.PAL", palette);
  wide.Folder(foreign + L"\\DATA\\" + foreign);
  wide.File(foreign + L"\\DATA\\" + foreign + L"\\HERO.DSP", bytes);
  const std::wstring root = WideOf(top.root(), CP_ACP) + L"\\" + foreign + L"\\DATA";
  const std::string out = output_.PathOf("out");

  const Outcome walked =
      RunKorvadspWide({L"convert", root, L"-o", WideOf(out, CP_ACP), L"--format", L"bmp"});
  ASSERT_EQ(walked.status, 0u) << Describe(walked);
  const std::wstring picture = WideOf(out, CP_ACP) + L"\\" + foreign + L"\\HERO.1p.bmp";
  const HANDLE file = CreateFileW(picture.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8Of(picture) << " is missing\n" << Describe(walked);
  std::string made(4096, '\0');
  DWORD got = 0;
  ::ReadFile(file, &made[0], static_cast<DWORD>(made.size()), &got, nullptr);
  CloseHandle(file);
  made.resize(got);
  EXPECT_TRUE(made == reference::MakeBmpFile(reference::MakePicture(bytes, palette, 2, 1, 0)))
      << "the picture below " << Utf8Of(foreign) << " is not the expected DIB";
  EXPECT_TRUE(Contains(walked.out, Utf8Of(foreign) + "\\HERO.DSP (1p) -> ")) << Describe(walked);
  DeleteFileW(picture.c_str());
  RemoveDirectoryW((WideOf(out, CP_ACP) + L"\\" + foreign).c_str());

  // The same file dropped: its pictures beside it, below the foreign folder.
  const Outcome dropped = RunKorvadspWide({root + L"\\" + foreign + L"\\HERO.DSP"});
  EXPECT_EQ(dropped.status, 0u) << Describe(dropped);
  for (const wchar_t* name : {L"HERO.1p.png", L"HERO.2p.png", L"index.html"}) {
    const std::wstring path = root + L"\\" + foreign + L"\\HERO_png\\" + name;
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES)
        << Utf8Of(path) << " is missing\n"
        << Describe(dropped);
  }

  // One of them packed back as a new sprite in a new folder: the lock, the
  // checks of what was read and the renames all reach below the foreign
  // folder. (A folder below the data root must be spelled in the code page.)
  const std::wstring foreign_dsp = root + L"\\DSP\\HERO2.DSP";
  const Outcome packed =
      RunKorvadspWide({L"pack", root + L"\\" + foreign + L"\\HERO_png\\HERO.1p.png", L"--into",
                       root, L"--folder", L"DSP", L"--name", L"HERO2"});
  EXPECT_EQ(packed.status, 0u) << Describe(packed);
  EXPECT_EQ(ReadWideFile(foreign_dsp), bytes) << Describe(packed);
  EXPECT_EQ(ReadWideFile(root + L"\\DSP.LST"), "HERO,2,1\r\nHERO2,2,1\r\n") << Describe(packed);
  for (const wchar_t* name : {L"HERO.1p.png", L"HERO.2p.png", L"index.html", L".korvadsp-drop"}) {
    DeleteFileW((root + L"\\" + foreign + L"\\HERO_png\\" + name).c_str());
  }
  RemoveDirectoryW((root + L"\\" + foreign + L"\\HERO_png").c_str());
  DeleteFileW(foreign_dsp.c_str());
  RemoveDirectoryW((root + L"\\DSP").c_str());
  DeleteFileW((root + L"\\.korvadsp.lock").c_str());
}

}  // namespace
