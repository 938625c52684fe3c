// A PNG's chunks that say what the file is (IHDR, PLTE, tRNS, the texts),
// read from its bytes in the order of the file. The Windows reader takes
// them from here and the pixels from the system's decoder; natively libpng
// reads them, and this is built for the fuzz target, which holds it to the
// same file.
//
// A chunk is a 4-byte big-endian length, a 4-byte type, its data and a CRC
// (not checked here: the decoder checks it). A length beyond the file is
// refused, before the decoder could allocate what it claims.
#pragma once

#include <cstdint>
#include <string>

#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = -1;
};

// Fills the header and, into `png`, the palette with its alpha and the
// uncompressed texts (tEXt, and iTXt without compression). False with
// `error` when there is no image header or a chunk claims more bytes than
// the file holds.
bool ReadPngChunks(const std::string& bytes, PngHeader& header, PngFile& png, std::string& error);

}  // namespace korvadsp
