// The agreement table: real pictures of every kind the converter reads, made
// here with ImageMagick from its built-in images at many sizes and
// encodings (and JPEGs given an EXIF orientation by exiftool), converted
// with the same option sets by the native emblemix-cli, by emblemix-cli.exe
// under Wine, by the page's API (Emblemix.convert) and by the page's
// converter (converterOpen and converterRender, as its controls call them)
// under node; a few of them also by the dialog's converter driven through
// its controls under Wine (dialog_controls.cc) and by the page's converter
// driven through its controls in headless Chromium (page_controls.py, with
// its caption and touch-up too).
// Every result must be the same bytes (the 2,110-byte logo, or the same
// refusal text). Every picture takes the placements, thresholds and older
// dithers; pictures of each kind also take turns, mirrors, trim, tone and
// every way to two levels. A picture of a kind only Windows reads (TIFF)
// must give on Windows what a PNG of the same pixels gives everywhere, and a
// JPEG with an EXIF orientation what the same JPEG without one gives with
// the turn and mirror the orientation means.
//
//   node agreement_table.js PAGE EMBLEMIX_CLI EMBLEMIX_CLI_EXE EMBLEMIX_EXE DIALOG_CONTROLS_EXE WORK
//
// WINE_LOADER, WINEPREFIX and DISPLAY come from the environment
// (agreement_table.sh sets them up). Prints one line for each disagreement,
// how long each front end took and, last, "agreement_table: N passed, N
// failed".
"use strict";
const cp = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { Worker, isMainThread, parentPort, workerData } = require("worker_threads");
const { loadEmblemix } = require("../web/load_page.js");

// The page's engine runs in a worker thread of its own, beside the CLIs.
if (!isMainThread) {
  pageEngineWorker(workerData).then((results) => parentPort.postMessage(results));
  return;
}

const [page, cli, cliExe, emblemixExe, dialogDriver, work] = process.argv.slice(2);
const pictures = path.join(work, "pictures");
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(pictures, { recursive: true });

// --- The corpus ------------------------------------------------------------

