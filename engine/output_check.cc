// Outputs that would destroy an input, each other, a firmware or a special
// file are refused before anything is written.
#include "engine/output_check.h"

#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"

namespace emblemix {

namespace {

// What tells two paths apart: the identity of the file a path names, or,
// for a path that names nothing yet, its folder's final path and its name.
std::string KeyOf(const std::string& path, FileSystem& fs) {
  const std::string resolved = fs.ResolvePath(path);
  const PathFacts facts = fs.Inspect(resolved);
  if (facts.exists && !facts.identity.empty()) return "file " + facts.identity;
  const std::size_t cut = resolved.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? resolved : resolved.substr(cut + 1);
  return "name " + fs.FinalPath(FolderOf(resolved)) + "/" + name;
}

// True when the regular file `path` has a scale firmware's length: a
// damaged firmware, or another scale's, is still a firmware.
bool IsFirmware(const std::string& path, FileSystem& fs) {
  File file(fs);
  // A look that stands in nobody's way; a file that cannot be read is
  // judged by the writability test that follows.
  if (file.TryOpen(path, OpenMode::ReadUnlocked)) return false;
  return file.Length() == FIRMWARE_SIZE;
}

}  // namespace

OutputCheck CheckOutputs(const std::vector<std::string>& inputs,
                         const std::vector<std::string>& outputs, FileSystem& fs) {
  std::vector<std::string> inputKeys, outputKeys;
  for (const std::string& input : inputs) inputKeys.push_back(KeyOf(input, fs));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string key = KeyOf(outputs[i], fs);
    for (const std::string& input : inputKeys) {
      if (key == input) return {OutputConflict::IsInput, i};
    }
    for (const std::string& earlier : outputKeys) {
      if (key == earlier) return {OutputConflict::NamedTwice, i};
    }
    outputKeys.push_back(key);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string resolved = fs.ResolvePath(outputs[i]);
    const PathFacts facts = fs.Inspect(resolved);
    if (!facts.exists) continue;
    if (!facts.regular || facts.readOnly) {
      throw FileError(FileError::accessDenied, 0, resolved);
    }
    if (IsFirmware(resolved, fs)) return {OutputConflict::IsFirmware, i};
    // Opened for writing and closed at once: whatever stands in the way of
    // writing it (permissions, another program) shows before anything is.
    File file(fs);
    file.Open(resolved, OpenMode::WriteExisting);
  }
  return {};
}

std::optional<std::size_t> InputInsertWouldWrite(const std::string& firmwarePath,
                                                 const std::vector<std::string>& inputs,
                                                 bool keepBackup, FileSystem& fs) {
  // Where InsertLogo puts them: ...new.dat beside the path as given, the
  // backup beside the file a linked firmware finally names.
  std::vector<std::string> outputKeys = {KeyOf(MakeOutputPath(firmwarePath), fs)};
  if (keepBackup) {
    outputKeys.push_back(KeyOf(fs.FinalPath(fs.ResolvePath(firmwarePath)) + ".bak", fs));
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string key = KeyOf(inputs[i], fs);
    for (const std::string& output : outputKeys) {
      if (key == output) return i;
    }
  }
  return std::nullopt;
}

}  // namespace emblemix
