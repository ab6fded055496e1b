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

build() {
  echo "build: $1" >&2
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$(nproc)" >&2
}

build native-release
build mingw-release
windows=mingw-release
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "build: this machine cannot run 32-bit programs; building the 64-bit Emblemix.exe for Wine" >&2
  build mingw64-release
  windows=mingw64-release
fi
echo "$windows"
