// The browser build against the floor of xterm.js itself, side by side in
// one run, in Chromium and in Firefox ESR: the first screen (navigation to
// the welcome screen painted) against a bare page that opens an 80x25
// xterm.js terminal and writes one line; a keystroke to its paint (the key
// event to the cell drawn on the page's canvas); and the page's size.
// The figures are those of the median of three rounds.
// Usage: node web_bench.mjs CALLWRIGHT_HTML WASM XTERM_JS XTERM_CSS   (from scripts/web_bench.sh)
import { readFileSync, writeFileSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const require = createRequire(join(process.cwd(), "package.json"));
const { chromium } = require("playwright-core");
const puppeteer = require("puppeteer-core");
const [html, wasm, xtermJs, xtermCss] = process.argv.slice(2);
const runs = Number(process.env.WEB_BENCH_RUNS || 15);
const keys = Number(process.env.WEB_BENCH_KEYS || 300);
const firefoxPath = process.env.FIREFOX || "/usr/bin/firefox-esr";

const scratch = mkdtempSync(join(tmpdir(), "callwright-web-bench-"));
const bare = join(scratch, "bare.html");
writeFileSync(bare, `<!doctype html><meta charset="utf-8"><style>${readFileSync(xtermCss, "utf8")}</style>
<div id="screen"></div><script>${readFileSync(xtermJs, "utf8").replaceAll("</script", "<\\/script")}</script>
<script>const term = new Terminal({cols: 80, rows: 25, fontSize: 16});
term.open(document.getElementById("screen"));
term.write("Callwright", () => requestAnimationFrame(() => { window.painted = performance.now(); }));</script>`);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

// When each page has painted its first screen, in its own clock from
// navigation, as the page itself saw it: the bare page notes the animation
// frame after its line is written; ours is watched from the page's start,
// in every animation frame, and the first frame in which the welcome
// screen's status bar is in its cells is noted. Both are read once the
// page has noted them, so that the time the harness takes to see a page
// loaded and to ask counts for neither.
const painted = () => new Promise((resolve) => {
  const wait = () => (window.painted ? resolve(window.painted) : setTimeout(wait, 1));
  wait();
});
const watchOurs = () => {
  const check = () => {
    const cells = window.callwright?.screen().cells;
    const row = cells ? String.fromCharCode(...cells.filter((_, i) => i >= 23 * 160 && i < 24 * 160 && i % 2 === 0)) : "";
    if (row.includes("DOS version")) window.painted = performance.now();
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
};
const atQuestion = () => new Promise((resolve) => {
  const check = () => {
    const cells = window.callwright.screen().cells;
    const row = String.fromCharCode(...cells.filter((_, i) => i >= 9 * 160 && i < 10 * 160 && i % 2 === 0));
    if (row.includes("Logon Name")) resolve();
    else setTimeout(check, 5);
  };
  check();
});
// A key at the first question, from its event to its cell drawn, and
// rubbed out again so that the answer never reaches its limit. The page
// draws as the core shows the cells, within the key's own event.
const keystrokes = (count) => {
  const field = document.getElementById("keys");
  const press = (key, code) => field.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
  const times = [];
  for (let i = 0; i < count; ++i) {
    const letter = String.fromCharCode(97 + (i % 26));
    const start = performance.now();
    press(letter, `Key${letter.toUpperCase()}`);
    const took = performance.now() - start;
    if (window.callwright.screen().cells[(9 * 80 + 40) * 2] !== letter.charCodeAt(0)) throw new Error("the key was not shown");
    times.push(took);
    press("Backspace", "Backspace");
  }
  return times;
};

// Each browser: pages opened one after another, ours and the bare one in
// turn, so that both meet the machine as it is at that moment; three
// rounds of it, and the round of the median ratio is the figure, as one
// busy moment of the machine makes a round's. So for the keys: three
// rounds, the median p99.
const rounds = 3;
async function measure(name, open) {
  const loads = [];
  for (let round = 0; round < rounds; ++round) {
    const ours = [];
    const floor = [];
    for (let i = 0; i < runs; ++i) {
      for (const [url, watch, into] of [[pathToFileURL(bare).href, null, floor], [pathToFileURL(html).href, watchOurs, ours]]) {
        const { page, close, beforeScripts } = await open();
        if (watch) await beforeScripts(page, watch);
        await page.goto(url);
        into.push(await page.evaluate(painted));
        await close();
      }
    }
    loads.push({ ours: median(ours), floor: median(floor) });
  }
  loads.sort((a, b) => a.ours / a.floor - b.ours / b.floor);
  const { page, close, beforeScripts } = await open();
  await beforeScripts(page, watchOurs);
  await page.goto(pathToFileURL(html).href);
  await page.evaluate(painted);
  await page.click("#screen");
  await page.keyboard.press("Enter");
  await page.evaluate(atQuestion);
  const keyRounds = [];
  for (let round = 0; round < rounds; ++round) {
    const times = await page.evaluate(keystrokes, keys);
    keyRounds.push({ p50: median(times), p99: percentile(times, 0.99) });
  }
  await close();
  keyRounds.sort((a, b) => a.p99 - b.p99);
  return { name, ...loads[1], ratios: loads.map((load) => load.ours / load.floor), ...keyRounds[1],
           p99s: keyRounds.map((round) => round.p99) };
}

const chromiumBrowser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const firefoxBrowser = await puppeteer.launch({
  browser: "firefox", executablePath: firefoxPath, headless: true, protocol: "webDriverBiDi",
});
const results = [];
try {
  results.push(await measure("Chromium", async () => {
    const context = await chromiumBrowser.newContext({ viewport: { width: 1100, height: 800 } });
    return { page: await context.newPage(), close: () => context.close(),
             beforeScripts: (page, script) => page.addInitScript(script) };
  }));
  results.push(await measure("Firefox", async () => {
    const page = await firefoxBrowser.newPage();
    await page.setViewport({ width: 1100, height: 800 });
    return { page, close: () => page.close(),
             beforeScripts: (page, script) => page.evaluateOnNewDocument(script) };
  }));
} finally {
  await chromiumBrowser.close();
  await firefoxBrowser.close();
  rmSync(scratch, { recursive: true, force: true });
}

const gzipped = gzipSync(readFileSync(html), { level: 9 }).length;
const wasmBytes = statSync(wasm).size;
const targets = [];
console.log("| measure | ours | bare xterm.js page | ratio |");
console.log("|---|---|---|---|");
for (const { name, ours, floor } of results)
  console.log(`| ${name}: first screen, median of ${runs} | ${ours.toFixed(1)} ms | ${floor.toFixed(1)} ms | ${(ours / floor).toFixed(2)} |`);
console.log("");
for (const { name, ratios } of results)
  console.log(`${name}'s ratio in each round, from the least: ${ratios.map((ratio) => ratio.toFixed(2)).join(", ")}.`);
console.log("");
console.log(`| keystroke to paint, ${keys} keys | p50 | p99 |`);
console.log("|---|---|---|");
for (const { name, p50, p99 } of results) console.log(`| ${name} | ${p50.toFixed(2)} ms | ${p99.toFixed(2)} ms |`);
console.log("");
for (const { name, p99s } of results)
  console.log(`${name}'s p99 in each round, from the least: ${p99s.map((p99) => `${p99.toFixed(2)} ms`).join(", ")}.`);
console.log("");
console.log("| size | bytes | KB |");
console.log("|---|---|---|");
console.log(`| callwright.html gzipped | ${gzipped} | ${(gzipped / 1024).toFixed(1)} |`);
console.log(`| WebAssembly | ${wasmBytes} | ${(wasmBytes / 1024).toFixed(1)} |`);
for (const { name, ours, floor, p99 } of results) {
  targets.push([`${name}'s first screen at most 1.1 times the bare xterm.js page's`, ours <= 1.1 * floor, `${(ours / floor).toFixed(2)} times`]);
  targets.push([`${name}'s keystroke to paint, p99 under 2 ms`, p99 < 2, `${p99.toFixed(2)} ms`]);
}
targets.push(["the page at most 120 KB gzipped", gzipped <= 120 * 1024, `${(gzipped / 1024).toFixed(1)} KB`]);
targets.push(["the WebAssembly at most 100 KB", wasmBytes <= 100 * 1024, `${(wasmBytes / 1024).toFixed(1)} KB`]);
console.log("");
console.log("Targets:");
console.log("");
for (const [what, met, figure] of targets) console.log(`- ${what}: ${met ? "met" : "missed"} (${figure})`);
const missed = targets.some(([, met]) => !met);
console.log(`\ntargets ${missed ? "NOT met" : "met"}`);
process.exit(missed ? 1 : 0);
