// The page's worker: it holds the WebAssembly module (the plug-in's core over
// the POSIX stand-in, with the converter's walk), puts the picked files into
// the module's in-memory file system, and answers the page's requests one at
// a time, off the page's thread:
//
//   {type: "load", id, files: [{path, data}], firstScreen, more}  files below the picked folder,
//        "/"-separated, the folder's own name first, and with `more` the
//        rest to come in {type: "more-files", load: id, files, last}; or
//   {type: "load", zip: ArrayBuffer, name} a .zip of a data set, and its name
//        -> {type: "progress", id, words} and {type: "walk-part", id,
//           sources, pictures} as the walk goes, then {type: "walked", id, root,
//           sources, found, files, walkMs, notes, pictures}: each record comes once, in walk
//           order; notes are the words for entries of a .zip left out;
//           the message with the first records brings the pictures of the
//           first screen (firstScreen: {count, banks}), as "decode" answers;
//           {type: "walk-restart", id} drops the records sent so far;
//           a walk that a newer load overtakes stops with
//           {type: "stopped", id}
//   {type: "decode", id, path, bank}       -> {type: "picture", id, ...}
//   {type: "png", id, dsp, bank, transparent} -> {type: "file", id, name, bytes}
//   {type: "zip", id, transparent, cores}  -> {type: "file", id, name, bytes}:
//        the PNGs written on `cores` cores (png-worker.js)
//   {type: "list-line", id, index}         -> {type: "list-line", id, facts}: the
//        line of its list that the plug-in's lookup takes for the walk
//        record `index`, and GetPictureInfo's answer (KorvaListLine)
//   {type: "list-order", id}               -> {type: "list-order", id, lines}: the
//        number of each walk record's line in its pattern list (0: none),
//        by the record's index
//
// Once its module is made, the worker says {type: "ready"}.
// `bank` is "1p" or "2p". Words and notes are messages of words.js, which
// the page words in its language. A request that fails answers {type:
// "error", id, words}. Every picture comes from GetPicture; nothing here decodes a DSP
// file.
"use strict";

importScripts("korvadsp.js", "pako.min.js", "png.js", "fflate.min.js", "words.js");


let korva = null; // the module, once made
let dibLayout = null; // where GetPicture's blocks hold what, as the module says
let loadNumber = 0;
let sources = []; // the last walk's records
let walkRoot = "";
let loading = Promise.resolve(); // the load under way, if any
let latestLoad = 0; // the id of the last load asked for

const ready = createKorvaModule().then((module) => {
  korva = module;
  dibLayout = {
    headerBlockBytes: korva.ccall("KorvaHeaderBlockBytes", "number", [], []),
    colourTableOffset: korva.ccall("KorvaColourTableOffset", "number", [], []),
  };
  if (korva.ccall("KorvaStart", "number", [], []) !== 1) {
    throw new Error("the module's code page could not be set");
  }
  warmUp();
  postMessage({ type: "ready" });
});

// The browser compiles each of the module's functions, and the JavaScript
// that calls them, when it is first called: a first walk of four pictures
// took 85 ms to be shown, a second 20 ms. So before the page may pick, the
// worker walks a data set of one picture of its own, decodes it in both
// banks and writes its PNG, and forgets it.
function warmUp() {
  const folder = "/data/warm-up";
  makeFolders(`${folder}/Object`);
  putFile(folder, "DSP.LST", new TextEncoder().encode("W,1,1\r\n"));
  putFile(folder, "Object/CHAR.PAL", new Uint8Array(64));
  putFile(folder, "DSP/W.DSP", new Uint8Array(128));
  const found = korva.ccall("KorvaCollect", "number", ["string", "string"], ["/data", "warm-up"]);
  for (let i = 0; i < found; ++i) {
    const source = JSON.parse(korva.ccall("KorvaDecide", "string", ["number"], [i]));
    for (const bank of ["1p", "2p"]) {
      const picture = pictureAnswer(source.path, bank, source);
      if (picture.result === 0) makePng(picture, false, "");
    }
  }
  removeTree(folder);
}

// When the worker reached each step of a load, on the page's clock's scale
// (performance.timeOrigin + now): for the benchmark's account of the first screen.
const clock = () => performance.timeOrigin + performance.now();

// `message` is a message of words.js, worded by the page in its language.
function say(id, message) {
  postMessage({ type: "progress", id, words: message });
}

