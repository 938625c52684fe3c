// korvadsp info: per DSP file, what its data set says of it and what the
// plug-in makes of that.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/korvadsp/sources.h"

namespace korvadsp {

// True when the plug-in can make every file's picture: taken, a usable
// entry, the file there.
bool DescribeFiles(const std::vector<Source>& sources, std::FILE* out);

}  // namespace korvadsp
