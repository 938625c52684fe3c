// JSON as the converter writes and reads it: the writer's two layouts and
// its escaping, and the reader on documents of other tools and on texts that
// are not JSON, each refused with where.
#include "tools/korvadsp/commands/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvadsp::JsonValue;
using korvadsp::JsonWriter;

// The writer is given no commas, blanks or indents and must supply them itself. A container begun
// with kLines puts each member on a line of its own, two spaces deeper per level; one begun
// without a layout stays on one line, also inside a kLines parent, as the two objects in "files"
// do.
TEST(JsonWriter, LaysOutLinesAndOneLineContainers) {
  JsonWriter json;
  json.BeginObject(JsonWriter::Layout::kLines);
  json.Key("format").String("x").Key("version").Integer(1);
  json.Key("files").BeginArray(JsonWriter::Layout::kLines);
  json.BeginObject().Key("n").Integer(-3).Key("ok").Boolean(true).Key("no").Null().EndObject();
  json.BeginObject().Key("size").BeginObject().Key("w").Integer(16).EndObject().EndObject();
  json.EndArray();
  // An empty kLines array still breaks the line between its brackets, while the empty one-line
  // object below closes up as {}.
  json.Key("empty").BeginArray(JsonWriter::Layout::kLines).EndArray();
  json.Key("none").BeginObject().EndObject();
  json.EndObject();
  EXPECT_EQ(json.Take(),
            "{\n"
            "  \"format\": \"x\",\n"
            "  \"version\": 1,\n"
            "  \"files\": [\n"
            "    {\"n\": -3, \"ok\": true, \"no\": null},\n"
            "    {\"size\": {\"w\": 16}}\n"
            "  ],\n"
            "  \"empty\": [\n"
            "  ],\n"
            "  \"none\": {}\n"
            "}\n");
  // Take hands the text over and leaves the writer empty, so a second call gives an empty string.
  EXPECT_EQ(json.Take(), "") << "taken once";
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharactersOnly) {
  JsonWriter json;
  json.BeginArray().String("a\"b\\c\n\x01\x1F\x7F \xE8\xA1\xA8/").EndArray();
  EXPECT_EQ(json.Take(), "[\"a\\\"b\\\\c\\u000a\\u0001\\u001f\x7F \xE8\xA1\xA8/\"]\n");
}

TEST(ParseJson, ReadsWhatJsonAllows) {
  JsonValue value;
  std::string error;
  // The document opens with a UTF-8 byte order mark and mixes blanks, CRLF and a tab between
  // tokens; the reader must skip them all.
  ASSERT_TRUE(korvadsp::ParseJson(
      "\xEF\xBB\xBF { \"frames\" : {\"DSP/A.DSP\": {\"frame\": {\"x\": 0, \"w\": 16}}},\r\n"
      "\t\"list\": [1, -2.5e+3, true, false, null, \"\\u8868\\ud83d\\ude00\\/\\n\"], "
      "\"a\": 1, \"a\": 2 }",
      value, error))
      << error;
  ASSERT_EQ(value.kind, JsonValue::Kind::kObject);
  // "DSP/A.DSP" is one member name: Find does not take the slash as a path.
  const JsonValue* frame = value.Find("frames")->Find("DSP/A.DSP")->Find("frame");
  ASSERT_NE(frame, nullptr);
  std::int64_t w = 0;
  ASSERT_TRUE(frame->Find("w")->IsInteger(w));
  EXPECT_EQ(w, 16);
  const JsonValue& list = *value.Find("list");
  // Fatal on a mismatch, because the checks below index items 0 to 5.
  ASSERT_EQ(list.items.size(), 6u);
  std::int64_t ignored = 0;
  EXPECT_TRUE(list.items[0].IsInteger(ignored));
  // A number keeps its spelling in text. IsInteger goes by that spelling: -2.5e+3 equals -2500 and
  // is still refused.
  EXPECT_EQ(list.items[1].text, "-2.5e+3");
  EXPECT_FALSE(list.items[1].IsInteger(ignored)) << "a fraction is no integer";
  EXPECT_TRUE(list.items[2].boolean);
  EXPECT_EQ(list.items[3].kind, JsonValue::Kind::kBoolean);
  EXPECT_EQ(list.items[4].kind, JsonValue::Kind::kNull);
  // 表 is E8 A1 A8; U+1F600 is F0 9F 98 80.
  EXPECT_EQ(list.items[5].text, "\xE8\xA1\xA8\xF0\x9F\x98\x80/\n");
  // A name given twice is kept twice; Find gives the first.
  EXPECT_EQ(value.members.size(), 4u);
  EXPECT_EQ(value.Find("a")->text, "1");
}

