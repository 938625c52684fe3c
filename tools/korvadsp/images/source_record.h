// The source record that convert puts into each PNG it makes and pack reads
// back: an iTXt chunk of keyword "korvadsp source" (image_files.h) whose
// text is the bank, a space and the DSP file's path below its data root,
// folder and file with "/" between them, in UTF-8: "1p DSP/FOO.DSP".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/korvadsp/hosts/host.h"

namespace korvadsp {

// The text for a DSP file and bank; empty when the path does not show the
// DSP file's folder by a name of its own.
std::string MakeSourceText(const std::string& local_dsp_path, Bank bank);

struct SourceRecord {
  enum class Kind { kNone, kNames, kUnusable } kind = Kind::kNone;
  bool names_bank = false;  // "1p" or "2p" came first
  Bank bank = Bank::k1P;
  std::string folder;  // local names
  std::string file;
};

// The record among a PNG's texts, its names in the local encoding. kUnusable
// when it is there but not of that form, or a name has no local form.
SourceRecord ReadSourceRecord(const std::vector<std::pair<std::string, std::string>>& texts);

}  // namespace korvadsp
