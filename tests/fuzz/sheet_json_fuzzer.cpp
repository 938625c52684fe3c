// Fuzz target for the JSON that pack reads back (tools/korvadsp/commands/
// json_text.h) and the sprite sheet read from it (sprite_sheet.h).
//
// Input: the whole input is the text of a JSON file.
//
// Each rule is checked against what the other side of it says: every
// string ParseJson reads (names too), quoted again by QuoteForJson, reads
// back as itself; a sheet that ReadSheetJson takes holds frames of unique
// names with sizes above 0 within 32 bits and a scale from 1 to 64, and
// written again by MakeSheetJson reads back as the same frames; and where
// its frames fit a small sheet, CutFrame gives back each picture that
// DrawFrame drew at the sheet's scale.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/korvadsp/commands/json_text.h"
#include "tools/korvadsp/commands/sprite_sheet.h"

namespace {

using korvadsp::JsonValue;

constexpr std::int64_t kSmallSheetSide = 256;

void CheckStringsComeBack(const JsonValue& value) {
  const auto comes_back = [](const std::string& text) {
    JsonValue again;
    std::string error;
    FUZZ_CHECK(korvadsp::ParseJson(korvadsp::QuoteForJson(text), again, error));
    FUZZ_CHECK(again.kind == JsonValue::Kind::kString && again.text == text);
  };
  if (value.kind == JsonValue::Kind::kString) comes_back(value.text);
  for (const JsonValue& item : value.items) CheckStringsComeBack(item);
  for (const auto& [name, member] : value.members) {
    comes_back(name);
    CheckStringsComeBack(member);
  }
}

void CheckSheet(const korvadsp::SheetRead& sheet) {
  FUZZ_CHECK(sheet.scale >= 1 && sheet.scale <= korvadsp::kLargestSheetScale);
  FUZZ_CHECK(!sheet.image.empty());
  std::set<std::string> names;
  korvadsp::SheetLayout layout;
  for (const korvadsp::SheetFrame& frame : sheet.frames) {
    FUZZ_CHECK(names.insert(frame.name).second);
    FUZZ_CHECK(frame.x >= 0 && frame.y >= 0 && frame.width > 0 && frame.height > 0);
    FUZZ_CHECK(frame.x <= 0x7FFFFFFF && frame.y <= 0x7FFFFFFF && frame.width <= 0x7FFFFFFF &&
               frame.height <= 0x7FFFFFFF);
    layout.frames.push_back(frame);
    layout.width = std::max(layout.width, frame.x + frame.width);
    layout.height = std::max(layout.height, frame.y + frame.height);
  }

  // Written and read again: the same frames.
  korvadsp::SheetFacts facts;
  facts.image = sheet.image;
  facts.scale = sheet.scale;
  facts.bank = sheet.bank;
  korvadsp::SheetRead again;
  std::string error;
  FUZZ_CHECK(korvadsp::ReadSheetJson(korvadsp::MakeSheetJson(layout, facts), again, error));
  FUZZ_CHECK(again.frames.size() == sheet.frames.size() && again.scale == sheet.scale &&
             again.image == sheet.image && again.names_bank && again.bank == sheet.bank);
  for (std::size_t i = 0; i < again.frames.size(); ++i) {
    const korvadsp::SheetFrame& a = again.frames[i];
    const korvadsp::SheetFrame& b = sheet.frames[i];
    FUZZ_CHECK(a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width &&
               a.height == b.height);
  }

  // Drawn and cut again, where the frames fit a small sheet.
  if (layout.width > kSmallSheetSide || layout.height > kSmallSheetSide) return;
  korvadsp::IndexedPicture canvas;
  canvas.width = static_cast<int>(layout.width);
  canvas.height = static_cast<int>(layout.height);
  canvas.indices.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 0);
  for (const korvadsp::SheetFrame& frame : sheet.frames) {
    korvadsp::IndexedPicture picture;
    const bool whole = frame.width % sheet.scale == 0 && frame.height % sheet.scale == 0;
    korvadsp::IndexedPicture cut;
    if (!whole) {
      FUZZ_CHECK(!korvadsp::CutFrame(canvas, frame, sheet.scale, cut, error));
      continue;
    }
    picture.width = static_cast<int>(frame.width / sheet.scale);
    picture.height = static_cast<int>(frame.height / sheet.scale);
    for (int i = 0; i < picture.width * picture.height; ++i)
      picture.indices.push_back(static_cast<std::uint8_t>((i * 7 + frame.x) & 0x0F));
    korvadsp::DrawFrame(picture, frame, sheet.scale, canvas);
    FUZZ_CHECK(korvadsp::CutFrame(canvas, frame, sheet.scale, cut, error));
    FUZZ_CHECK(cut.width == picture.width && cut.height == picture.height &&
               cut.indices == picture.indices);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonValue value;
  std::string error;
  if (korvadsp::ParseJson(text, value, error)) {
    CheckStringsComeBack(value);
  } else {
    FUZZ_CHECK(error.compare(0, 5, "line ") == 0);
  }
  korvadsp::SheetRead sheet;
  if (korvadsp::ReadSheetJson(text, sheet, error)) CheckSheet(sheet);
  return 0;
}
