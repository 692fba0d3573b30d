#include "html/foundation/char_converters_eastasian.h"
#include "html/foundation/charset_names.h"
#include "html/foundation/input_buffer.h"

#include <QBuffer>
#include <QFile>


#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Decode(int aCodePage, const std::string& aBytes, int aLimit = 64)
{
    TBuffer b(aBytes.data(), int(aBytes.size()), aCodePage, QString());
    std::u16string s;
    for (int i = 0; i < aLimit; ++i) {
        const char16_t ch = b.NextChar();
        if (ch == 0)
            break;
        s.push_back(ch);
    }
    return s;
}

std::vector<uint16_t> Fixture(const QString& aName)
{
    QFile f(QStringLiteral(VESK_TEST_DATA_DIR "/charset/") + aName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    std::vector<uint16_t> v(size_t(data.size() / 2));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint16_t(uint8_t(data[int(i * 2)]) | (uint8_t(data[int(i * 2 + 1)]) << 8));
    return v;
}

struct Case
{
    int codePage;
    std::string bytes;
    std::u16string expected;
};

void RunCases(const std::vector<Case>& aCases)
{
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " bytes "
                                        << QByteArray::fromStdString(c.bytes).toHex(' ').toStdString());
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.expected);
    }
}

} // namespace

TEST(CharsetUtf8, EdgeCases)
{
    // Each maximal part of a broken sequence is one U+FFFD (what browsers
    // and Python's "replace" show); the unit that broke it starts the next.
    RunCases({
        {65001, "A\xC3\xA9" "B", u"A\u00E9B"},
        {65001, "\xE3\x81" "AZ", u"\uFFFDAZ"},
        {65001, "\x80" "A", u"\uFFFDA"},
        {65001, "caf\xE9 na\xEFve", u"caf\uFFFD na\uFFFDve"},
        // An encoded surrogate is no sequence: each of its bytes is replaced.
        {65001, "\xED\xA0\x80" "a", u"\uFFFD\uFFFD\uFFFDa"},
        {65001, "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        // Cut off by the end of the text: one replacement.
        {65001, "x\xC3", u"x\uFFFD"},
        {65001, "x\xE3\x81", u"x\uFFFD"},
        {65001, "x\xF0\x9F\x98", u"x\uFFFD"},
        {65001, "\xED\x9F\xBF", u"\uD7FF"},
        {65001, "\xEE\x80\x80", u"\uE000"},
        {65001, "\xFE\xFF" "a", u"\uFFFD\uFFFDa"},
        // A 4-byte sequence becomes its surrogate pair.
        {65001, "\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {65001, "\xF0\xA0\x80\x80", u"\U00020000"},
        {65001, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // Overlong forms and values beyond U+10FFFF are invalid input, never
        // a hidden zero or ASCII.
        {65001, "\xC0\x80" "a", u"\uFFFD\uFFFDa"},
        {65001, "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {65001, "\xE0\x80\xAF" "b", u"\uFFFD\uFFFD\uFFFDb"},
        {65001, "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {65001, "\xF4\x90\x80\x80" "c", u"\uFFFD\uFFFD\uFFFD\uFFFDc"},
        {65001, "\xF8\x88\x80\x80\x80" "d", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDd"},
        // A zero after a lead is text, not the end: the lead is replaced, so
        // is the zero.
        {65001, std::string("\xE3\x00z", 3), u"\uFFFD\uFFFDz"},
    });
}

TEST(CharsetUtf8, SurrogatePairSurvivesPeekAndPositions)
{
    const std::string bytes = "\xF0\x9F\x98\x80z";
    TBuffer b(bytes.data(), int(bytes.size()), 65001, QString());
    EXPECT_EQ(b.PeekChar(), 0xD83D);
    EXPECT_EQ(b.NextChar(), 0xD83D);
    EXPECT_EQ(b.PeekChar(), 0xDE00);
    EXPECT_EQ(b.NextChar(), 0xDE00);
    EXPECT_EQ(b.Position(), 4);
    EXPECT_EQ(b.GetString(0, 5).toStdU16String(), u"\U0001F600z");
    EXPECT_EQ(b.AsString().toStdU16String(), u"z");

    // Between the halves: GetString keeps the low half waiting, a new
    // position drops it.
    TBuffer c(bytes.data(), int(bytes.size()), 65001, QString());
    EXPECT_EQ(c.NextChar(), 0xD83D);
    EXPECT_EQ(c.GetString(0, 5).toStdU16String(), u"\U0001F600z");
    EXPECT_EQ(c.NextChar(), 0xDE00);
    c.SetPosition(0);
    EXPECT_EQ(c.NextChar(), 0xD83D);
    c.SetPosition(0);
    EXPECT_EQ(c.NextChar(), 0xD83D);
    EXPECT_EQ(c.NextChar(), 0xDE00);
    EXPECT_EQ(c.NextChar(), u'z');
    // A lone odd byte read as a 16-bit unit in UTF-8 is a cut-off sequence:
    // replaced, and the end never steps before the text.
    const char odd = char(0xF2);
    TBuffer d(&odd, 1, 65001, 1200, QString());
    EXPECT_EQ(d.NextChar(), 0xFFFD);
    EXPECT_EQ(d.NextChar(), 0);
    EXPECT_EQ(d.Position(), 1);
}

// UTF-16: a surrogate without its other half and an odd last byte are
// U+FFFD, the same whether the text is read unit by unit, in blocks, as a
// whole string or by range; a pair stays a pair.
TEST(CharsetUtf16, BrokenUnitsAreReplacementCharacters)
{
    struct TCase
    {
        int codePage;
        std::string bytes;
        std::u16string expected;
    };
    const TCase cases[] = {
        {1200, std::string("A\0\x00\xD8" "B\0", 6), u"A\uFFFDB"},
        {1200, std::string("A\0\x00\xDC" "B\0", 6), u"A\uFFFDB"},
        {1200, std::string("\x00\xDC\x00\xD8", 4), u"\uFFFD\uFFFD"},
        {1200, std::string("\x3D\xD8\x00\xDE" "!\0", 6), u"\U0001F600!"},
        {1200, std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), u"\uFFFD\U0001F600"},
        {1200, std::string("A\0B", 3), u"A\uFFFD"},
        {1200, std::string("\x3D\xD8Z", 3), u"\uFFFD\uFFFD"},
        {1201, std::string("\0A\0B" "C", 5), u"AB\uFFFD"},
        {1201, std::string("\xD8\x3D\0A", 4), u"\uFFFDA"},
        {1201, std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " bytes "
                                        << QByteArray::fromStdString(c.bytes).toHex(' ').toStdString());
        const int n = int(c.bytes.size());
        TBuffer units(c.bytes.data(), n, c.codePage, QString());
        std::u16string read;
        for (char16_t ch = units.NextChar(); ch != 0; ch = units.NextChar())
            read.push_back(ch);
        EXPECT_EQ(read, c.expected) << "unit by unit";
        TBuffer whole(c.bytes.data(), n, c.codePage, QString());
        EXPECT_EQ(whole.AsString().toStdU16String(), c.expected) << "as a string";
        EXPECT_EQ(TBuffer::Convert(c.bytes.data(), n, c.codePage).toStdU16String(), c.expected) << "converted";
        TBuffer range(c.bytes.data(), n, c.codePage, QString());
        EXPECT_EQ(range.GetString(0, n + 1).toStdU16String(), c.expected) << "by range";
        // With its byte-order mark, found by the detection.
        QByteArray withBom = QByteArray(c.codePage == 1200 ? "\xFF\xFE" : "\xFE\xFF") + QByteArray::fromStdString(c.bytes);
        QBuffer stream(&withBom);
        stream.open(QIODevice::ReadOnly);
        TBuffer detected(stream, QString());
        std::u16string found;
        for (char16_t ch = detected.NextChar(); ch != 0; ch = detected.NextChar())
            found.push_back(ch);
        EXPECT_EQ(found, c.expected) << "detected";
    }
}

TEST(CharsetUtf7, EdgeCases)
{
    RunCases({
        {65000, "+ZeVnLIqe-", u"\u65E5\u672C\u8A9E"},
        {65000, "-+Jjo--!", u"-\u263A-!"},
        {65000, "+-", u"+"},
        {65000, "A+ImIDkQ.", u"A\u2262\u0391."},
        {65000, "+AG-", u"\uFFFD"},
        {65000, "~", u"\uFFFD"},
        {65000, "+2D3cAA-", u"\uFFFD"},
        {65000, "Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!"},
    });
}

TEST(CharsetSingleByte, EdgeCases)
{
    RunCases({
        // Browsers keep the unassigned C1 positions of the Windows pages.
        {1252, "\x80\x81", u"\u20AC\u0081"},
        {28591, "\xE9", u"\u00E9"},
        {28596, "\xC7", u"\u0627"},
        {28597, "\xA3\xC1\xAE", u"\u00A3\u0391\uFFFD"},
        {28598, "\xE0\xAF\xDF\xFD\xFE", u"\u05D0\u00AF\u2017\u200E\u200F"},
        {28605, "\xA6\xA4", u"\u0160\u20AC"},
        {28595, "\xA1\xF0\xFD\xAD", u"\u0401\u2116\u00A7\u00AD"},
        {28601, "\xA1\xDB\xFB", u"\u0E01\uFFFD\u0E5B"},
        {858, "\xD5" "a", u"\u20ACa"},
        {922, "\xAF\xD0\xE9", u"\u203E\u0160\u00E9"},
        {29001, "\x01\x1F" "A\xFF", u"\u0386\u25BCA\uF8FF"},
        {28593, "\xA5\xF0", u"\uFFFD\uFFFD"},
        {874, "\x85\x91\x94\x97\x81", u"\u2026\u2018\u201D\u2014\u0081"},
    });
    // 16-bit units decoded by a single-byte page.
    const char16_t units[] = {0x0080, 0x4E00};
    EXPECT_EQ(TBuffer::Convert(units, 4, 1252, 1200).toStdU16String(), u"\u20AC\u4E00");
}

// A byte a page does not assign is U+FFFD, never the non-character U+FFFF
// (which is drawn as nothing and copied as it is).
TEST(CharsetSingleByte, NoByteGivesTheNonCharacterFFFF)
{
    RunCases({
        {869, "\x80\x87\x93", u"\uFFFD\uFFFD\uFFFD"},
        {10079, "\xF0", u"\uFFFD"},
        {10081, "\xF0\xF5", u"\uFFFD\uFFFD"},
        {10006, "\xFF", u"\uFFFD"},
    });
    TBuffConvInfoList* list = ConvInfoList();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->Count(); ++i) {
        const int cp = list->GetItem(i)->CodePage();
        if (cp < 0 || cp == 1200 || cp == 1201)
            continue;
        for (int b = 1; b < 256; ++b) {
            const char byte = char(b);
            TBuffer buf(&byte, 1, cp, QString());
            EXPECT_NE(int(buf.NextChar()), 0xFFFF) << "code page " << cp << " byte " << std::hex << b;
        }
    }
}

// Every byte of every single-byte page against the generated fixture.
TEST(CharsetSingleByte, EveryPageMatchesFixture)
{
    TBuffConvInfoList* list = ConvInfoList();
    ASSERT_NE(list, nullptr);
    int pages = 0;
    for (int i = 0; i < list->Count(); ++i) {
        const TBuffConvInfo* info = list->GetItem(i);
        const std::string cls = info->Converter()->ClassName;
        if (cls != "TBuffConvHighMap" && cls != "TBuffConvIsoMap" && cls != "TBuffConvSingleByte")
            continue;
        if (info->CodePage() < 0)
            continue;
        const auto fix = Fixture(QStringLiteral("sb_%1.bin").arg(info->CodePage()));
        ASSERT_EQ(fix.size(), 256u) << info->CodePage();
        ++pages;
        for (int b = 1; b < 256; ++b) {
            if (fix[size_t(b)] == 0)
                continue;  // page without a source here: only checked not to crash
            const char byte = char(b);
            TBuffer buf(&byte, 1, info->CodePage(), QString());
            EXPECT_EQ(int(buf.NextChar()), int(fix[size_t(b)]))
                << "code page " << info->CodePage() << " byte " << std::hex << b;
        }
        // All bytes in one text, read in blocks: ASCII and other bytes mixed
        // in every sixteen.
        std::string all;
        for (int b = 1; b < 256; ++b)
            all += char(b * 7 % 255 + 1);
        TBuffer buf(all.data(), int(all.size()), info->CodePage(), QString());
        for (const char byte : all) {
            const char16_t got = buf.NextChar();
            const uint16_t want = fix[size_t(uint8_t(byte))];
            if (want != 0 && got != want) {
                ADD_FAILURE() << "code page " << info->CodePage() << " byte " << std::hex << int(uint8_t(byte))
                              << " in a text: " << int(got) << ", expected " << want;
                break;
            }
        }
    }
    EXPECT_GT(pages, 100);
}

// The 94 x 94 sets against the oracle, except the listed deviations.
TEST(CharsetEastAsian, SetsMatchFixtures)
{
    struct Set
    {
        const char* file;
        char16_t (*decode)(uint8_t, uint8_t);
        std::vector<std::pair<int, char16_t>> deviations;  // row*256+col -> value
    };
    const Set sets[] = {
        {"set_jisx0208.bin", &DecodeJisX0208, {}},
        {"set_jisx0212.bin", &DecodeJisX0212, {{0x2237, 0xFF5E}}},
        {"set_gb2312.bin", &DecodeGb2312, {}},
        {"set_ksc5601.bin", &DecodeKsc5601, {{0x2268, 0x327E}}},
        {"set_cns11643plane1.bin", &DecodeCns11643Plane1, {}},
        {"set_cns11643plane2.bin", &DecodeCns11643Plane2, {}},
    };
    for (const Set& s : sets) {
        const auto fix = Fixture(QString::fromLatin1(s.file));
        ASSERT_EQ(fix.size(), 94u * 94u) << s.file;
        int mapped = 0;
        for (int r = 0x21; r <= 0x7E; ++r)
            for (int c = 0x21; c <= 0x7E; ++c) {
                char16_t expected = fix[size_t((r - 0x21) * 94 + (c - 0x21))];
                for (const auto& d : s.deviations)
                    if (d.first == r * 256 + c)
                        expected = d.second;
                const char16_t got = s.decode(uint8_t(r), uint8_t(c));
                if (expected == 0) {
                    EXPECT_EQ(int(got), 0xFFFD) << s.file << " " << std::hex << r << c;
                    continue;
                }
                ++mapped;
                EXPECT_EQ(int(got), int(expected)) << s.file << " " << std::hex << r << " " << c;
            }
        EXPECT_GT(mapped, 400) << s.file;
    }
    EXPECT_EQ(DecodeJisX0208(0x20, 0x21), 0xFFFD);
    EXPECT_EQ(DecodeGb2312(0x21, 0x7F), 0xFFFD);
}

// Every lead/trail pair of the double-byte pages against the oracle; the
// pages browser labels name decode as browsers do and are checked against
// Chromium's text (charset_browser_test.cpp).
TEST(CharsetEastAsian, PairsMatchFixtures)
{
    const int pages[] = {51936, 51949};
    for (int cp : pages) {
        const auto fix = Fixture(QStringLiteral("db_%1.bin").arg(cp));
        ASSERT_EQ(fix.size(), 128u * 256u) << cp;
        int checked = 0;
        int mismatches = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const uint16_t expected = fix[size_t((lead - 0x80) * 256 + trail)];
                if (expected == 0)
                    continue;
                const char bytes[2] = {char(lead), char(trail)};
                TBuffer b(bytes, 2, cp, QString());
                const char16_t got = b.NextChar();
                ++checked;
                if (got != expected || b.Position() != 2) {
                    if (++mismatches < 20)
                        ADD_FAILURE() << "code page " << cp << " pair " << std::hex << lead << " " << trail
                                      << " gives " << int(got) << " expected " << expected;
                }
            }
        EXPECT_EQ(mismatches, 0) << cp;
        EXPECT_GT(checked, 6000) << cp;
    }
}

// Every four-byte code of the BMP, the Private Use Area included, as the
// codec has it: Chromium decodes all 39,420 the same, but for the one below.
TEST(CharsetEastAsian, Gb18030FourByteMatchesFixture)
{
    const auto fix = Fixture(QStringLiteral("gb18030_four.bin"));
    ASSERT_EQ(fix.size(), 39420u);
    // 81 35 F4 37 as in GB 18030-2005 (the codec has the 2000 mapping).
    const int moved = (0x35 - 0x30) * 1260 + (0xF4 - 0x81) * 10 + (0x37 - 0x30);
    int mismatches = 0;
    for (int idx = 0; idx < 39420; ++idx) {
        const int a = idx / 12600, b = idx / 1260 % 10, c = idx / 10 % 126, d = idx % 10;
        const char bytes[4] = {char(0x81 + a), char(0x30 + b), char(0x81 + c), char(0x30 + d)};
        TBuffer buf(bytes, 4, 54936, QString());
        const char16_t got = buf.NextChar();
        uint16_t expected = fix[size_t(idx)];
        if (expected == 0)
            expected = 0xFFFD;
        if (idx == moved)
            expected = 0xE7C7;
        if (got != expected && ++mismatches < 20)
            ADD_FAILURE() << "index " << idx << " gives " << std::hex << int(got) << " expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CharsetEastAsian, EdgeCases)
{
    RunCases({
        // Shift-JIS
        {932, "\x82\xA0", u"\u3042"},
        {932, "\x81\x5F", u"\uFF3C"},
        {932, "\x87\x40", u"\u2460"},
        {932, "\xED\x40", u"\u7E8A"},
        {932, "\xFA\x40", u"\u2170"},
        {932, "\xF0\x40", u"\uE000"},
        {932, "\x88\x9F", u"\u4E9C"},
        {932, "\xA1", u"\uFF61"},
        {932, "\x82\x20" "a", u"\uFFFD a"},
        {932, "\x84\x9F", u"\u2500"},
        // Unassigned pairs: U+FFFD for both bytes, not the lead as a C1 control.
        {932, "\x84\xBF", u"\uFFFD"},
        {932, "\x85\x80" "a", u"\uFFFDa"},
        {932, "\xFC\xFC\x82\xA0", u"\uFFFD\u3042"},
        // Code page 932's own values where JIS X 0208 has others.
        {932, "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA", u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2"},
        {932, "\x80\xA0\xFD\xFE\xFF", u"\u0080\uFFFD\uFFFD\uFFFD\uFFFD"},
        {932, "a\x82", u"a\uFFFD"},
        // The leads EB, EC and EF, whose rows are empty: one U+FFFD for
        // the pair, an ASCII trail staying text of its own.
        {932, "\xEB\x41\x42\x43", u"\uFFFDABC"},
        {932, "\xEC\x81\x40", u"\uFFFD@"},
        {932, "\xEF\xA1", u"\uFFFD"},
        // EUC-JP
        {51932, "\xA8\xA1", u"\u2500"},
        {51932, "\xF4\xA1", u"\u582F"},
        {51932, "\x8E\xB1", u"\uFF71"},
        {51932, "\x8F\xA2\xB7", u"\uFF5E"},
        // Rows 13 and 89..92 as browsers have them, no Private Use Area.
        {51932, "\xAD\xA1\xAD\xB5\xAD\xC0", u"\u2460\u2160\u3349"},
        {51932, "\xF9\xA1", u"\u7E8A"},
        {51932, "\x8F\xF5\xA1", u"\uFFFD"},
        {51932, "\xF5\xA1", u"\uFFFD"},
        // A broken pair takes its trail unless the trail is ASCII.
        {51932, "\xA1\x80" "a\xA1\x41", u"\uFFFDa\uFFFDA"},
        {51932, "\x8F\x80" "a\x8F\xA1\x41", u"\uFFFDa\uFFFDA"},
        {51932, "\x90" "a", u"\uFFFDa"},
        // Code page 936
        {936, "\x80", u"\u20AC"},
        {936, "\xA1\x40", u"\uE4C6"},
        {936, "\xA1\x7E", u"\uE504"},
        {936, "\xA1\x80", u"\uE505"},
        {936, "\xAA\xA1", u"\uE000"},
        {936, "\xF8\xA1", u"\uE234"},
        {936, "\xFE\xA1", u"\uE468"},
        {936, "\x81\x30", u"\uFFFD0"},
        // Code page 949
        {949, "\x81\x41", u"\uAC02"},
        {949, "\xA1\x41", u"\uC8A5"},
        {949, "\xC6\x41", u"\uD78D"},
        {949, "\xA2\xE8", u"\uFFFD"},
        {949, "\xFE\xA1", u"\uFFFD"},
        {949, "\xB0\x80" "a", u"\uFFFDa"},
        {949, "\xFE\x41", u"\uFFFDA"},
        {949, "\x80\xFF" "a", u"\uFFFD\uFFFDa"},
        // Code page 950
        {950, "\xA3\xE1", u"\u20AC"},
        // HKSCS, also the rows C6A1..C8FE.
        {950, "\xC6\xA1\xC8\xA1", u"\u2460\u9FB0"},
        {950, "\x87\x40", u"\u43F0"},
        {950, "\x88\x62\x88\x66", u"\u00CA\u0304\u00CA"},
        {950, "\xA4\x80" "a", u"\uFFFDa"},
        {950, "\xF9\xD6", u"\u7881"},
        {950, "\xF9\xFE", u"\uFFED"},
        {950, "\xF9\xFF", u"\uFFFD"},
        // GB 18030
        {54936, "\x81\x40", u"\u4E02"},
        {54936, "\xA2\xA1", u"\u2170"},
        {54936, "\xA2\xE3", u"\u20AC"},
        // The user-defined rows of the Private Use Area: a pair, never
        // U+FFFD and the next byte lost.
        {54936, "\xA3\x41\x42", u"\uE587B"},
        {54936, "\xA2\xAB", u"\uE766"},
        {54936, "\xD7\xFA", u"\uE810"},
        {54936, "\xFE\x51", u"\uE816"},
        {54936, "\xAA\xA1", u"\uE000"},
        {54936, "\x81\x30\x81\x30", u"\u0080"},
        {54936, "\x84\x31\xA4\x39", u"\uFFFF"},
        {54936, "\x84\x31\xA5\x30", u"\uFFFD"},
        // Four-byte codes of the Private Use Area, as Chromium reads them.
        {54936, "\x83\x36\xC8\x33\x83\x36\xCA\x30\x83\x36\xCE\x34", u"\uE7E9\uE81F\uE852"},
        // The four-byte code that gave its character to A8 BC, and A8 BC.
        {54936, "\x81\x35\xF4\x37\xA8\xBC", u"\uE7C7\u1E3F"},
        // Beyond the BMP: surrogate pairs; unassigned four-byte codes are one U+FFFD.
        {54936, "\x94\x39\xFC\x36" "a", u"\U0001F600a"},
        {54936, "\x90\x30\x81\x30", u"\U00010000"},
        {54936, "\xE3\x32\x9A\x35", u"\U0010FFFF"},
        {54936, "\xE3\x32\x9A\x36" "a", u"\uFFFDa"},
        {54936, "\x85\x30\x81\x30" "a", u"\uFFFDa"},
        // A broken four-byte code spends only its lead.
        {54936, "\x81\x30\x81<", u"\uFFFD0\uFFFD<"},
        {54936, "\x94\x39<p", u"\uFFFD9<p"},
        {54936, "\x94\x39\xFC", u"\uFFFD9\uFFFD"},
        {54936, "\x80\x41\xFF\x41", u"\u20ACA\uFFFDA"},
        // EUC-CN, EUC-KR
        {51936, "\xB0\xA1" "a", u"\u554Aa"},
        {51949, "\xB0\xA1" "a", u"\uAC00a"},
        {51949, "\xB0", u"\uFFFD"},
    });
}

namespace {

// What a high byte gives when nothing valid follows it: U+FFFD for every lead
// byte; the listed bytes are characters of their own in these pages.
char16_t LoneHighByte(int aCodePage, int aByte)
{
    switch (aCodePage) {
    case 932:
        if (aByte >= 0xA1 && aByte <= 0xDF)
            return char16_t(aByte + 0xFEC0);
        // EB, EC and EF are unassigned (U+FFFD, as the lead bytes); A0 and
        // FD..FF are in the Private Use Area.
        if (aByte == 0x80)
            return 0x80;
        break;
    case 936:
    case 54936:
        if (aByte == 0x80)
            return 0x20AC;
        break;
    case 51936:
    case 51949:
        if (aByte == 0x80)
            return 0x80;
        break;
    default:
        break;
    }
    return 0xFFFD;
}

} // namespace

// A stray lead byte never swallows what follows when that is no trail byte
// (markup, a digit, a line end, DEL) or the end of the text.
TEST(CharsetEastAsian, StrayLeadLeavesTheNextByte)
{
    const int pages[] = {932, 936, 949, 950, 54936, 51932, 51936, 51949};
    const std::string followers[] = {"<p>", "0<", "\n", "\x7F", ""};
    int failures = 0;
    for (int cp : pages)
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (const std::string& rest : followers) {
                const std::string bytes = "A" + std::string(1, char(lead)) + rest;
                std::u16string expected = u"A";
                expected += LoneHighByte(cp, lead);
                expected += std::u16string(rest.begin(), rest.end());
                const std::u16string got = Decode(cp, bytes);
                if (got != expected && ++failures < 20)
                    ADD_FAILURE() << "code page " << cp << " bytes "
                                  << QByteArray::fromStdString(bytes).toHex(' ').toStdString() << " give "
                                  << QString::fromStdU16String(got).toStdString();
            }
    EXPECT_EQ(failures, 0);
}

namespace {

// The bytes decoded one unit at a time by the converter itself (no blocks).
std::u16string DecodeByConverter(int aCodePage, const std::string& aBytes, int aLimit = 64)
{
    TBuffer b(aBytes.data(), int(aBytes.size()), aCodePage, QString());
    TBuffConverter* conv = b.Converter();
    std::u16string s;
    for (int i = 0; i < aLimit; ++i) {
        const char16_t ch = conv->NextChar();
        if (ch == 0)
            break;
        s.push_back(ch);
    }
    return s;
}

} // namespace

// A pair without a character gives U+FFFD; when its trail byte is ASCII that
// byte is text of its own, in blocks and one unit at a time.
TEST(CharsetEastAsian, UnmappedPairKeepsAsciiTrail)
{
    const std::vector<Case> cases = {
        {932, "\x82\x41", u"\uFFFDA"},
        {932, "\x85\x41", u"\uFFFDA"},
        {932, "\x86\x41", u"\uFFFDA"},
        {932, "\x88\x41", u"\uFFFDA"},
        {932, "\x82\x41\x82\xA0", u"\uFFFDA\u3042"},
        {932, "x\x85<p>", u"x\uFFFD<p>"},
        {932, "\xEB\x81\x41", u"\uFFFDA"},
        // GBK reads as GB 18030: these are its user-defined pairs.
        {936, "\xA3\x41", u"\uE587"},
        {936, "\xA7\x41\xB0\xA1", u"\uE707\u554A"},
        {950, "\xC8\x7F", u"\uFFFD\x7F"},
        {950, "\xC8\x7F\xA4\x40", u"\uFFFD\x7F\u4E00"},
        // Mapped pairs with an ASCII trail stay one character (every GB 18030
        // pair is mapped, its user-defined ones in the Private Use Area).
        {54936, "\xA3\x41", u"\uE587"},
        {932, "\x83\x41", u"\u30A2"},
        {936, "\x81\x41", u"\u4E04"},
        {949, "\x81\x41", u"\uAC02"},
        {950, "\xA4\x40", u"\u4E00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " bytes "
                                        << QByteArray::fromStdString(c.bytes).toHex(' ').toStdString());
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.expected);
        EXPECT_EQ(DecodeByConverter(c.codePage, c.bytes), c.expected);
    }

    // Every lead with every ASCII trail: one character for both bytes, or the
    // trail kept (which pairs map: charset_browser_test.cpp).
    for (const int cp : {932, 936, 949, 950, 54936}) {
        int failures = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0x7E; ++trail) {
                const std::string bytes{char(lead), char(trail)};
                const std::u16string got = Decode(cp, bytes);
                const bool kept = got.size() == 2 && got[1] == char16_t(trail);
                // A surrogate pair, or Big5's letters with their combining mark.
                const bool oneChar = (got.size() == 1 && got[0] != 0xFFFD) ||
                                     (got.size() == 2 && ((got[0] >= 0xD800 && got[0] <= 0xDBFF) || got[1] == 0x0304 ||
                                                          got[1] == 0x030C));
                if (!kept && !oneChar && ++failures < 10)
                    ADD_FAILURE() << "code page " << cp << " bytes " << std::hex << lead << " " << trail << " give "
                                  << QString::fromStdU16String(got).toStdString();
            }
        EXPECT_EQ(failures, 0) << cp;
    }
}

// The block decoders give what NextChar gives, unit by unit and position by
// position, over bytes that mix ASCII, leads, trails and cut-off codes.
TEST(CharsetEastAsian, BlocksAgreeWithNextChar)
{
    std::mt19937 random(46);
    std::string bytes;
    while (bytes.size() < 200000) {
        const unsigned kind = random() % 8;
        if (kind < 2)
            bytes += char(0x20 + random() % 0x5F);
        else if (kind < 4)
            bytes += char(0x80 + random() % 0x80);
        else if (kind < 6)
            bytes += std::string{char(0x81 + random() % 0x7E), char(0x40 + random() % 0xBF)};
        else if (kind == 6)
            bytes += std::string{char(0x81 + random() % 4), char(0x30 + random() % 10), char(0x81 + random() % 0x7E),
                                 char(0x30 + random() % 10)};
        else
            bytes += std::string{char(0x8F), char(0xA1 + random() % 0x5E), char(0xA1 + random() % 0x5E)};
    }
    const int pages[] = {932, 936, 949, 950, 54936, 51932, 51936, 51949};
    for (int cp : pages) {
        const int limit = int(bytes.size()) + 1;
        const std::u16string byUnits = DecodeByConverter(cp, bytes, limit);
        EXPECT_EQ(Decode(cp, bytes, limit), byUnits) << cp;
        // Positions after each unit, read through the blocks.
        TBuffer blocks(bytes.data(), int(bytes.size()), cp, QString());
        TBuffer units(bytes.data(), int(bytes.size()), cp, QString());
        TBuffConverter* conv = units.Converter();
        const uint8_t* const base = conv->Pos().BytePtr;
        int mismatches = 0;
        for (size_t i = 0; i < byUnits.size(); ++i) {
            blocks.NextChar();
            conv->NextChar();
            const int expected = int(conv->Pos().BytePtr - base);
            if (blocks.Position() != expected && ++mismatches < 5)
                ADD_FAILURE() << "code page " << cp << " unit " << i << ": position " << blocks.Position() << ", "
                              << expected << " by NextChar";
        }
        EXPECT_EQ(mismatches, 0) << cp;
    }
}

// The two halves of a four-byte GB 18030 code behave like those of UTF-8.
TEST(CharsetEastAsian, Gb18030PairSurvivesPeekAndPositions)
{
    const std::string bytes = "\x94\x39\xFC\x36z";
    TBuffer b(bytes.data(), int(bytes.size()), 54936, QString());
    EXPECT_EQ(b.PeekChar(), 0xD83D);
    EXPECT_EQ(b.NextChar(), 0xD83D);
    EXPECT_EQ(b.Position(), 1);
    EXPECT_EQ(b.PeekChar(), 0xDE00);
    EXPECT_EQ(b.GetString(0, 5).toStdU16String(), u"\U0001F600z");
    EXPECT_EQ(b.NextChar(), 0xDE00);
    EXPECT_EQ(b.Position(), 4);
    b.SetPosition(1);  // a new position drops the waiting half
    EXPECT_EQ(b.NextChar(), u'9');
    b.SetPosition(0);
    EXPECT_EQ(b.AsString().toStdU16String(), u"\U0001F600z");
    // A switch to another page between the halves starts afresh.
    b.NextChar();
    b.SetCodePage(936);
    EXPECT_EQ(b.NextChar(), u'9');
}

TEST(CharsetIso2022, EdgeCases)
{
    RunCases({
        {50220, "\x1B$B\x30\x21\x1B(BZ", u"\u4E9CZ"},
        {50220, "\x1B(JA\\~", u"A\u00A5\u203E"},
        {50220, "\x1B(I12\x1B(B3", u"\uFF71\uFF723"},
        {50220, "\x1B$B\x30\x21\x1B$B", u"\u4E9C"},
        {50220, "\x1B$B", u""},
        // Each broken sequence is one U+FFFD; what did not belong to it is text.
        {50220, "\x1B(Q", u"\uFFFD(Q"},
        {50220, "\x1B$A\x30\x21\x1B(B", u"\uFFFD$A0!"},
        {50220, "\x1B$(D\x22\x37", u"\uFFFD$(D\"7"},
        {50220, "\x1B.A\xE9", u"\uFFFD.A\uFFFD"},
        {50220, "a\x1B", u"a\uFFFD"},
        {50220, "a\x0E" "b\x0F" "c", u"a\uFFFDb\uFFFDc"},
        {50220, "[x\x1B$B0\x1B(By]", u"[x\uFFFDy]"},
        {50220, "\x1B$B\x30\x21\x30\x1B(By", u"\u4E9C\uFFFDy"},
        {50220, "\x1B$B\x30\n\x1B(By", u"\uFFFDy"},
        {50220, "\x1B$B\x1B(BA", u"\uFFFDA"},
        // Each sequence that follows another with nothing between is one U+FFFD.
        {50220, "\x1B(B\x1B(J\x1B$B\x1B(BA", u"\uFFFD\uFFFD\uFFFDA"},
        {50220, "A\x1B(B\x1B(B\x1B(BB\x1B(BC", u"A\uFFFD\uFFFDBC"},
        {50220, "\x1B(B\x1B(Q\x1B(BA", u"\uFFFD(Q" "A"},
        {50220, "\x1B(I\x60", u"\uFFFD"},
        {50225, "\x0E" "A", u"\u000E" "A"},
        {50225, "\x1B$)C\x0E\x30\x21\x0F" "A", u"\uAC00A"},
        // A line end in single-byte mode drops the designation.
        {50225, "\x1B$)C\n\x0E" "A", u"\n\u000E" "A"},
        {50227, "\x1B$)A\x0E\x30\x21\x0F" "A", u"\u554A" "A"},
        {50227, "\x1B$)G\x0E\x44\x21\x0F", u"\u4E00"},
        {50227, "\x1B$*H\x1BN\x21\x21" "x", u"\u4E42x"},
        {50227, "\x1BNab", u"\u001Bab"},
        {50227, "\x0E" "a", u"\u000E" "a"},
    });
}

// A second read of the text, from its start or any place the reader stood,
// starts in the shift state a read from the start has there, not in the one
// the last read ended in.
TEST(CharsetIso2022, RereadStartsInTheStateOfItsPlace)
{
    const std::string bytes = "Plain \x1B$B\x30\x21\x30\x22\x1B(B [\x1B$B0\x1B(B] \x1B(J\x1B(I\x1B$B\x30\x21";
    TBuffer b(bytes.data(), int(bytes.size()), 50220, QString());
    std::u16string first;
    std::vector<int32_t> positions;
    for (char16_t ch = b.NextChar(); ch != 0; ch = b.NextChar()) {
        first.push_back(ch);
        positions.push_back(b.Position());
    }
    EXPECT_EQ(first, u"Plain \u4E9C\u5516 [\uFFFD] \uFFFD\uFFFD\u4E9C");
    b.SetPosition(0);
    std::u16string again;
    for (char16_t ch = b.NextChar(); ch != 0; ch = b.NextChar())
        again.push_back(ch);
    EXPECT_EQ(again, first);
    // From the place after each unit: the rest of the first read.
    for (size_t i = 0; i < positions.size(); ++i) {
        b.SetPosition(positions[i]);
        std::u16string rest;
        for (char16_t ch = b.NextChar(); ch != 0; ch = b.NextChar())
            rest.push_back(ch);
        EXPECT_EQ(rest, first.substr(i + 1)) << "from " << positions[i];
    }
    EXPECT_EQ(b.GetString(0, int(bytes.size())).toStdU16String(), first);
    EXPECT_EQ(b.GetString(positions[6], positions[8]).toStdU16String(), u"\u5516 ");
}

TEST(CharsetIso2022, StateFollowsCopiesOfItsOwnClass)
{
    const std::string bytes = "\x1B$B\x30\x21\x30\x22";
    TBuffer b(bytes.data(), int(bytes.size()), 50220, QString());
    ASSERT_EQ(b.NextChar(), 0x4E9C);
    // A switch between two ISO-2022-JP numbers keeps the shift state.
    b.SetCodePage(50221);
    EXPECT_STREQ(b.Converter()->ClassType()->ClassName, "TBuffConvISO2022JP");
    EXPECT_EQ(b.NextChar(), 0x5516);
}
