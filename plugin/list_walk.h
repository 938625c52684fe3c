// The lookups of many DSP files one after another, as the exports make them,
// with each pattern list read once for all of them.
//
// The exports read the pattern list afresh at every call, from its first
// line to the line that answers: a host that asks about every file of a data
// set of N files listed in N lines (the converter's info and convert, the
// browser page) reads N x N / 2 lines. A walk asks the same questions
// through the exports' own bodies (IsSupportedInWalk and its siblings
// below): each file's path is split, its palette probed or read, its list
// opened at the first place that opens and its DSP file decoded as the
// export does it, opening and closing the same files in the same order.
// Only the reading of the open list is shared: the first file that needs a
// list reads it to its end, once, for the keys of every file the walk was
// told of, and keeps what the listing test and the entry lookup answer for
// each key. Later files whose list is the same take those answers.
//
// The reading holds no rule of its own. Every line comes from the exports'
// line reader, is upper-cased by their case mapping and searched for the
// keys' bytes; a key whose bytes a line holds ending at one of its commas
// (every list key ends with one) is only a candidate, and the exports' own
// line rules give the verdict on that line: UpperCasedLineContains for the
// listing test, LookUpPatternEntryInLine for the entry lookup, whose first
// line that begins with the key is the entry. A line holds a key in the
// exports' sense only where it holds the key's bytes, so no answer is lost.
//
// A reading stands for the list as it was when it was read. Before each
// file the host tells the walk how the two places of that file's list stand
// (a stamp of each: which file it is, its size and its times, as the host's
// system tells them); a reading is used again only for the place it was made
// at and under the stamp it was made under. An empty stamp vouches for
// nothing, and the list is read again. A list that the walk cannot read
// whole (a line longer than it holds, a read that fails) is read from its
// start by the exports' own lookup for that question instead (a list with a
// line too long for it for every later question as well).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/platform.h"
#include "plugin/ansi_text.h"
#include "plugin/data_set.h"
#include "plugin/susie.h"

class ListWalk {
 public:
  ListWalk() = default;
  ListWalk(const ListWalk&) = delete;
  ListWalk& operator=(const ListWalk&) = delete;

  // A file the walk will be asked about: its list key, and the key of its
  // long name when it may be an alias, are looked for in every reading
  // made from now on. A key first met in a question is added then, and the
  // list read again for it.
  void Expect(const DspPath& path);

  // How the two places of the next file's pattern list stand, as the host
  // sees them; empty when it cannot vouch for a place.
  void SetListStamps(std::string data_root_stamp, std::string etc_stamp);

  // The listing test and the entry lookup for the list just opened at
  // `place`, as TestListing and LookUpPatternEntry would answer them.
  // Close the list.
  bool Listed(platform::File& list, PatternListPlace place, const std::string& list_key);
  PatternEntry EntryOf(platform::File& list, PatternListPlace place, const std::string& list_key);

  // Lists read so far, each to its end: what a host's benchmark counts.
  std::size_t readings_made() const { return readings_made_; }

 private:
  struct Answer {
    bool listed = false;  // a line contains the key
    PatternEntry entry;   // from the first line that begins with it
  };
  struct Reading {
    PatternListPlace place = PatternListPlace::kDataRoot;
    std::string stamp;
    const platform::CodePageTables* code_page = nullptr;  // the one its lines were cased in
    std::size_t keys_looked_for = 0;  // keys_[0 .. keys_looked_for) were
    // A list with a line too long to hold is answered by the exports' lookup
    // instead; one whose read failed is not kept.
    enum Outcome { kWhole, kLineTooLong, kReadFailed } outcome = kWhole;
    std::unordered_map<std::size_t, Answer> answers;  // by key number; absent: neither
  };

  std::size_t NumberOf(const std::string& list_key);
  // The answers for `list_key` from the reading of the open list, read now
  // when none stands; null when the list could not be read whole, which is
  // then back at its start.
  const Answer* AnswerOf(platform::File& list, PatternListPlace place,
                         const std::string& list_key);
  void Read(platform::File& list, Reading& reading);
  void TakeLine(std::string_view line, Reading& reading);
  void WeighLine(std::string_view line, std::size_t key_number, bool key_at_start,
                 Reading& reading);

  std::deque<std::string> keys_;  // stable: key_numbers_ looks at their bytes
  std::unordered_map<std::string_view, std::size_t> key_numbers_;
  std::vector<std::size_t> key_lengths_;  // each length once, shortest first
  std::string stamps_[2];                 // by PatternListPlace
  std::deque<Reading> readings_;          // the last few, newest last
  Reading unvouched_;                     // a reading made under an empty stamp
  std::size_t readings_made_ = 0;
  // What reading a line works with, kept from one line to the next for its room.
  std::string held_line_;
  std::string upper_line_;
  std::string entry_line_;
  ansi_text::DoubleByteForms forms_;
  ansi_text::SearchScratch scratch_;
};

// The exports' twins for a walk: the same bodies as IsSupported,
// GetPictureInfo and GetPicture (ANSI paths), with the same results and the
// same files opened, the pattern list's answers taken through `walk`.
int IsSupportedInWalk(ListWalk& walk, const char* filename);
int GetPictureInfoInWalk(ListWalk& walk, const char* buf, std::uint32_t flag,
                         PictureInfo* lpInfo);
int GetPictureInWalk(ListWalk& walk, const char* buf, std::uint32_t flag, LocalHandle* pHBInfo,
                     LocalHandle* pHBm, ProgressCallback progressCallback, HostData lData);
