// The page: it hands the picked files to the worker (worker.js), which walks
// them as `korvadsp convert` does and gets every picture from the plug-in's
// exports, and shows what comes back. Testing contract: each shown picture
// is a <canvas> whose backing store is the picture at 1:1 (zoom is CSS),
// with data-dsp (the DSP file's path below the data root, "/"-separated)
// and data-bank ("1p" or "2p"); index 0 is drawn opaque unless "index 0
// transparent" is on. data-decoded="yes" marks a canvas once drawn ("no"
// when GetPicture failed), data-cells counts the progress callback's calls.
"use strict";

// Opened from the disk (file://), the browser runs no worker from the page
// (nor fetches its module): the page says how to open it instead.
function startWorker() {
  if (location.protocol === "file:") return null;
  try {
    return new Worker("worker.js");
  } catch {
    return null;
  }
}
const worker = startWorker();
const requests = new Map(); // id -> {resolve, reject}
let nextRequest = 1;

const state = {
  sources: [], // the walk's records
  pictures: [], // the records that became pictures, in walk order
  view: "both", // "both", "1p", "2p"
  transparent: false,
  unreadable: [], // words for the files of the last pick that could not be read
  language: "en", // "en" or "ja": the page's words (words.js)
  status: ["nothing-yet"], // the status line's message
  alert: null, // the alert's message, if any
  failures: [], // the messages of the list of what is not shown
  failuresSaid: new Set(), // the failures of GetPicture said so far, each once
  arranged: [], // the pictures the grid shows, in its order
  layout: undefined, // the grid's slots and columns (gridLayout)
  search: "", // the search's text, folded (foldForSearch)
  sort: "name", // "name" (the walk's order), "list" or "size"
  thumbnailSize: 192, // the most pixels a thumbnail is across or down
  listLines: null, // the walk records' line numbers in their lists, once asked for
  link: decodeLink(location.hash), // the DSP file a link names, opened once a walk shows it
  decoded: new Map(), // "dsp|bank" -> picture from the worker
  selected: -1, // index in pictures of the focused card
  loadId: 0, // the request of the last load
  viewer: { open: false, bank: "1p", zoom: "fit" },
  timings: {},
};
window.korvaTimings = state.timings; // read by the benchmark

const $ = (id) => document.getElementById(id);

function ask(message, transfer = []) {
  const id = nextRequest++;
  return new Promise((resolve, reject) => {
    requests.set(id, { resolve, reject });
    worker.postMessage({ ...message, id }, transfer);
  });
}

function answerWorker(event) {
  const message = event.data;
  // The module is made: a pick from now on starts at once (the benchmark waits for this).
  if (message.type === "ready") {
    document.body.dataset.ready = "yes";
    return;
  }
  // A walk's progress and parts belong to the last load asked for; an
  // earlier load's are dropped.
  if (message.type === "progress" || message.type === "walk-part" || message.type === "walk-restart") {
    if (message.id !== state.loadId) return;
    if (message.type === "progress") setStatus(message.words);
    else if (message.type === "walk-restart") forgetWalk();
    else showWalkPart(message.sources, message.pictures, message.marks);
    return;
  }
  const pending = requests.get(message.id);
  if (pending === undefined) return;
  requests.delete(message.id);
  if (message.type === "error") pending.reject(Object.assign(new Error(wordsFor("en", message.words)), { words: message.words }));
  else pending.resolve(message);
}

if (worker !== null) {
  worker.onmessage = answerWorker;
  worker.onerror = (event) => {
    setStatus(["worker-stopped", event.message]);
  };
}

// --- Loading -----------------------------------------------------------------

function load(message, transfer) {
  reset();
  if (worker === null) {
    setStatus(["nothing-shown"]);
    sayAlert(["from-disk"]);
    return Promise.resolve();
  }
  setStatus(["reading"]);
  const id = nextRequest;
  state.loadId = id;
  return ask({ ...message, type: "load", firstScreen: firstScreenWanted() }, transfer).then((walk) => {
    if (walk.id === state.loadId) showWalk(walk);
  }, (error) => {
    if (id !== state.loadId) return;
    setStatus(["nothing-shown"]);
    sayAlert(["could-not-read", error.words ?? error.message]);
  });
}

// The files are read a batch at a time, each batch at once: a read is a
// round trip to the browser, which answers a few hundred at once sooner.
const kReadBatch = 256;
// The DSP files read before the first walk, at the least.
const kFirstFiles = 48;

// From the moment a new folder or .zip is given, the shown walk is no
// longer the newest: its marks go at once, not only once the files are read.
function markLoading() {
  delete document.body.dataset.walked;
  delete document.body.dataset.firstScreen;
}

// The benchmark's clock starts at the pick, before a file is read.
function markPicked() {
  state.timings.picked = performance.now();
  markLoading();
}

// What the browser lists but cannot read: a name of bytes that are no UTF-8
// (as unzip leaves Shift-JIS names) comes with U+FFFD in their place, and
// no file answers to it.
function unreadableWords(path, error) {
  return path.includes("\ufffd") ? ["unreadable-name", path] : ["unreadable", path, error && error.name ? error.name : String(error)];
}

