#!/usr/bin/env bash
# Runs the Wine tests of Emblemix.exe: starts a private Xvfb and a fresh Wine
# prefix, runs the test driver against the program, stops both again on
# every way out, converts the driver's screenshots to PNG and prints where
# they are. Exits non-zero when a test failed or the tests could not run.
#
# Usage: run_wine_tests.sh EMBLEMIX_EXE TEST_DRIVER_EXE [OUT_DIR [SCREENS_DIR]]
#   OUT_DIR (default: wine-run beside the driver) receives the prefix, the
#   fixture files, the log and the screenshots.
#   SCREENS_DIR (default: OUT_DIR/screens) receives the screens of the
#   layout cases as NAME-DPI.png, made anew by each run.
#   EMBLEMIX_WINE_FILTER=text runs only the cases whose names contain text.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/wine_env.sh
. "$here/../../scripts/wine_env.sh"

if [ $# -lt 2 ]; then
  echo "usage: $0 EMBLEMIX_EXE TEST_DRIVER_EXE [OUT_DIR]" >&2
  exit 2
fi
for file in "$1" "$2"; do
  if [ ! -f "$file" ]; then
    echo "run_wine_tests: $file does not exist (build with: cmake --build --preset mingw-release)" >&2
    exit 1
  fi
done
exe=$(realpath "$1")
driver=$(realpath "$2")
out=$(realpath -m "${3:-$(dirname "$driver")/wine-run}")
screens=$(realpath -m "${4:-$out/screens}")

wine_env_traps

mkdir -p "$out"
rm -rf "$out/work"
mkdir -p "$out/work"

# The converter's pictures (ImageMagick), and a 12-megapixel JPEG whose
# opening the dialog's tests time.
"$here/../data/make_pictures.sh" "$out/work/pictures" >/dev/null
convert -size 1000x750 plasma:fractal -resize '4000x3000!' -attenuate 0.5 +noise Gaussian \
        -quality 90 "$out/work/pictures/photo-12mp.jpg"
# Colour artwork with transparency, as a shop's emblem might come: the PNG
# that the layout cases open in the converter.
convert -size 480x360 xc:none -fill '#d33' -draw 'circle 240,180 240,30' \
        -fill white -draw 'circle 240,180 240,80' -fill '#269' \
        -draw 'polygon 240,92 265,150 328,152 279,191 296,252 240,217 184,252 201,191 152,152 215,150' \
        PNG32:"$out/work/pictures/emblem.png"

wine_env_pick_loader "$exe"
wine_env_start_xvfb
echo "run_wine_tests: Xvfb on $DISPLAY, Wine prefix $out/prefix"
wine_env_make_prefix "$out/prefix"
# A font for the converter's text page: in the prefix's Fonts folder for its
# font chooser, and in the work folder for emblemix-cli.exe text --font.
mkdir -p "$out/work/fonts" "$out/prefix/drive_c/windows/Fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$out/work/fonts/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$out/prefix/drive_c/windows/Fonts/"

# The bound keeps a hung program from outliving the run.
set +e
timeout --kill-after=10 900 \
  "$WINE_LOADER" "$driver" "$exe" "$out/work" ${EMBLEMIX_WINE_FILTER:+"$EMBLEMIX_WINE_FILTER"} \
  2>&1 | grep --line-buffered -v '^wine: Read access denied for device' | tee "$out/wine-tests.log"
status=${PIPESTATUS[0]}
set -e

shopt -s nullglob
for bmp in "$out"/work/dialog-*.bmp; do
  png=${bmp%.bmp}.png
  if convert "$bmp" "$png" 2>/dev/null; then
    echo "run_wine_tests: screenshot $png"
  else
    echo "run_wine_tests: screenshot $bmp"
  fi
done
# -strip: the same screen gives the same file (no time stamps).
if [ -d "$out/work/screens" ]; then
  rm -rf "$screens"
  mkdir -p "$screens"
  for bmp in "$out"/work/screens/*.bmp; do
    name=$(basename "${bmp%.bmp}")
    convert "$bmp" -strip "$screens/$name.png"
  done
  echo "run_wine_tests: screens in $screens"
fi
echo "run_wine_tests: log $out/wine-tests.log"
if [ "$status" -ne 0 ]; then
  echo "run_wine_tests: FAILED (driver exit status $status)"
fi
exit "$status"
