// The page's speed in headless Chromium on a generated data set (not a test:
// nothing here passes or fails on a time). It prints a Markdown table:
// from picking the folder to the walk shown and to the first screen drawn,
// and the per-picture decode (GetPicture through the module's KorvaDecode)
// in the browser's worker against the same host code built natively, run on
// the same data set in the same run.
//
//   node bench.js PAGE_FOLDER NATIVE_DECODE [PICTURES]
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { serve } = require("../server.js");

const [pageFolder, nativeDecode, pictureArgument] = process.argv.slice(2);
const pictures = Number(pictureArgument ?? 5000);
const kRounds = 5;

// PICTURES DSP files of 1-4 by 1-3 cells, listed in a list of as many lines,
// in a data root named "bench".
function makeDataSet(parent) {
  const root = path.join(parent, "bench");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  const palette = Buffer.alloc(64);
  for (let i = 0; i < 64; ++i) palette[i] = (i * 37) & 0xff;
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), palette);
  const lines = [];
  for (let i = 0; i < pictures; ++i) {
    const name = `S${String(i).padStart(4, "0")}`;
    const width = 1 + (i % 4);
    const height = 1 + (i % 3);
    lines.push(`${name},${width},${height}`);
    const cells = Buffer.alloc(width * height * 128);
    for (let b = 0; b < cells.length; ++b) cells[b] = (b * 7 + i) & 0xff;
    fs.writeFileSync(path.join(root, "DSP", `${name}.DSP`), cells);
  }
  fs.writeFileSync(path.join(root, "DSP.LST"), lines.join("\r\n") + "\r\n");
  return root;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "korva-web-bench-"));
  try {
    const root = makeDataSet(scratch);
    const nativeRuns = Array.from({ length: kRounds }, () =>
      JSON.parse(execFileSync(nativeDecode, [scratch, "bench"], { encoding: "utf8" })));

    const site = await serve(path.resolve(pageFolder));
    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await page.goto(site.origin + "/");
    await page.setInputFiles("#pick-folder", root);
    await page.waitForFunction(() => document.body.dataset.walked === "yes", null, { timeout: 600000 });
    await page.waitForFunction(() => document.body.dataset.firstScreen === "yes");
    const timings = await page.evaluate(() => window.korvaTimings);
    // The decode, timed in the worker around the module's KorvaDecode as
    // natively around the same function: every picture once in 1P, in
    // rounds (a worker's clock ticks in steps of 100 µs, a round's total
    // does not notice).
    const browserRoundsUs = await page.workers()[0].evaluate((rounds) => {
      const perPicture = [];
      for (let round = 0; round < rounds; ++round) {
        const started = performance.now();
        for (const source of sources) {
          if (source.state === "picture") korva.ccall("KorvaDecode", "number", ["string", "number"], [source.path, 0]);
        }
        perPicture.push((1000 * (performance.now() - started)) / sources.filter((s) => s.state === "picture").length);
      }
      return perPicture;
    }, kRounds);
    await browser.close();
    site.server.close();

    const browserUs = median(browserRoundsUs);
    const nativeUs = median(nativeRuns.map((run) => run.meanUs));
    const rows = [
      ["picking to the walk shown", `${(timings.walked - timings.picked).toFixed(0)} ms`, "", ""],
      ["picking to the first screen drawn", `${(timings.firstScreen - timings.picked).toFixed(0)} ms`, "", "≤ 1000 ms"],
      ["the walk in the module (IsSupported, GetPictureInfo, the words' facts)", `${timings.walkInModuleMs.toFixed(0)} ms`,
       `${median(nativeRuns.map((run) => run.walkMs)).toFixed(0)} ms`, ""],
      [`decode per picture (GetPicture), median of ${kRounds} rounds`, `${browserUs.toFixed(0)} µs`, `${nativeUs.toFixed(0)} µs`,
       `≤ 2× native: ${(browserUs / nativeUs).toFixed(2)}×`],
    ];
    console.log(`${pictures} pictures of 1-4 × 1-3 cells, a ${pictures}-line DSP.LST\n`);
    console.log("| | browser (Chromium, WebAssembly) | native | goal |");
    console.log("|---|---:|---:|---|");
    for (const row of rows) console.log(`| ${row.join(" | ")} |`);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
