/*
 * Calls the plug-in's three lookup exports in turn on one path and gathers their answers in a
 * single Outcome. After each call the files of the set are opened with no sharing, so a file left
 * open first shows up under the export that left it. The palette and DSP builders return fixed
 * bytes, which keeps the test input the same on each run.
 */
#include "platform_fixture.h"

namespace wine_test {
namespace {

struct StopRequest {
  int stop_at_cell;
  int reported;
};

int __stdcall CountAndMaybeStop(int nNum, int /*nDenom*/, LONG_PTR lData) {
  auto* request = reinterpret_cast<StopRequest*>(lData);
  ++request->reported;
  // With stop_at_cell 1, a report of nNum 0 already answers 1 and asks GetPicture to stop.
  return nNum + 1 >= request->stop_at_cell ? 1 : 0;
}

void NoteFilesNotFree(const DataSet& set, const std::string& held, const char* after,
                      std::vector<std::string>& left_open) {
  for (const std::string& file : FilesNotFree(set, held)) {
    left_open.push_back(std::string(after) + ": " + Hex(file));
  }
}

}  // namespace

std::vector<std::string> FilesNotFree(const DataSet& set, const std::string& except) {
  std::vector<std::string> not_free;
  for (const std::string& path : set.files()) {
    if (path == except) continue;
    // The temporary HeldFile is destroyed within this statement, so the probe's own handle is
    // closed before the next file is tried.
    if (!HeldFile(path, 0).held()) not_free.push_back(path);
  }
  return not_free;
}

std::string PaletteBytes() {
  std::string bytes;
  for (int bank = 0; bank < 2; ++bank) {
    for (int i = 0; i < 16; ++i) {
      // Entry 15 is 0x7BDE in bank 0 and 0x7BDE ^ 0xFFFE = 0x8420 in bank 1; bit 0 stays clear in
      // both. The high byte goes first.
      const unsigned word = 0x0842u * static_cast<unsigned>(i) ^ (bank != 0 ? 0xFFFEu : 0u);
      bytes += static_cast<char>(word >> 8);
      bytes += static_cast<char>(word & 0xFF);
    }
  }
  return bytes;
}

std::string DspBytes(int cells) {
  std::string bytes(static_cast<std::size_t>(cells) * 128, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k & 0xFF);
  return bytes;
}

Outcome CallLookupExports(const susie::Plugin& plugin, const std::string& path,
                          const DataSet& set, const std::string& held, int stop_after_cells) {
  Outcome outcome;
  outcome.supported = plugin.IsSupported(path.c_str(), 0);
  NoteFilesNotFree(set, held, "IsSupported", outcome.left_open);

  outcome.info_result = plugin.GetPictureInfo(path.c_str(), 0, 0, &outcome.info);
  NoteFilesNotFree(set, held, "GetPictureInfo", outcome.left_open);

  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  StopRequest request{stop_after_cells, 0};
  outcome.picture_result =
      plugin.GetPicture(path.c_str(), 0, 0, &header, &pixels,
                        stop_after_cells > 0 ? CountAndMaybeStop : nullptr,
                        reinterpret_cast<LONG_PTR>(&request));
  NoteFilesNotFree(set, held, "GetPicture", outcome.left_open);
  outcome.cells_reported = request.reported;
  // Result 1, a picture stopped by the callback, is treated like 0: its blocks are read and freed
  // too.
  if (outcome.picture_result == 0 || outcome.picture_result == 1) {
    if (const auto* bitmap = static_cast<const BITMAPINFOHEADER*>(LocalLock(header))) {
      outcome.bitmap_width = bitmap->biWidth;
      outcome.bitmap_height = bitmap->biHeight;
      LocalUnlock(header);
    }
    LocalFree(pixels);
    LocalFree(header);
  }
  return outcome;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

}  // namespace wine_test
