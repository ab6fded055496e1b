// File: the open-or-fail file object on top of a FileSystem.
#include "engine/file.h"

namespace emblemix {

File::File(FileSystem& fs) : fs_(&fs) {}

File::~File() { Abort(); }

bool File::Open(const std::string& path, OpenMode mode) {
  Abort();
  openError_.reset();
  name_ = path.empty() ? std::string() : fs_->ResolvePath(path);
  if (path.empty()) {
    // No file chosen: report it the same way on every platform.
    openError_.emplace(FileError::fileNotFound, 0, std::string());
    return false;
  }
  try {
    handle_ = fs_->Open(name_, mode);
    open_ = true;
  } catch (const FileError& e) {
    openError_ = e;
  }
  return open_;
}

bool File::CreateTemp(const std::string& folder) {
  Abort();
  openError_.reset();
  name_ = folder;
  try {
    handle_ = fs_->CreateTemp(folder, name_);
    open_ = true;
  } catch (const FileError& e) {
    openError_ = e;
  }
  return open_;
}

void File::ThrowNotOpen() const {
  if (openError_) throw *openError_;
  throw FileError(FileError::fileNotFound, 0, name_);
}

std::uint64_t File::Length() {
  if (!open_) ThrowNotOpen();
  return fs_->Length(handle_, name_);
}

std::size_t File::Read(std::span<std::uint8_t> data) {
  if (!open_) ThrowNotOpen();
  if (data.empty()) return 0;
  return fs_->Read(handle_, data.data(), data.size(), name_);
}

std::size_t File::ReadFull(std::span<std::uint8_t> data) {
  std::size_t total = 0;
  while (total < data.size()) {
    const std::size_t got = Read(data.subspan(total));
    if (got == 0) break;
    total += got;
  }
  return total;
}

void File::Write(std::span<const std::uint8_t> data) {
  if (!open_) ThrowNotOpen();
  while (!data.empty()) {
    const std::size_t put = fs_->Write(handle_, data.data(), data.size(), name_);
    if (put == 0) throw FileError(FileError::diskFull, 0, name_);
    data = data.subspan(put);
  }
}

void File::Flush() {
  if (!open_) ThrowNotOpen();
  fs_->Flush(handle_, name_);
}

void File::Rewind() {
  if (!open_) ThrowNotOpen();
  fs_->Rewind(handle_, name_);
}

void File::Close() {
  if (!open_) return;
  open_ = false;
  fs_->Close(handle_, name_);
}

void File::Abort() noexcept {
  if (!open_) return;
  open_ = false;
  try {
    fs_->Close(handle_, name_);
  } catch (const FileError&) {
    // Nothing more can be done with a handle that will not close.
  }
}

}  // namespace emblemix