// A failure whose words the page gives in its language.
class WordedError extends Error {
  constructor(words) {
    super(wordsFor("en", words));
    this.words = words;
  }
}

// --- Files into the in-memory file system ------------------------------------

function makeFolders(path) {
  korva.ccall("KorvaMakeFolders", "number", ["string"], [path]);
}

// Names that the walk must see as they are: only empty steps, "." and ".."
// are dropped, so nothing leads out of the load's folder.
function safeNames(path) {
  return path.split("/").filter((n) => n !== "" && n !== "." && n !== "..");
}

function putFile(folder, path, bytes) {
  const names = safeNames(path);
  if (names.length === 0) return;
  const at = korva._malloc(Math.max(1, bytes.length));
  if (at === 0) throw new WordedError(["no-room", names.join("/")]);
  korva.HEAPU8.set(bytes, at);
  const put = korva.ccall("KorvaPutFile", "number", ["string", "number", "number"], [[folder, ...names].join("/"), at, bytes.length]);
  korva._free(at);
  if (put !== 1) throw new WordedError(["not-put", names.join("/")]);
}

// The data root of a load: its one top folder when everything lies in one
// (a picked folder always; a .zip often), else the load's folder itself.
function rootOf(folder) {
  return korva.ccall("KorvaRootOf", "string", ["string"], [folder]);
}

// --- Reading a .zip (fflate) -------------------------------------------------

// What a .zip may unpack to: no entry above 64 MiB (a DSP file of the
// largest picture a list can give is far smaller), 512 MiB in all (a data
// set of 100,000 sprites is some 100 MB; the module's memory ends at 2 GiB,
// and the files are there once and in the worker once while they are put),
// and no entry claiming more than deflate can give from its packed bytes.
const kZipMostEntryBytes = 64 * 1024 * 1024;
const kZipMostTotalBytes = 512 * 1024 * 1024;
const kDeflateMostRatio = 1032;

class RefusedZip extends WordedError {}

// A name is UTF-8 when the entry says so (fflate decodes those itself) or
// when its bytes are UTF-8; else it is taken as Shift-JIS, as Japanese
// Windows' zip tools write names (the format's own code page 437 reads the
// same for names of ASCII alone).
const strictUtf8 = new TextDecoder("utf-8", { fatal: true });
const shiftJis = new TextDecoder("shift_jis");
function decodeZipName(raw) {
  try {
    return strictUtf8.decode(raw);
  } catch {
    return shiftJis.decode(raw);
  }
}

// A name that leads out of the folder the .zip's files are put in: an
// absolute name, one that begins with a drive, or one with a ".." step.
function climbsOut(name) {
  return /^[\\/]/.test(name) || /^[A-Za-z]:/.test(name) || name.split(/[\\/]/).includes("..");
}

const readUint16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
const readUint32 = (bytes, at) => (readUint16(bytes, at) | (readUint16(bytes, at + 2) << 16)) >>> 0;
const readUint64 = (bytes, at) => readUint32(bytes, at) + 2 ** 32 * readUint32(bytes, at + 4);

// What fflate keeps to itself of each entry, in the central directory's
// order (the order of fflate's calls of the filter): whether it is
// encrypted (flag bit 0), its CRC-32, its sizes packed and whole as the
// central directory states them, and its name. The directory is found as
// fflate finds it: from the end record, or the zip64 end record that its
// locator points to. Null when there is none; fflate then says why.
function zipDirectory(bytes) {
  let end = bytes.length - 22;
  while (end >= 0 && readUint32(bytes, end) !== 0x06054b50) {
    if (bytes.length - end > 65558) return null;
    --end;
  }
  if (end < 0) return null;
  let count = readUint16(bytes, end + 8);
  let at = readUint32(bytes, end + 16);
  if (end >= 20 && readUint32(bytes, end - 20) === 0x07064b50) {
    const record = readUint64(bytes, end - 12);
    if (record + 56 <= bytes.length && readUint32(bytes, record) === 0x06064b50) {
      count = readUint32(bytes, record + 32);
      at = readUint64(bytes, record + 48);
    }
  }
  const entries = [];
  for (let i = 0; i < count; ++i) {
    if (at + 46 > bytes.length || readUint32(bytes, at) !== 0x02014b50) return null;
    const nameLength = readUint16(bytes, at + 28);
    const extraLength = readUint16(bytes, at + 30);
    const entry = {
      encrypted: (readUint16(bytes, at + 8) & 1) !== 0,
      crc: readUint32(bytes, at + 16),
      packed: readUint32(bytes, at + 20),
      size: readUint32(bytes, at + 24),
      name: decodeZipName(bytes.subarray(at + 46, at + 46 + nameLength)),
    };
    // Sizes past 4 GiB stand in the zip64 extra field, whole size first.
    for (let extra = at + 46 + nameLength; extra + 4 <= at + 46 + nameLength + extraLength;
         extra += 4 + readUint16(bytes, extra + 2)) {
      if (readUint16(bytes, extra) !== 1) continue;
      let field = extra + 4;
      if (entry.size === 0xffffffff) entry.size = readUint64(bytes, (field += 8) - 8);
      if (entry.packed === 0xffffffff) entry.packed = readUint64(bytes, field);
    }
    entries.push(entry);
    at += 46 + nameLength + extraLength + readUint16(bytes, at + 32);
  }
  return entries;
}

