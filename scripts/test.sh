#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# native tests (engine, file layer, CLI, demo) and the Wine tests of
# Emblemix.exe on a private virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
windows=$("$root/scripts/build.sh" | tail -n 1)
status=0
ctest --preset native-release -j2 || status=1
ctest --preset "$windows" || status=1
exit $status
