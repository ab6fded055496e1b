// The page, build/web/emblemix.html, in headless Firefox (Debian's
// firefox-esr, driven over WebDriver BiDi by puppeteer-core; nothing
// downloads a browser), opened from disk with the network cut off: the demo
// firmware and logo chosen through the file inputs, OK pressed, and the
// downloaded firmware compared byte for byte with `emblemix-cli insert`'s;
// the text logo's download with `emblemix-cli text`'s; a refusal's message;
// and no request but the page's own.
//
// Usage: node page_in_firefox.js PAGE EMBLEMIX_CLI EMBLEMIX_MAKE_DEMO
// (puppeteer-core from tests/web/package-lock.json, by `npm ci`, on NODE_PATH)
"use strict";
const { describe, it, before, after, beforeEach } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const [PAGE, CLI, MAKE_DEMO] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const FIREFOX = "/usr/bin/firefox-esr";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "emblemix-firefox-"));
const files = path.join(work, "files");
const downloads = path.join(work, "downloads");
const demo = path.join(files, "demo.dat");
const logo = path.join(files, "logo.bmp");

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The bytes of a finished download called name (Firefox writes NAME.part first).
async function downloaded(name) {
  const at = path.join(downloads, name);
  for (let waited = 0; waited < 10000; waited += 100) {
    if (fs.existsSync(at) && !fs.readdirSync(downloads).some((n) => n.endsWith(".part"))) {
      await sleep(200);
      return fs.readFileSync(at);
    }
    await sleep(100);
  }
  throw new Error(`no download ${name}; the folder holds ${fs.readdirSync(downloads)}`);
}

describe("the page in Firefox, from disk, offline", () => {
  let browser;
  let page;
  let requests;

  before(async () => {
    fs.mkdirSync(downloads, { recursive: true });
    execFileSync(MAKE_DEMO, [files], { stdio: "ignore" });
    browser = await puppeteer.launch({
      browser: "firefox",
      executablePath: FIREFOX,
      headless: true,
      userDataDir: path.join(work, "profile"),
      // Downloads go into the folder without asking.
      extraPrefsFirefox: {
        "browser.download.folderList": 2,
        "browser.download.dir": downloads,
        "browser.download.useDownloadDir": true,
        "browser.download.always_ask_before_handling_new_types": false,
        "browser.download.start_downloads_in_tmp_dir": false,
      },
    });
  });

  after(async () => {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  });

  beforeEach(async () => {
    for (const name of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, name));
    if (page) await page.close();
    page = await browser.newPage();
    // The network cut off: the page must need none. Every request the page
    // makes is still reported, so one that would leave is seen.
    await page.setOfflineMode(true);
    requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto("file://" + PAGE);
    await page.evaluate(() => Emblemix.ready);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "true",
                               { timeout: 20000 });
  });

  const text = (css) => page.$eval(css, (e) => e.textContent);
  const choose = async (id, file) => (await page.$("#" + id)).uploadFile(file);
  const paneReady = () => page.waitForFunction(
    () => !document.getElementById("extract").disabled, { timeout: 10000 });

  it("OK downloads what emblemix-cli insert writes, and nothing is fetched", async () => {
    await choose("firmware", demo);
    await choose("picture", logo);
    await page.click("#number", { count: 3 });
    await page.keyboard.type("3");
    await page.keyboard.press("Tab");
    await paneReady();
    assert.equal(await text("#now-title"), "Сейчас в слоте 3");
    await page.click("#ok");
    const got = await downloaded("demo.dat");

    const expected = path.join(work, "expected.dat");
    fs.copyFileSync(demo, expected);
    execFileSync(CLI, ["insert", expected, logo, "3"], { stdio: "ignore" });
    assert.ok(got.equals(fs.readFileSync(expected)), "the download differs from the CLI's firmware");
    assert.equal(await text("#status"), "ОК: Новая прошивка скачана как demo.dat");
    assert.equal(await page.$eval("#number", (box) => box.value), "4");

    // The page itself, its embedded engine (a data: URL) and the download's
    // blob: were all it asked for; nothing with a host.
    const own = /^(file|data|blob):/;
    assert.deepEqual(requests.filter((url) => !own.test(url)), []);
    assert.equal(await page.evaluate(() => performance.getEntriesByType("resource").length), 0);
  });

  it("the text logo saves what emblemix-cli text draws with the page's font", async () => {
    const font = path.join(work, "shipped.ttf");
    fs.writeFileSync(font, Buffer.from(await page.evaluate(() => Array.from(Emblemix.defaultFont))));
    await page.click("#text-logo-open");
    await page.type("#text-lines", "Кафе «Уют»\nТел. 123-45-67");
    await page.click("input[name=align][value=right]");
    await page.select("#text-frame", "1");
    await page.waitForFunction(() => !document.getElementById("text-save").disabled,
                               { timeout: 10000 });
    await page.click("#text-save");
    const got = await downloaded("text-128.bmp");
    const expected = path.join(work, "text.bmp");
    execFileSync(CLI, ["text", "Кафе «Уют»\nТел. 123-45-67", expected, "--font", font,
                       "--align", "right", "--frame", "1"], { stdio: "ignore" });
    assert.ok(got.equals(fs.readFileSync(expected)), "the download differs from the CLI's logo");
    assert.equal(await text("#picture-name"), "text-128.bmp");
  });

  it("a refusal shows the dialog's message and downloads nothing", async () => {
    await choose("firmware", demo);
    await choose("picture", demo); // a firmware is no logo
    await page.waitForFunction(
      () => document.getElementById("write-note").textContent === "Рисунок не подходит",
      { timeout: 10000 });
    await page.click("#ok");
    assert.equal(await text("#status"), "Ошибка формата файла логотипа");
    await sleep(500);
    assert.deepEqual(fs.readdirSync(downloads), []);
  });
});
