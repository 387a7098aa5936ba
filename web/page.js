// The page around callwright's WebAssembly build: the 80x25 terminal
// (xterm.js in the PC's colours), the keys, the four calls the program makes
// of the page, the WASI calls its C library makes, and the download of the
// script. The program's reading of a key waits here through Asyncify: the
// call unwinds, and once keys come (or the time is up) it is rewound.
"use strict";
(() => {
  const status = document.getElementById("status");
  const saveButton = document.getElementById("save");
  const againButton = document.getElementById("again");
  const say = (text) => { status.textContent = text; };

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
  };
  // A first guess at the font's size for the window (a monospace cell is
  // about 0.6 by 1.2 of it), made good once the terminal can be measured.
  const guessedSize = Math.max(6, Math.min(32, Math.floor(Math.min(
    (window.innerWidth * 0.98) / (80 * 0.6), (window.innerHeight * 0.9) / (25 * 1.2)))));
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, theme,
    fontFamily: "'DejaVu Sans Mono', 'Cascadia Mono', Consolas, 'Liberation Mono', Menlo, monospace",
    fontSize: guessedSize, lineHeight: 1, letterSpacing: 0,
    // The PC's blink: about twice a second.
    blinkIntervalDuration: 267,
    cursorStyle: "underline", cursorBlink: true,
    drawBoldTextInBrightColors: false, minimumContrastRatio: 1,
  });
  term.open(document.getElementById("screen"));
  window.callwrightTerminal = term;  // for the page's tests

  // The terminal is always 80x25: it grows and shrinks with the window by
  // its font's size, a whole number of pixels, so that rows and columns
  // meet without seams.
  const screen = document.getElementById("screen");
  function scale() {
    const box = screen.getBoundingClientRect();
    const size = term.options.fontSize;
    const factor = Math.min((window.innerWidth * 0.98) / box.width,
                            (window.innerHeight * 0.9) / box.height);
    const wanted = Math.max(6, Math.min(32, Math.floor(size * factor)));
    if (wanted !== size) term.options.fontSize = wanted;
  }
  window.addEventListener("resize", scale);
  scale();

  // The keys the line editor needs go to it, not to the browser: Ctrl-S
  // (not "Save page"), Ctrl-D (not "Bookmark"), Ctrl-F (not "Find"), Ctrl-A.
  const ownKeys = new Set(["a", "c", "d", "f", "s"]);
  term.attachCustomKeyEventHandler((event) => {
    if (event.ctrlKey && !event.altKey && !event.metaKey && ownKeys.has(event.key.toLowerCase()))
      event.preventDefault();
    return true;
  });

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
    if (run) run.typed(data);
    else if (starting) early.push(data);
  });

  function download(bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = "WILDCAT.SCR";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  class Run {
    constructor(compiled) {
      this.queue = [];          // bytes typed, not yet read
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
        save: (pointer, size) => {
          const script = bytes(pointer, size).slice();
          saveButton.onclick = () => download(script);
          saveButton.hidden = false;
          download(script);
          say("WILDCAT.SCR went to your browser's downloads. Copy it to Qmodem's folder, as the screen says.");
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

    typed(data) {
      if (data.includes("\x03")) {
        // Ctrl-C is the PC's Ctrl-Break: what else was typed goes.
        this.breakPressed = true;
        this.queue.length = 0;
      } else {
        this.queue.push(...utf8.encode(data));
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
        new Uint8Array(this.exports.memory.buffer, pointer, taken.length).set(taken);
        return taken.length;
      }
      if (this.timedOut) {
        this.timedOut = false;
        return 0;
      }
      // Nothing yet: unwind, and wait for keys or the time.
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
  }

  function finished(ended, code) {
    if (ended !== run) return;
    run = null;
    if (code === 255) say("Stopped with Ctrl-C: nothing was written.");
    else if (code !== 0) say(`${ended.end?.message?.trim() ?? ""} ${ended.end?.sentence ?? ""}`);
    againButton.hidden = false;
    window.callwrightExitCode = code;  // for the page's tests
  }

  async function begin() {
    againButton.hidden = true;
    saveButton.hidden = true;
    window.callwrightExitCode = undefined;
    starting = true;
    early = [];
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
    for (const data of early) run.typed(data);
    early = [];
    run.start();
  }
  againButton.addEventListener("click", () => {
    say("");
    begin();
  });
  begin();
})();
