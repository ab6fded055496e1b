#!/usr/bin/python3
"""The page, build/web/emblemix.html, driven in headless Chromium (Debian's
chromium and chromium-driver, python3-selenium), opened from disk with the
network cut off: files chosen through the file inputs, OK pressed, and the
downloaded firmware compared byte for byte with `emblemix-cli insert`'s;
thumbnails, the number's range, refusals, "Извлечь..." and the converter;
saving into the chosen file; the name and role of every control in the
accessibility tree that screen readers read.
Writes screenshots at desktop and at 360-pixel phone width beside the page.

Usage: page_test.py PAGE EMBLEMIX_CLI EMBLEMIX_MAKE_DEMO
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE, CLI, MAKE_DEMO = sys.argv[1:4]
RANGE = "Номер логотипа должен иметь значение от 1 до 12"


def start_chromium(profile, downloads):
    """Headless Chromium with a fresh profile that fetches nothing of its own."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    # A second download from one page asks the user first; the test allows it.
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads, "download.prompt_for_download": False,
        "profile.default_content_setting_values.automatic_downloads": 1})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    # The network cut off: the page must need none.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": 0,
                            "uploadThroughput": 0})
    return driver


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

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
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

    def test_converter_saves_what_the_cli_converts(self):
        self.el("#convert").click()
        self.choose("conv-file", self.png)
        self.el("input[name=method][value=atkinson]").click()
        self.el("#conv-invert").click()
        self.wait_for(lambda: self.el("#conv-save").is_enabled(), "conversion")
        self.el("#conv-save").click()
        out = os.path.join(self.work, "converted.bmp")
        self.cli("convert", self.png, out, "--dither", "atkinson", "--invert")
        with open(out, "rb") as f:
            self.assertEqual(self.downloaded("logo-128.bmp"), f.read())
        # The logo becomes the picture that OK writes.
        self.assertEqual(self.text("#write-note"), "")

    def test_dropped_files_take_their_roles(self):
        # The demo firmware, read through a file input, dropped with files
        # made in the page: a firmware by its size or its .dat name (any
        # case), any other file a picture; the first of each counts.
        self.choose("picture", self.demo)
        drop = """
            const demo = document.getElementById("picture").files[0];
            const made = {firmware: demo, small: new Uint8Array(10)};
            const files = arguments[0].map(([what, name]) => new File([made[what]], name));
            const data = new DataTransfer();
            files.forEach((f) => data.items.add(f));
            document.body.dispatchEvent(new DragEvent("drop", {dataTransfer: data, bubbles: true,
                                                               cancelable: true}));"""
        self.driver.execute_script(
            drop, [["firmware", "firmware.bin"], ["small", "picture.dat.bmp"],
                   ["small", "other.DAT"]])
        self.wait_for(self.pane_ready, "the demo firmware taken by its size")
        self.wait_for(lambda: self.text("#write-note") == "Рисунок не подходит", "picture taken")
        self.driver.execute_script(drop, [["small", "LOGO.DAT"]])
        self.wait_for(lambda: not self.pane_ready(), "a .dat file taken as the firmware")
        self.el("#ok").click()
        self.assertEqual(self.text("#status"), "Неверный формат исходного файла прошивки")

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
                ("button", "Файл программного обеспечения весов Quorvel"),
                ("button", "Файл рисунка в формате bmp 128x128, ч/б, 1 бит"),
                ("spinbutton", "Номер логотипа"), ("button", "OK"),
                ("button", "Преобразовать рисунок..."), ("button", "Извлечь..."),
                ("status", ""), *(("button", "Слот %d" % n) for n in range(1, 13))):
            self.assertIn(role_and_name, page)
        self.el("#convert").click()
        converter = shown_controls()
        for role_and_name in (
                ("dialog", "Преобразование рисунка"), ("button", "Рисунок для преобразования"),
                ("radio", "Вписать"), ("radio", "Растр Аткинсона"), ("slider", "Уровень"),
                ("checkbox", "Авто (порог по гистограмме)"), ("checkbox", "Обратить"),
                ("image", "Логотип 128 × 128 (точка — 2 × 2)"), ("button", "Сохранить...")):
            self.assertIn(role_and_name, converter)
        self.assertNotIn(("button", "OK"), converter)  # the page behind is inert

    def test_screenshots_at_desktop_and_phone_width(self):
        self.choose("firmware", self.demo)
        self.choose("picture", self.logo)
        self.wait_for(self.pane_ready, "the pane")
        folder = os.path.dirname(os.path.abspath(PAGE))
        self.driver.save_screenshot(os.path.join(folder, "screenshot-desktop.png"))
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 360, "height": 1400, "deviceScaleFactor": 1,
                                     "mobile": True})
        try:
            # Nothing wider than the phone's screen.
            self.assertLessEqual(
                self.driver.execute_script("return document.documentElement.scrollWidth"), 360)
            self.driver.save_screenshot(os.path.join(folder, "screenshot-phone.png"))
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
