// korvadsp's side of the plug-in: its exports as the tool calls them (their
// result codes are the plug-in's own, plugin/result_codes.h) and the picture
// it hands over. Natively the core is linked in (host_native.cpp); on Windows
// korvaDSP.spi or .sph is loaded at run time (host_win32.cpp). Plug-in paths
// are made by PluginPathOf (paths.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "picture/dib_layout.h"
#include "plugin/result_codes.h"

namespace korvadsp {

enum class Bank { k1P, k2P };

// Sees every cell as the plug-in reports it; false asks the plug-in to stop.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual bool ReportCell(int cell, int last_cell) = 0;
};

// The picture as GetPicture handed it over: both blocks stay locked, and are
// read in place, for as long as this lives; they are freed with it. Nothing
// is copied, so a picture costs its blocks and no more.
class Dib {
 public:
  Dib() = default;
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() { Release(); }

  // Null until GetPicture has handed a picture over.
  const std::uint8_t* header() const { return header_; }  // kHeaderBlockBytes
  const std::uint8_t* pixels() const { return pixels_; }
  std::size_t pixel_bytes() const { return pixel_bytes_; }

  // Unlocks and frees both blocks.
  void Release();
  // GetPicture's blocks, by its result: only after 0 (success) and 1
  // (stopped) are they the host's, and then this picture's to free; it locks
  // them. A block too small for what the header says stays unlocked and its
  // pointer null, and nothing is written. Any picture held before is freed.
  void TakeOver(int result, void* header_block, void* pixel_block);

 private:
  void* header_block_ = nullptr;
  void* pixel_block_ = nullptr;
  const std::uint8_t* header_ = nullptr;
  const std::uint8_t* pixels_ = nullptr;
  std::size_t pixel_bytes_ = 0;
};

using ::kHeaderBlockBytes;  // picture/dib_layout.h

// A little-endian 32-bit field of a block.
std::int32_t ReadInt32(const std::uint8_t* at);
// The pixel block's size by the header block's width and height (4 bits a
// pixel, rows without fill bytes); 0 when they are not above 0.
std::size_t PixelBlockBytes(const std::uint8_t* header);

// The plug-in opens a data set's files without sharing them, as Windows
// programs open theirs: two of its calls at once, on two threads, would find
// each other's CHAR.PAL or DSP.LST held open and fail as if another program
// held it. So every call below that reaches the plug-in's files waits for
// its turn under this lock, on whatever thread it is made.
inline std::mutex& PluginTurns() {
  static std::mutex turns;
  return turns;
}

// Natively the core is linked in and `plugin_file` is not used.
bool LoadPlugin(const std::string& plugin_file, std::string& error);
void UnloadPlugin();
// Where --plugin points when it is not given.
std::string DefaultPluginFile();

// GetPluginInfo's string `number`; empty when there is none.
std::string PluginInformation(int number);

// Whether the plug-in takes any local path (the UTF-16 exports of a
// 64-bit .sph): PluginPathOf (paths.h) then converts only the file's own
// name, which the plug-in keeps in the code page.
bool PluginTakesLocalPaths();

bool IsSupported(const std::string& plugin_path);
// A result code; on 0 the size in pixels.
int GetPictureInfo(const std::string& plugin_path, int& width, int& height);
// Holds the key that makes the plug-in's bank rule pick `bank`, calls
// GetPicture and, on result 0 or 1, keeps both blocks locked in `dib`.
// Returns the result code.
int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib);

// A DSP file as a walk asks about it: its plug-in path (PluginPathOf) and its
// local path.
struct WalkFile {
  std::string plugin_path;
  std::string local_path;
};

// The three exports asked about many files one after another, as info,
// convert and the page ask about every file of a data set, each answer the
// one the export gives. Natively the exports' own bodies run for each file
// with its pattern list read once for all the files of its data set
// (plugin/list_walk.h): the host stamps each place of the list (which file,
// its size and times) before every file, and the list is read again when a
// stamp changes or is too recent to tell a later change by. On Windows the
// loaded plug-in's exports are called for each file: korvaDSP.spi is the
// program whose answers the tool reports, and its GetPicture reads the list
// itself whatever the tool does. Its calls may come from several threads,
// and take their turns (PluginTurns).
class PluginWalk {
 public:
  // The plug-in paths of the files it will be asked about: their list keys
  // are looked for in each reading.
  explicit PluginWalk(const std::vector<std::string>& plugin_paths);
  ~PluginWalk();
  PluginWalk(const PluginWalk&) = delete;
  PluginWalk& operator=(const PluginWalk&) = delete;

  // As IsSupported, GetPictureInfo and GetPicture above.
  bool IsSupported(const WalkFile& file);
  int GetPictureInfo(const WalkFile& file, int& width, int& height);
  int GetPicture(const WalkFile& file, Bank bank, ProgressSink* sink, Dib& dib);

  // Pattern lists read so far (0 on Windows, where the plug-in reads them).
  std::size_t lists_read() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How the host locks and frees a block the plug-in handed over (host_*.cpp):
// locked only when it holds at least `bytes`, null otherwise.
const std::uint8_t* LockHandedBlock(void* block, std::size_t bytes);
void FreeHandedBlock(void* block, bool locked);

}  // namespace korvadsp