// A .zip's files as {path, bytes}, read by fflate within the bounds above,
// and the words for what was left out: entries whose names climb out,
// encrypted ones, every name but the last of two or more entries of one
// name (taken whole, as unzip takes it). A damaged .zip, or one beyond the
// bounds, is refused whole, in words that name the entry.
function readZip(bytes) {
  const directory = zipDirectory(bytes) ?? [];
  const notes = [];
  const taken = new Map(); // name -> {crc, count}
  let index = -1;
  let total = 0;
  const refuse = (...words) => {
    throw new RefusedZip(words);
  };
  let files;
  try {
    files = fflate.unzipSync(bytes, {
      filenameDecoder: decodeZipName,
      filter: (file) => {
        const facts = directory[++index];
        const name = file.name;
        if (name.endsWith("/")) return false;
        if (climbsOut(name)) {
          notes.push(["zip-climbs", name]);
          return false;
        }
        if ((facts && facts.encrypted) || file.compression === 99) {
          notes.push(["zip-encrypted", name]);
          return false;
        }
        if (file.compression !== 0 && file.compression !== 8) {
          notes.push(["zip-method", name, file.compression]);
          return false;
        }
        if (file.originalSize > kZipMostEntryBytes) {
          refuse("zip-entry-too-large", name, file.originalSize, kZipMostEntryBytes);
        }
        total += file.originalSize;
        if (total > kZipMostTotalBytes) {
          refuse("zip-total-too-large", name, total, kZipMostTotalBytes);
        }
        const before = taken.get(name);
        taken.set(name, { crc: facts ? facts.crc : undefined, count: (before ? before.count : 0) + 1 });
        return true;
      },
    });
  } catch (error) {
    if (error instanceof RefusedZip) throw error;
    // fflate checks each entry's place and sizes before it calls the
    // filter: code 13 is the entry after the last one the filter saw.
    const facts = directory[error.code === 13 ? index + 1 : index];
    if (facts === undefined) throw new WordedError(["zip-not-zip", error.message]);
    if (error.code === 13 && facts.size > kDeflateMostRatio * facts.packed) {
      refuse("zip-ratio", facts.name, facts.size, facts.packed, kDeflateMostRatio);
    }
    throw new WordedError(["zip-damaged", facts.name, error.message]);
  }
  const out = [];
  for (const [name, { crc, count }] of taken) {
    const data = files[name];
    // fflate inflates into as many bytes as the entry claims: an entry that
    // claims less than it holds, or holds other bytes, shows here.
    if (crc !== undefined && crc32([data]) !== crc) {
      throw new WordedError(["zip-crc", name]);
    }
    if (count > 1) notes.push(["zip-duplicate", name, count]);
    out.push({ path: name, bytes: data });
  }
  return { files: out, notes };
}

// --- A store-only .zip --------------------------------------------------------

