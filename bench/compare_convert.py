#!/usr/bin/env python3
"""Whole-process comparison of `emblemix-cli convert` against ImageMagick.

Usage: compare_convert.py CLI [RUNS]

Makes two pictures with ImageMagick (a 4000 x 3000 photo-like JPEG and a
2000 x 2000 RGBA PNG with soft alpha edges), then for each times, in
alternating runs of one session, `emblemix-cli convert IN OUT.bmp` against
the ImageMagick command that does the same job:

  convert IN -resize 128x128 -background white -gravity center
          -extent 128x128 -threshold 50% -monochrome BMP3:OUT

and, for the JPEG, against the same command told the size it needs
(`-define jpeg:size=256x256` before IN), and twice with every step of the
conversion on (turned, mirrored, trimmed, toned, diffused with a large
kernel, serpentine; the second with another gamma and inverted:
`--rotate 90 --mirror horizontal --trim --gamma 1.5 --contrast 20
--brightness 10 --dither jarvis --serpentine --invert`) against
ImageMagick doing as much:

  convert IN -rotate 90 -flop -fuzz 6% -trim +repage -resize 128x128
          -background white -gravity center -extent 128x128 -gamma 2.2
          -brightness-contrast 10x20 -dither FloydSteinberg -monochrome BMP3:OUT

  (the second: -gamma 1.5 and -negate after -monochrome)

Prints the ratios of the medians with their goals (JPEG at most 0.1 and 1.0
of the told command, every step at most 0.1 each time, PNG at most 0.2), the CLI's
peak resident memory while converting the JPEG, plain and with every step
(at most 16 MiB), and the most memory and processor time that any picture of the
hostile table (tests/data/make_hostile_pictures.py) takes, converted or
refused, by each decoder (the platform's, and the portable one with
EMBLEMIX_PICTURE_DECODER=stb) (at most 64 MiB and 2 s). Exits non-zero when a goal is missed,
unless EMBLEMIX_BENCH_GOALS=report (see compare_processes.py).
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

from compare_processes import alternate, exit_status, peak_kib


def imagemagick():
    """ImageMagick's own convert program (not a wrapper script in front of it)."""
    for name in ("convert-im6.q16", "convert-im6", "convert"):
        path = shutil.which(name)
        if path:
            return path
    raise SystemExit("compare_convert: ImageMagick's convert is not installed")