// The DSP files the walk is likely to take first, by their paths: in each
// folder its files in name order, then its folders. Only a guess of which
// files to read first: the worker checks the walk of the first files
// against the whole walk's first records, and shows the whole walk anew
// when they differ.
function walkOrderGuess(stepsA, stepsB) {
  for (let i = 0; i < Math.min(stepsA.length, stepsB.length); ++i) {
    const [lastA, lastB] = [i === stepsA.length - 1, i === stepsB.length - 1];
    if (lastA !== lastB) return lastA ? -1 : 1; // a file before a folder
    if (stepsA[i] !== stepsB[i]) return stepsA[i] < stepsB[i] ? -1 : 1;
  }
  return stepsA.length - stepsB.length;
}

const pathOf = (file) => file.relativePath ?? (file.webkitRelativePath || file.name);

// The `count` files of `files` that come first in the guess of the walk's
// order, in that order, and the others in any order: one pass, so that a
// pick of 100,000 files does not wait for them all to be sorted.
function firstInWalkOrder(files, count) {
  const first = []; // [{file, steps}], in the guessed order
  const rest = [];
  for (const file of files) {
    const item = { file, steps: pathOf(file).split("/") };
    if (first.length === count && walkOrderGuess(item.steps, first[count - 1].steps) >= 0) {
      rest.push(file);
      continue;
    }
    let low = 0;
    let high = first.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (walkOrderGuess(first[middle].steps, item.steps) <= 0) low = middle + 1;
      else high = middle;
    }
    first.splice(low, 0, item);
    if (first.length > count) rest.push(first.pop().file);
  }
  return { first: first.map((item) => item.file), rest };
}

// Reads `batch` (Files) at once; a file that cannot be read is named in
// `unreadable` and left out.
async function readFiles(batch, unreadable) {
  const read = await Promise.all(batch.map(async (file) => {
    const path = pathOf(file);
    try {
      return { path, data: await file.arrayBuffer() };
    } catch (error) {
      unreadable.push(unreadableWords(path, error));
      return null;
    }
  }));
  return read.filter(Boolean);
}

// `unreadable` holds the words for what a drop listed but could not read;
// a file that cannot be read is added to them and left out. Each read costs
// a round trip to the browser, so the first screen does not wait for every
// file: the lists, palettes and other files that are no DSP file are read
// first, with the DSP files the first screen will likely show, and the
// worker walks them and shows them; the rest follow in batches, which the
// worker puts in as they come, walking them all once the last has come.
async function loadFiles(fileList, unreadable = []) {
  markLoading();
  const isDsp = (file) => /\.dsp$/i.test(pathOf(file));
  const dspFiles = firstInWalkOrder(fileList.filter(isDsp), Math.max(kFirstFiles, 2 * firstScreenWanted().count));
  const first = [...fileList.filter((file) => !isDsp(file)), ...dspFiles.first];
  const rest = dspFiles.rest;
  state.unreadable = unreadable;
  const files = await readFiles(first, unreadable);
  state.timings.filesRead = performance.now();
  const loaded = load({ files, more: rest.length > 0 }, files.map((f) => f.data));
  // Without a worker (opened from the disk) the load has said so: nothing more is read.
  if (worker === null) return loaded;
  const loadId = state.loadId;
  if (rest.length > 0) setStatus(["files-read-of", first.length, fileList.length]);
  for (let at = 0; at < rest.length; at += kReadBatch) {
    const batch = await readFiles(rest.slice(at, at + kReadBatch), unreadable);
    // A newer pick makes the rest moot: the worker has stopped this load.
    if (loadId !== state.loadId) break;
    const last = at + kReadBatch >= rest.length;
    worker.postMessage({ type: "more-files", load: loadId, files: batch, last }, batch.map((f) => f.data));
    const done = first.length + Math.min(rest.length, at + kReadBatch);
    if (document.body.dataset.walked !== "yes") setStatus(["files-read-of", done, fileList.length]);
  }
  return loaded;
}

async function loadZip(file) {
  markLoading();
  state.unreadable = [];
  const data = await file.arrayBuffer();
  return load({ zip: data, name: file.name }, [data]);
}

$("pick-folder").addEventListener("change", (event) => {
  markPicked();
  if (event.target.files.length > 0) loadFiles(Array.from(event.target.files));
  event.target.value = "";
});
$("pick-zip").addEventListener("change", (event) => {
  markPicked();
  if (event.target.files.length > 0) loadZip(event.target.files[0]);
  event.target.value = "";
});

// A dropped folder is walked through its entries; a dropped .zip is read as
// one. An entry that cannot be reached is named in `unreadable` and the walk
// goes on.
function readEntry(entry, prefix, out, unreadable) {
  const path = prefix + entry.name;
  // A name of bytes that are no UTF-8 (as unzip leaves Shift-JIS names)
  // comes as "", and a folder so named lists the folder it lies in: read,
  // it would be walked forever.
  if (entry.name === "") {
    unreadable.push(["nameless", prefix, entry.isFile]);
    return Promise.resolve();
  }
  if (entry.isFile) {
    return new Promise((resolve) =>
      entry.file((file) => {
        file.relativePath = path;
        out.push(file);
        resolve();
      }, (error) => {
        unreadable.push(unreadableWords(path, error));
        resolve();
      }));
  }
  const reader = entry.createReader();
  return new Promise((resolve) => {
    const readBatch = () =>
      reader.readEntries(async (entries) => {
        if (entries.length === 0) return resolve();
        for (const child of entries) await readEntry(child, path + "/", out, unreadable);
        readBatch();
      }, (error) => {
        unreadable.push(unreadableWords(path, error));
        resolve();
      });
    readBatch();
  });
}

