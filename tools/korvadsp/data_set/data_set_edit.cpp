#include "tools/korvadsp/data_set/data_set_edit.h"

#include <cstdio>
#include <memory>

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) return false;
  bytes.clear();
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

std::string WhyNotAPlainName(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "\"" + name + "\" is not a name of its own";
  for (const char byte : name) {
    if (static_cast<unsigned char>(byte) < 0x20) return "a name holding a control byte";
  }
  // Neither byte is ever part of a double-byte character of a local name.
  if (name.find('/') != std::string::npos || (kSeparator == '\\' && name.back() == ':')) {
    return "\"" + name +
           "\" holds a path separator: a DSP file lies in a folder directly "
           "below its data root";
  }
  // The plug-in splits its path at backslashes of the data set's code page.
  std::string ansi_name;
  std::string why;
  if (!NameInCodePage(name, ansi_name, why)) return "\"" + name + "\": " + why;
  return "";
}

bool FindListToEdit(const DataSetFacts& facts, ListToEdit& list, std::string& error) {
  const FileState* chosen = nullptr;
  if (facts.root_list.bytes >= 0) {
    chosen = &facts.root_list;
    list.shown_name = "DSP.LST";
  } else if (facts.etc_list.bytes >= 0) {
    chosen = &facts.etc_list;
    list.shown_name = "ETC/DSP.LST";
  }
  if (chosen == nullptr) {
    list.path = facts.root_list.path;
    list.shown_name = "DSP.LST";
    list.is_new = true;
    list.bytes.clear();
    return true;
  }
  // One that is there but held open elsewhere would hand the choice to the
  // other place only for as long as it is held.
  if (!chosen->opens || !ReadWholeFile(chosen->path, list.bytes)) {
    error = WhyNotOpen(list.shown_name, *chosen);
    return false;
  }
  list.path = chosen->path;
  list.is_new = false;
  return true;
}

void DataSetEdit::Replace(const std::string& target, const std::string& shown_name,
                          std::string bytes) {
  files_.push_back({target, shown_name, std::move(bytes)});
}

DataSetEdit::Outcome DataSetEdit::Commit(const RunHooks& hooks, std::string& error) {
  std::vector<std::unique_ptr<OutputFile>> written;
  for (const File& file : files_) {
    auto output = std::make_unique<OutputFile>(file.target);
    const bool ok =
        output->Open() &&
        std::fwrite(file.bytes.data(), 1, file.bytes.size(), output->stream()) ==
            file.bytes.size() &&
        std::fflush(output->stream()) == 0 && std::ferror(output->stream()) == 0 &&
        (!hooks.on_file_written || hooks.on_file_written(output->temporary_path(), file.target));
    if (!ok) {
      error = file.shown_name + ": cannot write " + file.target + "; nothing was changed";
      return Outcome::kFailed;
    }
    written.push_back(std::move(output));
    if (InterruptSeen()) return Outcome::kInterrupted;
  }
  std::string done;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!written[i]->Commit()) {
      error = files_[i].shown_name + ": cannot write " + files_[i].target +
              (done.empty() ? "; nothing was changed" : "; already replaced: " + done);
      return Outcome::kFailed;
    }
    done += (done.empty() ? "" : ", ") + files_[i].shown_name;
  }
  return Outcome::kWritten;
}

}  // namespace korvadsp
