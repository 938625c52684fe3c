/*
 * Holds folders open by Win32 handles and reaches the files in them by full path. Windows has no
 * *at calls here, so each name is appended to `final_path_`, the path the system gave for the held
 * handle; that path stays true because the handle's sharing keeps the folder from being renamed. A
 * new file goes through Create, Write, Sync, TakeModeOf and Close, and only then ReadBack and
 * RenameOver, since its handle shares the file with nobody. RootLock turns the root's identity
 * into the name of a mutex, so that runs exclude each other without a file in the root.
 */
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "tools/korvadsp/hosts/folder_handle.h"
#include "tools/korvadsp/hosts/wide_names_win32.h"

namespace korvadsp {
namespace {

// Nobody may rename or delete a folder while it is held: its path stays
// the path of what the handle holds.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// FILE_LIST_DIRECTORY makes the sharing above count: an open for attributes alone takes no part in
// Windows' sharing checks and would not stop a rename.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

std::string Reason(DWORD code) { return SystemMessage(code); }

// For comparing paths whose letters may differ in case only; OpenChild compares the result and
// never opens it.
std::wstring Upper(std::wstring text) {
  for (wchar_t& unit : text) unit = static_cast<wchar_t>(std::towupper(unit));
  return text;
}

// "\\?\C:\x" as the system gives it.
std::wstring FinalPathOf(HANDLE handle) {
  // A buffer that is too small gets back the size needed with the terminating null, one that is
  // large enough the length without it. A path of 300 units: 260 is too small, the call returns
  // 301, the buffer grows to 302, and the second call returns 300, to which it is cut.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        handle, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return L"";
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

// The high half is widened before the shift: shifting a 32-bit value by 32 is undefined.
std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// `status_ns` keeps its default of 0, so on Windows two identities differ only by volume, index,
// size or last write.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  FileIdentity identity;
  identity.volume = information.dwVolumeSerialNumber;
  identity.object =
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  identity.bytes =
      static_cast<std::int64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  // FILETIME counts 100 ns from 1601; the identity, as natively, from 1970.
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
  // One second after the start of 1970 is tick 116444736010000000: less the offset it is 10000000
  // ticks, times 100 is 1000000000 ns.
  identity.changed_ns = (Ticks(information.ftLastWriteTime) - kTicksFrom1601To1970) * 100;
  return identity;
}

// The reparse point is tested first because a junction or a link to a folder carries the directory
// attribute too, and would pass for a real folder. Attributes alone never give kOther; Examine and
// Read ask GetFileType for that.
EntryKind KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  return EntryKind::kFile;
}

// Closes its handle on every early return. It cannot be copied, since two owners would close the
// same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (ok()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; neither may be
  // closed.
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

// Call it before anything else that may set the last error; that is why the failure paths here
// build `error` before they close a handle.
std::string LastSystemError() { return Reason(GetLastError()); }

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(other.handle_),
      final_path_(std::move(other.final_path_)) {
  // Null marks the handle as given away, so the destructor of `other` does not close it.
  other.handle_ = nullptr;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    final_path_ = std::move(other.final_path_);
    other.handle_ = nullptr;
  }
  return *this;
}

// Can be called again at no cost. The two paths stay as they were, so is_open() is what tells
// whether they still stand for a held folder.
void FolderHandle::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool FolderHandle::is_open() const { return handle_ != nullptr; }

bool FolderHandle::OpenPath(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Without
  // FILE_FLAG_OPEN_REPARSE_POINT it follows links.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), kFolderAccess, kFolderSharing, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot be opened: " + LastSystemError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  // The same call opens a plain file just as well, so the attributes decide.
  if (!GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    error = "not a folder";
    return false;
  }
  handle_ = handle;
  // Every later call on a name in this folder builds on this path, so a folder without one is of
  // no use and is closed again.
  final_path_ = FinalPathOf(handle);
  if (final_path_.empty()) {
    error = "cannot be opened: " + LastSystemError();
    Close();
    return false;
  }
  return true;
}

