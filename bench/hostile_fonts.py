#!/usr/bin/env python3
"""What the fonts made to hurt a renderer cost emblemix-cli.

Usage: hostile_fonts.py CLI

Makes the hostile-font table's fonts (tests/data/make_hostile_fonts.py) and
runs `emblemix-cli text HA OUT.bmp --font FONT` on each (or the font's own
text, make_hostile_fonts.TEXTS), and on two real
fonts from Debian for reference; prints each run's peak resident memory and
processor time, and the most of each over the hostile fonts, with their
goals (at most 64 MiB and 2 s, as for a picture). Exits non-zero when a goal
is missed, unless EMBLEMIX_BENCH_GOALS=report (see compare_processes.py).
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

from compare_convert import cost
from compare_processes import exit_status

sys.path.insert(0, os.path.join(HERE, "..", "tests", "data"))
from make_hostile_fonts import TEXTS

REAL = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"]


def main():
    cli = sys.argv[1]
    work = tempfile.mkdtemp(prefix="emblemix-fonts-bench-", dir=os.environ.get("BENCH_DIR"))
    fonts = os.path.join(work, "fonts")
    subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "data",
                                                 "make_hostile_fonts.py"), fonts], check=True)
    out = os.path.join(work, "out.bmp")
    costs = {}
    for path in sorted(os.path.join(fonts, name) for name in os.listdir(fonts)) + REAL:
        text = TEXTS.get(os.path.basename(path), "HA")
        peak, cpu = cost([cli, "text", text, out, "--font", path])
        print(f"{os.path.basename(path):40s} {peak / 1024:7.1f} MiB {cpu:6.2f} s")
        if path not in REAL:
            costs[os.path.basename(path)] = (peak, cpu)
    shutil.rmtree(work)
    worst_peak = max(costs, key=lambda name: costs[name][0])
    worst_cpu = max(costs, key=lambda name: costs[name][1])
    ok = True
    for name, value, goal, detail in (
            ("hostile fonts: most memory, MiB", costs[worst_peak][0] / 1024, 64.0, worst_peak),
            ("hostile fonts: most processor time, s", costs[worst_cpu][1], 2.0, worst_cpu)):
        met = value <= goal
        ok &= met
        print(f"{name:50s} {value:7.2f}  (goal <= {goal}; {detail}; {len(costs)} fonts)  "
              f"{'met' if met else 'MISSED'}")
    return exit_status(ok)


if __name__ == "__main__":
    sys.exit(main())
