// The document builder: real pages parsed into a document, checked by the
// shape of the tree (blocks, text sections, rules, breaks), the styles the
// nodes carry, the title, the quirks decision and charset switches.
#include "html/foundation/attributes.h"
#include "html/foundation/input_buffer.h"
#include "html/foundation/link_targets.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/image_maps.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_blocks.h"
#include "html/layout/table_model.h"
#include "html/layout/text_section.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/font_metrics.h"
#include "html/style/html_fonts.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include "cell_metrics.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The tree in one line: text sections as 'text' (#8 as "|", an image as "*", no-break space
// as "~"; a section that never received text as "_", as the one every
// document opens first), blocks as tag[...], list items as li<number>[...], rules, line
// breaks and page breaks by name.
QString Describe(const TCellBasic& Cell);

// Describe and DescribeNode call each other, so nested blocks and table cells come out as nested
// brackets in one string that a test can compare whole.
QString DescribeNode(const TSectionBase* N)
{
    if (auto* S = dynamic_cast<const TSection*>(N)) {
        if (S->BuffS.isEmpty())
            return QStringLiteral("_");
        QString T = S->BuffS;
        // The marks are put in before the trimming, because trimmed() counts a no-break space as
        // white space and would drop it. The empty list item shows as '~' thanks to this order.
        T.replace(QChar(8), QLatin1Char('|'))
            .replace(QChar(160), QLatin1Char('~'))
            .replace(QChar(4), QLatin1Char('*'));
        return QLatin1Char('\'') + T.trimmed() + QLatin1Char('\'');
    }
    if (auto* T = dynamic_cast<const TTableBlock*>(N)) {
        // table{(cell cell) (cell)}: rows in order, "-" where a span reaches
        QStringList Rows;
        for (const auto& Row : T->Table->Rows) {
            QStringList Cells;
            for (int I = 0; I < Row->Count(); ++I)
                Cells << ((*Row)[I]->Cell() ? QLatin1Char('[') + Describe(*(*Row)[I]->Cell()) + QLatin1Char(']')
                                            : QStringLiteral("-"));
            Rows << QLatin1Char('(') + Cells.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        return QStringLiteral("table{") + Rows.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    if (auto* W = dynamic_cast<const TTableAndCaptionBlock*>(N))
        return QStringLiteral("wrap[") + Describe(*W->MyCell) + QLatin1Char(']');
    // The question mark sets a rule block without its rule apart, so such a tree does not pass for
    // a plain "hr".
    if (auto* HR = dynamic_cast<const THRBlock*>(N))
        return HR->MyHRule ? QStringLiteral("hr") : QStringLiteral("hr?");
    // The number is part of the text, so the list tests check the counting together with the
    // shape.
    if (auto* LI = dynamic_cast<const TBlockLI*>(N))
        return QStringLiteral("li%1[").arg(LI->ListNumb()) + Describe(*LI->MyCell) + QLatin1Char(']');
    if (auto* F = dynamic_cast<const TFieldsetBlock*>(N))
        return QStringLiteral("fieldset{") + Describe(*F->Legend()) + QStringLiteral("}[") + Describe(*F->MyCell) +
               QLatin1Char(']');
    // The general block comes after the special kinds: tables and list items are blocks too and
    // would otherwise be caught here, losing their rows and numbers.
    if (auto* B = dynamic_cast<const TBlock*>(N))
        return B->Properties()->PropTag + QLatin1Char('[') + Describe(*B->MyCell) + QLatin1Char(']');
    if (dynamic_cast<const TLineBreak*>(N))
        return QStringLiteral("br");
    if (dynamic_cast<const TPage*>(N))
        return QStringLiteral("page");
    // A node of an unexpected kind leaves a mark, so the comparison fails instead of passing it
    // over.
    return QStringLiteral("?");
}

// An empty cell gives an empty string, which is why a list without items reads "ul[]".
QString Describe(const TCellBasic& Cell)
{
    QStringList Parts;
    for (int I = 0; I < Cell.Count(); ++I)
        Parts << DescribeNode(Cell[I]);
    return Parts.join(QLatin1Char(' '));
}

// Each test drives real parses through Build and then looks at Doc and Parser. The handlers and
// the XHTML flag are set before Build, which hands them on; they keep their values for further
// builds in the same test.
class HtmlBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Old = SetFontMetricsProvider(std::make_shared<TCellMetrics>());
        // Emptied after the provider is switched, so that no font cached under the former provider
        // is used with the new one. TearDown empties it again before the former provider returns.
        GetFontCache().Clear();
    }
    void TearDown() override
    {
        // The parser was given the bare address of Buffer, so it goes first. The document goes
        // before the font cache is emptied.
        Parser.reset();
        Doc.reset();
        Buffer.reset();
        GetFontCache().Clear();
        SetFontMetricsProvider(Old);
    }

    // Parses Html (bytes in CodePage) into a fresh document.
    ThtDocument& Build(const QByteArray& Html, int32_t CodePage = 1252, bool Quirks = false)
    {
        return Build(std::make_unique<TBuffer>(Html.constData(), int32_t(Html.size()), CodePage,
                                               QStringLiteral("t.htm")),
                     Quirks);
    }
    // Takes over Source and replaces the document, buffer and parser of an earlier call. The
    // returned reference, and pointers to blocks taken from it, end with the next Build.
    ThtDocument& Build(std::unique_ptr<TBuffer> Source, bool Quirks = false)
    {
        Doc = std::make_unique<ThtDocument>(nullptr, nullptr);
        // The code page is read from Source here, before Source is moved into Buffer below and
        // becomes null.
        Doc->SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF,
                      0xFFFFFF, false, true, Source->CodePage(), 1, 5, 10);
        Doc->SetUseQuirksMode(Quirks);
        Buffer = std::move(Source);
        Parser = std::make_unique<THtmlParser>(Buffer.get());
        // The flag has to be in place before ParseHtml runs, as an XHTML document may switch its
        // code page by the XML declaration before any text is decoded.
        Parser->SetIsXHTML(XHTML);
        Parser->ParseHtml(Doc.get(), Include, nullptr, Meta, Link, nullptr);
        return *Doc;
    }
    // The first item of the document is the body block. The cast to a reference throws
    // std::bad_cast if it is something else, so a wrong tree ends the test instead of giving a
    // null pointer.
    TBlock& Body() const { return dynamic_cast<TBlock&>(*(*Doc)[0]); }
    std::string Tree() const { return Describe(*Body().MyCell).toStdString(); }
    // The I-th block of the body (text sections are passed over).
    TBlock* BlockAt(int I) const
    {
        const TCellBasic& Cell = *Body().MyCell;
        for (int K = 0; K < Cell.Count(); ++K)
            if (auto* B = dynamic_cast<TBlock*>(Cell[K]); B && I-- == 0)
                return B;
        return nullptr;
    }

    std::shared_ptr<ThtFontMetricsProvider> Old;
    std::unique_ptr<TBuffer> Buffer;
    std::unique_ptr<ThtDocument> Doc;
    std::unique_ptr<THtmlParser> Parser;
    bool XHTML = false;
    TIncludeType Include;
    TMetaType Meta;
    TLinkType Link;
};

