// Where the stand-in's test controls (stand_in_controls.cpp) reach into it.
// In a program without them every hook is null and the stand-in behaves as
// a plain machine: every allocation, lock and read granted, and
// each box printed on standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_path.h"

namespace platform::stand_in {

struct Hooks {
  void (*key_queried)(int virtual_key);  // before the key's state is read
  void (*message_shown)(const char* text, const char* caption);
  // Asked before each allocation of a block, granted or not.
  bool (*refuses_allocation)(std::uint32_t bytes);
  bool (*refuses_lock)();
  // How many of `count` bytes the next raw read may give; -1: it fails.
  std::int64_t (*allows_read)(std::size_t count);
  void (*has_read)(std::int64_t bytes);
  void (*opened_or_closed)(int change);  // +1 or -1 raw files open
  // Asked at every long-path query: true when the controls answer for
  // `path`, with whether it is known and its long form.
  bool (*answers_long_path)(const FilePath& path, bool& known, FilePath& long_path);
};

// Set by the controls while the test program loads, before anything runs.
extern Hooks g_hooks;

}  // namespace platform::stand_in
