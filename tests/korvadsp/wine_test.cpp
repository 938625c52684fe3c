// korvadsp.exe with the real korvaDSP.spi, under Wine: its BMP files must
// hold the very pixels that the native build's tests demand, worked out from
// the data set's bytes (reference_picture.h), for fixture data sets built
// here and for the bundled sample.
//
//   korvadsp_wine_test [gtest options] KORVADSP.SPI KORVADSP_EXE SAMPLE_ROOT
//
// korvadsp.exe is left to find the plug-in beside itself, as it does for a
// user; the plug-in's path only tells the test which one that must be.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/korvadsp/reference_picture.h"
#include "tests/wine/support/wine_test.h"
#include "tools/susie_host/wine_path.h"

namespace {

using wine_test::DataSet;

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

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

  Outcome RunKorvadsp(const std::vector<std::string>& arguments) {
    Outcome outcome;
    outcome.command_line = "\"" + korvadsp_ + "\"";
    for (const std::string& argument : arguments) outcome.command_line += " \"" + argument + "\"";
    DataSet streams;
    const std::string out_path = streams.Write("stdout.txt", "");
    const std::string err_path = streams.Write("stderr.txt", "");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = InheritableFile(out_path);
    startup.hStdError = InheritableFile(err_path);
    PROCESS_INFORMATION process = {};
    std::string command_line = outcome.command_line;  // CreateProcessA may write to it
    if (CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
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

TEST_F(KorvadspUnderWine, ConverterFindsThisBuildsPluginBesideItself) {
  const std::string beside = FolderOf(korvadsp_) + "\\korvaDSP.spi";
  EXPECT_EQ(lstrcmpiA(beside.c_str(), wine_test::PluginPath().c_str()), 0)
      << korvadsp_ << " loads " << beside << ", not " << wine_test::PluginPath();
}

TEST_F(KorvadspUnderWine, BundledSampleComesOutAsItsBytesSay) {
  const std::string palette = ReadFile(sample_ + "\\Object\\CHAR.PAL");
  const auto entries = reference::ReadSimpleList(ReadFile(sample_ + "\\DSP.LST"));
  ASSERT_GE(entries.size(), 3u) << sample_ << "\\DSP.LST lists too few pictures";
  const std::string out = output_.PathOf("sample");
  const Outcome made =
      RunKorvadsp({"convert", sample_, "-o", out, "--format", "bmp", "--bank", "both", "--gallery"});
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
  EXPECT_NE(made.find("tRNS"), std::string::npos) << "no transparency in " << out_ << "\\ONE.1p.png";
}

}  // namespace
