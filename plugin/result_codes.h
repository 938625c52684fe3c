// The result codes of the Susie exports, apart from the rest of the interface
// (susie.h) so that a host may include them beside <windows.h>: susie.h names
// a LocalHandle, as <windows.h> does.
#pragma once

#include <cstdint>

enum ResultCode : std::int32_t {
  kNotImplemented = -1,
  kSuccess = 0,
  kStopped = 1,        // the progress callback asked to stop
  kUnknownFormat = 2,  // GetPictureInfo: an image in memory
  kBrokenData = 3,     // not listed, or a pattern entry that is not usable
  kMemoryError = 5,    // a block for the picture cannot be had
  kFileReadError = 6,  // a companion or DSP file does not open or ends early
};
