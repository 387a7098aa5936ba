// What the tests of browsers in windows of their own share: an X display
// of their own (Xvfb), xdotool to type and find windows as a person does,
// and the page's 80x25 cells found in a shot of the whole display.
import { execFileSync, spawn } from "node:child_process";
import { findProgram, pixelsOf } from "./support.mjs";

export const xvfb = findProgram("XVFB", ["Xvfb"]);
export const xdotool = findProgram("XDOTOOL", ["xdotool"]);
export const grab = findProgram("IMPORT", ["import"]);
export const desktopMissing = !xvfb ? "no Xvfb on PATH" : !xdotool ? "no xdotool on PATH"
  : !grab ? "no ImageMagick's import on PATH" : false;

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A row's skip: what is missing, where that may be skipped; where CI asks
// for everything (CALLWRIGHT_REQUIRE_ALL), the row runs and fails instead.
export const skipFor = (missing) => (missing && !process.env.CALLWRIGHT_REQUIRE_ALL ? missing : false);

// Firefox and xdotool in a UTF-8 locale whatever the tests were started
// with: in the POSIX locale (no LANG, as after su - or in cron) Firefox
// names its window only "Mozilla Firefox" in WM_NAME, the one name
// xdotool's search reads, and xdotool cannot type a character beyond ASCII.
export function inUtf8(env) {
  const locale = env.LC_ALL || env.LC_CTYPE || env.LANG || "";
  return /utf-?8/i.test(locale) ? env : { ...env, LC_ALL: "C.UTF-8" };
}

// An X display of its own: Xvfb tells the number it took.
export async function startDisplay() {
  // With -displayfd the server takes the first number free on the whole
  // machine (its abstract socket is the machine's, whatever root it runs
  // in), so two at once never share one.
  const server = spawn(xvfb, ["-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"],
                       { stdio: ["ignore", "pipe", "ignore"] });
  const number = await new Promise((resolve, reject) => {
    server.stdout.once("data", (data) => resolve(String(data).trim()));
    server.once("exit", () => reject(new Error("Xvfb did not start")));
  });
  return { server, display: `:${number}` };
}

export function tool(display, ...args) {
  return execFileSync(xdotool, args, { env: inUtf8({ ...process.env, DISPLAY: display }) }).toString().trim();
}

// The whole display's pixels, as the X server holds them.
export const displayPixels = (display) => pixelsOf(execFileSync(grab, ["-display", display, "-window", "root", "png24:-"]));

// The page's 80x25 cells in a shot of the whole display: from the first
// device row with a long run of the top frame's Cyan (its first row) to the
// last that is the status bar's LightGray (row 24), or null.
export function screenIn({ width, height, rgba }) {
  const is = (x, y, [r, g, b]) => rgba[(y * width + x) * 4] === r && rgba[(y * width + x) * 4 + 1] === g &&
    rgba[(y * width + x) * 4 + 2] === b;
  let top = -1, left = -1, right = -1;
  for (let y = 0; y < height && top < 0; ++y) {
    for (let x = 0, start = -1; x <= width; ++x) {
      const on = x < width && is(x, y, [0, 170, 170]);
      if (on && start < 0) start = x;
      if (!on && start >= 0) {
        if (x - start >= 400) [top, left, right] = [y, start, x - 1];
        start = -1;
      }
    }
  }
  if (top < 0) return null;
  let bottom = -1;
  for (let y = height - 1; y > top && bottom < 0; --y) {
    let gray = 0;
    for (let x = left; x <= right; ++x) if (is(x, y, [170, 170, 170])) ++gray;
    if (gray >= 0.8 * (right - left + 1)) bottom = y;
  }
  const [w, h] = [(right - left + 1) / 80, (bottom - top + 1) / 24];
  if (!Number.isInteger(w) || !Number.isInteger(h)) return { error: `cells of ${w} by ${h} device pixels` };
  const cut = new Uint8Array(80 * w * 25 * h * 4);
  for (let y = 0; y < 25 * h; ++y)
    cut.set(rgba.subarray(((top + y) * width + left) * 4, ((top + y) * width + left + 80 * w) * 4), y * 80 * w * 4);
  return { width: 80 * w, height: 25 * h, rgba: cut };
}

// A window whose title holds `name`, within `seconds`; its id or "".
export async function windowNamed(display, name, seconds) {
  for (let tries = 0; tries < seconds * 4; ++tries) {
    try {
      const found = tool(display, "search", "--onlyvisible", "--name", name);
      if (found) return found.split("\n")[0];
    } catch {}
    await pause(250);
  }
  return "";
}
