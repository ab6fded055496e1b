#!/usr/bin/env bash
# The main job: installs what is missing, builds, and starts Emblemix.exe.
# With a display the dialog opens on it; with none it runs on a virtual X
# server and a screenshot of the dialog is written (its path is printed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=$("$root/scripts/build.sh" | tail -n 1)
demo="$root/build/demo"
mkdir -p "$demo"
"$root/build/native-release/tools/emblemix-make-demo" "$demo" >/dev/null
echo "run: a demo firmware and logo to try are in $demo (demo.dat, logo.bmp)"
exec "$root/scripts/run_dialog.sh" "$root/build/$windows/ui/Emblemix.exe" "$@"
