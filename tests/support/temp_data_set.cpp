#include "tests/support/temp_data_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/posix/stand_in_controls.h"

namespace fs = std::filesystem;

TempDataSet::TempDataSet() {
  std::string pattern = (fs::temp_directory_path() / "korva-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempDataSet::~TempDataSet() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void TempDataSet::Write(const std::string& relative, const std::string& bytes) const {
  const fs::path path = fs::path(root_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempDataSet::Remove(const std::string& relative) const {
  fs::remove(fs::path(root_) / relative);
}

std::string TempDataSet::PosixPath(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string TempDataSet::WindowsPath(const std::string& relative) const {
  std::string path = PosixPath(relative);
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

HeldFile::HeldFile(const std::string& posix_path)
    : descriptor_(open(posix_path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (descriptor_ < 0 || flock(descriptor_, LOCK_EX) != 0) {
    throw std::runtime_error("cannot hold " + posix_path);
  }
}

HeldFile::~HeldFile() {
  // Closing the only descriptor of this open file also drops the flock lock.
  if (descriptor_ >= 0) close(descriptor_);
}

// PictureTest runs this before and after each test; a setting missing here could carry over into
// the next one.
void ResetStandIn() {
  using namespace platform::stand_in;
  ReleaseAllKeys();
  SetKeyQueryHook(nullptr);
  ForgetShownMessages();
  FailAllocation(-1);
  FailLocks(false);
  LimitBlockBytes(0);
  ForgetAllocationsAsked();
  FailReadsAfter(-1);
  LimitReadSize(0);
  ForgetLongPaths();
  SelectCodePage(CodePage::kSingleByte);
}