document.addEventListener("dragover", (event) => {
  event.preventDefault();
  $("drop-hint").hidden = false;
});
document.addEventListener("dragleave", (event) => {
  if (event.relatedTarget === null) $("drop-hint").hidden = true;
});
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  markPicked();
  $("drop-hint").hidden = true;
  const items = Array.from(event.dataTransfer.items ?? []);
  const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  const files = Array.from(event.dataTransfer.files ?? []);
  if (files.length === 1 && /\.zip$/i.test(files[0].name) && !(entries[0] && entries[0].isDirectory)) {
    return loadZip(files[0]);
  }
  if (entries.length > 0) {
    markLoading();
    const found = [];
    const unreadable = [];
    for (const entry of entries) await readEntry(entry, "", found, unreadable);
    return loadFiles(found, unreadable);
  }
  if (files.length > 0) return loadFiles(files);
});

// --- The grid --------------------------------------------------------------------

function reset() {
  closeViewer(false);
  state.sources = [];
  state.pictures = [];
  state.decoded.clear();
  state.listLines = null;
  state.selected = -1;
  for (const [index, card] of shownCards) releaseCard(index, card);
  state.arranged = [];
  state.failuresSaid.clear();
  $("grid").replaceChildren();
  $("grid").style.height = "0px";
  state.failures = [];
  $("failures").replaceChildren();
  $("failures-section").hidden = true;
  sayAlert("");
  $("download-all").disabled = true;
  markLoading();
}

// The records shown so far go, the pictures decoded for them staying.
function forgetWalk() {
  for (const [index, card] of shownCards) releaseCard(index, card);
  state.sources = [];
  state.pictures = [];
  state.arranged = [];
  state.selected = -1;
}

// Part of the walk: its pictures join the grid at once; the first part
// starts the watch for the first screen. The first part brings the first
// screen's pictures with it (firstScreenWanted), so that none is asked for.
function showWalkPart(records, pictures = [], marks = undefined) {
  const first = state.sources.length === 0;
  if (marks !== undefined) {
    // The worker's steps, on the page's clock, for the benchmark.
    for (const [step, at] of Object.entries(marks)) state.timings[step] = at - performance.timeOrigin;
    state.timings.firstRecordsShown = performance.now();
  }
  for (const picture of pictures) {
    state.decoded.set(`${picture.dsp}|${picture.bank}`, Promise.resolve(picture));
  }
  state.sources.push(...records);
  for (const source of records) {
    if (source.state !== "picture") continue;
    source.picture = state.pictures.length; // its index among the pictures
    state.pictures.push(source);
  }
  arrangeGrid();
  if (first) watchFirstScreen();
  openLinkedPicture();
}

// --- Search, sort, thumbnail size ------------------------------------------------

// A name as the search compares it: any case, full- and half-width forms
// alike (NFKC), katakana as hiragana.
function foldForSearch(text) {
  return text.normalize("NFKC").toLowerCase()
    .replace(/[\u30a1-\u30f6]/g, (katakana) => String.fromCharCode(katakana.charCodeAt(0) - 0x60));
}

function matchesSearch(source) {
  if (state.search === "") return true;
  source.folded ??= foldForSearch(source.dsp);
  return source.folded.includes(state.search);
}

// The pictures the grid shows, in the order it shows them.
function arrangedPictures() {
  const shown = state.pictures.filter(matchesSearch);
  if (state.sort === "size") {
    shown.sort((a, b) => a.width * a.height - b.width * b.height || a.index - b.index);
  } else if (state.sort === "list" && state.listLines !== null) {
    // Files without a line of their own come last.
    const line = (source) => state.listLines[source.index] || Infinity;
    shown.sort((a, b) => line(a) - line(b) || a.index - b.index);
  }
  return shown;
}

function arrangeGrid() {
  state.arranged = arrangedPictures();
  layOutGrid();
  if (document.body.dataset.walked === "yes") showCount(state.arranged.length);
}

// The status line says how many pictures the search leaves.
function showCount(shown) {
  const [key, message] = state.status;
  const summary = key === "joined" ? message : state.status;
  if (summary[0] !== "walk-summary") return;
  setStatus(summary, shown === state.pictures.length ? null : ["shown-of", shown, state.pictures.length]);
}

$("search").addEventListener("input", (event) => {
  state.search = foldForSearch(event.target.value.trim());
  arrangeGrid();
});
async function askListOrder() {
  const loadId = state.loadId;
  const answer = await ask({ type: "list-order" });
  if (loadId !== state.loadId) return;
  state.listLines = answer.lines;
}

$("sort").addEventListener("change", async (event) => {
  state.sort = event.target.value;
  if (state.sort === "list" && state.listLines === null) await askListOrder();
  arrangeGrid();
});
$("thumbnail-size").addEventListener("change", (event) => {
  state.thumbnailSize = Number(event.target.value);
  layOutGrid();
});

// --- Links ---------------------------------------------------------------------------

// "#DSP/ROBOT.DSP": a DSP file's path below the data root, each step
// percent-encoded.
function linkOf(source) {
  return "#" + source.dsp.split("/").map(encodeURIComponent).join("/");
}
function decodeLink(hash) {
  try {
    return hash.length > 1 ? hash.slice(1).split("/").map(decodeURIComponent).join("/") : null;
  } catch {
    return null;
  }
}

// The picture a link names opens once a walk shows it.
function openLinkedPicture() {
  if (state.link === null || state.viewer.open) return;
  const index = state.pictures.findIndex((source) => source.dsp === state.link);
  if (index < 0) return;
  state.link = null;
  openViewer(index);
}

