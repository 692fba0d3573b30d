#!/usr/bin/env python3
"""Generates the rows of the networking layer's MIME character-set table.

Most rows keep the names the program has always written (FIXED below). The
other rows take the registered MIME name of their character set and its
registered aliases from ICU's IANA alias table: a small C helper is built
against ICU (Debian package libicu-dev, needed only to run this script) and
asked for them. The output is checked in, so the build needs neither:

  src/generated/mime_charset_table.inc

Run from the repository root: python3 scripts/gen_mime_charsets.py
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "generated", "mime_charset_table.inc")

# (key, code page, name ICU looks up, friendly name); code page 0 for the
# default row stands for the system code page, filled in at start-up.
ROWS = [
    ("CS_DEFAULT", 0, None, ""),
    ("CS_NOTMAPPED", 65536, None, ""),
    ("UTF_8", 65001, None, "Unicode (UTF-8)"),
    ("WIN_1250", 1250, None, "Central European (Windows)"),
    ("WIN_1251", 1251, None, "Cyrillic (Windows)"),
    ("WIN_1252", 1252, None, "Western European (Windows)"),
    ("WIN_1253", 1253, None, "Greek (Windows)"),
    ("WIN_1254", 1254, None, "Turkish (Windows)"),
    ("WIN_1255", 1255, None, "Hebrew (Windows)"),
    ("WIN_1256", 1256, None, "Arabic (Windows)"),
    ("WIN_1257", 1257, None, "Baltic (Windows)"),
    ("WIN_1258", 1258, None, "Vietnamese (Windows)"),
    ("ISO_8859_1", 28591, None, "Western European (ISO)"),
    ("ISO_8859_2", 28592, "iso-8859-2", "Central European (ISO)"),
    ("ISO_8859_3", 28593, "iso-8859-3", ""),
    ("ISO_8859_4", 28594, "iso-8859-4", "Baltic (ISO)"),
    ("ISO_8859_5", 28595, "iso-8859-5", "Cyrillic (ISO)"),
    ("ISO_8859_6", 28596, None, "Arabic (ISO)"),
    ("ISO_8859_7", 28597, "iso-8859-7", "Greek (ISO)"),
    ("ISO_8859_8", 28598, "iso-8859-8", "Hebrew (ISO-Visual)"),
    ("ISO_8859_8_i", 38598, None, "Hebrew (ISO-Logical)"),
    ("ISO_8859_9", 28599, "iso-8859-9", "Turkish (ISO)"),
    ("ISO_8859_13", 28603, "iso-8859-13", "Estonian (ISO)"),
    ("ISO_8859_15", 28605, None, "Latin 9 (ISO)"),
    ("ISO_2022_JP", 50220, None, ""),
    ("ISO_2022_JP_1", 50221, None, ""),
    ("ISO_2022_JP_2", 50222, None, ""),
    ("ISO_2022_KR", 50225, "iso-2022-kr", ""),
    ("ISO_2022_CN", 50229, None, ""),
    ("X_CP50227", 50227, None, ""),
    ("EUC_JP", 51932, None, ""),
    ("GB_2312_80", 20936, None, ""),
    ("GB_2312", 936, None, "Chinese Simplified (GB2312)"),
    ("HZ_GB_2312", 52936, None, "Chinese Simplified (HZ)"),
    ("GB_18030", 54936, "gb18030", "Chinese Simplified (GB18030)"),
    ("EUC_CN", 51936, "euc-cn", ""),
    ("KOI8_R", 20866, None, "Cyrillic (KOI8-R)"),
    ("KOI8_U", 21866, "koi8-u", "Cyrillic (KOI8-U)"),
    ("UTF_16LE", 1200, None, ""),
    ("UTF_16BE", 1201, None, ""),
    ("UTF_7", 65000, None, "Unicode (UTF-7)"),
    ("SHIFT_JIS", 932, None, "Japanese (JIS)"),
    ("BIG_5", 950, None, "Chinese Traditional (Big5)"),
    ("KOREAN_HANGUL", 949, None, "Korean"),
    ("EUC_KR", 51949, "euc-kr", "Korean (EUC)"),
    ("WIN_874", 874, None, "Thai (Windows)"),
    ("IBM_037", 37, "ibm037", ""),
    ("IBM_437", 437, None, ""),
    ("IBM_500", 500, "ibm500", ""),
    ("IBM_850", 850, "ibm850", ""),
    ("IBM_852", 852, "ibm852", ""),
    ("IBM_855", 855, "ibm855", ""),
    ("IBM_857", 857, "ibm857", ""),
    ("IBM_00858", 858, None, ""),
    ("IBM_860", 860, "ibm860", ""),
    ("IBM_861", 861, "ibm861", ""),
    ("IBM_862", 862, "ibm862", ""),
    ("IBM_863", 863, "ibm863", ""),
    ("IBM_864", 864, "ibm864", ""),
    ("IBM_865", 865, "ibm865", ""),
    ("IBM_866", 866, None, ""),
    ("IBM_869", 869, "ibm869", ""),
    ("IBM_870", 870, "ibm870", ""),
    ("IBM_1026", 1026, "ibm1026", ""),
    ("IBM_01047", 1047, "ibm1047", ""),
    ("IBM_01140", 1140, "ibm01140", ""),
    ("IBM_01141", 1141, "ibm01141", ""),
    ("IBM_01142", 1142, None, ""),
    ("IBM_01143", 1143, "ibm01143", ""),
    ("IBM_01144", 1144, "ibm01144", ""),
    ("IBM_01145", 1145, "ibm01145", ""),
    ("IBM_01146", 1146, "ibm01146", ""),
    ("IBM_01147", 1147, "ibm01147", ""),
    ("IBM_01148", 1148, None, ""),
    ("IBM_01149", 1149, "ibm01149", ""),
    ("MACINTOSH", 10000, None, ""),
    ("UTF_32LE", 12000, None, ""),
    ("UTF_32BE", 12001, "utf-32be", ""),
    ("US_ASCII", 20127, None, ""),
    ("T_61", 20261, None, ""),
]

FIXED = {
    "CS_DEFAULT": "dummy",
    "CS_NOTMAPPED": "",
    "UTF_8": "utf-8",
    "ISO_8859_1": "iso-8859-1 iso_8859-1:1987 iso-ir-100 iso_8859-1 latin1 l1 ibm819 cp819 csisolatin1",
    "ISO_8859_6": "iso-8859-6 iso_8859-6:1987 iso-ir-127 iso_8859-6 ecma-114 asmo-708 arabic csisolatinarabic",
    "ISO_8859_8_i": "iso-8859-8-i csiso88598i",
    "ISO_8859_15": "iso-8859-15 iso_8859-15 latin-9",
    "ISO_2022_JP": "iso-2022-jp",
    "ISO_2022_JP_1": "csiso2022jp",
    "ISO_2022_JP_2": "iso-2022-jp-2 csiso2022jp2",
    "ISO_2022_CN": "iso-2022-cn",
    "X_CP50227": "x-cp50227",
    "EUC_JP": "euc-jp cseucpkdfmtjapanese extended_unix_code_packed_format_for_japanese",
    "GB_2312_80": "gb_2312-80 iso-ir-58 chinese csiso58gb231280",
    "GB_2312": "gb2312 csgb2312 gbk cp936 ms936 windows-936",
    "HZ_GB_2312": "hz-gb-2312",
    "KOI8_R": "koi8-r cskoi8r",
    "UTF_16LE": "utf-16 utf-16le",
    "UTF_16BE": "utf-16be unicodefffe",
    "UTF_7": "utf-7 unicode-1-1-utf-7 csunicode11utf7",
    "SHIFT_JIS": "shift_jis ms_kanji csshiftjis",
    "BIG_5": "big5 csbig5 big-5 cp950",
    "KOREAN_HANGUL": "ks_c_5601-1987 iso-ir-149 ks_c_5601-1989 ksc_5601 korean csksc56011987",
    "IBM_437": "ibm437 cp437 437 cspc8codepage437",
    "IBM_00858": "ibm00858 ccsid00858 cp00858 pc-multilingual-850+euro",
    "IBM_866": "ibm866 cp866 866 csibm866",
    "IBM_01142": "ibm01142 ccsid01142 cp01142 ebcdic-dk-277+euro ebcdic-no-277+euro",
    "IBM_01148": "ibm01148 ccsid01148 cp01148 ebcdic-international-500+euro",
    "MACINTOSH": "macintosh mac csmacintosh",
    "UTF_32LE": "utf-32 utf-32le",
    "US_ASCII": "us-ascii ascii us ansi_x3.4-1968 iso-ir-6 ansi_x3.4-1986 iso_646.irv:1991 iso646-us ibm367 cp367 csascii",
    "T_61": "t.61-8bit t.61-7bit iso-ir-103 iso-ir-102 csiso103t618bit csiso102t617bit",
}
for key, cp, _, _ in ROWS:
    if key.startswith("WIN_"):
        FIXED[key] = "windows-%d" % cp

# ICU files these under the converter of a neighbouring row; each is a
# character set of its own.
NOT_ALIASES = {"iso-8859-8-i", "iso-8859-8-e", "iso-8859-6-i", "iso-8859-6-e"}

HELPER = r"""
#include <unicode/ucnv.h>
#include <stdio.h>
/* One line per argument: the MIME name (or "-"), then the IANA aliases. */
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    UErrorCode e = U_ZERO_ERROR;
    const char* mime = ucnv_getStandardName(argv[i], "MIME", &e);
    printf("%s", U_SUCCESS(e) && mime ? mime : "-");
    e = U_ZERO_ERROR;
    UEnumeration* en = ucnv_openStandardNames(argv[i], "IANA", &e);
    if (U_SUCCESS(e)) {
      const char* s; int32_t len;
      while ((s = uenum_next(en, &len, &e)) != NULL) printf(" %s", s);
      uenum_close(en);
    }
    printf("\n");
  }
  return 0;
}
"""


def icu_names(lookups):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "icu_names.c")
        exe = os.path.join(tmp, "icu_names")
        with open(src, "w") as f:
            f.write(HELPER)
        flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "icu-uc"], text=True).split()
        subprocess.check_call(["cc", src, "-o", exe] + flags)
        out = subprocess.check_output([exe] + lookups, text=True).splitlines()
    return dict(zip(lookups, out))


def names_from_icu(line):
    """Preferred MIME name first (else the first IANA alias), lower case, no repeats."""
    parts = line.split()
    mime, aliases = parts[0], parts[1:]
    names = ([] if mime == "-" else [mime]) + aliases
    result = []
    for n in (n.lower() for n in names):
        if n not in result and n not in NOT_ALIASES:
            result.append(n)
    return result


def main():
    lookups = [r[2] for r in ROWS if r[2]]
    found = icu_names(lookups + ["koi8-r", "ibm866"])
    # The helper must give the fixed names where the two overlap.
    for key, name in (("KOI8_R", "koi8-r"), ("IBM_866", "ibm866")):
        got = " ".join(names_from_icu(found[name]))
        if got != FIXED[key]:
            sys.exit("ICU gives %r for %s, expected %r" % (got, key, FIXED[key]))
    taken = set()
    for key, _, lookup, _ in ROWS:
        if not lookup:
            taken.update(FIXED[key].split())
    lines = ["// Generated by scripts/gen_mime_charsets.py; do not edit.",
             "// Rows of the MIME character-set table: key, code page, MIME names, friendly name."]
    for key, cp, lookup, friendly in ROWS:
        if lookup:
            names = [n for n in names_from_icu(found[lookup]) if n not in taken]
            if not names:
                names = [lookup]  # every alias belongs to another row
            taken.update(names)
            mime = " ".join(names)
        else:
            mime = FIXED[key]
        lines.append('{%s, %d, "%s", "%s"},' % (key, cp, mime, friendly))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.relpath(OUT, ROOT), len(ROWS), "rows")


if __name__ == "__main__":
    main()
