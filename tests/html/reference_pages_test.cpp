// Small pages of the kinds found in outside documentation (Apache's, git's,
// PostgreSQL's manuals) against what headless Chromium gives for the same
// page at 800 pixels: box positions from getBoundingClientRect, or the ink a
// paint leaves. Chromium's values are noted at each case; text metrics differ
// between the two, so text is compared by its lines and its ink, not by
// pixels.
#include "html_pane_fixture.h"

#include "html/foundation/attributes.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/text_section.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class ReferencePages : public THtmlPaneFixture
{
protected:
    ReferencePages() : THtmlPaneFixture(QSize(800, 600)) {}

    void Load(const QByteArray& Html) { LoadFile("<!DOCTYPE html><html>" + Html + "</html>"); }

    // The node that carries the id: a block, a table block, or the first
    // text of a block, which takes its element's id.
    TSectionBase* Node(const char* Id) const
    {
        int Index = -1;
        TIDObjectList* Ids = Pane->SectionList()->IDNameList();
        if (!Ids->Find(QString::fromLatin1(Id), Index))
            return nullptr;
        return dynamic_cast<TSectionBase*>(Ids->GetObject(Index));
    }
    // The block of the element with the id.
    TBlock* Block(const char* Id) const
    {
        TSectionBase* S = Node(Id);
        if (auto* B = dynamic_cast<TBlock*>(S))
            return B;
        return S ? S->OwnerBlock() : nullptr;
    }

    QImage Render(int Height = 600) const
    {
        QImage Image(800, Height, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Canvas(&Image);
        Canvas.setBrush(Qt::white);
        Canvas.setPen(Qt::black);
        Pane->PaintDocument(Canvas, QRect(0, 0, 800, Height));
        return Image;
    }

    // The first and last row inside R that hold a dark pixel; -1, -1 for none.
    static std::pair<int, int> InkRows(const QImage& Image, const QRect& R)
    {
        int First = -1, Last = -1;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                if (qGray(Image.pixel(X, Y)) < 128) {
                    if (First < 0)
                        First = Y;
                    Last = Y;
                    break;
                }
        return {First, Last};
    }
    static int InkHeight(const QImage& Image, const QRect& R)
    {
        const auto [First, Last] = InkRows(Image, R);
        return First < 0 ? 0 : Last - First + 1;
    }
    // The columns inside R that hold a dark pixel.
    static std::vector<bool> InkColumns(const QImage& Image, const QRect& R)
    {
        std::vector<bool> Columns(size_t(R.width()), false);
        for (int X = R.left(); X <= R.right(); ++X)
            for (int Y = R.top(); Y <= R.bottom(); ++Y)
                if (qGray(Image.pixel(X, Y)) < 128) {
                    Columns[size_t(X - R.left())] = true;
                    break;
                }
        return Columns;
    }
    static QRgb Rgb(const QImage& Image, int X, int Y) { return Image.pixel(X, Y) & 0xFFFFFF; }
};

// An element with two classes: every rule that matches is merged in order
// of specificity, then of its place in the sheet, across all its classes.
TEST_F(ReferencePages, SeveralClassesCascadeBySpecificity)
{
    // Chromium: font-size 8px for both paragraphs (50% of 16px); the tag
    // rule's 2em loses to the class rule however many classes there are.
    Load("<style>p{font-size:2em} .c{font-size:50%}</style><body style='margin:0'>"
         "<p id=a class='b c' style='margin:0'>Hello</p><div style='height:50px'></div>"
         "<p id=b class=c style='margin:0'>Hello</p>");
    QImage Image = Render();
    const int Two = InkHeight(Image, QRect(0, 0, 800, 40));
    const int One = InkHeight(Image, QRect(0, Block("b")->DrawTop, 800, 40));
    EXPECT_GT(One, 0);
    EXPECT_LE(One, 9);
    EXPECT_EQ(Two, One);

    // Chromium: rgb(0, 0, 255) behind the paragraph of classes b and c.
    Load("<style>p{background:#f00} .c{background:#00f}</style><p id=a class='b c'>Hello</p>");
    Image = Render();
    const TBlock* P = Block("a");
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(Rgb(Image, 700, P->ContentTop + 4), 0x0000FFu);

    // Alike in specificity: the later rule wins, whatever the order of the
    // classes in the attribute; a more specific rule wins wherever it stands.
    struct TCase { const char* Css; const char* Class; QRgb Expected; };
    const TCase Cases[] = {
        {".b{background:#f00} .c{background:#00f}", "c b", 0x0000FF},
        {".c{background:#00f} .b{background:#f00}", "c b", 0xFF0000},
        {"p.c{background:#0f0} .b{background:#f00} .c{background:#00f}", "b c", 0x00FF00},
        {".c{background:#00f} .b{color:#000} .c{color:#000} .b{background:#f00}", "b c", 0xFF0000},
        {"div p{background:#f00} .c{background:#00f}", "c", 0x0000FF},
    };
    for (const TCase& C : Cases) {
        Load(QByteArray("<style>") + C.Css + "</style><div><p id=a class='" + C.Class + "'>Hello</p></div>");
        Image = Render();
        EXPECT_EQ(Rgb(Image, 700, Block("a")->ContentTop + 4), C.Expected) << C.Css;
    }
}

// A table's height, from CSS or the height attribute, is the least it
// takes: taller rows make it taller, and what follows starts below them.
TEST_F(ReferencePages, TableHeightIsAMinimum)
{
    const char* Table = "<table id=t %1 cellspacing=0 cellpadding=0><tr><td><div style='height:100px'>a</div>"
                        "<tr><td><div style='height:115px;background:#00f'>b</div></table>";
    for (const char* Height : {"style='height:60px'", "height=60"}) {
        // Chromium: the table 215 high, "after" at y = 215.
        Load("<body style='margin:0'>" + QString::fromLatin1(Table).arg(QLatin1String(Height)).toLatin1() +
             "<p id=after style='margin:0'>after</p>");
        ASSERT_NE(Block("after"), nullptr) << Height;
        EXPECT_NEAR(Block("after")->DrawTop, 215, 1) << Height;
    }
    // Shorter rows are stretched to the height. Chromium: "after" at y = 300.
    Load("<body style='margin:0'><table height=300 cellspacing=0 cellpadding=0><tr><td>a</table>"
         "<p id=after style='margin:0'>after</p>");
    EXPECT_NEAR(Block("after")->DrawTop, 300, 1);

    // In a table cell: every row is drawn and the outer table grows with it.
    // Chromium: the outer table 215 high, the second row from 100 to 215.
    Load("<body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td>" +
         QString::fromLatin1(Table).arg(QLatin1String("height=60")).toLatin1() +
         "</table><p id=after style='margin:0'>after</p>");
    EXPECT_NEAR(Block("after")->DrawTop, 215, 1);
    const QImage Image = Render();
    EXPECT_EQ(Rgb(Image, 2, 150), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 2, 210), 0x0000FFu);
}

