// The page's engine (window.Emblemix, loaded from build/web/emblemix.html
// into node) against the native emblemix-cli on the same files: every case
// must give the same bytes, the same printed lines and the same refusal
// texts. The files are the demo files and variants of them damaged at
// chosen offsets.
//
//   node wasm_cli_cases.js PAGE EMBLEMIX_CLI EMBLEMIX_MAKE_DEMO
"use strict";
const assert = require("assert");
const cp = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { loadEmblemix } = require("./load_page.js");

const [page, cli, makeDemo] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "emblemix-wasm-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));

// The layout, written out for the tests (tests/support/firmware_layout.h).
const FIRMWARE_SIZE = 1015936;
const LOGO_SUPPORT_OFFSET = 782464;

function file(name, bytes) {
  const at = path.join(work, name);
  fs.writeFileSync(at, bytes);
  return at;
}

function runCli(args) {
  // The native CLI with the page's decoder (stb_image alone).
  const run = cp.spawnSync(cli, args, {
    encoding: "buffer",
    env: { ...process.env, EMBLEMIX_PICTURE_DECODER: "stb" },
  });
  return { code: run.status, out: run.stdout.toString(), err: run.stderr.toString() };
}

cp.execFileSync(makeDemo, [work], { stdio: "ignore" });
const demo = fs.readFileSync(path.join(work, "demo.dat"));
const logo = fs.readFileSync(path.join(work, "logo.bmp"));
const png = fs.readFileSync(path.join(work, "logo.png"));

function changed(bytes, edit) {
  const copy = Buffer.from(bytes);
  edit(copy);
  return copy;
}
// Firmwares: valid, damaged in each way the engine tells apart.
const firmwares = {
  demo,
  "one byte short": demo.subarray(0, FIRMWARE_SIZE - 1),
  empty: Buffer.alloc(0),
  "flipped byte (bad sum)": changed(demo, (b) => { b[4096] ^= 0x01; }),
  // +1 in the support block, -1 outside it: the total stays right, the
  // support sum does not.
  "no logo support": changed(demo, (b) => {
    b.writeUInt16LE((b.readUInt16LE(LOGO_SUPPORT_OFFSET) + 1) & 0xffff, LOGO_SUPPORT_OFFSET);
    b.writeUInt16LE((b.readUInt16LE(4096) + 0xffff) & 0xffff, 4096);
  }),
};
// Pictures for insert: the logo, its variants, and files that are none.
const pictures = {
  logo,
  "top-down logo": changed(logo, (b) => { b.writeInt32LE(-128, 22); }),
  "palette reversed": changed(logo, (b) => {
    const entry0 = Buffer.from(b.subarray(54, 58));
    b.copy(b, 54, 58, 62);
    entry0.copy(b, 58);
  }),
  "logo one byte short": logo.subarray(0, logo.length - 1),
  "width 129": changed(logo, (b) => { b[18] = 0x81; }),
  "firmware as picture": demo,
  png,
};
// A JPEG too, when ImageMagick is there (scripts/setup.sh installs it).
const jpegPath = path.join(work, "logo.jpg");
if (cp.spawnSync("convert", [path.join(work, "logo.png"), "-background", "white", "-flatten",
                             "-quality", "85", jpegPath]).status === 0) {
  pictures.jpeg = fs.readFileSync(jpegPath);
  // A photo large enough to be read at an eighth of its size for fit and
  // fill, and whole for the centre.
  const photoPath = path.join(work, "photo.jpg");
  if (cp.spawnSync("convert", ["-seed", "11", "-size", "2400x2100", "plasma:fractal", "-blur", "0x2",
                               "-quality", "85", photoPath]).status === 0) {
    pictures.photo = fs.readFileSync(photoPath);
    // The photo as a phone takes it turned: EXIF orientation 8 (a quarter
    // anticlockwise to be upright), big-endian.
    const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                              0, 8, 0, 0, 0, 0, 0, 0]);
    const app1 = Buffer.concat([Buffer.from([0xff, 0xe1, 0, 8 + tiff.length]),
                                Buffer.from("Exif\0\0", "latin1"), tiff]);
    pictures["photo, orientation 8"] =
        Buffer.concat([pictures.photo.subarray(0, 2), app1, pictures.photo.subarray(2)]);
  }
}
// A caption's font: DejaVu Sans, the same file for the CLI and the API.
const captionFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const captionFont = fs.readFileSync(captionFontPath);
const conversions = [
  {},
  { placement: "fill" },
  { placement: "center" },
  { threshold: 0 },
  { threshold: 200 },
  { threshold: "auto", invert: true },
  { dither: "floyd-steinberg" },
  { dither: "atkinson", placement: "fill", invert: true },
  { rotate: 90, mirror: "horizontal", trim: true, gamma: 2.2, contrast: 30, brightness: -15,
    dither: "jarvis", serpentine: true },
  { rotate: 270, mirror: ["vertical", "horizontal"], placement: "fill", gamma: 0.45,
    dither: "bayer8", invert: true },
  { rotate: 180, trim: true, placement: "center", contrast: -100, brightness: 100 },
  { mirror: ["horizontal"], gamma: 10, dither: "stucki" },
  { trim: true, brightness: 37, threshold: 140 },
  { gamma: 1.7, dither: "sierra", serpentine: true, placement: "fill" },
  // A caption under the picture, and its refusals (a third line; too large
  // a size for a third of the logo), before the picture is read.
  { caption: "Сыр\nи масло", font: captionFont, size: 12, bold: true, placement: "fill",
    dither: "atkinson" },
  { caption: "Ёлка", font: captionFont, rotate: 90, placement: "center", invert: true },
  { caption: "Сыр\nи\nмасло", font: captionFont },
  { caption: "Ёлка", font: captionFont, size: 40 },
];
// Options as a test names them: a font by its file's name.
function nameOf(options) {
  return JSON.stringify(options, (key, value) => (key === "font" ? "DejaVuSans.ttf" : value));
}
function cliFlags(options) {
  const flags = [];
  if (options.placement) flags.push(`--${options.placement}`);
  if (options.threshold !== undefined) flags.push("--threshold", String(options.threshold));
  if (options.dither) flags.push("--dither", options.dither);
  if (options.invert) flags.push("--invert");
  if (options.rotate !== undefined) flags.push("--rotate", String(options.rotate));
  for (const axis of [].concat(options.mirror || [])) flags.push("--mirror", axis);
  if (options.trim) flags.push("--trim");
  if (options.gamma !== undefined) flags.push("--gamma", String(options.gamma));
  if (options.contrast !== undefined) flags.push("--contrast", String(options.contrast));
  if (options.brightness !== undefined) flags.push("--brightness", String(options.brightness));
  if (options.serpentine) flags.push("--serpentine");
  if (options.caption !== undefined) flags.push("--caption", options.caption);
  if (options.font === captionFont) flags.push("--font", captionFontPath);
  if (options.size !== undefined) flags.push("--size", String(options.size));
  if (options.bold) flags.push("--bold");
  return flags;
}

