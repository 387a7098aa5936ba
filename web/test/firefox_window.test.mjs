// callwright.html in Firefox ESR as a user meets it: a window of its own on
// an X display (Xvfb), a fresh profile with the browser's own download
// settings, no WebDriver, and the keys typed by xdotool as a person types
// them, a lone Alt among them. The run must end at the last Enter however
// the browser shows the download, and the file in the Downloads folder must
// be the core's script. FIREFOX names the browser; without it, Xvfb or
// xdotool the test is skipped, and says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { cp437, expected, findProgram, html, pixelsOf, screenDiffers, typedLines } from "./support.mjs";

const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);
const xvfb = findProgram("XVFB", ["Xvfb"]);
const xdotool = findProgram("XDOTOOL", ["xdotool"]);
const grab = findProgram("IMPORT", ["import"]);
const missing = !firefox ? "no Firefox on PATH" : !xvfb ? "no Xvfb on PATH" : !xdotool ? "no xdotool on PATH"
  : !grab ? "no ImageMagick's import on PATH" : false;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Firefox and xdotool in a UTF-8 locale whatever the tests were started
// with: in the POSIX locale (no LANG, as after su - or in cron) Firefox
// names its window only "Mozilla Firefox" in WM_NAME, the one name
// xdotool's search reads, and xdotool cannot type a character beyond ASCII.
function inUtf8(env) {
  const locale = env.LC_ALL || env.LC_CTYPE || env.LANG || "";
  return /utf-?8/i.test(locale) ? env : { ...env, LC_ALL: "C.UTF-8" };
}

// An X display of its own: Xvfb tells the number it took.
async function startDisplay() {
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

function tool(display, ...args) {
  return execFileSync(xdotool, args, { env: inUtf8({ ...process.env, DISPLAY: display }) }).toString().trim();
}

// The page's 80x25 cells in a shot of the whole display: from the first
// device row with a long run of the top frame's Cyan (its first row) to the
// last that is the status bar's LightGray (row 24), or null.
function screenIn({ width, height, rgba }) {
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
async function windowNamed(display, name, seconds) {
  for (let tries = 0; tries < seconds * 4; ++tries) {
    try {
      const found = tool(display, "search", "--onlyvisible", "--name", name);
      if (found) return found.split("\n")[0];
    } catch {}
    await pause(250);
  }
  return "";
}

test("Firefox in a window of its own: the run ends at its last Enter, the script in Downloads",
     { skip: missing }, async () => {
  const home = mkdtempSync(join(tmpdir(), "callwright-firefox-home-"));
  const { server, display } = await startDisplay();
  let browser;
  try {
    // A fresh profile, told only not to greet a first run; its downloads
    // are as Firefox ships them.
    const profile = join(home, "profile");
    mkdirSync(profile);
    writeFileSync(join(profile, "user.js"), [
      'user_pref("browser.shell.checkDefaultBrowser", false);',
      'user_pref("browser.startup.homepage_override.mstone", "ignore");',
      'user_pref("browser.aboutwelcome.enabled", false);',
      'user_pref("datareporting.policy.dataSubmissionPolicyBypassNotification", true);',
      'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
      'user_pref("app.update.disabledForTesting", true);',
      "",
    ].join("\n"));
    const env = inUtf8({ ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: join(home, ".config"),
                         XDG_CACHE_HOME: join(home, ".cache") });
    // A window, whatever the tests around were started with.
    delete env.MOZ_HEADLESS;
    delete env.XDG_DOWNLOAD_DIR;
    browser = spawn(firefox, ["--no-remote", "--profile", profile, "--new-instance", pathToFileURL(html).href],
                    { env, stdio: "ignore" });
    const window = await windowNamed(display, "Callwright", 60);
    assert.ok(window, "Firefox showed no Callwright window");
    tool(display, "windowsize", window, "1366", "768");
    tool(display, "windowfocus", "--sync", window);
    await pause(2000);
    // A click on the screen, as a user starts; then the keys.
    tool(display, "mousemove", "--window", window, "683", "300", "click", "1");
    await pause(300);
    // The welcome screen as the window shows it: every cell in its colours,
    // pixel for pixel, against the core's own screen.
    const welcome = expected.waits[0];
    const video = { cells: welcome.cells.flatMap(([glyph, fore, back, blink]) =>
      [cp437.indexOf(String.fromCodePoint(glyph)), fore | (back << 4) | (blink << 7)]),
    cursor: { x: welcome.cursor[0] - 1, y: welcome.cursor[1] - 1, visible: true } };
    let cells = null;
    for (let tries = 0; tries < 20 && !cells; ++tries) {
      cells = screenIn(pixelsOf(execFileSync(grab, ["-display", display, "-window", "root", "png24:-"])));
      if (!cells) await pause(250);
    }
    assert.ok(cells, "the screen is not in the window");
    assert.equal(cells.error, undefined, `the window's screen: ${cells.error}`);
    const found = screenDiffers(video, cells);
    assert.equal(typeof found, "object", `the welcome screen in the window: ${found}`);
    const type = (text) => tool(display, "type", "--delay", "40", text);
    const key = (name) => tool(display, "key", "--delay", "40", name);
    // A lone Alt (Firefox's menu bar, were it let through), then Enter.
    key("Alt_L");
    await pause(300);
    key("Return");
    for (const line of typedLines) {
      await pause(300);
      type(line);
      key("Return");
    }
    // The end of the interview, then the completion screen's Enter, which
    // saves the script and ends the run.
    await pause(500);
    key("Return");
    await pause(1000);
    key("Return");
    assert.ok(await windowNamed(display, "the run has ended", 30), "the run did not end");
    const saved = join(home, "Downloads", "WILDCAT.SCR");
    // Firefox makes the name at once, and fills it through a .part file.
    const done = () => existsSync(saved) && !existsSync(`${saved}.part`) && readFileSync(saved).length > 0;
    for (let tries = 0; tries < 40 && !done(); ++tries) await pause(250);
    assert.deepEqual([...readFileSync(saved)], expected.script, "the script's bytes");
  } finally {
    browser?.kill();
    server.kill();
    await pause(500);
    rmSync(home, { recursive: true, force: true });
  }
});
