// The page's edits in headless Chromium (the system's, driven by
// playwright-core): PNGs edited by ImageMagick and Pillow packed back and
// bank colours changed in the page, the downloaded files held byte for byte
// to what the native `korvadsp pack` and `korvadsp palette import` write
// for the same inputs into a copy of the same data set.
// Where the page, the converter and the sample are: harness.js.
//
//   KORVA_EDIT_SCREENSHOT  where to save a screenshot of the loop (optional)
"use strict";
const { test, before, after, beforeEach, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { readPng, opaqueRgba, readZip } = require("./png.js");
const { korvadsp, sample, startSession, endSession, watchedPage, closeWatchedPage } = require("./harness.js");

let session;
let site;
let scratch;
let watched;  // the page open now, its errors and requests watched
let context;
let page;

function run(program, args, cwd) {
  const done = spawnSync(program, args, { cwd, encoding: "utf8" });
  return { status: done.status, stdout: done.stdout, stderr: done.stderr };
}

// A copy of the sample for the native converter to change.
function copyOfSample() {
  const root = fs.mkdtempSync(path.join(scratch, "native-"));
  fs.cpSync(sample, path.join(root, "sample"), { recursive: true });
  return path.join(root, "sample");
}

// The converter's PNGs of a data root, by "DSP/ROBOT.1p.png".
function convert(root) {
  const out = fs.mkdtempSync(path.join(scratch, "converted-"));
  const done = run(korvadsp, ["convert", "-q", "-b", "both", "-o", out, path.basename(root)], path.dirname(root));
  assert.equal(done.status, 0, done.stderr);
  return out;
}

// The files of `root` whose bytes differ from the sample's, below the root.
function changedAgainstSample(root, relative = "") {
  const changed = [];
  for (const name of fs.readdirSync(path.join(root, relative)).sort()) {
    const child = relative === "" ? name : `${relative}/${name}`;
    if (fs.statSync(path.join(root, child)).isDirectory()) {
      changed.push(...changedAgainstSample(root, child));
    } else if (!fs.existsSync(path.join(sample, child)) ||
               !fs.readFileSync(path.join(sample, child)).equals(fs.readFileSync(path.join(root, child)))) {
      changed.push(child);
    }
  }
  return changed;
}

// Pillow's lines on the converter's PNGs (sys.argv: the converted folder,
// the folder for the edits).
function python(program, ...args) {
  const done = run("/usr/bin/python3", ["-c", program, ...args]);
  assert.equal(done.status, 0, done.stderr);
  return done.stdout;
}

before(async () => {
  session = await startSession("korva-edit-");
  ({ site, scratch } = session);
});

after(async () => endSession(session));

beforeEach(async () => {
  watched = await watchedPage(session, { viewport: { width: 1280, height: 900 } });
  ({ context, page } = watched);
  await page.goto(site.origin + "/");
  await page.waitForFunction(() => document.body.dataset.ready === "yes");
  await page.setInputFiles("#pick-folder", sample);
  await page.waitForFunction(() => document.body.dataset.walked === "yes" &&
    document.querySelectorAll("#grid canvas[data-decoded=yes]").length === 8 &&
    document.querySelector('#palette-editor input[data-bank="1p"][data-index="15"]').value !== "#000000");
});

afterEach(async () => closeWatchedPage(watched));

async function changedFilesShown() {
  return page.$$eval("#changed-files li", (items) => items.map((item) => item.dataset.path));
}

async function changedCanvases() {
  return page.$$eval('#grid canvas[data-changed="yes"]', (all) => all.map((c) => `${c.dataset.dsp} ${c.dataset.bank}`).sort());
}

async function canvasRgba(dsp, bank) {
  return page.evaluate(({ dsp, bank }) => {
    const canvas = Array.from(document.querySelectorAll("#grid canvas")).find((c) => c.dataset.dsp === dsp && c.dataset.bank === bank);
    return Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data);
  }, { dsp, bank });
}

async function waitForEdit(count) {
  await page.waitForFunction((count) => document.querySelectorAll("#changed-files li").length === count ||
    !document.querySelector("#edit-alert").hidden, count);
}

async function downloadChanged() {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-changed")]);
  return { name: download.suggestedFilename(), entries: readZip(fs.readFileSync(await download.path())) };
}

