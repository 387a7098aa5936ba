// The Maple Hill account in a second engine, Debian's Firefox ESR, driven
// over WebDriver BiDi by puppeteer-core: every wait's cells and the cursor
// against the core's screens, and the script's bytes as the page hands
// them to the browser's download; the screen's pixels against its own
// cells at Firefox's scales, with forced colours and at a phone's size;
// and a printed page. FIREFOX names the browser; without one on PATH the
// test is skipped, and says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import {
  brokenVerticalLine, exitCode, expected, findProgram, html, pixelsOf, printedPage, rowsOf, screenDiffers, shotOf,
  typeTheAccount, typedLines, videoOf, waitForScreen,
} from "./support.mjs";

const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);

test("the Maple Hill account in Firefox", { skip: firefox ? false : "no Firefox on PATH" }, async () => {
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi",
  });
  try {
    const page = await browser.newPage();
    // The bytes the page hands to the download, kept for the test.
    await page.evaluateOnNewDocument(() => {
      const make = URL.createObjectURL.bind(URL);
      URL.createObjectURL = (blob) => {
        window.callwrightSaved = blob.arrayBuffer().then((bytes) => [...new Uint8Array(bytes)]);
        return make(blob);
      };
    });
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => window.callwright !== undefined);
    await page.click("#screen");
    await typeTheAccount(page, assert);
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[14]), "", "completion");
    // Saved at the last Enter.
    await page.keyboard.press("Enter");
    assert.equal(await exitCode(page), 0);
    await page.waitForFunction(() => window.callwrightSaved !== undefined);
    assert.deepEqual(await page.evaluate(() => window.callwrightSaved), expected.script);
  } finally {
    await browser.close();
  }
});

// A laptop's 1366x700 at Firefox's 100 to 200 % (its scale, which its
// zoom changes as well): the screen fits with readable cells, the box's
// vertical lines run through the rows unbroken, and every cell's pixels are
// its colours.
for (const scale of [1, 1.25, 1.5, 1.75, 2]) {
  test(`Firefox at ${scale * 100} %: a readable terminal, its lines unbroken`,
       { skip: firefox ? false : "no Firefox on PATH" }, async () => {
    const browser = await puppeteer.launch({
      browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi",
      extraPrefsFirefox: { "layout.css.devPixelsPerPx": String(scale) },
    });
    try {
      const page = await browser.newPage();
      await page.setViewport({ width: Math.round(1366 / scale), height: Math.round(700 / scale) });
      await page.goto(pathToFileURL(html).href);
      await page.waitForFunction(() => window.callwright !== undefined);
      assert.equal(await waitForScreen(page, expected.waits[0]), "");
      await page.click("#screen");
      await page.keyboard.press("Enter");
      assert.equal(await waitForScreen(page, expected.waits[1]), "");
      const shown = await page.evaluate(() => {
        const box = document.getElementById("screen").getBoundingClientRect();
        return { ratio: devicePixelRatio, cell: document.getElementById("pixels").height / 25,
                 fits: box.right <= innerWidth && box.bottom <= innerHeight };
      });
      shown.rows = await rowsOf(page);
      // Firefox counts 60 units to a CSS pixel: at 175 % its ratio is 60/34.
      assert.ok(Math.abs(shown.ratio - 60 / Math.round(60 / scale)) < 1e-9, `the ratio is ${shown.ratio}`);
      // A cell at least 16 device pixels high, a 13-pixel font's: readable.
      assert.ok(shown.cell >= 16, `a cell is ${shown.cell} device pixels high`);
      assert.ok(shown.fits, "the whole terminal is in the window");
      const element = await page.$("#screen");
      const { column, broken } = brokenVerticalLine(shown.rows, pixelsOf(Buffer.from(await element.screenshot())));
      assert.ok(column >= 0, "the screen has a vertical line");
      assert.deepEqual(broken, [], `device rows with no line in column ${column + 1}`);
      // And every cell in its colours, pixel for pixel, as the page holds it.
      const found = screenDiffers(await videoOf(page), await shotOf(page));
      assert.equal(typeof found, "object", `question 1: ${found}`);
    } finally {
      await browser.close();
    }
  });
}

