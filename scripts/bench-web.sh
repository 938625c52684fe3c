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

# The same sources as the module (web/CMakeLists.txt), at the native build's
# optimisation.
mkdir -p build/web-bench
k=tools/korvadsp
g++ -std=c++17 -O2 -DNDEBUG -DKORVA_VERSION='"bench"' -I. -Ibuild/web-tree/generated -o build/web-bench/native_decode \
  tests/web/bench/native_decode.cpp web/korvadsp_web.cpp \
  platform/*.cpp platform/posix/*.cpp plugin/*.cpp picture/*.cpp \
  $k/commands/command_base.cpp $k/commands/json_text.cpp $k/commands/sources.cpp $k/data_set/data_set_facts.cpp \
  $k/data_set/pattern_list_edit.cpp $k/hosts/output_file.cpp $k/hosts/file_safety.cpp $k/hosts/file_safety_posix.cpp \
  $k/hosts/dib.cpp $k/hosts/host_native.cpp \
  $k/hosts/paths.cpp $k/images/gallery.cpp $k/images/image_files.cpp $k/images/source_record.cpp $k/messages_english.cpp

korvadsp=${KORVADSP:-build/native/korvadsp}
if [ ! -x "$korvadsp" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native -j 4 --target korvadsp >/dev/null
fi

node tests/web/bench/bench.js build/web build/web-bench/native_decode "$korvadsp" "${1:-5000}"
