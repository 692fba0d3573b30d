#include "html/foundation/charset_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

TEST(CharsetNames, ListsHaveTheirEntries)
{
    TBuffConvInfoList* list = ConvInfoList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 162);
    EXPECT_EQ(CodePageNameList()->Count(), 449);
    EXPECT_EQ(list->Find(-1), 0);
    EXPECT_EQ(list->Find(65001), list->Count() - 1);
    EXPECT_EQ(list->Find(70000), -1);
    EXPECT_EQ(list->Find(-5), -1);
    EXPECT_EQ(list->Find(4711), -1);
    for (int i = 1; i < list->Count(); ++i)
        EXPECT_LT(list->GetItem(i - 1)->CodePage(), list->GetItem(i)->CodePage());
    EXPECT_EQ(list->GetItem(list->Find(0))->Name(), QStringLiteral("Default ANSI CP"));

    // Every code page a name leads to is in the code-page list.
    TBuffCodePageNameList* names = CodePageNameList();
    std::set<QString> seen;
    for (int i = 0; i < names->Count(); ++i) {
        EXPECT_GE(list->Find(names->GetItem(i)->CodePage()), 0) << names->GetItem(i)->Name().toStdString();
        EXPECT_EQ(names->GetItem(i)->Name(), names->GetItem(i)->Name().toLower());
        seen.insert(names->GetItem(i)->Name());
    }
    EXPECT_EQ(seen.size(), 449u);
}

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
        {65001, "TBuffConvUTF8"},
    };
    TBuffConvInfoList* list = ConvInfoList();
    for (const Case& c : cases) {
        const int idx = list->Find(c.codePage);
        ASSERT_GE(idx, 0) << c.codePage;
        EXPECT_STREQ(list->GetItem(idx)->Converter()->ClassName, c.cls) << c.codePage;
    }
}

TEST(CharsetNames, LookupByName)
{
    struct Case
    {
        const char* name;
        int codePage;
    };
    const Case cases[] = {
        {"utf-8", 65001}, {"UTF-8", 65001}, {"Utf-8", 65001}, {"utf8", 65001}, {"cp437", 437},
        {"l5", 28599}, {"ibm737", 737}, {"Shift_JIS", 932}, {"ISO-8859-1", 28591}, {"windows-1252", 1252},
        {"x-sjis-custom", 932}, {"x-user-defined-koi8-r", 20866}, {"ks_c_5601-1987", 949},
        {"_iso-2022-jp$sio", 50222}, {"iso 8859-15", 28605}, {"gb2312", 51936},
        {"x-l1-ish", 28591}, {"zzz-unknown", -1}, {"", -1}, {"qqq", -1},
        // Labels browsers know, to the code page they decode them as.
        {"sjis", 932}, {"Windows-31J", 932}, {"gb_2312", 936}, {"iso88591", 1252}, {"iso-8859-8-i", 38598},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharSetNameToCodePage(QString::fromLatin1(c.name)), c.codePage) << c.name;
    ASSERT_NE(FindCharSetName(QStringLiteral("KOI8-U")), nullptr);
    EXPECT_EQ(FindCharSetName(QStringLiteral("KOI8-U"))->Name(), QStringLiteral("koi8-u"));
    EXPECT_EQ(FindCharSetName(QStringLiteral("nothing-known")), nullptr);
}

// A charset attribute is as long as a page makes it: the contained-name
// search goes from each place of the name at most as far as the longest
// entry (24 characters), instead of comparing every entry at every place
// (449 per character), and finds what that full search finds.
TEST(CharsetNames, ContainedNameSearchGrowsWithTheNameOnly)
{
    TBuffCodePageNameList* names = CodePageNameList();
    auto everyEntry = [&](const QString& name) {
        const QString lower = name.toLower();
        int best = -1;
        for (int i = names->Count() - 1; i >= 0; --i) {
            const QString& n = names->GetItem(i)->Name();
            if ((best < 0 || n.size() > names->GetItem(best)->Name().size()) && lower.contains(n))
                best = i;
        }
        return best;
    };
    QString filler;
    const QString cycle = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-_ ");
    while (filler.size() < 16000)
        filler += cycle;
    const QString cases[] = {
        QStringLiteral("x-user-defined-koi8-r"), QStringLiteral("zzz-unknown"), QString(),
        QStringLiteral("US-ASCII-ish"), QStringLiteral("my-UTF-8-and-iso-8859-15"),
        filler + QStringLiteral("koi8-u"), QStringLiteral("windows-1252") + filler,
        QStringLiteral("\u00e9l-EUC-JP\u00e9"), filler,
    };
    for (const QString& name : cases) {
        int tried = 0;
        EXPECT_EQ(names->IndexContaining(name, &tried), everyEntry(name)) << name.left(40).toStdString();
        EXPECT_LE(tried, 32 * std::max<qsizetype>(name.size(), 1)) << name.left(40).toStdString();
    }
    EXPECT_EQ(CharSetNameToCodePage(filler + QStringLiteral("koi8-u")), 21866);
    // Every entry inside others, in either case: overlapping, nested and equally long names.
    for (int i = 0; i < names->Count(); ++i) {
        const QString& a = names->GetItem(i)->Name();
        const QString& b = names->GetItem((i * 7 + 3) % names->Count())->Name();
        for (const QString& name : {QStringLiteral("x") + a.toUpper() + b, b.left(3) + a + QStringLiteral("$") + b.mid(2)})
            EXPECT_EQ(names->IndexContaining(name), everyEntry(name)) << name.toStdString();
    }
}

TEST(CharsetNames, FontCharSetOfCodePage)
{
    EXPECT_EQ(CodePageToCharSet(57003), 1);
    EXPECT_EQ(CodePageToCharSet(1251), 204);
    EXPECT_EQ(CodePageToCharSet(4711), 1);
    EXPECT_EQ(CodePageToCharSet(-1), 1);
    EXPECT_EQ(CodePageToCharSet(1252), 0);
    EXPECT_EQ(CodePageToCharSet(932), 128);
    EXPECT_EQ(CodePageToCharSet(1361), 130);
    EXPECT_EQ(CodePageToCharSet(2), 77);
    EXPECT_EQ(CodePageToCharSet(1), 255);
}