let failures = 0;
let cases = 0;
function expect(name, body) {
  cases += 1;
  try {
    body();
  } catch (error) {
    failures += 1;
    console.log(`FAIL ${name}\n  ${error.message.split("\n").join("\n  ")}`);
  }
}
function refusalOf(body) {
  try {
    body();
  } catch (error) {
    return `${error.message}\n`;
  }
  throw new Error("no refusal");
}

// insert: the CLI's file after the command, or its refusal on stderr.
function compareInsert(name, firmware, picture, n, flags, convert) {
  expect(`insert ${name} ${n} ${flags.join(" ")}`, () => {
    const target = file("target.dat", firmware);
    const source = file("source.pic", picture);
    const native = runCli(["insert", target, source, String(n), ...flags]);
    const web = Emblemix.insert(firmware, picture, n, convert === undefined ? {} : { convert });
    if (native.code === 0) {
      assert.strictEqual(web.outcome, "ok", `the CLI patched it: ${native.out}`);
      assert.ok(Buffer.from(web.bytes).equals(fs.readFileSync(target)), "patched bytes differ");
      assert.strictEqual(web.next, n === 12 ? 1 : n + 1);
    } else {
      assert.strictEqual(native.code, 1, native.err);
      assert.strictEqual(`${web.outcome}\n`, native.err);
      assert.strictEqual(web.bytes, undefined);
    }
  });
}

