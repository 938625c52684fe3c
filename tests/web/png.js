// Reads the PNG files the converter writes (8-bit-or-less indexed, not
// interlaced) into their size, palette and one colour index a pixel, top row
// first; and parses a store-only or deflated .zip into its entries. Only
// what the page's tests compare needs.
"use strict";
const zlib = require("node:zlib");

function readPng(bytes) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((byte, i) => bytes[i] === byte)) throw new Error("not a PNG file");
  let at = 8;
  const chunks = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    chunks.push({ type, data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  const header = chunks.find((c) => c.type === "IHDR").data;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const bitDepth = header[8];
  if (header[9] !== 3 || header[12] !== 0) throw new Error("only indexed, not interlaced PNGs are read here");
  const plte = chunks.find((c) => c.type === "PLTE").data;
  const palette = [];
  for (let i = 0; i < plte.length; i += 3) palette.push([plte[i], plte[i + 1], plte[i + 2]]);
  const trns = chunks.find((c) => c.type === "tRNS");
  const alpha = palette.map((_, i) => (trns && i < trns.data.length ? trns.data[i] : 255));
  const data = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === "IDAT").map((c) => c.data)));
  const rowBytes = Math.ceil((width * bitDepth) / 8);
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const row = data.subarray(y * (rowBytes + 1), (y + 1) * (rowBytes + 1));
    if (row[0] !== 0) throw new Error(`row ${y}: filter ${row[0]}; the converter writes rows unfiltered`);
    for (let x = 0; x < width; ++x) {
      const bit = x * bitDepth;
      indices[y * width + x] = (row[1 + (bit >> 3)] >> (8 - bitDepth - (bit & 7))) & ((1 << bitDepth) - 1);
    }
  }
  const text = chunks.filter((c) => c.type === "iTXt").map((c) => c.data);
  return { width, height, palette, alpha, indices, text, chunkTypes: chunks.map((c) => c.type) };
}

// The RGBA bytes a canvas holds for the picture, index 0 opaque.
function opaqueRgba(png) {
  const rgba = new Uint8Array(png.width * png.height * 4);
  png.indices.forEach((index, i) => {
    rgba.set([...png.palette[index], 255], 4 * i);
  });
  return rgba;
}

// The same with each index's alpha from the PNG's tRNS chunk.
function rgbaWithAlpha(png) {
  const rgba = new Uint8Array(png.width * png.height * 4);
  png.indices.forEach((index, i) => {
    rgba.set([...png.palette[index], png.alpha[index]], 4 * i);
  });
  return rgba;
}

function readZip(bytes) {
  let end = bytes.length - 22;
  while (end >= 0 && bytes.readUInt32LE(end) !== 0x06054b50) --end;
  if (end < 0) throw new Error("not a .zip file");
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const entries = new Map();
  for (let i = 0; i < count; ++i) {
    const method = bytes.readUInt16LE(at + 10);
    const size = bytes.readUInt32LE(at + 20);
    const nameLength = bytes.readUInt16LE(at + 28);
    const skip = nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const name = bytes.toString("utf8", at + 46, at + 46 + nameLength);
    const dataAt = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    const stored = bytes.subarray(dataAt, dataAt + size);
    entries.set(name, method === 8 ? zlib.inflateRawSync(stored) : Buffer.from(stored));
    at += 46 + skip;
  }
  return entries;
}

module.exports = { readPng, opaqueRgba, rgbaWithAlpha, readZip };
