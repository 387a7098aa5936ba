// callwright.html in a real Chromium, driven by playwright-core: the Maple
// Hill account through every screen, opened from disk and from a loopback
// server, each wait's cells (glyph, colours, blink) and the cursor held
// against the core's own screens, and the download's bytes against the
// core's script; then the keys and faults of a run.
//
// CALLWRIGHT_HTML names the page; CALLWRIGHT_WEB_EXPECTED the native
// program that prints the core's screens (tests/web_expected).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import {
  exitCode, expected, findProgram, html, pixelsOf, readerRows, rowsOf, rowsOutOfOrder, shown, typeTheAccount, typedLines,
  waitForScreen,
} from "./support.mjs";

function findChromium() {
  const found = findProgram("CHROMIUM", ["chromium"]);
  if (!found) throw new Error("no chromium on PATH (set CHROMIUM to its path)");
  return found;
}

let browser;
let server;
let serverUrl;
let downloadFolder;
before(async () => {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  browser = await chromium.launch({ executablePath: findChromium(), args });
  const page = readFileSync(html);
  server = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(page);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/callwright.html`;
  downloadFolder = mkdtempSync(join(tmpdir(), "callwright-downloads-"));
});
after(async () => {
  await browser?.close();
  server?.close();
  if (downloadFolder) rmSync(downloadFolder, { recursive: true, force: true });
});

// A page of the browser, with every request it makes recorded.
async function open(url, options = {}) {
  const context = await browser.newContext({
    acceptDownloads: true, viewport: { width: 1100, height: 800 }, ...options,
  });
  const page = await context.newPage();
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.callwright !== undefined);
  await page.click("#screen");
  return { page, context, requests, errors };
}

// The text of a row of the screen.
async function rowText(page, row) {
  return (await rowsOf(page))[row - 1];
}

async function waitForRow(page, row, text) {
  for (let tries = 0; tries < 100; ++tries) {
    if ((await rowText(page, row)).includes(text)) return true;
    await page.waitForTimeout(50);
  }
  return false;
}

// What the line under the terminal says.
const statusText = (page) => page.textContent("#status");

async function fullRun(url) {
  const { page, context, requests, errors } = await open(url);
  try {
    let downloads = 0;
    page.on("download", () => { ++downloads; });
    await typeTheAccount(page, assert);
    await page.keyboard.press("Enter");
    // The script is ready, and saved at the last Enter, after which the
    // run reads nothing.
    assert.equal(await waitForScreen(page, expected.waits[14]), "", "completion");
    assert.match(await statusText(page), /Enter saves it and ends the run/);
    assert.ok(await page.isVisible("#save"), "the script can be saved from the completion screen on");
    assert.equal(downloads, 0);
    const download = page.waitForEvent("download");
    await page.keyboard.press("Enter");
    const saved = await download;
    assert.equal(saved.suggestedFilename(), "WILDCAT.SCR");
    const path = join(downloadFolder, `WILDCAT-${Date.now()}.SCR`);
    await saved.saveAs(path);
    assert.deepEqual([...readFileSync(path)], expected.script, "the script's bytes");
    assert.equal(await exitCode(page), 0);
    assert.equal(await waitForScreen(page, expected.last), "", "the screen the run leaves");
    // It names no file as saved that the browser may have named otherwise.
    assert.match(await statusText(page), /among your browser.s downloads.*with a number added/);
    assert.ok(await page.isVisible("#again"), "the page offers another run");
    assert.ok(await page.isVisible("#save"), "the script can be saved again");
    assert.equal(downloads, 1);
    // Nothing was fetched but the page itself.
    assert.deepEqual(requests, [url]);
    assert.deepEqual(errors, []);
    if (process.env.CALLWRIGHT_WEB_SCREENSHOT && url.startsWith("file:")) {
      await page.click("#again");
      assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome, run again");
      await page.locator("#screen").screenshot({ path: process.env.CALLWRIGHT_WEB_SCREENSHOT });
    }
  } finally {
    await context.close();
  }
}

test("the Maple Hill account, opened from disk", async () => {
  await fullRun(pathToFileURL(html).href);
});

test("the Maple Hill account, from a loopback server", async () => {
  await fullRun(serverUrl);
});

// At question 2 of a run, after "Test User" at question 1.
async function atQuestion2() {
  const opened = await open(pathToFileURL(html).href);
  await opened.context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const { page } = opened;
  assert.equal(await waitForScreen(page, expected.waits[0]), "");
  await page.keyboard.press("Enter");
  assert.equal(await waitForScreen(page, expected.waits[1]), "");
  await page.keyboard.type("Test User");
  await page.keyboard.press("Enter");
  assert.equal(await waitForScreen(page, expected.waits[2]), "");
  return opened;
}

// Keys at question 2 and what its answer's row then shows after the prompt
// "What is the BBS's Name?" (from column 16).
const keyCases = [
  { name: "letters are typed", keys: [["type", "Maple"]], shows: "Maple" },
  { name: "Backspace drops one", keys: [["type", "Maplex"], ["press", "Backspace"]], shows: "Maple" },
  { name: "Ctrl-S drops one, not Save page", keys: [["type", "Maplex"], ["press", "Control+s"]], shows: "Maple" },
  // A lone Esc is one that the terminal follows with nothing for a moment.
  { name: "Esc drops the line", keys: [["type", "Maple"], ["press", "Escape"], ["wait", 150], ["type", "Hill"]], shows: "Hill" },
  // The page knows an Esc key: the key right after it is not taken for
  // the rest of an escape sequence.
  { name: "Esc and a key at once are both taken", keys: [["type", "Maple"], ["press", "Escape"], ["type", "Hill"]], shows: "Hill" },
  { name: "Ctrl-V pastes", keys: [["clipboard", "Maple Hill"], ["press", "Control+v"]], shows: "Maple Hill" },
  { name: "Ctrl-A drops the line", keys: [["type", "Maple"], ["press", "Control+a"], ["type", "Hi"]], shows: "Hi" },
  { name: "Ctrl-F recalls the line before, not Find", keys: [["press", "Control+f"]], shows: "Test User" },
  { name: "Ctrl-D recalls one character, not Bookmark", keys: [["press", "Control+d"], ["press", "Control+d"]], shows: "Te" },
  { name: "characters the PC lacks are dropped", keys: [["type", "a€b✓c"]], shows: "abc" },
  { name: "the PC's own characters are typed", keys: [["type", "é░"]], shows: "é░" },
];

for (const keyCase of keyCases) {
  test(`at a question: ${keyCase.name}`, async () => {
    const { page, context, errors } = await atQuestion2();
    try {
      for (const [how, what] of keyCase.keys) {
        if (how === "type") await page.keyboard.type(what);
        if (how === "press") await page.keyboard.press(what);
        if (how === "wait") await page.waitForTimeout(what);
        if (how === "clipboard") await page.evaluate((text) => navigator.clipboard.writeText(text), what);
      }
      const prompt = "What is the BBS's Name? ";
      let row = "";
      for (let tries = 0; tries < 60; ++tries) {
        row = await rowText(page, 10);
        if (row.slice(row.indexOf(prompt) + prompt.length).startsWith(keyCase.shows)) break;
        await page.waitForTimeout(50);
      }
      // Up to the box's right side.
      const answer = row.slice(row.indexOf(prompt) + prompt.length).split("\u2502")[0].trimEnd();
      assert.equal(answer, keyCase.shows, `row 10 shows "${row}"`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test("Ctrl-C at a question stops the run: ^C, no download, another run offered", async () => {
  const { page, context } = await atQuestion2();
  try {
    let downloaded = false;
    page.on("download", () => { downloaded = true; });
    await page.keyboard.type("Map");
    await page.keyboard.press("Control+c");
    assert.equal(await exitCode(page), 255);
    let found = false;
    for (let row = 1; row <= 25 && !found; ++row) found = (await rowText(page, row)).includes("^C");
    assert.ok(found, "the screen shows ^C");
    assert.ok(await page.isVisible("#again"));
    assert.ok(!(await page.isVisible("#save")));
    await page.click("#again");
    assert.equal(await waitForScreen(page, expected.waits[0]), "", "a new run's welcome screen");
    assert.equal(downloaded, false);
  } finally {
    await context.close();
  }
});

test("a paste of 10,000 characters: the answer keeps its first 126", async () => {
  const { page, context } = await atQuestion2();
  try {
    await page.evaluate(() => navigator.clipboard.writeText("p".repeat(10000)));
    await page.keyboard.press("Control+v");
    await page.keyboard.press("Enter");
    assert.ok(await waitForRow(page, 10, "What is the Mail Packet's name?"), "question 3 follows");
    const download = page.waitForEvent("download");
    // Questions 3 to 12 left empty, the end of the interview, and the
    // completion screen's Enter.
    for (let number = 3; number <= 14; ++number) await page.keyboard.press("Enter");
    const path = join(downloadFolder, `WILDCAT-paste-${Date.now()}.SCR`);
    await (await download).saveAs(path);
    const lines = readFileSync(path, "latin1").split("\r\n");
    assert.equal(lines[12], `ASSIGN      HOSTNAME     "${"P".repeat(126)}"`);
  } finally {
    await context.close();
  }
});

test("a lone Esc at the welcome screen is a key like any other", async () => {
  const { page, context } = await open(pathToFileURL(html).href);
  try {
    assert.equal(await waitForScreen(page, expected.waits[0]), "");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(150);
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[1]), "", "question 1");
  } finally {
    await context.close();
  }
});

test("keys typed before the program reads them are kept for it", async () => {
  const { page, context } = await open(pathToFileURL(html).href);
  try {
    // Enter, the whole first answer and its Enter in one burst.
    await page.keyboard.press("Enter");
    await page.keyboard.type("Test User");
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[2]), "", "question 2");
  } finally {
    await context.close();
  }
});

test("a browser without WebAssembly gets a sentence, not a blank page", async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    // As a browser that has none, or has it turned off.
    await page.addInitScript(() => {
      delete globalThis.WebAssembly;
    });
    await page.goto(pathToFileURL(html).href);
    assert.match(await page.textContent("#status"), /needs WebAssembly/);
  } finally {
    await context.close();
  }
});

// At the completion screen of the Maple Hill account.
async function atCompletion(url = pathToFileURL(html).href) {
  const opened = await open(url);
  await typeTheAccount(opened.page, assert);
  await opened.page.keyboard.press("Enter");
  assert.equal(await waitForScreen(opened.page, expected.waits[14]), "", "completion");
  return opened;
}

// Whether the keyboard is the screen's.
const terminalHasFocus = (page) => page.evaluate(() => document.activeElement.id === "keys");

test("Save at the completion screen gives the keyboard back, and the last Enter saves nothing more", async () => {
  const { page, context } = await atCompletion();
  try {
    let downloads = 0;
    page.on("download", () => { ++downloads; });
    const download = page.waitForEvent("download");
    await page.click("#save");
    await download;
    assert.ok(await terminalHasFocus(page), "the keyboard is the terminal's again");
    await page.keyboard.press("Enter");
    assert.equal(await exitCode(page), 0);
    await page.waitForTimeout(300);
    assert.equal(downloads, 1);
    assert.match(await statusText(page), /among your browser.s downloads/);
  } finally {
    await context.close();
  }
});

for (const savedFirst of [false, true]) {
  test(`Ctrl-C at the completion screen says the script was ${savedFirst ? "" : "not "}saved`, async () => {
    const { page, context } = await atCompletion();
    try {
      if (savedFirst) {
        const download = page.waitForEvent("download");
        await page.click("#save");
        await download;
      }
      await page.keyboard.press("Control+c");
      assert.equal(await exitCode(page), 255);
      const said = await statusText(page);
      assert.doesNotMatch(said, /nothing was/);
      assert.match(said, savedFirst ? /saved already/ : /before the script was saved/);
      assert.ok(await page.isVisible("#save"), "the script can still be saved");
    } finally {
      await context.close();
    }
  });
}

// Where a text is on the screen: its row and first column, 1-based.
async function placeOf(page, text) {
  for (let row = 1; row <= 25; ++row) {
    const column = (await rowText(page, row)).indexOf(text);
    if (column >= 0) return { row, column: column + 1 };
  }
  throw new Error(`"${text}" is not on the screen`);
}

test("Ctrl-C with a selection copies it, and the run goes on", async () => {
  const { page, context } = await atCompletion(serverUrl);
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(serverUrl).origin });
    const text = "QMODEM /S=MAPLE";
    const { row, column } = await placeOf(page, text);
    const box = await page.locator("#screen").boundingBox();
    const [width, height] = [box.width / 80, box.height / 25];
    const y = box.y + (row - 0.5) * height;
    await page.mouse.move(box.x + (column - 0.9) * width, y);
    await page.mouse.down();
    await page.mouse.move(box.x + (column - 1 + text.length - 0.1) * width, y, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.press("Control+c");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.querySelector("main").dataset.exitCode), undefined);
    // Copied, the selection goes; the next Ctrl-C stops the run.
    await page.keyboard.press("Control+c");
    assert.equal(await exitCode(page), 255);
  } finally {
    await context.close();
  }
});

test("the password is nowhere but in the screen's asterisks, and no script is kept", async () => {
  const { page, context } = await open(pathToFileURL(html).href);
  try {
    // Every Blob URL the page makes, to see that it is let go.
    await page.evaluate(() => {
      window.callwrightTestUrls = [];
      const make = URL.createObjectURL.bind(URL);
      URL.createObjectURL = (blob) => {
        const url = make(blob);
        window.callwrightTestUrls.push(url);
        return url;
      };
    });
    const password = "Hunter2 Secret";
    // Anything of it: the words, and the initials an input field keeps.
    const leaks = /Hunter|Secret|HUNTER|SECRET|H S/;
    const everywhere = async () => [
      await page.evaluate(() => document.getElementById("keys").value),
      await page.evaluate(() => document.body.innerText),
      await page.evaluate(() => [...document.querySelectorAll("input, textarea, button")]
        .map((field) => `${field.value ?? ""} ${field.getAttribute("aria-label") ?? ""}`).join(" ")),
      await page.locator("body").ariaSnapshot(),
    ];
    assert.equal(await waitForScreen(page, expected.waits[0]), "");
    await page.keyboard.press("Enter");
    for (const answer of ["Test User", "Maple Hill", "maple"]) {
      await page.keyboard.type(answer);
      await page.keyboard.press("Enter");
    }
    assert.ok(await waitForRow(page, 10, "What is your Logon Password?"), "question 4");
    for (const character of password) {
      await page.keyboard.type(character);
      for (const place of await everywhere()) assert.doesNotMatch(place, leaks);
    }
    await page.keyboard.press("Enter");
    for (const place of await everywhere()) assert.doesNotMatch(place, leaks);
    // The rest left empty, and the run to its end.
    const download = page.waitForEvent("download");
    for (let number = 5; number <= 14; ++number) await page.keyboard.press("Enter");
    await download;
    assert.equal(await exitCode(page), 0);
    for (const place of await everywhere()) assert.doesNotMatch(place, leaks);
    await page.click("#again");
    assert.equal(await waitForScreen(page, expected.waits[0]), "", "a new run");
    const urls = await page.evaluate(() => window.callwrightTestUrls);
    assert.equal(urls.length, 1);
    for (const url of urls) {
      const fetched = await page.evaluate((u) => fetch(u).then(() => "kept", () => "gone"), url);
      assert.equal(fetched, "gone", "the script's Blob is let go");
    }
    assert.ok(!(await page.isVisible("#save")));
  } finally {
    await context.close();
  }
});

test("Tab stays in the terminal during a run, and reaches Save and Run again once it is over", async () => {
  const { page, context } = await atQuestion2();
  try {
    await page.keyboard.press("Tab");
    assert.ok(await terminalHasFocus(page), "Tab left the terminal in a run");
    // The rest left empty, and the run to its end.
    const download = page.waitForEvent("download");
    for (let number = 2; number <= 14; ++number) await page.keyboard.press("Enter");
    await download;
    assert.equal(await exitCode(page), 0);
    const order = [];
    for (let presses = 0; presses < 2; ++presses) {
      await page.keyboard.press("Tab");
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(order, ["save", "again"]);
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[0]), "", "Run again, from the keyboard");
    assert.ok(await terminalHasFocus(page));
  } finally {
    await context.close();
  }
});

test("a screen reader is told each question and its help once, typing is left to its echo, and the password goes into a password field", async () => {
  const { page, context } = await open(pathToFileURL(html).href);
  try {
    // What it was told last, once that holds `text`.
    const told = async (text) => {
      for (let tries = 0; tries < 60; ++tries) {
        const now = await page.textContent("#spoken");
        if (now.includes(text)) return now;
        await page.waitForTimeout(50);
      }
      return page.textContent("#spoken");
    };
    assert.match(await told("Press <ENTER> to continue"), /Welcome to Callwright!/);
    const passwordFields = () => page.locator("input[type=password]").count();
    assert.equal(await passwordFields(), 0, "a password field at the welcome screen");
    await page.keyboard.press("Enter");
    const question = await told("What is your Logon Name?");
    assert.match(question, /The Exact name you use to Logon/);
    assert.equal(await passwordFields(), 0, "a password field at question 1");
    assert.equal(await page.getAttribute("#keys", "aria-describedby"), null,
                 "the field is not described by the same words again");
    // A typed character is said by the reader's own echo, not again here.
    await page.keyboard.type("T");
    await page.waitForTimeout(300);
    assert.equal(await page.textContent("#spoken"), question);
    for (const answer of ["est User", "Maple Hill", "maple"]) {
      await page.keyboard.type(answer);
      await page.keyboard.press("Enter");
    }
    await told("What is your Logon Password?");
    const field = () => page.evaluate(() => ({ type: document.activeElement.type,
                                               value: document.activeElement.value }));
    assert.equal((await field()).type, "password", "the keys go to a password field");
    await page.keyboard.type("s3\u00e9");
    assert.ok(await waitForRow(page, 10, "Password? ***"), "typed, and shown as asterisks");
    assert.equal((await field()).value, "", "the field keeps no letter");
    const { cursor, visible } = await shown(page);
    assert.ok(visible && cursor[1] === 10, "the cursor is still shown at the answer");
    await page.keyboard.press("Backspace");
    assert.ok(await waitForRow(page, 10, "Password? **"));
    await page.keyboard.press("Enter");
    assert.ok(await waitForRow(page, 10, "Directory for the Mail Packet?"), "question 5");
    assert.equal(await page.locator("#secret").count(), 0, "the password field goes with its question");
    assert.equal(await terminalHasFocus(page), true, "the keyboard is the terminal's again");
    assert.equal(await page.getAttribute("#spoken", "aria-live"), "polite");
  } finally {
    await context.close();
  }
});

test("a click beside the terminal keeps the keyboard in it; a sign shows where it has gone", async () => {
  const { page, context } = await atQuestion2();
  try {
    await page.mouse.click(3, 3);
    assert.ok(await terminalHasFocus(page), "a click on the margin took the keyboard");
    assert.ok(!(await page.isVisible("#focus")));
    await page.evaluate(() => document.activeElement.blur());
    await page.waitForSelector("#focus", { state: "visible" });
    await page.click("#screen");
    await page.waitForSelector("#focus", { state: "hidden" });
    await page.keyboard.type("Maple");
    assert.ok(await waitForRow(page, 10, "Maple"), "typed after the focus came back");
  } finally {
    await context.close();
  }
});

// Whether leaving the page asks first: a navigation away, which the
// question's Cancel stops.
async function leavingAsks(page) {
  let asked = false;
  page.once("dialog", (dialog) => {
    asked = dialog.type() === "beforeunload";
    dialog.dismiss();
  });
  const url = page.url();
  await page.evaluate(() => { location.href = "about:blank"; });
  await page.waitForTimeout(500);
  return asked && page.url() === url;
}

test("leaving in the middle of a run is asked about first; after a saved run it is not", async () => {
  const { page, context } = await atQuestion2();
  try {
    assert.ok(await leavingAsks(page), "left in the middle of a run without asking");
    const download = page.waitForEvent("download");
    for (let number = 2; number <= 14; ++number) await page.keyboard.press("Enter");
    await download;
    assert.equal(await exitCode(page), 0);
    assert.equal(await leavingAsks(page), false, "asked after a saved run");
  } finally {
    await context.close();
  }
});

// A laptop at 100 % and at the browser's 150 % (the same window, in CSS
// pixels two thirds of it), and a phone held sideways.
const windows = [
  { name: "1366x657", viewport: { width: 1366, height: 657 }, deviceScaleFactor: 1 },
  { name: "1366x657 at 150 %", viewport: { width: 911, height: 438 }, deviceScaleFactor: 1.5 },
  { name: "a phone, 844x390", viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
];

for (const window of windows) {
  test(`the whole terminal and the buttons fit in ${window.name}`, async () => {
    const { name, ...options } = window;
    const { page, context } = await open(pathToFileURL(html).href, options);
    try {
      assert.equal(await waitForScreen(page, expected.waits[0]), "");
      const cellWidth = () => page.evaluate(() =>
        document.getElementById("screen").getBoundingClientRect().width / 80);
      const before = await cellWidth();
      // A whole run with every answer left empty: at its end both buttons
      // show, under the longest line the page writes.
      const download = page.waitForEvent("download");
      for (let presses = 0; presses < 15; ++presses) await page.keyboard.press("Enter");
      await download;
      assert.equal(await exitCode(page), 0);
      assert.ok(await page.isVisible("#save") && await page.isVisible("#again"));
      await page.waitForTimeout(100);  // the fit after the line changed
      const inView = await page.evaluate(() => {
        const fits = (element) => {
          const box = element.getBoundingClientRect();
          return box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
        };
        return { screen: fits(document.getElementById("screen")),
                 buttons: [...document.querySelectorAll("#actions button")].every(fits) };
      });
      assert.deepEqual(inView, { screen: true, buttons: true }, name);
      // The line under the terminal has its room from the start: the
      // terminal is not made smaller for it.
      assert.ok(await cellWidth() >= before - 0.01, `the terminal shrank from ${before} to ${await cellWidth()}`);
      // What is below the fold is reached with the wheel over the terminal.
      if (await page.evaluate(() => document.documentElement.scrollHeight > innerHeight)) {
        const box = await page.locator("#screen").boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.wheel(0, 300);
        await page.waitForFunction(() => scrollY > 0, null, { timeout: 5000 });
      }
    } finally {
      await context.close();
    }
  });
}

// A person's click: the button pressed, held a moment, let go. Nothing on
// the page may move in between, or the first click misses.
test("the first click on Save, held as a person holds it, saves", async () => {
  const { page, context } = await atCompletion();
  try {
    const download = page.waitForEvent("download", { timeout: 5000 });
    const box = await page.locator("#save").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForTimeout(150);
    await page.mouse.up();
    await download;
    assert.ok(await terminalHasFocus(page), "the keyboard stayed the terminal's");
  } finally {
    await context.close();
  }
});

// During a run the line editor's keys are its own; once it is over, every
// key is the browser's again (find, select all, print).
test("after the run the browser's keys are the browser's", async () => {
  const { page, context } = await atCompletion();
  try {
    // After the page's own listener, on the keyboard's field: whether it
    // took the key from the browser.
    await page.evaluate(() => {
      document.getElementById("keys").addEventListener("keydown", (event) => {
        window.lastKeyTaken = event.defaultPrevented;
      });
    });
    await page.keyboard.press("Control+f");
    assert.equal(await page.evaluate(() => window.lastKeyTaken), true, "Ctrl-F is the line editor's in a run");
    const download = page.waitForEvent("download");
    await page.keyboard.press("Enter");
    await download;
    assert.equal(await exitCode(page), 0);
    await page.click("#screen");
    for (const key of ["Control+f", "Control+a", "Control+d", "Control+s"]) {
      await page.evaluate(() => { window.lastKeyTaken = undefined; });
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => window.lastKeyTaken), false, `${key} is the browser's`);
    }
  } finally {
    await context.close();
  }
});

