#!/usr/bin/env bash
# Copies the screenshots that README.md shows from the Wine tests' screens
# (tests/wine/layout_wine_tests.cc, converted to PNG by run_wine_tests.sh)
# into doc/screens/, so that the README shows the program as the last test
# run saw it. scripts/test.sh runs it after the Wine tests have passed.
#
# Usage: readme_screens.sh SCREENS_DIR   (e.g. build/mingw-release/screens)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 SCREENS_DIR" >&2
  exit 2
fi
screens=$1
mkdir -p "$root/doc/screens"
# The README's name, then the screen and DPI it is taken from.
while read -r name screen; do
  if [ ! -f "$screens/$screen.png" ]; then
    echo "readme_screens: $screens/$screen.png is missing (run the Wine tests first)" >&2
    exit 1
  fi
  cp "$screens/$screen.png" "$root/doc/screens/$name.png"
  echo "readme_screens: doc/screens/$name.png from $screen"
done <<'LIST'
dialog main-chosen-96
converter converter-png-96
text-logo text-logo-96
LIST
