// The check every command that writes a file makes before it writes: an
// output must never destroy an input, another output of the same command,
// a scale firmware, or something that is not a file (a FIFO, a device, a
// folder), and never a file the user may not write.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/file.h"

namespace emblemix {

// Why an output may not be written.
enum class OutputConflict {
  None,
  IsInput,     // it is the same file as an input of the command
  NamedTwice,  // it is the same file as an earlier output
  IsFirmware,  // it exists and is a valid scale firmware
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

}  // namespace emblemix
