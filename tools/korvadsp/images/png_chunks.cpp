/*
 * Walks the chunks of a PNG held in memory, in two passes, without decoding its pixels.
 * CheckPngChunks comes first: it tests the signature, lengths, CRCs and the place and size of
 * tRNS, and cuts damaged ancillary chunks out of the bytes. ReadPngChunks then takes the header,
 * palette, alpha values and texts from those checked bytes and tests no CRC again. ChunksSeen
 * carries what earlier chunks said, since whether a tRNS is valid depends on the header and
 * palette before it.
 */
#include "tools/korvadsp/images/png_chunks.h"

#include <algorithm>
#include <array>

namespace korvadsp {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1A\n";
constexpr std::size_t kLengthAndType = 8;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::size_t kHeaderBytes = 13;
constexpr std::size_t kMostPaletteEntries = 256;
// Set in the first letter of an ancillary chunk's type: lower case.
constexpr char kAncillaryBit = 0x20;

// Entry n is what byte n leaves after its eight bits are shifted out, lowest first, so PngCrc
// needs one lookup a byte. For 128 the set bit reaches the bottom only at the last step, which
// makes the entry 0xEDB88320 itself.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? 0xEDB88320u ^ crc >> 1 : crc >> 1;
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  // The inner cast stops a negative char from spreading its sign, the outer one keeps the shift by
  // 24 out of an int's sign bit. The caller makes sure that four bytes are there.
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

PngHeader HeaderAt(const std::string& bytes, std::size_t data_at) {
  PngHeader header;
  header.width = BigEndian32(bytes, data_at);
  header.height = BigEndian32(bytes, data_at + 4);
  header.bit_depth = static_cast<std::uint8_t>(bytes[data_at + 8]);
  header.colour_type = static_cast<std::uint8_t>(bytes[data_at + 9]);
  return header;
}

// The entries of a PLTE chunk that libpng keeps: for an indexed image no
// more than its bit depth can number.
std::size_t PaletteEntries(std::uint32_t plte_bytes, const PngHeader& header) {
  // With bit depth 4, a PLTE of 768 bytes counts as 16 entries and one of 30 bytes as 10. A depth
  // outside 1 to 8 leaves the limit at 256.
  std::size_t most = kMostPaletteEntries;
  if (header.colour_type == kPngIndexed && header.bit_depth >= 1 && header.bit_depth <= 8) {
    most = std::size_t{1} << header.bit_depth;
  }
  return std::min<std::size_t>(plte_bytes / 3, most);
}

// What the check has met so far, up to the chunk it looks at.
struct ChunksSeen {
  PngHeader header;
  bool palette = false;
  std::size_t palette_entries = 0;
  bool transparency = false;
  bool pixels = false;
  bool end = false;
};

// Why libpng would leave this tRNS chunk unused, in words; empty when it
// would apply it. (A tRNS before PLTE is met at the PLTE, for the kinds of
// image that may have both.)
std::string WhyTransparencyIsRefused(std::uint32_t length, const ChunksSeen& seen) {
  if (seen.transparency) return "it has two tRNS chunks";
  if (seen.pixels) return "its tRNS chunk comes after its pixels (IDAT)";
  switch (seen.header.colour_type) {
    case kPngGrey:
      if (length == 2) return "";
      return "its tRNS chunk holds " + Count(length, "byte", "bytes") + ", a grey image's 2";
    case kPngTrueColour:
      if (length == 6) return "";
      return "its tRNS chunk holds " + Count(length, "byte", "bytes") + ", a true-colour image's 6";
    case kPngIndexed:
      if (!seen.palette) return "its tRNS chunk comes before its PLTE chunk";
      // Fewer entries than the palette are fine: ReadPngChunks leaves the colours without one
      // opaque.
      if (length <= seen.palette_entries) return "";
      return "its tRNS chunk holds " + Count(length, "entry", "entries") + ", its palette " +
             std::to_string(seen.palette_entries);
    case kPngGreyAlpha:
    case kPngTrueColourAlpha:
      return "a tRNS chunk in an image with an alpha channel";
    default:
      return "a tRNS chunk in an image of colour type " + std::to_string(seen.header.colour_type);
  }
}

// Every length against the bytes the file still holds, up to IEND: no CRC
// is computed over bytes that are not there.
bool CheckLengths(const std::string& bytes, std::string& error) {
  for (std::size_t at = kPngSignatureBytes; at + kChunkOverhead <= bytes.size();) {
    const std::uint32_t length = BigEndian32(bytes, at);
    // Compared with what is left, not added to `at`, as a claimed length near 4 GB could overflow
    // a 32-bit size. The loop condition keeps the subtraction from going below zero.
    if (length > bytes.size() - at - kChunkOverhead) {
      error = "a damaged PNG (its " + bytes.substr(at + 4, 4) + " chunk claims " +
              std::to_string(length) + " bytes, the file holds " + std::to_string(bytes.size()) +
              ")";
      return false;
    }
    // Bytes after IEND are not chunks and must not be read as lengths.
    if (bytes.compare(at + 4, 4, "IEND") == 0) break;
    at += kChunkOverhead + length;
  }
  return true;
}

// iTXt after its keyword: compression flag and method, language tag,
// translated keyword, text. Empty for compressed text.
std::string ItxtText(const std::string& after_keyword) {
  if (after_keyword.empty() || after_keyword[0] != 0) return "";
  // Starts past the flag and method, then steps over two zero-ended fields. For 0, 0, "en", 0, 0,
  // "16" the field start goes from 2 to 5 to 6, where the text begins. A missing end mark puts it
  // past the data, and the text comes out empty.
  std::size_t field = 2;
  for (int skip = 0; skip < 2 && field <= after_keyword.size(); ++skip) {
    const std::size_t end = after_keyword.find('\0', field);
    field = end == std::string::npos ? after_keyword.size() + 1 : end + 1;
  }
  return field > after_keyword.size() ? std::string() : after_keyword.substr(field);
}

}  // namespace

