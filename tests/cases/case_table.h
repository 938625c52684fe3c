// The behavioural cases of korvaDSP.spi, one table for every host that runs
// them. A case is a set of files (bytes, below a fresh folder) and a run of
// calls, each with what it must return and leave behind.
//
// The standard layout: the DSP file in DATA, the palette file in Object,
// the pattern list at the root (or in ETC), so DATA's parent is the data root.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korva_version.h"

namespace cases {

// GetPluginInfo's text 1: the name, the product version and the credit.
constexpr const char kCredit[] =
    "korvaDSP SUSIE plug-in " KORVA_PRODUCT_VERSION " (c) the korvaDSP developers";

struct FileBytes {
  std::string path;  // below the case's folder, "/" between names
  std::string bytes;
};

enum class Export { kGetPluginInfo, kIsSupported, kGetPictureInfo, kGetPicture, kGetPreview };

// (nNum, nDenom) of one progress call.
using Progress = std::pair<int, int>;

// One call and what it must give. Built with the functions below, e.g.
//   Info(kFoo).Size(64, 32)   Picture(kFoo).Keys("2").Gives(3)
struct Step {
  Export call = Export::kGetPreview;

  // What is passed.
  std::string path;  // a file below the case's folder
  int infono = 0;
  int buflen = 0;
  bool null_buffer = false;
  std::uint32_t dw = 0;
  std::int32_t len = 0;
  std::uint32_t flag = 0;
  bool hold_one = false;
  bool hold_two = false;
  std::string held_open;  // a file of the case held open elsewhere during the call
  bool with_callback = false;
  int stop_at_call = -1;

  // What is expected.
  int result = 0;
  std::string written;  // GetPluginInfo: the buffer's first bytes; every byte after them untouched
  std::int32_t width = 0;   // pixels, GetPictureInfo and GetPicture on success (and stop)
  std::int32_t height = 0;
  std::string colours;      // GetPicture: the 64 bytes of the colour table
  bool check_pixels = false;
  std::string pixels;       // GetPicture: the whole pixel block
  std::vector<Progress> progress;  // with a callback: every call, in order
  int messages = 0;         // memory-input messages shown

  Step& Gives(int code) { result = code; return *this; }
  Step& Writes(std::string bytes) { written = std::move(bytes); return *this; }
  Step& NullBuffer() { null_buffer = true; return *this; }
  Step& WithDw(std::uint32_t value) { dw = value; return *this; }
  Step& WithLen(std::int32_t value) { len = value; return *this; }
  Step& WithFlag(std::uint32_t value) { flag = value; return *this; }
  // "1", "2" or "12": the keys held during the call.
  Step& Keys(const std::string& keys) {
    hold_one = keys.find('1') != std::string::npos;
    hold_two = keys.find('2') != std::string::npos;
    return *this;
  }
  Step& HeldOpen(std::string file) { held_open = std::move(file); return *this; }
  Step& Size(std::int32_t w, std::int32_t h) { width = w; height = h; return *this; }
  Step& Colours(std::string table) { colours = std::move(table); return *this; }
  Step& Pixels(std::string block) { check_pixels = true; pixels = std::move(block); return *this; }
  Step& ReportsProgress(std::vector<Progress> calls, int stop_at = -1) {
    with_callback = true;
    progress = std::move(calls);
    stop_at_call = stop_at;
    return *this;
  }
  Step& ShowsMessage() { messages = 1; return *this; }
};

struct Case {
  std::string name;
  std::vector<FileBytes> files;
  std::vector<Step> steps;
};

// The value every case passes as lData; it must come back unchanged.
constexpr std::int32_t kHostData = 0x5EED1234;

// Shift-JIS: "decoding from memory is not supported", "korvaDSP.SPI(plug-in)".
inline const std::string kMemoryInputText =
    "\x83\x81\x83\x82\x83\x8A\x93\x57\x8A\x4A\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC5\x82\xB7";
inline const std::string kMemoryInputCaption = "korvaDSP.SPI(\xCC\xDF\xD7\xB8\xDE\xB2\xDD)";

// --- Building blocks --------------------------------------------------------------

// "12 34 ff" as bytes.
inline std::string Hex(const std::string& text) {
  std::string bytes;
  int digits = 0;
  unsigned value = 0;
  for (char ch : text) {
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) continue;
    value = value * 16 + static_cast<unsigned>(digit);
    if (++digits == 2) {
      bytes.push_back(static_cast<char>(value));
      digits = 0;
      value = 0;
    }
  }
  return bytes;
}

