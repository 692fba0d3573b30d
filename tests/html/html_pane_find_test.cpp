// The viewer's search, selection, positions and clipboard with parsed pages
// on real widgets.
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html_pane_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using HtmlPaneFind = THtmlPaneFixture;

// The parts of clipboard data: the header's four offsets and the data.
struct THtmlClip
{
    // The offsets count bytes from the start of Data, header included. They stay at -1 when the
    // header does not match, so a test has to check StartHTML before it uses Fragment or Html.
    qint64 StartHTML = -1, EndHTML = -1, StartFragment = -1, EndFragment = -1;
    QString SourceUrl;
    QByteArray Data;

    explicit THtmlClip(const QByteArray& D) : Data(D)
    {
        // The pattern is anchored and fixes the order of the fields, the line ends and ten digits
        // for each offset. The fixed width keeps the header equally long whatever the numbers are.
        const QRegularExpression Re(QStringLiteral(
            "^Version:1.0\r\nStartHTML:(\\d{10})\r\nEndHTML:(\\d{10})\r\nStartFragment:(\\d{10})\r\n"
            "EndFragment:(\\d{10})\r\nSourceURL:([^\r]*)\r\n"));
        // Decoding serves only to read the header. The captured numbers are applied to the raw
        // bytes in Data, never to this string.
        const auto M = Re.match(QString::fromUtf8(D));
        if (!M.hasMatch())
            return;
        StartHTML = M.captured(1).toLongLong();
        EndHTML = M.captured(2).toLongLong();
        StartFragment = M.captured(3).toLongLong();
        EndFragment = M.captured(4).toLongLong();
        SourceUrl = M.captured(5);
    }
    QString Fragment() const
    {
        // Cut first, decode afterwards: "ü" takes two bytes in UTF-8 but one place in a QString,
        // so cutting the decoded text would miss the fragment's borders.
        return QString::fromUtf8(Data.mid(StartFragment, EndFragment - StartFragment));
    }
    // The HTML after the header.
    QString Html() const { return QString::fromUtf8(Data.mid(StartHTML)); }
};

} // namespace

TEST_F(HtmlPaneFind, ForwardSearchWalksTheHitsAndStopsAtTheLast)
{
    Pane->LoadFromString(QStringLiteral("<p>alpha beta Alpha</p><p>gamma alpha</p>"));
    std::vector<int32_t> Starts;
    // Each search starts at the caret, which the hit before has left at its own end; that is what
    // moves the loop on until Find returns false.
    while (Pane->Find(QStringLiteral("ALPHA"), false)) {
        Starts.push_back(Pane->SelStart());
        EXPECT_EQ(Pane->SelText().toLower(), QStringLiteral("alpha"));
        // The caret stands at the hit's end, ready for the next one.
        EXPECT_EQ(Pane->SelLength(), -5);
        EXPECT_EQ(Pane->CaretPos(), Pane->SelStart() + 5);
        // The page has three hits. A search that did not advance would loop for ever, so the test
        // gives up at the tenth.
        ASSERT_LT(Starts.size(), 10u);
    }
    ASSERT_EQ(Starts.size(), 3u);
    EXPECT_LT(Starts[0], Starts[1]);
    EXPECT_LT(Starts[1], Starts[2]);
    // The failed search kept the last hit.
    EXPECT_EQ(Pane->SelStart(), Starts[2]);
    EXPECT_EQ(Pane->SelText(), QStringLiteral("alpha"));

    // Backwards from there: the hit ending at the caret first, and the
    // caret goes to the hit's start.
    ASSERT_TRUE(Pane->FindEx(QStringLiteral("alpha"), false, true));
    EXPECT_EQ(Pane->SelStart(), Starts[2]);
    // The caret now stands at the start of the third hit, so the same search goes on to the second
    // one.
    ASSERT_TRUE(Pane->FindEx(QStringLiteral("alpha"), false, true));
    EXPECT_EQ(Pane->SelStart(), Starts[1]);
    // The sign tells where the caret is: positive with the caret at the start of the selection,
    // negative with it at the end, as after a forward search.
    EXPECT_EQ(Pane->SelLength(), 5);
    EXPECT_EQ(Pane->CaretPos(), Starts[1]);

    // Match case finds only the capitalised one.
    Pane->SetSelStart(0);
    // Starting from 0, the first "alpha" is passed over because of its small letter, and the hit
    // is the second word found above.
    ASSERT_TRUE(Pane->Find(QStringLiteral("Alpha"), true));
    EXPECT_EQ(Pane->SelStart(), Starts[1]);
    EXPECT_FALSE(Pane->Find(QStringLiteral("ALPHA"), true));
    EXPECT_FALSE(Pane->Find(QString(), false));
    EXPECT_FALSE(Pane->Find(QStringLiteral("absent"), false));
    // Three searches have failed by now, one on case, one on empty text and one on a missing word.
    // None of them may touch the selection.
    EXPECT_EQ(Pane->SelStart(), Starts[1]);
}