function makeZip(files) {
  const encoder = new TextEncoder();
  const locals = [];
  const central = [];
  let offset = 0;
  for (const { name, bytes, crc: knownCrc } of files) {
    const nameBytes = encoder.encode(name);
    const crc = knownCrc ?? crc32([bytes]);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true); // version needed: 2.0
    local.setUint16(6, 0x0800, true); // names in UTF-8
    local.setUint16(8, 0, true); // stored
    local.setUint32(14, crc, true);
    local.setUint32(18, bytes.length, true);
    local.setUint32(22, bytes.length, true);
    local.setUint16(26, nameBytes.length, true);
    locals.push(new Uint8Array(local.buffer), nameBytes, bytes);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, 20, true);
    entry.setUint16(6, 20, true);
    entry.setUint16(8, 0x0800, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, bytes.length, true);
    entry.setUint32(24, bytes.length, true);
    entry.setUint16(28, nameBytes.length, true);
    entry.setUint32(42, offset, true);
    central.push(new Uint8Array(entry.buffer), nameBytes);
    offset += 30 + nameBytes.length + bytes.length;
  }
  const centralBytes = central.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralBytes, true);
  end.setUint32(16, offset, true);
  return concatenate([...locals, ...central, new Uint8Array(end.buffer)]);
}

// --- Pictures through the exports --------------------------------------------

// GetPicture's blocks as the page needs them: the size, the colour table as
// 16 [red, green, blue], and the 4-bit rows top row first (a DIB's rows run
// bottom up). Null with the result code when GetPicture did not give 0.
function decodePicture(path, bank) {
  const result = korva.ccall("KorvaDecode", "number", ["string", "number"], [path, bank === "2p" ? 1 : 0]);
  if (result !== 0) return { result };
  const size = korva.ccall("KorvaPictureSize", "number", [], []);
  const at = korva.ccall("KorvaPictureBytes", "number", [], []);
  const blocks = korva.HEAPU8.slice(at, at + size);
  const view = new DataView(blocks.buffer);
  const width = view.getInt32(4, true);
  const height = view.getInt32(8, true);
  const palette = [];
  for (let i = 0; i < 16; ++i) {
    const entry = dibLayout.colourTableOffset + 4 * i; // blue, green, red, 0
    palette.push([blocks[entry + 2], blocks[entry + 1], blocks[entry]]);
  }
  const rowBytes = width / 2;
  const rows = new Uint8Array(rowBytes * height);
  for (let y = 0; y < height; ++y) {
    const from = dibLayout.headerBlockBytes + (height - 1 - y) * rowBytes;
    rows.set(blocks.subarray(from, from + rowBytes), y * rowBytes);
  }
  return { result, width, height, palette, rows, cells: korva.ccall("KorvaCellsReported", "number", [], []) };
}

// GetPicture's answer for the page: the picture of the DSP file at `path`,
// or its result and the converter's words for it, which name the walk's
// record (`source`, looked up when not given: a path of an earlier load is
// named by its path alone).
function pictureAnswer(path, bank, source = undefined) {
  const picture = decodePicture(path, bank);
  if (picture.result === 0) return picture;
  source ??= sources.find((s) => s.path === path) ?? { path, shown: path };
  return { result: picture.result, failure: describeFailure(source, bank, picture.result) };
}

function describeFailure(source, bank, result) {
  const reason = korva.ccall("KorvaDescribePictureResult", "string", ["number", "string", "number"],
                             [result, source.path, bank === "2p" ? 1 : 0]);
  return `${source.shown} (${bank}): ${reason} (result ${result})`;
}

// The PNG's "korvadsp source" record, as the module's MakeSourceText made it.
function sourceText(source, bank) {
  return bank === "2p" ? source.record2p : source.record1p;
}

function pngName(source, bank) {
  return `${source.base}.${bank}.png`;
}

// --- Requests -------------------------------------------------------------------

// The walk goes out in parts, so that the page can show the first pictures
// while the rest are decided; between parts the worker answers the page's
// requests for pictures.
const kFirstPart = 48;
const kPart = 100;

// The pictures of the first screen, `wanted` as the page asked
// ({count, banks}): the first `count` pictures of the walk's first records,
// each as the answer to a "decode" would give it, with its dsp and bank.
function firstScreenPictures(records, wanted) {
  const pictures = [];
  if (wanted === undefined) return pictures;
  for (const source of records.filter((s) => s.state === "picture").slice(0, wanted.count)) {
    for (const bank of wanted.banks) pictures.push({ dsp: source.dsp, bank, ...pictureAnswer(source.path, bank, source) });
  }
  return pictures;
}

function transfersOf(pictures) {
  return pictures.filter((picture) => picture.rows !== undefined).map((picture) => picture.rows.buffer);
}