window.addEventListener("hashchange", () => {
  state.link = decodeLink(location.hash);
  openLinkedPicture();
});

function showWalk(walk) {
  showWalkPart(walk.sources, walk.pictures, walk.marks);
  state.timings.walked = performance.now();
  state.timings.walkInModuleMs = walk.walkMs;
  for (const note of [...state.unreadable, ...walk.notes]) addFailure(note);
  const failed = state.sources.filter((s) => s.state === "failed");
  const skipped = state.sources.filter((s) => s.state === "skipped");
  // Each file named as the converter names it: the picked folder's name, then its path there.
  for (const source of failed) addFailure(`${source.shown}: ${source.reason}` + (source.result !== 0 ? ` (result ${source.result})` : ""));
  for (const source of skipped) addFailure(`skipped ${source.shown}: ${source.reason}`);
  $("download-all").disabled = state.pictures.length === 0;
  setStatus(["walk-summary", walk.files, state.sources.length, state.pictures.length, failed.length, skipped.length],
            state.sources.length === 0 ? ["no-dsp"] : null);
  document.body.dataset.walked = "yes";
  // Asked for while the later files were still being read, the lines were the first records' alone.
  if (state.listLines !== null && state.listLines.length !== state.sources.length) askListOrder().then(arrangeGrid);
}

// --- Words ----------------------------------------------------------------------

// `element` shows `message` (words.js) in the page's language, now and
// after every change of language.
function showWords(element, message) {
  element.korvaWords = message;
  element.classList.add("worded");
  element.textContent = wordsFor(state.language, message);
}

// The status line: `message`, and `more` after it (null for nothing).
function setStatus(message, more = null) {
  state.status = more === null ? message : ["joined", message, more];
  $("progress").textContent = wordsFor(state.language, message) + (more === null ? "" : wordsFor(state.language, more));
}

// Words about a load that went wrong, in the page's alert; "" clears it.
function sayAlert(message) {
  state.alert = message === "" ? null : message;
  $("alert").textContent = state.alert === null ? "" : wordsFor(state.language, state.alert);
  $("alert").hidden = state.alert === null;
}

// One line of what is not shown: the converter's words (a string), or the page's (a message).
function addFailure(message) {
  state.failures.push(message);
  const item = document.createElement("li");
  item.textContent = wordsFor(state.language, message);
  $("failures").append(item);
  $("failures-section").hidden = false;
}

function setLanguage(language) {
  state.language = kLanguages.includes(language) ? language : "en";
  document.documentElement.lang = state.language;
  $("language").value = state.language;
  for (const element of document.querySelectorAll("[data-words]")) element.textContent = wordsFor(state.language, [element.dataset.words]);
  for (const element of document.querySelectorAll("[data-words-html]")) element.innerHTML = wordsFor(state.language, [element.dataset.wordsHtml]);
  for (const element of document.querySelectorAll("[data-words-label]")) element.setAttribute("aria-label", wordsFor(state.language, [element.dataset.wordsLabel]));
  for (const element of document.querySelectorAll(".worded")) element.textContent = wordsFor(state.language, element.korvaWords);
  const [key, message, more] = state.status;
  if (key === "joined") setStatus(message, more);
  else setStatus(state.status);
  sayAlert(state.alert ?? "");
  const failures = state.failures;
  state.failures = [];
  $("failures").replaceChildren();
  for (const failure of failures) addFailure(failure);
}

$("language").addEventListener("change", (event) => setLanguage(event.target.value));

// --- The windowed grid -------------------------------------------------------------
//
// However many pictures a data set has, the grid holds cards only for the
// rows on the screen and for one screen's rows above and below them: every
// card is a slot of one size, laid out in columns, and a card that leaves
// that band goes back to a pool, from which the next one that enters it is
// taken, its canvases sized anew. So the canvases in the page are at most
// 2 (banks) x columns x (rows in three screens, and two), each the size of
// its picture at 1:1; the decoded pictures kept for drawing again are the
// last kDecodedKept. The cards stand in the grid in the order shown, so
// that Tab goes through them in that order.

const kDecodedKept = 2000;
const kCardGap = 16; // pixels between slots, as style.css's .card margins
const kCardPadding = 10; // a card's padding and border, each side
const kPairGap = 8;
const kCaptionHeight = 46;

const cardPool = [];
const shownCards = new Map(); // index in pictures -> its card, for the cards in the grid

// Thumbnails: the largest whole zoom that keeps a picture within the
// thumbnail size (192 pixels unless chosen), at most 8x; a picture larger
// than the size shrinks to it.
function thumbnailScale(width, height, room) {
  const whole = Math.min(8, Math.floor(room / Math.max(width, height)));
  return whole >= 1 ? whole : room / Math.max(width, height);
}

// The slot of a card, and the grid's columns, for the grid's width now.
function gridLayout() {
  const banks = state.view === "both" ? 2 : 1;
  const gridWidth = $("grid").clientWidth;
  const pictureRoom = Math.max(16, Math.min(state.thumbnailSize,
    Math.floor((gridWidth - 2 * kCardPadding - (banks - 1) * kPairGap) / banks)));
  const width = Math.min(gridWidth, banks * pictureRoom + (banks - 1) * kPairGap + 2 * kCardPadding);
  const height = pictureRoom + kCaptionHeight + 2 * kCardPadding;
  const columns = Math.max(1, Math.floor((gridWidth + kCardGap) / (width + kCardGap)));
  return { pictureRoom, width, height, columns };
}

