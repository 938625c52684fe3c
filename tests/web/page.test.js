// The browser page in headless Chromium (the system's, driven by
// playwright-core): what it shows and downloads is held to what the native
// converter writes for the same data set. Where the page, the converter and
// the sample are: harness.js.
//
//   KORVA_SCREENSHOT  where to save a screenshot of the sample (optional)
"use strict";
const { test, before, after, beforeEach, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { execFileSync, spawnSync } = require("node:child_process");
const { readPng, opaqueRgba, rgbaWithAlpha, readZip } = require("./png.js");
const { pageFolder, korvadsp, sample, startSession, endSession, watchedPage, closeWatchedPage } =
  require("./harness.js");

let session;
let site;
let scratch;
let watched;  // the page open now, its errors and requests watched
let context;
let page;

// The converter's pictures of a data root: `korvadsp convert` run in the
// root's parent folder on the root's name, as a user runs it.
function convert(root, options) {
  const out = fs.mkdtempSync(path.join(scratch, "converted-"));
  const run = spawnSync(korvadsp, ["convert", ...options, "-o", out, path.basename(root)],
                        { cwd: path.dirname(root), encoding: "utf8" });
  return { out, stdout: run.stdout, stderr: run.stderr, status: run.status };
}

function filesBelow(folder, relative = "") {
  const found = [];
  for (const name of fs.readdirSync(path.join(folder, relative)).sort()) {
    const child = relative === "" ? name : `${relative}/${name}`;
    if (fs.statSync(path.join(folder, child)).isDirectory()) found.push(...filesBelow(folder, child));
    else found.push(child);
  }
  return found;
}

// "DSP/ROBOT.1p.png" -> the canvas it belongs to.
function canvasOfPng(name) {
  const match = /^(.*)\.(1p|2p)\.png$/.exec(name);
  return { dsp: `${match[1]}.DSP`, bank: match[2] };
}

async function pickFolder(folder) {
  await page.setInputFiles("#pick-folder", folder);
  await waitForPictures();
}

// Until the walk is shown and every canvas is drawn (or failed).
async function waitForPictures() {
  await page.waitForFunction(() => document.body.dataset.walked === "yes" && document.body.dataset.firstScreen === "yes");
  await scrollUntilAllDecoded();
}

// Every canvas the grid shows, each once, drawn (or failed), with its
// pixels: the grid holds cards only for the rows near the screen, so it is
// scrolled through from its top to its end, each screen waited for until its
// canvases are drawn.
async function collectGrid() {
  return page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const pending = () => Array.from(document.querySelectorAll("#grid canvas")).some((c) => c.dataset.decoded === undefined);
    const seen = new Map();
    window.scrollTo(0, 0);
    for (;;) {
      await frame();
      while (pending()) await new Promise((resolve) => setTimeout(resolve, 10));
      for (const canvas of document.querySelectorAll("#grid canvas")) {
        const key = `${canvas.dataset.dsp} ${canvas.dataset.bank}`;
        if (seen.has(key)) continue;
        const drawn = canvas.dataset.decoded === "yes";
        seen.set(key, {
          dsp: canvas.dataset.dsp, bank: canvas.dataset.bank, width: canvas.width, height: canvas.height,
          decoded: canvas.dataset.decoded,
          rgba: drawn ? Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data) : [],
        });
      }
      if (window.innerHeight + window.scrollY >= document.documentElement.scrollHeight - 1) break;
      window.scrollBy(0, window.innerHeight);
    }
    window.scrollTo(0, 0);
    await frame();
    return Array.from(seen.values());
  });
}

async function scrollUntilAllDecoded() {
  await collectGrid();
}

async function canvasPixels(dsp, bank, where = "#grid") {
  return page.evaluate(({ dsp, bank, where }) => {
    const canvas = Array.from(document.querySelectorAll(`${where} canvas`))
      .find((c) => c.dataset.dsp === dsp && c.dataset.bank === bank);
    if (canvas === undefined) return null;
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, decoded: canvas.dataset.decoded, rgba: Array.from(data) };
  }, { dsp, bank, where });
}

// Every canvas of the grid holds, pixel for pixel, the picture the
// converter wrote for its DSP file and bank, and there is one canvas per
// picture the converter wrote.
async function assertGridEqualsConverter(converted) {
  const pngs = filesBelow(converted).filter((name) => name.endsWith(".png"));
  assert.ok(pngs.length > 0, "the converter wrote no picture");
  const shown = new Map((await collectGrid()).map((canvas) => [`${canvas.dsp} ${canvas.bank}`, canvas]));
  assert.deepEqual([...shown.keys()].sort(), pngs.map((name) => {
    const { dsp, bank } = canvasOfPng(name);
    return `${dsp} ${bank}`;
  }).sort());
  for (const name of pngs) {
    const { dsp, bank } = canvasOfPng(name);
    const expected = readPng(fs.readFileSync(path.join(converted, name)));
    const canvas = shown.get(`${dsp} ${bank}`);
    assert.equal(canvas.decoded, "yes", `${dsp} ${bank} not drawn`);
    assert.deepEqual([canvas.width, canvas.height], [expected.width, expected.height], `${dsp} ${bank}: size`);
    const want = opaqueRgba(expected);
    const differ = canvas.rgba.findIndex((byte, i) => byte !== want[i]);
    assert.equal(differ, -1, `${dsp} ${bank}: pixel ${Math.floor(differ / 4)} differs from ${name}`);
  }
}

async function failureLines() {
  return page.$$eval("#failures li", (items) => items.map((item) => item.textContent));
}

