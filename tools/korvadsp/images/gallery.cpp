/*
 * Collects the pictures below a folder and lays them out as one HTML page. The walk accepts files
 * by the ending of their name, reads the size each states from its first bytes, and groups the
 * banks of one picture in a map shared by the whole recursion. The page maker works only from that
 * list and opens no file. Image links are relative to the gathered folder, so they resolve from a
 * page placed there. The page maker divides by each picture's scale, which the walk keeps at 1 or
 * more.
 */
#include "tools/korvadsp/images/gallery.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"

namespace korvadsp {
namespace {

// The starting folder counts as 0 and depth 17 is still listed, which bounds the recursion.
constexpr int kDeepestFolder = 17;  // the walk's depth below a data root, and one

std::uint32_t BigEndian32(const unsigned char* at) {
  // The top byte is widened before its shift, because 0x80 or more moved up 24 bits does not fit
  // an int. The bytes 00 00 01 00 give 256 here and 65536 in LittleEndian32.
  return static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}
std::uint32_t LittleEndian32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[3]) << 24 | at[2] << 16 | at[1] << 8 | at[0];
}

// The scale that a PNG's "korvadsp scale" text gives (convert --scale),
// from the chunks before its pixels that `head` holds; 1 without one.
int ScaleInPngHead(const std::string& head) {
  PngTexts texts;
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so 12 bytes besides its data. The loop condition also keeps the subtraction
  // in the length test below from wrapping round.
  for (std::size_t at = 8; at + 12 <= head.size();) {
    const std::uint32_t length = BigEndian32(reinterpret_cast<const unsigned char*>(&head[at]));
    const std::string type = head.substr(at + 4, 4);
    // A chunk that runs past the bytes read ends the search, so the data below is whole and the
    // step to the next chunk cannot overflow.
    if (type == "IDAT" || length > head.size() - at - 12) break;
    if (type == "iTXt" || type == "tEXt") {
      const std::string data = head.substr(at + 8, length);
      const std::size_t keyword_end = data.find('\0');
      if (keyword_end != std::string::npos && data.compare(0, keyword_end, kScaleKeyword) == 0) {
        // iTXt: no compression, no language, no translated keyword.
        const std::size_t text_at = type == "tEXt" ? keyword_end + 1 : keyword_end + 5;
        // The 5 for iTXt counts the zero after the keyword, the compression flag and method, and
        // the zeros that end the two empty strings. The test is needed because substr throws for a
        // start past the end; a start just at the end gives an empty text.
        if (text_at <= data.size()) texts.emplace_back(kScaleKeyword, data.substr(text_at));
      }
    }
    at += 12 + length;
  }
  const int scale = ScaleOfTexts(texts);
  // Never below 1, so callers can divide by it.
  return scale >= 1 ? scale : 1;
}

// The size a PNG (IHDR) or BMP (BITMAPINFOHEADER) file states, and a PNG's
// scale; false for anything else.
bool ReadPictureSize(const std::string& path, bool png, int& width, int& height, int& scale) {
  constexpr std::size_t kHeadBytes = 4096;  // the chunks before the pixels
  std::string bytes(kHeadBytes, '\0');
  std::int64_t file_bytes = 0;
  std::string error;
  // Only a regular file: a FIFO named as a picture is never waited for.
  std::FILE* file = OpenRegularFile(path, file_bytes, error);
  if (file == nullptr) return false;
  // Cut to what was really read, so a short file is not judged by the zeros the buffer was filled
  // with.
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
  std::fclose(file);
  // Enough for both formats: a PNG's height ends at byte 24 and a BMP's at byte 26.
  if (bytes.size() < 26) return false;
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  scale = 1;
  std::uint32_t w;
  std::uint32_t h;
  if (png) {
    if (bytes.compare(12, 4, "IHDR") != 0) return false;
    w = BigEndian32(head + 16);
    h = BigEndian32(head + 20);
    scale = ScaleInPngHead(bytes);
  } else {
    if (head[0] != 'B' || head[1] != 'M') return false;
    w = LittleEndian32(head + 18);
    h = LittleEndian32(head + 22);
  }
  // Keeps the casts to int in range. A BMP with a negative height, stored top row first, reads as
  // more than 0x7FFFFFFF and is refused here as well.
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// "ROBOT.2p.png" gives "ROBOT", "2P" and "png".
bool SplitPictureName(const std::string& name, std::string& base, std::string& bank,
                      std::string& format) {
  const std::string upper = Upper(name);
  for (const char* ending : {".1P.PNG", ".2P.PNG", ".1P.BMP", ".2P.BMP"}) {
    const std::size_t length = std::string(ending).size();
    // Strictly longer, so a name that is nothing but the ending has no base and is refused. Only
    // the comparison uses upper case; the base is cut from the name as given and keeps its case.
    if (upper.size() > length && upper.compare(upper.size() - length, length, ending) == 0) {
      base = name.substr(0, name.size() - length);
      bank = std::string(ending + 1, 2);
      format = Upper(std::string(ending + 4));
      return true;
    }
  }
  return false;
}

void GatherBelow(const std::string& folder, const std::string& relative, int depth,
                 std::map<std::string, GalleryPicture>& found) {
  std::vector<FolderEntry> entries;
  // A folder that cannot be listed adds nothing, and the walk goes on with the others.
  if (depth > kDeepestFolder || !ListFolder(folder, entries)) return;
  for (const FolderEntry& entry : entries) {
    if (!entry.representable) continue;
    const std::string path = Join(folder, entry.name);
    const std::string shown = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (entry.is_folder) {
      GatherBelow(path, shown, depth + 1, found);
      continue;
    }
    std::string base;
    std::string bank;
    std::string format;
    int width = 0;
    int height = 0;
    int scale = 1;
    // The name is tested first, so files with other endings are never opened. The size must divide
    // evenly by the scale: 128 pixels at scale 3 leave 2 over, and the file is passed by.
    if (!SplitPictureName(shown, base, bank, format) ||
        !ReadPictureSize(path, format == "PNG", width, height, scale) || width % scale != 0 ||
        height % scale != 0) {
      continue;
    }
    // The base includes the folders below the start, so equal names in different folders stay
    // apart, as do the PNG and the BMP of one picture. A new key gives a picture without images,
    // and its first file then sets the size that later ones must share.
    GalleryPicture& picture = found[base + "\n" + format];
    if (picture.images.empty()) {
      picture = {base, width, height, {}, scale};
    } else if (picture.width != width || picture.height != height || picture.scale != scale) {
      continue;  // a stray file of another size: not this picture's other bank
    }
    picture.images.push_back({bank, shown});
  }
}

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  // Each character of the input is looked at once, so the ampersand of an added entity is not
  // escaped again.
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
      case '\'':
        escaped += "&#39;";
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
    // Unsigned, because a negative char would be widened and print as more than two digits. A
    // space becomes %20 and byte 0x83 becomes %83.
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                       byte == '~' || byte == '/';
    if (plain) {
      escaped.push_back(ch);
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      escaped += code;
    }
  }
  return escaped;
}

