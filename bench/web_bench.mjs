// The browser build against the floor of xterm.js itself, in one run of the
// same headless Chromium: the first screen (navigation to the welcome screen
// painted) against a bare page that opens an 80x25 xterm.js terminal and
// writes one line; the echo of a key (its input event to the cell in
// xterm.js's buffer); and the page's size.
// Usage: node web_bench.mjs CALLWRIGHT_HTML XTERM_JS   (from scripts/web_bench.sh)
import { readFileSync, writeFileSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import { keepTheTerminal } from "../web/test/keep_terminal.mjs";

const require = createRequire(join(process.cwd(), "package.json"));
const { chromium } = require("playwright-core");
const [html, wasm, xtermJs, xtermCss] = process.argv.slice(2);
const runs = Number(process.env.WEB_BENCH_RUNS || 15);
const keys = Number(process.env.WEB_BENCH_KEYS || 300);

const scratch = mkdtempSync(join(tmpdir(), "callwright-web-bench-"));
const bare = join(scratch, "bare.html");
writeFileSync(bare, `<!doctype html><meta charset="utf-8"><style>${readFileSync(xtermCss, "utf8")}</style>
<div id="screen"></div><script>${readFileSync(xtermJs, "utf8").replaceAll("</script", "<\\/script")}</script>
<script>const term = new Terminal({cols: 80, rows: 25, fontSize: 16});
term.open(document.getElementById("screen"));
term.write("Callwright", () => requestAnimationFrame(() => { window.painted = performance.now(); }));</script>`);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});


async function firstFrame(url, paintedWhen) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    await context.addInitScript(keepTheTerminal);
    const page = await context.newPage();
    await page.goto(url);
    times.push(await page.evaluate(paintedWhen));
    await context.close();
  }
  return median(times);
}

const bareFrame = await firstFrame(pathToFileURL(bare).href, () => new Promise((resolve) => {
  const wait = () => (window.painted ? resolve(window.painted) : setTimeout(wait, 1));
  wait();
}));
const ourFrame = await firstFrame(pathToFileURL(html).href, () => new Promise((resolve) => {
  // The welcome screen is there once its status bar is; painted in the
  // animation frame after.
  const term = () => window.callwrightTestTerminal;
  const check = () => {
    const line = term()?.buffer.active.getLine(23)?.translateToString();
    if (line && line.includes("DOS version")) requestAnimationFrame(() => resolve(performance.now()));
    else setTimeout(check, 1);
  };
  check();
}));

// Echo: a key at the first question, from the input to the cell holding it.
const context = await browser.newContext();
await context.addInitScript(keepTheTerminal);
const page = await context.newPage();
await page.goto(pathToFileURL(html).href);
await page.waitForFunction(() => window.callwrightTestTerminal?.buffer.active.getLine(23)?.translateToString().includes("DOS version"));
await page.click("#screen");
await page.keyboard.press("Enter");
await page.waitForFunction(() => window.callwrightTestTerminal.buffer.active.getLine(9).translateToString().includes("Logon Name"));
const echoes = await page.evaluate(async (count) => {
  const term = window.callwrightTestTerminal;
  const cellAt = (x, y) => term.buffer.active.getLine(y).getCell(x).getChars();
  const times = [];
  for (let i = 0; i < count; ++i) {
    const letter = String.fromCharCode(97 + (i % 26));
    // Type it, and at once rub it out again after it shows, so that the
    // answer never reaches its limit.
    const start = performance.now();
    await new Promise((resolve) => {
      const done = term.onWriteParsed(() => {
        if (cellAt(40, 9) === letter) {
          done.dispose();
          resolve();
        }
      });
      term.input(letter, true);
    });
    times.push(performance.now() - start);
    await new Promise((resolve) => {
      const done = term.onWriteParsed(() => {
        if (cellAt(40, 9) === " ") {
          done.dispose();
          resolve();
        }
      });
      term.input("\x7f", true);
    });
  }
  return times;
}, keys);
await context.close();
await browser.close();
rmSync(scratch, { recursive: true, force: true });

const gzipped = gzipSync(readFileSync(html), { level: 9 }).length;
const wasmBytes = statSync(wasm).size;
const echoP50 = median(echoes);
const echoP99 = percentile(echoes, 0.99);
console.log("| measure | ours | floor or target | ratio or verdict |");
console.log("|---|---|---|---|");
console.log(`| first screen (median of ${runs}) | ${ourFrame.toFixed(1)} ms | bare xterm.js page ${bareFrame.toFixed(1)} ms | ${(ourFrame / bareFrame).toFixed(2)}x (target at most 1.3x) |`);
console.log(`| echo, p50 / p99 of ${keys} keys | ${echoP50.toFixed(2)} / ${echoP99.toFixed(2)} ms | p99 under 2 ms | ${echoP99 < 2 ? "met" : "missed"} |`);
console.log(`| callwright.html gzipped | ${(gzipped / 1024).toFixed(1)} KB | at most 150 KB | ${gzipped <= 150 * 1024 ? "met" : "missed"} |`);
console.log(`| WebAssembly | ${(wasmBytes / 1024).toFixed(1)} KB | at most 100 KB | ${wasmBytes <= 100 * 1024 ? "met" : "missed"} |`);
const missed = ourFrame > 1.3 * bareFrame || echoP99 >= 2 || gzipped > 150 * 1024 || wasmBytes > 100 * 1024;
process.exit(missed ? 1 : 0);
