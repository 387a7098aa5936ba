// callwright.html as a screen shows it, read as pixels from Chromium's
// screenshots at several device scales (a Windows laptop's 125, 150 and
// 175 %, a plain screen's 100 %): every cell's background is the PC's
// colour to the cell's edge, with no line between cells; a cell with a
// glyph shows one; a blank cell shows nothing else; and the blinking cue
// is seen on and off, its background kept in the off phase.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import {
  brokenVerticalLine, expected, findProgram, html, keepTheTerminal, pixelsOf, typedLines,
  waitForScreen,
} from "./support.mjs";

// The PC's sixteen colours, by DOS number.
const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255],
];

let browser;
before(async () => {
  const chromiumPath = findProgram("CHROMIUM", ["chromium"]);
  if (!chromiumPath) throw new Error("no chromium on PATH (set CHROMIUM to its path)");
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--disable-gpu"] });
});
after(async () => {
  await browser?.close();
});

// Where the 80x25 cells are in a screenshot of the terminal, in device
// pixels: a row is a whole number of them (xterm.js rounds its height to
// one); a column is the font's advance.
async function cellGrid(page, scale) {
  const [width, height] = await page.evaluate(() => [
    document.querySelector("#screen .xterm-screen").getBoundingClientRect().width / 80,
    document.querySelector("#screen .xterm-rows > div").getBoundingClientRect().height,
  ]);
  return { cell: { width: width * scale, height: height * scale } };
}

// How one screenshot differs from the screen the core drew: the first cell
// whose pixels are wrong, in words; otherwise the blinking cue's phase
// seen ("on", "off", or "none" for a screen without one). A cell's own
// pixels are read a pixel in from its edges, which a browser may round
// either way; the edges between blank neighbours of one background are
// read whole, where a line between them would show.
function cellsDiffer(screen, shot, grid) {
  const { width, rgba } = shot;
  const pixel = (x, y) => {
    const at = (y * width + x) * 4;
    return [rgba[at], rgba[at + 1], rgba[at + 2]];
  };
  // Text drawn in its own background's colour can come out a level off;
  // a line between cells is a good deal darker.
  const same = (a, b) => [0, 1, 2].every((c) => Math.abs(a[c] - b[c]) <= 4);
  const cellAt = (column, row) => screen.cells[row * 80 + column];
  const isBlank = ([glyph, foreground, background, blink]) =>
    glyph === 32 || glyph === 0 || glyph === 0xa0 || foreground === background;
  const cursor = (column, row) => column + 1 === screen.cursor[0] && row + 1 === screen.cursor[1];
  let cueOn = 0;
  let cueOff = 0;
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const cell = cellAt(column, row);
      const [glyph, , background, blink] = cell;
      const left = column * grid.cell.width;
      const top = row * grid.cell.height;
      const x0 = Math.ceil(left) + 1;
      const x1 = Math.floor(left + grid.cell.width) - 1;
      const y0 = Math.ceil(top) + 1;
      const y1 = Math.floor(top + grid.cell.height) - 1;
      const back = palette[background];
      let other = 0;
      for (let y = y0; y < y1; ++y)
        for (let x = x0; x < x1; ++x) if (!same(pixel(x, y), back)) ++other;
      const where = `cell ${column + 1},${row + 1} (${String.fromCodePoint(glyph)})`;
      if (blink && !isBlank(cell)) {
        if (other > 0) ++cueOn;
        else ++cueOff;
      } else if (isBlank(cell) && !cursor(column, row)) {
        if (other > 0) return `${where}: blank, but ${other} pixels are not its background ${back}`;
      } else if (!isBlank(cell) && other === 0) {
        return `${where}: no glyph shown`;
      }
      // The edge to the right and the edge below, between blank cells of
      // one background (the cursor's row is left out).
      const besides = [[column + 1, row, "right"], [column, row + 1, "below"]];
      for (const [nextColumn, nextRow, side] of besides) {
        if (nextColumn > 79 || nextRow > 24) continue;
        const next = cellAt(nextColumn, nextRow);
        if (!isBlank(cell) || !isBlank(next) || next[2] !== background) continue;
        if (cursor(column, row) || cursor(nextColumn, nextRow) || blink || next[3]) continue;
        const edge = side === "right" ? left + grid.cell.width : top + grid.cell.height;
        for (let across = Math.floor(edge) - 1; across <= Math.ceil(edge); ++across) {
          for (let along = side === "right" ? y0 : x0; along < (side === "right" ? y1 : x1); ++along) {
            const seen = side === "right" ? pixel(across, along) : pixel(along, across);
            if (!same(seen, back)) return `${where}: a line ${side} of it: ${seen}, not ${back}`;
          }
        }
      }
    }
  }
  if (cueOn > 0 && cueOff > 0) return `the cue is half on (${cueOn}) and half off (${cueOff})`;
  return { cue: cueOn > 0 ? "on" : cueOff > 0 ? "off" : "none" };
}

// The table: the scales, and the screens held against their pixels.
const scales = [1, 1.25, 1.5, 1.75];

