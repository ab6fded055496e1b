#!/usr/bin/env bash
# Builds the release preset and prints the engine's benchmark figures and the
# whole-process comparisons with their goals: a text logo under 20 ms,
# insert against cp, convert against ImageMagick and over the hostile
# pictures of the tests (bench/compare_convert.py), text over the hostile
# fonts of the tests (bench/hostile_fonts.py), and the browser page's
# figures in headless Chromium (bench/web_bench.py).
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
emblemix_build web 2>/dev/null
build=build/native-release
export BENCH_DIR=${BENCH_DIR:-$root/build}  # on the disk, so that flushes cost what they cost
"$build/bench/emblemix_bench" --benchmark_min_time=0.2 --benchmark_out="$BENCH_DIR/engine_bench.json"
status=0
# Goal: a text logo renders in under 20 ms.
python3 - "$BENCH_DIR/engine_bench.json" <<'PY' || status=1
import json, os, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["name"].startswith("BM_RenderTextLogo")]
worst = max(runs, key=lambda b: b["real_time"])
ok = worst["real_time"] < 20 and worst["time_unit"] == "ms"
print(f"text logo: slowest {worst['name']} {worst['real_time']:.2f} ms (goal < 20 ms): {'met' if ok else 'MISSED'}")
sys.exit(0 if ok or os.environ.get("EMBLEMIX_BENCH_GOALS") == "report" else 1)
PY
python3 bench/compare_processes.py "$build/cli/emblemix-cli" "$build/tools/emblemix-make-demo" "${1:-15}" || status=1
python3 bench/compare_convert.py "$build/cli/emblemix-cli" "${1:-10}" || status=1
python3 bench/hostile_fonts.py "$build/cli/emblemix-cli" || status=1
# Debian's python: python3-selenium is installed for it.
/usr/bin/python3 bench/web_bench.py build/web/emblemix.html "$build/cli/emblemix-cli" \
  "$build/tools/emblemix-make-demo" "${1:-10}" || status=1
# The Windows program's figures under Wine.
bench/wine_bench.sh || status=1
exit $status
