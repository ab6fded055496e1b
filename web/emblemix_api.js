// window.Emblemix: the engine's calls for the page, tests and integrators.
// Every rule is the engine's (web/emblemix_web.cc); this file only turns
// its answers into promises, bytes and Errors.
//
//   await Emblemix.ready
//   Emblemix.check(bytes, n = 1)     the text `emblemix-cli check` prints
//   Emblemix.slots(bytes)            the text `emblemix-cli slots` prints
//   Emblemix.extract(bytes, n)       slot n as a 2,110-byte BMP
//   Emblemix.convert(bytes, options) any picture as a 2,110-byte BMP
//   Emblemix.text(text, options)     text drawn as a 2,110-byte BMP, as
//                                    `emblemix-cli text --font` draws it;
//       options: {font: a font file's bytes (TrueType outlines), else the
//                 page's own font, Emblemix.defaultFont;
//                 size: 8..200|"auto" or an array of one for each line,
//                 align: "left"|"center"|"right", bold: true|false, frame: 0..4}
//   Emblemix.defaultFont             the bytes of the page's own font file (a
//                                    subset of DejaVu Sans: Latin, Cyrillic,
//                                    digits and punctuation), a fresh copy
//   Emblemix.insert(firmware, picture, n, {convert: options})
//       -> {outcome: "ok", bytes, next} or {outcome: the dialog's message}
// options: {rotate: 90|180|270, mirror: "horizontal"|"vertical" or an array
//           of them, trim: true|false, placement: "fit"|"fill"|"center",
//           gamma: 0.1..10, contrast: -100..100, brightness: -100..100,
//           threshold: 0..255|"auto", dither: "floyd-steinberg"|"atkinson"|
//           "jarvis"|"stucki"|"sierra"|"bayer2"|"bayer4"|"bayer8",
//           serpentine: true|false, invert: true|false,
//           caption: one or two lines under the picture, drawn as
//           Emblemix.text draws them with {font, size: 8..200|"auto", bold}
//           (font: a font file's bytes, else the page's own),
//           touched: [[x, y, b], ...] dots set last, x and y 0..127, b 1
//           black or 0 white, a later one of a dot winning},
// each optional with emblemix-cli's default. A refused argument or file
// throws an Error whose message is the refusal's text.
var Emblemix = (function () {
  "use strict";
  var engine = null;
  // The page's own font file, put here in base64 by web/make_page.cmake.
  var fontBase64 = "@FONT_BASE64@";
  var defaultFont = null;

  function shippedFont() {
    if (!defaultFont) {
      var text = atob(fontBase64);
      defaultFont = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) defaultFont[i] = text.charCodeAt(i);
    }
    return defaultFont;
  }
  // The font of a text logo's options: the caller's, else the page's own.
  function fontOf(options) {
    return options && options.font !== undefined && options.font !== null ? bytesOf(options.font)
                                                                          : shippedFont();
  }

  // Conversion options with the caption's font as bytes: the caller's, else
  // the page's own; options without a caption as they are.
  function withCaptionFont(options) {
    if (!options || typeof options !== "object" || options.caption === undefined ||
        options.caption === null) {
      return options === undefined ? {} : options;
    }
    var copy = {};
    for (var key in options) {
      if (Object.prototype.hasOwnProperty.call(options, key)) copy[key] = options[key];
    }
    copy.font = fontOf(options);
    return copy;
  }

  function bytesOf(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return Uint8Array.from(data || []);
  }
  function ready() {
    if (!engine) throw new Error("Emblemix: await Emblemix.ready first");
    return engine;
  }
  function unwrap(answer) {
    if (answer.error !== undefined) throw new Error(answer.error);
    return answer;
  }

  var api = {
    check: function (bytes, n) {
      return unwrap(ready().check(bytesOf(bytes), n === undefined ? 1 : n)).text;
    },
    slots: function (bytes) {
      return unwrap(ready().slots(bytesOf(bytes))).text;
    },
    extract: function (bytes, n) {
      return unwrap(ready().extract(bytesOf(bytes), n)).bytes;
    },
    convert: function (bytes, options) {
      return unwrap(ready().convert(bytesOf(bytes), withCaptionFont(options))).bytes;
    },
    text: function (text, options) {
      return unwrap(ready().text(fontOf(options), String(text), options === undefined ? {} : options))
          .bytes;
    },
    insert: function (firmware, picture, n, how) {
      var convert = how && how.convert !== undefined ? withCaptionFont(how.convert) : null;
      var answer = ready().insert(bytesOf(firmware), bytesOf(picture), n, convert);
      if (answer.outcome !== "ok") return { outcome: answer.outcome };
      return { outcome: "ok", bytes: answer.bytes, next: answer.next };
    },
    // The page's own calls (what the pane shows, the converter, the drop
    // and number rules), as the engine answers them.
    page: function () {
      return ready();
    },
  };
  Object.defineProperty(api, "defaultFont", {
    enumerable: true,
    get: function () { return shippedFont().slice(); },
  });
  api.ready = createEmblemixEngine().then(function (module) {
    engine = module;
    return api;
  });
  return api;
})();
