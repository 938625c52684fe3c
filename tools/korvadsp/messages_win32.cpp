// The messages on Windows: the Japanese of po/ja.po, compiled in as a table
// (made at build time by scripts/po_to_table.py), for a user whose language
// is Japanese. No catalogue file and no library at run time.
#include <cstring>

#include "tools/korvadsp/hosts/system.h"
#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

struct Translation {
  const char* english;
  const char* japanese;
};

#include "korvadsp_ja_table.inc"

bool g_japanese = false;

}  // namespace

void StartMessages() { g_japanese = UserReadsJapanese(); }

const char* Tr(const char* english) {
  if (!g_japanese) return english;
  for (const Translation& entry : kJapanese) {
    if (std::strcmp(entry.english, english) == 0) return entry.japanese;
  }
  return english;
}

}  // namespace korvadsp
