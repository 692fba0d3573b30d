/*
 * Checks how code page numbers turn into charset values and how the table CharsetInfos is laid
 * out. The first tests read the table as they find it and expect system code page 1252. The
 * fixture test rebuilds it for other code pages through InitCharsetInfosFor. The table and the
 * system code page values are shared by the whole process, so whatever the fixture changes has to
 * be undone before another test runs.
 */
#include "net/mime_charset.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Tests that set another system code page put the real one back.
class MimeCharsetSystem : public ::testing::Test
{
protected:
    // Runs even when an ASSERT leaves the test early, so a failed case cannot leave a foreign code
    // page behind.
    void TearDown() override { InitCharsetInfos(); }
};

} // namespace

TEST(MimeCharset, CodePageToMimeCharset)
{
    // Several numbers may share one charset, as 708 and 28596 do. Zero gives CS_DEFAULT rather
    // than the system's own charset, and a number without a charset gives CS_NOTMAPPED.
    const struct { uint32_t codePage; TMimeCharset expected; } cases[] = {
        {1252, WIN_1252}, {708, ISO_8859_6}, {28596, ISO_8859_6}, {0, CS_DEFAULT}, {10001, CS_NOTMAPPED},
        {65001, UTF_8},   {38598, ISO_8859_8_i}, {20261, T_61}, {1149, IBM_01149}, {65536, CS_NOTMAPPED},
        {874, WIN_874},   {51936, EUC_CN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageToMimeCharset(c.codePage), c.expected) << c.codePage;
}

TEST(MimeCharset, TableIsBuiltAtStartAndHasOneRowPerCharset)
{
    EXPECT_EQ(int(CS_LAST_ITEM), 80); // 81 values with CS_LAST_ITEM
    ASSERT_EQ(CharsetInfos.size(), 80u);
    EXPECT_EQ(SystemCodePage, 1252u);
    QSet<QString> seen;
    int friendly = 0;
    for (size_t i = 0; i < CharsetInfos.size(); ++i) {
        const TCharsetInfo& row = CharsetInfos[i];
        // Rows are looked up by charset value, as in CharsetInfos[WIN_1252], so a row out of place
        // would hand out another charset's data.
        EXPECT_EQ(size_t(row.MimeCharset), i);
        if (i >= UTF_8) {
            EXPECT_EQ(CodePageToMimeCharset(row.CodePage), row.MimeCharset) << i;
        }
        if (!row.FriendlyName.isEmpty())
            ++friendly;
        // The default row repeats the name of the system's charset, so its names would count as
        // duplicates.
        if (i == CS_DEFAULT)
            continue;
        // Lower case, single blanks, and no name in two rows.
        EXPECT_EQ(row.MimeName, row.MimeName.toLower()) << i;
        EXPECT_FALSE(row.MimeName.contains(QLatin1String("  "))) << i;
        for (const QString& name : row.MimeName.split(u' ', Qt::SkipEmptyParts)) {
            EXPECT_FALSE(seen.contains(name)) << name.toStdString();
            seen.insert(name);
        }
    }
    EXPECT_EQ(friendly, 32);
    EXPECT_EQ(CharsetInfos[WIN_1252].FriendlyName, "Western European (Windows)");
    EXPECT_EQ(CharsetInfos[ISO_8859_8_i].FriendlyName, "Hebrew (ISO-Logical)");
    EXPECT_EQ(CharsetInfos[WIN_874].FriendlyName, "Thai (Windows)");
    EXPECT_TRUE(CharsetInfos[ISO_8859_3].FriendlyName.isEmpty());
    EXPECT_EQ(CharsetInfos[CS_NOTMAPPED].CodePage, 65536u);
    EXPECT_TRUE(CharsetInfos[CS_NOTMAPPED].MimeName.isEmpty());
    EXPECT_EQ(CharsetInfos[WIN_1250].MimeName, "windows-1250");
    EXPECT_EQ(CharsetInfos[KOI8_R].MimeName, "koi8-r cskoi8r");
    EXPECT_EQ(CharsetInfos[IBM_866].MimeName, "ibm866 cp866 866 csibm866");
    EXPECT_TRUE(CharsetInfos[ISO_8859_2].MimeName.startsWith("iso-8859-2 "));
    EXPECT_TRUE(CharsetInfos[IBM_850].MimeName.startsWith("ibm850 "));
}

TEST_F(MimeCharsetSystem, SystemCodePageDecidesTheDefaultRow)
{
    // Size and single-byte flag are separate facts: 1146 has one byte per character and still
    // reports false.
    const struct {
        uint32_t codePage;
        int maxCharSize;
        bool singleByte;
        QString name;
    } cases[] = {
        {1252, 1, true, "windows-1252"},
        {932, 2, false, "shift_jis ms_kanji csshiftjis"},
        {1146, 1, false, "ibm01146 ccsid01146 cp01146 ebcdic-gb-285+euro"},
        {866, 1, true, "ibm866 cp866 866 csibm866"},
        {12345, 1, false, ""}, // a code page without a row: the empty name of CS_NOTMAPPED
    };
    for (const auto& c : cases) {
        InitCharsetInfosFor(c.codePage);
        EXPECT_EQ(SystemCodePage, c.codePage);
        EXPECT_EQ(SystemMaxCharSize, c.maxCharSize) << c.codePage;
        EXPECT_EQ(SystemIsSingleByte, c.singleByte) << c.codePage;
        ASSERT_EQ(CharsetInfos.size(), 80u);
        // The default row keeps the number it was given even when no charset matches it, as with
        // 12345.
        EXPECT_EQ(CharsetInfos[CS_DEFAULT].CodePage, c.codePage);
        EXPECT_EQ(CharsetInfos[CS_DEFAULT].MimeName, c.name) << c.codePage;
    }
    // The row that lent its name to the default row is still intact after two further rebuilds.
    EXPECT_EQ(CharsetInfos[IBM_01146].MimeName, "ibm01146 ccsid01146 cp01146 ebcdic-gb-285+euro");
}
