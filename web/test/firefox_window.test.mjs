// callwright.html in Firefox ESR as a user meets it: a window of its own on
// an X display (Xvfb), a fresh profile with the browser's own download
// settings, no WebDriver, and the keys typed by xdotool as a person types
// them, a lone Alt among them. The run must end at the last Enter however
// the browser shows the download, and the file in the Downloads folder must
// be the core's script. FIREFOX names the browser; without it, Xvfb or
// xdotool the test is skipped, and says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { cp437, expected, findProgram, html, screenDiffers, typedLines } from "./support.mjs";
import { desktopMissing, displayPixels, inUtf8, pause, screenIn, startDisplay, tool, windowNamed } from "./desktop.mjs";

const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);
const missing = !firefox ? "no Firefox on PATH" : desktopMissing;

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
      cells = screenIn(displayPixels(display));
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
