// How a command that changes a data set (pack, palette import) ends: its
// edit session's commit, in words and an exit status.
#pragma once

#include <cstdio>

#include "tools/korvadsp/data_set/edit_session.h"

namespace korvadsp {

// Commits the session: its exit status, having said on `err` why the change
// failed or was stopped.
int CommitEdit(EditSession& session, std::FILE* err);

}  // namespace korvadsp
