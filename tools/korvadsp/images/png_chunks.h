// A PNG's chunks: the one check that every reader's file goes through
// before the reader sees it, and the chunks that say what the file is (IHDR,
// PLTE, tRNS, the texts), read in the order of the file. The Windows reader
// takes those from here and the pixels from the system's decoder; natively
// libpng reads them from the checked bytes, and the fuzz target holds the two
// to each other.
//
// A chunk is a 4-byte big-endian length, a 4-byte type, its data and a CRC
// of type and data. The check, in this order:
//   - a chunk whose length reaches beyond the file is refused, before any
//     decoder could allocate what it claims (every length is checked before
//     any CRC);
//   - the first chunk is a 13-byte IHDR, every type is four letters, and
//     IEND comes: otherwise the file is refused;
//   - a chunk whose CRC is wrong is refused when it is critical (its type's
//     first letter upper-case: IHDR, PLTE, IDAT, IEND) and left out of the
//     bytes when it is ancillary (tRNS, tEXt, iTXt, zTXt, gAMA, ...), with a
//     warning that names it: neither reader ever sees it;
//   - a tRNS that libpng would not apply is refused, so that no reader
//     applies it: after PLTE and before IDAT, once; for an indexed image no
//     more entries than the palette has, 2 bytes for grey, 6 for true colour,
//     and none at all in an image with an alpha channel.
// What follows IEND is kept as it is: no reader looks at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/korvadsp/images/png_reader.h"

namespace korvadsp {

constexpr std::size_t kPngSignatureBytes = 8;

// The CRC-32 that PNG (and zlib) use, of polynomial 0xEDB88320: the check
// here and the chunks that the Windows writer adds.
std::uint32_t PngCrc(const char* bytes, std::size_t size);

// Checks the signature and every chunk as above. True with `bytes` less its
// damaged ancillary chunks and a warning for each ("its tEXt chunk is
// damaged (bad CRC) and was ignored"); false with `error` in words ("a
// damaged PNG (its PLTE chunk has a bad CRC)").
bool CheckPngChunks(std::string& bytes, std::vector<std::string>& warnings, std::string& error);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = -1;
};

// Of bytes that CheckPngChunks passed: the header and, into `png`, the
// palette with its alpha and the uncompressed texts (tEXt, and iTXt without
// compression). An indexed image's palette keeps at most 2^bit depth entries,
// as libpng keeps them.
void ReadPngChunks(const std::string& checked_bytes, PngHeader& header, PngFile& png);

}  // namespace korvadsp
