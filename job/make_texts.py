#!/usr/bin/env python3
"""Makes the program's texts from the one table of them (job/texts.txt).

Usage: make_texts.py TABLE RESOURCE_H HEADER RC

HEADER (C++, for the CLI and the page): each text as texts::kName (and
texts::kNameEnglish where the table gives English), and texts::kAll, every
id with its texts, for the page to ask by id. RC (for windres): the string
table of the IDS_ ids, whose numbers res/resource.h gives, and each TXT_ id's
Russian text as the macro EMBLEMIX_TXT_..., for a dialog template. Every IDS_ id that
RESOURCE_H defines must have its row, and every IDS_ row its number there,
or nothing is made. A file is only
rewritten when its contents change, so that nothing is rebuilt for nothing.
"""
import re
import sys


def read_table(path):
    entries = []  # [id, russian, english or None]
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            where = f"{path}:{number}"
            if not line.strip() or line.startswith("#"):
                continue
            english = re.fullmatch(r"\s+en\s+(\S.*)", line)
            if english:
                if not entries or entries[-1][2] is not None:
                    sys.exit(f"{where}: an English text belongs under an id of its own")
                entries[-1][2] = english.group(1).rstrip()
                continue
            row = re.fullmatch(r"((?:IDS|TXT)_[A-Z0-9_]+)\s+(\S.*)", line)
            if not row:
                sys.exit(f"{where}: expected an IDS_ or TXT_ id and its text")
            if any(e[0] == row.group(1) for e in entries):
                sys.exit(f"{where}: {row.group(1)} is given twice")
            entries.append([row.group(1), row.group(2).rstrip(), None])
    for entry in entries:
        for text in entry[1:]:
            if text is not None and ("\\" in text or any(ord(c) < 0x20 for c in text)):
                sys.exit(f"{path}: {entry[0]}: no backslashes or control characters in a text")
    return entries


def check_ids(entries, resource_h):
    with open(resource_h, encoding="utf-8") as ids:
        defined = set(re.findall(r"^#define\s+(IDS_[A-Z0-9_]+)\s", ids.read(), re.M))
    rows = {e[0] for e in entries if e[0].startswith("IDS_")}
    problems = [f"{i} has no number in {resource_h}" for i in sorted(rows - defined)]
    problems += [f"{i} (in {resource_h}) has no text in the table" for i in sorted(defined - rows)]
    if problems:
        sys.exit("make_texts: " + "; ".join(problems))


def cxx_name(identifier):
    words = identifier.split("_")[1:]
    return "k" + "".join(w.capitalize() for w in words)


def cxx_string(text):
    return '"' + text.replace('"', '\\"') + '"'


def header(entries):
    lines = [
        "// Made by job/make_texts.py from job/texts.txt: edit the table, not this.",
        "#pragma once",
        "",
        "namespace emblemix::texts {",
        "",
    ]
    for identifier, russian, english in entries:
        name = cxx_name(identifier)
        lines.append(f"inline constexpr char {name}[] = {cxx_string(russian)};")
        if english is not None:
            lines.append(f"inline constexpr char {name}English[] = {cxx_string(english)};")
    lines += [
        "",
        "struct Text {",
        "  const char* id;       // as in the table: IDS_... or TXT_...",
        "  const char* russian;  // with its %1 marks",
        "  const char* english;  // nullptr where the CLI speaks none",
        "};",
        "",
        "inline constexpr Text kAll[] = {",
    ]
    for identifier, russian, english in entries:
        name = cxx_name(identifier)
        lines.append(f'    {{"{identifier}", {name}, {name + "English" if english else "nullptr"}}},')
    lines += ["};", "", "}  // namespace emblemix::texts", ""]
    return "\n".join(lines)


def rc(entries):
    def quoted(text):
        return '"' + text.replace('"', '""') + '"'

    lines = ["// Made by job/make_texts.py from job/texts.txt: edit the table, not this."]
    lines.append("// The TXT_ texts, for the dialog templates that show one as it is.")
    for identifier, russian, _ in entries:
        if identifier.startswith("TXT_"):
            lines.append(f"#define EMBLEMIX_{identifier} {quoted(russian)}")
    lines += ["", "STRINGTABLE", "BEGIN"]
    for identifier, russian, _ in entries:
        if identifier.startswith("IDS_"):
            lines.append(f"  {identifier} {quoted(russian)}")
    lines += ["END", ""]
    return "\n".join(lines)


def write(path, text):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as new:
        new.write(text)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    entries = read_table(sys.argv[1])
    check_ids(entries, sys.argv[2])
    write(sys.argv[3], header(entries))
    write(sys.argv[4], rc(entries))


if __name__ == "__main__":
    main()
