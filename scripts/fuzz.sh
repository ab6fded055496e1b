#!/usr/bin/env bash
# Fuzzes every target of tests/fuzz (libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer) for as long as asked, SECONDS in all (default
# 3600), as many targets at once as the machine has cores, each for an
# equal share. Installs what is missing and builds the fuzz preset first.
# Each run starts from the seeds in tests/fuzz/corpus/<target> and what the
# earlier runs of this build found (build/fuzz/fuzz-work/<target>/corpus).
#
# Prints each target's executions and rate and the total; exits non-zero
# on any finding, whose input is kept in build/fuzz/fuzz-work/<target>/findings/.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-3600}
"$root/scripts/setup.sh" >&2
# shellcheck source=build_lib.sh
. "$root/scripts/build_lib.sh"
emblemix_build fuzz

targets=(firmware_validation logo_picture insert cli_arguments picture_conversion text_logo)
jobs=$(nproc)
[ "$jobs" -gt ${#targets[@]} ] && jobs=${#targets[@]}
share=$((seconds * jobs / ${#targets[@]}))
[ "$share" -lt 1 ] && share=1
work=$root/build/fuzz/fuzz-work
echo "fuzz: ${#targets[@]} targets, $jobs at a time, $share s each"

run_one() {
  local target=$1 dict=$root/tests/fuzz/$1.dict
  [ -f "$dict" ] || dict=""
  if "$root/tests/fuzz/run_fuzzer.sh" "$root/build/fuzz/tests/fuzz/emblemix_${target}_fuzz" \
       "$share" "$root/tests/fuzz/corpus/$target" "$work/$target" $dict \
       >"$work/$target.log" 2>&1; then
    echo "fuzz: $target done"
  else
    echo failed >"$work/$target.failed"
    echo "fuzz: $target FOUND A FAILURE: $work/$target.log, input in $work/$target/findings/"
  fi
}
export -f run_one
export root share work
mkdir -p "$work"
for target in "${targets[@]}"; do rm -f "$work/$target.failed"; done
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0 total=0
for target in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log" | tail -n 1)
  printf 'fuzz: %-20s %10s executions %6s exec/s\n' "$target" "${runs:-?}" "${rate:-?}"
  total=$((total + ${runs:-0}))
  [ -e "$work/$target.failed" ] && status=1
done
echo "fuzz: $total executions in all in about $seconds s"
[ $status = 0 ] || echo "fuzz: FAILED: see the findings above"
exit $status
