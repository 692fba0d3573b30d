/*
 * Checks the two tables behind charset handling, the code-page list with its converters and the
 * list of charset names, and the lookups that run over them. A name goes through
 * CharSetNameToCodePage or the stricter CharSetLabelToCodePage to a code page, whose index in the
 * code-page list then leads to its converter. The tests first pin the shape of both lists, then
 * follow names to code pages, and for the labels browsers know they also decode sample bytes
 * through TBuffer::Convert. The last test covers the separate step from a code page to a font
 * charset number.
 */
#include "html/foundation/charset_names.h"

#include "html/foundation/input_buffer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>

// Pins sizes and order of both lists and the link between them. The counts are exact, so adding or
// removing an entry means changing the numbers here too.
TEST(CharsetNames, ListsHaveTheirEntries)
{
    TBuffConvInfoList* list = ConvInfoList();
    // An ASSERT rather than an EXPECT, because the lines below go through this pointer and a null
    // must end the test first.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 163);
    EXPECT_EQ(CodePageNameList()->Count(), 456);
    // Find answers with an index, not a code page. Code page -1 is a real entry and sits at index
    // 0, while a result of -1 means there is no such entry, so callers have to test the index and
    // not the code page they asked for.
    EXPECT_EQ(list->Find(-1), 0);
    EXPECT_EQ(list->Find(65001), list->Count() - 2);
    EXPECT_EQ(list->Find(cReplacementCodePage), list->Count() - 1);
    // Three kinds of miss: a number past the last entry, one below the first (-1), and one in a
    // gap between entries.
    EXPECT_EQ(list->Find(70000), -1);
    EXPECT_EQ(list->Find(-5), -1);
    EXPECT_EQ(list->Find(4711), -1);
    // Strictly less, so this rules out a code page listed twice as well as a wrong order. It
    // starts at 1 because each entry is compared with the one before it.
    for (int i = 1; i < list->Count(); ++i)
        EXPECT_LT(list->GetItem(i - 1)->CodePage(), list->GetItem(i)->CodePage());
    // With -1 at index 0 and the code pages strictly rising, code page 0 can only be at index 1.
    EXPECT_EQ(list->GetItem(list->Find(0))->Name(), QStringLiteral("Default ANSI CP"));

    // Every code page a name leads to is in the code-page list.
    TBuffCodePageNameList* names = CodePageNameList();
    // Collects the names to prove them distinct: the set drops repeats, so its size matches the
    // 456 entries only if no name occurs twice.
    std::set<QString> seen;
    for (int i = 0; i < names->Count(); ++i) {
        EXPECT_GE(list->Find(names->GetItem(i)->CodePage()), 0) << names->GetItem(i)->Name().toStdString();
        // Names are stored in lower case. Together with the set this also rules out two entries
        // that differ only in case, which a lookup that ignores case could not tell apart.
        EXPECT_EQ(names->GetItem(i)->Name(), names->GetItem(i)->Name().toLower());
        seen.insert(names->GetItem(i)->Name());
    }
    EXPECT_EQ(seen.size(), 456u);
}

// Pins which converter class serves a code page. Several code pages may share a class, as 1200 and
// 28591 do, so the class alone does not identify the code page.
TEST(CharsetNames, ConverterClassesByCodePage)
{
    struct Case
    {
        int codePage;
        const char* cls;
    };
    const Case cases[] = {
        {-1, "TBuffConvSingleByte"}, {0, "TBuffConvSingleByte"}, {1200, "TBuffConverter"},
        {28591, "TBuffConverter"}, {1252, "TBuffConvHighMap"}, {28592, "TBuffConvIsoMap"},
        {29001, "TBuffConvSingleByteMap"}, {51936, "TBuffConvDoubleByte"}, {943, "TBuffConvShiftJis932"},
        {936, "TBuffConvIBM936"}, {949, "TBuffConvHangeul949"}, {51950, "TBuffConvBig5CP950"},
        {54936, "TBuffConvGB18030"}, {51932, "TBuffConvEUC_JP"}, {50222, "TBuffConvISO2022JP"},
        {50225, "TBuffConvISO2022KR"}, {50227, "TBuffConvISO2022CN"}, {65000, "TBuffConvUTF7"},
        {65001, "TBuffConvUTF8"}, {cReplacementCodePage, "TBuffConvReplacement"},
    };
    TBuffConvInfoList* list = ConvInfoList();
    for (const Case& c : cases) {
        // Goes from code page to index to entry to converter. For code page -1, Find gives 0, and
        // the entry at index 0 must carry a TBuffConvSingleByte.
        const int idx = list->Find(c.codePage);
        // Stops the whole test on a missing code page, since idx would be -1 and is used as an
        // index on the next line. A wrong class name only fails its own case and the loop goes on.
        ASSERT_GE(idx, 0) << c.codePage;
        // Compares the characters of the two class names; a plain equality check on C strings
        // would compare their addresses.
        EXPECT_STREQ(list->GetItem(idx)->Converter()->ClassName, c.cls) << c.codePage;
    }
}