TEST_F(HtmlPaneFind, HitOutsideTheViewIsScrolledIntoItOnlyThen)
{
    QString Page = QStringLiteral("<p>first</p>");
    for (int I = 0; I < 150; ++I)
        Page += QStringLiteral("<p>line %1</p>").arg(I);
    Page += QStringLiteral("<p>needle</p>");
    Pane->LoadFromString(Page);
    ASSERT_EQ(Pane->VScrollBarPosition(), 0);

    ASSERT_TRUE(Pane->Find(QStringLiteral("first"), false));
    // The hit is already visible at the top of the page, so the view has to stay where it is.
    EXPECT_EQ(Pane->VScrollBarPosition(), 0);

    ASSERT_TRUE(Pane->Find(QStringLiteral("needle"), false));
    int32_t X = 0, Y = 0;
    // Y is measured in the document and not in the view, so it can be compared with the scroll
    // position directly.
    ASSERT_TRUE(Pane->DisplayPosToXy(Pane->SelStart(), X, Y));
    const int32_t Pos = Pane->VScrollBarPosition();
    EXPECT_GT(Pos, 0);
    EXPECT_GE(Y, Pos);
    EXPECT_LE(Y, Pos + Pane->height());

    // Back to the top with a backward search.
    ASSERT_TRUE(Pane->FindEx(QStringLiteral("first"), false, true));
    EXPECT_EQ(Pane->VScrollBarPosition(), 0);
}

TEST_F(HtmlPaneFind, SelectionSettersAndSelectAll)
{
    Pane->LoadFromString(QStringLiteral("<p>one two</p><p>three</p>"));
    ASSERT_TRUE(Pane->Find(QStringLiteral("two"), false));
    const int32_t Two = Pane->SelStart();

    // Setting the start drops the old selection and places the caret there; SetSelLength then
    // selects from that caret.
    Pane->SetSelStart(Two);
    EXPECT_EQ(Pane->SelLength(), 0);
    EXPECT_EQ(Pane->SelText(), QString());
    Pane->SetSelLength(3);
    EXPECT_EQ(Pane->SelText(), QStringLiteral("two"));
    EXPECT_EQ(Pane->SelLength(), 3);
    Pane->SetSelStart(Two + 3);
    // The same word selected from its other end: the caret stays at Two + 3 and the selection
    // reaches back three characters.
    Pane->SetSelLength(-3);
    EXPECT_EQ(Pane->SelText(), QStringLiteral("two"));
    EXPECT_EQ(Pane->SelLength(), -3);

    // A negative position is refused and the caret keeps its place.
    Pane->SetCaretPos(-1);
    EXPECT_EQ(Pane->CaretPos(), Two + 3);

    Pane->SelectAll();
    EXPECT_EQ(Pane->SelStart(), 0);
    EXPECT_TRUE(Pane->SelText().contains(QStringLiteral("one two")));
    EXPECT_TRUE(Pane->SelText().contains(QStringLiteral("three")));
    // Selecting everything leaves the caret alone, so it need not lie at either end of the
    // selection.
    EXPECT_EQ(Pane->CaretPos(), Two + 3);

    // This also removes a selection that exists already: -1 in both document fields means nothing
    // is selected. A later SelectAll then has no effect.
    Pane->SetNoSelect(true);
    EXPECT_EQ(Pane->SectionList()->SelB, -1);
    EXPECT_EQ(Pane->SectionList()->SelE, -1);
    Pane->SelectAll();
    EXPECT_EQ(Pane->SectionList()->SelB, -1);
    EXPECT_EQ(Pane->SelText(), QString());
}

