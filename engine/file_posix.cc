// The POSIX file backend: open(2) followed at once by flock(LOCK_EX|LOCK_NB),
// so that a second Emblemix and other cooperating programs see the file as
// busy while it is held.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "engine/file.h"

namespace emblemix {

namespace {

int CauseOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileError::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return FileError::accessDenied;
    case EWOULDBLOCK:
      return FileError::sharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return FileError::diskFull;
    case EMFILE:
    case ENFILE:
      return FileError::tooManyOpenFiles;
    case EIO:
      return FileError::hardIO;
    case ENAMETOOLONG:
      return FileError::badPath;
    case EBADF:
      return FileError::invalidFile;
    default:
      return FileError::generic;
  }
}

[[noreturn]] void ThrowErrno(const std::string& name, int error = errno) {
  throw FileError(CauseOfErrno(error), error, name);
}

int Fd(FileHandle h) { return static_cast<int>(h); }

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::string ResolvePath(const std::string& path) override {
    if (path.empty() || path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    std::string full = cwd;
    if (full.back() != '/') full += '/';
    return full + path;
  }

  FileHandle Open(const std::string& name, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::Read:
        flags |= O_RDONLY;
        break;
      case OpenMode::CreateEmpty:
        flags |= O_RDWR | O_CREAT;  // emptied below, once the lock is held
        break;
      case OpenMode::WriteExisting:
        flags |= O_WRONLY;
        break;
      case OpenMode::WriteKeep:
        flags |= O_WRONLY | O_CREAT;
        break;
    }
    int fd;
    do fd = ::open(name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowErrno(name);
    int error = 0;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
    } else if (mode == OpenMode::CreateEmpty && ::ftruncate(fd, 0) != 0) {
      error = errno;
    }
    if (error != 0) {
      ::close(fd);
      ThrowErrno(name, error);
    }
    return fd;
  }

  std::uint64_t Length(FileHandle h, const std::string& name) override {
    struct stat info;
    if (::fstat(Fd(h), &info) != 0) ThrowErrno(name);
    return static_cast<std::uint64_t>(info.st_size);
  }

  std::size_t Read(FileHandle h, void* data, std::size_t size, const std::string& name) override {
    ssize_t got;
    do got = ::read(Fd(h), data, size);
    while (got < 0 && errno == EINTR);
    if (got < 0) ThrowErrno(name);
    return static_cast<std::size_t>(got);
  }

  std::size_t Write(FileHandle h, const void* data, std::size_t size,
                    const std::string& name) override {
    ssize_t put;
    do put = ::write(Fd(h), data, size);
    while (put < 0 && errno == EINTR);
    if (put < 0) ThrowErrno(name);
    return static_cast<std::size_t>(put);
  }

  void Flush(FileHandle h, const std::string& name) override {
    if (::fsync(Fd(h)) != 0) ThrowErrno(name);
  }

  void Close(FileHandle h, const std::string& name) override {
    if (::close(Fd(h)) != 0 && errno != EINTR) ThrowErrno(name);
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) ThrowErrno(path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(from);
    // Make the new directory entry durable too.
    const int dir = ::open(ParentFolder(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace emblemix
