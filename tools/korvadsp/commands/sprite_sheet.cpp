/*
 * Places pictures on one sheet and reads such a sheet back. Going out, LayOutSheet works out the
 * frames from sizes alone, the caller names them, MakeSheetJson describes them and DrawFrame
 * copies each picture's palette indices into its place. Coming back, ReadSheetJson checks the JSON
 * and yields frames and a scale, and CutFrame uses these to recover each picture. Nothing is kept
 * between calls, so both directions depend on the caller passing the same scale for the layout,
 * the drawing and the JSON. CutFrame relies on ReadSheetJson having refused negative places.
 */
#include "tools/korvadsp/commands/sprite_sheet.h"

#include <algorithm>
#include <set>

#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/commands/json_text.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {

// Fills rows left to right in one pass: x is where the next frame starts, row_top the top of the
// current row. With two columns, padding 2, scale 1 and pictures of 32 x 32, 16 x 16 and 8 x 8,
// the frames start at 0,0, 34,0 and 0,34, and the sheet is 50 x 42. An empty list gives a sheet of
// 0 x 0.
SheetLayout LayOutSheet(const std::vector<PictureSize>& pictures, int columns, int padding,
                        int scale) {
  SheetLayout layout;
  if (columns <= 0) {
    // Five pictures give 3 columns, as 2 x 2 is too few and 3 x 3 is enough; none or one gives 1,
    // so the remainder below never divides by zero.
    columns = 1;
    while (static_cast<std::size_t>(columns) * columns < pictures.size()) ++columns;
  }
  std::int64_t row_top = 0;
  std::int64_t row_height = 0;
  std::int64_t x = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The test for i > 0 keeps the first picture from opening a second row. A row's height is
    // known only once its last frame is placed, so row_top moves on here, before row_height starts
    // again from 0.
    if (i > 0 && i % static_cast<std::size_t>(columns) == 0) {
      row_top += row_height + padding;
      row_height = 0;
      x = 0;
    }
    SheetFrame frame;
    frame.x = x;
    frame.y = row_top;
    // Widened before the multiplication, so that a large picture at a large scale does not
    // overflow an int.
    frame.width = static_cast<std::int64_t>(pictures[i].width) * scale;
    frame.height = static_cast<std::int64_t>(pictures[i].height) * scale;
    x += frame.width + padding;
    row_height = std::max(row_height, frame.height);
    // The sheet's size comes from the far edges of the frames, not from x, which already holds the
    // padding after the last one; so no padding is left at the right or the bottom.
    layout.width = std::max(layout.width, frame.x + frame.width);
    layout.height = std::max(layout.height, frame.y + frame.height);
    layout.frames.push_back(frame);
  }
  return layout;
}

// The frames must have been given their names by now, since LayOutSheet leaves them empty and each
// name becomes a key of "frames". The object is written in the order of layout.frames.
std::string MakeSheetJson(const SheetLayout& layout, const SheetFacts& facts) {
  JsonWriter json;
  json.BeginObject(JsonWriter::Layout::kLines);
  json.Key("frames").BeginObject(JsonWriter::Layout::kLines);
  for (const SheetFrame& frame : layout.frames) {
    json.Key(frame.name).BeginObject();
    json.Key("frame").BeginObject();
    json.Key("x").Integer(frame.x).Key("y").Integer(frame.y);
    json.Key("w").Integer(frame.width).Key("h").Integer(frame.height).EndObject();
    json.Key("rotated").Boolean(false).Key("trimmed").Boolean(false);
    // As no frame is trimmed, the picture fills its whole source: the offset is 0,0, and the size
    // is the frame's own here and in "sourceSize". All are in sheet pixels, thus already scaled.
    json.Key("spriteSourceSize").BeginObject();
    json.Key("x").Integer(0).Key("y").Integer(0);
    json.Key("w").Integer(frame.width).Key("h").Integer(frame.height).EndObject();
    json.Key("sourceSize").BeginObject();
    json.Key("w").Integer(frame.width).Key("h").Integer(frame.height).EndObject();
    json.EndObject();
  }
  json.EndObject();
  json.Key("meta").BeginObject(JsonWriter::Layout::kLines);
  json.Key("app").String("korvadsp").Key("version").String(kVersion);
  json.Key("image").String(facts.image).Key("format").String(kSheetFormat);
  json.Key("size").BeginObject();
  json.Key("w").Integer(layout.width).Key("h").Integer(layout.height).EndObject();
  // As the sprite tools write it: a text.
  json.Key("scale").String(std::to_string(facts.scale));
  // ReadSheetJson takes this back through Upper, so the case of the suffix does not matter there.
  json.Key("bank").String(BankSuffix(facts.bank));
  json.EndObject();
  json.EndObject();
  return json.Take();
}

