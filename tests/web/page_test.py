#!/usr/bin/python3
"""The page, build/web/emblemix.html, driven in headless Chromium (Debian's
chromium and chromium-driver, python3-selenium) in an English locale,
opened from disk with the network cut off: files chosen through the file
inputs, OK pressed, and the downloaded firmware compared byte for byte with
`emblemix-cli insert`'s; thumbnails, the number's range, refusals,
"Извлечь...", the converter and the text logo (the download byte for byte
`emblemix-cli text`'s with the same font, read back by tesseract); the file
boxes and their drops; saving into the chosen file; the name and role of
every control in the accessibility tree that screen readers read; and what
each screen shows at 1280 x 800 and 360 x 740: no two controls overlapping,
no text cut, no sideways scrolling, no English word.
Writes screenshots of each screen at both sizes beside the page, and the
page's at both sizes into README_SHOTS (doc/screens, which README.md
shows).

Usage: page_test.py PAGE EMBLEMIX_CLI EMBLEMIX_MAKE_DEMO README_SHOTS
"""
import base64
import hashlib
import json
import os
import re
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from chromium import start_chromium

PAGE, CLI, MAKE_DEMO, README_SHOTS = sys.argv[1:5]
RANGE = "Номер логотипа должен иметь значение от 1 до 12"
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
SIZES = {"desktop": (1280, 800, False), "phone": (360, 740, True)}
# The Latin words the page may show: its name, the scale maker's, the
# dialog's "OK" and "bmp", and the name of the font it ships.
LATIN_ALLOWED = {"Emblemix", "Quorvel", "OK", "bmp", "DejaVu", "Sans"}

# What a screen shows, measured in the page: the controls (and texts) of the
# top layer (the open dialog, else the page) that overlap, other than one
# inside the other; texts cut by their box or by a box that clips; and
# whether the page or the dialog scrolls sideways.
LAYOUT = """
const root = document.querySelector("dialog[open]") || document.body;
const width = document.documentElement.clientWidth;  // the layout's, however zoomed
function shown(e) {
  const r = e.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) return false;
  for (let a = e; a; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (s.display === "none" || s.visibility === "hidden" || s.opacity === "0") return false;
  }
  return true;
}
function name(e) {
  return e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + " '" +
         (e.innerText || e.value || "").trim().slice(0, 30) + "'";
}
const controls = [...root.querySelectorAll(
    "button, input, select, textarea, canvas, output, label, h1, h2, legend, p, .file-name, #status")]
    .filter(shown);
const overlaps = [];
for (let i = 0; i < controls.length; ++i) {
  for (let j = i + 1; j < controls.length; ++j) {
    const a = controls[i], b = controls[j];
    if (a.contains(b) || b.contains(a)) continue;
    const p = a.getBoundingClientRect(), q = b.getBoundingClientRect();
    const across = Math.min(p.right, q.right) - Math.max(p.left, q.left);
    const down = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
    if (across > 0.5 && down > 0.5) overlaps.push(name(a) + " / " + name(b));
  }
}
const cut = [];
const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const box = node.parentElement;
  if (!node.textContent.trim() || !shown(box)) continue;
  const s = getComputedStyle(box);
  if (s.display !== "inline") {
    if (box.scrollWidth > box.clientWidth || box.scrollHeight > box.clientHeight) {
      cut.push(name(box) + " overflows its box");
    }
  }
  const range = document.createRange();
  range.selectNodeContents(node);
  for (const r of range.getClientRects()) {
    if (r.left < -0.5 || r.right > width + 0.5) cut.push(name(box) + " leaves the window");
    for (let a = box; a && a !== document.documentElement; a = a.parentElement) {
      const c = getComputedStyle(a);
      if (c.overflowX === "visible" && c.overflowY === "visible") continue;
      // What a box scrolls up and down to is not cut (sideways is checked below).
      const scrolls = c.overflowY === "auto" || c.overflowY === "scroll";
      const k = a.getBoundingClientRect();
      if (r.left < k.left - 0.5 || r.right > k.right + 0.5 ||
          (!scrolls && (r.top < k.top - 0.5 || r.bottom > k.bottom + 0.5))) {
        cut.push(name(box) + " clipped by " + name(a));
        break;
      }
    }
  }
}
const sideways = document.documentElement.scrollWidth > width ||
                 (root !== document.body && root.scrollWidth > root.clientWidth);
return {overlaps: overlaps, cut: [...new Set(cut)], sideways: sideways,
        controls: controls.length};
"""


