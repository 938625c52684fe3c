// The messages natively: GNU gettext over the catalogue korvadsp.mo, looked
// for beside the program, installed (../share/locale) or in the build tree
// (locale/), so that a tree's program speaks its own catalogue.
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <string>

#include "tools/korvadsp/messages.h"

namespace korvadsp {
namespace {

constexpr const char* kDomain = "korvadsp";

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", &path[0], path.size() - 1);
  if (length <= 0) return "";
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool CatalogueIsIn(const std::string& locale_folder) {
  const std::string mo = locale_folder + "/ja/LC_MESSAGES/korvadsp.mo";
  return access(mo.c_str(), R_OK) == 0;
}

}  // namespace

void StartMessages() {
  // Only the messages follow the locale: names on disk and numbers keep the
  // rules the rest of the program sets for them (host_native.cpp).
  setlocale(LC_MESSAGES, "");
  const std::string folder = ProgramFolder();
  for (const std::string& candidate : {folder + "/../share/locale", folder + "/locale"}) {
    if (!folder.empty() && CatalogueIsIn(candidate)) {
      bindtextdomain(kDomain, candidate.c_str());
      break;
    }
  }
  // The terminal takes UTF-8, as everything else the program writes.
  bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* english) { return dgettext(kDomain, english); }

}  // namespace korvadsp
