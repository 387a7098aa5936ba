// callwright.html as a screen shows it, read as pixels from Chromium's
// screenshots and held against the cells the page itself holds (its
// screen()), at device scales 100 to 200 % and browser zoom 90 to 150 %
// (which Chromium gives the page as its device pixel ratio), with forced
// colours, at a phone's size, and printed to PDF and rendered: every cell
// a whole number of device pixels and each of its pixels its foreground
// or its background, box lines unbroken across every join, the shade
// regular, the cursor's underline inside its cell, the cue on and off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import {
  expected, findProgram, html, palette, printedPage, screenDiffers, shotOf, typedLines, videoOf, waitForScreen,
} from "./support.mjs";

let browser;
before(async () => {
  const chromiumPath = findProgram("CHROMIUM", ["chromium"]);
  if (!chromiumPath) throw new Error("no chromium on PATH (set CHROMIUM to its path)");
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--disable-gpu"] });
});
after(async () => {
  await browser?.close();
});

// Shots of the screen until `wanted` has been seen of what screenDiffers
// finds (every shot must pass it).
async function shotsUntil(page, label, wanted) {
  const seen = [];
  for (let shots = 0; shots < 30; ++shots) {
    const video = await videoOf(page);
    const found = screenDiffers(video, await shotOf(page));
    assert.equal(typeof found, "object", `${label}: ${found}`);
    seen.push(found);
    if (wanted(seen)) return seen;
    // A wait that varies, so that a shot that takes as long as a blink
    // does not see one phase only.
    await page.waitForTimeout(70 + ((shots * 97) % 300));
  }
  assert.fail(`${label}: never seen in 30 shots: ${JSON.stringify(seen.slice(0, 4))}`);
}

// The table: the windows, each a ratio of device pixels to CSS pixels.
const windows = [
  ...[1, 1.25, 1.5, 1.75, 2].map((scale) => ({ name: `device scale ${scale * 100} %`, scale, width: 1100, height: 800 })),
  ...[0.9, 1.1, 1.25, 1.5].map((zoom) => ({
    name: `browser zoom ${Math.round(zoom * 100)} %`, scale: zoom, width: Math.round(1366 / zoom), height: Math.round(700 / zoom),
  })),
  // The same ratios as the browser itself takes them from the screen (not
  // emulated): it lays out in device pixels then.
  ...[1.25, 1.5, 1.75, 1.1].map((scale) => ({ name: `the browser's own scale ${Math.round(scale * 100)} %`, scale, own: true, width: 1100, height: 800 })),
  { name: "forced colours", scale: 1, width: 1100, height: 800, forcedColors: "active" },
  { name: "a phone, 390x844", scale: 3, width: 390, height: 844, isMobile: true, hasTouch: true },
];

