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
  brokenVerticalLine, exitCode, expected, findProgram, html, keepTheTerminal, pixelsOf,
  typeTheAccount, waitForScreen,
} from "./support.mjs";

const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);

test("the Maple Hill account in Firefox", { skip: firefox ? false : "no Firefox on PATH" }, async () => {
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi",
  });
  try {
    const page = await browser.newPage();
    // The bytes the page hands to the download, kept for the test.
    await page.evaluateOnNewDocument(keepTheTerminal);
    await page.evaluateOnNewDocument(() => {
      const make = URL.createObjectURL.bind(URL);
      URL.createObjectURL = (blob) => {
        window.callwrightSaved = blob.arrayBuffer().then((bytes) => [...new Uint8Array(bytes)]);
        return make(blob);
      };
    });
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => window.callwrightTestTerminal !== undefined);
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

// A laptop's 1366x700 at Firefox's 100 to 200 %: Firefox's line is tall
// for its font's width, and a fit that took columns of whole steps alone
// fell to 4-pixel cells there. The terminal fits with a readable font, and
// the box's vertical lines run through the rows unbroken.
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
      await page.evaluateOnNewDocument(keepTheTerminal);
      await page.goto(pathToFileURL(html).href);
      await page.waitForFunction(() => window.callwrightTestTerminal !== undefined);
      assert.equal(await waitForScreen(page, expected.waits[0]), "");
      await page.click("#screen");
      await page.keyboard.press("Enter");
      assert.equal(await waitForScreen(page, expected.waits[1]), "");
      const shown = await page.evaluate(() => {
        const box = document.querySelector("#screen .xterm-screen").getBoundingClientRect();
        const buffer = window.callwrightTestTerminal.buffer.active;
        return { ratio: devicePixelRatio, font: window.callwrightTestTerminal.options.fontSize,
                 fits: box.right <= innerWidth && box.bottom <= innerHeight,
                 rows: Array.from({ length: 25 }, (_, y) => buffer.getLine(buffer.viewportY + y).translateToString(true)) };
      });
      // Firefox counts 60 units to a CSS pixel: at 175 % its ratio is 60/34.
      assert.ok(Math.abs(shown.ratio - 60 / Math.round(60 / scale)) < 1e-9, `the ratio is ${shown.ratio}`);
      // As many device pixels as a 13-pixel font at 100 %: readable.
      assert.ok(shown.font * scale >= 13, `the font is ${shown.font * scale} device pixels`);
      assert.ok(shown.fits, "the whole terminal is in the window");
      const element = await page.$("#screen .xterm-screen");
      const { column, broken } = brokenVerticalLine(shown.rows, pixelsOf(Buffer.from(await element.screenshot())));
      assert.ok(column >= 0, "the screen has a vertical line");
      assert.deepEqual(broken, [], `device rows with no line in column ${column + 1}`);
    } finally {
      await browser.close();
    }
  });
}
