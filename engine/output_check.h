// The check every command that writes a file makes before it writes: an
// output must never destroy an input, another output of the same command,
// a scale firmware, or something that is not a file (a FIFO, a device, a
// folder), and never a file the user may not write. The OK command's own
// outputs (...new.dat, FIRMWARE.bak) never destroy its inputs either.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/file.h"

namespace emblemix {

// Why an output may not be written.
enum class OutputConflict {
  None,
  IsInput,     // it is the same file as an input of the command
  NamedTwice,  // it is the same file as an earlier output
  IsFirmware,  // it exists and has a scale firmware's length (whatever its sums say)
};

struct OutputCheck {
  OutputConflict conflict = OutputConflict::None;
  std::size_t output = 0;  // the index in `outputs` of the output concerned
};

// Checks `outputs` (paths as the user gave them) against `inputs` and each
// other, before anything is written. Two paths are the same file when they
// name one (through links, hard links, ".." or another spelling). Conflicts
// of names come first, for every output, then what exists at each output: a
// FileError(accessDenied) naming it is raised for a path that is not a
// regular file or may not be written (no write permission, read-only;
// sharingViolation when another program holds it).
OutputCheck CheckOutputs(const std::vector<std::string>& inputs,
                         const std::vector<std::string>& outputs, FileSystem& fs);

// The index in `inputs` (the picture or the font, as the user gave them) of
// the first that the OK command on `firmwarePath` might write over: the
// ...new.dat beside it, or, with `keepBackup`, the FIRMWARE.bak beside the
// file it names; nullopt when it would write over none. Files are told
// apart as CheckOutputs tells them. Never raises.
std::optional<std::size_t> InputInsertWouldWrite(const std::string& firmwarePath,
                                                 const std::vector<std::string>& inputs,
                                                 bool keepBackup, FileSystem& fs);

}  // namespace emblemix
