#!/bin/bash
# The browser page's tests: builds the page (scripts/web.sh --build-only),
# installs playwright-core from tests/web/package-lock.json (no browser is
# downloaded: the tests drive the system's Chromium) and runs them against
# the native converter, which must be built (build/native/korvadsp, or
# KORVADSP). KORVA_SCREENSHOT=FILE also saves the page with the sample,
# KORVA_EDIT_SCREENSHOT=FILE the page after its edits (docs/web-edit.png).
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/web.sh --build-only
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
KORVA_PAGE=build/web KORVADSP=${KORVADSP:-build/native/korvadsp} KORVA_SAMPLE=sample \
  node --test tests/web/page.test.js tests/web/edit.test.js
