// Script bodies, OBJECT elements inside preformatted text and style sheets
// a page links: read by the parser directly and through a real viewer.
#include "html/foundation/input_buffer.h"
#include "html/image/image_cache.h"
#include "html/layout/block_box.h"
#include "html/layout/embedded_controls.h"
#include "html/layout/html_document.h"
#include "html/layout/text_canvas.h"
#include "html/parser/html_parser.h"
#include "html/style/style_properties.h"
#include "html/viewer/html_pane.h"
#include "platform/vesk_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TScriptCall
{
    QString Name, Type, Src, Script;
};

// Reads the first tag of Html, which must be SCRIPT, with the script reader;
// Calls receives what the event got, After the text the tokenizer reads next.
void ReadScript(const QByteArray& Html, bool WithEvent, std::vector<TScriptCall>& Calls, QString& After)
{
    TBuffer Buffer(Html.constData(), int32_t(Html.size()), 1252, QStringLiteral("s.htm"));
    THtmlParser Parser(&Buffer);
    Parser.GetCh();
    Parser.Next();
    ASSERT_EQ(Parser.Sy, TElemSymb::ScriptSy) << Html.constData();
    TScriptEvent Event;
    if (WithEvent)
        Event = [&](QObject* Sender, const QString& Name, const QString& Type, const QString& Src,
                    const QString& Script) {
            EXPECT_EQ(Sender, nullptr);
            Calls.push_back({Name, Type, Src, Script});
        };
    Parser.ParseScript(Event);
    EXPECT_FALSE(Parser.InScript);
    After.clear();
    for (Parser.Next(); Parser.Sy != TElemSymb::EofSy; Parser.Next())
        After += Parser.Sy == TElemSymb::StringSy ? QStringLiteral("'text'") : QStringLiteral("<tag>");
}

TEST(ScriptBodies, BodyReachesTheEventUnchanged)
{
    struct TCase
    {
        const char* Html;
        const char* Script;
        const char* After;
    };
    const TCase Cases[] = {
        {"<script>if (a<b) x();</script >z", "if (a<b) x();", "'text'"},
        {"<script>a\r\nb</SCRIPT>", "a\r\nb", ""},
        {"<script><!-- hide --> <% x %></script>", "<!-- hide --> <% x %>", ""},
        {"<script>a</scripts>b<p>c</script><p>", "a</scripts>b<p>c", "<tag>"},
        {"<script>if (1 < 2 && a</b) y();</script>", "if (1 < 2 && a</b) y();", ""},
        {"<script>unclosed to the end", "unclosed to the end", ""},
        {"<script></script>", "", ""},
    };
    for (const TCase& C : Cases) {
        std::vector<TScriptCall> Calls;
        QString After;
        ReadScript(C.Html, true, Calls, After);
        ASSERT_EQ(Calls.size(), 1u) << C.Html;
        EXPECT_EQ(Calls[0].Script, QString::fromLatin1(C.Script)) << C.Html;
        EXPECT_EQ(After, QString::fromLatin1(C.After)) << C.Html;
    }
}

TEST(ScriptBodies, AttributesAndSelfClosingTags)
{
    std::vector<TScriptCall> Calls;
    QString After;
    ReadScript("<SCRIPT language=VBScript name=n src=s.vbs>x</SCRIPT>", true, Calls, After);
    ReadScript("<script type=text/javascript language=JavaScript>y</script>", true, Calls, After);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Name, QStringLiteral("n"));
    EXPECT_EQ(Calls[0].Type, QStringLiteral("VBScript"));
    EXPECT_EQ(Calls[0].Src, QStringLiteral("s.vbs"));
    EXPECT_EQ(Calls[1].Type, QStringLiteral("text/javascript"));  // TYPE before LANGUAGE

    Calls.clear();
    ReadScript("<script src=x.js />after", true, Calls, After);
    EXPECT_TRUE(Calls.empty());  // no body, no event
    EXPECT_EQ(After, QStringLiteral("'text'"));
}

TEST(ScriptBodies, WithoutEventCommentsAreSkippedAndTheEndTagStillCounts)
{
    std::vector<TScriptCall> Calls;
    QString After;
    // Nobody takes the text: a comment hides the first end tag.
    ReadScript("<script><!-- </script> --></script><p>", false, Calls, After);
    EXPECT_EQ(After, QStringLiteral("<tag>"));
    // Taken by an event, the body ends at the first end tag.
    ReadScript("<script><!-- </script> --></script><p>", true, Calls, After);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Script, QStringLiteral("<!-- "));
    // An end tag with more than a few characters before its ">".
    ReadScript("<script>a</script        >b", false, Calls, After);
    EXPECT_EQ(After, QStringLiteral("'text'"));
}