std::uint32_t PngCrc(const char* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ crc >> 8;
  }
  return crc ^ 0xFFFFFFFFu;
}

bool CheckPngChunks(std::string& bytes, std::vector<std::string>& warnings, std::string& error) {
  if (bytes.compare(0, kPngSignatureBytes, kSignature, kPngSignatureBytes) != 0) {
    error = "not a PNG file";
    return false;
  }
  // Must come before the loop, which computes CRCs and copies chunks by their stated lengths
  // without testing them against the file's size.
  if (!CheckLengths(bytes, error)) return false;
  ChunksSeen seen;
  std::size_t at = kPngSignatureBytes;
  std::size_t kept_to = kPngSignatureBytes;  // the chunks kept move down over those left out
  while (!seen.end && at + kChunkOverhead <= bytes.size()) {
    const std::uint32_t length = BigEndian32(bytes, at);
    const std::size_t chunk_bytes = kChunkOverhead + length;
    const std::string type = bytes.substr(at + 4, 4);
    if (!std::all_of(type.begin(), type.end(), IsLetter)) {
      error = "a damaged PNG (the chunk at byte " + std::to_string(at) +
              " has no type of four letters)";
      return false;
    }
    // Leaving here keeps the header unset, which the test after the loop reports as a missing
    // image header.
    if (at == kPngSignatureBytes && (type != "IHDR" || length != kHeaderBytes)) break;
    // The CRC covers the type and the data but not the length field, hence 4 + length bytes from
    // the type on.
    if (PngCrc(&bytes[at + 4], 4 + length) != BigEndian32(bytes, at + kLengthAndType + length)) {
      // "PLTE" begins with 0x50, bit clear, so damage to it is fatal; "tEXt" begins with 0x74, bit
      // set, and the image can do without it.
      if ((type[0] & kAncillaryBit) == 0) {
        error = "a damaged PNG (its " + type + " chunk has a bad CRC)";
        return false;
      }
      warnings.push_back("its " + type + " chunk is damaged (bad CRC) and was ignored");
      // Only `at` moves on. If a damaged chunk of 22 bytes follows IHDR, `at` becomes 55 while
      // `kept_to` stays 33, and the next good chunk is copied down to 33.
      at += chunk_bytes;
      continue;
    }
    std::string why;
    if (type == "IHDR") {
      seen.header = HeaderAt(bytes, at + kLengthAndType);
    } else if (type == "PLTE") {
      // For a true-colour image WhyTransparencyIsRefused lets a tRNS pass before any palette, so
      // the wrong order shows only here.
      if (seen.transparency) why = "its tRNS chunk comes before its PLTE chunk";
      seen.palette = true;
      seen.palette_entries = PaletteEntries(length, seen.header);
    } else if (type == "tRNS") {
      why = WhyTransparencyIsRefused(length, seen);
      seen.transparency = true;
    } else if (type == "IDAT") {
      seen.pixels = true;
    } else if (type == "IEND") {
      seen.end = true;
    }
    if (!why.empty()) {
      error = "a damaged PNG (" + why + ")";
      return false;
    }
    // The target lies before the source, so copying forwards is right even where the two overlap.
    if (kept_to != at) std::copy_n(bytes.begin() + at, chunk_bytes, bytes.begin() + kept_to);
    kept_to += chunk_bytes;
    at += chunk_bytes;
  }
  // HeaderAt stores a byte's value, 0 to 255, so a negative colour type means that no IHDR was
  // read.
  if (seen.header.colour_type < 0) {
    error = "a damaged PNG (no image header)";
    return false;
  }
  if (!seen.end) {
    error = "a damaged PNG (it ends before its IEND chunk)";
    return false;
  }
  // Closes the gap the dropped chunks left, 22 bytes in the example above; without any it erases
  // nothing.
  bytes.erase(kept_to, at - kept_to);  // what follows IEND stays
  return true;
}