async function download(click) {
  const [file] = await Promise.all([page.waitForEvent("download"), click()]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

// A .zip of `entries` [{name, data}], each deflated as a user's zip tool
// deflates it (or stored, with `store`). An entry may also carry `flags`
// (the general-purpose bits), `declaredSize` (the size its headers claim,
// in place of its data's), `packed` (its bytes as they lie in the .zip) and
// `sameDataAs` (the index of an earlier entry whose local header and data
// it shares, as a "zip bomb" of overlapping entries does). With `zip64`,
// or with more than 65,535 entries, the end of the central directory is a
// zip64 end record and its locator, the classic record saying 0xFFFF.
function makeZip(entries, { zip64 = entries.length > 0xffff } = {}) {
  const locals = [];
  const central = [];
  const placed = [];
  let offset = 0;
  entries.forEach((entry, index) => {
    const data = entry.data;
    const nameBytes = Buffer.isBuffer(entry.name) ? entry.name : Buffer.from(entry.name);
    const method = entry.store ? 0 : 8;
    const packed = entry.packed ?? (entry.store ? data : zlib.deflateRawSync(data));
    const crc = zlib.crc32(data);
    const size = entry.declaredSize ?? data.length;
    const flags = entry.flags ?? 0;
    let at = offset;
    if (entry.sameDataAs !== undefined) {
      at = placed[entry.sameDataAs];
    } else {
      const local = Buffer.alloc(30);
      local.writeUInt32LE(0x04034b50, 0);
      local.writeUInt16LE(20, 4);
      local.writeUInt16LE(flags, 6);
      local.writeUInt16LE(method, 8);
      local.writeUInt32LE(crc, 14);
      local.writeUInt32LE(packed.length, 18);
      local.writeUInt32LE(size, 22);
      local.writeUInt16LE(nameBytes.length, 26);
      locals.push(local, nameBytes, packed);
      offset += 30 + nameBytes.length + packed.length;
    }
    placed[index] = at;
    const header = Buffer.alloc(46);
    header.writeUInt32LE(0x02014b50, 0);
    header.writeUInt16LE(20, 4);
    header.writeUInt16LE(20, 6);
    header.writeUInt16LE(flags, 8);
    header.writeUInt16LE(method, 10);
    header.writeUInt32LE(crc, 16);
    header.writeUInt32LE(packed.length, 20);
    header.writeUInt32LE(size, 24);
    header.writeUInt16LE(nameBytes.length, 28);
    header.writeUInt32LE(at, 42);
    central.push(header, nameBytes);
  });
  const centralBytes = Buffer.concat(central);
  const ends = [];
  if (zip64) {
    const record = Buffer.alloc(56);
    record.writeUInt32LE(0x06064b50, 0);
    record.writeBigUInt64LE(44n, 4); // the record's size after these 12 bytes
    record.writeUInt16LE(45, 12);
    record.writeUInt16LE(45, 14);
    record.writeBigUInt64LE(BigInt(entries.length), 24);
    record.writeBigUInt64LE(BigInt(entries.length), 32);
    record.writeBigUInt64LE(BigInt(centralBytes.length), 40);
    record.writeBigUInt64LE(BigInt(offset), 48);
    const locator = Buffer.alloc(20);
    locator.writeUInt32LE(0x07064b50, 0);
    locator.writeBigUInt64LE(BigInt(offset + centralBytes.length), 8);
    locator.writeUInt32LE(1, 16);
    ends.push(record, locator);
  }
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(zip64 ? 0xffff : entries.length, 8);
  end.writeUInt16LE(zip64 ? 0xffff : entries.length, 10);
  end.writeUInt32LE(zip64 ? 0xffffffff : centralBytes.length, 12);
  end.writeUInt32LE(zip64 ? 0xffffffff : offset, 16);
  return Buffer.concat([...locals, centralBytes, ...ends, end]);
}

// A folder's files as entries below `prefix`; `encodeName` gives a name's
// bytes (UTF-8 by default, no flag set).
function folderEntries(folder, prefix, encodeName = (name) => Buffer.from(name)) {
  return filesBelow(folder).map((name) => ({ name: encodeName(prefix + name), data: fs.readFileSync(path.join(folder, name)) }));
}

function zipFolder(folder, prefix, encodeName) {
  return makeZip(folderEntries(folder, prefix, encodeName));
}

// Opens `zip` (bytes) as "NAME.zip" through the second file input.
async function openZip(zip, name = "sample.zip") {
  const zipPath = path.join(scratch, name);
  fs.writeFileSync(zipPath, zip);
  await page.setInputFiles("#pick-zip", zipPath);
}

before(async () => {
  session = await startSession("korva-web-");
  ({ site, scratch } = session);
});

after(async () => endSession(session));

// A new context and page with `options` and `init` (harness.js), the one
// before closed and held to its watch.
async function openPage(options = {}, init = null) {
  if (watched !== undefined) await closeWatchedPage(watched);
  watched = await watchedPage(session, options, init);
  ({ context, page } = watched);
  await page.goto(site.origin + "/");
}

beforeEach(async () => {
  watched = undefined;
  await openPage();
});

afterEach(async () => {
  const closing = watched;
  watched = undefined;
  await closeWatchedPage(closing);
});

test("the sample, picked as a folder, shows every picture in both banks as the converter writes it", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  assert.equal(converted.status, 0, converted.stderr);
  await pickFolder(sample);
  await assertGridEqualsConverter(converted.out);
  assert.equal(await page.textContent("#progress"), "7 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped");
  assert.equal(await page.isHidden("#failures-section"), true);
  assert.equal(await page.textContent(".card figcaption span"), "1×1 cells · 16×16 px");
  // GetPicture called the page's progress callback once a cell: ROBOT is 3 by 5 cells.
  assert.deepEqual(await page.$$eval('#grid canvas[data-dsp="DSP/ROBOT.DSP"]', (all) => all.map((c) => c.dataset.cells)),
                   ["15", "15"]);
  if (process.env.KORVA_SCREENSHOT) await page.screenshot({ path: process.env.KORVA_SCREENSHOT });
  // Only the page's own files were asked for.
  assert.deepEqual([...new Set(site.asked)].sort(),
                   ["/", "/edit.js", "/fflate.min.js", "/korvadsp.js", "/korvadsp.wasm", "/page.js", "/pako.min.js", "/png.js", "/style.css", "/words.js", "/worker.js"]);
});

test("a dropped .zip of the sample shows the same pictures", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  const zip = zipFolder(sample, "sample/");
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], "sample.zip", { type: "application/zip" }));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, Array.from(zip));
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
});

test("a dropped folder shows the same pictures", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  // Chromium's own drag and drop, as from a file manager.
  const cdp = await context.newCDPSession(page);
  const data = { items: [], files: [sample], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await cdp.send("Input.dispatchDragEvent", { type, x: 400, y: 400, data });
  }
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
  assert.equal(await page.isHidden("#drop-hint"), true);
});

test("a .zip of a data root's contents walks as that folder", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  const zipPath = path.join(scratch, "sample.zip");
  fs.writeFileSync(zipPath, zipFolder(sample, ""));
  await page.setInputFiles("#pick-zip", zipPath);
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
});

test("the keys 1 and 2 choose the bank, in the grid and in the large view", async () => {
  await pickFolder(sample);
  const visibleBanks = () => page.$$eval("#grid canvas", (all) =>
    [...new Set(all.filter((c) => !c.hidden).map((c) => c.dataset.bank))].sort());
  assert.deepEqual(await visibleBanks(), ["1p", "2p"]);
  await page.keyboard.press("2");
  assert.deepEqual(await visibleBanks(), ["2p"]);
  await page.keyboard.press("1");
  assert.deepEqual(await visibleBanks(), ["1p"]);

  const converted = convert(sample, ["-q", "-b", "both"]);
  await page.click('.card[data-index="2"]'); // ROBOT, the third in name order
  await page.waitForSelector("#viewer-canvas[data-decoded=yes]");
  assert.equal(await page.textContent("#viewer-name"), "DSP/ROBOT.DSP 1P");
  await page.keyboard.press("2");
  await page.waitForSelector('#viewer-canvas[data-bank="2p"][data-decoded=yes]');
  const large = await canvasPixels("DSP/ROBOT.DSP", "2p", "#viewer-stage");
  assert.deepEqual(large.rgba, Array.from(opaqueRgba(readPng(fs.readFileSync(path.join(converted.out, "DSP/ROBOT.2p.png"))))));
  assert.equal(await page.textContent("#list-line"), "ROBOT,3,5");
  // The large view's own box turns index 0 transparent, here and in the grid.
  await page.check("#viewer-transparent");
  await page.waitForFunction(() => {
    const canvas = document.getElementById("viewer-canvas");
    return canvas.dataset.decoded === "yes" && canvas.getContext("2d").getImageData(0, 0, 1, 1).data[3] === 0;
  });
  assert.equal(await page.isChecked("#transparent"), true);
  await page.uncheck("#viewer-transparent");
  await page.waitForSelector('#viewer-canvas[data-bank="2p"][data-decoded=yes]');
  assert.equal((await page.$$("#swatches li")).length, 16);

  await page.selectOption("#zoom", "4");
  assert.equal(await page.getAttribute("#viewer-canvas", "data-zoom"), "4");
  await page.keyboard.press("+");
  assert.equal(await page.getAttribute("#viewer-canvas", "data-zoom"), "6");
  assert.equal(await page.$eval("#viewer-canvas", (c) => c.style.width), "288px"); // 48 pixels at 6x
  await page.keyboard.press("-");
  await page.keyboard.press("-");
  assert.equal(await page.getAttribute("#viewer-canvas", "data-zoom"), "3");
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction(() => document.getElementById("viewer-name").textContent === "DSP/SWATCH.DSP 2P");
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#viewer"), true);
});

test("index 0 transparent clears exactly the pixels of index 0, in every canvas", async () => {
  const transparent = convert(sample, ["-q", "-b", "both", "-t"]);
  await pickFolder(sample);
  await page.check("#transparent");
  let transparentPixels = 0;
  for (const name of filesBelow(transparent.out)) {
    const { dsp, bank } = canvasOfPng(name);
    const png = readPng(fs.readFileSync(path.join(transparent.out, name)));
    assert.equal(png.alpha[0], 0, `${name}: index 0 is not transparent in the converter's PNG`);
    transparentPixels += png.indices.filter((index) => index === 0).length;
    // A transparent pixel reads back as 0, 0, 0, 0 from a canvas.
    const want = Array.from(rgbaWithAlpha(png)).map((byte, i, all) => (all[i - (i % 4) + 3] === 0 ? 0 : byte));
    const canvas = await canvasPixels(dsp, bank);
    const differ = canvas.rgba.findIndex((byte, i) => byte !== want[i]);
    assert.equal(differ, -1, `${dsp} ${bank}: pixel ${Math.floor(differ / 4)} differs from ${name}`);
  }
  assert.ok(transparentPixels > 0, "no picture of the sample has a pixel of index 0");
  await page.uncheck("#transparent");
  await assertGridEqualsConverter(convert(sample, ["-q", "-b", "both"]).out);
});

