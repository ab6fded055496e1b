#!/usr/bin/env bash
# Fuzzes one target for a number of seconds: from the seeds kept in the
# repository and what earlier runs of this build found, with the target's
# dictionary when it has one. Inputs that fail are written to
# WORK/findings/; libFuzzer's closing statistics (executions, exec/s) are
# printed. Used by ctest in the fuzz build and by scripts/fuzz.sh.
# A target's own limits (input size, time and memory an input may take) are
# libFuzzer flags in tests/fuzz/TARGET.options, TARGET being the seeds'
# folder name; they come after the defaults here and override them.
#
#   run_fuzzer.sh FUZZER SECONDS SEEDS WORK [DICT]
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3 work=$4 dict=${5:-}
mkdir -p "$work/corpus" "$work/findings"
args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
      -artifact_prefix="$work/findings/")
if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
options=$(dirname "$0")/$(basename "$seeds").options
if [ -f "$options" ]; then read -r -a own <"$options" && args+=("${own[@]}"); fi
# Freed memory goes back to the system soon, so that the memory limit
# measures what an input takes, not what the sanitizer's allocator keeps of
# earlier ones (large decodes freed long ago held 270 MB after 10,000 runs).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16:allocator_release_to_os_interval_ms=500"
exec "$fuzzer" "${args[@]}" "$work/corpus" "$seeds"