// A real viewer, offscreen.
class ViewerPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!THtmlPane::HasParser())
            GTEST_SKIP() << "the parser's document builders are not linked in";
        Pane = std::make_unique<THtmlPane>();
        Pane->resize(600, 400);
    }
    QString Text() const
    {
        ThtDocument* D = Pane->SectionList();
        D->SelB = 0;
        D->SelE = 100000;
        std::vector<char16_t> B(8192);
        const int32_t N = D->GetSelTextBuf(B.data(), int32_t(B.size()));
        QString T = QString::fromUtf16(B.data(), std::max(0, std::min<int32_t>(N, int32_t(B.size()) - 1)));
        T.remove(QChar(0));
        return T;
    }
    // The colour of the I-th P block of the body, RGB with red in the low byte.
    int ParagraphColor(int I) const
    {
        auto* Body = dynamic_cast<TBlock*>((*Pane->SectionList())[0]);
        if (!Body)
            return -1;
        for (int K = 0; K < Body->MyCell->Count(); ++K)
            if (auto* B = dynamic_cast<TBlock*>((*Body->MyCell)[K]);
                B && B->Properties()->PropTag == QLatin1String("p") && I-- == 0)
                return B->GetProperty(Color).toInt() & 0xFFFFFF;
        return -1;
    }

    std::unique_ptr<THtmlPane> Pane;
};

TEST_F(ViewerPages, ScriptsInHeadBodyAndPreReachTheViewerOnce)
{
    QStringList Scripts;
    Pane->SetOnScript([&](QObject* Sender, const QString&, const QString&, const QString&, const QString& Script) {
        EXPECT_EQ(Sender, Pane.get());
        Scripts << Script;
    });
    Pane->LoadFromString(QStringLiteral("<html><head><script>head()</script></head>"
                                        "<body><p>one<script>if (a<b) body();</script>two"
                                        "<pre>x<script>pre()</script>y</pre></body>"));
    EXPECT_EQ(Scripts, (QStringList{QStringLiteral("head()"), QStringLiteral("if (a<b) body();"),
                                    QStringLiteral("pre()")}));
    const QString T = Text();
    EXPECT_TRUE(T.contains(QStringLiteral("onetwo"))) << T.toStdString();
    EXPECT_TRUE(T.contains(QStringLiteral("xy"))) << T.toStdString();
    EXPECT_FALSE(T.contains(QStringLiteral("body()")));

    // Without a handler the scripts are skipped just the same.
    Pane->SetOnScript(nullptr);
    Pane->LoadFromString(QStringLiteral("<p>a<script>document.write('<b>')</script>b"));
    EXPECT_TRUE(Text().contains(QStringLiteral("ab")));
}

TEST_F(ViewerPages, ObjectInsidePreformattedText)
{
    const QString Html = QStringLiteral("<pre>a<object data=x.swf><param name=p value=1>\nfallback</object>b\nc</pre>");
    struct TCase
    {
        bool Handler;
        bool Want;
        const char* Shown;
        size_t Panels;
    };
    const TCase Cases[] = {
        // No handler: the tag is passed over, PARAMs and content are PRE text.
        {false, false, "a\r\nfallbackb\r\nc", 0},
        // Refused: the text after the PARAMs is the fallback, its line end skipped.
        {true, false, "afallbackb\r\nc", 0},
        // Kept: the panel stands for the whole element.
        {true, true, "ab\r\nc", 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Shown);
        QStringList Params;
        if (C.Handler)
            Pane->SetOnObjectTag([&](QObject*, ThvPanel*, const QStringList&, const QStringList& P, bool& Want) {
                Params = P;
                Want = C.Want;
            });
        else
            Pane->SetOnObjectTag(nullptr);
        Pane->LoadFromString(Html);
        EXPECT_EQ(PanelList(Pane->SectionList()).size(), C.Panels);
        if (C.Handler) {
            EXPECT_EQ(Params, QStringList{QStringLiteral("p=1")});
        }
        QString T = Text();
        T.remove(QChar(4));  // the panel's place holder
        EXPECT_EQ(T.trimmed(), QString::fromLatin1(C.Shown)) << T.toStdString();
    }
}