test("a data set larger than a screen decodes as it scrolls, every picture as the converter writes it", async () => {
  // 150 pictures of 1-3 by 1-2 cells, listed in reverse name order.
  const root = path.join(scratch, "many");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 29) & 0xff)));
  const lines = [];
  for (let i = 0; i < 150; ++i) {
    const name = `M${String(i).padStart(3, "0")}`;
    const [width, height] = [1 + (i % 3), 1 + (i % 2)];
    lines.unshift(`${name},${width},${height}`);
    fs.writeFileSync(path.join(root, "DSP", `${name}.DSP`),
                     Buffer.from(Array.from({ length: 128 * width * height }, (_, b) => (b * 11 + i) & 0xff)));
  }
  fs.writeFileSync(path.join(root, "DSP.LST"), lines.join("\r\n"));
  const converted = convert(root, ["-q", "-b", "both"]);
  assert.equal(converted.status, 0, converted.stderr);
  // Every text the progress line shows on the way.
  await page.evaluate(() => {
    window.progressTexts = [];
    new MutationObserver(() => window.progressTexts.push(document.getElementById("progress").textContent))
      .observe(document.getElementById("progress"), { childList: true, characterData: true, subtree: true });
  });
  await page.setInputFiles("#pick-folder", root);
  await page.waitForFunction(() => document.body.dataset.walked === "yes");
  const progress = await page.evaluate(() => window.progressTexts);
  assert.ok(progress.some((text) => /^152 files read; walking: \d+ of 150 DSP files$/.test(text)), progress.join("\n"));
  assert.equal(progress.at(-1), "152 files, 150 DSP files: 150 pictures, 0 failed, 0 skipped");
  // Only what is near the screen has been asked for so far.
  const drawnBefore = await page.$$eval("#grid canvas[data-decoded]", (all) => all.length);
  assert.ok(drawnBefore < 300, `${drawnBefore} of 300 canvases drawn before any scrolling`);
  await scrollUntilAllDecoded();
  await assertGridEqualsConverter(converted.out);
  // The walk and every picture's GetPicture took the list's answers from one reading of it.
  assert.equal(await page.workers()[0].evaluate(() => korva.ccall("KorvaListsRead", "number", [], [])), 1);

  // Picked again and, before its walk is shown, the sample: the sample alone is shown.
  await page.setInputFiles("#pick-folder", root);
  await pickFolder(sample);
  await assertGridEqualsConverter(convert(sample, ["-q", "-b", "both"]).out);
  assert.equal(await page.textContent("#progress"), "7 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped");
});

test("a DSP file named in Japanese is found through code page 932, as by the converter", async () => {
  // ロボ.DSP on disk (UTF-8), listed in DSP.LST in Shift-JIS: 83 8D 83 7B.
  const root = path.join(scratch, "kana");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 41) & 0xff)));
  fs.writeFileSync(path.join(root, "DSP.LST"), Buffer.concat([Buffer.from([0x83, 0x8d, 0x83, 0x7b]), Buffer.from(",2,1\r\n")]));
  fs.writeFileSync(path.join(root, "DSP", "ロボ.DSP"), Buffer.from(Array.from({ length: 256 }, (_, b) => (b * 13) & 0xff)));
  const converted = convert(root, ["-q", "-b", "both"]);
  assert.equal(converted.status, 0, converted.stderr);
  await pickFolder(root);
  await assertGridEqualsConverter(converted.out);
  assert.equal(await page.textContent(".card strong"), "DSP/ロボ.DSP");
  await page.click('.card[data-index="0"]');
  await page.waitForSelector("#viewer-canvas[data-decoded=yes]");
  assert.equal(await page.textContent("#list-line"), "ロボ,2,1");
  const file = await download(() => page.click("#viewer-png"));
  assert.ok(file.bytes.equals(fs.readFileSync(path.join(converted.out, "DSP", "ロボ.1p.png"))), "ロボ.1p.png differs");
  await page.keyboard.press("Escape");

  // The same in a .zip whose names are Shift-JIS, as a Japanese Windows zip tool writes them.
  const shiftJisName = (name) => {
    const [before, after] = name.split("ロボ");
    if (after === undefined) return Buffer.from(name);
    return Buffer.concat([Buffer.from(before), Buffer.from([0x83, 0x8d, 0x83, 0x7b]), Buffer.from(after)]);
  };
  const zipPath = path.join(scratch, "kana.zip");
  fs.writeFileSync(zipPath, zipFolder(root, "kana/", shiftJisName));
  await page.setInputFiles("#pick-zip", zipPath);
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
});

test("a data set with failures says what failed in the converter's words", async () => {
  // A: a picture; B: not listed; C: listed with no width; D: listed, but
  // its file is no DSP file; the palette holds the 1P bank and no 2P bank.
  const root = path.join(scratch, "broken");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "DSP.LST"), "A,1,1\r\nC,0,2\r\nD,1,1\r\n");
  // 20 entries of F8 00, pure green: the whole 1P bank and 4 bytes of the 2P bank.
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array(20).fill([0xf8, 0x00]).flat()));
  fs.writeFileSync(path.join(root, "DSP", "A.DSP"), Buffer.alloc(128, 0x12));
  fs.writeFileSync(path.join(root, "DSP", "B.DSP"), Buffer.alloc(128));
  fs.writeFileSync(path.join(root, "DSP", "C.DSP"), Buffer.alloc(128));
  fs.writeFileSync(path.join(root, "DSP", "D.dsp.txt"), "not a DSP file");
  const converted = convert(root, ["-b", "both"]);
  assert.equal(converted.status, 1);
  const said = (converted.stderr + converted.stdout).split("\n")
    .filter((line) => line.startsWith("korvadsp: ") || line.startsWith("skipped "))
    .map((line) => line.replace(/^korvadsp: /, ""));
  assert.deepEqual(said.sort(), [
    "broken/DSP/A.DSP (2p): CHAR.PAL too short for the 2P bank (40 bytes) (result 6)",
    'broken/DSP/C.DSP: not listed in DSP.LST: no line begins with "C,", or its width or height in cells is not above 0 (result 3)',
    "skipped broken/DSP/B.DSP: not listed in DSP.LST",
  ]);

  // Picked after the sample, it replaces it.
  await pickFolder(sample);
  await pickFolder(root);
  assert.deepEqual((await failureLines()).sort(), said.sort());
  assert.deepEqual(await page.$$eval("#grid canvas", (all) => all.map((c) => `${c.dataset.dsp} ${c.dataset.bank}`)),
                   ["DSP/A.DSP 1p", "DSP/A.DSP 2p"]);
  assert.equal(await page.textContent("#progress"), "6 files, 3 DSP files: 1 picture, 1 failed, 1 skipped");
  const a1 = await canvasPixels("DSP/A.DSP", "1p");
  assert.equal(a1.decoded, "yes");
  assert.deepEqual(a1.rgba.slice(0, 8), [0, 248, 0, 255, 0, 248, 0, 255]);
  assert.equal((await canvasPixels("DSP/A.DSP", "2p")).decoded, "no");

  // Without its palette file, a data set's files are skipped, the data root named as the converter names it.
  const bare = path.join(scratch, "bare");
  fs.mkdirSync(path.join(bare, "DSP"), { recursive: true });
  fs.writeFileSync(path.join(bare, "DSP.LST"), "X,1,1\r\n");
  fs.writeFileSync(path.join(bare, "DSP", "X.DSP"), Buffer.alloc(128));
  const bareRun = convert(bare, ["-b", "both"]);
  const bareSaid = bareRun.stdout.split("\n").filter((line) => line.startsWith("skipped "));
  assert.deepEqual(bareSaid, ["skipped bare/DSP/X.DSP: CHAR.PAL missing (Object/CHAR.PAL in the data root bare)"]);
  await pickFolder(bare);
  assert.deepEqual(await failureLines(), bareSaid);
  assert.equal(await page.textContent("#progress"), "2 files, 1 DSP file: 0 pictures, 0 failed, 1 skipped");
});

test("a downloaded PNG is the converter's file, byte for byte", async () => {
  const plain = convert(sample, ["-q", "-b", "both"]);
  const transparent = convert(sample, ["-q", "-b", "both", "-t"]);
  await pickFolder(sample);
  for (const [index, bank, converted, name] of [
    [2, "1p", plain, "ROBOT"],
    [1, "2p", plain, "GRID"],
    [0, "2p", transparent, "ARROW"],
  ]) {
    await page.uncheck("#transparent");
    if (converted === transparent) await page.check("#transparent");
    await page.click(`.card[data-index="${index}"]`);
    await page.keyboard.press(bank === "1p" ? "1" : "2");
    await page.waitForSelector(`#viewer-canvas[data-bank="${bank}"][data-decoded=yes]`);
    const file = await download(() => page.click("#viewer-png"));
    assert.equal(file.name, `${name}.${bank}.png`);
    const expected = fs.readFileSync(path.join(converted.out, "DSP", `${name}.${bank}.png`));
    assert.ok(file.bytes.equals(expected), `${name}.${bank}.png differs from the converter's`);
    await page.keyboard.press("Escape");
  }
});

