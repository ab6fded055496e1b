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
# With EMBLEMIX_FUZZ_SEED set, a run is repeatable: libFuzzer's random seed
# is that number, it starts from the kept seeds alone (its new inputs go to
# WORK/seeded, emptied first), and EMBLEMIX_FUZZ_RUNS, when set, bounds its
# executions. A slower machine then runs a shorter part of the same
# sequence of inputs, never other ones: the test command fuzzes this way,
# so that it tries exactly what has passed before; open-ended fuzzing
# (scripts/fuzz.sh without the seed) is what finds new faults.
#
#   run_fuzzer.sh FUZZER SECONDS SEEDS WORK [DICT]
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3 work=$4 dict=${5:-}
corpus=$work/corpus
args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
      -artifact_prefix="$work/findings/")
if [ -n "${EMBLEMIX_FUZZ_SEED:-}" ]; then
  corpus=$work/seeded
  rm -rf "$corpus"
  args+=(-seed="$EMBLEMIX_FUZZ_SEED")
  if [ -n "${EMBLEMIX_FUZZ_RUNS:-}" ]; then args+=(-runs="$EMBLEMIX_FUZZ_RUNS"); fi
fi
mkdir -p "$corpus" "$work/findings"
if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
options=$(dirname "$0")/$(basename "$seeds").options
if [ -f "$options" ]; then read -r -a own <"$options" && args+=("${own[@]}"); fi
# Freed memory goes back to the system soon, so that the memory limit
# measures what an input takes, not what the sanitizer's allocator keeps of
# earlier ones (large decodes freed long ago held 270 MB after 10,000 runs).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16:allocator_release_to_os_interval_ms=500"
exec "$fuzzer" "${args[@]}" "$corpus" "$seeds"