bool FolderHandle::OpenChild(const FolderHandle& parent, const std::string& name, bool create,
                             bool follow_link, std::string& error) {
  Close();
  path_ = parent.path_ + "\\" + name;
  // The system's path begins with \\?\, which switches off the usual rewriting of names and the
  // MAX_PATH limit. `name` must therefore be a single plain name: a forward slash or ".." in it is
  // not resolved.
  const std::wstring wide = parent.final_path_ + L"\\" + Wide(name);
  // ERROR_ALREADY_EXISTS is accepted whatever holds the name, a file or a link included; the
  // checks after the open sort that out.
  if (create && !CreateDirectoryW(wide.c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    error = "cannot be made: " + LastSystemError();
    return false;
  }
  // Without `follow_link` a link is opened as itself, so its own attributes show the reparse point
  // and it is refused below.
  const HANDLE handle = CreateFileW(
      wide.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    error = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND
                ? "missing"
                : "cannot be opened: " + Reason(failure);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    error = "cannot be opened: " + LastSystemError();
    CloseHandle(handle);
    return false;
  }
  const EntryKind kind = KindOf(information.dwFileAttributes);
  if (kind != EntryKind::kFolder && !(follow_link && kind == EntryKind::kLink)) {
    CloseHandle(handle);
    error = kind == EntryKind::kLink
                ? "a link (a reparse point), not a folder of its own: nothing is written "
                  "through a link"
                : "not a folder";
    return false;
  }
  handle_ = handle;
  // For a parent at \\?\C:\data and the name "Sets", the system may answer \\?\C:\data\sets; in
  // upper case both are equal and the folder is accepted. An answer of \\?\D:\other is refused,
  // and the handle closed.
  final_path_ = FinalPathOf(handle);
  // Opened without following a reparse point, it is the parent's entry of
  // that name, whatever became of the path on the way since.
  if (!follow_link && Upper(final_path_) != Upper(wide)) {
    error = "leads elsewhere (" + Utf8(final_path_) + "): nothing is written there";
    Close();
    return false;
  }
  return true;
}

// On failure volume and object are both 0, which RootLock::Take reads as no identity.
FileIdentity FolderHandle::Identity() const {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(static_cast<HANDLE>(handle_), &information))
    return FileIdentity();
  return IdentityOf(information);
}

EntryKind FolderHandle::Examine(const std::string& name, FileIdentity* identity,
                                bool follow_link) const {
  const std::wstring wide = final_path_ + L"\\" + Wide(name);
  // This looks at the name itself and never through a link, so it can answer for a link without
  // opening anything.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing
                                                                              : EntryKind::kUnknown;
  }
  EntryKind kind = KindOf(attributes);
  if (kind == EntryKind::kLink && !follow_link && identity == nullptr) return kind;
  // Opened for no access at all: held by anybody, it still answers.
  Handle handle(CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  // A link that cannot be opened, such as one whose target is gone, is still reported as a link;
  // anything else that refuses is kUnknown, not kMissing.
  if (!handle.ok() || !GetFileInformationByHandle(handle.get(), &information))
    return kind == EntryKind::kLink ? kind : EntryKind::kUnknown;
  // Taken again from what was opened: with `follow_link` this is the target's kind, and the
  // identity below is the target's too.
  kind = KindOf(information.dwFileAttributes);
  if (kind == EntryKind::kFile && GetFileType(handle.get()) != FILE_TYPE_DISK)
    kind = EntryKind::kOther;
  if (identity != nullptr) *identity = IdentityOf(information);
  return kind;
}