test("the PNG of a picture larger than libpng's small-window and IDAT sizes is the converter's too", async () => {
  // 16 by 16 cells (256 x 256 pixels) of bytes that do not compress much:
  // 33,024 bytes of rows with their filter bytes, IDAT data far above 8,192.
  const root = path.join(scratch, "large");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 53) & 0xff)));
  fs.writeFileSync(path.join(root, "DSP.LST"), "BIG,16,16\r\n");
  let seed = 12345;
  const cells = Buffer.alloc(16 * 16 * 128);
  for (let i = 0; i < cells.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    cells[i] = (seed >>> 16) & (i % 3 === 0 ? 0xff : 0x11);
  }
  fs.writeFileSync(path.join(root, "DSP", "BIG.DSP"), cells);
  const converted = convert(root, ["-q", "-b", "1p"]);
  const expected = fs.readFileSync(path.join(converted.out, "DSP", "BIG.1p.png"));
  assert.ok(readPng(expected).chunkTypes.filter((type) => type === "IDAT").length >= 2, "the converter wrote one IDAT");
  await pickFolder(root);
  await page.click('.card[data-index="0"]');
  await page.waitForSelector('#viewer-canvas[data-bank="1p"][data-decoded=yes]');
  const file = await download(() => page.click("#viewer-png"));
  assert.ok(file.bytes.equals(expected), "BIG.1p.png differs from the converter's");
});

test("all as .zip leaves out a picture whose name another took, and says so as the converter does", async () => {
  // FOO.DSP and foo.DSP both answer to the line FOO: their pictures' names differ in case alone.
  const root = path.join(scratch, "clash");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 7) & 0xff)));
  fs.writeFileSync(path.join(root, "DSP.LST"), "FOO,1,1\r\n");
  fs.writeFileSync(path.join(root, "DSP", "FOO.DSP"), Buffer.alloc(128, 0x34));
  fs.writeFileSync(path.join(root, "DSP", "foo.DSP"), Buffer.alloc(128, 0x56));
  const converted = convert(root, ["-q", "-b", "both", "-g"]);
  const said = converted.stderr.split("\n").filter((line) => line.startsWith("korvadsp: "))
    .map((line) => line.replace(/^korvadsp: /, "").replace(converted.out + "/", ""));
  assert.deepEqual(said, [
    "clash/DSP/foo.DSP: its picture DSP/foo.1p.png was already made from another file in this run",
    "clash/DSP/foo.DSP: its picture DSP/foo.2p.png was already made from another file in this run",
  ]);
  await pickFolder(root);
  const file = await download(() => page.click("#download-all"));
  const entries = readZip(file.bytes);
  assert.deepEqual([...entries.keys()].sort(), filesBelow(converted.out));
  for (const [name, bytes] of entries) {
    assert.ok(bytes.equals(fs.readFileSync(path.join(converted.out, name))), `${name} differs`);
  }
  const lines = await failureLines();
  for (const line of said) assert.ok(lines.includes(line), `not said: ${line}`);
});

test("all as .zip holds the converter's folder layout, pictures and index.html", async () => {
  const converted = convert(sample, ["-q", "-b", "both", "-g"]);
  await pickFolder(sample);
  const file = await download(() => page.click("#download-all"));
  assert.equal(file.name, "sample-pictures.zip");
  const entries = readZip(file.bytes);
  const expected = filesBelow(converted.out);
  assert.deepEqual([...entries.keys()].sort(), expected);
  for (const name of expected) {
    assert.ok(entries.get(name).equals(fs.readFileSync(path.join(converted.out, name))), `${name} differs`);
  }
});

test("all as .zip follows index 0 transparent, as the converter's -t does", async () => {
  const converted = convert(sample, ["-q", "-b", "both", "-g", "-t"]);
  assert.equal(converted.status, 0, converted.stderr);
  await pickFolder(sample);
  await page.check("#transparent");
  const file = await download(() => page.click("#download-all"));
  const entries = readZip(file.bytes);
  const expected = filesBelow(converted.out);
  assert.deepEqual([...entries.keys()].sort(), expected);
  for (const name of expected) {
    assert.ok(entries.get(name).equals(fs.readFileSync(path.join(converted.out, name))), `${name} differs`);
  }
  // The converter's PNGs carry index 0's alpha 0 in a tRNS chunk.
  assert.ok(readPng(entries.get("DSP/ROBOT.1p.png")).chunkTypes.includes("tRNS"));
});

// A data root "NAME" of `count` pictures S000.DSP... of 1-4 by 1-3 cells,
// each line of its list naming one, in name order or, `reversed`, the other way.
function makeManyPictures(name, count, { reversed = false } = {}) {
  const root = path.join(scratch, name);
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 23) & 0xff)));
  const lines = [];
  for (let i = 0; i < count; ++i) {
    const [width, height] = [1 + (i % 4), 1 + (i % 3)];
    const picture = `S${String(i).padStart(3, "0")}`;
    lines.push(`${picture},${width},${height}`);
    fs.writeFileSync(path.join(root, "DSP", `${picture}.DSP`),
                     Buffer.from(Array.from({ length: 128 * width * height }, (_, b) => (b * 13 + i) & 0xff)));
  }
  if (reversed) lines.reverse();
  fs.writeFileSync(path.join(root, "DSP.LST"), lines.join("\r\n") + "\r\n");
  return root;
}

test("all as .zip made on several cores is the one made on one: entries, order, bytes, the converter's files", async () => {
  const root = makeManyPictures("cores", 40);
  const converted = convert(root, ["-q", "-b", "both", "-g"]);
  assert.equal(converted.status, 0, converted.stderr);
  const made = {};
  for (const cores of [1, 6]) {
    // The page hands the worker the browser's count of cores.
    await openPage({}, `Object.defineProperty(navigator, "hardwareConcurrency", { get: () => ${cores} })`);
    await pickFolder(root);
    const file = await download(() => page.click("#download-all"));
    made[cores] = { bytes: file.bytes, workers: page.workers().length };
  }
  // One core: the worker alone; six: the worker and five helpers that write the PNGs.
  assert.deepEqual([made[1].workers, made[6].workers], [1, 6]);
  assert.ok(made[6].bytes.equals(made[1].bytes), "the .zip differs with the count of cores");
  const entries = readZip(made[6].bytes);
  const names = [...entries.keys()];
  assert.equal(names.length, 81);
  assert.deepEqual(names.slice(0, 4), ["DSP/S000.1p.png", "DSP/S000.2p.png", "DSP/S001.1p.png", "DSP/S001.2p.png"]);
  assert.deepEqual(names.slice(-3), ["DSP/S039.1p.png", "DSP/S039.2p.png", "index.html"]);
  assert.deepEqual([...names].sort(), filesBelow(converted.out));
  for (const [name, bytes] of entries) {
    assert.ok(bytes.equals(fs.readFileSync(path.join(converted.out, name))), `${name} differs`);
  }
});

test("the first screen comes with the walk's first records: none of its pictures is asked for on its own", async () => {
  // What the page asks its worker: each message's type, and a decode's file and bank.
  const watch = `
    window.askedOfWorker = [];
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      window.askedOfWorker.push(message.type === "decode" ? \`decode \${message.path} \${message.bank}\` : message.type);
      return post.call(this, message, ...rest);
    };`;
  const many = makeManyPictures("first-screen", 200);
  for (const { what, root, inView } of [
    { what: "the sample, whose walk ends before a part is full", root: sample, inView: 8 },
    { what: "200 pictures, whose walk comes in parts", root: many, inView: 8 },
  ]) {
    await openPage({}, watch);
    await page.setInputFiles("#pick-folder", root);
    await page.waitForFunction(() => document.body.dataset.firstScreen === "yes");
    const asked = await page.evaluate(() => window.askedOfWorker);
    const shown = await page.$$eval("#grid canvas", (all) => all.filter((canvas) => {
      const box = canvas.getBoundingClientRect();
      return box.top < window.innerHeight && box.bottom > 0;
    }).map((canvas) => ({ dsp: canvas.dataset.dsp, bank: canvas.dataset.bank, decoded: canvas.dataset.decoded })));
    assert.equal(asked[0], "load", what);
    assert.equal(shown.length, inView, `${what}: canvases on the first screen`);
    for (const { dsp, bank, decoded } of shown) {
      assert.equal(decoded, "yes", `${what}: ${dsp} ${bank}`);
      const request = asked.find((line) => line.startsWith("decode ") && line.endsWith(`/${dsp} ${bank}`));
      assert.equal(request, undefined, `${what}: ${dsp} ${bank} was asked for on its own`);
    }
  }
  await assertGridEqualsConverter(convert(many, ["-q", "-b", "both"]).out);
});

