/*
 * Writes a file under a temporary name beside its target and moves it over the target only once
 * every byte is written and the stream has closed without error. Open creates the temporary file,
 * the caller writes to the stream, and Commit finishes. A failure in Commit goes through Abandon,
 * which drops the temporary file. The name pattern built here is also the one recognised here, so
 * the two must change together.
 */
#include "tools/korvadsp/hosts/output_file.h"

#include <atomic>
#include <chrono>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"

namespace korvadsp {
namespace {

bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target, int attempt) {
  // Shared by all threads, so two calls in one process get different numbers even within the same
  // tick.
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return target + "." + std::to_string(ProcessNumber()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(static_cast<unsigned long long>(ticks) % 1000000007u + attempt) +
         kTemporarySuffix;
}

bool IsTemporaryFileName(const std::string& name) {
  const std::string suffix = kTemporarySuffix;
  // A name no longer than the suffix has no stem, and the subtraction below would wrap around.
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // NAME.PROCESS-N-TICKS before the suffix.
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string numbers = stem.substr(dot + 1);
  const std::size_t first = numbers.find('-');
  // With target "a.bmp", "a.bmp.42-0-917" leaves "42-0-917" here; a third dash would land in the
  // last part and fail IsDigits.
  const std::size_t second = first == std::string::npos ? first : numbers.find('-', first + 1);
  return second != std::string::npos && IsDigits(numbers.substr(0, first)) &&
         IsDigits(numbers.substr(first + 1, second - first - 1)) &&
         IsDigits(numbers.substr(second + 1));
}

bool OutputFile::Open() {
  Abandon();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = TemporaryNameFor(target_, attempt);
    bool name_taken = false;
    stream_ = CreateNewFile(name, name_taken);
    if (stream_ != nullptr) {
      // Recorded before the mode is copied, so that Abandon can remove the file if that fails.
      temporary_ = name;
      // The mode the file it replaces has; the stream was opened for
      // writing before, so a read-only mode does not stop the writes.
      if (!CopyModeAndOwner(target_, temporary_)) {
        Abandon();
        return false;
      }
      return true;
    }
    // Only a taken name is worth another attempt.
    if (!name_taken) return false;
  }
  return false;
}

bool OutputFile::Commit() {
  if (stream_ == nullptr) return false;
  const bool written = std::ferror(stream_) == 0;
  // Buffered bytes may reach the disk only now, so a full disk can first show here.
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (written && closed && MoveOverKeepingReadOnly(temporary_, target_)) {
    temporary_.clear();
    return true;
  }
  Abandon();
  return false;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) RemoveFile(temporary_);
  temporary_.clear();
}

bool WriteWholeFile(const std::string& target, const std::string& bytes) {
  OutputFile file(target);
  return file.Open() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size() &&
         file.Commit();
}

}  // namespace korvadsp
