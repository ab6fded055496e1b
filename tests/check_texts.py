#!/usr/bin/env python3
"""Every word of the dialogs and the page comes from job/texts.txt.

Fails, naming each place, when a Russian text is typed in a string of
res/emblemix.rc (its templates, its version block), in the markup or the
style of web/emblemix.html.in, or in a string of web/*.js (comments may
quote a text), when a TXT_ row of the table says what another row says, and
when an id those files name has no row in the table:
EMBLEMIX_TXT_... in the .rc, data-text="..." and data-text-NAME="..." in
the markup, words("...") and label("...") in the page's script, and the
marks "@TXT_...@" the build writes the text into (web/make_page.cmake).
Usage: check_texts.py SOURCE_DIR
"""
import glob
import os
import re
import sys

CYRILLIC = re.compile("[\u0400-\u04ff]")


def blank(text, start, end):
    """`text` with [start, end) turned into spaces (its line breaks kept)."""
    return text[:start] + re.sub(r"[^\n]", " ", text[start:end]) + text[end:]


def without_comments(text, regex_literals):
    """C-like source with its comments blanked: strings ("", '', ``) and, for
    JavaScript, regular expression literals are skipped whole, so that
    neither "//" inside them nor a quote inside a regular expression fools
    the scan."""
    out = text
    i = 0
    last = ""  # the last character of code that is not a space
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end == -1 else end
            out = blank(out, i, end)
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end == -1 else end + 2
            out = blank(out, i, end)
            i = end
            continue
        if c in "\"'`":
            j = i + 1
            while j < len(text) and text[j] != c:
                if text[j] == "\\":
                    j += 1
                j += 1
            i = j + 1
            last = c
            continue
        after_word = re.search(r"\b(return|typeof|case)\s*$", text[max(0, i - 12):i])
        if c == "/" and regex_literals and (last == "" or last in "(,=:[!&|?{};+-*%<>~^" or
                                            after_word):
            j, in_class = i + 1, False
            while j < len(text) and text[j] != "\n" and (in_class or text[j] != "/"):
                if text[j] == "\\":
                    j += 1
                elif text[j] == "[":
                    in_class = True
                elif text[j] == "]":
                    in_class = False
                j += 1
            i = j + 1
            last = "/"
            continue
        if not c.isspace():
            last = c
        i += 1
    return out


def cyrillic_lines(path, text):
    for number, line in enumerate(text.split("\n"), 1):
        if CYRILLIC.search(line):
            yield f"{path}:{number}: a Russian text typed here, not taken from the table: " \
                  f"{line.strip()}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.chdir(sys.argv[1])
    with open("job/texts.txt", encoding="utf-8") as table:
        rows = re.findall(r"^((?:IDS|TXT)_[A-Z0-9_]+)\s+(\S.*?)\s*$", table.read(), re.M)
    ids = {i for i, _ in rows}
    problems = []
    # A label or a page's text is written once: no TXT_ row says what another
    # row says (the access key marks aside).
    said = {}
    for i, text in rows:
        said.setdefault(re.sub(r"&(&?)", r"\1", text), []).append(i)
    problems += [f"job/texts.txt: {', '.join(same)} all say \"{text}\": make them one row"
                 for text, same in said.items()
                 if len(same) > 1 and any(i.startswith("TXT_") for i in same)]
    named = []  # (path, id)

    rc = "res/emblemix.rc"
    with open(rc, encoding="utf-8") as f:
        code = without_comments(f.read(), regex_literals=False)
    problems += cyrillic_lines(rc, code)
    named += [(rc, "TXT_" + m) for m in re.findall(r"\bEMBLEMIX_TXT_([A-Z0-9_]+)", code)]

    page = "web/emblemix.html.in"
    with open(page, encoding="utf-8") as f:
        markup = f.read()
    markup = re.sub(r"<!--.*?-->", lambda m: blank(m.group(0), 0, len(m.group(0))), markup,
                    flags=re.S)
    markup = re.sub(r"<style>.*?</style>", lambda m: without_comments(m.group(0), False),
                    markup, flags=re.S)
    problems += cyrillic_lines(page, markup)
    named += [(page, m) for m in re.findall(r'\bdata-text(?:-[a-z-]+)?="([^"]*)"', markup)]

    for script in sorted(glob.glob("web/*.js")):
        with open(script, encoding="utf-8") as f:
            code = without_comments(f.read(), regex_literals=True)
        problems += cyrillic_lines(script, code)
        named += [(script, m) for m in re.findall(r'\b(?:words|label)\(\s*"([^"]*)"', code)]
        named += [(script, m) for m in re.findall(r"\"@((?:IDS|TXT)_[A-Z0-9_]+)@\"", code)]

    problems += [f"{path}: {i} has no row in job/texts.txt" for path, i in named if i not in ids]
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"check_texts: {len(named)} ids named, every one a row of job/texts.txt; "
          "no Russian text typed outside it")


if __name__ == "__main__":
    main()