// A number out of range is still valid JSON: ParseJson succeeds for every row and only IsInteger
// says no. 9223372036854775807 is 2^63 - 1, the largest that fits, and one more is refused. 1e2 is
// refused for its exponent, though it equals 100.
TEST(ParseJson, IntegersBeyondSixtyFourBitsAreNoIntegers) {
  struct Case {
    const char* text;
    bool integer;
    std::int64_t value;
  };
  for (const Case& test : {Case{"9223372036854775807", true, 9223372036854775807},
                           Case{"-9223372036854775807", true, -9223372036854775807},
                           Case{"9223372036854775808", false, 0}, Case{"-0", true, 0},
                           Case{"1e2", false, 0}, Case{"100", true, 100}}) {
    JsonValue value;
    std::string error;
    ASSERT_TRUE(korvadsp::ParseJson(test.text, value, error)) << test.text << ": " << error;
    std::int64_t got = 0;
    EXPECT_EQ(value.IsInteger(got), test.integer) << test.text;
    // The number is compared only where IsInteger should succeed; what it leaves in got otherwise
    // is not tested.
    if (test.integer) {
      EXPECT_EQ(got, test.value) << test.text;
    }
  }
}

// Lines and columns count from 1, and the place is where reading could not go on. In {"a" 1} the
// blank is skipped and the 1 at column 6 stands where the colon should be; in [01] the 0 is a
// whole number, so the 1 at column 3 is the trouble.
TEST(ParseJson, RefusesWhatIsNotJsonAndSaysWhere) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The 65th opening bracket, at column 65, is the first one too deep.
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  for (const Case& test : std::vector<Case>{
           {"", "line 1, column 1: the document ends where a value should be"},
           {"{\"a\" 1}", "line 1, column 6: a ':' is missing after the name"},
           {"{\n  \"a\": 1,\n  b: 2}", "line 3, column 3: a member's name in double quotes"},
           {"[1 2]", "line 1, column 4: a ',' or ']' is missing after an item"},
           {"{\"a\": 1 \"b\": 2}", "line 1, column 9: a ',' or '}' is missing after a member"},
           {"[1,]", "line 1, column 4: not a JSON value"},
           {"{\"a\": 1,}", "line 1, column 9: a member's name in double quotes is missing"},
           {"[01]", "line 1, column 3: a ',' or ']' is missing"},
           {"[1.]", "line 1, column 4: a number's fraction has no digits"},
           {"[1e]", "line 1, column 4: a number's exponent has no digits"},
           {"[+1]", "line 1, column 2: not a JSON value"},
           {"[tru]", "line 1, column 2: not a JSON value"},
           {"\"abc", "line 1, column 5: a string has no closing '\"'"},
           {"\"a\tb\"", "line 1, column 3: a control character stands unescaped"},
           {"\"\\x\"", "line 1, column 3: not an escape of JSON"},
           {"\"\\u12g4\"", "line 1, column 6: \\u takes four hexadecimal digits"},
           {"\"\\ud83d\"", "line 1, column 8: a \\u escape is half a pair"},
           {"\"\\ude00\"", "a \\u escape is half a pair"},
           {"\"\xFF\"", "line 1, column 2: a string holds bytes that are not UTF-8"},
           {"\"\xC0\xAF\"", "a string holds bytes that are not UTF-8"},          // overlong "/"
           {"\"\xED\xA0\x80\"", "a string holds bytes that are not UTF-8"},      // a surrogate
           {"\"\xF4\x90\x80\x80\"", "a string holds bytes that are not UTF-8"},  // past U+10FFFF
           {"\"\xE8\xA1\"", "a string holds bytes that are not UTF-8"},          // cut short
           {"{} {}", "line 1, column 4: more follows the document"},
           {deep, "line 1, column 65: nested deeper than 64"},
       }) {
    JsonValue value;
    std::string error;
    EXPECT_FALSE(korvadsp::ParseJson(test.text, value, error)) << test.text;
    // A part of the message is enough, so a row may leave out the position or the end of the
    // wording.
    EXPECT_NE(error.find(test.error), std::string::npos)
        << "for " << test.text << ": \"" << error << "\", not \"" << test.error << "\"";
  }
  JsonValue value;
  std::string error;
  // The other side of the depth limit: exactly 64 levels must still be read.
  const std::string deep_enough = std::string(64, '[') + std::string(64, ']');
  EXPECT_TRUE(korvadsp::ParseJson(deep_enough, value, error)) << error;
}

}  // namespace
