#include "tools/korvadsp/images/png_chunks.h"

namespace korvadsp {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::size_t kHeaderBytes = 13;

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

// iTXt after its keyword: compression flag and method, language tag,
// translated keyword, text. Empty for compressed text.
std::string ItxtText(const std::string& after_keyword) {
  if (after_keyword.empty() || after_keyword[0] != 0) return "";
  std::size_t field = 2;
  for (int skip = 0; skip < 2 && field <= after_keyword.size(); ++skip) {
    const std::size_t end = after_keyword.find('\0', field);
    field = end == std::string::npos ? after_keyword.size() + 1 : end + 1;
  }
  return field > after_keyword.size() ? std::string() : after_keyword.substr(field);
}

}  // namespace

bool ReadPngChunks(const std::string& bytes, PngHeader& header, PngFile& png, std::string& error) {
  std::size_t at = kSignatureBytes;
  bool header_seen = false;
  while (at + kChunkOverhead <= bytes.size()) {
    const std::uint32_t length = BigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // The system's decoder would allocate what the length claims.
    if (length > bytes.size() - at - kChunkOverhead) {
      error = "a damaged PNG (its " + type + " chunk claims " + std::to_string(length) +
              " bytes, the file holds " + std::to_string(bytes.size()) + ")";
      return false;
    }
    const std::string data = bytes.substr(at + 8, length);
    if (type == "IHDR" && length == kHeaderBytes) {
      header.width = BigEndian32(data, 0);
      header.height = BigEndian32(data, 4);
      header.colour_type = static_cast<std::uint8_t>(data[9]);
      header_seen = true;
    } else if (type == "PLTE") {
      for (std::size_t i = 0; i + 3 <= data.size() && png.palette.size() < 256; i += 3) {
        png.palette.push_back({static_cast<std::uint8_t>(data[i]),
                               static_cast<std::uint8_t>(data[i + 1]),
                               static_cast<std::uint8_t>(data[i + 2])});
      }
      png.alpha.assign(png.palette.size(), kOpaque);
    } else if (type == "tRNS" && header.colour_type == kPngIndexed) {
      for (std::size_t i = 0; i < data.size() && i < png.alpha.size(); ++i) {
        png.alpha[i] = static_cast<std::uint8_t>(data[i]);
      }
    } else if (type == "tEXt" || type == "iTXt") {
      const std::size_t nul = data.find('\0');
      if (nul != std::string::npos) {
        const std::string rest = data.substr(nul + 1);
        png.texts.emplace_back(data.substr(0, nul), type == "iTXt" ? ItxtText(rest) : rest);
      }
    } else if (type == "IEND") {
      break;
    }
    at += kChunkOverhead + length;
  }
  if (!header_seen) {
    error = "a damaged PNG (no image header)";
    return false;
  }
  return true;
}

}  // namespace korvadsp
