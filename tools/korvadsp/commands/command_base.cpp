/*
 * Words two endings that commands share: a run stopped by a signal, and a failure that carries the
 * plug-in's result code.
 */
#include "tools/korvadsp/commands/command_base.h"

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {

int ReportStop(std::FILE* err, const std::string& consequence) {
  if (consequence.empty()) {
    std::fprintf(err, Tr("korvadsp: stopped by %s\n"), InterruptName().c_str());
  } else {
    std::fprintf(err, Tr("korvadsp: stopped by %s; %s\n"), InterruptName().c_str(),
                 consequence.c_str());
  }
  return InterruptExitStatus();
}

Reason WithResult(const Reason& reason, int result) {
  // Callers pass kSuccess for failures that have no plug-in code, such as an unwritable file.
  if (result == kSuccess) return reason;
  return ReasonOf(TrLater("%s (result %s)"), reason, std::to_string(result));
}

}  // namespace korvadsp
