#!/usr/bin/env bash
# Makes a demo firmware and logo, patches logo slot 1 with emblemix-cli and
# checks the result. Usage: demo.sh MAKE_DEMO CLI [FOLDER]
# FOLDER need not exist (emblemix-make-demo makes it); by default it is a
# new folder in a temporary one, removed at the end.
set -euo pipefail
make_demo=$1 cli=$2
if [ $# -ge 3 ]; then
  folder=$3
else
  base=$(mktemp -d)
  trap 'rm -rf "$base"' EXIT
  folder=$base/try
fi
"$make_demo" "$folder" >/dev/null
echo "demo firmware and logo in $folder"
"$cli" check "$folder/demo.dat" 1
"$cli" insert "$folder/demo.dat" "$folder/logo.bmp" 1
"$cli" check "$folder/demo.dat" 1
