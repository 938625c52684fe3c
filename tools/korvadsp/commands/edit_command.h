// How a command that changes a data set (pack, palette import) ends: its
// edit session's commit, in words and an exit status.
#pragma once

#include <cstdio>
#include <string>

#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/data_set/edit_session.h"

namespace korvadsp {

// What a bank of CHAR.PAL becomes, said as one line (without "dry run: "):
// `palette` is CHAR.PAL as shown, `source` the file its colours come from,
// `rounded` how many of them --round moved (with `round` only). A new
// CHAR.PAL is a changed one.
struct BankEdit {
  std::string palette;
  bool is_new = false;
  bool changed = false;
  Bank bank = Bank::k1P;
  std::string source;
  bool round = false;
  int rounded = 0;
};
std::string SayBankEdit(const BankEdit& edit);

// Commits the session: its exit status, having said on `err` why the change
// failed or was stopped.
int CommitEdit(EditSession& session, std::FILE* err);

}  // namespace korvadsp
