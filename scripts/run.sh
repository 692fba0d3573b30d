#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
VESK_BUILD_DIR="$here/build" bash "$here/scripts/build.sh" -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF
exec "$here/build/src/tessaro" "$@"
