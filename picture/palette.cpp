#include "picture/palette.h"

#include <atomic>

#include "platform/platform.h"
#include "plugin/data_set.h"

namespace {

constexpr std::uint8_t kBank1P = 0;
constexpr std::uint8_t kBank2P = 1;

// 0 when the library loads; only 0 and 1 are ever stored. Atomic so that a
// call reads it once and stores it once: calls on several threads each get
// the bank they chose, never one stored by another call in between. Relaxed
// order: the byte guards nothing else, and no lock is taken.
std::atomic<std::uint8_t> g_palette_bank{kBank1P};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

std::uint8_t ExpandField(unsigned word, int shift) {
  return static_cast<std::uint8_t>(((word >> shift) & 0x1F) << 3);
}

}  // namespace

std::uint8_t SelectPaletteBank() {
  const std::uint8_t stored = g_palette_bank.load(std::memory_order_relaxed);
  const bool switch_bank = stored == kBank1P ? platform::IsKeyHeld(platform::kKeyTwo)
                                             : platform::IsKeyHeld(platform::kKeyOne);
  if (!switch_bank) return stored;
  const std::uint8_t chosen = stored == kBank1P ? kBank2P : kBank1P;
  g_palette_bank.store(chosen, std::memory_order_relaxed);
  return chosen;
}

ColourEntry ConvertPaletteEntry(std::uint8_t first, std::uint8_t second) {
  const unsigned word = first * 256u + second;
  return {ExpandField(word, 1), ExpandField(word, 11), ExpandField(word, 6), 0};
}

bool LoadColourTable(platform::File& file, const platform::FilePath& folder, ColourTable& table) {
  if (!file.Open(PaletteFilePath(folder))) return false;
  if (SelectPaletteBank() == kBank2P) file.Seek(kBankBytes);

  // One buffer serves every entry: a file that ends inside an entry leaves
  // the second byte of the entry before it (or 0 for the first entry).
  std::uint8_t entry[kPaletteEntryBytes] = {0, 0};
  for (ColourEntry& colour : table) {
    if (file.Read(entry, kPaletteEntryBytes) == 0) {
      file.Close();
      return false;
    }
    colour = ConvertPaletteEntry(entry[0], entry[1]);
  }
  file.Close();
  return true;
}
