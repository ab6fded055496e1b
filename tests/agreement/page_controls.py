#!/usr/bin/python3
"""The page's converter for the agreement table, in headless Chromium
(Debian's chromium, chromium-driver and python3-selenium), opened from disk
with the network cut off: for each case of CASES (a JSON list of {picture,
saved, controls}), the page opened anew, "Преобразовать рисунок..." pressed,
the picture chosen through the converter's file box, its controls used as a
person uses them, and the logo that "Сохранить..." downloads written to
`saved`. agreement_table.js compares it with the CLI's, byte for byte.

The controls' words are those of dialog_controls.cc: fit, fill, center,
rotate (one press), mirror-h, mirror-v, trim, invert, serpentine,
"method NAME", "level N", and "gamma X", "contrast N", "brightness N"
(typed into the number's box); and the page's own: "caption TEXT" (typed
into the caption's box, "\\n" a new line), caption-bold, "caption-size N",
"touch X Y" (a click on that dot of the result) and "drag X1 Y1 X2 Y2" (the
mouse pressed on one dot, moved to the other and let go).

Usage: page_controls.py PAGE CASES WORK
Prints one line for each case it could not finish; exits non-zero then.
"""
import json
import os
import shutil
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from chromium import start_chromium  # noqa: E402

PAGE, CASES, WORK = sys.argv[1:4]
BUTTONS = {"rotate": "#conv-rotate", "mirror-h": "#conv-mirror-h", "mirror-v": "#conv-mirror-v",
           "trim": "#conv-trim", "invert": "#conv-invert", "serpentine": "#conv-serpentine",
           "caption-bold": "#conv-caption-bold",
           **{p: "input[name=placement][value=%s]" % p for p in ("fit", "fill", "center")}}




def dot_offset(view, x, y):
    """The offset of dot (x, y)'s centre from the result view's centre, in
    CSS pixels (as ActionChains moves to an element)."""
    rect = view.rect
    return (round((x + 0.5) * rect["width"] / 128 - rect["width"] / 2),
            round((y + 0.5) * rect["height"] / 128 - rect["height"] / 2))


def use(driver, control):
    """Uses one control of the open converter, named by its word (and value)."""
    el = lambda css: driver.find_element(By.CSS_SELECTOR, css)
    word, _, value = control.partition(" ")
    if word in BUTTONS:
        el(BUTTONS[word]).click()
    elif word == "method":
        Select(el("#conv-method")).select_by_value(value)
    elif word == "level":
        if el("#conv-auto").is_selected():
            el("#conv-auto").click()
        el("#conv-level").send_keys(Keys.HOME, Keys.ARROW_RIGHT * int(value))
        if el("#conv-level").get_attribute("value") != value:
            raise AssertionError("the level's slider is not at " + value)
    elif word == "caption":
        box = el("#conv-caption")
        box.send_keys(value.replace("\\n", "\n"))
    elif word in ("touch", "drag"):
        view = el("#conv-result")
        numbers = [int(n) for n in value.split()]
        actions = ActionChains(driver).move_to_element_with_offset(view, *dot_offset(view, *numbers[:2]))
        if word == "touch":
            actions.click()
        else:
            actions.click_and_hold().move_to_element_with_offset(
                view, *dot_offset(view, *numbers[2:])).release()
        actions.perform()
    elif word in ("gamma", "contrast", "brightness", "caption-size"):
        box = el("#conv-caption-size" if word == "caption-size" else "#conv-%s-number" % word)
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(value, Keys.TAB)
        if box.get_attribute("value") != value:
            raise AssertionError("the %s box shows %s" % (word, box.get_attribute("value")))
    else:
        raise AssertionError("no such control: " + control)


def convert(driver, downloads, case):
    driver.get("file://" + os.path.abspath(PAGE))
    wait = WebDriverWait(driver, 20)
    wait.until(lambda d: d.execute_script("return document.documentElement.dataset.ready"))
    driver.find_element(By.CSS_SELECTOR, "#convert").click()
    driver.find_element(By.CSS_SELECTOR, "#conv-file").send_keys(case["picture"])
    save = driver.find_element(By.CSS_SELECTOR, "#conv-save")
    wait.until(lambda d: save.is_enabled(), "the conversion")
    for control in case["controls"]:
        use(driver, control)
    save.click()
    name = os.path.splitext(os.path.basename(case["picture"]))[0] + "-128.bmp"
    at = os.path.join(downloads, name)
    wait.until(lambda d: os.path.exists(at) and not any(
        n.endswith(".crdownload") for n in os.listdir(downloads)), "the download " + name)
    shutil.move(at, case["saved"])


def main():
    with open(CASES, encoding="utf-8") as f:
        cases = json.load(f)
    downloads = os.path.join(WORK, "downloads")
    os.makedirs(downloads, exist_ok=True)
    driver = start_chromium(os.path.join(WORK, "profile"), downloads)
    failed = 0
    try:
        for case in cases:
            try:
                convert(driver, downloads, case)
            except Exception as error:  # one case's failure, reported; the others go on
                failed += 1
                print("%s %s: %s" % (os.path.basename(case["picture"]), case["controls"],
                                     str(error).strip().splitlines()[0] if str(error).strip()
                                     else type(error).__name__))
    finally:
        driver.quit()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