namespace {

// A whole number from 0 up that fits in 32 bits: an integer or, as the
// sprite tools write a scale, a text of its digits.
bool ReadCount(const JsonValue* value, bool text_too, std::int64_t& count) {
  // A missing key comes in as null from Find and is refused like a value of the wrong kind.
  if (value == nullptr) return false;
  if (value->kind == JsonValue::Kind::kString && text_too) {
    const std::string& digits = value->text;
    // The limit of 10 digits keeps std::stoll from throwing: the largest such number, 9999999999,
    // fits in 64 bits and is then refused by the range test. Leading zeros count as digits, so
    // "0000000002" is 2 but one more zero is refused.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    count = std::stoll(digits);
    return count <= 0x7FFFFFFF;
  }
  // The bound of 32 bits also lets CutFrame add a place and a size in 64 bits without overflow.
  return value->IsInteger(count) && count >= 0 && count <= 0x7FFFFFFF;
}

// Fills `frame` only as far as the checks get, and sets its name last; on false the caller must
// drop it. The entry's other keys, such as "sourceSize", are not looked at.
bool ReadFrame(const std::string& name, const JsonValue& entry, SheetFrame& frame,
               std::string& error) {
  const char* said = name.c_str();
  const JsonValue* place = entry.Find("frame");
  if (place == nullptr || place->kind != JsonValue::Kind::kObject) {
    error = Formatted(Tr("frame %s: no \"frame\" object"), said);
    return false;
  }
  // The two arrays run in step: keys[i] is read into *fields[i].
  std::int64_t* fields[] = {&frame.x, &frame.y, &frame.width, &frame.height};
  const char* keys[] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    if (!ReadCount(place->Find(keys[i]), false, *fields[i])) {
      error = Formatted(Tr("frame %s: its \"%s\" is no whole number from 0 up"), said, keys[i]);
      return false;
    }
  }
  // ReadCount lets 0 through because it is a good x or y; a size of 0 has to be refused
  // separately.
  if (frame.width == 0 || frame.height == 0) {
    error = Formatted(Tr("frame %s: it is empty"), said);
    return false;
  }
  // A flag that is absent or not a boolean counts as not set, so a sheet whose tool leaves these
  // keys out is still taken.
  const auto is_set = [&](const char* flag) {
    const JsonValue* value = entry.Find(flag);
    return value != nullptr && value->kind == JsonValue::Kind::kBoolean && value->boolean;
  };
  if (is_set("rotated")) {
    error = Formatted(
        Tr("frame %s: it is rotated; export the sheet with frames neither rotated nor trimmed"),
        said);
    return false;
  }
  if (is_set("trimmed")) {
    error = Formatted(
        Tr("frame %s: it is trimmed; export the sheet with frames neither rotated nor trimmed"),
        said);
    return false;
  }
  frame.name = name;
  return true;
}

}  // namespace

// Starts from an empty SheetRead, so nothing of an earlier sheet stays. On false, `sheet` may
// already hold some frames and must not be used.
bool ReadSheetJson(const std::string& text, SheetRead& sheet, std::string& error) {
  sheet = SheetRead();
  JsonValue document;
  if (!ParseJson(text, document, error)) {
    error = Formatted(Tr("not JSON: %s"), Tr(error.c_str()));
    return false;
  }
  const JsonValue* frames = document.Find("frames");
  if (frames == nullptr ||
      (frames->kind != JsonValue::Kind::kObject && frames->kind != JsonValue::Kind::kArray)) {
    error = TrLater("no \"frames\" of a sprite sheet");
    return false;
  }
  std::set<std::string> names;
  // Both layouts go through this one step, so they share the checks and the rule that a name comes
  // once. The insertion into the set is the test itself: its `second` is false when the name was
  // there before.
  const auto take = [&](const std::string& name, const JsonValue& entry) {
    SheetFrame frame;
    if (!ReadFrame(name, entry, frame, error)) return false;
    if (!names.insert(name).second) {
      error = Formatted(Tr("frame %s is named twice"), name.c_str());
      return false;
    }
    sheet.frames.push_back(frame);
    return true;
  };
  if (frames->kind == JsonValue::Kind::kObject) {
    for (const auto& [name, entry] : frames->members) {
      if (!take(name, entry)) return false;
    }
  } else {
    for (const JsonValue& entry : frames->items) {
      const JsonValue* name = entry.Find("filename");
      if (name == nullptr || name->kind != JsonValue::Kind::kString) {
        error = TrLater("a frame of the array has no \"filename\"");
        return false;
      }
      if (!take(name->text, entry)) return false;
    }
  }
  const JsonValue* meta = document.Find("meta");
  const JsonValue* image = meta != nullptr ? meta->Find("image") : nullptr;
  if (image == nullptr || image->kind != JsonValue::Kind::kString || image->text.empty()) {
    error = TrLater("no \"meta\" with the \"image\" it describes");
    return false;
  }
  sheet.image = image->text;
  // `meta` cannot be null here, as the image was found through it. Without a "scale" the default
  // of 1 stands; a number 2 and a text "2" both give 2.
  if (const JsonValue* scale = meta->Find("scale"); scale != nullptr) {
    std::int64_t count = 0;
    if (!ReadCount(scale, true, count) || count < 1 || count > kLargestSheetScale) {
      error = Formatted(Tr("its scale is not a whole number from 1 to %d"), kLargestSheetScale);
      return false;
    }
    sheet.scale = static_cast<int>(count);
  }
  if (const JsonValue* bank = meta->Find("bank"); bank != nullptr) {
    // A bank that is not a string becomes an empty name and is refused below. A missing bank is no
    // error: names_bank then stays false, which tells the caller that `bank` holds just its
    // default.
    const std::string name = bank->kind == JsonValue::Kind::kString ? Upper(bank->text) : "";
    if (name != "1P" && name != "2P") {
      error = TrLater("its bank is neither 1p nor 2p");
      return false;
    }
    sheet.names_bank = true;
    sheet.bank = name == "2P" ? Bank::k2P : Bank::k1P;
  }
  return true;
}

