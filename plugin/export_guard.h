// No C++ exception may reach a host. A failure the exports do not expect
// (a disk error while reading, memory running out inside a string) becomes
// the export's fallback result instead.
#pragma once

template <typename Body>
int RunGuarded(int fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}