// Besides giving the decision, checks that making it leaves the buffer where it was and no
// property stack behind, so a parse can follow as if nothing had been read.
bool Quirks(const QByteArray& Html)
{
    TBuffer B(Html.constData(), int32_t(Html.size()), 1252, QStringLiteral("t.htm"));
    THtmlParser P(&B);
    const int32_t Start = B.Position();
    const bool Result = P.ShouldUseQuirksMode();
    EXPECT_EQ(B.Position(), Start) << Html.constData();
    EXPECT_EQ(P.PropStack(), nullptr);
    return Result;
}

TEST(HtmlDocumentType, QuirksDecisionAndPositionPutBack)
{
    struct TCase
    {
        const char* Html;
        bool Quirks;
    };
    // A doctype has to name HTML and stand before the HTML, HEAD or BODY tag to count. After that
    // its identifiers decide: HTML 3.2, or a system identifier of loose.dtd without a public one,
    // still means quirks, while the 4.01 and XHTML ones and the bare form do not.
    const TCase Cases[] = {
        {"<html><body>x", true},
        {"no tags at all", true},
        {"<!DOCTYPE html>\n<html>", false},
        {"<!DOCTYPE html><html>", false},
        {"<!doctype HTML >x<html>", false},
        {"<!DOCTYPE>x<html>", false},
        {"<!-- c --><!DOCTYPE html>\n<html>", false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>", false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><html>",
         false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\"><html>", true},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"><html>", false},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML Basic 1.1//EN\"><html>", false},
        {"<!DOCTYPE html SYSTEM \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html>", false},
        {"<!DOCTYPE html SYSTEM \"http://www.w3.org/TR/html4/loose.dtd\"><html>", true},
        {"<!DOCTYPE html SYSTEM \"about:legacy-compat\"><html>", false},
        {"<html><!DOCTYPE html>\n<body>", true},  // after HTML: not looked at
        {"<!DOCTYPE svg>\n<html>", true},
        // Other tags before it are passed over; only HTML, HEAD or BODY, in
        // any case and as the whole name, end the scan.
        {"<title>t</title><!DOCTYPE html><html>", false},
        {"<HeAd><!DOCTYPE html>", true},
        {"<headline><!DOCTYPE html><html>", false},
        {"<bodyguard><b><!DOCTYPE html>", false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(Quirks(C.Html), C.Quirks) << C.Html;
}

// The code page a leading XML declaration gives a buffer read as CodePage.
int32_t ScannedCodePage(const QByteArray& Html, int32_t CodePage)
{
    TBuffer B(Html.constData(), int32_t(Html.size()), CodePage, QStringLiteral("t.htm"));
    THtmlParser P(&B);
    P.ScanXmlEncoding();
    // The scan goes back to the start, so the declaration itself is read again by the parse that
    // follows.
    EXPECT_EQ(B.Position(), 0);
    return B.CodePage();
}

TEST(HtmlXmlEncoding, LeadingDeclarationWithDoubleQuotesOnly)
{
    EXPECT_EQ(ScannedCodePage("<?xml version=\"1.0\" encoding=\"windows-1252\"?><html>", 65001), 1252);
    // The starting code page differs from the declared one, so an unchanged 28591 shows that the
    // single-quoted form was not taken.
    EXPECT_EQ(ScannedCodePage("<?xml version='1.0' encoding='windows-1252'?><html>", 28591), 28591);
    // The declaration is well formed but stands after a doctype, so it does not lead the buffer
    // and is not taken.
    EXPECT_EQ(ScannedCodePage("<!DOCTYPE html><?xml version=\"1.0\" encoding=\"windows-1252\"?>", 28591), 28591);
    // A name that stands for no known character set leaves the code page as it was.
    EXPECT_EQ(ScannedCodePage("<?xml encoding=\"no-such-set\"?>", 28591), 28591);
    EXPECT_EQ(ScannedCodePage("<?xml version=\"1.0\" encoding=\"utf-8", 1252), 65001);  // cut off: still read
}

TEST_F(HtmlBuilder, XmlDeclarationSwitchesAnXhtmlDocumentBeforeParsing)
{
    XHTML = true;
    // The byte E9 is an accented e in windows-1252 but no complete character in UTF-8, the
    // starting code page. The right letter thus shows that the switch came before the text was
    // decoded.
    Build("<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>caf\xe9", 65001);
    EXPECT_EQ(Buffer->CodePage(), 1252);
    EXPECT_EQ(Tree(), std::string("_ p['caf\xc3\xa9']"));
}

TEST_F(HtmlBuilder, XmlDeclarationInTheBodyMarksTheDocumentXhtml)
{
    // Here the XHTML flag starts out false and the declaration turns it on. The bytes C3 A9 are
    // one letter in UTF-8 and two characters in 1252, the starting code page, so the expected text
    // shows the encoding was taken as well.
    Build("<?xml version=\"1.0\" encoding=\"utf-8\"?><p>caf\xc3\xa9");
    EXPECT_TRUE(Parser->IsXHTML());
    EXPECT_EQ(Tree(), std::string("_ p['café']"));
}

TEST_F(HtmlBuilder, MetaCharsetDecidesTheWholePageUnlessTheCodePageIsFixed)
{
    Build("<meta charset=\"utf-8\"><p>caf\xc3\xa9");
    EXPECT_EQ(Tree(), std::string("_ p['café']"));
    // The text before the declaration is read in it too.
    Build("<p>caf\xc3\xa9</p><meta charset=\"windows-1251\"><p>\xe0");
    EXPECT_EQ(Tree(), std::string("_ p['caf\xd0\x93\xc2\xa9'] p['\xd0\xb0']"));
    EXPECT_EQ(Buffer->CodePage(), 1251);
    // A FONT charset sets the font's character set; the decoding stays.
    Build("<meta charset=\"windows-1251\"><font charset=\"iso-8859-7\">\xe0</font>");
    // E0 would be a Greek letter in iso-8859-7; the Cyrillic one shows that the bytes are still
    // read as windows-1251.
    EXPECT_EQ(Tree(), std::string("'\xd0\xb0'"));

    Build("<meta charset=\"no-such-set\"><p>caf\xe9");
    // An unknown name changes nothing: E9 is read in 1252, the page's starting code page.
    EXPECT_EQ(Tree(), std::string("_ p['café']"));

    // A buffer made from text has a fixed code page.
    Build(std::make_unique<TBuffer>(QString::fromUtf8("<meta charset=\"utf-8\"><p>caf\xc3\xa9"), QStringLiteral("t"),
                                    1252));
    EXPECT_EQ(Tree(), std::string("_ p['café']"));
}

TEST_F(HtmlBuilder, MetaEventSeesEveryDeclaration)
{
    QStringList Seen;
    Meta = [&](QObject*, const QString& HttpEq, const QString& Name, const QString& Content) {
        Seen << HttpEq + QLatin1Char('|') + Name + QLatin1Char('|') + Content;
    };
    Build("<meta name=author content=me><meta charset=utf-8>");
    // A charset attribute reaches the handler in the older form, as a content-type with the set as
    // its content. Each declaration is reported once, although the page is read in two passes.
    EXPECT_EQ(Seen, (QStringList{QStringLiteral("|author|me"), QStringLiteral("content-type||utf-8")}));
}

TEST_F(HtmlBuilder, TitleBaseAndLinks)
{
    QStringList Links;
    Link = [&](QObject*, const QString& Rel, const QString& Rev, const QString& Href) {
        Links << Rel + QLatin1Char('|') + Href;
    };
    Build("<head><title>Fish &amp; Chips</title><base href=\"http://a/\" target=top><base href=\"http://b/\">"
          "<link rel=next href=n.htm></head><p>x");
    EXPECT_EQ(Parser->Title(), QStringLiteral("Fish & Chips"));
    // The attributes of several BASE tags are taken one by one: the second gives the address,
    // while the target of the first stays because the second names none.
    EXPECT_EQ(Parser->Base(), QStringLiteral("http://b/"));
    EXPECT_EQ(Parser->BaseTarget(), QStringLiteral("top"));
    EXPECT_EQ(Links, QStringList{QStringLiteral("next|n.htm")});
    EXPECT_EQ(Tree(), std::string("_ p['x']"));

    Build("<p>no title");
    // Each Build makes a new parser, so the former title does not carry over.
    EXPECT_EQ(Parser->Title(), QString());
}

// The title is text up to its end tag, as browsers read it: tags and
// comments in it are part of it, references are decoded. Chromium:
// document.title "Tom & Jerry <b>rule</b> here", the page "body".
TEST_F(HtmlBuilder, TitleRunsToItsEndTag)
{
    Build("<title>Tom &amp; Jerry <b>rule</b> here</title><p>body");
    EXPECT_EQ(Parser->Title(), QStringLiteral("Tom & Jerry <b>rule</b> here"));
    EXPECT_EQ(Tree(), std::string("_ p['body']"));

    struct TCase
    {
        const char* Html;
        const char* Title;
        const char* Tree;
    };
    // The end tag must match by its whole name, in any case: </titlex> stays in the title, </TITLE
    // > ends it. A self-closing TITLE is empty and takes nothing from the text after it.
    const TCase Cases[] = {
        {"<title>a<!-- c -->b</title><p>x", "a<!-- c -->b", "_ p['x']"},
        {"<title>a</titlex>b</TITLE >c<!-- d --><p>x", "a</titlex>b", "'c' p['x']"},
        {"<title>a</title/>b", "a", "'b'"},
        {"<title>a < b</title>", "a < b", "_"},
        {"<title/><p>x", "", "_ p['x']"},
        // Without its end tag the rest of the page is the title.
        {"<title>abc<p>text", "abc<p>text", "_"},
    };
    for (const TCase& C : Cases) {
        Build(C.Html);
        EXPECT_EQ(Parser->Title(), QString::fromUtf8(C.Title)) << C.Html;
        EXPECT_EQ(Tree(), std::string(C.Tree)) << C.Html;
    }
}

TEST_F(HtmlBuilder, StyleSheetsApplyToWhatFollows)
{
    Build("<p>before<style media=screen>p { color: #0000ff }</style><p>after");
    // The mask drops the byte above the three colour bytes, so the comparison looks at red, green
    // and blue alone. This paragraph was built before the sheet was read and keeps its colour.
    EXPECT_NE(BlockAt(0)->GetProperty(Color).toInt() & 0xFFFFFF, 0xFF0000);
    EXPECT_EQ(BlockAt(1)->GetProperty(Color).toInt() & 0xFFFFFF, 0xFF0000);  // blue, low byte first
    EXPECT_EQ(Tree(), std::string("_ p['before'] p['after']"));
    // A sheet for other media is passed over, and so is its text.
    Build("<p>before<style media=print>p { color: #0000ff }</style><p>after");
    // The same second paragraph turned blue in the page above, where just the media differed.
    EXPECT_NE(BlockAt(1)->GetProperty(Color).toInt() & 0xFFFFFF, 0xFF0000);
    EXPECT_EQ(Tree(), std::string("_ p['before'] p['after']"));
}

TEST_F(HtmlBuilder, BackgroundSound)
{
    std::vector<std::pair<QString, int>> Sounds;
    // Built by hand, because Build passes no sound handler to ParseHtml.
    Doc = std::make_unique<ThtDocument>(nullptr, nullptr);
    Doc->SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF,
                  false, true, 1252, 1, 5, 10);
    const QByteArray Html = "<bgsound src=a.wav><bgsound src=b.wav loop=3><bgsound>";
    Buffer = std::make_unique<TBuffer>(Html.constData(), int32_t(Html.size()), 1252, QStringLiteral("t.htm"));
    Parser = std::make_unique<THtmlParser>(Buffer.get());
    Parser->ParseHtml(
        Doc.get(), nullptr,
        [&](QObject*, const QString& Src, int Loop, bool Terminate) {
            EXPECT_FALSE(Terminate);
            Sounds.emplace_back(Src, Loop);
        },
        nullptr, nullptr, nullptr);
    ASSERT_EQ(Sounds.size(), 2u);  // once, in the building pass; none without src
    // A missing LOOP is reported as one playing.
    EXPECT_EQ(Sounds[0], std::make_pair(QStringLiteral("a.wav"), 1));
    EXPECT_EQ(Sounds[1], std::make_pair(QStringLiteral("b.wav"), 3));
}

