#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# native tests (engine, file layer, CLI, demo), the browser page's tests
# (its engine under node against emblemix-cli, the page in headless
# Chromium), the Wine tests of
# Emblemix.exe on a private virtual X server, the README's run command
# (scripts/run.sh) with no display, as a newcomer runs it, and its other
# commands briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
windows=$("$root/scripts/build.sh" | tail -n 1)
export EMBLEMIX_FUZZ_SEED=1 EMBLEMIX_FUZZ_RUNS=20000

# Memory checking: the native tests under AddressSanitizer and UBSan, and
# the fuzz targets (tests/fuzz), each fuzzed for a while; scripts/fuzz.sh
# fuzzes for as long as one asks. Here every fuzz run is repeatable (a fixed
# seed and at most a fixed number of inputs, see tests/fuzz/run_fuzzer.sh):
# the gate tries the inputs that passed before, and open-ended fuzzing,
# which finds new faults, is run apart from it.
# shellcheck source=build_lib.sh
. "$root/scripts/build_lib.sh"
emblemix_build native-asan
emblemix_build fuzz

# scripts/run.sh with no display must do the main job through the dialog:
# both screenshots written, and the demo.dat it patched checks Valid and is
# byte for byte what emblemix-cli makes of the same files.
run_command() {
  local demo=$root/build/demo number=3 cli=$root/build/native-release/cli/emblemix-cli
  local log=$work/run.log expected=$work/expected shot
  rm -f "$demo/dialog-before-ok.png" "$demo/dialog-after-ok.png" "$demo/check.txt"
  echo "test: scripts/run.sh with no display"
  if ! env -u DISPLAY "$root/scripts/run.sh" 2>&1 | tee "$log"; then
    echo "test: FAILED: scripts/run.sh ended with an error"
    return 1
  fi
  for shot in before after; do
    if ! grep -qxF "run_dialog: screenshot $shot OK: $demo/dialog-$shot-ok.png" "$log" ||
       ! identify "$demo/dialog-$shot-ok.png" >/dev/null 2>&1; then
      echo "test: FAILED: no screenshot $shot OK printed and written as $demo/dialog-$shot-ok.png"
      return 1
    fi
  done
  if ! grep -qxF "run: emblemix-cli check of the patched demo.dat, slot $number: $demo/check.txt" \
       "$log" || [ "$(head -n 1 "$demo/check.txt" 2>/dev/null)" != Valid ]; then
    echo "test: FAILED: the check output $demo/check.txt was not printed or does not say Valid"
    return 1
  fi
  if ! "$root/build/native-release/tools/emblemix-make-demo" "$expected" >/dev/null ||
     ! "$cli" insert "$expected/demo.dat" "$expected/logo.bmp" "$number" >/dev/null ||
     ! cmp "$expected/demo.dat" "$demo/demo.dat"; then
    echo "test: FAILED: the dialog's demo.dat differs from emblemix-cli insert's"
    return 1
  fi
  echo "test: scripts/run.sh passed"
}

# The README's other commands, each run briefly so that none breaks
# unnoticed: fuzz.sh for a few seconds, stress.sh with ctest's own counts
# (fewer kills may never meet a finished command, which the test rightly
# counts as proving nothing), and run_bench.sh with few runs, its goals
# reported but not enforced (on a loaded machine a figure says nothing about
# speed; a failure to run does).
readme_commands() {
  echo "test: scripts/fuzz.sh, scripts/stress.sh and bench/run_bench.sh, briefly"
  "$root/scripts/fuzz.sh" 10 &&
    EMBLEMIX_STRESS_KILLS=300 EMBLEMIX_STRESS_RACE_PAIRS=200 "$root/scripts/stress.sh" &&
    EMBLEMIX_BENCH_GOALS=report "$root/bench/run_bench.sh" 2 ||
    { echo "test: FAILED: a command of the README ended with an error"; return 1; }
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$root/scripts/check_format.sh" || status=1
ctest --preset native-release -j2 || status=1
ctest --preset native-asan -j2 || status=1
ctest --preset fuzz -j2 || status=1
ctest --preset web || status=1
# The README's screenshots come from the screens the Wine tests just took.
ctest --preset "$windows" && "$root/scripts/readme_screens.sh" "$root/build/$windows/screens" ||
  status=1
run_command || status=1
readme_commands || status=1
exit $status