// A border given without a colour is drawn in the text's colour
// (currentColor), on a cell as anywhere; a table's BORDERCOLOR gives its
// cells theirs. Chromium's computed border colours: blue, blue, red.
TEST_F(ReferencePages, BorderWithoutAColourTakesTheTextColour)
{
    Load("<body style='margin:0;color:#00f'><style>.s td { border: 6px solid }</style>"
         "<table class=s cellspacing=0><tr><td><div style='width:40px;height:20px'></div></td></tr></table>"
         "<table cellspacing=0 style='border:6px solid'><tr><td style='border:0'>"
         "<div style='width:40px;height:20px'></div></td></tr></table>"
         "<table cellspacing=0 bordercolor=red border=1><tr><td style='border-style:solid;border-width:6px'>"
         "<div style='width:40px;height:20px'></div></td></tr></table>");
    const QImage Image = Render();
    // The first table's cell, then the second table, then the third's cell:
    // each 34 high (6 + 1 + 20 + 1 + 6, padding 1), the third with its own
    // border of 1 around; their left borders' middle pixels.
    EXPECT_EQ(Rgb(Image, 2, 17), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 2, 34 + 17), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 1 + 2, 68 + 1 + 17), 0xFF0000u);
}

// white-space: pre-wrap keeps line ends and spaces and wraps at the width;
// pre-line keeps the line ends only. git's manual pages set pre-wrap on
// every PRE.
TEST_F(ReferencePages, PreWrapAndPreLineKeepLineEnds)
{
    auto PreHeight = [this](const QByteArray& Css, const QByteArray& Text) {
        Load("<style>" + Css + "</style><pre id=p>" + Text + "</pre>");
        const TBlock* P = Block("p");
        return P ? P->ContentBot - P->ContentTop : -1;
    };
    const int OneLine = PreHeight("", "line one");
    ASSERT_GT(OneLine, 0);
    // Chromium: 54 pixels for the three lines, 18 for one.
    for (const char* Css : {"pre{white-space:pre-wrap}", "pre{white-space:pre-line}", ""})
        EXPECT_NEAR(PreHeight(Css, "line one\nline  two\nline three"), 3 * OneLine, 2) << Css;

    // pre-wrap keeps the two spaces, pre-line makes one of them.
    auto SecondLine = [this] {
        const TBlock* P = Block("p");
        const TSection* S = P && P->MyCell->Count() > 1 ? dynamic_cast<const TSection*>((*P->MyCell)[1]) : nullptr;
        return S ? S->BuffS.trimmed() : QString();
    };
    PreHeight("pre{white-space:pre-wrap}", "line one\nline  two");
    EXPECT_EQ(SecondLine(), QStringLiteral("line  two"));
    PreHeight("pre{white-space:pre-line}", "line one\nline  two");
    EXPECT_EQ(SecondLine(), QStringLiteral("line two"));

    // A long line wraps at the pane's width instead of widening the page.
    QByteArray Long;
    for (int I = 0; I < 120; ++I)
        Long += "word ";
    for (const char* Css : {"pre{white-space:pre-wrap}", "pre{white-space:pre-line}"}) {
        EXPECT_GT(PreHeight(Css, Long), 2 * OneLine) << Css;
        EXPECT_LE(Pane->ScrollWidth(), 800) << Css;
    }
    EXPECT_NEAR(PreHeight("", Long), OneLine, 1);
    EXPECT_GT(Pane->ScrollWidth(), 800);
}

// A declaration whose value the viewer cannot read is dropped whole: the
// earlier one stays.
TEST_F(ReferencePages, UnreadableValueLeavesTheEarlierDeclaration)
{
    // Chromium: the div 200 wide; "5foo" is no length.
    Load("<style>div{width:200px} div{width:5foo}</style><div id=d>x</div>");
    ASSERT_NE(Block("d"), nullptr);
    EXPECT_EQ(Block("d")->ContentWidth, 200);
    Load("<div id=d style='width:200px; width:calc(100% - 10px)'>x</div>");
    EXPECT_EQ(Block("d")->ContentWidth, 200);
    Load("<style>div{width:200px;margin-left:30px} div{margin: 5px 5foo}</style><div id=d>x</div>");
    EXPECT_EQ(Block("d")->Marg(MarginLeft), 30);

    // "2rem" is CSS 3, which the viewer does not read (Chromium gives 32px):
    // the heading keeps 22px, as a page with that declaration alone.
    Load("<style>h1{font-size:22px}</style><body style='margin:0'><h1 style='margin:0'>Head</h1>");
    const int Plain = InkHeight(Render(), QRect(0, 0, 800, 60));
    Load("<style>h1{font-size:22px} h1{font-size:2rem}</style><body style='margin:0'><h1 style='margin:0'>Head</h1>");
    EXPECT_EQ(InkHeight(Render(), QRect(0, 0, 800, 60)), Plain);
    EXPECT_GE(Plain, 14);
}

// visibility:hidden on an inline element: its text keeps its room but is
// not painted (Apache's permalink marks after each heading).
TEST_F(ReferencePages, HiddenInlineTextKeepsItsRoom)
{
    // Chromium: the span at x = 43.5, 61.3 wide, the mark at x = 142.6,
    // neither drawn; "After" follows the span's room.
    const QByteArray Page = "<body style='margin:0'><p style='margin:0'>Before<span style='visibility:%1'>"
                            "HIDDEN</span>After <a href='#x' style='visibility:%1'>&para;</a></p>";
    Load(QByteArray(Page).replace("%1", "visible"));
    const QImage Shown = Render(40);
    Load(QByteArray(Page).replace("%1", "hidden"));
    const QImage Hidden = Render(40);
    const std::vector<bool> A = InkColumns(Shown, QRect(0, 0, 800, 40));
    const std::vector<bool> B = InkColumns(Hidden, QRect(0, 0, 800, 40));
    int Before = 0;
    while (Before < 800 && !A[size_t(Before)])
        ++Before;
    int Last = 799;
    while (Last > 0 && !A[size_t(Last)])
        --Last;
    // "Before" and "After" stand where they stood; what lay between them
    // and the mark at the end are gone.
    int Differing = 0, Kept = 0;
    for (int X = Before; X <= Last; ++X) {
        if (A[size_t(X)] != B[size_t(X)])
            ++Differing;
        if (B[size_t(X)]) {
            EXPECT_TRUE(A[size_t(X)]) << X;
            ++Kept;
        }
    }
    EXPECT_GT(Differing, 40);
    EXPECT_GT(Kept, 40);
    EXPECT_FALSE(B[size_t(Last)]);
}

