// Changing the files of a data set (DSP files, DSP.LST, CHAR.PAL) so that
// it is only ever as it was or as it will be.
//
// Every file of a change is first written whole under a temporary name of
// its own beside its target (OutputFile). Only when all of them are written
// and closed are they renamed over their targets, one after another, with
// nothing between the renames that Ctrl-C or a failed write could stop. A
// failure or Ctrl-C before that removes the temporary files and leaves the
// data set untouched.
#pragma once

#include <string>
#include <vector>

#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/korvadsp.h"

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

class DataSetEdit {
 public:
  // `shown_name` is how the file is named in messages.
  void Replace(const std::string& target, const std::string& shown_name, std::string bytes);
  bool empty() const { return files_.empty(); }

  enum class Outcome { kWritten, kFailed, kInterrupted };
  // Writes every file, then renames each over its target. On kFailed
  // `error` names the file; a rename that failed after others succeeded
  // says which went through.
  Outcome Commit(const RunHooks& hooks, std::string& error);

 private:
  struct File {
    std::string target;
    std::string shown_name;
    std::string bytes;
  };
  std::vector<File> files_;
};

}  // namespace korvadsp
