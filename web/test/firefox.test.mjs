// The Maple Hill account in a second engine, Debian's Firefox ESR, driven
// over WebDriver BiDi by puppeteer-core: every wait's cells and the cursor
// against the core's screens, and the script's bytes as the page hands
// them to the browser's download. FIREFOX names the browser; without one
// on PATH the test is skipped, and says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import {
  brokenVerticalLine, exitCode, expected, findProgram, html, pixelsOf, rowsOf, screenDiffers, shotOf,
  typeTheAccount, videoOf, waitForScreen,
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
