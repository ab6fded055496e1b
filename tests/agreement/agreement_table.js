// The agreement table: real pictures of every kind the converter reads, made
// here with ImageMagick from its built-in images at many sizes and
// encodings, each converted with the same option sets by the native
// emblemix-cli, by emblemix-cli.exe under Wine, by the page's API
// (Emblemix.convert) and by the page's converter (converterOpen and
// converterRender, as its controls call them), all under node. Every result
// must be the same bytes (the 2,110-byte logo, or the same refusal text).
// A picture of a kind only Windows reads (TIFF) must give on Windows what a
// PNG of the same pixels gives everywhere.
//
//   node agreement_table.js PAGE EMBLEMIX_CLI EMBLEMIX_CLI_EXE WORK
//
// WINE_LOADER and WINEPREFIX come from the environment (agreement_table.sh
// sets them up). Prints one line for each disagreement and, last,
// "agreement_table: N passed, N failed".
"use strict";
const cp = require("child_process");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { loadEmblemix } = require("../web/load_page.js");

const [page, cli, cliExe, work] = process.argv.slice(2);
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
];
// The grey levels of granite, for the 1-bit PNG.
magick(["-size", "128x128", "tile:granite:", "-colorspace", "Gray", "-depth", "8"], "gray:granite-128x128.gray");
const problems = [];
for (const [name, how, expected] of corpus) {
  if (Array.isArray(how)) {
    const output = /^[A-Z0-9]+:$/.test(how[how.length - 1]) ? how.pop() + name : name;
    magick(how, output);
  } else {
    write(name, how.make(name));
  }
  const bytes = read(name);
  const header = name.endsWith(".png") ? pngHeader(bytes)
      : name.endsWith(".bmp") ? bmpHeader(bytes)
      : name.endsWith(".jpg") && bytes.length > 3000 ? jpegHeader(bytes) : {};
  for (const [key, value] of Object.entries(expected)) {
    if (header[key] !== value) problems.push(`${name}: ${key} is ${header[key]}, not ${value}`);
  }
}
if (problems.length) {
  console.log(`agreement_table: the corpus is not what its names say:\n  ${problems.join("\n  ")}`);
  process.exit(1);
}

// The pictures refused everywhere, and why; every other one converts.
const refusals = {
  "cut.jpg": "Файл рисунка повреждён или обрезан",
  "text.png": "Файл не является рисунком, который можно прочитать",
  "wizard.tif": "Рисунок такого вида не читается",  // except on Windows
  "wizard-png-inside.bmp": "Рисунок такого вида не читается",
};

