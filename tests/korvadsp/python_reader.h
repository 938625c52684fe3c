// An independent reader of what the converter writes: a few lines of
// Python run on a file, its json module reading JSON and Pillow reading
// PNGs, and what the lines print. Never the converter's own code.
#pragma once

#include <string>

#include "tests/korvadsp/child_run.h"

namespace tool_test {

// What `program` prints, given the file's path as sys.argv[1] (and more
// paths after it), or "python failed: ..." with its error output.
inline std::string PythonSays(const std::string& program, const std::vector<std::string>& files) {
  std::vector<std::string> arguments = {"-c", program};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const Outcome run = RunCommand(KORVA_SYSTEM_PYTHON, arguments);
  return run.status == 0 ? run.out : "python failed: " + Describe(run);
}

}  // namespace tool_test