// An absolutely placed box with right: inside a block with a right margin:
// it stands at the right edge and the page does not grow.
TEST_F(ReferencePages, AbsoluteBoxBesideARightMarginDoesNotWidenThePage)
{
    // Chromium: the box at x = 500..600 (right:0 of the relative parent,
    // 600 wide) and a document 800 wide.
    Load("<body style='margin:0'><div style='margin-right:200px;position:relative'>"
         "<div style='position:absolute;right:0;top:0;width:100px;height:20px;background:#00f'></div>text</div>");
    EXPECT_LE(Pane->ScrollWidth(), 800);
    QImage Image = Render(40);
    EXPECT_EQ(Rgb(Image, 550, 10), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 495, 10), 0xFFFFFFu);
    EXPECT_EQ(Rgb(Image, 605, 10), 0xFFFFFFu);

    // Apache's sidebar: placed against the page, inside content with a
    // right margin. Chromium: the box from x = 560 to 784, the page 800 wide.
    Load("<body style='margin:0'><div style='margin-right:13em;padding-right:30px'><p>text"
         "<div style='position:absolute;top:0;right:1em;width:13.5em;padding:4px;background:#00f'>side</div>"
         "<p>more text</div>");
    EXPECT_LE(Pane->ScrollWidth(), 800);
    Image = Render(40);
    EXPECT_EQ(Rgb(Image, 780, 2), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 565, 2), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 790, 2), 0xFFFFFFu);

    // A box that does reach past the right edge still widens the page.
    Load("<body style='margin:0'><div style='margin-right:200px'>"
         "<div style='position:absolute;left:900px;top:0;width:100px;height:20px'></div>text</div>");
    EXPECT_GE(Pane->ScrollWidth(), 1000);
}

// An absolutely placed box stands in the padding box of its positioned
// ancestor, wherever that stands on the page, whatever comes before it there.
TEST_F(ReferencePages, AbsoluteBoxesStandInTheirContainingBox)
{
    struct TCase
    {
        const char* Name;
        QByteArray Html;
        int Left, Top, Width, Height;  // Chromium's box
    };
    const QByteArray Box = "<div id=a style='position:absolute;bottom:10px;height:50px;width:20px'></div>";
    const TCase Cases[] = {
        // Placed by bottom in a container 200 high: y = 200 - 10 - 50.
        {"bottom, box before the text", "<div style='position:relative;height:200px'>" + Box + "text</div>", 0, 140,
         20, 50},
        {"bottom, box after the text", "<div style='position:relative;height:200px'>text" + Box + "</div>", 0, 140,
         20, 50},
        // A container of auto height, 300 pixels down: its height is known
        // only after the box.
        {"bottom of an auto height",
         "<div style='height:300px'></div><div style='position:relative;margin-left:50px'>"
         "<div id=a style='position:absolute;bottom:0;height:20px;width:10px'></div>"
         "<p style='margin:0;height:100px'>x</p></div>",
         50, 380, 10, 20},
        // Top and bottom, left and right, all in percent of the padding box
        // (420 x 120 at 20, 400).
        {"four percent offsets",
         "<div style='height:400px'></div><div style='position:relative;height:100px;padding:10px;"
         "margin-left:20px;width:400px'><div id=a style='position:absolute;top:10%;bottom:20%;left:10%;"
         "right:25%'></div></div>",
         62, 412, 273, 84},
        // Left and right in pixels, width auto: the span between them.
        {"left and right",
         "<div style='position:relative;height:200px;margin-left:100px'><div id=a style='position:absolute;"
         "left:10px;right:40px;top:0;height:10px'></div></div>",
         110, 0, 650, 10},
        // right:10% of a container 700 wide.
        {"right in percent",
         "<div style='position:relative;height:200px;margin-left:100px'><div id=a style='position:absolute;"
         "right:10%;top:0;width:50px;height:10px'></div></div>",
         680, 0, 50, 10},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Load("<body style='margin:0'>" + C.Html);
        const TBlock* A = Block("a");
        ASSERT_NE(A, nullptr);
        EXPECT_EQ(A->DrawRect.left(), C.Left);
        EXPECT_EQ(A->DrawTop, C.Top);
        EXPECT_EQ(A->ContentWidth, C.Width);
        EXPECT_EQ(A->ContentBot - A->DrawTop, C.Height);
    }
    // Boxes placed by the bottom inside one another, 40 deep, are each
    // placed again once their container's height is known, not once for
    // every container above them (2^40 layouts).
    QByteArray Nested = "<body style='margin:0'><div style='position:relative;height:400px'>";
    for (int I = 0; I < 40; ++I)
        Nested += "<div " + QByteArray(I == 39 ? "id=a " : "") +
                  "style='position:absolute;bottom:0;left:0;width:10px'>x";
    Load(Nested);
    ASSERT_NE(Block("a"), nullptr);
    EXPECT_GT(Block("a")->ContentBot, Block("a")->DrawTop);

    // And it is painted there.
    Load("<body style='margin:0'><div style='position:relative;height:200px'>"
         "<div style='position:absolute;bottom:10px;height:50px;width:20px;background:#00f'></div>text</div>");
    const QImage Image = Render(300);
    EXPECT_EQ(Rgb(Image, 10, 139), 0xFFFFFFu);
    EXPECT_EQ(Rgb(Image, 10, 140), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 10, 189), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 10, 190), 0xFFFFFFu);
}