inline std::string Bytes(std::size_t count, unsigned char value) {
  return std::string(count, static_cast<char>(value));
}

// `count` zero bytes, but for the given (offset, value) pairs.
inline std::string ZerosWith(std::size_t count,
                             std::vector<std::pair<std::size_t, unsigned char>> set) {
  std::string bytes(count, '\0');
  for (const auto& [offset, value] : set) bytes.at(offset) = static_cast<char>(value);
  return bytes;
}

constexpr std::size_t kCellBytes = 128;

// The default palette file: entry i of bank 0 is blue 8i, entry i of bank 1
// green 8i, so every entry of either bank is told apart.
inline std::string RampPalette() {
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += {'\0', static_cast<char>(i << 1)};         // W = i << 1
  for (int i = 0; i < 16; ++i) bytes += {static_cast<char>(i << 3), '\0'};         // W = i << 11
  return bytes;
}
inline std::string BlueRamp() {  // colour table of bank 0 of RampPalette
  std::string table;
  for (int i = 0; i < 16; ++i) table += {static_cast<char>(i * 8), '\0', '\0', '\0'};
  return table;
}
inline std::string GreenRamp() {  // colour table of bank 1 of RampPalette
  std::string table;
  for (int i = 0; i < 16; ++i) table += {'\0', static_cast<char>(i * 8), '\0', '\0'};
  return table;
}

inline const std::string kFoo = "DATA/FOO.DSP";

inline FileBytes Palette(std::string bytes = RampPalette()) {
  return {"Object/CHAR.PAL", std::move(bytes)};
}
inline FileBytes List(std::string text) { return {"DSP.LST", std::move(text)}; }
inline FileBytes EtcList(std::string text) { return {"ETC/DSP.LST", std::move(text)}; }
inline FileBytes Dsp(std::string bytes, std::string path = kFoo) {
  return {std::move(path), std::move(bytes)};
}

inline Step PluginInfo(int infono, int buflen) {
  Step step;
  step.call = Export::kGetPluginInfo;
  step.infono = infono;
  step.buflen = buflen;
  return step;
}
inline Step Supported(std::string path) {
  Step step;
  step.call = Export::kIsSupported;
  step.path = std::move(path);
  return step;
}
inline Step Info(std::string path) {
  Step step;
  step.call = Export::kGetPictureInfo;
  step.path = std::move(path);
  return step;
}
inline Step Picture(std::string path) {
  Step step;
  step.call = Export::kGetPicture;
  step.path = std::move(path);
  return step;
}
inline Step Preview() {
  Step step;
  step.call = Export::kGetPreview;
  return step;
}

// GetPicture of a 1x1 FOO in bank 0 or 1, as the bank rule cases expect it.
inline Step Bank0Picture() { return Picture(kFoo).Size(16, 16).Colours(BlueRamp()); }
inline Step Bank1Picture() { return Picture(kFoo).Size(16, 16).Colours(GreenRamp()); }

// The three exports on one listed file: IsSupported, then GetPictureInfo and
// GetPicture, which share the entry lookup and so the result when it fails.
inline std::vector<Step> LookupGives(const std::string& path, int supported, int picture_result) {
  return {Supported(path).Gives(supported), Info(path).Gives(picture_result),
          Picture(path).Gives(picture_result)};
}

// A data set whose list holds one line for FOO; GetPictureInfo gives
// `result` and, on 0, the size in pixels.
inline Case NumberCase(std::string name, std::string line, int result, std::int32_t width = 0,
                       std::int32_t height = 0) {
  return {std::move(name), {Palette(), List(line + "\n")},
          {Info(kFoo).Gives(result).Size(width, height)}};
}

// --- The table --------------------------------------------------------------------