// The batches of a load's later files ("more-files"), by the load's id, as
// they come, until the load takes them; `wake` ends the load's wait.
const laterFiles = new Map(); // load id -> {batches, wake}

function laterFilesOf(id) {
  if (!laterFiles.has(id)) laterFiles.set(id, { batches: [], wake: null });
  return laterFiles.get(id);
}

// The next batch of the load `id`'s later files; null once a newer load
// has been asked for.
function nextBatch(id) {
  const later = laterFilesOf(id);
  const take = () => (latestLoad !== id ? null : later.batches.shift());
  if (later.batches.length > 0 || latestLoad !== id) return Promise.resolve(take());
  return new Promise((resolve) => {
    later.wake = () => {
      later.wake = null;
      resolve(take());
    };
  });
}

function putFiles(into, files, id, count, counted) {
  for (const file of files) {
    putFile(into, file.path, new Uint8Array(file.bytes ?? file.data));
    if (++count % 500 === 0 && counted) say(id, ["files-read", count]);
  }
  return count;
}

// With `more`, the page sends the data set's first files in the load and
// the rest after it ("more-files"): the worker walks the first ones and
// sends their records with the first screen's pictures, puts the rest in
// as they come, and once the last has come walks them all, sending the
// records the page does not have yet (or, should the first walk's records
// not be the whole walk's first ones, all of them anew after a
// "walk-restart").
async function load(message) {
  const marks = { received: clock() };
  // The last load's files go: the module holds one data set at a time.
  if (loadNumber > 0) removeTree(`/data/${loadNumber}`);
  ++loadNumber;
  const folder = `/data/${loadNumber}`;
  makeFolders(folder);
  // A .zip's files lie in a folder named as the .zip is, so that a .zip of
  // a data root's contents walks as that folder would.
  const into = message.zip ? `${folder}/${safeNames(message.name.replace(/\.zip$/i, ""))[0] || "zip"}` : folder;
  const { files, notes } = message.zip ? readZip(new Uint8Array(message.zip)) : { files: message.files, notes: [] };
  let count = putFiles(into, files, message.id, 0, true);
  marks.put = clock();
  // With more to come, the page counts the files read.
  if (!message.more) say(message.id, ["files-read-walking", count]);
  makeFolders(into);
  walkRoot = rootOf(into);
  const parent = walkRoot.slice(0, walkRoot.lastIndexOf("/"));
  const name = walkRoot.slice(walkRoot.lastIndexOf("/") + 1);
  let shown = []; // the records of the first files' walk, as the page has them
  if (message.more) {
    const firstFound = korva.ccall("KorvaCollect", "number", ["string", "string"], [parent, name]);
    for (let i = 0; i < firstFound; ++i) shown.push(korva.ccall("KorvaDecide", "string", ["number"], [i]));
    sources = shown.map((record, index) => ({ ...JSON.parse(record), index }));
    marks.firstRecords = clock();
    const pictures = firstScreenPictures(sources, message.firstScreen);
    marks.firstPictures = clock();
    postMessage({ type: "walk-part", id: message.id, sources, pictures, marks }, transfersOf(pictures));
    for (;;) {
      const batch = await nextBatch(message.id);
      if (batch === null) {
        laterFiles.delete(message.id);
        return postMessage({ type: "stopped", id: message.id });
      }
      count = putFiles(into, batch.files, message.id, count, false);
      if (batch.last) break;
    }
    laterFiles.delete(message.id);
    say(message.id, ["files-read-walking", count]);
  }
  let walkStarted = performance.now();
  const found = korva.ccall("KorvaCollect", "number", ["string", "string"], [parent, name]);
  sources = [];
  let sent = 0;
  let walkMs = 0;
  for (let i = 0; i < found; ++i) {
    const record = korva.ccall("KorvaDecide", "string", ["number"], [i]);
    sources.push({ ...JSON.parse(record), index: i });
    if (i < shown.length) {
      if (record !== shown[i]) {
        postMessage({ type: "walk-restart", id: message.id });
        shown = [];
      } else if (i + 1 === shown.length) {
        sent = shown.length;
      }
      if (shown.length > 0) continue;
    }
    const partDone = sources.length - sent >= (sent === 0 ? kFirstPart : kPart);
    if (partDone && i + 1 < found) {
      if (sent === 0) marks.firstRecords = clock();
      const pictures = sent === 0 ? firstScreenPictures(sources, message.firstScreen) : [];
      if (sent === 0) marks.firstPictures = clock();
      postMessage({ type: "walk-part", id: message.id, sources: sources.slice(sent), pictures, marks: sent === 0 ? marks : undefined },
                  transfersOf(pictures));
      sent = sources.length;
      say(message.id, ["walking", count, i + 1, found]);
      walkMs += performance.now() - walkStarted;
      await new Promise((resolve) => setTimeout(resolve, 0));
      // A newer load makes this one moot; it waits for this to stop.
      if (latestLoad !== message.id) return postMessage({ type: "stopped", id: message.id });
      walkStarted = performance.now();
    }
  }
  // Fewer records than the first files' walk gave: the page shows them anew.
  if (shown.length > found) {
    postMessage({ type: "walk-restart", id: message.id });
    sent = 0;
  }
  walkMs += performance.now() - walkStarted;
  if (sent === 0) marks.firstRecords = clock();
  const pictures = sent === 0 ? firstScreenPictures(sources, message.firstScreen) : [];
  if (sent === 0) marks.firstPictures = clock();
  postMessage({ type: "walked", id: message.id, root: walkRoot, sources: sources.slice(sent), found, files: count, walkMs, notes, pictures,
                marks: sent === 0 ? marks : undefined },
              transfersOf(pictures));
}

