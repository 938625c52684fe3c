#include "tools/korvadsp/commands/edit_command.h"

#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {

int CommitEdit(EditSession& session, std::FILE* err) {
  std::string error;
  switch (session.Commit(error)) {
    case EditSession::Outcome::kWritten:
      return kExitSuccess;
    case EditSession::Outcome::kInterrupted:
      return ReportStop(err, Tr("nothing was changed"));
    case EditSession::Outcome::kFailed:
      break;
  }
  std::fprintf(err, "korvadsp: %s\n", error.c_str());
  return kExitFailures;
}

}  // namespace korvadsp
