/*
 * Turns each watched operation into a line of text, then counts it, logs it and, when a failure is
 * planned for it, throws before the inner file system is reached. The names that After collects
 * from CreateTemp let later entries say "tmp" in place of a name that changes from run to run.
 * Write also follows how far the first temporary file has been written, to find the byte to
 * corrupt.
 */
#include "tests/support/fault_file_system.h"

#include <filesystem>

namespace emblemix::testing {

std::string FaultFileSystem::Base(const std::string& path) const {
  for (const std::string& temp : tempNames_) {
    if (path.compare(0, temp.size(), temp) == 0) return "tmp" + path.substr(temp.size());
  }
  return std::filesystem::path(path).filename().string();
}

std::vector<std::string> FaultFileSystem::CollapsedLog() const {
  std::vector<std::string> out;
  for (const auto& entry : log_) {
    if (out.empty() || out.back() != entry) out.push_back(entry);
  }
  return out;
}

std::string FaultFileSystem::Entry(const Operation& op) const {
  std::string entry = NameOf(op.op);
  if (op.op == Op::Open) entry.append(" ").append(NameOf(op.mode));
  if (op.op != Op::CreateTemp) entry.append(" ").append(Base(op.path));
  if (!op.other.empty()) entry.append(" ").append(Base(op.other));
  return entry;
}

void FaultFileSystem::Before(const Operation& op) {
  const std::string entry = Entry(op);
  // The name a failure names: a new link's own, as the native layer does.
  const std::string& name = op.op == Op::HardLink ? op.other : op.path;
  // The hook runs before the counting, so count() and log() do not yet include this operation when
  // it looks at them.
  if (hook_) hook_(entry);
  ++count_;
  log_.push_back(entry);
  if (count_ == failAt_) throw FileError(cause_, 0, name);
  for (auto plan = failOn_.begin(); plan != failOn_.end(); ++plan) {
    // Plans are tried in the order made, and the first one due ends the search. Two plans for the
    // same entry, both with occurrence 1, therefore fail its first and its second occurrence.
    if (plan->entry == entry && --plan->occurrence == 0) {
      // Copied out because erasing the plan ends its life before the throw.
      const FileError::Cause cause = plan->cause;
      failOn_.erase(plan);
      throw FileError(cause, 0, name);
    }
  }
}

void FaultFileSystem::After(const Operation& op) {
  if (op.op != Op::CreateTemp) return;
  if (tempNames_.empty()) {
    tempName_ = op.other;
    tempWritten_ = 0;
  }
  tempNames_.push_back(op.other);
}

std::size_t FaultFileSystem::Write(FileHandle h, const void* data, std::size_t size,
                                   const std::string& name) {
  // Writes that do not cover the chosen byte pass unchanged.
  if (name != tempName_ || corruptAt_ < tempWritten_ || corruptAt_ >= tempWritten_ + size) {
    const std::size_t put = ForwardingFileSystem::Write(h, data, size, name);
    if (name == tempName_) tempWritten_ += put;
    return put;
  }
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                  static_cast<const std::uint8_t*>(data) + size);
  // With corruptAt_ 100 and 64 bytes already written, this flips bytes[36]. The caller's buffer
  // stays intact because the flip is made in a copy.
  bytes[corruptAt_ - tempWritten_] ^= 1;
  const std::size_t put = ForwardingFileSystem::Write(h, bytes.data(), size, name);
  // Only the bytes really taken count: if a short write ends before the chosen byte, the next
  // write flips it again.
  tempWritten_ += put;
  return put;
}

}  // namespace emblemix::testing
