#!/usr/bin/env bash
# Installs what the program needs to build and run (none of the test peers),
# builds it and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" program
VESK_BUILD_DIR="$here/build" bash "$here/scripts/build.sh" -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF
program="$here/build/src/tessaro"
# The maker's shared library ships separately; without one the program starts
# with an empty shared library instead of refusing to start.
args=("$@")
if [[ ! -f "$here/build/src/Repository/TessaroRepository.vesklib" && ! -f "$here/build/src/TessaroRepository.vesklib" ]] \
   && [[ " ${args[*]:-} " != *GlobalRepository* ]]; then
  echo "No shared library (TessaroRepository.vesklib) beside the program: starting with an empty one." >&2
  args=(-GlobalRepositoryEmpty "${args[@]}")
fi
exec "$program" "${args[@]}"
