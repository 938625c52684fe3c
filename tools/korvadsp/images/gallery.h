// index.html beside the converted pictures: every picture with its name and
// size, both banks side by side when both were converted, drawn pixel for
// pixel (image-rendering: pixelated) at a zoom the viewer picks.
//
// The page shows every picture in the output folder and below it, from this
// run or an earlier one. Its text and links are UTF-8, whatever the names'
// code page. When the page has loaded, each image carries data-loaded="yes"
// or "no" (not shown), so a headless browser can check the page.
#pragma once

#include <string>
#include <vector>

namespace korvadsp {

struct GalleryImage {
  std::string bank;  // "1P" or "2P"
  std::string file;  // relative to the gallery's folder, "/" between names; local
};

struct GalleryPicture {
  std::string name;  // local
  int width;         // pixels of its files
  int height;        // pixels of its files
  std::vector<GalleryImage> images;
  int scale = 1;  // each pixel of the picture a block of scale x scale in its files
};

// Every FOO.1p.EXT and FOO.2p.EXT (png or bmp) below `folder`, FOO's banks
// side by side, with the size its file states; in name order.
std::vector<GalleryPicture> GatherGalleryPictures(const std::string& folder);

std::string MakeGalleryPage(const std::vector<GalleryPicture>& pictures);

}  // namespace korvadsp
