// The browser's zoom as a person zooms: Chromium and Firefox ESR each in a
// window of its own on an X display (Xvfb), the page opened from disk, and
// Ctrl-+, Ctrl-minus and Ctrl-0 typed into the window by xdotool. After
// each, once the browser has taken the zoom (its device pixel ratio), the
// screen's pixels as the X server holds them, the window's own, what the
// person sees, whatever the driver would render for a screenshot of its
// own, must be every cell in its colours, whole device pixels a cell, box
// lines unbroken, as the page's cells say. The drivers (playwright-core,
// puppeteer-core over WebDriver BiDi) only open the page and read its
// cells and ratio.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import puppeteer from "puppeteer-core";
import { expected, findProgram, html, screenDiffers, videoOf, waitForScreen } from "./support.mjs";
import { desktopMissing, displayPixels, inUtf8, pause, screenIn, skipFor, startDisplay, tool, windowNamed } from "./desktop.mjs";

const chromiumPath = findProgram("CHROMIUM", ["chromium"]);
const firefox = findProgram("FIREFOX", ["firefox-esr", "firefox"]);

// The environment of a browser in a window on `display`, whatever the tests
// were started with (UTF-8, for the window's name that xdotool finds).
function windowed(display) {
  const env = inUtf8({ ...process.env, DISPLAY: display });
  delete env.MOZ_HEADLESS;
  return env;
}

// Each browser, opened in a window on `display`: its page and how to close it.
const browsers = [
  {
    name: "Chromium", program: chromiumPath,
    // Its zoom steps: 110, 125, 150, 175, 200, 250, 300 and 400 %, back to
    // 100, then 90 %.
    ratios: [1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 1, 0.9],
    async open(display) {
      const browser = await chromium.launch({
        executablePath: chromiumPath, headless: false, env: windowed(display),
        args: ["--disable-gpu", "--window-position=0,0", "--window-size=1366,768"],
      });
      const context = await browser.newContext({ viewport: null });
      return { page: await context.newPage(), close: () => browser.close() };
    },
  },
  {
    name: "Firefox", program: firefox,
    // Its 110 to 180 % in steps of 10, 100 and 90 %, in Firefox's 60 units
    // to a CSS pixel.
    ratios: [...[55, 50, 46, 43, 40, 38, 35, 33].map((units) => 60 / units), 1, 60 / 67],
    async open(display) {
      const browser = await puppeteer.launch({
        browser: "firefox", executablePath: firefox, headless: false, protocol: "webDriverBiDi", defaultViewport: null,
        env: windowed(display), args: ["--width=1366", "--height=768"],
      });
      return { page: (await browser.pages())[0], close: () => browser.close() };
    },
  },
];

// The gestures, in order, as xdotool names the keys; typed at the window
// that has the keyboard, as a keyboard types (XTEST), not sent to it.
const gestures = [...Array(8).fill("ctrl+plus"), "ctrl+0", "ctrl+minus"];

// Polls `probe` until it gives a truthy value, for at most `ms`; the last value.
async function until(probe, ms) {
  let last;
  for (const end = Date.now() + ms; ;) {
    last = await probe();
    if (last || Date.now() > end) return last;
    await pause(100);
  }
}

for (const browser of browsers) {
  const missing = !browser.program ? `no ${browser.name} on PATH` : desktopMissing;
  test(`${browser.name} zoomed by Ctrl-+, Ctrl-minus and Ctrl-0: every cell in its colours after each`,
       { skip: skipFor(missing) }, async (t) => {
    assert.equal(missing, false, missing || "");
    const { server, display } = await startDisplay();
    let opened;
    try {
      opened = await browser.open(display);
      const { page } = opened;
      await page.goto(pathToFileURL(html).href);
      const window = await windowNamed(display, "Callwright", 60);
      assert.ok(window, `${browser.name} showed no Callwright window`);
      tool(display, "windowfocus", "--sync", window);
      assert.equal(await waitForScreen(page, expected.waits[0]), "", "welcome");
      // A click on the screen, as a person starts, and the keyboard is the page's.
      tool(display, "mousemove", "--window", window, "683", "300", "click", "1");
      assert.ok(await until(() => page.evaluate(() => document.hasFocus()), 5000), "the page has no keyboard");
      tool(display, "key", "Return");
      assert.equal(await waitForScreen(page, expected.waits[1]), "", "question 1");
      // The page's fit as it stands: the ratio, the cell, and whether the
      // canvas is drawn at its own size on whole device pixels.
      const fitted = () => page.evaluate(() => {
        const canvas = document.getElementById("pixels");
        const box = canvas.getBoundingClientRect();
        const r = devicePixelRatio;
        const whole = (v) => Math.abs(v * r - Math.round(v * r)) < 0.02;
        return { ratio: r, width: canvas.width, height: canvas.height,
                 exact: Math.abs(box.width * r - canvas.width) < 0.05 && Math.abs(box.height * r - canvas.height) < 0.05 &&
                   whole(box.left) && whole(box.top) };
      });
      // The X server's pixels, once they show the page's fit: the last
      // finding, or what screenDiffers saw.
      const check = async (label) => {
        const fit = await until(async () => { const f = await fitted(); return f.exact && f; }, 5000);
        assert.ok(fit, `${label}: the page did not refit: ${JSON.stringify(await fitted())}`);
        let found = "no shot";
        await until(async () => {
          const cells = screenIn(displayPixels(display));
          found = !cells ? "the screen is not in the window" : cells.error ? cells.error
            : cells.width !== fit.width ? `the window shows cells ${cells.width / 80} wide, the page draws ${fit.width / 80}`
              : screenDiffers(await videoOf(page), cells);
          return typeof found === "object";
        }, 5000);
        assert.equal(typeof found, "object", `${label}: ${found}`);
        t.diagnostic(`${label}: ratio ${fit.ratio.toFixed(4)}, cells ${fit.width / 80}x${fit.height / 25} device pixels`);
      };
      await check("at 100 %");
      for (const [step, gesture] of gestures.entries()) {
        const before = (await fitted()).ratio;
        tool(display, "key", gesture);
        const wanted = browser.ratios[step];
        const ratio = await until(async () => {
          const now = (await fitted()).ratio;
          return Math.abs(now - wanted) < 1e-6 && now;
        }, 10000);
        assert.ok(ratio, `${gesture} after ${before}: the ratio is ${(await fitted()).ratio}, wanted ${wanted}`);
        await check(`${gesture} (step ${step + 1})`);
      }
    } finally {
      await opened?.close();
      server.kill();
    }
  });
}
