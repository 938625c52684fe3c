// The exports that describe the plug-in and its pictures, and the twins of
// IsSupported and GetPictureInfo for a walk over many files
// (plugin/list_walk.h), which run the same bodies. GetPicture lives in
// picture/get_picture.cpp.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "plugin/data_set.h"
#include "plugin/export_guard.h"
#include "plugin/list_walk.h"
#include "korva_version.h"
#include "plugin/susie.h"

namespace {

// Information strings by number. 1 is the plug-in's name and credit; the
// formats are numbered from 2 in pairs of pattern and name.
constexpr const char* kInformationStrings[] = {
    "00IN",  // 32-bit import filter
    "korvaDSP SUSIE plug-in " KORVA_PRODUCT_VERSION " (c) the korvaDSP developers",
    "*.DSP",
    "KORVA DSP",
};
constexpr std::size_t kInformationStringCount = std::size(kInformationStrings);

// Shift-JIS, shown as they stand: "decoding from memory is not supported"
// and "korvaDSP.SPI(plug-in)" with the last word in half-width katakana.
constexpr const char kMemoryInputText[] =
    "\x83\x81\x83\x82\x83\x8A\x93\x57\x8A\x4A\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC5\x82\xB7";
constexpr const char kMemoryInputCaption[] = "korvaDSP.SPI(\xCC\xDF\xD7\xB8\xDE\xB2\xDD)";
static_assert(sizeof kMemoryInputText - 1 == 22 && sizeof kMemoryInputCaption - 1 == 21);

}  // namespace

bool RejectMemoryInput(std::uint32_t flag) {
  if ((flag & kMemoryInputBit) == 0) return false;
  platform::ShowMessageBox(kMemoryInputText, kMemoryInputCaption);
  return true;
}

namespace {

// GetPluginInfo and its twin: `Char` is char (bytes) or char16_t (UTF-16
// units); the strings are ASCII, so each byte becomes one unit.
template <typename Char>
int CopyInformationString(int infono, Char* buf, int buflen) {
  if (buf == nullptr || buflen <= 0) return 0;
  const auto number = static_cast<unsigned>(infono);
  if (number >= kInformationStringCount) {
    buf[0] = Char{0};
    return 0;
  }
  // The text is terminated and the rest of the buffer cleared; a text that
  // fills the buffer gets no terminator.
  const char* text = kInformationStrings[number];
  const std::size_t capacity = static_cast<std::size_t>(buflen);
  const std::size_t written = std::min(std::strlen(text), capacity);
  std::copy(text, text + written, buf);
  std::fill(buf + written, buf + capacity, Char{0});
  return static_cast<int>(written);
}

// IsSupported and its twins: `Char` is the path's unit, char (ANSI) or
// char16_t (UTF-16); the exports read the list themselves (no `walk`).
template <typename Char>
int AnswerIsSupported(const Char* filename, ListWalk* walk) {
  return RunGuarded(0, [&] {
    if (filename == nullptr) return 0;
    const DspPath path = SplitDspPath(std::basic_string<Char>(filename));
    platform::File file;
    if (!ProbePaletteFile(file, path.folder)) return 0;
    return IsFileListed(file, path, walk) ? 1 : 0;
  });
}

template <typename Char>
int ReportPictureInfo(const Char* buf, std::uint32_t flag, PictureInfo* lpInfo, ListWalk* walk) {
  return RunGuarded(kFileReadError, [&] {
    if (RejectMemoryInput(flag)) return kUnknownFormat;
    if (buf == nullptr) return kFileReadError;
    const DspPath path = SplitDspPath(std::basic_string<Char>(buf));
    platform::File file;
    if (!ProbePaletteFile(file, path.folder)) return kFileReadError;
    PatternEntry entry;
    if (!FindPatternEntry(file, path, entry, walk)) return kFileReadError;
    if (!entry.FitsInAPicture()) return kBrokenData;
    PictureInfo info{};  // the padding of 64-bit hosts is written as zeros too
    info.width = entry.width * kCellPixels;
    info.height = entry.height * kCellPixels;
    info.colorDepth = 4;
    info.hInfo = nullptr;
    std::memcpy(lpInfo, &info, sizeof info);
    return kSuccess;
  });
}

}  // namespace

extern "C" int SUSIE_API GetPluginInfo(int infono, char* buf, int buflen) {
  return CopyInformationString(infono, buf, buflen);
}

extern "C" int SUSIE_API GetPluginInfoW(int infono, char16_t* buf, int buflen) {
  return CopyInformationString(infono, buf, buflen);
}

extern "C" int SUSIE_API IsSupported(const char* filename, std::uintptr_t /*dw: never read*/) {
  return AnswerIsSupported(filename, nullptr);
}

extern "C" int SUSIE_API IsSupportedW(const char16_t* filename, std::uintptr_t /*dw: never read*/) {
  return AnswerIsSupported(filename, nullptr);
}

extern "C" int SUSIE_API GetPictureInfo(const char* buf, PictureOffset /*len: never read*/,
                                        std::uint32_t flag, PictureInfo* lpInfo) {
  return ReportPictureInfo(buf, flag, lpInfo, nullptr);
}

extern "C" int SUSIE_API GetPictureInfoW(const char16_t* buf, PictureOffset /*len: never read*/,
                                         std::uint32_t flag, PictureInfo* lpInfo) {
  return ReportPictureInfo(buf, flag, lpInfo, nullptr);
}

extern "C" int SUSIE_API GetPreview(const char*, PictureOffset, std::uint32_t, LocalHandle*,
                                    LocalHandle*, ProgressCallback, HostData) {
  return kNotImplemented;
}

extern "C" int SUSIE_API GetPreviewW(const char16_t*, PictureOffset, std::uint32_t, LocalHandle*,
                                     LocalHandle*, ProgressCallback, HostData) {
  return kNotImplemented;
}

int IsSupportedInWalk(ListWalk& walk, const char* filename) {
  return AnswerIsSupported(filename, &walk);
}

int GetPictureInfoInWalk(ListWalk& walk, const char* buf, std::uint32_t flag,
                         PictureInfo* lpInfo) {
  return ReportPictureInfo(buf, flag, lpInfo, &walk);
}
