// GetPicture: a DSP file's cells (picture/dsp_file.h) become a bottom-up
// 16-colour DIB in two movable local-memory blocks, which then belong to the
// host. Its twin for a walk over many files (plugin/list_walk.h) runs the
// same stages.
//
// Each 4-byte row goes straight from the file into its place in the pixel
// block; no nibble is moved and no colour index is remapped.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "picture/dib_layout.h"
#include "picture/dsp_file.h"
#include "picture/palette.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "plugin/data_set.h"
#include "plugin/list_walk.h"
#include "plugin/susie.h"

namespace {

constexpr std::int64_t kCellRows = kCellPixels;
constexpr std::int64_t kHalfRowBytes = 4;  // 8 pixels of one row of a half
constexpr std::int64_t kCellRowBytes = 8;  // 16 pixels of one row of a cell

void StoreLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The block is zero-filled: only the fields that are not 0 are written.
void FillHeaderBlock(std::uint8_t* header, const PatternEntry& entry, const ColourTable& colours) {
  StoreLittleEndian(header + 0, kInfoHeaderBytes, 4);  // biSize
  StoreLittleEndian(header + 4, static_cast<std::uint32_t>(entry.width * kCellPixels), 4);
  StoreLittleEndian(header + 8, static_cast<std::uint32_t>(entry.height * kCellPixels), 4);
  StoreLittleEndian(header + 12, 1, 2);              // biPlanes
  StoreLittleEndian(header + 14, kBitsPerPixel, 2);  // biBitCount
  // biCompression stays 0: BI_RGB.
  const auto image_bytes = static_cast<std::uint32_t>(kCellBytes * entry.width * entry.height);
  StoreLittleEndian(header + 20, image_bytes, 4);  // biSizeImage
  std::memcpy(header + kColourTableOffset, colours.data(), sizeof colours);
}

struct BlockLockFailed {};

// Locks a block for the rest of a scope.
class BlockLock {
 public:
  explicit BlockLock(LocalHandle block)
      : block_(block), bytes_(static_cast<std::uint8_t*>(platform::LockBlock(block))) {}
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  ~BlockLock() {
    if (bytes_ != nullptr) platform::UnlockBlock(block_);
  }
  std::uint8_t* bytes() const { return bytes_; }