bool FolderHandle::List(std::vector<FolderEntryAt>& entries, std::string& error) const {
  WIN32_FIND_DATAW found;
  // `entries` is cleared only once the search has begun, so a failure here leaves the caller's
  // list alone.
  const HANDLE search = FindFirstFileW((final_path_ + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    error = "cannot be listed: " + LastSystemError();
    return false;
  }
  entries.clear();
  do {
    const std::wstring wide = found.cFileName;
    // `continue` in a do-while goes to the condition, so FindNextFileW still moves on to the next
    // entry.
    if (wide == L"." || wide == L"..") continue;
    // A name with half a surrogate pair alone has no form of ours: it is
    // nothing the tool can name again.
    const std::string name = Utf8(wide);
    if (name.empty()) continue;
    // The kind comes with the search result and needs no open; a link is listed as a link.
    entries.push_back({name, KindOf(found.dwFileAttributes)});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Ordered by the bytes of the names, as natively: "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntryAt& a, const FolderEntryAt& b) { return a.name < b.name; });
  return true;
}

bool FolderHandle::Read(const std::string& name, bool follow_link, FileContents& file,
                        std::string& error) const {
  const std::wstring wide = final_path_ + L"\\" + Wide(name);
  // Sharing only reading makes the open fail while anyone has the file open for writing, and keeps
  // new writers out until it is closed, so size and contents belong together.
  Handle handle(CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!handle.ok()) {
    const DWORD failure = GetLastError();
    error = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND ? "missing"
            : failure == ERROR_SHARING_VIOLATION ? "held open by another program"
                                                 : "cannot be opened: " + Reason(failure);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle.get(), &information)) {
    error = "cannot be read: " + LastSystemError();
    return false;
  }
  // A pipe or a device is not a disk file; a folder opens only with backup
  // semantics, and is told apart by its attributes.
  const EntryKind kind = GetFileType(handle.get()) != FILE_TYPE_DISK
                             ? EntryKind::kOther
                             : KindOf(information.dwFileAttributes);
  if (kind != EntryKind::kFile) {
    error = WhyNotAFile(kind);
    return false;
  }
  // From the same handle that is read, so it describes the object the bytes come from, even if the
  // name is given to another file meanwhile.
  const FileIdentity identity = IdentityOf(information);
  file.bytes.assign(static_cast<std::size_t>(identity.bytes), '\0');
  std::size_t got = 0;
  while (got < file.bytes.size()) {
    // ReadFile takes a 32-bit count, so a large file goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls. The explicit template argument also keeps the min macro of
    // windows.h from expanding.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(file.bytes.size() - got, 1u << 30));
    DWORD now = 0;
    if (!::ReadFile(handle.get(), &file.bytes[got], ask, &now, nullptr)) {
      error = "cannot be read: " + LastSystemError();
      return false;
    }
    // The end came before the expected size; without this the loop would never finish.
    if (now == 0) break;
    got += now;
  }
  file.bytes.resize(got);
  // Filled only after a whole read. `bytes` may already be overwritten when a read fails, so use
  // `file` only on true.
  file.identity = identity;
  file.read_only = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // The raw attributes, which TakeModeOf picks from later; `owner` and `group` are not set here.
  file.mode = information.dwFileAttributes;
  return true;
}

std::unique_ptr<FolderHandle::NewFile> FolderHandle::Create(const std::string& name,
                                                            bool& name_taken,
                                                            std::string& error) const {
  // CREATE_NEW never opens anything at the name, a link included.
  const HANDLE handle = CreateFileW((final_path_ + L"\\" + Wide(name)).c_str(),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Read before any other call can change the last error. It is set to false on success as well.
  name_taken = handle == INVALID_HANDLE_VALUE &&
               (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot be created: " + LastSystemError();
    return nullptr;
  }
  // The new file keeps a reference to this folder and removes itself through it, so the folder
  // must outlive it and stay where it is.
  return std::make_unique<NewFile>(*this, name, reinterpret_cast<std::intptr_t>(handle));
}

bool FolderHandle::RenameOver(const std::string& from, const std::string& to,
                              std::string& error) const {
  const std::wstring source = final_path_ + L"\\" + Wide(from);
  const std::wstring target = final_path_ + L"\\" + Wide(to);
  // MoveFileEx refuses to replace a read-only file: the attribute is lifted
  // for the rename and given to the new file.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // With nothing at `to` this is false and the rename is a plain one. A folder's attributes are
  // never touched.
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (read_only && !SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    error = "cannot be renamed into place: " + LastSystemError();
    return false;
  }
  // Written through: the rename is on the disk when the call returns.
  if (!MoveFileExW(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The message is taken first, because putting the old attributes back may change the last
    // error.
    error = "cannot be renamed into place: " + LastSystemError();
    if (read_only) SetFileAttributesW(target.c_str(), attributes);
    return false;
  }
  // Added to what the new file has, so the attributes from TakeModeOf survive: archive (0x20)
  // becomes archive and read-only (0x21).
  if (read_only)
    SetFileAttributesW(target.c_str(),
                       GetFileAttributesW(target.c_str()) | FILE_ATTRIBUTE_READONLY);
  return true;
}

// Reports nothing: NewFile's destructor calls it and could not pass a failure on.
void FolderHandle::Remove(const std::string& name) const {
  DeleteFileW((final_path_ + L"\\" + Wide(name)).c_str());
}

// Rests on MOVEFILE_WRITE_THROUGH in RenameOver; without that flag this would have to do the work.
bool FolderHandle::Sync(std::string&) const { return true; }

FolderHandle::NewFile::~NewFile() {
  // Closed before the removal: the handle shares nothing, so DeleteFileW would be refused while it
  // is open.
  if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
  if (!renamed_) folder_.Remove(name_);
}

// Continues where the last call stopped, so several calls append. Empty `bytes` succeed without a
// system call.
bool FolderHandle::NewFile::Write(const std::string& bytes, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD now = 0;
    // A write of 0 bytes counts as a failure, or the loop would go on for ever.
    if (!WriteFile(reinterpret_cast<HANDLE>(file_), bytes.data() + done, ask, &now, nullptr) ||
        now == 0) {
      error = "cannot be written: " + LastSystemError();
      return false;
    }
    done += now;
  }
  return true;
}

// Needs the open handle, so it comes before Close.
bool FolderHandle::NewFile::Sync(std::string& error) {
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(file_))) return true;
  error = "cannot be synced: " + LastSystemError();
  return false;
}