TEST_F(HtmlBuilder, FlowOfParagraphsBlocksAndText)
{
    struct TCase
    {
        const char* Html;
        const char* Tree;
    };
    // The leading "_" is the document's first section, left empty when the page starts with a
    // block; a page that starts with text fills it, as in 'plain text'. The literal of the INPUT
    // row is split because the b after \x02 is a hex digit and would be read as part of the
    // escape.
    const TCase Cases[] = {
        {"plain text", "'plain text'"},
        {"<p>One<p>Two", "_ p['One'] p['Two']"},
        {"<div>a</div> <div>b</div>", "_ div['a'] div['b']"},  // a lone blank makes no section
        {"<div>a <b>b</b> c</div>", "_ div['a b c']"},
        {"<p>a</p></p><p>b", "_ p['a'] p['b']"},  // a stray end tag is skipped
        {"<div>a<div>b</div>c</div>", "_ div['a' div['b'] 'c']"},
        {"<center>a</center>b", "_ 'a' 'b'"},  // CENTER makes no block
        {"<p>a<table><tr><td>b</table>", "_ p['a'] table{(['b'])}"},
        {"<blockquote>q</blockquote><article>a</article>", "_ blockquote['q'] article['a']"},
        {"<foo>a</foo><head>b", "'ab'"},
        {"a<br>b", "'a' 'b'"},  // the break character ends the first section
        {"<br><br>b", "'|' '|' 'b'"},
        {"a<br clear=all>b", "'a' br 'b'"},
        {"a<hr>b", "'a' hr 'b'"},
        {"a<page>b", "'a' page 'b'"},
        {"<h2>Head</h2>text", "_ h2['Head'] 'text'"},
        {"<h1>a<iframe>b</h1>", "_ h1['a'] '*b'"},  // IFRAME ends a heading; the frame stands in the text
        {"<h1>a<page>b", "_ h1['a'] page 'b'"},
        {"<form>a<form>b</form>c", "_ form['a'] form['b'] 'c'"},
        {"<fieldset><legend>L</legend>f</fieldset>", "_ fieldset{'L'}[_ 'f'] _"},
        {"<legend>L</legend>", "_ 'L' _"},
        {"<p>a<nobr>b</nobr>c<wbr>d", "_ p['abcd']"},
        {"<script>if (a<b) x();</script>after", "'after'"},
        {"<p>a <img src=x.gif alt=pic> b", "_ p['a * b']"},
        {"<img src=x.gif>", "'*'"},
        {"<p>a<input type=text>b", "_ p['a\x02" "b']"},  // the control stands in the text as one marker
        {"<style type=text/javascript>p{}</style>after", "'after'"},
        {"<style/>kept<p>x", "'kept' p['x']"},
    };
    for (const TCase& C : Cases) {
        Build(C.Html);
        EXPECT_EQ(Tree(), std::string(C.Tree)) << C.Html;
    }
}

