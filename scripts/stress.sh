#!/usr/bin/env bash
# The long runs of the write-path stress tests (tests/stress): emblemix-cli
# killed 10,000 times at random moments on a writable firmware and 10,000
# times on a read-only one, and 2,000 pairs of inserts racing on one
# firmware (plain, read-only, and both keeping a backup), with the crash
# and full-disk tests alongside.
# The normal test run (ctest) does the same with a few hundred of each. As
# root it then runs a live insert 1,000 times beside other writing runs in
# one folder, and a fifth of the kills, on an ext4 image mounted -o sync.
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

# Once more on a file system mounted -o sync (a loop-mounted ext4 image), where
# every rename reaches the disk at once and the seams between a run's steps
# last longest: a live insert beside other writing runs, and the kills.
sync_filter='RacingInserts.InsertBeside*:KilledInsert.*'
if [ "$(id -u)" -ne 0 ]; then
  echo "stress: skipped the runs on a file system mounted -o sync: mounting needs root" | tee -a "$log"
elif ! command -v mkfs.ext4 >/dev/null; then
  echo "stress: skipped the runs on a file system mounted -o sync: no mkfs.ext4" | tee -a "$log"
else
  image=$(mktemp /tmp/emblemix-sync-XXXXXX.img)
  mnt=$(mktemp -d /tmp/emblemix-sync-XXXXXX)
  truncate -s 256M "$image"
  mkfs.ext4 -q -F "$image"
  if mount -o loop,sync "$image" "$mnt" 2>"$log.mount"; then
    chmod 1777 "$mnt"
    echo "stress: on ext4 mounted -o sync at $mnt"
    TMPDIR=$mnt EMBLEMIX_STRESS_BESIDE_INSERTS=${EMBLEMIX_STRESS_BESIDE_INSERTS:-1000} \
      EMBLEMIX_STRESS_KILLS=$((EMBLEMIX_STRESS_KILLS / 5)) \
      build/native-release/tests/stress/emblemix_stress_tests --gtest_filter="$sync_filter" 2>&1 |
      tee -a "$log" || status=1
    umount "$mnt" || umount -l "$mnt"
  else
    echo "stress: skipped the runs on a file system mounted -o sync: $(head -1 "$log.mount")" |
      tee -a "$log"
  fi
  rm -f "$image" "$log.mount"
  rmdir "$mnt"
fi
took=$(($(date +%s) - started))

echo
echo "stress: summary"
grep -E '^\[ stress \]|^stress: (skipped|on ext4)' "$log" || true
grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" || true
echo "stress: took ${took} s; $( [ $status -eq 0 ] && echo "all passed" || echo "FAILED")"
exit $status
