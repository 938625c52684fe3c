// The page's own words, in English and in Japanese: one table, which the page
// and its worker both load. A message is an array, its key first and then
// its values; a value may be a message itself. The converter's words (why a
// DSP file failed or was skipped, why GetPicture gave a result) come from
// the module as the converter says them, and are shown as they are.
"use strict";

const kLanguages = ["en", "ja"];

const thousands = (n) => n.toLocaleString("en-US");
const mebibytes = (n) => `${thousands(n)} (${n / 1024 / 1024} MiB)`;
const plural = (n, one, many) => `${thousands(n)} ${n === 1 ? one : many}`;

const kWords = {
  en: {
    "title": "korvaDSP in the browser",
    "heading-tail": "in the browser",
    "intro": "Pick a data set's root folder (the one that holds <code>DSP.LST</code> and <code>Object/CHAR.PAL</code>), " +
             "or drop the folder or a <code>.zip</code> of it anywhere on this page. The plug-in's own code, " +
             "compiled to WebAssembly, reads it here: nothing leaves this computer.",
    "pick-folder": "Pick a folder",
    "open-zip": "Open a .zip",
    "banks": "Banks",
    "both-banks": "1P and 2P",
    "transparent": "index 0 transparent",
    "all-as-zip": "All as .zip",
    "edit-heading": "Edit",
    "edited-pngs": "Edited PNGs",
    "shown-as": "Shown as",
    "view-after": "after",
    "view-before": "before",
    "view-changed": "changed pixels",
    "undo": "Undo",
    "palette-files": "Palette files",
    "palette-bank": "Bank",
    "import-palette": "Import a palette",
    "palette-format": "Format",
    "export-palette": "Export the palette",
    "download-changed": "Download changed files",
    "save-into-folder": "Save into the folder",
    "edit-working": "Packing…",
    "edit-changed": (files) => `Changed: ${files || "nothing"}`,
    "edit-undone": (files) => `Undone: ${files || "nothing"}`,
    "edit-saved": (files) => `Saved into the folder: ${files}`,
    "language": "Language",
    "nothing-yet": "Nothing picked yet.",
    "not-shown": "Not shown",
    "zoom": "Zoom",
    "fit": "fit",
    "bank": "Bank:",
    "download-png": "Download PNG",
    "close": "Close",
    "list-line": "List line, as the plug-in read it:",
    "not-read": (text) => text,
    "not-read-why": "not read by the plug-in: a line's text ends at its first NUL byte",
    "no-line": (list) => `${list}: no line begins with this file's name and a comma`,
    "line-of": (list, number) => `${list}, line ${thousands(number)}`,
    "info-cells": (across, down, width, height) => `GetPictureInfo: ${across}×${down} cells, ${width}×${height} pixels`,
    "info-result": (result) => `GetPictureInfo: result ${result}, no size`,
    "palette-bytes": (bytes) => (bytes < 0 ? "CHAR.PAL: missing" : `CHAR.PAL: ${plural(bytes, "byte", "bytes")}`),
    "dsp-bytes": (bytes) => (bytes < 0 ? "DSP file: missing" : `DSP file: ${plural(bytes, "byte", "bytes")}`),
    "hint": "<kbd>←</kbd> <kbd>→</kbd> next picture · <kbd>1</kbd> <kbd>2</kbd> bank · <kbd>+</kbd> <kbd>-</kbd> zoom · <kbd>Esc</kbd> close",
    "drop-hint": "Drop the folder or the .zip",
    "search": "Search names",
    "sort": "Sort by",
    "sort-name": "name",
    "sort-list": "list order",
    "sort-size": "size",
    "thumbnails": "Thumbnails",
    "small": "small",
    "medium": "medium",
    "large": "large",
    "pixel-grid": "pixel grid",
    "copy-png": "Copy as PNG",
    "copied": (name) => `${name}: copied to the clipboard as PNG`,
    "not-copied": (name, why) => `${name}: not copied to the clipboard (${why})`,
    "link": "Link",
    "inspect": (x, y, index, hex, red, green, blue) => `x ${x}, y ${y}: index ${index}, #${hex} (${red}, ${green}, ${blue})`,
    "shown-of": (shown, all) => ` · ${thousands(shown)} of ${thousands(all)} shown`,
    "reading": "Reading…",
    "nothing-shown": "Nothing shown.",
    "could-not-read": (why) => `Could not read it: ${why}`,
    "worker-stopped": (why) => `The page's worker stopped: ${why}`,
    "from-disk": "Opened from the disk, this page cannot run: the browser runs no worker from a file:// page. " +
                 "Run bash scripts/web.sh in korvaDSP's folder and open http://127.0.0.1:8080/ (or serve build/web from any web server).",
    "files-read-of": (read, all) => `${thousands(read)} of ${thousands(all)} files read`,
    "files-read": (read) => `${thousands(read)} files read`,
    "files-read-walking": (read) => `${thousands(read)} files read; walking`,
    "walking": (read, done, all) => `${thousands(read)} files read; walking: ${thousands(done)} of ${thousands(all)} DSP files`,
    "walk-summary": (files, dsp, pictures, failed, skipped) =>
      `${plural(files, "file", "files")}, ${plural(dsp, "DSP file", "DSP files")}: ${plural(pictures, "picture", "pictures")}, ` +
      `${thousands(failed)} failed, ${thousands(skipped)} skipped`,
    "no-dsp": " (no DSP file below this folder)",
    "size": (columns, rows, width, height) => `${columns}×${rows} cells · ${width}×${height} px`,
    "making-zip": "Making every picture for the .zip…",
    "zip-ready": (name) => `${name}: ready`,
    "nameless": (folder, isFile) => `${folder}: a ${isFile ? "file" : "folder"} here has a name the browser cannot read ` +
                                    "(bytes that are no UTF-8, as unzip leaves Shift-JIS names): left out; open the .zip itself",
    "unreadable-name": (path) => `${path}: could not be read: the browser reaches no file by a name that is no UTF-8 ` +
                                 "(as unzip leaves Shift-JIS names); open the .zip itself",
    "unreadable": (path, why) => `${path}: could not be read (${why})`,
    "zip-climbs": (name) => `${name}: refused: its name leads out of the .zip's folder`,
    "zip-encrypted": (name) => `${name}: encrypted, which the page cannot read: left out`,
    "zip-method": (name, method) => `${name}: compressed in a way the page cannot read (method ${method}): left out`,
    "zip-entry-too-large": (name, size, most) =>
      `${name}: refused: it would be ${thousands(size)} bytes, more than the ${mebibytes(most)} an entry of a .zip may be`,
    "zip-total-too-large": (name, total, most) =>
      `${name}: refused: the entries so far would be ${thousands(total)} bytes, more than the ${mebibytes(most)} a .zip may hold`,
    "zip-ratio": (name, size, packed, ratio) =>
      `${name}: refused: it claims ${thousands(size)} bytes from ${thousands(packed)} packed, ` +
      `more than the ${thousands(ratio)} times its packed size that deflate can give`,
    "zip-not-zip": (why) => `not a .zip file, or a damaged one (${why})`,
    "zip-damaged": (name, why) => `${name}: a damaged entry of the .zip (${why})`,
    "zip-crc": (name) => `${name}: a damaged entry of the .zip (its bytes do not match its CRC-32)`,
    "zip-duplicate": (name, count) => `${name}: ${count} entries of this name in the .zip; the last is taken, as unzip takes it`,
    "memory-full": "the page's memory is full",
    "no-room": (name) => `${name}: no room for it in the page's memory`,
    "not-put": (name) => `${name}: could not be put into the page's memory`,
  },
  ja: {
    "title": "ブラウザーで korvaDSP",
    "heading-tail": "ブラウザー版",
    "intro": "データセットのルートフォルダー（<code>DSP.LST</code> と <code>Object/CHAR.PAL</code> のあるフォルダー）を選ぶか、" +
             "そのフォルダーかその <code>.zip</code> をこのページのどこかにドロップしてください。" +
             "WebAssembly にコンパイルしたプラグイン自身のコードがここで読みます。このコンピューターの外には何も出ません。",
    "pick-folder": "フォルダーを選ぶ",
    "open-zip": ".zip を開く",
    "banks": "バンク",
    "both-banks": "1P と 2P",
    "transparent": "インデックス 0 を透明に",
    "all-as-zip": "すべてを .zip で",
    "edit-heading": "編集",
    "edited-pngs": "編集した PNG",
    "shown-as": "表示",
    "view-after": "変更後",
    "view-before": "変更前",
    "view-changed": "変わった画素",
    "undo": "元に戻す",
    "palette-files": "パレットファイル",
    "palette-bank": "バンク",
    "import-palette": "パレットを読み込む",
    "palette-format": "形式",
    "export-palette": "パレットを書き出す",
    "download-changed": "変更したファイルをダウンロード",
    "save-into-folder": "フォルダーに保存",
    "edit-working": "書き込み中…",
    "edit-changed": (files) => `変更: ${files || "なし"}`,
    "edit-undone": (files) => `元に戻した: ${files || "なし"}`,
    "edit-saved": (files) => `フォルダーに保存した: ${files}`,
    "language": "言語",
    "nothing-yet": "まだ何も選ばれていません。",
    "not-shown": "表示されないもの",
    "zoom": "拡大",
    "fit": "全体",
    "bank": "バンク:",
    "download-png": "PNG をダウンロード",
    "close": "閉じる",
    "list-line": "プラグインが読んだリストの行:",
    "not-read": (text) => text,
    "not-read-why": "プラグインは読んでいません: 行のテキストは最初の NUL バイトで終わります",
    "no-line": (list) => `${list}: このファイルの名前とコンマで始まる行はありません`,
    "line-of": (list, number) => `${list}、${thousands(number)} 行目`,
    "info-cells": (across, down, width, height) => `GetPictureInfo: ${across}×${down} セル、${width}×${height} ピクセル`,
    "info-result": (result) => `GetPictureInfo: 結果 ${result}、大きさなし`,
    "palette-bytes": (bytes) => (bytes < 0 ? "CHAR.PAL: ありません" : `CHAR.PAL: ${thousands(bytes)} バイト`),
    "dsp-bytes": (bytes) => (bytes < 0 ? "DSP ファイル: ありません" : `DSP ファイル: ${thousands(bytes)} バイト`),
    "hint": "<kbd>←</kbd> <kbd>→</kbd> 次の画像 · <kbd>1</kbd> <kbd>2</kbd> バンク · <kbd>+</kbd> <kbd>-</kbd> 拡大 · <kbd>Esc</kbd> 閉じる",
    "drop-hint": "フォルダーか .zip をドロップしてください",
    "search": "名前で探す",
    "sort": "並べ方",
    "sort-name": "名前",
    "sort-list": "リストの順",
    "sort-size": "大きさ",
    "thumbnails": "サムネイル",
    "small": "小",
    "medium": "中",
    "large": "大",
    "pixel-grid": "ピクセルの格子",
    "copy-png": "PNG でコピー",
    "copied": (name) => `${name}: PNG としてクリップボードにコピーしました`,
    "not-copied": (name, why) => `${name}: クリップボードにコピーできませんでした（${why}）`,
    "link": "リンク",
    "inspect": (x, y, index, hex, red, green, blue) => `x ${x}, y ${y}: インデックス ${index}, #${hex} (${red}, ${green}, ${blue})`,
    "shown-of": (shown, all) => ` · ${thousands(all)} 枚のうち ${thousands(shown)} 枚を表示`,
    "reading": "読んでいます…",
    "nothing-shown": "何も表示していません。",
    "could-not-read": (why) => `読めませんでした: ${why}`,
    "worker-stopped": (why) => `ページのワーカーが止まりました: ${why}`,
    "from-disk": "ディスクから開いたこのページは動きません: ブラウザーは file:// のページからワーカーを動かしません。" +
                 "korvaDSP のフォルダーで bash scripts/web.sh を実行して http://127.0.0.1:8080/ を開いてください（build/web はどの Web サーバーからでも配れます）。",
    "files-read-of": (read, all) => `${thousands(all)} 個のファイルのうち ${thousands(read)} 個を読みました`,
    "files-read": (read) => `${thousands(read)} 個のファイルを読みました`,
    "files-read-walking": (read) => `${thousands(read)} 個のファイルを読みました。調べています`,
    "walking": (read, done, all) => `${thousands(read)} 個のファイルを読みました。調べています: DSP ファイル ${thousands(all)} 個のうち ${thousands(done)} 個`,
    "walk-summary": (files, dsp, pictures, failed, skipped) =>
      `ファイル ${thousands(files)} 個、DSP ファイル ${thousands(dsp)} 個: 画像 ${thousands(pictures)} 枚、` +
      `失敗 ${thousands(failed)} 個、スキップ ${thousands(skipped)} 個`,
    "no-dsp": "（このフォルダーの下に DSP ファイルはありません）",
    "size": (columns, rows, width, height) => `${columns}×${rows} セル · ${width}×${height} ピクセル`,
    "making-zip": ".zip に入れる画像をすべて作っています…",
    "zip-ready": (name) => `${name}: できました`,
    "nameless": (folder, isFile) => `${folder}: ここにある${isFile ? "ファイル" : "フォルダー"}の名前をブラウザーが読めません` +
                                    "（UTF-8 でないバイト列。unzip が Shift-JIS の名前をそのまま残したもの）: 除きました。.zip そのものを開いてください",
    "unreadable-name": (path) => `${path}: 読めません: UTF-8 でない名前のファイルにブラウザーは届きません` +
                                 "（unzip が Shift-JIS の名前をそのまま残したもの）。.zip そのものを開いてください",
    "unreadable": (path, why) => `${path}: 読めません（${why}）`,
    "zip-climbs": (name) => `${name}: 拒否: 名前が .zip のフォルダーの外を指しています`,
    "zip-encrypted": (name) => `${name}: 暗号化されていて、このページでは読めません: 除きました`,
    "zip-method": (name, method) => `${name}: このページでは読めない方式で圧縮されています（方式 ${method}）: 除きました`,
    "zip-entry-too-large": (name, size, most) =>
      `${name}: 拒否: ${thousands(size)} バイトになり、.zip の 1 項目に許す ${mebibytes(most)} バイトを超えます`,
    "zip-total-too-large": (name, total, most) =>
      `${name}: 拒否: ここまでの項目で ${thousands(total)} バイトになり、1 つの .zip に許す ${mebibytes(most)} バイトを超えます`,
    "zip-ratio": (name, size, packed, ratio) =>
      `${name}: 拒否: 圧縮された ${thousands(packed)} バイトから ${thousands(size)} バイトになると言っていますが、` +
      `deflate が出せるのは圧縮後の大きさの ${thousands(ratio)} 倍までです`,
    "zip-not-zip": (why) => `.zip ファイルではないか、壊れています（${why}）`,
    "zip-damaged": (name, why) => `${name}: .zip の壊れた項目です（${why}）`,
    "zip-crc": (name) => `${name}: .zip の壊れた項目です（バイト列が CRC-32 と合いません）`,
    "zip-duplicate": (name, count) => `${name}: .zip にこの名前の項目が ${count} 個あります。unzip と同じく最後のものを使います`,
    "memory-full": "ページのメモリーがいっぱいです",
    "no-room": (name) => `${name}: ページのメモリーに入りません`,
    "not-put": (name) => `${name}: ページのメモリーに入れられませんでした`,
  },
};

// The page's language for the reader's: Japanese when the browser's first
// language is, English otherwise.
function languageOf(browserLanguage) {
  return /^ja\b/i.test(browserLanguage ?? "") ? "ja" : "en";
}

// The text of `message` in `language`; a plain string is words already
// (the converter's), and stays as it is.
function wordsFor(language, message) {
  if (!Array.isArray(message)) return String(message);
  const [key, ...values] = message;
  const entry = (kWords[language] ?? kWords.en)[key] ?? kWords.en[key];
  if (entry === undefined) return key;
  const texts = values.map((value) => (Array.isArray(value) ? wordsFor(language, value) : value));
  return typeof entry === "function" ? entry(...texts) : entry;
}