// Pins the lookup that takes any listed name, whether or not a page may declare it. Case is
// ignored and the name has to match whole.
TEST(CharsetNames, LookupByName)
{
    struct Case
    {
        const char* name;
        int codePage;
    };
    // Small differences in spelling matter: "ISO-8859-1" with a hyphen leads to 1252, while in the
    // tests below "iso 8859-1" with a blank leads to 28591. White space is dropped only at the
    // ends, so the blank inside "iso 8859-15" is part of the name.
    const Case cases[] = {
        {"utf-8", 65001}, {"UTF-8", 65001}, {"Utf-8", 65001}, {"utf8", 65001}, {"cp437", 437},
        {"ibm737", 737}, {"Shift_JIS", 932}, {"windows-1252", 1252},
        {"ks_c_5601-1987", 949}, {"_iso-2022-jp$sio", 50222}, {"iso 8859-15", 28605},
        {"zzz-unknown", -1}, {"", -1}, {"qqq", -1},
        // A name is taken whole: one that holds a known name names nothing.
        {"x-sjis-custom", -1}, {"x-user-defined-koi8-r", -1}, {"x-l1-ish", -1}, {"windows-1251x", -1},
        {"koi8-r;", -1}, {"utf-8 utf-8", -1},
        // ASCII white space around it does not count; other white space does.
        {" utf-8 ", 65001}, {"\t\r\n\fkoi8-r\f", 20866}, {"\vutf-8", -1}, {"utf-8\u00a0", -1}, {" ", -1},
        // Names browsers read otherwise than the code page of the same name:
        // to the code page they decode them as. Names no browser knows keep theirs.
        {"l5", 1254}, {"ISO-8859-1", 1252}, {"gb2312", 936}, {"latin-1", 28591},
        {"iso 8859-9", 28599}, {"euc_kr", 51949}, {"euc-cn", 51936}, {"us", 20127}, {"708", 708},
        {"x-user-defined", 1252}, {"X-User-Defined", 1252}, {"csiso2022cn", 50227},
        // Labels browsers know, to the code page they decode them as.
        {"sjis", 932}, {"Windows-31J", 932}, {"gb_2312", 936}, {"iso88591", 1252}, {"iso-8859-8-i", 38598},
    };
    // Read as UTF-8 because one name ends in a no-break space, which takes two bytes in that
    // encoding; read as Latin-1 it would turn into two characters and test a different name.
    for (const Case& c : cases)
        EXPECT_EQ(CharSetNameToCodePage(QString::fromUtf8(c.name)), c.codePage) << c.name;
    // FindCharSetName gives the entry itself, and null for an unknown name where
    // CharSetNameToCodePage gives -1. The ASSERT guards the dereference below, which shows that
    // the entry keeps its lower-case name whatever case was asked for.
    ASSERT_NE(FindCharSetName(QStringLiteral("KOI8-U")), nullptr);
    EXPECT_EQ(FindCharSetName(QStringLiteral("KOI8-U"))->Name(), QStringLiteral("koi8-u"));
    EXPECT_EQ(FindCharSetName(QStringLiteral("nothing-known")), nullptr);
}