test("a data set whose later files are still being read shows its first screen, then all of it", async () => {
  const root = makeManyPictures("slow", 200, { reversed: true });
  // The browser reads the first 50 files (the list, the palette, 48 DSP
  // files) and holds every later read until released.
  await openPage({}, `
    let readsLeft = 50;
    const held = [];
    const read = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function () {
      if (readsLeft-- > 0) return read.call(this);
      return new Promise((resolve) => held.push(() => resolve(read.call(this))));
    };
    window.releaseReads = () => {
      readsLeft = Infinity;
      for (const go of held.splice(0)) go();
    };`);
  await page.setInputFiles("#pick-folder", root);
  await page.waitForFunction(() => document.body.dataset.firstScreen === "yes", null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => document.body.dataset.walked), undefined);
  assert.equal(await page.textContent("#progress"), "50 of 202 files read");
  const firstScreen = await page.$$eval("#grid canvas", (all) => all.filter((canvas) => {
    const box = canvas.getBoundingClientRect();
    return box.top < window.innerHeight && box.bottom > 0;
  }).map((canvas) => `${canvas.dataset.dsp} ${canvas.dataset.bank} ${canvas.dataset.decoded}`));
  assert.deepEqual(firstScreen, ["DSP/S000.DSP 1p yes", "DSP/S000.DSP 2p yes", "DSP/S001.DSP 1p yes", "DSP/S001.DSP 2p yes",
                                 "DSP/S002.DSP 1p yes", "DSP/S002.DSP 2p yes", "DSP/S003.DSP 1p yes", "DSP/S003.DSP 2p yes"]);
  // Sorted by list order (S199 has the first line) before the rest is read.
  await page.selectOption("#sort", "list");
  // The picture of the grid's first slot, at its top left.
  const firstSlotShows = (dsp) => page.waitForFunction((dsp) => {
    const card = Array.from(document.querySelectorAll("#grid .card")).find((c) => c.style.top === "0px" && c.style.left === "0px");
    return card !== undefined && card.querySelector("canvas").dataset.dsp === dsp;
  }, dsp, { timeout: 10000 });
  await firstSlotShows("DSP/S047.DSP");
  await page.evaluate(() => window.releaseReads());
  await page.waitForFunction(() => document.body.dataset.walked === "yes");
  assert.equal(await page.textContent("#progress"), "202 files, 200 DSP files: 200 pictures, 0 failed, 0 skipped");
  await firstSlotShows("DSP/S199.DSP");
  await page.selectOption("#sort", "name");
  await assertGridEqualsConverter(convert(root, ["-q", "-b", "both"]).out);
  assert.equal(await page.isHidden("#failures-section"), true);
});

test("when the first files' walk is not the whole walk's beginning, the page shows the whole walk anew", async () => {
  // The page reads first the list, the palette and 48 DSP files in its
  // guess of the walk's order, which compares names as JavaScript does:
  // 😀 (U+1F600, UTF-16 D83D DE00) before Ａ (U+FF21). The walk takes
  // their names' bytes: Ａ (EF BC A1) before 😀 (F0 9F 98 80).
  const root = makeManyPictures("guess", 47);
  fs.writeFileSync(path.join(root, "DSP", "\u{1F600}.DSP"), Buffer.alloc(128, 0x12));
  for (const name of ["\uFF21", "\uFF22", "\uFF23"]) fs.writeFileSync(path.join(root, "DSP", `${name}.DSP`), Buffer.alloc(128, 0x34));
  fs.appendFileSync(path.join(root, "DSP.LST"), Buffer.from([0x82, 0x60, 0x2c, 0x31, 0x2c, 0x31, 0x0d, 0x0a])); // Ａ,1,1 in Shift-JIS
  const converted = convert(root, ["-q", "-b", "both"]);
  const said = converted.stderr.split("\n").filter((line) => line.startsWith("korvadsp: ")).map((line) => line.replace(/^korvadsp: /, ""));
  await pickFolder(root);
  await assertGridEqualsConverter(converted.out);
  // Ｂ and Ｃ have no line: skipped; 😀 has no Shift-JIS name: failed.
  assert.equal(await page.textContent("#progress"), "53 files, 51 DSP files: 48 pictures, 1 failed, 2 skipped");
  assert.deepEqual(said, ["guess/DSP/\u{1F600}.DSP: name not representable in code page 932"]);
  const lines = await failureLines();
  assert.equal(lines.length, 3, lines.join("\n"));
  assert.ok(lines.includes(said[0]), lines.join("\n"));
});

test("a damaged .zip is refused in words, and a good one picked after it shows every picture", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  const good = zipFolder(sample, "sample/");
  // The first entry's deflated bytes overwritten: its data starts after the
  // 30-byte local header and the name "sample/DSP/ARROW.DSP" (20 bytes).
  const damaged = Buffer.from(good);
  damaged.fill(0xff, 50, 60);
  const damagedPath = path.join(scratch, "damaged.zip");
  const goodPath = path.join(scratch, "sample.zip");
  fs.writeFileSync(damagedPath, damaged);
  fs.writeFileSync(goodPath, good);
  await page.setInputFiles("#pick-zip", damagedPath);
  // The words stand in the status line or an alert, and name the entry.
  const said = () => page.$$eval("[role=status], [role=alert]", (all) => all.map((e) => e.textContent).join(" "));
  await page.waitForFunction(() => /could not|cannot|damaged/i.test(
    Array.from(document.querySelectorAll("[role=status], [role=alert]")).map((e) => e.textContent).join(" ")));
  assert.match(await said(), /sample\/DSP\/ARROW\.DSP/);
  await page.setInputFiles("#pick-zip", goodPath);
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
  assert.equal(await page.textContent("#progress"), "7 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped");
});

test("a .zip of more than 65,535 entries (zip64) shows the pictures of its last entries", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  const filler = Array.from({ length: 69993 }, (_, i) => ({ name: `sample/filler/${i % 100}/${i}.txt`, data: Buffer.from("x"), store: true }));
  await openZip(makeZip([...filler, ...folderEntries(sample, "sample/")]));
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
  assert.equal(await page.textContent("#progress"), "70,000 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped");
});

