#!/bin/bash
# Measures korvaDSP's hot paths side by side with floors that each benchmark
# measures itself (the least a program must do for the same answer), and
# prints one table:
#   native  Google Benchmark over the POSIX stand-in (tests/bench/korva_bench)
#   Wine    the real korvaDSP.spi in a Windows program (tests/wine/bench), and
#           korvaDSP.sph under 64-bit Wine
# then converts a generated data set of 5,000 pictures with a 5,000-line list
# with 1, 4 and all the cores (-j), splits the one-core run into each of its
# steps, and times korvadsp info and convert on 10,000 and on 100,000
# one-cell sprites listed in one list, to show how their time grows with the
# data set (some 5 minutes of the run).
#
#   bash scripts/bench.sh [--quick]
#
# --quick: fewer repetitions, 500 pictures and 1,000 and 10,000 sprites; for
# trying the script, not for figures. Speed is measured here only, never in a test. The tables also go
# into docs/speed.md, in place of the last run's.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=7
rounds=7
pictures=5000
sprites=(10000 100000)
walk_filter='BM_Walk(Floor)?/(10000|100000)$'
if [ "${1:-}" = "--quick" ]; then
  repetitions=2
  rounds=2
  pictures=500
  sprites=(1000 10000)
  walk_filter='BM_Walk(Floor)?/10000$'
fi

bash scripts/install-deps.sh >/dev/null
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
for preset in native win32 win64; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset native -j "$jobs" --target korva_bench korva_convert_bench korvadsp >/dev/null
for preset in win32 win64; do
  cmake --build --preset "$preset" -j "$jobs" --target korvaDSP korva_wine_bench >/dev/null
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korva-bench.XXXXXX")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
trap 'rm -rf "$work"' EXIT

echo "== native (Google Benchmark, median of $repetitions)" >&2
build/native/tests/bench/korva_bench \
  --benchmark_filter="^BM_(Lookup|Listing|Info|LongListing|Decode|PerCall)(Floor)?/|^$walk_filter" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/native.csv"

# Under code page 932, as the plug-in's users run it.
for arch in win32 win64; do
  plugin=build/$arch/korvaDSP.spi
  [ "$arch" = win64 ] && plugin=build/$arch/korvaDSP.sph
  echo "== Wine ($plugin, median of $rounds rounds)" >&2
  LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 bash tests/wine/wine-run.sh --$arch build/$arch/wine-prefix \
    build/$arch/tests/wine/bench/korva_wine_bench.exe "$plugin" \
    --data "$work" --rounds "$rounds" >"$work/$arch.tsv"
done

# native.csv rows: "BM_Lookup/100000_median",iterations,real_time,... in us;
# a walk's time is for its whole data set, and goes in per file.
# Both files become: case plugin_us floor_us.
awk -F, '
  /_median"/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    split(name, part, "/"); bench = part[1]; arg = part[2]; kana = part[3] == "1"
    floor = sub(/Floor$/, "", bench)
    if (bench == "BM_Lookup") kind = "lookup"
    else if (bench == "BM_Listing") kind = "listing"
    else if (bench == "BM_Info") kind = "info"
    else if (bench == "BM_LongListing") kind = "long-listing"
    else if (bench == "BM_Decode") kind = "decode"
    else if (bench == "BM_Walk") kind = "walk"
    else kind = "per-call"
    size = arg
    us = $3
    if (kind == "walk") us = $3 / arg
    if (kind == "lookup" || kind == "listing" || kind == "info" || kind == "walk") {
      size = arg >= 1000000 ? arg / 1000000 "M" : arg / 1000 "k"
      if (kana) size = size "-kana"
    } else if (kind == "long-listing") {
      size = arg "M" (part[3] == "1" ? "-sjis" : part[3] == "2" ? "-kana" : "")
    } else if (kind == "decode" && arg > 1) {
      size = arg "x" arg
    }
    key = kind "/" size
    if (floor) floor_us[key] = us; else plugin_us[key] = us
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  }
  END { for (i = 1; i <= n; ++i) print order[i], plugin_us[order[i]], floor_us[order[i]] }
' "$work/native.csv" >"$work/native.txt"

