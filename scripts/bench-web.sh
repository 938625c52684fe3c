#!/bin/bash
# The browser page's speed: builds the page and, natively, the page's host
# code with a timer (tests/web/bench/native_decode.cpp), then measures both
# on a generated data set of 5,000 sprites with a 5,000-line list in headless
# Chromium and prints a Markdown table (docs/web.md keeps the last one).
# It also times the native converter (build/native/korvadsp, or KORVADSP,
# built when missing) over the same data set. Instead of a number, the path
# of a data root (the sample) may be given.
#   bash scripts/bench-web.sh [PICTURES | DATA_ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/web.sh --build-only >/dev/null
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)

# The module's host code natively, from the module's own sources
# (web/module_sources.cmake), in the native tree at its optimisation; and the
# native converter, unless KORVADSP names one.
cmake --preset native >/dev/null
cmake --build --preset native -j "${JOBS:-4}" --target korva_web_native_decode >/dev/null
korvadsp=${KORVADSP:-build/native/korvadsp}
if [ ! -x "$korvadsp" ]; then
  cmake --build --preset native -j "${JOBS:-4}" --target korvadsp >/dev/null
fi

node tests/web/bench/bench.js build/web build/native/tests/bench/korva_web_native_decode "$korvadsp" "${1:-5000}"
