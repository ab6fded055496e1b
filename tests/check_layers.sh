#!/bin/sh
# The layers' rule for #include lines: a front end (cli/, ui/, web/)
# includes no other front end's header; job/ includes no front end's;
# engine/ and base/ include nothing above them. Prints each offending line
# and fails when there is one. Usage: check_layers.sh SOURCE_DIR
set -eu
cd "$1"
status=0
# forbid FOLDER PATTERN: no file under FOLDER includes a header matching PATTERN.
forbid() {
  if grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($2)/" "$1" \
      --include='*.cc' --include='*.h' --include='*.c' --include='*.cpp'; then
    status=1
  fi
}
forbid cli 'ui|web'
forbid ui 'cli|web'
forbid web 'cli|ui'
forbid job 'cli|ui|web'
forbid engine 'job|cli|ui|web'
forbid base 'engine|job|cli|ui|web'
[ "$status" -eq 0 ] || echo "check_layers: a header from another layer is included above" >&2
exit "$status"
