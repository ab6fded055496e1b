// A FileSystem that "crashes" the command at a chosen operation: it raises
// Crash, which is no FileError, so none of the engine's clean-up runs and
// the files stay as a killed process would leave them. It also notes every
// file that was moved or linked into place (Rename, Replace, HardLink) while
// data written to it had not been flushed: after a power cut such a file could hold less than
// was written, under its final name.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/file.h"

namespace emblemix::stress {

// The process ends here.
struct Crash {
  int at;  // the operation that did not run (from 1)
};

class CrashFileSystem final : public FileSystem {
 public:
  explicit CrashFileSystem(FileSystem& inner = NativeFileSystem()) : inner_(inner) {}

  // The k-th operation (from 1) raises Crash instead of running; 0: none.
  // A Close due to crash runs, and the next operation crashes instead.
  void CrashAt(int k) { crashAt_ = k; }
  int count() const { return count_; }
  // "Rename <from> <to>" for each file moved (or linked) into place with
  // unflushed data.
  const std::vector<std::string>& unflushedMoves() const { return unflushedMoves_; }

  std::string ResolvePath(const std::string& path) override { return inner_.ResolvePath(path); }
  std::string FinalPath(const std::string& name) override { return inner_.FinalPath(name); }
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
  std::string Identity(FileHandle h, const std::string& name) override {
    return inner_.Identity(h, name);
  }
  void Replace(const std::string& from, const std::string& to,
               const std::string& identity) override;
  void SetPermissions(const std::string& path, const std::string& like) override;
  void HardLink(const std::string& existing, const std::string& newPath) override;

 private:
  void Step();
  void Moved(const char* how, const std::string& from, const std::string& to);

  FileSystem& inner_;
  int count_ = 0;
  int crashAt_ = 0;
  std::set<std::string> unflushed_;  // files written to since their last flush
  std::vector<std::string> unflushedMoves_;
};

}  // namespace emblemix::stress
