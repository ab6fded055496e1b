// FileError: what every failing file operation of the engine raises.
//
// It carries a cause (1 to 14), the system's own error code and the name of
// the file concerned. Its text is what the user sees: the cause's sentence
// with "%1" replaced by the file name, or by "an unnamed file" when the name
// is empty; an unmapped cause adds the system's error code when it has one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace emblemix {

class FileError : public std::runtime_error {
 public:
  enum class Cause : int {
    generic = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };
  // Short names: FileError::fileNotFound. (Not `using enum Cause`: GCC 12
  // fails on it inside generic lambdas with an internal compiler error.)
  static constexpr Cause generic = Cause::generic;
  static constexpr Cause fileNotFound = Cause::fileNotFound;
  static constexpr Cause badPath = Cause::badPath;
  static constexpr Cause tooManyOpenFiles = Cause::tooManyOpenFiles;
  static constexpr Cause accessDenied = Cause::accessDenied;
  static constexpr Cause invalidFile = Cause::invalidFile;
  static constexpr Cause removeCurrentDir = Cause::removeCurrentDir;
  static constexpr Cause directoryFull = Cause::directoryFull;
  static constexpr Cause badSeek = Cause::badSeek;
  static constexpr Cause hardIO = Cause::hardIO;
  static constexpr Cause sharingViolation = Cause::sharingViolation;
  static constexpr Cause lockViolation = Cause::lockViolation;
  static constexpr Cause diskFull = Cause::diskFull;
  static constexpr Cause endOfFile = Cause::endOfFile;

  FileError(Cause cause, std::int64_t osError, std::string fileName);

  Cause cause() const noexcept { return cause_; }
  std::int64_t osError() const noexcept { return osError_; }
  const std::string& fileName() const noexcept { return fileName_; }
  // The user-facing sentence; the same as what().
  std::string text() const { return what(); }

  // The one wording of a cause: its sentence with "%1" replaced by name ("an
  // unnamed file" when name is empty). Causes outside 1..14 use the text of
  // cause 1.
  static std::string TextFor(Cause cause, const std::string& name);

 private:
  Cause cause_;
  std::int64_t osError_;
  std::string fileName_;
};

}  // namespace emblemix