TEST_F(HtmlPaneFind, DisplayAndSourcePositionsRoundTrip)
{
    const QString Source = QStringLiteral("<p>hello <b>world</b> again</p>");
    Pane->LoadFromString(Source);
    ASSERT_TRUE(Pane->Find(QStringLiteral("world"), false));
    const int32_t P = Pane->SelStart();
    // FindSourcePos returns a byte offset into the source. Here "world" is at character 12, after
    // "<p>", "hello " and "<b>", which gives 24.
    const int32_t Src = Pane->FindSourcePos(P);
    // Strings are read as UTF-16: two bytes a character.
    EXPECT_EQ(Src, 2 * Source.indexOf(QStringLiteral("world")));
    EXPECT_EQ(Pane->FindDisplayPos(Src, false), P);
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    ASSERT_TRUE(Pane->DisplayPosToXy(P, X1, Y1));
    // P + 5 is the place just behind the word. The text is short enough for one line, so only X
    // may grow.
    ASSERT_TRUE(Pane->DisplayPosToXy(P + 5, X2, Y2));
    EXPECT_EQ(Y1, Y2);
    EXPECT_GT(X2, X1);
}

TEST_F(HtmlPaneFind, SelectedHtmlEndsAtTheLastVisibleCharacter)
{
    Pane->LoadFromString(QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head>"
        "<body><p>one <b>two</b></p>\n  <p style=\"Page-Break-Before: always\">three</p></body></html>"));
    ASSERT_TRUE(Pane->Find(QStringLiteral("two"), false));
    const THtmlClip Clip(Pane->SelHtml());
    ASSERT_GE(Clip.StartHTML, 0) << Clip.Data.constData();
    // A page loaded from a string has no file, so a fixed name takes the place of the address.
    EXPECT_EQ(Clip.SourceUrl, QStringLiteral("unsaved:///THtmlPane.htm"));
    EXPECT_EQ(Clip.Fragment(), QStringLiteral("two"));
    EXPECT_TRUE(Clip.Html().startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n")));
    EXPECT_TRUE(Clip.Html().endsWith(QStringLiteral("two<!--EndFragment-->")));
    // The last offset is exactly the data's length, so SelHtml itself ends without a closing zero
    // byte.
    EXPECT_EQ(Clip.EndHTML, Clip.Data.size());
    // The source has a doctype of its own. It must be replaced by the one checked above, not kept
    // beside it.
    EXPECT_EQ(Clip.Html().count(QStringLiteral("<!DOCTYPE"), Qt::CaseInsensitive), 1);
    EXPECT_FALSE(Clip.Html().contains(QStringLiteral("<meta")));
    // The default font in front of the head.
    EXPECT_TRUE(Clip.Html().contains(QStringLiteral("<style> body {font-size: %1pt; font-family: \"%2\"; }</style><head>")
                                         .arg(Pane->DefFontSize())
                                         .arg(Pane->DefFontName())));

    // A selection over both paragraphs: the page break is spoilt, the end
    // tags after the last character are dropped.
    const int32_t TwoStart = Pane->SelStart();
    // The search leaves the selection's end behind "three". Moving SelB in the document back to
    // the start of "two" then widens it over both paragraphs, past the setters, which would start
    // a new selection.
    ASSERT_TRUE(Pane->Find(QStringLiteral("three"), false));
    Pane->SectionList()->SelB = TwoStart;
    const THtmlClip Wide(Pane->SelHtml());
    // Only the first letter is changed: "age-Break-Before" is still there, but no "Page-Break" in
    // any spelling, so a reader of the data finds no page break property.
    EXPECT_TRUE(Wide.Html().contains(QStringLiteral("age-Break-Before")));
    EXPECT_FALSE(Wide.Html().contains(QStringLiteral("Page-Break"), Qt::CaseInsensitive));
    EXPECT_TRUE(Wide.Html().endsWith(QStringLiteral("three<!--EndFragment-->")));
    // The end tags between the two words stay, because visible text follows them.
    EXPECT_TRUE(Wide.Fragment().startsWith(QStringLiteral("two</b></p>")));
}