// --- "All as .zip" on several cores -------------------------------------------

// The helpers that write PNGs (png-worker.js), made at the first .zip that
// wants them and kept. The worker itself takes the pictures from GetPicture
// (the module is here alone) and hands them out in batches, a few batches
// ahead, taking the PNGs back in the order it asked for them.
const kMostHelpers = 16;
const kMostBatch = 64;
const kFewestForHelpers = 64;
const pngHelpers = [];
let pngBatchNumber = 0;

function pngHelper(index) {
  while (pngHelpers.length <= index) {
    const helper = new Worker("png-worker.js");
    helper.waiting = new Map(); // batch id -> {resolve, reject}
    helper.onmessage = (event) => {
      helper.waiting.get(event.data.id).resolve(event.data.pngs);
      helper.waiting.delete(event.data.id);
    };
    helper.onerror = (event) => {
      for (const { reject } of helper.waiting.values()) reject(new Error(event.message));
      helper.waiting.clear();
    };
    pngHelpers.push(helper);
  }
  return pngHelpers[index];
}

function askHelper(helper, pictures) {
  const id = ++pngBatchNumber;
  return new Promise((resolve, reject) => {
    helper.waiting.set(id, { resolve, reject });
    helper.postMessage({ id, pictures }, pictures.map((item) => item.picture.rows.buffer));
  });
}

// `transparent` as the converter's -t: index 0 transparent in every PNG.
// `cores`: the page's navigator.hardwareConcurrency; with one, or for
// fewer than kFewestForHelpers PNGs, the worker writes every PNG itself.
// The files, their order and their bytes are the same however many write
// them.
async function makeAllPictures(transparent, cores) {
  const out = `/out/${loadNumber}`;
  makeFolders(out);
  const files = [];
  const failures = [];
  const taken = new Set();
  const wanted = [];
  for (const source of sources) {
    if (source.state !== "picture") continue;
    for (const bank of ["1p", "2p"]) {
      const name = (source.folder === "" ? "" : source.folder + "/") + pngName(source, bank);
      wanted.push({ source, bank, name, clash: taken.has(name.toUpperCase()) });
      taken.add(name.toUpperCase());
    }
  }
  // Helpers take some 10 ms to be made: a few PNGs the worker writes sooner itself.
  const helpers = wanted.length < kFewestForHelpers ? 0 : Math.max(0, Math.min(kMostHelpers, cores) - 1);
  // Batches small enough that every helper has some, and a few each.
  const batchSize = Math.max(1, Math.min(kMostBatch, Math.ceil(wanted.length / (4 * Math.max(1, helpers)))));
  const written = []; // promises of [{name, bytes, crc}], in order
  const take = async () => {
    for (const file of await written.shift()) {
      putFile(out, file.name, file.bytes);
      files.push(file);
    }
  };
  for (let at = 0; at < wanted.length; at += batchSize) {
    const batch = [];
    for (const { source, bank, name, clash } of wanted.slice(at, at + batchSize)) {
      if (clash) {
        failures.push(`${source.shown}: its picture ${name} was already made from another file in this run`);
        continue;
      }
      const picture = decodePicture(source.path, bank);
      if (picture.result !== 0) {
        failures.push(describeFailure(source, bank, picture.result));
        continue;
      }
      batch.push({ name, picture, transparent, sourceText: sourceText(source, bank) });
    }
    if (helpers === 0) {
      written.push(Promise.resolve(batch.map(({ name, picture, transparent, sourceText }) =>
        ({ name, bytes: makePng(picture, transparent, sourceText) }))));
    } else {
      const names = batch.map((item) => item.name);
      written.push(askHelper(pngHelper((at / batchSize) % helpers), batch)
        .then((pngs) => pngs.map((png, i) => ({ name: names[i], ...png }))));
    }
    // No more than two batches a helper ahead: the pictures wait in memory.
    while (written.length > 2 * Math.max(1, helpers)) await take();
  }
  while (written.length > 0) await take();
  // The converter's own gallery page, made from the pictures just written.
  const page = korva.ccall("KorvaGalleryPage", "string", ["string"], [out]);
  if (files.length > 0) files.push({ name: "index.html", bytes: new TextEncoder().encode(page) });
  removeTree(out);
  return { files, failures };
}