// The zoom is set once on the body and each image brings its own --w and --h, so a width of 32 at
// zoom 4 is shown 128 pixels wide. The 4 stands in the body's style, the slider and its label,
// which have to agree. The last element opened here is closed by kPageBottom.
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
</header>
<div class="pictures">
)";

// Moving the slider changes only the body's --zoom, and the styles resize every image from it.
// Once the page has loaded, each image is marked "yes" or "no" in data-loaded, by whether it
// arrived with the size the page states for it.
constexpr const char* kPageBottom = R"(</div>
<script>
  const zoom = document.getElementById("zoom");
  zoom.addEventListener("input", () => {
    document.body.style.setProperty("--zoom", zoom.value);
    document.getElementById("zoom-shown").textContent = zoom.value + "\u00d7";
  });
  window.addEventListener("load", () => {
    for (const image of document.querySelectorAll(".bank img")) {
      const ok = image.complete && image.naturalWidth === Number(image.dataset.width) &&
                 image.naturalHeight === Number(image.dataset.height);
      image.dataset.loaded = ok ? "yes" : "no";
    }
  });
</script>
</body>
</html>
)";

}  // namespace

std::vector<GalleryPicture> GatherGalleryPictures(const std::string& folder) {
  std::map<std::string, GalleryPicture> found;
  GatherBelow(folder, "", 0, found);
  std::vector<GalleryPicture> pictures;
  for (auto& [key, picture] : found) {
    // Puts 1P before 2P whatever order the folder listing gave; the pictures themselves follow the
    // order of the map's keys.
    std::sort(picture.images.begin(), picture.images.end(),
              [](const GalleryImage& a, const GalleryImage& b) { return a.bank < b.bank; });
    pictures.push_back(picture);
  }
  return pictures;
}

std::string MakeGalleryPage(const std::vector<GalleryPicture>& pictures) {
  std::string page = kPageTop;
  for (const GalleryPicture& local : pictures) {
    // Shown decoded; linked by the bytes on disk, which a raw Shift-JIS
    // name keeps.
    GalleryPicture picture = local;
    picture.name = LocalToUtf8(local.name);
    // Shown at the picture's own size times the zoom, whatever scale its
    // files were drawn at.
    const std::string width = std::to_string(picture.width / picture.scale);
    const std::string height = std::to_string(picture.height / picture.scale);
    const std::string drawn = picture.scale == 1 ? ""
                                                 : ", drawn at " + std::to_string(picture.scale) +
                                                       " &times; " + std::to_string(picture.scale);
    page += "<figure>\n<figcaption><b>" + EscapeHtml(picture.name) + "</b> &middot; " + width +
            " &times; " + height + " pixels (" +
            std::to_string(picture.width / picture.scale / 16) + " &times; " +
            std::to_string(picture.height / picture.scale / 16) + " cells" + drawn +
            ")</figcaption>\n<div class=\"banks\">\n";
    for (const GalleryImage& image : picture.images) {
      // The path is encoded for the URL first and for the attribute second. data-width and
      // data-height give the file's own pixels, which the page's script compares with the loaded
      // image, while --w and --h give the size before scaling: 128 and 32 in the example above.
      page += "<div class=\"bank\"><img src=\"" + EscapeHtml(EscapeUrlPath(image.file)) +
              "\" alt=\"" + EscapeHtml(picture.name + " " + image.bank) + "\" data-width=\"" +
              std::to_string(picture.width) + "\" data-height=\"" + std::to_string(picture.height) +
              "\" style=\"--w: " + width + "; --h: " + height + "\">" + image.bank + "</div>\n";
    }
    page += "</div>\n</figure>\n";
  }
  page += kPageBottom;
  return page;
}

}  // namespace korvadsp