// white-space keeps line ends and blanks on whatever element carries it, and
// the elements inside inherit it (Doxygen's listings: one div.line per line,
// pre-wrap, its indentation in blanks).
TEST_F(ReferencePages, WhiteSpaceKeepsLinesOnEveryElement)
{
    const auto Lines = [this](const char* Id) {
        const TBlock* B = Block(Id);
        QStringList Found;
        for (int I = 0; B && I < B->MyCell->Count(); ++I)
            if (const auto* S = dynamic_cast<const TSection*>((*B->MyCell)[I]))
                Found << S->BuffS.trimmed();
        return Found;
    };
    const auto Height = [this](const char* Id) {
        const TBlock* B = Block(Id);
        return B ? B->ContentBot - B->DrawTop : -1;
    };
    Load("<body style='margin:0'><div id=one>x</div>");
    const int Line = Height("one");
    ASSERT_GT(Line, 0);

    // Chromium, 20-pixel lines: four lines, 80 high; pre-line drops the
    // blanks at the start of a line.
    Load("<body style='margin:0'><div id=a style='white-space:pre-line'>one\n  two\nthree\nfour</div>");
    EXPECT_EQ(Height("a"), 4 * Line);
    EXPECT_EQ(Lines("a"), QStringList({"one", "two", "three", "four"}));

    // Chromium: the span's two lines, 40 high, the second one four blanks in.
    Load("<body style='margin:0'><div id=b style='white-space:pre-wrap'><span>one\n    two</span></div>");
    EXPECT_EQ(Height("b"), 2 * Line);
    const TBlock* B = Block("b");
    ASSERT_NE(B, nullptr);
    ASSERT_GE(B->MyCell->Count(), 2);
    const auto* Second = dynamic_cast<const TSection*>((*B->MyCell)[1]);
    ASSERT_NE(Second, nullptr);
    EXPECT_TRUE(Second->BuffS.startsWith(QStringLiteral("    two"))) << Second->BuffS.toStdString();

    // Doxygen's listing lines: the blanks after the line number stay, so
    // the code starts further right than in a line without them.
    const QByteArray Listing = "<style>div.line{white-space:pre-wrap;font-family:monospace}</style>"
                               "<body style='margin:0'><div class=line>&#160;%1x</div>";
    Load(QByteArray(Listing).replace("%1", ""));
    const std::vector<bool> Plain = InkColumns(Render(40), QRect(0, 0, 800, 40));
    Load(QByteArray(Listing).replace("%1", "    "));
    const std::vector<bool> Indented = InkColumns(Render(40), QRect(0, 0, 800, 40));
    const auto FirstInk = [](const std::vector<bool>& Columns) {
        return int(std::find(Columns.begin(), Columns.end(), true) - Columns.begin());
    };
    EXPECT_GT(FirstInk(Indented), FirstInk(Plain) + 3 * 5);

    // Chromium: blank lines around a block in a pre-wrap box are lines
    // too: the inner block at 20, one line down.
    Load("<body style='margin:0'><div id=c style='white-space:pre-wrap'>\n<div id=ci>x</div>\n</div>");
    EXPECT_EQ(Block("ci")->DrawTop - Block("c")->DrawTop, Line);

    // Blanks and line ends between the cells of a table are no content.
    Load("<body style='margin:0'><div style='white-space:pre-wrap'><table id=t cellspacing=0 cellpadding=0>\n"
         "  <tr>\n    <td>a</td>\n  </tr>\n</table><p id=after style='margin:0'>after</p></div>");
    ASSERT_NE(Block("after"), nullptr);
    EXPECT_EQ(Block("after")->DrawTop, Line);
}

// A visible child of a hidden block is painted; the hidden block's own
// background and the rest of its content are not.
TEST_F(ReferencePages, VisibleChildOfAHiddenBlockIsPainted)
{
    // Chromium: the child's blue 800 x 20 at y = 0; nothing of the red
    // block 60 high, nor its text.
    Load("<body style='margin:0'><div style='visibility:hidden;background:#f00;height:60px'>"
         "<div style='visibility:visible;background:#00f;height:20px'>shown</div>hidden text</div>");
    const QImage Image = Render(80);
    EXPECT_EQ(Rgb(Image, 400, 10), 0x0000FFu);
    EXPECT_EQ(Rgb(Image, 400, 40), 0xFFFFFFu);
    EXPECT_EQ(InkHeight(Image, QRect(0, 21, 800, 50)), 0);
    EXPECT_GT(InkHeight(Image, QRect(0, 0, 800, 20)), 5);
}

// A list that hides its overflow keeps its items' markers: they stand in
// its padding, which the clip includes.
TEST_F(ReferencePages, ListWithHiddenOverflowKeepsItsMarkers)
{
    // Chromium: the disc at x = 24..30, inside the list's 40-pixel padding.
    const QByteArray Page = "<body style='margin:0'><ul style='overflow:%1;margin:0;padding-left:40px'>"
                            "<li>item</ul>";
    Load(QByteArray(Page).replace("%1", "visible"));
    const std::vector<bool> Open = InkColumns(Render(40), QRect(0, 0, 40, 40));
    Load(QByteArray(Page).replace("%1", "hidden"));
    const std::vector<bool> Clipped = InkColumns(Render(40), QRect(0, 0, 40, 40));
    EXPECT_NE(std::find(Open.begin(), Open.end(), true), Open.end());
    EXPECT_EQ(Clipped, Open);
}

// A box of display table with a width does not run under a float: it stands
// below it when it does not fit beside it (Doxygen's member boxes under
// their floated titles), beside it when it does.
TEST_F(ReferencePages, TableBoxStandsClearOfAFloat)
{
    const QByteArray Page = "<body style='margin:0'><h2 style='float:left;margin:0;height:30px;width:200px'>T</h2>"
                            "<div id=t style='display:table;width:%1'><div>member text</div></div>"
                            "<p id=after style='margin:0'>after</p>";
    // Chromium: the box at (0, 30), 800 wide; "after" right under it.
    Load(QByteArray(Page).replace("%1", "100%"));
    const TBlock* T = Block("t");
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->DrawTop, 30);
    EXPECT_EQ(T->DrawRect.left(), 0);
    EXPECT_EQ(T->ContentWidth, 800);
    EXPECT_GE(Block("after")->DrawTop, T->ContentBot);
    // Chromium: at (200, 0), 400 wide.
    Load(QByteArray(Page).replace("%1", "50%"));
    T = Block("t");
    EXPECT_EQ(T->DrawTop, 0);
    EXPECT_EQ(T->DrawRect.left(), 200);
    EXPECT_EQ(T->ContentWidth, 400);
}

