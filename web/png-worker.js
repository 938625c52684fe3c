// A helper of the page's worker for "All as .zip": it writes the PNGs of
// pictures the worker took from GetPicture (png.js), so that their deflate,
// most of the time a .zip takes, runs on the machine's other cores. It holds
// no module and reads no file.
//
//   {id, pictures: [{picture, transparent, sourceText}]}
//        -> {id, pngs: [{bytes, crc}]}: each PNG and its CRC-32, in the
//           order asked
"use strict";

importScripts("pako.min.js", "png.js");

onmessage = (event) => {
  const pngs = event.data.pictures.map(({ picture, transparent, sourceText }) => {
    const bytes = makePng(picture, transparent, sourceText);
    return { bytes, crc: crc32([bytes]) };
  });
  postMessage({ id: event.data.id, pngs }, pngs.map((png) => png.bytes.buffer));
};
