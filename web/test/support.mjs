// What the page's tests in every browser share: the core's own screens and
// script for the browser's local date, and the page's screen read as the
// core's.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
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

// Code page 437's glyphs, byte by byte, as the core shows them.
export const cp437 = [..." ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"];

// The page's screen, as video memory holds it: each cell's code point, DOS
// foreground and background, blink; and the cursor, 1-based.
export async function shown(page) {
  const { cells, cursor } = await page.evaluate(() => {
    const now = window.callwright.screen();
    return { cells: [...now.cells], cursor: now.cursor };
  });
  const shownCells = [];
  for (let i = 0; i < 4000; i += 2) {
    const attribute = cells[i + 1];
    shownCells.push([cp437[cells[i]].codePointAt(0), attribute & 15, (attribute >> 4) & 7, attribute >> 7]);
  }
  return { cells: shownCells, cursor: [cursor.x + 1, cursor.y + 1], visible: cursor.visible };
}

// The text of each row of the page's screen.
export async function rowsOf(page) {
  const { cells } = await shown(page);
  return Array.from({ length: 25 }, (_, y) =>
    cells.slice(y * 80, y * 80 + 80).map(([glyph]) => String.fromCodePoint(glyph)).join("").trimEnd());
}

// The rows of a screen of the core's as a reader gets them: the box lines,
// shades and blocks left out, the spaces run together, no empty row.
export const readerRows = (screen) => Array.from({ length: 25 }, (_, y) => screen.cells.slice(y * 80, y * 80 + 80)
  .map(([glyph]) => (glyph >= 0x2500 && glyph <= 0x259f ? " " : String.fromCodePoint(glyph))).join("")
  .replace(/\s+/g, " ").trim()).filter((row) => row);

// Where `rows` are not in `text` one after another: the first row missing
// after those before it, or "".
export function rowsOutOfOrder(rows, text) {
  const flat = text.replace(/\s+/g, " ");
  let from = 0;
  for (const row of rows) {
    const at = flat.indexOf(row, from);
    if (at < 0) return row;
    from = at + row.length;
  }
  return "";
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

// The PC's sixteen colours, by DOS number.
export const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255],
];

// The lines of the box characters 0xB3-0xDA, as code page 437 draws them:
// up, down, left, right, each none (0), single (1) or double (2).
const boxArms = ("1100 1110 1120 2210 0110 0120 2220 2200 0220 2020 2010 1020 0110 1001 1011 0111 " +
  "1101 0011 1111 1102 2201 2002 0202 2022 0222 2202 0022 2222 1022 2011 0122 0211 2001 1002 " +
  "0102 0201 2211 1122 1010 0101").split(" ").map((arms) => [...arms].map(Number));
const armsOf = (byte) => (byte >= 0xb3 && byte <= 0xda ? boxArms[byte - 0xb3] : [0, 0, 0, 0]);

// The page's screen as video memory, for the pixel checks.
export async function videoOf(page) {
  return page.evaluate(() => {
    const now = window.callwright.screen();
    return { cells: [...now.cells], cursor: now.cursor };
  });
}