// ROBOT's 1P picture with two pixels of other entries of its bank, made
// true colour and stripped of its chunks by ImageMagick; ARROW's with its
// palette reversed and one pixel changed, re-saved by Pillow (optimize,
// which drops the converter's record); GRID's 2P with one pixel changed,
// interlaced by ImageMagick.
const kMakeEdits = `
import subprocess, sys
from PIL import Image
converted, out = sys.argv[1], sys.argv[2]
robot = Image.open(converted + "/DSP/ROBOT.1p.png")
robot.putpixel((2, 2), 5)
robot.putpixel((20, 30), 9)
robot.save(out + "/robot-indexed.png")
subprocess.run(["convert", out + "/robot-indexed.png", "-strip", "PNG24:" + out + "/ROBOT.1p.png"], check=True)
arrow = Image.open(converted + "/DSP/ARROW.1p.png")
palette = arrow.getpalette()[:48]
reversed_palette = sum([palette[3 * (15 - i):3 * (15 - i) + 3] for i in range(16)], [])
pixels = [15 - p for p in arrow.getdata()]
pixels[0] = 15 - 3
edited = Image.new("P", arrow.size)
edited.putpalette(reversed_palette)
edited.putdata(pixels)
edited.save(out + "/ARROW.1p.png", optimize=True)
grid = Image.open(converted + "/DSP/GRID.2p.png")
grid.putpixel((1, 1), 4 if grid.getpixel((1, 1)) != 4 else 5)
grid.save(out + "/grid-indexed.png")
subprocess.run(["convert", out + "/grid-indexed.png", "-interlace", "PNG", out + "/GRID.2p.png"], check=True)
`;

test("ImageMagick's and Pillow's edits pack in the page into the bytes the native pack writes, and undo puts the pictures back", async () => {
  const converted = convert(sample);
  const edits = fs.mkdtempSync(path.join(scratch, "edits-"));
  python(kMakeEdits, converted, edits);
  const native = copyOfSample();
  const packed = run(korvadsp, ["pack", "ROBOT.1p.png", "ARROW.1p.png", "GRID.2p.png", "--into", native, "--force"], edits);
  assert.equal(packed.status, 0, packed.stderr);
  assert.deepEqual(changedAgainstSample(native), ["DSP/ARROW.DSP", "DSP/GRID.DSP", "DSP/ROBOT.DSP"]);

  await page.setInputFiles("#pick-pngs", ["ROBOT.1p.png", "ARROW.1p.png", "GRID.2p.png"].map((name) => path.join(edits, name)));
  await waitForEdit(3);
  assert.equal(await page.isHidden("#edit-alert"), true, await page.textContent("#edit-alert"));
  assert.deepEqual(await changedFilesShown(), ["DSP/ARROW.DSP", "DSP/GRID.DSP", "DSP/ROBOT.DSP"]);
  await page.waitForFunction(() => document.querySelectorAll('#grid canvas[data-changed="yes"]').length === 6);
  assert.deepEqual(await changedCanvases(), ["DSP/ARROW.DSP 1p", "DSP/ARROW.DSP 2p", "DSP/GRID.DSP 1p", "DSP/GRID.DSP 2p",
                                             "DSP/ROBOT.DSP 1p", "DSP/ROBOT.DSP 2p"]);
  const download = await downloadChanged();
  assert.equal(download.name, "sample-changed.zip");
  assert.deepEqual([...download.entries.keys()].sort(), ["DSP/ARROW.DSP", "DSP/GRID.DSP", "DSP/ROBOT.DSP"]);
  for (const [name, bytes] of download.entries) {
    assert.ok(bytes.equals(fs.readFileSync(path.join(native, name))), `${name} differs from the native pack's`);
  }

  // Each changed picture is drawn from the packed bytes: as the converter
  // draws the natively packed data set.
  const after = convert(native);
  await page.waitForFunction(() => Array.from(document.querySelectorAll('#grid canvas[data-changed="yes"]')).every((c) => c.dataset.decoded === "yes"));
  for (const [dsp, png] of [["DSP/ROBOT.DSP", "DSP/ROBOT.1p.png"], ["DSP/ARROW.DSP", "DSP/ARROW.1p.png"],
                            ["DSP/ROBOT.DSP", "DSP/ROBOT.2p.png"], ["DSP/GRID.DSP", "DSP/GRID.2p.png"]]) {
    await page.waitForFunction(({ dsp, bank, rgba }) => {
      const canvas = Array.from(document.querySelectorAll("#grid canvas")).find((c) => c.dataset.dsp === dsp && c.dataset.bank === bank);
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      return data.every((value, i) => value === rgba[i]);
    }, { dsp, bank: png.includes(".1p.") ? "1p" : "2p", rgba: Array.from(opaqueRgba(readPng(fs.readFileSync(path.join(after, png))))) });
  }

  // The changed pixels: ROBOT's 1P shows its two edited pixels in full, the
  // rest faded; the sample's ROBOT is edited at (2, 2) and (20, 30).
  await page.check('input[name=edit-view][value="changed"]');
  const changedView = await canvasRgba("DSP/ROBOT.DSP", "1p");
  const afterRgba = opaqueRgba(readPng(fs.readFileSync(path.join(after, "DSP/ROBOT.1p.png"))));
  const full = [];
  for (let i = 0; i < changedView.length; i += 4) {
    if (changedView[i] === afterRgba[i] && changedView[i + 1] === afterRgba[i + 1] && changedView[i + 2] === afterRgba[i + 2] &&
        !(afterRgba[i] === 255 && afterRgba[i + 1] === 255 && afterRgba[i + 2] === 255)) full.push((i / 4) % 48 + "," + Math.floor(i / 4 / 48));
  }
  assert.deepEqual(full, ["2,2", "20,30"]);
  // Before: the sample's own picture again.
  await page.check('input[name=edit-view][value="before"]');
  const beforeRgba = Array.from(opaqueRgba(readPng(fs.readFileSync(path.join(converted, "DSP/ROBOT.1p.png")))));
  await page.waitForFunction(({ rgba }) => {
    const canvas = Array.from(document.querySelectorAll("#grid canvas")).find((c) => c.dataset.dsp === "DSP/ROBOT.DSP" && c.dataset.bank === "1p");
    return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.every((value, i) => value === rgba[i]);
  }, { rgba: beforeRgba });
  await page.check('input[name=edit-view][value="after"]');
  if (process.env.KORVA_EDIT_SCREENSHOT) await page.screenshot({ path: process.env.KORVA_EDIT_SCREENSHOT });

  // Undo: the pictures as the sample has them, nothing marked.
  await page.click("#undo");
  await page.waitForFunction(() => document.querySelectorAll('#grid canvas[data-changed="yes"]').length === 0);
  await page.waitForFunction(({ rgba }) => {
    const canvas = Array.from(document.querySelectorAll("#grid canvas")).find((c) => c.dataset.dsp === "DSP/ROBOT.DSP" && c.dataset.bank === "1p");
    return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.every((value, i) => value === rgba[i]);
  }, { rgba: beforeRgba });
  const undone = await downloadChanged();
  for (const [name, bytes] of undone.entries) {
    assert.ok(bytes.equals(fs.readFileSync(path.join(sample, name))), `${name} is not the sample's after the undo`);
  }
});