// Every label of the encodings browsers know, to the code page that decodes
// it as they do, with a few bytes of each and the text Chromium shows for
// them on a page so declared. A page of bytes declared UTF-16 is read as
// UTF-8 (see ReferenceCharsets.Utf16DeclaredOnBytesIsUtf8), so those labels
// have no bytes here.
TEST(CharsetNames, EveryBrowserLabelLeadsWhereBrowsersGo)
{
    struct TEncoding
    {
        int32_t CodePage;
        // Labels parted by exactly one space. Where a list runs over several literals, the space
        // at the end of each piece keeps two labels from joining into one; a doubled space would
        // add an empty label that fails the lookup.
        const char* Labels;
        // Null where there is nothing to decode. The length is taken with qstrlen, so a sample
        // cannot contain a zero byte.
        const char* Bytes;
        const char16_t* Text;
    };
    // Samples are picked to show how a charset decodes. In the 51932 row, A4 A2 gives U+3042, 8E
    // B1 gives U+FF71 and the three bytes 8F B0 A1 give U+4E02. In the 50220 row, ESC $ B switches
    // to two-byte characters, 24 22 gives U+3042, and ESC ( B switches back so that z reads as
    // itself. U+FFFD marks a byte without a character, as A5 in 28593. Rows 28598 and 38598 share
    // bytes and text, so only the code-page check tells them apart.
    const TEncoding Encodings[] = {
        {65001, "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8",
         "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", u"\u00E9\u3042\U0001F600"},
        {866, "866 cp866 csibm866 ibm866",
         "\x80\x8D\x9A\xA7", u"\u0410\u041D\u042A\u0437"},
        {28592, "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2",
         "\x80\x8E\x9B\xA9", u"\u0080\u008E\u009B\u0160"},
        {28593, "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3",
         "\x80\x8E\xA1\xA5", u"\u0080\u008E\u0126\uFFFD"},
        {28594, "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4",
         "\x80\x8E\x9B\xA9", u"\u0080\u008E\u009B\u0160"},
        {28595, "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988",
         "\x80\x8E\x9B\xA8", u"\u0080\u008E\u009B\u0408"},
        {28596, "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
                "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987",
         "\x80\x8E\x9B\xC7", u"\u0080\u008E\u009B\u0627"},
        {28597, "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
                "iso_8859-7 iso_8859-7:1987 sun_eu_greek",
         "\x80\x8E\xAE\xC1", u"\u0080\u008E\uFFFD\u0391"},
        {28598, "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
                "iso_8859-8 iso_8859-8:1988 visual",
         "\x80\x8E\x9B\xAA", u"\u0080\u008E\u009B\u00D7"},
        {38598, "csiso88598i iso-8859-8-i logical",
         "\x80\x8E\x9B\xAA", u"\u0080\u008E\u009B\u00D7"},
        {28600, "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6",
         "\x80\x8E\x9B\xA8", u"\u0080\u008E\u009B\u013B"},
        {28603, "iso-8859-13 iso8859-13 iso885913",
         "\x80\x8E\x9B\xA8", u"\u0080\u008E\u009B\u00D8"},
        {28604, "iso-8859-14 iso8859-14 iso885914",
         "\x80\x8E\x9B\xA8", u"\u0080\u008E\u009B\u1E80"},
        {28605, "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9",
         "\x80\x8E\x9B\xA8", u"\u0080\u008E\u009B\u0161"},
        {28606, "iso-8859-16",
         "\x80\x8E\x9B\xA8", u"\u0080\u008E\u009B\u0161"},
        {20866, "cskoi8r koi koi8 koi8-r koi8_r",
         "\x80\x8D\x9A\xA7", u"\u2500\u2588\u00A0\u2556"},
        {21866, "koi8-ru koi8-u",
         "\x80\x8D\xA4\xB1", u"\u2500\u2588\u0454\u2560"},
        {10000, "csmacintosh mac macintosh x-mac-roman",
         "\x80\x8D\x9A\xA7", u"\u00C4\u00E7\u00F6\u00DF"},
        {874, "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874",
         "\x85\xA1\xAE\xBB", u"\u2026\u0E01\u0E0E\u0E1B"},
        {1250, "cp1250 windows-1250 x-cp1250",
         "\x8C\x9C\xAA\xB9", u"\u015A\u015B\u015E\u0105"},
        {1251, "cp1251 windows-1251 x-cp1251",
         "\x80\x8D\x9A\xA8", u"\u0402\u040C\u0459\u0401"},
        {1252, "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
               "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252",
         "\x80\x93\xE9", u"\u20AC\u201C\u00E9"},
        {1253, "cp1253 windows-1253 x-cp1253",
         "\xA1\xAF\xBC\xC9", u"\u0385\u2015\u038C\u0399"},
        {1254, "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
               "latin5 windows-1254 x-cp1254",
         "\xD0\xDD\xF0\xFD", u"\u011E\u0130\u011F\u0131"},
        {1255, "cp1255 windows-1255 x-cp1255",
         "\xA4\xBA\xC7\xD4", u"\u20AA\u00F7\u05B7\u05F0"},
        {1256, "cp1256 windows-1256 x-cp1256",
         "\x81\x8E\x9D\xAA", u"\u067E\u0698\u200C\u06BE"},
        {1257, "cp1257 windows-1257 x-cp1257",
         "\x8D\x9D\xAA\xB8", u"\u00A8\u00AF\u0156\u00F8"},
        {1258, "cp1258 windows-1258 x-cp1258",
         "\xC3\xD0\xDD\xEC", u"\u0102\u0110\u01AF\u0301"},
        {10017, "x-mac-cyrillic x-mac-ukrainian",
         "\x80\x8D\xA2\xB6", u"\u0410\u041D\u0490\u0491"},
        {936, "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk",
         "\xB0\xA1\x81\x40", u"\u554A\u4E02"},
        {54936, "gb18030",
         "\xB0\xA1\x81\x30\x81\x30", u"\u554A\u0080"},
        {950, "big5 big5-hkscs cn-big5 csbig5 x-x-big5",
         "\xA4\xA4\xA4\x40", u"\u4E2D\u4E00"},
        {51932, "cseucpkdfmtjapanese euc-jp x-euc-jp",
         "\xA4\xA2\x8E\xB1\x8F\xB0\xA1", u"\u3042\uFF71\u4E02"},
        {50220, "csiso2022jp iso-2022-jp",
         "\x1B$B$\"\x1B(Bz", u"\u3042z"},
        {932, "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis",
         "\x82\xA0\x88\x9F\xB1", u"\u3042\u4E9C\uFF71"},
        {949, "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
              "windows-949",
         "\x81\x41\xB0\xA1", u"\uAC02\uAC00"},
        {cReplacementCodePage, "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement",
         "<p>a", u"\uFFFD"},
        {1201, "unicodefffe utf-16be",
         nullptr, nullptr},
        {1200, "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le",
         nullptr, nullptr},
        {1252, "x-user-defined",
         "\x80\xE9", u"\u20AC\u00E9"},
    };
    int Labels = 0;
    for (const TEncoding& E : Encodings) {
        // The list made by split lives until the loop ends and its strings are its own, so the
        // temporary string it was split from may go away before the first pass.
        for (const QString& Label : QString::fromLatin1(E.Labels).split(u' ')) {
            // Counted outside the loop over spellings, so a label adds one although it is checked
            // twice, as written and in upper case.
            ++Labels;
            for (const QString& Name : {Label, Label.toUpper()}) {
                const int32_t CodePage = CharSetNameToCodePage(Name);
                EXPECT_EQ(CodePage, E.CodePage) << Name.toStdString();
                // For a label both lookups have to agree; they part only for names that are not
                // labels, which PagesDeclareOnlyLabels covers.
                EXPECT_EQ(CharSetLabelToCodePage(Name), E.CodePage) << Name.toStdString();
                // Skips the UTF-16 rows, which have no sample, and a name whose lookup failed:
                // that failure is already reported above, and decoding with -1 would only add a
                // misleading second one.
                if (!E.Bytes || CodePage == -1)
                    continue;
                // Read as a page of bytes is, from its declaration on.
                const QString Text = TBuffer::Convert(E.Bytes, int(qstrlen(E.Bytes)), CodePage, 0);
                // Compares UTF-16 code units, length included. U+1F600 in the UTF-8 row is
                // therefore two units, a surrogate pair, on both sides.
                EXPECT_EQ(Text.toStdU16String(), std::u16string(E.Text)) << Name.toStdString();
            }
        }
    }
    // Guards the table itself, so a label lost from a row is noticed. It is the 227 labels flagged
    // in the name list plus "x-user-defined".
    EXPECT_EQ(Labels, 228);
}