// Boxes placed by the bottom inside one another, absolute and relative in
// turn, each in a container whose height is known only once its content is
// laid out.
TEST_F(ReferencePages, NestedBoxesPlacedByTheBottom)
{
    // Chromium's border boxes: left, top, width, height.
    Load("<body style='margin:0'><div style='height:50px'></div>"
         "<div style='position:relative;height:300px;margin-left:20px'>"
         "<div id=a1 style='position:absolute;bottom:10px;left:0;width:400px'><div style='height:100px'></div>"
         "<div id=r1 style='position:relative;margin-left:10px'><div style='height:60px'></div>"
         "<div id=a2 style='position:absolute;bottom:5px;left:10px;width:200px'><div style='height:30px'></div>"
         "<div id=r2 style='position:relative;padding:3px'><div style='height:20px'></div>"
         "<div id=a3 style='position:absolute;bottom:2px;right:0;width:50px;height:10px'></div>"
         "<div id=a4 style='position:absolute;top:0;bottom:0;left:0;width:5px'></div>"
         "</div></div></div></div></div>");
    const struct
    {
        const char* Id;
        int Left, Top, Width, Height;
    } Boxes[] = {{"a1", 20, 180, 400, 160}, {"r1", 30, 280, 390, 60}, {"a2", 40, 279, 200, 56},
                 {"r2", 40, 309, 200, 26},  {"a3", 190, 323, 50, 10}, {"a4", 40, 309, 5, 26}};
    for (const auto& E : Boxes) {
        SCOPED_TRACE(E.Id);
        const TBlock* B = Block(E.Id);
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(B->DrawRect.left(), E.Left);
        EXPECT_EQ(B->DrawTop, E.Top);
        EXPECT_EQ(B->Marg(PaddingLeft) + B->ContentWidth + B->Marg(PaddingRight), E.Width);
        EXPECT_EQ(B->ContentBot - B->DrawTop, E.Height);
    }

    // 60 levels: each box is laid out a bounded number of times, not twice
    // for every pair of boxes around it. Each relative box ends where its
    // absolute parent does, so every absolute box ends at 400.
    QByteArray Nested = "<body style='margin:0'><div style='position:relative;height:400px'>";
    for (int I = 0; I < 60; ++I)
        Nested += QByteArray("<div ") + (I == 58 ? "id=a " : "") +
                  (I % 2 == 0 ? "style='position:absolute;bottom:0'>x" : "style='position:relative;bottom:0'>x");
    Load(Nested);
    const TBlock* A = Block("a");
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->ContentBot, 400);
    EXPECT_GT(A->ContentBot - A->DrawTop, 0);
}

// A line end kept by white-space (pre, pre-wrap) outside a PRE, and a BR
// there, end the line and draw nothing (javadoc's "public class StringUtils").
TEST_F(ReferencePages, KeptLineEndsDrawNothing)
{
    const auto Height = [this](const char* Id) {
        const TBlock* B = Block(Id);
        return B ? B->ContentBot - B->DrawTop : -1;
    };
    const auto Ink = [this] { return InkColumns(Render(80), QRect(0, 0, 800, 80)); };
    const auto LastInk = [](const std::vector<bool>& Columns) {
        return int(std::find(Columns.rbegin(), Columns.rend(), true).base() - Columns.begin());
    };
    Load("<body style='margin:0'><div id=one>x</div>");
    const int Line = Height("one");
    ASSERT_GT(Line, 0);

    // Chromium: each line ends where its text does; two and three lines.
    Load("<body style='margin:0'><div>public class StringUtils</div>");
    const int Plain = LastInk(Ink());
    ASSERT_GT(Plain, 50);
    for (const char* Page : {"<div id=a style='white-space:pre'>public class StringUtils\nextends</div>",
                             "<div id=a style='white-space:pre-wrap'>public class StringUtils\nextends</div>",
                             "<div id=a style='white-space:pre'>public class StringUtils<br>extends</div>",
                             "<div id=a style='white-space:pre-wrap'>public class StringUtils<br>extends</div>"}) {
        Load(QByteArray("<body style='margin:0'>") + Page);
        EXPECT_EQ(Height("a"), 2 * Line) << Page;
        EXPECT_EQ(LastInk(Ink()), Plain) << Page;
    }
    Load("<body style='margin:0'><div id=b style='white-space:pre-wrap'>one<br>two\nthree</div>");
    EXPECT_EQ(Height("b"), 3 * Line);

    // Chromium: the table one line down, the box three lines high.
    for (const char* Space : {"pre", "pre-wrap"}) {
        Load(QByteArray("<body style='margin:0'><div id=c style='white-space:") + Space +
             "'>\n<table id=t cellspacing=0 cellpadding=0><tr><td>a</td></tr></table>\n</div>");
        ASSERT_NE(Block("t"), nullptr) << Space;
        EXPECT_EQ(Block("t")->DrawTop, Line) << Space;
        EXPECT_EQ(Height("c"), 3 * Line) << Space;
    }

    // Chromium: a cell of white-space:pre is as wide as its longest line,
    // 22 pixels, as the same lines broken by a BR.
    const auto TableWidth = [this](const QByteArray& Cell) {
        Load("<body style='margin:0'><table id=t cellspacing=0 cellpadding=0><tr>" + Cell + "</tr></table>");
        const TBlock* T = Block("t");
        return T ? T->ContentWidth : -1;
    };
    const int Broken = TableWidth("<td>abc<br>def</td>");
    ASSERT_GT(Broken, 10);
    EXPECT_EQ(TableWidth("<td style='white-space:pre'>abc\ndef</td>"), Broken);
    EXPECT_EQ(TableWidth("<td style='white-space:pre'>abc<br>def</td>"), Broken);
}

