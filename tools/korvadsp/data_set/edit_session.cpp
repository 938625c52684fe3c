/*
 * Runs one change of a data set from first read to last rename. Open takes the lock if the session
 * writes, clears leftovers and reads the palette; Read then keeps one DataSetFile for each file,
 * present or missing, and callers pass that same object back to Replace. Replace writes a
 * temporary file at once unless the target's folder is yet to be made, and Commit writes the rest,
 * checks that nothing read has changed, and renames turn by turn. Folders are held as open handles
 * with their identity, which is how a folder swapped during the run is noticed.
 */
#include "tools/korvadsp/data_set/edit_session.h"

#include <algorithm>
#include <chrono>

#include "tools/korvadsp/hosts/file_safety.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"
#include "tools/korvadsp/hosts/paths.h"

namespace korvadsp {
namespace {

// What tells two names of a folder apart where the plug-in's platform finds
// files: letter case aside, and a raw Shift-JIS name (as unzip leaves it)
// taken as its decoded form, the UTF-8 that PNGs and their records carry,
// so that it is written back under its own bytes. Upper-casing the raw
// bytes would take the trail byte of one character for a letter.
std::string NameKey(const std::string& name) {
  // A name that does not convert is upper-cased as it stands, so every name still gets a key.
  std::string decoded;
  return Upper(ConvertText(name, Encoding::kLocal, Encoding::kUtf8, decoded) ? decoded : name);
}

constexpr const char* kListName = "DSP.LST";
constexpr const char* kEtcFolder = "ETC";
constexpr const char* kPaletteFolder = "Object";
constexpr const char* kPaletteName = "CHAR.PAL";

std::string Shown(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

struct Waiting {
  std::FILE* err;
  const std::string* data_root;
};

// Called back by the lock while it waits. The flush makes the line appear before the run blocks.
void SayWaiting(void* context) {
  const Waiting* waiting = static_cast<const Waiting*>(context);
  std::fprintf(waiting->err,
               "korvadsp: %s: another korvadsp run is changing this data set; waiting for it "
               "(--no-wait fails instead)\n",
               waiting->data_root->c_str());
  std::fflush(waiting->err);
}

// Temporary files of the data set's own files only: convert may write
// other files of its own into a data set.
bool IsLeftOfADataSetFile(const std::string& name) {
  if (!IsTemporaryFileName(name)) return false;
  // Takes off ".partial" and then the numbers: DSP.LST.12-0-99.partial leaves DSP.LST.
  const std::string target = Upper(BaseNameOf(BaseNameOf(name)));
  return HasDspExtension(target) || target == kListName || target == kPaletteName;
}

// Wall-clock time, to be comparable with the change times of files.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

EditSession::~EditSession() = default;

// False means that the reason is already on `err`. A missing CHAR.PAL is no failure here: Read
// returns an entry whose `exists` is false.
bool EditSession::Open(const std::string& data_root, bool write, bool no_wait, std::FILE* out,
                       std::FILE* err, FileWrittenHook on_file_written) {
  on_file_written_ = std::move(on_file_written);
  write_ = write;
  std::string error;
  if (!root_.OpenPath(data_root, error)) {
    std::fprintf(err, "korvadsp: %s: %s\n", data_root.c_str(), error.c_str());
    return false;
  }
  // The lock comes before the first read, so that what is read cannot be the half-done state of
  // another korvadsp writer. A session that only reads takes no lock and removes nothing.
  if (write) {
    Waiting waiting{err, &data_root};
    switch (lock_.Take(root_, !no_wait, SayWaiting, &waiting, error)) {
      case RootLock::Outcome::kHeld:
        break;
      case RootLock::Outcome::kBusy:
        std::fprintf(err,
                     "korvadsp: %s: another korvadsp run is changing this data set; nothing "
                     "written (--no-wait)\n",
                     data_root.c_str());
        return false;
      case RootLock::Outcome::kFailed:
        std::fprintf(err, "korvadsp: %s: %s; nothing written\n", data_root.c_str(), error.c_str());
        return false;
    }
    // Only under the lock: before it, a temporary file could belong to the run that holds it.
    RemoveLeftTemporaryFiles(out);
  }
  palette_ = Read(FindName(root_, kPaletteFolder), kPaletteName, true, error);
  if (palette_ == nullptr) {
    std::fprintf(err, "korvadsp: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Keyed by the address of the handle, so a handle must stay where it is while the session lives.
// Folders do, being held by pointer in folders_.
const EditSession::NameIndex& EditSession::NamesIn(const FolderHandle& folder) {
  const auto known = name_indexes_.find(&folder);
  if (known != name_indexes_.end()) return known->second;
  NameIndex& index = name_indexes_[&folder];
  std::vector<FolderEntryAt> entries;
  std::string error;
  // An empty index is already stored at this point, so a folder that cannot be listed is not tried
  // again and its names simply are not found.
  if (!folder.List(entries, error)) return index;
  // Of two names that differ only in letter case, the first one listed keeps the key.
  for (const FolderEntryAt& entry : entries) index.emplace(NameKey(entry.name), entry.name);
  return index;
}

// The exact name wins over one that differs in case. If neither is there, the name comes back as
// given, and a new file will be made under it.
std::string EditSession::FindName(const FolderHandle& folder, const std::string& name) {
  if (folder.Examine(name) != EntryKind::kMissing) return name;
  // Listed once: a run that makes 10,000 new files looked through the
  // folder for each.
  const NameIndex& index = NamesIn(folder);
  const auto found = index.find(NameKey(name));
  return found != index.end() ? found->second : name;
}

std::string EditSession::WhyALinkedFolder(const std::string& name) const {
  const std::string leads_to = ResolvedPath(Join(root_.path(), name));
  return "its folder " + name + " is a symbolic link" +
         (leads_to.empty() ? std::string() : " to " + leads_to) +
         "; nothing is written through a link";
}

// The pointer returned belongs to folders_ and stays good as more folders are added. A folder once
// opened through a link for reading is still refused when a writer asks with `follow_link` false.
EditSession::Folder* EditSession::OpenFolder(const std::string& name, bool create, bool follow_link,
                                             std::string& error) {
  if (const auto known = folders_.find(name); known != folders_.end()) {
    if (known->second->through_link && !follow_link) {
      error = WhyALinkedFolder(name);
      return nullptr;
    }
    return known->second.get();
  }
  auto folder = std::make_unique<Folder>();
  const EntryKind kind = root_.Examine(name);
  if (kind == EntryKind::kMissing && !create) {
    // Read compares `why` with this very word to tell an absent folder from a real failure, so the
    // two must change together. Nothing is stored in folders_, and Commit can still make the
    // folder.
    error = "missing";
    return nullptr;
  }
  if (kind == EntryKind::kLink && !follow_link) {
    error = WhyALinkedFolder(name);
    return nullptr;
  }
  if (!folder->handle.OpenChild(root_, name, create, follow_link, error)) {
    error = "its folder " + name + ": " + error;
    return nullptr;
  }
  folder->through_link = kind == EntryKind::kLink;
  // Kept for FindChange, which compares it with what the name leads to just before the renames.
  folder->identity = folder->handle.Identity();
  return folders_.emplace(name, std::move(folder)).first->second.get();
}

// Null with `error` means failure; a missing file is an entry with `exists` false. The entry
// belongs to the session, and since one file has one entry, Replace and ReplacementOf can tell
// files apart by address.
const DataSetFile* EditSession::Read(const std::string& folder_name, const std::string& name,
                                     bool follow_link, std::string& error) {
  // Names directly below the root and in its folders, never a path.
  std::string why = folder_name.empty() ? "" : WhyNotAPlainName(folder_name);
  if (why.empty()) why = WhyNotAPlainName(name);
  if (!why.empty()) {
    error = why;
    return nullptr;
  }
  auto file = std::make_unique<DataSetFile>();
  file->folder = folder_name;
  const FolderHandle* folder = &root_;
  if (!folder_name.empty()) {
    const Folder* below = OpenFolder(folder_name, false, true, why);
    folder = below != nullptr ? &below->handle : nullptr;
    // An absent folder only means that the file is absent too. Other troubles, such as a folder
    // that cannot be opened, end the read.
    if (folder == nullptr && why != "missing") {
      error = Join(data_root(), Shown(folder_name, name)) + ": " + why;
      return nullptr;
    }
  }
  file->name = folder != nullptr ? FindName(*folder, name) : name;
  file->shown = Shown(folder_name, file->name);
  // One file of the plug-in's platform, whose names ignore letter case.
  const std::string key = NameKey(file->folder) + '/' + NameKey(file->name);
  // A second read returns the first one's contents without looking at the disk again, so the whole
  // run works from one state.
  if (const auto known = reads_by_key_.find(key); known != reads_by_key_.end())
    return known->second;
  const EntryKind kind =
      folder != nullptr ? folder->Examine(file->name, nullptr, follow_link) : EntryKind::kMissing;
  if (kind != EntryKind::kMissing) {
    std::string why;
    if (!folder->Read(file->name, follow_link, file->contents, why)) {
      error = Join(data_root(), file->shown) + ": " + why;
      return nullptr;
    }
    file->exists = true;
  }
  // Missing files are recorded too: FindChange must see that they are still missing.
  reads_.push_back(std::move(file));
  reads_by_key_.emplace(key, reads_.back().get());
  return reads_.back().get();
}

const DataSetFile* EditSession::ReadFileIn(const std::string& folder, const std::string& name,
                                           std::string& error) {
  return Read(folder.empty() ? folder : FindName(root_, folder), name, true, error);
}

// The choice is made once and kept. If the root has a list, that is it; if only ETC has one, that;
// if neither has, the root's missing entry, so that a new list is made in the root. If the root
// has none and ETC's cannot be read, the call fails and does not fall back on a new list.
bool EditSession::ReadList(const DataSetFile*& list, std::FILE* err) {
  if (list_ == nullptr) {
    std::string error;
    const DataSetFile* root_list = Read("", kListName, true, error);
    const DataSetFile* chosen = root_list;
    // The plug-in reads ETC/DSP.LST only where the root holds none.
    if (root_list != nullptr && !root_list->exists) {
      const DataSetFile* etc_list = Read(FindName(root_, kEtcFolder), kListName, true, error);
      chosen = etc_list == nullptr || etc_list->exists ? etc_list : root_list;
    }
    if (chosen == nullptr) {
      std::fprintf(err, "korvadsp: %s\n", error.c_str());
      return false;
    }
    list_ = chosen;
  }
  list = list_;
  return true;
}

// Folders reached through links count as well. Each folder looked into stays in folders_, so
// FindChange will later insist that it has not been replaced either. A folder that cannot be
// opened is left out.
std::vector<std::string> EditSession::FoldersHolding(const std::string& name) {
  std::vector<std::string> found;
  std::vector<FolderEntryAt> entries;
  std::string error;
  if (!root_.List(entries, error)) return found;
  for (const FolderEntryAt& entry : entries) {
    if (entry.kind != EntryKind::kFolder &&
        !(entry.kind == EntryKind::kLink &&
          root_.Examine(entry.name, nullptr, true) == EntryKind::kFolder)) {
      continue;
    }
    std::string why;
    const Folder* folder = OpenFolder(entry.name, false, true, why);
    if (folder == nullptr) continue;
    const std::string on_disk = FindName(folder->handle, name);
    if (folder->handle.Examine(on_disk, nullptr, true) == EntryKind::kFile)
      found.push_back(entry.name);
  }
  return found;
}

void EditSession::RemoveLeftTemporaryFiles(std::FILE* out) {
  const std::int64_t started_ns = NowNs();
  std::vector<FolderEntryAt> below_root;
  std::string error;
  if (!root_.List(below_root, error)) return;
  std::vector<std::pair<std::string, FolderHandle>> folders;
  // An empty handle that stands for root_ in the loop below, where the empty shown name selects
  // it.
  folders.emplace_back("", FolderHandle());
  for (const FolderEntryAt& entry : below_root) {
    // A link may lead anywhere: what it leads to is not this data set's.
    if (entry.kind != EntryKind::kFolder) continue;
    FolderHandle folder;
    // Opened with handles of its own and not through OpenFolder, so the sweep leaves nothing in
    // folders_ for FindChange to check.
    if (folder.OpenChild(root_, entry.name, false, false, error))
      folders.emplace_back(entry.name + "/", std::move(folder));
  }
  for (const auto& [shown_folder, handle] : folders) {
    const FolderHandle& folder = shown_folder.empty() ? root_ : handle;
    std::vector<FolderEntryAt> entries;
    if (!folder.List(entries, error)) continue;
    for (const FolderEntryAt& entry : entries) {
      FileIdentity identity;
      // The listing is not enough: the file is examined again for its change time, and one changed
      // since the sweep began stays.
      if (entry.kind != EntryKind::kFile || !IsLeftOfADataSetFile(entry.name) ||
          folder.Examine(entry.name, &identity) != EntryKind::kFile ||
          identity.changed_ns >= started_ns) {
        continue;
      }
      folder.Remove(entry.name);
      if (out != nullptr && folder.Examine(entry.name) == EntryKind::kMissing) {
        std::fprintf(out, "removed %s%s, left by a run that was stopped before it finished\n",
                     shown_folder.c_str(), entry.name.c_str());
      }
    }
  }
}

// A missing folder is acceptable, because it is made at Commit. Links are refused here although
// Read follows them.
bool EditSession::CanReplace(const DataSetFile& file, std::string& error) {
  if (file.folder.empty()) return true;
  const EntryKind kind = root_.Examine(file.folder);
  if (kind == EntryKind::kMissing || kind == EntryKind::kFolder) return true;
  error = kind == EntryKind::kLink ? WhyALinkedFolder(file.folder)
                                   : "its folder " + file.folder + " is not a folder";
  return false;
}

// Drops only the bytes. The identity and the rest of the contents stay, since FindChange and
// TakeModeOf still need them. The entry is looked up in reads_ because the caller holds it as
// const.
void EditSession::ReleaseBytes(const DataSetFile& file) {
  for (const auto& read : reads_) {
    if (read.get() == &file) {
      read->contents.bytes.clear();
      read->contents.bytes.shrink_to_fit();
    }
  }
}

// `file` must be an entry of this session: its address is kept until Commit.
bool EditSession::Replace(const DataSetFile& file, std::string bytes, Turn turn,
                          std::string& error) {
  // Only a session that holds the lock writes.
  if (!write_) {
    error = file.shown + ": a session opened only to read changes nothing";
    return false;
  }
  if (!CanReplace(file, error)) {
    error = file.shown + ": " + error;
    return false;
  }
  changes_.push_back({&file, turn, std::move(bytes), nullptr});
  // Its folder is made at Commit, so that a run that fails makes none.
  if (!file.folder.empty() && root_.Examine(file.folder) == EntryKind::kMissing) return true;
  // Written now, so that the bytes of a large run need not pile up in memory until Commit.
  return Write(changes_.back(), error);
}

bool EditSession::Write(Change& change, std::string& error) {
  const DataSetFile& file = *change.file;
  const FolderHandle* folder = &root_;
  if (!file.folder.empty()) {
    Folder* below = OpenFolder(file.folder, true, false, error);
    if (below == nullptr) {
      error = file.shown + ": " + error;
      return false;
    }
    folder = &below->handle;
  }
  std::string why;
  // Tries another name only when the last one was taken; a different failure would come back with
  // each name, so it ends the loop.
  for (int attempt = 0; attempt < kTemporaryNameAttempts && change.written == nullptr; ++attempt) {
    bool name_taken = false;
    change.written = folder->Create(TemporaryNameFor(file.name, attempt), name_taken, why);
    if (change.written == nullptr && !name_taken) break;
  }
  FolderHandle::NewFile* written = change.written.get();
  // The steps run in this order and stop at the first failure, whose words stay in `why`. The mode
  // of the old file is taken before bytes go in, and Sync puts them on the disk before a rename
  // can give them the target's name.
  const bool ok = written != nullptr && (!file.exists || written->TakeModeOf(file.contents, why)) &&
                  written->Write(change.bytes, why) && written->Sync(why) && written->Close(why);
  if (!ok) {
    error =
        file.shown + ": " + why + " (" + Join(folder->path(), file.name) + "); nothing was changed";
    change.written.reset();
    return false;
  }
  // From here the bytes are only in the temporary file, and ReplacementOf reads them back from
  // there.
  change.bytes.clear();
  change.bytes.shrink_to_fit();
  // The hook gets the temporary path and then the target path, and fails the change by returning
  // false.
  if (on_file_written_ &&
      !on_file_written_(Join(folder->path(), written->name()), Join(folder->path(), file.name))) {
    error =
        file.shown + ": cannot write " + Join(folder->path(), file.name) + "; nothing was changed";
    return false;
  }
  return true;
}

// Gives the planned contents from memory while the write is still put off, and otherwise from the
// temporary file.
bool EditSession::ReplacementOf(const DataSetFile& file, std::string& bytes, std::string& error) {
  for (Change& change : changes_) {
    if (change.file != &file) continue;
    if (change.written == nullptr) {
      bytes = change.bytes;
      return true;
    }
    return change.written->ReadBack(bytes, error);
  }
  error = "nothing planned for " + file.shown;
  return false;
}

// Returns the words for the first difference, or an empty string when there is none. Folders are
// compared first, because the check of the files works through the open handles, and those would
// go on showing the old folder after another had taken its name.
std::string EditSession::FindChange() {
  for (const auto& [name, folder] : folders_) {
    FileIdentity now;
    if (root_.Examine(name, &now, folder->through_link) != EntryKind::kFolder ||
        now.volume != folder->identity.volume || now.object != folder->identity.object) {
      return name + " (" + folder->handle.path() +
             ") was moved or replaced by another program while this run worked";
    }
  }
  for (const auto& read : reads_) {
    const FolderHandle* folder = &root_;
    if (!read->folder.empty()) {
      // Read puts a folder into folders_ whenever it opens it, so a name not found here was
      // missing at that time. If Write has made it since, it is found, and the file must still be
      // missing in it.
      const auto known = folders_.find(read->folder);
      if (known == folders_.end()) {
        // Missing when read: it must be missing still, or hold no such file.
        FolderHandle now;
        std::string error;
        if (root_.Examine(read->folder) == EntryKind::kMissing) continue;
        if (!now.OpenChild(root_, read->folder, false, true, error) ||
            now.Examine(read->name, nullptr, true) != EntryKind::kMissing) {
          return read->shown + " (" + Join(Join(root_.path(), read->folder), read->name) +
                 ") was made by another program while this run worked";
        }
        continue;
      }
      folder = &known->second->handle;
    }
    FileIdentity now;
    const EntryKind kind = folder->Examine(read->name, &now, true);
    // A file that was there must have the same identity as when it was read; one that was missing
    // must still be missing.
    const bool same = read->exists ? kind == EntryKind::kFile && now == read->contents.identity
                                   : kind == EntryKind::kMissing;
    if (!same) {
      return read->shown + " (" + Join(folder->path(), read->name) +
             ") was changed by another program while this run worked";
    }
  }
  return "";
}

EditSession::Outcome EditSession::Commit(std::string& error) {
  const Outcome outcome = WriteAndRename(error);
  // Whatever was not renamed goes: its temporary file is removed.
  changes_.clear();
  return outcome;
}

// Goes through three stages: write what Replace put off, check, rename. Until the first rename a
// failure leaves the targets untouched.
EditSession::Outcome EditSession::WriteAndRename(std::string& error) {
  bool made_folder = false;
  for (Change& change : changes_) {
    // What is left are the changes whose folder was missing when Replace was called.
    if (change.written != nullptr) continue;
    made_folder = made_folder || !change.file->folder.empty();
    if (!Write(change, error)) return Outcome::kFailed;
    if (InterruptSeen()) return Outcome::kInterrupted;
  }
  // The last look at Ctrl-C. Beyond this point only the checks can stop the run, and then a failed
  // rename or sync.
  if (InterruptSeen()) return Outcome::kInterrupted;
  // Puts the entries of the new folders on the disk before files are renamed into them.
  if (made_folder && !root_.Sync(error)) {
    error = data_root() + ": " + error + "; nothing was changed";
    return Outcome::kFailed;
  }
  // Done as late as possible, after all writing, to leave other programs little time between the
  // check and the renames.
  if (const std::string changed = FindChange(); !changed.empty()) {
    error = changed + "; nothing was changed";
    return Outcome::kFailed;
  }
  // Stable, so that within a turn the files go in the order in which Replace was called.
  std::stable_sort(changes_.begin(), changes_.end(),
                   [](const Change& a, const Change& b) { return a.turn < b.turn; });
  std::string done;
  // With turns 0, 1, 1, 2 the rounds cover the changes 0, then 1 and 2, then 3.
  for (std::size_t first = 0; first < changes_.size();) {
    // One turn's renames, then its folders synced: the next turn's renames
    // never reach the disk before these.
    std::size_t end = first;
    std::vector<const FolderHandle*> synced;
    for (; end < changes_.size() && changes_[end].turn == changes_[first].turn; ++end) {
      Change& change = changes_[end];
      const DataSetFile& file = *change.file;
      // The folder is sure to be in folders_, since Write opened it under this name.
      const FolderHandle& folder = file.folder.empty() ? root_ : folders_.at(file.folder)->handle;
      std::string why;
      if (!folder.RenameOver(change.written->name(), file.name, why)) {
        error = file.shown + ": " + why + " (" + Join(folder.path(), file.name) + ")" +
                (done.empty() ? "; nothing was changed" : "; already replaced: " + done);
        return Outcome::kFailed;
      }
      // The file now stands under its target's name and must outlive the clearing of changes_ in
      // Commit.
      change.written->Renamed();
      done += (done.empty() ? "" : ", ") + file.shown;
      // Several files of one folder need only one sync of it.
      if (std::find(synced.begin(), synced.end(), &folder) == synced.end())
        synced.push_back(&folder);
    }
    for (const FolderHandle* folder : synced) {
      std::string why;
      // The renames of this turn have already happened, so the message lists them and does not
      // claim that nothing was changed.
      if (!folder->Sync(why)) {
        error = folder->path() + ": " + why + "; already replaced: " + done;
        return Outcome::kFailed;
      }
    }
    first = end;
  }
  return Outcome::kWritten;
}

}  // namespace korvadsp
