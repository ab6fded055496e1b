// The in-memory FileSystem: the POSIX backend's behaviour, kept in maps.
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

namespace emblemix::testing {

namespace {

constexpr std::uint32_t kOwnerRead = 0400;
constexpr std::uint32_t kOwnerWrite = 0200;
constexpr int kMaxLinks = 40;  // Linux's limit before ELOOP

[[noreturn]] void Fail(FileError::Cause cause, const std::string& name) {
  throw FileError(cause, 0, name);
}

// Spare buffers of files that are gone, for new files to take. Never
// freed, so that no file outlives it. One thread only, as the fuzzers run.
std::vector<std::vector<std::uint8_t>>& SpareBuffers() {
  static auto* spare = new std::vector<std::vector<std::uint8_t>>;
  return *spare;
}

}  // namespace

// Ids count up and are not used again within the process, so Identity can tell a new file from one
// that is gone.
MemoryFileSystem::Node::Node() {
  static std::uint64_t nextId = 1;
  id = nextId++;
  auto& spare = SpareBuffers();
  if (!spare.empty()) {
    bytes = std::move(spare.back());
    spare.pop_back();
    // Empties the buffer but keeps its capacity, so filling it again with a file of like size
    // needs no allocation.
    bytes.clear();
  }
}

MemoryFileSystem::Node::~Node() {
  auto& spare = SpareBuffers();
  // Keeps at most 8 buffers, and only those of 65536 bytes or more: the buffer of a firmware is
  // worth keeping, a small one is not.
  if (bytes.capacity() >= 64 * 1024 && spare.size() < 8) spare.push_back(std::move(bytes));
}

MemoryFileSystem::MemoryFileSystem(std::string cwd, std::uint32_t newFileMode)
    : cwd_(std::move(cwd)), newFileMode_(newFileMode) {
  // The folder is brought to key form first, since the entry in folders_ and every relative path
  // are built on it.
  cwd_ = Key(cwd_);
  MakeFolderKey(cwd_, true);
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Gives each path one absolute spelling to look up in the maps. With the current folder "/work",
// "../a//./b" becomes "/a/b"; a ".." at the root stays at the root. It works on the text alone and
// follows no links.
std::string MemoryFileSystem::Key(const std::string& path) const {
  const std::string full = !path.empty() && path.front() == '/' ? path : cwd_ + "/" + path;
  std::vector<std::string> parts;
  std::size_t at = 0;
  // A path that ends in a slash gives one last empty part, which is dropped. "fw.dat/" and
  // "fw.dat" thus share a key, and callers that must tell them apart look at the name again.
  while (at <= full.size()) {
    std::size_t slash = full.find('/', at);
    if (slash == std::string::npos) slash = full.size();
    const std::string part = full.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string key;
  for (const auto& part : parts) key += "/" + part;
  return key.empty() ? "/" : key;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", which lets loops that climb the tree end at
// the root.
std::string MemoryFileSystem::ParentOf(const std::string& key) {
  const std::size_t slash = key.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : key.substr(0, slash);
}

void MemoryFileSystem::MakeFolderKey(const std::string& key, bool writable) {
  // Climbs only to the nearest folder that exists: missing ones are made writable, and those
  // already there keep their setting.
  for (std::string parent = ParentOf(key); !folders_.count(parent); parent = ParentOf(parent)) {
    folders_[parent] = true;
  }
  folders_[key] = writable;
}

void MemoryFileSystem::MakeFolder(const std::string& path, bool writable) {
  MakeFolderKey(Key(path), writable);
}

// Test setup, so neither the folder's write permission nor the capacity is checked. The path gets
// a new node: open handles and other hard links keep the old content.
void MemoryFileSystem::SetFile(const std::string& path, std::span<const std::uint8_t> bytes,
                               std::uint32_t mode) {
  const std::string key = Key(path);
  if (!folders_.count(ParentOf(key))) MakeFolderKey(ParentOf(key), true);
  auto node = std::make_shared<Node>();
  node->bytes.assign(bytes.begin(), bytes.end());
  node->mode = mode;
  entries_[key] = Entry{std::move(node), {}};
}

void MemoryFileSystem::SetLink(const std::string& path, const std::string& target) {
  const std::string key = Key(path);
  if (!folders_.count(ParentOf(key))) MakeFolderKey(ParentOf(key), true);
  // An entry without a file is a symbolic link. The target is stored as given and need not exist.
  entries_[key] = Entry{nullptr, target};
}

void MemoryFileSystem::SetMode(const std::string& path, std::uint32_t mode) {
  const auto entry = entries_.find(Follow(Key(path), path));
  if (entry == entries_.end() || !entry->second.file) Fail(FileError::fileNotFound, path);
  entry->second.file->mode = mode;
}

// Sets the lock without making a handle, so no later Close belongs to it.
void MemoryFileSystem::HoldByOtherProgram(const std::string& path, bool shared) {
  const auto entry = entries_.find(Follow(Key(path), path));
  if (entry == entries_.end() || !entry->second.file) Fail(FileError::fileNotFound, path);
  if (shared) {
    ++entry->second.file->sharedLocks;
  } else {
    entry->second.file->exclusiveLock = true;
  }
}

// Returns a copy, whatever the file's mode and locks. A missing file and a link to nothing both
// give nullopt, while too long a chain of links throws.
std::optional<MemoryFileSystem::Bytes> MemoryFileSystem::FileBytes(const std::string& path) const {
  const auto entry = entries_.find(Follow(Key(path), path));
  if (entry == entries_.end() || !entry->second.file) return std::nullopt;
  return entry->second.file->bytes;
}

std::optional<std::uint32_t> MemoryFileSystem::Mode(const std::string& path) const {
  const auto entry = entries_.find(Follow(Key(path), path));
  if (entry == entries_.end() || !entry->second.file) return std::nullopt;
  return entry->second.file->mode;
}

MemoryFileSystem::Bytes* MemoryFileSystem::Contents(const std::string& path) {
  const auto entry = entries_.find(Follow(Key(path), path));
  if (entry == entries_.end() || !entry->second.file) return nullptr;
  // Points into the node itself: a change made through it shows in every hard link and open
  // handle, and the pointer dies with the node.
  return &entry->second.file->bytes;
}

bool MemoryFileSystem::IsLink(const std::string& path) const {
  const auto entry = entries_.find(Key(path));
  return entry != entries_.end() && !entry->second.file;
}

std::vector<std::string> MemoryFileSystem::Entries() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

// Follows links at the last part of the path only. A key that names nothing is returned as it is,
// so callers must look it up again; a key found there is a real file, never a link.
std::string MemoryFileSystem::Follow(std::string key, const std::string& name) const {
  for (int hop = 0;; ++hop) {
    const auto entry = entries_.find(key);
    if (entry == entries_.end() || entry->second.file) return key;
    // 40 links are followed; a 41st fails, which also ends a loop of links.
    if (hop == kMaxLinks) Fail(FileError::badPath, name);
    const std::string& target = entry->second.link;
    // A relative target starts from the link's own folder: "../b" in the link "/a/l" leads to
    // "/b".
    key = Key(!target.empty() && target.front() == '/' ? target : ParentOf(key) + "/" + target);
  }
}

// Adding, removing and renaming depend on the folder's permission, not the file's, so a read-only
// file can still be removed or replaced.
void MemoryFileSystem::RequireWritableFolder(const std::string& key,
                                             const std::string& name) const {
  const auto folder = folders_.find(ParentOf(key));
  if (folder == folders_.end()) Fail(FileError::fileNotFound, name);
  if (!folder->second) Fail(FileError::accessDenied, name);
}

MemoryFileSystem::Handle& MemoryFileSystem::HandleOf(FileHandle h, const std::string& name) {
  const auto handle = handles_.find(h);
  if (handle == handles_.end()) Fail(FileError::invalidFile, name);
  return handle->second;
}

std::uint64_t MemoryFileSystem::Used() const {
  // A set, because a file with several names or handles takes its space once. A removed file still
  // counts while a handle holds it, and the null node of a link adds nothing.
  std::set<const Node*> nodes;
  for (const auto& [key, entry] : entries_) nodes.insert(entry.file.get());
  for (const auto& [h, handle] : handles_) nodes.insert(handle.node.get());
  std::uint64_t used = 0;
  for (const Node* node : nodes) used += node ? node->bytes.size() : 0;
  return used;
}

// Only puts the current folder in front; "." and ".." stay in the result.
std::string MemoryFileSystem::ResolvePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return cwd_ + (cwd_ == "/" ? "" : "/") + path;
}

std::string MemoryFileSystem::FinalPath(const std::string& name) {
  std::string key;
  try {
    // When the links cannot be followed, the name comes back unchanged rather than as an error.
    key = Follow(Key(name), name);
  } catch (const FileError&) {
    return name;
  }
  // A file named as a folder ("fw.dat/") names nothing (ENOTDIR).
  if (name.size() > 1 && name.back() == '/' && entries_.count(key)) return name;
  return entries_.count(key) || folders_.count(key) ? key : name;
}

FileHandle MemoryFileSystem::Open(const std::string& name, OpenMode mode) {
  const std::string key = Follow(Key(name), name);
  const bool reading = mode != OpenMode::WriteExisting;
  const bool writing = mode == OpenMode::WriteExisting || mode == OpenMode::ReadWrite;
  if (folders_.count(key)) Fail(FileError::accessDenied, name);  // EISDIR
  auto entry = entries_.find(key);
  if (entry == entries_.end()) {
    Fail(FileError::fileNotFound, name);
  } else if (name.size() > 1 && name.back() == '/') {
    Fail(FileError::fileNotFound, name);  // ENOTDIR: a file named as a folder
  } else if ((reading && (entry->second.file->mode & kOwnerRead) == 0) ||
             (writing && (entry->second.file->mode & kOwnerWrite) == 0)) {
    Fail(FileError::accessDenied, name);
  }
  Node& node = *entry->second.file;
  const bool shared = mode == OpenMode::ReadShared;
  const bool unlocked = mode == OpenMode::ReadUnlocked;
  if (!unlocked && (node.exclusiveLock || (!shared && node.sharedLocks > 0))) {
    Fail(FileError::sharingViolation, name);
  }
  if (shared) {
    ++node.sharedLocks;
  } else if (!unlocked) {
    node.exclusiveLock = true;
  }
  const FileHandle h = nextHandle_++;
  handles_[h] = Handle{entry->second.file,
                       0,
                       reading,
                       writing,
                       shared,
                       unlocked,
                       mode == OpenMode::ReadWrite ? DigestOf(node.bytes) : 0};
  return h;
}

FileHandle MemoryFileSystem::CreateTemp(const std::string& folder, std::string& name) {
  const std::string prefix = folder + (folder.empty() || folder.back() != '/' ? "/" : "");
  for (;;) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "~emblemix-%08x.tmp", nextTemp_++);
    name = prefix + unique;
    const std::string key = Key(name);
    RequireWritableFolder(key, name);
    if (entries_.count(key) || unnamed_.count(key)) continue;
    gone_.erase(key);
    auto node = std::make_shared<Node>();
    node->mode = 0600;
    node->exclusiveLock = true;
    unnamed_[key] = node;
    const FileHandle h = nextHandle_++;
    handles_[h] = Handle{std::move(node), 0, true, true, false, false};
    return h;
  }
}

std::size_t MemoryFileSystem::DigestOf(const Bytes& bytes) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::uint64_t MemoryFileSystem::Length(FileHandle h, const std::string& name) {
  return HandleOf(h, name).node->bytes.size();
}

std::size_t MemoryFileSystem::Read(FileHandle h, void* data, std::size_t size,
                                   const std::string& name) {
  Handle& handle = HandleOf(h, name);
  if (!handle.canRead) Fail(FileError::invalidFile, name);  // EBADF
  const Bytes& bytes = handle.node->bytes;
  // Marks the end of the file, and also keeps the subtraction below from wrapping when the file
  // has shrunk behind the handle.
  if (handle.position >= bytes.size()) return 0;
  // chunk_ can make a read shorter than asked, so only a result of 0 means the end.
  const std::size_t got = static_cast<std::size_t>(
      std::min<std::uint64_t>({size, chunk_, bytes.size() - handle.position}));
  std::memcpy(data, bytes.data() + handle.position, got);
  handle.position += got;
  return got;
}

std::size_t MemoryFileSystem::Write(FileHandle h, const void* data, std::size_t size,
                                    const std::string& name) {
  Handle& handle = HandleOf(h, name);
  if (!handle.canWrite) Fail(FileError::invalidFile, name);  // EBADF
  if (size == 0) return 0;
  Bytes& bytes = handle.node->bytes;
  const std::uint64_t used = Used();
  // SetFile may have filled more than the capacity, and the unsigned difference would then wrap.
  const std::uint64_t free = capacity_ > used ? capacity_ - used : 0;
  // Bytes up to `room` may be written: the file's own bytes plus the free space.
  const std::uint64_t room = bytes.size() + free;
  if (handle.position >= room) Fail(FileError::diskFull, name);  // ENOSPC
  // With capacity 1000, 900 in use and a file of 300, room is 400: writing 100 bytes at position
  // 350 stores 50, and the next write fails with diskFull. Overwriting a file's own bytes needs no
  // free space.
  const std::size_t put =
      static_cast<std::size_t>(std::min<std::uint64_t>({size, chunk_, room - handle.position}));
  const auto at = static_cast<std::size_t>(handle.position);
  // Grows only; overwriting the start leaves the rest of the file in place.
  if (bytes.size() < at + put) bytes.resize(at + put);
  std::memcpy(bytes.data() + at, data, put);
  handle.position += put;
  return put;
}

// Nothing is buffered, so the one effect is the error for a handle that is not open.
void MemoryFileSystem::Flush(FileHandle h, const std::string& name) { HandleOf(h, name); }

void MemoryFileSystem::Rewind(FileHandle h, const std::string& name) {
  HandleOf(h, name).position = 0;
}

void MemoryFileSystem::Close(FileHandle h, const std::string& name) {
  Handle& handle = HandleOf(h, name);
  if (handle.shared) {
    --handle.node->sharedLocks;
  } else if (!handle.unlocked) {
    handle.node->exclusiveLock = false;
  }
  // An unnamed work file is gone with its handle.
  for (auto unnamed = unnamed_.begin(); unnamed != unnamed_.end(); ++unnamed) {
    if (unnamed->second == handle.node) {
      gone_.insert(unnamed->first);
      unnamed_.erase(unnamed);
      break;
    }
  }
  handles_.erase(h);
}

void MemoryFileSystem::Remove(const std::string& path) {
  const std::string key = Key(path);
  if (unnamed_.erase(key) != 0 || gone_.erase(key) != 0) return;  // nothing of it is there
  if (folders_.count(key)) Fail(FileError::accessDenied, path);   // EISDIR
  if (!entries_.count(key)) Fail(FileError::fileNotFound, path);
  RequireWritableFolder(key, path);
  entries_.erase(key);
}

void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string fromKey = Key(from), toKey = Key(to);
  const auto unnamed = unnamed_.find(fromKey);
  if (unnamed != unnamed_.end()) {
    // Named at last, in its place.
    RequireWritableFolder(toKey, from);
    if (folders_.count(toKey)) Fail(FileError::accessDenied, from);  // EISDIR
    entries_[toKey] = Entry{unnamed->second, {}};
    unnamed_.erase(unnamed);
    return;
  }
  const auto entry = entries_.find(fromKey);
  if (entry == entries_.end()) Fail(FileError::fileNotFound, from);
  RequireWritableFolder(fromKey, from);
  RequireWritableFolder(toKey, from);
  if (folders_.count(toKey)) Fail(FileError::accessDenied, from);  // EISDIR
  if (fromKey == toKey) return;
  entries_[toKey] = std::move(entry->second);
  entries_.erase(fromKey);
}

