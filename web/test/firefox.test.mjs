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
  exitCode, expected, findProgram, html, keepTheTerminal, typeTheAccount, waitForScreen,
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
