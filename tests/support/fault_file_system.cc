#include "tests/support/fault_file_system.h"

#include <filesystem>

namespace emblemix::testing {

namespace {

const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return "Read";
    case OpenMode::ReadShared:
      return "ReadShared";
    case OpenMode::ReadUnlocked:
      return "ReadUnlocked";
    case OpenMode::WriteExisting:
      return "WriteExisting";
    case OpenMode::WriteKeep:
      return "WriteKeep";
  }
  return "?";
}

}  // namespace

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

void FaultFileSystem::Step(const std::string& entry, const std::string& name) {
  if (hook_) hook_(entry);
  ++count_;
  log_.push_back(entry);
  if (count_ == failAt_) throw FileError(cause_, 0, name);
  for (auto plan = failOn_.begin(); plan != failOn_.end(); ++plan) {
    if (plan->entry == entry && --plan->occurrence == 0) {
      const FileError::Cause cause = plan->cause;
      failOn_.erase(plan);
      throw FileError(cause, 0, name);
    }
  }
}

FileHandle FaultFileSystem::Open(const std::string& name, OpenMode mode) {
  Step(std::string("Open ") + ModeName(mode) + " " + Base(name), name);
  return inner_.Open(name, mode);
}

FileHandle FaultFileSystem::CreateTemp(const std::string& folder, std::string& name) {
  Step("CreateTemp", folder);
  const FileHandle h = inner_.CreateTemp(folder, name);
  if (tempNames_.empty()) {
    tempName_ = name;
    tempWritten_ = 0;
  }
  tempNames_.push_back(name);
  return h;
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
  if (name != tempName_ || corruptAt_ < tempWritten_ || corruptAt_ >= tempWritten_ + size) {
    const std::size_t put = inner_.Write(h, data, size, name);
    if (name == tempName_) tempWritten_ += put;
    return put;
  }
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                  static_cast<const std::uint8_t*>(data) + size);
  bytes[corruptAt_ - tempWritten_] ^= 1;
  const std::size_t put = inner_.Write(h, bytes.data(), size, name);
  tempWritten_ += put;
  return put;
}

void FaultFileSystem::Flush(FileHandle h, const std::string& name) {
  Step("Flush " + Base(name), name);
  inner_.Flush(h, name);
}

void FaultFileSystem::Rewind(FileHandle h, const std::string& name) {
  Step("Rewind " + Base(name), name);
  inner_.Rewind(h, name);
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

void FaultFileSystem::SetPermissions(const std::string& path, const std::string& like) {
  std::string entry = "SetPermissions " + Base(path);
  if (!like.empty()) entry.append(" ").append(Base(like));
  Step(entry, path);
  inner_.SetPermissions(path, like);
}

void FaultFileSystem::HardLink(const std::string& existing, const std::string& newPath) {
  Step("HardLink " + Base(existing) + " " + Base(newPath), newPath);
  inner_.HardLink(existing, newPath);
}

std::string FaultFileSystem::Identity(FileHandle h, const std::string& name) {
  Step("Identity " + Base(name), name);
  return inner_.Identity(h, name);
}

void FaultFileSystem::Replace(const std::string& from, const std::string& to,
                              const std::string& identity) {
  Step("Replace " + Base(from) + " " + Base(to), from);
  inner_.Replace(from, to, identity);
}

}  // namespace emblemix::testing
