#include "html/foundation/char_converters.h"
#include "html/foundation/charset_names.h"
#include "html/foundation/input_buffer.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TBuffer> FromStream(const QByteArray& aBytes)
{
    QByteArray copy = aBytes;
    QBuffer dev(&copy);
    dev.open(QIODevice::ReadOnly);
    return std::make_unique<TBuffer>(dev, QStringLiteral("doc.htm"));
}

std::u16string ReadAll(TBuffer& aBuf, int aLimit = 10000)
{
    std::u16string s;
    for (int i = 0; i < aLimit; ++i) {
        const char16_t ch = aBuf.NextChar();
        if (ch == 0)
            break;
        s.push_back(ch);
    }
    return s;
}

} // namespace

TEST(InputBuffer, EmptyStreamIsDefaultCodePageAndEndsAtOnce)
{
    auto b = FromStream(QByteArray());
    EXPECT_EQ(b->Size(), 0);
    EXPECT_EQ(b->CodePage(), 0);
    EXPECT_FALSE(b->State() & bsFixedCodePage);
    EXPECT_EQ(b->NextChar(), 0);
    EXPECT_EQ(b->NextChar(), 0);
    EXPECT_EQ(b->PeekChar(), 0);
}

TEST(InputBuffer, DetectionByByteOrderMarkAndPattern)
{
    struct Case
    {
        QByteArray bytes;
        int codePage;
        bool fixed;
        int bom;
        std::u16string text;
    };
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6), 65001, true, 3, u"a\u00E9"},
        {QByteArray("\xEF\xBB", 2), 0, false, 0, u"\u00EF\u00BB"},
        {QByteArray("\xFF\xFE" "A\0", 4), 1200, true, 2, u"A"},
        {QByteArray("\xFE\xFF\0A\0B", 6), 1201, true, 2, u"AB"},
        {QByteArray("A\0B\0", 4), 1200, true, 0, u"AB"},
        {QByteArray("\0A", 2), 1201, true, 0, u"A"},
        {QByteArray("x"), 0, false, 0, u"x"},
        // ISO-2022-JP is a guess: a declared charset still wins (not fixed).
        {QByteArray("a\x1B$B\x30\x21\x1B(Bz<"), 50220, false, 0, u"a\u4E9Cz<"},
        {QByteArray("a\x1B$@\x30\x21\x1B(J\\ "), 50220, false, 0, u"a\u4E9C\u00A5 "},
        // The escapes after a zero byte are not seen; the zero is a character.
        {QByteArray("ab\0\x1B$B\x30\x21\x1B(Bz<", 13), 0, false, 0, u"ab\uFFFD\u001B$B0!\u001B(Bz<"},
        // A designation without a return to single-byte text is not enough.
        {QByteArray("a\x1B$B\x30\x21"), 0, false, 0, u"a\u001B$B0!"},
        // A return that ends at the last byte is not looked at; one byte more
        // and it is. Other escapes before the designation do not hide it.
        {QByteArray("a\x1B$B\x30\x21\x1B(B"), 0, false, 0, u"a\u001B$B0!\u001B(B"},
        {QByteArray("\x1B(Qa\x1B\x1B$B\x30\x21\x1B(Bz"), 50220, false, 0, u"\uFFFD(Qa\uFFFD\u4E9Cz"},
    };
    for (const Case& c : cases) {
        auto b = FromStream(c.bytes);
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(b->CodePage(), c.codePage);
        EXPECT_EQ(bool(b->State() & bsFixedCodePage), c.fixed);
        EXPECT_EQ(b->BomLength(), c.bom);
        EXPECT_EQ(b->Position(), c.bom);
        EXPECT_EQ(ReadAll(*b), c.text);
    }
}

TEST(InputBuffer, FixedCodePageIgnoresCharsetDeclaration)
{
    auto b = FromStream(QByteArray("\xEF\xBB\xBF meta charset=iso-8859-2 tail"));
    ASSERT_EQ(b->CodePage(), 65001);
    b->SetCodePage(28592);
    EXPECT_EQ(b->CodePage(), 65001);
    // SwitchCodePage itself is not bound by the flag.
    b->SwitchCodePage(28592, 28592);
    EXPECT_EQ(b->CodePage(), 28592);
}

