// The POSIX file backend: open(2) followed at once by flock(LOCK_EX|LOCK_NB)
// (LOCK_SH for a shared read), so that a second Emblemix and other
// cooperating programs see the file as busy while it is held. Work files are
// unnamed (O_TMPFILE) until their rename into place, and what of them ever
// has a name carries a mark naming it, so that cleaning a folder of killed
// runs' leftovers never takes another file (see FileSystem::CreateTemp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "engine/file.h"

#ifdef __EMSCRIPTEN__
// The browser page's file system, in memory, has no extended attributes (its
// C library declares the calls but has none): a work file there carries no
// mark, and none is found, as on a disk without them. No run of the page
// outlives its memory, so none leaves a work file behind.
extern "C" {
ssize_t fgetxattr(int, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}
int fsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}
int fremovexattr(int, const char*) {
  errno = ENOTSUP;
  return -1;
}
}
#endif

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

// Makes the folder entry of `path` durable (after a rename into it). A
// failed sync of the folder raises FileError naming `path`; a folder that
// may not be opened for reading, or whose file system cannot sync folders
// (EINVAL), keeps its entry as the system does.
void SyncParentFolder(const std::string& path) {
  const int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  int result;
  do result = ::fsync(dir);
  while (result != 0 && errno == EINTR);
  const int error = errno;
  ::close(dir);
  if (result != 0 && error != EINVAL && error != EOPNOTSUPP) ThrowErrno(path, error);
}

// Gives the open file `fd` (named `path` in errors) the mode bits `mode`
// and, when uid is not -1, that owner and group where the system allows it.
void SetOwnerAndModeOf(int fd, const std::string& path, mode_t mode, uid_t uid, gid_t gid) {
  if (uid != static_cast<uid_t>(-1) && ::fchown(fd, uid, gid) != 0) {
    // Not allowed to give the file away: keep at least the group if we may;
    // otherwise the file stays ours.
    const int ignored = ::fchown(fd, static_cast<uid_t>(-1), gid);
    static_cast<void>(ignored);
  }
  // After the owner: changing it may clear the set-user-id bits.
  if (::fchmod(fd, mode & 07777) != 0) ThrowErrno(path);
}

