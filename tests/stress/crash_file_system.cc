// CrashFileSystem: count, crash, and watch for moves of unflushed data.
#include "tests/stress/crash_file_system.h"

namespace emblemix::stress {

void CrashFileSystem::Step() {
  ++count_;
  if (count_ == crashAt_) throw Crash{count_};
}

void CrashFileSystem::Moved(const char* how, const std::string& from, const std::string& to) {
  if (unflushed_.erase(from) != 0)
    unflushedMoves_.push_back(std::string(how) + " " + from + " " + to);
}

FileHandle CrashFileSystem::Open(const std::string& name, OpenMode mode) {
  Step();
  return inner_.Open(name, mode);
}

FileHandle CrashFileSystem::CreateTemp(const std::string& folder, std::string& name) {
  Step();
  return inner_.CreateTemp(folder, name);
}

std::uint64_t CrashFileSystem::Length(FileHandle h, const std::string& name) {
  Step();
  return inner_.Length(h, name);
}

std::size_t CrashFileSystem::Read(FileHandle h, void* data, std::size_t size,
                                  const std::string& name) {
  Step();
  return inner_.Read(h, data, size, name);
}

std::size_t CrashFileSystem::Write(FileHandle h, const void* data, std::size_t size,
                                   const std::string& name) {
  Step();
  unflushed_.insert(name);
  return inner_.Write(h, data, size, name);
}

void CrashFileSystem::Flush(FileHandle h, const std::string& name) {
  Step();
  inner_.Flush(h, name);
  unflushed_.erase(name);
}

void CrashFileSystem::Rewind(FileHandle h, const std::string& name) {
  Step();
  inner_.Rewind(h, name);
}

void CrashFileSystem::Close(FileHandle h, const std::string& name) {
  // A close may run where nothing may be raised (File::Abort, destructors),
  // and the disk holds the same before and after it: a crash due here
  // comes at the next operation instead.
  ++count_;
  if (count_ == crashAt_) ++crashAt_;
  inner_.Close(h, name);
}

void CrashFileSystem::Remove(const std::string& path) {
  Step();
  inner_.Remove(path);
}

void CrashFileSystem::Rename(const std::string& from, const std::string& to) {
  Step();
  inner_.Rename(from, to);
  Moved("Rename", from, to);
}

void CrashFileSystem::Replace(const std::string& from, const std::string& to,
                              const std::string& identity) {
  Step();
  inner_.Replace(from, to, identity);
  Moved("Replace", from, to);
}

void CrashFileSystem::SetPermissions(const std::string& path, const std::string& like) {
  Step();
  inner_.SetPermissions(path, like);
}

void CrashFileSystem::HardLink(const std::string& existing, const std::string& newPath) {
  Step();
  inner_.HardLink(existing, newPath);
  if (unflushed_.count(existing) != 0) {
    unflushedMoves_.push_back("HardLink " + existing + " " + newPath);
    unflushed_.insert(newPath);
  }
}

}  // namespace emblemix::stress
