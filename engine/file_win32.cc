// The Win32 file backend: the wide API throughout (paths arrive as UTF-8 and
// become UTF-16 here), share mode 0 for exclusive access (FILE_SHARE_READ
// for a shared read), and the read-only attribute honoured for every open
// that writes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "base/utf.h"
#include "engine/file.h"

namespace emblemix {

namespace {

FileError::Cause CauseOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FileError::fileNotFound;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return FileError::badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileError::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return FileError::accessDenied;
    case ERROR_INVALID_HANDLE:
      return FileError::invalidFile;
    case ERROR_CURRENT_DIRECTORY:
      return FileError::removeCurrentDir;
    case ERROR_CANNOT_MAKE:
      return FileError::directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return FileError::badSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:
      return FileError::hardIO;
    case ERROR_SHARING_VIOLATION:
      return FileError::sharingViolation;
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
      return FileError::lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::diskFull;
    case ERROR_HANDLE_EOF:
      return FileError::endOfFile;
    default:
      return FileError::generic;
  }
}

[[noreturn]] void ThrowError(const std::string& name, DWORD error = GetLastError()) {
  throw FileError(CauseOfError(error), static_cast<std::int64_t>(error), name);
}

HANDLE Handle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

// Sets or clears the delete-on-close of the open file `h` (opened with
// DELETE access); false when the system does not allow it.
bool SetDeleteOnClose(HANDLE h, bool deleteOnClose) {
  FILE_DISPOSITION_INFO info = {static_cast<BOOLEAN>(deleteOnClose ? TRUE : FALSE)};
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

// True when the open file's length and last write are as in `was`.
bool SameVersion(const BY_HANDLE_FILE_INFORMATION& was, const BY_HANDLE_FILE_INFORMATION& now) {
  return was.nFileSizeHigh == now.nFileSizeHigh && was.nFileSizeLow == now.nFileSizeLow &&
         was.ftLastWriteTime.dwHighDateTime == now.ftLastWriteTime.dwHighDateTime &&
         was.ftLastWriteTime.dwLowDateTime == now.ftLastWriteTime.dwLowDateTime;
}

// The identity of the file `name` names, from a handle without read or
// write access, which no other handle's share mode stands in the way of.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& name) {
  const HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info) && GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  if (!known) return std::nullopt;
  return info;
}

std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
         ":" + std::to_string(info.nFileIndexLow);
}

// Win32 reads and writes take 32-bit counts.
DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

class Win32FileSystem final : public FileSystem {
 public:
  std::string ResolvePath(const std::string& path) override {
    if (path.empty()) return path;
    const std::wstring wide = Utf8ToWide(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return WideToUtf8(full);
  }

  std::string FinalPath(const std::string& name) override { return name; }

  FileHandle Open(const std::string& name, OpenMode mode) override {
    const std::wstring wide = Utf8ToWide(name);
    DWORD access = GENERIC_READ;
    const DWORD disposition = OPEN_EXISTING;
    DWORD share = 0;
    switch (mode) {
      case OpenMode::Read:
        break;
      case OpenMode::ReadShared:
        share = FILE_SHARE_READ;
        break;
      case OpenMode::ReadUnlocked:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        break;
      case OpenMode::WriteExisting:
        access = GENERIC_WRITE;
        break;
      case OpenMode::ReadWrite:
        // The firmware held from its copy to its replacement: others may
        // not open it, but a second name of it (the backup's hard link)
        // may be renamed or removed, which needs the file's delete access.
        access = GENERIC_READ | GENERIC_WRITE;
        share = FILE_SHARE_DELETE;
        break;
    }
    if (access & GENERIC_WRITE) {
      // A read-only file is not writable for anyone, administrators included.
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ThrowError(name, ERROR_ACCESS_DENIED);
      }
    }
    const HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) ThrowError(name);
    if (GetFileType(h) != FILE_TYPE_DISK) {
      // A pipe, console or device is not a file to patch.
      CloseHandle(h);
      ThrowError(name, ERROR_ACCESS_DENIED);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (mode == OpenMode::ReadWrite && GetFileInformationByHandle(h, &info)) {
      // What Replace compares the file with (another program that ignores
      // the share mode may still write into it).
      const std::lock_guard<std::mutex> lock(mutex_);
      held_[h] = info;
    }
    return reinterpret_cast<FileHandle>(h);
  }