// The same for the closed file `path` (not a link).
void SetOwnerAndMode(const std::string& path, mode_t mode, uid_t uid, gid_t gid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowErrno(path);
  try {
    SetOwnerAndModeOf(fd, path, mode, uid, gid);
  } catch (const FileError&) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

bool IsLinkName(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".link") == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when nothing of the file changed between the two looks: its length,
// its contents' time and its change time (which no program can set back).
bool SameVersion(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A work file is told apart from a user's file of the same name by this
// extended attribute, whose value is the work file's own name. Only a file
// named as its mark says, which nobody holds, is a killed run's leftover.
constexpr char kWorkMark[] = "user.emblemix.work";

bool HasWorkMark(int fd, const std::string& name) {
  char value[64];
  const ssize_t got = ::fgetxattr(fd, kWorkMark, value, sizeof value);
  return got >= 0 && static_cast<std::size_t>(got) == name.size() &&
         name.compare(0, name.size(), value, static_cast<std::size_t>(got)) == 0;
}

// Links the open file `fd` (unnamed, or named elsewhere) as `path`; 0 or
// the errno of the failure.
int LinkOpenFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT) return error;
  // No /proc: linking by the descriptor itself needs a privilege.
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == ENOENT ? error : errno;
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
    if (mode == OpenMode::ReadWrite) {
      // What Replace compares the file with: a change by another program
      // from here on is refused.
      const std::lock_guard<std::mutex> lock(mutex_);
      held_[fd] = HeldFile{info, ++serial_};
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
      // Unnamed where the file system allows it: a killed run leaves
      // nothing. Otherwise a new name, never an existing file or a link.
      bool unnamed = true;
      int fd;
      do fd = ::open(prefix.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      while (fd < 0 && errno == EINTR);
      if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowErrno(name);
      if (fd < 0) {
        unnamed = false;
        do fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
          if (errno != EEXIST || attempt == 100) ThrowErrno(name);
          continue;
        }
      }
      // Locked before it is marked: a cleaning run removes only a marked
      // file it can lock, so it never takes this one.
      struct stat info;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        if (!unnamed) ::unlink(name.c_str());
        ThrowErrno(name, error);
      }
      // Best effort: where the file system keeps no such attribute, a
      // leftover of this file is never taken for a killed run's.
      const std::string base = unique;
      static_cast<void>(::fsetxattr(fd, kWorkMark, base.data(), base.size(), 0));
      const std::lock_guard<std::mutex> lock(mutex_);
      work_[fd] = WorkFile{name, unnamed ? std::string() : name, info.st_dev, info.st_ino};
      return fd;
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
    Forget(Fd(h));
    if (::close(Fd(h)) != 0 && errno != EINTR) ThrowErrno(name);
  }

  void Remove(const std::string& path) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (WorkFile* work = WorkNamed(path)) {
        // Only what this work file itself put in the folder goes: nothing
        // when it is unnamed or already in its place.
        const std::string onDisk = work->placed ? std::string() : work->onDisk;
        struct stat named;
        if (!onDisk.empty() && ::lstat(onDisk.c_str(), &named) == 0 && named.st_dev == work->dev &&
            named.st_ino == work->ino) {
          ::unlink(onDisk.c_str());
        }
        work->onDisk.clear();
        closed_.erase(path);
        return;
      }
    }
    struct stat info;
    if (IsWorkFileName(BaseName(path)) && ::lstat(path.c_str(), &info) == 0) {
      // A work link of a held file: its mark goes with it, and the
      // change of the file's link count is this process's own.
      ClearMark(path);
      ForgetLink(path);
      int error = 0;
      OwnChange(info, [&] {
        if (::unlink(path.c_str()) != 0) error = errno;
      });
      if (error != 0) ThrowErrno(path, error);
      return;
    }
    if (::unlink(path.c_str()) != 0) ThrowErrno(path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto open = std::find_if(work_.begin(), work_.end(),
                                   [&](const auto& entry) { return entry.second.name == from; });
    if (open == work_.end()) {
      const auto closed = closed_.find(from);
      if (closed != closed_.end() && closed->second.onDisk.empty()) {
        ThrowErrno(from, ENOENT);  // an unnamed work file, gone with its close
      }
      if (closed != closed_.end()) closed_.erase(closed);  // moved: no longer ours to remove
      lock.unlock();
      struct stat info;
      if (!IsWorkFileName(BaseName(from)) || ::lstat(from.c_str(), &info) != 0) {
        if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(from);
      } else {
        // A work link of a held file: a rename changes the file's change
        // time, as its mark's removal does.
        int error = 0;
        OwnChange(info, [&] {
          if (::rename(from.c_str(), to.c_str()) != 0) error = errno;
        });
        if (error != 0) ThrowErrno(from, error);
        ForgetLink(from);
        ClearMark(to);
      }
      SyncParentFolder(to);
      return;
    }
    const int fd = open->first;
    WorkFile& work = open->second;
    if (work.placed) ThrowErrno(from, ENOENT);
    const bool namedNow = work.onDisk.empty();
    if (namedNow) {
      // Named at last, and at once renamed: a run killed in between leaves
      // a marked file, which the next run removes.
      std::string named = work.name;
      for (int attempt = 0;; ++attempt) {
        const int error = LinkOpenFile(fd, named);
        if (error == 0) break;
        if (error != EEXIST || attempt == 100) ThrowErrno(from, error);
        char unique[32];
        std::snprintf(unique, sizeof unique, "%08x", static_cast<unsigned>(attempt) * 2654435761u);
        named = work.name.substr(0, work.name.size() - 12) + unique + ".tmp";
        // A name of its own makes the mark name it.
        const std::string base = BaseName(named);
        static_cast<void>(::fsetxattr(fd, kWorkMark, base.data(), base.size(), 0));
      }
      work.onDisk = named;
    }
    if (::rename(work.onDisk.c_str(), to.c_str()) != 0) {
      const int error = errno;
      if (namedNow) {
        // The name made just now goes again (if it is still this file's):
        // the file is unnamed as before.
        struct stat named;
        if (::lstat(work.onDisk.c_str(), &named) == 0 && named.st_dev == work.dev &&
            named.st_ino == work.ino) {
          ::unlink(work.onDisk.c_str());
        }
        work.onDisk.clear();
      }
      ThrowErrno(from, error);
    }
    work.placed = true;
    work.onDisk = to;
    lock.unlock();
    static_cast<void>(::fremovexattr(fd, kWorkMark));
    SyncParentFolder(to);
  }

  void SetPermissions(const std::string& path, const std::string& like) override {
    mode_t mode = NewFileMode();
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = 0;
    if (!like.empty()) {
      struct stat info;
      if (::stat(like.c_str(), &info) != 0) ThrowErrno(like);
      mode = info.st_mode;
      uid = info.st_uid;
      gid = info.st_gid;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& [fd, work] : work_) {
        if (work.name == path && !work.placed) return SetOwnerAndModeOf(fd, path, mode, uid, gid);
      }
    }
    SetOwnerAndMode(path, mode, uid, gid);
  }

  void HardLink(const std::string& existing, const std::string& newPath) override {
    if (!IsWorkFileName(BaseName(newPath))) {
      if (::link(existing.c_str(), newPath.c_str()) != 0) ThrowErrno(newPath);
      return;
    }
    // A work file's link of a (held) file: marked first, so that a run
    // killed before it renames or removes the link leaves nothing the
    // next run would not remove; and the link is of the very file marked.
    const int fd = ::open(existing.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowErrno(newPath);
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      error = EACCES;
    } else {
      const std::string base = BaseName(newPath);
      OwnChange(info, [&] {
        static_cast<void>(::fsetxattr(fd, kWorkMark, base.data(), base.size(), 0));
        error = LinkOpenFile(fd, newPath);
        if (error != 0) static_cast<void>(::fremovexattr(fd, kWorkMark));
      });
    }
    ::close(fd);
    if (error != 0) ThrowErrno(newPath, error);
    const std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t serial = 0;
    for (const auto& [heldFd, held] : held_) {
      if (SameFile(held.baseline, info)) serial = held.serial;
    }
    links_[newPath] = serial;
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
    // checking the same file between this check and the rename; what
    // another program wrote into it since it was opened shows in its times.
    try {
      struct stat opened, named;
      if (::fstat(Fd(held), &opened) != 0) ThrowErrno(heldName);
      if (::stat(to.c_str(), &named) != 0) ThrowErrno(to);  // gone: not found
      if (!SameFile(opened, named)) throw FileError(FileError::lockViolation, 0, to);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto baseline = held_.find(Fd(held));
        if (baseline != held_.end() && !SameVersion(baseline->second.baseline, opened)) {
          throw FileError(FileError::lockViolation, 0, to);
        }
      }
      SetPermissions(from, to);
      Rename(from, to);
    } catch (const FileError&) {
      Forget(Fd(held));
      ::close(Fd(held));
      throw;
    }
    Forget(Fd(held));
    ::close(Fd(held));
  }

 private:
  // A work file this process made, by its descriptor while open.
  struct WorkFile {
    std::string name;    // the name CreateTemp gave
    std::string onDisk;  // the name it has in the folder now; "" while unnamed
    dev_t dev;
    ino_t ino;
    bool placed = false;  // renamed into its place: no longer a work file
  };
  // A file opened for reading and writing, as it was when opened (changes
  // this process makes itself, such as a link, are taken in).
  struct HeldFile {
    struct stat baseline;
    std::uint64_t serial;
  };

  static std::string IdentityOf(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }

  // The open or closed (not yet removed) work file named `name`, or null.
  // REQUIRES: mutex_ held.
  WorkFile* WorkNamed(const std::string& name) {
    for (auto& [fd, work] : work_) {
      if (work.name == name) return &work;
    }
    const auto closed = closed_.find(name);
    return closed == closed_.end() ? nullptr : &closed->second;
  }

  // Lets go of what is kept about the descriptor `fd`, which is closing.
  void Forget(int fd) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto work = work_.find(fd);
    if (work != work_.end()) {
      // Kept until Remove, which then knows what, if anything, is its to remove.
      if (!work->second.placed) closed_[work->second.name] = work->second;
      work_.erase(work);
    }
    const auto held = held_.find(fd);
    if (held != held_.end()) {
      // The links made of it are no longer a live run's.
      for (auto link = links_.begin(); link != links_.end();) {
        link = link->second == held->second.serial ? links_.erase(link) : std::next(link);
      }
      held_.erase(held);
    }
  }

  void ForgetLink(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    links_.erase(path);
  }

  // Runs `change`, a change this process makes to the file `info` names,
  // and takes it into the look of every held descriptor of that file that
  // nobody else had changed before.
  template <class Change>
  void OwnChange(const struct stat& info, Change&& change) {
    std::vector<int> unchanged;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& [fd, held] : held_) {
        struct stat now;
        if (SameFile(held.baseline, info) && ::fstat(fd, &now) == 0 &&
            SameVersion(held.baseline, now)) {
          unchanged.push_back(fd);
        }
      }
    }
    change();
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const int fd : unchanged) {
      const auto held = held_.find(fd);
      if (held != held_.end()) ::fstat(fd, &held->second.baseline);
    }
  }

  // Takes the work mark off the file `path` (not a link) names, if it has one.
  void ClearMark(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    char value[64];
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        ::fgetxattr(fd, kWorkMark, value, sizeof value) >= 0) {
      OwnChange(info, [&] { static_cast<void>(::fremovexattr(fd, kWorkMark)); });
    }
    ::close(fd);
  }

  // Removes the work files in `prefix`'s folder that killed runs left: a
  // file named as a work file, that carries the mark naming it, is neither
  // read-only nor (but for a link) a second name of another file, and that
  // nobody holds. A run holds its work file (and the firmware that its
  // ".tmp.link" names) locked for as long as it lives; a link of a file
  // this process holds, which none of its live runs made, is a dead run's
  // too. Best effort: whatever cannot be looked at is left alone.
  void RemoveOrphans(const std::string& prefix) {
    DIR* dir = ::opendir(prefix.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (!IsWorkFileName(name)) continue;
      const std::string path = prefix + name;
      const bool link = IsLinkName(name);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (links_.count(path) != 0) continue;
        const bool live = std::any_of(work_.begin(), work_.end(),
                                      [&](const auto& w) { return w.second.onDisk == path; });
        if (live) continue;
      }
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened, named;
      bool dead = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                  (opened.st_mode & 0222) != 0 && (link || opened.st_nlink == 1) &&
                  HasWorkMark(fd, name);
      if (dead && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::lock_guard<std::mutex> lock(mutex_);
        dead = link && errno == EWOULDBLOCK &&
               std::any_of(held_.begin(), held_.end(),
                           [&](const auto& h) { return SameFile(h.second.baseline, opened); });
      }
      // Checked again under the lock: the name must still be this file.
      if (dead && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
        // A link's file lives on: its mark and its link count change.
        OwnChange(opened, [&] {
          if (link) static_cast<void>(::fremovexattr(fd, kWorkMark));
          ::unlink(path.c_str());
        });
      }
      ::close(fd);
    }
    ::closedir(dir);
  }

  std::mutex mutex_;
  std::map<int, WorkFile> work_;                // open work files
  std::map<std::string, WorkFile> closed_;      // closed, not yet removed, by name
  std::map<int, HeldFile> held_;                // files open for reading and writing
  std::map<std::string, std::uint64_t> links_;  // live work links: path -> held serial (0: none)
  std::uint64_t serial_ = 0;
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace emblemix
