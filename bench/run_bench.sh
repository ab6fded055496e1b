#!/usr/bin/env bash
# Builds the release preset and prints the engine's benchmark figures and the
# whole-process comparisons with their goals: insert against cp, and
# convert against ImageMagick (bench/compare_convert.py).
#   bench/run_bench.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=../scripts/build_lib.sh
. "$root/scripts/build_lib.sh"
emblemix_build native-release 2>/dev/null
build=build/native-release
export BENCH_DIR=${BENCH_DIR:-$root/build}  # on the disk, so that flushes cost what they cost
"$build/bench/emblemix_bench" --benchmark_min_time=0.2
status=0
python3 bench/compare_processes.py "$build/cli/emblemix-cli" "$build/tools/emblemix-make-demo" "${1:-15}" || status=1
python3 bench/compare_convert.py "$build/cli/emblemix-cli" 10 || status=1
exit $status
