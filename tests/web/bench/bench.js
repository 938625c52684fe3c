// The page's speed in headless Chromium on a data set (not a test: nothing
// here passes or fails on a time). It prints a Markdown table: from picking
// the folder (before a file is read) to the walk shown and to the first
// screen drawn, against the native converter's run over the same data set
// (`korvadsp convert`, both banks, started in the data root's parent); the
// renderer's memory (page and worker: the resident size of Chromium's
// renderer process) at the first screen and with the grid scrolled to its
// end; and the per-picture decode (GetPicture through the module's
// KorvaDecode) in the browser's worker against the same host code built
// natively, run on the same data set in the same run.
//
//   node bench.js PAGE_FOLDER NATIVE_DECODE KORVADSP [PICTURES | DATA_ROOT]
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { serve } = require("../server.js");

const [pageFolder, nativeDecode, korvadspArgument, dataArgument] = process.argv.slice(2);
const korvadsp = path.resolve(korvadspArgument);
const givenRoot = dataArgument !== undefined && !/^\d+$/.test(dataArgument) ? path.resolve(dataArgument) : null;
const pictures = givenRoot === null ? Number(dataArgument ?? 5000) : 0;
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
  const digits = String(pictures - 1).length;
  for (let i = 0; i < pictures; ++i) {
    const name = `S${String(i).padStart(Math.max(4, digits), "0")}`;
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

// The native converter's whole run over the data root, in milliseconds.
function timeConverter(root, scratch) {
  const out = fs.mkdtempSync(path.join(scratch, "converted-"));
  const started = process.hrtime.bigint();
  execFileSync(korvadsp, ["convert", "-q", "-b", "both", "-o", out, path.basename(root)], { cwd: path.dirname(root) });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  fs.rmSync(out, { recursive: true, force: true });
  return ms;
}

// The resident size of the browser's renderer processes, in MiB.
async function rendererMiB(browser) {
  const session = await browser.newBrowserCDPSession();
  const { processInfo } = await session.send("SystemInfo.getProcessInfo");
  await session.detach();
  let kib = 0;
  for (const process of processInfo.filter((info) => info.type === "renderer")) {
    const status = fs.readFileSync(`/proc/${process.id}/status`, "utf8");
    kib += Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]);
  }
  return kib / 1024;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "korva-web-bench-"));
  try {
    const root = givenRoot ?? makeDataSet(scratch);
    const nativeRuns = Array.from({ length: kRounds }, () =>
      JSON.parse(execFileSync(nativeDecode, [path.dirname(root), path.basename(root)], { encoding: "utf8" })));
    const converterMs = median(Array.from({ length: pictures >= 50000 ? 1 : 3 }, () => timeConverter(root, scratch)));

    const site = await serve(path.resolve(pageFolder));
    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 }, acceptDownloads: true });
    await page.goto(site.origin + "/");
    // Picked on a page whose module is made, as a person picks.
    await page.waitForFunction(() => document.body.dataset.ready === "yes");
    // Picked as a user picks it: Chromium lists the folder itself (playwright's
    // setInputFiles lists it in node, too slowly for 100,000 files).
    const cdp = await page.context().newCDPSession(page);
    const { root: documentNode } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: documentNode.nodeId, selector: "#pick-folder" });
    await cdp.send("DOM.setFileInputFiles", { nodeId, files: [root] });
    await page.waitForFunction(() => document.body.dataset.walked === "yes", null, { timeout: 600000 });
    await page.waitForFunction(() => document.body.dataset.firstScreen === "yes", null, { timeout: 600000 });
    const timings = await page.evaluate(() => window.korvaTimings);
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);
    const memoryAtFirstScreen = await rendererMiB(browser);
    // The grid scrolled to its end, a screen at a time, each drawn.
    await page.evaluate(async () => {
      const drawn = () => Array.from(document.querySelectorAll("#grid canvas")).every((c) => c.dataset.decoded !== undefined);
      for (let y = 0; y < document.documentElement.scrollHeight; y += 20 * window.innerHeight) {
        window.scrollTo(0, y);
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        while (!drawn()) await new Promise((resolve) => setTimeout(resolve, 5));
      }
    });
    const memoryScrolled = await rendererMiB(browser);
    // "All as .zip", from the click to the .zip in the page, in rounds.
    const zipRoundsMs = [];
    for (let round = 0; round < (pictures >= 50000 ? 1 : 3); ++round) {
      await Promise.all([page.waitForEvent("download", { timeout: 600000 }), page.click("#download-all")]);
      zipRoundsMs.push(await page.evaluate(() => window.korvaTimings.zipMade - window.korvaTimings.zipAsked));
    }
    const found = await page.evaluate(() => document.querySelectorAll("canvas").length);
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
    const firstScreenMs = timings.firstScreen - timings.picked;
    const zipMs = median(zipRoundsMs);
    const walkMs = timings.walkInModuleMs;
    const nativeWalkMs = median(nativeRuns.map((run) => run.walkMs));
    const rows = [
      ["picking to the walk shown", `${(timings.walked - timings.picked).toFixed(0)} ms`, "", ""],
      ["picking to the first screen drawn; natively, the converter's whole run", `${firstScreenMs.toFixed(0)} ms`,
       `${converterMs.toFixed(0)} ms`, `≤ native: ${(firstScreenMs / converterMs).toFixed(2)}×`],
      ["where the first screen's time goes: the files read in the page; handed to the worker; put into the module; " +
       "the walk's first records; the first screen's pictures; their message to the page; drawn",
       [timings.filesRead - timings.picked, timings.received - timings.filesRead, timings.put - timings.received,
        timings.firstRecords - timings.put, timings.firstPictures - timings.firstRecords,
        timings.firstRecordsShown - timings.firstPictures, timings.firstScreen - timings.firstRecordsShown]
         .map((ms) => ms.toFixed(0)).join("; ") + " ms", "", ""],
      ["renderer's memory at the first screen; scrolled to the end", `${memoryAtFirstScreen.toFixed(0)} MiB; ${memoryScrolled.toFixed(0)} MiB`,
       "", `${found} canvases in the page`],
      ["\"All as .zip\", from the click to the .zip; natively, the converter's whole run", `${zipMs.toFixed(0)} ms`,
       `${converterMs.toFixed(0)} ms`, `≤ 1.2× native: ${(zipMs / converterMs).toFixed(2)}×`],
      ["the walk in the module (IsSupported, GetPictureInfo, the words' facts)", `${walkMs.toFixed(0)} ms`,
       `${nativeWalkMs.toFixed(0)} ms`, `≤ 1.2× native: ${(walkMs / nativeWalkMs).toFixed(2)}×`],
      [`decode per picture (GetPicture), median of ${kRounds} rounds`, `${browserUs.toFixed(0)} µs`, `${nativeUs.toFixed(0)} µs`,
       `≤ 1.2× native: ${(browserUs / nativeUs).toFixed(2)}×`],
    ];
    console.log((givenRoot !== null ? `the data set ${givenRoot}`
                                    : `${pictures} pictures of 1-4 × 1-3 cells, a ${pictures}-line DSP.LST`) +
                `; ${cores} cores (navigator.hardwareConcurrency)\n`);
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
