// The Susie 32-bit import-filter interface ("00IN") as korvaDSP speaks it:
// the five exports, their result codes, the PictureInfo record and the
// host's progress callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Hosts call the exports and the plug-in calls the progress callback with the
// Windows standard calling convention: the called function removes its
// arguments. Elsewhere the platform's own convention serves.
#if defined(_WIN32) && defined(__i386__)
#define SUSIE_API __stdcall
#else
#define SUSIE_API
#endif

using platform::LocalHandle;

enum ResultCode : std::int32_t {
  kNotImplemented = -1,
  kSuccess = 0,
  kStopped = 1,        // the progress callback asked to stop
  kUnknownFormat = 2,  // GetPictureInfo: an image in memory
  kBrokenData = 3,     // not listed, or a pattern entry that is not usable
  kMemoryError = 5,    // a block for the picture cannot be had
  kFileReadError = 6,  // a companion or DSP file does not open or ends early
};

// The host's record, packed: hInfo lies at offset 22.
#pragma pack(push, 1)
struct PictureInfo {
  std::int32_t left;
  std::int32_t top;
  std::int32_t width;   // pixels
  std::int32_t height;  // pixels
  std::uint16_t x_density;
  std::uint16_t y_density;
  std::int16_t colorDepth;  // bits per pixel
  LocalHandle hInfo;        // text information; the plug-in has none
};
#pragma pack(pop)
static_assert(offsetof(PictureInfo, hInfo) == 22, "PictureInfo must be packed");
static_assert(sizeof(PictureInfo) == 22 + sizeof(LocalHandle), "PictureInfo must be packed");

// lData is the host's own value, passed back unchanged. It is 32 bits wide on
// 32-bit Windows; natively it is pointer-wide so that a host can pass an address.
using HostData = std::intptr_t;
typedef int(SUSIE_API* ProgressCallback)(int nNum, int nDenom, HostData lData);

// Bit 0 of `flag`: set when `buf` holds an image in memory, clear for a path.
constexpr std::uint32_t kMemoryInputBit = 0x1;

extern "C" {

int SUSIE_API GetPluginInfo(int infono, char* buf, int buflen);
int SUSIE_API IsSupported(const char* filename, std::uintptr_t dw);
int SUSIE_API GetPictureInfo(const char* buf, std::int32_t len, std::uint32_t flag,
                             PictureInfo* lpInfo);
int SUSIE_API GetPicture(const char* buf, std::int32_t len, std::uint32_t flag,
                         LocalHandle* pHBInfo, LocalHandle* pHBm, ProgressCallback progressCallback,
                         HostData lData);
int SUSIE_API GetPreview(const char* buf, std::int32_t len, std::uint32_t flag,
                         LocalHandle* pHBInfo, LocalHandle* pHBm, ProgressCallback progressCallback,
                         HostData lData);

}  // extern "C"

// The input-type check that GetPictureInfo and GetPicture begin with. For an
// image in memory it shows the memory-input message and gives true: the
// caller then returns its own result code at once.
bool RejectMemoryInput(std::uint32_t flag);