class LinkedSheets : public ViewerPages
{
protected:
    void SetUp() override
    {
        ViewerPages::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("css")));
        Write(QStringLiteral("css/blue.css"), "p.b { color: #0000ff }");
    }
    void Write(const QString& Name, const QByteArray& Bytes)
    {
        QFile F(Dir.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    void LoadPage(const QByteArray& Html)
    {
        Write(QStringLiteral("page.htm"), Html);
        Pane->LoadFromFile(Dir.filePath(QStringLiteral("page.htm")));
    }

    QTemporaryDir Dir;
};

TEST_F(LinkedSheets, SheetNamedByTheLinkStylesWhatFollows)
{
    QStringList Links;
    Pane->SetOnLink([&](QObject*, const QString& Rel, const QString&, const QString& Href) { Links << Rel + u'>' + Href; });
    LoadPage("<link rel=STYLESHEET href=\"css/blue.css\"><p class=b>blue");
    EXPECT_EQ(ParagraphColor(0), 0xFF0000);
    EXPECT_EQ(Links, QStringList{QStringLiteral("STYLESHEET>css/blue.css")});

    struct TCase
    {
        const char* Html;
    };
    const TCase Cases[] = {
        {"<link rel=\"alternate stylesheet\" href=\"css/blue.css\"><p class=b>x"},  // the whole value counts
        {"<link rel=stylesheet href=\"css/missing.css\"><p class=b>x"},
        {"<link rel=stylesheet href=\"css\"><p class=b>x"},  // a folder is no sheet
        {"<link rel=stylesheet type=text/xsl href=\"css/blue.css\"><p class=b>x"},
        {"<link rel=stylesheet href=\"css/blue.css\" media=print><p class=b>x"},
    };
    for (const TCase& C : Cases) {
        LoadPage(C.Html);
        EXPECT_NE(ParagraphColor(0), 0xFF0000) << C.Html;
        EXPECT_TRUE(Text().contains(QStringLiteral("x"))) << C.Html;
    }
}

// Generated manuals version their sheets and pictures with a query; the
// query and fragment are no part of a local file's name.
TEST_F(LinkedSheets, QueryAndFragmentAreNoPartOfALocalFileName)
{
    for (const char* Href : {"css/blue.css?2022.1", "css/blue.css#top", "css/blue.css?v=1#top"}) {
        LoadPage(QByteArray("<link rel=stylesheet href=\"") + Href + "\"><p class=b>x");
        EXPECT_EQ(ParagraphColor(0), 0xFF0000) << Href;
    }
    // A file whose name really holds the question mark is still found.
    Write(QStringLiteral("css/odd.css?1"), "p.b { color: #00ff00 }");
    LoadPage("<link rel=stylesheet href=\"css/odd.css?1\"><p class=b>x");
    EXPECT_EQ(ParagraphColor(0), 0x00FF00);

    ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_TEST_DATA_DIR "/html_images/plain.gif"),
                            Dir.filePath(QStringLiteral("plain.gif"))));
    LoadPage("<p><img src=\"plain.gif?v=3\">");
    ASSERT_NE(Pane->SectionList()->ImageCache, nullptr);
    EXPECT_EQ(Pane->SectionList()->ImageCache->Count(), 1) << "the picture was read from plain.gif";
}

TEST_F(LinkedSheets, PageBaseAppliesAndTheLastPagesBaseDoesNot)
{
    const QByteArray Base = QUrl::fromLocalFile(Dir.filePath(QStringLiteral("css")) + u'/').toEncoded();
    LoadPage("<base href=\"" + Base + "\"><link rel=stylesheet href=blue.css><p class=b>x");
    EXPECT_EQ(ParagraphColor(0), 0xFF0000);
    // The next page has no BASE: its link names a file beside it, which is
    // not there.
    LoadPage("<link rel=stylesheet href=blue.css><p class=b>y");
    EXPECT_NE(ParagraphColor(0), 0xFF0000);
}

// The widths of measured words stay for a page loaded again, and go with
// the page when another one is loaded: browsing does not pile them up.
TEST_F(ViewerPages, MeasuredWordsStayForTheSamePageOnly)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const auto Page = [&](const QString& Name, const QByteArray& Html) {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Html);
        return F.fileName();
    };
    const QString A = Page(QStringLiteral("a.htm"), "<p>alpha<p>beta<p>gamma<p>delta<p>epsilon<p>zeta<p>eta");
    const QString B = Page(QStringLiteral("b.htm"), "<p>one<p>two<p>three");
    const QString C = Page(QStringLiteral("c.htm"), "<p>one<p>two<p>three");

    Pane->LoadFromFile(C);
    Pane->LoadFromFile(B);
    const int OfB = CachedTextWidths();
    ASSERT_GT(OfB, 0);
    Pane->LoadFromFile(A);
    const int OfA = CachedTextWidths();
    EXPECT_GT(OfA, OfB);
    Pane->LoadFromFile(A);
    EXPECT_EQ(CachedTextWidths(), OfA);  // nothing measured anew
    Pane->LoadFromFile(B);
    EXPECT_EQ(CachedTextWidths(), OfB);
    EXPECT_TRUE(Text().contains(QStringLiteral("two")));
}

