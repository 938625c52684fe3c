// What the lookup tests share: a data set in a temporary folder laid out as
// the plug-in expects it, the exports called as a host calls them, and a
// PictureInfo record inside guard bytes that shows every byte written.
//
//   <root>/Object/CHAR.PAL   palette file
//   <root>/DSP.LST           pattern list, first place
//   <root>/ETC/DSP.LST       pattern list, second place
//   <root>/DSP/<name>        the DSP files (their folder's parent is the root)
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/line_reader.h"
#include "platform/posix/stand_in_controls.h"
#include "plugin/susie.h"
#include "tests/support/temp_data_set.h"

constexpr const char* kPaletteFile = "Object/CHAR.PAL";
constexpr const char* kRootList = "DSP.LST";
constexpr const char* kEtcList = "ETC/DSP.LST";
constexpr const char* kDspFolder = "DSP";

// 64 bytes: both banks of a palette file. The probe reads none of them.
std::string SomePalette();

// The bytes of a record: 26 on 32-bit Windows, 22 + pointer size natively.
constexpr std::size_t kRecordBytes = sizeof(PictureInfo);
static_assert(kRecordBytes == 22 + sizeof(void*), "PictureInfo is packed");

// The record's bytes as GetPictureInfo must write them on success.
std::array<unsigned char, kRecordBytes> ExpectedRecord(std::int32_t width_pixels,
                                                       std::int32_t height_pixels);

// A record with guard bytes before and after it, all bytes set to a pattern
// before the call, so that the test sees which bytes the plug-in wrote.
class GuardedRecord {
 public:
  static constexpr unsigned char kGuard = 0xA5;
  static constexpr std::size_t kMargin = 16;

  GuardedRecord() { area_.fill(kGuard); }
  PictureInfo* record() { return reinterpret_cast<PictureInfo*>(area_.data() + kMargin); }

  // Every byte of the area still holds the guard pattern.
  bool Untouched() const;
  // The record holds `expected` and the margins hold the guard pattern.
  bool Holds(const std::array<unsigned char, kRecordBytes>& expected) const;
  // The record's bytes, for failure messages.
  std::string Describe() const;

 private:
  std::array<unsigned char, kMargin + kRecordBytes + kMargin> area_;
};


// Bytes shown readably in failure messages: printable ASCII as is, the rest
// as \xNN.
std::string Printable(const std::string& bytes);
// "Shift-JIS", "1252" or "single-byte", for a test's name.
const char* CodePageName(platform::stand_in::CodePage code_page);

// The lines that `reader` gives, each joined from the pieces that
// ReadLinePiece gives, up to `most` of them; with a filter, those it lets
// through. `longest_piece` is the longest piece met.
std::vector<std::string> JoinedLines(LineReader& reader, std::size_t most,
                                     const LineStartFilter* filter = nullptr,
                                     std::size_t* longest_piece = nullptr);

// Every test starts from the stand-in as a fresh process has it.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIn(); }
};

// A table of cases over the stand-in; each case is named by its `label`.
template <typename Case>
class StandInCaseTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ResetStandIn(); }
};

struct NameByLabel {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.label;
  }
};

class LookupTest : public StandInTest {
 protected:
  void TearDown() override { EXPECT_EQ(platform::stand_in::OpenFileCount(), 0u); }

  // A palette file and a pattern list at the data root.
  void WriteDataSet(const std::string& root_list) const;

  // The Windows path of a file in the DSP folder, or of `relative` below the root.
  std::string DspFilePath(const std::string& name) const;
  std::string PathBelowRoot(const std::string& relative) const { return data_.WindowsPath(relative); }

  // The exports, called as a host calls them; each checks afterwards that no
  // file was left open.
  int CallIsSupported(const std::string& path, std::uintptr_t dw = 0) const;
  int CallGetPictureInfo(const std::string& path, PictureInfo* record, std::uint32_t flag = 0,
                         std::int32_t len = 0) const;

  TempDataSet data_;
};
