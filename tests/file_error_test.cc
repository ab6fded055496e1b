// The texts of file errors: a mapped cause names the file only; an unmapped
// one adds the system's code so that it can be looked up.
#include "engine/file_error.h"

#include <gtest/gtest.h>

namespace emblemix {
namespace {

TEST(FileError, TextsNameTheFileAndAnUnmappedCauseItsCode) {
  const struct {
    FileError::Cause cause;
    std::int64_t osError;
    std::string name, text;
  } cases[] = {
      {FileError::fileNotFound, 2, "/a/fw.dat", "/a/fw.dat was not found."},
      {FileError::accessDenied, 13, "", "Access to an unnamed file was denied."},
      {FileError::diskFull, 28, "/a/b", "Disk full while accessing /a/b."},
      {FileError::generic, 18, "/a/b",
       "An unknown error occurred while accessing /a/b. System error 18."},
      {FileError::generic, 0, "/a/b", "An unknown error occurred while accessing /a/b."},
      {static_cast<FileError::Cause>(99), 5, "/a/b",
       "An unknown error occurred while accessing /a/b. System error 5."},
  };
  for (const auto& c : cases) {
    const FileError error(c.cause, c.osError, c.name);
    EXPECT_EQ(error.text(), c.text);
    EXPECT_EQ(error.fileName(), c.name);
  }
}

}  // namespace
}  // namespace emblemix
