#!/usr/bin/env bash
# Runs the agreement table (agreement_table.js) with a private Wine prefix
# and virtual X server for emblemix-cli.exe and the dialog, stopped again on
# every way out.
#
# Usage: agreement_table.sh PAGE EMBLEMIX_CLI EMBLEMIX_CLI_EXE EMBLEMIX_EXE DIALOG_CONTROLS_EXE OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/wine_env.sh
. "$here/../../scripts/wine_env.sh"
if [ $# -ne 6 ]; then
  echo "usage: $0 PAGE EMBLEMIX_CLI EMBLEMIX_CLI_EXE EMBLEMIX_EXE DIALOG_CONTROLS_EXE OUT_DIR" >&2
  exit 2
fi
for file in "$1" "$2" "$3" "$4" "$5"; do
  if [ ! -f "$file" ]; then
    echo "agreement_table: $file does not exist (scripts/build.sh builds every front end)" >&2
    exit 1
  fi
done
out=$(realpath -m "$6")
mkdir -p "$out"
wine_env_traps
wine_env_pick_loader "$3"
wine_env_start_xvfb
wine_env_make_prefix "$out/prefix"
node "$here/agreement_table.js" "$1" "$2" "$3" "$4" "$5" "$out/table"