TEST_F(HtmlBuilder, PreformattedLines)
{
    struct TCase
    {
        const char* Html;
        const char* Tree;
    };
    // The first row in steps: the line end right after the tag is dropped, "ab  c" keeps both
    // blanks, the blank line becomes an empty section, and the line end after d opens no further
    // one. With white-space set to normal the line end is just a blank.
    const TCase Cases[] = {
        {"<pre>\nab  c\n\nd\n</pre>x", "_ pre['ab  c' _ 'd'] 'x'"},
        {"<pre>a<b>b</pre>c", "_ pre['ab'] 'c'"},
        {"<pre>a<br>b</pre>", "_ pre['a' 'b']"},
        {"<pre>a <img src=x.gif> b</pre>", "_ pre['a * b']"},
        {"<pre>a<style>p{}</style>b<style/>c</pre>", "_ pre['abc']"},
        {"<pre>a < b &amp; c</pre>", "_ pre['a < b & c']"},
        {"<pre>x<p>y</p>z</pre>", "_ pre['x' p['y'] 'z']"},
        {"<pre>a<table><tr><td>b</table>", "_ pre['a'] table{(['b'])}"},
        {"<pre style=\"white-space: normal\">a\nb</pre>", "_ pre['a b']"},
        {"<pre>unclosed\nlast", "_ pre['unclosed' 'last']"},
    };
    for (const TCase& C : Cases) {
        Build(C.Html);
        EXPECT_EQ(Tree(), std::string(C.Tree)) << C.Html;
    }
}

