// The texts of the file-error causes.
#include "engine/file_error.h"

#include <array>
#include <string>
#include <utility>

namespace emblemix {

namespace {

constexpr std::array<const char*, 15> kCauseTexts = {
    nullptr,
    "An unknown error occurred while accessing %1.",
    "%1 was not found.",
    "%1 contains an invalid path.",
    "%1 could not be opened because there are too many open files.",
    "Access to %1 was denied.",
    "An invalid file handle was associated with %1.",
    "%1 could not be removed because it is the current directory.",
    "%1 could not be created because the directory is full.",
    "Seek failed on %1",
    "A hardware I/O error was reported while accessing %1.",
    "A sharing violation occurred while accessing %1.",
    "A locking violation occurred while accessing %1.",
    "Disk full while accessing %1.",
    "An attempt was made to access %1 past its end.",
};

}  // namespace

std::string FileError::TextFor(Cause cause, const std::string& name) {
  const int index = static_cast<int>(cause);
  const bool known = index >= 1 && index < static_cast<int>(kCauseTexts.size());
  std::string text = kCauseTexts[known ? static_cast<std::size_t>(index) : 1];
  const std::string shown = name.empty() ? "an unnamed file" : name;
  const std::size_t at = text.find("%1");
  text.replace(at, 2, shown);
  return text;
}

namespace {

// An error the causes do not name carries the system's code, so that it can
// be looked up.
std::string TextWithCode(FileError::Cause cause, std::int64_t osError, const std::string& name) {
  std::string text = FileError::TextFor(cause, name);
  const int index = static_cast<int>(cause);
  const bool mapped = index > 1 && index < static_cast<int>(kCauseTexts.size());
  if (!mapped && osError != 0) text += " System error " + std::to_string(osError) + ".";
  return text;
}

}  // namespace

FileError::FileError(Cause cause, std::int64_t osError, std::string fileName)
    : std::runtime_error(TextWithCode(cause, osError, fileName)),
      cause_(cause),
      osError_(osError),
      fileName_(std::move(fileName)) {}

}  // namespace emblemix