void MemoryFileSystem::SetPermissions(const std::string& path, const std::string& like) {
  std::uint32_t mode = newFileMode_;
  if (!like.empty()) {
    const std::optional<std::uint32_t> likeMode = Mode(like);
    if (!likeMode) Fail(FileError::fileNotFound, like);
    mode = *likeMode;
  }
  const auto unnamed = unnamed_.find(Key(path));
  if (unnamed != unnamed_.end()) {
    unnamed->second->mode = mode;
    return;
  }
  // The POSIX backend opens `path` with O_NOFOLLOW.
  const auto entry = entries_.find(Key(path));
  if (entry == entries_.end()) Fail(FileError::fileNotFound, path);
  if (!entry->second.file) Fail(FileError::badPath, path);  // ELOOP
  entry->second.file->mode = mode;
}

void MemoryFileSystem::HardLink(const std::string& existing, const std::string& newPath) {
  if (!hardLinks_) Fail(FileError::generic, newPath);  // EXDEV, EPERM
  // link(2) does not follow a symbolic link at `existing`.
  const auto entry = entries_.find(Key(existing));
  if (entry == entries_.end()) Fail(FileError::fileNotFound, newPath);
  const std::string key = Key(newPath);
  RequireWritableFolder(key, newPath);
  if (entries_.count(key) || folders_.count(key)) Fail(FileError::generic, newPath);  // EEXIST
  // Copies the entry, not the file: both names then share one node with its bytes, mode and locks.
  // For a symbolic link the copy is another link with the same target.
  entries_[key] = entry->second;
}

