#!/bin/bash
# Long fuzzing runs: each fuzz target for a total number of executions
# (default 10 million), shared out over parallel libFuzzer jobs, each target
# on a fresh copy of its seeds. Prints, and writes to build/fuzz-long/summary.txt,
# each target's executions, wall time, coverage and findings, and puts each
# target's row into the table of docs/fuzzing.md.
#
#   bash scripts/fuzz-long.sh [TOTAL_RUNS [JOBS [TARGET...]]]
#
# JOBS (default: 8, or fewer on a smaller machine) processes run at once.
# The tree is the fuzz preset's, built optimised (the sanitizers stay), and
# the targets' data sets live in /dev/shm when there is one: both make the
# runs several times faster than the Debug tree that CTest's short runs use.
# Whatever crashes is kept in build/fuzz-long/<target>/artifacts/; put it
# into tests/fuzz/corpus/<target>/ as crash-<name> once it is fixed.
# KORVA_FUZZ_TREE names another tree, for a second run beside a first.
set -euo pipefail
cd "$(dirname "$0")/.."

total_runs=${1:-10000000}
jobs=${2:-$(($(nproc) < 8 ? $(nproc) : 8))}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(lookup text picture list_edit paths gallery wide_lookup pack_plan)
if [ "$jobs" -lt 1 ] || [ "$jobs" -gt 8 ]; then
  echo "fuzz-long: JOBS must be 1 to 8" >&2
  exit 2
fi
runs_per_job=$(((total_runs + jobs - 1) / jobs))

bash scripts/install-deps.sh fuzz >/dev/null
tree=${KORVA_FUZZ_TREE:-build/fuzz-long}
cmake --preset fuzz -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tree" -j "$jobs" --target $(printf 'korva_fuzz_%s ' "${targets[@]}") >/dev/null

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

summary="$tree/summary.txt"
: >"$summary"
rows="$tree/rows.md"  # the targets' rows of the table in docs/fuzzing.md
: >"$rows"
failed=0
for target in "${targets[@]}"; do
  work="$tree/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp tests/fuzz/corpus/"$target"/* "$work/corpus/"
  seeds=$(ls "$work/corpus" | wc -l)
  fuzzer=$(realpath "$tree/tests/fuzz/korva_fuzz_$target")

  echo "== $target: $jobs jobs of $runs_per_job executions"
  start=$(date +%s)
  # Each job writes fuzz-<n>.log into the folder it runs in.
  (cd "$work" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -runs="$runs_per_job" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix=artifacts/ corpus >run.log 2>&1) || true
  seconds=$(($(date +%s) - start))

  executions=$(cat "$work"/fuzz-*.log | awk '/stat::number_of_executed_units/ {sum += $2} END {print sum + 0}')
  coverage=$(cat "$work"/fuzz-*.log | grep -o 'cov: [0-9]*' | awk '{if ($2 > max) max = $2} END {print max + 0}')
  features=$(cat "$work"/fuzz-*.log | grep -o 'ft: [0-9]*' | awk '{if ($2 > max) max = $2} END {print max + 0}')
  corpus=$(ls "$work/corpus" | wc -l)
  findings=$(ls "$work/artifacts" | wc -l)
  line="$target: $executions executions in ${seconds}s ($jobs jobs), cov $coverage, ft $features,"
  line+=" corpus $seeds -> $corpus inputs, findings $findings"
  echo "$line" | tee -a "$summary"
  awk -v target="$target" -v executions="$executions" -v seconds="$seconds" -v cov="$coverage" \
      -v ft="$features" -v seeds="$seeds" -v corpus="$corpus" -v findings="$findings" '
    function grouped(n,   s) {
      s = ""
      while (n >= 1000) { s = sprintf(",%03d", n % 1000) s; n = int(n / 1000) }
      return n s
    }
    BEGIN {
      printf "| `%s` | %s | %s s | %s | %s | %s → %s | %s |\n", target, grouped(executions),
             grouped(seconds), grouped(cov), grouped(ft), grouped(seeds), grouped(corpus),
             findings == 0 ? "none" : findings " (build/fuzz-long/" target "/artifacts)"
    }' >>"$rows"
  if [ "$findings" -gt 0 ]; then
    failed=1
    ls "$work/artifacts" | sed 's/^/  /' | tee -a "$summary"
  fi
done
# Each target run replaces its own row; the others stay as they were.
awk -v rows="$rows" '
  BEGIN { while ((getline line < rows) > 0) { split(line, cell, "`"); fresh[cell[2]] = line } }
  /^\| `[a-z_]+` \|/ { split($0, cell, "`"); if (cell[2] in fresh) { print fresh[cell[2]]; next } }
  { print }
' docs/fuzzing.md >"$tree/fuzzing.md"
cp "$tree/fuzzing.md" docs/fuzzing.md
echo "(rows written into docs/fuzzing.md)"
exit $failed
