#!/bin/sh
# Regenerates idna_cases.tsv: each domain of idna_domains.txt with the
# ASCII form Debian's idn2 gives it (lower-case, normalised inputs only, so
# the result is the same with and without name preparation).
set -eu
cd "$(dirname "$0")"
: > idna_cases.tsv
while IFS= read -r domain; do
    [ -z "$domain" ] && continue
    ascii=$(LC_ALL=C.UTF-8 idn2 --quiet -- "$domain")
    printf '%s\t%s\n' "$domain" "$ascii" >> idna_cases.tsv
done < idna_domains.txt
