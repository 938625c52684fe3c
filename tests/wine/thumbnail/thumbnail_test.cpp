// korvaDSPThumb.dll under 64-bit Wine, asked for thumbnails as Explorer asks:
// registered by regsvr32, its class found through ".DSP\ShellEx", made by
// CoCreateInstance, given the file's path (IInitializeWithFile) and asked for
// GetThumbnail. Every pixel is held to korvadsp.exe's PNG of the same sprite.
//
//   thumbnail_wine_test [gtest options] KORVADSP.SPH KORVADSPTHUMB.DLL KORVADSP_EXE SAMPLE_ROOT
#include <windows.h>

#include "tests/wine/support/wine_test.h"
// After windows.h, which they need.
#include <propsys.h>
#include <thumbcache.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/susie_host/wine_path.h"

namespace {

using wine_test::ReadFile;

using wine_test::DataSet;

constexpr char kThumbnailSlot[] = ".DSP\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
constexpr char kClassText[] = "{9FF3131E-D886-45CB-B4D6-22513E2E79F1}";
constexpr char kClassKey[] = "CLSID\\{9FF3131E-D886-45CB-B4D6-22513E2E79F1}";

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(),
                                                           static_cast<int>(text.size()), &wide[0],
                                                           static_cast<int>(wide.size()))));
  return wide;
}

// A program's exit status, its output thrown away; 0xFFFFFFFF when it does
// not start.
DWORD RunProgram(const std::string& command_line) {
  std::string line = command_line;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 0xFFFFFFFF;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

const std::string& HandlerPath() {
  static const std::string path = susie::ToWindowsPath(wine_test::ProgramArguments().at(0));
  return path;
}

DWORD Regsvr32(const std::string& options) {
  return RunProgram("regsvr32.exe /s " + options + " \"" + HandlerPath() + "\"");
}

// A text value, or "(none)" when the key or the value is not there.
std::string ReadText(HKEY root, const std::string& key, const char* name = nullptr) {
  char text[1024] = {};
  DWORD bytes = sizeof text - 1;
  if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
      ERROR_SUCCESS) {
    return "(none)";
  }
  return text;
}

bool KeyExists(HKEY root, const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

DWORD ReadNumber(HKEY root, const std::string& key, const char* name) {
  DWORD number = 0xDEADBEEF;
  DWORD bytes = sizeof number;
  RegGetValueA(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &number, &bytes);
  return number;
}

// A thumbnail as Explorer gets it, its pixels top row first as 0xAARRGGBB.
struct Thumbnail {
  HRESULT result = E_FAIL;
  bool bitmap_given = false;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The handler ".DSP\ShellEx" names, made, given `path` and asked for `cx`.
Thumbnail AskForThumbnail(const std::string& path, UINT cx) {
  Thumbnail thumbnail;
  CLSID clsid;
  const std::string named = ReadText(HKEY_CLASSES_ROOT, kThumbnailSlot);
  if (CLSIDFromString(Wide(named).c_str(), &clsid) != S_OK) {
    ADD_FAILURE() << kThumbnailSlot << " names no class: " << named;
    return thumbnail;
  }
  IInitializeWithFile* initialize = nullptr;
  thumbnail.result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithFile,
                                      reinterpret_cast<void**>(&initialize));
  if (FAILED(thumbnail.result)) {
    ADD_FAILURE() << "CoCreateInstance of " << named << ": 0x" << std::hex << thumbnail.result;
    return thumbnail;
  }
  IThumbnailProvider* provider = nullptr;
  thumbnail.result = initialize->Initialize(Wide(path).c_str(), STGM_READ);
  if (SUCCEEDED(thumbnail.result)) {
    thumbnail.result = initialize->QueryInterface(__uuidof(IThumbnailProvider),
                                                  reinterpret_cast<void**>(&provider));
  }
  initialize->Release();
  if (FAILED(thumbnail.result)) return thumbnail;
  HBITMAP bitmap = nullptr;
  thumbnail.result = provider->GetThumbnail(cx, &bitmap, &thumbnail.alpha);
  provider->Release();
  thumbnail.bitmap_given = bitmap != nullptr;
  if (bitmap == nullptr) return thumbnail;

  BITMAP shape = {};
  GetObjectA(bitmap, sizeof shape, &shape);
  thumbnail.width = shape.bmWidth;
  thumbnail.height = shape.bmHeight;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shape.bmWidth;
  info.bmiHeader.biHeight = -shape.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  thumbnail.pixels.assign(static_cast<std::size_t>(shape.bmWidth) * shape.bmHeight, 0);
  const HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(shape.bmHeight),
                             thumbnail.pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  EXPECT_EQ(rows, shape.bmHeight) << "GetDIBits of the thumbnail of " << path;
  return thumbnail;
}

// A PNG decoded by the system (WIC) into 0xAARRGGBB words, top row first.
struct Png {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool DecodePng(const std::string& path, Png& png) {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
    return false;
  }
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  bool decoded = false;
  if (SUCCEEDED(factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                      nullptr, 0, WICBitmapPaletteTypeCustom))) {
    UINT width = 0;
    UINT height = 0;
    converter->GetSize(&width, &height);
    png.width = static_cast<int>(width);
    png.height = static_cast<int>(height);
    png.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    decoded = SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                              reinterpret_cast<BYTE*>(png.pixels.data())));
  }
  if (converter != nullptr) converter->Release();
  if (frame != nullptr) frame->Release();
  if (decoder != nullptr) decoder->Release();
  factory->Release();
  return decoded;
}