function layOutGrid() {
  const layout = gridLayout();
  state.layout = layout;
  const rows = Math.ceil(state.arranged.length / layout.columns);
  $("grid").style.height = `${Math.max(0, rows * (layout.height + kCardGap) - kCardGap)}px`;
  showCardsInView();
}

// The cards of the rows in the band around the screen, in the grid's order.
function showCardsInView() {
  const layout = state.layout;
  if (layout === undefined) return;
  const grid = $("grid");
  const top = grid.getBoundingClientRect().top;
  const rowHeight = layout.height + kCardGap;
  const firstRow = Math.max(0, Math.floor((-top - window.innerHeight) / rowHeight));
  const lastRow = Math.floor((-top + 2 * window.innerHeight) / rowHeight);
  const first = firstRow * layout.columns;
  const last = Math.min(state.arranged.length, (lastRow + 1) * layout.columns);
  const wanted = new Set(state.arranged.slice(first, last).map((source) => source.picture));
  for (const [index, card] of shownCards) {
    // The card with the focus stays, wherever it is, until the focus leaves it.
    if (!wanted.has(index) && !card.contains(document.activeElement)) releaseCard(index, card);
  }
  let before = null; // the card the next one stands after
  for (let at = first; at < last; ++at) {
    const source = state.arranged[at];
    let card = shownCards.get(source.picture);
    if (card === undefined) card = bindCard(source);
    sizeCard(card, source);
    card.style.left = `${(at % layout.columns) * (layout.width + kCardGap)}px`;
    card.style.top = `${Math.floor(at / layout.columns) * rowHeight}px`;
    const next = before === null ? grid.firstElementChild : before.nextElementSibling;
    if (next !== card) grid.insertBefore(card, next);
    before = card;
  }
}

function releaseCard(index, card) {
  shownCards.delete(index);
  card.remove();
  cardPool.push(card);
}

// The card's slot and its pictures' size on the screen, for the layout now.
function sizeCard(card, source) {
  const layout = state.layout;
  card.style.width = `${layout.width}px`;
  card.style.height = `${layout.height}px`;
  const scale = thumbnailScale(source.width, source.height, layout.pictureRoom);
  for (const canvas of card.querySelectorAll("canvas")) {
    canvas.style.width = `${source.width * scale}px`; // its height follows (style.css)
    canvas.hidden = state.view !== "both" && canvas.dataset.bank !== state.view;
  }
}

function makeCard() {
  const card = document.createElement("figure");
  card.className = "card";
  card.tabIndex = 0;
  card.setAttribute("role", "listitem");
  const pair = document.createElement("div");
  pair.className = "pair";
  for (const bank of ["1p", "2p"]) {
    const canvas = document.createElement("canvas");
    canvas.dataset.bank = bank;
    pair.append(canvas);
  }
  const caption = document.createElement("figcaption");
  caption.append(document.createElement("strong"), document.createElement("span"));
  card.append(pair, caption);
  card.addEventListener("click", () => openViewer(Number(card.dataset.index)));
  card.addEventListener("focus", () => (state.selected = Number(card.dataset.index)));
  return card;
}

// A card of the pool (or a new one) for `source`, its pictures asked for.
function bindCard(source) {
  const card = cardPool.pop() ?? makeCard();
  const index = source.picture;
  card.dataset.index = index;
  for (const canvas of card.querySelectorAll("canvas")) {
    canvas.width = source.width; // clears it
    canvas.height = source.height;
    canvas.dataset.dsp = source.dsp;
    canvas.title = `${source.dsp} ${canvas.dataset.bank.toUpperCase()}`;
    delete canvas.dataset.decoded;
    delete canvas.dataset.cells;
    globalThis.korvaEdit?.bound(canvas);
    drawWhenDecoded(source, canvas.dataset.bank, canvas, card);
  }
  const [name, size] = card.querySelector("figcaption").children;
  name.textContent = source.dsp;
  showWords(size, ["size", source.cells.across, source.cells.down, source.width, source.height]);
  shownCards.set(index, card);
  return card;
}

window.addEventListener("scroll", () => showCardsInView(), { passive: true });
window.addEventListener("resize", () => layOutGrid());

// The card of a picture, brought into the grid (scrolled to) if it was not.
function cardOf(index) {
  if (!shownCards.has(index)) {
    const at = state.arranged.findIndex((source) => source.picture === index);
    if (at < 0) return null;
    const rowTop = $("grid").getBoundingClientRect().top + window.scrollY +
                   Math.floor(at / state.layout.columns) * (state.layout.height + kCardGap);
    window.scrollTo(0, rowTop - window.innerHeight / 3);
    showCardsInView();
  }
  return shownCards.get(index) ?? null;
}

async function decode(source, bank) {
  const key = `${source.dsp}|${bank}`;
  let picture = state.decoded.get(key);
  if (picture === undefined) {
    picture = ask({ type: "decode", path: source.path, bank });
    if (state.decoded.size >= kDecodedKept) state.decoded.delete(state.decoded.keys().next().value);
  } else {
    state.decoded.delete(key); // kept as the newest
  }
  state.decoded.set(key, picture);
  return picture;
}