// A hidden table cell paints neither its background nor its border; an
// absolute box's height in percent is of its containing block's padding box,
// known once that block is laid out.
TEST_F(ReferencePages, HiddenCellAndPercentHeightOfAnAbsoluteBox)
{
    // Chromium: nothing of the hidden cell (0..104 x 0..34), the blue cell
    // beside it; in the bordered table the table's own frame but no green.
    Load("<body style='margin:0'><table><tr><td style='visibility:hidden;background:#f00;width:100px;height:30px'>"
         "x</td><td style='background:#00f;width:50px'>y</td></tr></table>"
         "<table border=1 cellspacing=0 style='margin-top:10px'><tr><td style='visibility:hidden;background:#f00;"
         "width:100px;height:30px;border:3px solid #0f0'>x</td><td style='background:#00f;width:50px'>y</td></tr>"
         "</table>");
    const QImage Image = Render(100);
    int Red = 0, Green = 0, Blue = 0;
    for (int Y = 0; Y < 100; ++Y)
        for (int X = 0; X < 200; ++X) {
            const QRgb C = Rgb(Image, X, Y);
            Red += C == 0xFF0000u;
            Green += C == 0x00FF00u;
            Blue += C == 0x0000FFu;
        }
    EXPECT_EQ(Red, 0);
    EXPECT_EQ(Green, 0);
    EXPECT_GT(Blue, 2 * 40 * 25);

    // Chromium's boxes in a relative container 100 high (110 x 120 padding
    // box for the padded one): top and height.
    struct TCase
    {
        const char* Box;
        int Top, Height;
    };
    const TCase Cases[] = {
        {"top:0;height:50%", 0, 50},
        {"top:50%;height:10px", 50, 10},
        {"bottom:0;height:25%", 75, 25},
        {"top:10%;bottom:10%", 10, 80},
    };
    for (const TCase& C : Cases) {
        Load(QByteArray("<body style='margin:0'><div style='position:relative;width:200px'><div style='height:100px'>"
                        "</div><div id=a style='position:absolute;left:100px;width:50px;background:#00f;") +
             C.Box + "'></div></div>");
        const TBlock* A = Block("a");
        ASSERT_NE(A, nullptr) << C.Box;
        EXPECT_EQ(A->DrawTop, C.Top) << C.Box;
        EXPECT_EQ(A->ContentBot - A->DrawTop, C.Height) << C.Box;
    }
    Load("<body style='margin:0'><div style='position:relative;width:200px;padding:10px'><div style='height:100px'>"
         "</div><div id=a style='position:absolute;top:0;left:0;height:50%;width:50px'></div></div>");
    ASSERT_NE(Block("a"), nullptr);
    EXPECT_EQ(Block("a")->ContentBot - Block("a")->DrawTop, 60);

    // And painted: Chromium's blue 50 x 50 at (100, 0).
    Load("<body style='margin:0'><div style='position:relative;width:200px'><div style='height:100px'></div>"
         "<div style='position:absolute;top:0;left:100px;height:50%;width:50px;background:#00f'></div></div>");
    const QImage Box = Render(120);
    EXPECT_EQ(Rgb(Box, 125, 1), 0x0000FFu);
    EXPECT_EQ(Rgb(Box, 125, 49), 0x0000FFu);
    EXPECT_EQ(Rgb(Box, 125, 51), 0xFFFFFFu);
}

// A table with max-width:100% and border-spacing:0, as every enum page of a
// gi-docgen manual has for its members: the long description wraps at the
// window's width instead of widening the page.
TEST_F(ReferencePages, TableWithMaxWidthWrapsItsLongCell)
{
    Load("<body style='margin:0'><table id=t style='max-width:100%;border-spacing:0'><tr><td><div id=a>"
         "<code>GTK_ALIGN_BASELINE_FILL</code></div></td><td><div id=b>Align the widget according to the baseline "
         "of its parent, and stretch it to fill all the space the parent gives it when there is no meaningful way to "
         "align it otherwise.</div></td></tr></table><p id=after style='margin:0'>after</p>");
    // Chromium: the table 800 wide, the name's cell 182 wide (its text 180),
    // the description's cell 618 wide beside it (its text 616 from x = 183),
    // both 38 high: two lines of 18 and the cells' padding of 1. "after" at 38.
    EXPECT_LE(Pane->ScrollWidth(), 800);
    const TBlock* T = Block("t");
    TBlock* A = Block("a");
    TBlock* B = Block("b");
    const TBlock* After = Block("after");
    ASSERT_NE(T, nullptr);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    ASSERT_NE(After, nullptr);
    EXPECT_NEAR(T->DrawRect.width(), 800, 1);
    Render(); // places the boxes on the screen
    // The name is measured in other fonts: its width within a fifth.
    EXPECT_EQ(A->MyRect.left(), 1);
    EXPECT_NEAR(A->MyRect.width(), 180, 36);
    EXPECT_EQ(B->MyRect.left(), A->MyRect.right() + 3);
    EXPECT_NEAR(B->MyRect.right() + 1, 799, 1);
    // Two lines of the page's text, each as high as the line of "after".
    const int Line = After->ContentBot - After->DrawTop;
    EXPECT_GT(Line, 10);
    EXPECT_EQ(B->ContentBot - B->DrawTop, 2 * Line);
    EXPECT_EQ(After->DrawTop, 2 * Line + 2);
}

// A table whose max-width is below what its cells need at least is as wide
// as they need: its border goes round them, not through them.
TEST_F(ReferencePages, TableMaxWidthBelowItsCellsKeepsThemInside)
{
    for (const int Window : {400, 800}) {
        SCOPED_TRACE(Window);
        Pane->resize(Window, 600);
        QApplication::processEvents();
        // Chromium at both widths: the table 274 wide (as the same table
        // 1 pixel wide), the long word's cell and the two words' cell, whose
        // words take a line each, inside it; "after" below it.
        Load("<body style='margin:0'><table id=t style='max-width:100px;border:1px solid #000'><tr><td>"
             "<div id=a>Supercalifragilistic_expialidocious</div></td><td><div id=b>two words</div></td></tr>"
             "</table><table id=m style='width:1px;border:1px solid #000'><tr><td>"
             "Supercalifragilistic_expialidocious</td><td>two words</td></tr></table><p id=after>after</p>");
        const TBlock* T = Block("t");
        TBlock* A = Block("a");
        TBlock* B = Block("b");
        const TBlock* M = Block("m");
        ASSERT_NE(T, nullptr);
        ASSERT_NE(A, nullptr);
        ASSERT_NE(B, nullptr);
        ASSERT_NE(M, nullptr);
        Render(); // places the boxes on the screen
        EXPECT_EQ(T->MyRect.width(), M->MyRect.width());
        EXPECT_GT(T->MyRect.width(), 150);
        EXPECT_EQ(A->MyRect.left(), 4);
        EXPECT_GE(B->MyRect.left(), A->MyRect.right() + 1);
        // Chromium: the second cell's text ends 4 pixels inside the table:
        // its padding, the spacing and the border.
        EXPECT_EQ(B->MyRect.right() + 1, T->MyRect.right() + 1 - 4);
        EXPECT_EQ(B->ContentBot - B->DrawTop, 2 * (A->ContentBot - A->DrawTop));
        EXPECT_GE(Block("after")->DrawTop, M->MyRect.bottom());
    }
}

