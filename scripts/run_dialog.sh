#!/usr/bin/env bash
# Runs Emblemix.exe under Wine for a person.
#
# Usage: run_dialog.sh EMBLEMIX_EXE [SCREENSHOT_PNG]
#
# With a display (DISPLAY set), the dialog opens on it and the script ends
# when the program does; Wine uses its usual prefix (WINEPREFIX or ~/.wine).
# With no display, the script starts its own virtual X server, waits until
# the dialog is up, writes a screenshot of it (default: emblemix-dialog.png
# beside the exe), prints the screenshot's path and closes everything. The
# headless run keeps its Wine prefix in wine-dialog-prefix beside the exe
# (EMBLEMIX_WINEPREFIX overrides), made on first use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine_env.sh
. "$here/wine_env.sh"

if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 EMBLEMIX_EXE [SCREENSHOT_PNG]   (the exe must exist)" >&2
  exit 2
fi
exe=$(realpath "$1")
shot=$(realpath -m "${2:-$(dirname "$exe")/emblemix-dialog.png}")

wine_env_pick_loader "$exe"

if [ -n "${DISPLAY:-}" ]; then
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  echo "run_dialog: starting $exe on display $DISPLAY"
  exec "$WINE_LOADER" "$exe"
fi

trap wine_env_stop EXIT
trap 'exit 130' INT TERM
wine_env_start_xvfb
wine_env_use_prefix "${EMBLEMIX_WINEPREFIX:-$(dirname "$exe")/wine-dialog-prefix}"
echo "run_dialog: no display; running $exe on a virtual X server ($DISPLAY)"
(cd "$(dirname "$exe")" && exec "$WINE_LOADER" "$exe") >/dev/null 2>&1 &

# The dialog is an X window of its own, named after its caption.
window=Emblemix
up=""
for _ in $(seq 1 600); do
  if xwd -display "$DISPLAY" -name "$window" -silent >/dev/null 2>&1; then
    up=1
    break
  fi
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "run_dialog: the dialog did not appear within 60 s" >&2
  exit 1
fi

# Painted: two captures in a row show the same pixels.
previous=""
for _ in $(seq 1 100); do
  current=$(import -display "$DISPLAY" -window "$window" rgb:- 2>/dev/null | md5sum)
  if [ "$current" = "$previous" ]; then break; fi
  previous=$current
  sleep 0.2
done

mkdir -p "$(dirname "$shot")"
import -display "$DISPLAY" -window "$window" "$shot"
echo "run_dialog: the dialog is up; screenshot written to $shot"
