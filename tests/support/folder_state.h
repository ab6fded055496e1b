// What a folder holds after an insert was stopped or raced: every file with
// a firmware's name must be one of the complete versions it may be, and
// nothing else may be there but the engine's own temporary files, which are
// counted (they never carry a firmware's name).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/sample_files.h"

namespace emblemix::stress {

struct Allowed {
  std::vector<const Bytes*> versions;  // what the file may hold, whole
  bool mayBeAbsent = false;
};

struct FolderState {
  // For each named file: the index of the version it holds, -1 when it is
  // absent, -2 when it is there but none of its versions.
  std::map<std::string, int> version;
  int tempFiles = 0;  // ~emblemix-XXXXXXXX.tmp
  std::vector<std::string> tempNames;
  // Each file that is no allowed version (with its length), missing though
  // required, not a regular file, or not expected at all.
  std::vector<std::string> faults;

  // The faults, one to a line; "" when there are none.
  std::string FaultText() const;
};

// Looks at every entry of `folder` (not below it).
FolderState InspectFolder(const std::string& folder, const std::map<std::string, Allowed>& files);

// Success when the file at `path` holds exactly `expected`; otherwise says
// where it first differs (a firmware is too long to print).
::testing::AssertionResult Holds(const std::string& path, const Bytes& expected);

// Removes the engine's temporary files from `folder`.
void RemoveTempFiles(const std::string& folder);

}  // namespace emblemix::stress