// How a screenshot of #screen differs from the cells the page holds (its
// screen()): the first fault in words, or what it saw: the blinking cue's
// phase ("on", "off", "none") and whether the cursor showed. Each cell is
// a whole number of device pixels, and every pixel of a cell is its
// foreground or its background exactly; a blank cell is its background
// (but for the cursor's underline, in the cell's lower half); a glyph shows;
// box lines meet their neighbours' lines pixel for pixel and run straight
// through their cells; the shade is one regular pattern over all its cells.
export function screenDiffers(video, { width, height, rgba }) {
  if (width % 80 || height % 25) return `the screen is ${width}x${height} device pixels, not whole cells`;
  const [w, h] = [width / 80, height / 25];
  const same = (at, colour) => rgba[at] === colour[0] && rgba[at + 1] === colour[1] && rgba[at + 2] === colour[2];
  // Each cell's pixels as 1 (foreground) or 0 (background).
  const lit = new Uint8Array(width * height);
  let cueOn = 0, cueOff = 0, cursorSeen = false;
  for (let index = 0; index < 2000; ++index) {
    const [byte, attribute] = [video.cells[index * 2], video.cells[index * 2 + 1]];
    const [column, row] = [index % 80, Math.floor(index / 80)];
    const fore = palette[attribute & 15];
    const back = palette[(attribute >> 4) & 7];
    const blank = byte === 0 || byte === 32 || byte === 255 || (attribute & 15) === ((attribute >> 4) & 7);
    const where = `cell ${column + 1},${row + 1} (${cp437[byte]}, attribute ${attribute})`;
    let count = 0, lowest = h;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const place = (row * h + y) * width + column * w + x;
        if (same(place * 4, fore) && !same(place * 4, back)) {
          lit[place] = 1;
          ++count;
          lowest = Math.min(lowest, y);
        } else if (!same(place * 4, back)) {
          return `${where}: pixel ${x},${y} is ${[...rgba.slice(place * 4, place * 4 + 3)]}, neither ${fore} nor ${back}`;
        }
      }
    }
    const isCursor = video.cursor.visible && column === video.cursor.x && row === video.cursor.y;
    if (blank) {
      if (count > 0 && !(isCursor && lowest >= h / 2)) return `${where}: blank, but ${count} pixels are its foreground`;
      if (isCursor && count > 0) cursorSeen = true;
    } else if (attribute & 0x80) {
      if (count > 0) ++cueOn;
      else ++cueOff;
    } else if (count === 0) {
      return `${where}: no glyph shown`;
    }
  }
  if (cueOn > 0 && cueOff > 0) return `the cue is half on (${cueOn}) and half off (${cueOff})`;
  const at = (x, y) => lit[y * width + x];
  const byteAt = (column, row) => video.cells[(row * 80 + column) * 2];
  // Box lines: straight through their cells, and meeting across each join.
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const [up, down, left, right] = armsOf(byteAt(column, row));
      const where = `cell ${column + 1},${row + 1} (${cp437[byteAt(column, row)]})`;
      const across = (y) => Array.from({ length: w }, (_, x) => at(column * w + x, row * h + y)).join("");
      const along = (x) => Array.from({ length: h }, (_, y) => at(column * w + x, row * h + y)).join("");
      if (up && down && !left && !right) {
        for (let y = 1; y < h; ++y) if (across(y) !== across(0)) return `${where}: the line bends at device row ${y}`;
      }
      if (left && right && !up && !down) {
        for (let x = 1; x < w; ++x) if (along(x) !== along(0)) return `${where}: the line bends at device column ${x}`;
      }
      if (down && row < 24 && armsOf(byteAt(column, row + 1))[0]) {
        const below = Array.from({ length: w }, (_, x) => at(column * w + x, (row + 1) * h)).join("");
        if (across(h - 1) !== below || !below.includes("1")) return `${where}: its line breaks at the join below`;
      }
      if (right && column < 79 && armsOf(byteAt(column + 1, row))[2]) {
        const next = Array.from({ length: h }, (_, y) => at((column + 1) * w, row * h + y)).join("");
        if (along(w - 1) !== next || !next.includes("1")) return `${where}: its line breaks at the join to the right`;
      }
    }
  }
  // The light shade: one pattern, repeating across and down, over all its
  // cells (those beside another of the same colours).
  const shade = [];
  for (let index = 0; index < 2000; ++index) if (video.cells[index * 2] === 0xb0) shade.push(index);
  if (shade.length > 0) {
    const inShade = new Set(shade);
    const shadeAt = (x, y) => inShade.has(Math.floor(y / h) * 80 + Math.floor(x / w)) &&
      video.cells[(Math.floor(y / h) * 80 + Math.floor(x / w)) * 2 + 1] === video.cells[shade[0] * 2 + 1];
    const repeats = (dx, dy) => {
      for (const index of shade) {
        const [x0, y0] = [(index % 80) * w, Math.floor(index / 80) * h];
        for (let y = y0; y < y0 + h; ++y)
          for (let x = x0; x < x0 + w; ++x)
            if (shadeAt(x, y) && x + dx < width && y + dy < height && shadeAt(x + dx, y + dy) && at(x, y) !== at(x + dx, y + dy))
              return false;
      }
      return true;
    };
    let period = 0;
    for (let p = 1; p <= 16 && !period; ++p) if (repeats(p, 0)) period = p;
    let periodDown = 0;
    for (let p = 1; p <= 16 && !periodDown; ++p) if (repeats(0, p)) periodDown = p;
    if (!period || !periodDown) return "the shade is not one regular pattern across its cells";
  }
  return { cue: cueOn > 0 ? "on" : cueOff > 0 ? "off" : "none", cursor: cursorSeen };
}

// The screen's pixels: a shot of the window, cut where the screen's canvas
// is, at its own size in device pixels; the browser must draw the canvas
// at that size too, with no scaling.
export async function shotOf(page) {
  const place = await page.evaluate(() => {
    const canvas = document.getElementById("pixels");
    const box = canvas.getBoundingClientRect();
    return { left: box.left * devicePixelRatio, top: box.top * devicePixelRatio, width: canvas.width,
             height: canvas.height, drawnWidth: box.width * devicePixelRatio, drawnHeight: box.height * devicePixelRatio };
  });
  assert.ok(Math.abs(place.drawnWidth - place.width) < 0.05 && Math.abs(place.drawnHeight - place.height) < 0.05,
            `the canvas of ${place.width}x${place.height} is drawn ${place.drawnWidth}x${place.drawnHeight}`);
  const whole = pixelsOf(Buffer.from(await page.screenshot()));
  const [left, top] = [Math.round(place.left), Math.round(place.top)];
  assert.ok(Math.abs(place.left - left) < 0.02 && Math.abs(place.top - top) < 0.02,
            `the screen's corner is at ${place.left},${place.top}, between device pixels`);
  const rgba = new Uint8Array(place.width * place.height * 4);
  for (let y = 0; y < place.height; ++y)
    rgba.set(whole.rgba.subarray(((top + y) * whole.width + left) * 4, ((top + y) * whole.width + left + place.width) * 4), y * place.width * 4);
  return { width: place.width, height: place.height, rgba };
}


// A printed PDF as one landscape page's pixels, rendered by poppler's
// pdftoppm at 96 dots to the inch.
export function printedPage(pdfBytes) {
  const scratch = mkdtempSync(join(tmpdir(), "callwright-print-"));
  try {
    const pdf = join(scratch, "screen.pdf");
    writeFileSync(pdf, pdfBytes);
    const info = execFileSync("pdfinfo", [pdf]).toString();
    assert.match(info, /Pages:\s+1\n/, "one page");
    const [, across, down] = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info).map(Number);
    assert.ok(across > down, `the page is ${across} x ${down} points, not landscape`);
    execFileSync("pdftoppm", ["-r", "96", "-png", "-singlefile", pdf, join(scratch, "page")]);
    return pixelsOf(readFileSync(join(scratch, "page.png")));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}
