#!/usr/bin/env bash
# Installs, from Debian's packages, whatever Emblemix needs to build, run and
# test that this machine lacks. Safe to run again: it installs nothing that
# is there already. Needs root (or sudo).
set -euo pipefail

packages=(
  # native build, tests and benchmarks
  cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev python3 time
  # picture decoding, resampling and PNG writing (stb; JPEG and PNG decoding
  # row by row with libjpeg-turbo and libpng), command-line parsing (CLI11)
  libstb-dev libjpeg62-turbo-dev libpng-dev libcli11-dev
  # the PNG reader's inflater: zlib natively and for Windows, and for the
  # browser page zlib's sources as binutils-source ships them (cmake/zlib.cmake)
  zlib1g-dev libz-mingw-w64-dev binutils-source
  # the recipe file: JSON (header only) and SHA-256 from gnulib's sources
  # (cmake/recipe_libs.cmake)
  nlohmann-json3-dev gnulib
  # text logos: the system's sans-serif (fontconfig), and for the tests two
  # fonts and an OCR engine that reads the logos back
  libfontconfig-dev fontconfig fonts-dejavu-core fonts-liberation2
  tesseract-ocr tesseract-ocr-rus tesseract-ocr-eng
  # fuzzing (the fuzz preset): clang with libFuzzer and its sanitizer
  # runtimes, and llvm-symbolizer for readable sanitizer reports
  clang libclang-rt-14-dev llvm
  # the Windows program: MinGW-w64 cross compilers (32-bit shipped, 64-bit for Wine here too)
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  # running and testing it: Wine with 32-bit support, a virtual X server, and
  # ImageMagick (convert, identify) for the screenshots. Every window is
  # waited for from inside Wine by the driver (tests/wine), not with X tools.
  wine wine64 wine32:i386 xvfb xauth x11-utils imagemagick
  # the agreement table's JPEGs with an EXIF orientation (exiftool)
  libimage-exiftool-perl
  # the browser page (the web preset): Emscripten with the acorn module its
  # JavaScript optimizer needs, node for the page's engine tests, and
  # headless Chromium with its driver and Selenium for the page tests and
  # benchmarks; headless Firefox (ESR) for the page test that npm's
  # puppeteer-core drives; fonttools' pyftsubset cuts the font the page ships
  emscripten node-acorn nodejs chromium chromium-driver python3-selenium firefox-esr fonttools
)
# npm, for that test's `npm ci`: Debian's, unless the installed node brings
# its own (a node package that does conflicts with Debian's npm).
if ! command -v npm >/dev/null; then packages+=(npm); fi

sudo=""
if [ "$(id -u)" != 0 ]; then sudo=sudo; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: everything needed is installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
