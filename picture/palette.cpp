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

bool ConvertBank(const std::uint8_t* bank_bytes, std::size_t count, ColourTable& table) {
  // The entries that were read are converted, the table's others left.
  for (int i = 0; i < kColourCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * kPaletteEntryBytes;
    if (at >= count) break;
    // One buffer serves every entry: an entry cut short keeps the second
    // byte of the entry before it, the first entry a zero.
    const std::uint8_t second = at + 1 < count ? bank_bytes[at + 1]
                                : at > 0       ? bank_bytes[at - 1]
                                               : 0;
    table[i] = ConvertPaletteEntry(bank_bytes[at], second);
  }
  return count >= PaletteBytesForBank(0);
}

bool LoadColourTable(platform::File& file, const platform::FilePath& folder, ColourTable& table) {
  if (!file.Open(PaletteFilePath(folder))) return false;
  if (SelectPaletteBank() == kBank2P) file.Seek(kBankBytes);

  // An entry at a time, until the bank is read or the file ends.
  std::uint8_t bytes[kBankBytes];
  std::size_t count = 0;
  for (int i = 0; i < kColourCount; ++i) {
    const std::size_t got = file.Read(bytes + count, kPaletteEntryBytes);
    count += got;
    if (got < static_cast<std::size_t>(kPaletteEntryBytes)) break;
  }
  file.Close();
  return ConvertBank(bytes, count, table);
}
