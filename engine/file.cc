// File: the open-or-fail file object on top of a FileSystem.
#include "engine/file.h"

namespace emblemix {

std::string FolderOf(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return ".";
  // A root ("/", "C:\\") keeps its separator.
  const bool root = at == 0 || path[at - 1] == ':';
  return path.substr(0, root ? at + 1 : at);
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileSystem& fs) {
  const std::string target = fs.ResolvePath(path);
  if (target.empty()) throw FileError(FileError::fileNotFound, 0, target);
  File temp(fs);
  // A failure names the file asked for, not the work file's made-up name.
  if (auto error = temp.TryCreateTemp(FolderOf(target))) {
    throw FileError(error->cause(), error->osError(), target);
  }
  try {
    temp.Write(bytes);
    temp.Flush();
    // Renamed while still held, so that no other run takes it for a killed
    // run's leftover in between.
    fs.SetPermissions(temp.name(), "");
    fs.Rename(temp.name(), target);
    temp.Abort();  // flushed and in place: a failing close changes nothing
  } catch (const FileError& e) {
    temp.Abort();
    try {
      fs.Remove(temp.name());
    } catch (const FileError&) {
      // The error being reported matters more.
    }
    throw FileError(e.cause(), e.osError(), target);
  }
}

File::File(FileSystem& fs) : fs_(&fs) {}

File::~File() { Abort(); }

void File::Open(const std::string& path, OpenMode mode) {
  if (auto error = TryOpen(path, mode)) throw *error;
}

std::optional<FileError> File::TryOpen(const std::string& path, OpenMode mode) {
  Abort();
  name_ = path.empty() ? std::string() : fs_->ResolvePath(path);
  if (path.empty()) {
    // No file chosen: report it the same way on every platform.
    return FileError(FileError::fileNotFound, 0, std::string());
  }
  try {
    handle_ = fs_->Open(name_, mode);
    open_ = true;
  } catch (const FileError& e) {
    return e;
  }
  return std::nullopt;
}

std::optional<FileError> File::TryCreateTemp(const std::string& folder) {
  Abort();
  name_ = folder;
  try {
    handle_ = fs_->CreateTemp(folder, name_);
    open_ = true;
  } catch (const FileError& e) {
    return e;
  }
  return std::nullopt;
}

void File::RequireOpen() const {
  if (!open_) throw FileError(FileError::invalidFile, 0, name_);
}

std::uint64_t File::Length() {
  RequireOpen();
  return fs_->Length(handle_, name_);
}

std::size_t File::Read(std::span<std::uint8_t> data) {
  RequireOpen();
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
  RequireOpen();
  while (!data.empty()) {
    const std::size_t put = fs_->Write(handle_, data.data(), data.size(), name_);
    if (put == 0) throw FileError(FileError::diskFull, 0, name_);
    data = data.subspan(put);
  }
}

void File::Flush() {
  RequireOpen();
  fs_->Flush(handle_, name_);
}

std::string File::Identity() {
  RequireOpen();
  return fs_->Identity(handle_, name_);
}

void File::ReplacePathBy(const std::string& to, const std::string& from) {
  RequireOpen();
  open_ = false;  // Replace closes it in every case
  fs_->Replace(from, to, handle_, name_);
}

void File::Rewind() {
  RequireOpen();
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
