/*
 * Shares one lazily made folder between the inputs' writes and the cleanup on a failed check,
 * which reaches it through a plain pointer.
 */
#include "tests/fuzz/fuzz_data_set.h"

#include <filesystem>
#include <system_error>

#include "tests/fuzz/fuzz_check.h"

namespace korva_fuzz {
namespace {

const TempDataSet* g_made = nullptr;

}  // namespace

const TempDataSet& FuzzDataSet() {
  static const TempDataSet data_set = [] {
    ResetStandIn();
    return TempDataSet();
  }();
  g_made = &data_set;
  return data_set;
}

void WriteOrRemove(const std::string& relative, bool present, const std::string& bytes) {
  if (present) {
    FuzzDataSet().Write(relative, bytes);
  } else {
    FuzzDataSet().Remove(relative);
  }
}

void RemoveFuzzDataSet() {
  // Going through FuzzDataSet() here would make a folder just to delete it.
  if (g_made == nullptr) return;
  // Keeps a file system error from throwing before FailCheck reaches abort().
  std::error_code ignored;
  std::filesystem::remove_all(g_made->root(), ignored);
}

}  // namespace korva_fuzz
