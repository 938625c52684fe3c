// The data set that the inputs of a fuzz target are written into: one
// temporary folder per process, kept from input to input so that no time
// goes into making and removing folders, and removed when the process ends.
#pragma once

#include <string>

#include "tests/support/temp_data_set.h"

namespace korva_fuzz {

// Made, and the stand-in reset, on first use.
const TempDataSet& FuzzDataSet();

// Writes the file when `present`, else removes whatever an earlier input left.
void WriteOrRemove(const std::string& relative, bool present, const std::string& bytes);

}  // namespace korva_fuzz
