// What the data set around a DSP file holds, only to put a failure into
// words: whether a picture is made is the plug-in's decision alone.
#pragma once

#include <cstdint>
#include <string>

#include "tools/korvadsp/host.h"

namespace korvadsp {

constexpr int kCellPixels = 16;
constexpr std::int64_t kCellBytes = 128;
constexpr std::int64_t kBankBytes = 32;  // 16 entries of two bytes

enum class ListPlace { kNone, kRoot, kEtc };

struct FileState {
  std::int64_t bytes = -1;  // -1: missing
  bool opens = false;       // as the plug-in opens it: shared with nobody
};

struct DataSetFacts {
  FileState palette;
  FileState root_list;
  FileState etc_list;
  ListPlace list_place = ListPlace::kNone;  // the list the plug-in reads: the first that opens
  FileState dsp;
};

DataSetFacts ExamineDataSet(const std::string& dsp_path);

const char* ListName(ListPlace place);
const char* BankName(Bank bank);    // "1P", "2P"
const char* BankSuffix(Bank bank);  // "1p", "2p"

// Why a companion file did not open: nothing else is left once it exists.
std::string WhyNotOpen(const std::string& name, const FileState& state);
std::string WhyNoList(const DataSetFacts& facts);
// Why IsSupported said no.
std::string WhyNotTaken(const DataSetFacts& facts);
// In words, what a result code of GetPictureInfo or GetPicture means here;
// `bank` is null for GetPictureInfo.
std::string DescribeResult(int result, const std::string& dsp_path, const Bank* bank);

}  // namespace korvadsp
