// korvadsp's command line: one table of options, read into plain Options.
#pragma once

#include <string>
#include <vector>

#include "tools/korvadsp/host.h"

namespace korvadsp {

enum class Format { kPng, kBmp };

struct Options {
  std::string command;
  std::vector<std::string> paths;
  std::string output_folder;
  bool bank_1p = true;
  bool bank_2p = false;
  Format format = kOffersPng ? Format::kPng : Format::kBmp;
  bool transparent = false;
  bool force = false;
  bool gallery = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::string plugin_file;
};

extern const char* const kUsage;

// False with `error` in words when the command line is not understood.
bool ParseArguments(const std::vector<std::string>& arguments, Options& options,
                    std::string& error);

}  // namespace korvadsp
