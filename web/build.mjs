// Makes callwright.html: one file holding the page, its script, xterm.js
// and the WebAssembly, so that it works opened from disk or from any
// static host, and fetches nothing.
// Usage: node build.mjs PROGRAM.wasm OUTPUT.html
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [wasmPath, outputPath] = process.argv.slice(2);
const read = (path) => readFileSync(join(here, path), "utf8");
// A script must not hold "</script" in a string of its own.
const inScript = (text) => text.replaceAll("</script", "<\\/script");

// The pinned xterm.js gives the class that hides a blinking cell to the
// span after a run of them too, so a cell beside the blinking ones went
// blank: the class is given where a span is made, for that span alone.
function mendBlink(xterm) {
  const hide = '!c&&W.isBlink()&&T.push("xterm-blink-hidden");';
  const given = `,${hide}`;
  const made = 'else w=this._document.createElement("span");';
  if (xterm.split(given).length !== 2 || xterm.split(made).length !== 2)
    throw new Error("xterm.js is not the version whose blink this mends");
  return xterm.replace(given, ";").replace(made, made + hide);
}

const parts = {
  "/*XTERM_CSS*/": read("node_modules/@xterm/xterm/css/xterm.css"),
  "/*PAGE_CSS*/": read("page.css"),
  "/*XTERM_JS*/": inScript(mendBlink(read("node_modules/@xterm/xterm/lib/xterm.js"))),
  "/*WASM_BASE64*/": readFileSync(wasmPath).toString("base64"),
  "/*PAGE_JS*/": inScript(read("page.js")),
};
let page = read("page.html");
for (const [marker, text] of Object.entries(parts)) {
  if (!page.includes(marker)) throw new Error(`page.html has no ${marker}`);
  page = page.replace(marker, () => text);
}

// The policy lets run only the page's own two scripts, by their hashes.
// Styles stay inline: xterm.js makes its own style elements and attributes
// as it draws.
const hashes = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(
  ([, body]) => `'sha256-${createHash("sha256").update(body, "utf8").digest("base64")}'`);
const policy = ["default-src 'none'", `script-src ${hashes.join(" ")} 'wasm-unsafe-eval'`,
  "style-src 'unsafe-inline'", "img-src data:", "connect-src 'none'", "base-uri 'none'",
  "form-action 'none'"].join("; ");
if (!page.includes("/*POLICY*/")) throw new Error("page.html has no /*POLICY*/");
page = page.replace("/*POLICY*/", policy);
writeFileSync(outputPath, page);
