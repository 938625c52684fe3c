// One run's edit of one data set: the one place where korvadsp changes a
// data set's files (its DSP files, DSP.LST and CHAR.PAL). pack and palette
// import read through it and hand it their changes; nothing else of theirs
// touches the file system of the data set.
//
// The session opens the data root once and keeps it open (a link given as
// the root itself is followed; nothing below it ever is when a file is
// written), takes the data set's lock (a writing session only), and reads
// each file once through the folders it holds open: DSP.LST where the
// plug-in reads it, Object/CHAR.PAL, and each DSP file a command asks for.
// A command plans against what was read, and hands the session each new
// file's bytes.
//
// Commit then makes the change so that the data set is only ever as it was
// or as it will be:
//   1. Every new file is written whole under a temporary name of its own
//      beside its target, created exclusively (never through anything at
//      that name), given the mode of the file it replaces, and synced. A
//      new folder is made then, and opened without following a link.
//   2. Every file the session read, and every folder it went through, must
//      still be the one it read, unchanged (the same object, size and
//      times), and a name found free must still be free; otherwise nothing
//      is renamed.
//   3. The temporary files are renamed over their targets in an order that
//      keeps the data set readable if the process is killed between two
//      renames: CHAR.PAL, then the DSP files that are new, grow or keep
//      their size, then the pattern list, then the DSP files that shrink.
//      So no line of the list ever gives a DSP file more cells than the file
//      holds, where the old state had none that did. The folders are synced
//      after each step, so that a crash keeps that order on the disk too.
// A failure, Ctrl-C or a signal before step 3 removes the temporary files
// and leaves the data set untouched. Every failure names the file, what was
// being done and the system's reason.
//
// One writer at a time: a writing session holds the lock (RootLock, which
// leaves no file in the data set) from its first read to its last rename;
// a second run waits for it with a line that says so, or with --no-wait
// fails at once. Once locked, the session removes the temporary files that
// a run killed before it could rename them left behind.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/korvadsp/hosts/folder_handle.h"

namespace korvadsp {

// A file of the data set as the session found it.
struct DataSetFile {
  std::string folder;  // below the data root as on disk; empty for the root itself
  std::string name;    // as on disk (or as it will be made)
  std::string shown;   // "DSP/ROBOT.DSP", "DSP.LST", "Object/CHAR.PAL"
  bool exists = false;
  FileContents contents;  // when it exists
};

// Called when a file is written whole under its temporary name, before any
// file is renamed over its target; false counts as a failed write.
using FileWrittenHook =
    std::function<bool(const std::string& temporary, const std::string& target)>;

class EditSession {
 public:
  EditSession() = default;
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;
  ~EditSession();

  // Opens the data root, locks it when `write` (waiting for another run
  // unless `no_wait`), removes what a killed run left (saying so on `out`
  // unless it is null) and reads the pattern list and the palette file.
  // False, having said why on `err`.
  // `on_file_written` (may be empty) sees each file written.
  bool Open(const std::string& data_root, bool write, bool no_wait, std::FILE* out, std::FILE* err,
            FileWrittenHook on_file_written = {});
  const std::string& data_root() const { return root_.path(); }

  // The list the plug-in reads: DSP.LST in the root, else ETC/DSP.LST; a
  // new DSP.LST in the root when neither is there. False, having said why
  // on `err`, when the one the plug-in would read cannot be read.
  bool ReadList(const DataSetFile*& list, std::FILE* err);
  // Object/CHAR.PAL; `exists` is false when there is none.
  const DataSetFile& palette() const { return *palette_; }

  // The file `name` in the folder `folder` below the data root, each found
  // without regard to letter case as the plug-in's platform finds names.
  // Missing is no failure (`exists` false); null with `error` when it
  // cannot be read or something other than a file is there. Read once: a
  // second call gives the same record.
  const DataSetFile* ReadFileIn(const std::string& folder, const std::string& name,
                                std::string& error);
  // The folders directly below the data root, as on disk, that hold a file
  // of this name (letter case aside).
  std::vector<std::string> FoldersHolding(const std::string& name);

  // Whether `file` may be replaced: its folder is a folder of the data set
  // itself, not a link to one. False with `error` in words.
  bool CanReplace(const DataSetFile& file, std::string& error);
  // The bytes read of `file` are no longer wanted (its identity stays, for
  // the check before the renames): one picture is held at a time.
  void ReleaseBytes(const DataSetFile& file);

  // Where a file's rename falls, as above.
  enum class Turn { kPalette, kBeforeList, kList, kAfterList };
  // `file` (as ReadFileIn or ReadList found it) becomes `bytes`. Written
  // under its temporary name at once where its folder is there, so that
  // the bytes need not be held until Commit. False with `error`.
  bool Replace(const DataSetFile& file, std::string bytes, Turn turn, std::string& error);
  // The bytes handed to Replace for `file`, read back.
  bool ReplacementOf(const DataSetFile& file, std::string& bytes, std::string& error);

  enum class Outcome { kWritten, kFailed, kInterrupted };
  // Steps 1 to 3 above. On kFailed `error` names the file; a rename that
  // failed after others went through says which did.
  Outcome Commit(std::string& error);

 private:
  struct Folder {
    FolderHandle handle;
    FileIdentity identity;  // when opened, to tell it is still at its name
    bool through_link = false;
  };
  struct Change {
    const DataSetFile* file;  // kept by `reads_`
    Turn turn;
    std::string bytes;  // until written
    std::unique_ptr<FolderHandle::NewFile> written;
  };

  // The folder below the root (empty: the root), opened once; null with
  // `error` when it cannot be, or is missing and `create` is false.
  Folder* OpenFolder(const std::string& name, bool create, bool follow_link, std::string& error);
  // "its folder DSP is a symbolic link to /x; nothing is written through a link"
  std::string WhyALinkedFolder(const std::string& name) const;
  std::string FindName(const FolderHandle& folder, const std::string& name);
  // A folder's names as the session first listed it, by the form FindName
  // matches (NameKey); the first entry in name order wins, as a search
  // would find it.
  using NameIndex = std::unordered_map<std::string, std::string>;
  const NameIndex& NamesIn(const FolderHandle& folder);
  // Reads `name` in `folder` (links followed only for a file never
  // replaced); the record stays for FindChange.
  const DataSetFile* Read(const std::string& folder, const std::string& name, bool follow_link,
                          std::string& error);
  bool Write(Change& change, std::string& error);
  // The first file or folder that changed since it was read; empty when none did.
  std::string FindChange();
  Outcome WriteAndRename(std::string& error);
  void RemoveLeftTemporaryFiles(std::FILE* out);

  FileWrittenHook on_file_written_;
  bool write_ = false;
  FolderHandle root_;
  RootLock lock_;
  std::map<std::string, std::unique_ptr<Folder>> folders_;  // by name as on disk
  std::vector<std::unique_ptr<DataSetFile>> reads_;
  std::unordered_map<std::string, const DataSetFile*> reads_by_key_;  // by NameKey of both names
  std::map<const FolderHandle*, NameIndex> name_indexes_;
  const DataSetFile* palette_ = nullptr;
  const DataSetFile* list_ = nullptr;
  std::vector<Change> changes_;  // after the lock: the temporary files go before it does
};

}  // namespace korvadsp
