#include "tools/korvadsp/commands/command_base.h"

#include "tools/korvadsp/hosts/host.h"

namespace korvadsp {

int ReportStop(std::FILE* err, const std::string& consequence) {
  std::fprintf(err, "korvadsp: stopped by %s%s%s\n", InterruptName().c_str(),
               consequence.empty() ? "" : "; ", consequence.c_str());
  return InterruptExitStatus();
}

}  // namespace korvadsp