async function drawWhenDecoded(source, bank, canvas, card) {
  let picture;
  try {
    picture = await decode(source, bank);
  } catch (error) {
    picture = { result: -1, failure: `${source.shown} (${bank}): ${error.message}` };
  }
  // A card since given to another picture, or of a data set since replaced.
  if (card.dataset.index !== String(source.picture) || state.pictures[source.picture] !== source) return;
  if (picture.result !== 0) {
    canvas.dataset.decoded = "no";
    if (!state.failuresSaid.has(picture.failure)) {
      state.failuresSaid.add(picture.failure);
      addFailure(picture.failure);
    }
    return;
  }
  drawPicture(canvas, picture);
  canvas.dataset.decoded = "yes";
  canvas.dataset.cells = picture.cells; // the progress callback's calls
}

function draw(canvas, picture) {
  const { width, height, palette, rows } = picture;
  const image = new ImageData(width, height);
  const pixels = image.data;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const byte = rows[(y * width + x) >> 1];
      const index = x % 2 === 0 ? byte >> 4 : byte & 0x0f;
      const at = 4 * (y * width + x);
      const [red, green, blue] = palette[index];
      pixels[at] = red;
      pixels[at + 1] = green;
      pixels[at + 2] = blue;
      pixels[at + 3] = index === 0 && state.transparent ? 0 : 255;
    }
  }
  canvas.getContext("2d").putImageData(image, 0, 0);
}

// The edits (edit.js) may show a picture as it was, or its changed pixels.
function drawPicture(canvas, picture) {
  if (!globalThis.korvaEdit?.draw(canvas, picture)) draw(canvas, picture);
}

function redrawAll() {
  for (const canvas of document.querySelectorAll("canvas[data-decoded=yes]")) {
    const card = canvas.closest(".card");
    const source = card ? state.pictures[Number(card.dataset.index)] : state.pictures[state.selected];
    decode(source, canvas.dataset.bank).then((picture) => drawPicture(canvas, picture));
  }
}

// How many pictures the first screen shows, and in which banks: the worker
// sends them with the walk's first records. The slots are of one size
// whatever the pictures, so the count is known before the walk.
function firstScreenWanted() {
  const layout = gridLayout();
  const top = Math.max(0, $("grid").getBoundingClientRect().top);
  const rows = Math.max(1, Math.ceil((window.innerHeight - top) / (layout.height + kCardGap)));
  return { count: rows * layout.columns, banks: state.view === "both" ? ["1p", "2p"] : [state.view] };
}

// The first screen: every picture in view when the walk came back, drawn.
function watchFirstScreen() {
  const inView = Array.from(document.querySelectorAll("#grid canvas")).filter((canvas) => {
    const box = canvas.getBoundingClientRect();
    return box.top < window.innerHeight && box.bottom > 0 && !canvas.hidden;
  });
  const check = () => {
    if (inView.every((canvas) => canvas.dataset.decoded !== undefined)) {
      state.timings.firstScreen = performance.now();
      document.body.dataset.firstScreen = "yes";
    } else {
      requestAnimationFrame(check);
    }
  };
  check();
}

// --- The bank view, transparency, keys -----------------------------------------------

function applyView() {
  for (const radio of document.querySelectorAll("input[name=banks]")) radio.checked = radio.value === state.view;
  layOutGrid();
}

function selectBank(bank) {
  state.view = bank;
  applyView();
  if (state.viewer.open) {
    state.viewer.bank = bank === "both" ? "1p" : bank;
    showViewer();
  }
}

for (const radio of document.querySelectorAll("input[name=banks]")) {
  radio.addEventListener("change", () => selectBank(radio.value));
}
// One setting, with a box on the page and one in the large view.
function setTransparent(on) {
  state.transparent = on;
  $("transparent").checked = on;
  $("viewer-transparent").checked = on;
  document.body.classList.toggle("checkerboard", on);
  redrawAll();
  if (state.viewer.open) showViewer();
}
$("transparent").addEventListener("change", (event) => setTransparent(event.target.checked));
$("viewer-transparent").addEventListener("change", (event) => {
  setTransparent(event.target.checked);
  $("viewer").focus(); // the keys are the viewer's again, and the focus stays in it
});

// Arrows go through the pictures in the order the grid shows them.
function moveSelection(step) {
  const shown = state.arranged;
  if (shown.length === 0) return;
  const at = shown.findIndex((source) => source.picture === state.selected);
  const next = shown[at < 0 ? 0 : Math.max(0, Math.min(shown.length - 1, at + step))].picture;
  if (state.viewer.open) return openViewer(next);
  state.selected = next;
  cardOf(next)?.focus();
}

// Cards per row, for the up and down arrows.
function columns() {
  return state.layout ? state.layout.columns : 1;
}

const zoomSteps = ["fit", "1", "2", "3", "4", "6", "8", "12", "16"];

function stepZoom(step) {
  const at = zoomSteps.indexOf(state.viewer.zoom);
  state.viewer.zoom = zoomSteps[Math.max(0, Math.min(zoomSteps.length - 1, at + step))];
  $("zoom").value = state.viewer.zoom;
  layoutViewer();
}

