// What korvadsp needs of the operating system: folders and files, text
// encodings, the console and signals. host_native.cpp serves it over POSIX,
// host_win32.cpp over the wide (UTF-16) Win32 API.
//
// Paths given to these functions are local paths (paths.h): UTF-8 on Windows,
// the locale's encoding natively.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvadsp {

extern const char kSeparator;
bool IsSeparator(char ch);
// Whether a byte of a plug-in path, in the data set's code page, begins a
// double-byte character. (Local paths have none: on Windows they are UTF-8;
// natively the separator is "/", and neither "/" nor "." occurs inside a
// character of UTF-8, of a locale's encoding or of Shift-JIS.)
bool IsCodePageLeadByte(unsigned char byte);

enum class Encoding {
  kLocal,     // local paths: on Windows UTF-8; natively the locale's (UTF-8 in the
              // C locale), or the code page's for a raw name (NamesOnDisk);
              // a text of the code page becomes a local one decoded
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
// How names on disk are read natively (Windows names are UTF-16):
enum class NamesOnDisk {
  kAuto,      // in the locale's encoding; a name that is not, but is valid in
              // the data set's code page, as those bytes (raw Shift-JIS)
  kLocale,    // in the locale's encoding only
  kCodePage,  // every name as bytes of the data set's code page
};
void SelectNamesOnDisk(NamesOnDisk names);
// Natively, whether a local name is taken as bytes of the data set's code
// page (NamesOnDisk); never on Windows.
bool IsRawName(const std::string& local_name);
// The absolute form of a local path.
std::string AbsolutePath(const std::string& path);
// The short (8.3) form of a folder's path where its volume keeps short
// names (Windows); empty where it has none.
std::string ShortFolderPath(const std::string& folder);
// Whether the plug-in reaches a file in any folder, whatever the folder's
// names: natively (StandInPathOf), or on Windows through UTF-16 exports.
bool PluginReachesAnyFolder();
// Natively, the plug-in path of the file `file_name` of the absolute local
// `folder`, whose name in the code page is `ansi_name`: a name of the host's
// own for the folder, which the stand-in resolves to it, and `ansi_name`.
// Empty on Windows, where the system resolves the plug-in's paths itself.
std::string StandInPathOf(const std::string& folder, const std::string& file_name,
                          const std::string& ansi_name);

struct FolderEntry {
  std::string name;  // local
  bool is_folder;    // what the entry leads to, a link followed
  bool is_link;      // a symbolic link (on Windows, any reparse point)
  // False when the system's name has no exact local form (Windows: half of
  // a UTF-16 surrogate pair alone); `name` then only shows it.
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
// Makes the folder and those on its way; false, with the one that could not
// be made and why (the system's reason) in `why` when it is given.
bool MakeFolders(const std::string& path, std::string* why = nullptr);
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

// The command line's arguments without the program's name, as local text:
// natively `argv`, on Windows the UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// On Windows a console shows any character only through its wide API:
// while this lives, standard output and error that are a console take the
// tool's UTF-8 through it. Output into a file or a pipe stays UTF-8 bytes.
// Natively nothing changes. Made once, by main, before anything is written.
class ConsoleOutput {
 public:
  ConsoleOutput();
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
};

// Standard output or error in binary mode: no byte changed on the way (on
// Windows the C library's text mode writes "\n" as "\r\n"). False when
// the system refuses.
bool SetBinaryMode(std::FILE* stream);

// Text for people, in which names on disk may be raw (NamesOnDisk): while
// this lives, `stream()` writes to `target` with each raw name decoded from
// the code page, natively in a UTF-8 locale, so that a terminal or a pager
// shows it; elsewhere, and on Windows, where names are UTF-16, `stream()`
// is `target`. Never for the bytes of a picture.
class ShownText {
 public:
  // `decode` false: `stream()` is `target` (bytes of a picture go there).
  explicit ShownText(std::FILE* target, bool decode = true);
  ~ShownText();
  ShownText(const ShownText&) = delete;
  ShownText& operator=(const ShownText&) = delete;
  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_;
  bool own_ = false;
};

// Whether the run should wait for a key before its window closes: on
// Windows when it is the only program on its console (started from
// Explorer, by a drop or a double click), never natively.
// KORVADSP_PAUSE=1 or 0 says so instead.
bool ShouldWaitBeforeClosing();
// Waits for a key (a console) or a line (anything else) on standard input.
void WaitForKey();
// On Windows, whether the user's language is Japanese: LANGUAGE when it is
// set, else GetUserDefaultUILanguage. (Natively gettext decides, by the
// locale: messages_gettext.cpp.)
bool UserReadsJapanese();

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
