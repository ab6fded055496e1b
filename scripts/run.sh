#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes a demo firmware and
# logo in build/demo/ and starts Emblemix.exe.
#
# With a display the dialog opens on it. With none, the main job is done
# through the dialog on a virtual X server: demo.dat and logo.bmp chosen with
# the "....." buttons, logo number 3, OK; then emblemix-cli checks the patched
# demo.dat. Prints the paths of the screenshots before and after OK and of
# the check's output, and exits non-zero when any step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=$("$root/scripts/build.sh" | tail -n 1)
demo="$root/build/demo"
number=3
"$root/build/native-release/tools/emblemix-make-demo" "$demo" >/dev/null
echo "run: a demo firmware and logo to try are in $demo (demo.dat, logo.bmp)"
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/scripts/run_dialog.sh" "$root/build/$windows/ui/Emblemix.exe" "$demo"
fi

check="$demo/check.txt"
rm -f "$check"
"$root/scripts/run_dialog.sh" "$root/build/$windows/ui/Emblemix.exe" "$demo" "$number"
status=0
"$root/build/native-release/cli/emblemix-cli" check "$demo/demo.dat" "$number" >"$check" 2>&1 ||
  status=$?
sed 's/^/run: /' "$check"
echo "run: emblemix-cli check of the patched demo.dat, slot $number: $check"
if [ "$status" -ne 0 ]; then
  echo "run: the patched demo.dat does not check as Valid (exit status $status)" >&2
  exit 1
fi
