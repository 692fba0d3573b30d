// Character reader of the HTML parser: what the tokenizer sees of a page.
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"
#include "html/style/style_parser.h"
#include "parser_test_stack.h"

#include <gtest/gtest.h>

namespace {

// Every character GetCh hands out, up to the end of input.
QString ReadAll(THtmlParser& aParser, int aLimit = 100000)
{
    QString S;
    aParser.GetCh();
    for (int I = 0; I < aLimit && aParser.LCh != 0; ++I) {
        S += QChar(aParser.LCh);
        aParser.GetCh();
    }
    return S;
}

QString ReadAll(const QByteArray& aText)
{
    TParserFixture F(aText);
    return ReadAll(F.Parser);
}

struct TCase
{
    const char* Input;
    const char* Expected;
};

TEST(HtmlReader, LineEndsReachTheTokenizerAsOneCarriageReturn)
{
    const TCase Cases[] = {
        {"a\r\nb", "a\rb"},     {"a\n\rb", "a\rb"},       {"a\rb", "a\rb"},
        {"a\nb", "a\rb"},       {"a\r\n\nb", "a\r\rb"},   {"a\r\r\nb", "a\r\rb"},
        {"a\r\t\nb", "a\r b"},  // TAB keeps the CR pending, the LF pairs with it
        {"a\tb", "a b"},        {"\n\n", "\r\r"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ReadAll(QByteArray(C.Input)), QString::fromLatin1(C.Expected)) << C.Input;
}

TEST(HtmlReader, CommentsDeclarationsAndServerBlocksProduceNothing)
{
    const TCase Cases[] = {
        {"a<!-- x -->b", "ab"},
        {"a<!-- x -- >b", "ab"},
        {"a<!-- x --\r\n>b", "ab"},
        {"a<!-- x --!>b", "ab"},
        {"a<!-- 1 > 2 -- still -->b", "ab"},  // ">" alone does not end it
        {"a<!-- - x -->b", "ab"},
        {"a<!---->b", "ab"},
        {"a<!------>b", "ab"},
        // Closed at once, as in browsers (Chromium: "ab", "ab", "ab-->c").
        {"a<!-->b", "ab"},
        {"a<!--->b", "ab"},
        {"a<!-->b-->c", "ab-->c"},
        {"a<!DOCTYPE html PUBLIC \"x\">b", "ab"},
        {"a<!>b", "ab"},
        {"a<!-x>b", "ab"},
        {"a<![CDATA[x>y]]>b", "ay]]>b"},  // skipped only up to its first ">"
        {"a<% if x > 1 %>b", "ab"},
        {"a<%%>b", "ab"},
        {"a<%x", "a"},  // an open server block ends with the input
        {"a<b", "a<b"},
        {"a<", "a<"},
        {"a<!--x-->", "a"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ReadAll(QByteArray(C.Input)), QString::fromLatin1(C.Expected)) << C.Input;
}

TEST(HtmlReader, ScriptBodiesSeeCommentsAsText)
{
    TParserFixture F("<!-- x --><%y%>");
    F.Parser.InScript = true;
    EXPECT_EQ(ReadAll(F.Parser), QStringLiteral("<!-- x --><%y%>"));
}

TEST(HtmlReader, EndOfInputInsideACommentIsAnError)
{
    for (const char* Input : {"a<!-- never closed", "a<!-- x -- y", "a<!DOCTYPE", "a<!--#include file=\"x"}) {
        TParserFixture F(Input);
        F.Parser.IncludeEvent = [](QObject*, const QString&, const QStringList&, std::unique_ptr<TBuffer>&) {};
        try {
            ReadAll(F.Parser);
            ADD_FAILURE() << "no error for " << Input;
        } catch (const EParseError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Open Comment at End of HTML File")) << Input;
        }
    }
}

struct TIncludeLog
{
    struct TCall
    {
        QString Command;
        QStringList Params;
    };
    std::vector<TCall> Calls;
    QByteArray Reply;  // text of the included document, none when null
    bool Replies = false;

    TIncludeType Handler()
    {
        return [this](QObject*, const QString& aCommand, const QStringList& aParams, std::unique_ptr<TBuffer>& aDoc) {
            Calls.push_back({aCommand, aParams});
            if (Replies)
                aDoc = std::make_unique<TBuffer>(Reply.constData(), int32_t(Reply.size()), 1252, QStringLiteral("inc"));
        };
    }
};

TEST(HtmlReader, IncludeDirectivesPassCommandAndParameters)
{
    struct TInclude
    {
        const char* Input;
        const char* Command;
        QStringList Params;
    };
    const TInclude Cases[] = {
        {"<!--#name-->", "name", {}},
        {"<!--#name -->", "name", {}},
        {"<!--#include file=\"a b.htm\" x=1-2 -->", "include", {"file=a b.htm", "x=1"}},
        {"<!--#echo var='t\r\nu' flag -->", "echo", {"var=t u", "flag="}},
        {"<!--#echo text=\"&lt;&amp;&#65;\"-->", "echo", {"text=<&A"}},
        {"<!--#put a=\"<!-- x\" -->", "put", {"a=<!-- x"}},  // no directive inside a directive
    };
    for (const TInclude& C : Cases) {
        TIncludeLog Log;
        TParserFixture F(QByteArray("[") + C.Input + "]");
        F.Parser.IncludeEvent = Log.Handler();
        EXPECT_EQ(ReadAll(F.Parser), QStringLiteral("[]")) << C.Input;
        ASSERT_EQ(Log.Calls.size(), 1u) << C.Input;
        EXPECT_EQ(Log.Calls[0].Command, QString::fromLatin1(C.Command)) << C.Input;
        EXPECT_EQ(Log.Calls[0].Params, C.Params) << C.Input;
    }
}

TEST(HtmlReader, WithoutHandlerADirectiveIsAComment)
{
    EXPECT_EQ(ReadAll(QByteArray("a<!--#include file=x -->b")), QStringLiteral("ab"));
}

TEST(HtmlReader, IncludedDocumentIsReadInPlaceWithTheDirectivesIndex)
{
    TIncludeLog Log;
    Log.Replies = true;
    Log.Reply = "XY\r\nZ";
    TParserFixture F("ab<!--#inc-->cd");
    F.Parser.IncludeEvent = Log.Handler();
    QString Text;
    std::vector<int32_t> Index;
    F.Parser.GetCh();
    while (F.Parser.LCh != 0) {
        Text += QChar(F.Parser.LCh);
        Index.push_back(F.Parser.SourceIndex());
        F.Parser.GetCh();
    }
    EXPECT_EQ(Text, QStringLiteral("abXY\rZcd"));
    // Included characters carry the index of the document's last character
    // read: the ">" of the directive at 12.
    const std::vector<int32_t> Expected{0, 1, 12, 12, 12, 12, 13, 14};
    EXPECT_EQ(Index, Expected);
    EXPECT_EQ(F.Parser.IncludeDepth(), 0);
}

TEST(HtmlReader, SelfIncludingPagesEnd)
{
    // Every included page includes itself again: reading stops nesting at the
    // limit and still reads every level to its end.
    TIncludeLog Log;
    Log.Replies = true;
    Log.Reply = "x<!--#again-->y";
    TParserFixture F("<!--#again-->.");
    F.Parser.IncludeEvent = Log.Handler();
    const QString Text = ReadAll(F.Parser);
    const int Depth = THtmlParser::cMaxIncludeDepth;
    EXPECT_EQ(Text, QString(Depth, QLatin1Char('x')) + QString(Depth, QLatin1Char('y')) + QStringLiteral("."));
    EXPECT_EQ(int(Log.Calls.size()), Depth + 1);
}

TEST(HtmlReader, ParserFreesIncludesStillOpen)
{
    TIncludeLog Log;
    Log.Replies = true;
    Log.Reply = "inner<!--#more-->text";
    TParserFixture F("<!--#inc-->outer");
    F.Parser.IncludeEvent = Log.Handler();
    F.Parser.GetCh();
    F.Parser.GetCh();  // "n" of "inner", then deeper still
    for (int I = 0; I < 6; ++I)
        F.Parser.GetCh();
    EXPECT_EQ(F.Parser.IncludeDepth(), 2);
    // The fixture's destruction frees both included buffers (the leak
    // checker of the sanitizer build tells otherwise).
}

TEST(HtmlReader, IdentifiersAndWhiteSpace)
{
    TParserFixture F("  \r\n\f  _ab-1.c 9");
    F.Start();
    F.Parser.SkipWhiteSpace();
    QString Name;
    ASSERT_TRUE(F.Parser.GetIdentifier(Name));
    EXPECT_EQ(Name, QStringLiteral("_ab-1"));
    EXPECT_EQ(F.Parser.LCh, u'.');
    F.Parser.GetCh();
    ASSERT_TRUE(F.Parser.GetIdentifier(Name));
    EXPECT_EQ(Name, QStringLiteral("c"));
    F.Parser.SkipWhiteSpace();
    EXPECT_FALSE(F.Parser.GetIdentifier(Name));
    EXPECT_TRUE(Name.isEmpty());
    EXPECT_EQ(F.Parser.PeekChar(), 0);
}

TEST(HtmlReader, ProgressEvery4096CharactersAndAtTheEndButNotWhileCounting)
{
    const QByteArray Page(10000, 'x');
    {
        TParserFixture F(Page);
        ReadAll(F.Parser);
        // Position after the 4096th and 8192nd character and at the end, as
        // a share of the 50 % given to parsing.
        const std::vector<int32_t> Expected{4096 * 50 / 10000, 8192 * 50 / 10000, 50};
        EXPECT_EQ(F.Stack.fProgress, Expected);
    }
    {
        TParserFixture F(Page);
        F.Parser.LinkSearch = true;
        ReadAll(F.Parser);
        EXPECT_TRUE(F.Stack.fProgress.empty());
    }
    {
        TParserFixture F(Page, 1252, false);  // a prescan's stack: no document
        ReadAll(F.Parser);
        EXPECT_TRUE(F.Stack.fProgress.empty());
    }
}

TEST(HtmlReader, NoBreakReachesTheDocument)
{
    TParserFixture F("");
    F.Parser.SetNoBreak(true);
    EXPECT_TRUE(F.Parser.NoBreak());
    EXPECT_TRUE(F.Stack.fNoBreak);
}

} // namespace

TEST(HtmlReader, SourceIndexIsTheByteOffsetOfEachCharacter)
{
    // Two- and three-byte forms among ASCII, over several decoded blocks.
    QByteArray Text;
    std::vector<int32_t> Expected;
    while (Text.size() < 20000)
        for (const char* Piece : {"a", "\xC3\xA9", "b", "\xE2\x82\xAC", "d"}) {
            Expected.push_back(int32_t(Text.size()));
            Text += Piece;
        }
    TParserFixture F(Text, 65001);
    std::vector<int32_t> Index;
    F.Parser.GetCh();
    while (F.Parser.LCh != 0) {
        Index.push_back(F.Parser.SourceIndex());
        F.Parser.GetCh();
    }
    EXPECT_EQ(Index, Expected);
    EXPECT_EQ(F.Parser.SourceIndex(), Text.size());
}
