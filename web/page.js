// The page around callwright's WebAssembly build: the 80x25 terminal
// (xterm.js in the PC's colours), the keys, the four calls the program makes
// of the page, the WASI calls its C library makes, and the download of the
// script. The program's reading of a key waits here through Asyncify: the
// call unwinds, and once keys come (or the time is up) it is rewound.
"use strict";
(() => {
  const main = document.querySelector("main");
  const status = document.getElementById("status");
  const focusSign = document.getElementById("focus");
  const spoken = document.getElementById("spoken");
  const saveButton = document.getElementById("save");
  const againButton = document.getElementById("again");
  const screen = document.getElementById("screen");
  // The line under the terminal; the terminal is fitted again for it, so
  // that a longer line never pushes the buttons out of view.
  let refit = () => {};  // until there is a terminal to fit
  const say = (text) => {
    status.textContent = text;
    refit();
  };

  if (typeof WebAssembly !== "object" || typeof Terminal !== "function") {
    say("Callwright needs WebAssembly, which this browser does not have or has turned off.");
    return;
  }

  // The PC's sixteen colours, in the terminal's (ANSI) order.
  const theme = {
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa", cursorAccent: "#000000",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
    selectionBackground: "#aaaaaa", selectionForeground: "#000000",
  };
  const stillness = window.matchMedia("(prefers-reduced-motion: reduce)");
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, theme,
    fontFamily: "'DejaVu Sans Mono', 'Cascadia Mono', Consolas, 'Liberation Mono', Menlo, monospace",
    fontSize: 16, lineHeight: 1, letterSpacing: 0,
    // The PC's blink: about twice a second.
    blinkIntervalDuration: 267,
    cursorStyle: "underline", cursorBlink: !stillness.matches,
    drawBoldTextInBrightColors: false, minimumContrastRatio: 1,
  });
  term.open(screen);
  // The terminal's own input field holds nothing typed (the password
  // among it) and says what it is for.
  const input = term.textarea;
  input.setAttribute("aria-label", "Callwright's keyboard: type the answers here");
  // At the password question the keys go to a password field instead, so
  // that a screen reader's own echo of typing says nothing of the letters,
  // as it says nothing of any password field's.
  const secret = document.getElementById("secret");
  const emptyInput = () => { if (input.value) input.value = ""; };
  for (const kind of ["input", "keyup", "compositionend"])
    input.addEventListener(kind, () => setTimeout(emptyInput, 0));
  stillness.addEventListener("change", () => { term.options.cursorBlink = !stillness.matches; });
  // While the password field has the keys the terminal itself is not
  // focused: its cursor stays the PC's underline, not a box.
  secret.addEventListener("focus", () => { term.options.cursorInactiveStyle = "underline"; });
  secret.addEventListener("blur", () => { term.options.cursorInactiveStyle = "outline"; });

  // The terminal is always 80x25 and as large as the window lets it be
  // with the buttons in view: its font's size is chosen so that a row and
  // a column are whole device pixels, or rows and columns meet with a line.
  let fitting = false;
  function cellSize() {
    const box = screen.querySelector(".xterm-screen").getBoundingClientRect();
    return { width: box.width / 80, height: box.height / 25 };
  }
  // The font's size at which a column is `width` CSS pixels to the last
  // 1/2048 the browser measures; the nearest below where none is exact.
  function sizeForColumn(width, guess) {
    let low = guess * 0.9;
    let high = guess * 1.1;
    for (let tries = 0; tries < 24; ++tries) {
      const size = (low + high) / 2;
      term.options.fontSize = size;
      const got = cellSize().width;
      if (got === width) return size;
      if (got < width) low = size;
      else high = size;
    }
    term.options.fontSize = low;
    return low;
  }
  function fit() {
    if (fitting) return;
    fitting = true;
    try {
      const ratio = window.devicePixelRatio || 1;
      const below = status.offsetHeight + focusSign.offsetHeight +
        document.getElementById("actions").offsetHeight;
      const room = { width: Math.max(160, window.innerWidth - 8),
                     height: Math.max(100, window.innerHeight - below - 24) };
      // Rows and columns meet without a line only where each is a whole
      // number of device pixels and of CSS pixels both: so a cell is a
      // multiple of the least number of CSS pixels that is a whole number
      // of device pixels (4 at 125 and 175 %, 2 at 150 %, 1 at 100 or 200 %).
      let step = 1;
      while (step < 8 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6) ++step;
      if (step === 8) step = 1;
      term.options.lineHeight = 1;
      const start = cellSize();
      const perSize = { width: start.width / term.options.fontSize,
                        height: start.height / term.options.fontSize };
      const most = Math.min(room.width / 80, (room.height / 25) * (perSize.width / perSize.height));
      // The row: the font's height made up to a whole step by the spacing
      // between lines.
      const rowFor = (tall) => Math.ceil(tall / step - 1e-6) * step;
      const fits = (width, row) => width * 80 <= room.width && row * 25 <= room.height;
      // Columns of whole steps too, the widest whose rows fit.
      let stepped = 0;
      for (let width = Math.max(step, Math.floor(most / step) * step); width >= step; width -= step) {
        sizeForColumn(width, width / perSize.width);
        if (fits(width, rowFor(cellSize().height))) {
          stepped = width;
          break;
        }
      }
      // Unless that costs more than a fifth of the size a font could have
      // with rows of whole steps alone, as where a browser's line is tall
      // for its font's width (Firefox's, at 125 %): then the largest such
      // font, its columns as its advance gives them (a text run draws its
      // box lines across the columns whatever its advance). Measured only
      // then, since each size tried costs a layout.
      const rowMost = Math.floor(room.height / 25 / step + 1e-6) * step;
      const freeGuess = Math.min(room.width / 80, (rowMost / perSize.height) * perSize.width);
      if (stepped < freeGuess * 0.8) {
        let low = 1;
        let high = Math.max(2, freeGuess / perSize.width * 1.1);
        for (let tries = 0; tries < 16; ++tries) {
          const size = (low + high) / 2;
          term.options.fontSize = size;
          const cell = cellSize();
          if (fits(cell.width, rowFor(cell.height))) low = size;
          else high = size;
        }
        if (low * perSize.width > stepped) term.options.fontSize = low;
        else sizeForColumn(Math.max(step, stepped), Math.max(step, stepped) / perSize.width);
      }
      const tall = cellSize().height;
      term.options.lineHeight = (rowFor(tall) * ratio + 0.5) / Math.round(tall * ratio);
      // And the terminal's corner on such a place too, where centring put
      // it between two device pixels.
      screen.style.left = screen.style.top = "0px";
      const corner = screen.getBoundingClientRect();
      const onStep = (at) => Math.round(at / step) * step - at;
      screen.style.left = `${onStep(corner.left + window.scrollX)}px`;
      screen.style.top = `${onStep(corner.top + window.scrollY)}px`;
    } finally {
      fitting = false;
    }
  }
  // A change of zoom or of screen changes the device pixel ratio without
  // always resizing the window.
  function followRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    query.addEventListener("change", () => { fitSoon(); followRatio(); }, { once: true });
  }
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
  // A landscape page holds about 25 cm, 940 CSS pixels, of the screen's
  // width: printed, the screen is made to fit it, and is as it was after.
  const printedWidth = 940;
  window.addEventListener("beforeprint", () => {
    screen.style.zoom = String(Math.min(1, printedWidth / screen.getBoundingClientRect().width));
  });
  window.addEventListener("afterprint", () => { screen.style.zoom = ""; });
  window.addEventListener("resize", fitSoon);
  followRatio();
  if (document.fonts) document.fonts.ready.then(fitSoon);
  fit();

  // Keys: those the line editor needs go to it, not to the browser: Ctrl-S
  // (not "Save page"), Ctrl-D (not "Bookmark"), Ctrl-F (not "Find"), Ctrl-A.
  // Some go to the browser instead: Ctrl-V pastes, Ctrl-C with something
  // selected copies it (and the run goes on), a lone Alt does nothing (not
  // the menu bar), and once a run is over all of them are the browser's.
  const ownKeys = new Set(["a", "c", "d", "f", "s"]);
  term.attachCustomKeyEventHandler((event) => {
    if (event.key === "Alt") {
      event.preventDefault();
      return false;
    }
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    const key = event.key.toLowerCase();
    if (ctrl && key === "v") return false;
    if (ctrl && key === "c" && term.hasSelection()) {
      if (event.type === "keydown") setTimeout(() => term.clearSelection(), 0);
      return false;
    }
    // Once a run is over, every key is the browser's again (find, select
    // all, print, reload): the program reads none.
    if (!run && !starting) return false;
    if (ctrl && !event.shiftKey && ownKeys.has(key)) event.preventDefault();
    return true;
  });
  // The password field's keys, as the terminal would send them: what is
  // typed, Enter, Backspace, Esc and the line editor's Ctrl keys. The field
  // itself never holds a letter.
  const controlKeys = new Set(["a", "c", "d", "f", "s"]);
  secret.addEventListener("keydown", (event) => {
    if (!run) return;
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    const key = event.key;
    let data = null;
    if (ctrl && key.toLowerCase() === "v") return;  // the paste event brings it
    if (ctrl && controlKeys.has(key.toLowerCase()))
      data = String.fromCharCode(key.toLowerCase().charCodeAt(0) & 31);
    else if (key === "Enter") data = "\r";
    else if (key === "Backspace") data = "\x7f";
    else if (key === "Escape") data = "\x1b";
    else if (key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) data = key;
    if (key !== "Tab" && data === null) return;
    event.preventDefault();
    if (data !== null) run.typed(data, key === "Escape");
  });
  secret.addEventListener("paste", (event) => {
    event.preventDefault();
    if (run) run.typed(event.clipboardData.getData("text").replace(/\r?\n/g, "\r"), false);
  });
  // Text that comes with no key of its own (an input method, dictation, a
  // character the keyboard has no key for).
  secret.addEventListener("beforeinput", (event) => {
    if (event.inputType !== "insertText") return;
    event.preventDefault();
    if (run && event.data) run.typed(event.data, false);
  });
  secret.addEventListener("compositionend", (event) => {
    if (run && event.data) run.typed(event.data, false);
    secret.value = "";
  });
  secret.addEventListener("input", () => { secret.value = ""; });

  // The wheel scrolls the page, where it does not fit: the terminal has
  // nothing to scroll.
  term.attachCustomWheelEventHandler(() => false);
  // An Esc key is known for one here: the program takes it at once.
  let escapeKey = false;
  term.onKey(({ domEvent }) => { escapeKey = domEvent.key === "Escape"; });

  // Where the keyboard is: a click beside the terminal gives it back, and
  // a sign says when it has gone elsewhere (typed keys would be lost).
  function showFocus() {
    // Gone elsewhere on the page, or out of it (a download panel, another
    // window): either way the next key would not reach the run.
    const lost = run !== null && (!document.hasFocus() ||
      (document.activeElement !== input && document.activeElement !== secret));
    focusSign.hidden = !lost;
    main.classList.toggle("unfocused", lost);
  }
  for (const field of [input, secret]) {
    field.addEventListener("focus", showFocus);
    field.addEventListener("blur", () => setTimeout(showFocus, 0));
  }
  window.addEventListener("blur", () => setTimeout(showFocus, 0));
  window.addEventListener("focus", showFocus);
  document.addEventListener("mousedown", (event) => {
    if (!run || event.target.closest("#screen, button, a, #about")) return;
    event.preventDefault();
    term.focus();
  });

  // What a screen reader is told: the rows that changed since the program
  // last waited; while an answer is typed, just what was typed (for the
  // password, its asterisks).
  let lastRows = null;
  function rowsShown() {
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < 25; ++y) {
      const text = buffer.getLine(buffer.viewportY + y).translateToString(true);
      rows.push(text.replace(/[\u2500-\u259f]/g, " ").replace(/\s+/g, " ").trim());
    }
    return rows;
  }
  // Whether the program asks for the password now (its prompt on row 10).
  const askingPassword = (rows) => rows[9].includes("Password?");
  // The keyboard to the field the question needs, where it is the page's.
  function placeKeyboard(rows) {
    const wanted = run && askingPassword(rows) ? secret : input;
    const other = wanted === secret ? input : secret;
    if (document.activeElement === other) wanted.focus();
  }
  input.addEventListener("focus", () => { if (run && askingPassword(rowsShown())) secret.focus(); });
  function tell() {
    term.write("", () => {
      const rows = rowsShown();
      placeKeyboard(rows);
      const before = lastRows;
      lastRows = rows;
      if (!before) return announce(rows.filter((row) => row).join("\n"));
      const changed = rows.map((row, y) => (row !== before[y] ? y : -1)).filter((y) => y >= 0 && y < 24);
      if (changed.length === 0) return;
      // A row that changed by a few characters is the answer being typed,
      // which the reader's own echo says already: not said twice.
      if (changed.length === 1 && Math.abs(rows[changed[0]].length - before[changed[0]].length) <= 4)
        return;
      announce(changed.map((y) => rows[y]).filter((row) => row).join("\n"));
    });
  }
  function announce(text) {
    if (text) spoken.textContent = text;
  }

  const utf8 = new TextEncoder();
  const fromUtf8 = new TextDecoder();
  const wasmBytes = typeof Uint8Array.fromBase64 === "function"
    ? Uint8Array.fromBase64(CALLWRIGHT_WASM)
    : Uint8Array.from(atob(CALLWRIGHT_WASM), (c) => c.charCodeAt(0));
  const module = WebAssembly.compile(wasmBytes);

  let run = null;        // the run going on
  let starting = false;  // a run is on its way: what is typed meanwhile is kept for it
  let early = [];
  term.onData((data) => {
    const whole = escapeKey && data === "\x1b";
    escapeKey = false;
    if (run) run.typed(data, whole);
    else if (starting) early.push([data, whole]);
  });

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
      this.queue = [];          // bytes typed, not yet read
      this.keyEnds = [];        // counts of queued bytes after which a key ends
      this.keyEnded = false;    // the bytes read last ended a key
      this.breakPressed = false;
      this.state = "normal";    // Asyncify's: normal, unwinding, waiting, rewinding
      this.timer = null;
      this.timedOut = false;
      this.end = null;          // what `ended` was told
      const memory = () => this.exports.memory;
      const bytes = (pointer, size) => new Uint8Array(memory().buffer, pointer, size);
      const callwright = {
        read: (pointer, size, timeout) => this.read(pointer, size, timeout),
        write: (pointer, size) => term.write(bytes(pointer, size).slice()),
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
            if (run) term.focus();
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

    typed(data, wholeKey) {
      if (data.includes("\x03")) {
        // Ctrl-C is the PC's Ctrl-Break: what else was typed goes.
        this.breakPressed = true;
        this.queue.length = 0;
        this.keyEnds.length = 0;
      } else {
        this.queue.push(...utf8.encode(data));
        if (wholeKey) this.keyEnds.push(this.queue.length);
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
      if (this.keyEnded) {
        this.keyEnded = false;
        return -2;
      }
      if (this.queue.length > 0) {
        const upTo = this.keyEnds.length > 0 ? this.keyEnds[0] : this.queue.length;
        const taken = this.queue.splice(0, Math.min(size, upTo));
        this.keyEnds = this.keyEnds.map((end) => end - taken.length).filter((end) => end >= 0);
        if (this.keyEnds[0] === 0) {
          this.keyEnds.shift();
          this.keyEnded = true;
        }
        new Uint8Array(this.exports.memory.buffer, pointer, taken.length).set(taken);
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
    if (document.activeElement === secret) term.focus();
    showFocus();
    tell();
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
    // Marked once the terminal has taken in the run's last bytes, so that
    // what says the run ended never comes before its last screen.
    term.write("", () => { if (run === null) main.dataset.exitCode = String(code); });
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
    term.reset();
    term.focus();
    let compiled;
    try {
      compiled = await module;
    } catch (error) {
      starting = false;
      say("Callwright could not start: this browser did not take its WebAssembly.");
      return;
    }
    run = new Run(compiled);
    starting = false;
    for (const [data, whole] of early) run.typed(data, whole);
    early = [];
    showFocus();
    run.start();
  }
  // Pressing a button does not take the keyboard from the terminal, so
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
