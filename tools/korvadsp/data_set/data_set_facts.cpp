/*
 * Finds out which files of a data set can be opened and turns that into the words of a failure
 * message. ExamineDataRoot looks at CHAR.PAL and at both places of the pattern list and settles
 * which list counts; ExamineDataSet adds the DSP file itself. The functions that return a Reason
 * then go through these facts in a fixed order and name the first cause that fits. The facts are a
 * snapshot of the disk at the time of the call, so they can differ from what the plug-in met a
 * moment before.
 */
#include "tools/korvadsp/data_set/data_set_facts.h"

#include <mutex>

#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/hosts/plugin.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

FileState ExamineFile(const std::string& path) {
  FileState state;
  state.path = path;
  {
    // Opened as the plug-in opens it, so not while a call of the plug-in's
    // on another thread (convert -j) holds it: that would be told as held
    // open by another program.
    const std::lock_guard<std::mutex> turn(PluginTurns());
    state.access = ExamineAccess(path);
  }
  state.opens = state.access == FileAccess::kOpens;
  // The size is -1 where there is no regular file to measure. A file that is held or not readable
  // is still asked for its size, although it does not open.
  state.bytes = state.access == FileAccess::kMissing || state.access == FileAccess::kFolder ||
                        state.access == FileAccess::kNotAFile
                    ? -1
                    : FileSize(path);
  return state;
}

// An empty folder stands for the root itself. The folder is matched first and the name then inside
// the match, both without regard to letter case, so object/char.pal is found for Object and
// CHAR.PAL.
std::string Companion(const std::string& root, const std::string& folder, const std::string& name) {
  std::string at = root;
  if (!folder.empty()) at = Join(at, FindNameIgnoringCase(at, folder));
  return Join(at, FindNameIgnoringCase(at, name));
}

}  // namespace

std::int64_t PaletteBytesNeeded(Bank bank) {
  return static_cast<std::int64_t>(PaletteBytesForBank(bank == Bank::k1P ? 0 : 1));
}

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
  // The root's list wins whenever it opens; the one in ETC counts only when the root's does not,
  // whether that is missing or held. With neither, list_place keeps kNone, which WhyNotTaken and
  // DescribeResult test for.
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
    // With no list at all the root's name is given, so that a message still has a name to show.
    case ListPlace::kNone:
      break;
  }
  return "DSP.LST";
}

const char* BankName(Bank bank) { return bank == Bank::k1P ? "1P" : "2P"; }
const char* BankSuffix(Bank bank) { return bank == Bank::k1P ? "1p" : "2p"; }

namespace {

// How an open went, alone ("missing") and after a file's name ("%s missing"):
// each a whole phrase, since a language may not put the name first.
struct AccessWords {
  const char* alone;
  const char* after_name;
};

AccessWords WordsOfAccess(FileAccess access) {
  switch (access) {
    case FileAccess::kOpens:
      return {TrLater("opens"), TrLater("%s opens")};
    // Leaves the switch for the return at the end, which also catches a value outside the enum.
    case FileAccess::kMissing:
      break;
    case FileAccess::kFolder:
      return {TrLater("is a folder"), TrLater("%s is a folder")};
    case FileAccess::kNotAFile:
      return {TrLater("is not a regular file (a FIFO or a device)"),
              TrLater("%s is not a regular file (a FIFO or a device)")};
    case FileAccess::kNotReadable:
      return {TrLater("not readable (permission denied)"),
              TrLater("%s not readable (permission denied)")};
    case FileAccess::kHeld:
      return {TrLater("held open by another program"), TrLater("%s held open by another program")};
  }
  return {TrLater("missing"), TrLater("%s missing")};
}

}  // namespace

Reason DescribeFileAccess(const FileState& state) { return WordsOfAccess(state.access).alone; }

Reason WhyNotOpen(const Reason& name, const FileState& state) {
  return ReasonOf(WordsOfAccess(state.access).after_name, name);
}

// Meant for facts whose list_place is kNone. A list that is there but does not open says more than
// a missing one, so it is named first, the root's before the one in ETC. Only when both are
// missing does the message name both places.
Reason WhyNoList(const DataSetFacts& facts) {
  if (facts.root_list.access != FileAccess::kMissing) {
    return WhyNotOpen(std::string("DSP.LST"), facts.root_list);
  }
  if (facts.etc_list.access != FileAccess::kMissing) {
    return WhyNotOpen(std::string("ETC/DSP.LST"), facts.etc_list);
  }
  return ReasonOf(TrLater("DSP.LST missing (neither in the data root %s nor in its ETC folder)"),
                  facts.data_root);
}

// Goes from the palette to the list to the list's entry: once the palette and a list open, a
// missing entry is the cause left to name.
Reason WhyNotTaken(const DataSetFacts& facts) {
  Reason why;
  if (!facts.palette.opens) {
    why = ReasonOf(TrLater("%s (Object/CHAR.PAL in the data root %s)"),
                   WhyNotOpen(std::string("CHAR.PAL"), facts.palette), facts.data_root);
  } else if (facts.list_place == ListPlace::kNone) {
    why = WhyNoList(facts);
  } else {
    why = ReasonOf(TrLater("not listed in %s"), std::string(ListName(facts.list_place)));
  }
  // A file of another name may be a DSP file (the list key has no
  // extension): one that no data set takes is said to be named otherwise
  // first, not blamed on a data set it never was part of.
  if (facts.dsp_name.empty() || HasDspExtension(facts.dsp_name)) return why;
  // For PL00.BIN beside an open root list this reads "its name does not end in .DSP, and not
  // listed in DSP.LST".
  return ReasonOf(TrLater("its name does not end in .DSP, and %s"), why);
}

Reason PaletteTooShort(Bank bank, std::int64_t bytes) {
  return ReasonOf(TrLater("CHAR.PAL too short for the %s bank (%s bytes)"),
                  std::string(BankName(bank)), std::to_string(bytes));
}

// Looks at the disk anew, so call it soon after the result came back, before the files can change.
Reason DescribeResult(int result, const std::string& dsp_path, const Bank* bank) {
  const DataSetFacts facts = ExamineDataSet(dsp_path);
  switch (result) {
    case kStopped:
      return TrLater("stopped");
    case kUnknownFormat:
      return TrLater("format not recognised");
    case kMemoryError:
      return TrLater("out of memory");
    case kNotImplemented:
      return TrLater("not implemented by the plug-in");
    // The key is the file name without extension in upper case: for pl00.dsp the message quotes
    // "PL00,".
    case kBrokenData:
      return ReasonOf(TrLater("not listed in %s: no line begins with \"%s,\", or its width or "
                              "height in cells is not above 0"),
                      std::string(ListName(facts.list_place)),
                      Upper(BaseNameOf(FileNameOf(dsp_path))));
    // One code covers several files, so they are tried in turn: the palette opens, a list opens,
    // the palette is long enough for the bank, the DSP file opens. Without a bank the length is
    // not judged. If all of these hold, only the general words are left.
    case kFileReadError:
      if (!facts.palette.opens) return WhyNotOpen(std::string("CHAR.PAL"), facts.palette);
      if (facts.list_place == ListPlace::kNone) return WhyNoList(facts);
      if (bank != nullptr && facts.palette.bytes < PaletteBytesNeeded(*bank)) {
        return PaletteTooShort(*bank, facts.palette.bytes);
      }
      if (!facts.dsp.opens) return WhyNotOpen(TrLater("the DSP file"), facts.dsp);
      return TrLater("a file could not be opened or read");
    default:
      break;
  }
  return TrLater("unexpected result");
}

}  // namespace korvadsp
