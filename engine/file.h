// The engine's file layer: File, an open-or-fail file object, and
// FileSystem, the one door through which the engine reaches the disk.
//
// File is a file object whose operations raise FileError when they fail;
// Open raises too, TryOpen and TryCreateTemp report a failure by their
// result and leave the object unopened. Files are opened for exclusive use, but for
// OpenMode::ReadShared. Only regular files open: a folder, a FIFO or a
// device is refused at once, so that nothing ever blocks.
//
// FileSystem is virtual so that tests can wrap the native one and make any
// single operation fail, or record the order of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/file_error.h"

namespace emblemix {

enum class OpenMode {
  Read,           // read access; the file must exist
  ReadShared,     // read access, others may read it too; the file must exist
  ReadUnlocked,   // read access, no lock at all: a look that never stands in anyone's way
  WriteExisting,  // write access; the file must exist; contents kept
  ReadWrite,      // read and write access; the file must exist; contents kept
};

// What a path names, learnt without opening it for reading or writing (so
// that it works on a file that this or another program holds).
struct PathFacts {
  bool exists = false;    // a link is followed; a dangling one names nothing
  bool regular = false;   // a plain file: not a folder, FIFO, socket or device
  bool readOnly = false;  // nobody may write it (no write bit; the read-only attribute)
  std::string identity;   // as FileSystem::Identity gives it for the open file
};

using FileHandle = std::intptr_t;

// The platform's file operations. Every operation raises FileError naming
// `name` (the resolved path given to it) with the cause that the system's
// error maps to.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The full path the system would open for `path` (relative paths are made
  // absolute against the current folder); "" for an empty path.
  virtual std::string ResolvePath(const std::string& path) = 0;
  // The path of the file that `name` (already resolved) finally names, with
  // every symbolic link followed; `name` itself when it names no file.
  virtual std::string FinalPath(const std::string& name) = 0;
  // Opens the regular file `name` (already resolved); raises FileError on
  // failure.
  virtual FileHandle Open(const std::string& name, OpenMode mode) = 0;
  // Creates a new, empty work file in `folder` for reading and writing,
  // readable by its owner only, and sets `name` to a unique name for it
  // there ("~emblemix-XXXXXXXX.tmp", eight hex digits); never opens an
  // existing file or follows a link. The file is held (locked) for as long
  // as it is open, and goes into place by Rename or Replace while open:
  // where the system allows, it has no name in the folder until then, and
  // is gone once closed, so that a killed run leaves nothing (Linux: an
  // unnamed O_TMPFILE file, linked under `name` just before its rename;
  // Windows: a file deleted on close until just before its move, so that
  // only a kill in that instant leaves it, complete). On POSIX a work file
  // that has a name carries a mark naming it (the extended attribute
  // user.emblemix.work), and CreateTemp first removes what killed runs left
  // in `folder`: a file named as a work file (or ".tmp.link") that carries
  // the mark naming it, is neither read-only nor (but a link) a second name
  // of a file, and that no live run holds; never another file. On Windows
  // nothing is removed. Returns its handle.
  virtual FileHandle CreateTemp(const std::string& folder, std::string& name) = 0;
  virtual std::uint64_t Length(FileHandle h, const std::string& name) = 0;
  // Reads up to size bytes; returns the count, 0 only at the end of the file.
  virtual std::size_t Read(FileHandle h, void* data, std::size_t size, const std::string& name) = 0;
  // Writes up to size bytes; returns the count actually stored.
  virtual std::size_t Write(FileHandle h, const void* data, std::size_t size,
                            const std::string& name) = 0;
  // Forces written data to the disk.
  virtual void Flush(FileHandle h, const std::string& name) = 0;
  // Moves the read and write position back to the start of the file.
  virtual void Rewind(FileHandle h, const std::string& name) = 0;
  virtual void Close(FileHandle h, const std::string& name) = 0;
  // Removes `path`. For a work file's name (CreateTemp) it removes only
  // what that work file put there, if anything: nothing once it is in its
  // place, or when it never had a name; never another file of that name.
  virtual void Remove(const std::string& path) = 0;
  // Renames `from` to `to` in one step, replacing `to` (a link at `to` is
  // replaced, never followed) if it exists, and makes the change durable: a
  // failed sync of the folder raises FileError naming `to` (then `to` may
  // already be the new file). A work file is renamed while it is open.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Gives `path` (never a link; a work file while open) the permissions of
  // the file `like` and, where the system allows, its owner and group; with
  // `like` empty, the permissions a new file gets. Does nothing where files
  // carry no such permissions (Windows: a new file inherits its folder's).
  virtual void SetPermissions(const std::string& path, const std::string& like) = 0;
  // Makes `newPath` a second name (hard link) of the existing file
  // `existing`; raises FileError where the file system does not allow it or
  // `newPath` exists. A work file's name with ".link" is made so that a run
  // killed before it renames or removes the link leaves nothing the next
  // run would not remove (POSIX: the file carries the mark naming the link
  // until then; Windows: the link is deleted on close until its rename).
  virtual void HardLink(const std::string& existing, const std::string& newPath) = 0;
  // What tells this open file apart from every other file on the system
  // (device and inode, volume and file index), whatever its name now. Two
  // identities may be compared only while the file stays open: once it is
  // gone, its inode may serve a new file.
  virtual std::string Identity(FileHandle h, const std::string& name) = 0;
  // What `name` (already resolved) names now; never raises.
  virtual PathFacts Inspect(const std::string& name) = 0;
  // Puts the work file `from` (open) in the place of the existing file `to`
  // in one step and makes the change durable, provided `to` still names
  // the file open as `held` (which the caller holds exclusively from the
  // copy on, so that no other run can replace it meanwhile and its identity
  // cannot pass to another file) and nothing was written into that file
  // since it was opened for reading and writing (its length, contents'
  // time and change time are as then, but for this process's own links):
  // otherwise (another program replaced or rewrote it) it raises
  // FileError(lockViolation) naming `to` and changes nothing. A failed sync
  // of the folder raises FileError naming `to`, which then is the new file.
  // `from` first takes the permissions of `to` and, where the system
  // allows, its owner and group (on Windows its attributes and security).
  // Closes `held` whatever happens (on Windows before the replacement, which
  // the held file would stand in the way of).
  virtual void Replace(const std::string& from, const std::string& to, FileHandle held,
                       const std::string& heldName) = 0;
};

