// The thumbnail of a picture as GetPicture hands it over: the 16-colour DIB
// scaled by nearest neighbour (sprites are pixel art, so no pixel is ever
// blended) until its longer side is at most the size Explorer asks for and at
// least half of it. A picture that fits is enlarged by a whole factor, one
// that does not is thinned to every n-th pixel. Portable: the Windows handler
// (thumbnail_handler.cpp) only puts the pixels into a bitmap.
#pragma once

#include <cstdint>

#include "tools/korvadsp/hosts/plugin.h"  // Dib: the blocks GetPicture handed over

namespace thumbnail {

// Thumbnail pixel (x, y) is picture pixel (x * step / enlarge, y * step / enlarge);
// one of the two factors is 1.
struct Scale {
  int width = 0;    // thumbnail pixels
  int height = 0;   // thumbnail pixels
  int enlarge = 1;  // each picture pixel becomes enlarge x enlarge
  int step = 1;     // every step-th picture pixel is kept
};

// The scale for a picture of `width` x `height` pixels (both above 0) and a
// longest side of `longest` (above 0).
Scale ChooseScale(int width, int height, int longest);

// The scale for the picture `dib` holds; false when it holds no 4-bit
// picture or `longest` is not above 0.
bool ChooseScaleOf(const korvadsp::Dib& dib, int longest, Scale& scale);

// The thumbnail into `words`, scale.width x scale.height of them, top row
// first, one word per pixel as a 32-bit DIB holds it: 0xFFRRGGBB, every
// colour opaque, index 0 too. `scale` is ChooseScaleOf's for this `dib`.
void DrawThumbnail(const korvadsp::Dib& dib, const Scale& scale, std::uint32_t* words);

}  // namespace thumbnail