// The script holds the password: the page keeps it for a second Save only
// for a while after the run (ten minutes; a test asks for less).
test("the page forgets the script a while after the run", async () => {
  const { page, context } = await atCompletion(`${pathToFileURL(html).href}?forget-after=1500`);
  try {
    const download = page.waitForEvent("download");
    await page.keyboard.press("Enter");
    await download;
    assert.equal(await exitCode(page), 0);
    assert.ok(await page.isVisible("#save"), "a second Save is offered at first");
    await page.waitForFunction(() => document.getElementById("save").hidden, null, { timeout: 5000 });
    assert.match(await statusText(page), /forgotten the script/);
  } finally {
    await context.close();
  }
});

// Printed, the screen keeps its colours and fits a landscape page; the
// page's buttons and words stay off the paper.
test("a printed page is the screen alone, in its colours, across the page", async () => {
  const { page, context } = await atQuestion2();
  try {
    const width = await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().width);
    await page.emulateMedia({ media: "print" });
    await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
    const printed = await page.evaluate(() => ({
      adjust: getComputedStyle(document.getElementById("pixels")).printColorAdjust,
      width: document.getElementById("screen").getBoundingClientRect().width,
      hidden: ["status", "actions", "about"].every((id) => getComputedStyle(document.getElementById(id)).display === "none"),
    }));
    assert.equal(printed.adjust, "exact");
    assert.ok(printed.width <= 941, `the screen is ${printed.width} CSS pixels wide on paper`);
    assert.ok(printed.hidden);
    await page.evaluate(() => window.dispatchEvent(new Event("afterprint")));
    await page.emulateMedia({ media: "screen" });
    assert.equal(await page.evaluate(() => document.getElementById("screen").getBoundingClientRect().width), width);
  } finally {
    await context.close();
  }
});