// table-layout:fixed with a width: the columns share that width whatever
// their content; a word too long for its cell runs past it, the table keeps
// its width and the second column stays where the width puts it.
TEST_F(ReferencePages, FixedTableLayoutKeepsItsWidth)
{
    for (const int Window : {400, 800}) {
        SCOPED_TRACE(Window);
        Pane->resize(Window, 600);
        QApplication::processEvents();
        // Chromium (in a box 400 wide for 400, its headless window being at
        // least 500): the table as wide as the window, both cells
        // (Window - 12) / 2 wide, the text of the first at x = 4, of the
        // second at Window / 2 + 2, one line each.
        Load("<body style='margin:0'><table id=t style='table-layout:fixed;width:100%;border:1px solid #000'><tr><td>"
             "<div id=a>Pneumonoultramicroscopicsilicovolcanoconiosis_and_more</div></td><td><div id=b>second "
             "column</div></td></tr></table><p id=after>after</p>");
        const TBlock* T = Block("t");
        TBlock* A = Block("a");
        TBlock* B = Block("b");
        ASSERT_NE(T, nullptr);
        ASSERT_NE(A, nullptr);
        ASSERT_NE(B, nullptr);
        Render();
        EXPECT_EQ(T->MyRect.left(), 0);
        EXPECT_EQ(T->MyRect.width(), Window);
        EXPECT_EQ(A->MyRect.left(), 4);
        EXPECT_EQ(A->MyRect.width(), (Window - 12) / 2);
        EXPECT_EQ(B->MyRect.left(), Window / 2 + 2);
        EXPECT_EQ(B->MyRect.width(), (Window - 12) / 2);
        EXPECT_EQ(B->ContentBot - B->DrawTop, A->ContentBot - A->DrawTop);
    }
    // A width in percent is of the whole table, border and padding included
    // (Chromium: 800 and 400 wide, in either layout).
    for (const char* Layout : {"auto", "fixed"})
        for (const char* Width : {"100%", "50%"}) {
            Load(QByteArray("<body style='margin:0'><table id=w style='table-layout:") + Layout + ";width:" + Width +
                 ";border:3px solid #000;padding:5px'><tr><td>x</td></tr></table>");
            ASSERT_NE(Block("w"), nullptr);
            Render();
            EXPECT_EQ(Block("w")->MyRect.width(), 800 * QByteArray(Width).chopped(1).toInt() / 100) << Layout << Width;
        }
    // Widths of the first row's cells and of columns count, the rest share
    // what is left; the content does not. Chromium at 800: the texts 98
    // (a column 100 wide with the cell's padding), 200 (a cell of width
    // 200 and its padding) and 486 wide (the rest) at x = 4, 106 and 310.
    Load("<body style='margin:0'><table id=t style='table-layout:fixed;width:100%;border:1px solid #000'>"
         "<col width=100><tr><td><div id=a>x</div></td><td style='width:200px'><div id=b>y</div></td>"
         "<td><div id=c>Pneumonoultramicroscopicsilicovolcanoconiosis</div></td></tr>"
         "<tr><td style='width:500px'>z</td><td>z</td><td>z</td></tr></table>");
    Render();
    const int Left[] = {4, 106, 310}, Width[] = {98, 200, 486};
    for (int I = 0; I < 3; ++I) {
        const char Id[] = {char('a' + I), 0};
        EXPECT_EQ(Block(Id)->MyRect.left(), Left[I]) << Id;
        EXPECT_EQ(Block(Id)->MyRect.width(), Width[I]) << Id;
    }
}

// A style sheet with an at-rule the viewer does not apply (the Node.js
// documentation's @supports, and others of newer style sheets) keeps the
// rules after it, and a @media print block after it stays for print.
TEST_F(ReferencePages, UnknownAtRulesKeepTheRulesAfterThem)
{
    const char* AtRules[] = {
        "@charset \"utf-8\";",
        "@supports (display: grid) { .grid { display: grid } }",
        "@layer base, components;",
        "@layer base { .note { margin: 0 } }",
        "@namespace svg url(http://www.w3.org/2000/svg);",
        "@container sidebar (min-width: 400px) { .card { display: grid } }",
        "@keyframes spin { from { transform: rotate(0deg) } to { transform: rotate(360deg) } }",
        "@-webkit-keyframes spin { 0% { opacity: 0 } 100% { opacity: 1 } }",
    };
    const QByteArray Body = "<body><p class=added id=a>Added in: v1.0</p><div class=toc id=toc>Table of contents</div>";
    // Chromium, for each at-rule: before a rule, the paragraph on blue at
    // y = 16; before a @media print block, on white; the table of contents
    // shown below it at y = 50 in both.
    const struct
    {
        const char* Rules;
        QRgb Paragraph;
    } After[] = {
        {".added{background:#00f}", 0x0000FF},
        {"@media print { .first{color:#f00} .toc{display:none} .added{background:#f00} }", 0xFFFFFF},
    };
    Load(Body);
    ASSERT_NE(Block("toc"), nullptr);
    const int TocTop = Block("toc")->DrawTop;
    for (const char* At : AtRules)
        for (const auto& R : After) {
            SCOPED_TRACE((QByteArray(At) + "\n" + R.Rules).toStdString());
            Load("<head><style>" + QByteArray(At) + "\n" + R.Rules + "\n</style></head>" + Body);
            const TBlock* A = Block("a");
            const TBlock* Toc = Block("toc");
            ASSERT_NE(A, nullptr);
            ASSERT_NE(Toc, nullptr);
            EXPECT_EQ(Toc->DrawTop, TocTop);
            EXPECT_GT(Toc->ContentBot, Toc->DrawTop);
            const QImage Image = Render();
            EXPECT_EQ(Rgb(Image, 700, A->ContentTop + 4), R.Paragraph);
            EXPECT_EQ(Rgb(Image, 700, Toc->ContentTop + 4), 0xFFFFFFu);
        }
}

// "display: contents" after "display: none": the element shows again, its
// children in its place; its own border, padding, margin, width and
// background go, a list's indent too.
TEST_F(ReferencePages, ContentsLeaveTheChildrenInTheElementsPlace)
{
    // Chromium: the paragraph at x = 0, y = 0, 800 wide, on no background;
    // the list item at x = 0, 800 wide.
    Load("<style>.d{display:none} .d{display:contents}</style><body style='margin:0'>"
         "<div class=d style='border:5px solid #f00;padding:20px;margin:30px;background:#0f0;width:100px'>"
         "<p id=c style='margin:0'>text</p></div><ul class=d><li id=li>item</li></ul>");
    const TBlock* C = Block("c");
    const TBlock* Li = Block("li");
    ASSERT_NE(C, nullptr);
    ASSERT_NE(Li, nullptr);
    EXPECT_EQ(C->DrawRect.left(), 0);
    EXPECT_EQ(C->DrawTop, 0);
    EXPECT_EQ(C->ContentWidth, 800);
    EXPECT_EQ(Li->DrawRect.left(), 0);
    EXPECT_EQ(Li->ContentWidth, 800);
    const QImage Image = Render();
    for (int X = 0; X < 800; X += 7)
        for (int Y = 0; Y < 60; Y += 3)
            ASSERT_NE(Rgb(Image, X, Y), 0xFF0000u) << X << "," << Y;
    EXPECT_EQ(Rgb(Image, 700, C->ContentTop + 4), 0xFFFFFFu);
}

