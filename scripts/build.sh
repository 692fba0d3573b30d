#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VESK_BUILD_DIR) with ccache.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$here/build}"
export CCACHE_BASEDIR="$here"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Debug info would otherwise tie each object to its build folder: worktrees share hits.
export CCACHE_NOHASHDIR=1
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VESK_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
# VESK_JOBS limits the parallel jobs when several builds share the machine.
cmake --build "$build" --parallel "${VESK_JOBS:-$(nproc)}"
