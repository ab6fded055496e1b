// A FileSystem that forwards to the native one, logs every operation, and
// can make any single operation fail: the k-th one, or the first one whose
// log entry matches a text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/file.h"
#include "tests/support/forwarding_file_system.h"

namespace emblemix::testing {

class FaultFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultFileSystem(FileSystem& inner = NativeFileSystem()) : ForwardingFileSystem(inner) {}

  // The k-th operation (counted from 1) raises FileError(cause) instead of
  // running.
  void FailAt(int k, FileError::Cause cause = FileError::hardIO) {
    failAt_ = k;
    cause_ = cause;
  }
  // The occurrence-th operation (counted from 1) whose log entry equals
  // `entry` raises FileError(cause) instead of running; several such plans
  // may be made.
  void FailOn(std::string entry, FileError::Cause cause, int occurrence = 1) {
    failOn_.push_back({std::move(entry), cause, occurrence});
  }
  // Runs before each operation with its log entry.
  void BeforeEach(std::function<void(const std::string& entry)> hook) { hook_ = std::move(hook); }

  int count() const { return count_; }
  // Entries such as "Open Read fw.dat", "Read fw.dat", "Replace tmp fw.dat"
  // (file names without their folder; every temporary file is "tmp", and a
  // name made from one keeps its ending: "tmp.link").
  const std::vector<std::string>& log() const { return log_; }
  // The log with runs of the same entry written once.
  std::vector<std::string> CollapsedLog() const;

  // Flips the lowest bit of the byte at `offset` of what is written to the
  // first temporary file (a disk that stores a wrong byte).
  void CorruptTempAt(std::uint64_t offset) { corruptAt_ = offset; }

  std::size_t Write(FileHandle h, const void* data, std::size_t size,
                    const std::string& name) override;

 private:
  // Logs the operation and raises the planned failure when it is due.
  void Before(const Operation& op) override;
  // Notes the temporary files made.
  void After(const Operation& op) override;
  // The name of a file in log entries.
  std::string Base(const std::string& path) const;
  // The operation's log entry.
  std::string Entry(const Operation& op) const;

  int count_ = 0;
  int failAt_ = 0;
  struct Plan {
    std::string entry;
    FileError::Cause cause;
    int occurrence;  // counts down to the one that fails
  };
  std::vector<Plan> failOn_;
  FileError::Cause cause_ = FileError::hardIO;
  std::function<void(const std::string&)> hook_;
  std::vector<std::string> log_;
  std::string tempName_;                // the first temporary file
  std::vector<std::string> tempNames_;  // all of them
  std::uint64_t tempWritten_ = 0;
  std::uint64_t corruptAt_ = UINT64_MAX;
};

}  // namespace emblemix::testing
