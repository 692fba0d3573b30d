#!/usr/bin/env bash
# Compiles the help pages of each language (resources/help/<lang>/) into one
# compiled help file per language (resources/help/Tessaro_<lang>.chm) with
# chmcmd (Debian fp-utils). The results are checked in; run this after
# editing a page.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
command -v chmcmd >/dev/null || { echo "chmcmd missing (apt-get install fp-utils)" >&2; exit 1; }
for lang in de en; do
  src="$here/resources/help/$lang"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp "$src"/*.htm "$src"/*.css "$work/"
  case "$lang" in de) lcid="0x407 German (Germany)";; *) lcid="0x409 English (United States)";; esac
  {
    printf '[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=Tessaro.chm\nDefault topic=Overview.htm\n'
    printf 'Language=%s\nTitle=Vesk Tessaro\n\n[FILES]\n' "$lcid"
    (cd "$work" && ls *.htm *.css | sort)
  } > "$work/Tessaro.hhp"
  (cd "$work" && chmcmd --no-html-scan Tessaro.hhp >/dev/null)
  cp "$work/Tessaro.chm" "$here/resources/help/Tessaro_$lang.chm"
  rm -rf "$work"
  trap - EXIT
done
