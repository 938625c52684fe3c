// What the data set around a DSP file holds, only to put a failure into
// words: whether a picture is made is the plug-in's decision alone.
#pragma once

#include <cstdint>
#include <string>

#include "picture/dsp_file.h"  // kCellPixels, kCellBytes
#include "picture/palette.h"   // kBankBytes
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {

enum class ListPlace { kNone, kRoot, kEtc };

struct FileState {
  std::string path;         // where it is, or would be
  std::int64_t bytes = -1;  // -1: missing, or not a regular file
  FileAccess access = FileAccess::kMissing;
  bool opens = false;  // as the plug-in opens it: shared with nobody, only a disk file
};

struct DataSetFacts {
  FileState palette;
  FileState root_list;
  FileState etc_list;
  ListPlace list_place = ListPlace::kNone;  // the list the plug-in reads: the first that opens
  FileState dsp;
  std::string dsp_name;   // the DSP file's own name, as given (ExamineDataSet)
  std::string data_root;  // as shown: the folder above the DSP file's
};

DataSetFacts ExamineDataSet(const std::string& dsp_path);
// The same for a data root; `dsp` stays missing.
DataSetFacts ExamineDataRoot(const std::string& root);

// The bytes of CHAR.PAL that the plug-in needs for the bank.
std::int64_t PaletteBytesNeeded(Bank bank);

const char* ListName(ListPlace place);
const char* BankName(Bank bank);    // "1P", "2P"
const char* BankSuffix(Bank bank);  // "1p", "2p"

// How a file's open went, in words: it opens, or why not (missing, a folder,
// not a regular file, not readable, held open by another program);
// WhyNotOpen puts the file's name (a name, or TrLater'd words) with it.
// Each is a Reason: English for --json, the user's form to be shown.
Reason DescribeFileAccess(const FileState& state);
Reason WhyNotOpen(const Reason& name, const FileState& state);
Reason WhyNoList(const DataSetFacts& facts);
// Why IsSupported said no.
Reason WhyNotTaken(const DataSetFacts& facts);
// CHAR.PAL of `bytes` holds no `bank`.
Reason PaletteTooShort(Bank bank, std::int64_t bytes);
// In words, what a result code of GetPictureInfo or GetPicture means here;
// `bank` is null for GetPictureInfo.
Reason DescribeResult(int result, const std::string& dsp_path, const Bank* bank);

}  // namespace korvadsp
