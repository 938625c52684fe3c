/*
 * Builds the gallery's HTML as one string: a fixed top, one figure for each picture with its
 * caption and its converted banks, and a fixed bottom that holds the script. A picture's size
 * reaches the browser twice on each image: as the CSS variables --w and --h, which the style sheet
 * multiplies by --zoom, and as data-width and data-height, which the script compares with the
 * natural size once the page has loaded. The caller gets the text back and has to store it where
 * the images' relative paths hold.
 */
#include "tools/korvadsp/gallery.h"

#include <cstdio>

namespace korvadsp {
namespace {

// One pass over the text, so the ampersand of an entity just added is not escaped again.
// Apostrophes pass unchanged: the result fits element text and attributes in double quotes, not in
// single ones.
std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.push_back(ch);
    }
  }
  return escaped;
}

// A relative URL: names keep their "/" separators, every other byte outside
// the unreserved set is percent-encoded.
std::string EscapeUrlPath(const std::string& path) {
  std::string escaped;
  for (const char ch : path) {
    // A plain char may be negative from 0x80 up and would then print as more than two hex digits.
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                       byte == '~' || byte == '/';
    if (plain) {
      escaped.push_back(ch);
    } else {
      // Room for the percent sign, two digits and the closing zero: a space (0x20) becomes %20.
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      escaped += code;
    }
  }
  return escaped;
}

// Ends inside the open "pictures" div, which kPageBottom closes first. The starting zoom of 4
// stands in the body's style, the slider and its label; they must agree, as the script sets them
// only once the slider moves.
constexpr const char* kPageTop = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>korvadsp gallery</title>
<style>
  body { font: 14px/1.4 sans-serif; margin: 1.5em; background: #f4f4f4; color: #222; }
  header { display: flex; gap: 1.5em; align-items: baseline; flex-wrap: wrap; }
  h1 { font-size: 1.3em; margin: 0; }
  .pictures { display: flex; flex-wrap: wrap; gap: 1.5em; margin-top: 1em; align-items: flex-start; }
  figure { margin: 0; padding: 0.8em; background: #fff; border: 1px solid #ccc; }
  figcaption { margin-bottom: 0.5em; }
  .banks { display: flex; gap: 0.8em; }
  .bank { text-align: center; font-size: 12px; color: #555; }
  .bank img {
    display: block;
    width: calc(var(--w) * var(--zoom) * 1px);
    height: calc(var(--h) * var(--zoom) * 1px);
    image-rendering: pixelated;
    background: repeating-conic-gradient(#ddd 0 25%, #fff 0 50%) 0 0 / 16px 16px;
  }
</style>
</head>
<body style="--zoom: 4">
<header>
<h1>korvadsp gallery</h1>
<label>zoom <input id="zoom" type="range" min="1" max="12" value="4"> <span id="zoom-shown">4&times;</span></label>
<span id="loaded">loading&hellip;</span>
</header>
<div class="pictures">
)";

// The check waits for the window's load event, when each image has either loaded or failed; a
// failed one has a natural width of 0 and counts as "no".
constexpr const char* kPageBottom = R"(</div>
<script>
  const zoom = document.getElementById("zoom");
  zoom.addEventListener("input", () => {
    document.body.style.setProperty("--zoom", zoom.value);
    document.getElementById("zoom-shown").textContent = zoom.value + "\u00d7";
  });
  window.addEventListener("load", () => {
    const images = Array.from(document.querySelectorAll(".bank img"));
    let loaded = 0;
    for (const image of images) {
      const ok = image.complete && image.naturalWidth === Number(image.dataset.width) &&
                 image.naturalHeight === Number(image.dataset.height);
      image.dataset.loaded = ok ? "yes" : "no";
      if (ok) loaded += 1;
    }
    document.getElementById("loaded").textContent =
        loaded + " of " + images.length + " images loaded at their natural size";
  });
</script>
</body>
</html>
)";

}  // namespace

std::string MakeGalleryPage(const std::vector<GalleryPicture>& pictures) {
  std::string page = kPageTop;
  for (const GalleryPicture& picture : pictures) {
    const std::string width = std::to_string(picture.width);
    const std::string height = std::to_string(picture.height);
    // A cell is 16 pixels a side, so 64 by 32 pixels are given as 4 by 2 cells.
    page += "<figure>\n<figcaption><b>" + EscapeHtml(picture.name) + "</b> &middot; " + width +
            " &times; " + height + " pixels (" + std::to_string(picture.width / 16) + " &times; " +
            std::to_string(picture.height / 16) + " cells)</figcaption>\n<div class=\"banks\">\n";
    for (const GalleryImage& image : picture.images) {
      page += "<div class=\"bank\"><img src=\"" + EscapeHtml(EscapeUrlPath(image.file)) +
              "\" alt=\"" + EscapeHtml(picture.name + " " + image.bank) + "\" data-width=\"" +
              width + "\" data-height=\"" + height + "\" style=\"--w: " + width +
              "; --h: " + height + "\">" + image.bank + "</div>\n";
    }
    page += "</div>\n</figure>\n";
  }
  page += kPageBottom;
  return page;
}

}  // namespace korvadsp
