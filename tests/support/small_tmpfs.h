// A small tmpfs mounted for a test (mounting needs root): a full disk, or a
// second file system for links and renames that would cross one.
#pragma once

#include <errno.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace emblemix::stress {

// A tmpfs mounted on a fresh folder for as long as the object lives.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& folder, const std::string& options) : folder_(folder) {
    std::filesystem::create_directory(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace emblemix::stress