TEST_F(HtmlBuilder, PlainTextDocument)
{
    // The text holds what HTML would change: a tag, a tab, a reference, a blank line and a run of
    // 1000 characters without a break.
    const QByteArray Text = "<b>\tx &amp;\r\n\r\n" + QByteArray(1000, 'y');
    Doc = std::make_unique<ThtDocument>(nullptr, nullptr);
    Doc->SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF,
                  false, true, 1252, 1, 5, 10);
    Buffer = std::make_unique<TBuffer>(Text.constData(), int32_t(Text.size()), 1252, QStringLiteral("t.txt"));
    Parser = std::make_unique<THtmlParser>(Buffer.get());
    // ParseText stands in for ParseHtml here, which is why the test does without Build.
    Parser->ParseText(Doc.get());
    // Tag and reference stay as typed, the tab shows as one blank, the blank line is an empty
    // section, and the long run stays in one section.
    EXPECT_EQ(Tree(), "_ pre['<b> x &amp;' _ '" + std::string(1000, 'y') + "']");
}

TEST_F(HtmlBuilder, Lists)
{
    struct TCase
    {
        const char* Html;
        const char* Tree;
    };
    // Numbers stop at 2147483647 instead of overflowing: a start of 99999999999 is cut to it, and
    // the items after it repeat it. A VALUE above 0 restarts the count, while VALUE 0 is passed
    // over, so the item after 11 is 12. A nested list counts from 1 and leaves the outer count
    // alone. An empty item holds a no-break space.
    const TCase Cases[] = {
        {"<ol start=5><li>a<li>b<li>c</ol>", "_ ol[li5['a'] li6['b'] li7['c']]"},
        {"<ol><li>a<li value=10>b<li>c<li value=0>d</ol>", "_ ol[li1['a'] li10['b'] li11['c'] li12['d']]"},
        {"<ol start=99999999999><li>a<li>b</ol>", "_ ol[li2147483647['a'] li2147483647['b']]"},
        {"<ol><li value=2147483646>a<li>b<li>c</ol>", "_ ol[li2147483646['a'] li2147483647['b'] li2147483647['c']]"},
        {"<ul></ul>x", "_ ul[] 'x'"},
        {"<ul><li></ul>", "_ ul[li1['~']]"},
        {"<li>alone<p>para", "_ li1['alone'] p['para']"},
        {"<dl><dt>t<dd>d</dl>", "_ dl[li1['t'] li2['d']]"},
        {"<ul><li>a<ul><li>b</ul><li>c</ul>", "_ ul[li1['a' ul[li1['b']]] li2['c']]"},
        {"<ul><li><p>a<p>b</ul>", "_ ul[li1[_ p['a'] p['b']]]"},
    };
    for (const TCase& C : Cases) {
        Build(C.Html);
        EXPECT_EQ(Tree(), std::string(C.Tree)) << C.Html;
    }

    // Blocks 0 to 2 are the three lists and block 3 is the item that follows them outside any
    // list. SQUARE is in capitals to show that the case of TYPE does not matter.
    Build("<ul type=SQUARE><li>a</ul><ul type=none><li>b</ul><ol type=i><li>d</ol><li>c");
    // Gives the first item of a list, or null when the block is missing or empty; the loop below
    // checks all three before they are used.
    auto Item = [&](int List) -> TBlockLI* {
        TBlock* B = BlockAt(List);
        return B && B->MyCell->Count() > 0 ? dynamic_cast<TBlockLI*>((*B->MyCell)[0]) : nullptr;
    };
    for (int List = 0; List < 3; ++List)
        ASSERT_NE(Item(List), nullptr) << List;
    EXPECT_EQ(Item(0)->ListStyleType(), ThtBulletStyle::lbSquare);
    EXPECT_EQ(Item(0)->ListType(), ThtListType::Unordered);
    EXPECT_EQ(Item(1)->ListStyleType(), ThtBulletStyle::lbNone);
    EXPECT_EQ(Item(2)->ListStyleType(), ThtBulletStyle::lbLowerRoman);
    auto* Alone = dynamic_cast<TBlockLI*>(BlockAt(3));
    ASSERT_NE(Alone, nullptr);
    // Without a list around it the item is neither ordered nor unordered but has a type of its
    // own.
    EXPECT_EQ(Alone->ListType(), ThtListType::liAlone);
    EXPECT_NE(dynamic_cast<TListBlock*>(BlockAt(0)), nullptr);
}

TEST_F(HtmlBuilder, Tables)
{
    struct TCase
    {
        const char* Html;
        const char* Tree;
    };
    // Rows come out in the order they are shown, not as written: the TFOOT row moves behind the
    // body. Text straight inside a row is put before the table, a caption adds a wrapper with the
    // caption on its side, and a hidden row is dropped. After the stray caption end the text of
    // the next cell joins the text behind the table, giving 'bc'.
    const TCase Cases[] = {
        {"<table><tr><td>a<td>b<tr><td>c</table>x", "_ table{(['a'] ['b']) (['c'])} 'x'"},
        {"<table><td>a</td></table>", "_ table{(['a'])}"},  // a cell without a row opens one
        {"<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b</table>", "_ table{(['b']) (['f'])}"},
        {"<table><tr>outside <td>c</table>", "_ 'outside' table{(['c'])}"},
        {"<table> <tr> <td>c</td> </tr> </table>", "_ table{(['c'])}"},
        {"<table><caption>cap</caption><tr><td>c</table>", "_ wrap[caption['cap'] table{(['c'])}]"},
        {"<table><caption align=bottom>cap</caption><tr><td>c</table>", "_ wrap[table{(['c'])} caption['cap']]"},
        {"<table><tr><td>a<table><tr><td>b</table>c</table>", "_ table{(['a' table{(['b'])} 'c'])}"},
        {"<table><tr><td>a</caption><td>b</table>c", "_ table{(['a'])} 'bc'"},  // a stray caption end ends it
        {"<table><tr style=\"display:none\"><td>hidden<tr><td>shown</table>", "_ table{(['shown'])}"},
        {"<p>a<table><tr><td><p>b</table>", "_ p['a'] table{([_ p['b']])}"},
    };
    for (const TCase& C : Cases) {
        Build(C.Html);
        EXPECT_EQ(Tree(), std::string(C.Tree)) << C.Html;
    }
}