test("a .zip's troubles are said in words: duplicates, encrypted entries, names that climb out, bombs", async () => {
  const entries = folderEntries(sample, "sample/");
  const arrow = entries.findIndex((entry) => entry.name.toString() === "sample/DSP/ARROW.DSP");
  const withArrow = (change) => entries.map((entry, i) => (i === arrow ? { ...entry, ...change } : entry));
  const zeros = (bytes) => Buffer.alloc(bytes);
  const sixtyMiB = zeros(60 << 20);
  const sixtyMiBPacked = zlib.deflateRawSync(sixtyMiB);
  const all = ["DSP/ARROW.DSP", "DSP/GRID.DSP", "DSP/ROBOT.DSP", "DSP/SWATCH.DSP"];
  const cases = [
    { what: "two entries of one name: the last is taken whole",
      entries: [{ name: "sample/DSP/ARROW.DSP", data: Buffer.alloc(128, 0x77) }, ...entries],
      shown: all,
      said: ["sample/DSP/ARROW.DSP: 2 entries of this name in the .zip; the last is taken, as unzip takes it"] },
    { what: "an encrypted entry is named as encrypted and left out",
      entries: withArrow({ flags: 1 }),
      shown: all.slice(1),
      said: ["sample/DSP/ARROW.DSP: encrypted, which the page cannot read: left out"] },
    { what: "names that climb out of the .zip's folder are refused by name",
      entries: [...entries, { name: "../ESCAPE.DSP", data: zeros(128) }, { name: "/ABSOLUTE.DSP", data: zeros(128) },
                { name: "sample/../../UP.DSP", data: zeros(128) }, { name: "C:/DRIVE.DSP", data: zeros(128) }],
      shown: all,
      said: ["../ESCAPE.DSP: refused: its name leads out of the .zip's folder",
             "/ABSOLUTE.DSP: refused: its name leads out of the .zip's folder",
             "sample/../../UP.DSP: refused: its name leads out of the .zip's folder",
             "C:/DRIVE.DSP: refused: its name leads out of the .zip's folder"] },
    { what: "an entry whose bytes do not match its CRC-32 (its size claimed too small)",
      entries: withArrow({ data: zeros(128), packed: zlib.deflateRawSync(Buffer.alloc(10 << 20, 0x11)) }),
      alert: "Could not read it: sample/DSP/ARROW.DSP: a damaged entry of the .zip (its bytes do not match its CRC-32)" },
    { what: "an entry larger than an entry may be",
      entries: [...entries, { name: "sample/BOMB.BIN", data: zeros(80 << 20) }],
      alert: "Could not read it: sample/BOMB.BIN: refused: it would be 83,886,080 bytes, more than the 67,108,864 (64 MiB) an entry of a .zip may be" },
    { what: "entries larger together than a .zip may hold (overlapping entries)",
      entries: [...Array.from({ length: 10 }, (_, i) => ({ name: `sample/bomb/${i}.BIN`, data: sixtyMiB, packed: sixtyMiBPacked,
                                                            sameDataAs: i > 0 ? 0 : undefined })), ...entries],
      alert: "Could not read it: sample/bomb/8.BIN: refused: the entries so far would be 566,231,040 bytes, more than the 536,870,912 (512 MiB) a .zip may hold" },
    { what: "an entry that claims more than deflate can give",
      entries: withArrow({ declaredSize: 10000000 }),
      alert: "Could not read it: sample/DSP/ARROW.DSP: refused: it claims 10,000,000 bytes from 60 packed, more than the 1,032 times its packed size that deflate can give" },
  ];
  const converted = convert(sample, ["-q", "-b", "both"]);
  for (const { what, entries: zipEntries, shown, said, alert } of cases) {
    await page.goto(site.origin + "/"); // nothing of the last case left
    await openZip(makeZip(zipEntries));
    if (alert !== undefined) {
      await page.waitForSelector("[role=alert]:not([hidden])");
      assert.equal(await page.textContent("[role=alert]"), alert, what);
      assert.equal(await page.$$eval("#grid canvas", (all) => all.length), 0, what);
      continue;
    }
    await waitForPictures();
    assert.deepEqual(await page.$$eval(".card strong", (all) => all.map((name) => name.textContent)), shown, what);
    for (const line of said) assert.ok((await failureLines()).includes(line), `${what}: not said: ${line}\n${(await failureLines()).join("\n")}`);
    for (const canvas of await page.$$eval("#grid canvas", (all) => all.map((c) => [c.dataset.dsp, c.dataset.bank]))) {
      const expected = opaqueRgba(readPng(fs.readFileSync(path.join(converted.out, canvas[0].replace(/\.DSP$/, `.${canvas[1]}.png`)))));
      assert.deepEqual((await canvasPixels(...canvas)).rgba, Array.from(expected), `${what}: ${canvas.join(" ")}`);
    }
  }
});

test("a dropped folder with raw Shift-JIS names (as unzip leaves them) settles, showing what can be shown and naming what cannot", async () => {
  // The sample, with a DSP file named ロボ.DSP and a folder named 漢 in
  // Shift-JIS bytes (83 8D 83 7B, 8A BF), which are no UTF-8.
  const root = path.join(scratch, "raw");
  fs.cpSync(sample, root, { recursive: true });
  const rawName = (...parts) => Buffer.concat(parts.map((part) => (typeof part === "string" ? Buffer.from(part) : Buffer.from(part))));
  fs.writeFileSync(rawName(root, "/DSP/", [0x83, 0x8d, 0x83, 0x7b], ".DSP"), Buffer.alloc(256, 0x21));
  fs.mkdirSync(rawName(root, "/", [0x8a, 0xbf]));
  fs.writeFileSync(rawName(root, "/", [0x8a, 0xbf], "/X.DSP"), Buffer.alloc(128, 0x21));
  const converted = convert(sample, ["-q", "-b", "both"]);
  const cdp = await context.newCDPSession(page);
  const data = { items: [], files: [root], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await cdp.send("Input.dispatchDragEvent", { type, x: 400, y: 400, data });
  }
  await waitForPictures();
  await assertGridEqualsConverter(converted.out);
  assert.equal(await page.textContent("#progress"), "7 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped");
  const unreadable = (await failureLines()).filter((line) => line.includes("cannot read")).sort();
  assert.deepEqual(unreadable, [
    "raw/: a folder here has a name the browser cannot read (bytes that are no UTF-8, as unzip leaves Shift-JIS names): left out; open the .zip itself",
    "raw/DSP/: a file here has a name the browser cannot read (bytes that are no UTF-8, as unzip leaves Shift-JIS names): left out; open the .zip itself",  ]);
});

test("opened from the disk (file://), the page says in words how to open it, and picking says so too", async () => {
  await page.goto("file://" + path.join(pageFolder, "index.html"));
  const words = "Opened from the disk, this page cannot run: the browser runs no worker from a file:// page. " +
                "Run bash scripts/web.sh in korvaDSP's folder and open http://127.0.0.1:8080/ (or serve build/web from any web server).";
  assert.equal(await page.textContent("[role=alert]"), words);
  assert.equal(await page.isVisible("[role=alert]"), true);
  // The sample, and a data set of more DSP files than are read before the first walk.
  for (const root of [sample, makeManyPictures("from-disk", 60)]) {
    await page.setInputFiles("#pick-folder", root);
    await page.waitForFunction(() => window.korvaTimings.filesRead !== undefined);
    assert.equal(await page.textContent("[role=alert]"), words);
    assert.equal(await page.textContent("#progress"), "Nothing shown.");
    await page.evaluate(() => delete window.korvaTimings.filesRead);
  }
});

test("the keyboard reaches everything: both pickers, the cards, the large view, which takes the focus and gives it back", async () => {
  // Tab from the top reaches "Pick a folder", and Enter opens its chooser.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "pick-folder");
  const [folderChooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Enter")]);
  assert.equal(await folderChooser.element().evaluate((input) => input.id), "pick-folder");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "pick-zip");
  const [zipChooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press(" ")]);
  assert.equal(await zipChooser.element().evaluate((input) => input.id), "pick-zip");
  const zipPath = path.join(scratch, "sample.zip");
  fs.writeFileSync(zipPath, zipFolder(sample, "sample/"));
  await zipChooser.setFiles(zipPath);
  await waitForPictures();

  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    return element.closest("#viewer") ? "viewer" : element.classList.contains("card") ? `card ${element.dataset.index}` : element.id || element.tagName;
  });
  // Tab on, past the page's other controls, to the first card; arrows move between cards.
  for (let i = 0; i < 12 && (await focused()) !== "card 0"; ++i) await page.keyboard.press("Tab");
  assert.equal(await focused(), "card 0");
  await page.keyboard.press("ArrowRight");
  assert.equal(await focused(), "card 1");
  // Enter opens the large view, which takes the focus and keeps it while Tab goes round.
  await page.keyboard.press("Enter");
  await page.waitForSelector("#viewer-canvas[data-decoded=yes]");
  assert.equal(await focused(), "viewer");
  for (let i = 0; i < 15; ++i) {
    await page.keyboard.press("Tab");
    assert.equal(await focused(), "viewer", `Tab ${i + 1} left the large view`);
  }
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#viewer"), true);
  assert.equal(await focused(), "card 1");
});

