// The lookup's fast paths against the plain character walk they replace: the
// code page's tables, the search of a line where the file holds it, and
// lines cut from large reads. The plain walk here asks the platform about
// every byte and every character, one call at a time; the fast paths must
// give the same answer for every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "plugin/line_reader.h"
#include "platform/platform.h"
#include "plugin/ansi_text.h"
#include "tests/lookup/lookup_fixture.h"
#include "tests/support/line_start.h"
#include "tests/support/plain_walk.h"

using namespace std::string_literals;
using platform::stand_in::CodePage;

namespace {

constexpr CodePage kCodePages[] = {CodePage::kSingleByte, CodePage::kShiftJis,
                                   CodePage::kWestern};

// --- The plain walk --------------------------------------------------------------

using plain_walk::PlainContains;
using plain_walk::PlainUpperCase;

// The line's text (up to its first NUL), upper-cased.
std::string PlainUpperCasedText(const std::string& line) {
  return PlainUpperCase(line.substr(0, line.find('\0')));
}

// --- Tables ------------------------------------------------------------------------

class CodePageTablesTest : public StandInTest {};

TEST_F(CodePageTablesTest, HoldThePlatformsAnswerForEveryByte) {
  for (const CodePage code_page : kCodePages) {
    platform::stand_in::SelectCodePage(code_page);
    const platform::CodePageTables& tables = platform::CurrentCodePageTables();
    for (unsigned byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(std::string(CodePageName(code_page)) + ", byte " + std::to_string(byte));
      const auto original = static_cast<unsigned char>(byte);
      EXPECT_EQ(tables.lead_byte[byte], platform::IsLeadByte(original));
      if (platform::IsLeadByte(original)) continue;
      unsigned char upper = original;
      if (!platform::UpperCaseCharacter(&upper, 1)) upper = original;
      EXPECT_EQ(tables.upper_case[byte], upper);
    }
  }
}

// The searches take a double-byte character's form to begin with a lead
// byte, as a character of the code page does: upper-casing moves no
// character boundary.
TEST_F(CodePageTablesTest, DoubleByteFormsAreDoubleByteCharacters) {
  platform::stand_in::SelectCodePage(CodePage::kShiftJis);
  int cased = 0;
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (!platform::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned second = 0; second < 256; ++second) {
      unsigned char character[2] = {static_cast<unsigned char>(lead),
                                    static_cast<unsigned char>(second)};
      if (!platform::UpperCaseCharacter(character, 2)) continue;
      EXPECT_TRUE(platform::IsLeadByte(character[0])) << "character " << lead << " " << second;
      cased += character[0] != lead || character[1] != second ? 1 : 0;
    }
  }
  // Full-width Latin, Greek and Cyrillic letters at the least.
  EXPECT_GE(cased, 26 + 24 + 33);
}

// --- Lines searched where they lie ---------------------------------------------

// Bytes that make the walk interesting: letters of both cases, the comma,
// NUL, Shift-JIS lead bytes, second bytes that look like letters or a
// backslash, half-width katakana, pairs the mapping refuses, and letters of
// 1252 from 0x80 (e with acute, y with diaeresis and their capitals).
const std::string kAlphabet =
    "aAbBfFoO,1 \0\x82\x81\x60\x61\x83\xBF\x9F\x84\x70\x80\x95\x5C\xCC\xE0\x20\x7F"
    "\xE9\xC9\xFF"s;

std::string RandomText(std::mt19937& random, std::size_t most) {
  std::uniform_int_distribution<std::size_t> length(0, most);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& byte : text) byte = kAlphabet[pick(random)];
  return text;
}

// A needle as the lookup makes one: an upper-cased text without NUL and a
// comma. Half of them are cut from the line itself, so that matches happen.
std::string RandomNeedle(std::mt19937& random, const std::string& line) {
  std::string source = RandomText(random, 4);
  if (!line.empty() && random() % 2 == 0) {
    const std::size_t from = random() % line.size();
    source = line.substr(from, 1 + random() % 5);
  }
  source.erase(std::remove(source.begin(), source.end(), '\0'), source.end());
  return PlainUpperCase(source) + ",";
}

struct LineCase {
  const char* label;
  std::string line;
  std::string needle;
};

