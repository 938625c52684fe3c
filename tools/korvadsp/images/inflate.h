// zlib's stream format inflated, for the PNG reader that reads a file's
// pixels from its own chunks (png_pixels.h). Natively zlib does it
// (inflate_zlib.cpp); in the page's module fflate, which the page already
// holds for .zip files (web/png_reading.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace korvadsp {

// The first `wanted` bytes of the zlib stream `compressed` into `out`, or
// all of them when the stream holds fewer. False with `error` in words
// when the stream is damaged.
bool InflateZlib(const std::string& compressed, std::size_t wanted, std::string& out,
                 std::string& error);

}  // namespace korvadsp
