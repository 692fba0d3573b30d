#!/usr/bin/env bash
# Refreshes the kept corpus fuzz/corpus/<name> of the given fuzz targets (all
# when none is named) from what scripts/fuzz.sh found in build-fuzz/corpus:
# libFuzzer's merge keeps only inputs that add coverage beyond the seeds.
# Coverage here is which branches run, not how often: counting hits as well
# keeps a file for every loop length and lets the corpus grow without end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
for n in "${targets[@]}"; do
  n="${n#fuzz_}"
  bin="$build/fuzz/fuzz_$n"
  [ -x "$bin" ] || { echo "no $bin: run scripts/fuzz.sh first"; exit 1; }
  seeds="$here/tests/data/fuzz/$n" kept="$here/fuzz/corpus/$n" found="$build/corpus/fuzz_$n"
  work="$(mktemp -d)"
  # The seeds go first, so the merge keeps only what they do not cover.
  mkdir -p "$work/merged"
  [ -d "$seeds" ] && cp "$seeds"/* "$work/merged/" 2>/dev/null || true
  ls "$work/merged" > "$work/seed_names"
  inputs=()
  [ -d "$kept" ] && inputs+=("$kept")
  [ -d "$found" ] && inputs+=("$found")
  (cd "$build" && "$bin" -merge=1 -use_counters=0 -timeout=60 -rss_limit_mb=4096 "$work/merged" "${inputs[@]}") >"$work/log" 2>&1 ||
    { tail -20 "$work/log"; rm -rf "$work"; exit 1; }
  rm -rf "$kept"
  mkdir -p "$kept"
  for f in "$work/merged"/*; do
    grep -qxF "$(basename "$f")" "$work/seed_names" || cp "$f" "$kept/"
  done
  echo "$n: $(ls "$kept" | wc -l) inputs, $(cat "$kept"/* | wc -c) bytes"
  rm -rf "$work"
done