test("the large view scrolls to every edge of a picture at 16x, and fit shrinks a picture larger than the window", async () => {
  // BIG: 64 by 48 cells, 1024 x 768 pixels, larger than the 1280 x 720 window's stage.
  const root = path.join(scratch, "edges");
  fs.cpSync(sample, root, { recursive: true });
  fs.appendFileSync(path.join(root, "DSP.LST"), "BIG,64,48\r\n");
  fs.writeFileSync(path.join(root, "DSP", "BIG.DSP"), Buffer.alloc(64 * 48 * 128, 0x12));
  await pickFolder(root);
  // Where the picture lies within the stage's visible box, scrolled to its start or its end.
  const edges = (where) => page.evaluate((where) => {
    const stage = document.getElementById("viewer-stage");
    stage.scrollTo(where === "start" ? 0 : stage.scrollWidth, where === "start" ? 0 : stage.scrollHeight);
    const box = stage.getBoundingClientRect();
    const picture = document.getElementById("viewer-canvas").getBoundingClientRect();
    const inside = { left: box.left + stage.clientLeft, top: box.top + stage.clientTop };
    return {
      left: Math.round(picture.left - inside.left), top: Math.round(picture.top - inside.top),
      right: Math.round(inside.left + stage.clientWidth - picture.right), bottom: Math.round(inside.top + stage.clientHeight - picture.bottom),
    };
  }, where);
  const cards = await page.$$eval(".card strong", (all) => all.map((name) => name.textContent));
  await page.click(`.card[data-index="${cards.indexOf("DSP/ROBOT.DSP")}"]`);
  await page.waitForSelector("#viewer-canvas[data-decoded=yes]");
  await page.selectOption("#zoom", "16"); // 768 x 1280 pixels
  const start = await edges("start");
  assert.ok(start.left >= 0 && start.top >= 0, `ROBOT at 16x: its top left corner lies out of reach: ${JSON.stringify(start)}`);
  const end = await edges("end");
  assert.ok(end.right >= 0 && end.bottom >= 0, `ROBOT at 16x: its bottom right corner lies out of reach: ${JSON.stringify(end)}`);
  await page.keyboard.press("Escape");

  await page.click(`.card[data-index="${cards.indexOf("DSP/BIG.DSP")}"]`);
  await page.waitForSelector('#viewer-canvas[data-dsp="DSP/BIG.DSP"][data-decoded=yes]');
  await page.selectOption("#zoom", "fit");
  assert.ok(Number(await page.getAttribute("#viewer-canvas", "data-zoom")) < 1, "fit did not shrink BIG");
  const fitted = await edges("start");
  for (const side of ["left", "top", "right", "bottom"]) assert.ok(fitted[side] >= 0, `BIG at fit: ${side} cut: ${JSON.stringify(fitted)}`);
  assert.equal(await page.$eval("#viewer-stage", (stage) => stage.scrollHeight > stage.clientHeight || stage.scrollWidth > stage.clientWidth), false);
  await page.selectOption("#zoom", "16"); // 16,384 x 12,288 pixels
  assert.ok(Object.values(await edges("start")).slice(0, 2).every((gap) => gap >= 0), "BIG at 16x: top left out of reach");
  const bigEnd = await edges("end");
  assert.ok(bigEnd.right >= 0 && bigEnd.bottom >= 0, `BIG at 16x: bottom right out of reach: ${JSON.stringify(bigEnd)}`);
});

test("on a phone's 375-pixel screen nothing is wider than the screen, the cards reflow, and a touch opens a picture", async () => {
  await openPage({ viewport: { width: 375, height: 667 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  // Whatever reaches past the screen's right edge, by its tag, id and class.
  const wider = () => page.evaluate(() => Array.from(document.querySelectorAll("body *"))
    .filter((element) => element.offsetParent !== null && element.getBoundingClientRect().right > 375.5)
    .map((element) => `${element.tagName.toLowerCase()}#${element.id}.${element.className} ${Math.round(element.getBoundingClientRect().right)}`));
  assert.deepEqual(await wider(), []);
  await pickFolder(sample);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 375);
  assert.deepEqual(await wider(), []);
  // The cards reflow: the sample's four lie in more than one row.
  const rows = await page.$$eval(".card", (cards) => new Set(cards.map((card) => card.offsetTop)).size);
  assert.ok(rows > 1, `the cards lie in ${rows} row`);
  await page.tap('.card[data-index="2"]');
  await page.waitForSelector("#viewer-canvas[data-decoded=yes]");
  assert.equal(await page.textContent("#viewer-name"), "DSP/ROBOT.DSP 1P");
  assert.deepEqual(await wider(), []);
  await page.tap("#viewer-close");
  assert.equal(await page.isHidden("#viewer"), true);
});

test("the page speaks Japanese when the browser's language is Japanese, English otherwise, with a switch that <html lang> follows", async () => {
  const entries = folderEntries(sample, "sample/");
  const zip = makeZip([{ name: "sample/DSP/ARROW.DSP", data: Buffer.alloc(128, 0x77) }, ...entries]);
  const words = () => page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    pick: document.querySelector("label:has(#pick-folder)").textContent.trim(),
    status: document.getElementById("progress").textContent,
    size: document.querySelector(".card figcaption span")?.textContent,
    duplicate: Array.from(document.querySelectorAll("#failures li")).map((item) => item.textContent).find((line) => line.includes("ARROW")),
  }));
  const english = {
    lang: "en", title: "korvaDSP in the browser", pick: "Pick a folder",
    status: "7 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped", size: "1×1 cells · 16×16 px",
    duplicate: "sample/DSP/ARROW.DSP: 2 entries of this name in the .zip; the last is taken, as unzip takes it",
  };
  const japanese = {
    lang: "ja", title: "ブラウザーで korvaDSP", pick: "フォルダーを選ぶ",
    status: "ファイル 7 個、DSP ファイル 4 個: 画像 4 枚、失敗 0 個、スキップ 0 個", size: "1×1 セル · 16×16 ピクセル",
    duplicate: "sample/DSP/ARROW.DSP: .zip にこの名前の項目が 2 個あります。unzip と同じく最後のものを使います",
  };
  for (const [locale, first, second, other] of [["ja-JP", japanese, english, "en"], ["en-US", english, japanese, "ja"]]) {
    await openPage({ locale });
    assert.equal(await page.evaluate(() => document.documentElement.lang), first.lang, locale);
    await openZip(zip);
    await waitForPictures();
    assert.deepEqual(await words(), first, locale);
    // The switch: every word of the page changes, those already shown too.
    await page.selectOption("#language", other);
    assert.deepEqual(await words(), second, `${locale}, switched to ${other}`);
  }
});

test("search narrows the grid by name as one types (any case, kana and kanji), and sort and thumbnail size rearrange it", async () => {
  // The sample with ロボ.DSP (83 8D 83 7B) and 漢字.DSP (8A BF 8E 9A) added, listed last.
  const root = path.join(scratch, "named");
  fs.cpSync(sample, root, { recursive: true });
  fs.appendFileSync(path.join(root, "DSP.LST"), Buffer.from([0x83, 0x8d, 0x83, 0x7b, 0x2c, 0x31, 0x2c, 0x31, 0x0d, 0x0a,
                                                            0x8a, 0xbf, 0x8e, 0x9a, 0x2c, 0x32, 0x2c, 0x31, 0x0d, 0x0a]));
  fs.writeFileSync(path.join(root, "DSP", "ロボ.DSP"), Buffer.alloc(128, 0x34));
  fs.writeFileSync(path.join(root, "DSP", "漢字.DSP"), Buffer.alloc(256, 0x56));
  await pickFolder(root);
  const shown = () => page.$$eval("#grid .card strong", (all) => all.map((name) => name.textContent.replace(/^DSP\//, "")));
  assert.deepEqual(await shown(), ["ARROW.DSP", "GRID.DSP", "ROBOT.DSP", "SWATCH.DSP", "ロボ.DSP", "漢字.DSP"]);
  for (const [typed, names] of [
    ["rob", ["ROBOT.DSP"]],
    ["ROB", ["ROBOT.DSP"]],
    ["Ro", ["ARROW.DSP", "ROBOT.DSP"]],
    ["ロボ", ["ロボ.DSP"]],
    ["ろぼ", ["ロボ.DSP"]],
    ["ﾛﾎﾞ", ["ロボ.DSP"]],
    ["漢", ["漢字.DSP"]],
    [".dsp", ["ARROW.DSP", "GRID.DSP", "ROBOT.DSP", "SWATCH.DSP", "ロボ.DSP", "漢字.DSP"]],
    ["zzz", []],
  ]) {
    await page.fill("#search", typed);
    assert.deepEqual(await shown(), names, `search "${typed}"`);
  }
  await page.fill("#search", "o");
  assert.equal(await page.textContent("#progress"), "9 files, 6 DSP files: 6 pictures, 0 failed, 0 skipped · 2 of 6 shown");
  await page.fill("#search", "");
  assert.equal(await page.textContent("#progress"), "9 files, 6 DSP files: 6 pictures, 0 failed, 0 skipped");
  // Sizes in pixels: ARROW 16x16, ロボ 16x16, SWATCH 64x16, 漢字 32x16, GRID 64x32, ROBOT 48x80.
  for (const [sort, names] of [
    ["list", ["ARROW.DSP", "GRID.DSP", "SWATCH.DSP", "ROBOT.DSP", "ロボ.DSP", "漢字.DSP"]],
    ["size", ["ARROW.DSP", "ロボ.DSP", "漢字.DSP", "SWATCH.DSP", "GRID.DSP", "ROBOT.DSP"]],
    ["name", ["ARROW.DSP", "GRID.DSP", "ROBOT.DSP", "SWATCH.DSP", "ロボ.DSP", "漢字.DSP"]],
  ]) {
    await page.selectOption("#sort", sort);
    await page.waitForFunction((first) => document.querySelector("#grid .card strong").textContent === `DSP/${first}`, names[0]);
    assert.deepEqual(await shown(), names, `sorted by ${sort}`);
  }
  // The arrows follow the grid's order.
  await page.selectOption("#sort", "size");
  await page.focus('.card[data-index="0"]'); // ARROW
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement.querySelector("strong").textContent), "DSP/ロボ.DSP");
  // ROBOT, 48 x 80 pixels: 2x at medium (192), 1x at small (96), 4x at large (384);
  // third by name, it stays near the top of the grid.
  await page.selectOption("#sort", "name");
  const robotWidth = () => page.$eval('#grid canvas[data-dsp="DSP/ROBOT.DSP"]', (canvas) => canvas.style.width);
  assert.equal(await robotWidth(), "96px");
  await page.selectOption("#thumbnail-size", "96");
  assert.equal(await robotWidth(), "48px");
  await page.selectOption("#thumbnail-size", "384");
  assert.equal(await robotWidth(), "192px");
});

test("the large view has a pixel grid, a colour inspector, copies its PNG to the clipboard and links to the picture", async () => {
  const converted = convert(sample, ["-q", "-b", "both"]);
  const robot = readPng(fs.readFileSync(path.join(converted.out, "DSP", "ROBOT.1p.png")));
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: site.origin });
  await pickFolder(sample);
  await page.click('.card[data-index="2"]'); // ROBOT, 48 x 80
  await page.waitForSelector("#viewer-canvas[data-decoded=yes]");
  await page.selectOption("#zoom", "4"); // 192 x 320 pixels, within the stage
  assert.equal(await page.isHidden("#pixel-grid"), true);
  await page.check("#viewer-grid");
  assert.equal(await page.isVisible("#pixel-grid"), true);
  assert.equal(await page.$eval("#pixel-grid", (grid) => grid.style.backgroundSize), "4px 4px");
  // The inspector names the pixel under the pointer, at 4x.
  for (const [x, y] of [[20, 30], [0, 0], [47, 79]]) {
    const box = await page.$eval("#viewer-canvas", (canvas) => {
      const { left, top } = canvas.getBoundingClientRect();
      return { left, top };
    });
    await page.mouse.move(box.left + 4 * x + 2, box.top + 4 * y + 2);
    const index = robot.indices[y * 48 + x];
    const [red, green, blue] = robot.palette[index];
    const hex = [red, green, blue].map((c) => c.toString(16).toUpperCase().padStart(2, "0")).join("");
    assert.equal(await page.textContent("#inspector"), `x ${x}, y ${y}: index ${index}, #${hex} (${red}, ${green}, ${blue})`);
  }
  // Copied, the clipboard holds the picture (the browser may encode the PNG its own way).
  await page.click("#viewer-copy");
  await page.waitForFunction(() => document.getElementById("inspector").textContent.includes("copied"));
  assert.equal(await page.textContent("#inspector"), "ROBOT.1p.png: copied to the clipboard as PNG");
  const pasted = await page.evaluate(async () => {
    const [item] = await navigator.clipboard.read();
    const bitmap = await createImageBitmap(await item.getType("image/png"));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, height: bitmap.height, rgba: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
  });
  assert.deepEqual([pasted.width, pasted.height], [48, 80]);
  assert.deepEqual(pasted.rgba, Array.from(opaqueRgba(robot)));
  // The link names the picture; opened with it, the page shows that picture once the data set is picked again.
  const link = await page.getAttribute("#viewer-link", "href");
  assert.equal(link, "#DSP/ROBOT.DSP");
  await page.goto("about:blank");
  await page.goto(site.origin + "/" + link);
  await page.setInputFiles("#pick-folder", sample);
  await page.waitForSelector("#viewer:not([hidden]) #viewer-canvas[data-decoded=yes]");
  assert.equal(await page.textContent("#viewer-name"), "DSP/ROBOT.DSP 1P");
});

