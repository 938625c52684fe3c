/*
 * Writes JSON into a growing text and parses JSON text into a tree of JsonValue. The writer keeps
 * a stack of open containers; a key, value or opening bracket first goes through BeforeValue,
 * which sets the separator and indent that the innermost container needs. The reader is a
 * recursive descent: ReadValue picks a method by the next character, objects and arrays call it
 * again, and all of them share the position at_. The first failure records its place and wording
 * and ends the parse.
 */
#include "tools/korvadsp/commands/json_text.h"

#include <cstdio>
#include <cstdlib>

namespace korvadsp {

std::string QuoteForJson(const std::string& text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

// --- Writing ----------------------------------------------------------------------

void JsonWriter::BeforeValue() {
  // The separator went in before the key, so the value after it needs none.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // A first member needs a line feed and no comma. The indent is two spaces per open container, so
  // a member inside two of them starts after four.
  if (level.layout == Layout::kLines) {
    text_ += level.empty ? "\n" : ",\n";
    text_.append(2 * levels_.size(), ' ');
  } else if (!level.empty) {
    text_ += ", ";
  }
  level.empty = false;
}

JsonWriter& JsonWriter::Key(const std::string& key) {
  BeforeValue();
  text_ += QuoteForJson(key) + ": ";
  // Set only after BeforeValue, which would otherwise take the key for a value and leave out its
  // separator.
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginObject(Layout layout) {
  BeforeValue();
  text_ += '{';
  levels_.push_back({layout, true});
  return *this;
}

JsonWriter& JsonWriter::BeginArray(Layout layout) {
  BeforeValue();
  text_ += '[';
  levels_.push_back({layout, true});
  return *this;
}

// Needs an open container. The level is popped before the indent is made, so the bracket lines up
// with the line that opened it; closing the outermost container adds the final line feed.
void JsonWriter::Close(char bracket) {
  const Level level = levels_.back();
  levels_.pop_back();
  if (level.layout == Layout::kLines) {
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
  }
  text_ += bracket;
  if (levels_.empty()) text_ += '\n';
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& utf8) {
  BeforeValue();
  text_ += QuoteForJson(utf8);
  return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Boolean(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

// Swapping leaves the text empty but keeps levels_ and after_key_, so writing goes on in the
// middle of a container as if nothing had been taken.
std::string JsonWriter::Take() {
  std::string taken;
  taken.swap(text_);
  return taken;
}

// --- Reading ----------------------------------------------------------------------

const JsonValue* JsonValue::Find(const std::string& name) const {
  if (kind != Kind::kObject) return nullptr;
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

bool JsonValue::IsInteger(std::int64_t& value) const {
  // Goes by how the number is written: 1.0 and 1e3 are refused though they are whole. On false,
  // value is left as it was.
  if (kind != Kind::kNumber || text.find_first_of(".eE") != std::string::npos) return false;
  const bool negative = text[0] == '-';
  // The limit holds for the magnitude of either sign, so the negation below cannot overflow.
  constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFFu;
  std::uint64_t magnitude = 0;
  for (std::size_t at = negative ? 1 : 0; at < text.size(); ++at) {
    const unsigned digit = static_cast<unsigned>(text[at] - '0');
    // Tested before the multiplication, which could pass the limit: after 922337203685477580 a 7
    // still fits, while for an 8 the right side is 922337203685477579 and the number is refused.
    if (magnitude > (kLargest - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

namespace {

// The methods advance at_ past what they accept, and a false from Fail goes straight up to
// ReadDocument. The text is held by reference, so it must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  bool ReadDocument(JsonValue& value, std::string& error) {
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    SkipSpace();
    if (!ReadValue(value, 0)) {
      error = error_;
      return false;
    }
    SkipSpace();
    if (at_ != text_.size()) {
      Fail("more follows the document");
      error = error_;
      return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    error_ = "line " + std::to_string(line) + ", column " + std::to_string(at_ - line_start + 1) +
             ": " + what;
    return false;
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  // The zero at the end matches no character the grammar looks for, so most comparisons need no
  // end test of their own.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }

  bool ReadWord(const char* word, JsonValue& value, JsonValue::Kind kind, bool boolean) {
    const std::string expected = word;
    if (text_.compare(at_, expected.size(), expected) != 0) return Fail("not a JSON value");
    at_ += expected.size();
    value.kind = kind;
    value.boolean = boolean;
    return true;
  }

  // Expects white space to be skipped already, and depth to be the number of containers around the
  // value.
  bool ReadValue(JsonValue& value, int depth) {
    if (AtEnd()) return Fail("the document ends where a value should be");
    switch (Peek()) {
      case '{':
        return ReadObject(value, depth + 1);
      case '[':
        return ReadArray(value, depth + 1);
      case '"':
        value.kind = JsonValue::Kind::kString;
        return ReadString(value.text);
      case 't':
        return ReadWord("true", value, JsonValue::Kind::kBoolean, true);
      case 'f':
        return ReadWord("false", value, JsonValue::Kind::kBoolean, false);
      case 'n':
        return ReadWord("null", value, JsonValue::Kind::kNull, false);
      default:
        return ReadNumber(value);
    }
  }

  bool ReadObject(JsonValue& value, int depth) {
    // Bounds the recursion: the outermost container comes with depth 1, so 64 levels are read and
    // the 65th is refused.
    if (depth > kDeepestJson) return Fail("nested deeper than " + std::to_string(kDeepestJson));
    value.kind = JsonValue::Kind::kObject;
    ++at_;  // '{'
    SkipSpace();
    // The empty object is settled here, because the loop demands a member after a comma and so
    // refuses a trailing one.
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (Peek() != '"') return Fail("a member's name in double quotes is missing");
      std::string name;
      if (!ReadString(name)) return false;
      SkipSpace();
      if (Peek() != ':') return Fail("a ':' is missing after the name");
      ++at_;
      SkipSpace();
      // Added first and filled in place. The reference stays good while the value is read, as
      // deeper reads add only to that value's own containers.
      value.members.emplace_back(std::move(name), JsonValue());
      if (!ReadValue(value.members.back().second, depth)) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      return Fail("a ',' or '}' is missing after a member");
    }
  }

  bool ReadArray(JsonValue& value, int depth) {
    if (depth > kDeepestJson) return Fail("nested deeper than " + std::to_string(kDeepestJson));
    value.kind = JsonValue::Kind::kArray;
    ++at_;  // '['
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      value.items.emplace_back();
      if (!ReadValue(value.items.back(), depth)) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      return Fail("a ',' or ']' is missing after an item");
    }
  }

  bool ReadHexDigits(unsigned& code) {
    code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const char ch = Peek();
      unsigned digit;
      if (ch >= '0' && ch <= '9') {
        digit = static_cast<unsigned>(ch - '0');
      } else if (ch >= 'a' && ch <= 'f') {
        digit = static_cast<unsigned>(ch - 'a' + 10);
      } else if (ch >= 'A' && ch <= 'F') {
        digit = static_cast<unsigned>(ch - 'A' + 10);
      } else {
        return Fail("\\u takes four hexadecimal digits");
      }
      code = code * 16 + digit;
    }
    return true;
  }

  // Takes code points whose surrogate pairs are joined already. Each following byte carries six
  // bits: 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // The bytes of one UTF-8 character at at_, checked as RFC 3629 has them
  // (no overlong form, no surrogate, nothing past U+10FFFF); 0 when they are
  // not one.
  std::size_t Utf8CharacterLength() const {
    // The zero past the end is outside the ranges that follows accepts, so a character cut off
    // there is refused.
    const auto byte = [&](std::size_t offset) {
      return at_ + offset < text_.size() ? static_cast<unsigned char>(text_[at_ + offset]) : 0u;
    };
    const unsigned first = byte(0);
    const auto follows = [&](std::size_t offset, unsigned low = 0x80, unsigned high = 0xBF) {
      return byte(offset) >= low && byte(offset) <= high;
    };
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return follows(1) ? 2 : 0;
    // The narrowed second byte carries the checks: from A0 after E0 and from 90 after F0 against
    // overlong forms, up to 9F after ED against surrogates, up to 8F after F4 for the upper limit.
    if (first == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
    if (first == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
    if (first >= 0xE1 && first <= 0xEF) return follows(1) && follows(2) ? 3 : 0;
    if (first == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (first >= 0xF1 && first <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
    if (first == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
    return 0;
  }

  bool ReadString(std::string& out) {
    ++at_;  // '"'
    for (;;) {
      if (AtEnd()) return Fail("a string has no closing '\"'");
      const auto byte = static_cast<unsigned char>(Peek());
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte < 0x20) return Fail("a control character stands unescaped in a string");
      if (byte != '\\') {
        const std::size_t length = Utf8CharacterLength();
        if (length == 0) return Fail("a string holds bytes that are not UTF-8");
        out.append(text_, at_, length);
        at_ += length;
        continue;
      }
      ++at_;
      const char escape = Peek();
      ++at_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          if (!ReadHexDigits(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return Fail("a \\u escape is half a pair");
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (text_.compare(at_, 2, "\\u") != 0) return Fail("a \\u escape is half a pair");
            at_ += 2;
            if (!ReadHexDigits(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a \\u escape is half a pair");
            // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          // Steps back so that the error points at the character after the backslash.
          --at_;
          return Fail("not an escape of JSON");
      }
    }
  }

  bool ReadDigits() {
    const std::size_t start = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > start;
  }

  bool ReadNumber(JsonValue& value) {
    const std::size_t start = at_;
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: of 012 only the 0 is read, and the caller then fails on the 1.
    if (Peek() == '0') {
      ++at_;
    } else if (!ReadDigits()) {
      // Back to the sign, if there was one, so that the error marks the start of the value.
      at_ = start;
      return Fail("not a JSON value");
    }
    if (Peek() == '.') {
      ++at_;
      if (!ReadDigits()) return Fail("a number's fraction has no digits");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!ReadDigits()) return Fail("a number's exponent has no digits");
    }
    value.kind = JsonValue::Kind::kNumber;
    value.text = text_.substr(start, at_ - start);
    return true;
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
  // Clears what an earlier parse left, since the reader appends to strings and containers. After a
  // failure, value holds the parts read so far.
  value = JsonValue();
  return JsonReader(text).ReadDocument(value, error);
}

}  // namespace korvadsp
