#!/usr/bin/env bash
# The Windows program's figures under Wine, beside their goals: the cases of
# tests/wine named "timing/..." (opening the converter on a 12-megapixel
# JPEG, its redraws) and the Windows decoder's stages on that JPEG, which
# the tests never run. bench/run_bench.sh calls it; it builds the Windows
# preset that runs here (32-bit, or 64-bit where the kernel cannot run
# 32-bit programs) if needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=../scripts/build_lib.sh
. "$root/scripts/build_lib.sh"
# shellcheck source=../scripts/wine_env.sh
. "$root/scripts/wine_env.sh"
windows=mingw-release
wine_env_runs_32bit || windows=mingw64-release
emblemix_build "$windows" 2>/dev/null
build=$root/build/$windows
work=$build/bench-wine
run() {
  EMBLEMIX_WINE_FILTER=timing/ bash tests/wine/run_wine_tests.sh "$@" 2>&1 |
    grep --line-buffered -E '^\[ timing \]|FAILED' || true
}
echo "wine: $windows under Wine"
run "$build/ui/Emblemix.exe" "$build/tests/wine/emblemix_wine_tests.exe" "$work/dialog"
run "$build/tests/wine/emblemix_decoder_wine_tests.exe" \
  "$build/tests/wine/emblemix_decoder_wine_tests.exe" "$work/decoder"