// An escape pair anywhere (here in a comment) only guesses ISO-2022-JP: the
// charset the page declares takes over.
TEST(InputBuffer, Iso2022GuessGivesWayToADeclaredCharset)
{
    auto b = FromStream(QByteArray("<!-- \x1B$B\x30\x21\x1B(B --> \xC3\xA9"));
    ASSERT_EQ(b->CodePage(), 50220);
    b->SetCodePage(65001);
    EXPECT_EQ(b->CodePage(), 65001);
    EXPECT_EQ(ReadAll(*b).back(), u'\u00E9');
}

TEST(InputBuffer, SwitchInTheMiddleKeepsEarlierTextAndDecodesTheRest)
{
    QByteArray bytes(120, 'a');
    bytes[10] = '\xC3';
    bytes[11] = '\xA9';
    bytes += "\xC3\xA9z";
    auto b = FromStream(bytes);
    ASSERT_EQ(b->CodePage(), 0);
    std::u16string before;
    while (b->Position() < 120)
        before.push_back(b->NextChar());
    EXPECT_EQ(before[10], u'\u00C3');  // still 1252
    EXPECT_EQ(before[11], u'\u00A9');
    b->SetCodePage(65001);
    EXPECT_EQ(b->CodePage(), 65001);
    EXPECT_EQ(b->Position(), 120);
    EXPECT_EQ(ReadAll(*b), u"\u00E9z");
    // The earlier bytes read back through GetString in the new code page.
    EXPECT_EQ(b->GetString(10, 12).toStdU16String(), u"\u00E9");
}

TEST(InputBuffer, SwitchToSameCodePageChangesNothing)
{
    const char bytes[] = "A\0B\0";
    TBuffer b(bytes, 4, 1252, 1200, QString());
    TBuffConverter* before = b.Converter();
    b.SetCodePage(1252);
    EXPECT_EQ(b.Converter(), before);
    EXPECT_EQ(b.Converter()->InitalCodePage(), 1200);
    // A real switch keeps the initial code page: still 16-bit units.
    b.SetCodePage(65001);
    EXPECT_EQ(b.Converter()->InitalCodePage(), 1200);
    EXPECT_EQ(ReadAll(b), u"AB");
}

TEST(InputBuffer, SwitchDropsDecodingStateOfAnotherClass)
{
    // UTF-7 state open inside a base64 run; switching to 1252 and back
    // starts direct again.
    const QByteArray bytes("+ZeVnLIqe-x");
    TBuffer b(bytes.constData(), int(bytes.size()), 65000, QString());
    EXPECT_EQ(b.NextChar(), u'\u65E5');
    b.SetCodePage(1252);
    b.SetCodePage(65000);
    EXPECT_EQ(b.NextChar(), u'n');  // "nLIqe" read as direct characters
}

TEST(InputBuffer, PeekAsStringAndGetStringLeavePositionAlone)
{
    const QByteArray bytes("\xE3\x81\x82xyz");
    TBuffer b(bytes.constData(), int(bytes.size()), 65001, QString());
    EXPECT_EQ(b.PeekChar(), u'\u3042');
    EXPECT_EQ(b.PeekChar(), u'\u3042');
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.AsString().toStdU16String(), u"\u3042xyz");
    EXPECT_EQ(b.GetString(3, 5).toStdU16String(), u"xy");
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.NextChar(), u'\u3042');
    EXPECT_EQ(b.Position(), 3);
}

TEST(InputBuffer, PeekDoesNotChangeShiftState)
{
    const QByteArray bytes("\x1B$B\x30\x21\x1B(BZ");
    TBuffer b(bytes.constData(), int(bytes.size()), 50220, QString());
    EXPECT_EQ(b.PeekChar(), u'\u4E9C');
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.NextChar(), u'\u4E9C');
    EXPECT_EQ(b.PeekChar(), u'Z');
    EXPECT_EQ(b.NextChar(), u'Z');
    EXPECT_EQ(b.NextChar(), 0);
}