TEST_F(HtmlBuilder, TableCellDefaults)
{
    // BORDER has no value here, and RULES=rows asks for lines between rows alone. The first column
    // has an ALIGN, the second has none, and the third has no COL at all.
    Build("<table border rules=rows><colgroup><col align=right><col></colgroup>"
          "<tr><th>h<td>d<td align=center>e<tr><td align=left>f</table>");
    auto* T = dynamic_cast<TTableBlock*>(BlockAt(0));
    ASSERT_NE(T, nullptr);
    ASSERT_EQ(T->Table->Rows.size(), 2u);
    // T is captured by reference, so after the second Build below, where T is set anew, the lambda
    // reads the new table.
    auto CellAt = [&](size_t R, int C) { return dynamic_cast<TCellObj*>((*T->Table->Rows[R])[C]); };
    auto Justify = [&](size_t R, int C) {
        const TCellObjCell* Content = CellAt(R, C)->GetCell();
        // Reads the alignment from the first section of the cell; this works because each cell of
        // the page begins with text.
        return dynamic_cast<const TSection*>((*Content)[0])->Justify;
    };
    EXPECT_EQ(Justify(0, 0), ThtJustify::Right);     // the column's ALIGN comes first
    EXPECT_EQ(Justify(0, 1), ThtJustify::Left);      // TD
    EXPECT_EQ(Justify(0, 2), ThtJustify::Centered);  // its own ALIGN
    EXPECT_EQ(Justify(1, 0), ThtJustify::Right);     // the column's ALIGN wins over the cell's
    // A reference into the first table: its checks must come before the next Build, which destroys
    // that table. The array starts at cMarginFirst, so each property is looked up at its distance
    // from there.
    const ThtVMarginArray& M = CellAt(0, 1)->MargArrayO;
    EXPECT_EQ(M[BorderTopWidth - cMarginFirst].toInt(), 1);
    EXPECT_EQ(M[BorderTopStyle - cMarginFirst].toInt(), int(ThtBorderStyle::bssSolid));
    // The top edge has a line and the left edge has none, as RULES=rows asks.
    EXPECT_EQ(M[BorderLeftStyle - cMarginFirst].toInt(), int(ThtBorderStyle::bssNone));

    Build("<table><tr><td valign=bottom>x</table>");
    T = dynamic_cast<TTableBlock*>(BlockAt(0));
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(CellAt(0, 0)->MargArrayO[BorderTopWidth - cMarginFirst].toInt(), 3);
    EXPECT_EQ(CellAt(0, 0)->FVAlign, ThtAlignmentStyle::aBottom);
}

TEST_F(HtmlBuilder, DeeplyNestedTablesStopNesting)
{
    QByteArray Html;
    // No table is closed, so the text arrives at the sixtieth level.
    for (int I = 0; I < 60; ++I)
        Html += "<table><tr><td>";
    Html += "deep";
    Build(Html);
    // How deep the nesting goes is left open; what counts is that the text of the innermost cell
    // is not lost.
    EXPECT_NE(Tree().find("deep"), std::string::npos);
}

TEST_F(HtmlBuilder, AlignAttributeAndCenteredHeadings)
{
    // CENTER makes no block of its own, so inside a heading its effect has to be looked for on the
    // heading block.
    Build("<div align=middle>a</div><div align=top>b</div><h2><center>c</center></h2>"
          "<h3 align=right><center>d</center></h3>");
    auto Align = [&](int I) { return BlockAt(I)->GetProperty(TextAlign).toString(); };
    EXPECT_EQ(Align(0), QStringLiteral("center"));
    // TOP is no horizontal alignment, so the DIV does not become centred by it.
    EXPECT_NE(Align(1), QStringLiteral("center"));
    EXPECT_EQ(Align(2), QStringLiteral("center"));
    EXPECT_EQ(Align(3), QStringLiteral("right"));  // the heading's own ALIGN wins
}

TEST_F(HtmlBuilder, FontSizesFollowTheBaseFont)
{
    struct TCase
    {
        const char* Html;
        int Size;
    };
    // Signed sizes add to the base size, 3 unless BASEFONT changes it, and the sum is held within
    // 1 to 7: +2 gives 5, +9 would give 12 and becomes 7, -9 becomes 1. After BASEFONT 5, +1 gives
    // 6.
    const TCase Cases[] = {
        {"<font size=+2>x", 5},
        {"<font size=+9>x", 7},
        {"<font size=0>x", 1},
        {"<font size=-9>x", 1},
        {"<font size=5>x", 5},
        {"<basefont size=5><font size=+1>x", 6},
        {"<basefont size=2><font size=-1>x", 1},
        {"<basefont size=6>x", 6},
        {"<font size=2><basefont size=7></font>x", 2},  // the FONT end tag closes the BASEFONT's set
    };
    // The height of the last run of the first section in a DIV (no end tags,
    // so that the last run is the one holding the text).
    auto HeightOf = [&](const QByteArray& Html) {
        Build("<div>" + Html);
        const TSection* S = dynamic_cast<const TSection*>((*BlockAt(0)->MyCell)[0]);
        // A missing section or run gives 0, which the check on Expected below rejects; otherwise
        // two failed builds would compare as equal.
        if (!S || S->Fonts.Count() == 0)
            return 0;
        return S->Fonts.GetFont(S->Fonts.Count() - 1)->TheFont->Height;
    };
    for (const TCase& C : Cases) {
        // The expected height comes from a span with the same point size, built the same way, so
        // the table names steps of FontSizeSteps and not pixel heights.
        const QByteArray Reference =
            "<span style=\"font-size: " + QByteArray::number(FontSizeSteps[C.Size]) + "pt\">x";
        const int Expected = HeightOf(Reference);
        EXPECT_NE(Expected, 0);
        EXPECT_EQ(HeightOf(C.Html), Expected) << C.Html;
    }
}