// Every file below the data set opens without sharing: the handler holds none.
void ExpectNoFileHeld(const DataSet& data) {
  for (const std::string& file : data.files()) {
    const HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << file << " is still held open";
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}

// Each test: COM in this thread's apartment, the handler registered for
// every user, and no key held; all of it undone at the end.
class ThumbnailUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(wine_test::ProgramArguments().size(), 3u)
        << "usage: thumbnail_wine_test KORVADSP.SPH KORVADSPTHUMB.DLL KORVADSP_EXE SAMPLE_ROOT";
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    wine_test::HoldKeys({});
    ASSERT_EQ(Regsvr32(""), 0u) << "regsvr32 " << HandlerPath();
  }
  void TearDown() override {
    wine_test::HoldKeys({});
    EXPECT_EQ(Regsvr32("/u"), 0u) << "regsvr32 /u " << HandlerPath();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  std::string Converter() const { return susie::ToWindowsPath(wine_test::ProgramArguments()[1]); }
  std::string Sample() const { return susie::ToWindowsPath(wine_test::ProgramArguments()[2]); }

  // The converter's 1P PNG of each DSP file below `root`, into `out`.
  void Convert(const std::string& root, const std::string& out) {
    ASSERT_EQ(RunProgram("\"" + Converter() + "\" convert \"" + root + "\" -o \"" + out +
                         "\" --bank both -q"),
              0u)
        << Converter() << " convert " << root;
  }

  // The sample's files in a data set of the test's own: the handler opens
  // them without sharing, as the plug-in does, and other tests read the sample.
  void CopySample(DataSet& data) {
    for (const char* file : {"DSP.LST", "Object\\CHAR.PAL", "DSP\\ARROW.DSP", "DSP\\GRID.DSP",
                             "DSP\\SWATCH.DSP", "DSP\\ROBOT.DSP"}) {
      data.Write(file, ReadFile(Sample() + "\\" + file));
    }
  }
};

struct ScaledCase {
  const char* name;
  UINT cx;
  int width;  // thumbnail pixels
  int height;
  int enlarge;  // each picture pixel a square of this side
  int step;     // every step-th picture pixel kept
};