for (const window of windows) {
  test(`the screens' pixels: ${window.name}`, async () => {
    const own = window.own ? await chromium.launch({
      executablePath: findProgram("CHROMIUM", ["chromium"]),
      args: ["--disable-gpu", `--force-device-scale-factor=${window.scale}`, `--window-size=${window.width},${window.height}`],
    }) : null;
    const context = own ? await own.newContext({ viewport: null }) : await browser.newContext({
      viewport: { width: window.width, height: window.height }, deviceScaleFactor: window.scale,
      isMobile: window.isMobile ?? false, hasTouch: window.hasTouch ?? false, forcedColors: window.forcedColors ?? "none",
    });
    try {
      const page = await context.newPage();
      await page.goto(pathToFileURL(html).href);
      // The whole screen in view from the first layout on.
      const first = await page.evaluate(() => {
        const box = document.getElementById("screen").getBoundingClientRect();
        return { left: box.left, right: box.right, top: box.top, bottom: box.bottom, inner: innerWidth,
                 innerHeight, scrolls: document.documentElement.scrollWidth > innerWidth };
      });
      assert.ok(first.left >= 0 && first.right <= first.inner && first.bottom <= first.innerHeight && !first.scrolls &&
                (window.own || first.inner === window.width),
                `the first layout puts the screen at ${JSON.stringify(first)}`);
      await page.click("#screen");
      assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
      const canvas = await page.evaluate(() => [document.getElementById("pixels").width, devicePixelRatio]);
      assert.ok(Math.abs(canvas[1] - window.scale) < 1e-6, `the device pixel ratio is ${canvas[1]}`);
      // The welcome screen, its cue in both phases.
      await shotsUntil(page, "welcome", (seen) => seen.some((s) => s.cue === "on") && seen.some((s) => s.cue === "off"));
      // Question 1, its cursor on and off.
      await page.keyboard.press("Enter");
      assert.equal(await waitForScreen(page, expected.waits[1]), "", "question 1");
      await shotsUntil(page, "question 1", (seen) => seen.some((s) => s.cursor) && seen.some((s) => !s.cursor));
      for (let number = 1; number <= 12; ++number) {
        await page.keyboard.type(typedLines[number - 1]);
        await page.keyboard.press("Enter");
      }
      await page.keyboard.press("Enter");
      assert.equal(await waitForScreen(page, expected.waits[14]), "", "completion");
      await shotsUntil(page, "completion", (seen) => seen.length >= 2);
    } finally {
      await context.close();
      await own?.close();
    }
  });
}

test("with less motion asked for, the cue and the cursor stay on", async () => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, reducedMotion: "reduce" });
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(html).href);
    assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
    const seen = await shotsUntil(page, "welcome", (shots) => shots.length >= 8);
    assert.ok(seen.every((s) => s.cue === "on"), "the cue went off");
    await page.click("#screen");
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[1]), "", "question 1");
    const asked = await shotsUntil(page, "question 1", (shots) => shots.length >= 8);
    assert.ok(asked.every((s) => s.cursor), "the cursor went off");
  } finally {
    await context.close();
  }
});

// Printed to PDF, as Ctrl-P prints it: one landscape page holding the
// whole screen in its colours, its 80 columns to the last.
test("printed, the whole screen is on one landscape page in its colours", async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(html).href);
    assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
    const video = await videoOf(page);
    const { width, height, rgba } = printedPage(await page.pdf({ preferCSSPageSize: true, printBackground: false }));
    // The screen: the box of what is not the paper's white.
    let [left, top, right, bottom] = [width, height, -1, -1];
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const at = (y * width + x) * 4;
        if (rgba[at] + rgba[at + 1] + rgba[at + 2] < 720) {
          [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x), Math.max(bottom, y)];
        }
      }
    }
    assert.ok(right > left && left > 0 && top > 0 && right < width - 1 && bottom < height - 1,
              `the screen is cut by the page's edge: ${[left, top, right, bottom]} on ${width}x${height}`);
    const [cellW, cellH] = [(right - left + 1) / 80, (bottom - top + 1) / 25];
    assert.ok(Math.abs(cellW / cellH - 9 / 16) < 0.02, `the printed cells are ${cellW} by ${cellH}`);
    // Each blank cell's middle in its background's colour.
    let wrong = 0, blanks = 0;
    for (let index = 0; index < 2000; ++index) {
      const [byte, attribute] = [video.cells[index * 2], video.cells[index * 2 + 1]];
      if (byte !== 32) continue;
      ++blanks;
      const x = Math.floor(left + ((index % 80) + 0.5) * cellW);
      const y = Math.floor(top + (Math.floor(index / 80) + 0.5) * cellH);
      const at = (y * width + x) * 4;
      const back = palette[(attribute >> 4) & 7];
      if ([0, 1, 2].some((c) => Math.abs(rgba[at + c] - back[c]) > 12)) ++wrong;
    }
    assert.ok(blanks > 400 && wrong === 0, `${wrong} of ${blanks} blank cells printed in another colour`);
  } finally {
    await context.close();
  }
});
