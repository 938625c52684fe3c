// One writer at a time: a run that changes a data set holds its lock
// (file_safety.h) from its first read of the data set's files to its last
// rename. A second run waits for it with a line that says so, or with
// --no-wait fails at once.
#pragma once

#include <cstdio>
#include <string>

#include "tools/korvadsp/hosts/file_safety.h"

namespace korvadsp {

// False, having said why on `err`, when the lock cannot be had.
bool LockDataSet(DataSetLock& lock, const std::string& data_root, bool wait, std::FILE* err);

// With the lock held: removes the temporary files that a run killed before
// it could rename them left in the data root and the folders directly below
// it, found by the name OutputFile gives them (NAME.PROCESS-N-TICKS.partial,
// NAME a DSP file, DSP.LST or CHAR.PAL) and older than this run; says so on `out` for each (null: says nothing).
void RemoveLeftTemporaryFiles(const std::string& data_root, std::FILE* out);
// Whether a file name is one that OutputFile gives a temporary file.
bool IsTemporaryFileName(const std::string& name);

}  // namespace korvadsp
