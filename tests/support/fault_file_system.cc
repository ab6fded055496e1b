#include "tests/support/fault_file_system.h"

#include <filesystem>

namespace emblemix::testing {

namespace {

std::string Base(const std::string& path) { return std::filesystem::path(path).filename().string(); }

const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return "Read";
    case OpenMode::CreateEmpty:
      return "CreateEmpty";
    case OpenMode::WriteExisting:
      return "WriteExisting";
    case OpenMode::WriteKeep:
      return "WriteKeep";
  }
  return "?";
}

}  // namespace

std::vector<std::string> FaultFileSystem::CollapsedLog() const {
  std::vector<std::string> out;
  for (const auto& entry : log_) {
    if (out.empty() || out.back() != entry) out.push_back(entry);
  }
  return out;
}

void FaultFileSystem::Step(const std::string& entry, const std::string& name) {
  if (hook_) hook_(entry);
  ++count_;
  log_.push_back(entry);
  if (count_ == failAt_ || (!failOn_.empty() && entry == failOn_)) {
    failOn_.clear();
    throw FileError(cause_, 0, name);
  }
}

FileHandle FaultFileSystem::Open(const std::string& name, OpenMode mode) {
  Step(std::string("Open ") + ModeName(mode) + " " + Base(name), name);
  return inner_.Open(name, mode);
}

std::uint64_t FaultFileSystem::Length(FileHandle h, const std::string& name) {
  Step("Length " + Base(name), name);
  return inner_.Length(h, name);
}

std::size_t FaultFileSystem::Read(FileHandle h, void* data, std::size_t size,
                                  const std::string& name) {
  Step("Read " + Base(name), name);
  return inner_.Read(h, data, size, name);
}

std::size_t FaultFileSystem::Write(FileHandle h, const void* data, std::size_t size,
                                   const std::string& name) {
  Step("Write " + Base(name), name);
  return inner_.Write(h, data, size, name);
}

void FaultFileSystem::Flush(FileHandle h, const std::string& name) {
  Step("Flush " + Base(name), name);
  inner_.Flush(h, name);
}

void FaultFileSystem::Close(FileHandle h, const std::string& name) {
  try {
    Step("Close " + Base(name), name);
  } catch (const FileError&) {
    inner_.Close(h, name);  // a failed close still lets the handle and its lock go
    throw;
  }
  inner_.Close(h, name);
}

void FaultFileSystem::Remove(const std::string& path) {
  Step("Remove " + Base(path), path);
  inner_.Remove(path);
}

void FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  Step("Rename " + Base(from) + " " + Base(to), from);
  inner_.Rename(from, to);
}

}  // namespace emblemix::testing