loadEmblemix(page).then(() => {
  for (const [fwName, firmware] of Object.entries(firmwares)) {
    for (const [picName, picture] of Object.entries(pictures)) {
      compareInsert(`${fwName} + ${picName}`, firmware, picture, 3, []);
    }
    for (const n of [1, 12]) compareInsert(`${fwName} + logo`, firmware, logo, n, []);
    compareInsert(`${fwName} + png --convert`, firmware, png, 5, ["--convert"], {});
    // A picture the converter cannot read is refused before the firmware.
    compareInsert(`${fwName} + firmware --convert`, firmware, demo, 5, ["--convert"], true);

    for (const n of [1, 3, 12]) {
      expect(`check ${fwName} ${n}`, () => {
        const native = runCli(["check", file("fw.dat", firmware), String(n)]);
        assert.strictEqual(Emblemix.check(firmware, n), native.out);
      });
    }
    expect(`slots ${fwName}`, () => {
      const native = runCli(["slots", file("fw.dat", firmware)]);
      assert.strictEqual(Emblemix.slots(firmware), native.out);
    });
    for (const n of [1, 3, 12]) {
      expect(`extract ${fwName} ${n}`, () => {
        const out = path.join(work, `slot-${n}.bmp`);
        fs.rmSync(out, { force: true });
        const native = runCli(["extract", file("fw.dat", firmware), String(n), out]);
        if (native.code === 0) {
          assert.ok(Buffer.from(Emblemix.extract(firmware, n)).equals(fs.readFileSync(out)));
        } else {
          assert.strictEqual(refusalOf(() => Emblemix.extract(firmware, n)), native.err);
        }
      });
    }
  }
  // Conversion options, on the pictures the converter reads and on ones it
  // refuses; insert --convert with the same options into the demo.
  for (const [picName, picture] of Object.entries(pictures)) {
    for (const options of conversions) {
      expect(`convert ${picName} ${nameOf(options)}`, () => {
        const out = path.join(work, "converted.bmp");
        fs.rmSync(out, { force: true });
        const native = runCli(["convert", file("in.pic", picture), out, ...cliFlags(options)]);
        if (native.code === 0) {
          assert.ok(Buffer.from(Emblemix.convert(picture, options)).equals(fs.readFileSync(out)));
        } else {
          assert.strictEqual(native.code, 1, native.err);
          assert.strictEqual(refusalOf(() => Emblemix.convert(picture, options)), native.err);
        }
      });
    }
  }
  for (const options of conversions) {
    compareInsert("demo + png", demo, png, 7, ["--convert", ...cliFlags(options)], options);
  }
  // A picture beyond the file limit (256 MiB) is too large, for the API and
  // the converter as for the CLI, before its bytes are copied.
  expect("convert refuses a picture beyond the file limit", () => {
    const big = new Uint8Array(256 * 1024 * 1024 + 1);
    big.set(png);
    const bigPath = path.join(work, "big.png");
    fs.writeFileSync(bigPath, png);
    fs.truncateSync(bigPath, big.length);
    const native = runCli(["convert", bigPath, path.join(work, "big.bmp")]);
    assert.strictEqual(native.code, 1, native.err);
    assert.strictEqual(refusalOf(() => Emblemix.convert(big, {})), native.err);
    assert.strictEqual(`${Emblemix.page().converterOpen(big, 256).error}\n`, native.err);
    assert.ok(Emblemix.page().converterOpen(png, 256).view, "a picture within the limit opens");
  });

  // Text logos from Debian's font files, as emblemix-cli text draws them:
  // the same dots on WebAssembly, and the same refusals. Without a font in
  // the options the page's own is drawn with; the full DejaVu Sans given to
  // the CLI shows that its subset keeps every outline, advance and kerning
  // pair the texts use.
  const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  const shipped = null;
  const texts = [
    [dejavu, "Магазин «Ромашка»\nтел. 123-45-67", {}],
    [liberation, "ИП Иванов\nМясо, рыба\nОвощи\n№ 12, 24 часа", { bold: true, frame: 2, align: "left" }],
    [dejavu, "Весна", { size: 24, align: "right" }],
    [liberation, "Пекарня на Садовой", { frame: 1 }],
    [dejavu, "Весна\nтел. 5", { size: [40, "auto"] }],
    [dejavu, "Пекарня на Садовой", { size: 60 }],  // does not fit
    [dejavu, "Весна", {}, logo],  // a picture is no font
    [shipped, "Магазин «Ромашка»\nтел. 123-45-67", {}],
    [shipped, "AVATAR Tea\nWAVE Łódź", { bold: true, frame: 3 }],
    [shipped, "Кафе «Уют» № 5\nЁлки — €9,50 ₽", { align: "left" }],
    [shipped, "Їжак ґанок\nҚазақ Ўзбек", { size: 14, align: "right" }],
  ];
  for (const [fontPath, text, options, fontBytes] of texts) {
    expect(`text ${fontPath ? path.basename(fontPath) : "(page's font)"} ${JSON.stringify(text)} ` +
           JSON.stringify(options), () => {
      const given = fontBytes || (fontPath && fs.readFileSync(fontPath));
      const withFont = given ? { ...options, font: given } : options;
      const flags = [];
      if (options.size !== undefined) flags.push("--size", [].concat(options.size).join(","));
      if (options.align) flags.push("--align", options.align);
      if (options.bold) flags.push("--bold");
      if (options.frame) flags.push("--frame", String(options.frame));
      const out = path.join(work, "text.bmp");
      fs.rmSync(out, { force: true });
      const native = runCli(["text", text, out, "--font", file("font.ttf", given || fs.readFileSync(dejavu)),
                             ...flags]);
      if (native.code === 0) {
        assert.ok(Buffer.from(Emblemix.text(text, withFont)).equals(fs.readFileSync(out)));
      } else if (given) {
        assert.strictEqual(native.code, 1, native.err);
        assert.strictEqual(refusalOf(() => Emblemix.text(text, withFont)), native.err);
      } else {
        assert.fail(`the full font refused: ${native.err}`);
      }
    });
  }
  expect("the page's font is a subset of DejaVu Sans that refuses what it lacks", () => {
    const font = Emblemix.defaultFont;
    assert.ok(font.length > 20000 && font.length < 200000, `${font.length} bytes`);
    // A fresh copy each time: a caller's change reaches neither the page's
    // font nor the next caller.
    const before = Buffer.from(font);
    font.fill(7);
    assert.ok(before.equals(Emblemix.defaultFont));
    assert.strictEqual(refusalOf(() => Emblemix.text("Чай 中", {})),
                       "Файл шрифта не подходит: в нём нет знаков 中\n");
    // Given to the CLI, it draws what the page draws.
    const out = path.join(work, "text.bmp");
    assert.strictEqual(runCli(["text", "Весна 2027", out, "--font", file("page.ttf", Emblemix.defaultFont),
                               "--frame", "1"]).code, 0);
    assert.ok(Buffer.from(Emblemix.text("Весна 2027", { frame: 1 })).equals(fs.readFileSync(out)));
  });
  // Every character the page's font was cut to (web/CMakeLists.txt), three
  // at a time at the largest size that fits: the same dots as the full font
  // draws, or the same refusal where the full font lacks one.
  expect("the page's font draws each of its characters as the full DejaVu Sans", () => {
    const ranges = [[0x20, 0x7e], [0xa0, 0x17f], [0x400, 0x4ff], [0x2010, 0x2027], [0x2030, 0x2030],
                    [0x2039, 0x203a], [0x20ac, 0x20ac], [0x20bd, 0x20bd], [0x2116, 0x2116],
                    [0x2122, 0x2122]];
    const chars = ranges.flatMap(([from, to]) =>
      Array.from({ length: to - from + 1 }, (_, i) => String.fromCodePoint(from + i)));
    const out = path.join(work, "text.bmp");
    const differ = [];
    let drawn = 0;
    for (let i = 0; i < chars.length; i += 3) {
      const text = chars.slice(i, i + 3).join("");
      fs.rmSync(out, { force: true });
      const native = runCli(["text", "--font", dejavu, "--", text, out]);
      if (native.code !== 0) {
        if (refusalOf(() => Emblemix.text(text)) !== native.err) differ.push(`${text}: ${native.err}`);
      } else if (!Buffer.from(Emblemix.text(text)).equals(fs.readFileSync(out))) {
        differ.push(text);
      } else {
        drawn += 1;
      }
    }
    assert.deepStrictEqual(differ, []);
    assert.ok(drawn > 150, `only ${drawn} of the texts drawn`);
  });
  expect("bad text options throw", () => {
    for (const options of [{ size: 7 }, { size: 201 }, { size: [40] }, { size: "big" },
                           { align: "middle" }, { frame: 5 }, { frame: 1.5 }]) {
      assert.throws(() => Emblemix.text("Весна\nлето", options), Error, JSON.stringify(options));
    }
  });

  // What only the API is asked: the dialog's range message, and options
  // the CLI would call bad usage.
  const range = "Номер логотипа должен иметь значение от 1 до 12";
  expect("insert refuses numbers out of range", () => {
    for (const n of [0, 13, 2.5, "x"]) assert.strictEqual(Emblemix.insert(demo, logo, n).outcome, range);
  });
  // The page's words, asked of the engine by id: marks filled from the
  // values given, numbers from the engine's constants whatever is given, a
  // mark without a value left, an unknown id empty.
  expect("the page's words come from the engine", () => {
    const words = Emblemix.page().words;
    for (const [id, values, text] of [
      ["IDS_SLOT_NOW", [7], "Сейчас в слоте 7"],
      ["TXT_SLOT", ["12"], "Слот 12"],
      ["IDS_SLOT_EMPTY", [], "Слот пуст"],
      ["IDS_NUMBER_RANGE", [99], range],
      ["TXT_TEXT_SIZE_RANGE", [], "Размер букв — от 8 до 200 точек"],
      ["TXT_PAGE_DOWNLOADED_NOT_SAVED", ["a.dat"],
       "ОК: Новая прошивка скачана как a.dat; в исходный файл не записана: %2"],
      ["TXT_INVERTED_PALETTE", [],
       "Палитра рисунка обратная: на этикетке чёрное и белое поменяются местами"],
      ["IDS_NO_SUCH_TEXT", [], ""],
    ]) {
      assert.strictEqual(words(id, values), text, id);
    }
  });
  expect("bad conversion options throw", () => {
    for (const options of [{ threshold: 256 }, { threshold: -1 }, { threshold: 1.5 },
                           { placement: "stretch" }, { dither: "ordered" },
                           { threshold: 10, dither: "atkinson" }, { rotate: 45 }, { rotate: 360 },
                           { rotate: "90" }, { mirror: "diagonal" }, { mirror: ["vertical", 1] },
                           { gamma: 0.09 }, { gamma: 10.5 }, { gamma: "2" }, { contrast: 101 },
                           { contrast: 2.5 }, { brightness: -101 }, { dither: "bayer16" }]) {
      assert.throws(() => Emblemix.convert(png, options), Error, JSON.stringify(options));
    }
  });
  expect("bad caption and touched options throw", () => {
    for (const options of [{ caption: 5 }, { size: 12 }, { bold: true }, { font: captionFont },
                           { caption: "Сыр", size: 7 }, { caption: "Сыр", size: 201 },
                           { caption: "Сыр", size: 12.5 }, { touched: "0,0,1" },
                           { touched: [[128, 0, 1]] }, { touched: [[0, -1, 1]] },
                           { touched: [[0, 0, 2]] }, { touched: [[0, 0]] },
                           { touched: [[0.5, 0, 1]] }, { touched: [[0, 0, 1], 7] }]) {
      assert.throws(() => Emblemix.convert(png, options), Error, nameOf(options));
      const web = Emblemix.insert(demo, png, 3, { convert: options });
      assert.notStrictEqual(web.outcome, "ok", nameOf(options));
    }
  });
  // The touched dots are set last, over the caption too, each to its
  // colour, a later one of a dot winning; the page's own font draws a
  // caption when none is given, and a blank caption is none.
  expect("touched dots are set last, over the caption too", () => {
    const out = path.join(work, "captioned.bmp");
    const native = runCli(["convert", file("in.png", png), out, "--caption", "Сыр", "--font",
                           captionFontPath]);
    assert.strictEqual(native.code, 0, native.err);
    const expected = Buffer.from(fs.readFileSync(out));
    const isBlack = (bmp, x, y) => !((bmp[62 + (127 - y) * 16 + (x >> 3)] >> (7 - (x & 7))) & 1);
    const set = (bmp, x, y, black) => {
      const at = 62 + (127 - y) * 16 + (x >> 3), bit = 0x80 >> (x & 7);
      bmp[at] = black ? bmp[at] & ~bit : bmp[at] | bit;
    };
    let captionX = 0, captionY = 127;
    while (!isBlack(expected, captionX, captionY)) {
      captionX = (captionX + 1) % 128;
      if (captionX === 0) captionY -= 1;
    }
    const touched = [[0, 0, 1], [5, 5, 1], [5, 5, 0], [127, 127, 1], [captionX, captionY, 0],
                     [64, 64, 0], [64, 64, 1]];
    for (const [x, y, b] of touched) set(expected, x, y, b === 1);
    const options = { caption: "Сыр", font: captionFont, touched };
    assert.ok(Buffer.from(Emblemix.convert(png, options)).equals(expected));
    const inserted = Emblemix.insert(demo, png, 3, { convert: options });
    const viaBmp = Emblemix.insert(demo, expected, 3);
    assert.strictEqual(inserted.outcome, "ok");
    assert.ok(Buffer.from(inserted.bytes).equals(Buffer.from(viaBmp.bytes)));
    const plain = Buffer.from(Emblemix.convert(png, {}));
    assert.ok(Buffer.from(Emblemix.convert(png, { caption: " \n " })).equals(plain));
    assert.ok(!Buffer.from(Emblemix.convert(png, { caption: "Сыр" })).equals(plain));
  });
  expect("inputs are not changed", () => {
    const before = Buffer.from(demo);
    Emblemix.insert(demo, logo, 3);
    assert.ok(before.equals(demo));
  });

  console.log(`wasm_cli_cases: ${cases - failures} of ${cases} cases as the native CLI`);
  process.exitCode = failures === 0 ? 0 : 1;
}).catch((error) => {
  console.log(`wasm_cli_cases: ${error.stack}`);
  process.exitCode = 1;
});