// Checks no bounds: the sheet must already have its size and indices, and the frame must be the
// one laid out for this picture at this scale. At scale 3 the pixel at 2,1 fills columns 6 to 8
// and rows 3 to 5, counted from the frame's corner.
void DrawFrame(const IndexedPicture& picture, const SheetFrame& frame, int scale,
               IndexedPicture& sheet) {
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = &picture.indices[static_cast<std::size_t>(y) * picture.width];
    for (int dy = 0; dy < scale; ++dy) {
      std::uint8_t* out =
          &sheet
               .indices[static_cast<std::size_t>(frame.y + y * scale + dy) * sheet.width + frame.x];
      for (int x = 0; x < picture.width; ++x) std::fill_n(out + x * scale, scale, row[x]);
    }
  }
}

// Undoes DrawFrame, but tests everything first that DrawFrame takes for granted. The scale must be
// at least 1, since it is a divisor here. On false after the size checks, `picture` may be partly
// filled.
bool CutFrame(const IndexedPicture& sheet, const SheetFrame& frame, int scale,
              IndexedPicture& picture, std::string& error) {
  // A frame of a sheet is named; a whole picture (pack's --scale) is not.
  const bool named = !frame.name.empty();
  const char* said = frame.name.c_str();
  // This must come before the first pixel is read, as `at` below indexes without a check.
  if (frame.x + frame.width > sheet.width || frame.y + frame.height > sheet.height) {
    error = named ? Formatted(Tr("frame %s: it reaches past the sheet's %d x %d pixels"), said,
                              sheet.width, sheet.height)
                  : Formatted(Tr("it reaches past the sheet's %d x %d pixels"), sheet.width,
                              sheet.height);
    return false;
  }
  if (frame.width % scale != 0 || frame.height % scale != 0) {
    // Copied to long long because %lld needs exactly that type, and std::int64_t is a plain long
    // on some platforms.
    const long long width = frame.width;
    const long long height = frame.height;
    error = named ? Formatted(Tr("frame %s: its %lld x %lld pixels are not a multiple of the "
                                 "scale %d"),
                              said, width, height, scale)
                  : Formatted(Tr("its %lld x %lld pixels are not a multiple of the scale %d"),
                              width, height, scale);
    return false;
  }
  picture = IndexedPicture();
  picture.width = static_cast<int>(frame.width / scale);
  picture.height = static_cast<int>(frame.height / scale);
  picture.indices.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return sheet.indices[static_cast<std::size_t>(frame.y + y) * sheet.width + frame.x + x];
  };
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // The block's top left pixel stands for the whole block, and each other pixel must equal it.
      // A frame of 64 x 32 at scale 2 becomes 32 x 16, its pixel 3,1 taken from 6,2 in the frame.
      // At scale 1 a block is a single pixel, so this cannot fail.
      const std::uint8_t value = at(x * scale, y * scale);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          if (at(x * scale + dx, y * scale + dy) == value) continue;
          error = named ? Formatted(Tr("frame %s: its block of %d x %d pixels at %d,%d is not of "
                                       "one colour, as a picture of scale %d must be"),
                                    said, scale, scale, x * scale, y * scale, scale)
                        : Formatted(Tr("its block of %d x %d pixels at %d,%d is not of one "
                                       "colour, as a picture of scale %d must be"),
                                    scale, scale, x * scale, y * scale, scale);
          return false;
        }
      }
      picture.indices[static_cast<std::size_t>(y) * picture.width + x] = value;
    }
  }
  return true;
}

}  // namespace korvadsp
