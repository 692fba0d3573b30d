#!/usr/bin/env bash
# The English language module's sources: one Qt Linguist file per source group.
#   scripts/i18n.sh update   refresh the .ts files from the sources (new texts unfinished)
#   scripts/i18n.sh check    fail when a text of the sources has no finished English translation
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
lupdate="${LUPDATE:-$(command -v lupdate6 || true)}"
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || { echo "lupdate not found (Debian package qt6-l10n-tools)" >&2; exit 2; }

# group name, then its sources (folders recurse)
groups=(
  "app:$(ls src/app/*.cpp src/app/*.h | tr '\n' ' ')"
  "app_editors:src/app/editors"
  "app_panels:src/app/panels"
  "app_update:src/app/update src/app/analytics"
  "framework:src/framework"
  "design:src/design"
  "live:src/live"
  "model:src/model"
  "controls:src/controls"
  "html:src/html"
  "net:src/net"
  "platform:src/platform"
)

lupdate_log="$(mktemp)"
run_lupdate() { # ts-file sources...
  local ts="$1"; shift
  # No line numbers: an edit elsewhere in a file must not touch the translations.
  # lupdate's notes about classes it cannot see are noise here; real errors stay.
  "$lupdate" -silent -locations none -no-obsolete -source-language de -target-language en "$@" -ts "$ts" 2>&1 >/dev/null \
    | grep -v -e "undeclared qualified class" -e "unknown namespace/class" -e "lacks Q_OBJECT" | tee -a "$lupdate_log" >&2 || true
}

case "${1:-check}" in
  update)
    for g in "${groups[@]}"; do
      name="${g%%:*}"; read -r -a srcs <<<"${g#*:}"
      run_lupdate "resources/i18n/${name}_en.ts" "${srcs[@]}"
    done
    ;;
  check)
    tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
    missing=0
    for g in "${groups[@]}"; do
      name="${g%%:*}"; read -r -a srcs <<<"${g#*:}"
      ts="resources/i18n/${name}_en.ts"
      if [ -f "$ts" ]; then cp "$ts" "$tmp/${name}.ts"; fi
      run_lupdate "$tmp/${name}.ts" "${srcs[@]}"
      # An entry is finished when it has a translation that is not marked unfinished.
      n=$(python3 - "$tmp/${name}.ts" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
bad = []
for m in root.iter('message'):
    t = m.find('translation')
    if t is None or t.get('type') in ('unfinished',) or not (t.text or '').strip() and not list(t):
        bad.append((m.findtext('source') or '').replace('\r', '\\r').replace('\n', '\\n'))
for b in bad[:40]:
    print('  untranslated: ' + b, file=sys.stderr)
if len(bad) > 40:
    print('  ... and %d more' % (len(bad) - 40), file=sys.stderr)
print(len(bad))
PY
)
      if [ "$n" != 0 ]; then
        echo "${name}: $n text(s) without an English translation (scripts/i18n.sh update, then translate resources/i18n/${name}_en.ts)" >&2
        missing=1
      fi
    done
    # The module holds one translation per context and text: two groups that
    # translate the same text apart would lose one of them.
    if ! python3 - resources/i18n/*_en.ts <<'PY'
import sys, xml.etree.ElementTree as ET
seen, bad = {}, 0
for f in sys.argv[1:]:
    for ctx in ET.parse(f).getroot().iter('context'):
        name = ctx.findtext('name')
        for m in ctx.iter('message'):
            t = m.find('translation')
            if t is None or t.get('type') in ('unfinished', 'vanished', 'obsolete'):
                continue
            # The whole source: a control character is a <byte> element, where findtext stops.
            source = m.find('source')
            whole = (source.text or '') + ''.join('<%s>%s' % (c.get('value'), c.tail or '') for c in source)
            key = (name, whole)
            text = ''.join(t.itertext())
            if key in seen and seen[key][1] != text:
                print('  "%s" (%s): "%s" in %s, "%s" in %s' % (whole, name, seen[key][1], seen[key][0], text, f), file=sys.stderr)
                bad += 1
            seen.setdefault(key, (f, text))
sys.exit(1 if bad else 0)
PY
    then
      echo "texts translated differently in two groups (above): make them agree" >&2
      missing=1
    fi
    # A tr() lupdate cannot place is a text the module never gets.
    if grep -q "cannot be called without context" "$lupdate_log"; then
      echo "texts through a tr() without context: use TUiText::tr (platform/ui_text.h)" >&2
      missing=1
    fi
    rm -f "$lupdate_log"
    [ "$missing" = 0 ] && echo "every text has an English translation"
    exit "$missing"
    ;;
  *) echo "usage: $0 update|check" >&2; exit 2 ;;
esac
