// The modders' loop on the picked data set: edited PNGs packed back, the
// banks' colours edited, the changed files out. Every rule is the
// converter's: the worker runs `korvadsp pack` and `korvadsp palette import`
// in the module (web/korvadsp_edit.cpp) against the data set it holds, and
// this file only shows what they did. Testing contract: the PNG input is
// #pick-pngs (input[type=file][accept*=png], multiple; PNGs dropped on the
// page go there too); a canvas whose picture an edit changed has
// data-changed="yes"; the banks' colours are
// input[type=color][data-bank="1p"|"2p"][data-index="0".."15"], each showing
// the colour CHAR.PAL holds; #changed-files lists each changed file as
// li[data-path] (its path below the data root); a refusal is said in
// #edit-alert (role=alert) by the file's name, and changes nothing.
"use strict";

const edit = {
  changed: new Set(), // paths below the data root changed since the pick
  changedPictures: new Set(), // "dsp|bank" whose picture an edit changed
  before: new Map(), // "dsp|bank" -> the picture (a promise) as first shown
  view: "after", // "after", "before" or "changed" (the changed pixels)
  busy: false,
  undoable: false,
};

// --- What page.js asks of this file --------------------------------------------

globalThis.korvaEdit = {
  // A card's canvas bound to a picture: marked when an edit changed it.
  bound(canvas) {
    if (edit.changedPictures.has(`${canvas.dataset.dsp}|${canvas.dataset.bank}`)) canvas.dataset.changed = "yes";
    else delete canvas.dataset.changed;
  },
  // Draws `picture` on `canvas` as the view says; false leaves it to page.js.
  draw(canvas, picture) {
    const key = `${canvas.dataset.dsp}|${canvas.dataset.bank}`;
    if (edit.view === "after" || !edit.before.has(key)) return false;
    edit.before.get(key).then((before) => {
      if (edit.view === "before") draw(canvas, before);
      else drawChangedPixels(canvas, before, picture);
    }, () => undefined);
    return true;
  },
};

// The picture after the edit, each pixel that shows another colour than
// before in full and the rest faded to a third.
function drawChangedPixels(canvas, before, after) {
  draw(canvas, after);
  const context = canvas.getContext("2d");
  const image = context.getImageData(0, 0, after.width, after.height);
  const sameSize = before.width === after.width && before.height === after.height;
  for (let y = 0; y < after.height; ++y) {
    for (let x = 0; x < after.width; ++x) {
      if (sameSize && sameColour(before, after, x, y)) {
        const at = 4 * (y * after.width + x);
        for (let c = 0; c < 3; ++c) image.data[at + c] = 255 - Math.round((255 - image.data[at + c]) / 3);
      }
    }
  }
  context.putImageData(image, 0, 0);
}

function colourAt(picture, x, y) {
  const byte = picture.rows[(y * picture.width + x) >> 1];
  return picture.palette[x % 2 === 0 ? byte >> 4 : byte & 0x0f];
}

