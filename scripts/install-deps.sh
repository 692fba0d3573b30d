#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl-dev libxkbcommon-dev
  libsimdjson-dev zlib1g-dev libssl-dev openssl ca-certificates libmspack-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev libchm-dev fp-utils
  mosquitto mosquitto-clients socat idn2 libidn2-dev python3-tinycss2
  python3-pyftpdlib
  tinyproxy dante-server microsocks squid
  gcab mscompress cabextract
  xvfb xauth openbox libx11-dev libxtst-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation fonts-liberation2 fontconfig
  clang libclang-rt-14-dev
  # Real HTML documents for the viewer's corpus test and benchmark, and the
  # browser the benchmark compares with (a rendering peer).
  nodejs libxslt1-dev libffi-dev valgrind chromium
)
# Debian's npm, unless the installed node brings its own.
command -v npm >/dev/null 2>&1 || PKGS+=(npm)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The broker and the proxies are started by the tests themselves, never system-wide.
if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now mosquitto tinyproxy danted squid >/dev/null 2>&1 || true; fi
# aedes, the second broker of the MQTT tests, from the npm registry into the
# project's own tests/peers/node_modules (pinned by its package-lock.json).
peers="$here/tests/peers"
if ! cmp -s "$peers/package-lock.json" "$peers/node_modules/.installed-lock.json" 2>/dev/null; then
  (cd "$peers" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$peers/package-lock.json" "$peers/node_modules/.installed-lock.json"
fi