// A download panel or another window that takes the keyboard from the page
// during a run is shown by the sign, as a field of the page taking it is.
test("the sign shows when the keyboard leaves the page's window in a run", async () => {
  const { page, context } = await atQuestion2();
  try {
    assert.ok(await page.isHidden("#focus") || !(await page.isVisible("#focus")));
    await page.evaluate(() => {
      document.hasFocus = () => false;
      window.dispatchEvent(new Event("blur"));
    });
    await page.waitForFunction(() => !document.getElementById("focus").hidden, null, { timeout: 2000 });
    await page.evaluate(() => {
      delete document.hasFocus;
      window.dispatchEvent(new Event("focus"));
    });
    await page.waitForFunction(() => document.getElementById("focus").hidden, null, { timeout: 2000 });
  } finally {
    await context.close();
  }
});

// The completion screen's cue blinks while it asks for Enter; once the run
// is over it asks for nothing, and stays still.
test("after the run the blinking cue is still", async () => {
  const { page, context } = await atCompletion();
  try {
    // Whether the cue's Red is gone from its cells (row 24, columns 28-52).
    const hiddenNow = async () => {
      const { width, height, rgba } = pixelsOf(await page.locator("#screen").screenshot());
      const [w, h] = [width / 80, height / 25];
      for (let y = Math.ceil(23 * h); y < Math.floor(24 * h); ++y) {
        for (let x = Math.ceil(27 * w); x < Math.floor(52 * w); ++x) {
          const at = (y * width + x) * 4;
          if (rgba[at] === 170 && rgba[at + 1] === 0 && rgba[at + 2] === 0) return false;
        }
      }
      return true;
    };
    let blinked = false;
    for (let tries = 0; tries < 20 && !blinked; ++tries) {
      blinked = await hiddenNow();
      await page.waitForTimeout(50);
    }
    assert.ok(blinked, "the cue blinks during the run");
    const download = page.waitForEvent("download");
    await page.keyboard.press("Enter");
    await download;
    assert.equal(await exitCode(page), 0);
    for (let tries = 0; tries < 20; ++tries) {
      assert.equal(await hiddenNow(), false, "the cue went out after the run");
      await page.waitForTimeout(50);
    }
  } finally {
    await context.close();
  }
});

