#!/usr/bin/env bash
# Makes a demo firmware and logo, patches logo slot 1 with emblemix-cli and
# checks the result. Usage: demo.sh MAKE_DEMO CLI [FOLDER]
set -euo pipefail
make_demo=$1 cli=$2
folder=${3:-$(mktemp -d)}
mkdir -p "$folder"
"$make_demo" "$folder" >/dev/null
echo "demo firmware and logo in $folder"
"$cli" check "$folder/demo.dat" 1
"$cli" insert "$folder/demo.dat" "$folder/logo.bmp" 1
"$cli" check "$folder/demo.dat" 1
