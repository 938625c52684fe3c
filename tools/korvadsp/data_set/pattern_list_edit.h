// Editing the pattern list DSP.LST the way the plug-in reads it, leaving
// every byte that is not part of the change as it was.
//
// The plug-in reads the list as text: CR LF reads as LF, a byte 0x1A ends the
// content, a line's text ends at a NUL. The line that decides a DSP file's
// size is the first whose upper-cased text begins with the list key (the
// upper-cased base name and a comma); its width is the number after the
// first comma, its height the number after the second (or, with no second
// comma, the same number again).
//
// An entry missing from the list is appended as NAME,W,H at the end of the
// content, before a 0x1A, in the list's own line-end style: CR LF when its
// first line ends so or when it has no line end yet (a new list), LF
// otherwise. A listed entry of another size has only its numbers rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace korvadsp {

struct ListChange {
  enum class Kind {
    kListedAlready,  // the entry holds the size: nothing to change
    kAppended,       // the entry was missing and is now the list's last line
    kResized,        // the entry's numbers were rewritten
    kSizeDiffers,    // the entry holds another size and resizing was not allowed
    kRefused,        // `why` says why no line can be made for the name
  };
  Kind kind = Kind::kRefused;
  std::int32_t listed_width = 0;  // the entry's numbers before the change
  std::int32_t listed_height = 0;
  std::string line;  // the deciding line's text afterwards
  std::string list;  // the list's bytes afterwards
  std::string why;
};

// Changes of one list, one after another, each planned against the list as
// the ones before left it: its lines are indexed once by the key that finds
// each (the plug-in's ListKeyOfLine), so that a run of 10,000 changes reads
// the list once, not once a change.
class ListEditor {
 public:
  explicit ListEditor(std::string list) : list_(std::move(list)) {}

  // `base_name` is the DSP file's base name as it is written into a new
  // line; the list key is worked out from it by the plug-in's own rule. The
  // change is made to list(); the record's `list` stays empty.
  ListChange Plan(const std::string& base_name, std::int32_t width, std::int32_t height,
                  bool resize);
  const std::string& list() const { return list_; }

 private:
  // The first line the key finds, by the index (made again after a line
  // moved); false when none does.
  bool FindLine(const std::string& list_key, std::size_t& begin, std::size_t& text_end);
  void Index();

  std::string list_;
  std::unordered_map<std::string, std::size_t> first_line_;  // by list key: where it begins
  bool indexed_ = false;
};

// One change of `list`, as ListEditor plans it; the record's `list` is the
// list afterwards.
ListChange PlanListChange(const std::string& list, const std::string& base_name, std::int32_t width,
                          std::int32_t height, bool resize);

// The sizes the plug-in reads from `list` for the base name; false when no
// line begins with its list key.
bool FindListedSize(const std::string& list, const std::string& base_name, std::int32_t& width,
                    std::int32_t& height);

}  // namespace korvadsp
