// Makes callwright.html: one file holding the page, its script, xterm.js
// and the WebAssembly, so that it works opened from disk or from any
// static host, and fetches nothing.
// Usage: node build.mjs PROGRAM.wasm OUTPUT.html
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [wasmPath, outputPath] = process.argv.slice(2);
const read = (path) => readFileSync(join(here, path), "utf8");
// A script must not hold "</script" in a string of its own.
const inScript = (text) => text.replaceAll("</script", "<\\/script");

const parts = {
  "/*XTERM_CSS*/": read("node_modules/@xterm/xterm/css/xterm.css"),
  "/*PAGE_CSS*/": read("page.css"),
  "/*XTERM_JS*/": inScript(read("node_modules/@xterm/xterm/lib/xterm.js")),
  "/*WASM_BASE64*/": readFileSync(wasmPath).toString("base64"),
  "/*PAGE_JS*/": inScript(read("page.js")),
};
let page = read("page.html");
for (const [marker, text] of Object.entries(parts)) {
  if (!page.includes(marker)) throw new Error(`page.html has no ${marker}`);
  page = page.replace(marker, () => text);
}
writeFileSync(outputPath, page);