TEST_F(HtmlPaneFind, SelectedHtmlWithoutHeadAndUpToTheSourceEnd)
{
    // Ending is what the clipboard HTML has to end with. In the first case the closing tag behind
    // "abc" falls away, in the last one the line break behind "xyz".
    struct TCase
    {
        const char* Source;
        const char* Ending;
    };
    // Selecting everything ends beyond the source: all of it is taken.
    const TCase Cases[] = {
        {"<p>abc</p>", "abc<!--EndFragment-->"},
        {"<p>abc</p>xyz", "xyz<!--EndFragment-->"},
        {"<p>abc</p>xyz\n", "xyz<!--EndFragment-->"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Source);
        Pane->LoadFromString(QString::fromUtf8(C.Source));
        Pane->SelectAll();
        const THtmlClip Clip(Pane->SelHtml());
        ASSERT_GE(Clip.StartHTML, 0);
        EXPECT_TRUE(Clip.Html().endsWith(QString::fromUtf8(C.Ending))) << Clip.Html().toStdString();
        // No head or html tag: the style comes wrapped at the very start.
        EXPECT_TRUE(Clip.Html().startsWith(
            QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<head><style>")));
        EXPECT_EQ(Clip.EndHTML, Clip.Data.size());
    }
}

TEST_F(HtmlPaneFind, HeaderOffsetsAreBytesForEveryEncoding)
{
    // Multi-byte characters before and inside the selection, in files of
    // different encodings, and markers already in the source.
    const QString Page = QStringLiteral("<meta charset=\"utf-8\"><p><!--StartFragment-->Grüße aus Köln, schönen Tag</p>");
    // The same text goes through three files: plain UTF-8, UTF-16 with a byte order mark, and
    // UTF-8 with one. The expected fragment is the same each time.
    const QByteArray Utf8 = Page.toUtf8();
    QByteArray Utf16("\xFF\xFE", 2);
    // size() counts 16-bit units, so the byte count is twice that.
    Utf16.append(reinterpret_cast<const char*>(Page.utf16()), Page.size() * 2);
    const QByteArray Utf8Bom = QByteArray("\xEF\xBB\xBF") + Utf8;
    for (const QByteArray& Bytes : {Utf8, Utf16, Utf8Bom}) {
        // The first four bytes tell the cases apart in a failure message: 3c6d6574, fffe3c00 and
        // efbbbf3c.
        SCOPED_TRACE(Bytes.left(4).toHex().toStdString());
        LoadFile(Bytes);
        // The "ü" and "ß" in front of the hit take two bytes each in UTF-8, so an offset counted
        // in characters would be two short. The search ignores case, but the fragment must keep
        // the page's capital K.
        ASSERT_TRUE(Pane->Find(QStringLiteral("köln, schö"), false));
        const THtmlClip Clip(Pane->SelHtml());
        ASSERT_GE(Clip.StartHTML, 0);
        EXPECT_TRUE(Clip.SourceUrl.startsWith(QStringLiteral("file://"))) << Clip.SourceUrl.toStdString();
        EXPECT_TRUE(Clip.Data.mid(Clip.StartHTML).startsWith("<!DOCTYPE"));
        // The marker is 20 bytes long and has to end exactly where the fragment starts, even
        // though the source brought a marker of its own.
        EXPECT_EQ(Clip.Data.mid(Clip.StartFragment - 20, 20), QByteArray("<!--StartFragment-->"));
        EXPECT_EQ(Clip.Fragment(), QStringLiteral("Köln, schö"));
        EXPECT_TRUE(Clip.Data.mid(Clip.EndFragment).startsWith("<!--EndFragment-->"));
        EXPECT_EQ(Clip.EndHTML, Clip.Data.size());
    }
}

TEST_F(HtmlPaneFind, CopyPutsTextAndHtmlOnTheClipboard)
{
    QClipboard* Board = QGuiApplication::clipboard();
    Pane->LoadFromString(QStringLiteral("<p>one <i>two</i> three</p>"));
    Board->setText(QStringLiteral("before"));
    // Nothing is selected yet, so the copy must leave the text already on the clipboard in place.
    Pane->CopyToClipboard();
    EXPECT_EQ(Board->text(), QStringLiteral("before"));

    ASSERT_TRUE(Pane->Find(QStringLiteral("two"), false));
    Pane->CopyToClipboard();
    const QMimeData* Data = Board->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Data->text(), QStringLiteral("two"));
    // The clipboard's own format gets one zero byte behind the data. It lies outside EndHTML,
    // which ends with SelHtml.
    EXPECT_EQ(Data->data(QStringLiteral("HTML Format")), Pane->SelHtml() + QByteArray(1, '\0'));
    // The plain HTML flavour leaves out the header with the offsets and begins at the doctype.
    EXPECT_TRUE(Data->html().startsWith(QStringLiteral("<!DOCTYPE")));
    EXPECT_TRUE(Data->html().contains(QStringLiteral("<!--StartFragment-->two<!--EndFragment-->")));
}
