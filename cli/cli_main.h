// emblemix-cli's command line as a function, so that it runs apart from a
// process: on any FileSystem, writing to any streams. The commands (insert,
// check, slots, extract, convert) and their options are those of the usage
// text in cli_main.cc and the README.
//
// Exit codes: 0 success (check: Valid), 1 a refusal of the command (check:
// not Valid; a picture that cannot be converted), 2 a file error (or an
// output that is a firmware), 64 bad usage.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/file.h"

namespace emblemix::cli {

// Runs the command line `args` (without the program's name) on `fs`,
// printing results on `out` and messages on `err`; returns the exit code.
int RunCli(const std::vector<std::string>& args, FileSystem& fs, std::FILE* out, std::FILE* err);

}  // namespace emblemix::cli
