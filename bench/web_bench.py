#!/usr/bin/python3
"""The browser page's figures, in headless Chromium, against their goals.

Usage: web_bench.py PAGE CLI MAKE_DEMO [RUNS]

  page opened from disk -> ready        median over RUNS fresh loads of
                                        build/web/emblemix.html (navigation
                                        start to Emblemix ready and the page
                                        wired); goal <= 300 ms
  OK -> download started, 1 MB firmware median over RUNS presses of OK on the
                                        demo firmware: the click to the
                                        download link's click; goal <= 50 ms
  converter, 4000 x 3000 JPEG           Emblemix.convert in the page against
                                        the whole `emblemix-cli convert`
                                        process (the same photo as
                                        compare_convert.py), medians of RUNS;
                                        goal <= 2x
  converter option change, 4000 x 3000  the page's converter with the photo
  JPEG open                             open: a change of each kind (invert,
                                        turn, tone, dither, a caption of one
                                        line, two, none) from the control's
                                        event to the new logo drawn, the
                                        slowest kind's median of RUNS; goal
                                        <= 16 ms
  touched dot on screen, 4000 x 3000    the same converter: a press on a dot
  JPEG open                             of the result view (the browser's own
                                        mouse input), from the input's time
                                        stamp to the dot drawn, and a drag on
                                        to the next, from the browser handing
                                        the move to the page (it holds moves
                                        for its next frame) to the dot drawn;
                                        the slower one's median of RUNS; goal
                                        <= 8 ms
  size of emblemix.html                 goal <= 1.5 MiB

Runs with Debian's python (python3-selenium), chromium and chromium-driver,
the network cut off. Exits non-zero when a goal is missed, unless
EMBLEMIX_BENCH_GOALS=report (see compare_processes.py).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from compare_convert import imagemagick
from compare_processes import exit_status, timed


def start_chromium(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--user-data-dir=" + profile):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": 0,
                            "uploadThroughput": 0})
    # Downloads go nowhere: the figure is the page's, not the disk's.
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "deny"})
    return driver


def open_page(driver, url):
    driver.get(url)
    for _ in range(2000):
        ready = driver.execute_script("return window.Emblemix && Emblemix.readyAt")
        if ready:
            return ready
        time.sleep(0.005)
    raise SystemExit("web_bench: the page never became ready")


# Presses OK `runs` times; each press is timed from the click to the
# download link's click (the moment the browser is handed the file).
OK_TIMES = """
const runs = arguments[0], times = [];
const click = HTMLAnchorElement.prototype.click;
let clicked = 0;
HTMLAnchorElement.prototype.click = function () { clicked = performance.now(); click.call(this); };
for (let i = 0; i < runs; ++i) {
  clicked = 0;
  const start = performance.now();
  document.getElementById("ok").click();
  if (!clicked) return "no download: " + document.getElementById("status").textContent;
  times.push(clicked - start);
}
HTMLAnchorElement.prototype.click = click;
return times;
"""

# Reads the file chosen in a file input of its own, then times
# Emblemix.convert on it `runs` times (after one run to warm up).
CONVERT_TIMES = """
const [runs, done] = [arguments[0], arguments[arguments.length - 1]];
document.getElementById("bench-file").files[0].arrayBuffer().then((buffer) => {
  const bytes = new Uint8Array(buffer), times = [];
  let size = Emblemix.convert(bytes).length;
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    size = Emblemix.convert(bytes).length;
    times.push(performance.now() - start);
  }
  done(size === 2110 ? times : "no 2,110-byte logo");
}, (error) => done(String(error)));
"""


# With the converter open on a picture: each kind of change made `runs`
# times through its control, the time of its event's handling (the engine's
# conversion and the logo drawn into the view), the median of each kind.
OPTION_CHANGE_TIMES = """
const runs = arguments[0], $ = (id) => document.getElementById(id);
const fire = (id, kind) => $(id).dispatchEvent(new Event(kind, {bubbles: true}));
const kinds = {
  invert: () => $("conv-invert").click(),
  turn: () => $("conv-rotate").click(),
  tone: () => { $("conv-brightness").stepUp(); fire("conv-brightness", "input"); },
  dither: (i) => {
    $("conv-method").value = ["jarvis", "bayer8", "floyd-steinberg"][i % 3];
    fire("conv-method", "change");
  },
  // One line, then two: the picture placed again into a smaller area.
  caption: (i) => {
    $("conv-caption").value = ["Хлеб", "Хлеб\\nот Кати", ""][i % 3];
    fire("conv-caption", "input");
  },
};
const medians = {};
for (const [kind, change] of Object.entries(kinds)) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    change(i);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  medians[kind] = times[times.length >> 1];
}
return medians;
"""


# Listens, around the page's own listeners, for the result view's presses
# and moves: a press from its input's time stamp to the page having drawn
# the dot; a move (which the browser holds until its next frame, aligning
# moves with the frames) from the browser handing it to the page to the dot
# drawn, and, for comparison, from its time stamp.
TOUCH_LISTEN = """
const view = document.getElementById("conv-result");
view.scrollIntoView({block: "nearest"});
window.touchTimes = {press: [], drag: [], held: []};
let handed = 0;
window.addEventListener("pointermove", () => { handed = performance.now(); }, {capture: true});
view.addEventListener("pointerdown", (e) => touchTimes.press.push(performance.now() - e.timeStamp));
view.addEventListener("pointermove", (e) => {
  if (!e.buttons) return;
  touchTimes.drag.push(performance.now() - handed);
  touchTimes.held.push(performance.now() - e.timeStamp);
});
const box = view.getBoundingClientRect();
return [box.left + view.clientLeft, box.top + view.clientTop, view.clientWidth / 128];
"""


def touch_times(driver, runs):
    """Presses a dot and drags on to the next `runs` times, through the
    browser's mouse input; the medians of the press's and the move's times."""
    left, top, zoom = driver.execute_script(TOUCH_LISTEN)
    mouse = lambda kind, x, y, buttons: driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
        "type": kind, "x": left + (x + 0.5) * zoom, "y": top + (y + 0.5) * zoom,
        "button": "left", "buttons": buttons, "clickCount": 1})
    for i in range(runs):
        x, y = 10 + 2 * (i % 50), 10 + i // 50
        mouse("mouseMoved", x, y, 0)
        mouse("mousePressed", x, y, 1)
        mouse("mouseMoved", x + 1, y, 1)
        mouse("mouseReleased", x + 1, y, 0)
    times = driver.execute_script("return touchTimes")
    if len(times["press"]) != runs or len(times["drag"]) < runs:
        raise SystemExit(f"web_bench: the view saw {len(times['press'])} presses and "
                         f"{len(times['drag'])} drags of {runs}")
    return {kind: statistics.median(t) for kind, t in times.items()}


