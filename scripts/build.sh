#!/usr/bin/env bash
# Installs what is missing, then builds everything: the native engine, CLI,
# tests and benchmarks, and the Windows programs, Emblemix.exe and
# emblemix-cli.exe, as 32-bit and 64-bit builds with the zip of each
# (build/mingw-release/Emblemix-<version>-win32.zip and
# build/mingw64-release/Emblemix-<version>-win64.zip), and the browser page,
# build/web/emblemix.html (the web preset).
#
# Prints, as its last line, the preset whose programs run under Wine here:
# mingw-release, or mingw64-release where this machine cannot run 32-bit
# programs (its kernel's 32-bit emulation is off).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh" >&2

# shellcheck source=build_lib.sh
. "$root/scripts/build_lib.sh"
# shellcheck source=wine_env.sh
. "$root/scripts/wine_env.sh"

emblemix_build native-release
emblemix_build web
for preset in mingw-release mingw64-release; do
  emblemix_build "$preset"
  # The zip to hand out (cmake/windows_package.cmake).
  cmake --build --preset "$preset" --target package >&2
done
windows=mingw-release
if ! wine_env_runs_32bit; then
  echo "build: this machine cannot run 32-bit programs; the tests run the 64-bit build under Wine" >&2
  windows=mingw64-release
fi
echo "$windows"