// A NUL is a character of the text, read as U+FFFD, never its end: by every
// kind of converter (bytes, UTF-8, 16-bit units, one that reads unit by
// unit), at a block's start and at the last byte. TookNul tells it from a
// U+FFFD the text itself holds.
TEST(InputBuffer, ZeroUnitIsAReplacedCharacterNotTheEnd)
{
    struct Case
    {
        int codePage, initial;
        QByteArray bytes;
        std::u16string text;
        std::vector<bool> nul;  // TookNul after each unit
    };
    const Case cases[] = {
        {1252, 1252, QByteArray("a\0b\0", 4), u"a\uFFFDb\uFFFD", {false, true, false, true}},
        {65001, 65001, QByteArray("\0\xEF\xBF\xBDx", 5), u"\uFFFD\uFFFDx", {true, false, false}},
        {1200, 1200, QByteArray("a\0\0\0b\0", 6), u"a\uFFFDb", {false, true, false}},
        {50220, 50220, QByteArray("\x1B$B\x30\x21\x1B(B\0z", 10), u"\u4E9C\uFFFDz", {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        TBuffer b(c.bytes.constData(), int(c.bytes.size()), c.codePage, c.initial, QString());
        EXPECT_EQ(b.AsString().toStdU16String(), c.text);
        EXPECT_EQ(b.GetString(0, int(c.bytes.size())).toStdU16String(), c.text);
        std::u16string read;
        for (size_t i = 0; i < c.text.size(); ++i) {
            EXPECT_EQ(b.PeekChar(), c.text[i]);
            read.push_back(b.NextChar());
            EXPECT_EQ(b.TookNul(), c.nul[i]) << i;
        }
        EXPECT_EQ(read, c.text);
        EXPECT_EQ(b.NextChar(), 0);
        EXPECT_FALSE(b.TookNul());
    }
    const char bytes[] = {0x61, 0x62, 0x00, 0x63, 0x64};
    EXPECT_EQ(TBuffer::Convert(bytes, 5, 1252), QStringLiteral("ab\uFFFDcd"));
}

TEST(InputBuffer, StringConstructorReadsUnitsAndIsFixed)
{
    const QString text = QStringLiteral("color: red; \u4E00");
    TBuffer b(text, QString(), 1200);
    EXPECT_TRUE(b.State() & bsFixedCodePage);
    EXPECT_EQ(b.CodePage(), 1200);
    EXPECT_EQ(b.AsString(), text);
    EXPECT_EQ(b.Size(), text.size() * 2);
    b.SetCodePage(1252);
    EXPECT_EQ(b.CodePage(), 1200);
    // Units decoded by another code page: 0080 is the euro sign in 1252,
    // a unit above FF is returned unchanged.
    EXPECT_EQ(TBuffer::Convert(QString(QChar(0x80)) + QChar(0x4E00), 1252).toStdU16String(), u"\u20AC\u4E00");
}

TEST(InputBuffer, CopyStartsAtTheBeginningAndKeepsMarkSkipped)
{
    auto b = FromStream(QByteArray("\xEF\xBB\xBFhello"));
    b->NextChar();
    b->NextChar();
    TBuffer copy(*b);
    EXPECT_EQ(copy.Position(), 3);
    EXPECT_EQ(copy.CodePage(), 65001);
    EXPECT_EQ(copy.BomLength(), 3);
    EXPECT_EQ(copy.Name(), QStringLiteral("doc.htm"));
    EXPECT_EQ(ReadAll(copy), u"hello");
    QByteArray out;
    copy.AssignTo(&out);
    EXPECT_EQ(out, QByteArray("\xEF\xBB\xBFhello"));
}

TEST(InputBuffer, StrayPositionsStayInsideTheData)
{
    const QByteArray bytes("abc");
    TBuffer b(bytes.constData(), 3, 1252, QString());
    b.SetPosition(1000);
    EXPECT_EQ(b.Position(), 3);
    EXPECT_EQ(b.NextChar(), 0);
    b.SetPosition(-50);
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.GetString(1, 1000).toStdU16String(), u"bc");
    EXPECT_EQ(b.GetString(-10, 2).toStdU16String(), u"ab");
    EXPECT_EQ(b.GetString(2, 1).toStdU16String(), u"");
    // End inside a UTF-8 sequence: one replacement, then GetString ends too.
    const QByteArray cut("a\xE3\x81");
    TBuffer c(cut.constData(), 3, 65001, QString());
    EXPECT_EQ(c.GetString(0, 100).toStdU16String(), u"a\uFFFD");
}

TEST(InputBuffer, UnknownCodePageUsesFallbackWithItsNumber)
{
    const QByteArray bytes("a\x80");
    TBuffer b(bytes.constData(), 2, 4711, QString());
    EXPECT_EQ(b.CodePage(), 4711);
    EXPECT_STREQ(b.Converter()->ClassType()->ClassName, "TBuffConvSingleByte");
    EXPECT_EQ(ReadAll(b), u"\uFFFD\uFFFD");
}

namespace {

// Random bytes, half of them ASCII, and a text of well-formed UTF-8 and
// Shift-JIS pieces: long enough to cross several decoded blocks.
// One code page of every converter class.
std::vector<int> OnePagePerConverterClass()
{
    std::vector<int> pages;
    TBuffConvInfoList* list = ConvInfoList();
    if (!list)
        return pages;
    std::vector<std::string> classes;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string cls = list->GetItem(i)->Converter()->ClassName;
        if (std::find(classes.begin(), classes.end(), cls) == classes.end()) {
            classes.push_back(cls);
            pages.push_back(list->GetItem(i)->CodePage());
        }
    }
    return pages;
}

std::vector<QByteArray> BlockInputs()
{
    QByteArray noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 14000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t b = uint8_t(seed >> 16);
        noise.append(char((seed >> 8) & 1 ? (b & 0x7F) : b));
    }
    QByteArray text;
    while (text.size() < 14000)
        text += "<p>Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\xA0\x80 \x82\xA0\x88\x9F\xB1 \x94\x39\xFC\x36 \x81<x\xE3\x81";
    // Blocks end after 4,096 units: a four-byte form whose high half is the
    // last unit of the first block, then two- and three-byte forms and a
    // cut-off one around the ends of the next, each after ASCII long enough
    // for the sixteen-byte steps.
    QByteArray edges(4095, 'a');
    edges += "\xF0\x9F\x98\x80";
    edges += QByteArray(4094, 'b') + "\xC3\xA9\xE2\x82\xAC";
    edges += QByteArray(4093, 'c') + "\xE2\x82\xE2\x82\xAC" + QByteArray(40, 'd');
    return {noise, text, edges};
}

} // namespace

