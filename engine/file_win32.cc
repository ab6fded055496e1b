// The Win32 file backend: the wide API throughout (paths arrive as UTF-8 and
// become UTF-16 here), share mode 0 for exclusive access (FILE_SHARE_READ
// for a shared read), and the read-only attribute honoured for every open
// that writes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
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

// True for the names CreateTemp gives: "~emblemix-" and eight hex digits,
// then ".tmp" or ".tmp.link".
bool IsWorkFileName(const std::wstring& name) {
  constexpr std::size_t kPrefix = 10, kDigits = 8;
  if (name.compare(0, kPrefix, L"~emblemix-") != 0 || name.size() < kPrefix + kDigits + 4) {
    return false;
  }
  for (std::size_t i = kPrefix; i < kPrefix + kDigits; ++i) {
    const wchar_t c = name[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  const std::wstring rest = name.substr(kPrefix + kDigits);
  return rest == L".tmp" || rest == L".tmp.link";
}

// Removes the work files in `prefix`'s folder that no live run holds. A run
// holds its work file (and the firmware that a ".tmp.link" names) open for
// as long as it lives, so a file that can be opened exclusively belongs to
// a dead run; it goes when that handle closes. Best effort.
void RemoveOrphans(const std::string& prefix) {
  const std::wstring folder = Utf8ToWide(prefix);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"~emblemix-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !IsWorkFileName(found.cFileName)) {
      continue;
    }
    const HANDLE h = CreateFileW((folder + found.cFileName).c_str(), DELETE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  } while (FindNextFileW(search, &found));
  FindClose(search);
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
    return reinterpret_cast<FileHandle>(h);
  }

  FileHandle CreateTemp(const std::string& folder, std::string& name) override {
    static std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    const std::string prefix = folder + (separated ? "" : "\\");
    RemoveOrphans(prefix);
    for (int attempt = 0;; ++attempt) {
      char unique[32];
      std::snprintf(unique, sizeof unique, "~emblemix-%08x.tmp", static_cast<unsigned>(random()));
      name = prefix + unique;
      // CREATE_NEW never opens an existing file or follows a link. Others
      // may not open it, but it may be renamed while open (into place).
      const HANDLE h =
          CreateFileW(Utf8ToWide(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<FileHandle>(h);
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
    if (!CloseHandle(Handle(h))) ThrowError(name);
  }

  void Remove(const std::string& path) override {
    if (!DeleteFileW(Utf8ToWide(path).c_str())) ThrowError(path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowError(from);
    }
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
    // ReplaceFileW needs the held file closed; a file index is not given to
    // a new file while the old one's entry is still in use.
    CloseHandle(Handle(held));
    if (!known) ThrowError(heldName, error);
    const auto named = InformationOf(to);
    if (!named) ThrowError(to);  // gone: not found
    if (IdentityOf(*named) != IdentityOf(opened)) throw FileError(FileError::lockViolation, 0, to);
    const std::wstring wideFrom = Utf8ToWide(from);
    const std::wstring wideTo = Utf8ToWide(to);
    // ReplaceFileW keeps the replaced file's attributes and security.
    if (ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return;
    }
    // Where it does not work (some network and FAT drives), a plain
    // replacing move still puts the verified file in place in one step.
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowError(from);
    }
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace emblemix
