/*
 * Prints a report on each source: whether its data set takes it, where its pattern list is, its
 * entry's size, and how CHAR.PAL and the DSP file measure up. IsSupported and GetPictureInfo
 * decide whether the file is taken and how large its picture is, while the facts from
 * ExamineDataSet explain the answers. A failed lookup does not end a report; later lines only say
 * less.
 */
#include "tools/korvadsp/info.h"

#include "tools/korvadsp/data_set_facts.h"
#include "tools/korvadsp/host.h"

namespace korvadsp {
namespace {

std::string DescribeBank(std::int64_t palette_bytes, Bank bank) {
  // The 2P bank lies behind the 1P bank, so it needs twice the bytes: a palette of 2 * kBankBytes
  // - 1 has 1P complete and 2P usable.
  const std::int64_t complete = bank == Bank::k1P ? kBankBytes : 2 * kBankBytes;
  std::string text = std::string(BankName(bank)) + " bank ";
  if (palette_bytes >= complete) return text + "complete";
  if (palette_bytes >= complete - 1) return text + "usable, its last entry one byte short";
  return text + "missing (too short)";
}

// Negative bytes stand for a missing file, which is not called held.
std::string HeldNote(const FileState& state) {
  return state.bytes >= 0 && !state.opens ? " (held open by another program now)" : "";
}

// True when the plug-in can make the file's picture: taken, a usable entry,
// the file there.
bool DescribeFile(const Source& source, std::FILE* out) {
  const std::string plugin_path = PluginPathOf(source.path);
  const DataSetFacts facts = ExamineDataSet(source.path);
  const bool taken = IsSupported(plugin_path);
  std::fprintf(out, "%s\n", source.shown_name.c_str());
  // The string built here lives until fprintf returns, so its c_str() holds for the call.
  std::fprintf(out, "  taken by its data set: %s\n",
               taken ? "yes" : ("no: " + WhyNotTaken(facts)).c_str());

  switch (facts.list_place) {
    case ListPlace::kRoot:
      std::fprintf(out, "  pattern list: DSP.LST in the data root\n");
      break;
    case ListPlace::kEtc:
      std::fprintf(out, "  pattern list: ETC/DSP.LST (%s in the data root)\n",
                   facts.root_list.bytes < 0 ? "there is none" : "the one is held open");
      break;
    case ListPlace::kNone:
      std::fprintf(out, "  pattern list: none: %s\n", WhyNoList(facts).c_str());
      break;
  }

  int width = 0;
  int height = 0;
  const int result = GetPictureInfo(plugin_path, width, height);
  if (result == kResultSuccess) {
    std::fprintf(out, "  entry: %d x %d cells, %d x %d pixels\n", width / kCellPixels,
                 height / kCellPixels, width, height);
  } else {
    std::fprintf(out, "  entry: none: %s (result %d)\n",
                 DescribeResult(result, source.path, nullptr).c_str(), result);
  }

  const std::int64_t palette_bytes = facts.palette.bytes;
  if (palette_bytes < 0) {
    std::fprintf(out, "  CHAR.PAL: missing\n");
  } else {
    std::fprintf(out, "  CHAR.PAL: %lld bytes; %s; %s%s\n", static_cast<long long>(palette_bytes),
                 DescribeBank(palette_bytes, Bank::k1P).c_str(),
                 DescribeBank(palette_bytes, Bank::k2P).c_str(), HeldNote(facts.palette).c_str());
  }

  const std::int64_t dsp_bytes = facts.dsp.bytes;
  if (dsp_bytes < 0) {
    std::fprintf(out, "  DSP file: missing\n");
  } else if (result != kResultSuccess) {
    std::fprintf(out, "  DSP file: %lld bytes%s\n", static_cast<long long>(dsp_bytes),
                 HeldNote(facts.dsp).c_str());
  } else {
    const std::int64_t cells =
        static_cast<std::int64_t>(width / kCellPixels) * (height / kCellPixels);
    // An entry of 4 x 3 cells is 12 cells, 1536 bytes at 128 each; a file of 1500 is shorter. The
    // text below spells out 128, so it must change with kCellBytes.
    const std::int64_t expected = kCellBytes * cells;
    const char* comparison = dsp_bytes == expected  ? "exactly"
                             : dsp_bytes < expected ? "shorter than"
                                                    : "longer than";
    const char* consequence = dsp_bytes < expected
                                  ? " (the missing bytes come out as colour index 0)"
                              : dsp_bytes > expected ? " (the bytes after them are not read)"
                                                     : "";
    std::fprintf(out, "  DSP file: %lld bytes, %s %lld cells x 128 = %lld bytes%s%s\n",
                 static_cast<long long>(dsp_bytes), comparison, static_cast<long long>(cells),
                 static_cast<long long>(expected), consequence, HeldNote(facts.dsp).c_str());
  }
  // A DSP file of another length than expected still counts, and the palette is not tested here.
  return taken && result == kResultSuccess && dsp_bytes >= 0;
}

}  // namespace

bool DescribeFiles(const std::vector<Source>& sources, std::FILE* out) {
  bool all_usable = true;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (i > 0) std::fputc('\n', out);
    // DescribeFile stands left of && so that it runs, and prints, even after an earlier file has
    // failed. With no sources the answer is true.
    all_usable = DescribeFile(sources[i], out) && all_usable;
  }
  return all_usable;
}

}  // namespace korvadsp
