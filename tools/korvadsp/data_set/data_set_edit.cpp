/*
 * Replaces several files of a data set as nearly at once as separate renames allow. Replace queues
 * new contents and ExpectUnchanged records what the work was based on; Commit then writes every
 * queued file to a temporary one, checks that the recorded files are still the same, and only then
 * renames. WriteNow can write a file ahead of Commit, which renames it with the rest. The free
 * functions help to prepare an edit: they read a file, check a name and choose the list to change.
 */
#include "tools/korvadsp/data_set/data_set_edit.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::FILE* file = OpenFileForReading(path);
  return file != nullptr && ReadToEndAndClose(file, bytes);
}

// Returns the reason in words, or an empty string when the name can be used.
std::string WhyNotAPlainName(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "\"" + name + "\" is not a name of its own";
  for (const char byte : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would pass for control bytes.
    if (static_cast<unsigned char>(byte) < 0x20) return "a name holding a control byte";
  }
  // Neither byte is ever part of a double-byte character of a local name.
  if (name.find('/') != std::string::npos || (kSeparator == '\\' && name.back() == ':')) {
    return "\"" + name +
           "\" holds a path separator: a DSP file lies in a folder directly "
           "below its data root";
  }
  // The plug-in splits its path at backslashes of the data set's code page.
  std::string ansi_name;
  std::string why;
  if (!NameInCodePage(name, ansi_name, why)) return "\"" + name + "\": " + why;
  return "";
}

// A size below 0 means that the file is not there. The list in the root wins when both exist; when
// neither does, a new empty one is planned in the root, and nothing is created yet.
bool FindListToEdit(const DataSetFacts& facts, ListToEdit& list, std::string& error) {
  const FileState* chosen = nullptr;
  if (facts.root_list.bytes >= 0) {
    chosen = &facts.root_list;
    list.shown_name = "DSP.LST";
  } else if (facts.etc_list.bytes >= 0) {
    chosen = &facts.etc_list;
    list.shown_name = "ETC/DSP.LST";
  }
  if (chosen == nullptr) {
    list.path = facts.root_list.path;
    list.shown_name = "DSP.LST";
    list.is_new = true;
    list.bytes.clear();
    return true;
  }
  // One that is there but held open elsewhere would hand the choice to the
  // other place only for as long as it is held.
  if (!chosen->opens || !ReadWholeFile(chosen->path, list.bytes)) {
    error = WhyNotOpen(list.shown_name, *chosen);
    return false;
  }
  list.path = chosen->path;
  list.is_new = false;
  return true;
}

// For comparisons within one run only: std::hash need not give the same value in another run, so a
// digest must not be stored.
std::size_t DigestOf(const std::string& bytes) { return std::hash<std::string>{}(bytes); }

void DataSetEdit::Replace(const std::string& target, const std::string& shown_name,
                          std::string bytes, Turn turn) {
  files_.push_back({target, shown_name, std::move(bytes), turn});
}

void DataSetEdit::ExpectUnchanged(const ReadAtStart& read) { reads_.push_back(read); }

// Compares the stamp first, which spares reading the file when it already differs. With equal
// stamps the content is read too, as a change need not show in the stamp. A file absent at the
// start has no content to compare, and one that can no longer be read counts as changed. The
// pointer leads into reads_.
const ReadAtStart* DataSetEdit::FindChangedFile() const {
  for (const ReadAtStart& read : reads_) {
    if (!(StampOf(read.path) == read.stamp)) return &read;
    std::string now;
    if (read.stamp.exists && (!ReadWholeFile(read.path, now) || DigestOf(now) != read.digest))
      return &read;
  }
  return nullptr;
}

// Leaves the target itself alone. The flush comes before the hook so that the hook finds the whole
// content in the temporary file; by returning false it can refuse the write. On failure `output`
// is destroyed here and never reaches written_.
bool DataSetEdit::WriteNow(const std::string& target, const std::string& shown_name,
                           const std::string& bytes, Turn turn, const RunHooks& hooks,
                           std::string& error) {
  auto output = std::make_unique<OutputFile>(target);
  const bool ok =
      output->Open() &&
      std::fwrite(bytes.data(), 1, bytes.size(), output->stream()) == bytes.size() &&
      std::fflush(output->stream()) == 0 && std::ferror(output->stream()) == 0 &&
      (!hooks.on_file_written || hooks.on_file_written(output->temporary_path(), target));
  if (!ok) {
    error = shown_name + ": cannot write " + target + "; nothing was changed";
    return false;
  }
  written_.push_back({target, shown_name, turn, std::move(output)});
  return true;
}

// Lets a caller look at new content before it is renamed. The target must be spelled as it was
// given to WriteNow; the result is empty for an unknown one, and for all of them after Commit.
std::string DataSetEdit::WrittenFileOf(const std::string& target) const {
  for (const Written& written : written_) {
    if (written.target == target) return written.file->temporary_path();
  }
  return "";
}

int DataSetEdit::CommitForCommand(const RunHooks& hooks, std::FILE* err) {
  std::string error;
  switch (Commit(hooks, error)) {
    case Outcome::kWritten:
      return kExitSuccess;
    case Outcome::kInterrupted:
      return ReportStop(err, "nothing was changed");
    case Outcome::kFailed:
      break;
  }
  std::fprintf(err, "korvadsp: %s\n", error.c_str());
  return kExitFailures;
}

// Whatever the outcome, both queues end up empty, so a failed edit cannot be tried again without
// queuing its files anew.
DataSetEdit::Outcome DataSetEdit::Commit(const RunHooks& hooks, std::string& error) {
  const Outcome outcome = WriteAndRename(hooks, error);
  // Whatever was not renamed goes: its temporary file is removed.
  written_.clear();
  files_.clear();
  return outcome;
}

DataSetEdit::Outcome DataSetEdit::WriteAndRename(const RunHooks& hooks, std::string& error) {
  for (const File& file : files_) {
    if (!WriteNow(file.target, file.shown_name, file.bytes, file.turn, hooks, error))
      return Outcome::kFailed;
    if (InterruptSeen()) return Outcome::kInterrupted;
  }
  // Needed besides the test in the loop, which does not run when everything was written through
  // WriteNow and files_ is empty.
  if (InterruptSeen()) return Outcome::kInterrupted;
  // Lower turns are renamed first. The sort is stable, so files of the same turn keep the order in
  // which they were written.
  std::stable_sort(written_.begin(), written_.end(),
                   [](const Written& a, const Written& b) { return a.turn < b.turn; });
  // Done after the slow writing and right before the first rename, to keep the time in which
  // another program's change could go unnoticed short.
  if (const ReadAtStart* changed = FindChangedFile()) {
    error = changed->shown_name + " (" + changed->path +
            ") was changed by another program while this run worked; nothing was changed";
    return Outcome::kFailed;
  }
  std::string done;
  // Interrupts are not looked at from here on, since stopping between two renames would leave the
  // data set half changed. A rename that fails cannot undo the earlier ones, so the error lists
  // them from `done`.
  for (Written& written : written_) {
    if (!written.file->Commit()) {
      error = written.shown_name + ": cannot write " + written.target +
              (done.empty() ? "; nothing was changed" : "; already replaced: " + done);
      return Outcome::kFailed;
    }
    done += (done.empty() ? "" : ", ") + written.shown_name;
  }
  return Outcome::kWritten;
}

}  // namespace korvadsp
