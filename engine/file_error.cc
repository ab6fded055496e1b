// The texts of the file-error causes.
#include "engine/file_error.h"

#include "base/fill_in.h"

#include <string>
#include <utility>

namespace emblemix {

namespace {

// The sentence of each cause; null for a value that names none.
const char* SentenceOf(FileError::Cause cause) {
  // There is no default: a value cast from outside the enum falls through to null. Both callers
  // test for that, TextFor to choose a sentence and TextWithCode to decide whether to add the
  // system's code.
  switch (cause) {
    case FileError::generic:
      return "An unknown error occurred while accessing %1.";
    case FileError::fileNotFound:
      return "%1 was not found.";
    case FileError::badPath:
      return "%1 contains an invalid path.";
    case FileError::tooManyOpenFiles:
      return "%1 could not be opened because there are too many open files.";
    case FileError::accessDenied:
      return "Access to %1 was denied.";
    case FileError::invalidFile:
      return "An invalid file handle was associated with %1.";
    case FileError::removeCurrentDir:
      return "%1 could not be removed because it is the current directory.";
    case FileError::directoryFull:
      return "%1 could not be created because the directory is full.";
    case FileError::badSeek:
      return "Seek failed on %1";
    case FileError::hardIO:
      return "A hardware I/O error was reported while accessing %1.";
    case FileError::sharingViolation:
      return "A sharing violation occurred while accessing %1.";
    case FileError::lockViolation:
      return "A locking violation occurred while accessing %1.";
    case FileError::diskFull:
      return "Disk full while accessing %1.";
    case FileError::endOfFile:
      return "An attempt was made to access %1 past its end.";
  }
  return nullptr;
}

// An error the causes do not name carries the system's code, so that it can
// be looked up.
std::string TextWithCode(FileError::Cause cause, std::int64_t osError, const std::string& name) {
  std::string text = FileError::TextFor(cause, name);
  // Generic has a sentence but says nothing specific, so it counts as unmapped, like a value
  // without one.
  const bool mapped = cause != FileError::generic && SentenceOf(cause) != nullptr;
  // Zero means there is no system code to show. Generic with code 5 ends in " System error 5.",
  // while accessDenied with code 5 keeps its sentence unchanged.
  if (!mapped && osError != 0) text += " System error " + std::to_string(osError) + ".";
  return text;
}

}  // namespace

std::string FileError::TextFor(Cause cause, const std::string& name) {
  const char* sentence = SentenceOf(cause);
  // Falls back to the generic sentence, which SentenceOf does have, so FillIn is not handed a null
  // pointer.
  return FillIn(sentence != nullptr ? sentence : SentenceOf(generic),
                {name.empty() ? "an unnamed file" : name});
}

// The base class is initialised first, so the message is built from fileName before the last
// initialiser moves it away. The "an unnamed file" wording goes only into the message; fileName_
// stays empty for an empty name. Cause and code are kept separately, which lets
// WriteFileAtomically raise the same failure again under another file name.
FileError::FileError(Cause cause, std::int64_t osError, std::string fileName)
    : std::runtime_error(TextWithCode(cause, osError, fileName)),
      cause_(cause),
      osError_(osError),
      fileName_(std::move(fileName)) {}

}  // namespace emblemix
