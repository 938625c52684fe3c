// The converter's native tests that run a program as a child: korvadsp
// itself with limits set, or the Windows build's korvadsp.exe under Wine.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/korvadsp/tool_test_support.h"

namespace tool_test {

// Limits of the operating system put on the program (0: none).
struct ChildLimits {
  rlim_t address_space_bytes = 0;  // ulimit -v
  rlim_t file_bytes = 0;           // ulimit -f
};

// What else the program starts with.
struct ChildStart {
  std::string input;  // standard input's bytes (/dev/null when empty)
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
};

// A program, with its output caught in files.
inline Outcome RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                          const ChildLimits& limits = {}, const ChildStart& start = {}) {
  TempFolder streams;
  const std::string out_path = (streams.path() / "out").string();
  const std::string err_path = (streams.path() / "err").string();
  const std::string in_path = (streams.path() / "in").string();
  WriteFile(in_path, start.input);
  // A run that waits for ever (a FIFO opened for reading) is ended by the
  // alarm, which carries over into the program, and shows as a failure.
  constexpr unsigned kHangGuardSeconds = 120;
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open(start.input.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    for (const auto& [name, value] : start.environment) setenv(name.c_str(), value.c_str(), 1);
    if (limits.address_space_bytes != 0) {
      const rlimit limit{limits.address_space_bytes, limits.address_space_bytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.file_bytes != 0) {
      const rlimit limit{limits.file_bytes, limits.file_bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    alarm(kHangGuardSeconds);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  Outcome run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

// "Z:\\..." for a Linux path: how Windows programs under Wine see it.
inline std::string WindowsPathOf(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// Whether the Windows build's korvadsp.exe is there to run under Wine. The
// test that needs it skips while it is not built (the presets name the
// win32 tree), and fails instead when KORVA_BOTH_BUILDS=required
// (scripts/test.sh, which builds both first).
inline bool WindowsBuildIsThere(const fs::path& windows_exe) {
  if (fs::exists(windows_exe)) return true;
  const char* both = std::getenv("KORVA_BOTH_BUILDS");
  if (both != nullptr && std::string(both) == "required") {
    ADD_FAILURE() << windows_exe << " is not built, and KORVA_BOTH_BUILDS=required";
  }
  return false;
}

}  // namespace tool_test