def cost(argv, env=None):
    """Peak resident set (KiB) and processor time (user + system, s) of one run."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report.name] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, env=env)
        peak, user, system = report.read().split()[-3:]
        return int(peak), float(user) + float(system)


def main():
    cli = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    magick = imagemagick()
    work = tempfile.mkdtemp(prefix="emblemix-convert-bench-", dir=os.environ.get("BENCH_DIR"))
    photo, shape = os.path.join(work, "photo.jpg"), os.path.join(work, "shape.png")
    # A plasma has detail everywhere, as a photo does; the seed keeps it the
    # same from run to run.
    subprocess.run([magick, "-seed", "7", "-size", "4000x3000", "plasma:fractal",
                    "-blur", "0x2", "-quality", "90", photo], check=True)
    # A gradient cut out by a blurred disc: alpha from 0 to 255.
    subprocess.run([magick, "-size", "2000x2000", "gradient:navy-orange",
                    "(", "-size", "2000x2000", "xc:black", "-fill", "white",
                    "-draw", "circle 1000,1000 1000,150", "-blur", "0x25", ")",
                    "-alpha", "off", "-compose", "copy_opacity", "-composite",
                    "PNG32:" + shape], check=True)
    out_cli, out_im = os.path.join(work, "cli.bmp"), os.path.join(work, "im.bmp")

    results = []
    job = ["-resize", "128x128", "-background", "white", "-gravity", "center",
           "-extent", "128x128", "-threshold", "50%", "-monochrome", "BMP3:" + out_im]
    for label, picture, goal in (("convert 4000x3000 JPEG", photo, 0.1),
                                 ("convert 2000x2000 RGBA PNG", shape, 0.2)):
        commands = [[cli, "convert", picture, out_cli], [magick, picture] + job]
        if picture == photo:
            commands.append([magick, "-define", "jpeg:size=256x256", picture] + job)
        t_ours, t_theirs, *t_told = alternate(*commands, runs=runs)
        if os.path.getsize(out_cli) != 2110:
            print(f"{label}: emblemix-cli wrote no 2,110-byte BMP", file=sys.stderr)
            return 1
        results.append((label + " / ImageMagick", t_ours / t_theirs, goal,
                        f"{t_ours * 1e3:.1f} ms / {t_theirs * 1e3:.1f} ms"))
        for t in t_told:
            results.append((label + " / ImageMagick told 256x256", t_ours / t, 1.0,
                            f"{t_ours * 1e3:.1f} ms / {t * 1e3:.1f} ms"))
    # Every step of the conversion on, as the CLI and ImageMagick name them:
    # the turns, the trim, the tones, an error diffusion with a large kernel
    # (ImageMagick has none larger than Floyd-Steinberg's), serpentine, and
    # (the second) inverted dots.
    im_every_step = ["-rotate", "90", "-flop", "-fuzz", "6%", "-trim", "+repage",
                     "-resize", "128x128", "-background", "white", "-gravity", "center",
                     "-extent", "128x128"]
    every_step = ["--rotate", "90", "--mirror", "horizontal", "--trim", "--gamma", "2.2",
                  "--contrast", "20", "--brightness", "10", "--dither", "jarvis", "--serpentine"]
    inverted = ["--rotate", "90", "--mirror", "horizontal", "--trim", "--gamma", "1.5",
                "--contrast", "20", "--brightness", "10", "--dither", "jarvis", "--serpentine",
                "--invert"]
    for label, ours, theirs in (
            ("every step", every_step,
             ["-gamma", "2.2", "-brightness-contrast", "10x20", "-dither", "FloydSteinberg",
              "-monochrome"]),
            ("every step, inverted", inverted,
             ["-gamma", "1.5", "-brightness-contrast", "10x20", "-dither", "FloydSteinberg",
              "-monochrome", "-negate"])):
        t_ours, t_theirs = alternate(
            [cli, "convert", photo, out_cli] + ours,
            [magick, photo] + im_every_step + theirs + ["BMP3:" + out_im], runs=runs)
        if os.path.getsize(out_cli) != 2110:
            print(f"convert, {label}: emblemix-cli wrote no 2,110-byte BMP", file=sys.stderr)
            return 1
        results.append((f"convert 4000x3000 JPEG, {label} / ImageMagick", t_ours / t_theirs, 0.1,
                        f"{t_ours * 1e3:.1f} ms / {t_theirs * 1e3:.1f} ms"))
    peak = peak_kib([cli, "convert", photo, out_cli])
    results.append(("peak memory of convert (JPEG), MiB", peak / 1024, 16.0, f"{peak} KiB"))
    peak = peak_kib([cli, "convert", photo, out_cli] + every_step)
    results.append(("peak memory of convert (JPEG, every step), MiB", peak / 1024, 16.0,
                    f"{peak} KiB"))

    hostile = os.path.join(work, "hostile")
    subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "data",
                                                 "make_hostile_pictures.py"), hostile], check=True)
    portable = dict(os.environ, EMBLEMIX_PICTURE_DECODER="stb")
    costs = {}
    for name in sorted(os.listdir(hostile)):
        argv = [cli, "convert", os.path.join(hostile, name), out_cli]
        costs[name] = cost(argv)
        costs[name + " (stb)"] = cost(argv, portable)
    worst_peak = max(costs, key=lambda name: costs[name][0])
    worst_cpu = max(costs, key=lambda name: costs[name][1])
    results.append(("hostile pictures: most memory, MiB", costs[worst_peak][0] / 1024, 64.0,
                    f"{worst_peak}; {len(costs) // 2} pictures, two decoders"))
    results.append(("hostile pictures: most processor time, s", costs[worst_cpu][1], 2.0,
                    worst_cpu))

    shutil.rmtree(work)
    print(f"medians of {runs} alternating runs")
    ok = True
    for name, value, goal, detail in results:
        met = value <= goal
        ok &= met
        print(f"{name:58s} {value:7.2f}  (goal <= {goal}; {detail})  {'met' if met else 'MISSED'}")
    return exit_status(ok)


if __name__ == "__main__":
    sys.exit(main())
