// Runs every case of case_table.h through whichever host it is linked with
// (native_host.cpp or wine_host.cpp): one parameterised test per case, named
// after it. Each step's failures name the call and its input.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cases/case_host.h"
#include "tests/cases/case_table.h"

namespace cases {
// A failing case is named, not dumped.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
}  // namespace cases

namespace {

using case_host::HandleState;
using cases::Case;
using cases::Export;
using cases::Step;

// Handed over at this full size whatever buflen a step passes, so a write beyond buflen but inside
// these 300 bytes still shows.
constexpr std::size_t kPluginInfoBuffer = 300;
// 40 bytes of header and 64 of colour table make 104; the last 4 bytes are expected to be zero.
constexpr std::size_t kHeaderBlockBytes = 108;
// 16 colours of 4 bytes each.
constexpr std::size_t kColourTableBytes = 64;

std::string HexDump(const std::string& bytes) {
  std::string text;
  // Two hex digits, a space and the terminating null fill this exactly.
  char digits[4];
  // Reading through unsigned char keeps a byte such as 0xFF from being sign-extended, which would
  // print FFFFFFFF cut to fit the buffer.
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  return text;
}

// Brings a block's bytes to the same text form as a case's strings, so the two can be compared
// directly.
std::string HexDump(const std::vector<unsigned char>& bytes) {
  return HexDump(std::string(bytes.begin(), bytes.end()));
}

std::string Describe(const Step& step) {
  std::string text;
  switch (step.call) {
    case Export::kGetPluginInfo:
      text = "GetPluginInfo(" + std::to_string(step.infono) + ", " +
             (step.null_buffer ? "null" : "buf") + ", " + std::to_string(step.buflen) + ")";
      break;
    case Export::kIsSupported:
      text = "IsSupported(" + step.path + ", dw " + std::to_string(step.dw) + ")";
      break;
    case Export::kGetPictureInfo:
    case Export::kGetPicture:
      text = std::string(step.call == Export::kGetPicture ? "GetPicture(" : "GetPictureInfo(") +
             step.path + ", len " + std::to_string(step.len) + ", flag " +
             std::to_string(step.flag) + ")";
      break;
    case Export::kGetPreview:
      text = "GetPreview(nulls)";
      break;
  }
  // With both keys held the text ends in "holding 12".
  if (step.hold_one || step.hold_two) {
    text += std::string(" holding ") + (step.hold_one ? "1" : "") + (step.hold_two ? "2" : "");
  }
  if (!step.held_open.empty()) text += ", " + step.held_open + " held open elsewhere";
  if (step.with_callback) text += ", stop at call " + std::to_string(step.stop_at_call);
  return text;
}

// Overwrites in place, lowest byte first: 40 over 4 bytes becomes 28 00 00 00. The string must
// already reach at + count, since nothing here grows it.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The header block of a 16-colour bottom-up picture.
std::string ExpectedHeaderBlock(const Step& step) {
  // Starting from zeros means each header field not set below is expected to be zero.
  std::string header(kHeaderBlockBytes, '\0');
  PutLittleEndian(header, 0, 40, 4);  // biSize
  PutLittleEndian(header, 4, static_cast<std::uint32_t>(step.width), 4);
  PutLittleEndian(header, 8, static_cast<std::uint32_t>(step.height), 4);
  PutLittleEndian(header, 12, 1, 2);  // biPlanes
  PutLittleEndian(header, 14, 4, 2);  // biBitCount
  // Two pixels share a byte, so 640 by 400 gives 320 * 400 = 128000. No row padding is added,
  // which suits widths that are multiples of 8.
  PutLittleEndian(header, 20, static_cast<std::uint32_t>(step.width / 2 * step.height), 4);
  // The block keeps its 108 bytes only if the step gives exactly 64 bytes of colours; RunPicture
  // asserts that before calling here.
  header.replace(40, kColourTableBytes, step.colours);
  return header;
}

void RunPluginInfo(const Step& step) {
  // Filled with a known byte so that whatever the call writes stands out.
  std::string buffer(kPluginInfoBuffer, static_cast<char>(case_host::kUntouchedByte));
  char* const buf = step.null_buffer ? nullptr : &buffer[0];
  const int got = case_host::CallGetPluginInfo(step.infono, buf, step.buflen);
  EXPECT_EQ(got, step.result);
  EXPECT_EQ(HexDump(buffer.substr(0, step.written.size())), HexDump(step.written));
  // The search starts just past the expected bytes: with 5 expected, offset 5 is the first that
  // must still hold the filler. When nothing is expected, the whole buffer must be intact.
  const std::size_t stray =
      buffer.find_first_not_of(static_cast<char>(case_host::kUntouchedByte), step.written.size());
  EXPECT_EQ(stray, std::string::npos) << "byte " << stray << " was written";
}

void RunPictureInfo(const Step& step, const std::string& path) {
  case_host::InfoRecord record;
  const int got = case_host::CallGetPictureInfo(path.c_str(), step.len, step.flag, record);
  EXPECT_EQ(got, step.result);
  // A failed call must leave the host's record alone, so its fields aren't compared.
  if (step.result != 0) {
    EXPECT_TRUE(record.untouched) << "the record was written";
    return;
  }
  EXPECT_FALSE(record.untouched);
  EXPECT_EQ(record.left, 0);
  EXPECT_EQ(record.top, 0);
  EXPECT_EQ(record.width, step.width);
  EXPECT_EQ(record.height, step.height);
  EXPECT_EQ(record.x_density, 0);
  EXPECT_EQ(record.y_density, 0);
  // Bits per pixel: 4 for 16 colours.
  EXPECT_EQ(record.colorDepth, 4);
  EXPECT_TRUE(record.hInfo_null);
}

// After 0 and 1 both blocks are the host's; after 5 neither handle holds a
// block; before the allocations the host's variables are left alone.
HandleState ExpectedHandles(int result) {
  if (result == 0 || result == 1) return HandleState::kLiveBlock;
  if (result == 5) return HandleState::kNull;
  return HandleState::kUntouched;
}

void RunPicture(const Step& step, const std::string& path) {
  case_host::PictureCall call;
  // Borrowed, not copied here: the caller's path has to outlive the call.
  call.buf = path.c_str();
  call.len = step.len;
  call.flag = step.flag;
  call.with_callback = step.with_callback;
  call.stop_at_call = step.stop_at_call;
  call.lData = cases::kHostData;
  const case_host::PictureOutcome got = case_host::CallGetPicture(call);
  EXPECT_EQ(got.result, step.result);

  if (step.with_callback) {
    std::vector<cases::Progress> calls;
    for (const auto& progress : got.progress) {
      calls.emplace_back(progress.nNum, progress.nDenom);
      // The call was appended just above, so size() - 1 is its index, counted from 0.
      EXPECT_EQ(progress.lData, cases::kHostData) << "at progress call " << calls.size() - 1;
    }
    EXPECT_EQ(calls, step.progress);
  }

  const HandleState expected = ExpectedHandles(step.result);
  EXPECT_EQ(got.header.state, expected) << "header block handle";
  EXPECT_EQ(got.pixels.state, expected) << "pixel block handle";
  if (expected != HandleState::kLiveBlock) return;
  // Stops before ExpectedHeaderBlock can build a block of the wrong length from these colours.
  ASSERT_EQ(step.colours.size(), kColourTableBytes) << "the case gives no colour table";

  EXPECT_TRUE(got.header.unlocked) << "header block left locked";
  EXPECT_TRUE(got.pixels.unlocked) << "pixel block left locked";
  EXPECT_EQ(HexDump(got.header.bytes), HexDump(ExpectedHeaderBlock(step))) << "header block";
  const std::size_t pixel_bytes = static_cast<std::size_t>(step.width / 2 * step.height);
  EXPECT_EQ(got.pixels.bytes.size(), pixel_bytes) << "pixel block size";
  // A step can leave the pixel values unchecked; the block's size is compared either way.
  if (step.check_pixels) {
    EXPECT_EQ(HexDump(got.pixels.bytes), HexDump(step.pixels)) << "pixel block";
  }
}

// The held file and keys are set up before the call and let go before the closing checks, so
// nothing carries over to the next step.
void RunStep(const Case& c, const Step& step) {
  if (!step.held_open.empty()) {
    // A failure here leaves only this function; the test body then sees the fatal failure and ends
    // the case.
    ASSERT_TRUE(case_host::HoldFileOpen(step.held_open)) << step.held_open;
  }
  case_host::HoldKeys(step.hold_one, step.hold_two);
  const std::string path = case_host::HostPath(step.path);
  switch (step.call) {
    case Export::kGetPluginInfo:
      RunPluginInfo(step);
      break;
    case Export::kIsSupported:
      EXPECT_EQ(case_host::CallIsSupported(path.c_str(), step.dw), step.result);
      break;
    case Export::kGetPictureInfo:
      RunPictureInfo(step, path);
      break;
    case Export::kGetPicture:
      RunPicture(step, path);
      break;
    case Export::kGetPreview:
      EXPECT_EQ(case_host::CallGetPreview(), step.result);
      break;
  }
  case_host::HoldKeys(false, false);
  case_host::ReleaseHeldFile();

  // Taking the messages also clears them, so each step counts only its own.
  const auto messages = case_host::TakeShownMessages();
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(step.messages)) << "message boxes shown";
  for (const auto& message : messages) {
    EXPECT_EQ(HexDump(message.text), HexDump(cases::kMemoryInputText));
    EXPECT_EQ(HexDump(message.caption), HexDump(cases::kMemoryInputCaption));
  }
  // Every file the call opened is closed again before it returns.
  for (const auto& file : c.files) {
    // The hold is exclusive, so it fails while another open still has the file locked. All the
    // case's files are tried, not just the one this step names.
    EXPECT_TRUE(case_host::HoldFileOpen(file.path)) << file.path << " left open";
    case_host::ReleaseHeldFile();
  }
}

// Each case gets its own data set, and TearDown discards it even when a step ends the test early.
class CaseTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { case_host::BeginDataSet(); }
  void TearDown() override { case_host::EndDataSet(); }
};

TEST_P(CaseTest, BehavesAsListed) {
  const Case& c = GetParam();
  // Written once, before the first step: the steps run in order over the same files.
  for (const auto& file : c.files) case_host::WriteDataFile(file.path, file.bytes);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + Describe(c.steps[i]));
    RunStep(c, c.steps[i]);
    // An ASSERT returns only from the helper it is in, so the loop has to stop itself. Failed
    // EXPECTs let the remaining steps run.
    if (HasFatalFailure()) return;
  }
}

// GoogleTest needs these names to be unique, non-empty and made of letters, digits and
// underscores, which binds the names in the case table.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest, ::testing::ValuesIn(cases::AllCases()), CaseName);

}  // namespace