test("2,000 pictures: the grid holds canvases only for the rows near the screen, recycled as it scrolls, and the status line counts them all", async () => {
  const root = path.join(scratch, "thousands");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 19) & 0xff)));
  const lines = [];
  for (let i = 0; i < 2000; ++i) {
    const name = `T${String(i).padStart(4, "0")}`;
    const [width, height] = [1 + (i % 4), 1 + (i % 3)];
    lines.push(`${name},${width},${height}`);
    fs.writeFileSync(path.join(root, "DSP", `${name}.DSP`), Buffer.from(Array.from({ length: 128 * width * height }, (_, b) => (b * 5 + i) & 0xff)));
  }
  fs.writeFileSync(path.join(root, "DSP.LST"), lines.join("\r\n"));
  const converted = convert(root, ["-q", "-b", "both"]);
  assert.equal(converted.status, 0, converted.stderr);
  await page.setInputFiles("#pick-folder", root);
  await page.waitForFunction(() => document.body.dataset.walked === "yes" && document.body.dataset.firstScreen === "yes", null, { timeout: 120000 });
  assert.equal(await page.textContent("#progress"), "2,002 files, 2,000 DSP files: 2,000 pictures, 0 failed, 0 skipped");
  // However far the grid is scrolled, the page holds canvases for a band of rows around the screen alone.
  const canvases = () => page.evaluate(() => document.querySelectorAll("canvas").length);
  const counts = [await canvases()];
  for (const at of [0.25, 0.5, 1]) {
    await page.evaluate((at) => window.scrollTo(0, at * (document.documentElement.scrollHeight - window.innerHeight)), at);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    counts.push(await canvases());
  }
  assert.ok(counts.every((count) => count > 0 && count <= 100), `canvases in the page: ${counts.join(", ")}`);
  // The last picture, at the grid's end, is drawn as the converter writes it.
  await page.waitForSelector('#grid canvas[data-dsp="DSP/T1999.DSP"][data-bank="2p"][data-decoded=yes]');
  const last = await canvasPixels("DSP/T1999.DSP", "2p");
  assert.deepEqual(last.rgba, Array.from(opaqueRgba(readPng(fs.readFileSync(path.join(converted.out, "DSP", "T1999.2p.png"))))));
});

test("the large view shows the list line as the plug-in read it, marking what it did not read, with GetPictureInfo's cells", async () => {
  // HERO's first line holds a NUL: the plug-in's text of it ends there.
  const root = path.join(scratch, "nul");
  fs.mkdirSync(path.join(root, "DSP"), { recursive: true });
  fs.mkdirSync(path.join(root, "Object"));
  fs.writeFileSync(path.join(root, "Object", "CHAR.PAL"), Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 23) & 0xff)));
  fs.writeFileSync(path.join(root, "DSP.LST"), Buffer.concat([Buffer.from("JUNK,1,1\r\nHERO,2"), Buffer.from([0]), Buffer.from(",9\r\nHERO,1,2\r\nplain,3,1\r\n")]));
  fs.writeFileSync(path.join(root, "DSP", "HERO.DSP"), Buffer.alloc(512, 0x31));
  fs.writeFileSync(path.join(root, "DSP", "PLAIN.DSP"), Buffer.alloc(300, 0x42));
  const info = JSON.parse(spawnSync(korvadsp, ["info", "--json", "nul"], { cwd: scratch, encoding: "utf8" }).stdout);
  const cellsOf = (name) => info.files.find((file) => file.name === `nul/DSP/${name}`).cells;
  assert.deepEqual(cellsOf("HERO.DSP"), { across: 2, down: 2 });
  await pickFolder(root);
  for (const { name, read, unread, facts } of [
    { name: "HERO.DSP", read: "HERO,2", unread: "\u2400,9",
      facts: ["DSP.LST, line 2", "GetPictureInfo: 2×2 cells, 32×32 pixels", "CHAR.PAL: 64 bytes", "DSP file: 512 bytes"] },
    { name: "PLAIN.DSP", read: "plain,3,1", unread: null,
      facts: ["DSP.LST, line 4", "GetPictureInfo: 3×1 cells, 48×16 pixels", "CHAR.PAL: 64 bytes", "DSP file: 300 bytes"] },
  ]) {
    const cards = await page.$$eval(".card strong", (all) => all.map((strong) => strong.textContent));
    await page.click(`.card[data-index="${cards.indexOf(`DSP/${name}`)}"]`);
    await page.waitForFunction(() => document.querySelectorAll("#list-facts li").length === 4);
    assert.equal(await page.textContent("#list-line .read"), read, name);
    assert.equal(await page.$eval("#list-line", (line) => line.querySelector(".unread")?.textContent ?? null), unread, name);
    assert.deepEqual(await page.$$eval("#list-facts li", (all) => all.map((item) => item.textContent)), facts, name);
    // The cells shown are info --json's, and the picture's size says the same.
    const { across, down } = cellsOf(name);
    assert.equal(await page.textContent("#viewer-size"), `${across}×${down} cells · ${across * 16}×${down * 16} px`);
    await page.keyboard.press("Escape");
  }
});