// Thumbnail pixel (x, y) must be the PNG's pixel (x * step / enlarge, y * step / enlarge).
void ExpectScaledPng(const Thumbnail& thumbnail, const Png& png, const ScaledCase& scaled) {
  ASSERT_EQ(thumbnail.result, S_OK);
  ASSERT_TRUE(thumbnail.bitmap_given);
  EXPECT_EQ(thumbnail.alpha, WTSAT_RGB);
  ASSERT_EQ(thumbnail.width, scaled.width);
  ASSERT_EQ(thumbnail.height, scaled.height);
  int wrong = 0;
  for (int y = 0; y < thumbnail.height; ++y) {
    for (int x = 0; x < thumbnail.width; ++x) {
      const std::uint32_t wanted =
          png.At(x * scaled.step / scaled.enlarge, y * scaled.step / scaled.enlarge);
      // WTSAT_RGB: the alpha byte says nothing, the colour everything.
      if ((thumbnail.At(x, y) & 0xFFFFFF) != (wanted & 0xFFFFFF) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << thumbnail.At(x, y)
                      << ", the PNG's " << wanted;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ThumbnailUnderWine, SampleThumbnailsAreTheConvertersPngsScaled) {
  DataSet data;
  CopySample(data);
  DataSet out;
  Convert(data.root(), out.PathOf("png"));
  out.AdoptFilesMadeElsewhere();
  // ARROW 16 x 16, GRID 64 x 32, SWATCH 64 x 16, ROBOT 48 x 80 pixels.
  const ScaledCase cases[] = {
      {"ARROW", 256, 256, 256, 16, 1}, {"GRID", 256, 256, 128, 4, 1},
      {"SWATCH", 256, 256, 64, 4, 1},  {"ROBOT", 256, 144, 240, 3, 1},
      {"ROBOT", 80, 48, 80, 1, 1},     {"ROBOT", 40, 24, 40, 1, 2},
      {"ROBOT", 32, 16, 27, 1, 3},     {"GRID", 48, 32, 16, 1, 2},
      {"ARROW", 31, 16, 16, 1, 1},     {"ARROW", 1, 1, 1, 1, 16},
  };
  for (const ScaledCase& scaled : cases) {
    SCOPED_TRACE(std::string(scaled.name) + " at " + std::to_string(scaled.cx));
    Png png;
    ASSERT_TRUE(DecodePng(out.PathOf(std::string("png\\DSP\\") + scaled.name + ".1p.png"), png));
    ExpectScaledPng(
        AskForThumbnail(data.PathOf(std::string("DSP\\") + scaled.name + ".DSP"), scaled.cx), png,
        scaled);
  }
  ExpectNoFileHeld(data);
}

// Colours worked out from CHAR.PAL's words (green 15-11, red 10-6, blue 5-1):
// 1P F8 00 green, 07 C0 red, 00 3E blue; 2P FF FE white throughout.
class ThumbnailColours : public ThumbnailUnderWine {
 protected:
  void SetUp() override {
    ThumbnailUnderWine::SetUp();
    std::string palette("\xF8\x00\x07\xC0\x00\x3E", 6);
    palette += std::string(26, '\0');
    for (int i = 0; i < 16; ++i) palette += "\xFF\xFE";
    data_.Write("Object\\CHAR.PAL", palette);
    data_.Write("DSP.LST", "DOT,1,1\r\n");
    // Left half: pixels 1, 2, 1, 2, ... in every row; right half index 0.
    dot_ = data_.Write("DSP\\DOT.DSP", std::string(64, '\x12') + std::string(64, '\0'));
  }

  DataSet data_;
  std::string dot_;
};

TEST_F(ThumbnailColours, FirstBankWithIndexZeroOpaque) {
  const Thumbnail thumbnail = AskForThumbnail(dot_, 16);
  ASSERT_EQ(thumbnail.result, S_OK);
  EXPECT_EQ(thumbnail.alpha, WTSAT_RGB);
  ASSERT_EQ(thumbnail.width, 16);
  ASSERT_EQ(thumbnail.height, 16);
  EXPECT_EQ(thumbnail.At(0, 0), 0xFFF80000u);  // index 1: red
  EXPECT_EQ(thumbnail.At(1, 0), 0xFF0000F8u);  // index 2: blue
  EXPECT_EQ(thumbnail.At(8, 0), 0xFF00F800u);  // index 0: green, opaque
  EXPECT_EQ(thumbnail.At(15, 15), 0xFF00F800u);
  EXPECT_EQ(thumbnail.At(6, 15), 0xFFF80000u);
  ExpectNoFileHeld(data_);
}

// A user holding "2" while Explorer draws still gets 1P, the key is theirs
// again afterwards, and the next thumbnail is 1P too: the bank never moves.
TEST_F(ThumbnailColours, HeldTwoNeitherChangesTheBankNorIsLost) {
  wine_test::HoldKeys({wine_test::kKeyTwo});
  const Thumbnail held = AskForThumbnail(dot_, 16);
  EXPECT_NE(GetKeyState(wine_test::kKeyTwo) & 0x80, 0) << "the key \"2\" was let go";
  wine_test::HoldKeys({});
  const Thumbnail after = AskForThumbnail(dot_, 16);
  for (const Thumbnail* thumbnail : {&held, &after}) {
    ASSERT_EQ(thumbnail->result, S_OK);
    EXPECT_EQ(thumbnail->At(0, 0), 0xFFF80000u);
    EXPECT_EQ(thumbnail->At(8, 0), 0xFF00F800u);
  }
}

// A long list costs the lookup the plug-in makes, and no more: the entry on
// the 100,000th line.
TEST_F(ThumbnailColours, EntryAtTheEndOfALongList) {
  std::string list;
  for (int i = 0; i < 99999; ++i) list += "FILLER" + std::to_string(i) + ",1,1\r\n";
  list += "LAST,2,1\r\n";
  data_.Write("ETC\\DSP.LST", list);
  data_.Remove("DSP.LST");
  const std::string last = data_.Write("DSP\\LAST.DSP", std::string(256, '\0'));
  const Thumbnail thumbnail = AskForThumbnail(last, 256);
  ASSERT_EQ(thumbnail.result, S_OK);
  EXPECT_EQ(thumbnail.width, 256);
  EXPECT_EQ(thumbnail.height, 128);
  EXPECT_EQ(thumbnail.At(255, 127), 0xFF00F800u);
  ExpectNoFileHeld(data_);
}

struct FailureCase {
  const char* what;
  std::vector<std::pair<const char*, std::string>> files;
  HRESULT result;
};

const std::string kPalette(64, '\x10');
const std::string kCell(128, '\x11');

TEST_F(ThumbnailUnderWine, WithoutAUsablePictureTheCallFailsAndHoldsNothing) {
  const FailureCase cases[] = {
      {"a DSP file alone", {{"DSP\\X.DSP", kCell}}, HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
      {"no pattern list",
       {{"Object\\CHAR.PAL", kPalette}, {"DSP\\X.DSP", kCell}},
       HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
      {"no palette file",
       {{"DSP.LST", "X,1,1\r\n"}, {"DSP\\X.DSP", kCell}},
       HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
      {"a palette file shorter than a bank",
       {{"Object\\CHAR.PAL", std::string(10, '\x10')},
        {"DSP.LST", "X,1,1\r\n"},
        {"DSP\\X.DSP", kCell}},
       HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
      {"not listed",
       {{"Object\\CHAR.PAL", kPalette}, {"DSP.LST", "Y,1,1\r\n"}, {"DSP\\X.DSP", kCell}},
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"listed 0 cells wide",
       {{"Object\\CHAR.PAL", kPalette}, {"DSP.LST", "X,0,1\r\n"}, {"DSP\\X.DSP", kCell}},
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"listed without numbers",
       {{"Object\\CHAR.PAL", kPalette}, {"DSP.LST", "X,wide,high\r\n"}, {"DSP\\X.DSP", kCell}},
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"listed larger than any block",
       {{"Object\\CHAR.PAL", kPalette}, {"DSP.LST", "X,100000,100000\r\n"}, {"DSP\\X.DSP", kCell}},
       E_OUTOFMEMORY},
      {"listed, but the DSP file is not there",
       {{"Object\\CHAR.PAL", kPalette}, {"DSP.LST", "X,1,1\r\n"}},
       HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
  };
  for (const FailureCase& failure : cases) {
    SCOPED_TRACE(failure.what);
    DataSet data;
    for (const auto& file : failure.files) data.Write(file.first, file.second);
    const Thumbnail thumbnail = AskForThumbnail(data.PathOf("DSP\\X.DSP"), 256);
    EXPECT_EQ(thumbnail.result, failure.result) << std::hex << thumbnail.result;
    EXPECT_FALSE(thumbnail.bitmap_given);
    ExpectNoFileHeld(data);
  }
}

// Another program holding the DSP file: the call fails at once; once the
// file is let go, the same file gives its thumbnail.
TEST_F(ThumbnailColours, FileHeldElsewhereFailsUntilLetGo) {
  {
    const wine_test::HeldFile held(dot_, 0);
    ASSERT_TRUE(held.held());
    const Thumbnail thumbnail = AskForThumbnail(dot_, 256);
    EXPECT_EQ(thumbnail.result, HRESULT_FROM_WIN32(ERROR_READ_FAULT));
    EXPECT_FALSE(thumbnail.bitmap_given);
  }
  EXPECT_EQ(AskForThumbnail(dot_, 256).result, S_OK);
  ExpectNoFileHeld(data_);
}

// Calls out of order, or a size of 0, are refused without a bitmap.
TEST_F(ThumbnailColours, CallsOutOfOrderAreRefused) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromString(Wide(kClassText).c_str(), &clsid), S_OK);
  IThumbnailProvider* provider = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IThumbnailProvider),
                             reinterpret_cast<void**>(&provider)),
            S_OK);
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_ARGB;
  EXPECT_EQ(provider->GetThumbnail(256, &bitmap, &alpha), E_UNEXPECTED);
  EXPECT_EQ(bitmap, nullptr);
  IInitializeWithFile* initialize = nullptr;
  ASSERT_EQ(
      provider->QueryInterface(IID_IInitializeWithFile, reinterpret_cast<void**>(&initialize)),
      S_OK);
  EXPECT_EQ(initialize->Initialize(nullptr, STGM_READ), E_INVALIDARG);
  EXPECT_EQ(initialize->Initialize(Wide(dot_).c_str(), STGM_READ), S_OK);
  EXPECT_EQ(initialize->Initialize(Wide(dot_).c_str(), STGM_READ),
            HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
  EXPECT_EQ(provider->GetThumbnail(0, &bitmap, &alpha), E_INVALIDARG);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(provider->GetThumbnail(256, nullptr, &alpha), E_POINTER);
  // The same object answers again, the file read afresh each time.
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(provider->GetThumbnail(256, &bitmap, &alpha), S_OK);
    EXPECT_EQ(alpha, WTSAT_RGB);
    DeleteObject(bitmap);
    bitmap = nullptr;
    ExpectNoFileHeld(data_);
  }
  initialize->Release();
  provider->Release();
}

TEST_F(ThumbnailUnderWine, RegistrationNamesTheClassForDspFiles) {
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kThumbnailSlot), kClassText);
  const std::string server = std::string(kClassKey) + "\\InprocServer32";
  EXPECT_EQ(lstrcmpiA(ReadText(HKEY_CLASSES_ROOT, server).c_str(), HandlerPath().c_str()), 0)
      << ReadText(HKEY_CLASSES_ROOT, server);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, server, "ThreadingModel"), "Apartment");
  EXPECT_EQ(ReadNumber(HKEY_CLASSES_ROOT, kClassKey, "DisableProcessIsolation"), 1u);

  ASSERT_EQ(Regsvr32("/u"), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".DSP")) << "left behind, though nothing else is in it";
  ASSERT_EQ(Regsvr32(""), 0u);  // for TearDown
}

