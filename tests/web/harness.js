// What every test file of the page shares: where the page, the converter
// and the sample are, one Chromium and one server for the file's tests, and
// a page whose errors and requests to other hosts are watched.
//
//   KORVA_PAGE        the built page (build/web)
//   KORVADSP          the native korvadsp
//   KORVA_SAMPLE      the sample data set
//   CHROMIUM          the browser (/usr/bin/chromium, the system's)
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { serve } = require("./server.js");

const pageFolder = path.resolve(process.env.KORVA_PAGE ?? "build/web");
const korvadsp = path.resolve(process.env.KORVADSP ?? "build/native/korvadsp");
const sample = path.resolve(process.env.KORVA_SAMPLE ?? "sample");
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";

// The server, the browser and a scratch folder named after `prefix`, for
// one test file.
async function startSession(prefix) {
  assert.ok(fs.existsSync(path.join(pageFolder, "index.html")), `no page in ${pageFolder}`);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const site = await serve(pageFolder);
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  return { scratch, site, browser };
}

async function endSession(session) {
  await session?.browser?.close();
  session?.site?.server.close();
  if (session?.scratch) fs.rmSync(session.scratch, { recursive: true, force: true });
}

// A new context and page of `session`'s browser with `options` (a window of
// 1280 x 720 unless said); `init` (a function) runs in the page before its
// own scripts. Every request the page or its worker makes, to anywhere, is
// seen: one to another host is refused and kept in `foreignRequests`, the
// page's errors in `pageErrors`. The page is not opened yet.
async function watchedPage(session, options = {}, init = null) {
  const watched = { pageErrors: [], foreignRequests: [] };
  watched.context = await session.browser.newContext({
    acceptDownloads: true, viewport: { width: 1280, height: 720 }, ...options });
  if (init !== null) await watched.context.addInitScript(init);
  watched.page = await watched.context.newPage();
  watched.page.on("pageerror", (error) => watched.pageErrors.push(error.message));
  watched.page.on("console", (message) => {
    if (message.type() === "error") watched.pageErrors.push(message.text());
  });
  await watched.context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    // The page's own files opened from the disk are the page too.
    const ownFile = url.protocol === "file:" && decodeURIComponent(url.pathname).startsWith(pageFolder + "/");
    if (url.origin !== session.site.origin && !ownFile) {
      watched.foreignRequests.push(url.href);
      return route.abort();
    }
    return route.continue();
  });
  return watched;
}

// After a test: nothing asked of another host, no error reported.
async function closeWatchedPage(watched) {
  await watched.context.close();
  assert.deepEqual(watched.foreignRequests, [], "the page asked another host");
  assert.deepEqual(watched.pageErrors, [], "the page reported errors");
}

module.exports = { pageFolder, korvadsp, sample, startSession, endSession, watchedPage, closeWatchedPage };