// Browsing keeps no file of an earlier page open: a page's sheets stay
// handed out until the next page loads (or Clear), not for every page since.
TEST_F(LinkedSheets, NextPageFreesTheLastPagesSheetStreams)
{
    for (int Page = 0; Page < 3; ++Page) {
        LoadPage("<link rel=stylesheet href=\"css/blue.css\"><link rel=stylesheet href=\"css/blue.css\"><p class=b>x");
        EXPECT_EQ(ParagraphColor(0), 0xFF0000);
        EXPECT_EQ(Pane->HandedOutStreams(), 2) << Page;
    }
    Pane->LoadFromString(QStringLiteral("<p>no sheet"));
    EXPECT_EQ(Pane->HandedOutStreams(), 0);
    EXPECT_TRUE(Text().contains(QStringLiteral("no sheet")));
}

TEST_F(LinkedSheets, HostStreamIsReadFromItsStartAndHandedBack)
{
    QBuffer Sheet;
    Sheet.setData("p.b { color: #00ff00 }");
    Sheet.open(QIODevice::ReadOnly);
    Sheet.seek(5);
    QStringList Requested, Returned;
    Pane->SetOnhtStreamRequest([&](QObject*, const QString& Src, QIODevice*& Stream) {
        Requested << Src;
        Stream = &Sheet;
    });
    Pane->SetOnhtStreamRequested([&](QObject*, const QString& Src, QIODevice*& Stream) {
        EXPECT_EQ(Stream, &Sheet);
        Returned << Src;
    });
    LoadPage("<p class=b>before<link rel=stylesheet href=http://host/green.css><p class=b>after");
    EXPECT_EQ(Requested, QStringList{QStringLiteral("http://host/green.css")});
    EXPECT_EQ(Returned, Requested);
    EXPECT_NE(ParagraphColor(0), 0x00FF00);  // a sheet styles only what follows it
    EXPECT_EQ(ParagraphColor(1), 0x00FF00);
}

// A sheet the page goes on without leaves a row in the debug log.
QStringList gLogRows;
void KeepHtmlRows(QtMsgType, const QMessageLogContext& C, const QString& M)
{
    if (C.category && QByteArray(C.category) == "vesk.html")
        gLogRows << M;
}

TEST_F(LinkedSheets, SheetThatFailsIsLeftOutWithADebugRow)
{
    Pane->SetOnhtStreamRequest([](QObject*, const QString&, QIODevice*&) {
        throw EVeskError(QStringLiteral("host lost the sheet"));
    });
    gLogRows.clear();
    const QtMessageHandler Old = qInstallMessageHandler(KeepHtmlRows);
    LoadPage("<link rel=stylesheet href=\"css/blue.css\"><p class=b>still here");
    qInstallMessageHandler(Old);
    EXPECT_TRUE(Text().contains(QStringLiteral("still here")));
    EXPECT_NE(ParagraphColor(0), 0xFF0000);
    ASSERT_EQ(gLogRows.size(), 1);
    EXPECT_TRUE(gLogRows[0].contains(QStringLiteral("css/blue.css"))) << gLogRows[0].toStdString();
    EXPECT_TRUE(gLogRows[0].contains(QStringLiteral("host lost the sheet"))) << gLogRows[0].toStdString();
}

// A fault that cuts the page short leaves a row with its reason; the page
// keeps what was read before it.
TEST_F(LinkedSheets, PageCutShortByAFaultLeavesADebugRow)
{
    gLogRows.clear();
    const QtMessageHandler Old = qInstallMessageHandler(KeepHtmlRows);
    LoadPage("<p>kept text<!-- a comment never closed <p>lost");
    qInstallMessageHandler(Old);
    EXPECT_TRUE(Text().contains(QStringLiteral("kept text")));
    const QStringList Rows = gLogRows.filter(QStringLiteral("THtmlParser.ParseHtml: the rest of the page left out"));
    ASSERT_EQ(Rows.size(), 1) << gLogRows.join(u'\n').toStdString();
    EXPECT_TRUE(Rows[0].contains(QStringLiteral("Open Comment at End of HTML File"))) << Rows[0].toStdString();
}

} // namespace
