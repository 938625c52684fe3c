#include <cstdio>
#include <string>
#include <vector>

#include "tools/korvadsp/hosts/system.h"
#include "tools/korvadsp/korvadsp.h"
#include "tools/korvadsp/messages.h"

int main(int argc, char** argv) {
  korvadsp::StartMessages();
  const std::vector<std::string> arguments = korvadsp::ProgramArguments(argc, argv);
  // Started from Explorer, the window closes with the program: what it says
  // must stay until the user has read it.
  const bool wait = korvadsp::ShouldWaitBeforeClosing();
  int status = korvadsp::kExitUsage;
  {
    const korvadsp::ConsoleOutput console;
    if (arguments.empty() && wait) {
      std::fputs(korvadsp::ShortUsage().c_str(), stdout);
    } else {
      status = korvadsp::RunKorvadsp(arguments, stdout, stderr, korvadsp::IsTerminal(2));
    }
    if (wait) {
      std::fprintf(stdout, "\n%s", korvadsp::CloseWindowPrompt().c_str());
      std::fflush(stdout);
      korvadsp::WaitForKey();
    }
  }
  return status;
}
