// The page: the main dialog's controls, its pane, the converter and the
// text logo, in the browser. It holds the chosen files' bytes and shows what
// the engine says of them; every decision (roles of dropped files, the
// number's range, validation, conversion, text logos, insertion) is a call
// to the engine through Emblemix.page().
(function () {
  "use strict";
  var $ = function (id) { return document.getElementById(id); };

  var firmware = null;   // {name, bytes, handle?}
  var picture = null;    // {name, bytes}
  var slots = null;      // the engine's Slots answer for the firmware
  var number = 1;
  var engine = null;

  function setStatus(text) { $("status").textContent = text; }
  // A sentence of the program's one table of texts (job/texts.txt), by its
  // id, with its marks filled in from `values` by the engine.
  function words(id, values) { return engine.words(id, values || []); }
  // A control's label: its words without the dialog's access key marks
  // ("&" before a letter; "&&" is a plain "&").
  function label(id, values) { return words(id, values).replace(/&(&?)/g, "$1"); }

  function readFile(file) {
    return file.arrayBuffer().then(function (buffer) {
      return { name: file.name, bytes: new Uint8Array(buffer) };
    });
  }

  function download(bytes, name) {
    var url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    var link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  // Draws 2,048 bytes of dots (a set bit black) into a 128 x 128 canvas;
  // null draws it white.
  function drawDots(canvas, dots) {
    var context = canvas.getContext("2d");
    var image = context.createImageData(128, 128);
    for (var i = 0; i < 128 * 128; ++i) {
      var black = dots && (dots[i >> 3] & (0x80 >> (i & 7)));
      var level = black ? 0 : 255;
      image.data[4 * i] = image.data[4 * i + 1] = image.data[4 * i + 2] = level;
      image.data[4 * i + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  // The strip's thumbnails, as the dialog draws them (slot_preview.cc): 32
  // pixels a side at `zoom` screen pixels a pixel, in a one-pixel frame.
  var THUMB = 32;
  var LIGHT = 170;  // an empty slot's frame and cross
  var stripZoom = 1;

  // Thumbnail `canvas` of `dots` averaged (null: an empty slot), in a black
  // frame; an empty slot as a light frame with a cross; with no firmware
  // (`known` false) a light frame alone.
  function drawThumb(canvas, dots, known) {
    var zoom = stripZoom;
    var inside = THUMB * zoom;
    canvas.width = canvas.height = inside + 2;
    var context = canvas.getContext("2d");
    var image = context.createImageData(inside + 2, inside + 2);
    var side = inside + 2;
    var put = function (x, y, level) {
      var at = 4 * (y * side + x);
      image.data[at] = image.data[at + 1] = image.data[at + 2] = level;
      image.data[at + 3] = 255;
    };
    var frame = dots ? 0 : LIGHT;
    var step = 128 / inside;  // dots a screen pixel, each way
    for (var y = 0; y < side; ++y) {
      for (var x = 0; x < side; ++x) {
        if (x === 0 || y === 0 || x === side - 1 || y === side - 1) {
          put(x, y, frame);
          continue;
        }
        var level = 255;
        if (dots) {
          var black = 0;
          for (var dy = 0; dy < step; ++dy) {
            for (var dx = 0; dx < step; ++dx) {
              var i = ((y - 1) * step + dy) * 128 + (x - 1) * step + dx;
              if (dots[i >> 3] & (0x80 >> (i & 7))) ++black;
            }
          }
          level = Math.round(255 * (1 - black / (step * step)));
        } else if (known) {
          var across = Math.floor((x - 1) / zoom), down = Math.floor((y - 1) / zoom);
          if (across === down || across === THUMB - 1 - down) level = LIGHT;
        }
        put(x, y, level);
      }
    }
    context.putImageData(image, 0, 0);
  }

  // Two screen pixels a thumbnail pixel where six thumbnails that large fit
  // across the pane, else one.
  function zoomForStrip() {
    var room = $("strip").parentNode.clientWidth - 24;
    return room >= 6 * (2 * THUMB + 2 + 4) + 5 * 4 ? 2 : 1;
  }

  function buildStrip() {
    var strip = $("strip");
    for (var n = 1; n <= 12; ++n) {
      var button = document.createElement("button");
      button.type = "button";
      button.id = "slot-" + n;
      button.setAttribute("aria-label", words("TXT_SLOT", [n]));
      button.setAttribute("aria-pressed", "false");
      button.title = words("TXT_SLOT", [n]);
      var number = document.createElement("span");
      number.textContent = String(n);
      number.setAttribute("aria-hidden", "true");
      var canvas = document.createElement("canvas");
      canvas.setAttribute("aria-hidden", "true");
      button.appendChild(number);
      button.appendChild(canvas);
      button.addEventListener("click", setNumber.bind(null, n));
      strip.appendChild(button);
    }
  }

  function showPane() {
    $("now-title").textContent = words("IDS_SLOT_NOW", [number]);
    var slot = slots && slots.valid ? slots.slots[number - 1] : null;
    drawDots($("now"), slot && !slot.empty ? slot.dots : null);
    $("now-note").textContent = slot && slot.empty ? words("IDS_SLOT_EMPTY") : "";
    $("extract").disabled = !(slots && slots.valid);
    stripZoom = zoomForStrip();
    for (var n = 1; n <= 12; ++n) {
      var button = $("slot-" + n);
      var shown = slots && slots.valid ? slots.slots[n - 1] : null;
      drawThumb(button.lastChild, shown && !shown.empty ? shown.dots : null, shown !== null);
      button.setAttribute("aria-pressed", n === number ? "true" : "false");
    }
    var view = picture ? engine.pictureView(picture.bytes) : null;
    var fits = view && view.fits;
    drawDots($("write"), fits ? view.dots : null);
    $("write-note").textContent = picture && !fits ? words("IDS_PICTURE_UNFIT") : "";
    $("polarity").hidden = !(fits && view.inverted);
  }

  function setNumber(n) {
    number = n;
    $("number").value = String(n);
    showPane();
  }

  // The number as typed: the engine's range rule; out of range, the
  // dialog's message and 1 again.
  function onNumberTyped() {
    var answer = engine.logoNumberOf($("number").value);
    if (answer.error !== undefined) {
      setStatus(answer.error);
      setNumber(1);
      $("number").select();
      return;
    }
    number = answer.number;
    showPane();
  }

  function takeFirmware(chosen) {
    firmware = chosen;
    $("firmware-name").textContent = chosen.name;
    $("firmware-name").title = chosen.name;
    slots = engine.slots(chosen.bytes);
    $("save-into").checked = false;
    $("save-into-label").hidden = !chosen.handle;
    showPane();
  }

  function takePicture(chosen) {
    picture = chosen;
    $("picture-name").textContent = chosen.name;
    $("picture-name").title = chosen.name;
    showPane();
  }

  function onOk(event) {
    event.preventDefault();
    setStatus("");
    var empty = new Uint8Array(0);
    var result = Emblemix.insert(firmware ? firmware.bytes : empty, picture ? picture.bytes : empty,
                                 number);
    if (result.outcome !== "ok") {
      setStatus(result.outcome);
      return;
    }
    download(result.bytes, firmware.name);
    setStatus(words("TXT_PAGE_DOWNLOADED", [firmware.name]));
    var handle = firmware.handle;
    var saveInto = handle && $("save-into").checked;
    takeFirmware({ name: firmware.name, bytes: result.bytes, handle: handle });
    setNumber(result.next);
    if (saveInto) {
      handle.createWritable().then(function (writable) {
        return writable.write(result.bytes).then(function () { return writable.close(); });
      }).then(function () {
        setStatus(words("TXT_PAGE_DOWNLOADED_AND_SAVED", [firmware.name]));
      }, function (error) {
        setStatus(words("TXT_PAGE_DOWNLOADED_NOT_SAVED", [firmware.name, error.message]));
      });
    }
  }

  // Files dropped anywhere on the page: the first firmware and the first
  // picture, by the dialog's rule; while the converter or the text logo is
  // open, only its file box takes a drop.
  function onDrop(event) {
    event.preventDefault();
    if (document.querySelector("dialog[open]")) return;
    var files = Array.prototype.slice.call(event.dataTransfer.files);
    var took = { firmware: false, picture: false };
    files.forEach(function (file) {
      var role = engine.roleOf(file.name, file.size);
      if (took[role]) return;
      took[role] = true;
      readFile(file).then(role === "firmware" ? takeFirmware : takePicture);
    });
  }

  // The converter: the picture decoded once, each change redrawn at once.
  var converterName = "";
  var convRotate = 0;  // degrees clockwise, before the mirrors
  var DIFFUSION = ["floyd-steinberg", "atkinson", "jarvis", "stucki", "sierra"];
  // The tone's sliders, each with a box where its number is shown and typed;
  // the gamma's slider goes by its logarithm (-100 to 100 for 0.1 to 10, 1
  // in the middle), to two decimals.
  var same = function (n) { return n; };
  var TONES = [
    { id: "conv-brightness", key: "brightness", min: -100, max: 100, whole: true,
      fromSlider: same, toSlider: same },
    { id: "conv-contrast", key: "contrast", min: -100, max: 100, whole: true,
      fromSlider: same, toSlider: same },
    { id: "conv-gamma", key: "gamma", min: 0.1, max: 10, whole: false,
      fromSlider: function (p) { return Number(Math.pow(10, p / 100).toFixed(2)); },
      toSlider: function (g) { return Math.round(100 * Math.log10(g)); } },
  ];
  function converterOptions() {
    var method = $("conv-method").value;
    var options = {
      placement: document.querySelector("input[name=placement]:checked").value,
      invert: $("conv-invert").checked,
    };
    if (convRotate) options.rotate = convRotate;
    var mirror = [];
    if ($("conv-mirror-h").checked) mirror.push("horizontal");
    if ($("conv-mirror-v").checked) mirror.push("vertical");
    if (mirror.length) options.mirror = mirror;
    if ($("conv-trim").checked) options.trim = true;
    TONES.forEach(function (tone) { options[tone.key] = Number($(tone.id + "-number").value); });
    var diffusion = DIFFUSION.indexOf(method) >= 0;
    if (method !== "threshold") {
      options.dither = method;
    } else if (!$("conv-auto").checked) {
      options.threshold = Number($("conv-level").value);
    }
    if (diffusion && $("conv-serpentine").checked) options.serpentine = true;
    $("conv-level").disabled = $("conv-auto").disabled = method !== "threshold";
    $("conv-serpentine").disabled = !diffusion;
    return options;
  }
  var lastLogo = null;
  function converterRedraw() {
    var answer = engine.converterRender(converterOptions());
    if (answer.error !== undefined) return;
    if ($("conv-auto").checked) {
      $("conv-level").value = String(answer.otsu);
    }
    $("conv-level-value").textContent = $("conv-level").value;
    $("conv-rotate-value").textContent = convRotate + "°";
    TONES.forEach(function (tone) {
      $(tone.id).setAttribute("aria-valuetext", $(tone.id + "-number").value);
    });
    drawDots($("conv-result"), answer.dots);
    $("conv-warning").textContent = answer.warning;
    $("conv-warning").hidden = !answer.warning;
    lastLogo = answer.bytes;
    $("conv-save").disabled = false;
  }

  // Undo and redo: every change of the converter's options is a step, back
  // to the options the picture was opened with.
  var MAX_STEPS = 500;
  var steps = [];
  var stepAt = -1;
  function converterState() {
    var state = {
      placement: document.querySelector("input[name=placement]:checked").value,
      method: $("conv-method").value,
      auto: $("conv-auto").checked,
      level: $("conv-level").value,
      serpentine: $("conv-serpentine").checked,
      invert: $("conv-invert").checked,
      rotate: convRotate,
      mirrorH: $("conv-mirror-h").checked,
      mirrorV: $("conv-mirror-v").checked,
      trim: $("conv-trim").checked,
    };
    TONES.forEach(function (tone) { state[tone.key] = $(tone.id + "-number").value; });
    return state;
  }
  function setConverterState(state) {
    document.querySelector("input[name=placement][value=" + state.placement + "]").checked = true;
    $("conv-method").value = state.method;
    $("conv-auto").checked = state.auto;
    $("conv-level").value = state.level;
    $("conv-serpentine").checked = state.serpentine;
    $("conv-invert").checked = state.invert;
    convRotate = state.rotate;
    $("conv-mirror-h").checked = state.mirrorH;
    $("conv-mirror-v").checked = state.mirrorV;
    $("conv-trim").checked = state.trim;
    TONES.forEach(function (tone) {
      $(tone.id + "-number").value = state[tone.key];
      $(tone.id).value = String(tone.toSlider(Number(state[tone.key])));
    });
  }
  function showHistory() {
    $("conv-undo").disabled = stepAt <= 0;
    $("conv-redo").disabled = stepAt >= steps.length - 1;
  }
  function historyStart() {
    steps = [converterState()];
    stepAt = 0;
    showHistory();
  }
  // Redraws, and keeps the options as a step when they changed.
  function converterChanged() {
    converterRedraw();
    var state = converterState();
    if (stepAt >= 0 && JSON.stringify(state) === JSON.stringify(steps[stepAt])) return;
    steps = steps.slice(0, stepAt + 1);
    steps.push(state);
    if (steps.length > MAX_STEPS + 1) steps.shift();
    stepAt = steps.length - 1;
    showHistory();
  }
  function historyGo(by) {
    var to = stepAt + by;
    if (to < 0 || to >= steps.length) return;
    stepAt = to;
    setConverterState(steps[to]);
    converterRedraw();
    showHistory();
  }
  // "Повернуть": the logo as shown turned 90° clockwise; after one mirror
  // that is a quarter turn the other way before it.
  function converterRotate() {
    var mirrored = $("conv-mirror-h").checked !== $("conv-mirror-v").checked;
    convRotate = (convRotate + (mirrored ? 270 : 90)) % 360;
    converterChanged();
  }
  // A tone's slider moved: its number follows; a number typed: the slider
  // follows, and once the box is left a number out of range is brought
  // into it.
  function wireTone(tone) {
    var slider = $(tone.id), box = $(tone.id + "-number");
    slider.addEventListener("input", function () {
      box.value = String(tone.fromSlider(Number(slider.value)));
      converterRedraw();
    });
    slider.addEventListener("change", converterChanged);
    box.addEventListener("input", function () {
      if (box.value === "" || !box.checkValidity()) return;
      slider.value = String(tone.toSlider(Number(box.value)));
      converterRedraw();
    });
    box.addEventListener("change", function () {
      var n = Number(box.value);
      if (box.value === "" || !isFinite(n)) n = Number(box.defaultValue);
      if (tone.whole) n = Math.round(n);
      box.value = String(Math.min(tone.max, Math.max(tone.min, n)));
      slider.value = String(tone.toSlider(Number(box.value)));
      converterChanged();
    });
  }
  function converterOpen(chosen) {
    $("conv-file-name").textContent = chosen.name;
    $("conv-file-name").title = chosen.name;
    $("conv-message").textContent = "";
    $("conv-save").disabled = true;
    lastLogo = null;
    var canvas = $("conv-source");
    canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
    drawDots($("conv-result"), null);
    var answer = engine.converterOpen(chosen.bytes, 256);
    if (answer.error !== undefined) {
      $("conv-message").textContent = answer.error;
      return;
    }
    converterName = chosen.name.replace(/\.[^.]*$/, "") + "-128.bmp";
    var view = answer.view;
    var image = canvas.getContext("2d").createImageData(view.width, view.height);
    for (var i = 0; i < view.width * view.height; ++i) {
      image.data[4 * i] = view.rgb[3 * i];
      image.data[4 * i + 1] = view.rgb[3 * i + 1];
      image.data[4 * i + 2] = view.rgb[3 * i + 2];
      image.data[4 * i + 3] = 255;
    }
    canvas.getContext("2d").putImageData(image, (256 - view.width) >> 1, (256 - view.height) >> 1);
    converterRedraw();
    historyStart();
  }
  function openConverter() {
    $("converter").showModal();
    // An unfit picture is converted at once, as in the dialog.
    if (picture && !engine.pictureView(picture.bytes).fits) converterOpen(picture);
  }
  function converterSave() {
    if (!lastLogo) return;
    download(lastLogo, converterName);
    takePicture({ name: converterName, bytes: lastLogo });
    $("converter").close();
  }

  // The text logo: the typed lines drawn at once with the page's own font
  // or the one the user gave, as the dialog's "Логотип из текста" does.
  var SHIPPED_FONT_NAME = "DejaVu Sans";
  var textFont = null;  // {name, bytes}: the user's font file; null: the page's own
  var shippedFont = null;
  var textLogo = null;
  function textOptions() {
    var options = {
      align: document.querySelector("input[name=align]:checked").value,
      bold: $("text-bold").checked,
      frame: Number($("text-frame").value),
    };
    if (!$("text-auto").checked) options.size = Number($("text-size").value);
    return options;
  }
  function textRedraw() {
    textLogo = null;
    $("text-save").disabled = true;
    $("text-problem").textContent = "";
    var options = textOptions();
    var answer = options.size === undefined || $("text-size").checkValidity()
        ? engine.text(textFont ? textFont.bytes : shippedFont, $("text-lines").value, options)
        : { error: words("TXT_TEXT_SIZE_RANGE") };
    if (answer.error !== undefined) {
      $("text-problem").textContent = answer.error;
      drawDots($("text-result"), null);
      return;
    }
    if ($("text-auto").checked) $("text-size").value = String(answer.sizes[0]);
    drawDots($("text-result"), answer.dots);
    textLogo = answer.bytes;
    $("text-save").disabled = false;
  }
  function takeTextFont(chosen) {
    textFont = chosen;
    $("text-font-name").textContent = chosen.name;
    $("text-font-name").title = chosen.name;
    $("text-font-name").dataset.user = "";
    textRedraw();
  }
  function openTextLogo() {
    $("text-logo").showModal();
    $("text-lines").focus();
    textRedraw();
  }
  function textSave() {
    if (!textLogo) return;
    download(textLogo, words("IDS_TEXT_SAVE_NAME"));
    takePicture({ name: words("IDS_TEXT_SAVE_NAME"), bytes: textLogo });
    $("text-logo").close();
  }

  // A file box: "Выбрать файл..." opens the hidden file input; the file
  // chosen there or dropped on the box (the first one, whatever it is, as on
  // the dialog's path boxes) is read and handed to `take`.
  function wireFileBox(inputId, buttonId, take) {
    var input = $(inputId);
    var box = input.parentNode;
    $(buttonId).addEventListener("click", function () { input.click(); });
    input.addEventListener("change", function () {
      if (this.files[0]) readFile(this.files[0]).then(take);
      this.value = "";  // the same file chosen again is read again
    });
    box.addEventListener("dragover", function (event) {
      event.preventDefault();
      box.classList.add("drop");
    });
    box.addEventListener("dragleave", function () { box.classList.remove("drop"); });
    box.addEventListener("drop", function (event) {
      event.preventDefault();
      event.stopPropagation();
      box.classList.remove("drop");
      var file = event.dataTransfer.files[0];
      if (file) readFile(file).then(take);
    });
  }

  function wire() {
    $("polarity").textContent = words("TXT_INVERTED_PALETTE");
    // The markup's labels, from the table of texts: data-text="ID" gives an
    // element's text, data-text-NAME="ID" its attribute NAME, the marks
    // filled from data-values (separated by spaces).
    document.querySelectorAll("*").forEach(function (element) {
      var values = element.dataset.values ? element.dataset.values.split(" ") : [];
      Array.prototype.slice.call(element.attributes).forEach(function (attribute) {
        if (attribute.name === "data-text") {
          element.textContent = label(attribute.value, values);
        } else if (attribute.name.indexOf("data-text-") === 0) {
          element.setAttribute(attribute.name.slice(10), label(attribute.value, values));
        }
      });
    });
    buildStrip();
    wireFileBox("firmware", "firmware-choose", takeFirmware);
    wireFileBox("picture", "picture-choose", takePicture);
    wireFileBox("conv-file", "conv-file-choose", converterOpen);
    wireFileBox("text-font", "text-font-choose", takeTextFont);
    $("number").addEventListener("change", onNumberTyped);
    $("form").addEventListener("submit", onOk);
    $("extract").addEventListener("click", function () {
      var answer = engine.extract(firmware.bytes, number);
      if (answer.error !== undefined) setStatus(answer.error);
      else download(answer.bytes, "slot" + number + ".bmp");
    });
    document.addEventListener("dragover", function (event) { event.preventDefault(); });
    document.addEventListener("drop", onDrop);
    $("convert").addEventListener("click", openConverter);
    document.querySelectorAll("#converter input[type=radio], #conv-method, #conv-auto, " +
                              "#conv-invert, #conv-serpentine, #conv-trim, #conv-mirror-h, " +
                              "#conv-mirror-v")
        .forEach(function (input) { input.addEventListener("change", converterChanged); });
    $("conv-level").addEventListener("input", function () {
      $("conv-auto").checked = false;
      converterRedraw();
    });
    $("conv-level").addEventListener("change", converterChanged);
    TONES.forEach(wireTone);
    $("conv-rotate").addEventListener("click", converterRotate);
    $("conv-undo").addEventListener("click", historyGo.bind(null, -1));
    $("conv-redo").addEventListener("click", historyGo.bind(null, 1));
    // Ctrl+Z and Ctrl+Y (and Ctrl+Shift+Z) anywhere in the converter, by
    // the key's place, whatever the keyboard's language.
    $("converter").addEventListener("keydown", function (event) {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      var by = event.code === "KeyZ" ? (event.shiftKey ? 1 : -1) : event.code === "KeyY" ? 1 : 0;
      if (!by) return;
      event.preventDefault();
      historyGo(by);
    });
    $("conv-save").addEventListener("click", converterSave);
    $("conv-cancel").addEventListener("click", function () { $("converter").close(); });
    shippedFont = Emblemix.defaultFont;
    $("text-font-name").textContent = SHIPPED_FONT_NAME;
    $("text-logo-open").addEventListener("click", openTextLogo);
    $("text-lines").addEventListener("input", textRedraw);
    document.querySelectorAll("#text-logo input[type=radio], #text-bold, #text-frame, #text-auto")
        .forEach(function (input) { input.addEventListener("change", textRedraw); });
    $("text-size").addEventListener("input", function () {
      $("text-auto").checked = false;
      textRedraw();
    });
    $("text-save").addEventListener("click", textSave);
    $("text-cancel").addEventListener("click", function () { $("text-logo").close(); });
    // The thumbnails take the size the pane has room for.
    window.addEventListener("resize", function () {
      if (zoomForStrip() !== stripZoom) showPane();
    });
    // Where the browser lets a page write into a file it opened (the File
    // System Access API), the firmware can also be saved back into it.
    if (typeof window.showOpenFilePicker === "function") {
      $("open-writable").hidden = false;
      $("open-writable").addEventListener("click", function () {
        window.showOpenFilePicker().then(function (handles) {
          return handles[0].getFile().then(readFile).then(function (chosen) {
            chosen.handle = handles[0];
            takeFirmware(chosen);
          });
        }).catch(function () {});
      });
    }
    showPane();
  }

  Emblemix.ready.then(function () {
    engine = Emblemix.page();
    wire();
    document.documentElement.dataset.ready = "true";
    Emblemix.readyAt = performance.now();
  }, function (error) {
    // The build writes this one text in (web/make_page.cmake): the engine
    // that gives every other one did not start.
    setStatus("@TXT_PAGE_NO_ENGINE@".replace("%1", function () { return String(error); }));
  });
})();
