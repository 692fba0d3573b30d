#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing:
#   scripts/install-deps.sh program   what the program needs to build and run (scripts/run.sh)
#   scripts/install-deps.sh tests     that, and what the tests need on top (scripts/test.sh)
# Through sudo when not root. No service of the machine is started, stopped or
# reconfigured here: the tests start their own brokers and proxies on free
# loopback ports, whatever runs system-wide.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-tests}"
case "$what" in
  program|tests) ;;
  *) echo "usage: $0 [program|tests]" >&2; exit 2 ;;
esac

PROGRAM_PKGS=(
  build-essential cmake ninja-build
  # Qt 6, lrelease for the English language module, and what Qt's CMake files look for.
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl-dev libxkbcommon-dev
  # Libraries the build finds; libssl, libmspack and chmlib are opened at run time.
  zlib1g-dev libssl-dev libsimdjson-dev libjpeg-dev libmspack-dev libchm-dev
  # At run time: trusted certificates for TLS, Qt's own translations, the fonts.
  ca-certificates qt6-translations-l10n fonts-dejavu-core fonts-liberation fonts-liberation2 fontconfig
)
TEST_PKGS=(
  ccache python3 libgtest-dev libgmock-dev libbenchmark-dev
  # Peers the tests start on loopback, and the tools that make their fixtures.
  mosquitto mosquitto-clients openssl tinyproxy dante-server microsocks squid
  gcab mscompress cabextract socat idn2 libidn2-dev fp-utils
  # The FTP server of the update tests.
  python3-pyftpdlib
  # Disk images of other file systems that the save tests fill up (mounted only as root),
  # and the ACLs and extended attributes the saved files must keep; a FAT disk
  # through FUSE where the kernel has no FAT of its own (the update tests).
  e2fsprogs btrfs-progs dosfstools acl attr fusefat
  # The updater tests kill the part with administrator rights at each of its calls.
  strace
  # The road tests: the program under an Xvfb of their own, driven through XTest.
  # openbox: a window manager, so that stacking (the splash above its boxes) is real.
  xvfb xauth openbox libx11-dev libxtst-dev
  # Fuzzing with libFuzzer.
  clang libclang-rt-14-dev
  # Node for aedes, the second broker of the MQTT tests; real HTML documents for
  # the viewer's corpus test and benchmark, and the browser the benchmark
  # compares with (a rendering peer).
  nodejs libxslt1-dev libffi-dev valgrind chromium
)

pkgs=("${PROGRAM_PKGS[@]}")
if [ "$what" = tests ]; then
  pkgs+=("${TEST_PKGS[@]}")
  # Debian's npm, unless the installed node brings its own.
  command -v npm >/dev/null 2>&1 || pkgs+=(npm)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing Debian packages and no sudo to install them; as root run: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  ${sudo[@]+"${sudo[@]}"} apt-get update -qq
  ${sudo[@]+"${sudo[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$what" = tests ]; then
  # aedes from the npm registry into the project's own tests/peers/node_modules
  # (pinned by its package-lock.json).
  peers="$here/tests/peers"
  if ! cmp -s "$peers/package-lock.json" "$peers/node_modules/.installed-lock.json" 2>/dev/null; then
    (cd "$peers" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$peers/package-lock.json" "$peers/node_modules/.installed-lock.json"
  fi
fi