document.addEventListener("keydown", (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  // A field keeps its own keys: a select all of them, a radio button its arrows.
  if (event.target instanceof HTMLSelectElement) return;
  if (event.target instanceof HTMLInputElement && event.key.startsWith("Arrow")) return;
  switch (event.key) {
    case "1":
      selectBank("1p");
      break;
    case "2":
      selectBank("2p");
      break;
    case "ArrowRight":
      moveSelection(1);
      break;
    case "ArrowLeft":
      moveSelection(-1);
      break;
    case "ArrowDown":
      moveSelection(state.viewer.open ? 1 : columns());
      break;
    case "ArrowUp":
      moveSelection(state.viewer.open ? -1 : -columns());
      break;
    case "+":
    case "=":
      if (!state.viewer.open) return;
      stepZoom(1);
      break;
    case "-":
      if (!state.viewer.open) return;
      stepZoom(-1);
      break;
    case "Enter":
      // On a card only: Enter on a picker or a button is theirs.
      if (state.viewer.open || !event.target.classList.contains("card")) return;
      openViewer(Number(event.target.dataset.index));
      break;
    case "Tab":
      if (!state.viewer.open) return;
      keepFocusInViewer(event.shiftKey ? -1 : 1);
      break;
    case "Escape":
      if (!state.viewer.open) return;
      closeViewer();
      break;
    default:
      return;
  }
  event.preventDefault();
});

// --- The large view -----------------------------------------------------------------

function openViewer(index) {
  state.selected = index;
  const opening = !state.viewer.open;
  state.viewer.open = true;
  if (state.view !== "both") state.viewer.bank = state.view;
  $("viewer").hidden = false;
  if (opening) $("viewer").focus(); // closing gives it back to the card
  showViewer();
}

// The large view is modal: Tab and Shift+Tab go round its own controls.
function keepFocusInViewer(step) {
  const controls = Array.from($("viewer").querySelectorAll("button, select, input, [tabindex]:not([tabindex='-1'])"))
    .filter((control) => !control.disabled && control.offsetParent !== null);
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement);
  const next = at < 0 ? (step > 0 ? 0 : controls.length - 1) : (at + step + controls.length) % controls.length;
  controls[next].focus();
}

// `giveFocusBack`: to the picture's card (not when the data set goes).
function closeViewer(giveFocusBack = true) {
  if (!state.viewer.open) return;
  state.viewer.open = false;
  $("viewer").hidden = true;
  history.replaceState(null, "", location.pathname + location.search);
  const card = giveFocusBack ? cardOf(state.selected) : null;
  if (card) card.focus();
}

async function showViewer() {
  const source = state.pictures[state.selected];
  const bank = state.viewer.bank;
  $("viewer-name").textContent = `${source.dsp} ${bank.toUpperCase()}`;
  showWords($("viewer-size"), ["size", source.cells.across, source.cells.down, source.width, source.height]);
  $("viewer-1p").classList.toggle("chosen", bank === "1p");
  $("viewer-2p").classList.toggle("chosen", bank === "2p");
  const picture = await decode(source, bank);
  if (state.pictures[state.selected] !== source || state.viewer.bank !== bank) return;
  const canvas = document.createElement("canvas");
  canvas.width = source.width;
  canvas.height = source.height;
  canvas.dataset.dsp = source.dsp;
  canvas.dataset.bank = bank;
  canvas.id = "viewer-canvas";
  // The picture, and over it the pixel grid, which lets the pointer through.
  const frame = document.createElement("div");
  frame.className = "viewer-picture";
  const grid = document.createElement("div");
  grid.id = "pixel-grid";
  frame.append(canvas, grid);
  $("viewer-stage").replaceChildren(frame);
  $("viewer-link").href = linkOf(source);
  history.replaceState(null, "", linkOf(source)); // the address names the picture too
  $("inspector").textContent = "";
  state.viewer.picture = picture.result === 0 ? picture : null;
  if (picture.result === 0) {
    draw(canvas, picture);
    canvas.dataset.decoded = "yes";
    showSwatches(picture.palette);
  } else {
    canvas.dataset.decoded = "no";
    $("swatches").replaceChildren();
  }
  canvas.addEventListener("pointermove", (event) => inspect(canvas, event));
  const answer = await ask({ type: "list-line", index: source.index });
  if (state.pictures[state.selected] !== source) return;
  showListLine(answer.facts);
  layoutViewer();
}

function layoutViewer() {
  const canvas = $("viewer-canvas");
  if (!canvas) return;
  const stage = $("viewer-stage");
  let zoom = Number(state.viewer.zoom);
  if (state.viewer.zoom === "fit") {
    // The largest whole zoom up to 16 that shows the whole picture within
    // the stage's padding; below 1x, the fraction that does.
    const style = getComputedStyle(stage);
    const room = (size, start, end) => size - parseFloat(start) - parseFloat(end);
    const scale = Math.min(room(stage.clientWidth, style.paddingLeft, style.paddingRight) / canvas.width,
                           room(stage.clientHeight, style.paddingTop, style.paddingBottom) / canvas.height);
    zoom = scale >= 1 ? Math.min(16, Math.floor(scale)) : scale > 0 ? Math.floor(scale * 1000) / 1000 : 1;
  }
  canvas.style.width = `${canvas.width * zoom}px`;
  canvas.style.height = `${canvas.height * zoom}px`;
  canvas.dataset.zoom = zoom;
  // One line a pixel, where a pixel is large enough for one.
  const grid = $("pixel-grid");
  grid.hidden = !$("viewer-grid").checked || zoom < 4;
  grid.style.backgroundSize = `${zoom}px ${zoom}px`;
}

// The colour inspector: the index and colour of the pixel under the pointer.
function inspect(canvas, event) {
  const picture = state.viewer.picture;
  if (picture === null) return;
  const box = canvas.getBoundingClientRect();
  const x = Math.floor(((event.clientX - box.left) / box.width) * picture.width);
  const y = Math.floor(((event.clientY - box.top) / box.height) * picture.height);
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  const byte = picture.rows[(y * picture.width + x) >> 1];
  const index = x % 2 === 0 ? byte >> 4 : byte & 0x0f;
  const [red, green, blue] = picture.palette[index];
  showWords($("inspector"), ["inspect", x, y, index, hex(red) + hex(green) + hex(blue), red, green, blue]);
}

