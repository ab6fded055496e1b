#!/usr/bin/env bash
# Installs what is missing, then builds everything: the native engine, CLI,
# tests and benchmarks, and Emblemix.exe (32-bit, as shipped). Where this
# machine cannot run 32-bit programs under Wine (its kernel's 32-bit
# emulation is off), the 64-bit build of the same sources is made as well,
# for running under Wine here.
#
# Prints, as its last line, the preset whose Emblemix.exe runs here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh" >&2

# shellcheck source=build_lib.sh
. "$root/scripts/build_lib.sh"
# shellcheck source=wine_env.sh
. "$root/scripts/wine_env.sh"

emblemix_build native-release
emblemix_build mingw-release
windows=mingw-release
if ! wine_env_runs_32bit; then
  echo "build: this machine cannot run 32-bit programs; building the 64-bit Emblemix.exe for Wine" >&2
  emblemix_build mingw64-release
  windows=mingw64-release
fi
echo "$windows"