// The file system of the platform the engine was built for.
FileSystem& NativeFileSystem();

// The folder part of a path ('/' or '\\' separated; "." when it has none;
// a root keeps its separator).
std::string FolderOf(const std::string& path);

class File {
 public:
  explicit File(FileSystem& fs = NativeFileSystem());
  ~File();  // closes an open file, ignoring errors
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` (an empty path is "an unnamed file was not found"); a
  // failure raises FileError. A file still open is closed first.
  void Open(const std::string& path, OpenMode mode);
  // The same, but a failure is returned instead of raised (nullopt: open).
  std::optional<FileError> TryOpen(const std::string& path, OpenMode mode);
  // Creates a new temporary file in `folder` (FileSystem::CreateTemp); a
  // failure is returned (nullopt: created and open).
  std::optional<FileError> TryCreateTemp(const std::string& folder);
  bool IsOpen() const noexcept { return open_; }
  // The resolved path of the latest open ("" before any).
  const std::string& name() const noexcept { return name_; }

  std::uint64_t Length();
  // Reads up to data.size() bytes; returns the count, 0 only at the end.
  std::size_t Read(std::span<std::uint8_t> data);
  // Reads until data is full or the file ends; returns the count.
  std::size_t ReadFull(std::span<std::uint8_t> data);
  // Writes all of data; a short write raises FileError (disk full).
  void Write(std::span<const std::uint8_t> data);
  void Flush();
  void Rewind();
  // FileSystem::Identity of the open file.
  std::string Identity();
  // Puts the open work file `from` in the place of `to`, provided `to` still
  // names this open file (FileSystem::Replace); the file is closed after.
  void ReplacePathBy(const std::string& to, const std::string& from);
  // Closes the file; does nothing when it is not open.
  void Close();
  // Closes the file, ignoring errors.
  void Abort() noexcept;

 private:
  // REQUIRES: the file is open (a use of an unopened File is a bug of the
  // caller, reported as an invalid handle).
  void RequireOpen() const;

  FileSystem* fs_;
  FileHandle handle_ = 0;
  bool open_ = false;
  std::string name_;
};

// Writes `bytes` as the whole file `path` in one step: into a temporary file
// in the same folder, flushed, given a new file's permissions and renamed
// over `path`. A failure raises FileError naming `path` (never the work
// file) and leaves `path` as it was.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileSystem& fs = NativeFileSystem());

}  // namespace emblemix
