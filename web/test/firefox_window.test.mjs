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
import { expected, findProgram, html, typedLines } from "./support.mjs";

const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);
const xvfb = findProgram("XVFB", ["Xvfb"]);
const xdotool = findProgram("XDOTOOL", ["xdotool"]);
const missing = !firefox ? "no Firefox on PATH" : !xvfb ? "no Xvfb on PATH" : !xdotool ? "no xdotool on PATH" : false;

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
