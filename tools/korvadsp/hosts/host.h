// What korvadsp needs from below: the plug-in's exports and a few services of
// the operating system. This is the one place where the native build and the
// Windows build differ:
//
//   host_native.cpp  the plug-in's core linked in, over the POSIX stand-in
//   host_win32.cpp   korvaDSP.spi loaded at run time, the real Win32 API
//
// Paths given to these functions are local paths (paths.h): POSIX paths in
// the locale's encoding natively, ANSI Windows paths on Windows. The exports
// take plug-in paths, which PluginPathOf (paths.h) makes.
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

  // Unlocks and frees both blocks (host_*.cpp).
  void Release();

 private:
  friend int GetPicture(const std::string&, Bank, ProgressSink*, Dib&);
  void* header_block_ = nullptr;
  void* pixel_block_ = nullptr;
  const std::uint8_t* header_ = nullptr;
  const std::uint8_t* pixels_ = nullptr;
  std::size_t pixel_bytes_ = 0;
};

constexpr std::size_t kHeaderBlockBytes = 108;  // BITMAPINFOHEADER, 16 colours, 4 zeros

// A little-endian 32-bit field of a block.
std::int32_t ReadInt32(const std::uint8_t* at);
// The pixel block's size by the header block's width and height (4 bits a
// pixel, rows without fill bytes); 0 when they are not above 0.
std::size_t PixelBlockBytes(const std::uint8_t* header);

// --- The plug-in --------------------------------------------------------------

// Natively the core is linked in and `plugin_file` is not used.
bool LoadPlugin(const std::string& plugin_file, std::string& error);
void UnloadPlugin();
// Where --plugin points when it is not given.
std::string DefaultPluginFile();

// GetPluginInfo's string `number`; empty when there is none.
std::string PluginInformation(int number);

bool IsSupported(const std::string& plugin_path);
// A result code; on 0 the size in pixels.
int GetPictureInfo(const std::string& plugin_path, int& width, int& height);
// Holds the key that makes the plug-in's bank rule pick `bank`, calls
// GetPicture and, on result 0 or 1, keeps both blocks locked in `dib`.
// Returns the result code.
int GetPicture(const std::string& plugin_path, Bank bank, ProgressSink* sink, Dib& dib);

// --- The operating system -------------------------------------------------------

extern const char kSeparator;
bool IsSeparator(char ch);
// Whether a byte of a local path begins a double-byte character: on Windows
// by the ANSI code page; natively never, since neither "/" nor "." occurs
// inside a character of UTF-8 or of any other locale's encoding.
bool IsLocalLeadByte(unsigned char byte);
// The same for a plug-in path, in the data set's code page.
bool IsCodePageLeadByte(unsigned char byte);

enum class Encoding {
  kLocal,  // local paths: the locale's (UTF-8 in the C locale) or, on Windows, the ANSI code page
  kCodePage,  // the data set's code page, that of plug-in paths
  kUtf8,
};
// Strict: false when `text` is not valid in `from` or a character of it has
// no exact form in `to` (never a best-fit stand-in for it).
bool ConvertText(const std::string& text, Encoding from, Encoding to, std::string& converted);
// The number of the data set's code page (932, 1252...).
int CodePageNumber();
// Natively the data set's code page is 932 unless this changes it; false,
// with `error`, for one the plug-in's platform cannot play. Windows has its
// system's code page only.
bool SelectCodePage(int number, std::string& error);
// The absolute form of a local path.
std::string AbsolutePath(const std::string& path);

struct FolderEntry {
  std::string name;  // local
  bool is_folder;    // what the entry leads to, a link followed
  bool is_link;      // a symbolic link (on Windows, any reparse point)
  // False when the system's name has no exact local form (Windows: a
  // character outside the ANSI code page); `name` then only shows it.
  bool representable = true;
};
// The entries of a folder, without "." and "..", sorted by name.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);
bool IsFolder(const std::string& path);
// Whether anything at all is at `path` (a link counts, whatever it points to).
bool PathExists(const std::string& path);
// -1 when there is no such file.
std::int64_t FileSize(const std::string& path);
// Whether `path`, every link on its way followed, lies inside the folder
// `root` (itself followed too). False when either cannot be resolved.
bool LiesInside(const std::string& path, const std::string& root);
// The name of the entry of `folder` that matches `name` without regard to
// letter case, as the plug-in's platform finds it; `name` when none does.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);
// The path with each name as it is on disk, found as the plug-in's platform
// finds it (without regard to letter case); names not found stay as given.
std::string ResolveLetterCase(const std::string& path);
// What opening a file as the plug-in opens it (for reading, shared with
// nobody, only a disk file) finds. It is closed again at once; the open
// never waits, not for a FIFO nor for a device.
enum class FileAccess {
  kOpens,
  kMissing,
  kFolder,
  kNotAFile,     // a FIFO, a device, a socket
  kNotReadable,  // permission denied
  kHeld,         // another program holds it open
};
FileAccess ExamineAccess(const std::string& path);
bool MakeFolders(const std::string& path);
// A new file for writing, created only when nothing at all is at `path`:
// never through a link planted there. Null on failure, with `name_taken`
// set when something is there already.
std::FILE* CreateNewFile(const std::string& path, bool& name_taken);
unsigned long ProcessNumber();
// Renames `from` to `to`, replacing a file that is there.
bool MoveFileOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
// Removes a folder when it holds nothing; one that holds anything stays.
void RemoveEmptyFolder(const std::string& path);

bool IsTerminal(int stream_descriptor);
// The width of the terminal on the stream, in columns; 0 when it cannot be
// told.
int TerminalColumns(std::FILE* stream);

// Ctrl-C, and the signals that end a run from outside (SIGTERM, SIGHUP; on
// Windows, Ctrl-Break and closing the console), set a flag instead of ending
// the process; the progress sink then asks the plug-in to stop, and every
// temporary file goes as after any failure. A write beyond the largest file
// allowed (SIGXFSZ) fails as a write instead of ending the process.
void WatchForInterrupt();
bool InterruptSeen();
void ForgetInterrupt();
// What stopped the run, for the summary ("Ctrl-C", "SIGTERM"), and the exit
// status that says so (130 for Ctrl-C: 128 and the signal's number).
std::string InterruptName();
int InterruptExitStatus();

}  // namespace korvadsp