// Edits that pack refuses, each made from the converter's PNG of GRID:
// the words the page shows are the native pack's, by the file's name, and
// nothing is marked changed.
const kMakeRefused = `
import sys
from PIL import Image
converted, out = sys.argv[1], sys.argv[2]
grid = Image.open(converted + "/DSP/GRID.1p.png").convert("RGB")
grid.putpixel((5, 7), (1, 2, 3))
grid.save(out + "/GRID.1p.png")
Image.open(converted + "/DSP/ROBOT.1p.png").crop((0, 0, 32, 32)).save(out + "/ROBOT.1p.png")
Image.open(converted + "/DSP/ARROW.1p.png").save(out + "/NOSUCH.1p.png")
`;

test("what pack refuses the page refuses by the file's name, in pack's words, and changes nothing", async () => {
  const converted = convert(sample);
  const edits = fs.mkdtempSync(path.join(scratch, "refused-"));
  python(kMakeRefused, converted, edits);
  for (const name of ["GRID.1p.png", "ROBOT.1p.png", "NOSUCH.1p.png"]) {
    const native = copyOfSample();
    const packed = run(korvadsp, ["pack", name, "--into", native, "--force"], edits);
    assert.notEqual(packed.status, 0, `${name}: the native pack took it`);
    assert.deepEqual(changedAgainstSample(native), [], name);
    await page.setInputFiles("#pick-pngs", path.join(edits, name));
    await page.waitForFunction(() => !document.querySelector("#edit-alert").hidden);
    const said = await page.textContent("#edit-alert");
    assert.ok(said.includes(name), `${name}: ${said}`);
    // pack's own lines, the data root named where the native run names it.
    const nativeLines = packed.stderr.trim().split("\n").map((line) => line.replaceAll(native, "ROOT"));
    const pageLines = said.trim().split("\n").map((line) => line.replace(/\/data\/\d+\/sample/g, "ROOT"));
    assert.deepEqual(pageLines, nativeLines, name);
    assert.deepEqual(await changedFilesShown(), [], name);
    assert.deepEqual(await changedCanvases(), [], name);
    await page.evaluate(() => { document.querySelector("#edit-alert").hidden = true; });
  }
});

