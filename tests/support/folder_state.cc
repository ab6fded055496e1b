// Inspecting a folder after an interrupted or raced insert.
#include "tests/support/folder_state.h"

#include <sys/stat.h>

#include <filesystem>

namespace emblemix::stress {

namespace fs = std::filesystem;

std::string FolderState::FaultText() const {
  std::string text;
  for (const auto& fault : faults) text += fault + "\n";
  return text;
}

FolderState InspectFolder(const std::string& folder, const std::map<std::string, Allowed>& files) {
  FolderState state;
  // Each expected name starts as absent; the last loop reports the required ones that are still at
  // -1.
  for (const auto& [name, allowed] : files) state.version[name] = -1;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Tested before the expected names, so that a leftover temporary file is counted and never
    // reported as a fault.
    if (testing::IsWorkFileName(name)) {
      ++state.tempFiles;
      state.tempNames.push_back(name);
      continue;
    }
    const auto expected = files.find(name);
    if (expected == files.end()) {
      state.faults.push_back("unexpected file " + name);
      continue;
    }
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link is a fault even when it leads to a
    // complete firmware.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      state.faults.push_back(name + " is not a regular file");
      continue;
    }
    const Bytes bytes = ReadFileBytes(entry.path().string());
    const auto& versions = expected->second.versions;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      // The whole content must match, length included. When two versions are equal, the lower
      // index is reported.
      if (*versions[i] == bytes) {
        state.version[name] = static_cast<int>(i);
        break;
      }
    }
    if (state.version[name] < 0) {
      state.faults.push_back(name + " is none of its complete versions (" +
                             std::to_string(bytes.size()) + " bytes)");
      // Keeps the last loop from also calling this file missing.
      state.version[name] = -2;  // present, though wrong
    }
  }
  for (const auto& [name, allowed] : files) {
    if (state.version[name] == -1 && !allowed.mayBeAbsent)
      state.faults.push_back(name + " is missing");
  }
  return state;
}

::testing::AssertionResult Holds(const std::string& path, const Bytes& expected) {
  std::error_code error;
  // With the error_code overload a path that cannot be examined counts as no file instead of
  // raising an exception.
  if (!fs::is_regular_file(path, error))
    return ::testing::AssertionFailure() << path << " is no file";
  const Bytes bytes = ReadFileBytes(path);
  if (bytes == expected) return ::testing::AssertionSuccess();
  // Stops at the end of the shorter one: a file holding only the first 5 of 8 expected bytes is
  // said to differ from offset 5.
  std::size_t at = 0;
  while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << path << " holds " << bytes.size() << " bytes, not the " << expected.size()
         << " expected; they differ from offset " << at;
}

// Files under any other name stay, so the versions InspectFolder looks for are not touched.
void RemoveTempFiles(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (testing::IsWorkFileName(entry.path().filename().string())) fs::remove(entry.path());
  }
}

}  // namespace emblemix::stress