// Cases the random ones might miss, each checked in both code pages.
const LineCase kLineCases[] = {
    {"PlainMatch", "xfoo,4,2", "FOO,"},
    {"MatchAtStart", "foo,4,2", "FOO,"},
    {"NeedleLongerThanLine", "fo", "FOO,"},
    {"NeedleRunsIntoNul", "fo\0o,"s, "FOO,"},
    {"MatchBeforeNul", "foo,\0x"s, "FOO,"},
    {"MatchAfterNul", "x\0foo,"s, "FOO,"},
    {"NeedleStartsAtSecondByte",
     "\x82\x60"
     "B,1,1",
     "`B,"},
    {"LoneLeadByteAtEnd", "foo\x95", "FOO\x95,"},
    {"LeadByteBeforeNul", "foo\x95\0,"s, "FOO\x95,"},
    {"RefusedPairStopsUpperCasing", "ab\x95 cd,", "AB\x95 cd,"},
    {"RefusedPairThenUpperNeedle", "ab\x95 cd,", "AB\x95 CD,"},
    {"FullWidthLetters", "\x82\x81\x82\x82,", "\x82\x60\x82\x61,"},
    {"TrailByteLikeLetter", "\x82\x61,", "\x82\x41,"},
    {"LoneComma", "a,b", ","},
    {"EmptyLine", "", ","},
};

class LineSearchTest : public StandInTest {
 protected:
  void ExpectSameAnswers(const std::string& line, const std::string& needle,
                         const std::string& label) {
    const std::string upper = PlainUpperCasedText(line);
    const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(needle);
    ansi_text::SearchScratch& scratch = scratch_;
    const std::string input = label + ": line " + Printable(line) + ", needle " + Printable(needle);
    EXPECT_EQ(line_start::UpperCasedLineBeginsWith(line, needle, scratch.forms),
              upper.compare(0, needle.size(), needle) == 0)
        << input;
    EXPECT_EQ(ansi_text::UpperCasedLineContains(line, search, scratch),
              PlainContains(upper, needle))
        << input;
    std::string text(ansi_text::TextOfLine(line));
    ansi_text::UpperCaseText(text, &scratch.forms);
    EXPECT_EQ(Printable(text), Printable(upper)) << input;
    // The same line among lines of kana, as a run of lines is searched.
    if (line.find('\n') == std::string::npos) {
      const std::string kana_line = "\x83\x5C" "01,2";
      const std::string run = kana_line + "\r\n" + line + "\r\n" + kana_line + "\n";
      const bool expected = PlainContains(PlainUpperCasedText(kana_line), needle) ||
                            PlainContains(upper, needle);
      EXPECT_EQ(ansi_text::UpperCasedLinesContain(run, search, scratch), expected)
          << input << ", among kana lines";
    }
    // The same line as a line longer than one read comes: a byte at a time,
    // and in two pieces, cut at every byte.
    {
      ansi_text::StreamedLineSearch streamed;
      bool found = false;
      for (std::size_t at = 0; at < line.size() && !found; ++at) {
        found = ansi_text::SearchLinePiece(streamed, std::string_view(line).substr(at, 1), search,
                                           scratch.forms);
      }
      found = found || ansi_text::FinishLineSearch(streamed, search);
      EXPECT_EQ(found, PlainContains(upper, needle)) << input << ", a byte at a time";
    }
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      ansi_text::StreamedLineSearch streamed;
      bool found = ansi_text::SearchLinePiece(streamed, std::string_view(line).substr(0, cut),
                                              search, scratch.forms);
      found = found || ansi_text::SearchLinePiece(streamed, std::string_view(line).substr(cut),
                                                  search, scratch.forms);
      found = found || ansi_text::FinishLineSearch(streamed, search);
      EXPECT_EQ(found, PlainContains(upper, needle)) << input << ", cut after byte " << cut;
      ansi_text::PrefixedLineReading reading(needle);
      ansi_text::ReadPrefixedLinePiece(reading, std::string_view(line).substr(0, cut),
                                       scratch.forms) &&
          ansi_text::ReadPrefixedLinePiece(reading, std::string_view(line).substr(cut),
                                           scratch.forms);
      std::int32_t first = 0;
      std::int32_t second = 0;
      EXPECT_EQ(ansi_text::FinishPrefixedLine(reading, first, second),
                upper.compare(0, needle.size(), needle) == 0)
          << input << ", cut after byte " << cut;
    }
  }

  // Forms met under one code page are kept while it lasts, from line to line.
  void SelectCodePage(CodePage code_page) {
    platform::stand_in::SelectCodePage(code_page);
    scratch_ = {};
    scratch_.line = "left over from another line";
  }

  ansi_text::SearchScratch scratch_;
};