// A copy of the sample into which the native converter imported its 1P bank
// as exported, with entry 3 made #123356.
function nativePaletteImport() {
  const native = copyOfSample();
  const hexFolder = fs.mkdtempSync(path.join(scratch, "hex-"));
  const exported = run(korvadsp, ["palette", "export", sample, "-o", path.join(hexFolder, "exported.hex"), "--bank", "1p"]);
  assert.equal(exported.status, 0, exported.stderr);
  const colours = fs.readFileSync(path.join(hexFolder, "exported.hex"), "utf8").trim().split(/\r?\n/);
  assert.equal(colours.length, 16);
  colours[3] = "123356";
  fs.writeFileSync(path.join(hexFolder, "1p.hex"), colours.join("\n") + "\n");
  const imported = run(korvadsp, ["palette", "import", "1p.hex", "--into", native, "--bank", "1p", "--round"], hexFolder);
  assert.equal(imported.status, 0, imported.stderr);
  assert.deepEqual(changedAgainstSample(native), ["Object/CHAR.PAL"]);
  return native;
}

test("a colour changed in the palette editor is rounded as palette import rounds it, and CHAR.PAL is the native import's", async () => {
  // 0x12 = 18 rounds to 16 (0x10), 0x33 = 51 to 48 (0x30), 0x56 = 86 to 88 (0x58).
  const native = nativePaletteImport();
  const before2p = await canvasRgba("DSP/ROBOT.DSP", "2p");
  await page.fill('#palette-editor input[data-bank="1p"][data-index="3"]', "#123356");
  await waitForEdit(1);
  assert.equal(await page.isHidden("#edit-alert"), true, await page.textContent("#edit-alert"));
  assert.equal(await page.inputValue('#palette-editor input[data-bank="1p"][data-index="3"]'), "#103058");
  assert.deepEqual(await changedFilesShown(), ["Object/CHAR.PAL"]);
  await page.waitForFunction(() => document.querySelectorAll('#grid canvas[data-changed="yes"]').length === 4);
  assert.deepEqual(await changedCanvases(), ["DSP/ARROW.DSP 1p", "DSP/GRID.DSP 1p", "DSP/ROBOT.DSP 1p", "DSP/SWATCH.DSP 1p"]);
  const download = await downloadChanged();
  assert.deepEqual([...download.entries.keys()], ["Object/CHAR.PAL"]);
  assert.ok(download.entries.get("Object/CHAR.PAL").equals(fs.readFileSync(path.join(native, "Object/CHAR.PAL"))));
  // The 1P pictures redrawn with the new colour, as the converter draws
  // the natively imported data set; the 2P ones as they were.
  const after = convert(native);
  await page.waitForFunction(({ rgba }) => {
    const canvas = Array.from(document.querySelectorAll("#grid canvas")).find((c) => c.dataset.dsp === "DSP/SWATCH.DSP" && c.dataset.bank === "1p");
    return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.every((value, i) => value === rgba[i]);
  }, { rgba: Array.from(opaqueRgba(readPng(fs.readFileSync(path.join(after, "DSP/SWATCH.1p.png"))))) });
  assert.deepEqual(await canvasRgba("DSP/ROBOT.DSP", "2p"), before2p);
});