for (const scale of scales) {
  test(`the screens' pixels at ${scale * 100} %`, async () => {
    const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, deviceScaleFactor: scale });
    try {
      await context.addInitScript(keepTheTerminal);
      const page = await context.newPage();
      await page.goto(pathToFileURL(html).href);
      await page.waitForFunction(() => window.callwrightTestTerminal !== undefined);
      await page.click("#screen");
      assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
      const grid = await cellGrid(page, scale);
      assert.ok(Math.abs(grid.cell.height - Math.round(grid.cell.height)) < 0.02,
                `a row is ${grid.cell.height} device pixels, not a whole number`);
      // The welcome screen, its cue seen in both phases.
      const phases = new Set();
      for (let shots = 0; shots < 30 && phases.size < 2; ++shots) {
        const shot = pixelsOf(await page.locator("#screen .xterm-screen").screenshot());
        const found = cellsDiffer(expected.waits[0], shot, grid);
        assert.equal(typeof found, "object", `welcome: ${found}`);
        phases.add(found.cue);
        await page.waitForTimeout(90);
      }
      assert.deepEqual([...phases].sort(), ["off", "on"], "the cue blinks");
      // A question, with the password's asterisks, and the completion.
      await page.keyboard.press("Enter");
      for (let number = 1; number <= 3; ++number) {
        assert.equal(await waitForScreen(page, expected.waits[number]), "");
        await page.keyboard.type(typedLines[number - 1]);
        await page.keyboard.press("Enter");
      }
      assert.equal(await waitForScreen(page, expected.waits[4]), "", "question 4");
      const shot = pixelsOf(await page.locator("#screen .xterm-screen").screenshot());
      const found = cellsDiffer(expected.waits[4], shot, grid);
      assert.equal(typeof found, "object", `question 4: ${found}`);
    } finally {
      await context.close();
    }
  });
}

// The box's vertical lines, and the backdrop's shade, run through the rows
// without a break at every scale, 200 % too: a row whose height is not a
// whole number of device pixels, or a glyph shorter than its row, leaves a
// gap at each join.
for (const scale of [...scales, 2]) {
  test(`the box's vertical lines are unbroken at ${scale * 100} %`, async () => {
    const context = await browser.newContext({
      viewport: { width: Math.round(1366 / scale), height: Math.round(700 / scale) }, deviceScaleFactor: scale,
    });
    await context.addInitScript(keepTheTerminal);
    const page = await context.newPage();
    try {
      await page.goto(pathToFileURL(html).href);
      await page.waitForFunction(() => window.callwrightTestTerminal !== undefined);
      assert.equal(await waitForScreen(page, expected.waits[0]), "");
      await page.keyboard.press("Enter");
      assert.equal(await waitForScreen(page, expected.waits[1]), "");
      const rows = await page.evaluate(() => {
        const buffer = window.callwrightTestTerminal.buffer.active;
        return Array.from({ length: 25 }, (_, y) => buffer.getLine(buffer.viewportY + y).translateToString(true));
      });
      const pixels = pixelsOf(await page.locator("#screen .xterm-screen").screenshot());
      const { column, broken } = brokenVerticalLine(rows, pixels);
      assert.ok(column >= 0, "the screen has a vertical line");
      assert.deepEqual(broken, [], `device rows with no line in column ${column + 1}`);
      // And the shaded backdrop (rows 4 to 7, columns 1 to 10) has no dark
      // stripe where its rows meet: the shade is a pattern of dots with
      // empty device rows of its own, so a run of dark device rows across a
      // join of two rows may be no longer than the pattern's inside a row.
      const { width, height, rgba } = pixels;
      const cell = { width: width / 80, height: height / 25 };
      const top = Math.ceil(3 * cell.height);
      const lit = [];
      for (let y = top; y < Math.floor(7 * cell.height); ++y) {
        let any = false;
        for (let x = 0; x < Math.floor(10 * cell.width) && !any; ++x) {
          const at = (y * width + x) * 4;
          any = rgba[at] + rgba[at + 1] + rgba[at + 2] > 100;
        }
        lit.push(any);
      }
      const joins = [4, 5, 6].map((row) => Math.round(row * cell.height) - top);
      let inside = 0;
      let across = 0;
      for (let start = 0; start < lit.length;) {
        if (lit[start]) { ++start; continue; }
        let end = start;
        while (end < lit.length && !lit[end]) ++end;
        const crosses = joins.some((join) => start <= join && join <= end);
        if (crosses) across = Math.max(across, end - start);
        else inside = Math.max(inside, end - start);
        start = end;
      }
      assert.ok(across <= inside, `a dark stripe of ${across} device rows where rows meet (the shade's own: ${inside})`);
    } finally {
      await context.close();
    }
  });
}

test("with less motion asked for, the cue stays on", async () => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, reducedMotion: "reduce" });
  try {
    await context.addInitScript(keepTheTerminal);
    const page = await context.newPage();
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => window.callwrightTestTerminal !== undefined);
    assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
    const grid = await cellGrid(page, 1);
    for (let shots = 0; shots < 8; ++shots) {
      const shot = pixelsOf(await page.locator("#screen .xterm-screen").screenshot());
      const found = cellsDiffer(expected.waits[0], shot, grid);
      assert.equal(typeof found, "object", `welcome: ${found}`);
      assert.equal(found.cue, "on", "the cue went off");
      await page.waitForTimeout(90);
    }
  } finally {
    await context.close();
  }
});
