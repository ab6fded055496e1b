// emblemix-cli: the logo patching engine from the command line, for scripts
// and batch work (cli/cli_main.h says what it takes and returns). This is the
// process around it: the native file system, stdout and stderr.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "engine/file.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return emblemix::cli::RunCli(args, emblemix::NativeFileSystem(), stdout, stderr);
}
