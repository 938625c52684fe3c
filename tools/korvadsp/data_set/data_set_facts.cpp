#include "tools/korvadsp/data_set/data_set_facts.h"

#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {
namespace {

FileState ExamineFile(const std::string& path) {
  FileState state;
  state.path = path;
  state.access = ExamineAccess(path);
  state.opens = state.access == FileAccess::kOpens;
  state.bytes = state.access == FileAccess::kMissing || state.access == FileAccess::kFolder ||
                        state.access == FileAccess::kNotAFile
                    ? -1
                    : FileSize(path);
  return state;
}

std::string Companion(const std::string& root, const std::string& folder, const std::string& name) {
  std::string at = root;
  if (!folder.empty()) at = Join(at, FindNameIgnoringCase(at, folder));
  return Join(at, FindNameIgnoringCase(at, name));
}

}  // namespace

std::int64_t PaletteBytesNeeded(Bank bank) {
  return static_cast<std::int64_t>(PaletteBytesForBank(bank == Bank::k1P ? 0 : 1));
}

namespace {}  // namespace

DataSetFacts ExamineDataSet(const std::string& dsp_path) {
  DataSetFacts facts = ExamineDataRoot(DataRootOf(dsp_path));
  facts.dsp = ExamineFile(dsp_path);
  facts.dsp_name = FileNameOf(dsp_path);
  return facts;
}

DataSetFacts ExamineDataRoot(const std::string& root) {
  DataSetFacts facts;
  facts.data_root = root;
  facts.palette = ExamineFile(Companion(root, "Object", "CHAR.PAL"));
  facts.root_list = ExamineFile(Companion(root, "", "DSP.LST"));
  facts.etc_list = ExamineFile(Companion(root, "ETC", "DSP.LST"));
  if (facts.root_list.opens) {
    facts.list_place = ListPlace::kRoot;
  } else if (facts.etc_list.opens) {
    facts.list_place = ListPlace::kEtc;
  }
  return facts;
}

const char* ListName(ListPlace place) {
  switch (place) {
    case ListPlace::kRoot:
      return "DSP.LST";
    case ListPlace::kEtc:
      return "ETC/DSP.LST";
    case ListPlace::kNone:
      break;
  }
  return "DSP.LST";
}

const char* BankName(Bank bank) { return bank == Bank::k1P ? "1P" : "2P"; }
const char* BankSuffix(Bank bank) { return bank == Bank::k1P ? "1p" : "2p"; }

std::string DescribeFileAccess(const FileState& state) {
  switch (state.access) {
    case FileAccess::kOpens:
      return "opens";
    case FileAccess::kMissing:
      break;
    case FileAccess::kFolder:
      return "is a folder";
    case FileAccess::kNotAFile:
      return "is not a regular file (a FIFO or a device)";
    case FileAccess::kNotReadable:
      return "not readable (permission denied)";
    case FileAccess::kHeld:
      return "held open by another program";
  }
  return "missing";
}

std::string WhyNotOpen(const std::string& name, const FileState& state) {
  return name + " " + DescribeFileAccess(state);
}

std::string WhyNoList(const DataSetFacts& facts) {
  if (facts.root_list.access != FileAccess::kMissing) {
    return WhyNotOpen("DSP.LST", facts.root_list);
  }
  if (facts.etc_list.access != FileAccess::kMissing) {
    return WhyNotOpen("ETC/DSP.LST", facts.etc_list);
  }
  return "DSP.LST missing (neither in the data root " + facts.data_root + " nor in its ETC folder)";
}

std::string WhyNotTaken(const DataSetFacts& facts) {
  // A file of another name may be a DSP file (the list key has no
  // extension): one that no data set takes is said to be named otherwise
  // first, not blamed on a data set it never was part of.
  const std::string named = facts.dsp_name.empty() || HasDspExtension(facts.dsp_name)
                                ? ""
                                : "its name does not end in .DSP, and ";
  if (!facts.palette.opens) {
    return named + WhyNotOpen("CHAR.PAL", facts.palette) + " (Object/CHAR.PAL in the data root " +
           facts.data_root + ")";
  }
  if (facts.list_place == ListPlace::kNone) return named + WhyNoList(facts);
  return named + "not listed in " + ListName(facts.list_place);
}

std::string DescribeResult(int result, const std::string& dsp_path, const Bank* bank) {
  const DataSetFacts facts = ExamineDataSet(dsp_path);
  switch (result) {
    case kStopped:
      return "stopped";
    case kUnknownFormat:
      return "format not recognised";
    case kMemoryError:
      return "out of memory";
    case kNotImplemented:
      return "not implemented by the plug-in";
    case kBrokenData:
      return std::string("not listed in ") + ListName(facts.list_place) +
             ": no line begins with \"" + Upper(BaseNameOf(FileNameOf(dsp_path))) +
             ",\", or its width or height in cells is not above 0";
    case kFileReadError:
      if (!facts.palette.opens) return WhyNotOpen("CHAR.PAL", facts.palette);
      if (facts.list_place == ListPlace::kNone) return WhyNoList(facts);
      if (bank != nullptr && facts.palette.bytes < PaletteBytesNeeded(*bank)) {
        return "CHAR.PAL too short for the " + std::string(BankName(*bank)) + " bank (" +
               std::to_string(facts.palette.bytes) + " bytes)";
      }
      if (!facts.dsp.opens) return WhyNotOpen("the DSP file", facts.dsp);
      return "a file could not be opened or read";
    default:
      break;
  }
  return "unexpected result";
}

}  // namespace korvadsp
