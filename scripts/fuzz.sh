#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   scripts/fuzz.sh [target ...]   (VESK_FUZZ_SECONDS per target, default 20;
#   VESK_FUZZ_TIMEOUT seconds per input before it counts as a hang, default 60)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ls "$here"/fuzz/*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
build="$here/build-fuzz"
rm -f "$build/failures.txt"
export CCACHE_BASEDIR="$here"
# Both sanitizers: memory errors and undefined behaviour stop the run.
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
# ASan hands freed pages back to the kernel every few seconds by default; the
# next inputs then fault them in again (a fifth of the run for the document
# targets). Keeping them changes what is detected not at all.
export ASAN_OPTIONS="allocator_release_to_os_interval_ms=-1 ${ASAN_OPTIONS:-}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF -DVESK_BUILD_FUZZ=ON >/dev/null
# The targets named (fuzz_<name> or <name>), in that order; all when none is.
targets=()
for n in "$@"; do targets+=("fuzz_${n#fuzz_}"); done
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz/*.cpp; do targets+=("fuzz_$(basename "$f" .cpp)"); done
fi
cmake --build "$build" --parallel "${VESK_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
secs="${VESK_FUZZ_SECONDS:-20}"
# One target per core at a time: each run is single-threaded. A shared
# machine asks for fewer with VESK_FUZZ_JOBS (also the build's parallelism).
jobs="${VESK_FUZZ_JOBS:-$(nproc)}"
run_one() {
  local t="$1" corpus="$build/corpus/$1" seeds="$here/tests/data/fuzz/${1#fuzz_}" kept="$here/fuzz/corpus/${1#fuzz_}"
  mkdir -p "$corpus"
  # New finds go to the build's corpus; the seeds and the kept, minimized
  # corpus of earlier long runs are only read.
  local args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds"); [ -d "$kept" ] && args+=("$kept")
  # The page builder reaches some 35,000 features per input: libFuzzer's
  # entropic schedule updates a frequency for each of them on every run and
  # costs it two thirds of its speed, for less coverage than the plain schedule.
  local flags=() asan="$ASAN_OPTIONS"
  if [ "$t" = fuzz_html_document ]; then
    flags+=(-entropic=0)
    # ASan stores the stack of every allocation and free, 30 frames deep by
    # default: through the builder's recursion nearly every one is new, and
    # storing them took a tenth of the run. Ten frames still name the code
    # that allocated or freed in a report, and a saved input replays with the
    # full stacks. Options given by the caller still win.
    asan="malloc_context_size=10 $asan"
  fi
  echo "== $t (${secs}s)"
  # From the build folder: targets that find fixtures through their source path see it relative to it.
  if ! (cd "$build" && ASAN_OPTIONS="$asan" "$build/fuzz/$t" -max_total_time="$secs" -timeout="${VESK_FUZZ_TIMEOUT:-60}" -rss_limit_mb=4096 -print_final_stats=0 ${flags[@]+"${flags[@]}"} "${args[@]}") >"$build/$t.log" 2>&1; then
    echo "== $t FAILED"; tail -40 "$build/$t.log"
    # Kept for the end of the test command's output, where a CI log's tail shows it.
    { echo "== $t FAILED"; tail -40 "$build/$t.log"; } >>"$build/failures.txt"
    return 1
  fi
  # The inputs per second libFuzzer last reported.
  echo "== $t ok, $(grep -o 'exec/s: [0-9]*' "$build/$t.log" | tail -1)"
}
failed=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" & pids+=("$!")
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
