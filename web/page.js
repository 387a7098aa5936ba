// The page around callwright's WebAssembly build: the PC's 80x25 screen,
// drawn here from the core's cells as a video card draws its memory; the
// keyboard, whose keys go to the core as the PC's keyboard BIOS gives them;
// the four calls the program makes of the page, the WASI calls its C
// library makes, and the download of the script. The program's reading of
// a key waits here through Asyncify: the call unwinds, and once keys come
// (or the time is up) it is rewound.
"use strict";
(() => {
  const main = document.querySelector("main");
  const status = document.getElementById("status");
  const focusSign = document.getElementById("focus");
  const spoken = document.getElementById("spoken");
  const saveButton = document.getElementById("save");
  const againButton = document.getElementById("again");
  const actions = document.getElementById("actions");
  const screen = document.getElementById("screen");
  const canvas = document.getElementById("pixels");
  const rowsShown = document.getElementById("rows");
  const keys = document.getElementById("keys");
  const view = document.getElementById("view");
  // The line under the screen; the screen is fitted again for it, so that
  // a longer line never pushes the buttons out of view.
  let refit = () => {};
  const say = (text) => {
    status.textContent = text;
    refit();
  };

  if (typeof WebAssembly !== "object") {
    say("Callwright needs WebAssembly, which this browser does not have or has turned off.");
    return;
  }
  // The program, compiled at once: it is small, and a compile off the
  // page's thread would come back only after the page's next tasks.
  const wasmBytes = typeof Uint8Array.fromBase64 === "function"
    ? Uint8Array.fromBase64(CALLWRIGHT_WASM)
    : Uint8Array.from(atob(CALLWRIGHT_WASM), (c) => c.charCodeAt(0));
  let module;
  try {
    module = Promise.resolve(new WebAssembly.Module(wasmBytes));
  } catch (error) {
    module = Promise.reject(error);
    module.catch(() => {});  // told in begin()
  }

  // ---- The screen's memory: 80x25 cells, a code page 437 byte and a DOS
  // attribute each, and the cursor, as the core last showed them.
  const cells = new Uint8Array(4000);
  for (let i = 0; i < 4000; i += 2) [cells[i], cells[i + 1]] = [32, 7];
  const cursor = { x: 0, y: 0, visible: false };
  // The code page's glyph for each byte, from the core, and the byte for a
  // character typed.
  let glyphOf = null;
  let byteOf = null;
  window.callwright = Object.freeze({
    screen: () => ({ cells: cells.slice(), cursor: { ...cursor } }),
  });

  // ---- Drawing. The PC's sixteen colours, as the canvas's pixels hold them.
  const colours = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
    "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"].map((hex) => {
    const [r, g, b] = [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
    return ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0;
  });
  // The lines of the box characters 0xB3-0xDA: up, down, left, right, each
  // none (0), single (1) or double (2).
  const boxLines = ("1100 1110 1120 2210 0110 0120 2220 2200 0220 2020 2010 1020 0110 1001 1011 0111 " +
    "1101 0011 1111 1102 2201 2002 0202 2022 0222 2202 0022 2222 1022 2011 0122 0211 2001 1002 " +
    "0102 0201 2211 1122 1010 0101").split(" ").map((arms) => [...arms].map(Number));
  // Which pixels of the shades 0xB0-0xB2 are lit, on the screen's own grid
  // of the font's pixels (`a` across, `b` down), as the PC's font has them.
  const shades = [
    (a, b) => (a + (b & 1) * 2) % 4 === 2,
    (a, b) => ((a + b) & 1) === 0,
    (a, b) => (a + (b & 1) * 2) % 4 !== 2,
  ];
  const family = "'DejaVu Sans Mono', 'Cascadia Mono', Consolas, 'Liberation Mono', Menlo, monospace";
  const context = canvas.getContext("2d", { alpha: false });
  // A cell's size in device pixels, and what that size makes.
  let cell = null;
  let image = null;     // the whole screen's pixels
  let pixels = null;    // the same, one 32-bit colour each
  let masks = null;     // each byte's glyph, one bit deep (a byte a pixel)
  let glyphs = null;    // which of them are drawn, and how to draw more
  let drawn = new Int32Array(2000).fill(-1);  // what each cell shows now

  // A glyph's pixels: every one is on or off, never a blend. Letters come
  // from a monospace font drawn once for this cell size and cut at half;
  // the box lines and blocks from the cell's own geometry, so that lines
  // run unbroken from cell to cell.
  function makeGlyphs(w, h) {
    // Each glyph in the middle of a slot half as large again as the cell,
    // so that none reaches into another's and no clip is needed.
    const [slotW, slotH] = [w + (w >> 1), h + (h >> 1)];
    const atlas = document.createElement("canvas");
    atlas.width = slotW * 16;
    atlas.height = slotH * 16;
    const pen = atlas.getContext("2d", { willReadFrequently: true });
    pen.font = `100px ${family}`;
    const sample = pen.measureText("M");
    const advance = sample.width / 100;
    const tall = ((sample.fontBoundingBoxAscent || 80) + (sample.fontBoundingBoxDescent || 20)) / 100;
    const size = Math.min(w / advance, h / tall);
    pen.font = `${size}px ${family}`;
    const metrics = pen.measureText("M");
    const ascent = metrics.fontBoundingBoxAscent || size * 0.8;
    const descent = metrics.fontBoundingBoxDescent || size * 0.2;
    const baseline = Math.round((h - ascent - descent) / 2 + ascent);
    const left = Math.round((w - metrics.width) / 2);
    pen.fillStyle = "#000";
    pen.fillRect(0, 0, atlas.width, atlas.height);
    pen.fillStyle = "#fff";
    pen.textBaseline = "alphabetic";
    const slot = (byte) => [(byte % 16) * slotW + (w >> 2), (byte >> 4) * slotH + (h >> 2)];
    const made = new Uint8Array(256 * w * h);
    // The letters are drawn as the screen first holds them, a few at a
    // time: most of the code page never shows.
    const ready = new Uint8Array(256);
    ready.fill(1, 0xb0, 0xe0);
    ready[0] = ready[32] = ready[255] = 1;
    const letters = (bytes) => {
      for (const byte of bytes) {
        const [x, y] = slot(byte);
        pen.fillText(String.fromCodePoint(glyphOf[byte]), x + left, y + baseline);
      }
      const whole = bytes.length > 4 ? pen.getImageData(0, 0, atlas.width, atlas.height).data : null;
      for (const byte of bytes) {
        const [x0, y0] = slot(byte);
        const [read, stride, dx, dy] = whole ? [whole, atlas.width, x0, y0] : [pen.getImageData(x0, y0, w, h).data, w, 0, 0];
        const ink = (x, y) => read[((dy + y) * stride + dx + x) * 4 + 1];
        // Half covered is lit; but a glyph none of whose pixels is (a thin
        // stroke in a small cell, as a high zoom gives) keeps the pixels at
        // half its darkest or more, rather than vanishing.
        let darkest = 0;
        for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) darkest = Math.max(darkest, ink(x, y));
        const lit = darkest >= 128 ? 128 : Math.max(1, Math.ceil(darkest / 2));
        for (let y = 0; y < h; ++y)
          for (let x = 0; x < w; ++x)
            made[byte * w * h + y * w + x] = ink(x, y) >= lit ? 1 : 0;
        ready[byte] = 1;
      }
    };
    const fill = (byte, x0, y0, x1, y1, on) => {
      for (let y = Math.max(0, y0); y < Math.min(h, y1); ++y)
        for (let x = Math.max(0, x0); x < Math.min(w, x1); ++x) made[byte * w * h + y * w + x] = on;
    };
    for (let byte = 0xb0; byte <= 0xdf; ++byte) fill(byte, 0, 0, w, h, 0);
    // The lines: a stroke `t` pixels thick in the cell's middle; a double
    // line two of them with a stroke's room between. A double arm is drawn
    // as one band and its middle cut away; single arms go over that.
    const t = Math.max(1, Math.round(h / 16));
    const sx = Math.floor((w - t) / 2);
    const sy = Math.floor((h - t) / 2);
    boxLines.forEach(([up, down, leftArm, right], index) => {
      const byte = 0xb3 + index;
      const across = Math.max(up, down);
      const along = Math.max(leftArm, right);
      const through = (a, b) => a === 2 && b === 2;
      // Double arms: the band, then its middle.
      if (right === 2) fill(byte, across === 2 ? sx - t : sx, sy - t, w, sy + 2 * t, 1);
      if (leftArm === 2) fill(byte, 0, sy - t, across === 2 ? sx + 2 * t : sx + t, sy + 2 * t, 1);
      if (up === 2) fill(byte, sx - t, 0, sx + 2 * t, along === 2 ? sy + 2 * t : sy + t, 1);
      if (down === 2) fill(byte, sx - t, along === 2 ? sy - t : sy, sx + 2 * t, h, 1);
      if (right === 2) fill(byte, sx, sy, w, sy + t, 0);
      if (leftArm === 2) fill(byte, 0, sy, sx + t, sy + t, 0);
      if (up === 2) fill(byte, sx, 0, sx + t, sy + t, 0);
      if (down === 2) fill(byte, sx, sy, sx + t, h, 0);
      // Single arms, to the near line of a double one that runs through,
      // across both of one that ends here.
      if (right === 1) fill(byte, across === 2 ? (through(up, down) ? sx + t : sx - t) : sx, sy, w, sy + t, 1);
      if (leftArm === 1) fill(byte, 0, sy, across === 2 ? (through(up, down) ? sx : sx + 2 * t) : sx + t, sy + t, 1);
      if (up === 1) fill(byte, sx, 0, sx + t, along === 2 ? (through(leftArm, right) ? sy : sy + 2 * t) : sy + t, 1);
      if (down === 1) fill(byte, sx, along === 2 ? (through(leftArm, right) ? sy + t : sy - t) : sy, sx + t, h, 1);
    });
    // The blocks: whole, lower half, left half, right half, upper half.
    const halfW = Math.round(w / 2);
    const halfH = Math.round(h / 2);
    fill(0xdb, 0, 0, w, h, 1);
    fill(0xdc, 0, halfH, w, h, 1);
    fill(0xdd, 0, 0, halfW, h, 1);
    fill(0xde, halfW, 0, w, h, 1);
    fill(0xdf, 0, 0, w, halfH, 1);
    return { made, ready, letters };
  }

  // The cursor: the PC's underline, scan lines 13 and 14 of a 16-line cell.
  const cursorRows = (h) => {
    const top = Math.floor((13 * h) / 16);
    return [top, Math.max(top + 1, Math.floor((15 * h) / 16))];
  };

  // Blink as the PC's video card counts it at 60 frames a second: the
  // cursor turns every 8 frames, blinking text every 16. Steady where less
  // motion is asked for (the glyphs shown, the cursor on), and once the run
  // is over, when the cue it gave asks for nothing any more.
  const stillness = window.matchMedia("(prefers-reduced-motion: reduce)");
  const frame = 1000 / 60;
  const blinking = () => !stillness.matches && !main.classList.contains("ended");
  const textShown = (now) => !blinking() || Math.floor(now / (16 * frame)) % 2 === 0;
  const cursorShown = (now) => !blinking() || Math.floor(now / (8 * frame)) % 2 === 0;

  // A selection of cells made with the mouse, from one cell to another
  // (their indices), or none.
  let selection = null;
  const selected = (index) => selection !== null &&
    index >= Math.min(...selection) && index <= Math.max(...selection);

  // A shade's pixels for a cell at x0, y0 of the screen: the pattern lies on
  // the screen's own grid, so each cell takes the part of it where it is,
  // one of a few.
  let shadeMasks = new Map();
  function shadeMask(byte, x0, y0) {
    const { w, h } = cell;
    const unit = Math.max(1, Math.round(h / 16));
    const key = `${byte} ${x0 % (4 * unit)} ${y0 % (2 * unit)}`;
    let made = shadeMasks.get(key);
    if (!made) {
      made = new Uint8Array(w * h);
      for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x)
          made[y * w + x] = shades[byte - 0xb0](Math.floor((x0 + x) / unit), Math.floor((y0 + y) / unit)) ? 1 : 0;
      shadeMasks.set(key, made);
    }
    return [made, 0];
  }

  // A cell's pixels in its colours, made once for each glyph (and part of
  // the shade's pattern) and pair of colours on the screen.
  let tiles = new Map();
  function tileOf(byte, x0, y0, glyph, back) {
    const { w, h } = cell;
    const shaded = byte >= 0xb0 && byte <= 0xb2;
    const unit = Math.max(1, Math.round(h / 16));
    const key = shaded ? `${byte} ${x0 % (4 * unit)} ${y0 % (2 * unit)} ${glyph} ${back}` : `${byte} ${glyph} ${back}`;
    let tile = tiles.get(key);
    if (!tile) {
      const [source, mask] = shaded ? shadeMask(byte, x0, y0) : [masks, byte * w * h];
      tile = new Uint32Array(w * h);
      for (let bit = 0; bit < w * h; ++bit) tile[bit] = source[mask + bit] ? glyph : back;
      if (tiles.size > 4096) tiles.clear();
      tiles.set(key, tile);
    }
    return tile;
  }

  // Draws the cells whose look changed since they were last drawn.
  function paint() {
    if (!cell || !glyphs) return;
    const { w, h } = cell;
    const now = performance.now();
    const shown = textShown(now);
    const cursorOn = cursor.visible && cursorShown(now);
    const width = w * 80;
    const wanted = new Set();
    for (let index = 0; index < 4000; index += 2) if (!glyphs.ready[cells[index]]) wanted.add(cells[index]);
    if (wanted.size > 0) glyphs.letters([...wanted]);
    let [left, top, right, bottom] = [80, 25, -1, -1];
    for (let index = 0; index < 2000; ++index) {
      const byte = cells[index * 2];
      const attribute = cells[index * 2 + 1];
      const column = index % 80;
      const row = (index - column) / 80;
      const hidden = attribute & 0x80 && !shown;
      const underline = cursorOn && column === cursor.x && row === cursor.y;
      const look = byte | (attribute << 8) | (hidden ? 1 << 16 : 0) | (underline ? 1 << 17 : 0) |
        (selected(index) ? 1 << 18 : 0);
      if (drawn[index] === look) continue;
      drawn[index] = look;
      let fore = colours[attribute & 15];
      let back = colours[(attribute >> 4) & 7];
      if (selected(index)) [fore, back] = [back, fore];
      const glyph = hidden ? back : fore;
      const x0 = column * w;
      const y0 = row * h;
      const tile = tileOf(byte, x0, y0, glyph, back);
      for (let y = 0; y < h; ++y) pixels.set(tile.subarray(y * w, y * w + w), (y0 + y) * width + x0);
      if (underline) {
        const [from, to] = cursorRows(h);
        for (let y = from; y < to; ++y) pixels.fill(fore, (y0 + y) * width + x0, (y0 + y) * width + x0 + w);
      }
      left = Math.min(left, column);
      right = Math.max(right, column);
      top = Math.min(top, row);
      bottom = Math.max(bottom, row);
    }
    if (right >= 0)
      context.putImageData(image, 0, 0, left * w, top * h, (right - left + 1) * w, (bottom - top + 1) * h);
  }

  // The letters the screen does not hold yet, drawn once the first screen
  // is up, so that a key typed later never waits for its glyph.
  let restQueued = false;
  function drawTheRestSoon() {
    if (restQueued) return;
    restQueued = true;
    setTimeout(() => {
      restQueued = false;
      const rest = [];
      for (let byte = 1; byte < 255; ++byte) if (!glyphs.ready[byte]) rest.push(byte);
      if (rest.length > 0) glyphs.letters(rest);
    }, 100);
  }

  // The next turn of the cursor's or the text's blink.
  let blinkTimer = null;
  function blinkSoon() {
    clearTimeout(blinkTimer);
    blinkTimer = null;
    if (!blinking()) return;
    const now = performance.now();
    const period = 8 * frame;
    blinkTimer = setTimeout(() => {
      paint();
      blinkSoon();
    }, period - (now % period) + 1);
  }
  stillness.addEventListener("change", () => {
    paint();
    blinkSoon();
  });

  // ---- The fit. The screen is as large as the window lets it be with the
  // lines and buttons below it in view: the largest cell that is a whole
  // number of device pixels, 9 wide to 16 high as the PC's VGA has it,
  // centred, on a whole device pixel, in the screen's black.
  let viewSize = null;  // the window in device pixels, as the browser counts them
  function fit(force = false) {
    if (printing) return;
    const ratio = window.devicePixelRatio || 1;
    const below = status.offsetHeight + focusSign.offsetHeight + actions.offsetHeight + 4 * 4 + 8;
    const wide = viewSize ? viewSize.width : Math.round(window.innerWidth * ratio);
    const high = viewSize ? viewSize.height : Math.round(window.innerHeight * ratio);
    const room = { width: wide - Math.ceil(8 * ratio), height: high - Math.ceil(below * ratio) };
    const widthFor = (h) => Math.max(1, Math.round((h * 9) / 16));
    let h = Math.max(8, Math.floor(room.height / 25));
    while (h > 8 && widthFor(h) * 80 > room.width) --h;
    let w = widthFor(h);
    // A browser that lays out in 1/64 of a CSS pixel (Chromium's emulated
    // scales) puts a length on whole device pixels only where it is a whole
    // number of those units: there, the largest cell whose screen is.
    const whole = (pixels) => Math.abs((pixels * 64) / ratio - Math.round((pixels * 64) / ratio)) < 1e-3;
    if (coarseUnits) {
      for (let tall = h; tall >= 8; --tall) {
        const wide = [0, -1, 1, -2, 2].map((d) => widthFor(tall) + d)
          .find((x) => x > 0 && x * 80 <= room.width && whole(x * 80));
        if (wide && whole(tall * 25)) {
          [w, h] = [wide, tall];
          break;
        }
      }
    }
    if (force || !cell || cell.w !== w || cell.h !== h || cell.ratio !== ratio) {
      cell = { w, h, ratio };
      if (glyphOf) {
        glyphs = makeGlyphs(w, h);
        masks = glyphs.made;
        shadeMasks = new Map();
        tiles = new Map();
      }
      canvas.width = w * 80;
      canvas.height = h * 25;
      image = context.createImageData(w * 80, h * 25);
      pixels = new Uint32Array(image.data.buffer);
      drawn.fill(-1);
      const rowHeight = h / ratio;
      rowsShown.style.fontSize = `${rowHeight * 0.8}px`;
      rowsShown.style.lineHeight = `${rowHeight}px`;
      // Nothing to draw before the program first shows its screen.
      if (masks && cursor.visible) paint();
    }
    // The screen's box and corner on whole device pixels: each length a
    // whole number of them and a hair more, which the browser's own units
    // cut back to it; the corner on a step that is a whole number of those
    // units too.
    let step = 1;
    while (step < 64 && !whole(step)) ++step;
    const onPixels = (pixels) => `${(pixels + 1 / 256) / ratio}px`;
    screen.style.width = onPixels(w * 80);
    screen.style.height = onPixels(h * 25);
    screen.style.marginLeft = onPixels(Math.max(0, Math.floor((wide - w * 80) / 2 / step) * step));
    screen.style.marginTop = onPixels(Math.ceil((4 * ratio) / step) * step);
    // Whether the browser put it there; if not, its units are coarse.
    const box = canvas.getBoundingClientRect();
    const off = (length) => Math.abs(length * ratio - Math.round(length * ratio)) > 0.01;
    if (!coarseUnits && (off(box.width) || off(box.height) || off(box.left + window.scrollX))) {
      coarseUnits = true;
      fit(true);
    }
  }
  let coarseUnits = false;
  let printing = false;  // the screen is fitted to the paper meanwhile
  // A window dragged larger fires many resizes: one fit for each frame.
  let fitQueued = false;
  function fitSoon() {
    if (fitQueued) return;
    fitQueued = true;
    requestAnimationFrame(() => {
      fitQueued = false;
      fit();
    });
  }
  refit = fitSoon;
  // The window's size in device pixels, where the browser tells it; a
  // change of zoom or of screen changes the ratio without always resizing.
  if (typeof ResizeObserver === "function") {
    new ResizeObserver((entries) => {
      // Taken where it agrees with the CSS size to a pixel (an emulated
      // scale gives CSS pixels here).
      const box = entries[0].devicePixelContentBoxSize?.[0];
      const ratio = window.devicePixelRatio || 1;
      const { width, height } = entries[0].contentRect;
      viewSize = box && Math.abs(box.inlineSize - width * ratio) <= 1 && Math.abs(box.blockSize - height * ratio) <= 1
        ? { width: box.inlineSize, height: box.blockSize } : null;
      fitSoon();
    }).observe(view, { box: "device-pixel-content-box" });
  }
  function followRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener("change", () => { fitSoon(); followRatio(); }, { once: true });
  }
  window.addEventListener("resize", fitSoon);
  followRatio();
  fit();
  // Printed, the screen fits a landscape page (about 25 cm, 940 CSS
  // pixels, across), its cells scaled as a whole; as it was after.
  const printedWidth = 940;
  window.addEventListener("beforeprint", () => {
    printing = true;
    const { width, height } = screen.getBoundingClientRect();
    const scale = Math.min(1, printedWidth / width);
    screen.style.width = `${width * scale}px`;
    screen.style.height = `${height * scale}px`;
    screen.style.marginLeft = "auto";
    screen.style.marginRight = "auto";
  });
  window.addEventListener("afterprint", () => {
    printing = false;
    screen.style.marginRight = "";
    fit(true);
  });

  // ---- The screen's text, for a screen reader: each row as a line of the
  // page, in row order, the box lines, shades and blocks left out.
  const rowElements = Array.from({ length: 25 }, () => rowsShown.appendChild(document.createElement("div")));
  function rowTexts() {
    const rows = [];
    for (let y = 0; y < 25; ++y) {
      let text = "";
      for (let x = 0; x < 80; ++x) {
        const byte = cells[(y * 80 + x) * 2];
        text += byte >= 0xb0 && byte <= 0xdf ? " " : String.fromCodePoint(glyphOf[byte]);
      }
      rows.push(text.trimEnd());
    }
    return rows;
  }

  // ---- Keys, as the PC's keyboard BIOS gives them: the character in the
  // low byte, the scan code in the high one; 0 for a key with no character.
  const scanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
    Tab: 0x0f, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, NumpadEnter: 0x1c, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, Backslash: 0x2b, Comma: 0x33, Period: 0x34, Slash: 0x35, Space: 0x39,
  };
  "QWERTYUIOP".split("").forEach((letter, at) => { scanCodes[`Key${letter}`] = 0x10 + at; });
  "ASDFGHJKL".split("").forEach((letter, at) => { scanCodes[`Key${letter}`] = 0x1e + at; });
  "ZXCVBNM".split("").forEach((letter, at) => { scanCodes[`Key${letter}`] = 0x2c + at; });
  // Keys with no character: the PC's extended keys.
  const extendedKeys = {
    ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d, Home: 0x47, End: 0x4f,
    PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const namedKeys = { Enter: 0x0d, Backspace: 0x08, Escape: 0x1b, Tab: 0x09 };
  const ctrlOnly = (event) => event.ctrlKey && !event.altKey && !event.metaKey;
  // The PC's key for a browser's key: a number, or null where the key is
  // not the PC's (a lone Shift, a dead key, a key for an input method).
  function pcKey(event) {
    if (event.isComposing || event.key === "Process" || event.key === "Dead") return null;
    const scan = scanCodes[event.code] ?? 0;
    if (event.key in namedKeys) {
      const character = event.key === "Tab" && event.shiftKey ? 0 : namedKeys[event.key];
      return ((scanCodes[event.key] ?? scan) << 8) | character;
    }
    if (event.key in extendedKeys) return extendedKeys[event.key] << 8;
    if (ctrlOnly(event)) {
      const letter = /^Key([A-Z])$/.exec(event.code)?.[1] ?? (/^[a-z]$/i.test(event.key) ? event.key.toUpperCase() : null);
      return letter ? (scan << 8) | (letter.charCodeAt(0) & 31) : null;
    }
    if (event.metaKey || (event.altKey && !event.ctrlKey)) return null;
    const characters = [...event.key];
    if (characters.length !== 1) return null;
    const byte = byteOf(characters[0]);
    // A character the PC lacks is no key of its.
    return byte < 0 ? 0 : (scan << 8) | byte;
  }
  // Typed text with no key of its own (a paste, an input method), as keys.
  function keysOf(text) {
    const typed = [];
    for (const character of text.replace(/\r\n?/g, "\n")) {
      if (character === "\n") typed.push(0x1c0d);
      else if (byteOf(character) >= 0) typed.push(byteOf(character));
    }
    return typed;
  }

  // Keys: those the line editor needs go to it, not to the browser: Ctrl-S
  // (not "Save page"), Ctrl-D (not "Bookmark"), Ctrl-F (not "Find"), Ctrl-A,
  // Tab. Some go to the browser instead: Ctrl-V pastes, Ctrl-C with cells
  // selected copies them (and the run goes on), and a lone Alt does nothing
  // (not the menu bar). Once a run is over all of them are the browser's.
  function onKey(event) {
    if (event.key === "Alt") {
      if (run || starting) event.preventDefault();
      return;
    }
    if (!run && !starting) return;
    const ctrl = ctrlOnly(event);
    const name = event.key.length === 1 ? event.key.toLowerCase() : "";
    if (ctrl && name === "v") return;  // the paste event brings it
    if (ctrl && (name === "c" || event.code === "KeyC")) {
      event.preventDefault();
      if (selection !== null) copySelection();
      else typed([], true);
      return;
    }
    // Before the run on its way has started, the key is kept as it came,
    // and made a PC's key once the run can say which byte it types.
    if (!run) {
      const kept = { key: event.key, code: event.code, ctrlKey: event.ctrlKey, altKey: event.altKey,
                     metaKey: event.metaKey, shiftKey: event.shiftKey, isComposing: event.isComposing };
      if (pcKeyLater(kept)) event.preventDefault();
      return;
    }
    const key = pcKey(event);
    if (key === null) return;
    event.preventDefault();
    if (key !== 0) typed([key], false);
  }
  // Whether a key will be the PC's (kept for the run on its way).
  function pcKeyLater(kept) {
    const likely = kept.key.length === 1 || kept.key in namedKeys || kept.key in extendedKeys;
    if (likely && !kept.isComposing) early.push(() => pcKey(kept));
    return likely;
  }
  // Typed text, made keys once there is the code page's table.
  function typedText(text) {
    if (run) typed(keysOf(text), false);
    else if (starting) early.push(() => keysOf(text));
  }
  function typed(words, breakKey) {
    if (run) run.typed(words, breakKey);
    else if (starting) early.push(() => (breakKey ? "break" : words));
  }
  // The keyboard's fields never hold what is typed (the password among it).
  function listen(field) {
    field.addEventListener("keydown", onKey);
    // A lone Alt's release opens the menu bar: not in a run.
    field.addEventListener("keyup", (event) => {
      if (event.key === "Alt" && (run || starting)) event.preventDefault();
    });
    field.addEventListener("paste", (event) => {
      event.preventDefault();
      if (run || starting) typedText(event.clipboardData.getData("text"));
    });
    // Text that comes with no key of its own (an input method, dictation,
    // a phone's keyboard, a character the keyboard has no key for).
    field.addEventListener("beforeinput", (event) => {
      if (!run && !starting) return;
      if (event.inputType === "insertCompositionText") return;
      event.preventDefault();
      if (event.inputType === "insertText" && event.data) typedText(event.data);
      else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") typed([0x1c0d], false);
      else if (event.inputType === "deleteContentBackward") typed([0x0e08], false);
    });
    field.addEventListener("compositionend", (event) => {
      if ((run || starting) && event.data) typedText(event.data);
      field.value = "";
    });
    field.addEventListener("input", () => { field.value = ""; });
    field.addEventListener("focus", showFocus);
    field.addEventListener("blur", () => setTimeout(showFocus, 0));
  }
  listen(keys);
  // At the password question the keys go to a password field instead,
  // made for that question alone, so that a screen reader's own echo of
  // typing says nothing of the letters, as it says nothing of any password
  // field's.
  let secret = null;
  function askForPassword(asking) {
    if (asking && !secret) {
      secret = document.createElement("input");
      secret.id = "secret";
      secret.type = "password";
      secret.autocomplete = "off";
      secret.setAttribute("aria-label", "Callwright's password question: type the password here");
      listen(secret);
      screen.appendChild(secret);
      if (document.activeElement === keys) secret.focus();
    } else if (!asking && secret) {
      const had = document.activeElement === secret;
      const gone = secret;
      secret = null;
      if (had) keys.focus();
      gone.remove();
    }
  }
  const keyboard = () => secret ?? keys;
  const focusScreen = () => keyboard().focus({ preventScroll: true });

  // The mouse selects cells, from the cell pressed to the cell let go, for
  // Ctrl-C to copy.
  function cellAt(event) {
    const box = canvas.getBoundingClientRect();
    const column = Math.min(79, Math.max(0, Math.floor(((event.clientX - box.left) / box.width) * 80)));
    const row = Math.min(24, Math.max(0, Math.floor(((event.clientY - box.top) / box.height) * 25)));
    return row * 80 + column;
  }
  let pressed = null;
  screen.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    focusScreen();
    pressed = cellAt(event);
    selection = null;
    paint();
  });
  window.addEventListener("mousemove", (event) => {
    if (pressed === null || !(event.buttons & 1)) return;
    selection = [pressed, cellAt(event)];
    paint();
  });
  window.addEventListener("mouseup", () => { pressed = null; });
  function copySelection() {
    const [from, to] = [Math.min(...selection), Math.max(...selection)];
    const rows = [];
    for (let row = Math.floor(from / 80); row <= Math.floor(to / 80); ++row) {
      let text = "";
      for (let index = Math.max(from, row * 80); index <= Math.min(to, row * 80 + 79); ++index)
        text += String.fromCodePoint(glyphOf[cells[index * 2]]);
      rows.push(text.trimEnd());
    }
    const text = rows.join("\n");
    const copied = () => {
      document.removeEventListener("copy", put);
    };
    const put = (event) => {
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
    };
    if (navigator.clipboard?.writeText) {
      navigator.clipboard.writeText(text).catch(() => {
        document.addEventListener("copy", put);
        document.execCommand("copy");
        copied();
      });
    } else {
      document.addEventListener("copy", put);
      document.execCommand("copy");
      copied();
    }
    selection = null;
    paint();
  }

  // Where the keyboard is: a click beside the screen gives it back, and a
  // sign says when it has gone elsewhere (typed keys would be lost).
  function showFocus() {
    // Gone elsewhere on the page, or out of it (a download panel, another
    // window): either way the next key would not reach the run.
    const lost = run !== null && (!document.hasFocus() ||
      (document.activeElement !== keys && document.activeElement !== secret));
    focusSign.hidden = !lost;
    main.classList.toggle("unfocused", lost);
  }
  window.addEventListener("blur", () => setTimeout(showFocus, 0));
  window.addEventListener("focus", showFocus);
  document.addEventListener("mousedown", (event) => {
    if (!run || event.target.closest("#screen, button, a, #about")) return;
    event.preventDefault();
    focusScreen();
  });

  // What a screen reader is told, once the program waits: the screen's
  // rows, in the page as text; and, in a live region, the rows that changed
  // since it last waited, except while an answer is typed, which the
  // reader's own echo says (for the password, its asterisks).
  let lastRows = null;
  const spokenRow = (row) => row.replace(/\s+/g, " ").trim();
  function tell() {
    const rows = rowTexts();
    rows.forEach((text, y) => { if (rowElements[y].textContent !== text) rowElements[y].textContent = text; });
    // The program asks for the password now (its prompt on row 10).
    askForPassword(run !== null && rows[9].includes("Password?"));
    const said = rows.map(spokenRow);
    const before = lastRows;
    lastRows = said;
    if (!before) return announce(said.filter((row) => row).join("\n"));
    const changed = said.map((row, y) => (row !== before[y] ? y : -1)).filter((y) => y >= 0 && y < 24);
    if (changed.length === 0) return;
    // A row that changed by a few characters is the answer being typed,
    // which the reader's own echo says already: not said twice.
    if (changed.length === 1 && Math.abs(said[changed[0]].length - before[changed[0]].length) <= 4) return;
    announce(changed.map((y) => said[y]).filter((row) => row).join("\n"));
  }
  function announce(text) {
    if (text) spoken.textContent = text;
  }

  const fromUtf8 = new TextDecoder();

  let run = null;        // the run going on
  let starting = false;  // a run is on its way: what is typed meanwhile is kept for it
  let early = [];

  // The script of the last run, until another run starts or ten minutes
  // after the run ends (a test may ask for less).
  const forgetAfter = Math.min(600000,
    Number(new URLSearchParams(location.search).get("forget-after")) || 600000);
  let script = null;
  let saved = false;
  let url = null;
  function forget() {
    if (url) URL.revokeObjectURL(url);
    url = null;
    if (script) script.fill(0);
    script = null;
    saved = false;
    saveButton.onclick = null;
  }
  function download() {
    if (!script) return;
    if (url) URL.revokeObjectURL(url);
    url = URL.createObjectURL(new Blob([script], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = "WILDCAT.SCR";
    document.body.appendChild(link);
    link.click();
    link.remove();
    saved = true;
    // Long enough for the browser to take it; not kept after.
    const made = url;
    setTimeout(() => {
      URL.revokeObjectURL(made);
      if (url === made) url = null;
    }, 5000);
  }
  const whereItIs = "It is among your browser's downloads (Ctrl-J; in Firefox Ctrl-Shift-Y) " +
    "as WILDCAT.SCR, or with a number added: copy it where the screen says, under the name " +
    "it gives.";

  class Run {
    constructor(compiled) {
      this.queue = [];          // keys typed, not yet read
      this.breakPressed = false;
      this.state = "normal";    // Asyncify's: normal, unwinding, waiting, rewinding
      this.timer = null;
      this.timedOut = false;
      this.end = null;          // what `ended` was told
      const memory = () => this.exports.memory;
      const bytes = (pointer, size) => new Uint8Array(memory().buffer, pointer, size);
      const callwright = {
        read: (pointer, size, timeout) => this.read(pointer, size, timeout),
        show: (pointer, column, row) => {
          cells.set(bytes(pointer, 4000));
          Object.assign(cursor, { x: column, y: row, visible: true });
          paint();
          blinkSoon();
          drawTheRestSoon();
        },
        today: (pointer) => {
          const now = new Date();
          new Int32Array(memory().buffer, pointer, 4).set(
            [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getDay()]);
        },
        ended: (code, message, messageSize, sentence, sentenceSize) => {
          this.end = { code, message: fromUtf8.decode(bytes(message, messageSize)),
                       sentence: fromUtf8.decode(bytes(sentence, sentenceSize)) };
        },
        // The script is written: it is saved at the run's last Enter (after
        // which nothing is read, so a download panel that takes the keyboard
        // takes nothing from the run), or before, by the button.
        save: (pointer, size) => {
          forget();
          script = bytes(pointer, size).slice();
          saveButton.onclick = () => {
            download();
            say(`The script is saved. ${whereItIs}`);
            if (run) focusScreen();
          };
          saveButton.hidden = false;
          say("The script is ready: Enter saves it and ends the run.");
        },
      };
      // Of the C library's calls of the system only the clock is served;
      // the others (output, which goes nowhere) are refused.
      const ENOSYS = 52;
      const wasi = {
        clock_time_get: (clock, precision, pointer) => {
          const nanoseconds = clock === 0 ? BigInt(Date.now()) * 1000000n
                                          : BigInt(Math.round(performance.now() * 1e6));
          new DataView(memory().buffer).setBigUint64(pointer, nanoseconds, true);
          return 0;
        },
      };
      const imports = { callwright, wasi_snapshot_preview1: {} };
      for (const wanted of WebAssembly.Module.imports(compiled)) {
        if (wanted.module === "wasi_snapshot_preview1")
          imports.wasi_snapshot_preview1[wanted.name] = wasi[wanted.name] || (() => ENOSYS);
      }
      this.exports = new WebAssembly.Instance(compiled, imports).exports;
      this.exports._initialize();
      // The buffer Asyncify keeps the waiting call's stack in.
      this.data = this.exports.callwright_asyncify_buffer();
      this.dataSize = this.exports.callwright_asyncify_size();
    }

    start() {
      this.resume();
    }

    typed(words, breakKey) {
      if (breakKey) {
        // Ctrl-C is the PC's Ctrl-Break: what else was typed goes.
        this.breakPressed = true;
        this.queue.length = 0;
      } else {
        this.queue.push(...words);
      }
      if (this.state === "waiting") this.wake(false);
    }

    read(pointer, size, timeout) {
      if (this.state === "rewinding") {
        this.exports.asyncify_stop_rewind();
        this.state = "normal";
      }
      if (this.breakPressed) {
        this.breakPressed = false;
        return -1;
      }
      if (this.queue.length > 0) {
        const taken = this.queue.splice(0, size);
        new Uint16Array(this.exports.memory.buffer, pointer, taken.length).set(taken);
        return taken.length;
      }
      if (this.timedOut) {
        this.timedOut = false;
        return 0;
      }
      // Nothing yet: unwind, and wait for keys or the time.
      tell();
      const view = new Int32Array(this.exports.memory.buffer, this.data, 2);
      view[0] = this.data + 8;
      view[1] = this.data + this.dataSize;
      this.exports.asyncify_start_unwind(this.data);
      this.state = "unwinding";
      if (timeout >= 0) this.timer = setTimeout(() => this.wake(true), timeout);
      return 0;
    }

    wake(timedOut) {
      clearTimeout(this.timer);
      this.timer = null;
      this.timedOut = timedOut;
      this.exports.asyncify_start_rewind(this.data);
      this.state = "rewinding";
      this.resume();
    }

    resume() {
      let code;
      try {
        code = this.exports.callwright_run();
      } catch (error) {
        if (!this.end) throw error;
        code = this.end.code;  // the program ended early and trapped on purpose
      }
      if (this.state === "unwinding") {
        this.exports.asyncify_stop_unwind();
        this.state = "waiting";
        return;
      }
      finished(this, code);
    }

    // The program's memory held every answer: nothing of it is kept.
    forget() {
      new Uint8Array(this.exports.memory.buffer).fill(0);
    }
  }

  function finished(ended, code) {
    if (ended !== run) return;
    run = null;
    ended.forget();
    if (code === 0) {
      if (!saved) download();
      say(`The script is saved. ${whereItIs}`);
    } else if (code === 255) {
      say(saved ? `Stopped with Ctrl-C. The script had been saved already. ${whereItIs}`
          : script ? "Stopped with Ctrl-C before the script was saved: Save the script saves it."
          : "Stopped with Ctrl-C: nothing was saved.");
    } else {
      say(`${ended.end?.message?.trim() ?? ""} ${ended.end?.sentence ?? ""}`);
    }
    againButton.hidden = false;
    main.classList.add("ended");
    tell();
    showFocus();
    paint();
    blinkSoon();
    document.title = "Callwright: the run has ended";
    // The script holds the password: the page keeps it only for a while,
    // for a second Save, and then forgets it.
    if (script) {
      const kept = script;
      setTimeout(() => {
        if (script !== kept) return;
        forget();
        saveButton.hidden = true;
        say("The page has forgotten the script and its password; Run again makes a new one.");
      }, forgetAfter);
    }
    main.dataset.exitCode = String(code);
  }

  // Leaving the page in the middle of a run, or with a script not saved,
  // is asked about first.
  window.addEventListener("beforeunload", (event) => {
    if (run || (script && !saved)) {
      event.preventDefault();
      event.returnValue = "";
    }
  });
  window.addEventListener("pagehide", forget);

  async function begin() {
    againButton.hidden = true;
    saveButton.hidden = true;
    forget();
    delete main.dataset.exitCode;
    main.classList.remove("ended");
    document.title = "Callwright";
    starting = true;
    early = [];
    lastRows = null;
    selection = null;
    keys.focus({ preventScroll: true });
    let compiled;
    try {
      compiled = await module;
    } catch (error) {
      starting = false;
      say("Callwright could not start: this browser did not take its WebAssembly.");
      return;
    }
    run = new Run(compiled);
    if (!glyphOf) {
      glyphOf = Array.from({ length: 256 }, (_, byte) => run.exports.callwright_glyph(byte));
      // Typed characters, by the core's rule, while a run is going.
      byteOf = (character) => (run ? run.exports.callwright_byte(character.codePointAt(0)) : -1);
      fit(true);
    }
    starting = false;
    for (const later of early) {
      const words = later();
      if (words === "break") run.typed([], true);
      else if (typeof words === "number") { if (words !== 0) run.typed([words], false); }
      else if (words) run.typed(words, false);
    }
    early = [];
    showFocus();
    run.start();
  }
  // Pressing a button does not take the keyboard from the screen, so
  // nothing on the page moves between the press and the release, and the
  // first click is the one that counts.
  for (const button of [saveButton, againButton])
    button.addEventListener("mousedown", (event) => event.preventDefault());
  againButton.addEventListener("click", () => {
    say("");
    begin();
  });
  begin();
})();
