#!/bin/bash
# Builds korvaDSP's browser page into build/web (index.html beside its .js,
# .wasm and .css files: nothing else) and serves that folder on
# http://127.0.0.1:8080/ until stopped. The page is static: any static host
# serves it as well, and it loads nothing from anywhere else.
#   scripts/web.sh               install what is missing, build, serve
#   scripts/web.sh --build-only  install what is missing, build
set -euo pipefail
cd "$(dirname "$0")/.."

serve=yes
case ${1:-} in
  "") ;;
  --build-only) serve= ;;
  *) echo "web.sh: unknown option \"$1\" (--build-only)" >&2
     exit 2 ;;
esac

bash scripts/install-deps.sh web
# The preset's folder is the page: what an earlier build left that is no part
# of it (a file since renamed) goes.
rm -rf build/web
cmake --preset web >/dev/null
cmake --build --preset web -j "${JOBS:-4}"

if [ -n "$serve" ]; then
  port=${PORT:-8080}
  echo "korvaDSP's page: http://127.0.0.1:$port/ (Ctrl-C stops it)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
fi
