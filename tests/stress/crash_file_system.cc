// CrashFileSystem: count, crash, and watch for moves of unflushed data.
#include "tests/stress/crash_file_system.h"

namespace emblemix::stress {

void CrashFileSystem::Before(const Operation& op) {
  ++count_;
  if (op.op == Op::Close) {
    // A close may run where nothing may be raised (File::Abort, destructors),
    // and the disk holds the same before and after it: a crash due here
    // comes at the next operation instead.
    if (count_ == crashAt_) ++crashAt_;
    return;
  }
  if (count_ == crashAt_) throw Crash{count_};
  if (op.op == Op::Write) unflushed_.insert(op.path);
}

void CrashFileSystem::After(const Operation& op) {
  switch (op.op) {
    case Op::Flush:
      unflushed_.erase(op.path);
      break;
    case Op::Rename:
    case Op::Replace:
      if (unflushed_.erase(op.path) != 0)
        unflushedMoves_.push_back(std::string(NameOf(op.op)) + " " + op.path + " " + op.other);
      break;
    case Op::HardLink:
      if (unflushed_.count(op.path) != 0) {
        unflushedMoves_.push_back("HardLink " + op.path + " " + op.other);
        unflushed_.insert(op.other);
      }
      break;
    default:
      break;
  }
}

}  // namespace emblemix::stress
