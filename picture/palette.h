// The palette file CHAR.PAL and the palette bank.
//
// CHAR.PAL is raw bytes: bank 0 (the 1P colours) at offset 0 and bank 1 (the
// 2P colours) at offset 32, each 16 entries of two bytes. An entry is one
// big-endian colour word:
//
//   bits 15-11 green, 10-6 red, 5-1 blue (0-31 each), bit 0 unused
//
// Each 5-bit field becomes an 8-bit component shifted left by three, so the
// components run 0-248. Bytes from offset 64 on are never read.
//
// The palette bank is the library's one byte of state. The user switches it
// by holding "1" or "2" while a picture is produced; it lasts until unload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

// One entry of a Windows colour table (the layout of RGBQUAD).
struct ColourEntry {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
  std::uint8_t reserved;  // always 0
};
static_assert(sizeof(ColourEntry) == 4);

constexpr int kColourCount = 16;
constexpr int kPaletteEntryBytes = 2;
constexpr int kBankBytes = kColourCount * kPaletteEntryBytes;  // 32
using ColourTable = std::array<ColourEntry, kColourCount>;

// Applies the bank rule: only the key that leads away from the stored bank
// is examined ("2" from bank 0, "1" from bank 1). Stores the new bank at once
// and gives the bank to read.
std::uint8_t SelectPaletteBank();

ColourEntry ConvertPaletteEntry(std::uint8_t first, std::uint8_t second);

// The bytes of CHAR.PAL that bank 0 or 1 needs: up to the first byte of its
// 16th entry. A file that ends inside an entry gives it the second byte of
// the entry before it (0 for the first entry), so the last byte of a bank
// may be missing.
constexpr std::size_t PaletteBytesForBank(int bank) {
  return static_cast<std::size_t>(bank) * kBankBytes + kBankBytes - 1;
}
// The colour table of the `count` bytes that a bank's reads gave (at most
// kBankBytes are looked at), by the rule above; false when they end before
// the 16th entry. Every reader of a bank, the plug-in's and the tools',
// goes through this.
bool ConvertBank(const std::uint8_t* bank_bytes, std::size_t count, ColourTable& table);

// Reads the chosen bank of the data root's palette file into `table`.
// False when the file does not open, or ends before the bank's 16th entry.
// The bank rule is applied once the file has opened. The file is closed
// before this returns.
bool LoadColourTable(platform::File& file, const platform::FilePath& folder, ColourTable& table);
