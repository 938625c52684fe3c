// What every Windows test program of this tree needs: the real korvaDSP.spi,
// data sets made through the ANSI file API (so that a name is exactly the
// bytes Windows sees), files held open the way another program would hold
// them, and the key state the plug-in reads. The library's main takes the
// plug-in's path from the command line, and keeps any arguments after it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/susie_host/susie_plugin.h"

namespace wine_test {

// The plug-in under test in Windows form: the program's argument after
// GoogleTest's options, a Linux path under Wine, seen on drive Z:.
const std::string& PluginPath();

// The arguments after the plug-in's path, as given: what a program needs
// besides the plug-in (korvadsp's test: the converter and the sample).
const std::vector<std::string>& ProgramArguments();

// Sets the thread's key state as GetKeyState reports it: the given virtual
// keys held, every other key up.
void HoldKeys(const std::vector<int>& keys);
constexpr int kKeyOne = '1';
constexpr int kKeyTwo = '2';

// Every test begins with the plug-in freshly loaded (palette bank 0) and no
// key held, and unloads it at the end.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  susie::Plugin plugin_;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// "<95>\DSP": names in Shift-JIS print as bytes, readable in any log.
std::string Hex(const std::string& bytes);

// A fresh folder under the temporary folder, removed with all it holds.
class DataSet {
 public:
  DataSet();
  ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  // `relative` is below the root, names separated by backslashes, in the ANSI
  // code page; the folders on the way are made. The file must be new and
  // holds exactly `bytes`. Gives its full path.
  std::string Write(const std::string& relative, const std::string& bytes);
  void Remove(const std::string& relative);
  // Takes on what a program under test made below the root, so that it goes
  // with the data set instead of being reported as left behind.
  void AdoptFilesMadeElsewhere();
  std::string PathOf(const std::string& relative) const { return root_ + "\\" + relative; }

  const std::string& root() const { return root_; }
  // Full paths of the files written or adopted and not removed, in that order.
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::string root_;
  std::vector<std::string> folders_;  // in the order they were made
  std::vector<std::string> files_;
};

// Holds a file open, as another program would, for the life of the object.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD share_mode);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace wine_test
