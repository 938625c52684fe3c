// JSON, written and read: the documents of `info --json`, `convert --json`
// and a sprite sheet's frames (sprite_sheet.h), and the browser page's
// answers. Every JSON string the converter and the page write is quoted by
// QuoteForJson, the one place of its escaping; every document the converter
// writes goes through JsonWriter, and every one it reads through ParseJson.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvadsp {

// `text` as a JSON string: '"', '\' and the control characters escaped,
// every other byte as it stands (UTF-8 text stays UTF-8).
std::string QuoteForJson(const std::string& text);

// One JSON document, written piece by piece into a text that the caller
// takes as it grows (a long document goes out as it is made). A container
// is laid out over lines, each member on a line of its own two spaces deeper
// than the container, or on one line with ", " between its members. The
// document ends with a line feed. Calls out of order (a value without its
// key in an object, a close without an open) are the caller's mistake and
// are not checked.
class JsonWriter {
 public:
  enum class Layout { kLines, kOneLine };

  // The name of the next value, in an object.
  JsonWriter& Key(const std::string& key);
  JsonWriter& BeginObject(Layout layout = Layout::kOneLine);
  JsonWriter& EndObject();
  JsonWriter& BeginArray(Layout layout = Layout::kOneLine);
  JsonWriter& EndArray();
  JsonWriter& String(const std::string& utf8);
  JsonWriter& Integer(std::int64_t value);
  JsonWriter& Boolean(bool value);
  JsonWriter& Null();

  // What was written since the last Take.
  std::string Take();

 private:
  struct Level {
    Layout layout;
    bool empty;
  };
  void BeforeValue();
  void Close(char bracket);

  std::vector<Level> levels_;
  std::string text_;
  bool after_key_ = false;
};

// A document read back. Numbers keep their text; an object keeps its
// members in the order of the text, a name given twice twice.
struct JsonValue {
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a string's UTF-8 (escapes resolved), or a number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The first member of that name; null when this is no object or has none.
  const JsonValue* Find(const std::string& name) const;
  // A number without fraction or exponent that fits in 64 bits.
  bool IsInteger(std::int64_t& value) const;
};

// Containers may nest this deep; a deeper document is refused, not followed.
constexpr int kDeepestJson = 64;

// The whole of `text` as one JSON value (RFC 8259; a UTF-8 byte order mark
// before it is passed over). False, with `error` in words and where
// ("line 3, column 14: a ':' is missing after the name"), for any text that
// is not exactly one such value in UTF-8.
bool ParseJson(const std::string& text, JsonValue& value, std::string& error);

}  // namespace korvadsp
