// The Win32 file backend: the wide API throughout (paths arrive as UTF-8 and
// become UTF-16 here), share mode 0 for exclusive access, and the read-only
// attribute honoured for every open that writes.
#include <windows.h>

#include <algorithm>

#include "engine/file.h"
#include "engine/utf.h"

namespace emblemix {

namespace {

int CauseOfError(DWORD error) {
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

// Win32 reads and writes take 32-bit counts.
DWORD Chunk(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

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

  FileHandle Open(const std::string& name, OpenMode mode) override {
    const std::wstring wide = Utf8ToWide(name);
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::Read:
        break;
      case OpenMode::CreateEmpty:
        disposition = CREATE_ALWAYS;
        break;
      case OpenMode::WriteExisting:
        access = GENERIC_WRITE;
        break;
      case OpenMode::WriteKeep:
        access = GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    }
    if (mode != OpenMode::Read) {
      // A read-only file is not writable for anyone, administrators included.
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ThrowError(name, ERROR_ACCESS_DENIED);
      }
    }
    const HANDLE h = CreateFileW(wide.c_str(), access, 0, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) ThrowError(name);
    return reinterpret_cast<FileHandle>(h);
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
};

}  // namespace

FileSystem& NativeFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace emblemix
