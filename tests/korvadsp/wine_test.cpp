// korvadsp.exe with the real korvaDSP.spi, under Wine: its BMP files must
// hold the very pixels that the native build's tests demand, worked out from
// the data set's bytes (reference_picture.h), for fixture data sets built
// here and for the bundled sample.
//
//   korvadsp_wine_test KORVADSP_EXE SAMPLE_ROOT
//
// Linux paths (/x/y) are taken as drive Z: paths, as Wine maps them.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/korvadsp/reference_picture.h"

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++g_failures;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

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

void MakeFolders(const std::string& path) {
  for (std::size_t at = 3; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '\\')
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  MakeFolders(path.substr(0, path.find_last_of('\\')));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "cannot write " + path);
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

struct Outcome {
  DWORD status = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

std::string g_korvadsp;
std::string g_scratch;

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

Outcome RunKorvadsp(const std::vector<std::string>& arguments) {
  std::string command_line = "\"" + g_korvadsp + "\"";
  for (const std::string& argument : arguments) command_line += " \"" + argument + "\"";
  const std::string out_path = g_scratch + "\\stdout.txt";
  const std::string err_path = g_scratch + "\\stderr.txt";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = InheritableFile(out_path);
  startup.hStdError = InheritableFile(err_path);
  PROCESS_INFORMATION process = {};
  Outcome outcome;
  if (CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &outcome.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    Check(false, "cannot start " + command_line);
  }
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  outcome.out = ReadFile(out_path);
  outcome.err = ReadFile(err_path);
  return outcome;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Describe(const Outcome& outcome) {
  return "exit " + std::to_string(outcome.status) + "\n--- stdout\n" + outcome.out +
         "--- stderr\n" + outcome.err;
}

struct FixturePicture {
  std::string name;
  int cells_across;
  int cells_down;
  std::string bytes;
};

void ExpectBmp(const std::string& path, const reference::Picture& expected) {
  Check(ReadFile(path) == reference::MakeBmpFile(expected), path + " is not the expected DIB");
}

void CheckFixtureDataSet() {
  const std::string root = g_scratch + "\\DATA";
  const std::string palette = reference::TwoBankPalette();
  const std::vector<FixturePicture> pictures = {
      {"ONE", 1, 1, reference::PseudoRandomBytes(128, 11)},
      {"WIDE", 4, 2, reference::PseudoRandomBytes(128 * 8, 12)},
      {"TALL", 3, 5, reference::PseudoRandomBytes(128 * 15, 13)},
      {"SHORT", 2, 2, reference::PseudoRandomBytes(300, 14)},
  };
  std::string list;
  std::vector<std::string> arguments = {"convert"};
  for (const FixturePicture& picture : pictures) {
    list += picture.name + "," + std::to_string(picture.cells_across) + "," +
            std::to_string(picture.cells_down) + "\r\n";
    WriteFile(root + "\\DSP\\" + picture.name + ".DSP", picture.bytes);
    arguments.push_back(root + "\\DSP\\" + picture.name + ".DSP");
  }
  WriteFile(root + "\\DSP.LST", list);
  WriteFile(root + "\\Object\\CHAR.PAL", palette);
  WriteFile(root + "\\DSP\\ODD.DSP", std::string(128, '\x42'));

  const std::string out = g_scratch + "\\out";
  arguments.insert(arguments.end(), {"-o", out, "--format", "bmp", "--bank", "both"});
  const Outcome made = RunKorvadsp(arguments);
  Check(made.status == 0, "fixture convert: " + Describe(made));
  Check(Contains(made.out, "8 converted, 0 skipped, 0 failed"),
        "fixture summary: " + Describe(made));
  for (const FixturePicture& picture : pictures) {
    for (const int bank : {0, 1}) {
      ExpectBmp(out + "\\" + picture.name + (bank == 0 ? ".1p.bmp" : ".2p.bmp"),
                reference::MakePicture(picture.bytes, palette, picture.cells_across,
                                       picture.cells_down, bank));
    }
  }

  const Outcome again = RunKorvadsp(arguments);
  Check(again.status == 0 && Contains(again.out, "0 converted, 8 skipped, 0 failed"),
        "existing pictures are kept: " + Describe(again));

  const Outcome odd =
      RunKorvadsp({"convert", root + "\\DSP\\ODD.DSP", "-o", out, "--format", "bmp"});
  Check(odd.status == 1 && Contains(odd.err, "ODD.DSP: not listed in DSP.LST"),
        "unlisted file: " + Describe(odd));

  // Shared with nobody: while this process holds CHAR.PAL, the plug-in cannot open it.
  const HANDLE held = CreateFileA((root + "\\Object\\CHAR.PAL").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(held != INVALID_HANDLE_VALUE, "cannot hold CHAR.PAL");
  const Outcome blocked = RunKorvadsp({"convert", root + "\\DSP\\ONE.DSP", "-o", out, "--force"});
  CloseHandle(held);
  Check(blocked.status == 1 && Contains(blocked.err, "CHAR.PAL held open by another program"),
        "palette held open: " + Describe(blocked));

  const Outcome png =
      RunKorvadsp({"convert", root + "\\DSP\\ONE.DSP", "-o", out, "--format", "png"});
  Check(png.status == 2 && Contains(png.err, "BMP only"), "png refused: " + Describe(png));
}

void CheckSample(const std::string& sample) {
  const std::string palette = ReadFile(sample + "\\Object\\CHAR.PAL");
  const auto entries = reference::ReadSimpleList(ReadFile(sample + "\\DSP.LST"));
  Check(entries.size() >= 3, "the sample lists " + std::to_string(entries.size()) + " pictures");
  const std::string out = g_scratch + "\\sample";
  const Outcome made = RunKorvadsp({"convert", sample, "-o", out, "--bank", "both", "--gallery"});
  Check(made.status == 0, "sample convert: " + Describe(made));
  for (const reference::ListEntry& entry : entries) {
    const std::string dsp = ReadFile(sample + "\\DSP\\" + entry.name + ".DSP");
    for (const int bank : {0, 1}) {
      ExpectBmp(out + "\\DSP\\" + entry.name + (bank == 0 ? ".1p.bmp" : ".2p.bmp"),
                reference::MakePicture(dsp, palette, entry.cells_across, entry.cells_down, bank));
    }
  }
  Check(Contains(ReadFile(out + "\\index.html"), "DSP/" + entries[0].name + ".1p.bmp"),
        "the gallery shows the sample");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: korvadsp_wine_test KORVADSP_EXE SAMPLE_ROOT\n");
    return 2;
  }
  g_korvadsp = WindowsPath(argv[1]);
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  g_scratch = std::string(temp) + "korvadsp-wine-" + std::to_string(GetCurrentProcessId());
  RemoveTree(g_scratch);
  MakeFolders(g_scratch);

  CheckFixtureDataSet();
  CheckSample(WindowsPath(argv[2]));

  RemoveTree(g_scratch);
  std::printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
  return g_failures == 0 ? 0 : 1;
}
