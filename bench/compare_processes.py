#!/usr/bin/env python3
"""Whole-process comparisons of emblemix-cli against plain tools.

Usage: compare_processes.py CLI MAKE_DEMO [RUNS]

Prints three ratios, each with its goal (and, for reference, the insert
against a cp that does not flush):
  insert / cp   median wall time of `emblemix-cli insert` on a valid firmware
                against `cp` of the same file, both flushed to disk, in
                alternating runs (goal: at most 1.5);
  reject 1 GiB / reject 1 byte
                median wall time of rejecting a 1 GiB firmware against a
                1-byte one (goal: at most 2);
  peak memory   the CLI's peak resident memory during an insert (goal: under
                8 MiB).
Exits non-zero when a goal is missed, unless EMBLEMIX_BENCH_GOALS=report
(the test command's short run on a shared machine, where a figure says
nothing about speed and only a failure to run counts).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def exit_status(goals_met):
    """0 when every goal was met or goals are only reported, else 1."""
    return 0 if goals_met or os.environ.get("EMBLEMIX_BENCH_GOALS") == "report" else 1


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def alternate(*commands, runs):
    """Median times of the commands, run in turns after one warm-up each."""
    for command in commands:
        timed(command)
    times = [[] for _ in commands]
    for _ in range(runs):
        for command, samples in zip(commands, times):
            samples.append(timed(command))
    return [statistics.median(samples) for samples in times]


def peak_kib(argv):
    """Peak resident set of one run of argv, in KiB, as GNU time reports it."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return int(report.read().strip())


def main():
    cli, make_demo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    work = tempfile.mkdtemp(prefix="emblemix-bench-", dir=os.environ.get("BENCH_DIR"))
    subprocess.run([make_demo, work], stdout=subprocess.DEVNULL, check=True)
    firmware, logo = os.path.join(work, "demo.dat"), os.path.join(work, "logo.bmp")
    copy = os.path.join(work, "copy.dat")
    # Each insert leaves a valid firmware behind, so the same command repeats.
    insert = [cli, "insert", firmware, logo, "1"]
    cp = ["sh", "-c", 'cp "$1" "$2" && sync "$2"', "cp", firmware, copy]
    cp_unflushed = ["cp", firmware, copy]
    t_insert, t_cp, t_cp_unflushed = alternate(insert, cp, cp_unflushed, runs=runs)

    huge, tiny = os.path.join(work, "huge.dat"), os.path.join(work, "tiny.dat")
    with open(huge, "wb") as f:
        f.truncate(1 << 30)
    with open(tiny, "wb") as f:
        f.write(b"\0")
    t_huge, t_tiny = alternate([cli, "insert", huge, logo, "1"], [cli, "insert", tiny, logo, "1"],
                               runs=runs)
    peak = peak_kib(insert)
    if subprocess.run([cli, "check", firmware], stdout=subprocess.DEVNULL).returncode != 0:
        print("the benchmark's firmware is no longer valid", file=sys.stderr)
        return 1
    shutil.rmtree(work)  # also what the demo maker writes beside them

    results = [
        ("insert / cp (flushed)", t_insert / t_cp, 1.5,
         f"{t_insert * 1e3:.2f} ms / {t_cp * 1e3:.2f} ms"),
        ("reject 1 GiB / reject 1 byte", t_huge / t_tiny, 2.0,
         f"{t_huge * 1e3:.2f} ms / {t_tiny * 1e3:.2f} ms"),
        ("peak memory of an insert, MiB", peak / 1024, 8.0, f"{peak} KiB"),
    ]
    print(f"medians of {runs} alternating runs")
    ok = True
    for name, value, goal, detail in results:
        met = value < goal if "memory" in name else value <= goal
        ok &= met
        print(f"{name:32s} {value:6.2f}  (goal {'<' if 'memory' in name else '<='} {goal}; {detail})"
              f"  {'met' if met else 'MISSED'}")
    print(f"(for reference: cp alone, not flushed, {t_cp_unflushed * 1e3:.2f} ms;"
          f" insert / that = {t_insert / t_cp_unflushed:.2f})")
    return exit_status(ok)


if __name__ == "__main__":
    sys.exit(main())
