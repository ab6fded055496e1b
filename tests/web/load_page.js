// Loads window.Emblemix from build/web/emblemix.html into node: the page's
// own engine and API scripts, as the browser runs them, nothing rebuilt.
"use strict";
const fs = require("fs");
const vm = require("vm");

function loadEmblemix(htmlPath) {
  const html = fs.readFileSync(htmlPath, "utf8");
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  if (scripts.length !== 3) throw new Error(`${htmlPath}: expected 3 inline scripts, found ${scripts.length}`);
  // The engine's loader asks node for these when it runs outside a page.
  globalThis.require = require;
  globalThis.__dirname = __dirname;
  vm.runInThisContext(`${scripts[0]}\n;globalThis.createEmblemixEngine = createEmblemixEngine;`);
  vm.runInThisContext(`${scripts[1]}\n;globalThis.Emblemix = Emblemix;`);
  return globalThis.Emblemix.ready;
}

module.exports = { loadEmblemix };
