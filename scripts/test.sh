#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
build="$here/build-tests"
VESK_BUILD_DIR="$build" bash "$here/scripts/build.sh" -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=ON
# Short, bounded fuzzing runs of the parsers (clang's libFuzzer).
bash "$here/scripts/fuzz.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
