// A file that appears whole or not at all.
//
// It is written under a temporary name of its own in the target's folder,
// created exclusively: a link planted at that name is never followed, and
// two runs writing the same target never share a file. It has the mode
// (and, where the process may, the owner) of the file it replaces. Commit
// renames it over the target; a file never committed is removed again.
#pragma once

#include <cstdio>
#include <string>

namespace korvadsp {

// A temporary file is named TARGET.PROCESS-N-TICKS.partial: the process
// number and the clock keep two runs apart, and the exclusive creation
// catches whatever they do not.
constexpr const char* kTemporarySuffix = ".partial";
constexpr int kTemporaryNameAttempts = 100;
// The name of the `attempt`th try for `target` (a path or a name).
std::string TemporaryNameFor(const std::string& target, int attempt);
// Whether a file name is one that TemporaryNameFor gives.
bool IsTemporaryFileName(const std::string& name);

class OutputFile {
 public:
  explicit OutputFile(std::string target) : target_(std::move(target)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  // Creates the temporary file; false when none can be made.
  bool Open();
  std::FILE* stream() const { return stream_; }
  const std::string& temporary_path() const { return temporary_; }

  // Closes the temporary file and renames it over the target. False, with
  // the temporary file removed, when a write, the close or the rename failed.
  bool Commit();

 private:
  void Abandon();

  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// Writes the bytes to `target` through an OutputFile.
bool WriteWholeFile(const std::string& target, const std::string& bytes);

}  // namespace korvadsp
