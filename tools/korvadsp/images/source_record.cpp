/*
 * Writes and parses the text that ties a PNG to its DSP file. MakeSourceText joins the bank and
 * the last two parts of the absolute path; ReadSourceRecord takes the first text of the keyword
 * and splits it again. A record that fails to split or convert is told apart from an absent one.
 */
#include "tools/korvadsp/images/source_record.h"

#include "tools/korvadsp/data_set/data_set_facts.h"
#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"

namespace korvadsp {

std::string MakeSourceText(const std::string& local_dsp_path, Bank bank) {
  const std::string absolute = AbsolutePath(local_dsp_path);
  const std::string file_name = FileNameOf(absolute);
  const std::string folder_name = FileNameOf(FolderOf(absolute));
  if (!WhyNotAPlainName(folder_name).empty() || !WhyNotAPlainName(file_name).empty()) return "";
  return std::string(BankSuffix(bank)) + " " + LocalToUtf8(folder_name) + "/" +
         LocalToUtf8(file_name);
}

SourceRecord ReadSourceRecord(const std::vector<std::pair<std::string, std::string>>& texts) {
  SourceRecord record;
  for (const auto& [keyword, text] : texts) {
    if (keyword != kSourceKeyword) continue;
    record.kind = SourceRecord::Kind::kUnusable;
    const std::size_t space = text.find(' ');
    // Without a space the slash counts as missing too, so one test covers both. In "1p
    // DSP/FOO.DSP" the space is at 2 and the slash at 6: the folder is 3 characters from 3, the
    // file starts at 7.
    const std::size_t slash = space == std::string::npos ? space : text.find('/', space + 1);
    if (slash == std::string::npos) return record;
    const std::string bank = Upper(text.substr(0, space));
    record.names_bank = bank == "1P" || bank == "2P";
    // Any other word gives 1P with names_bank false, and the names are still read.
    record.bank = bank == "2P" ? Bank::k2P : Bank::k1P;
    // Recorded in UTF-8, used in the local encoding.
    if (ConvertText(text.substr(space + 1, slash - space - 1), Encoding::kUtf8, Encoding::kLocal,
                    record.folder) &&
        ConvertText(text.substr(slash + 1), Encoding::kUtf8, Encoding::kLocal, record.file)) {
      record.kind = SourceRecord::Kind::kNames;
    }
    return record;
  }
  return record;
}

}  // namespace korvadsp
