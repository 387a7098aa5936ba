// What the page's tests in every browser share: the core's own screens and
// script for the browser's local date, and xterm.js's cells read as the
// core's.
import { execFileSync } from "node:child_process";
import { accessSync, constants } from "node:fs";
import * as zlib from "node:zlib";
import { delimiter, join } from "node:path";

export const html = process.env.CALLWRIGHT_HTML;
const expectedProgram = process.env.CALLWRIGHT_WEB_EXPECTED;
if (!html || !expectedProgram) throw new Error("CALLWRIGHT_HTML and CALLWRIGHT_WEB_EXPECTED must be set");

// A browser's program: the setting, or the first of the names on PATH.
export function findProgram(setting, names) {
  if (process.env[setting]) return process.env[setting];
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

export { keepTheTerminal } from "./keep_terminal.mjs";

// The exit code the page shows for the run that ended, once one has.
export async function exitCode(page) {
  await page.waitForFunction(() => document.querySelector("main").dataset.exitCode !== undefined);
  return Number(await page.evaluate(() => document.querySelector("main").dataset.exitCode));
}

// The core's screens for the browser's own local date.
const now = new Date();
export const expected = JSON.parse(execFileSync(expectedProgram, [
  String(now.getFullYear()), String(now.getMonth() + 1), String(now.getDate()), String(now.getDay()),
]).toString());
export const typedLines = expected.typed.map((bytes) => Buffer.from(bytes).toString("latin1"));

// xterm.js's cells as the core's: code point, DOS foreground and
// background, blink; and the cursor, 1-based.
export async function shown(page) {
  return page.evaluate(() => {
    const dos = (ansi) => [0, 4, 2, 6, 1, 5, 3, 7][ansi & 7] + (ansi & 8);
    const buffer = window.callwrightTestTerminal.buffer.active;
    const cells = [];
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; x < 80; ++x) {
        const cell = line.getCell(x);
        const chars = cell.getChars();
        cells.push([
          chars ? chars.codePointAt(0) : 32,
          cell.isFgDefault() ? 7 : cell.isFgPalette() ? dos(cell.getFgColor()) : -1,
          cell.isBgDefault() ? 0 : cell.isBgPalette() ? dos(cell.getBgColor()) : -1,
          cell.isBlink() ? 1 : 0,
        ]);
      }
    }
    return { cells, cursor: [Math.min(buffer.cursorX, 79) + 1, buffer.cursorY + 1] };
  });
}

// The first cell (or the cursor) where the page does not show the screen.
export function difference(screen, page) {
  for (let i = 0; i < screen.cells.length; ++i) {
    const [want, got] = [screen.cells[i], page.cells[i]];
    if (want.some((value, k) => value !== got[k]))
      return `cell ${(i % 80) + 1},${Math.floor(i / 80) + 1} shows ${JSON.stringify(got)}, wanted ${JSON.stringify(want)}`;
  }
  if (screen.cursor[0] !== page.cursor[0] || screen.cursor[1] !== page.cursor[1])
    return `cursor at ${page.cursor}, wanted ${screen.cursor}`;
  return "";
}

// Polls until the page shows the screen; the last difference otherwise.
export async function waitForScreen(page, screen) {
  let last = "";
  for (let tries = 0; tries < 100; ++tries) {
    last = difference(screen, await shown(page));
    if (!last) return "";
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return last;
}

// From the welcome screen to the end of the interview, typing the Maple
// Hill account; each wait's screen must be the core's. Both drivers'
// pages (playwright-core's and puppeteer-core's) type the same way.
export async function typeTheAccount(page, assert) {
  assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
  await page.keyboard.press("Enter");
  for (let number = 1; number <= 12; ++number) {
    assert.equal(await waitForScreen(page, expected.waits[number]), "", `question ${number}`);
    await page.keyboard.type(typedLines[number - 1]);
    await page.keyboard.press("Enter");
  }
  assert.equal(await waitForScreen(page, expected.waits[13]), "", "end of interview");
}

// A PNG screenshot as its pixels: width, height and RGBA bytes. Only what
// browsers write: 8 bits a channel, RGB or RGBA, not interlaced.
export function pixelsOf(png) {
  const { inflateSync } = zlib;
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6))
        throw new Error("a PNG of a kind the tests do not read");
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgba = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = new Uint8Array(stride);
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? out[x - channels] : 0;
      const up = previous[x];
      const corner = x >= channels ? previous[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      out[x] = (line[x] + add) & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 3; ++c) rgba[(y * width + x) * 4 + c] = out[x * channels + c];
      rgba[(y * width + x) * 4 + 3] = channels === 4 ? out[x * channels + 3] : 255;
    }
    previous = out;
  }
  return { width, height, rgba };
}

// The device rows of the screen's first vertical box line (a column with
// one on four rows or more running) where no pixel of the line shows:
// rows are the screen's text, `pixels` its screenshot as pixelsOf reads it.
export function brokenVerticalLine(rows, { width, height, rgba }) {
  let column = -1, first = -1, last = -1;
  for (let c = 0; c < 80 && column < 0; ++c) {
    let start = -1;
    for (let r = 0; r <= 25; ++r) {
      const line = r < 25 && "\u2502\u2551".includes(rows[r][c]);
      if (line && start < 0) start = r;
      if (!line && start >= 0) {
        if (r - start >= 4) [column, first, last] = [c, start, r - 1];
        start = -1;
      }
    }
  }
  const broken = [];
  if (column < 0) return { column, broken };
  const cell = { width: width / 80, height: height / 25 };
  const from = Math.floor(column * cell.width);
  const to = Math.ceil((column + 1) * cell.width);
  for (let y = Math.ceil(first * cell.height); y < Math.floor((last + 1) * cell.height); ++y) {
    const at = (x) => (y * width + x) * 4;
    const background = at(from);
    let lit = false;
    for (let x = from; x < to && !lit; ++x)
      lit = Math.abs(rgba[at(x)] - rgba[background]) + Math.abs(rgba[at(x) + 1] - rgba[background + 1]) +
        Math.abs(rgba[at(x) + 2] - rgba[background + 2]) > 150;
    if (!lit) broken.push(y);
  }
  return { column, broken };
}
