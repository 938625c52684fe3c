// What the fuzz targets use to say that an input broke a rule: the rule is
// printed and the process aborts, which libFuzzer records as a crash and a
// regression run reports as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace korva_fuzz {

// Removes the process's data set, if one was made: abort() runs no destructor.
void RemoveFuzzDataSet();

[[noreturn]] inline void FailCheck(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  RemoveFuzzDataSet();
  std::abort();
}

}  // namespace korva_fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::korva_fuzz::FailCheck(#condition, __FILE__, __LINE__))
