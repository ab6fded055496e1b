#!/usr/bin/env bash
# Checks the zip that the package target makes and unpacks it for the Wine
# tests, which run its programs: what is tested is what is handed out.
#
# Usage: check_package.sh ZIP OUT_DIR OBJDUMP
#   The zip must hold exactly one folder named after it with Emblemix.exe,
#   emblemix-cli.exe and readme.txt; the programs stripped and importing
#   only DLLs that come with Windows; the read-me with CRLF line ends.
#   OUT_DIR receives the three files (replaced on every run). Prints the
#   sizes of the programs.
set -euo pipefail
zip=$1 out=$2 objdump=$3
if [ ! -f "$zip" ]; then
  echo "check_package: $zip does not exist; make it with: cmake --build --preset PRESET --target package" >&2
  exit 1
fi
name=$(basename "$zip" .zip)
status=0
fail() {
  echo "check_package: FAILED: $*"
  status=1
}

expected=$(printf '%s\n' "$name/" "$name/Emblemix.exe" "$name/emblemix-cli.exe" "$name/readme.txt")
listed=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip" |
  grep -v '^$' | sort)
if [ "$(printf '%s\n' "$listed" | grep -v '/$')" != "$(printf '%s\n' "$expected" | grep -v '/$' | sort)" ]; then
  fail "the zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
fi

rm -rf "$out"
mkdir -p "$out"
python3 - "$zip" "$out" "$name" <<'PY'
import os, sys, zipfile
archive, out, name = sys.argv[1:]
with zipfile.ZipFile(archive) as z:
    for entry in z.namelist():
        if entry.startswith(name + "/") and not entry.endswith("/"):
            with open(os.path.join(out, entry[len(name) + 1:]), "wb") as f:
                f.write(z.read(entry))
PY

# The DLLs every Windows has; anything else would have to ship beside the programs.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|advapi32|ole32|oleaut32|windowscodecs|msvcrt|shlwapi)\.dll$'
for exe in Emblemix.exe emblemix-cli.exe; do
  file=$out/$exe
  [ -f "$file" ] || { fail "$exe is not in the zip"; continue; }
  chmod +x "$file"
  imports=$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
  while read -r dll; do
    if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
      fail "$exe imports $dll, which does not come with Windows"
    fi
  done <<<"$imports"
  if "$objdump" -h "$file" | grep -q ' \.debug'; then fail "$exe has debug sections"; fi
  if [ "$("$objdump" -t "$file" | grep -c '^\[')" -ne 0 ]; then fail "$exe has a symbol table"; fi
  echo "check_package: $exe $(stat -c %s "$file") bytes, imports $(echo $imports)"
done

readme=$out/readme.txt
if [ ! -s "$readme" ]; then
  fail "readme.txt is missing or empty"
elif [ "$(grep -c $'\r$' "$readme")" -ne "$(wc -l <"$readme")" ]; then
  fail "readme.txt has lines that do not end in CRLF"
elif [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" != efbbbf ] ||
     ! iconv -f UTF-8 -t UTF-16 "$readme" >/dev/null 2>&1; then
  # Its Russian names of the dialog's buttons read right in any Notepad only
  # as UTF-8 that says so.
  fail "readme.txt is not UTF-8 with a byte order mark"
fi
[ "$status" -eq 0 ] && echo "check_package: $zip passed; unpacked in $out"
exit "$status"
