// index.html beside the converted pictures: every picture with its name and
// size, both banks side by side when both were converted, drawn pixel for
// pixel (image-rendering: pixelated) at a zoom the viewer picks.
//
// When the page has loaded, a line at its top says how many images loaded at
// their natural size, and each image carries data-loaded="yes" or "no", so a
// headless browser can check the page.
#pragma once

#include <string>
#include <vector>

namespace korvadsp {

struct GalleryImage {
  std::string bank;  // "1P" or "2P"
  std::string file;  // relative to the gallery's folder, "/" between names
};

struct GalleryPicture {
  std::string name;
  int width;   // pixels
  int height;  // pixels
  std::vector<GalleryImage> images;
};

std::string MakeGalleryPage(const std::vector<GalleryPicture>& pictures);

}  // namespace korvadsp
