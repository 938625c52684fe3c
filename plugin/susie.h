// The Susie import-filter interface ("00IN") as korvaDSP speaks it: the five
// exports, their result codes, the PictureInfo record and the host's progress
// callback. The 64-bit plug-in (korvaDSP.sph) speaks the interface of 64-bit
// hosts: `len`, `dw` and `lData` pointer-wide, the record padded so that hInfo
// is aligned, and a twin of each export that takes UTF-16 (its name ends in W).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "plugin/result_codes.h"

// Hosts call the exports and the plug-in calls the progress callback with the
// Windows standard calling convention: the called function removes its
// arguments. Elsewhere the platform's own convention serves.
#if defined(_WIN32) && defined(__i386__)
#define SUSIE_API __stdcall
#else
#define SUSIE_API
#endif

using platform::LocalHandle;

// The host's record, packed: hInfo lies at offset 22. 64-bit Windows hosts
// declare two bytes of padding before it, so there it lies at 24.
#if defined(_WIN64)
constexpr std::size_t kInfoHandleOffset = 24;
#else
constexpr std::size_t kInfoHandleOffset = 22;
#endif

#pragma pack(push, 1)
struct PictureInfo {
  std::int32_t left;
  std::int32_t top;
  std::int32_t width;   // pixels
  std::int32_t height;  // pixels
  std::uint16_t x_density;
  std::uint16_t y_density;
  std::int16_t colorDepth;  // bits per pixel
#if defined(_WIN64)
  std::uint8_t padding[2];  // written as zeros
#endif
  LocalHandle hInfo;  // text information; the plug-in has none
};
#pragma pack(pop)
static_assert(offsetof(PictureInfo, hInfo) == kInfoHandleOffset, "PictureInfo must be packed");
static_assert(sizeof(PictureInfo) == kInfoHandleOffset + sizeof(LocalHandle),
              "PictureInfo must be packed");

// `len`, the picture's offset in its file, is never read. Pointer-wide: 32
// bits on 32-bit Windows, 64 on 64-bit Windows.
using PictureOffset = std::intptr_t;

// lData is the host's own value, passed back unchanged: pointer-wide, so that
// a 64-bit host can pass an address.
using HostData = std::intptr_t;
typedef int(SUSIE_API* ProgressCallback)(int nNum, int nDenom, HostData lData);

// Bit 0 of `flag`: set when `buf` holds an image in memory, clear for a path.
constexpr std::uint32_t kMemoryInputBit = 0x1;

extern "C" {

int SUSIE_API GetPluginInfo(int infono, char* buf, int buflen);
int SUSIE_API IsSupported(const char* filename, std::uintptr_t dw);
int SUSIE_API GetPictureInfo(const char* buf, PictureOffset len, std::uint32_t flag,
                             PictureInfo* lpInfo);
int SUSIE_API GetPicture(const char* buf, PictureOffset len, std::uint32_t flag,
                         LocalHandle* pHBInfo, LocalHandle* pHBm, ProgressCallback progressCallback,
                         HostData lData);
int SUSIE_API GetPreview(const char* buf, PictureOffset len, std::uint32_t flag,
                         LocalHandle* pHBInfo, LocalHandle* pHBm, ProgressCallback progressCallback,
                         HostData lData);

// The UTF-16 twins (exported by the 64-bit plug-in): paths in UTF-16, and
// GetPluginInfoW's buffer counted in UTF-16 units. Each converts its
// arguments and runs the same body as its ANSI twin.
int SUSIE_API GetPluginInfoW(int infono, char16_t* buf, int buflen);
int SUSIE_API IsSupportedW(const char16_t* filename, std::uintptr_t dw);
int SUSIE_API GetPictureInfoW(const char16_t* buf, PictureOffset len, std::uint32_t flag,
                              PictureInfo* lpInfo);
int SUSIE_API GetPictureW(const char16_t* buf, PictureOffset len, std::uint32_t flag,
                          LocalHandle* pHBInfo, LocalHandle* pHBm,
                          ProgressCallback progressCallback, HostData lData);
int SUSIE_API GetPreviewW(const char16_t* buf, PictureOffset len, std::uint32_t flag,
                          LocalHandle* pHBInfo, LocalHandle* pHBm,
                          ProgressCallback progressCallback, HostData lData);

}  // extern "C"

// The input-type check that GetPictureInfo and GetPicture begin with. For an
// image in memory it shows the memory-input message and gives true: the
// caller then returns its own result code at once.
bool RejectMemoryInput(std::uint32_t flag);