// The option sets: every placement, an automatic and a fixed threshold,
// both dithers, inverting.
const optionSets = [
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
function flagsOf(options) {
  const flags = [];
  if (options.placement) flags.push(`--${options.placement}`);
  if (options.threshold !== undefined) flags.push("--threshold", String(options.threshold));
  if (options.dither) flags.push("--dither", options.dither);
  if (options.invert) flags.push("--invert");
  return flags;
}

// --- The front ends --------------------------------------------------------

// An outcome: the logo's bytes, or "refused: TEXT".
const names = corpus.map(([name]) => name);
const cases = [];
for (const name of names) optionSets.forEach((options, i) => cases.push({ name, options, i }));
// Only Windows reads the TIFF: there it is compared with its PNG.
const tiff = "wizard.tif", tiffPng = "wizard-rgb.png";

const outcomes = new Map();  // case key -> {front end: outcome}
const key = (name, i) => `${name} ${JSON.stringify(optionSets[i])}`;
function record(name, i, frontEnd, outcome) {
  if (!outcomes.has(key(name, i))) outcomes.set(key(name, i), {});
  outcomes.get(key(name, i))[frontEnd] = outcome;
}
const out = path.join(work, "out");
fs.mkdirSync(out);

// The native CLI, one process a case.
for (const { name, options, i } of cases) {
  const target = path.join(out, `native-${i}-${name}.bmp`);
  const run = cp.spawnSync(cli, ["convert", path.join(pictures, name), target, ...flagsOf(options)],
                           { encoding: "buffer" });
  record(name, i, "native CLI", run.status === 0 ? fs.readFileSync(target)
      : `exit ${run.status}: ${run.stderr.toString().trim()}`);
}

// emblemix-cli.exe under Wine: one batch file of every case, run by Wine's
// own cmd, so that Wine starts once.
const windowsCases = cases;
const batch = ["@echo off"];
const exe = `Z:${path.resolve(cliExe).replace(/\//g, "\\")}`;
windowsCases.forEach((c, n) => {
  c.target = `win-${n}.bmp`;
  batch.push(`"${exe}" convert "pictures\\${c.name}" "out\\${c.target}" ${flagsOf(c.options).join(" ")} 2> "out\\win-${n}.err"`);
  batch.push(`> "out\\win-${n}.rc" echo %ERRORLEVEL%`);
});
batch.push("exit /b 0");
fs.writeFileSync(path.join(work, "cases.cmd"), batch.join("\r\n") + "\r\n");
const wine = cp.spawnSync(process.env.WINE_LOADER || "wine", ["cmd", "/c", "cases.cmd"],
                          { cwd: work, encoding: "utf8", timeout: 1200e3 });
if (wine.status !== 0) {
  console.log(`agreement_table: Wine did not run the cases (${wine.status}): ${wine.stderr}`);
  process.exit(1);
}
const windowsTiff = [];
windowsCases.forEach((c, n) => {
  const rcFile = path.join(out, `win-${n}.rc`);
  const rc = fs.existsSync(rcFile) ? fs.readFileSync(rcFile, "utf8").trim() : "none";
  const errFile = path.join(out, `win-${n}.err`);
  const outcome = rc === "0" ? fs.readFileSync(path.join(out, c.target))
      : `exit ${rc}: ${fs.existsSync(errFile) ? fs.readFileSync(errFile, "utf8").trim() : ""}`;
  if (c.name === tiff) windowsTiff[c.i] = outcome;
  else record(c.name, c.i, "Windows CLI", outcome);
});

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

loadEmblemix(page).then((Emblemix) => {
  const engine = Emblemix.page();
  for (const name of names) {
    const bytes = read(name);
    optionSets.forEach((options, i) => {
      let outcome;
      try {
        outcome = Buffer.from(Emblemix.convert(bytes, options));
      } catch (error) {
        outcome = `exit 1: ${error.message}`;
      }
      record(name, i, "page API", outcome);
    });
    // The converter: opened once, each option set rendered as its controls
    // ask for it.
    const opened = engine.converterOpen(bytes, 256);
    optionSets.forEach((options, i) => {
      const answer = opened.error === undefined ? engine.converterRender(options) : opened;
      record(name, i, "page converter",
             answer.error === undefined ? Buffer.from(answer.bytes) : `exit 1: ${answer.error}`);
    });
  }

  let passed = 0, failed = 0;
  const perPicture = new Map();
  for (const { name, i } of cases) {
    const results = outcomes.get(key(name, i));
    const reference = results["native CLI"];
    const disagreeing = Object.entries(results).filter(([, r]) => !same(r, reference));
    const expected = refusals[name] === undefined ? "a logo" : `exit 1: ${refusals[name]}`;
    if (!(expected === "a logo" ? Buffer.isBuffer(reference) : reference === expected)) {
      disagreeing.push(["native CLI", reference]);
      console.log(`WRONG ${key(name, i)}: the native CLI gives ${difference(reference, expected)}`);
    }
    if (disagreeing.length === 0) {
      ++passed;
    } else {
      ++failed;
      for (const [frontEnd, r] of disagreeing) {
        console.log(`DIFFERS ${key(name, i)}: ${frontEnd} from the native CLI: ${difference(r, reference)}`);
      }
    }
    perPicture.set(name, (perPicture.get(name) || 0) + (disagreeing.length === 0 ? 1 : 0));
  }
  // The TIFF on Windows is the PNG of its pixels everywhere.
  optionSets.forEach((options, i) => {
    const reference = outcomes.get(key(tiffPng, i));
    const png = reference ? reference["native CLI"] : undefined;
    if (png !== undefined && same(windowsTiff[i], png)) {
      ++passed;
    } else {
      ++failed;
      console.log(`DIFFERS ${tiff} ${JSON.stringify(options)}: Windows CLI from the PNG of its pixels: ${difference(windowsTiff[i], png)}`);
    }
  });
  console.log(`agreement_table: ${names.length} pictures x ${optionSets.length} option sets on 4 front ends, ` +
              `and a TIFF on Windows against its PNG`);
  for (const [name, agreeing] of perPicture) {
    if (agreeing !== optionSets.length) console.log(`  ${name}: ${agreeing} of ${optionSets.length} agree`);
  }
  console.log(`agreement_table: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}).catch((error) => {
  console.log(`agreement_table: ${error.stack}`);
  process.exitCode = 1;
});