function removeTree(path) {
  korva.ccall("KorvaRemoveTree", null, ["string"], [path]);
}

// --- Edits (korvadsp pack and palette import, in the module) ------------------

// Each edit's files lie in a folder of their own, named as the user named
// them, so that pack's words name them so.
let editNumber = 0;

function runEdit(files, run) {
  const folder = `/edit/${++editNumber}`;
  makeFolders(folder);
  for (const file of files) putFile(folder, file.path ?? file.name, new Uint8Array(file.bytes));
  const result = JSON.parse(run(folder));
  removeTree(folder);
  return result;
}

function bankColours() {
  return {
    "1p": JSON.parse(korva.ccall("KorvaBankColours", "string", ["string", "number"], [walkRoot, 0])),
    "2p": JSON.parse(korva.ccall("KorvaBankColours", "string", ["string", "number"], [walkRoot, 1])),
  };
}

function editAnswer(message, result) {
  postMessage({ type: "edited", id: message.id, ...result, banks: bankColours() });
}

// The files below the data root, as they are now.
function readFiles(paths) {
  return paths.map((path) => {
    const size = korva.ccall("KorvaReadFile", "number", ["string"], [`${walkRoot}/${path}`]);
    if (size < 0) return { path, bytes: null };
    const at = korva.ccall("KorvaFileBytes", "number", [], []);
    return { path, bytes: korva.HEAPU8.slice(at, at + size) };
  });
}

