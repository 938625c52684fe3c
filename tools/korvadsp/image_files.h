// The files korvadsp writes from a picture the plug-in handed over.
//
//   BMP  the two blocks exactly as handed over, behind a BITMAPFILEHEADER
//   PNG  4-bit indexed, the 16 colours as its palette, so every colour index
//        survives; colour index 0 may be made transparent (tRNS)
#pragma once

#include <cstdio>

#include "tools/korvadsp/host.h"

namespace korvadsp {

// Sizes from the header block; 0 when the block is not a 4-bit DIB.
int DibWidth(const Dib& dib);
int DibHeight(const Dib& dib);

// Write into an open file; its owner closes it.
bool WriteBmpFile(const Dib& dib, std::FILE* file);
// Only where kOffersPng holds.
bool WritePngFile(const Dib& dib, std::FILE* file, bool transparent_zero);

}  // namespace korvadsp
