/*
 * Work files are recognised by name alone, so a leftover counts whatever it holds, and a TempDir
 * owns its folder from mkdtemp until its destructor deletes the tree.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

namespace emblemix::testing {

bool IsWorkFileName(const std::string& name) {
  const std::string prefix = "~emblemix-";
  // The length check keeps the digit loop in bounds: 10 prefix characters plus 8 digits need at
  // least 18.
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 8) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string rest = name.substr(prefix.size() + 8);
  return rest == ".tmp" || rest == ".tmp.link";
}

int CountWorkFiles(const std::filesystem::path& folder) {
  int count = 0;
  // Looks at direct entries only, not subfolders, and throws if the folder cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    count += IsWorkFileName(entry.path().filename().string());
  }
  return count;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "emblemix-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so path_ is taken from pattern only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders made read-only by a test must be writable again to be removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // The walk enters a folder only on the next step, after this chmod has opened it.
    if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace emblemix::testing