$("viewer-grid").addEventListener("change", () => {
  layoutViewer();
  $("viewer").focus();
});

function hex(value) {
  return value.toString(16).toUpperCase().padStart(2, "0");
}

function showSwatches(palette) {
  const list = $("swatches");
  list.replaceChildren();
  palette.forEach(([red, green, blue], index) => {
    const item = document.createElement("li");
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = `rgb(${red}, ${green}, ${blue})`;
    const label = document.createElement("span");
    label.textContent = `${index}: #${hex(red)}${hex(green)}${hex(blue)} (${red}, ${green}, ${blue})`;
    item.append(swatch, label);
    list.append(item);
  });
}

// The line of the list that the plug-in's lookup took, as the module found
// it (KorvaListLine): the part the plug-in read, and, marked, the part after
// the NUL where its reading of the line ended; under it, what GetPictureInfo
// gave and the files' sizes.
function showListLine(facts) {
  const shown = $("list-line");
  shown.replaceChildren();
  const shiftJis = new TextDecoder("shift_jis");
  if (facts !== null && facts.line !== null) {
    const read = document.createElement("span");
    read.className = "read";
    read.textContent = shiftJis.decode(Uint8Array.from(facts.line.read));
    shown.append(read);
    if (facts.line.unread.length > 0) {
      const unread = document.createElement("span");
      unread.className = "unread";
      // The NUL made visible, and everything after it, which the plug-in did not read.
      unread.textContent = shiftJis.decode(Uint8Array.from(facts.line.unread)).replace(/\0/g, "\u2400");
      showWords(unread, ["not-read", unread.textContent]);
      unread.title = wordsFor(state.language, ["not-read-why"]);
      shown.append(unread);
    }
  }
  const list = $("list-facts");
  list.replaceChildren();
  if (facts === null) return;
  const add = (message) => {
    const item = document.createElement("li");
    showWords(item, message);
    list.append(item);
  };
  add(facts.line === null ? ["no-line", facts.pattern_list ?? "DSP.LST"] : ["line-of", facts.pattern_list, facts.line.number]);
  add(facts.cells === null ? ["info-result", facts.result]
                           : ["info-cells", facts.cells.across, facts.cells.down, facts.pixels.width, facts.pixels.height]);
  add(["palette-bytes", facts.palette_bytes]);
  add(["dsp-bytes", facts.dsp_bytes]);
}

$("zoom").addEventListener("change", (event) => {
  state.viewer.zoom = event.target.value;
  layoutViewer();
  $("viewer").focus(); // the keys are the viewer's again, and the focus stays in it
});
$("viewer-1p").addEventListener("click", () => selectBank("1p"));
$("viewer-2p").addEventListener("click", () => selectBank("2p"));
$("viewer-close").addEventListener("click", closeViewer);
window.addEventListener("resize", layoutViewer);

// --- Downloads ---------------------------------------------------------------------

function saveFile(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

$("viewer-png").addEventListener("click", async () => {
  const source = state.pictures[state.selected];
  const answer = await ask({ type: "png", dsp: source.dsp, bank: state.viewer.bank, transparent: state.transparent });
  if (answer.type === "file") saveFile(answer.name, answer.bytes, "image/png");
  else addFailure(answer.text);
});

// The picture's PNG, the converter's bytes, to the clipboard.
$("viewer-copy").addEventListener("click", async () => {
  const source = state.pictures[state.selected];
  const name = pngName(source, state.viewer.bank);
  try {
    // The clipboard takes a promise, so that the click's permission holds while the PNG is made.
    const png = ask({ type: "png", dsp: source.dsp, bank: state.viewer.bank, transparent: state.transparent })
      .then((answer) => {
        if (answer.type !== "file") throw new Error(answer.text);
        return new Blob([answer.bytes], { type: "image/png" });
      });
    await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
    showWords($("inspector"), ["copied", name]);
  } catch (error) {
    showWords($("inspector"), ["not-copied", name, error.message]);
  }
});

function pngName(source, bank) {
  return `${source.base}.${bank}.png`;
}

$("download-all").addEventListener("click", async () => {
  $("download-all").disabled = true;
  setStatus(["making-zip"]);
  state.timings.zipAsked = performance.now();
  const answer = await ask({ type: "zip", transparent: state.transparent, cores: navigator.hardwareConcurrency || 1 });
  state.timings.zipMade = performance.now();
  for (const failure of answer.failures) addFailure(failure);
  saveFile(answer.name, answer.bytes, "application/zip");
  setStatus(["zip-ready", answer.name]);
  $("download-all").disabled = false;
});

// The browser makes its means of drawing a canvas at the first drawing, in
// some tens of milliseconds: made now, they are ready for the first screen.
function warmUpDrawing() {
  const canvas = document.createElement("canvas");
  canvas.width = 16;
  canvas.height = 16;
  draw(canvas, { width: 16, height: 16, palette: Array.from({ length: 16 }, () => [0, 0, 0]), rows: new Uint8Array(128) });
}

setLanguage(languageOf(navigator.language));
warmUpDrawing();
if (worker === null) {
  setStatus(["nothing-shown"]);
  sayAlert(["from-disk"]);
}
