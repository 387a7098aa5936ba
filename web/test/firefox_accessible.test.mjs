// What a screen reader finds of the page in Firefox ESR: Firefox in a
// window of its own on an X display (Xvfb) with a D-Bus session of the
// test's own, read through AT-SPI as Orca reads it (accessible_tree.py,
// Debian's python3-pyatspi). At the welcome screen, question 1, the
// password question and the completion screen, the screen's rows are its
// text in row order, as the reader moves through it (the live region,
// outside the screen, is not read); the password field is there at the
// password question alone, and the password is nowhere in the tree.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { expected, findProgram, html, readerRows, rowsOutOfOrder, typedLines, waitForScreen } from "./support.mjs";
import { pause, skipFor, startDisplay, xvfb } from "./desktop.mjs";

const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);
const bus = findProgram("DBUS_DAEMON", ["dbus-daemon"]);
// Debian's own Python, whose gi finds Debian's AT-SPI bindings.
const python = process.env.ATSPI_PYTHON || "/usr/bin/python3";
const reader = fileURLToPath(new URL("accessible_tree.py", import.meta.url));
const hasAtspi = () => {
  try {
    execFileSync(python, ["-c", "import gi; gi.require_version('Atspi', '2.0')"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
};
const missing = !firefox ? "no Firefox on PATH" : !xvfb ? "no Xvfb on PATH" : !bus ? "no dbus-daemon on PATH"
  : !hasAtspi() ? `no AT-SPI for ${python} (Debian's python3-pyatspi and gir1.2-atspi-2.0)` : false;
const screenName = "Callwright's 80 by 25 screen";
const passwordName = "Callwright's password question: type the password here";

test("Firefox's accessibility tree, as AT-SPI gives it: each screen's rows in order, the password field only at its question",
     { skip: skipFor(missing) }, async () => {
  assert.equal(missing, false, missing || "");
  const { server, display } = await startDisplay();
  // A session bus of its own, whose AT-SPI bus it starts when Firefox asks,
  // with a runtime folder of its own for that bus's socket: without one
  // the AT-SPI buses of two such sessions at once meet.
  const runtime = mkdtempSync(join(tmpdir(), "callwright-atspi-"));
  const session = spawn(bus, ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"], detached: true, env: { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: runtime },
  });
  let browser;
  try {
    const address = await new Promise((resolve, reject) => {
      session.stdout.once("data", (data) => resolve(String(data).trim()));
      session.once("exit", () => reject(new Error("dbus-daemon did not start")));
    });
    // Firefox serves AT-SPI where the desktop asks for accessibility.
    const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime,
                  GNOME_ACCESSIBILITY: "1" };
    delete env.MOZ_HEADLESS;
    browser = await puppeteer.launch({
      browser: "firefox", executablePath: firefox, headless: false, protocol: "webDriverBiDi", defaultViewport: null,
      env, args: ["--width=1366", "--height=768"],
    });
    const page = (await browser.pages())[0];
    await page.goto(pathToFileURL(html).href);
    const tree = () => JSON.parse(execFileSync(python, [reader, screenName], { env }).toString());
    // The tree once it holds the screen's rows in order (it follows the
    // page a little behind); then what it holds must be right.
    const holds = async (screen, label, password) => {
      const rows = readerRows(screen);
      let now = null;
      for (const end = Date.now() + 10000; Date.now() < end; await pause(100)) {
        now = tree();
        if (now && !rowsOutOfOrder(rows, now.text)) break;
      }
      assert.ok(now, `${label}: no "${screenName}" in Firefox's accessibility tree`);
      const missingRow = rowsOutOfOrder(rows, now.text);
      assert.equal(missingRow, "", `${label}: "${missingRow}" is not in the screen's text after what comes before it:\n${now.text}`);
      const fields = now.nodes.filter(([role, name]) => name === passwordName);
      assert.deepEqual(fields.map(([role]) => role), password ? ["password text"] : [], `${label}: the password field`);
      const everything = `${now.document}\n${now.nodes.map(([, name]) => name).join("\n")}`;
      assert.ok(!everything.includes(typedLines[3]), `${label}: the password is in the tree`);
      return now;
    };
    await holds(expected.waits[0], "welcome", false);
    await page.click("#screen");
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[1]), "", "question 1");
    await holds(expected.waits[1], "question 1", false);
    for (let number = 1; number <= 3; ++number) {
      await page.keyboard.type(typedLines[number - 1]);
      await page.keyboard.press("Enter");
    }
    assert.equal(await waitForScreen(page, expected.waits[4]), "", "the password question");
    await holds(expected.waits[4], "the password question", true);
    await page.keyboard.type(typedLines[3]);
    await holds(expected.waits[4], "the password question, typed", true);
    await page.keyboard.press("Enter");
    for (let number = 5; number <= 12; ++number) {
      assert.equal(await waitForScreen(page, expected.waits[number]), "", `question ${number}`);
      await page.keyboard.type(typedLines[number - 1]);
      await page.keyboard.press("Enter");
    }
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[14]), "", "completion");
    await holds(expected.waits[14], "completion", false);
  } finally {
    await browser?.close();
    server.kill();
    // The session's bus and the AT-SPI bus and registry it started.
    try {
      process.kill(-session.pid);
    } catch {}
    rmSync(runtime, { recursive: true, force: true });
  }
});