def main():
    page, cli, make_demo = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    work = tempfile.mkdtemp(prefix="emblemix-web-bench-", dir=os.environ.get("BENCH_DIR"))
    subprocess.run([make_demo, work], stdout=subprocess.DEVNULL, check=True)
    photo = os.path.join(work, "photo.jpg")
    subprocess.run([imagemagick(), "-seed", "7", "-size", "4000x3000", "plasma:fractal",
                    "-blur", "0x2", "-quality", "90", photo], check=True)
    url = "file://" + os.path.abspath(page)
    driver = start_chromium(os.path.join(work, "profile"))
    try:
        open_page(driver, url)  # the first load fills the browser's caches
        ready = statistics.median(open_page(driver, url) for _ in range(runs))

        driver.find_element(By.ID, "firmware").send_keys(os.path.join(work, "demo.dat"))
        driver.find_element(By.ID, "picture").send_keys(os.path.join(work, "logo.bmp"))
        while not driver.find_element(By.ID, "extract").is_enabled():
            time.sleep(0.01)
        times = driver.execute_script(OK_TIMES, runs + 1)
        if isinstance(times, str):
            raise SystemExit("web_bench: " + times)
        ok = statistics.median(times[1:])

        driver.execute_script("const input = document.createElement('input');"
                              "input.type = 'file'; input.id = 'bench-file';"
                              "document.body.appendChild(input);")
        driver.find_element(By.ID, "bench-file").send_keys(photo)
        driver.set_script_timeout(600)
        times = driver.execute_async_script(CONVERT_TIMES, runs)
        if isinstance(times, str):
            raise SystemExit("web_bench: " + times)
        in_page = statistics.median(times) / 1e3

        driver.find_element(By.ID, "convert").click()
        driver.find_element(By.ID, "conv-file").send_keys(photo)
        while not driver.find_element(By.ID, "conv-save").is_enabled():
            time.sleep(0.01)
        changes = driver.execute_script(OPTION_CHANGE_TIMES, runs)
        touches = touch_times(driver, runs)
    finally:
        driver.quit()
    out = os.path.join(work, "cli.bmp")
    native_argv = [cli, "convert", photo, out]
    timed(native_argv)
    native = statistics.median(timed(native_argv) for _ in range(runs))
    # The same conversion natively with the page's own decoder (stb_image,
    # whole pictures): what WebAssembly itself costs, beside the goal.
    os.environ["EMBLEMIX_PICTURE_DECODER"] = "stb"
    try:
        native_stb = statistics.median(timed(native_argv) for _ in range(runs))
    finally:
        del os.environ["EMBLEMIX_PICTURE_DECODER"]
    size = os.path.getsize(page)
    shutil.rmtree(work)

    results = [
        ("page opened from disk -> ready, ms", ready, 300.0, ""),
        ("OK -> download started (1 MB), ms", ok, 50.0, ""),
        ("convert 4000x3000 JPEG page / CLI", in_page / native, 2.0,
         f"{in_page * 1e3:.1f} ms in the page / {native * 1e3:.1f} ms emblemix-cli"),
        ("converter option change (12 MP open), ms", max(changes.values()), 16.0,
         ", ".join(f"{kind} {ms:.1f} ms" for kind, ms in changes.items())),
        ("touched dot on screen (12 MP open), ms", max(touches["press"], touches["drag"]), 8.0,
         f"press {touches['press']:.2f} ms, drag {touches['drag']:.2f} ms; a move held "
         f"for the browser's next frame: {touches['held']:.2f} ms from its time stamp"),
        ("size of emblemix.html, MiB", size / 1048576, 1.5, f"{size} bytes"),
    ]
    print(f"the page in headless Chromium, medians of {runs} runs")
    print(f"(for comparison: emblemix-cli with the page's decoder, stb_image, "
          f"{native_stb * 1e3:.1f} ms: the page takes {in_page / native_stb:.2f}x that)")
    met_all = True
    for name, value, goal, detail in results:
        met = value <= goal
        met_all &= met
        note = f"; {detail}" if detail else ""
        print(f"{name:40s} {value:8.2f}  (goal <= {goal}{note})  {'met' if met else 'MISSED'}")
    return exit_status(met_all)


if __name__ == "__main__":
    sys.exit(main())