std::string MemoryFileSystem::Identity(FileHandle h, const std::string& name) {
  // Not the node's address: a new file may take the memory of one gone.
  return std::to_string(HandleOf(h, name).node->id);
}

PathFacts MemoryFileSystem::Inspect(const std::string& name) {
  PathFacts facts;
  std::string key;
  try {
    key = Follow(Key(name), name);
  } catch (const FileError&) {
    // A chain of links that cannot be followed is reported as not existing, so this raises no
    // FileError.
    return facts;
  }
  if (folders_.count(key)) {
    facts.exists = true;
    return facts;
  }
  const auto entry = entries_.find(key);
  if (entry == entries_.end() || !entry->second.file) return facts;
  facts.exists = facts.regular = true;
  // Read-only means that nobody may write, whereas Open asks for the owner's bit: mode 0420 is not
  // read-only here, yet opening it for writing is refused.
  facts.readOnly = (entry->second.file->mode & 0222) == 0;
  facts.identity = std::to_string(entry->second.file->id);
  return facts;
}

void MemoryFileSystem::Replace(const std::string& from, const std::string& to, FileHandle held,
                               const std::string& heldName) {
  // Held by the caller, as the POSIX backend's caller holds it, until the
  // rename is done.
  try {
    const Handle& handle = HandleOf(held, heldName);
    const std::shared_ptr<Node> node = handle.node;
    const PathFacts named = Inspect(to);
    if (!named.exists) Fail(FileError::fileNotFound, to);
    if (named.identity != std::to_string(node->id)) Fail(FileError::lockViolation, to);
    // Written into by another program since it was opened.
    if (DigestOf(node->bytes) != handle.opened) Fail(FileError::lockViolation, to);
    SetPermissions(from, to);
    Rename(from, to);
  } catch (const FileError&) {
    Close(held, heldName);
    throw;
  }
  Close(held, heldName);
}

}  // namespace emblemix::testing