test("\"Save into the folder\" writes the changed files into the folder the user gives (the origin-private file system here), leaving no temporary file", async () => {
  const native = nativePaletteImport();
  // The sample in the origin-private file system, given as the folder the
  // user picks.
  const files = [];
  const below = (relative) => fs.readdirSync(path.join(sample, relative)).sort().flatMap((name) => {
    const child = relative === "" ? name : `${relative}/${name}`;
    return fs.statSync(path.join(sample, child)).isDirectory() ? below(child) : [child];
  });
  for (const name of below("")) files.push({ name, bytes: Array.from(fs.readFileSync(path.join(sample, name))) });
  await page.evaluate(async (files) => {
    const opfs = await navigator.storage.getDirectory();
    const root = await opfs.getDirectoryHandle("sample", { create: true });
    for (const file of files) {
      const names = file.name.split("/");
      let folder = root;
      for (const name of names.slice(0, -1)) folder = await folder.getDirectoryHandle(name, { create: true });
      const writable = await (await folder.getFileHandle(names[names.length - 1], { create: true })).createWritable();
      await writable.write(new Uint8Array(file.bytes));
      await writable.close();
    }
    window.showDirectoryPicker = async (options) => {
      if (options?.mode !== "readwrite") throw new Error("asked for no readwrite access");
      return root;
    };
  }, files);
  assert.equal(await page.isVisible("#save-into-folder"), true);

  await page.fill('#palette-editor input[data-bank="1p"][data-index="3"]', "#123356");
  await waitForEdit(1);
  await page.click("#save-into-folder");
  await page.waitForFunction(() => /Saved/.test(document.querySelector("#edit-status").textContent));
  const saved = await page.evaluate(async () => {
    const read = async (folder, prefix) => {
      const found = {};
      for await (const [name, handle] of folder.entries()) {
        const child = prefix === "" ? name : `${prefix}/${name}`;
        if (handle.kind === "directory") Object.assign(found, await read(handle, child));
        else found[child] = Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer()));
      }
      return found;
    };
    return read(await (await navigator.storage.getDirectory()).getDirectoryHandle("sample"), "");
  });
  assert.deepEqual(Object.keys(saved).sort(), files.map((file) => file.name).sort(), "a file was left or went");
  for (const name of Object.keys(saved)) {
    assert.ok(Buffer.from(saved[name]).equals(fs.readFileSync(path.join(native, name))), `${name} is not the native import's`);
  }
});

test("PNGs dropped on the page once a data set is shown are packed as picked ones, not taken for a new data set", async () => {
  const converted = convert(sample);
  const edits = fs.mkdtempSync(path.join(scratch, "dropped-"));
  python(kMakeEdits, converted, edits);
  const native = copyOfSample();
  const packed = run(korvadsp, ["pack", "ROBOT.1p.png", "--into", native, "--force"], edits);
  assert.equal(packed.status, 0, packed.stderr);
  await page.evaluate(async (bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], "ROBOT.1p.png", { type: "image/png" }));
    document.querySelector("#grid").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, Array.from(fs.readFileSync(path.join(edits, "ROBOT.1p.png"))));
  await waitForEdit(1);
  assert.deepEqual(await changedFilesShown(), ["DSP/ROBOT.DSP"]);
  assert.equal(await page.textContent("#progress"), "7 files, 4 DSP files: 4 pictures, 0 failed, 0 skipped");
  const download = await downloadChanged();
  assert.ok(download.entries.get("DSP/ROBOT.DSP").equals(fs.readFileSync(path.join(native, "DSP/ROBOT.DSP"))));
});

test("palette files export as the native palette export writes them, and import as palette import --round imports them", async () => {
  await page.click("#palette-files summary");
  const out = fs.mkdtempSync(path.join(scratch, "palettes-"));
  for (const [format, banks] of [["gpl", "1p"], ["png", "both"], ["act", "2p"], ["hex", "1p"], ["pal", "both"], ["png", "2p"]]) {
    const name = `CHAR-${banks}.${format}`;
    const exported = run(korvadsp, ["palette", "export", sample, "-o", path.join(out, name), "--bank", banks, "--force"]);
    assert.equal(exported.status, 0, exported.stderr);
    await page.selectOption("#palette-bank", banks);
    await page.selectOption("#palette-format", format);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export-palette")]);
    assert.equal(download.suggestedFilename(), name);
    assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(path.join(out, name))), `${name} differs from the native export's`);
  }
  // A GIMP palette of the 1P bank with its last colour made #FF0001, off
  // the steps: --round makes it #FF0000 (0xFF = 255 rounds to 248 = 0xF8,
  // 0x01 to 0).
  const gpl = fs.readFileSync(path.join(out, "CHAR-1p.gpl"), "utf8").trim().split("\n");
  gpl[gpl.length - 1] = "255   0   1\tlast";
  fs.writeFileSync(path.join(out, "edited.gpl"), gpl.join("\n") + "\n");
  const native = copyOfSample();
  const imported = run(korvadsp, ["palette", "import", "edited.gpl", "--into", native, "--bank", "2p", "--round"], out);
  assert.equal(imported.status, 0, imported.stderr);
  await page.selectOption("#palette-bank", "2p");
  await page.setInputFiles("#pick-palette", path.join(out, "edited.gpl"));
  await waitForEdit(1);
  assert.equal(await page.isHidden("#edit-alert"), true, await page.textContent("#edit-alert"));
  assert.equal(await page.inputValue('#palette-editor input[data-bank="2p"][data-index="15"]'), "#f80000");
  const download = await downloadChanged();
  assert.deepEqual([...download.entries.keys()], ["Object/CHAR.PAL"]);
  assert.ok(download.entries.get("Object/CHAR.PAL").equals(fs.readFileSync(path.join(native, "Object/CHAR.PAL"))));
});

