// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace emblemix::testing {

// True for the names of the engine's work files: "~emblemix-" and eight hex
// digits, then ".tmp" or ".tmp.link" (the one rule of the tests for "a work
// file was left").
bool IsWorkFileName(const std::string& name);
// How many work files `folder` holds.
int CountWorkFiles(const std::filesystem::path& folder);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, as a string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace emblemix::testing
