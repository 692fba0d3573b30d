#!/usr/bin/env bash
# Installs what the program and the tests need, checks the layers, builds everything
# and runs every test. Prints how long each phase took; fails when any phase fails.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export QT_QPA_PLATFORM=offscreen
build="$here/build-tests"

phases=()
failed=0
phase() {
  local name="$1"; shift
  local start=$SECONDS rc=0
  echo "== $name"
  "$@" || rc=$?
  local secs=$((SECONDS - start))
  phases+=("$(printf '%-12s %4d:%02d  %s' "$name" $((secs / 60)) $((secs % 60)) "$([ $rc -eq 0 ] && echo ok || echo "FAILED ($rc)")")")
  [ $rc -eq 0 ] || failed=1
  return $rc
}
summary() {
  # Fuzz failures again at the end: the tests print thousands of lines after them.
  [ -s "$here/build-fuzz/failures.txt" ] && { echo "== fuzz failures"; cat "$here/build-fuzz/failures.txt"; }
  echo "== phases"
  printf '%s\n' "${phases[@]}"
}
trap summary EXIT

run_tests() {
  cd "$build" || return 1
  # The road tests (label road) start an Xvfb per test process and run on xcb
  # whatever QT_QPA_PLATFORM says here.
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || return 1
  # Change times are local time: once more in a zone with an offset and daylight saving time.
  TZ=Europe/Berlin ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L '^(model|live)$' || return 1
}

phase install bash "$here/scripts/install-deps.sh" tests || exit 1
phase layers python3 "$here/scripts/check_layers.py" || exit 1
# Line tables only: backtraces keep their functions and lines, the build stays fast on two cores.
phase build env VESK_BUILD_DIR="$build" bash "$here/scripts/build.sh" -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" || exit 1
# Short, bounded fuzzing runs of the parsers (clang's libFuzzer).
phase fuzz bash "$here/scripts/fuzz.sh"
phase tests run_tests
exit $failed
