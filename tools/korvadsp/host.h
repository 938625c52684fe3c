// What korvadsp needs from below: the plug-in's exports and a few services of
// the operating system. This is the one place where the native build and the
// Windows build differ:
//
//   host_native.cpp  the plug-in's core linked in, over the POSIX stand-in
//   host_win32.cpp   korvaDSP.spi loaded at run time, the real Win32 API
//
// Paths given to these functions are the user's own (POSIX paths natively,
// Windows paths on Windows); PluginPathOf turns one into the path handed to
// the exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvadsp {

enum class Bank { k1P, k2P };

// Result codes of the picture exports, as a host declares them.
constexpr int kResultNotImplemented = -1;
constexpr int kResultSuccess = 0;
constexpr int kResultStopped = 1;
constexpr int kResultUnknownFormat = 2;
constexpr int kResultBrokenData = 3;
constexpr int kResultMemoryError = 5;
constexpr int kResultFileReadError = 6;

// Sees every cell as the plug-in reports it; false asks the plug-in to stop.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual bool ReportCell(int cell, int last_cell) = 0;
};

// The picture as GetPicture handed it over, copied out of the two blocks,
// which are freed at once.
struct Dib {
  std::vector<std::uint8_t> header;  // the header block: BITMAPINFOHEADER, colour table, 4 zeros
  std::vector<std::uint8_t> pixels;  // the pixel block: 4-bit rows, bottom-up
};

constexpr std::size_t kHeaderBlockBytes = 108;  // BITMAPINFOHEADER, 16 colours, 4 zeros

// A little-endian 32-bit field of a block.
std::int32_t ReadInt32(const std::uint8_t* at);
// The pixel block's size by the header block's width and height (4 bits a
// pixel, rows without fill bytes); 0 for a header block of another size.
std::size_t PixelBlockBytes(const std::vector<std::uint8_t>& header);

// --- The plug-in --------------------------------------------------------------

// Natively the core is linked in and `plugin_file` is not used.
bool LoadPlugin(const std::string& plugin_file, std::string& error);
void UnloadPlugin();
// Where --plugin points when it is not given.
std::string DefaultPluginFile();

std::string PluginPathOf(const std::string& path);

// GetPluginInfo's string `number`; empty when there is none.
std::string PluginInformation(int number);

bool IsSupported(const std::string& plugin_path);
// A result code; on 0 the size in pixels.
int GetPictureInfo(const std::string& plugin_path, int& width, int& height);
// Holds the key that makes the plug-in's bank rule pick `bank`, calls
// GetPicture and copies the picture out on result 0. Returns the result code.
int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib);

// --- The operating system -------------------------------------------------------

constexpr bool kOffersPng =
#ifdef _WIN32
    false;
#else
    true;
#endif

extern const char kSeparator;
bool IsSeparator(char ch);

struct FolderEntry {
  std::string name;
  bool is_folder;
};
// The entries of a folder, without "." and "..", sorted by name.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);
bool IsFolder(const std::string& path);
// -1 when there is no such file.
std::int64_t FileSize(const std::string& path);
// The name of the entry of `folder` that matches `name` without regard to
// letter case, as the plug-in's platform finds it; `name` when none does.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);
// Whether the file opens as the plug-in opens it: for reading, shared with
// nobody. It is closed again at once.
bool OpensUnshared(const std::string& path);
bool MakeFolders(const std::string& path);
// A new file for writing, created only when nothing at all is at `path`:
// never through a link planted there. Null on failure, with `name_taken`
// set when something is there already.
std::FILE* CreateNewFile(const std::string& path, bool& name_taken);
unsigned long ProcessNumber();
// Renames `from` to `to`, replacing a file that is there.
bool MoveFileOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);

bool IsTerminal(int stream_descriptor);

// Ctrl-C sets a flag instead of ending the process; the progress sink then
// asks the plug-in to stop.
void WatchForInterrupt();
bool InterruptSeen();
void ForgetInterrupt();

}  // namespace korvadsp