// ROBOT's 1P picture with one pixel changed, its rows deflated and flushed,
// then a deflate block of no type in the same stream: libpng's zlib reads
// that block's header as soon as it has it, and refuses the file.
const kMakeTrailingDamage = `
import struct, sys, zlib
from PIL import Image
converted, out = sys.argv[1], sys.argv[2]
robot = Image.open(converted + "/DSP/ROBOT.1p.png")
robot.putpixel((7, 9), 6 if robot.getpixel((7, 9)) != 6 else 7)
rows = b"".join(b"\\0" + bytes((robot.getpixel((x, y)) << 4) | robot.getpixel((x + 1, y)) for x in range(0, robot.width, 2))
                for y in range(robot.height))
packer = zlib.compressobj()
stream = packer.compress(rows) + packer.flush(zlib.Z_FULL_FLUSH) + b"\\xff\\xff\\xff\\xff"
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
palette = bytes(robot.getpalette()[:48])
header = struct.pack(">IIBBBBB", robot.width, robot.height, 4, 3, 0, 0, 0)
with open(out + "/ROBOT.1p.png", "wb") as f:
    f.write(b"\\x89PNG\\r\\n\\x1a\\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) + chunk(b"IDAT", stream) + chunk(b"IEND", b""))
`;

test("a PNG whose pixel data turns to damage right after its last row is refused in the page as natively", async () => {
  const converted = convert(sample);
  const edits = fs.mkdtempSync(path.join(scratch, "trailing-"));
  python(kMakeTrailingDamage, converted, edits);
  const native = copyOfSample();
  const packed = run(korvadsp, ["pack", "ROBOT.1p.png", "--into", native, "--force"], edits);
  assert.equal(packed.stderr, "korvadsp: ROBOT.1p.png: a damaged PNG (IDAT: invalid block type)\nkorvadsp: nothing written: 1 refused\n");
  await page.setInputFiles("#pick-pngs", path.join(edits, "ROBOT.1p.png"));
  await page.waitForFunction(() => !document.querySelector("#edit-alert").hidden);
  assert.equal(await page.textContent("#edit-alert"),
               "korvadsp: ROBOT.1p.png: a damaged PNG (its compressed data is damaged)\nkorvadsp: nothing written: 1 refused");
  assert.deepEqual(await changedFilesShown(), []);
});

test("PNGs in folders go to the module with their paths, which pack takes as their folders below the data root", async () => {
  const converted = convert(sample);
  const edits = fs.mkdtempSync(path.join(scratch, "folders-"));
  python(kMakeEdits, converted, edits);
  // edit/DSP/ROBOT.1p.png, as a folder dropped on the page brings it.
  fs.mkdirSync(path.join(edits, "edit", "DSP"), { recursive: true });
  fs.copyFileSync(path.join(edits, "ROBOT.1p.png"), path.join(edits, "edit", "DSP", "ROBOT.1p.png"));
  const native = copyOfSample();
  const packed = run(korvadsp, ["pack", "edit", "--into", native, "--force"], edits);
  assert.equal(packed.status, 0, packed.stderr);
  assert.deepEqual(changedAgainstSample(native), ["DSP/ROBOT.DSP"]);
  const answer = await page.evaluate(async (bytes) => {
    const file = new File([new Uint8Array(bytes)], "ROBOT.1p.png");
    file.relativePath = "edit/DSP/ROBOT.1p.png";
    await packFiles([file]);
    return Array.from(document.querySelectorAll("#changed-files li"), (item) => item.dataset.path);
  }, Array.from(fs.readFileSync(path.join(edits, "ROBOT.1p.png"))));
  assert.deepEqual(answer, ["DSP/ROBOT.DSP"]);
  const download = await downloadChanged();
  assert.ok(download.entries.get("DSP/ROBOT.DSP").equals(fs.readFileSync(path.join(native, "DSP/ROBOT.DSP"))));
});
