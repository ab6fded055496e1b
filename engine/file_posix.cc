// The POSIX file backend: open(2) followed at once by flock(LOCK_EX|LOCK_NB)
// (LOCK_SH for a shared read), so that a second Emblemix and other
// cooperating programs see the file as busy while it is held.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/file.h"

namespace emblemix {

namespace {

FileError::Cause CauseOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileError::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:  // a FIFO with no reader, opened for writing without blocking
      return FileError::accessDenied;
    case EWOULDBLOCK:
    case EBUSY:  // a mount point, or a file another program keeps in use
    case ETXTBSY:
      return FileError::sharingViolation;
    case EXDEV:  // a rename that would cross file systems: not possible there
      return FileError::accessDenied;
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
    case ELOOP:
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

// Makes the folder entry of `path` durable (after a rename into it).
void SyncParentFolder(const std::string& path) {
  const int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Gives the closed file `path` (not a link) the mode bits `mode` and, when
// uid is not -1, that owner and group where the system allows it.
void SetOwnerAndMode(const std::string& path, mode_t mode, uid_t uid, gid_t gid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowErrno(path);
  int error = 0;
  if (uid != static_cast<uid_t>(-1) && ::fchown(fd, uid, gid) != 0) {
    // Not allowed to give the file away: keep at least the group if we may;
    // otherwise the file stays ours.
    const int ignored = ::fchown(fd, static_cast<uid_t>(-1), gid);
    static_cast<void>(ignored);
  }
  // After the owner: changing it may clear the set-user-id bits.
  if (::fchmod(fd, mode & 07777) != 0) error = errno;
  ::close(fd);
  if (error != 0) ThrowErrno(path, error);
}

// True for the names CreateTemp gives: "~emblemix-" and eight hex digits,
// then ".tmp" or ".tmp.link".
bool IsWorkFileName(const std::string& name) {
  constexpr std::size_t kPrefix = 10, kDigits = 8;
  if (name.compare(0, kPrefix, "~emblemix-") != 0 || name.size() < kPrefix + kDigits + 4) {
    return false;
  }
  for (std::size_t i = kPrefix; i < kPrefix + kDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string rest = name.substr(kPrefix + kDigits);
  return rest == ".tmp" || rest == ".tmp.link";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the work files in `prefix`'s folder that no live run holds. A run
// holds its work file (and the firmware that a ".tmp.link" names) locked
// for as long as it lives, so a lock that can be taken means a dead run.
// Best effort: whatever cannot be looked at is left alone.
void RemoveOrphans(const std::string& prefix) {
  DIR* dir = ::opendir(prefix.c_str());
  if (dir == nullptr) return;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (!IsWorkFileName(entry->d_name)) continue;
    const std::string path = prefix + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    // Checked again under the lock: the name must still be this file.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        SameFile(opened, named)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// The mode bits a new file gets under the current umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

  std::string FinalPath(const std::string& name) override {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr) return name;
    std::string final = real;
    std::free(real);
    return final;
  }

  FileHandle Open(const std::string& name, OpenMode mode) override {
    // O_NONBLOCK: opening a FIFO must not wait for its other end; it is
    // refused below, and the flag is cleared for a regular file.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::Read:
      case OpenMode::ReadShared:
      case OpenMode::ReadUnlocked:
        flags |= O_RDONLY;
        break;
      case OpenMode::WriteExisting:
        flags |= O_WRONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    int fd;
    do fd = ::open(name.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowErrno(name);
    int error = 0;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
      error = EACCES;  // a FIFO, socket or device is not a file to patch
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      error = errno;
    } else if (mode != OpenMode::ReadUnlocked &&
               ::flock(fd, (mode == OpenMode::ReadShared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      error = errno;
    }
    if (error != 0) {
      ::close(fd);
      ThrowErrno(name, error);
    }
    return fd;
  }

  FileHandle CreateTemp(const std::string& folder, std::string& name) override {
    static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    const std::string prefix = folder + (folder.empty() || folder.back() != '/' ? "/" : "");
    RemoveOrphans(prefix);
    for (int attempt = 0;; ++attempt) {
      char unique[32];
      std::snprintf(unique, sizeof unique, "~emblemix-%08x.tmp", static_cast<unsigned>(random()));
      name = prefix + unique;
      int fd;
      do fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        if (errno != EEXIST || attempt == 100) ThrowErrno(name);
        continue;
      }
      // Another run's orphan removal may take the new file between its
      // creation and its lock: then it is that run's to remove, and a new
      // name is tried.
      const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (!locked && errno != EWOULDBLOCK) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        ThrowErrno(name, error);
      }
      struct stat opened, named;
      if (locked && ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 &&
          SameFile(opened, named)) {
        return fd;
      }
      ::close(fd);
      if (attempt == 100) ThrowErrno(name, EEXIST);
    }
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

  void Rewind(FileHandle h, const std::string& name) override {
    if (::lseek(Fd(h), 0, SEEK_SET) != 0) ThrowErrno(name);
  }

  void Close(FileHandle h, const std::string& name) override {
    if (::close(Fd(h)) != 0 && errno != EINTR) ThrowErrno(name);
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) ThrowErrno(path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(from);
    SyncParentFolder(to);
  }

  void SetPermissions(const std::string& path, const std::string& like) override {
    if (like.empty()) return SetOwnerAndMode(path, NewFileMode(), static_cast<uid_t>(-1), 0);
    struct stat info;
    if (::stat(like.c_str(), &info) != 0) ThrowErrno(like);
    SetOwnerAndMode(path, info.st_mode, info.st_uid, info.st_gid);
  }

  void HardLink(const std::string& existing, const std::string& newPath) override {
    if (::link(existing.c_str(), newPath.c_str()) != 0) ThrowErrno(newPath);
  }

  std::string Identity(FileHandle h, const std::string& name) override {
    struct stat info;
    if (::fstat(Fd(h), &info) != 0) ThrowErrno(name);
    return IdentityOf(info);
  }

  PathFacts Inspect(const std::string& name) override {
    PathFacts facts;
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) return facts;
    facts.exists = true;
    facts.regular = S_ISREG(info.st_mode);
    facts.readOnly = (info.st_mode & 0222) == 0;
    facts.identity = IdentityOf(info);
    return facts;
  }

  void Replace(const std::string& from, const std::string& to, FileHandle held,
               const std::string& heldName) override {
    // The caller's lock, taken by every Emblemix, keeps other runs from
    // checking the same file between this check and the rename.
    try {
      struct stat opened, named;
      if (::fstat(Fd(held), &opened) != 0) ThrowErrno(heldName);
      if (::stat(to.c_str(), &named) != 0) ThrowErrno(to);  // gone: not found
      if (!SameFile(opened, named)) throw FileError(FileError::lockViolation, 0, to);
      SetPermissions(from, to);
      Rename(from, to);
    } catch (const FileError&) {
      ::close(Fd(held));
      throw;
    }
    ::close(Fd(held));
  }

 private:
  static std::string IdentityOf(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace emblemix
