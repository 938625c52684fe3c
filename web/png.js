// PNGs as korvadsp convert writes them (libpng), for the page's worker and
// for its helpers (png-worker.js), which write the PNGs of "All as .zip" on
// the other cores. Needs pako (pako.min.js).
"use strict";

const kSourceKeyword = "korvadsp source";

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(parts) {
  let c = 0xffffffff;
  for (const part of parts) {
    for (let i = 0; i < part.length; ++i) c = crcTable[(c ^ part[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function uint32Bytes(value) {
  return [(value >>> 24) & 0xff, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff];
}

function chunk(type, data) {
  const typeBytes = new TextEncoder().encode(type);
  const body = data instanceof Uint8Array ? data : Uint8Array.from(data);
  return [Uint8Array.from(uint32Bytes(body.length)), typeBytes, body,
          Uint8Array.from(uint32Bytes(crc32([typeBytes, body])))];
}

// libpng's zlib settings for image data: level 6, memory level 8, the default
// strategy (no row filters), and a window no larger than the data needs.
function deflateWindowBits(dataSize) {
  let windowBits = 15;
  if (dataSize <= 16384) {
    let half = 1 << (windowBits - 1);
    while (dataSize + 262 <= half) {
      half >>= 1;
      --windowBits;
    }
  }
  return windowBits;
}

// libpng then states in the stream's first two bytes the smallest window
// that holds the whole data.
function narrowStreamWindow(stream, dataSize) {
  if (dataSize > 16384 || (stream[0] & 0x0f) !== 8 || (stream[0] & 0xf0) > 0x70) return;
  let info = stream[0] >> 4;
  let half = 1 << (info + 7);
  if (dataSize > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && dataSize <= half);
  stream[0] = (stream[0] & 0x0f) | (info << 4);
  let flags = stream[1] & 0xe0;
  flags += 0x1f - (((stream[0] << 8) + flags) % 0x1f);
  stream[1] = flags;
}

// A PNG's filtered rows deflated as libpng deflates them, for the pictures'
// PNGs and the module's (its swatches).
function deflateAsLibpng(filtered) {
  const stream = pako.deflate(filtered, { level: 6, memLevel: 8, windowBits: deflateWindowBits(filtered.length) });
  narrowStreamWindow(stream, filtered.length);
  return stream;
}

const kIdatBytes = 8192; // libpng's buffer: one IDAT chunk per fill

// `picture` is what decodePicture returns; `transparent` makes index 0
// transparent (tRNS), `sourceText` the iTXt record ("" for none).
function makePng(picture, transparent, sourceText) {
  const { width, height, palette, rows } = picture;
  const parts = [Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])];
  parts.push(...chunk("IHDR", [...uint32Bytes(width), ...uint32Bytes(height), 4, 3, 0, 0, 0]));
  parts.push(...chunk("PLTE", palette.flat()));
  if (transparent) parts.push(...chunk("tRNS", [0]));
  if (sourceText !== "") {
    const keyword = new TextEncoder().encode(kSourceKeyword);
    const text = new TextEncoder().encode(sourceText);
    // keyword, 0, not compressed, method 0, no language, no translated keyword
    const body = new Uint8Array(keyword.length + 5 + text.length);
    body.set(keyword, 0);
    body.set(text, keyword.length + 5);
    parts.push(...chunk("iTXt", body));
  }
  const rowBytes = width / 2;
  const filtered = new Uint8Array(height * (rowBytes + 1));
  for (let y = 0; y < height; ++y) filtered.set(rows.subarray(y * rowBytes, (y + 1) * rowBytes), y * (rowBytes + 1) + 1);
  const stream = deflateAsLibpng(filtered);
  for (let at = 0; at < stream.length; at += kIdatBytes) {
    parts.push(...chunk("IDAT", stream.subarray(at, Math.min(at + kIdatBytes, stream.length))));
  }
  parts.push(...chunk("IEND", []));
  return concatenate(parts);
}

function concatenate(parts) {
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}