# The tables go to standard output and into docs/speed.md, between its marks.
exec 3>&1 >"$work/tables.md"
echo "Times in microseconds per call (walk: per file, its three questions); each ratio is plug-in /"
echo "floor, measured side by side."
echo
echo "| case | native | floor | ratio | .spi, Wine | floor | ratio | .sph, Wine 64 | floor | ratio | goal |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
awk -F'\t' '
  FILENAME ~ /native.txt$/ { split($0, f, " "); native[f[1]] = f[2] " " f[3]; native_order[++nn] = f[1]; next }
  FILENAME ~ /win64.tsv$/ { win64[$1] = $2 " " $3; next }
  { order[++n] = $1; win32[$1] = $2 " " $3 }
  END {
    # The walk runs natively alone: the Windows tool asks korvaDSP.spi file by file.
    for (j = 1; j <= nn; ++j) if (!(native_order[j] in win32)) order[++n] = native_order[j]
    for (i = 1; i <= n; ++i) {
      key = order[i]
      goal = ""
      if (key == "lookup/100k") goal = "≤ 1.5"
      if (key ~ /-kana$/ && key !~ /^long/) goal = "≤ 1.5"
      if (key == "long-listing/256M") goal = "≤ 1.5"
      if (key == "decode/64x64") goal = "≤ 1.2"
      if (key == "per-call/1") goal = "≤ 1.3"
      line = "| " key
      split(native[key] "", a, " "); line = line Cells(a)
      split(win32[key] "", b, " "); line = line Cells(b)
      split(win64[key] "", c, " "); line = line Cells(c)
      print line " | " goal " |"
    }
  }
  function Cells(pair) {
    if (pair[2] == "") return " | | |"
    return sprintf(" | %.0f | %.0f | %.2f", pair[1], pair[2], pair[1] / pair[2])
  }
' "$work/native.txt" "$work/win64.tsv" "$work/win32.tsv"

echo "== native, memory of one call (BM_LongLine)" >&2
build/native/tests/bench/korva_bench --benchmark_filter='^BM_LongLine/' --benchmark_format=csv \
  2>/dev/null >"$work/memory.csv"
echo
echo "The most that one call holds at once, in KiB, for a list whose first line is N MiB without a"
echo "line end (native, over the stand-in):"
echo
awk -F, '
  NR == 1 { for (i = 1; i <= NF; ++i) column[$i] = i; next }
  {
    name = $1; gsub(/"/, "", name); split(name, part, "/")
    if (!header++) printf "| first line | IsSupported | GetPictureInfo | GetPicture |\n|---:|---:|---:|---:|\n"
    printf "| %s MiB | %.0f | %.0f | %.0f |\n", part[2], $column["\"IsSupported_KiB\""], \
      $column["\"GetPictureInfo_KiB\""], $column["\"GetPicture_KiB\""]
  }
' "$work/memory.csv"

echo "== converter ($pictures pictures)" >&2
build/native/tests/bench/korva_convert_bench make "$work/convert/DATA" "$pictures" >&2
cores=$(nproc)
declare -A whole
for jobs in 1 4 "$cores"; do whole[$jobs]=""; done
# The job counts in turns, three rounds: each figure the middle of its three.
for round in 1 2 3; do
  for jobs in 1 4 "$cores"; do
    rm -rf "$work/convert/out"
    start=$(date +%s.%N)
    build/native/korvadsp convert "$work/convert/DATA" -o "$work/convert/out" --quiet -j "$jobs"
    end=$(date +%s.%N)
    whole[$jobs]+="$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", end - start }') "
  done
done
for jobs in 1 4 "$cores"; do
  whole[$jobs]=$(printf "%s\n" ${whole[$jobs]} | sort -n | sed -n 2p)
done
build/native/tests/bench/korva_convert_bench time "$work/convert/DATA" "$work/convert/steps" \
  >"$work/steps.tsv"

