// A FileSystem held wholly in memory, so that fuzzers and tests can run the
// engine's file work (InsertLogo's temporary file, its Replace and Rename)
// thousands of times a second without touching the disk, and can make
// conditions the disk cannot easily show: a read-only file or folder, a full
// disk, a file held by another program.
//
// It follows the POSIX backend: absolute paths with '/', folders, symbolic
// links at the last component, hard links, exclusive opens (ReadShared opens
// share with each other only), an open file that outlives its name, mode
// bits of which the owner's read and write bits decide what may be opened
// (as for a user that is not root), and the same FileError causes for the
// same failures. Replace refuses a held file whose bytes changed since it
// was opened, as the POSIX backend does one whose times changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/file.h"

namespace emblemix::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // `cwd` is the current folder that relative paths resolve against; it and
  // its parents exist from the start. `newFileMode` is the mode a created
  // or renamed file gets (0666 under the umask).
  explicit MemoryFileSystem(std::string cwd = "/work", std::uint32_t newFileMode = 0644);
  ~MemoryFileSystem() override;

  // Creates or replaces the file at `path` (resolved), and its folders.
  void SetFile(const std::string& path, std::span<const std::uint8_t> bytes,
               std::uint32_t mode = 0644);
  // Creates the folder `path` and its parents; `writable` false forbids
  // creating, removing and renaming entries in it.
  void MakeFolder(const std::string& path, bool writable = true);
  // Makes `path` a symbolic link to `target` (absolute, or relative to the
  // link's folder).
  void SetLink(const std::string& path, const std::string& target);
  void SetMode(const std::string& path, std::uint32_t mode);
  // A file system without hard links (another disk, FAT) refuses HardLink.
  void SetHardLinks(bool allowed) { hardLinks_ = allowed; }
  // Limits the bytes all files together may hold (a disk that fills up).
  void SetCapacity(std::uint64_t bytes) { capacity_ = bytes; }
  // Makes every Read and Write move at most `bytes` bytes (at least 1), as
  // a system call may.
  void SetChunkLimit(std::uint64_t bytes) { chunk_ = bytes == 0 ? 1 : bytes; }
  // Takes a lock on `path` as another program would: exclusive, or shared
  // with other readers. Opens that conflict fail with sharingViolation.
  void HoldByOtherProgram(const std::string& path, bool shared);

  // The bytes of the file `path` names (links followed), or none.
  std::optional<Bytes> FileBytes(const std::string& path) const;
  std::optional<std::uint32_t> Mode(const std::string& path) const;
  // The bytes of the file `path` names, to change in place; null when none.
  Bytes* Contents(const std::string& path);
  bool IsLink(const std::string& path) const;
  // Every file and link, by its normalised path, in order.
  std::vector<std::string> Entries() const;
  // How many handles are open now.
  std::size_t OpenHandles() const { return handles_.size(); }

  std::string ResolvePath(const std::string& path) override;
  std::string FinalPath(const std::string& name) override;
  FileHandle Open(const std::string& name, OpenMode mode) override;
  FileHandle CreateTemp(const std::string& folder, std::string& name) override;
  std::uint64_t Length(FileHandle h, const std::string& name) override;
  std::size_t Read(FileHandle h, void* data, std::size_t size, const std::string& name) override;
  std::size_t Write(FileHandle h, const void* data, std::size_t size,
                    const std::string& name) override;
  void Flush(FileHandle h, const std::string& name) override;
  void Rewind(FileHandle h, const std::string& name) override;
  void Close(FileHandle h, const std::string& name) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  // A file's identity is its node's address: the same while it lives.
  std::string Identity(FileHandle h, const std::string& name) override;
  PathFacts Inspect(const std::string& name) override;
  void Replace(const std::string& from, const std::string& to, FileHandle held,
               const std::string& heldName) override;
  void SetPermissions(const std::string& path, const std::string& like) override;
  void HardLink(const std::string& existing, const std::string& newPath) override;

 private:
  // A file's bytes live in buffers that are handed back to a pool when the
  // file goes, so that a fuzzer making a 1 MB firmware thousands of times a
  // second does not map fresh memory each time.
  struct Node {
    Node();
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Bytes bytes;
    std::uint64_t id;  // never reused, as a device and inode pair is not while the file lives
    std::uint32_t mode = 0644;
    int sharedLocks = 0;
    bool exclusiveLock = false;
  };
  struct Entry {
    std::shared_ptr<Node> file;  // null for a link
    std::string link;            // the target of a link
  };
  struct Handle {
    std::shared_ptr<Node> node;
    std::uint64_t position = 0;
    bool canRead = false;
    bool canWrite = false;
    bool shared = false;
    bool unlocked = false;   // ReadUnlocked: no lock to let go
    std::size_t opened = 0;  // ReadWrite: a digest of the bytes when opened
  };
  static std::size_t DigestOf(const Bytes& bytes);

  // `path` made absolute, with "." and empty components dropped and ".."
  // applied: the key of the entry maps.
  std::string Key(const std::string& path) const;
  static std::string ParentOf(const std::string& key);
  // The key that `key` names once links at the last component are followed;
  // raises badPath (ELOOP) after too many links.
  std::string Follow(std::string key, const std::string& name) const;
  // Raises fileNotFound unless the folder of `key` exists, accessDenied
  // unless it may be changed.
  void RequireWritableFolder(const std::string& key, const std::string& name) const;
  Handle& HandleOf(FileHandle h, const std::string& name);
  std::uint64_t Used() const;
  void MakeFolderKey(const std::string& key, bool writable);

  std::string cwd_;
  std::uint32_t newFileMode_;
  std::map<std::string, Entry> entries_;
  // Work files not yet renamed into place, by the name CreateTemp gave:
  // unnamed, as the POSIX backend makes them, so no folder lists them and
  // they are gone with their handle.
  std::map<std::string, std::shared_ptr<Node>> unnamed_;
  std::set<std::string> gone_;           // those closed unnamed: their Remove does nothing
  std::map<std::string, bool> folders_;  // key -> writable
  std::map<FileHandle, Handle> handles_;
  FileHandle nextHandle_ = 3;
  std::uint32_t nextTemp_ = 0;
  std::uint64_t capacity_ = UINT64_MAX;
  std::uint64_t chunk_ = UINT64_MAX;
  bool hardLinks_ = true;
};

}  // namespace emblemix::testing
