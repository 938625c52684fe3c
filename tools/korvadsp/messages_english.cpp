// The messages of the browser page's module: English, the words the page
// takes from it for failures; the page says them to its reader itself.
#include "tools/korvadsp/messages.h"

namespace korvadsp {

void StartMessages() {}

const char* Tr(const char* english) { return english; }

}  // namespace korvadsp