 private:
  LocalHandle block_;
  std::uint8_t* bytes_;
};

// A cell's bytes from `offset` on, `count` of them, into their rows below
// `cell_top` (the cell's top row in the block; lower rows lie one block row
// earlier each). A whole cell takes 32 stores of one 4-byte row each. The
// file's buffer and the pixel block never overlap: saying so lets the
// compiler load ahead of the stores.
void ScatterCellBytes(const unsigned char* __restrict bytes, std::int64_t offset,
                      std::int64_t count, std::uint8_t* __restrict cell_top,
                      std::int64_t row_bytes) {
  constexpr std::int64_t kHalfBytes = kCellRows * kHalfRowBytes;
  if (offset == 0 && count == kCellBytes) {
    std::uint8_t* row = cell_top;
    for (std::int64_t j = 0; j < kCellRows; ++j, row -= row_bytes) {
      std::memcpy(row, bytes + kHalfRowBytes * j, kHalfRowBytes);
      std::memcpy(row + kHalfRowBytes, bytes + kHalfBytes + kHalfRowBytes * j, kHalfRowBytes);
    }
    return;
  }
  // Part of a cell, at the end of a short file or across two reads.
  for (std::int64_t at = offset; at < offset + count; ++at) {
    const std::int64_t half = at / kHalfBytes;
    const std::int64_t row = (at % kHalfBytes) / kHalfRowBytes;
    cell_top[half * kHalfRowBytes + at % kHalfRowBytes - row * row_bytes] = bytes[at - offset];
  }
}

// Reads the cells in file order, each row straight from the file's buffer
// into its bottom-up place, and reports one step per cell. The buffer is
// asked for as much of a cell row as it holds. False when the callback asks
// to stop.
bool ReadCells(platform::File& dsp, std::uint8_t* pixels, const PatternEntry& entry,
               ProgressCallback progress, HostData host_data) {
  const std::int64_t row_bytes = kCellRowBytes * entry.width;
  const std::int64_t last_row = kCellRows * entry.height - 1;
  const int last_cell = entry.width * entry.height - 1;
  int cells_read = 0;
  auto report = [&] {
    return progress == nullptr || progress(cells_read++, last_cell, host_data) == 0;
  };
  for (std::int64_t cell_row = 0; cell_row < entry.height; ++cell_row) {
    std::uint8_t* const top_row = pixels + (last_row - kCellRows * cell_row) * row_bytes;
    for (std::int64_t cell_column = 0; cell_column < entry.width;) {
      const unsigned char* bytes = nullptr;
      const auto wanted = static_cast<std::size_t>(kCellBytes * (entry.width - cell_column));
      const auto got = static_cast<std::int64_t>(dsp.ReadInPlace(bytes, wanted));
      // Whole cells as the buffer holds them.
      for (std::int64_t at = 0; at + kCellBytes <= got; at += kCellBytes, ++cell_column) {
        ScatterCellBytes(bytes + at, 0, kCellBytes, top_row + kCellRowBytes * cell_column,
                         row_bytes);
        if (!report()) return false;
      }
      if (got % kCellBytes == 0 && got > 0) continue;
      // A cell cut by the end of a read, or of the file: a short file leaves
      // the zeros the block was allocated with.
      std::uint8_t* const cell_top = top_row + kCellRowBytes * cell_column;
      std::int64_t done = got % kCellBytes;
      ScatterCellBytes(bytes + (got - done), 0, done, cell_top, row_bytes);
      while (got > 0 && done < kCellBytes) {
        const auto more = static_cast<std::int64_t>(
            dsp.ReadInPlace(bytes, static_cast<std::size_t>(kCellBytes - done)));
        if (more == 0) break;
        ScatterCellBytes(bytes, done, more, cell_top, row_bytes);
        done += more;
      }
      ++cell_column;
      if (!report()) return false;
    }
  }
  return true;
}

// The stages in their order; each failing stage ends the call with its code.
// `handles_stored` turns true once both handles are the host's to keep.
// `Char` is the path's unit: char (ANSI) or char16_t (UTF-16). The exports
// read the pattern list themselves (no `walk`).
template <typename Char>
int ProducePicture(const Char* buf, std::uint32_t flag, LocalHandle* pHBInfo, LocalHandle* pHBm,
                   ProgressCallback progress, HostData host_data, ListWalk* walk,
                   bool& handles_stored) {
  if (RejectMemoryInput(flag)) return kFileReadError;
  if (buf == nullptr) return kFileReadError;
  const std::basic_string<Char> dsp_path(buf);
  const DspPath path = SplitDspPath(dsp_path);
  platform::File file;

  ColourTable colours;
  if (!LoadColourTable(file, path.folder, colours)) return kFileReadError;

  PatternEntry entry;
  if (!FindPatternEntry(file, path, entry, walk)) return kFileReadError;
  if (!entry.FitsInAPicture()) return kBrokenData;

  if (!file.Open(dsp_path)) return kFileReadError;

  *pHBInfo = platform::AllocateZeroedBlock(kHeaderBlockBytes);
  if (*pHBInfo == nullptr) return kMemoryError;
  // Worked out in 64 bits: a size that does not fit in a block is never allocated.
  const std::int64_t pixel_bytes = kCellBytes * entry.width * entry.height;
  *pHBm = pixel_bytes <= kLargestPixelBlockBytes
              ? platform::AllocateZeroedBlock(static_cast<std::uint32_t>(pixel_bytes))
              : nullptr;
  if (*pHBm == nullptr) {
    platform::FreeBlock(*pHBInfo);
    *pHBInfo = nullptr;  // freed: no host may free it again
    return kMemoryError;
  }
  handles_stored = true;

  const BlockLock header(*pHBInfo);
  const BlockLock pixels(*pHBm);
  if (header.bytes() == nullptr || pixels.bytes() == nullptr) throw BlockLockFailed();
  FillHeaderBlock(header.bytes(), entry, colours);
  // A stop leaves both blocks with the host, complete as far as they were read.
  if (!ReadCells(file, pixels.bytes(), entry, progress, host_data)) return kStopped;
  return kSuccess;
}

// After the results 0 and 1 both blocks belong to the host; they are unlocked
// and the DSP file is closed on every return.
template <typename Char>
int ProducePictureGuarded(const Char* buf, std::uint32_t flag, LocalHandle* pHBInfo,
                          LocalHandle* pHBm, ProgressCallback progressCallback, HostData lData,
                          ListWalk* walk) {
  bool handles_stored = false;
  auto take_blocks_back = [&] {
    if (!handles_stored) return;
    platform::FreeBlock(*pHBm);
    platform::FreeBlock(*pHBInfo);
    *pHBm = nullptr;
    *pHBInfo = nullptr;
  };
  try {
    return ProducePicture(buf, flag, pHBInfo, pHBm, progressCallback, lData, walk,
                          handles_stored);
  } catch (const BlockLockFailed&) {
    take_blocks_back();
    return kMemoryError;
  } catch (const std::bad_alloc&) {
    take_blocks_back();
    return kMemoryError;
  } catch (...) {  // a disk error while reading
    take_blocks_back();
    return kFileReadError;
  }
}

}  // namespace

extern "C" int SUSIE_API GetPicture(const char* buf, PictureOffset /*len: never read*/,
                                    std::uint32_t flag, LocalHandle* pHBInfo, LocalHandle* pHBm,
                                    ProgressCallback progressCallback, HostData lData) {
  return ProducePictureGuarded(buf, flag, pHBInfo, pHBm, progressCallback, lData, nullptr);
}

extern "C" int SUSIE_API GetPictureW(const char16_t* buf, PictureOffset /*len: never read*/,
                                     std::uint32_t flag, LocalHandle* pHBInfo, LocalHandle* pHBm,
                                     ProgressCallback progressCallback, HostData lData) {
  return ProducePictureGuarded(buf, flag, pHBInfo, pHBm, progressCallback, lData, nullptr);
}

int GetPictureInWalk(ListWalk& walk, const char* buf, std::uint32_t flag, LocalHandle* pHBInfo,
                     LocalHandle* pHBm, ProgressCallback progressCallback, HostData lData) {
  return ProducePictureGuarded(buf, flag, pHBInfo, pHBm, progressCallback, lData, &walk);
}