void ReadPngChunks(const std::string& checked_bytes, PngHeader& header, PngFile& png) {
  const std::string& bytes = checked_bytes;
  std::size_t at = kPngSignatureBytes;
  while (at + kChunkOverhead <= bytes.size()) {
    const std::uint32_t length = BigEndian32(bytes, at);
    if (length > bytes.size() - at - kChunkOverhead) break;  // refused by the check
    const std::string type = bytes.substr(at + 4, 4);
    const std::size_t data_at = at + kLengthAndType;
    if (type == "IHDR" && length == kHeaderBytes) {
      header = HeaderAt(bytes, data_at);
    } else if (type == "PLTE") {
      png.palette.clear();
      // Relies on IHDR having come first, as the check demands, because the entry limit depends on
      // the bit depth.
      const std::size_t entries = PaletteEntries(length, header);
      for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = data_at + 3 * i;
        png.palette.push_back({static_cast<std::uint8_t>(bytes[entry]),
                               static_cast<std::uint8_t>(bytes[entry + 1]),
                               static_cast<std::uint8_t>(bytes[entry + 2])});
      }
      // Every colour starts opaque and a later tRNS overwrites only the first entries, so a tRNS
      // of one byte affects index 0 alone.
      png.alpha.assign(png.palette.size(), kOpaque);
    } else if (type == "tRNS" && header.colour_type == kPngIndexed) {
      for (std::size_t i = 0; i < length && i < png.alpha.size(); ++i) {
        png.alpha[i] = static_cast<std::uint8_t>(bytes[data_at + i]);
      }
    } else if (type == "tEXt" || type == "iTXt") {
      const std::string data = bytes.substr(data_at, length);
      const std::size_t nul = data.find('\0');
      if (nul != std::string::npos) {
        const std::string rest = data.substr(nul + 1);
        // Texts keep the file's order and repeated keywords. A compressed iTXt is listed with an
        // empty text, which ScaleOfTexts, if the keyword is the scale's, answers with 0.
        png.texts.emplace_back(data.substr(0, nul), type == "iTXt" ? ItxtText(rest) : rest);
      }
    } else if (type == "IEND") {
      break;
    }
    at += kChunkOverhead + length;
  }
}

}  // namespace korvadsp