// A screen reader reads the screen's text from the accessibility tree, row
// by row in row order, at every screen (not only what a live region says);
// the password field is in the tree at the password question alone.
test("the accessibility tree holds each screen's rows in order, and the password field only at its question", async () => {
  const { page, context } = await open(pathToFileURL(html).href);
  try {
    const holds = async (screen, label, password) => {
      let tree = "";
      for (let tries = 0; tries < 60; ++tries) {
        // The snapshot's YAML quoting undone.
        tree = (await page.locator("#screen").ariaSnapshot()).replace(/\\(.)/g, "$1").replace(/''/g, "'");
        if (!rowsOutOfOrder(readerRows(screen), tree)) break;
        await page.waitForTimeout(50);
      }
      const missing = rowsOutOfOrder(readerRows(screen), tree);
      assert.equal(missing, "", `${label}: "${missing}" is not in the tree after what comes before it:\n${tree}`);
      assert.equal(/textbox "Callwright'+s password question/.test(tree), password, `${label}: the password field`);
    };
    await holds(expected.waits[0], "welcome", false);
    await page.keyboard.press("Enter");
    await holds(expected.waits[1], "question 1", false);
    for (let number = 1; number <= 3; ++number) {
      await page.keyboard.type(typedLines[number - 1]);
      await page.keyboard.press("Enter");
    }
    await holds(expected.waits[4], "the password question", true);
    await page.keyboard.type(typedLines[3]);
    await page.keyboard.press("Enter");
    await holds(expected.waits[5], "question 5", false);
    for (let number = 5; number <= 12; ++number) {
      await page.keyboard.type(typedLines[number - 1]);
      await page.keyboard.press("Enter");
    }
    await page.keyboard.press("Enter");
    await holds(expected.waits[14], "completion", false);
    assert.doesNotMatch(await page.locator("body").ariaSnapshot(), new RegExp(typedLines[3]), "the password in the tree");
  } finally {
    await context.close();
  }
});