// A style element whose sheet leaves a block (or a string, a comment, a
// parenthesis) open ends at its end tag: the page after it is shown.
TEST_F(ReferencePages, OpenBlockInAStyleElementLeavesThePage)
{
    const char* Sheets[] = {
        "p{background:#00f} .a { {",
        "p{background:#00f} /* open",
        "p{background:#00f} .a{content:\"open",
        "p{background:#00f} .a{background:url(x",
        "@media screen { p { background:#00f",
        "p{background:#00f} @supports (display:grid) { .a {",
    };
    Load("<body><p id=a>First paragraph</p><p id=b>Second</p>");
    const int Plain = Pane->MaxVertical();
    for (const char* Sheet : Sheets) {
        SCOPED_TRACE(Sheet);
        // Chromium, for each: the two paragraphs at y = 16 and 50, on blue.
        Load(QByteArray("<head><style>") + Sheet + "</style></head><body><p id=a>First paragraph</p><p id=b>Second</p>");
        const TBlock* A = Block("a");
        const TBlock* B = Block("b");
        ASSERT_NE(A, nullptr);
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(Pane->MaxVertical(), Plain);
        const QImage Image = Render();
        EXPECT_EQ(Rgb(Image, 700, A->ContentTop + 4), 0x0000FFu);
        EXPECT_EQ(Rgb(Image, 700, B->ContentTop + 4), 0x0000FFu);
    }
}

// Whole pages built as the manuals named above are (tests/data/html_pages/
// manuals, written for these tests): a column of text beside a sidebar with
// a figure wider than the column, a legend of nested tables above a table,
// a manual page whose PREs keep their lines.
class ManualPages : public ReferencePages
{
protected:
    void LoadManual(const char* Name)
    {
        const QString Path = QStringLiteral(VESK_TEST_DATA_DIR "/html_pages/manuals/") + QLatin1String(Name);
        ASSERT_TRUE(QFileInfo::exists(Path)) << Path.toStdString();
        Pane->LoadFromFile(Path);
    }
    // The section after S in its cell, or null.
    static TSectionBase* Next(TSectionBase* S)
    {
        TCellBasic* C = S ? S->OwnerCell() : nullptr;
        for (int I = 0; C && I + 1 < C->Count(); ++I)
            if ((*C)[I] == S)
                return (*C)[I + 1];
        return nullptr;
    }
    // The blocks whose tag is Tag, in document order, in From (the page
    // when null).
    std::vector<TBlock*> Blocks(const QString& Tag, TCellBasic* From = nullptr) const
    {
        std::vector<TBlock*> Found;
        std::function<void(TCellBasic&)> Walk = [&](TCellBasic& C) {
            for (int I = 0; I < C.Count(); ++I)
                if (auto* B = dynamic_cast<TBlock*>(C[I])) {
                    if (B->Properties() && B->Properties()->PropTag == Tag)
                        Found.push_back(B);
                    Walk(*B->MyCell);
                }
        };
        Walk(From ? *From : *Pane->SectionList());
        return Found;
    }
};

// Chromium at 800: #page-content keeps its 13em (208 px) right margin, the
// 600-pixel figure runs past the column instead of widening it, the sidebar
// stands at the right, and the page is no wider than the window.
TEST_F(ManualPages, CachingGuideKeepsItsColumnBesideTheSidebar)
{
    LoadManual("caching.html");
    EXPECT_LE(Pane->ScrollWidth(), 800);
    TBlock* Content = Block("page-content");
    ASSERT_NE(Content, nullptr);
    EXPECT_EQ(Content->Marg(MarginRight), 208);
    EXPECT_LE(Content->Marg(MarginLeft) + Content->Marg(BorderLeftWidth) + Content->Marg(PaddingLeft) +
                  Content->ContentWidth + Content->Marg(PaddingRight) + Content->Marg(BorderRightWidth) +
                  Content->Marg(MarginRight),
              800);
    const TBlock* Sidebar = Block("quickview");
    ASSERT_NE(Sidebar, nullptr);
    EXPECT_GT(Sidebar->DrawRect.left(), 500);
    EXPECT_LE(Sidebar->DrawRect.right(), 800);
    const std::vector<TBlock*> Paragraphs = Blocks(QStringLiteral("p"), Content->MyCell.get());
    EXPECT_GT(Paragraphs.size(), 20u);
    for (const TBlock* P : Paragraphs)
        EXPECT_LE(P->DrawRect.right(), 800 - 208) << P->DrawTop;
}

// Chromium: the legend 116 high, its nested tables as high as their five
// rows although asked for 3em; the directive table right below it.
TEST_F(ManualPages, QuickReferenceLegendStaysAboveTheTable)
{
    LoadManual("quickreference.html");
    TBlock* Legend = Block("legend");
    ASSERT_NE(Legend, nullptr);
    const TSectionBase* Table = Next(Legend);
    ASSERT_NE(Table, nullptr);
    EXPECT_GT(Legend->ContentBot - Legend->DrawTop, 100);
    EXPECT_GE(Table->DrawTop, Legend->ContentBot);
}

// The manual page sets pre-wrap on every PRE: each example keeps its lines
// and wraps within the page.
TEST_F(ManualPages, CodeExamplesKeepTheirLines)
{
    LoadManual("git_stage.html");
    EXPECT_LE(Pane->ScrollWidth(), 800);
    const std::vector<TBlock*> Pres = Blocks(QStringLiteral("pre"));
    ASSERT_EQ(Pres.size(), 4u);
    // The synopsis: five lines in the source, each a line of its own
    // (Chromium: six, the first wrapped); the examples 3, 7 and 3.
    EXPECT_EQ(Pres[0]->MyCell->Count(), 5);
    int Lines = 0;
    for (const TBlock* P : Pres)
        Lines += P->MyCell->Count();
    EXPECT_EQ(Lines, 5 + 3 + 7 + 3);
}

} // namespace