TEST_F(HtmlBuilder, AnchorsRegisterNamesAndMakeLinks)
{
    Build("<p><a name=\"#top\">t</a> <a href=\"x.htm\" target=w>link</a> <a href=\"y.htm\"/>after");
    int Index = -1;
    // The name is registered without its leading # and found in other letter case.
    EXPECT_TRUE(Doc->IDNameList()->Find(QStringLiteral("TOP"), Index));
    const TSection* S = dynamic_cast<const TSection*>((*BlockAt(0)->MyCell)[0]);
    ASSERT_NE(S, nullptr);
    QStringList Urls;
    // A run can have no target or a target with an empty URL; neither is a link.
    for (int I = 0; I < S->Fonts.Count(); ++I)
        if (S->Fonts[I]->UrlTarget && !S->Fonts[I]->UrlTarget->URL.isEmpty())
            Urls << S->Fonts[I]->UrlTarget->URL;
    // The self-closing anchor opens and closes at once: "after" is no link.
    EXPECT_EQ(Urls, QStringList{QStringLiteral("x.htm")});
}

// Runs of one font share it; a link's hover font is its own and leaves the
// shared font of the text around it as it was.
TEST_F(HtmlBuilder, RunsShareFontsAndHoverChangesOnlyTheLink)
{
    Build("<p>a <b>b</b> c <a href=\"x.htm\">d</a> e <b>f</b>");
    const TSection* S = dynamic_cast<const TSection*>((*BlockAt(0)->MyCell)[0]);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(S->Fonts.Count(), 7);  // a, b, c, d, e, f and the text after f
    const TFontList& R = S->Fonts;
    // Pointers are compared here, not values: the plain runs a, c and e hold one font object, the
    // bold runs b and f another.
    EXPECT_EQ(R.GetFont(0)->TheFont, R.GetFont(2)->TheFont);
    EXPECT_EQ(R.GetFont(2)->TheFont, R.GetFont(4)->TheFont);
    EXPECT_EQ(R.GetFont(1)->TheFont, R.GetFont(5)->TheFont);
    EXPECT_NE(R.GetFont(0)->TheFont, R.GetFont(1)->TheFont);
    // A copy, not a reference: a change made through the shared object would otherwise change both
    // sides of the later comparison.
    const ThtFont Plain = *R.GetFont(0)->TheFont;
    TFontObj* Link = R.GetFont(3);
    const ThtFontStyles LinkStyle = Link->TheFont->Style;
    Link->SetHover(true);
    Link->SetVisited(true);
    // The runs on both sides of the link are checked while its hover and visited states are still
    // on.
    EXPECT_TRUE(SameFont(*R.GetFont(2)->TheFont, Plain));
    EXPECT_TRUE(SameFont(*R.GetFont(4)->TheFont, Plain));
    Link->SetVisited(false);
    Link->SetHover(false);
    // With both states taken back, the link has the style it started with.
    EXPECT_EQ(Link->TheFont->Style, LinkStyle);
}

TEST_F(HtmlBuilder, LinksOfOneStyleShareTheirLinkFonts)
{
    Build("<p><a href=\"x.htm\">x</a> and <a href=\"y.htm\">y</a> <a href=\"z.htm\" style=\"color:red\">z</a>");
    const TSection* S = dynamic_cast<const TSection*>((*BlockAt(0)->MyCell)[0]);
    ASSERT_NE(S, nullptr);
    // Runs with a set FIArray are the links, three on this page; the text between them has none.
    std::vector<const TFontObj*> Links;
    for (int I = 0; I < S->Fonts.Count(); ++I)
        if (S->Fonts.GetFont(I)->FIArray)
            Links.push_back(S->Fonts.GetFont(I));
    ASSERT_EQ(Links.size(), 3u);
    // Equal pointers mean that one set of link fonts serves both. The inline colour of the third
    // link gives it a set of its own.
    EXPECT_EQ(Links[0]->FIArray, Links[1]->FIArray);
    EXPECT_NE(Links[1]->FIArray, Links[2]->FIArray);
    EXPECT_NE(Links[1]->TheFont->Color, Links[2]->TheFont->Color);
}

TEST_F(HtmlBuilder, MoreThanFourHundredLinksStopTabbing)
{
    // Each round adds a link and a named anchor, so the page with 400 links has 800 anchors: only
    // those with HREF count towards the limit. The two sizes sit on either side of it.
    auto Page = [](int Links) {
        QByteArray Html;
        for (int I = 0; I < Links; ++I)
            Html += "<a href=x>l</a><a name=n>m</a>";
        return Html;
    };
    EXPECT_FALSE(Build(Page(400)).StopTab);
    EXPECT_TRUE(Build(Page(401)).StopTab);
}

TEST_F(HtmlBuilder, BodyAttributesAndMargins)
{
    Build("<body leftmargin=500 topmargin=-3 bgcolor=#00ff00 bgcolor=#ff0000 text=blue>x");
    // Refers into the current document, so it must not be used after the next Build; the later
    // checks call Body() again.
    TBlock& B = Body();
    // The 500 is cut to 200 and LEFTMARGIN sets the right margin too, while the -3 of TOPMARGIN is
    // raised to 0.
    EXPECT_EQ(B.GetProperty(MarginLeft).toInt(), 200);
    EXPECT_EQ(B.GetProperty(MarginRight).toInt(), 200);
    EXPECT_EQ(B.GetProperty(MarginTop).toInt(), 0);
    EXPECT_EQ(B.GetProperty(BackgroundColor).toInt() & 0xFFFFFF, 0x00FF00);  // the first one wins
    EXPECT_EQ(Tree(), std::string("'x'"));

    // A BODY after content is ignored.
    Build("x<body leftmargin=50 bgcolor=red>y");
    EXPECT_NE(Body().GetProperty(MarginLeft).toInt(), 50);
    EXPECT_EQ(Tree(), std::string("'xy'"));  // and the text before it stays

    // White space before it is no content.
    Build("<head><title>t</title></head>\n  <body leftmargin=7>x");
    EXPECT_EQ(Body().GetProperty(MarginLeft).toInt(), 7);
}