// Reading through decoded blocks gives exactly what the converter gives one
// unit at a time: every unit, every position, look-ahead, a jump, GetString,
// handing the place back to the converter and a code-page switch on the way,
// in a code page of every converter class and both unit sizes.
TEST(InputBuffer, BlocksReadLikeTheConverterItself)
{
    const std::vector<int> pages = OnePagePerConverterClass();
    ASSERT_GE(pages.size(), 15u);
    int failures = 0;
    for (const QByteArray& input : BlockInputs())
        for (size_t i = 0; i < pages.size() && failures < 10; ++i) {
            const int cp = pages[i];
            const int other = pages[(i * 7 + 3) % pages.size()];
            for (int initial : {cp, 1200}) {
                TBuffer blocks(input.constData(), int(input.size()), cp, initial, QString());
                TBuffer units(input.constData(), int(input.size()), cp, initial, QString());
                for (int step = 0; step < 30000; ++step) {
                    if (step == 6000) {
                        blocks.SetPosition(3001);
                        units.SetPosition(3001);
                    }
                    if (step == 7000 && blocks.GetString(2000, 2600) != units.GetString(2000, 2600)) {
                        ADD_FAILURE() << "GetString differs, code page " << cp << " initial " << initial;
                        ++failures;
                    }
                    if (step % 13 == 5)
                        (void)blocks.Converter();  // hands the block's place back to the converter
                    if (step == 9000) {
                        blocks.SwitchCodePage(other, initial);
                        units.SwitchCodePage(other, initial);
                    }
                    const int before = units.Position();
                    const char16_t peek = blocks.PeekChar();
                    const char16_t got = blocks.NextChar();
                    bool nul = false;
                    const char16_t want = units.Converter()->NextTextChar(nul);
                    if (peek != got || got != want || blocks.Position() != units.Position()) {
                        ADD_FAILURE() << "code page " << cp << " initial " << initial << " step " << step << ": "
                                      << std::hex << int(got) << " (peek " << int(peek) << ") at "
                                      << std::dec << blocks.Position() << ", expected " << std::hex << int(want)
                                      << " at " << std::dec << units.Position();
                        ++failures;
                        break;
                    }
                    if (want == 0 && units.Position() == before)
                        break;
                }
                if (blocks.AsString() != units.AsString()) {
                    ADD_FAILURE() << "AsString differs, code page " << cp;
                    ++failures;
                }
            }
        }
    EXPECT_EQ(failures, 0);
}

