// The core's GetPicture as the handler calls it: the plug-in's own body,
// linked in, on a UTF-16 path and without progress. Apart from the handler
// because the plug-in's interface header and <windows.h> both name a
// LocalHandle.
#pragma once

#include <string>

namespace thumbnail {

// GetPicture's result code (plugin/result_codes.h); after 0 and 1 both blocks
// are the caller's.
int CallGetPicture(const std::u16string& path, void*& header_block, void*& pixel_block);

}  // namespace thumbnail