TEST_F(HtmlBuilder, HtmlStyleWaitsForTheFirstElement)
{
    Build("<html style=\"background-color: #ff0000\">text only");
    // Text alone does not apply the style of the HTML tag; in the second page the P does, although
    // text stands before it.
    EXPECT_NE(Doc->BackGround & 0xFFFFFF, 0x0000FF);
    Build("<html style=\"background-color: #ff0000\">text<p>para");
    EXPECT_EQ(Doc->BackGround & 0xFFFFFF, 0x0000FF);  // red, low byte first
}

TEST_F(HtmlBuilder, ImageMaps)
{
    Build("<map name=nav><area shape=rect coords=\"0,0,10,10\" href=a.htm><area coords=\"1,1,2,2\" href=b></map>"
          "<map name=lost><area coords=\"0,0,1,1\" href=a><b><i><u>x</u></i></b></map>y");
    // The first map counts with both areas, the one without SHAPE included, and its name is kept
    // in capitals. The second map, which holds other tags beside its area, is not registered.
    ASSERT_EQ(Doc->MapList.Count(), 1);
    EXPECT_EQ(Doc->MapList[0]->MapName, QStringLiteral("NAV"));
    EXPECT_EQ(Doc->MapList[0]->AreaCount(), 2);
}

TEST_F(HtmlBuilder, FaultsKeepWhatWasBuilt)
{
    // An application handler that throws ends the parse; the text before it stays.
    Meta = [](QObject*, const QString&, const QString&, const QString&) { throw std::runtime_error("handler"); };
    // The exception does not leave ParseHtml, so Build returns as usual and the tree can be read;
    // the P behind the META is no longer built.
    Build("<p>kept<meta name=a content=b><p>lost");
    EXPECT_EQ(Tree(), std::string("_ p['kept']"));
    // Build hands the same Meta to each parse, so the throwing handler is taken out before the
    // next pages.
    Meta = nullptr;

    // A comment open at the end of the page.
    Build("<p>kept<div>also <!-- never closed");
    // The open DIV is finished with the text it had when the comment ran into the end of the page.
    EXPECT_EQ(Tree(), std::string("_ p['kept'] div['also']"));

    // Random control characters and stray brackets.
    Build("a\x01<b<<>>\x05</ >&#0;&#xffffffff;c");
    // What the tree looks like is left open; the parse has to come to an end with a body block,
    // since Body() throws without one.
    EXPECT_FALSE(Tree().empty());
}

TEST_F(HtmlBuilder, IncludedDocumentsAreReadInBothPasses)
{
    int Calls = 0;
    // The handler is called in each pass and hands over a new buffer each time, so it has to give
    // the same text twice for the passes to agree. Result stays empty for commands other than
    // menu.
    Include = [&](QObject*, const QString& Command, const QStringList&, std::unique_ptr<TBuffer>& Result) {
        ++Calls;
        if (Command == QLatin1String("menu"))
            Result = std::make_unique<TBuffer>(QStringLiteral("<a href=m>menu</a>"), QStringLiteral("inc"), 1252);
    };
    Build("<p>a <!--#menu--> b");
    EXPECT_EQ(Calls, 2);
    // The included link becomes part of the paragraph around it, in one section with the text on
    // both sides.
    EXPECT_EQ(Tree(), std::string("_ p['a menu b']"));
}

TEST_F(HtmlBuilder, SamplePagesLayOutAndPaint)
{
    const QDir Dir(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/html_document"));
    const QStringList Pages = Dir.entryList(QDir::Files);
    // Without this check an empty or missing folder would let the test pass without a single page.
    ASSERT_FALSE(Pages.isEmpty());
    for (const QString& Name : Pages) {
        QFile F(Dir.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        Build(F.readAll().mid(1));  // the first byte is the fuzz target's mode
        QImage Image(640, 480, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Canvas(&Image);
        int32_t ScrollWidth = 0, Curs = 0;
        // The layout has to run before Draw, and both get the same painter and the same width of
        // 600, so that the drawing matches the positions worked out here.
        const int32_t Height = Doc->DoLogic(&Canvas, 0, 600, 480, 0, ScrollWidth, Curs);
        EXPECT_GT(Height, 0) << Name.toStdString();
        // No pixel is compared: the drawing has to get through each page.
        Doc->Draw(&Canvas, QRect(0, 0, 640, 480), 600, 0, 0, 0, 0);
    }
}

} // namespace

TEST_F(HtmlBuilder, BlocksEndingBelowOpenInlinesDeriveThemOnce)
{
    // Spans left open in nested blocks stay open when the blocks end at the
    // end of the page: each end re-derives the spans above it. Those are
    // derived when next read, once for the whole run of ends. The thread
    // checker keeps stacks of at most 65,536 frames, fewer than the builder's
    // recursion through 2,000 levels takes.
#if defined(__SANITIZE_THREAD__)
    constexpr int N = 1000;
#else
    constexpr int N = 2000;
#endif
    QByteArray Html;
    // None of the tags is closed, so the end of the page ends all N blocks in one run, with the
    // spans still open.
    for (int I = 0; I < N; ++I)
        Html += "<div><span class=s>x";
    Build(Html);
    // Each level pushed during the parse has been popped again.
    EXPECT_EQ(Doc->PropStack()->Count(), 0);
    // The bound grows with N: 8,000 for 2,000 levels. Deriving the open spans anew at each end
    // would take 1 + 2 + ... + 2,000, about two million.
    EXPECT_LE(Doc->PropStack()->RederivedCount, 4 * N);
    EXPECT_NE(BlockAt(0), nullptr);
}
