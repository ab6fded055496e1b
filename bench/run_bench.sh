#!/usr/bin/env bash
# Builds the release preset and prints the engine's benchmark figures and the
# whole-process comparisons with their goals: insert against cp, and
# convert against ImageMagick and over the hostile pictures of the tests
# (bench/compare_convert.py).
# Installs what is missing first. Exits non-zero when a goal is missed;
# with EMBLEMIX_BENCH_GOALS=report the goals are only reported.
#   bench/run_bench.sh [RUNS]   (alternating runs of each comparison; default 15
#                               for insert, 10 for convert)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" >&2
# shellcheck source=../scripts/build_lib.sh
. "$root/scripts/build_lib.sh"
emblemix_build native-release 2>/dev/null
build=build/native-release
export BENCH_DIR=${BENCH_DIR:-$root/build}  # on the disk, so that flushes cost what they cost
"$build/bench/emblemix_bench" --benchmark_min_time=0.2
status=0
python3 bench/compare_processes.py "$build/cli/emblemix-cli" "$build/tools/emblemix-make-demo" "${1:-15}" || status=1
python3 bench/compare_convert.py "$build/cli/emblemix-cli" "${1:-10}" || status=1
exit $status
