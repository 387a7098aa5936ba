// Makes callwright.html: one file holding the page, its style, its script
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
// A script must not hold "</script" in a string of its own, nor a style
// "</style".
const inScript = (text) => text.replaceAll("</script", "<\\/script");

const parts = {
  "/*PAGE_CSS*/": read("page.css").replaceAll("</style", "<\\/style"),
  "/*WASM_BASE64*/": readFileSync(wasmPath).toString("base64"),
  "/*PAGE_JS*/": inScript(read("page.js")),
};
let page = read("page.html");
for (const [marker, text] of Object.entries(parts)) {
  if (!page.includes(marker)) throw new Error(`page.html has no ${marker}`);
  page = page.replace(marker, () => text);
}

// The policy lets run only the page's own script and style, by their
// hashes (the script sets sizes through the style object, which the
// policy leaves alone).
const hashOf = (tag) => [...page.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, "g"))].map(
  ([, body]) => `'sha256-${createHash("sha256").update(body, "utf8").digest("base64")}'`);
const policy = ["default-src 'none'", `script-src ${hashOf("script").join(" ")} 'wasm-unsafe-eval'`,
  `style-src ${hashOf("style").join(" ")}`, "img-src data:", "connect-src 'none'", "base-uri 'none'",
  "form-action 'none'"].join("; ");
if (!page.includes("/*POLICY*/")) throw new Error("page.html has no /*POLICY*/");
page = page.replace("/*POLICY*/", policy);
writeFileSync(outputPath, page);