  FileHandle CreateTemp(const std::string& folder, std::string& name) override {
    static std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    const std::string prefix = folder + (separated ? "" : "\\");
    for (int attempt = 0;; ++attempt) {
      char unique[32];
      std::snprintf(unique, sizeof unique, "~emblemix-%08x.tmp", static_cast<unsigned>(random()));
      name = prefix + unique;
      // CREATE_NEW never opens an existing file or follows a link. Others
      // may read it, not write it; it may be renamed while open (into
      // place), which its DELETE access also lets it mark for deletion.
      const HANDLE h = CreateFileW(Utf8ToWide(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        // Deleted when closed, by this process or at its end however it
        // ends, until it goes into place: a killed run leaves nothing, and
        // no run ever has to clean a folder of another's work files.
        const bool deleteOnClose = SetDeleteOnClose(h, true);
        const std::lock_guard<std::mutex> lock(mutex_);
        work_[h] = WorkFile{name, deleteOnClose};
        return reinterpret_cast<FileHandle>(h);
      }
      const DWORD error = GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
        ThrowError(name, error);
      }
    }
  }

  std::uint64_t Length(FileHandle h, const std::string& name) override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Handle(h), &size)) ThrowError(name);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::size_t Read(FileHandle h, void* data, std::size_t size, const std::string& name) override {
    DWORD got = 0;
    if (!ReadFile(Handle(h), data, Chunk(size), &got, nullptr)) ThrowError(name);
    return got;
  }

  std::size_t Write(FileHandle h, const void* data, std::size_t size,
                    const std::string& name) override {
    DWORD put = 0;
    if (!WriteFile(Handle(h), data, Chunk(size), &put, nullptr)) ThrowError(name);
    return put;
  }

  void Flush(FileHandle h, const std::string& name) override {
    if (!FlushFileBuffers(Handle(h))) ThrowError(name);
  }

  void Rewind(FileHandle h, const std::string& name) override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(Handle(h), start, nullptr, FILE_BEGIN)) ThrowError(name);
  }

  void Close(FileHandle h, const std::string& name) override {
    Forget(Handle(h));
    if (!CloseHandle(Handle(h))) ThrowError(name);
  }

  void Remove(const std::string& path) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      WorkFile* work = WorkNamed(path);
      if (work != nullptr) {
        // Only a work file that is not deleted on close, and not yet in its
        // place, left its name to remove.
        const bool named = !work->deleteOnClose && !work->placed;
        closed_.erase(path);
        if (!named) return;
      }
    }
    if (!DeleteFileW(Utf8ToWide(path).c_str())) ThrowError(path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto work = OpenWorkNamed(from);
    // Kept from here on: the delete-on-close goes just before the move.
    if (work != work_.end() && work->second.deleteOnClose &&
        !SetDeleteOnClose(work->first, false)) {
      ThrowError(from);
    }
    if (!MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      if (work != work_.end() && work->second.deleteOnClose) SetDeleteOnClose(work->first, true);
      ThrowError(from, error);
    }
    if (work != work_.end()) work->second.placed = true;
  }

  void SetPermissions(const std::string&, const std::string&) override {}

  void HardLink(const std::string& existing, const std::string& newPath) override {
    if (!CreateHardLinkW(Utf8ToWide(newPath).c_str(), Utf8ToWide(existing).c_str(), nullptr)) {
      ThrowError(newPath);
    }
  }

  std::string Identity(FileHandle h, const std::string& name) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(Handle(h), &info)) ThrowError(name);
    return IdentityOf(info);
  }

  PathFacts Inspect(const std::string& name) override {
    PathFacts facts;
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      // Anything else that has no attributes (a device such as NUL, a file
      // that may not be looked at) is there, and no file to write.
      facts.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
      return facts;
    }
    facts.exists = true;
    facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const auto info = InformationOf(name);
    facts.regular = !(attributes & FILE_ATTRIBUTE_DIRECTORY) && info.has_value();
    if (info) facts.identity = IdentityOf(*info);
    return facts;
  }

  void Replace(const std::string& from, const std::string& to, FileHandle held,
               const std::string& heldName) override {
    BY_HANDLE_FILE_INFORMATION opened;
    const bool known = GetFileInformationByHandle(Handle(held), &opened);
    const DWORD error = GetLastError();
    std::optional<BY_HANDLE_FILE_INFORMATION> baseline;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      const auto found = held_.find(Handle(held));
      if (found != held_.end()) baseline = found->second;
    }
    // ReplaceFileW needs the held file closed; a file index is not given to
    // a new file while the old one's entry is still in use.
    Forget(Handle(held));
    CloseHandle(Handle(held));
    if (!known) ThrowError(heldName, error);
    const auto named = InformationOf(to);
    if (!named) ThrowError(to);  // gone: not found
    if (IdentityOf(*named) != IdentityOf(opened)) throw FileError(FileError::lockViolation, 0, to);
    // Written into since it was opened, by a program that ignores the share mode.
    if (baseline && !SameVersion(*baseline, opened)) {
      throw FileError(FileError::lockViolation, 0, to);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto work = OpenWorkNamed(from);
    const bool deleteOnClose = work != work_.end() && work->second.deleteOnClose;
    if (deleteOnClose && !SetDeleteOnClose(work->first, false)) ThrowError(from);
    const std::wstring wideFrom = Utf8ToWide(from);
    const std::wstring wideTo = Utf8ToWide(to);
    // ReplaceFileW keeps the replaced file's attributes and security. Where
    // it does not work (some network and FAT drives, the work file being
    // open), a plain replacing move still puts the verified file in place
    // in one step.
    if (!ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr) &&
        !MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD moveError = GetLastError();
      if (deleteOnClose) SetDeleteOnClose(work->first, true);
      ThrowError(from, moveError);
    }
    if (work != work_.end()) work->second.placed = true;
  }

 private:
  // A work file this process made, by its handle while open.
  struct WorkFile {
    std::string name;
    bool deleteOnClose = false;  // until it goes into place
    bool placed = false;         // renamed into its place: no longer a work file
  };

  // REQUIRES: mutex_ held.
  std::map<HANDLE, WorkFile>::iterator OpenWorkNamed(const std::string& name) {
    return std::find_if(work_.begin(), work_.end(),
                        [&](const auto& entry) { return entry.second.name == name; });
  }

  // The open or closed (not yet removed) work file named `name`, or null.
  // REQUIRES: mutex_ held.
  WorkFile* WorkNamed(const std::string& name) {
    const auto open = OpenWorkNamed(name);
    if (open != work_.end()) return &open->second;
    const auto closed = closed_.find(name);
    return closed == closed_.end() ? nullptr : &closed->second;
  }

  // Lets go of what is kept about the handle `h`, which is closing.
  void Forget(HANDLE h) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto work = work_.find(h);
    if (work != work_.end()) {
      if (!work->second.placed) closed_[work->second.name] = work->second;
      work_.erase(work);
    }
    held_.erase(h);
  }

  std::mutex mutex_;
  std::map<HANDLE, WorkFile> work_;                    // open work files
  std::map<std::string, WorkFile> closed_;             // closed, not yet removed
  std::map<HANDLE, BY_HANDLE_FILE_INFORMATION> held_;  // opened for reading and writing
};

}  // namespace

FileSystem& NativeFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace emblemix