function sameColour(before, after, x, y) {
  const a = colourAt(before, x, y);
  const b = colourAt(after, x, y);
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

// --- After an edit ---------------------------------------------------------------------

function showChangedFiles() {
  const list = $("changed-files");
  list.replaceChildren();
  for (const path of [...edit.changed].sort()) {
    const item = document.createElement("li");
    item.dataset.path = path;
    item.dataset.changed = "yes";
    item.textContent = path;
    list.append(item);
  }
  $("download-changed").disabled = edit.changed.size === 0;
  $("save-into-folder").disabled = edit.changed.size === 0;
  $("undo").disabled = !edit.undoable;
}

// The pictures that `paths` (below the data root) change: a DSP file's two
// banks; for CHAR.PAL, every picture of the banks it changed.
function picturesChangedBy(paths, banks) {
  const keys = [];
  for (const source of state.pictures) {
    for (const bank of ["1p", "2p"]) {
      if (paths.includes(source.dsp) || (paths.includes("Object/CHAR.PAL") && banks.includes(bank))) {
        keys.push(`${source.dsp}|${bank}`);
      }
    }
  }
  return keys;
}

// Forgets the decoded pictures of `keys`, keeping each one's first picture
// for the "before" view, and draws the canvases shown anew.
function redrawChanged(keys, earlier) {
  for (const key of keys) {
    if (!edit.before.has(key) && earlier.has(key)) edit.before.set(key, earlier.get(key));
    state.decoded.delete(key);
  }
  for (const canvas of document.querySelectorAll("canvas[data-dsp]")) {
    const key = `${canvas.dataset.dsp}|${canvas.dataset.bank}`;
    if (!keys.includes(key)) continue;
    korvaEdit.bound(canvas);
    const source = state.pictures.find((picture) => picture.dsp === canvas.dataset.dsp);
    if (source === undefined) continue;
    decode(source, canvas.dataset.bank).then((picture) => {
      if (picture.result !== 0) return;
      if (!korvaEdit.draw(canvas, picture)) draw(canvas, picture);
      canvas.dataset.decoded = "yes";
    });
  }
}

function showBanks(banks) {
  for (const input of document.querySelectorAll("#palette-editor input[type=color]")) {
    const colour = banks[input.dataset.bank][Number(input.dataset.index)];
    input.disabled = colour === undefined;
    if (colour !== undefined) input.value = colour;
  }
}

// A change of colour may change the other bank too: a palette file that
// ends inside a bank gives it colours of the one before.
function banksThatDiffer(before, after) {
  return ["1p", "2p"].filter((bank) => JSON.stringify(before?.[bank]) !== JSON.stringify(after[bank]));
}

let shownBanks = null;

// The worker's answer to an edit: {status, out, err, changed, banks}, or
// {undone, banks} for an undo.
function showEdit(answer, earlier, undo) {
  const paths = undo ? answer.undone : answer.changed;
  const refused = !undo && answer.status !== 0;
  $("edit-alert").hidden = !refused;
  $("edit-alert").textContent = refused ? answer.err.trim() : "";
  if (!refused) {
    for (const path of paths) edit.changed.add(path);
    // An undo that puts the pick's own bytes back leaves them changed in
    // name only; the download then holds the pick's bytes, as they are.
    edit.undoable = !undo && paths.length > 0;
    const banks = banksThatDiffer(shownBanks, answer.banks);
    const keys = picturesChangedBy(paths, paths.includes("Object/CHAR.PAL") ? banks : []);
    for (const key of keys) {
      if (undo) edit.changedPictures.delete(key);
      else edit.changedPictures.add(key);
    }
    redrawChanged(keys, earlier);
    showWords($("edit-status"), [undo ? "edit-undone" : "edit-changed", paths.join(", ")]);
  }
  shownBanks = answer.banks;
  showBanks(answer.banks);
  showChangedFiles();
}

async function runEdit(message, transfer = [], undo = false) {
  if (edit.busy) return;
  edit.busy = true;
  showWords($("edit-status"), ["edit-working"]);
  const earlier = new Map(state.decoded);
  try {
    showEdit(await ask(message, transfer), earlier, undo);
  } finally {
    edit.busy = false;
  }
}

// --- Saving into the folder (the File System Access API) ---------------------------

// Each changed file written whole under a temporary name beside its target,
// then, once every one is written, each moved over its target: a failure
// before the moves leaves the folder as it was, as the converter's edit
// session leaves it. `root` is the data root's folder, as the user gave it.
async function saveInto(root, files) {
  const stamp = `${Date.now()}`;
  const written = [];
  try {
    for (const file of files) {
      const names = file.path.split("/");
      let folder = root;
      for (const name of names.slice(0, -1)) folder = await folder.getDirectoryHandle(name, { create: true });
      const name = names[names.length - 1];
      const temporary = await folder.getFileHandle(`${name}.korva-${stamp}.partial`, { create: true });
      const stream = await temporary.createWritable();
      await stream.write(file.bytes);
      await stream.close();
      written.push({ folder, temporary, name });
    }
  } catch (error) {
    for (const { folder, temporary } of written) await folder.removeEntry(temporary.name).catch(() => undefined);
    throw error;
  }
  for (const { folder, temporary, name } of written) await temporary.move(folder, name);
}

async function saveIntoFolder() {
  const root = await window.showDirectoryPicker({ mode: "readwrite", id: "korva-data-root" });
  const paths = [...edit.changed].sort();
  const answer = await ask({ type: "read-files", paths });
  const files = answer.files.filter((file) => file.bytes !== null);
  await saveInto(root, files);
  showWords($("edit-status"), ["edit-saved", files.map((file) => file.path).join(", ")]);
}

// --- The controls --------------------------------------------------------------------------

// Files picked or dropped; those of a folder keep their paths in it
// ("edit/DSP/ROBOT.1p.png"), which pack takes as their folders below the
// data root. Only PNGs go: a folder holds other files too.
async function packFiles(fileList) {
  const files = [];
  for (const file of fileList) {
    const path = file.relativePath ?? (file.webkitRelativePath || file.name);
    if (path !== file.name && !/\.png$/i.test(file.name)) continue;
    files.push({ name: file.name, path, bytes: await file.arrayBuffer() });
  }
  if (files.length === 0) return;
  await runEdit({ type: "pack", files }, files.map((file) => file.bytes));
}

function makePaletteEditor() {
  for (const row of document.querySelectorAll("#palette-editor .bank-row")) {
    for (let index = 0; index < 16; ++index) {
      const input = document.createElement("input");
      input.type = "color";
      input.dataset.bank = row.dataset.bank;
      input.dataset.index = String(index);
      input.title = `${row.dataset.bank.toUpperCase()} ${index}`;
      input.addEventListener("change", () => {
        const colours = Array.from(row.querySelectorAll("input[type=color]"), (each) => each.value);
        runEdit({ type: "palette", bank: row.dataset.bank, colours });
      });
      // One stop of Tab for the editor: the arrows go through a bank's 16
      // colours, and up and down to the other bank.
      input.tabIndex = index === 0 && row.dataset.bank === "1p" ? 0 : -1;
      input.addEventListener("keydown", (event) => {
        const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
        const otherBank = { ArrowUp: true, ArrowDown: true }[event.key] === true;
        if (step === undefined && !otherBank) return;
        const bank = otherBank ? (row.dataset.bank === "1p" ? "2p" : "1p") : row.dataset.bank;
        const at = otherBank ? index : (index + step + 16) % 16;
        const next = document.querySelector(`#palette-editor input[data-bank="${bank}"][data-index="${at}"]`);
        input.tabIndex = -1;
        next.tabIndex = 0;
        next.focus();
        event.preventDefault();
      });
      row.append(input);
    }
  }
}

// A new walk is a new data set: nothing of it is changed yet.
function startEditing() {
  edit.changed.clear();
  edit.changedPictures.clear();
  edit.before.clear();
  edit.undoable = false;
  $("edit-alert").hidden = true;
  $("edit-status").textContent = "";
  $("edit").hidden = false;
  showChangedFiles();
  ask({ type: "banks" }).then((answer) => {
    shownBanks = answer.banks;
    showBanks(answer.banks);
  });
}

if (worker !== null) {
  makePaletteEditor();
  $("pick-pngs").addEventListener("change", async (event) => {
    await packFiles(event.target.files);
    event.target.value = "";
  });
  // PNGs dropped once a data set is shown are edits of it, not a new pick;
  // so is anything dropped on the edit part, folders of PNGs too.
  window.addEventListener("drop", (event) => {
    const files = Array.from(event.dataTransfer?.files ?? []);
    const onEdit = event.target instanceof Element && event.target.closest("#edit") !== null;
    if ($("edit").hidden || files.length === 0) return;
    if (!onEdit && !files.every((file) => /\.png$/i.test(file.name))) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    $("drop-hint").hidden = true;
    const entries = Array.from(event.dataTransfer.items ?? [], (item) => item.webkitGetAsEntry?.()).filter(Boolean);
    if (!entries.some((entry) => entry.isDirectory)) return packFiles(files);
    const found = [];
    const unreadable = [];
    return Promise.all(entries.map((entry) => readEntry(entry, "", found, unreadable))).then(() => packFiles(found));
  }, true);
  // A palette file into the bank chosen (both banks take the first bank's
  // half of a 32-colour file as the converter's import takes one bank).
  $("pick-palette").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (file === undefined) return;
    const bytes = await file.arrayBuffer();
    const bank = $("palette-bank").value === "2p" ? "2p" : "1p";
    await runEdit({ type: "palette-file", name: file.name, bank, bytes }, [bytes]);
  });
  $("export-palette").addEventListener("click", async () => {
    const banks = $("palette-bank").value;
    const name = `CHAR-${banks}.${$("palette-format").value}`;
    const answer = await ask({ type: "palette-export", name, banks });
    $("edit-alert").hidden = answer.status === 0;
    $("edit-alert").textContent = answer.status === 0 ? "" : answer.err.trim();
    if (answer.bytes !== null) saveFile(answer.name, answer.bytes, "application/octet-stream");
  });
  $("undo").addEventListener("click", () => runEdit({ type: "undo" }, [], true));
  for (const radio of document.querySelectorAll("input[name=edit-view]")) {
    radio.addEventListener("change", () => {
      edit.view = radio.value;
      redrawAll();
    });
  }
  // Offered where the browser can write into a folder the user gives it.
  $("save-into-folder").hidden = typeof window.showDirectoryPicker !== "function";
  $("save-into-folder").addEventListener("click", () => {
    saveIntoFolder().catch((error) => {
      if (error.name === "AbortError") return; // the user closed the picker
      $("edit-alert").hidden = false;
      $("edit-alert").textContent = error.message;
    });
  });
  $("download-changed").addEventListener("click", async () => {
    const answer = await ask({ type: "changed-zip", paths: [...edit.changed].sort() });
    saveFile(answer.name, answer.bytes, "application/zip");
  });
  // Each walk shown: the page marks the body walked.
  new MutationObserver(() => {
    if (document.body.dataset.walked === "yes" && $("edit").dataset.walk !== String(state.loadId)) {
      $("edit").dataset.walk = String(state.loadId);
      startEditing();
    } else if (document.body.dataset.walked !== "yes") {
      $("edit").hidden = true;
    }
  }).observe(document.body, { attributes: true, attributeFilter: ["data-walked"] });
}