// Firefox with forced colours (its "override the page's colours" setting)
// and at a phone's size (390x844 at 3 device pixels to the CSS pixel): the
// whole screen in view from the first layout, every cell in its colours.
const firefoxWindows = [
  { name: "with forced colours", width: 1100, height: 800, prefs: { "browser.display.document_color_use": 2 }, forced: true },
  { name: "at a phone's 390x844", width: 390, height: 844, prefs: { "layout.css.devPixelsPerPx": "3" } },
];
for (const window of firefoxWindows) {
  test(`Firefox ${window.name}: the screen in view, every cell in its colours`,
       { skip: firefox ? false : "no Firefox on PATH" }, async () => {
    const browser = await puppeteer.launch({
      browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi", extraPrefsFirefox: window.prefs,
    });
    try {
      const page = await browser.newPage();
      await page.setViewport({ width: window.width, height: window.height });
      await page.goto(pathToFileURL(html).href);
      const first = await page.evaluate(() => {
        const box = document.getElementById("screen").getBoundingClientRect();
        return { fits: box.left >= 0 && box.right <= innerWidth && box.bottom <= innerHeight &&
                 document.documentElement.scrollWidth <= innerWidth,
                 forced: matchMedia("(forced-colors: active)").matches };
      });
      assert.ok(first.fits, "the screen is not in view at the first layout");
      assert.equal(first.forced, window.forced ?? false, "forced colours");
      assert.equal(await waitForScreen(page, expected.waits[0]), "");
      await page.click("#screen");
      await page.keyboard.press("Enter");
      assert.equal(await waitForScreen(page, expected.waits[1]), "");
      const found = screenDiffers(await videoOf(page), await shotOf(page));
      assert.equal(typeof found, "object", `question 1: ${found}`);
    } finally {
      await browser.close();
    }
  });
}

// Printed to PDF by Firefox: one landscape page, holding the screen.
test("Firefox prints the screen on one landscape page", { skip: firefox ? false : "no Firefox on PATH" }, async () => {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi" });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1000 });
    await page.goto(pathToFileURL(html).href);
    assert.equal(await waitForScreen(page, expected.waits[0]), "");
    // Asked for landscape: the driver gives its own page size, not the
    // page's @page one.
    const { width, height, rgba } = printedPage(await page.pdf({ landscape: true }));
    // The status bar's LightGray, all 80 columns of it, inside the page.
    let [left, right] = [width, -1];
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const at = (y * width + x) * 4;
        if ([0, 1, 2].every((c) => Math.abs(rgba[at + c] - 170) <= 12)) [left, right] = [Math.min(left, x), Math.max(right, x)];
      }
    }
    assert.ok(right > left && left > 0 && right < width - 1, `the status bar runs from ${left} to ${right} of ${width}`);
  } finally {
    await browser.close();
  }
});

// Firefox's accessibility tree (as its WebDriver BiDi finds nodes by their
// accessible names) holds the password field at the password question alone.
test("Firefox's accessibility tree holds the password field only at its question",
     { skip: firefox ? false : "no Firefox on PATH" }, async () => {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi" });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(html).href);
    const fields = async () => (await page.$$("aria/Callwright's password question: type the password here")).length;
    assert.equal(await waitForScreen(page, expected.waits[0]), "");
    assert.equal(await fields(), 0, "at the welcome screen");
    await page.click("#screen");
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[1]), "");
    assert.equal(await fields(), 0, "at question 1");
    for (let number = 1; number <= 3; ++number) {
      await page.keyboard.type(typedLines[number - 1]);
      await page.keyboard.press("Enter");
    }
    assert.equal(await waitForScreen(page, expected.waits[4]), "");
    assert.equal(await fields(), 1, "at the password question");
    await page.keyboard.type(typedLines[3]);
    await page.keyboard.press("Enter");
    assert.equal(await waitForScreen(page, expected.waits[5]), "");
    assert.equal(await fields(), 0, "after the password question");
  } finally {
    await browser.close();
  }
});