echo
echo "korvadsp convert (native, PNG, 1P colours) of $pictures pictures listed in one $pictures-line"
echo "DSP.LST with -j 1, and each of its steps timed one by one over the same files by"
echo "korva_convert_bench, through the functions convert calls, in its order:"
echo
awk -F'\t' -v whole="${whole[1]}" '
  { step[$1] = $2 }
  END {
    split("sources paths decide target picture text encode commit", order, " ")
    words["sources"] = "the data root walked for its DSP files"
    words["paths"] = "each file'"'"'s plug-in path; the walk told of them all"
    words["decide"] = "IsSupported and GetPictureInfo, through the walk"
    words["target"] = "the picture'"'"'s name checked: inside DIR, no link out, not there"
    words["picture"] = "GetPicture, through the walk: palette, lookup, decode"
    words["text"] = "the PNG'"'"'s record of its source (names through iconv)"
    words["encode"] = "the temporary file created and the PNG written into it"
    words["commit"] = "the temporary file closed and renamed into place"
    printf "| step | seconds | share of the run |\n|---|---:|---:|\n"
    printf "| whole `korvadsp convert -j 1 --quiet` run | %.2f | 100 %% |\n", whole
    sum = 0
    for (i = 1; i <= 8; ++i) {
      name = order[i]
      sum += step[name]
      printf "| %s: %s | %.2f | %.0f %% |\n", name, words[name], step[name], 100 * step[name] / whole
    }
    printf "| the rest: the whole run less the steps (start, options, summary, exit) | %.2f | %.0f %% |\n", \
      whole - sum, 100 * (whole - sum) / whole
  }
' "$work/steps.tsv"

echo
echo "The same convert on 1, 4 and all $cores cores (-j N), the middle of three rounds taken in turns;"
echo "the plug-in's calls take turns (it opens the data set's files without sharing), the"
echo "PNGs are written at once:"
echo
printf "| jobs | seconds | speed-up over -j 1 |\n|---:|---:|---:|\n"
for jobs in 1 4 "$cores"; do
  awk -v jobs="$jobs" -v took="${whole[$jobs]}" -v one="${whole[1]}" \
    'BEGIN { printf "| %s | %.2f | %.2f x |\n", jobs, took, one / took }'
done

echo "== info and convert of ${sprites[*]} one-cell sprites" >&2
echo
echo "korvadsp info and convert (native, PNG, 1P colours) of N one-cell sprites listed in one N-line"
echo "DSP.LST, the middle of 3 runs each, and how their time grows with N (the goal: at most 12 times"
echo "for 10 times the sprites):"
echo
declare -A took
commands=(info "convert -j 1" convert)
for count in "${sprites[@]}"; do
  data=$work/scale-$count/DATA
  build/native/tests/bench/korva_convert_bench make "$data" "$count" one-cell >&2
  for command in "${commands[@]}"; do
    runs=()
    for run in 1 2 3; do
      rm -rf "$work/scale-$count/out"
      start=$(date +%s.%N)
      case $command in
        info) build/native/korvadsp info "$data" >/dev/null ;;
        "convert -j 1") build/native/korvadsp convert "$data" -o "$work/scale-$count/out" --quiet -j 1 ;;
        convert) build/native/korvadsp convert "$data" -o "$work/scale-$count/out" --quiet ;;
      esac
      end=$(date +%s.%N)
      runs+=("$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.2f", end - start }')")
    done
    took[$command-$count]=$(printf "%s\n" "${runs[@]}" | sort -n | sed -n 2p)
  done
  rm -rf "$work/scale-$count"
done
small=${sprites[0]}
large=${sprites[1]}
printf "| command | %d sprites, s | %d sprites, s | growth | goal |\n|---|---:|---:|---:|---:|\n" "$small" "$large"
for command in "${commands[@]}"; do
  shown=$command
  [ "$command" = convert ] && shown="convert (-j $cores)"
  awk -v command="$shown" -v small="${took[$command-$small]}" -v large="${took[$command-$large]}" \
    'BEGIN { printf "| `korvadsp %s` | %.2f | %.2f | %.1f x | ≤ 12 x |\n", command, small, large, large / small }'
done

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(wine --version);"
echo "shared: load average $load_before when the measuring began, $(cut -d' ' -f1-3 /proc/loadavg) at its end."
exec >&3 3>&-
cat "$work/tables.md"
awk -v tables="$work/tables.md" '
  /^<!-- scripts\/bench.sh writes what follows/ { print; while ((getline line < tables) > 0) print line; skip = 1; next }
  /^<!-- end of what scripts\/bench.sh writes -->/ { skip = 0 }
  !skip { print }
' docs/speed.md >"$work/speed.md"
cp "$work/speed.md" docs/speed.md
echo "(written into docs/speed.md)" >&2
