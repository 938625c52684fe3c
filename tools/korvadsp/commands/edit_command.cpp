/*
 * Turns one bank edit into the line shown to the user, and a session's commit into an exit status,
 * with any trouble told on the error stream.
 */
#include "tools/korvadsp/commands/edit_command.h"

#include "tools/korvadsp/commands/command_base.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {

std::string SayBankEdit(const BankEdit& edit) {
  const char* palette = edit.palette.c_str();
  const char* bank = BankName(edit.bank);
  const char* source = edit.source.c_str();
  // With round set the count is shown even at 0; is_new is tested before changed, so a new palette
  // is never called unchanged.
  if (edit.round) {
    return edit.is_new    ? Formatted(Tr("%s (new): %s bank from %s (%d colours rounded)"), palette,
                                      bank, source, edit.rounded)
           : edit.changed ? Formatted(Tr("%s: %s bank from %s (%d colours rounded)"), palette, bank,
                                      source, edit.rounded)
                          : Formatted(Tr("%s: %s bank from %s, unchanged (%d colours rounded)"),
                                      palette, bank, source, edit.rounded);
  }
  return edit.is_new    ? Formatted(Tr("%s (new): %s bank from %s"), palette, bank, source)
         : edit.changed ? Formatted(Tr("%s: %s bank from %s"), palette, bank, source)
                        : Formatted(Tr("%s: %s bank from %s, unchanged"), palette, bank, source);
}

int CommitEdit(EditSession& session, std::FILE* err) {
  std::string error;
  switch (session.Commit(error)) {
    case EditSession::Outcome::kWritten:
      return kExitSuccess;
    case EditSession::Outcome::kInterrupted:
      // Exits with 128 plus the signal's number, so SIGTERM (15) gives 143, not kExitFailures.
      return ReportStop(err, Tr("nothing was changed"));
    case EditSession::Outcome::kFailed:
      break;
  }
  // The text goes in as an argument, not as the format, so a percent sign in it prints as it
  // stands.
  std::fprintf(err, "korvadsp: %s\n", Tr(error.c_str()));
  return kExitFailures;
}

}  // namespace korvadsp
