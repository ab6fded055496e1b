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
#include "tests/support/forwarding_file_system.h"

namespace emblemix::stress {

// The process ends here.
struct Crash {
  int at;  // the operation that did not run (from 1)
};

class CrashFileSystem final : public testing::ForwardingFileSystem {
 public:
  explicit CrashFileSystem(FileSystem& inner = NativeFileSystem()) : ForwardingFileSystem(inner) {}

  // The k-th operation (from 1) raises Crash instead of running; 0: none.
  // A Close due to crash runs, and the next operation crashes instead.
  void CrashAt(int k) { crashAt_ = k; }
  int count() const { return count_; }
  // "Rename <from> <to>" for each file moved (or linked) into place with
  // unflushed data.
  const std::vector<std::string>& unflushedMoves() const { return unflushedMoves_; }

 private:
  // Counts the operation and crashes when it is due.
  void Before(const Operation& op) override;
  // Follows which files hold unflushed data, and where they move.
  void After(const Operation& op) override;

  int count_ = 0;
  int crashAt_ = 0;
  std::set<std::string> unflushed_;  // files written to since their last flush
  std::vector<std::string> unflushedMoves_;
};

}  // namespace emblemix::stress
