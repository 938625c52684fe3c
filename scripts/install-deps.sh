#!/bin/bash
# Installs on Debian what the jobs named need, and nothing else:
#   converter  build the native korvadsp: compiler, CMake, libpng, CLI11,
#              gettext for its Japanese catalogue
#   native     the whole native tree with its tests: GoogleTest, benchmarks,
#              dpkg-dev, file and lintian for the .deb, ImageMagick,
#              Pillow and strace for pack's tests, Chromium for the
#              gallery's test
#   browser    Chromium alone
#   fuzz       clang and the libFuzzer runtime of the installed clang
#   windows    the 32- and 64-bit Windows builds (MinGW-w64, CLI11) and the
#              Wine stack their tests run on, with a Japanese locale for
#              code page 932; gettext and python3 compile the Japanese
#              messages in
#   release    zip and unzip for the release archive, python3 for its check
#   web        the browser page: emscripten (with node-acorn, which it needs),
#              node-pako for the page's PNGs, npm for the tests' playwright-core,
#              python3 to serve the page, Chromium for its tests
#   all        every one of them (the default)
#   scripts/install-deps.sh [JOB...]
set -euo pipefail

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing() {
  local missing=() package
  for package in "$@"; do
    is_installed "$package" || missing+=("$package")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  if [ -z "${apt_updated:-}" ]; then
    sudo_if_needed apt-get update -q
    apt_updated=yes
  fi
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

jobs=("$@")
[ "${#jobs[@]}" -gt 0 ] || jobs=(all)
wanted=()
for job in "${jobs[@]}"; do
  case $job in
    all) wanted+=(converter native browser fuzz windows release web) ;;
    converter | native | browser | fuzz | windows | release | web) wanted+=("$job") ;;
    *) echo "install-deps.sh: unknown job \"$job\" (converter, native, browser, fuzz, windows, release, web, all)" >&2
       exit 2 ;;
  esac
done
wants() { [[ " ${wanted[*]} " == *" $1 "* ]]; }

packages=()
if wants converter || wants native; then
  packages+=(cmake ninja-build g++ libpng-dev libcli11-dev gettext)
fi
if wants native; then
  packages+=(googletest libgtest-dev libbenchmark-dev dpkg-dev file lintian chromium)
  # Editors' files for pack's tests, and the kill between renames.
  packages+=(imagemagick python3-pil strace)
fi
if wants browser; then
  packages+=(chromium)
fi
if wants fuzz; then
  packages+=(cmake ninja-build clang libpng-dev libcli11-dev googletest libgtest-dev libbenchmark-dev
             gettext)
fi
if wants windows; then
  packages+=(cmake ninja-build libcli11-dev googletest
             g++-mingw-w64-i686-posix binutils-mingw-w64-i686
             g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
             wine wine64 xvfb xauth locales gettext python3)
fi
if wants release; then
  packages+=(zip unzip python3)
fi
if wants web; then
  packages+=(cmake ninja-build emscripten node-acorn node-pako nodejs python3 chromium)
  command -v npm >/dev/null || packages+=(npm)
fi

if wants windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_if_needed dpkg --add-architecture i386
  apt_updated=
fi
wants windows && packages+=(wine32:i386)
install_missing "${packages[@]}"

# libFuzzer comes with the runtime of the clang that is installed, whichever
# version the release has.
if wants fuzz; then
  clang_major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-$clang_major-dev"
fi

if wants windows && ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  sudo_if_needed localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