// A page declares its charset by the Encoding Standard's labels only (all
// of them are taken above): the other names of the list still reach their
// code pages by name, but a page that gives one declares nothing, as in
// browsers. UTF-7 above all, whose "+ADw-" would be a "<" hidden in text.
TEST(CharsetNames, PagesDeclareOnlyLabels)
{
    struct Case
    {
        const char* name;
        int codePage;  // by name
    };
    const Case cases[] = {
        {"utf-7", 65000}, {"UNICODE-1-1-UTF-7", 65000}, {"csunicode11utf7", 65000}, {"latin-1", 28591},
        {"iso 8859-1", 28591}, {"cp437", 437}, {"ibm850", 850}, {"708", 708}, {"x-mac-hebrew", 10005},
        {"johab", 1361}, {"default", 0}, {"euc_kr", 51949}, {"csiso2022cn", 50227},
    };
    // Each name is asked for both ways: the first lookup proves it is known, so the -1 from the
    // second comes from its not being a label and not from a misspelt case.
    for (const Case& c : cases) {
        EXPECT_EQ(CharSetNameToCodePage(QString::fromLatin1(c.name)), c.codePage) << c.name;
        EXPECT_EQ(CharSetLabelToCodePage(QString::fromLatin1(c.name)), -1) << c.name;
    }
    // Trimming does not turn these into labels: " utf-7 " becomes a known name that is no label,
    // and "\tutf-8\v" loses its tab but keeps the vertical tab, which is not among the white space
    // dropped.
    for (const char* name : {"windows-1251x", "koi8-r;", " utf-7 ", "", "\tutf-8\v"})
        EXPECT_EQ(CharSetLabelToCodePage(QString::fromLatin1(name)), -1) << name;
    EXPECT_EQ(CharSetLabelToCodePage(QStringLiteral("\tUTF-8 ")), 65001);

    // The list's labels are exactly the Encoding Standard's, but for
    // "x-user-defined", which is no entry.
    TBuffCodePageNameList* names = CodePageNameList();
    // Counts flagged entries over the whole list, so a name wrongly marked as a label shows up
    // even when no case above mentions it.
    int labels = 0;
    for (int i = 0; i < names->Count(); ++i)
        labels += names->GetItem(i)->IsLabel() ? 1 : 0;
    EXPECT_EQ(labels, 227);
}

// Pins the font charset number for a code page. 1 is the answer for numbers that have no entry,
// such as 4711, and for -1; 0 is a proper result, given for 1252, so it must not be read as a
// failure.
TEST(CharsetNames, FontCharSetOfCodePage)
{
    EXPECT_EQ(CodePageToCharSet(57003), 1);
    EXPECT_EQ(CodePageToCharSet(1251), 204);
    EXPECT_EQ(CodePageToCharSet(4711), 1);
    EXPECT_EQ(CodePageToCharSet(-1), 1);
    EXPECT_EQ(CodePageToCharSet(1252), 0);
    EXPECT_EQ(CodePageToCharSet(932), 128);
    EXPECT_EQ(CodePageToCharSet(1361), 130);
    // Argument and result are different kinds of number: code page 1 gives 255, and has nothing to
    // do with the result 1 above.
    EXPECT_EQ(CodePageToCharSet(2), 77);
    EXPECT_EQ(CodePageToCharSet(1), 255);
}