TEST_F(LineSearchTest, ChosenLinesGiveThePlainWalksAnswers) {
  for (const CodePage code_page : kCodePages) {
    SelectCodePage(code_page);
    for (const LineCase& c : kLineCases) {
      ExpectSameAnswers(c.line, c.needle, std::string(c.label) + " in " + CodePageName(code_page));
    }
  }
}

TEST_F(LineSearchTest, RandomLinesGiveThePlainWalksAnswers) {
  std::mt19937 random(12);
  for (const CodePage code_page : kCodePages) {
    SelectCodePage(code_page);
    for (int i = 0; i < 20000; ++i) {
      const std::string line = RandomText(random, 12);
      const std::string needle = RandomNeedle(random, line);
      ExpectSameAnswers(line, needle, CodePageName(code_page));
      if (HasFailure()) return;
    }
  }
}

struct RunCase {
  const char* label;
  std::string run;
  std::string needle;
  bool contained;
};

// The line ends of a run, as a needle meets them.
const RunCase kRunCases[] = {
    {"CrOfCrLfIsNoText", "xa\r\nb\n", "A\r", false},
    {"LoneCrIsText", "a\r\rb\n", "A\r", true},
    {"CrBeforeCrLfIsText", "a\r\r\n", "A\r", true},
    {"CrEndingTheLastLineIsText", "x\nab\r", "B\r", true},
    {"CrLfEndingTheLastLine", "x\nab\r\n", "B\r", false},
    {"NoMatchAcrossLines", "fo\no,\n", "FOO,", false},
    {"NoMatchAcrossCrLf", "fo\r\no,", "FOO,", false},
    {"MatchInSecondLine", "bar,1\r\nxfoo,2\r\n", "FOO,", true},
    {"MatchInUnterminatedLastLine", "bar\nfoo,", "FOO,", true},
    {"NulEndsText", "x\0foo,\nbar\n"s, "FOO,", false},
    {"NulEndsOnlyItsLine", "x\0a\nfoo,\n"s, "FOO,", true},
};

// Runs of Shift-JIS lines, where the needle's bytes stand in some places
// that are no character boundary.
const RunCase kShiftJisRunCases[] = {
    {"NeedlesFirstByteIsASecondByte", "\x83\x5C" "1,1\n\x83T,1\n", "T,", false},
    {"NeedleAfterLeadValuedSecondBytes", "\x83\x81\x83\x81T,\n", "T,", true},
    {"NeedleInsideACharacterAfterThreeLeadBytes", "\x83\x81\x83T,\n", "T,", false},
    {"BytesInOneLineNeedleInTheNext", "\x83T,\nxT,\n", "T,", true},
    {"LowerNeedleAfterARefusedPair", "\x81\x20t,\n", "T,", false},
    {"NeedleAfterARefusedPair", "\x81\x20T,\n", "T,", true},
    {"NulEndsTheTextAfterSo", "\x83\x5C\0T,\nx\n"s, "T,", false},
    {"LoneLeadByteBeforeCrLf", "\x83\r\nT,\r\n", "T,", true},
    {"LeadByteAndCrOfALoneCr", "\x83\rT,\n", "T,", true},
};

TEST_F(LineSearchTest, ChosenRunsOfShiftJisLinesGiveTheirAnswers) {
  platform::stand_in::SelectCodePage(CodePage::kShiftJis);
  ansi_text::SearchScratch scratch;
  for (const RunCase& c : kShiftJisRunCases) {
    const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(c.needle);
    EXPECT_EQ(ansi_text::UpperCasedLinesContain(c.run, search, scratch), c.contained) << c.label;
  }
}

TEST_F(LineSearchTest, ChosenRunsOfLinesGiveTheirAnswers) {
  ansi_text::SearchScratch scratch;
  for (const CodePage code_page : kCodePages) {
    platform::stand_in::SelectCodePage(code_page);
    scratch.forms = {};
    for (const RunCase& c : kRunCases) {
      const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(c.needle);
      EXPECT_EQ(ansi_text::UpperCasedLinesContain(c.run, search, scratch), c.contained)
          << c.label << " in " << CodePageName(code_page);
    }
  }
}

