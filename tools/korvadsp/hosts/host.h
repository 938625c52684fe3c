// Both sides of what lies below korvadsp, for the files that need both: the
// plug-in (plugin.h) and the operating system (system.h).
#pragma once

#include "tools/korvadsp/hosts/plugin.h"
#include "tools/korvadsp/hosts/system.h"