function answerEdit(message) {
  switch (message.type) {
    case "pack":
      return editAnswer(message, runEdit(message.files, (folder) =>
        korva.ccall("KorvaPack", "string", ["string", "string", "number"], [walkRoot, folder, 0])));
    case "palette": {
      // The editor's 16 colours as a .hex palette file, one rrggbb a line,
      // imported as `palette import BANK.hex --round` imports it.
      const name = `${message.bank}.hex`;
      const text = message.colours.map((colour) => colour.replace(/^#/, "")).join("\n") + "\n";
      return editAnswer(message, runEdit([{ name, bytes: new TextEncoder().encode(text) }], (folder) =>
        korva.ccall("KorvaPaletteImport", "string", ["string", "string", "string", "number"],
                    [walkRoot, folder, name, message.bank === "2p" ? 1 : 0])));
    }
    case "palette-file": {
      // A palette file the user gave, imported as `palette import FILE
      // --bank BANK --round` imports it.
      const name = message.name.replace(/[/\\]/g, "_");
      return editAnswer(message, runEdit([{ name, bytes: message.bytes }], (folder) =>
        korva.ccall("KorvaPaletteImport", "string", ["string", "string", "string", "number"],
                    [walkRoot, folder, name, message.bank === "2p" ? 1 : 0])));
    }
    case "palette-export": {
      // `palette export ROOT -o NAME --bank BANKS`, the file read back out.
      const folder = `/edit/${++editNumber}`;
      makeFolders(folder);
      const banks = { "1p": 1, "2p": 2, both: 3 }[message.banks];
      const result = JSON.parse(korva.ccall("KorvaPaletteExport", "string", ["string", "string", "string", "number"],
                                            [walkRoot, folder, message.name, banks]));
      let bytes = null;
      const size = korva.ccall("KorvaReadFile", "number", ["string"], [`${folder}/${message.name}`]);
      if (result.status === 0 && size >= 0) {
        const at = korva.ccall("KorvaFileBytes", "number", [], []);
        bytes = korva.HEAPU8.slice(at, at + size);
      }
      removeTree(folder);
      return postMessage({ type: "exported", id: message.id, ...result, name: message.name, bytes },
                         bytes === null ? [] : [bytes.buffer]);
    }
    case "undo":
      return editAnswer(message, JSON.parse(korva.ccall("KorvaUndo", "string", [], [])));
    case "banks":
      return postMessage({ type: "banks", id: message.id, banks: bankColours() });
    case "changed-zip": {
      // The changed files at their paths below the data root; one the undo
      // removed is no longer there, and is left out.
      const files = readFiles(message.paths).filter((file) => file.bytes !== null)
        .map((file) => ({ name: file.path, bytes: file.bytes }));
      const bytes = makeZip(files);
      return postMessage({ type: "file", id: message.id, name: `${walkRoot.split("/").pop()}-changed.zip`, bytes },
                         [bytes.buffer]);
    }
    case "read-files": {
      const files = readFiles(message.paths);
      return postMessage({ type: "files", id: message.id, files },
                         files.filter((file) => file.bytes !== null).map((file) => file.bytes.buffer));
    }
  }
  return undefined;
}

function answer(message) {
  if (["pack", "palette", "palette-file", "palette-export", "undo", "banks", "read-files", "changed-zip"].includes(message.type)) return answerEdit(message);
  switch (message.type) {
    case "load":
      // One load at a time: the next begins when the last has stopped,
      // whether it ended well or not.
      loading = loading.catch(() => undefined).then(() => load(message));
      return loading;
    case "decode": {
      const picture = pictureAnswer(message.path, message.bank);
      postMessage({ type: "picture", id: message.id, ...picture }, transfersOf([picture]));
      break;
    }
    case "png": {
      const source = sources.find((s) => s.dsp === message.dsp);
      const picture = decodePicture(source.path, message.bank);
      if (picture.result !== 0) {
        postMessage({ type: "failed", id: message.id, text: describeFailure(source, message.bank, picture.result) });
        break;
      }
      const bytes = makePng(picture, message.transparent === true, sourceText(source, message.bank));
      postMessage({ type: "file", id: message.id, name: pngName(source, message.bank), bytes }, [bytes.buffer]);
      break;
    }
    case "more-files": {
      // Dropped when a newer load has been asked for.
      if (message.load !== latestLoad) break;
      const later = laterFilesOf(message.load);
      later.batches.push(message);
      if (later.wake !== null) later.wake();
      break;
    }
    case "list-order":
      postMessage({ type: "list-order", id: message.id, lines: JSON.parse(korva.ccall("KorvaListOrder", "string", [], [])) });
      break;
    case "list-line":
      postMessage({ type: "list-line", id: message.id,
                    facts: JSON.parse(korva.ccall("KorvaListLine", "string", ["number"], [message.index])) });
      break;
    case "zip":
      // After the load under way, and before the next: its files stay while it is made.
      loading = loading.catch(() => undefined).then(async () => {
        const { files, failures } = await makeAllPictures(message.transparent === true, message.cores ?? 1);
        const bytes = makeZip(files);
        const rootName = walkRoot.split("/").pop();
        postMessage({ type: "file", id: message.id, name: `${rootName}-pictures.zip`, bytes, failures }, [bytes.buffer]);
      });
      return loading;
    default:
      throw new Error(`unknown request ${message.type}`);
  }
}

// A failure's words; the module's own exceptions carry none a reader could
// use, and the one it throws in practice is for memory it cannot have.
function wordsOf(error) {
  if (typeof WebAssembly.Exception === "function" && error instanceof WebAssembly.Exception) return ["memory-full"];
  if (error instanceof WordedError) return error.words;
  return String((error && error.message) || error);
}

onmessage = (event) => {
  if (event.data.type === "load") {
    latestLoad = event.data.id;
    // A load waiting for its later files stops.
    for (const later of laterFiles.values()) if (later.wake !== null) later.wake();
  }
  ready
    .then(() => answer(event.data))
    .catch((error) => postMessage({ type: "error", id: event.data.id, words: wordsOf(error) }));
};
