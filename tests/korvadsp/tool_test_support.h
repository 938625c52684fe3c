// What the converter's native tests share: files read and written whole, a
// scratch folder that removes itself, and a run of the tool in this process
// with its output caught.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/korvadsp/korvadsp.h"

namespace tool_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

// Every file below a folder and its bytes: a run leaves nothing of its own
// in a data set (no lock file, no temporary file) that this would not show.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  }
  return files;
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvadsp-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  fs::path path_;
};

struct Outcome {
  int status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

inline std::string Describe(const Outcome& run) {
  return "exit " + std::to_string(run.status) +
         (run.signal != 0 ? " (signal " + std::to_string(run.signal) + ")" : "") +
         "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// Everything written to a temporary stream, which is closed.
inline std::string ReadStream(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
  std::fclose(stream);
  return text;
}

// The tool run in this process, as its main would run it.
inline Outcome RunInProcess(const std::vector<std::string>& arguments, bool err_is_terminal = false,
                            const korvadsp::RunHooks& hooks = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome run;
  run.status = korvadsp::RunKorvadsp(arguments, out, err, err_is_terminal, hooks);
  run.out = ReadStream(out);
  run.err = ReadStream(err);
  return run;
}

}  // namespace tool_test