def png_of_logo(bmp, zoom, frame=0):
    """A 2,110-byte logo (1-bit, bottom-up) as a PNG at zoom pixels a dot,
    white around it, for the OCR; the outer `frame` dots (a frame, which is
    no text) left white."""
    assert len(bmp) == 2110
    margin = 16 * zoom
    side = 128 * zoom + 2 * margin
    black_index = 0 if bmp[54:57] == b"\0\0\0" else 1
    rows = []
    for y in range(side):
        row = bytearray([0])
        for x in range(side):
            dx, dy = (x - margin) // zoom, (y - margin) // zoom
            white = True
            if frame <= dx < 128 - frame and frame <= dy < 128 - frame and x >= margin and \
                    y >= margin:
                bit = (bmp[62 + (127 - dy) * 16 + dx // 8] >> (7 - dx % 8)) & 1
                white = bit != black_index
            row.append(255 if white else 0)
        rows.append(bytes(row))

    return grey_png(side, side, rows)


def dots_of(bmp):
    """A 2,110-byte logo's dots, row by row from the top, as a string of 0
    (white) and 1 (black)."""
    black_index = 0 if bmp[54:57] == b"\0\0\0" else 1
    return "".join("1" if ((bmp[62 + (127 - y) * 16 + x // 8] >> (7 - x % 8)) & 1) == black_index
                   else "0" for y in range(128) for x in range(128))


def with_dots(bmp, touched):
    """The logo with the dots {(x, y): black} set."""
    out = bytearray(bmp)
    black_index = 0 if bmp[54:57] == b"\0\0\0" else 1
    for (x, y), black in touched.items():
        at, bit = 62 + (127 - y) * 16 + x // 8, 0x80 >> (x % 8)
        out[at] = out[at] | bit if black == bool(black_index) else out[at] & ~bit
    return bytes(out)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def grey_png(width, height, rows):
    """An 8-bit grey PNG of rows (each a filter byte, then width levels)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))




class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="emblemix-page-")
        cls.files = os.path.join(cls.work, "files")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        subprocess.run([MAKE_DEMO, cls.files], check=True, stdout=subprocess.DEVNULL)
        cls.demo = os.path.join(cls.files, "demo.dat")
        cls.logo = os.path.join(cls.files, "logo.bmp")
        cls.png = os.path.join(cls.files, "logo.png")
        cls.driver = start_chromium(os.path.join(cls.work, "profile"), cls.downloads)
        cls.folder = os.path.dirname(os.path.abspath(PAGE))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.resize("desktop")
        self.driver.get("file://" + os.path.abspath(PAGE))
        WebDriverWait(self.driver, 20).until(
            lambda d: d.execute_script("return document.documentElement.dataset.ready"))

    # --- helpers -----------------------------------------------------------
    def el(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def text(self, css):
        return self.el(css).text

    def choose(self, input_id, path):
        self.el("#" + input_id).send_keys(path)

    def set_number(self, typed):
        box = self.el("#number")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(typed, Keys.TAB)

    def wait_for(self, condition, what):
        WebDriverWait(self.driver, 10).until(lambda d: condition(), message=what)

    def downloaded(self, name):
        """The bytes of a finished download called name."""
        at = os.path.join(self.downloads, name)
        self.wait_for(lambda: os.path.exists(at) and not any(
            n.endswith(".crdownload") for n in os.listdir(self.downloads)), "download " + name)
        time.sleep(0.2)
        with open(at, "rb") as f:
            return f.read()

    def cli(self, *args):
        subprocess.run([CLI, *args], check=True, stdout=subprocess.DEVNULL)

    def resize(self, size):
        """The window at that size, laid out anew (two frames drawn)."""
        width, height, mobile = SIZES[size]
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1,
                                     "mobile": mobile})
        self.driver.execute_async_script(
            "const done = arguments[0];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    def screenshot(self, path):
        """The whole page (the window's width, all its height) as a PNG."""
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot",
                                           {"format": "png", "captureBeyondViewport": True})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def drop(self, target_css, files):
        """Drops files on the element: each ("demo" or a byte count, name),
        the demo firmware read through a file input of the test's own."""
        self.driver.execute_script(
            "if (!document.getElementById('picked')) {"
            "  const input = document.createElement('input'); input.type = 'file';"
            "  input.id = 'picked'; input.hidden = true; document.body.appendChild(input); }")
        if not self.driver.execute_script("return document.getElementById('picked').files.length"):
            self.choose("picked", self.demo)
        self.driver.execute_script("""
            const demo = document.getElementById("picked").files[0];
            const files = arguments[1].map(([what, name]) =>
                new File([what === "demo" ? demo : new Uint8Array(what)], name));
            const data = new DataTransfer();
            files.forEach((f) => data.items.add(f));
            document.querySelector(arguments[0]).dispatchEvent(
                new DragEvent("drop", {dataTransfer: data, bubbles: true, cancelable: true}));""",
            target_css, files)

    def latin_words(self):
        """The Latin words a screen reader would read on the top layer (the
        names, values and descriptions in Chromium's accessibility tree),
        but for the user's own file names."""
        user = set(self.driver.execute_script(
            "return [...document.querySelectorAll('[data-user]')].map((e) => e.textContent)"))
        nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        words = set()
        for node in nodes:
            if node.get("ignored"):
                continue
            texts = [(node.get(key) or {}).get("value", "") for key in ("name", "value", "description")]
            for text in texts:
                if not isinstance(text, str):
                    continue
                for name in user:
                    if name:
                        text = text.replace(name, "")
                words.update(re.findall(r"\b[A-Za-z][A-Za-z'-]*\b", text))
        return words - LATIN_ALLOWED

    def check_screen(self, screen):
        """At both sizes: what the screen shows is clean; its screenshots
        beside the page (and the page's own in README_SHOTS)."""
        try:
            for size in SIZES:
                with self.subTest(screen=screen, size=size):
                    self.resize(size)
                    layout = self.driver.execute_script(LAYOUT)
                    self.assertGreater(layout["controls"], 5)
                    self.assertEqual(layout["overlaps"], [])
                    self.assertEqual(layout["cut"], [])
                    self.assertFalse(layout["sideways"], "sideways scrolling")
                    self.assertEqual(self.latin_words(), set())
                    name = "screenshot-%s.png" % size if screen == "page" else \
                        "screenshot-%s-%s.png" % (screen, size)
                    self.screenshot(os.path.join(self.folder, name))
                    # A dialog taller than the window, scrolled to its end too.
                    if self.driver.execute_script(
                            "const d = document.querySelector('dialog[open]');"
                            "if (!d || d.scrollHeight <= d.clientHeight) return false;"
                            "d.scrollTop = d.scrollHeight; return true;"):
                        self.screenshot(os.path.join(self.folder, name[:-4] + "-end.png"))
                        self.driver.execute_script(
                            "document.querySelector('dialog[open]').scrollTop = 0")
                    if screen == "page":
                        os.makedirs(README_SHOTS, exist_ok=True)
                        shutil.copyfile(os.path.join(self.folder, name),
                                        os.path.join(README_SHOTS, "page-%s.png" % size))
        finally:
            self.resize("desktop")

    def expected_insert(self, *numbers):
        """The demo firmware after `emblemix-cli insert` of the logo into each slot in turn."""
        target = os.path.join(self.work, "expected.dat")
        shutil.copyfile(self.demo, target)
        for n in numbers:
            self.cli("insert", target, self.logo, str(n))
        with open(target, "rb") as f:
            return f.read()

    def pane_ready(self):
        """True once the firmware's thumbnails are drawn (Извлечь... enabled)."""
        return self.el("#extract").is_enabled()

    # --- the tests ---------------------------------------------------------
    def test_ok_downloads_what_the_cli_writes(self):
        self.choose("firmware", self.demo)
        self.choose("picture", self.logo)
        self.set_number("3")
        self.wait_for(self.pane_ready, "the pane")
        self.assertEqual(self.text("#now-title"), "Сейчас в слоте 3")
        self.el("#ok").click()
        self.assertEqual(self.downloaded("demo.dat"), self.expected_insert(3))
        self.assertEqual(self.text("#status"), "ОК: Новая прошивка скачана как demo.dat")
        self.assertEqual(self.el("#number").get_attribute("value"), "4")
        # The next OK patches the patched firmware, as the dialog does.
        os.remove(os.path.join(self.downloads, "demo.dat"))
        self.el("#ok").click()
        self.assertEqual(self.downloaded("demo.dat"), self.expected_insert(3, 4))
        self.assertEqual(self.el("#number").get_attribute("value"), "5")
        # Nothing was fetched from anywhere.
        self.assertEqual(self.driver.execute_script(
            "return performance.getEntriesByType('resource').length"), 0)

    def test_ok_also_saves_into_the_chosen_file_when_asked(self):
        # Headless, nobody can pick a file: the browser's picker is stood in
        # for by one that hands the page the demo firmware (read through a
        # file input) with a handle that keeps what is written into it, or
        # refuses to be written.
        picker = """
            const file = document.getElementById("picked").files[0];
            const refuse = arguments[0];
            window.written = null;
            window.showOpenFilePicker = () => Promise.resolve([{
              kind: "file", name: file.name, getFile: () => Promise.resolve(file),
              createWritable: () => refuse ? Promise.reject(new Error("доступ запрещён")) :
                Promise.resolve({
                  parts: [],
                  write(bytes) { this.parts.push(Array.from(bytes)); return Promise.resolve(); },
                  close() { window.written = this.parts.flat(); return Promise.resolve(); }})}]);"""
        expected = self.expected_insert(3)
        for refuse, status in (
                (False, "ОК: Новая прошивка скачана как demo.dat и записана в исходный файл"),
                (True, "ОК: Новая прошивка скачана как demo.dat; "
                       "в исходный файл не записана: доступ запрещён")):
            with self.subTest(refuse=refuse):
                self.setUp()  # a fresh page
                self.driver.execute_script(
                    "const input = document.createElement('input'); input.type = 'file';"
                    "input.id = 'picked'; document.body.appendChild(input);")
                self.choose("picked", self.demo)
                self.driver.execute_script(picker, refuse)
                self.assertFalse(self.el("#save-into-label").is_displayed())
                self.el("#open-writable").click()
                self.wait_for(self.pane_ready, "the picked firmware")
                self.assertTrue(self.el("#save-into-label").is_displayed())
                self.el("#save-into").click()
                self.choose("picture", self.logo)
                self.set_number("3")
                self.el("#ok").click()
                # The download stays the default, and comes first.
                self.assertEqual(self.downloaded("demo.dat"), expected)
                self.wait_for(lambda: self.text("#status") == status, status)
                written = self.driver.execute_script("return window.written")
                self.assertEqual(bytes(written) if written else None,
                                 None if refuse else expected)

    def test_thumbnail_click_sets_the_number(self):
        self.choose("firmware", self.demo)
        self.wait_for(self.pane_ready, "the pane")
        slots = self.driver.find_elements(By.CSS_SELECTOR, "#strip button")
        self.assertEqual([s.get_attribute("aria-label") for s in slots],
                         ["Слот %d" % n for n in range(1, 13)])
        for n, note in ((9, ""), (4, "Слот пуст")):
            self.el("[aria-label='Слот %d']" % n).click()
            self.assertEqual(self.el("#number").get_attribute("value"), str(n))
            self.assertEqual(self.text("#now-title"), "Сейчас в слоте %d" % n)
            self.assertEqual(self.text("#now-note"), note)
            self.assertEqual(
                [s.get_attribute("aria-pressed") for s in slots].index("true"), n - 1)
        # "Извлечь..." saves the slot shown, as emblemix-cli extract does.
        self.el("#extract").click()
        out = os.path.join(self.work, "slot4.bmp")
        self.cli("extract", self.demo, "4", out)
        with open(out, "rb") as f:
            self.assertEqual(self.downloaded("slot4.bmp"), f.read())

    def test_slots_are_drawn_as_the_dialog_draws_them(self):
        # Each thumbnail in a one-pixel frame: a logo's dots in a black one;
        # an empty slot a light frame with a cross; no firmware, a light
        # frame alone. The current slot framed in the highlight colour.
        looks = """
            return [...document.querySelectorAll("#strip canvas")].map((canvas) => {
              const side = canvas.width, zoom = (side - 2) / 32;
              const pixels = canvas.getContext("2d").getImageData(0, 0, side, side).data;
              const level = (x, y) => pixels[4 * (y * side + x)];
              const edge = new Set(), cross = new Set(), rest = new Set();
              for (let y = 0; y < side; ++y) {
                for (let x = 0; x < side; ++x) {
                  const across = Math.floor((x - 1) / zoom), down = Math.floor((y - 1) / zoom);
                  if (x === 0 || y === 0 || x === side - 1 || y === side - 1) edge.add(level(x, y));
                  else if (across === down || across === 31 - down) cross.add(level(x, y));
                  else rest.add(level(x, y));
                }
              }
              const one = (set) => set.size === 1 ? [...set][0] : "mixed";
              const ring = getComputedStyle(canvas.parentNode).borderTopColor;
              return [one(edge), one(cross), one(rest), ring, side];
            });"""
        clear = "rgba(0, 0, 0, 0)"
        highlight = "rgb(0, 102, 204)"
        self.assertEqual(self.driver.execute_script(looks),
                         [[170, 255, 255, highlight if n == 1 else clear, 66] for n in range(1, 13)])
        self.choose("firmware", self.demo)
        self.wait_for(self.pane_ready, "the pane")
        self.el("[aria-label='Слот 4']").click()
        got = self.driver.execute_script(looks)
        for n, (edge, cross, rest, ring, _) in enumerate(got, 1):
            with self.subTest(slot=n):
                self.assertEqual(ring, highlight if n == 4 else clear)
                if n in (1, 2, 5, 9):  # the demo's logos
                    self.assertEqual(edge, 0)
                    self.assertNotEqual((cross, rest), (255, 255))
                else:
                    self.assertEqual((edge, cross, rest), (170, 170, 255))
        # At phone width one screen pixel a thumbnail pixel.
        self.resize("phone")
        try:
            self.wait_for(lambda: self.driver.execute_script(looks)[0][4] == 34, "smaller thumbnails")
            self.assertEqual(self.driver.execute_script(looks)[3][:3], [170, 170, 255])
        finally:
            self.resize("desktop")

    def test_text_logo_saves_what_the_cli_draws(self):
        shipped = os.path.join(self.work, "shipped.ttf")
        with open(shipped, "wb") as f:
            f.write(bytes(self.driver.execute_script("return Array.from(Emblemix.defaultFont)")))
        self.el("#text-logo-open").click()
        self.assertEqual(self.text("#text-problem"), "Текст пуст")
        self.assertFalse(self.el("#text-save").is_enabled())
        self.assertEqual(self.text("#text-font-name"), "DejaVu Sans")
        for font, typed, clicks, size, flags in (
                (None, "Молоко\nи сыр", ["#text-bold", "input[name=align][value=left]"], None,
                 ["--bold", "--align", "left"]),
                # (The options stay as they were: bold is clicked off again.)
                (LIBERATION, "Кафе «Уют»", ["#text-bold", "input[name=align][value=right]"], "14",
                 ["--align", "right", "--size", "14", "--frame", "2"])):
            with self.subTest(font=font or "the page's"):
                if font:
                    self.choose("text-font", font)
                    self.wait_for(lambda: self.text("#text-font-name") == os.path.basename(font),
                                  "the font taken")
                    Select(self.el("#text-frame")).select_by_visible_text("2")
                box = self.el("#text-lines")
                box.clear()
                box.send_keys(typed)
                for css in clicks:
                    self.el(css).click()
                if size:
                    self.el("#text-size").clear()
                    self.el("#text-size").send_keys(size)
                    self.assertFalse(self.el("#text-auto").is_selected())
                self.wait_for(lambda: self.el("#text-save").is_enabled(), "the text drawn")
                if not font:
                    self.check_screen("text")
                self.el("#text-save").click()
                out = os.path.join(self.work, "text.bmp")
                self.cli("text", typed, out, "--font", font or shipped, *flags)
                got = self.downloaded("text-128.bmp")
                with open(out, "rb") as f:
                    self.assertEqual(got, f.read())
                os.remove(os.path.join(self.downloads, "text-128.bmp"))
                # It became the picture that OK writes.
                self.assertEqual(self.text("#picture-name"), "text-128.bmp")
                self.assertFalse(self.el("#text-logo").is_displayed())
                # It reads back as what was typed.
                png = os.path.join(self.work, "text.png")
                with open(png, "wb") as f:
                    f.write(png_of_logo(got, 4, 2 if font else 0))
                read = subprocess.run(["tesseract", png, "-", "-l", "rus", "--psm", "6"],
                                      capture_output=True, text=True, check=True).stdout
                self.assertEqual([line.strip() for line in read.splitlines() if line.strip()],
                                 typed.split("\n"))
                self.el("#text-logo-open").click()
        # Refusals, in the dialog's words, and nothing to save.
        for set_up, problem in (
                (lambda: self.el("#text-size").send_keys(Keys.BACKSPACE * 3, "200"),
                 "Текст не помещается в логотип"),
                (lambda: self.el("#text-size").send_keys(Keys.BACKSPACE * 3, "5"),
                 "Размер букв — от 8 до 200 точек"),
                (lambda: (self.el("#text-auto").click(), self.choose("text-font", self.logo)),
                 "Файл шрифта не подходит")):
            set_up()
            self.wait_for(lambda: self.text("#text-problem") == problem, problem)
            self.assertFalse(self.el("#text-save").is_enabled())

    def test_refusals_show_the_dialogs_messages(self):
        self.choose("firmware", self.demo)
        self.choose("picture", self.demo)  # a firmware is no logo
        self.wait_for(lambda: self.text("#write-note") == "Рисунок не подходит", "unfit note")
        self.el("#ok").click()
        self.assertEqual(self.text("#status"), "Ошибка формата файла логотипа")
        self.choose("firmware", self.logo)
        self.choose("picture", self.logo)
        self.wait_for(lambda: not self.pane_ready(), "the pane emptied")
        self.el("#ok").click()
        self.assertEqual(self.text("#status"), "Неверный формат исходного файла прошивки")
        for typed in ("13", "0"):
            self.set_number(typed)
            self.assertEqual(self.text("#status"), RANGE)
            self.assertEqual(self.el("#number").get_attribute("value"), "1")
        self.assertEqual(os.listdir(self.downloads), [])

    def conv_click(self, css):
        self.el(css).click()

    def conv_type(self, box_id, typed):
        """Types a number into a box and leaves it (Tab): a change."""
        box = self.el("#" + box_id)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(typed, Keys.TAB)

    def conv_keys(self, css, *keys):
        self.el(css).send_keys(*keys)

    def conv_method(self, value):
        Select(self.el("#conv-method")).select_by_value(value)

    def conv_saved(self):
        """The converter's logo as "Сохранить..." downloads it (the
        converter opened again after)."""
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        self.el("#conv-save").click()
        got = self.downloaded("logo-128.bmp")
        os.remove(os.path.join(self.downloads, "logo-128.bmp"))
        self.el("#convert").click()
        return got

    def cli_converted(self, picture, *flags):
        out = os.path.join(self.work, "converted.bmp")
        subprocess.run([CLI, "convert", picture, out, *flags], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()

    def conv_dots(self):
        """The result view's dots, as a string of 0 and 1."""
        return self.driver.execute_script(
            "const d = document.getElementById('conv-result').getContext('2d')"
            "  .getImageData(0, 0, 128, 128).data;"
            "let s = ''; for (let i = 0; i < d.length; i += 4) s += d[i] ? '0' : '1'; return s;")

    def test_converter_saves_what_the_cli_converts(self):
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        self.assertEqual(self.text("#conv-rotate-value"), "0°")
        # Each case from the options as the picture was opened: the
        # controls used, and the CLI's flags for the same logo.
        rotate = "#conv-rotate"
        for actions, flags in (
                ([(self.conv_method, "atkinson"), (self.conv_click, "#conv-invert")],
                 ["--dither", "atkinson", "--invert"]),
                # A press turns the logo as shown: after one mirror, a quarter
                # turn the other way before it.
                ([(self.conv_click, "#conv-mirror-h"), (self.conv_click, rotate),
                  (self.conv_click, "#conv-trim"), (self.conv_method, "jarvis"),
                  (self.conv_click, "#conv-serpentine"),
                  (self.conv_type, "conv-brightness-number", "20"),
                  (self.conv_keys, "#conv-contrast", Keys.ARROW_RIGHT * 5),
                  (self.conv_type, "conv-gamma-number", "1.8")],
                 ["--rotate", "270", "--mirror", "horizontal", "--trim", "--dither", "jarvis",
                  "--serpentine", "--brightness", "20", "--contrast", "5", "--gamma", "1.8"]),
                # Numbers out of range are brought into it; a fixed level.
                ([(self.conv_click, rotate), (self.conv_click, rotate),
                  (self.conv_click, "#conv-mirror-v"), (self.conv_click, "#conv-mirror-h"),
                  (self.conv_type, "conv-contrast-number", "-250"),
                  (self.conv_type, "conv-gamma-number", "0.01"),
                  (self.conv_type, "conv-brightness-number", "12.6"),
                  (self.conv_click, "input[name=placement][value=fill]"),
                  (self.conv_click, "#conv-auto"),
                  (self.conv_keys, "#conv-level", Keys.HOME, Keys.ARROW_RIGHT * 90)],
                 ["--rotate", "180", "--mirror", "vertical", "--mirror", "horizontal",
                  "--contrast", "-100", "--gamma", "0.1", "--brightness", "13", "--fill",
                  "--threshold", "90"]),
                *(([(self.conv_method, method), (self.conv_keys, "#conv-gamma", Keys.ARROW_LEFT * 4)],
                   ["--dither", method, "--gamma", "0.91"])
                  for method in ("floyd-steinberg", "stucki", "sierra", "bayer2", "bayer4",
                                 "bayer8"))):
            with self.subTest(flags=flags):
                while self.el("#conv-undo").is_enabled():  # back to the opened options
                    self.el("#conv-undo").click()
                for act, *args in actions:
                    act(*args)
                self.assertEqual(self.conv_saved(), self.cli_converted(self.png, *flags))
        # The gamma's slider goes by its logarithm, 1 in the middle.
        self.conv_keys("#conv-gamma", Keys.END)
        self.assertEqual(self.el("#conv-gamma-number").get_attribute("value"), "10")
        self.conv_type("conv-gamma-number", "1")
        self.assertEqual(self.el("#conv-gamma").get_attribute("value"), "0")
        # Serpentine is for error diffusion only; the level for the threshold.
        self.conv_method("bayer4")
        self.assertEqual((self.el("#conv-serpentine").is_enabled(),
                          self.el("#conv-level").is_enabled()), (False, False))
        # The logo becomes the picture that OK writes.
        self.el("#conv-cancel").click()
        self.assertEqual(self.text("#write-note"), "")

    def view_point(self, x, y):
        """Where dot (x, y) of the converter's result view is in the window."""
        left, top, zoom = self.driver.execute_script(
            "const v = document.getElementById('conv-result');"
            "v.scrollIntoView({block: 'nearest'}); const b = v.getBoundingClientRect();"
            "return [b.left + v.clientLeft, b.top + v.clientTop, v.clientWidth / 128];")
        return left + (x + 0.5) * zoom, top + (y + 0.5) * zoom

    def stroke(self, dots, touch=False):
        """The browser's own input on the result view: a press on the first
        of the dots, a drag through the others, let go; by mouse or finger."""
        points = [self.view_point(x, y) for x, y in dots]
        cdp = self.driver.execute_cdp_cmd
        if touch:
            for i, (x, y) in enumerate(points):
                cdp("Input.dispatchTouchEvent", {"type": "touchMove" if i else "touchStart",
                                                 "touchPoints": [{"x": x, "y": y}]})
            cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            return
        mouse = lambda kind, x, y, buttons: cdp("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": "left", "buttons": buttons, "clickCount": 1})
        mouse("mouseMoved", *points[0], 0)
        mouse("mousePressed", *points[0], 1)
        for x, y in points[1:]:
            mouse("mouseMoved", x, y, 1)
        mouse("mouseReleased", *points[-1], 0)

    def test_converter_touch_up(self):
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        plain = self.cli_converted(self.png)
        self.assertEqual(self.conv_dots(), dots_of(plain))
        at = lambda x, y: self.conv_dots()[y * 128 + x]
        black = dots_of(plain).index("1")
        bx, by = black % 128, black // 128
        self.assertEqual(at(0, 0), "0")
        # A click turns a dot over, white and black; a drag paints every
        # dot it crosses (the points between the pointer's too) with the
        # colour the first one got, by mouse and by finger; off the view it
        # paints up to the edge, and back on, from where it came back.
        touched = {}
        for dots, touch, colour, painted in (
                ([(0, 0)], False, True, [(0, 0)]), ([(bx, by)], False, False, [(bx, by)]),
                ([(0, 64), (40, 64), (127, 64)], False, True, [(x, 64) for x in range(128)]),
                ([(90, 6), (90, -9), (100, 12)], False, True,
                 [(90, y) for y in range(7)] + [(100, 12)]),
                ([(64, 64), (64, 100)], True, False, [(64, y) for y in range(64, 101)])):
            with self.subTest(dots=dots, touch=touch):
                self.stroke(dots, touch)
                touched.update({dot: colour for dot in painted})
                self.assertEqual(self.conv_dots(), dots_of(with_dots(plain, touched)))
        # By keyboard: the arrows (with Shift, eight dots) to a dot, Space
        # turns it over; the dot shown framed.
        self.el("#conv-result").send_keys(Keys.ARROW_RIGHT * 5, Keys.SHIFT, Keys.ARROW_DOWN, Keys.NULL,
                                          Keys.ARROW_DOWN * 3, Keys.SPACE)
        self.assertTrue(self.el("#conv-cursor").is_displayed())
        touched[(5, 11)] = dots_of(plain)[11 * 128 + 5] == "0"
        self.assertEqual(self.conv_dots(), dots_of(with_dots(plain, touched)))
        self.el("#conv-undo").click()
        del touched[(5, 11)]
        # One stroke is one step back.
        self.el("#conv-undo").click()
        del touched[(64, 64)]
        for y in range(65, 101):
            del touched[(64, y)]
        self.assertEqual(self.conv_dots(), dots_of(with_dots(plain, {**touched, (64, 64): True})))
        self.el("#conv-method").send_keys(Keys.CONTROL, "y")
        touched.update({(64, y): False for y in range(64, 101)})
        # The touched dots stay when an option changes, and are saved.
        self.el("#conv-invert").click()
        inverted = self.cli_converted(self.png, "--invert")
        self.assertEqual(self.conv_dots(), dots_of(with_dots(inverted, touched)))
        self.assertEqual(self.conv_saved(), with_dots(inverted, touched))
        # "Сбросить правки" clears them, as a step of its own.
        self.el("#conv-touch-reset").click()
        self.assertFalse(self.el("#conv-touch-reset").is_enabled())
        self.assertEqual(self.conv_saved(), inverted)
        self.el("#conv-undo").click()
        self.assertEqual(self.conv_dots(), dots_of(with_dots(inverted, touched)))
        # Back to the opened state, step by step: the clicks and drags undone too.
        while self.el("#conv-undo").is_enabled():
            self.el("#conv-undo").click()
        self.assertEqual(self.conv_saved(), plain)

    def page_font(self):
        """The page's own font file (Emblemix.defaultFont), written out."""
        path = os.path.join(self.work, "page-font.ttf")
        data = self.driver.execute_script(
            "const b = Emblemix.defaultFont; let s = '';"
            "for (let i = 0; i < b.length; ++i) s += String.fromCharCode(b[i]); return btoa(s);")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def test_converter_caption(self):
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        font = self.page_font()
        caption = self.el("#conv-caption")
        # The CLI's caption with the page's font, the lines, boldness and
        # size as typed; each typing one step.
        for typed, bold, size, flags in (
                ("Хлеб", False, "", []),
                ("Хлеб\nот Кати", True, "", ["--bold"]),
                ("Хлеб\nот Кати", False, "11", ["--size", "11"])):
            with self.subTest(typed=typed, bold=bold, size=size):
                while self.el("#conv-undo").is_enabled():
                    self.el("#conv-undo").click()
                caption.send_keys(typed.replace("\n", Keys.ENTER))
                if bold:
                    self.el("#conv-caption-bold").click()
                if size:
                    self.conv_type("conv-caption-size", size)
                self.assertEqual(self.conv_saved(), self.cli_converted(
                    self.png, "--caption", typed, "--font", font, *flags))
        self.check_screen("converter-caption")
        # The typing is one step back (the bold and size are steps of their own).
        self.el("#conv-undo").click()
        self.assertEqual(self.el("#conv-caption-size").get_attribute("value"), "")
        self.el("#conv-undo").click()
        self.assertEqual(caption.get_attribute("value"), "")
        # A third line is refused in the caption's words, and nothing is saved.
        self.el("#conv-redo").click()
        caption.send_keys(Keys.ENTER, "и Пети")
        self.assertEqual(self.text("#conv-message"), "В подписи не больше двух строк")
        self.assertFalse(self.el("#conv-save").is_enabled())
        caption.send_keys(Keys.BACKSPACE * 7)
        self.assertEqual(self.text("#conv-message"), "")
        self.assertTrue(self.el("#conv-save").is_enabled())

    def test_converter_recipe_and_caption(self):
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        # Every kind of option, a two-line bold caption and touched dots
        # (one on the caption), saved with the recipe beside the logo.
        self.el("#conv-rotate").click()
        self.el("#conv-mirror-v").click()
        self.el("#conv-trim").click()
        self.conv_method("stucki")
        self.el("#conv-serpentine").click()
        self.conv_type("conv-brightness-number", "-15")
        self.conv_type("conv-gamma-number", "1.4")
        self.el("#conv-caption").send_keys("Хлеб", Keys.ENTER, "от Кати")
        self.el("#conv-caption-bold").click()
        self.stroke([(3, 3), (20, 9)])
        self.stroke([(64, 120)])
        made = self.conv_dots()
        self.el("#conv-save-recipe").click()
        self.assertEqual(self.text("#conv-recipe-name"), "logo-128.emblemix.json")
        logo = self.conv_saved()
        recipe = os.path.join(self.work, "logo-128.emblemix.json")
        shutil.move(os.path.join(self.downloads, "logo-128.emblemix.json"), recipe)
        with open(recipe, encoding="utf-8") as f:
            text = f.read()
        # The recipe holds the options and the touched dots: the CLI's logo
        # for those options, with those dots set, is the page's.
        written = json.loads(text)
        self.assertEqual({key: written[key] for key in (
            "rotate", "mirror", "trim", "dither", "serpentine", "brightness", "gamma", "caption")},
            {"rotate": 90, "mirror": ["vertical"], "trim": True, "dither": "stucki",
             "serpentine": True, "brightness": -15, "gamma": 1.4, "caption": {
                 "text": "Хлеб\nот Кати", "bold": True, "size": None, "font": {
                     "name": "emblemix-page-font.ttf",
                     "sha256": sha256_of(self.page_font())}}})
        self.assertEqual(written["source"], {
            "name": "logo.png", "sha256": sha256_of(self.png)})
        flags = ["--rotate", "90", "--mirror", "vertical", "--trim", "--dither", "stucki",
                 "--serpentine", "--brightness", "-15", "--gamma", "1.4",
                 "--caption", "Хлеб\nот Кати", "--bold", "--font", self.page_font()]
        self.assertGreater(len(written["touched"]), 18)
        self.assertEqual(logo, with_dots(self.cli_converted(self.png, *flags),
                                         {(x, y): b for x, y, b in written["touched"]}))
        # The CLI redoes it from the recipe, with the page's font, byte for byte.
        self.assertEqual(logo, self.cli_converted(self.png, "--recipe", recipe,
                                                  "--font", self.page_font()))
        # "Открыть рецепт..." redoes it on the opened picture, as one step.
        self.el("#conv-save-recipe").click()
        while self.el("#conv-undo").is_enabled():
            self.el("#conv-undo").click()
        self.assertNotEqual(self.conv_dots(), made)
        self.choose("conv-recipe", recipe)
        self.wait_for(lambda: self.conv_dots() == made, "the recipe's logo")
        self.assertEqual((self.el("#conv-caption").get_attribute("value"),
                          self.el("#conv-method").get_attribute("value")), ("Хлеб\nот Кати", "stucki"))
        self.check_screen("converter-recipe")
        self.assertEqual(self.conv_saved(), logo)
        self.el("#conv-undo").click()
        self.assertEqual(self.conv_dots(), dots_of(self.cli_converted(self.png)))
        # A recipe of another picture, or with a key it does not know, is
        # refused in the page's words, and changes nothing.
        for change, message in (
                (lambda r: re.sub(r'("source": \{[^}]*"sha256": ")([0-9a-f])',
                                  lambda m: m[1] + ("1" if m[2] == "0" else "0"), r, count=1),
                 "Рисунок не тот, из которого сделан рецепт: нужен logo.png"),
                (lambda r: r.replace('"invert"', '"colour": 1,\n  "invert"', 1),
                 "В рецепте неизвестный ключ colour")):
            with self.subTest(message=message):
                bad = os.path.join(self.work, "bad.emblemix.json")
                with open(bad, "w", encoding="utf-8") as f:
                    f.write(change(text))
                self.choose("conv-recipe", bad)
                self.wait_for(lambda: self.text("#conv-message") == message, message)
                self.assertEqual(self.conv_dots(), dots_of(self.cli_converted(self.png)))

    def test_converter_takes_a_pasted_picture(self):
        # The paste event (Ctrl+V) with a PNG file, with the converter shut:
        # it opens on the picture.
        self.driver.execute_script(
            "const input = document.createElement('input'); input.type = 'file';"
            "input.id = 'pasted'; input.hidden = true; document.body.appendChild(input);")
        self.choose("pasted", self.png)
        self.driver.execute_script("""
            const data = new DataTransfer();
            data.items.add(document.getElementById("pasted").files[0]);
            document.body.dispatchEvent(new ClipboardEvent("paste",
                {clipboardData: data, bubbles: true, cancelable: true}));""")
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "the pasted picture")
        self.assertEqual(self.text("#conv-file-name"), "logo.png")
        self.assertEqual(self.conv_saved(), self.cli_converted(self.png))
        # "Вставить": the clipboard read through the browser's clipboard API,
        # once allowed; a clipboard without a picture, and a browser that
        # refuses, each said.
        self.driver.execute_cdp_cmd("Browser.setPermission", {
            "permission": {"name": "clipboard-write"}, "setting": "granted", "origin": "file:///"})
        for holds, reading, message in (
                ("picture", "granted", ""), ("text", "granted", "В буфере обмена нет рисунка"),
                ("picture", "denied", "Браузер не дал прочитать буфер обмена. "
                                      "Вставьте рисунок клавишами Ctrl+V")):
            with self.subTest(holds=holds, reading=reading):
                self.driver.execute_cdp_cmd("Browser.setPermission", {
                    "permission": {"name": "clipboard-read"}, "setting": reading,
                    "origin": "file:///"})
                written = self.driver.execute_async_script("""
                    const done = arguments[1];
                    const item = arguments[0] === "picture"
                        ? {"image/png": document.getElementById("pasted").files[0]}
                        : {"text/plain": new Blob(["Подпись"], {type: "text/plain"})};
                    navigator.clipboard.write([new ClipboardItem(item)]).then(
                        () => done(""), (e) => done(String(e)));""", holds)
                self.assertEqual(written, "")
                self.el("#conv-paste").click()
                self.wait_for(lambda: self.text("#conv-message") == message and
                              (message or self.text("#conv-file-name")), "the paste")
                if not message:
                    self.assertEqual(self.text("#conv-file-name"), "clipboard.png")
                    self.el("#conv-save").click()
                    self.assertEqual(self.downloaded("clipboard-128.bmp"),
                                     self.cli_converted(self.png))
                    self.el("#convert").click()

    def test_converter_warns_of_black_areas(self):
        # 100 x 100, the left 70 columns black: the CLI's warning, in its
        # words; none for the white-ish picture until it is darkened.
        dark = os.path.join(self.work, "dark.png")
        with open(dark, "wb") as f:
            f.write(grey_png(100, 100, [bytes([0] + [0] * 70 + [255] * 30)] * 100))
        light = os.path.join(self.work, "light.png")
        with open(light, "wb") as f:
            f.write(grey_png(100, 100, [bytes([0] + [200] * 100)] * 100))
        out = os.path.join(self.work, "dark.bmp")
        warning = subprocess.run([CLI, "convert", dark, out], capture_output=True, text=True,
                                 check=True).stderr.strip()
        self.assertTrue(warning.startswith("Чёрных точек 70 %"), warning)
        self.el("#convert").click()
        self.choose("conv-file", dark)
        self.wait_for(lambda: self.el("#conv-warning").is_displayed(), "the warning")
        self.assertEqual(self.text("#conv-warning"), warning)
        self.check_screen("converter-warning")
        self.choose("conv-file", light)
        self.wait_for(lambda: not self.el("#conv-warning").is_displayed(), "no warning")
        self.conv_type("conv-brightness-number", "-60")
        self.wait_for(lambda: self.text("#conv-warning").startswith("Чёрных точек 100 %"),
                      "the darkened picture's warning")
        self.el("#conv-undo").click()
        self.assertFalse(self.el("#conv-warning").is_displayed())

    def conv_source(self):
        """The source view as drawn: its width and height on the canvas, and
        the grey level at its top-left, top-right, bottom-left and
        bottom-right pixels."""
        return self.driver.execute_script("""
            const c = document.getElementById("conv-source");
            const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            let x0 = c.width, y0 = c.height, x1 = -1, y1 = -1;
            for (let y = 0; y < c.height; ++y)
              for (let x = 0; x < c.width; ++x)
                if (d[4 * (y * c.width + x) + 3])
                  x0 = Math.min(x0, x), y0 = Math.min(y0, y), x1 = Math.max(x1, x), y1 = Math.max(y1, y);
            const at = (x, y) => d[4 * (y * c.width + x)];
            return [x1 - x0 + 1, y1 - y0 + 1, [at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)]];""")

    def test_converter_source_view_turns_as_the_picture(self):
        # A 40 x 20 picture, white but for a black block at its top left:
        # turned a quarter clockwise, then mirrored top-bottom, the view
        # stands upright with the block at its bottom right; undone, it
        # lies as opened again.
        # (Named as conv_saved expects the logo's name.)
        os.makedirs(os.path.join(self.work, "corner"), exist_ok=True)
        picture = os.path.join(self.work, "corner", "logo.png")
        with open(picture, "wb") as f:
            f.write(grey_png(40, 20, [b"\0" + bytes(0 if x < 10 and y < 5 else 255 for x in range(40))
                                      for y in range(20)]))
        self.el("#convert").click()
        self.choose("conv-file", picture)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        width, height, corners = self.conv_source()
        self.assertEqual(width, 2 * height)
        self.assertEqual(corners, [0, 255, 255, 255])
        self.el("#conv-rotate").click()
        self.el("#conv-mirror-v").click()
        self.assertEqual(self.conv_source(), [height, width, [255, 255, 255, 0]])
        self.assertEqual(self.conv_saved(), self.cli_converted(
            picture, "--rotate", "90", "--mirror", "vertical"))
        self.check_screen("converter-turned")
        self.el("#conv-undo").click()
        self.el("#conv-undo").click()
        self.assertEqual(self.conv_source(), [width, height, [0, 255, 255, 255]])

    def test_converter_undoes_and_redoes_every_change(self):
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        self.assertEqual((self.el("#conv-undo").is_enabled(), self.el("#conv-redo").is_enabled()),
                         (False, False))
        # 60 changes, the view after each kept: five turns, a typed gamma,
        # a method, then the brightness down a step at a time.
        seen = [self.conv_dots()]
        changes = [lambda: self.el("#conv-rotate").click()] * 5 + [
            lambda: self.conv_type("conv-gamma-number", "2.5"),
            lambda: self.conv_method("stucki")] + \
            [lambda: self.el("#conv-brightness").send_keys(Keys.ARROW_LEFT)] * 53
        for change in changes:
            change()
            seen.append(self.conv_dots())
        final = ["--rotate", "90", "--gamma", "2.5", "--dither", "stucki", "--brightness", "-53"]
        self.assertEqual(self.el("#conv-brightness-number").get_attribute("value"), "-53")
        # Ctrl+Z goes back a step at a time to the opened options, and no further.
        for back in range(len(changes)):
            self.el("#conv-method").send_keys(Keys.CONTROL, "z")
            self.assertEqual(self.conv_dots(), seen[-2 - back], "undo %d" % (back + 1))
        self.assertFalse(self.el("#conv-undo").is_enabled())
        self.el("#conv-method").send_keys(Keys.CONTROL, "z")
        self.assertEqual(self.text("#conv-rotate-value"), "0°")
        self.assertEqual(self.conv_saved(), self.cli_converted(self.png))
        # Ctrl+Y and "Повторить" all the way forward again.
        for ahead in range(len(changes)):
            if ahead % 2:
                self.el("#conv-redo").click()
            else:
                self.el("#conv-method").send_keys(Keys.CONTROL, "y")
            self.assertEqual(self.conv_dots(), seen[ahead + 1], "redo %d" % (ahead + 1))
        self.assertFalse(self.el("#conv-redo").is_enabled())
        self.el("#conv-undo").click()
        self.check_screen("converter-changed")  # the buttons, the method's choices in use
        self.el("#conv-redo").click()
        self.assertEqual(self.conv_saved(), self.cli_converted(self.png, *final))
        # A change after an undo drops what could be redone.
        self.el("#conv-undo").click()
        self.el("#conv-invert").click()
        self.assertFalse(self.el("#conv-redo").is_enabled())
        self.assertEqual(self.conv_saved(), self.cli_converted(
            self.png, *final[:-1], "-52", "--invert"))

    def test_dropped_files_take_their_roles(self):
        # Dropped on the page: a firmware by its size or its .dat name (any
        # case), any other file a picture; the first of each counts.
        self.drop("body", [["demo", "firmware.bin"], [10, "picture.dat.bmp"], [10, "other.DAT"]])
        self.wait_for(self.pane_ready, "the demo firmware taken by its size")
        self.wait_for(lambda: self.text("#write-note") == "Рисунок не подходит", "picture taken")
        self.assertEqual((self.text("#firmware-name"), self.text("#picture-name")),
                         ("firmware.bin", "picture.dat.bmp"))
        self.drop("body", [[10, "LOGO.DAT"]])
        self.wait_for(lambda: not self.pane_ready(), "a .dat file taken as the firmware")
        self.el("#ok").click()
        self.assertEqual(self.text("#status"), "Неверный формат исходного файла прошивки")

    def test_file_boxes_choose_and_take_drops(self):
        # "Выбрать файл..." opens its own file input.
        self.driver.execute_script(
            "window.opened = []; HTMLInputElement.prototype.click = function () {"
            "  window.opened.push(this.id); };")
        for box in ("firmware", "picture"):
            self.el("#%s-choose" % box).click()
        self.el("#convert").click()
        self.el("#conv-file-choose").click()
        self.el("#conv-cancel").click()
        self.el("#text-logo-open").click()
        self.el("#text-font-choose").click()
        self.el("#text-cancel").click()
        self.assertEqual(self.driver.execute_script("return window.opened"),
                         ["firmware", "picture", "conv-file", "text-font"])
        # A box takes the first file dropped on it, whatever it is: the
        # firmware on the picture's box is the picture (and does not fit);
        # a .dat file on the firmware's box is the firmware.
        self.choose("firmware", self.demo)
        self.wait_for(self.pane_ready, "the pane")
        self.drop("#picture-name", [["demo", "big.dat"], [10, "small.bmp"]])
        self.wait_for(lambda: self.text("#write-note") == "Рисунок не подходит", "the drop taken")
        self.assertEqual((self.text("#firmware-name"), self.text("#picture-name")),
                         ("demo.dat", "big.dat"))
        self.drop("#firmware-choose", [[10, "small.bmp"], ["demo", "demo.dat"]])
        self.wait_for(lambda: not self.pane_ready(), "the small file taken as the firmware")
        self.assertEqual(self.text("#firmware-name"), "small.bmp")
        # The converter's box opens what is dropped on it; the page behind
        # the converter takes no drop.
        self.el("#convert").click()
        self.drop("#converter", [["demo", "demo.dat"]])
        self.drop("#conv-file-name", [["demo", "photo.png"]])
        self.wait_for(lambda: self.text("#conv-message") ==
                      "Файл не является рисунком, который можно прочитать", "the converter's refusal")
        self.assertEqual(self.driver.execute_script(
            "return document.getElementById('firmware-name').textContent"), "small.bmp")

    def test_keyboard_and_polarity_warning(self):
        self.choose("firmware", self.demo)
        with open(self.logo, "rb") as f:
            reversed_logo = bytearray(f.read())
        reversed_logo[54:62] = reversed_logo[58:62] + reversed_logo[54:58]
        path = os.path.join(self.work, "reversed.bmp")
        with open(path, "wb") as f:
            f.write(reversed_logo)
        self.assertFalse(self.el("#polarity").is_displayed())
        self.choose("picture", path)
        self.wait_for(lambda: self.el("#polarity").is_displayed(), "polarity warning")
        self.assertEqual(self.text("#polarity"),
                         "Палитра рисунка обратная: на этикетке чёрное и белое поменяются местами")
        # Tab from the number reaches OK; Enter on a thumbnail sets the number.
        self.el("#number").click()
        self.el("#number").send_keys(Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "ok")
        self.el("[aria-label='Слот 7']").send_keys(Keys.ENTER)
        self.assertEqual(self.el("#number").get_attribute("value"), "7")

    def test_screen_readers_get_a_name_and_role_for_every_control(self):
        # What a screen reader reads: Chromium's accessibility tree, of the
        # page and then of the converter (a modal dialog: the page behind it
        # is inert).
        self.choose("firmware", self.demo)
        self.choose("picture", self.logo)
        self.wait_for(self.pane_ready, "the pane")

        def value(node, key):
            return (node.get(key) or {}).get("value", "")

        def shown_controls():
            nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
            shown = [n for n in nodes if not n.get("ignored")]
            controls = [(value(n, "role"), value(n, "name")) for n in shown if value(n, "role") in (
                "button", "checkbox", "radio", "slider", "spinbutton", "textbox", "combobox")]
            self.assertEqual([c for c in controls if not c[1].strip()], [],
                             "controls a screen reader cannot name")
            return {(value(n, "role"), value(n, "name")) for n in shown}

        page = shown_controls()
        for role_and_name in (
                ("button", "Файл программного обеспечения весов Quorvel Выбрать файл..."),
                ("button", "Файл рисунка в формате bmp 128x128, ч/б, 1 бит Выбрать файл..."),
                ("button", "Из текста..."),
                ("spinbutton", "Номер логотипа"), ("button", "OK"),
                ("button", "Преобразовать рисунок..."), ("button", "Извлечь..."),
                ("status", ""), *(("button", "Слот %d" % n) for n in range(1, 13))):
            self.assertIn(role_and_name, page)
        self.el("#convert").click()
        converter = shown_controls()
        for role_and_name in (
                ("dialog", "Преобразование рисунка"),
                ("button", "Рисунок для преобразования Выбрать файл..."),
                ("radio", "Вписать"), ("combobox", "Способ"), ("slider", "Уровень"),
                ("checkbox", "Авто (порог по гистограмме)"), ("checkbox", "Обратить"),
                ("button", "Повернуть"), ("checkbox", "Слева направо"),
                ("checkbox", "Сверху вниз"), ("checkbox", "Обрезать поля"),
                ("checkbox", "Змейкой"), ("button", "Отменить"), ("button", "Повторить"),
                *((role, name) for role in ("slider", "spinbutton")
                  for name in ("Яркость", "Контраст", "Гамма")),
                ("image", "Логотип 128 × 128 (точка — 3 × 3)"), ("button", "Сохранить..."),
                ("button", "Вставить"), ("button", "Открыть рецепт..."),
                ("button", "Сбросить правки"), ("textbox", "Подпись"), ("checkbox", "Жирная"),
                ("checkbox", "Сохранить рядом рецепт")):
            self.assertIn(role_and_name, converter)
        self.assertNotIn(("button", "OK"), converter)  # the page behind is inert
        self.el("#conv-cancel").click()
        self.el("#text-logo-open").click()
        text_logo = shown_controls()
        for role_and_name in (
                ("dialog", "Логотип из текста"), ("textbox", "Текст"), ("button", "Шрифт..."),
                ("radio", "Влево"), ("radio", "По центру"), ("radio", "Вправо"),
                ("checkbox", "Жирный"), ("combobox", "Рамка"), ("spinbutton", "Размер"),
                ("checkbox", "Авто (наибольший, что помещается)"),
                ("image", "Логотип 128 × 128 (точка — 2 × 2)"), ("button", "Сохранить...")):
            self.assertIn(role_and_name, text_logo)

    def test_every_screen_is_clean_at_desktop_and_phone_size(self):
        self.check_screen("fresh")
        self.choose("firmware", self.demo)
        self.choose("picture", self.logo)
        self.wait_for(self.pane_ready, "the pane")
        self.check_screen("page")
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        self.check_screen("converter")
        # (The text logo's screen is checked with text typed, in its test.)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
