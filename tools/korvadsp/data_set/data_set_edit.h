// Changing the files of a data set (DSP files, DSP.LST, CHAR.PAL) so that
// it is only ever as it was or as it will be.
//
// Every file of a change is first written whole under a temporary name of
// its own beside its target (OutputFile, which gives it the mode of the file
// it replaces). Only when all of them are written and closed, and every file
// the run read is still as it was read, are they renamed over their targets,
// one after another, with nothing between the renames that Ctrl-C or a failed
// write could stop. A failure or Ctrl-C before that removes the temporary
// files and leaves the data set untouched.
//
// The renames come in the order that keeps the data set readable if the
// process is killed between two of them: CHAR.PAL, then the DSP files that
// are new, grow or keep their size, then the pattern list, then the DSP
// files that shrink. So no line of the list ever gives a DSP file more cells
// than the file holds, where the old state had none that did.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/output_file.h"

namespace korvadsp {

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Whether the local `name` can be a folder or file name directly below a
// data root, also in the data set's code page: empty when it can, else why
// not.
std::string WhyNotAPlainName(const std::string& name);

// The pattern list that the plug-in reads for the data root: DSP.LST in the
// root when it opens, else ETC/DSP.LST; a new DSP.LST in the root when
// neither exists.
struct ListToEdit {
  std::string path;
  std::string shown_name;  // "DSP.LST", "ETC/DSP.LST"
  bool is_new = false;
  std::string bytes;
};
// False with `error` when the list the plug-in would read cannot be read now.
bool FindListToEdit(const DataSetFacts& facts, ListToEdit& list, std::string& error);

// A file as a run read it at its start (or found it missing), for
// DataSetEdit::ExpectUnchanged.
struct ReadAtStart {
  std::string path;
  std::string shown_name;
  FileStamp stamp;
  std::size_t digest = 0;  // DigestOf its bytes, so that they need not be held
};
std::size_t DigestOf(const std::string& bytes);

class DataSetEdit {
 public:
  // Where a file's rename falls, as above.
  enum class Turn { kPalette, kBeforeList, kList, kAfterList };
  // `shown_name` is how the file is named in messages.
  void Replace(const std::string& target, const std::string& shown_name, std::string bytes,
               Turn turn = Turn::kBeforeList);

  // A file the run read at its start (or found missing): before any rename
  // it must still have that stamp and those bytes.
  void ExpectUnchanged(const ReadAtStart& read);

  // Writes the file under its temporary name at once, so that its bytes
  // need not be held until Commit, which renames it in its turn. Its folder
  // must be there. False with `error` when it cannot be written.
  bool WriteNow(const std::string& target, const std::string& shown_name, const std::string& bytes,
                Turn turn, const RunHooks& hooks, std::string& error);
  // The temporary file that WriteNow wrote for `target`; empty when none.
  std::string WrittenFileOf(const std::string& target) const;

  enum class Outcome { kWritten, kFailed, kInterrupted };
  // Writes every file, then renames each over its target. On kFailed
  // `error` names the file; a rename that failed after others succeeded
  // says which went through.
  Outcome Commit(const RunHooks& hooks, std::string& error);
  // Commit for a command: its exit status, having said on `err` why the
  // change failed or was stopped.
  int CommitForCommand(const RunHooks& hooks, std::FILE* err);

 private:
  struct File {
    std::string target;
    std::string shown_name;
    std::string bytes;
    Turn turn;
  };
  struct Written {
    std::string target;
    std::string shown_name;
    Turn turn;
    std::unique_ptr<OutputFile> file;
  };
  Outcome WriteAndRename(const RunHooks& hooks, std::string& error);
  // The first file that changed since it was read; null when none did.
  const ReadAtStart* FindChangedFile() const;

  std::vector<File> files_;  // not written yet
  std::vector<Written> written_;
  std::vector<ReadAtStart> reads_;
};

}  // namespace korvadsp