// A mark keeps the position the reader had when it was set, in bytes, while
// the reader goes on: across block ends, look-ahead, a jump, handing the
// place to the converter and a code-page switch; marked again before every
// unit for a while, then left standing for a while.
TEST(InputBuffer, MarkKeepsWhereTheReaderStood)
{
    const std::vector<int> pages = OnePagePerConverterClass();
    ASSERT_FALSE(pages.empty());
    int failures = 0;
    for (const QByteArray& input : BlockInputs())
        for (size_t i = 0; i < pages.size() && failures < 10; ++i) {
            const int cp = pages[i];
            const int other = pages[(i * 5 + 1) % pages.size()];
            for (int initial : {cp, 1200}) {
                TBuffer b(input.constData(), int(input.size()), cp, initial, QString());
                int32_t marked = b.Position();
                b.MarkPosition();
                for (int step = 0; step < 30000; ++step) {
                    if (step == 6000)
                        b.SetPosition(2999);
                    if (step % 17 == 9)
                        (void)b.Converter();
                    if (step == 9000)
                        b.SwitchCodePage(other, initial);
                    if (step % 700 < 350) {
                        marked = b.Position();
                        b.MarkPosition();
                    }
                    if (step % 5 == 0)
                        (void)b.PeekChar();
                    const int before = b.Position();
                    const char16_t got = b.NextChar();
                    if (b.MarkedPosition() != marked) {
                        ADD_FAILURE() << "code page " << cp << " initial " << initial << " step " << step
                                      << ": marked " << b.MarkedPosition() << ", expected " << marked;
                        ++failures;
                        break;
                    }
                    if (got == 0 && b.Position() == before)
                        break;
                }
            }
        }
    EXPECT_EQ(failures, 0);
}

// Read straight through, blocks end only when full: units, look-ahead and
// positions across every block end, for the block loops of their own.
TEST(InputBuffer, BlocksEndInTheMiddleOfTheText)
{
    for (const QByteArray& input : BlockInputs())
        for (int cp : {65001, 1252, 932, 936, 37, 28597}) {
            TBuffer blocks(input.constData(), int(input.size()), cp, QString());
            TBuffer units(input.constData(), int(input.size()), cp, QString());
            for (int step = 0; step < 100000; ++step) {
                const char16_t peek = blocks.PeekChar();
                const char16_t got = blocks.NextChar();
                bool nul = false;
                const char16_t want = units.Converter()->NextTextChar(nul);
                if (peek != got || got != want || blocks.Position() != units.Position()) {
                    ADD_FAILURE() << "code page " << cp << " step " << step << ": " << std::hex << int(got)
                                  << " (peek " << int(peek) << ") at " << std::dec << blocks.Position()
                                  << ", expected " << std::hex << int(want) << " at " << std::dec
                                  << units.Position();
                    break;
                }
                if (units.Position() >= units.Size() && want == 0)
                    break;
            }
        }
}

// Documents of several megabytes (kept in a page mapping of their own): read
// whole, copied, written back and loaded from a stream, with positions.
TEST(InputBuffer, LargeDocumentsReadWholeCopyAndLoad)
{
    const QByteArray piece("ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\n");  // 8 units
    const std::u16string pieceText = u"ab\u00E9\u20AC\U0001F600z\n";
    const int repeats = (5 << 20) / int(piece.size()) + 1;
    const QByteArray bytes = piece.repeated(repeats);

    const auto readsWhole = [&](TBuffer& aBuf, int aStart) {
        int units = 0;
        int wrong = 0;
        for (;;) {
            const char16_t ch = aBuf.NextChar();
            if (ch == 0)
                break;
            wrong += ch != pieceText[size_t(units % 8)];
            ++units;
        }
        EXPECT_EQ(units, repeats * 8);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(aBuf.Position(), aStart + int(bytes.size()));
    };

    TBuffer b(bytes.constData(), int(bytes.size()), 65001, QString());
    ASSERT_EQ(b.Size(), int(bytes.size()));
    readsWhole(b, 0);
    b.SetPosition(int(bytes.size()) - int(piece.size()) + 7);
    EXPECT_EQ(b.NextChar(), 0xD83D);
    EXPECT_EQ(b.NextChar(), 0xDE00);
    EXPECT_EQ(b.NextChar(), u'z');

    TBuffer copy(b);
    readsWhole(copy, 0);
    QByteArray written;
    copy.AssignTo(&written);
    EXPECT_TRUE(written == bytes);

    auto loaded = FromStream("\xEF\xBB\xBF" + bytes);
    EXPECT_EQ(loaded->CodePage(), 65001);
    readsWhole(*loaded, 3);
}
