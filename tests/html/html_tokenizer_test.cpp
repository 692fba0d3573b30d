// Tokenizer of the HTML parser: symbols, tags, attributes and character
// references.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"
#include "parser_test_stack.h"

#include <gtest/gtest.h>

namespace {

using E = TElemSymb;
using A = TAttrSymb;

// One symbol as the tests compare it: its kind, and the text for string symbols alone. For a tag
// the text stays a null QString, which Qt compares equal to an empty one, so {} and "" are
// interchangeable in expected lists.
struct TSymbol
{
    TElemSymb Sy;
    QString Text;
    // Memberwise comparison lets EXPECT_EQ take whole vectors, so order, number and text of the
    // symbols are checked in one step.
    bool operator==(const TSymbol&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TSymbol. Without it a failed comparison would dump the raw bytes of the struct.
void PrintTo(const TSymbol& S, std::ostream* Os)
{
    *Os << "{" << int(S.Sy) << ", \"" << S.Text.toStdString() << "\"}";
}

// The symbols of a page up to its end; text runs with their text.
std::vector<TSymbol> Symbols(THtmlParser& aParser, int aLimit = 10000)
{
    std::vector<TSymbol> L;
    // Next() works from the character already in LCh, so the first one has to be fetched by hand.
    aParser.GetCh();
    // The limit ends the loop even if the tokenizer stops advancing and EofSy never comes; the
    // list is then cut off at aLimit entries.
    for (int I = 0; I < aLimit; ++I) {
        aParser.Next();
        if (aParser.Sy == E::EofSy)
            break;
        // The text is copied out of LCToken before the following Next() goes on to another symbol.
        L.push_back({aParser.Sy, aParser.Sy == E::StringSy ? aParser.LCToken->S() : QString()});
    }
    return L;
}

// The fixture dies on return, but the symbols own their strings, so the list outlives the parser.
std::vector<TSymbol> Symbols(const QByteArray& aPage)
{
    TParserFixture F(aPage);
    return Symbols(F.Parser);
}

// The first tag of aPage, its attributes left in the parser.
struct TFirstTag : TParserFixture
{
    // Reads exactly one symbol. Afterwards Sy, Attributes and LCh describe the state right behind
    // the first tag, which is what the tests inspect.
    explicit TFirstTag(const QByteArray& aPage) : TParserFixture(aPage)
    {
        Start();
        Parser.Next();
    }
    // Does no range check of its own, so tests assert Attributes->Count() before they index.
    const TAttribute& Attr(int I) const { return *(*Parser.Attributes)[I]; }
};

TEST(HtmlTokenizer, TextAndTagsInTurn)
{
    // The "<" before a blank opens no tag and comes as a string symbol of its own, which splits
    // the text in three. The blanks and line end before <b> shrink to the one space closing " b ",
    // and </P> gives the same end symbol as </p> would.
    const std::vector<TSymbol> Expected{
        {E::PSy, {}},         {E::StringSy, "a "}, {E::StringSy, "<"}, {E::StringSy, " b "},
        {E::BSy, {}},         {E::StringSy, "c"},  {E::BEndSy, {}},   {E::PEndSy, {}},
    };
    EXPECT_EQ(Symbols("<p>a < b  \r\n <b>c</b></P>"), Expected);
}

TEST(HtmlTokenizer, TagSymbols)
{
    struct TCase
    {
        const char* Page;
        TElemSymb Sy;
        // Expected IsXhtmlEndSy: true when a "/" stands before the closing ">", even with blanks
        // around it.
        bool XhtmlEnd;
    };
    // Unknown names, and an end tag without a name, still give a symbol, CommandSy, so the
    // tokenizer keeps in step with the page. The title element has TitleElemSy because TitleSy is
    // the symbol of the attribute.
    const TCase Cases[] = {
        {"<br/>", E::BRSy, true},
        {"<br />", E::BRSy, true},
        {"<img src=x / >", E::ImageSy, true},
        {"<a href=x/>", E::ASy, false},  // "/" belongs to an unquoted value
        {"<td>", E::TDSy, false},
        {"</td>", E::TDEndSy, false},
        {"</TD >", E::TDEndSy, false},
        {"</br>", E::CommandSy, false},  // a void element has no end symbol
        {"<foo bar=1>", E::CommandSy, false},
        {"</>", E::CommandSy, false},
        {"<?xml version=\"1.0\"?>", E::XmlSy, false},
        {"<h1 class=x>", E::H1Sy, false},
        {"<BlockQuote>", E::BlockQuoteSy, false},
        {"<title>", E::TitleElemSy, false},
        {"<tt>", E::TTSy, false},
    };
    for (const TCase& C : Cases) {
        TFirstTag T(C.Page);
        EXPECT_EQ(T.Parser.Sy, C.Sy) << C.Page;
        EXPECT_EQ(T.Parser.IsXhtmlEndSy, C.XhtmlEnd) << C.Page;
        // The page ends with the tag, so 0 here means that the ">" was consumed and the end of
        // input reached.
        EXPECT_EQ(T.Parser.LCh, 0) << C.Page;  // read past the ">"
    }
}

TEST(HtmlTokenizer, StyleAndScriptTagsStopOnTheirClosingBracket)
{
    // Other tags are read past their ">". Here it stays the current character and the "x" behind
    // it is still unread. This matters because GetCh drops comments while it reads unless InScript
    // is set: a body opening with "<!--" has to be met in the right mode from its first character
    // on.
    for (const char* Page : {"<style type=text/css>x", "<SCRIPT>x"}) {
        TFirstTag T(Page);
        EXPECT_EQ(T.Parser.LCh, u'>') << Page;
    }
}

TEST(HtmlTokenizer, AttributeNamesAndValues)
{
    {
        TFirstTag T("<P CLASS=x>");
        TFirstTag U("<p class=x>");
        EXPECT_EQ(T.Parser.Sy, E::PSy);
        EXPECT_EQ(U.Parser.Sy, E::PSy);
        ASSERT_EQ(T.Parser.Attributes->Count(), 1);
        ASSERT_EQ(U.Parser.Attributes->Count(), 1);
        // Both spellings have to give identical results: the attribute name is stored in upper
        // case, while the value keeps the case it was written in.
        for (const TFirstTag* X : {&T, &U}) {
            EXPECT_EQ(X->Attr(0).Which, A::ClassSy);
            EXPECT_EQ(X->Attr(0).WhichName, QStringLiteral("CLASS"));
            EXPECT_EQ(X->Attr(0).Name, QStringLiteral("x"));
            EXPECT_EQ(X->Attr(0).CodePage, 1252);
        }
    }
    {
        // "_" ends the attribute list: the id is lost.
        TFirstTag T("<div data_x=1 id=a>b");
        ASSERT_EQ(T.Parser.Attributes->Count(), 1);
        EXPECT_EQ(T.Attr(0).Which, A::OtherAttribute);
        EXPECT_EQ(T.Attr(0).WhichName, QStringLiteral("DATA"));
        EXPECT_EQ(T.Attr(0).Name, QString());
        // What follows the broken name is skipped up to the ">", so the text after the tag is not
        // lost with the id.
        EXPECT_EQ(T.Parser.LCh, u'b');
    }
    {
        // Blanks around "=" are allowed, and names may hold "-", "$", ":" and digits. An unquoted
        // value runs on over "=" and "/", so title=a=b/c is one value. References are decoded
        // inside values: "&lt;&#65;" becomes "<A".
        TFirstTag T("<a href = 'x y' data-$:1=\"&lt;&#65;\" target=_top title=a=b/c nowrap>");
        ASSERT_EQ(T.Parser.Attributes->Count(), 5);
        EXPECT_EQ(T.Attr(0).Which, A::HrefSy);
        EXPECT_EQ(T.Attr(0).Name, QStringLiteral("x y"));
        EXPECT_EQ(T.Attr(1).WhichName, QStringLiteral("DATA-$:1"));
        EXPECT_EQ(T.Attr(1).Name, QStringLiteral("<A"));
        EXPECT_EQ(T.Attr(2).Name, QStringLiteral("_top"));
        EXPECT_EQ(T.Attr(3).Name, QStringLiteral("a=b/c"));
        EXPECT_EQ(T.Attr(4).Which, A::NoWrapSy);
    }
    {
        // The reader turns each of these line ends into a single CR, and the attribute decides
        // what becomes of it. ALT and TITLE store CR LF, even where the source had a lone LF as in
        // 'a\nb'; VALUE stores a space, giving "c d".
        TFirstTag T("<img alt=\"one\r\ntwo\" title='a\nb' value=\"c\r\nd\" src=\"open");
        ASSERT_EQ(T.Parser.Attributes->Count(), 4);
        EXPECT_EQ(T.Attr(0).Name, QStringLiteral("one\r\ntwo"));
        EXPECT_EQ(T.Attr(1).Name, QStringLiteral("a\r\nb"));
        EXPECT_EQ(T.Attr(2).Name, QStringLiteral("c d"));
        EXPECT_EQ(T.Attr(3).Name, QStringLiteral("open"));  // runs to the end of input
        EXPECT_EQ(T.Parser.LCh, 0);
    }
    {
        // Names and values longer than any usual one are read whole.
        const QByteArray LongName(100, 'x'), LongValue(1000, 'v');
        // The tag name matches no element, yet its attributes are still collected. The reference
        // sits behind 1000 characters, so decoding has to work at the far end of a long value too:
        // 1000 times "v", then "&".
        TFirstTag T("<" + LongName + " data-" + LongName + "=\"" + LongValue + "&amp;\" title=" + LongValue + ">");
        EXPECT_EQ(T.Parser.Sy, E::CommandSy);
        ASSERT_EQ(T.Parser.Attributes->Count(), 2);
        EXPECT_EQ(T.Attr(0).WhichName, QStringLiteral("DATA-") + QString::fromLatin1(LongName.toUpper()));
        EXPECT_EQ(T.Attr(0).Name, QString::fromLatin1(LongValue) + u'&');
        EXPECT_EQ(T.Attr(1).Which, A::TitleSy);
        EXPECT_EQ(T.Attr(1).Name, QString::fromLatin1(LongValue));
        EXPECT_EQ(T.Parser.LCh, 0);
    }
}

TEST(HtmlTokenizer, NamesAndValuesOfAnyLength)
{
    // Longer than the names and values a tag usually has.
    const QByteArray LongName(80, 'q');
    const QByteArray LongValue(300, 'v');
    {
        // The name starts with "blockquote" but goes on for 80 more letters. It has to be compared
        // as a whole: a match on the beginning, or on a shortened copy, would give BlockQuoteSy.
        TFirstTag T("<blockquote" + LongName + " data-" + LongName + "=" + LongValue + " title=\"\" id=\"&amp;" +
                    LongValue + "\">");
        EXPECT_EQ(T.Parser.Sy, E::CommandSy);  // no element of that name
        ASSERT_EQ(T.Parser.Attributes->Count(), 3);
        EXPECT_EQ(T.Attr(0).Which, A::OtherAttribute);
        EXPECT_EQ(T.Attr(0).WhichName, QString::fromLatin1("DATA-" + LongName.toUpper()));
        EXPECT_EQ(T.Attr(0).Name, QString::fromLatin1(LongValue));
        EXPECT_EQ(T.Attr(1).Which, A::TitleSy);
        EXPECT_TRUE(T.Attr(1).Name.isEmpty());
        // This time the reference comes first, and the 300 characters after it must follow the
        // decoded "&" without loss.
        EXPECT_EQ(T.Attr(2).Name, QString::fromLatin1("&" + LongValue));
    }
    {
        // Names are matched whatever their case; an attribute without a
        // value keeps none.
        TFirstTag T("<tAbLe BoRdEr wIdTh=5>");
        EXPECT_EQ(T.Parser.Sy, E::TableSy);
        ASSERT_EQ(T.Parser.Attributes->Count(), 2);
        EXPECT_EQ(T.Attr(0).Which, A::BorderSy);
        EXPECT_EQ(T.Attr(0).WhichName, QStringLiteral("BORDER"));
        // A null name tells an attribute without a value from one written as title="", so isNull
        // is checked here and not just isEmpty.
        EXPECT_TRUE(T.Attr(0).Name.isNull());
        EXPECT_EQ(T.Attr(1).WhichName, QStringLiteral("WIDTH"));
        EXPECT_EQ(T.Attr(1).Value, 5);
    }
}

TEST(HtmlTokenizer, NumericValuesOfAttributes)
{
    struct TCase
    {
        const char* Page;
        // Expected TAttribute::Value. Numbers beyond the range are clamped to plus or minus
        // 2147483647, so -2147483648 does not come up even for -1e300.
        int32_t Value;
    };
    // BORDER without a value or with an unknown word counts as 1, and "none" in any case as 0.
    // WIDTH needs a complete number, with blanks around it and a "%" allowed: "12px", "1e" and
    // "x1" give 0. Halves round to the even neighbour, so 1.5 and 2.5 both give 2, 3.5 gives 4 and
    // .5 gives 0. For COL a "*" is dropped, and "*" alone means 1.
    const TCase Cases[] = {
        {"<table border>", 1},
        {"<table border=\"none\">", 0},
        {"<table border=NONE>", 0},
        {"<table border=\"thick\">", 1},
        {"<table border=3>", 3},
        {"<table width=\"50%\">", 50},
        {"<table width='12px'>", 0},
        {"<table width=\"3.5\">", 4},
        {"<table width=\"2.5\">", 2},
        {"<table width=\" -7 \">", -7},
        {"<table width=\"+1e2\">", 100},
        {"<table width=\".5\">", 0},
        {"<table width=\"1.5\">", 2},
        {"<col width=\"3*\">", 3},
        {"<col width=\"*\">", 1},
        {"<table width=\"99999999999\">", 2147483647},
        {"<table width=\"-1e300\">", -2147483647},
        {"<table width=\"1e999\">", 2147483647},
        {"<table width=\"1e\">", 0},
        {"<table width=\"x1\">", 0},
    };
    for (const TCase& C : Cases) {
        TFirstTag T(C.Page);
        ASSERT_EQ(T.Parser.Attributes->Count(), 1) << C.Page;
        EXPECT_EQ(T.Attr(0).Value, C.Value) << C.Page;
    }
}

TEST(HtmlTokenizer, CharacterReferences)
{
    struct TCase
    {
        const char* Text;
        QString Expected;
    };
    // Names are case-sensitive, and some, like "copy", work without ";" while "hellip" needs it.
    // Such a name also matches as a prefix: "&notit;" gives the not sign and "it;". Numbers
    // without digits stay as written. Tab, LF and CR become spaces and other low control codes
    // "?", while surrogates and numbers too large for Unicode become U+FFFD. 150 is 0x96, which
    // Windows-1252 maps to U+2013.
    const TCase Cases[] = {
        {"&amp;", "&"},
        {"&AMP;", "&AMP;"},
        {"&copy", QStringLiteral("\u00A9")},
        {"&copy;", QStringLiteral("\u00A9")},
        {"&hellip", "&hellip"},
        {"&hellip;", QStringLiteral("\u2026")},
        {"&copyx;", QStringLiteral("\u00A9x;")},
        {"&copy2024", QStringLiteral("\u00A92024")},
        {"&apos;", QStringLiteral("\u2019")},
        {"&Eacute;&eacute;&EACUTE;", QStringLiteral("\u00C9\u00E9&EACUTE;")},
        {"&#65;&#x41;&#X41", "AAA"},
        {"&#150;", QStringLiteral("\u2013")},  // a Windows-1252 byte
        {"&#x96;", QStringLiteral("\u2013")},
        {"&#8211;", QStringLiteral("\u2013")},
        {"&#7;", "?"},
        {"&#0;", "?"},
        {"&#10;&#9;&#13;", "   "},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#xg", "&#xg"},
        {"&xyz;", "&xyz;"},
        {"& x", "& x"},
        {"&", "&"},
        {"&&amp;", "&&"},
        {"&#x1F600;", QString::fromUcs4(U"\U0001F600")},
        {"&#xD800;", QStringLiteral("\uFFFD")},
        {"&#99999999999999999999;", QStringLiteral("\uFFFD")},
        {"&abcdefghijklmnop;", "&abcdefghijklmnop;"},
        {"&notit;", QStringLiteral("\u00ACit;")},
        {"&ltabcdefghijkl", QStringLiteral("<abcdefghijkl")},
    };
    for (const TCase& C : Cases) {
        // The static decoder and the tokenizer have to agree, so each case runs through both.
        EXPECT_EQ(THtmlParser::DecodeEntities(QString::fromLatin1(C.Text), 1252), C.Expected) << C.Text;
        // The same inside a text run of a page.
        TParserFixture F(QByteArray("[") + C.Text + "]");
        // The brackets put a character right behind the reference. "&copy" is thus followed by "]"
        // here but by the end of the string above, and a "]" swallowed while looking for ";" would
        // show.
        const std::vector<TSymbol> L = Symbols(F.Parser);
        // One run is required: the "<" decoded from "&ltabcdefghijkl" is text and must not open a
        // tag.
        ASSERT_EQ(L.size(), 1u) << C.Text;
        // Decoded blanks are not collapsed as blanks of the source are: "&#10;&#9;&#13;" keeps its
        // three spaces.
        EXPECT_EQ(L[0].Text, QStringLiteral("[") + C.Expected + QStringLiteral("]")) << C.Text;
    }
    EXPECT_EQ(THtmlParser::DecodeEntities(QString(), 1252), QString());
}

TEST(HtmlTokenizer, NumericReferencesToC1BytesFollowThePagesCodePage)
{
    struct TCase
    {
        int32_t CodePage;
        const char* Text;
        QString Expected;
    };
    // In the first row 129 has no character in Windows-1252 and passes through as U+0081, 159 maps
    // to U+0178, and 127 lies below the C1 range and stays as it is.
    const TCase Cases[] = {
        {1252, "&#150;&#129;&#159;&#127;", QStringLiteral("\u2013\u0081\u0178\u007F")},
        {28591, "&#150;", QStringLiteral("\u0096")},  // Latin-1 has its own control there
        // Pages whose code page has no such single byte: as Windows-1252.
        {65001, "&#150;&#x81;", QStringLiteral("\u2013\u0081")},
        {1200, "&#150;", QStringLiteral("\u2013")},
        {932, "&#150;", QStringLiteral("\u2013")},
        // Named references never go through the code page.
        {28591, "&ndash;", QStringLiteral("\u2013")},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(THtmlParser::DecodeEntities(QString::fromLatin1(C.Text), C.CodePage), C.Expected) << C.Text;
}

TEST(HtmlTokenizer, TextRunsCollapseWhiteSpaceAndKeepSourceIndexes)
{
    // The blanks at 2 to 6 become one space that keeps index 2, so "b" follows with 7. "&lt;"
    // fills 8 to 11 and its "<" gets the index of the "&"; "c" is then at 12. A form feed is kept
    // as a character of the run.
    TParserFixture F(" a \r\n\t b&lt;c\fd<br>");
    F.Start();
    F.Parser.Next();
    ASSERT_EQ(F.Parser.Sy, E::StringSy);
    // A reference into the parser's own token, so it is read out completely before the next call
    // of Next().
    const TTokenObj& T = *F.Parser.LCToken;
    EXPECT_EQ(T.S(), QStringLiteral(" a b<c\fd"));
    const std::vector<int32_t> Expected{0, 1, 2, 7, 8, 12, 13, 14};
    std::vector<int32_t> Index;
    for (int K = 1; K <= T.Count(); ++K)
        Index.push_back(T.I[size_t(K)]);
    EXPECT_EQ(Index, Expected);
    F.Parser.Next();
    EXPECT_EQ(F.Parser.Sy, E::BRSy);
    // TagIndex is the position of the "<", not of the tag name or the ">".
    EXPECT_EQ(F.Parser.TagIndex, 15);
}

// Long runs cross the reader's decoded blocks and its progress steps, with
// characters of one, two and three bytes: every character keeps the byte
// index it starts at, and progress is reported at every 4,096th character
// read, from the position after it.
TEST(HtmlTokenizer, LongTextRunsKeepIndexesAndProgressAcrossBlocks)
{
    // Both ways of reading a run are held to the same expected data; they differ in whether blanks
    // collapse.
    for (const bool Pre : {false, true}) {
        QString Text;
        // A little over 20,000 characters, which makes four progress steps: after 4,096, 8,192,
        // 12,288 and 16,384.
        while (Text.size() < 20000)
            Text += QStringLiteral(u"abéc d  e&amp;f€	g àéî xyz ");
        TParserFixture F(Text.toUtf8() + "<br>", 65001);
        // What the reader gives, worked out from the source: byte index of
        // each character; a run of blanks is one space unless preformatted.
        QString Want;
        // WantIndex has an entry for each character delivered, EndOfChar for each character read.
        // The two drift apart at references and dropped blanks, and progress goes by the
        // characters read.
        std::vector<int32_t> WantIndex, EndOfChar;
        int32_t Byte = 0;
        // The test for K >= 0 comes first because the loop asks for Blank(K - 1) at K = 0.
        auto Blank = [&](qsizetype K) { return K >= 0 && (Text[K] == u' ' || Text[K] == u'\t'); };
        for (qsizetype K = 0; K < Text.size(); ++K) {
            const char16_t C = Text[K].unicode();
            const int32_t Start = Byte;
            // Five characters are read and one is delivered, with the index of the "&". K moves on
            // by 4 here and by 1 in the loop header.
            if (Text.mid(K, 5) == QLatin1String("&amp;")) {
                for (int L = 0; L < 5; ++L)
                    EndOfChar.push_back(++Byte);
                K += 4;
                Want += u'&';
                WantIndex.push_back(Start);
                continue;
            }
            // Length of the character in UTF-8. Three bytes suffice as the upper case because the
            // text holds no surrogate pairs.
            Byte += C < 0x80 ? 1 : C < 0x800 ? 2 : 3;
            EndOfChar.push_back(Byte);
            // Skipped after EndOfChar was extended: a dropped blank yields no character but still
            // counts towards progress.
            if (!Pre && Blank(K) && Blank(K - 1))
                continue;
            Want += Blank(K) ? QChar(u' ') : QChar(C);  // the reader gives a tab as a space
            WantIndex.push_back(Start);
        }
        F.Start();
        TTokenObj T;
        // Preformatted text is read by calling ReadTextRun directly into a token of the test; the
        // normal case goes through Next() and finds its token in the parser.
        if (Pre)
            F.Parser.ReadTextRun(T, ThtWhiteSpaceStyle::wsPre);
        else {
            F.Parser.Next();
            ASSERT_EQ(F.Parser.Sy, E::StringSy);
        }
        const TTokenObj& Got = Pre ? T : *F.Parser.LCToken;
        ASSERT_EQ(Got.S(), Want) << Pre;
        std::vector<int32_t> Index;
        for (int K = 1; K <= Got.Count(); ++K)
            Index.push_back(Got.I[size_t(K)]);
        EXPECT_EQ(Index, WantIndex) << Pre;
        // The run stops on the "<" without consuming it, so the next symbol can start there.
        EXPECT_EQ(F.Parser.LCh, u'<');
        const int32_t Size = F.Buffer->Size();
        std::vector<int32_t> WantProgress;
        // EndOfChar counts from 0, so the position after the Nth character is at N - 1. No closing
        // report of 50 is expected, since reading stops at "<br>" and does not reach the end of
        // input.
        for (size_t N = 4096; N <= EndOfChar.size(); N += 4096)
            WantProgress.push_back(int32_t(int64_t(EndOfChar[N - 1]) * 50 / Size));
        EXPECT_EQ(F.Stack.fProgress, WantProgress) << Pre;
    }
}

TEST(HtmlTokenizer, ControlCharactersStartATextRunWithAQuestionMark)
{
    // A control character gives an empty run first and then opens the next one as "?". So \x01
    // yields "" and "?x", where the second run stops before \x08, which again yields "" and then
    // "?".
    const std::vector<TSymbol> Expected{{E::StringSy, ""}, {E::StringSy, "?x"}, {E::StringSy, ""}, {E::StringSy, "?"}};
    EXPECT_EQ(Symbols(QByteArray("\x01x\x08", 3)), Expected);
}

// A NUL is never the end of the page: dropped from text, as browsers drop
// it; in a tag, an attribute or a comment it reads as U+FFFD.
TEST(HtmlTokenizer, NulIsDroppedFromTextAndReplacedInTags)
{
    // A NUL inside a C string literal would cut the page short, so pages are written with "~" and
    // converted while the length is known.
    auto Nul = [](QByteArray S) { return S.replace('~', '\0'); };
    {
        const std::vector<TSymbol> Expected{{E::PSy, {}}, {E::StringSy, "before after"}, {E::PEndSy, {}},
                                            {E::StringSy, "x"}};
        // The blank between two NULs is still a single space, and the NUL at the end of the page
        // adds no further symbol after "x".
        EXPECT_EQ(Symbols(Nul("<p>be~fore~ ~af~ter</p><!-- ~ -->x~")), Expected);
    }
    {
        // Covers a NUL in a quoted value, in an unquoted one, and as the whole value, where it
        // must neither end the value nor the tag.
        TFirstTag T(Nul("<p title=\"x~y\" class=a~b id=~>z~z"));
        ASSERT_EQ(T.Parser.Attributes->Count(), 3);
        EXPECT_EQ(T.Attr(0).Name, QStringLiteral("x\uFFFDy"));
        EXPECT_EQ(T.Attr(1).Name, QStringLiteral("a\uFFFDb"));
        EXPECT_EQ(T.Attr(2).Name, QStringLiteral("\uFFFD"));
        EXPECT_EQ(T.Parser.LCh, u'z');
        T.Parser.Next();
        EXPECT_EQ(T.Parser.LCToken->S(), QStringLiteral("zz"));
    }
}

TEST(HtmlTokenizer, IdsRegisterAtTheirSourceIndexOutsideTheCountingPass)
{
    const QByteArray Page = "<p id=first>x<a ID='two' name=n><b id=\"\">";
    {
        TParserFixture F(Page);
        Symbols(F.Parser);
        // Of the four candidates two are registered: the name attribute and the empty id add
        // nothing. ID in upper case counts like id.
        ASSERT_EQ(F.Stack.fIds.size(), 2u);
        EXPECT_EQ(F.Stack.fIds[0].first, QStringLiteral("first"));
        EXPECT_EQ(F.Stack.fIds[0].second, 11);  // the ">" after the value
        EXPECT_EQ(F.Stack.fIds[1].first, QStringLiteral("two"));
    }
    {
        TParserFixture F(Page);
        // The counting pass reads the same tags but must leave the stack's ids untouched.
        F.Parser.LinkSearch = true;
        Symbols(F.Parser);
        EXPECT_TRUE(F.Stack.fIds.empty());
    }
}

TEST(HtmlTokenizer, CountingPassCollectsNoText)
{
    TParserFixture F("some text &amp; more<b>");
    F.Parser.LinkSearch = true;
    F.Start();
    F.Parser.Next();
    EXPECT_EQ(F.Parser.Sy, E::StringSy);
    // The run is still reported as a symbol, so the sequence of symbols stays the same, but its
    // token is empty.
    EXPECT_EQ(F.Parser.LCToken->Count(), 0);
    F.Parser.Next();
    EXPECT_EQ(F.Parser.Sy, E::BSy);
}

TEST(HtmlTokenizer, MalformedPagesEndCleanly)
{
    // Each ends in a symbol list without a hang; the last symbol is whatever
    // the broken tail gives, the reader just has to reach the end.
    const char* Pages[] = {
        "<a href=\"never closed",
        "<a href='x' <b>",
        "<",
        "<<<<<<<<",
        "</",
        "<a =x>",
        "<a b=>",
        "<p class=\"a\" / / / >",
        "&#99999999999999999999999999999999999999999",
        "&#x&#x&#",
        "<div\r\n\r\n id\r\n=\r\n'a'\r\n>",
    };
    for (const char* Page : Pages) {
        TParserFixture F(Page);
        // A tokenizer stuck on one symbol would fill the list to the limit of 1000, which the
        // check below 100 turns into a failure instead of a hang.
        const std::vector<TSymbol> L = Symbols(F.Parser, 1000);
        EXPECT_LT(L.size(), 100u) << Page;
        EXPECT_EQ(F.Parser.LCh, 0) << Page;
    }
    {
        // An attribute without a name is dropped, but the tag keeps its symbol.
        TFirstTag T("<a =x>");
        EXPECT_EQ(T.Parser.Sy, E::ASy);
        EXPECT_EQ(T.Parser.Attributes->Count(), 0);
    }
}

TEST(HtmlTokenizer, WithoutAStackTheParserKeepsTheSourceIndexItself)
{
    const QByteArray Page = "ab&#150;<b id=x>";
    // The parser is given a pointer to Doc, which is therefore declared first and destroyed last.
    TBuffer Doc(Page.constData(), int32_t(Page.size()), 1252, QStringLiteral("t.htm"));
    THtmlParser Parser(&Doc);
    Parser.GetCh();
    Parser.Next();
    // With no stack to ask, 150 is resolved through the 1252 given to the buffer.
    EXPECT_EQ(Parser.LCToken->S(), QStringLiteral("ab\u2013"));  // the buffer's code page
    Parser.Next();
    EXPECT_EQ(Parser.Sy, E::BSy);
    // "ab" takes 0 and 1 and "&#150;" takes 2 to 7, so the "<" is at 8. The tag also carries an
    // id, which must be read without a stack to register it.
    EXPECT_EQ(Parser.TagIndex, 8);
    EXPECT_EQ((*Parser.Attributes)[0]->CodePage, 1252);
}

TEST(HtmlTokenizer, CommentsBetweenTagsAndInsideTags)
{
    // Comments vanish in the reader, before the tokenizer sees them. The <b> inside the first one
    // is no symbol, and the one within the tag leaves just "<b >".
    const std::vector<TSymbol> Expected{{E::BSy, {}}, {E::StringSy, "x"}, {E::BEndSy, {}}};
    EXPECT_EQ(Symbols("<!DOCTYPE html><!-- <b> --><b <!-- c -->>x</b>"), Expected);
}

} // namespace
