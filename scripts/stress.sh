#!/usr/bin/env bash
# The long runs of the write-path stress tests (tests/stress): emblemix-cli
# killed 10,000 times at random moments on a writable firmware and 10,000
# times on a read-only one, and 2,000 pairs of inserts racing on one
# firmware (plain, read-only, and both keeping a backup), with the crash
# and full-disk tests alongside.
# The normal test run (ctest) does the same with a few hundred of each.
#
#   scripts/stress.sh [GTEST OPTIONS...]     e.g. --gtest_filter='Killed*'
#
# EMBLEMIX_STRESS_KILLS and EMBLEMIX_STRESS_RACE_PAIRS change the counts.
# Prints the counts of every test at the end; exits non-zero if a test failed.
# Run as root for the full-disk test (it mounts a small tmpfs) and for the
# permission cases, which then run as the user nobody.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export EMBLEMIX_STRESS_KILLS=${EMBLEMIX_STRESS_KILLS:-10000}
export EMBLEMIX_STRESS_RACE_PAIRS=${EMBLEMIX_STRESS_RACE_PAIRS:-2000}

"$root/scripts/setup.sh" >&2
# shellcheck source=build_lib.sh
. "$root/scripts/build_lib.sh"
emblemix_build native-release

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "stress: $EMBLEMIX_STRESS_KILLS kills per firmware kind, $EMBLEMIX_STRESS_RACE_PAIRS race pairs"
started=$(date +%s)
status=0
build/native-release/tests/stress/emblemix_stress_tests "$@" 2>&1 | tee "$log" || status=1
took=$(($(date +%s) - started))

echo
echo "stress: summary"
grep -E '^\[ stress \]' "$log" || true
grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" || true
echo "stress: took ${took} s; $( [ $status -eq 0 ] && echo "all passed" || echo "FAILED")"
exit $status
