#!/usr/bin/env bash
# Builds the tests with sanitizers and runs them all; stops at the first report.
#   scripts/sanitize.sh          AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread   ThreadSanitizer
# Extra arguments go to ctest (for example -R Mqtt).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
mode="address"
if [ "${1:-}" = "thread" ] || [ "${1:-}" = "address" ]; then mode="$1"; shift; fi
if [ "$mode" = "thread" ]; then
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  build="$here/build-tsan"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan.supp ${TSAN_OPTIONS:-}"
else
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  build="$here/build-asan"
  export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 abort_on_error=1 ${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp ${LSAN_OPTIONS:-}"
fi
export QT_QPA_PLATFORM=offscreen
VESK_BUILD_DIR="$build" VESK_BUILD_TYPE=Debug bash "$here/scripts/build.sh" \
  -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags"
cd "$build"
# VESK_JOBS limits the tests run at once as it limits the build's jobs.
ctest --output-on-failure --parallel "${VESK_JOBS:-$(nproc)}" --timeout 900 "$@"
