#!/usr/bin/env bash
# Runs Emblemix.exe under Wine for a person.
#
# Usage: run_dialog.sh EMBLEMIX_EXE FOLDER [NUMBER]
#   FOLDER holds a firmware and a logo to try, demo.dat and logo.bmp
#   (emblemix-make-demo); NUMBER is the logo slot of the headless run
#   (default 3).
#
# With a display (DISPLAY set), the dialog opens on it, in FOLDER, and the
# script ends when the program does; Wine uses its usual prefix (WINEPREFIX
# or ~/.wine).
#
# With no display, the script starts its own virtual X server and does the
# main job through the dialog with emblemix_run_demo.exe (the Wine test
# driver's demo run, built beside the tests: tests/wine/ of the exe's build;
# EMBLEMIX_RUN_DEMO overrides): FOLDER/demo.dat and FOLDER/logo.bmp chosen
# with the "....." buttons, the logo number typed, OK pressed. It writes
# FOLDER/dialog-before-ok.png and FOLDER/dialog-after-ok.png, prints their
# paths, closes everything and exits 0 only when OK wrote the firmware (the
# status line says so). The headless run keeps its Wine prefix in
# wine-dialog-prefix beside the exe (EMBLEMIX_WINEPREFIX overrides), made on
# first use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine_env.sh
. "$here/wine_env.sh"

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -d "$2" ]; then
  echo "usage: $0 EMBLEMIX_EXE FOLDER [NUMBER]   (the exe and the folder must exist)" >&2
  exit 2
fi
exe=$(realpath "$1")
folder=$(realpath "$2")
number=${3:-3}

wine_env_pick_loader "$exe"

if [ -n "${DISPLAY:-}" ]; then
  wine_env_quiet
  echo "run_dialog: starting $exe on display $DISPLAY"
  cd "$folder"
  exec "$WINE_LOADER" "$exe"
fi

driver=${EMBLEMIX_RUN_DEMO:-$(dirname "$(dirname "$exe")")/tests/wine/emblemix_run_demo.exe}
if [ ! -f "$driver" ]; then
  echo "run_dialog: $driver does not exist (it is built with the tests of the exe's preset)" >&2
  exit 1
fi
driver=$(realpath "$driver")
for file in demo.dat logo.bmp; do
  if [ ! -f "$folder/$file" ]; then
    echo "run_dialog: $folder/$file does not exist (make it with emblemix-make-demo $folder)" >&2
    exit 1
  fi
done

wine_env_traps
wine_env_start_xvfb
wine_env_use_prefix "${EMBLEMIX_WINEPREFIX:-$(dirname "$exe")/wine-dialog-prefix}"
echo "run_dialog: no display; running $exe on a virtual X server ($DISPLAY)"

for when in before after; do rm -f "$folder/dialog-$when-ok.bmp" "$folder/dialog-$when-ok.png"; done

# The driver waits for every window with bounded polls; the outer bound
# keeps a hung program from outliving the run.
set +e
{
  timeout --kill-after=10 300 "$WINE_LOADER" "$driver" "$exe" "$folder" "$number" 2>&1 1>&3 3>&- |
    grep --line-buffered -v '^wine: Read access denied for device' >&2
  status=${PIPESTATUS[0]}
} 3>&1
set -e

for when in before after; do
  shot=$folder/dialog-$when-ok
  if [ -f "$shot.bmp" ]; then
    convert "$shot.bmp" "$shot.png"
    rm -f "$shot.bmp"
    echo "run_dialog: screenshot $when OK: $shot.png"
  fi
done
if [ "$status" -ne 0 ]; then
  echo "run_dialog: the run through the dialog failed (exit status $status)" >&2
fi
exit "$status"
