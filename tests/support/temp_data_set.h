// A data set in a fresh temporary folder, built by a test from bytes, and the
// Windows-style paths by which the plug-in is handed its files.
#pragma once

#include <string>

class TempDataSet {
 public:
  TempDataSet();
  ~TempDataSet();
  TempDataSet(const TempDataSet&) = delete;
  TempDataSet& operator=(const TempDataSet&) = delete;

  // `relative` uses "/" between names; missing folders are created.
  void Write(const std::string& relative, const std::string& bytes) const;
  void Remove(const std::string& relative) const;

  // The POSIX path of a file below the root.
  std::string PosixPath(const std::string& relative) const;
  // The same path as a Windows host passes it: every "/" a backslash.
  std::string WindowsPath(const std::string& relative) const;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Opens a file and takes an exclusive lock on it, as another program holding
// the file open without sharing would; released when this goes.
class HeldFile {
 public:
  explicit HeldFile(const std::string& posix_path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int descriptor_ = -1;
};

// Puts the stand-in back as a fresh process has it: no key held, no message
// shown, no failure injected, single-byte code page.
void ResetStandIn();