bool FolderHandle::NewFile::TakeModeOf(const FileContents& like, std::string& error) {
  // Windows has no mode bits: the read-only attribute is the one that counts,
  // and the rename gives it (RenameOver); hidden and archive are kept.
  const DWORD kept = like.mode & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // Attributes of 0 mean "leave as they are" to the call below, so there is nothing to set.
  // Read-only with archive (0x21) leaves 0x20 and goes on.
  if (kept == 0) return true;
  // The zeroed times likewise mean no change; only the attributes are set.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = kept;
  if (SetFileInformationByHandle(reinterpret_cast<HANDLE>(file_), FileBasicInfo, &basic,
                                 sizeof basic))
    return true;
  error = "cannot be given the attributes of the file it replaces: " + LastSystemError();
  return false;
}

bool FolderHandle::NewFile::Close(std::string& error) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file_);
  // Cleared even if closing fails, so the destructor does not close the handle a second time.
  file_ = -1;
  if (CloseHandle(handle)) return true;
  error = "cannot be written: " + LastSystemError();
  return false;
}

RootLock::~RootLock() {
  if (held_ != -1) {
    // Closing a mutex does not release it, so this comes first. Only the thread that took a mutex
    // can release it: a RootLock must go on the thread that called Take.
    ReleaseMutex(reinterpret_cast<HANDLE>(held_));
    CloseHandle(reinterpret_cast<HANDLE>(held_));
  }
}

RootLock::Outcome RootLock::Take(const FolderHandle& root, bool wait, void (*on_wait)(void*),
                                 void* context, std::string& error) {
  // Named by what the root is, not by the path it was reached by: two runs
  // given two names of one folder share one lock. "Global\" makes it one
  // for every session of the machine.
  const FileIdentity identity = root.Identity();
  if (identity.volume == 0 && identity.object == 0) {
    error = "cannot be locked: " + LastSystemError();
    return Outcome::kFailed;
  }
  // Volume 7 and object 42 give "Global\korvaDSP-7-42". Programs that build the name differently
  // do not exclude each other.
  const std::wstring name = L"Global\\korvaDSP-" + std::to_wstring(identity.volume) + L"-" +
                            std::to_wstring(identity.object);
  // Opens the mutex if another run has already made it. FALSE asks for no ownership, which comes
  // only from the waits below.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    error = "cannot be locked: " + LastSystemError();
    return Outcome::kFailed;
  }
  // A wait of 0 only tries, so a busy root is noticed without blocking.
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_TIMEOUT) {
    if (!wait) {
      // Not owned here, so it is closed without a release.
      CloseHandle(mutex);
      return Outcome::kBusy;
    }
    // Called before the wait that may last without limit, so the caller can say why nothing moves.
    if (on_wait != nullptr) on_wait(context);
    waited = WaitForSingleObject(mutex, INFINITE);
  }
  // A run that ended without letting go leaves the mutex abandoned: it is
  // then this one's.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    error = "cannot be locked: " + LastSystemError();
    CloseHandle(mutex);
    return Outcome::kFailed;
  }
  // Set only once the mutex is owned, so the destructor never releases one that is not.
  held_ = reinterpret_cast<std::intptr_t>(mutex);
  return Outcome::kHeld;
}

}  // namespace korvadsp