// Runs of lines as LineReader::ReadLines gives them: each line ends with LF or
// CR LF, the last perhaps with neither. Half of them hold plain bytes only,
// which are searched as one text.
TEST_F(LineSearchTest, RandomRunsOfLinesGiveThePlainWalksAnswers) {
  std::mt19937 random(5);
  const std::string plain_alphabet = "aAbBoO,1 \r";
  for (const CodePage code_page : kCodePages) {
    platform::stand_in::SelectCodePage(code_page);
    ansi_text::SearchScratch scratch;
    for (int i = 0; i < 20000; ++i) {
      const bool plain = i % 2 == 0;
      std::string run;
      std::vector<std::string> texts;
      const int lines = 1 + static_cast<int>(random() % 4);
      for (int j = 0; j < lines; ++j) {
        std::string line = RandomText(random, 10);
        if (plain) {
          for (char& byte : line) byte = plain_alphabet[random() % plain_alphabet.size()];
        }
        line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
        // LF, CR LF, or (only the last line) nothing: a CR right before the
        // LF is no part of the line's text.
        const unsigned end = random() % (j + 1 == lines ? 3 : 2);
        run += line + (end == 0 ? "\n" : end == 1 ? "\r\n" : "");
        if (end == 0 && !line.empty() && line.back() == '\r') line.pop_back();
        texts.push_back(line);
      }
      std::string needle_source = texts[random() % texts.size()];
      std::string needle = RandomNeedle(random, needle_source);
      if (i % 3 == 0 && needle.size() > 1) needle.pop_back();  // a needle may end in a CR
      bool expected = false;
      for (const std::string& text : texts) {
        expected = expected || PlainContains(PlainUpperCasedText(text), needle);
      }
      const ansi_text::NeedleSearch search = ansi_text::PrepareNeedleSearch(needle);
      ASSERT_EQ(ansi_text::UpperCasedLinesContain(run, search, scratch), expected)
          << CodePageName(code_page) << ": run " << Printable(run) << ", needle "
          << Printable(needle);
    }
  }
}

// --- Lines cut from large reads ----------------------------------------------------

// The lines of a list's content as the list's rules define them.
std::vector<std::string> PlainLines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t at = 0; at < content.size() && content[at] != '\x1A'; ++at) {
    open = true;
    if (content[at] == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else if (content[at] == '\r' && at + 1 < content.size() && content[at + 1] == '\n') {
      continue;
    } else {
      line.push_back(content[at]);
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

class LargeReadTest : public StandInTest {
 protected:
  void ExpectPlainLines(const std::string& content, const std::string& label) {
    data_.Write("LIST.TXT", content);
    platform::File file;
    ASSERT_TRUE(file.Open(data_.WindowsPath("LIST.TXT")));
    std::size_t longest_piece = 0;
    std::vector<std::string> lines;
    {
      LineReader reader(file);
      lines = JoinedLines(reader, content.size() + 1, nullptr, &longest_piece);
    }
    file.Close();
    const std::vector<std::string> expected = PlainLines(content);
    ASSERT_EQ(lines.size(), expected.size()) << label;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i], expected[i]) << label << ", line " << i;
    }
    ASSERT_LE(longest_piece, 64u * 1024) << label << ": a piece longer than one read";

    // Runs of whole lines, each ending with its line feed; the lines that
    // run across reads in pieces between them. Together the content's lines.
    ASSERT_TRUE(file.Open(data_.WindowsPath("LIST.TXT")));
    std::vector<std::string> mixed;
    LineReader reader(file);
    for (std::size_t rounds = 0; rounds <= content.size() + 1; ++rounds) {
      std::string_view run;
      if (reader.ReadLines(run)) {
        ASSERT_FALSE(run.empty()) << label;
        ASSERT_EQ(run.back(), '\n') << label << ": a run ends inside a line";
        for (const std::string& line : PlainLines(std::string(run))) mixed.push_back(line);
        continue;
      }
      const std::vector<std::string> one = JoinedLines(reader, 1);
      if (one.empty()) break;
      mixed.push_back(one[0]);
    }
    file.Close();
    ASSERT_EQ(mixed.size(), expected.size()) << label;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      ASSERT_EQ(Printable(mixed[i]), Printable(expected[i])) << label << ", line " << i;
    }

    // With a filter that rules out lines by their first two bytes: every
    // line it does not rule out comes, in order, and only lines of the list.
    LineStartFilter filter;
    filter.length = 2;
    for (unsigned byte = 0; byte < 256; ++byte) {
      filter.verdict[0][byte] = byte == 'B'    ? LineStartFilter::kGoOn
                                : byte == '\r' ? LineStartFilter::kHandOver
                                               : LineStartFilter::kRuleOut;
      filter.verdict[1][byte] = byte == 'A' || byte == '\n' ? LineStartFilter::kRuleOut
                                                            : LineStartFilter::kGoOn;
    }
    ASSERT_TRUE(file.Open(data_.WindowsPath("LIST.TXT")));
    LineReader filtered(file);
    lines = JoinedLines(filtered, content.size() + 1, &filter);
    file.Close();
    const std::vector<std::string> raw = RawLines(content);
    ASSERT_EQ(raw.size(), expected.size()) << label;
    // A line that is ruled out and given anyway is matched only when the
    // next kept line could not take its place.
    std::vector<bool> kept(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) kept[i] = !RuledOut(filter, raw[i]);
    std::size_t given = 0;
    std::size_t next_kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const bool matches = given < lines.size() && lines[given] == expected[i];
      if (kept[i]) {
        ASSERT_TRUE(matches) << label << ", line " << i << " not given: " << Printable(expected[i]);
        ++given;
        continue;
      }
      if (next_kept <= i) {
        next_kept = i + 1;
        while (next_kept < raw.size() && !kept[next_kept]) ++next_kept;
      }
      if (matches && (next_kept == raw.size() || expected[next_kept] != lines[given])) ++given;
    }
    ASSERT_EQ(given, lines.size()) << label << ": a line given that the list does not hold";
  }

  // Each line with its line end as the file holds it.
  static std::vector<std::string> RawLines(std::string content) {
    content = content.substr(0, content.find('\x1A'));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < content.size();) {
      const std::size_t line_feed = content.find('\n', at);
      const std::size_t end = line_feed == std::string::npos ? content.size() : line_feed + 1;
      lines.push_back(content.substr(at, end - at));
      at = end;
    }
    return lines;
  }

  static bool RuledOut(const LineStartFilter& filter, const std::string& raw) {
    for (std::size_t i = 0; i < filter.length && i < raw.size(); ++i) {
      const unsigned char verdict = filter.verdict[i][static_cast<unsigned char>(raw[i])];
      if (verdict != LineStartFilter::kGoOn) {
        return verdict == LineStartFilter::kRuleOut;
      }
    }
    return false;
  }

  TempDataSet data_;
};