inline const std::vector<Case>& AllCases() {
  static const std::vector<Case> kCases = [] {
    std::vector<Case> all;
    auto add = [&](Case c) { all.push_back(std::move(c)); };
    const std::string one_cell(kCellBytes, '\0');

    // GetPluginInfo: the text is terminated and the buffer cleared behind it;
    // a text that fills the buffer is cut and gets no terminator.
    add({"PluginInfo0Buffer256", {}, {PluginInfo(0, 256).Gives(4).Writes("00IN" + Bytes(252, 0))}});
    add({"PluginInfo0Buffer4", {}, {PluginInfo(0, 4).Gives(4).Writes("00IN")}});
    add({"PluginInfo0Buffer3", {}, {PluginInfo(0, 3).Gives(3).Writes("00I")}});
    const std::string credit = kCredit;
    add({"PluginInfo1IsTheCredit", {},
         {PluginInfo(1, 64).Gives(static_cast<int>(credit.size()))
              .Writes(credit + Bytes(64 - credit.size(), 0))}});
    add({"PluginInfo2Buffer6", {}, {PluginInfo(2, 6).Gives(5).Writes(std::string("*.DSP\0", 6))}});
    add({"PluginInfo3", {}, {PluginInfo(3, 12).Gives(9).Writes("KORVA DSP" + Bytes(3, 0))}});
    add({"PluginInfo4IsEmpty", {}, {PluginInfo(4, 8).Gives(0).Writes(Bytes(1, 0))}});
    add({"PluginInfoMinus1IsEmpty", {}, {PluginInfo(-1, 8).Gives(0).Writes(Bytes(1, 0))}});
    add({"PluginInfoNegativeBuflen", {},
         {PluginInfo(0, -1).Gives(0), PluginInfo(4, -5).Gives(0)}});
    add({"PluginInfoBuflen0", {}, {PluginInfo(0, 0).Gives(0), PluginInfo(4, 0).Gives(0)}});
    add({"PluginInfoNullBuffer", {}, {PluginInfo(0, 256).NullBuffer().Gives(0)}});
    add({"PluginInfoVersionBufferOneLongerTerminated", {}, {PluginInfo(0, 5).Gives(4).Writes(std::string("00IN\0", 5))}});
    add({"PluginInfoVersionBufferOfOneFirstByte", {}, {PluginInfo(0, 1).Gives(1).Writes("0")}});
    add({"PluginInfoCreditBuffer256", {}, {PluginInfo(1, 256).Gives(static_cast<int>(credit.size())).Writes(credit + Bytes(256 - credit.size(), 0))}});
    add({"PluginInfoCreditBufferEqualToTextNoTerminator", {}, {PluginInfo(1, static_cast<int>(credit.size())).Gives(static_cast<int>(credit.size())).Writes(credit)}});
    add({"PluginInfoCreditBufferShorter", {}, {PluginInfo(1, 8).Gives(8).Writes("korvaDSP")}});
    add({"PluginInfoPatternBufferEqualToTextNoTerminator", {}, {PluginInfo(2, 5).Gives(5).Writes("*.DSP")}});
    add({"PluginInfoPatternBuffer256", {}, {PluginInfo(2, 256).Gives(5).Writes("*.DSP" + Bytes(251, 0))}});
    add({"PluginInfoFormatNameBuffer256", {}, {PluginInfo(3, 256).Gives(9).Writes("KORVA DSP" + Bytes(247, 0))}});
    add({"PluginInfoFormatNameBuffer10Terminated", {}, {PluginInfo(3, 10).Gives(9).Writes(std::string("KORVA DSP\0", 10))}});
    add({"PluginInfoFormatNameBufferEqualToTextNoTerminator", {}, {PluginInfo(3, 9).Gives(9).Writes("KORVA DSP")}});
    add({"PluginInfoFormatNameBufferShorter", {}, {PluginInfo(3, 5).Gives(5).Writes("KORVA")}});
    // Unknown numbers: one zero byte at the start, the rest of the buffer untouched.
    add({"PluginInfoNumber4EmptyText", {}, {PluginInfo(4, 256).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumber4BufferOfOneEmptyText", {}, {PluginInfo(4, 1).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumber5EmptyText", {}, {PluginInfo(5, 16).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumber100EmptyText", {}, {PluginInfo(100, 16).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumberIntMaxEmptyText", {}, {PluginInfo(INT_MAX, 16).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumberMinus1EmptyText", {}, {PluginInfo(-1, 16).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumberMinus1BufferOfOneEmptyText", {}, {PluginInfo(-1, 1).Gives(0).Writes(std::string("\0", 1))}});
    add({"PluginInfoNumberIntMinEmptyText", {}, {PluginInfo(INT_MIN, 16).Gives(0).Writes(std::string("\0", 1))}});
    // buflen 0: nothing written.
    // Deliberate: a negative buflen writes nothing and gives 0.
    add({"PluginInfoCreditNegativeBuflenNothingWritten", {}, {PluginInfo(1, -256).Gives(0).Writes("")}});
    add({"PluginInfoVersionIntMinBuflenNothingWritten", {}, {PluginInfo(0, INT_MIN).Gives(0).Writes("")}});
    add({"PluginInfoNumber4NegativeBuflenNothingWritten", {}, {PluginInfo(4, -1).Gives(0).Writes("")}});
    add({"PluginInfoNumberMinus1NegativeBuflenNothingWritten", {}, {PluginInfo(-1, -16).Gives(0).Writes("")}});
    {
      // A null buffer gives 0, whatever the number and the length.
      std::vector<Step> steps;
      for (int infono : {0, 1, 2, 3, 4, -1}) {
        for (int buflen : {0, 1, 256, -1}) steps.push_back(PluginInfo(infono, buflen).NullBuffer().Gives(0));
      }
      add({"PluginInfoNullBufferWhateverTheNumberAndLength", {}, steps});
    }

    add({"PreviewIsNotImplemented", {}, {Preview().Gives(-1)}});

    // The data set decides, by the path alone.
    add({"ListedFile",
         {Palette(), List("FOO,4,2\n"), Dsp(Bytes(8 * kCellBytes, 0))},
         {Supported(kFoo).Gives(1), Info(kFoo).Size(64, 32),
          Picture(kFoo).Keys("1").Size(64, 32).Colours(BlueRamp())}});
    add({"DwIsNeverRead",
         {Palette(), List("FOO,4,2\n")},
         {Supported(kFoo).WithDw(0xFFFF0000u).Gives(1),
          Supported(kFoo).WithDw(0x00000004u).Gives(1),
          Supported("DATA/BAR.DSP").WithDw(0xFFFF0000u).Gives(0)}});
    add({"ListedButDspMissing",
         {Palette(), List("FOO,4,2\n")},
         {Supported(kFoo).Gives(1), Info(kFoo).Size(64, 32), Picture(kFoo).Gives(6)}});
    add({"RecordOf3By2", {Palette(), List("FOO,3,2\n")}, {Info(kFoo).Size(48, 32)}});
    add({"LenIsNeverRead",
         {Palette(), List("FOO,3,2\n")},
         {Info(kFoo).WithLen(1000).Size(48, 32), Info(kFoo).WithLen(-1).Size(48, 32)}});
    add({"ExtensionIsNotPartOfTheKey",
         {Palette(), List("FOO,4,2\n")},
         {Supported("DATA/FOO.BMP").Gives(1), Info("DATA/foo.bmp").Size(64, 32),
          Info("DATA/FOO.BAR.DSP").Gives(3)}});
    add({"LetterCaseIsIgnored",
         {Palette(), List("foo,4,2\nBar,1,1\n")},
         {Info(kFoo).Size(64, 32), Info("DATA/Foo.Dsp").Size(64, 32),
          Info("DATA/bar.dsp").Size(16, 16), Info("DATA/BAR.DSP").Size(16, 16)}});

    // Contains (IsSupported) against begins with (GetPictureInfo, GetPicture).
    add({"KeyInsideALongerName", {Palette(), List("XFOO,4,2\n"), Dsp(one_cell)},
         LookupGives(kFoo, 1, 3)});
    add({"KeyAmongTheNumbers", {Palette(), List("OTHER,12,3\n"), Dsp(one_cell, "DATA/12.DSP")},
         LookupGives("DATA/12.DSP", 1, 3)});
    add({"BlankBeforeTheName", {Palette(), List(" FOO,4,2\n"), Dsp(one_cell)},
         LookupGives(kFoo, 1, 3)});
    add({"BlankBeforeTheComma", {Palette(), List("FOO ,4,2\n"), Dsp(one_cell)},
         LookupGives(kFoo, 0, 3)});
    add({"FirstBeginningLineDecides", {Palette(), List("FOO,0,0\nFOO,4,2\n"), Dsp(one_cell)},
         LookupGives(kFoo, 1, 3)});
    add({"ZeroWidthIsListedButBroken", {Palette(), List("FOO,0,2\n"), Dsp(one_cell)},
         LookupGives(kFoo, 1, 3)});
    add({"EmptyList", {Palette(), List(""), Dsp(one_cell)}, LookupGives(kFoo, 0, 3)});

    // Companion files: the palette must open; the list at the root is the
    // only one read when it opens, ETC only when it does not.
    add({"NoPaletteFile", {List("FOO,1,1\n"), Dsp(one_cell)},
         {Supported(kFoo).Gives(0), Info(kFoo).Gives(6), Picture(kFoo).Keys("1").Gives(6)}});
    add({"EmptyPalettePassesTheProbe", {Palette(""), List("FOO,1,1\n"), Dsp(one_cell)},
         {Supported(kFoo).Gives(1), Info(kFoo).Size(16, 16), Picture(kFoo).Keys("1").Gives(6)}});
    add({"NoPatternList", {Palette(), Dsp(one_cell)},
         {Supported(kFoo).Gives(0), Info(kFoo).Gives(6), Picture(kFoo).Gives(6)}});
    add({"RootListHidesEtcList",
         {Palette(), List("BAR,1,1\n"), EtcList("FOO,1,1\n"), Dsp(one_cell)},
         LookupGives(kFoo, 0, 3)});
    add({"EtcListWithoutRootList", {Palette(), EtcList("BAR,2,2\nFOO,1,1\n"), Dsp(one_cell)},
         {Supported(kFoo).Gives(1), Info(kFoo).Size(16, 16), Bank0Picture().Keys("1")}});

    // A file held open elsewhere counts as missing.
    add({"PaletteHeldOpen", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Supported(kFoo).HeldOpen("Object/CHAR.PAL").Gives(0),
          Info(kFoo).HeldOpen("Object/CHAR.PAL").Gives(6),
          Picture(kFoo).HeldOpen("Object/CHAR.PAL").Gives(6)}});
    add({"RootListHeldOpenLeadsToEtc",
         {Palette(), List("BAR,1,1\n"), EtcList("FOO,1,1\n"), Dsp(one_cell)},
         {Supported(kFoo).HeldOpen("DSP.LST").Gives(1), Info(kFoo).HeldOpen("DSP.LST").Size(16, 16),
          Supported(kFoo).Gives(0)}});
    add({"DspHeldOpen", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Picture(kFoo).HeldOpen(kFoo).Gives(6), Info(kFoo).HeldOpen(kFoo).Size(16, 16)}});

    // Reading lines: CR LF is a line end, a lone CR is not; 0x1A ends the content.
    add({"CrLfLineEnds", {Palette(), List("BAR,1,1\r\nFOO,4,2\r\nBAZ,3\r\n")},
         {Supported(kFoo).Gives(1), Info(kFoo).Size(64, 32), Info("DATA/BAZ.DSP").Size(48, 48)}});
    add({"LoneCrIsPartOfTheLine", {Palette(), List("BAR,1,1\rFOO,4,2\r")},
         {Supported(kFoo).Gives(1), Info(kFoo).Gives(3), Info("DATA/BAR.DSP").Size(16, 16)}});
    add({"EndOfFileMarkEndsTheList", {Palette(), List("BAR,1,1\n\x1A" "FOO,4,2\n")},
         {Supported(kFoo).Gives(0), Info(kFoo).Gives(3), Info("DATA/BAR.DSP").Size(16, 16)}});
    add({"LastLineWithoutLineFeed", {Palette(), List("BAR,1,1\nFOO,4,2")},
         {Info(kFoo).Size(64, 32)}});
    add({"LongLineIsReadWhole",
         {Palette(), List(std::string(5000, 'X') + "\nFOO," + std::string(5000, ' ') + "4,2\n")},
         {Info(kFoo).Size(64, 32)}});

    // Reading the numbers of the line that begins with the list key.
    add(NumberCase("NumbersPlain", "FOO,4,2", 0, 64, 32));
    add(NumberCase("NumbersWithBlanks", "FOO, 4 , 2", 0, 64, 32));
    add(NumberCase("NumbersWithTrailingLetters", "FOO,4X,2Y", 0, 64, 32));
    add(NumberCase("NumbersWithAFourthField", "FOO,4,2,EXTRA", 0, 64, 32));
    add(NumberCase("NumbersPlusSign", "FOO,+4,2", 0, 64, 32));
    add(NumberCase("NumbersMinusSign", "FOO,-4,2", 3));
    add(NumberCase("NumbersHexIsZero", "FOO,0X10,2", 3));
    add(NumberCase("NumbersEmptyWidth", "FOO,,2", 3));
    add(NumberCase("NumbersEmptyHeight", "FOO,4, ", 3));
    add(NumberCase("NumbersNoSecondComma", "FOO,4", 0, 64, 64));

    // Sizes at the limits: 16 x cells must fit in the signed record fields,
    // 128 x cells in one block.
    add({"WidestPicture", {Palette(), List("FOO,134217727,1\n"), Dsp("")},
         {Info(kFoo).Size(2147483632, 16), Picture(kFoo).Gives(5)}});
    add({"TooWidePicture", {Palette(), List("FOO,134217728,1\n"), Dsp("")},
         {Info(kFoo).Gives(3), Picture(kFoo).Gives(3)}});
    add({"TooHighPicture", {Palette(), List("FOO,1,134217728\n"), Dsp("")},
         {Info(kFoo).Gives(3), Picture(kFoo).Gives(3)}});
    add({"PixelBlockOver2GiB", {Palette(), List("FOO,4096,4096\n"), Dsp("")},
         {Info(kFoo).Size(65536, 65536), Picture(kFoo).Gives(5)}});

    // An image in memory: the message, and nothing else.
    add({"PictureInfoOfMemoryImage", {Palette(), List("FOO,1,1\n")},
         {Info(kFoo).WithFlag(1).Gives(2).ShowsMessage(),
          Info(kFoo).WithFlag(3).Gives(2).ShowsMessage(),
          Info(kFoo).WithFlag(2).Size(16, 16), Info(kFoo).WithFlag(8).Size(16, 16)}});
    add({"PictureOfMemoryImage", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank0Picture().Keys("1"), Picture(kFoo).WithFlag(1).Keys("2").Gives(6).ShowsMessage(),
          Picture(kFoo).WithFlag(7).Keys("2").Gives(6).ShowsMessage(),
          Bank0Picture().WithFlag(2)}});

    // Palette conversion: the six worked examples in entries 0 to 5 of bank 0.
    add({"PaletteConversion",
         {Palette(Hex("12 34  FF FF  F8 00  07 C0  00 3E  00 01") + Bytes(20, 0) + Bytes(32, 0xEE)),
          List("FOO,1,1\n"), Dsp(one_cell)},
         {Picture(kFoo).Keys("1").Size(16, 16).Colours(
             Hex("D0 10 40 00  F8 F8 F8 00  00 F8 00 00  00 00 F8 00  F8 00 00 00  00 00 00 00") +
             Bytes(40, 0))}});

    // The bank rule: from each stored bank only the key leading away counts.
    // Holding "1" alone always leads to bank 0, so each case starts with it.
    add({"BankRuleFromEachStoredBank", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank0Picture().Keys("1"), Bank0Picture(), Bank0Picture().Keys("1"),
          Bank1Picture().Keys("2"), Bank1Picture(), Bank1Picture().Keys("2"),
          Bank0Picture().Keys("1")}});
    add({"BothKeysFlipTheBank", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank0Picture().Keys("1"), Bank1Picture().Keys("12"), Bank0Picture().Keys("12"),
          Bank1Picture().Keys("12"), Bank0Picture().Keys("1")}});
    add({"OnlyGetPictureSwitchesTheBank", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank0Picture().Keys("1"), Supported(kFoo).Keys("2").Gives(1),
          Info(kFoo).Keys("2").Size(16, 16), Bank0Picture()}});
    add({"BankSurvivesAFailedCall",
         {Palette(), List("FOO,1,1\nGONE,1,1\n"), Dsp(one_cell), Dsp(one_cell, "DATA/BAR.DSP")},
         {Bank0Picture().Keys("1"), Picture("DATA/BAR.DSP").Keys("2").Gives(3), Bank1Picture(),
          Bank0Picture().Keys("1"), Picture("DATA/GONE.DSP").Keys("2").Gives(6), Bank1Picture(),
          Bank0Picture().Keys("1")}});
    add({"NoPaletteLeavesTheBank",
         {Palette(), List("FOO,1,1\n"), Dsp(one_cell), {"B/DSP.LST", "FOO,1,1\n"},
          Dsp(one_cell, "B/DATA/FOO.DSP")},
         {Bank0Picture().Keys("1"), Picture("B/DATA/FOO.DSP").Keys("2").Gives(6), Bank0Picture()}});
    add({"PaletteOf32BytesFailsInBank1",
         {Palette(RampPalette().substr(0, 32)), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank0Picture().Keys("1"), Picture(kFoo).Keys("2").Gives(6), Picture(kFoo).Gives(6),
          Bank0Picture().Keys("1")}});
    add({"PaletteBeyond64BytesIsNotRead",
         {Palette(RampPalette() + Bytes(64, 0xFF)), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank1Picture().Keys("2"), Bank0Picture().Keys("1")}});

    // Pixel placement: cell halves of 4-byte rows, top row first, into a
    // bottom-up block.
    add({"FileByte0IsTopLeft", {Palette(), List("FOO,1,1\n"), Dsp(ZerosWith(128, {{0, 0xA1}}))},
         {Bank0Picture().Keys("1").Pixels(ZerosWith(128, {{120, 0xA1}}))}});
    add({"FileByte4IsSecondRow", {Palette(), List("FOO,1,1\n"), Dsp(ZerosWith(128, {{4, 0xB2}}))},
         {Bank0Picture().Keys("1").Pixels(ZerosWith(128, {{112, 0xB2}}))}});
    add({"FileByte64IsRightHalf", {Palette(), List("FOO,1,1\n"), Dsp(ZerosWith(128, {{64, 0xC3}}))},
         {Bank0Picture().Keys("1").Pixels(ZerosWith(128, {{124, 0xC3}}))}});
    add({"FileByte127IsBottomRight",
         {Palette(), List("FOO,1,1\n"), Dsp(ZerosWith(128, {{127, 0xD4}}))},
         {Bank0Picture().Keys("1").Pixels(ZerosWith(128, {{7, 0xD4}}))}});
    {
      std::string counting;  // file byte i holds i
      for (int i = 0; i < 256; ++i) counting.push_back(static_cast<char>(i));
      // Block rows of 16 bytes, first the picture's bottom row.
      const std::string two_by_one = Hex(
          "3C 3D 3E 3F 7C 7D 7E 7F BC BD BE BF FC FD FE FF"
          "38 39 3A 3B 78 79 7A 7B B8 B9 BA BB F8 F9 FA FB"
          "34 35 36 37 74 75 76 77 B4 B5 B6 B7 F4 F5 F6 F7"
          "30 31 32 33 70 71 72 73 B0 B1 B2 B3 F0 F1 F2 F3"
          "2C 2D 2E 2F 6C 6D 6E 6F AC AD AE AF EC ED EE EF"
          "28 29 2A 2B 68 69 6A 6B A8 A9 AA AB E8 E9 EA EB"
          "24 25 26 27 64 65 66 67 A4 A5 A6 A7 E4 E5 E6 E7"
          "20 21 22 23 60 61 62 63 A0 A1 A2 A3 E0 E1 E2 E3"
          "1C 1D 1E 1F 5C 5D 5E 5F 9C 9D 9E 9F DC DD DE DF"
          "18 19 1A 1B 58 59 5A 5B 98 99 9A 9B D8 D9 DA DB"
          "14 15 16 17 54 55 56 57 94 95 96 97 D4 D5 D6 D7"
          "10 11 12 13 50 51 52 53 90 91 92 93 D0 D1 D2 D3"
          "0C 0D 0E 0F 4C 4D 4E 4F 8C 8D 8E 8F CC CD CE CF"
          "08 09 0A 0B 48 49 4A 4B 88 89 8A 8B C8 C9 CA CB"
          "04 05 06 07 44 45 46 47 84 85 86 87 C4 C5 C6 C7"
          "00 01 02 03 40 41 42 43 80 81 82 83 C0 C1 C2 C3");
      add({"TwoByOnePicture", {Palette(), List("FOO,2,1\n"), Dsp(counting)},
           {Picture(kFoo).Keys("1").Size(32, 16).Colours(BlueRamp()).Pixels(two_by_one)}});
      add({"LenDoesNotMoveTheStart", {Palette(), List("FOO,2,1\n"), Dsp(counting)},
           {Picture(kFoo).Keys("1").WithLen(128).Size(32, 16).Colours(BlueRamp()).Pixels(
               two_by_one)}});
    }
    add({"BytesBeyondThePictureAreIgnored",
         {Palette(), List("FOO,1,1\n"), Dsp(Bytes(128, 0x11) + Bytes(128, 0xEE))},
         {Bank0Picture().Keys("1").Pixels(Bytes(128, 0x11))}});

    // Short files: missing bytes stay 0, every cell is still reported.
    {
      // 2x1 cells, 130 bytes: cell 0 whole, then the first two bytes of cell 1,
      // which belong to the picture's top row, the block's last.
      std::string short_block;
      for (int row = 0; row < 15; ++row) short_block += Bytes(8, 0x5A) + Bytes(8, 0);
      short_block += Bytes(10, 0x5A) + Bytes(6, 0);
      add({"ShortDspFile", {Palette(), List("FOO,2,1\n"), Dsp(Bytes(130, 0x5A))},
           {Picture(kFoo).Keys("1").Size(32, 16).Colours(BlueRamp()).Pixels(short_block)
                .ReportsProgress({{0, 1}, {1, 1}})}});
    }
    add({"EmptyDspFile", {Palette(), List("FOO,1,2\n"), Dsp("")},
         {Picture(kFoo).Keys("1").Size(16, 32).Colours(BlueRamp()).Pixels(Bytes(256, 0))
              .ReportsProgress({{0, 1}, {1, 1}})}});

    // Progress: one call per cell, nNum 0 to N-1 over N-1; a non-zero answer stops.
    add({"ProgressPerCell", {Palette(), List("FOO,2,2\n"), Dsp(Bytes(4 * kCellBytes, 0x77))},
         {Picture(kFoo).Keys("1").Size(32, 32).Colours(BlueRamp()).Pixels(Bytes(512, 0x77))
              .ReportsProgress({{0, 3}, {1, 3}, {2, 3}, {3, 3}})}});
    add({"ProgressOfOneCell", {Palette(), List("FOO,1,1\n"), Dsp(one_cell)},
         {Bank0Picture().Keys("1").ReportsProgress({{0, 0}})}});
    add({"StopOnTheFirstCall",
         {Palette(), List("FOO,1,2\n"), Dsp(Bytes(128, 0x33) + Bytes(128, 0x44))},
         {Picture(kFoo).Keys("1").Gives(1).Size(16, 32).Colours(BlueRamp())
              .Pixels(Bytes(128, 0) + Bytes(128, 0x33))  // cell row 0 is the block's top half
              .ReportsProgress({{0, 1}}, 0)}});
    add({"StopOnTheLastCall",
         {Palette(), List("FOO,1,2\n"), Dsp(Bytes(128, 0x33) + Bytes(128, 0x44))},
         {Picture(kFoo).Keys("1").Gives(1).Size(16, 32).Colours(BlueRamp())
              .Pixels(Bytes(128, 0x44) + Bytes(128, 0x33))
              .ReportsProgress({{0, 1}, {1, 1}}, 1)}});
    return all;
  }();
  return kCases;
}

}  // namespace cases
