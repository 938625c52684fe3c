#include "plugin/list_walk.h"

#include <algorithm>
#include <utility>

#include "plugin/line_reader.h"

namespace {

constexpr char kFieldSeparator = ',';

// A line longer than this is not held whole: its list is read by the
// exports' lookup, which holds no line, for every question.
constexpr std::size_t kMostLineBytes = std::size_t{1} << 20;

// Readings kept at once: a walk goes through its data sets one by one.
constexpr std::size_t kReadingsKept = 8;

}  // namespace

void ListWalk::Expect(const DspPath& path) {
  if (!path.list_key.empty()) NumberOf(path.list_key);
  if (!path.may_be_alias) return;
  const std::string long_key = ListKeyOfLongName(path);
  if (!long_key.empty()) NumberOf(long_key);
}

void ListWalk::SetListStamps(std::string data_root_stamp, std::string etc_stamp) {
  stamps_[static_cast<int>(PatternListPlace::kDataRoot)] = std::move(data_root_stamp);
  stamps_[static_cast<int>(PatternListPlace::kEtc)] = std::move(etc_stamp);
}

std::size_t ListWalk::NumberOf(const std::string& list_key) {
  const auto found = key_numbers_.find(list_key);
  if (found != key_numbers_.end()) return found->second;
  keys_.push_back(list_key);
  key_numbers_.emplace(keys_.back(), keys_.size() - 1);
  const auto length = std::lower_bound(key_lengths_.begin(), key_lengths_.end(), list_key.size());
  if (length == key_lengths_.end() || *length != list_key.size()) {
    key_lengths_.insert(length, list_key.size());
  }
  return keys_.size() - 1;
}

bool ListWalk::Listed(platform::File& list, PatternListPlace place, const std::string& list_key) {
  const Answer* answer = AnswerOf(list, place, list_key);
  return answer != nullptr ? answer->listed : TestListing(list, list_key);
}

PatternEntry ListWalk::EntryOf(platform::File& list, PatternListPlace place,
                               const std::string& list_key) {
  const Answer* answer = AnswerOf(list, place, list_key);
  return answer != nullptr ? answer->entry : LookUpPatternEntry(list, list_key);
}

const ListWalk::Answer* ListWalk::AnswerOf(platform::File& list, PatternListPlace place,
                                           const std::string& list_key) {
  // An empty key (a name the code page cannot spell) has no bytes to be
  // found by: the exports' lookup answers it.
  if (list_key.empty()) return nullptr;
  const std::size_t number = NumberOf(list_key);
  const std::string& stamp = stamps_[static_cast<int>(place)];
  const platform::CodePageTables* code_page = &platform::CurrentCodePageTables();
  const Reading* reading = nullptr;
  if (!stamp.empty()) {
    for (const Reading& kept : readings_) {
      if (kept.place == place && kept.stamp == stamp && kept.code_page == code_page &&
          number < kept.keys_looked_for) {
        reading = &kept;
      }
    }
  }
  if (reading == nullptr) {
    Reading fresh;
    fresh.place = place;
    fresh.stamp = stamp;
    fresh.code_page = code_page;
    Read(list, fresh);
    // What was read of it goes unused: the exports' lookup starts afresh.
    if (fresh.outcome != Reading::kWhole && !list.Seek(0)) throw platform::ReadError();
    if (fresh.outcome == Reading::kReadFailed) return nullptr;
    if (stamp.empty()) {
      unvouched_ = std::move(fresh);
      reading = &unvouched_;
    } else {
      readings_.erase(std::remove_if(readings_.begin(), readings_.end(),
                                     [&](const Reading& kept) {
                                       return kept.place == place && kept.stamp == stamp;
                                     }),
                      readings_.end());
      readings_.push_back(std::move(fresh));
      if (readings_.size() > kReadingsKept) readings_.pop_front();
      reading = &readings_.back();
    }
  }
  if (reading->outcome != Reading::kWhole) return nullptr;
  list.Close();
  static const Answer kNeither;
  const auto found = reading->answers.find(number);
  return found != reading->answers.end() ? &found->second : &kNeither;
}

// Lines as the exports' line reader gives them; one that runs across the
// reader's buffer is put together, up to kMostLineBytes.
void ListWalk::Read(platform::File& list, Reading& reading) {
  ++readings_made_;
  reading.keys_looked_for = keys_.size();
  // The forms of double-byte characters are asked afresh for each reading,
  // as each search of the exports asks them.
  forms_ = ansi_text::DoubleByteForms{};
  scratch_.forms = ansi_text::DoubleByteForms{};
  try {
    LineReader reader(list);
    std::string_view piece;
    bool ends = false;
    while (reader.ReadLinePiece(piece, ends)) {
      if (ends) {
        TakeLine(piece, reading);
        continue;
      }
      held_line_.assign(piece.data(), piece.size());
      while (!ends && reader.ReadLinePiece(piece, ends)) {
        if (held_line_.size() + piece.size() > kMostLineBytes) {
          reading.outcome = Reading::kLineTooLong;
          break;
        }
        held_line_.append(piece.data(), piece.size());
      }
      if (reading.outcome != Reading::kWhole) break;
      TakeLine(held_line_, reading);
    }
  } catch (const platform::ReadError&) {
    reading.outcome = Reading::kReadFailed;
  }
  if (reading.outcome != Reading::kWhole) reading.answers.clear();
}

// Every key that the upper-cased line holds ending at one of its commas is
// weighed on the line by the exports' rules.
void ListWalk::TakeLine(std::string_view line, Reading& reading) {
  const std::string_view text = ansi_text::TextOfLine(line);
  upper_line_.assign(text.data(), text.size());
  ansi_text::UpperCaseText(upper_line_, &forms_);
  const std::string_view upper = upper_line_;
  for (std::size_t comma = upper.find(kFieldSeparator); comma != std::string_view::npos;
       comma = upper.find(kFieldSeparator, comma + 1)) {
    const std::size_t end = comma + 1;
    for (const std::size_t length : key_lengths_) {
      if (length > end) break;
      const auto found = key_numbers_.find(upper.substr(end - length, length));
      if (found != key_numbers_.end()) WeighLine(line, found->second, end == length, reading);
    }
  }
}

void ListWalk::WeighLine(std::string_view line, std::size_t key_number, bool key_at_start,
                         Reading& reading) {
  Answer& answer = reading.answers[key_number];
  const std::string& key = keys_[key_number];
  if (!answer.listed) {
    answer.listed =
        ansi_text::UpperCasedLineContains(line, ansi_text::PrepareNeedleSearch(key), scratch_);
  }
  if (key_at_start && !answer.entry.listed) {
    entry_line_.assign(line.data(), line.size());
    LookUpPatternEntryInLine(entry_line_, key, answer.entry);
  }
}