function magick(args, name) {
  const run = cp.spawnSync("convert", [...args, name], { cwd: pictures, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`convert ${args.join(" ")} ${name}: ${run.stderr}`);
}
const read = (name) => fs.readFileSync(path.join(pictures, name));
const write = (name, bytes) => fs.writeFileSync(path.join(pictures, name), bytes);

// What a file's header says, to hold the corpus to its names.
function pngHeader(b) {
  return { depth: b[24], colour: b[25], interlaced: b[28] === 1, trns: b.includes("tRNS") };
}
function bmpHeader(b) {
  return { header: b.readUInt32LE(14), height: b.readInt32LE(22), bits: b.readUInt16LE(28),
           compression: b.readUInt32LE(30) };
}
function jpegHeader(b) {
  for (let at = 2; at + 4 < b.length;) {
    const marker = b[at + 1];
    if (marker >= 0xc0 && marker <= 0xc2) {
      const n = b[at + 9];
      const sampling = [];
      for (let i = 0; i < n; ++i) sampling.push(b[at + 11 + 3 * i].toString(16));
      return { progressive: marker === 0xc2, components: n, sampling: sampling.join(",") };
    }
    at += 2 + b.readUInt16BE(at + 2);
  }
  return {};
}

// A 4-bit BMP's rows as RLE4: runs of one index where there are three or
// more, absolute stretches elsewhere.
function rle4(bmp) {
  const offset = bmp.readUInt32LE(10), width = bmp.readInt32LE(18), height = bmp.readInt32LE(22);
  const stride = Math.ceil(width * 4 / 32) * 4;
  const out = [];
  for (let y = 0; y < height; ++y) {
    const row = [];
    for (let x = 0; x < width; ++x) {
      const byte = bmp[offset + y * stride + (x >> 1)];
      row.push(x & 1 ? byte & 15 : byte >> 4);
    }
    let x = 0;
    while (x < width) {
      let run = 1;
      while (x + run < width && run < 255 && row[x + run] === row[x]) ++run;
      if (run >= 3 || width - x < 3) {
        out.push(run, row[x] << 4 | row[x]);
        x += run;
        continue;
      }
      let n = 0;
      while (x + n < width && n < 254) {
        let ahead = 1;
        while (x + n + ahead < width && ahead < 3 && row[x + n + ahead] === row[x + n]) ++ahead;
        if (ahead >= 3 && n >= 3) break;
        ++n;
      }
      const bytes = [];
      for (let i = 0; i < n; i += 2) bytes.push(row[x + i] << 4 | (i + 1 < n ? row[x + i + 1] : 0));
      if (bytes.length % 2) bytes.push(0);
      out.push(0, n, ...bytes);
      x += n;
    }
    out.push(0, 0);
  }
  out.push(0, 1);
  const data = Buffer.from(out);
  const head = Buffer.from(bmp.subarray(0, offset));
  head.writeUInt32LE(offset + data.length, 2);
  head.writeUInt32LE(2, 30);  // RLE4
  head.writeUInt32LE(data.length, 34);
  return Buffer.concat([head, data]);
}

// An uncompressed BMP with its rows top first (a negative height).
function topDown(bmp) {
  const offset = bmp.readUInt32LE(10), width = bmp.readInt32LE(18), height = bmp.readInt32LE(22);
  const stride = Math.ceil(width * bmp.readUInt16LE(28) / 32) * 4;
  const out = Buffer.from(bmp);
  out.writeInt32LE(-height, 22);
  for (let y = 0; y < height; ++y) {
    bmp.copy(out, offset + y * stride, offset + (height - 1 - y) * stride, offset + (height - y) * stride);
  }
  return out;
}

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

// A PNG of grey levels at 1 bit a pixel, written here (ImageMagick writes
// its bilevel pictures with a palette).
function grey1Png(name, source) {
  const raw = read(source);  // width x height grey bytes, from "gray:"
  const [width, height] = name.match(/(\d+)x(\d+)/).slice(1).map(Number);
  const stride = Math.ceil(width / 8);
  const rows = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (raw[y * width + x] >= 128) rows[y * (stride + 1) + 1 + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 1;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]), chunk("IHDR", ihdr),
                        chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

// A BMP whose pixels are a PNG file (compression 5): valid, but read only
// where the system reads it.
function pngInBmp(png) {
  const head = Buffer.alloc(54);
  head.write("BM", 0, "latin1");
  head.writeUInt32LE(54 + png.length, 2);
  head.writeUInt32LE(54, 10);
  head.writeUInt32LE(40, 14);
  head.writeInt32LE(png.readUInt32BE(16), 18);
  head.writeInt32LE(png.readUInt32BE(20), 22);
  head.writeUInt16LE(1, 26);
  head.writeUInt32LE(5, 30);
  head.writeUInt32LE(png.length, 34);
  return Buffer.concat([head, png]);
}

const plasma = (seed, size) => ["-seed", String(seed), "-size", size, "plasma:fractal"];
// Each picture: how ImageMagick makes it (or how it is made from another),
// and what its header must say.
const corpus = [
  // JPEG: chroma 4:2:0, 4:2:2 and 4:4:4, grey, progressive, CMYK, at sizes
  // read whole, at a half, a quarter and an eighth.
  ["logo-640x480-420.jpg", ["logo:", "-quality", "85", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  ["wizard-480x640-422.jpg", ["wizard:", "-quality", "90", "-sampling-factor", "2x1"], { sampling: "21,11,11" }],
  ["netscape-216x144-444.jpg", ["netscape:", "-quality", "92", "-sampling-factor", "1x1"], { sampling: "11,11,11" }],
  ["rose-1030x1030-420.jpg", ["rose:", "-resize", "1030x1030!", "-quality", "85", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  ["logo-600x450-444.jpg", ["logo:", "-resize", "600x450!", "-quality", "90", "-sampling-factor", "1x1"], { sampling: "11,11,11" }],
  ["rose-333x777-420.jpg", ["rose:", "-resize", "333x777!", "-quality", "80", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  ["granite-2400x2100-420.jpg", ["-size", "2400x2100", "tile:granite:", "-quality", "85", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  ["wizard-3000x2000-progressive.jpg", ["wizard:", "-resize", "3000x2000!", "-interlace", "JPEG", "-quality", "85"], { progressive: true }],
  ["netscape-1001x749-progressive-422.jpg", ["netscape:", "-resize", "1001x749!", "-interlace", "JPEG", "-sampling-factor", "2x1", "-quality", "80"], { progressive: true, sampling: "21,11,11" }],
  ["granite-800x800-grey.jpg", ["-size", "800x800", "tile:granite:", "-colorspace", "Gray", "-quality", "88"], { components: 1 }],
  ["wizard-130x150-grey-progressive.jpg", ["wizard:", "-resize", "130x150!", "-colorspace", "Gray", "-interlace", "JPEG"], { components: 1, progressive: true }],
  ["rose-500x330-cmyk.jpg", ["rose:", "-resize", "500x330!", "-colorspace", "CMYK", "-quality", "90"], { components: 4 }],
  ["logo-2048x1536-cmyk.jpg", ["logo:", "-resize", "2048x1536!", "-colorspace", "CMYK", "-quality", "85"], { components: 4 }],
  ["plasma-1600x90-420.jpg", [...plasma(4, "400x30"), "-resize", "1600x90!", "-quality", "85", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  ["plasma-4000x3000.jpg", [...plasma(7, "1000x750"), "-resize", "4000x3000!", "-quality", "90", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  // PNG: 1 to 16 bits, grey, palette, colour, with and without alpha or a
  // colour key, interlaced.
  ["granite-1bit-grey-128x128.png", { make: (n) => grey1Png(n, "granite-128x128.gray") }, { depth: 1, colour: 0 }],
  ["granite-2bit-grey.png", ["granite:", "-colorspace", "Gray", "-posterize", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=2"], { depth: 2, colour: 0 }],
  ["granite-4bit-grey.png", ["-size", "300x200", "tile:granite:", "-colorspace", "Gray", "-posterize", "16", "-type", "Grayscale", "-define", "png:color-type=0", "-define", "png:bit-depth=4"], { depth: 4, colour: 0 }],
  ["netscape-1bit-palette.png", ["netscape:", "-colors", "2"], { depth: 1, colour: 3 }],
  ["logo-2bit-palette.png", ["logo:", "-monochrome"], { depth: 2, colour: 3 }],
  ["netscape-4bit-palette.png", ["netscape:", "-colors", "4"], { depth: 4, colour: 3 }],
  ["netscape-8bit-palette.png", ["netscape:", "-colors", "200"], { depth: 8, colour: 3 }],
  ["wizard-palette-trns.png", ["wizard:", "-transparent", "white", "-colors", "64", "PNG8:"], { colour: 3, trns: true }],
  ["granite-8bit-grey.png", ["-size", "500x500", "tile:granite:", "-colorspace", "Gray", "-depth", "8"], { depth: 8, colour: 0 }],
  ["logo-grey-alpha.png", ["logo:", "-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"], { depth: 8, colour: 4 }],
  ["logo-grey-alpha-16.png", ["logo:", "-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-depth", "16"], { depth: 16, colour: 4 }],
  ["granite-grey-16.png", ["-size", "300x300", "tile:granite:", "-colorspace", "Gray", "-depth", "16"], { depth: 16, colour: 0 }],
  ["grey-key-16.png", ["-size", "200x130", "xc:gray50", "-fill", "black", "-draw", "circle 100,65 100,10", "-colorspace", "Gray", "-transparent", "gray50"], { depth: 16, colour: 0, trns: true }],
  ["rose-640x420-rgb.png", ["rose:", "-resize", "640x420!", "PNG24:"], { depth: 8, colour: 2 }],
  ["rose-1030x1030-rgb.png", ["rose:", "-resize", "1030x1030!", "PNG24:"], { depth: 8, colour: 2 }],
  ["colour-key.png", ["-size", "200x130", "xc:red", "-fill", "blue", "-draw", "circle 100,65 100,10", "-transparent", "red", "PNG24:"], { depth: 8, colour: 2, trns: true }],
  ["logo-rgba.png", ["logo:", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "PNG32:"], { depth: 8, colour: 6 }],
  ["wizard-rgb-16.png", ["wizard:", "-depth", "16", "PNG48:"], { depth: 16, colour: 2 }],
  ["logo-rgba-16.png", ["logo:", "-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-depth", "16", "PNG64:"], { depth: 16, colour: 6 }],
  ["logo-interlaced.png", ["logo:", "-interlace", "PNG", "PNG24:"], { colour: 2, interlaced: true }],
  ["wizard-interlaced-palette.png", ["wizard:", "-colors", "16", "-interlace", "PNG"], { colour: 3, interlaced: true }],
  ["wizard-interlaced-rgba-16.png", ["wizard:", "-transparent", "white", "-depth", "16", "-interlace", "PNG", "PNG64:"], { depth: 16, colour: 6, interlaced: true }],
  // GIF.
  ["netscape.gif", ["netscape:"], {}],
  ["logo.gif", ["logo:"], {}],
  ["wizard-transparent.gif", ["wizard:", "-transparent", "white"], {}],
  ["rose-400x260-interlaced.gif", ["rose:", "-resize", "400x260!", "-interlace", "GIF"], {}],
  // BMP: 1, 4, 8 (plain, RLE4, RLE8), 24 and 32 bits, rows bottom first
  // and top first.
  ["logo-1.bmp", ["logo:", "-monochrome", "BMP3:"], { bits: 1, compression: 0 }],
  ["granite-4.bmp", ["granite:", "-colors", "16", "-compress", "none", "BMP3:"], { bits: 4, compression: 0 }],
  ["netscape-4-300x200.bmp", ["netscape:", "-resize", "300x200!", "-colors", "16", "-compress", "none", "BMP3:"], { bits: 4, compression: 0 }],
  ["granite-rle4.bmp", { make: () => rle4(read("granite-4.bmp")) }, { bits: 4, compression: 2 }],
  ["netscape-rle4.bmp", { make: () => rle4(read("netscape-4-300x200.bmp")) }, { bits: 4, compression: 2 }],
  ["netscape-8.bmp", ["netscape:", "-colors", "200", "-compress", "none", "BMP3:"], { bits: 8, compression: 0 }],
  ["netscape-rle8.bmp", ["netscape:", "-colors", "200", "-compress", "RLE", "BMP3:"], { bits: 8, compression: 1 }],
  ["logo-rle8.bmp", ["logo:", "-type", "Palette", "-compress", "RLE", "BMP3:"], { bits: 8, compression: 1 }],
  ["wizard-rle8-v5.bmp", ["wizard:", "-colors", "100", "-compress", "RLE", "BMP:"], { header: 124, bits: 8, compression: 1 }],
  ["rose-300x200-24.bmp", ["rose:", "-resize", "300x200!", "BMP3:"], { bits: 24, compression: 0 }],
  ["logo-32-alpha.bmp", ["logo:", "-transparent", "white", "BMP:"], { bits: 32 }],
  ["rose-24-top-down.bmp", { make: () => topDown(read("rose-300x200-24.bmp")) }, { bits: 24, height: -200 }],
  ["netscape-8-top-down.bmp", { make: () => topDown(read("netscape-8.bmp")) }, { bits: 8, height: -144 }],
  // Refusals: the same reason everywhere.
  ["cut.jpg", { make: () => read("logo-640x480-420.jpg").subarray(0, 3000) }, {}],
  ["text.png", { make: () => Buffer.from("This is a text file, not a picture.\n") }, {}],
  // Only Windows reads a TIFF: there it is the PNG of the same pixels.
  ["wizard-rgb.png", ["wizard:", "PNG24:"], { depth: 8, colour: 2 }],
  ["wizard.tif", ["wizard-rgb.png", "-compress", "LZW", "TIFF:"], {}],
  ["wizard-png-inside.bmp", { make: () => pngInBmp(read("wizard-rgb.png")) }, { compression: 5 }],
  // Margins to trim: white around a JPEG and a GIF, transparent around a
  // PNG, near white around a BMP (level 240 is trimmed, the ring of 239
  // inside it is not), and a picture near white everywhere, which stays
  // whole.
  ["logo-margins-420.jpg", ["logo:", "-trim", "-bordercolor", "white", "-border", "150x40", "-quality", "88", "-sampling-factor", "2x2"], { sampling: "22,11,11" }],
  ["wizard-margins-rgba.png", ["wizard:", "-transparent", "white", "-bordercolor", "none", "-border", "60x15", "PNG32:"], { depth: 8, colour: 6 }],
  ["netscape-margins.gif", ["netscape:", "-bordercolor", "white", "-border", "30x70"], {}],
  ["rose-ring-239-margin-240.bmp", ["rose:", "-bordercolor", "gray(239)", "-border", "3", "-bordercolor", "gray(240)", "-border", "25x9", "BMP3:"], { bits: 24 }],
  ["pale-300x200.png", ["-size", "300x200", "gradient:white-gray(241)"], {}],
  // JPEGs with an EXIF orientation (exiftool), beside the same JPEG
  // without one: small, and large and progressive.
  ["logo-640x400.jpg", ["logo:", "-resize", "640x400!", "-quality", "88", "-sampling-factor", "2x2"], { orientation: undefined }],
  ["wizard-2400x1800-progressive.jpg", ["wizard:", "-resize", "2400x1800!", "-interlace", "JPEG", "-quality", "85"], { progressive: true, orientation: undefined }],
  ...[1, 2, 3, 4, 5, 6, 7, 8].flatMap((n) => [
    [`logo-640x400-exif-${n}.jpg`, { exif: ["logo-640x400.jpg", n] }, { orientation: n }],
    [`wizard-2400x1800-progressive-exif-${n}.jpg`, { exif: ["wizard-2400x1800-progressive.jpg", n] }, { orientation: n, progressive: true }],
  ]),
];
// The tagged copy of a JPEG, written by exiftool.
function exif(name, [source, orientation]) {
  const run = cp.spawnSync("exiftool", ["-q", "-n", `-Orientation=${orientation}`, "-o", name, source],
                           { cwd: pictures, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`exiftool ${name}: ${run.stderr}`);
}
// The orientation each JPEG of the corpus holds, as exiftool reads it.
function orientations() {
  const run = cp.spawnSync("exiftool", ["-n", "-T", "-FileName", "-Orientation", "-ext", "jpg", "."],
                           { cwd: pictures, encoding: "utf8" });
  const held = new Map();
  for (const line of run.stdout.split("\n")) {
    const [name, value] = line.split("\t");
    if (value !== undefined) held.set(name, value.trim() === "-" ? undefined : Number(value));
  }
  return held;
}
const corpusSince = Date.now();
// The grey levels of granite, for the 1-bit PNG.
magick(["-size", "128x128", "tile:granite:", "-colorspace", "Gray", "-depth", "8"], "gray:granite-128x128.gray");
const problems = [];
for (const [name, how, expected] of corpus) {
  if (Array.isArray(how)) {
    const output = /^[A-Z0-9]+:$/.test(how[how.length - 1]) ? how.pop() + name : name;
    magick(how, output);
  } else if (how.exif) {
    exif(name, how.exif);
  } else {
    write(name, how.make(name));
  }
}
const held = orientations();
for (const [name, , expected] of corpus) {
  const bytes = read(name);
  const header = name.endsWith(".png") ? pngHeader(bytes)
      : name.endsWith(".bmp") ? bmpHeader(bytes)
      : name.endsWith(".jpg") && bytes.length > 3000 ? jpegHeader(bytes) : {};
  if (name.endsWith(".jpg")) header.orientation = held.get(name);
  for (const [key, value] of Object.entries(expected)) {
    if (header[key] !== value) problems.push(`${name}: ${key} is ${header[key]}, not ${value}`);
  }
}
if (problems.length) {
  console.log(`agreement_table: the corpus is not what its names say:\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
const corpusSeconds = ((Date.now() - corpusSince) / 1000).toFixed(1);

// The pictures refused everywhere, and why; every other one converts.
const refusals = {
  "cut.jpg": "Файл рисунка повреждён или обрезан",
  "text.png": "Файл не является рисунком, который можно прочитать",
  "wizard.tif": "Рисунок такого вида не читается",  // except on Windows
  "wizard-png-inside.bmp": "Рисунок такого вида не читается",
};

// --- The cases -------------------------------------------------------------

// Every picture with every placement, an automatic and a fixed threshold,
// both older dithers and inverting: the decoders' grey levels.
const everyPictureSets = [
  {},
  { placement: "fill" },
  { placement: "center" },
  { threshold: 100 },
  { placement: "fill", threshold: 170, invert: true },
  { dither: "floyd-steinberg" },
  { dither: "atkinson", placement: "fill" },
  { dither: "floyd-steinberg", placement: "center", invert: true },
  { threshold: "auto", invert: true },
];
// Turns, mirrors, trim, tone and every way to two levels, on pictures of
// each kind that decode differently (JPEGs read whole and reduced, CMYK,
// grey, a strip, alpha, 1-bit, a palette, RLE, rows top first) and on the
// pictures with margins.
const shapeAndTonePictures = [
  "logo-640x480-420.jpg", "rose-1030x1030-420.jpg", "wizard-3000x2000-progressive.jpg",
  "rose-500x330-cmyk.jpg", "granite-800x800-grey.jpg", "plasma-1600x90-420.jpg",
  "logo-rgba.png", "wizard-interlaced-rgba-16.png", "granite-1bit-grey-128x128.png",
  "wizard-transparent.gif", "netscape-rle8.bmp", "rose-24-top-down.bmp",
  "logo-margins-420.jpg", "wizard-margins-rgba.png", "netscape-margins.gif",
  "rose-ring-239-margin-240.bmp", "pale-300x200.png",
];
const shapeAndToneSets = [
  { rotate: 90 },
  { rotate: 180, placement: "fill" },
  { rotate: 270, placement: "center", dither: "floyd-steinberg" },
  { mirror: "horizontal" },
  { mirror: "vertical", placement: "fill", threshold: 140 },
  { rotate: 90, mirror: ["horizontal", "vertical"], dither: "atkinson" },
  { trim: true },
  { trim: true, placement: "fill", rotate: 270, mirror: "horizontal" },
  { trim: true, placement: "center", dither: "sierra" },
  { gamma: 1.8 },
  { gamma: 0.45, dither: "floyd-steinberg" },
  { contrast: 40, brightness: -20 },
  { contrast: -60, brightness: 35, placement: "fill", dither: "jarvis" },
  { gamma: 2.2, contrast: 25, brightness: 10, threshold: 128 },
  { dither: "bayer2" },
  { dither: "bayer4", placement: "fill", gamma: 1.4 },
  { dither: "bayer8", invert: true },
  { dither: "bayer8", invert: true, serpentine: true },
  { dither: "jarvis" },
  { dither: "jarvis", serpentine: true, placement: "fill" },
  { dither: "stucki" },
  { dither: "stucki", serpentine: true, brightness: 15 },
  { dither: "sierra", placement: "center" },
  { dither: "sierra", serpentine: true },
  { dither: "floyd-steinberg", serpentine: true, placement: "fill" },
  { dither: "atkinson", serpentine: true, contrast: 20 },
  { rotate: 270, mirror: "horizontal", trim: true, placement: "fill", gamma: 0.7, contrast: 15,
    brightness: -10, dither: "stucki", serpentine: true, invert: true },
];
// The EXIF orientations: each tagged JPEG on every front end, and on the
// native CLI the same logo as its untagged JPEG with the turn and mirror
// that the value means, given as options.
const orientationPictures = [1, 2, 3, 4, 5, 6, 7, 8].flatMap((n) => [
  [`logo-640x400-exif-${n}.jpg`, "logo-640x400.jpg", n],
  [`wizard-2400x1800-progressive-exif-${n}.jpg`, "wizard-2400x1800-progressive.jpg", n],
]);
const upright = {
  1: {}, 2: { mirror: ["horizontal"] }, 3: { rotate: 180 }, 4: { mirror: ["vertical"] },
  5: { rotate: 90, mirror: ["horizontal"] }, 6: { rotate: 90 },
  7: { rotate: 270, mirror: ["horizontal"] }, 8: { rotate: 270 },
};
const orientationSets = [
  {},
  { placement: "fill", dither: "atkinson" },
  { placement: "center", trim: true, dither: "bayer4" },
];
// ... and with a turn and mirror of the user's after the orientation.
const orientationTurnedSets = [{ rotate: 90, mirror: "vertical", placement: "fill" }];

// The converters driven through their controls (the dialog under Wine, the
// page in Chromium): a few pictures, each control's words for the options.
// A turn is pressed before the mirrors, so that it is the option's turn.
const controlPictures = ["rose-1030x1030-420.jpg", "logo-rgba.png", "netscape-rle8.bmp"];
const controlSets = [
  { options: { placement: "fill", dither: "floyd-steinberg", invert: true },
    controls: ["fill", "method floyd-steinberg", "invert"] },
  { options: { rotate: 90, mirror: "horizontal", trim: true, dither: "bayer4" },
    controls: ["rotate", "mirror-h", "trim", "method bayer4"] },
  { options: { placement: "center", gamma: 1.8, contrast: 35, brightness: -20, dither: "jarvis",
               serpentine: true },
    controls: ["center", "gamma 1.8", "contrast 35", "brightness -20", "method jarvis",
               "serpentine"] },
  { options: { rotate: 270, mirror: "vertical", threshold: 150 },
    controls: ["rotate", "rotate", "rotate", "mirror-v", "level 150"] },
];

const names = corpus.map(([name]) => name);
const cases = [];  // {name, options}, each once
const key = (name, options) => `${name} ${JSON.stringify(options)}`;
const caseKeys = new Set();
function addCase(name, options) {
  if (!names.includes(name)) throw new Error(`${name} is not in the corpus`);
  if (caseKeys.has(key(name, options))) return;
  caseKeys.add(key(name, options));
  cases.push({ name, options });
}
for (const name of names) everyPictureSets.forEach((options) => addCase(name, options));
for (const name of shapeAndTonePictures) shapeAndToneSets.forEach((options) => addCase(name, options));
// Two cases whose native logos must be the same: {a, b, why}.
const sameLogos = shapeAndTonePictures.map((name) => ({
  a: key(name, { dither: "bayer8", invert: true, serpentine: true }),
  b: key(name, { dither: "bayer8", invert: true }),
  why: "an ordered dither has no direction to turn",
}));
for (const [tagged, plain, n] of orientationPictures) {
  for (const options of orientationSets) {
    addCase(tagged, options);
    const turned = { ...options, ...upright[n] };
    addCase(plain, turned);
    sameLogos.push({ a: key(tagged, options), b: key(plain, turned),
                     why: `orientation ${n} is ${JSON.stringify(upright[n])}` });
  }
  orientationTurnedSets.forEach((options) => addCase(tagged, options));
}
// The page's caption (in the page's own font, which the CLIs get as a file)
// and touch-up in both converters: a click turns a dot over, a drag paints
// the row it crosses with the colour its first dot got.
const pageFont = "page-font.ttf";
controlSets.push(
  { pageOnly: true, options: { caption: "Ромашка", font: pageFont, dither: "atkinson" },
    controls: ["caption Ромашка", "method atkinson"] },
  { pageOnly: true,
    options: { rotate: 90, invert: true, caption: "ООО Ромашка\\n№ 12", font: pageFont, bold: true,
               size: 12 },
    controls: ["rotate", "invert", "caption ООО Ромашка\\n№ 12", "caption-bold", "caption-size 12"] },
  { options: { placement: "fill", dither: "bayer4" },
    controls: ["fill", "method bayer4", "touch 3 4", "touch 100 64", "touch 100 64", "touch 127 127",
               "drag 20 90 70 90"],
    strokes: [["touch", 3, 4], ["touch", 100, 64], ["touch", 100, 64], ["touch", 127, 127],
              ["drag", 20, 90, 70, 90]] });
// The dialog's caption, typed into "Подпись", in the font the system gives
// the dialog (found under Wine before the CLIs run); touches on it and on
// the caption's dots (at 144 DPI, so that the view's dots are larger);
// touches kept (each dot at the colour it got) when
// options change after them; and every change undone, which must save the
// logo as opened. ("dpi N" starts the dialog at N DPI.)
const dialogFont = "dialog-font.ttf";
controlSets.push(
  { dialogOnly: true, options: { caption: "Ромашка", font: dialogFont, dither: "atkinson" },
    controls: ["caption Ромашка", "method atkinson"] },
  { dialogOnly: true,
    options: { rotate: 90, invert: true, caption: "ООО Ромашка\\n№ 12", font: dialogFont },
    controls: ["dpi 144", "rotate", "invert", "caption ООО Ромашка\\n№ 12", "touch 0 0", "touch 64 120",
               "drag 5 110 122 110"],
    strokes: [["touch", 0, 0], ["touch", 64, 120], ["drag", 5, 110, 122, 110]] },
  { dialogOnly: true, options: { placement: "fill", dither: "bayer4" },
    controls: ["dpi 192", "fill", "method bayer4", "touch 3 4", "touch 100 64", "drag 20 90 70 90",
               "invert", "rotate"],
    strokes: [["touch", 3, 4], ["touch", 100, 64], ["drag", 20, 90, 70, 90]],
    then: { rotate: 90, placement: "fill", dither: "bayer4", invert: true } },
  { dialogOnly: true, options: {},
    controls: ["fill", "method bayer4", "caption Ромашка", "touch 3 4", "touch 100 64",
               "drag 20 90 70 90", "invert", "undo-all"] });
for (const name of controlPictures) {
  controlSets.forEach(({ options, then }) => [options, then].forEach((o) => o && addCase(name, o)));
}

// Captions, in the same font file on every front end (fonts-dejavu-core's
// DejaVu Sans, copied beside the pictures), on pictures whose area above
// the caption is placed differently: a photo, transparency with margins, a
// JPEG once blurred, a 1-bit picture of the logo's size and a strip. Two
// refusals of the text logo's.
const font = "DejaVuSans.ttf";
fs.copyFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", path.join(pictures, font));
const captionPictures = ["logo-640x480-420.jpg", "wizard-margins-rgba.png", "rose-1030x1030-420.jpg",
                         "granite-1bit-grey-128x128.png", "plasma-1600x90-420.jpg"];
const captionSets = [
  { caption: "Ромашка", font },
  { caption: "ООО Ромашка\\n№ 12", font, bold: true, dither: "atkinson" },
  // (No "%": Wine's cmd drops one that a variable brings.)
  { caption: "SALE -20 €", font, size: 14, placement: "fill", invert: true },
  { caption: "Ромашка", font, size: 12, rotate: 90, trim: true, dither: "bayer4", gamma: 1.5 },
  { caption: "Торговый дом\\nРомашка", font, size: 12, placement: "center", dither: "stucki",
    serpentine: true, contrast: 30 },
  { caption: "один\\nдва\\nтри", font },
  { caption: "ООО Ромашка и партнёры навсегда", font, size: 40 },
];
const refusedCaptions = {
  "один\\nдва\\nтри": "В подписи не больше двух строк",
  "ООО Ромашка и партнёры навсегда": "Текст не помещается в логотип",
};
for (const name of captionPictures) captionSets.forEach((options) => addCase(name, options));

// Dots set by hand, which only the page's API takes: its logo must be the
// native CLI's without them, with each dot set to its colour (a later one
// of a dot winning), after the caption and inverting.
const touchedCases = [
  ["logo-640x480-420.jpg", { dither: "floyd-steinberg" },
   [[0, 0, 1], [127, 0, 1], [0, 127, 1], [127, 127, 1], [64, 64, 0], [64, 64, 1], [65, 64, 0],
    [10, 5, 1], [10, 5, 0]]],
  ["wizard-margins-rgba.png", { caption: "Ромашка", font, invert: true },
   [[60, 120, 0], [61, 120, 1], [0, 126, 1], [127, 127, 1],
    ...Array.from({ length: 20 }, (_, i) => [40 + i, 110, i % 2])]],
  ["netscape-rle8.bmp", { rotate: 90, trim: true, dither: "bayer8" },
   Array.from({ length: 128 }, (_, i) => [i, 127 - i, 1])],
].map(([name, options, touched]) => {
  addCase(name, options);
  return { name, options: { ...options, touched }, untouched: key(name, options), touched };
});

// The CLI's options; `where` words a caption (text) and a font (its file
// name among the pictures) for the command line they go on.
const native = { caption: (text) => text, font: (name) => path.join(pictures, name) };
function flagsOf(options, where = native) {
  const flags = [];
  if (options.caption !== undefined) flags.push("--caption", where.caption(options.caption));
  if (options.font !== undefined) flags.push("--font", where.font(options.font));
  if (options.size !== undefined) flags.push("--size", String(options.size));
  if (options.bold) flags.push("--bold");
  if (options.rotate) flags.push("--rotate", String(options.rotate));
  for (const axis of [].concat(options.mirror || [])) flags.push("--mirror", axis);
  if (options.trim) flags.push("--trim");
  if (options.placement) flags.push(`--${options.placement}`);
  for (const tone of ["gamma", "contrast", "brightness"]) {
    if (options[tone] !== undefined) flags.push(`--${tone}`, String(options[tone]));
  }
  if (options.threshold !== undefined) flags.push("--threshold", String(options.threshold));
  if (options.dither) flags.push("--dither", options.dither);
  if (options.serpentine) flags.push("--serpentine");
  if (options.invert) flags.push("--invert");
  return flags;
}

// --- The front ends --------------------------------------------------------

// An outcome: the logo's bytes, or "exit N: TEXT".
const outcomes = new Map();  // case key -> {front end: outcome}
function record(name, options, frontEnd, outcome) {
  const k = key(name, options);
  if (!outcomes.has(k)) outcomes.set(k, {});
  outcomes.get(k)[frontEnd] = outcome;
}
const out = path.join(work, "out");
fs.mkdirSync(out);
// Only Windows reads the TIFF: there it is compared with its PNG.
const tiff = "wizard.tif", tiffPng = "wizard-rgb.png";
const windowsTiff = new Map();  // options' JSON -> outcome

// Runs a program; resolves to {status, stdout, stderr} once it has ended.
function run(command, args, options = {}) {
  return new Promise((resolve) => {
    const child = cp.spawn(command, args, { ...options, stdio: ["ignore", "pipe", "pipe"] });
    const stdout = [], stderr = [];
    child.stdout.on("data", (d) => stdout.push(d));
    child.stderr.on("data", (d) => stderr.push(d));
    child.on("close", (status) => resolve({ status, stdout: Buffer.concat(stdout),
                                            stderr: Buffer.concat(stderr) }));
  });
}
// Runs `task` for each item, `width` at a time.
async function eachAtOnce(items, width, task) {
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => {
    while (next < items.length) await task(items[next++]);
  }));
}
const width = Math.max(2, Math.min(8, os.availableParallelism()));
const seconds = (since) => ((Date.now() - since) / 1000).toFixed(1);
const timings = [`corpus ${corpusSeconds} s`];

// The native CLI, one process a case.
async function nativeCli() {
  const since = Date.now();
  let n = 0;
  await eachAtOnce(cases, width, async ({ name, options }) => {
    const target = path.join(out, `native-${n++}.bmp`);
    const done = await run(cli, ["convert", path.join(pictures, name), target, ...flagsOf(options)]);
    record(name, options, "native CLI", done.status === 0 ? fs.readFileSync(target)
        : `exit ${done.status}: ${done.stderr.toString().trim()}`);
  });
  timings.push(`native CLI ${seconds(since)} s`);
}

// emblemix-cli.exe under Wine: the cases in a few batch files, each run by
// Wine's own cmd, so that Wine starts a few times only.
async function windowsCli() {
  const since = Date.now();
  const exe = `Z:${path.resolve(cliExe).replace(/\//g, "\\")}`;
  const batches = Array.from({ length: width }, () => ["@echo off"]);
  // A caption reaches cmd in an environment variable, as UTF-8 (the batch
  // files stay ASCII); a font by its path.
  const captions = [...new Set(cases.map((c) => c.options.caption).filter((t) => t !== undefined))];
  const env = { ...process.env, LC_ALL: "C.UTF-8" };
  captions.forEach((text, k) => { env[`EMBLEMIX_CAPTION_${k}`] = text; });
  const windows = { caption: (text) => `"%EMBLEMIX_CAPTION_${captions.indexOf(text)}%"`,
                    font: (name) => `"pictures\\${name}"` };
  const line = (c, n) => [
    `"${exe}" convert "pictures\\${c.name}" "out\\win-${n}.bmp" ${flagsOf(c.options, windows).join(" ")} 2> "out\\win-${n}.err"`,
    `> "out\\win-${n}.rc" echo %ERRORLEVEL%`];
  const runBatches = async (batches) => {
    const runs = batches.map((batch, k) => {
      fs.writeFileSync(path.join(work, `cases-${k}.cmd`), batch.concat("exit /b 0").join("\r\n") + "\r\n");
      return run(process.env.WINE_LOADER || "wine", ["cmd", "/c", `cases-${k}.cmd`],
                 { cwd: work, env, timeout: 1200e3 });
    });
    for (const done of await Promise.all(runs)) {
      if (done.status !== 0) throw new Error(`Wine did not run the cases (${done.status}): ${done.stderr}`);
    }
  };
  const rcOf = (n) => {
    const rcFile = path.join(out, `win-${n}.rc`);
    return fs.existsSync(rcFile) ? fs.readFileSync(rcFile, "utf8").trim() : "none";
  };
  cases.forEach((c, n) => batches[n % batches.length].push(...line(c, n)));
  await runBatches(batches);
  // Now and then Wine's cmd cannot start a program (its exit 9009, "Can't
  // recognize ..."), which emblemix-cli never gives: those cases once more,
  // one at a time.
  const unstarted = cases.map((c, n) => [c, n]).filter(([, n]) => rcOf(n) === "9009");
  if (unstarted.length) {
    await runBatches([["@echo off", ...unstarted.flatMap(([c, n]) => line(c, n))]]);
    timings.push(`${unstarted.length} started again on Windows`);
  }
  cases.forEach((c, n) => {
    const rc = rcOf(n);
    const errFile = path.join(out, `win-${n}.err`);
    const outcome = rc === "0" ? fs.readFileSync(path.join(out, `win-${n}.bmp`))
        : `exit ${rc}: ${fs.existsSync(errFile) ? fs.readFileSync(errFile, "utf8").trim() : ""}`;
    if (c.name === tiff) windowsTiff.set(JSON.stringify(c.options), outcome);
    else record(c.name, c.options, "Windows CLI", outcome);
  });
  timings.push(`Windows CLI ${seconds(since)} s`);
}

// The page's API (Emblemix.convert) and its converter's engine
// (converterOpen once a picture, then converterRender for each of its
// option sets, as its controls call them), under node in a worker thread.
// The converter draws a caption in the font the page sets
// (converterSetFont): here the CLI's font file, set for each case.
async function pageEngineWorker({ page, pictures, cases, font }) {
  const Emblemix = await loadEmblemix(page);
  const engine = Emblemix.page();
  const results = [];  // [name, options, front end, outcome]
  for (const name of [...new Set(cases.map((c) => c.name))]) {
    const bytes = fs.readFileSync(path.join(pictures, name));
    const mine = cases.filter((c) => c.name === name);
    for (const { options } of mine) {
      const given = options.font === undefined ? options
          : { ...options, font: fs.readFileSync(path.join(pictures, options.font)) };
      let outcome;
      try {
        outcome = Buffer.from(Emblemix.convert(bytes, given));
      } catch (error) {
        outcome = `exit 1: ${error.message}`;
      }
      results.push([name, options, "page API", outcome]);
    }
    const opened = engine.converterOpen(bytes, 256);
    for (const { options } of mine) {
      engine.converterSetFont(fs.readFileSync(path.join(pictures, options.font || font)));
      const answer = opened.error === undefined ? engine.converterRender(options) : opened;
      results.push([name, options, "page converter",
                    answer.error === undefined ? Buffer.from(answer.bytes) : `exit 1: ${answer.error}`]);
    }
  }
  return results;
}
async function pageEngine() {
  const since = Date.now();
  const results = await new Promise((resolve, reject) => {
    const worker = new Worker(__filename, {
      workerData: { page, pictures, font,
                    cases: cases.concat(touchedCases.map(({ name, options }) => ({ name, options }))) } });
    worker.once("message", resolve);
    worker.once("error", reject);
  });
  for (const [name, options, frontEnd, outcome] of results) {
    record(name, options, frontEnd, typeof outcome === "string" ? outcome : Buffer.from(outcome));
  }
  timings.push(`page under node ${seconds(since)} s`);
}

// The cases of the converters driven through their controls: what each
// driver is given, one case a line or an array entry.
const controlCases = controlPictures.flatMap((name) => controlSets.map((set) => ({ name, ...set })));
// The cases with touch-up: {name, options, strokes, frontEnd, outcome}.
const strokeOutcomes = [];

// The file of the font the dialog draws a caption in: the driver writes the
// bytes Wine's system gives for the dialog's face, and the file with those
// bytes is looked for in the prefix and the font folders Wine reads, so
// that the CLIs are given the very file.
async function findDialogFont() {
  const folder = path.join(work, "dialog-font");
  fs.mkdirSync(folder);
  const given = path.join(folder, "given.ttf");
  fs.writeFileSync(path.join(folder, "cases.txt"),
                   `font\tZ:${given.replace(/\//g, "\\")}\n`);
  const done = await run(process.env.WINE_LOADER || "wine", [dialogDriver, emblemixExe, folder],
                         { timeout: 120e3 });
  if (done.status !== 0 || !fs.existsSync(given)) {
    throw new Error(`the dialog's font could not be asked for (exit ${done.status}):\n${done.stdout}`);
  }
  const bytes = fs.readFileSync(given);
  const roots = [path.join(process.env.WINEPREFIX, "drive_c/windows/Fonts"), "/usr/share/wine/fonts",
                 "/usr/share/fonts", "/usr/local/share/fonts"];
  const files = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir, { withFileTypes: true }) : [])
      .flatMap((e) => (e.isDirectory() ? files(path.join(dir, e.name))
                                       : e.isFile() ? [path.join(dir, e.name)] : []));
  const found = roots.flatMap(files).find((f) => fs.statSync(f).size === bytes.length &&
                                                 fs.readFileSync(f).equals(bytes));
  if (!found) throw new Error("no font file has the bytes of the dialog's caption font");
  fs.copyFileSync(found, path.join(pictures, dialogFont));
  timings.push(`the dialog's font is ${found}`);
}

// The dialog's converter under Wine (dialog_controls.exe): each case
// opened from "Преобразовать рисунок...", its controls used, and saved with
// "Сохранить...".
async function dialogControls() {
  const since = Date.now();
  const folder = path.join(work, "dialog");
  fs.mkdirSync(folder);
  const windows = (p) => `Z:${path.resolve(p).replace(/\//g, "\\")}`;
  const mine = controlCases.filter((c) => !c.pageOnly);
  const lines = mine.map((c, n) =>
    [windows(path.join(folder, `dialog-${n}.bmp`)), windows(path.join(pictures, c.name)),
     ...c.controls].join("\t"));
  fs.writeFileSync(path.join(folder, "cases.txt"), lines.join("\n") + "\n");
  const done = await run(process.env.WINE_LOADER || "wine", [dialogDriver, emblemixExe, folder],
                         { timeout: 900e3 });
  const log = done.stdout.toString();
  fs.writeFileSync(path.join(folder, "driver.log"), log);
  mine.forEach((c, n) => {
    const saved = path.join(folder, `dialog-${n}.bmp`);
    const outcome = fs.existsSync(saved) ? fs.readFileSync(saved) : "no logo saved";
    if (c.strokes) strokeOutcomes.push({ ...c, frontEnd: "dialog's controls", outcome });
    else record(c.name, c.options, "dialog's controls", outcome);
  });
  timings.push(`dialog ${seconds(since)} s`);
  return done.status === 0 ? "" : `the dialog's driver (exit ${done.status}):\n${log}`;
}

// The page's converter in headless Chromium (page_controls.py): each case
// opened from the picture's file box, its controls used, and downloaded
// with "Сохранить...".
async function pageControls() {
  const since = Date.now();
  const folder = path.join(work, "page");
  fs.mkdirSync(folder);
  const mine = controlCases.filter((c) => !c.dialogOnly);
  const list = mine.map((c, n) => ({ picture: path.join(pictures, c.name),
                                     saved: path.join(folder, `page-${n}.bmp`),
                                     controls: c.controls }));
  fs.writeFileSync(path.join(folder, "cases.json"), JSON.stringify(list));
  const done = await run("/usr/bin/python3", [path.join(__dirname, "page_controls.py"), page,
                                              path.join(folder, "cases.json"), folder],
                         { timeout: 600e3 });
  list.forEach(({ saved }, n) => {
    const c = mine[n];
    const outcome = fs.existsSync(saved) ? fs.readFileSync(saved) : "no logo saved";
    if (c.strokes) strokeOutcomes.push({ ...c, frontEnd: "page's controls", outcome });
    else record(c.name, c.options, "page's controls", outcome);
  });
  timings.push(`page in Chromium ${seconds(since)} s`);
  return done.status === 0 ? "" : `the page's driver (exit ${done.status}):\n${done.stdout}${done.stderr}`;
}

const same = (a, b) => (Buffer.isBuffer(a) && Buffer.isBuffer(b) ? a.equals(b) : a === b);
// How two logos differ, in dots; or the two texts.
function difference(a, b) {
  if (Buffer.isBuffer(a) && Buffer.isBuffer(b)) {
    let dots = 0;
    for (let i = 62; i < a.length; ++i) {
      for (let v = a[i] ^ b[i]; v; v &= v - 1) ++dots;
    }
    return `${dots} dots differ`;
  }
  const show = (x) => (Buffer.isBuffer(x) ? "a logo" : JSON.stringify(x));
  return `${show(a)} against ${show(b)}`;
}

// A logo (2,110 bytes, rows bottom first) with each [x, y, b] dot set
// black (b 1) or white (b 0) in turn; a refusal as it is.
function withDots(logo, touched) {
  if (!Buffer.isBuffer(logo)) return logo;
  const out = Buffer.from(logo);
  const blackIndex = out.readUIntLE(54, 3) === 0 ? 0 : 1;
  for (const [x, y, b] of touched) {
    const at = 62 + (127 - y) * 16 + (x >> 3), bit = 0x80 >> (x & 7);
    if ((b === 1) === (blackIndex === 1)) out[at] |= bit;
    else out[at] &= ~bit;
  }
  return out;
}

// The dots a converter's touch-up sets on a logo: a touch turns a dot
// over; a drag along a row sets every dot from the first to the last to
// the colour the first did not have. As [x, y, b], in the order set.
function strokeDots(logo, strokes) {
  let out = logo;
  const blackIndex = logo.readUIntLE(54, 3) === 0 ? 0 : 1;
  const black = (x, y) => ((out[62 + (127 - y) * 16 + (x >> 3)] >> (7 - (x & 7))) & 1) === blackIndex;
  const all = [];
  for (const [what, x, y, x2, y2] of strokes) {
    if (what === "drag" && y2 !== y) throw new Error("a drag along a row only");
    const colour = black(x, y) ? 0 : 1;
    const dots = [];
    for (let at = x; at <= (what === "drag" ? x2 : x); ++at) dots.push([at, y, colour]);
    out = withDots(out, dots);
    all.push(...dots);
  }
  return all;
}

function judge() {
  let passed = 0, failed = 0;
  const frontEnds = new Set();
  const perPicture = new Map();
  for (const { name, options } of cases) {
    const results = outcomes.get(key(name, options));
    Object.keys(results).forEach((f) => frontEnds.add(f));
    const reference = results["native CLI"];
    const disagreeing = Object.entries(results).filter(([, r]) => !same(r, reference));
    const refusal = refusals[name] || refusedCaptions[options.caption];
    const expected = refusal === undefined ? "a logo" : `exit 1: ${refusal}`;
    if (!(expected === "a logo" ? Buffer.isBuffer(reference) : reference === expected)) {
      disagreeing.push(["native CLI", reference]);
      console.log(`WRONG ${key(name, options)}: the native CLI gives ${difference(reference, expected)}`);
    }
    if (disagreeing.length === 0) {
      ++passed;
    } else {
      ++failed;
      for (const [frontEnd, r] of disagreeing) {
        console.log(`DIFFERS ${key(name, options)}: ${frontEnd} from the native CLI: ${difference(r, reference)}`);
      }
    }
    const [agree, all] = perPicture.get(name) || [0, 0];
    perPicture.set(name, [agree + (disagreeing.length === 0 ? 1 : 0), all + 1]);
  }
  // The TIFF on Windows is the PNG of its pixels everywhere.
  for (const [options, outcome] of windowsTiff) {
    const png = (outcomes.get(`${tiffPng} ${options}`) || {})["native CLI"];
    if (png !== undefined && Buffer.isBuffer(png) && same(outcome, png)) {
      ++passed;
    } else {
      ++failed;
      console.log(`DIFFERS ${tiff} ${options}: Windows CLI from the PNG of its pixels: ${difference(outcome, png)}`);
    }
  }
  // The converters' touch-up: the native CLI's logo with the strokes; with
  // the options changed after them, the logo of the new options with the
  // dots the strokes set before.
  for (const { name, options, strokes, then, frontEnd, outcome } of strokeOutcomes) {
    const before = outcomes.get(key(name, options))["native CLI"];
    const after = outcomes.get(key(name, then || options))["native CLI"];
    const expected = Buffer.isBuffer(before) ? withDots(after, strokeDots(before, strokes)) : before;
    if (Buffer.isBuffer(outcome) && same(outcome, expected)) {
      ++passed;
    } else {
      ++failed;
      console.log(`DIFFERS ${key(name, options)} ${JSON.stringify(strokes)}${then ? `, then ${JSON.stringify(then)}` : ""}: ${frontEnd} from the native CLI's logo with the strokes: ${difference(outcome, expected)}`);
    }
  }
  // Touched dots: the native CLI's logo with the dots set, on every front
  // end that takes them.
  for (const { name, options, untouched, touched } of touchedCases) {
    const results = outcomes.get(key(name, options)) || {};
    const expected = withDots(outcomes.get(untouched)["native CLI"], touched);
    const disagreeing = Object.entries(results).filter(([, got]) => !(Buffer.isBuffer(got) && same(got, expected)));
    if (Object.keys(results).length > 0 && disagreeing.length === 0) {
      ++passed;
    } else {
      ++failed;
      for (const [frontEnd, got] of disagreeing) {
        console.log(`DIFFERS ${key(name, options)}: ${frontEnd} from the native CLI's logo with the dots set: ${difference(got, expected)}`);
      }
    }
  }
  // A tagged JPEG is its untagged JPEG turned upright; serpentine changes
  // no ordered dither.
  for (const { a, b, why } of sameLogos) {
    const tagged = outcomes.get(a)["native CLI"], turned = outcomes.get(b)["native CLI"];
    if (Buffer.isBuffer(tagged) && same(tagged, turned)) {
      ++passed;
    } else {
      ++failed;
      console.log(`DIFFERS ${a}: from ${b} (${why}): ${difference(tagged, turned)}`);
    }
  }
  console.log(`agreement_table: ${names.length} pictures, ${cases.length} conversions on ` +
              `${[...frontEnds].join(", ")}; a TIFF on Windows against its PNG (${windowsTiff.size}); ` +
              `${sameLogos.length} pairs that must be the same (EXIF orientations against turns and ` +
              `mirrors, serpentine with an ordered dither); ` +
              `${touchedCases.length} with touched dots and ${strokeOutcomes.length} touched up in ` +
              `the converters' views against the native CLI's logo with them set`);
  console.log(`agreement_table: ${timings.join(", ")}`);
  for (const [name, [agree, all]] of perPicture) {
    if (agree !== all) console.log(`  ${name}: ${agree} of ${all} agree`);
  }
  console.log(`agreement_table: ${passed} passed, ${failed} failed`);
  return failed;
}

(async () => {
  const since = Date.now();
  fs.writeFileSync(path.join(pictures, pageFont), (await loadEmblemix(page)).defaultFont);
  await findDialogFont();
  // The CLIs and the page's engine side by side; then the two converters
  // driven through their controls, side by side.
  await Promise.all([nativeCli(), windowsCli(), pageEngine()]);
  const drivers = await Promise.all([dialogControls(), pageControls()]);
  drivers.filter((d) => d).forEach((d) => console.log(d));
  timings.push(`in all ${seconds(since)} s`);
  const failed = judge();
  process.exitCode = failed === 0 && drivers.every((d) => !d) ? 0 : 1;
})().catch((error) => {
  console.log(`agreement_table: ${error.stack}`);
  process.exitCode = 1;
});