TEST_F(LargeReadTest, LinesAcrossEveryReadEdgeAreWhole) {
  // Line ends, CR LF pairs and end marks on and around the edges of reads of
  // any power of two from 1 KiB to 256 KiB.
  for (std::size_t edge = 1024; edge <= 256 * 1024; edge *= 2) {
    for (std::size_t before = edge - 2; before <= edge + 1; ++before) {
      const std::string label = "edge " + std::to_string(edge) + ", " + std::to_string(before);
      const std::string filler(before, 'A');
      ExpectPlainLines(filler + "\r\nB\r\n", label + ", CR LF");
      ExpectPlainLines(filler + "\r" + "\r\nB", label + ", CR CR LF");
      ExpectPlainLines(filler + "\rB", label + ", lone CR");
      ExpectPlainLines(filler +
                           "\x1A"
                           "\nB\n",
                       label + ", end mark");
      ExpectPlainLines("X\n" + filler, label + ", last line without a line feed");
      ExpectPlainLines(filler + "\nB" + filler + "\r\nB", label + ", B after a long line");
    }
  }
}

// Reads that give fewer bytes than asked for cut lines, CR LF pairs and
// line starts anywhere.
TEST_F(LargeReadTest, ShortReadsGiveThePlainLines) {
  const std::string content = "FOO,4,2\r\nBAR,1,1\r\r\nB\r\n\nBB\rB\nA" + std::string(300, 'B') +
                              "\r\nBA\x1A"
                              "B\n";
  for (const std::size_t read_size : {1, 2, 3, 5, 7, 64}) {
    platform::stand_in::LimitReadSize(read_size);
    ExpectPlainLines(content, "reads of at most " + std::to_string(read_size) + " bytes");
  }
}

TEST_F(LargeReadTest, RandomListsGiveThePlainLines) {
  std::mt19937 random(7);
  const std::string bytes = "AB\r\n\r\n\x1A\0"s;  // the last two are rare
  for (int i = 0; i < 40; ++i) {
    std::string content(random() % 300000, 'A');
    for (char& byte : content) {
      // Mostly letters; line ends often, the end mark rarely.
      const unsigned roll = random() % 1000;
      byte = roll < 900 ? 'A' : roll < 999 ? bytes[random() % 6] : bytes[6 + random() % 2];
    }
    ExpectPlainLines(content, "random list " + std::to_string(i));
  }
}

}  // namespace
