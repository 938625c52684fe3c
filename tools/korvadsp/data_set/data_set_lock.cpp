/*
 * Takes the lock of a data set with messages for the user, and clears away temporary files that a
 * killed run left behind. LockDataSet comes first; RemoveLeftTemporaryFiles relies on the lock
 * being held, since otherwise it could delete what a running writer is about to rename. The sweep
 * covers the root and one level of folders, and goes by file name, target and time of change.
 */
#include "tools/korvadsp/data_set/data_set_lock.h"

#include <chrono>
#include <vector>

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {
namespace {

struct Waiting {
  std::FILE* err;
  const std::string* data_root;
};

void SayWaiting(void* context) {
  const Waiting* waiting = static_cast<const Waiting*>(context);
  std::fprintf(waiting->err,
               "korvadsp: %s: another korvadsp run is changing this data set; waiting for it "
               "(--no-wait fails instead)\n",
               waiting->data_root->c_str());
  // Flushed at once, because the run may now block for a long time and the user should see why.
  std::fflush(waiting->err);
}

bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void RemoveLeftIn(const std::string& folder, const std::string& shown_folder,
                  std::int64_t started_ns, std::FILE* out) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return;
  for (const FolderEntry& entry : entries) {
    // Links are passed over as well as folders; only an entry of the folder itself is a candidate.
    if (entry.is_folder || entry.is_link || !IsTemporaryFileName(entry.name)) continue;
    // Only those of the data set's own files: convert may write elsewhere into it.
    const std::string target = Upper(BaseNameOf(BaseNameOf(entry.name)));
    // Two extensions have been taken off: PL00.DSP.12-0-99.partial gives PL00.DSP.12-0-99 and then
    // PL00.DSP, the file it was meant to replace.
    if (!HasDspExtension(target) && target != "DSP.LST" && target != "CHAR.PAL") continue;
    const std::string path = Join(folder, entry.name);
    // A file changed at or after the start of this sweep is not left from an earlier run.
    if (StampOf(path).changed_ns >= started_ns) continue;
    RemoveFile(path);
    // The removal may fail, so the line is printed only when the file is really gone.
    if (out != nullptr && !PathExists(path)) {
      std::fprintf(out, "removed %s%s, left by a run that was stopped before it finished\n",
                   shown_folder.c_str(), entry.name.c_str());
    }
  }
}

}  // namespace

// PL00.DSP.12-0-99.partial passes: the text after the last dot of the stem splits at its first two
// dashes into 12, 0 and 99. A third dash would fall into the last part and fail IsDigits, as would
// an empty part. The length test comes first, so that the subtraction below cannot wrap around.
bool IsTemporaryFileName(const std::string& name) {
  const std::string suffix = kTemporarySuffix;
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // NAME.PROCESS-N-TICKS before the suffix.
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string numbers = stem.substr(dot + 1);
  const std::size_t first = numbers.find('-');
  const std::size_t second = first == std::string::npos ? first : numbers.find('-', first + 1);
  return second != std::string::npos && IsDigits(numbers.substr(0, first)) &&
         IsDigits(numbers.substr(first + 1, second - first - 1)) &&
         IsDigits(numbers.substr(second + 1));
}

void RemoveLeftTemporaryFiles(const std::string& data_root, std::FILE* out) {
  // Wall-clock time, since it is compared with the change times of files; a steady clock has
  // another zero point.
  const std::int64_t started_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  RemoveLeftIn(data_root, "", started_ns, out);
  std::vector<FolderEntry> entries;
  if (!ListFolder(data_root, entries)) return;
  for (const FolderEntry& entry : entries) {
    // A link may lead anywhere: what it leads to is not this data set's.
    if (entry.is_folder && !entry.is_link)
      RemoveLeftIn(Join(data_root, entry.name), entry.name + "/", started_ns, out);
  }
}

bool LockDataSet(DataSetLock& lock, const std::string& data_root, bool wait, std::FILE* err) {
  Waiting waiting{err, &data_root};
  std::string error;
  switch (lock.Take(data_root, wait, SayWaiting, &waiting, error)) {
    case DataSetLock::Outcome::kHeld:
      return true;
    case DataSetLock::Outcome::kBusy:
      std::fprintf(err,
                   "korvadsp: %s: another korvadsp run is changing this data set; nothing "
                   "written (--no-wait)\n",
                   data_root.c_str());
      return false;
    case DataSetLock::Outcome::kFailed:
      break;
  }
  std::fprintf(err, "korvadsp: %s; nothing written\n", error.c_str());
  return false;
}

}  // namespace korvadsp