// Another handler that took the slot since keeps it, and so does whatever
// else ".DSP" holds.
TEST_F(ThumbnailUnderWine, UnregisteringLeavesWhatIsNotItsOwn) {
  const char other[] = "{00000000-1111-2222-3333-444444444444}";
  ASSERT_EQ(
      RegSetKeyValueA(HKEY_CLASSES_ROOT, kThumbnailSlot, nullptr, REG_SZ, other, sizeof other),
      ERROR_SUCCESS);
  ASSERT_EQ(Regsvr32("/u"), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kThumbnailSlot), other);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, ".DSP"), ERROR_SUCCESS);

  const char type[] = "korva.test";
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, ".DSP", nullptr, REG_SZ, type, sizeof type),
            ERROR_SUCCESS);
  ASSERT_EQ(Regsvr32(""), 0u);
  ASSERT_EQ(Regsvr32("/u"), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kThumbnailSlot));
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, ".DSP"), type);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, ".DSP"), ERROR_SUCCESS);
  ASSERT_EQ(Regsvr32(""), 0u);  // for TearDown
}

// regsvr32 /n /i:user, as install-thumbnails.cmd runs it: the user's own
// classes alone, and /u takes them away again.
TEST_F(ThumbnailUnderWine, UserInstallWritesTheUsersClassesOnly) {
  ASSERT_EQ(Regsvr32("/u"), 0u);
  const std::string user_classes = "Software\\Classes\\";
  ASSERT_EQ(Regsvr32("/n /i:user"), 0u);
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, user_classes + kThumbnailSlot), kClassText);
  const std::string server = user_classes + kClassKey + "\\InprocServer32";
  EXPECT_EQ(lstrcmpiA(ReadText(HKEY_CURRENT_USER, server).c_str(), HandlerPath().c_str()), 0);
  EXPECT_EQ(ReadNumber(HKEY_CURRENT_USER, user_classes + kClassKey, "DisableProcessIsolation"), 1u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, user_classes + kClassKey));

  ASSERT_EQ(Regsvr32("/u /n /i:user"), 0u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user_classes + kClassKey));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user_classes + ".DSP"));
  EXPECT_NE(Regsvr32("/n /i:everyone"), 0u) << "an unknown word is refused";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user_classes + kClassKey));
  ASSERT_EQ(Regsvr32(""), 0u);  // for TearDown
}

}  // namespace
