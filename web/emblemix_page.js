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
  // The dots touched up by hand, [x, y, b] (b 1 black, 0 white), each dot
  // once, in the order they were last touched; they are laid over the
  // converted logo last, whatever the options.
  var touched = [];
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
    if ($("conv-caption").value.trim()) {
      options.caption = $("conv-caption").value;
      options.bold = $("conv-caption-bold").checked;
      if ($("conv-caption-size").value !== "") options.size = Number($("conv-caption-size").value);
    }
    if (touched.length) options.touched = touched;
    $("conv-level").disabled = $("conv-auto").disabled = method !== "threshold";
    $("conv-serpentine").disabled = !diffusion;
    return options;
  }
  var lastLogo = null;
  var shownDots = null;  // the view's dots, as the engine last drew them and touched since
  // The source view as the engine turns it for the options' turn and
  // mirrors, drawn again only when they change ("" after opening: none drawn).
  var shownTurn = "";
  function showSource(options) {
    var turn = (options.rotate || 0) + " " + (options.mirror || []).join(" ");
    if (turn === shownTurn) return;
    var view = engine.converterView(options);
    if (view.error !== undefined) return;
    shownTurn = turn;
    var canvas = $("conv-source");
    var context = canvas.getContext("2d");
    context.clearRect(0, 0, canvas.width, canvas.height);
    var image = context.createImageData(view.width, view.height);
    for (var i = 0; i < view.width * view.height; ++i) {
      image.data[4 * i] = view.rgb[3 * i];
      image.data[4 * i + 1] = view.rgb[3 * i + 1];
      image.data[4 * i + 2] = view.rgb[3 * i + 2];
      image.data[4 * i + 3] = 255;
    }
    context.putImageData(image, (canvas.width - view.width) >> 1, (canvas.height - view.height) >> 1);
  }
  function converterRedraw() {
    $("conv-message").textContent = "";
    var options = converterOptions();
    showSource(options);
    var answer = engine.converterRender(options);
    if (answer.error !== undefined) {
      // (A caption that cannot be drawn: nothing to save until it can.)
      $("conv-message").textContent = answer.error;
      lastLogo = null;
      $("conv-save").disabled = true;
      return;
    }
    if ($("conv-auto").checked) {
      $("conv-level").value = String(answer.otsu);
    }
    $("conv-level-value").textContent = $("conv-level").value;
    $("conv-rotate-value").textContent = convRotate + "°";
    TONES.forEach(function (tone) {
      $(tone.id).setAttribute("aria-valuetext", $(tone.id + "-number").value);
    });
    $("conv-caption-size").placeholder = answer.sizes.length ? String(answer.sizes[0]) : "";
    shownDots = answer.dots.slice();
    drawDots($("conv-result"), shownDots);
    $("conv-warning").textContent = answer.warning;
    $("conv-warning").hidden = !answer.warning;
    lastLogo = answer.bytes;
    $("conv-save").disabled = false;
    $("conv-touch-reset").disabled = !touched.length;
  }

  // Touch-up: a click on a dot of the view turns it over; a drag paints
  // every dot it crosses with the colour the first dot got. Only the dots
  // touched are drawn while the pointer moves; once it is let go, the
  // stroke is one step and the engine draws the logo with it.
  // {black, x, y, pointer, away}: the stroke under way (away: the pointer
  // has left the dots since the last one).
  var stroke = null;
  // The dot under the pointer; off the dots, null (or with `nearest`, the
  // nearest dot).
  function dotAt(event, nearest) {
    var canvas = $("conv-result");
    var box = canvas.getBoundingClientRect();
    var side = box.width - canvas.clientLeft * 2;  // the dots' square, inside the border
    var x = Math.floor((event.clientX - box.left - canvas.clientLeft) * 128 / side);
    var y = Math.floor((event.clientY - box.top - canvas.clientTop) * 128 / side);
    if (x >= 0 && x < 128 && y >= 0 && y < 128) return [x, y];
    return nearest ? [Math.min(127, Math.max(0, x)), Math.min(127, Math.max(0, y))] : null;
  }
  function touchDot(x, y, black) {
    var at = y * 128 + x;
    var mask = 0x80 >> (x & 7);
    if (black) shownDots[at >> 3] |= mask;
    else shownDots[at >> 3] &= ~mask;
    for (var i = 0; i < touched.length; ++i) {
      if (touched[i][0] === x && touched[i][1] === y) {
        touched.splice(i, 1);
        break;
      }
    }
    touched.push([x, y, black ? 1 : 0]);
    var context = $("conv-result").getContext("2d");
    context.fillStyle = black ? "#000" : "#fff";
    context.fillRect(x, y, 1, 1);
  }
  // Every dot of the line from the stroke's last dot to (x, y), so that a
  // fast drag leaves no gaps.
  function strokeTo(x, y) {
    var dx = Math.abs(x - stroke.x), dy = -Math.abs(y - stroke.y);
    var sx = stroke.x < x ? 1 : -1, sy = stroke.y < y ? 1 : -1;
    var error = dx + dy;
    for (;;) {
      touchDot(stroke.x, stroke.y, stroke.black);
      if (stroke.x === x && stroke.y === y) break;
      var twice = 2 * error;
      if (twice >= dy) { error += dy; stroke.x += sx; }
      if (twice <= dx) { error += dx; stroke.y += sy; }
    }
  }
  function strokeStart(event) {
    var dot = dotAt(event);
    if (!shownDots || stroke || event.button !== 0 || !dot) return;
    event.preventDefault();
    var at = dot[1] * 128 + dot[0];
    var black = !(shownDots[at >> 3] & (0x80 >> (dot[0] & 7)));
    stroke = { black: black, x: dot[0], y: dot[1], pointer: event.pointerId };
    $("conv-result").setPointerCapture(event.pointerId);
    strokeTo(dot[0], dot[1]);
  }
  function strokeMove(event) {
    if (!stroke || event.pointerId !== stroke.pointer) return;
    var moves = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
    (moves.length ? moves : [event]).forEach(function (move) {
      // Leaving the dots, the stroke is painted up to the edge; back on
      // them, it goes on from where it came back.
      var dot = dotAt(move);
      if (!dot) {
        if (!stroke.away) {
          var edge = dotAt(move, true);
          strokeTo(edge[0], edge[1]);
        }
        stroke.away = true;
      } else {
        if (stroke.away) {
          stroke.x = dot[0];
          stroke.y = dot[1];
          stroke.away = false;
        }
        strokeTo(dot[0], dot[1]);
      }
    });
  }
  function strokeEnd(event) {
    if (!stroke || event.pointerId !== stroke.pointer) return;
    stroke = null;
    converterChanged();
  }
  // The keyboard's touch-up: the arrows move a dot of the view (with Shift,
  // eight dots), Space turns it over as a click does.
  var cursor = [0, 0];
  function showCursor() {
    var canvas = $("conv-result"), mark = $("conv-cursor");
    var zoom = canvas.clientWidth / 128;
    mark.hidden = !shownDots || !canvas.matches(":focus-visible");
    mark.style.left = canvas.offsetLeft + canvas.clientLeft + cursor[0] * zoom - 1 + "px";
    mark.style.top = canvas.offsetTop + canvas.clientTop + cursor[1] * zoom - 1 + "px";
    mark.style.width = mark.style.height = zoom + "px";
  }
  function touchKey(event) {
    var step = event.shiftKey ? 8 : 1;
    var moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                  ArrowDown: [0, step] };
    if (event.ctrlKey || event.metaKey || event.altKey || !shownDots || stroke) return;
    if (moves[event.key]) {
      cursor = [Math.min(127, Math.max(0, cursor[0] + moves[event.key][0])),
                Math.min(127, Math.max(0, cursor[1] + moves[event.key][1]))];
    } else if (event.key === " " || event.key === "Enter") {
      var at = cursor[1] * 128 + cursor[0];
      stroke = { black: !(shownDots[at >> 3] & (0x80 >> (cursor[0] & 7))), x: cursor[0],
                 y: cursor[1] };
      strokeTo(cursor[0], cursor[1]);
      stroke = null;
      converterChanged();
    } else {
      return;
    }
    event.preventDefault();
    showCursor();
  }
  function touchReset() {
    if (!touched.length) return;
    touched = [];
    converterChanged();
  }

  // Undo and redo: every change of the converter's options, every stroke
  // of the touch-up and the caption's typing is a step, back to the
  // options the picture was opened with. The steps are kept by the
  // engine's EditHistory (the dialog's), as the states' JSON text.
  var history = null;
  var typing = false;  // the last step is the caption's typing, which goes on in it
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
      caption: $("conv-caption").value,
      bold: $("conv-caption-bold").checked,
      size: $("conv-caption-size").value,
      touched: touched,
    };
    TONES.forEach(function (tone) { state[tone.key] = $(tone.id + "-number").value; });
    return JSON.stringify(state);
  }
  function setConverterState(json) {
    var state = JSON.parse(json);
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
    $("conv-caption").value = state.caption;
    $("conv-caption-bold").checked = state.bold;
    $("conv-caption-size").value = state.size;
    touched = state.touched;
    TONES.forEach(function (tone) {
      $(tone.id + "-number").value = state[tone.key];
      $(tone.id).value = String(tone.toSlider(Number(state[tone.key])));
    });
  }
  function showHistory() {
    $("conv-undo").disabled = !history || !history.canUndo();
    $("conv-redo").disabled = !history || !history.canRedo();
  }
  function historyStart() {
    if (!history) history = new engine.ConverterHistory(converterState());
    else history.reset(converterState());
    typing = false;
    showHistory();
  }
  // Redraws, and keeps the options as a step when they changed; the
  // caption's typing (`typingNow`) goes on in its step.
  function converterChanged(typingNow) {
    converterRedraw();
    var state = converterState();
    if (!history || state === history.current()) return;
    if (typingNow === true && typing) history.undo();
    history.push(state);
    typing = typingNow === true;
    showHistory();
  }
  function historyGo(by) {
    if (!history || stroke || !(by < 0 ? history.canUndo() : history.canRedo())) return;
    typing = false;
    setConverterState(by < 0 ? history.undo() : history.redo());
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
  var converterSource = null;  // {name, bytes}: the picture open in the converter
  function converterOpen(chosen) {
    $("conv-file-name").textContent = chosen.name;
    $("conv-file-name").title = chosen.name;
    $("conv-message").textContent = "";
    $("conv-save").disabled = true;
    $("conv-recipe-choose").disabled = true;
    lastLogo = shownDots = converterSource = null;
    shownTurn = "";
    var canvas = $("conv-source");
    canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
    drawDots($("conv-result"), null);
    var answer = engine.converterOpen(chosen.bytes, 256);
    if (answer.error !== undefined) {
      $("conv-message").textContent = answer.error;
      return;
    }
    converterSource = chosen;
    converterName = chosen.name.replace(/\.[^.]*$/, "") + "-128.bmp";
    showRecipeOffer(converterName.replace(/\.bmp$/, ".emblemix.json"));
    // Hand-set dots belong to the picture they were set on.
    touched = [];
    converterRedraw();
    historyStart();
    $("conv-recipe-choose").disabled = false;
  }
  // "Сохранить рядом рецепт NAME", the name as the user's (not the page's) words.
  function showRecipeOffer(name) {
    var offer = $("conv-recipe-offer");
    var parts = words("IDS_RECIPE_SAVE_OFFER", ["\u0000"]).split("\u0000");
    var shown = document.createElement("span");
    shown.id = "conv-recipe-name";
    shown.dataset.user = "";
    shown.textContent = name;
    offer.textContent = "";
    offer.append(parts[0], shown, parts[1] || "");
  }
  function openConverter() {
    $("converter").showModal();
    showDotSize();
    // An unfit picture is converted at once, as in the dialog.
    if (picture && !engine.pictureView(picture.bytes).fits) converterOpen(picture);
  }
  function converterSave() {
    if (!lastLogo) return;
    if ($("conv-save-recipe").checked) {
      var recipe = engine.converterRecipe(converterOptions(), converterSource.name, converterName);
      if (recipe.error !== undefined) {
        $("conv-message").textContent = recipe.error;
        return;
      }
      download(lastLogo, converterName);
      download(new TextEncoder().encode(recipe.text), recipe.name);
    } else {
      download(lastLogo, converterName);
    }
    takePicture({ name: converterName, bytes: lastLogo });
    $("converter").close();
  }

  // "Открыть рецепт...": the options and touched dots of a recipe file,
  // once the engine has read it strictly and found the open picture to be
  // its source, set in the controls as one step.
  function converterOpenRecipe(chosen) {
    $("conv-message").textContent = "";
    var answer = engine.converterOpenRecipe(chosen.bytes);
    if (answer.error !== undefined) {
      $("conv-message").textContent = answer.error;
      return;
    }
    var options = answer.options;
    document.querySelector("input[name=placement][value=" + options.placement + "]").checked = true;
    $("conv-method").value = options.dither || "threshold";
    $("conv-auto").checked = options.threshold === undefined;
    if (options.threshold !== undefined) $("conv-level").value = String(options.threshold);
    $("conv-serpentine").checked = options.serpentine;
    $("conv-invert").checked = options.invert;
    convRotate = options.rotate;
    $("conv-mirror-h").checked = options.mirror.indexOf("horizontal") >= 0;
    $("conv-mirror-v").checked = options.mirror.indexOf("vertical") >= 0;
    $("conv-trim").checked = options.trim;
    TONES.forEach(function (tone) {
      $(tone.id + "-number").value = String(options[tone.key]);
      $(tone.id).value = String(tone.toSlider(options[tone.key]));
    });
    $("conv-caption").value = options.caption || "";
    $("conv-caption-bold").checked = Boolean(options.bold);
    $("conv-caption-size").value = options.size === undefined ? "" : String(options.size);
    touched = options.touched;
    converterChanged();
  }

  // Paste: a picture from the paste event (Ctrl+V), or through the
  // clipboard API ("Вставить"), opened as a chosen file is.
  function pastedName(type) {
    return "clipboard." + (type.split("/")[1] || "png").replace(/\W.*$/, "");
  }
  function pastedPicture(file) {
    var name = file.name || pastedName(file.type);
    return file.arrayBuffer().then(function (buffer) {
      return { name: name, bytes: new Uint8Array(buffer) };
    });
  }
  function onPaste(event) {
    if ($("text-logo").open || !event.clipboardData) return;
    var file = null;
    Array.prototype.forEach.call(event.clipboardData.items, function (item) {
      if (!file && item.kind === "file" && /^image\//.test(item.type)) file = item.getAsFile();
    });
    if (!file) return;  // text goes where it is pasted
    event.preventDefault();
    if (!$("converter").open) $("converter").showModal();
    showDotSize();
    pastedPicture(file).then(converterOpen);
  }
  function pasteFromClipboard() {
    var refused = function () { $("conv-message").textContent = words("TXT_PAGE_PASTE_REFUSED"); };
    if (!navigator.clipboard || typeof navigator.clipboard.read !== "function") {
      refused();
      return;
    }
    navigator.clipboard.read().then(function (items) {
      for (var i = 0; i < items.length; ++i) {
        var type = items[i].types.filter(function (t) { return /^image\//.test(t); })[0];
        if (type) {
          return items[i].getType(type).then(function (blob) {
            return pastedPicture(new File([blob], pastedName(blob.type), { type: blob.type }));
          }).then(converterOpen);
        }
      }
      $("conv-message").textContent = words("IDS_CONV_NOTHING_TO_PASTE");
    }, refused);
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

  // The result view's heading: the screen pixels a dot takes, as the view
  // is laid out (narrower than 3 CSS pixels a dot only in a narrow window).
  function showDotSize() {
    var side = $("conv-result").clientWidth;
    if (!side) return;
    var pixels = Math.max(1, Math.floor(side * (window.devicePixelRatio || 1) / 128));
    $("conv-result-title").textContent = label("IDS_RESULT_LABEL", [String(pixels)]);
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
    wireFileBox("conv-recipe", "conv-recipe-choose", converterOpenRecipe);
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
    showRecipeOffer("");
    var view = $("conv-result");
    view.addEventListener("pointerdown", strokeStart);
    view.addEventListener("pointermove", strokeMove);
    view.addEventListener("pointerup", strokeEnd);
    view.addEventListener("pointercancel", strokeEnd);
    view.addEventListener("lostpointercapture", strokeEnd);
    view.addEventListener("keydown", touchKey);
    view.addEventListener("focus", showCursor);
    view.addEventListener("blur", showCursor);
    $("conv-touch-reset").addEventListener("click", touchReset);
    $("conv-caption").addEventListener("input", function () { converterChanged(true); });
    $("conv-caption").addEventListener("change", function () { typing = false; });
    $("conv-caption-bold").addEventListener("change", converterChanged);
    $("conv-caption-size").addEventListener("change", function () {
      var box = $("conv-caption-size");
      if (box.value !== "") {
        box.value = String(Math.min(Number(box.max), Math.max(Number(box.min),
                                                              Math.round(Number(box.value)))));
      }
      converterChanged();
    });
    engine.converterSetFont(Emblemix.defaultFont);
    $("conv-paste").addEventListener("click", pasteFromClipboard);
    document.addEventListener("paste", onPaste);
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
      if ($("converter").open) showDotSize();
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
