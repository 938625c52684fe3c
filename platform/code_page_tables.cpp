#include "platform/platform.h"

namespace platform {

CodePageTables AskCodePageTables() {
  CodePageTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned char character = static_cast<unsigned char>(byte);
    tables.lead_byte[byte] = IsLeadByte(character);
    // A refused byte keeps its form, as the walk over a text keeps it.
    if (!tables.lead_byte[byte] && !UpperCaseCharacter(&character, 1)) {
      character = static_cast<unsigned char>(byte);
    }
    tables.upper_case[byte] = character;
  }
  return tables;
}

}  // namespace platform
