// Fieldsets from page source to pixels: the builder puts the LEGEND into the
// fieldset's legend cell, the box gets its default border and padding, the
// top margin and padding grow around a tall legend and the painted top border
// stops at the legend text.
#include "fixed_text_metrics.h"
#include "parsed_page.h"

#include "html/foundation/input_buffer.h"
#include "html/foundation/link_targets.h"
#include "html/layout/fieldset_block.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/text_section.h"
#include "html/parser/html_parser.h"
#include "html/style/style_types.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using I = ThtPropertyIndex;

// Painted pixels are QRgb with red in the high byte, while colour properties keep red in the low
// byte, so the same grey reads 165 | (172 << 8) | (178 << 16) when it comes from Marg.
const QRgb cGrey = qRgb(165, 172, 178);
const QRgb cWhite = qRgb(255, 255, 255);

// Fieldset pages start at the top-left corner: no body margins.
struct TFieldsetPage : TParsedPage
{
    explicit TFieldsetPage(const QByteArray& aHtml)
        : TParsedPage("<body style=\"margin:0\">" + aHtml + "</body>", 0, 0)
    {
    }
};

// Every fieldset of a cell and its sub-blocks, in document order.
void CollectFieldsets(const TCellBasic& aCell, std::vector<TFieldsetBlock*>& aOut)
{
    // Sections and other items that are not blocks fail the cast and are skipped. The walk
    // descends through MyCell alone, plus the legend cell of a fieldset, so whatever a block keeps
    // elsewhere is not reached.
    for (int K = 0; K < aCell.Count(); ++K)
        if (auto* B = dynamic_cast<TBlock*>(aCell[K])) {
            if (auto* F = dynamic_cast<TFieldsetBlock*>(B)) {
                // A fieldset is added before its own descendants and its legend is walked before
                // its content. Tests rely on this order when they take F[0] as the outer and F[1]
                // as the inner fieldset.
                aOut.push_back(F);
                CollectFieldsets(*F->Legend(), aOut);
            }
            CollectFieldsets(*B->MyCell, aOut);
        }
}

// The pointers are borrowed from the page's document, so the page must outlive the returned
// vector.
std::vector<TFieldsetBlock*> Fieldsets(const TFieldsetPage& aPage)
{
    std::vector<TFieldsetBlock*> R;
    CollectFieldsets(*aPage.Doc, R);
    return R;
}

// The text of the sections directly in a cell.
QString CellText(const TCellBasic& aCell)
{
    // Nested blocks add nothing here, and each section is trimmed before it is joined: the
    // sections "before" and "middle" give "beforemiddle".
    QString S;
    for (int K = 0; K < aCell.Count(); ++K)
        if (auto* T = dynamic_cast<TSection*>(aCell[K]))
            S += T->BuffS.trimmed();
    return S;
}

}  // namespace

TEST(FieldsetBlock, UnstyledFieldsetGetsGreyBorderPaddingAndTopMargin)
{
    // Declared ahead of the page, so that layout measures with the fixed widths and the previous
    // provider returns only after the page is destroyed.
    TFixedTextMetricsScope Metrics;
    TFieldsetPage Page("<fieldset>Inside</fieldset>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 1u);
    TFieldsetBlock& B = *F[0];
    EXPECT_TRUE(B.HasBorderStyle);
    for (I Side : {I::BorderTopStyle, I::BorderRightStyle, I::BorderBottomStyle, I::BorderLeftStyle})
        EXPECT_EQ(B.Marg(Side), int(ThtBorderStyle::bssSolid)) << int(Side);
    // Red sits in the low byte of a colour property, the reverse of the QRgb order used for cGrey.
    for (I Side : {I::BorderTopColor, I::BorderRightColor, I::BorderBottomColor, I::BorderLeftColor})
        EXPECT_EQ(B.Marg(Side), 165 | (172 << 8) | (178 << 16)) << int(Side);
    for (I Side : {I::BorderTopWidth, I::BorderRightWidth, I::BorderBottomWidth, I::BorderLeftWidth})
        EXPECT_EQ(B.Marg(Side), 1) << int(Side);
    for (I Side : {I::PaddingTop, I::PaddingRight, I::PaddingBottom, I::PaddingLeft})
        EXPECT_EQ(B.Marg(Side), 10) << int(Side);
    EXPECT_EQ(B.MarginTop(), 10);
    EXPECT_EQ(B.DrawTop, 10);
    // The content starts below margin 10, border 1 and padding 10, which makes 21. The width loses
    // border and padding on both sides: 2 * (1 + 10) = 22 of the 400.
    EXPECT_EQ(B.ContentTop, 21);
    EXPECT_EQ(B.ContentWidth, 400 - 22);

    // The border is painted in that grey on all four sides.
    Page.Paint();
    // SectionHeight includes both margins while DrawTop already lies below the top one, so taking
    // the margins off leaves the height of the border box. The final 1 steps back to its last row,
    // the bottom border line.
    const int Bottom = B.DrawTop + B.SectionHeight - B.MarginTop() - B.MarginBottom() - 1;
    EXPECT_EQ(Page.Pixel(200, 10), cGrey);
    // Row 50 is sampled on the left border if the box reaches that far down, otherwise the row
    // just above the bottom border.
    EXPECT_EQ(Page.Pixel(0, 50 < Bottom ? 50 : Bottom - 1), cGrey);
    EXPECT_EQ(Page.Pixel(399, Bottom - 1), cGrey);
    EXPECT_EQ(Page.Pixel(200, Bottom), cGrey);
    // Row 9 is the last row of the 10 pixel top margin, which stays unpainted.
    EXPECT_EQ(Page.Pixel(200, 9), cWhite);
}

TEST(FieldsetBlock, BorderedTopKeepsMarginsApart)
{
    TFixedTextMetricsScope Metrics;
    // The default border stops margin collapsing, as for any bordered block:
    // the paragraph keeps its bottom margin and the fieldset its own top margin.
    TFieldsetPage Page("<p style=\"margin:0 0 14px 0\">a</p><fieldset>b</fieldset>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 1u);
    // The loop takes the first block directly in the body and stops there. The check against F[0]
    // makes sure that this is the paragraph and not the fieldset itself.
    TBlock* P = nullptr;
    for (int K = 0; K < Page.Body().MyCell->Count() && !P; ++K)
        P = dynamic_cast<TBlock*>((*Page.Body().MyCell)[K]);
    ASSERT_NE(P, nullptr);
    ASSERT_NE(P, F[0]);
    EXPECT_EQ(P->MarginBottom(), 14);
    EXPECT_EQ(F[0]->MarginTop(), 10);
    // The fieldset's own 10 pixels are added in full below the paragraph. Collapsed margins would
    // have swallowed them in the larger 14.
    EXPECT_EQ(F[0]->DrawTop, P->ContentBot + 10);
}

TEST(FieldsetBlock, ValuesTheStyleSetsStay)
{
    TFixedTextMetricsScope Metrics;
    // The first fieldset sets border, padding and top margin itself, so no default may replace
    // them. The second sets the border style alone, so its padding must still come from the
    // defaults.
    TFieldsetPage Page("<fieldset style=\"border:3px dashed #ff0000;padding:2px;margin-top:4px\">x</fieldset>"
                       "<fieldset style=\"border-style:none\">y</fieldset>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 2u);
    EXPECT_EQ(F[0]->Marg(I::BorderLeftStyle), int(ThtBorderStyle::bssDashed));
    // Pure red is 0x0000FF here because red is the low byte, although the style spells it #ff0000.
    EXPECT_EQ(F[0]->Marg(I::BorderLeftColor), 0x0000FF);
    EXPECT_EQ(F[0]->Marg(I::BorderLeftWidth), 3);
    EXPECT_EQ(F[0]->Marg(I::PaddingLeft), 2);
    EXPECT_EQ(F[0]->MarginTop(), 4);
    // "none" is kept: no border line, although the block counts as bordered.
    EXPECT_EQ(F[1]->Marg(I::BorderTopStyle), int(ThtBorderStyle::bssNone));
    // A style of none brings the width down to 0 instead of the default 1, while the padding
    // default of 10 applies regardless of the border.
    EXPECT_EQ(F[1]->Marg(I::BorderTopWidth), 0);
    EXPECT_EQ(F[1]->Marg(I::PaddingTop), 10);

    Page.Paint();
    // The scan covers the border box rows of the second fieldset across the full page width. The
    // first fieldset's rows lie above it and are left out.
    const int Top = F[1]->DrawTop;
    const int Bottom = F[1]->DrawTop + F[1]->SectionHeight - F[1]->MarginTop() - F[1]->MarginBottom();
    int Grey = 0;
    for (int Y = Top; Y < Bottom; ++Y)
        for (int X = 0; X < 400; ++X)
            Grey += Page.Pixel(X, Y) == cGrey;
    EXPECT_EQ(Grey, 0);
}

TEST(FieldsetBlock, TallLegendWidensTopMarginAndPadding)
{
    TFixedTextMetricsScope Metrics;
    // Legend height -> top margin, top padding (border 1 in between).
    const struct
    {
        // The expected values follow from centring the legend on the border line: the margin is
        // the larger of 10 and half the legend, and the padding is the larger of 10 and what
        // remains below the line. A height of 30 gives 15 and 30 - 15 - 1 = 14. A height of 21
        // just fits in 10 + 1 + 10, and 22 is the first to need a margin of 11.
        int Legend;
        int Margin;
        int Padding;
    } Cases[] = {{30, 15, 14}, {15, 10, 10}, {21, 10, 10}, {22, 11, 10}, {0, 10, 10}};
    for (const auto& C : Cases) {
        // A height of 0 leaves the LEGEND element out altogether, so that row tests a fieldset
        // whose legend cell is empty.
        const QByteArray Legend =
            C.Legend ? "<legend><div style=\"height:" + QByteArray::number(C.Legend) + "px\"></div></legend>" : "";
        TFieldsetPage Page("<fieldset>" + Legend + "<div style=\"height:40px\"></div></fieldset>");
        Page.Layout();
        const auto F = Fieldsets(Page);
        ASSERT_EQ(F.size(), 1u);
        EXPECT_EQ(F[0]->Legend()->CellHeight, C.Legend);
        EXPECT_EQ(F[0]->MarginTop(), C.Margin) << C.Legend;
        EXPECT_EQ(F[0]->Marg(I::PaddingTop), C.Padding) << C.Legend;
        // The border line crosses the legend at the top margin.
        EXPECT_EQ(F[0]->DrawTop, C.Margin) << C.Legend;
        // For the 30 pixel legend this is 15 + 1 + 14 = 30, so the content begins exactly where
        // the legend ends and the two never overlap.
        EXPECT_EQ(F[0]->ContentTop, C.Margin + 1 + C.Padding) << C.Legend;
        // A second layout finds the same box.
        Page.Layout();
        // The enlarged margin and padding must not serve as the starting point of the next layout,
        // or the box would change each time the page is laid out again.
        EXPECT_EQ(F[0]->MarginTop(), C.Margin) << C.Legend;
        EXPECT_EQ(F[0]->Marg(I::PaddingTop), C.Padding) << C.Legend;
    }
}

TEST(FieldsetBlock, TopBorderStopsBehindTheLegend)
{
    TFixedTextMetricsScope Metrics;  // every character 10 pixels wide
    TFieldsetPage Page("<fieldset><legend>Name</legend>Text</fieldset><p>after</p>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 1u);
    TFieldsetBlock& B = *F[0];
    // The legend's text has to leave the content cell: it appears in Legend() and no longer in
    // MyCell.
    EXPECT_EQ(CellText(*B.Legend()), QStringLiteral("Name"));
    EXPECT_EQ(CellText(*B.MyCell), QStringLiteral("Text"));
    // Four characters of 10 pixels each. The pixel ranges below use this 40 as a literal, so the
    // test stops here if the width differs.
    ASSERT_EQ(B.Legend()->TextWidth, 40);
    const int LegendHt = B.Legend()->CellHeight;
    ASSERT_GT(LegendHt, 0);

    Page.Paint();
    // With the legend text at x = 11 to 50, the hole in the border covers x = 9 to 52, and the
    // line resumes at 53.
    const int L = 11;  // left margin 0 + border 1 + padding 10
    const int BorderY = B.DrawTop;
    // Border drawn up to 2 pixels before the legend and from 2 pixels after it.
    for (int X = 0; X < L - 2; ++X)
        EXPECT_EQ(Page.Pixel(X, BorderY), cGrey) << X;
    for (int X = L + 40 + 2; X < 400; ++X)
        EXPECT_EQ(Page.Pixel(X, BorderY), cGrey) << X;
    // Only grey is ruled out, not everything but white, because the letters themselves may cross
    // the border row.
    for (int X = L - 2; X < L + 40 + 2; ++X)
        EXPECT_NE(Page.Pixel(X, BorderY), cGrey) << X;
    // The legend text is drawn inside its rectangle.
    int Ink = 0;
    // The rows start at 0 because the legend begins at the top of the fieldset's margin, not at
    // its border.
    for (int Y = 0; Y < LegendHt; ++Y)
        for (int X = L; X < L + 40; ++X)
            Ink += Page.Pixel(X, Y) != cWhite && Page.Pixel(X, Y) != cGrey;
    EXPECT_GT(Ink, 10);
    // The hole does not outlive the fieldset: a page painted again over the
    // same canvas still clips nothing.
    QImage Image(400, 300, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Canvas(&Image);
    Page.Doc->Draw(&Canvas, QRect(0, 0, 400, 300), 400, 0, 0, 0, 0);
    EXPECT_FALSE(Canvas.hasClipping());
    // These pixels lie inside the former hole. If its clip were still active, the black fill would
    // be lost there and the next check would find the old colour.
    Canvas.fillRect(QRect(L, BorderY, 4, 1), Qt::black);
    // The OR forces the alpha byte to opaque, so the comparison depends on the colour channels
    // alone.
    EXPECT_EQ(Image.pixel(L + 1, BorderY) | 0xFF000000u, qRgb(0, 0, 0));
}

TEST(FieldsetBlock, LegendFollowsFloatedPositionedAndClearedBoxes)
{
    TFixedTextMetricsScope Metrics;
    // Each page moves the border box by a different route: float, relative offset, absolute
    // position, clearance below a float and automatic side margins. The legend and the hole must
    // move along in each case.
    const char* Cases[] = {
        "<fieldset style=\"float:right;width:100px\"><legend>AB</legend>x</fieldset>",
        "<fieldset style=\"position:relative;left:30px;top:20px\"><legend>AB</legend>x</fieldset>",
        "<fieldset style=\"position:absolute;left:50px;top:100px;width:150px\"><legend>AB</legend>x</fieldset>",
        "<div style=\"float:left;width:50px;height:60px\"></div>"
        "<fieldset style=\"clear:left\"><legend>AB</legend>x</fieldset>",
        "<fieldset style=\"width:200px;margin:0 auto\"><legend>AB</legend>x</fieldset>",
    };
    for (const char* Html : Cases) {
        TFieldsetPage Page(Html);
        Page.Layout();
        const auto F = Fieldsets(Page);
        ASSERT_EQ(F.size(), 1u) << Html;
        TFieldsetBlock& B = *F[0];
        Page.Paint();
        // The expected positions are all derived from this rectangle, so one set of checks serves
        // boxes in very different places. It is read after Paint because painting is what brings
        // it up to date.
        const QRect Box = B.MyRect;  // border box as painted
        ASSERT_GT(Box.width(), 40) << Html;
        auto* Legend = dynamic_cast<TSection*>((*B.Legend())[0]);
        ASSERT_NE(Legend, nullptr) << Html;
        // The legend starts at the top of the margin, which puts it above the border box by the
        // height of that margin.
        EXPECT_EQ(Legend->DrawTop, Box.top() - B.MarginTop()) << Html;
        const int L = Box.left() + 11;  // border 1 + padding 10
        EXPECT_EQ(Page.Pixel(Box.left() + 2, Box.top()), cGrey) << Html;
        // "AB" is 20 pixels wide and the hole ends 2 pixels after it, so L + 23 is safely back on
        // the line. Likewise left + 2 in the check before lies ahead of the hole, which starts at
        // left + 9.
        EXPECT_EQ(Page.Pixel(L + 20 + 3, Box.top()), cGrey) << Html;
        for (int X = L - 2; X < L + 22; ++X)
            EXPECT_NE(Page.Pixel(X, Box.top()), cGrey) << Html << " x=" << X;
        int Ink = 0;
        for (int Y = Legend->DrawTop; Y < Legend->DrawTop + B.Legend()->CellHeight; ++Y)
            for (int X = L; X < L + 20; ++X)
                Ink += Page.Pixel(X, Y) != cWhite && Page.Pixel(X, Y) != cGrey;
        EXPECT_GT(Ink, 5) << Html;
    }
}

TEST(FieldsetBlock, GapFollowsAnAlignedLegend)
{
    TFixedTextMetricsScope Metrics;
    // Content 378 wide from x = 11; the legend "AB" is 20 wide.
    const struct
    {
        const char* Align;
        // The free space is 378 - 20 = 358 pixels. Centred text starts at 11 + 179 = 190 and
        // right-aligned text at 11 + 358 = 369.
        int TextLeft;
    } Cases[] = {{"left", 11}, {"center", 11 + (378 - 20) / 2}, {"right", 11 + 378 - 20}};
    for (const auto& C : Cases) {
        TFieldsetPage Page(QByteArray("<fieldset><legend align=") + C.Align + ">AB</legend>x</fieldset>");
        Page.Layout();
        Page.Paint();
        const auto F = Fieldsets(Page);
        ASSERT_EQ(F.size(), 1u);
        const int BorderY = F[0]->DrawTop;
        // The hole must follow the text and not the legend cell, which spans the whole content
        // width. For the centred legend it covers x = 188 to 211.
        for (int X = C.TextLeft - 2; X < C.TextLeft + 22; ++X)
            EXPECT_NE(Page.Pixel(X, BorderY), cGrey) << C.Align << " x=" << X;
        EXPECT_EQ(Page.Pixel(C.TextLeft - 3, BorderY), cGrey) << C.Align;
        EXPECT_EQ(Page.Pixel(C.TextLeft + 22, BorderY), C.TextLeft + 22 < 400 ? cGrey : 0u) << C.Align;
    }
}

TEST(FieldsetBlock, LegendPlacementInTheTree)
{
    TFixedTextMetricsScope Metrics;
    // Legend not first, nested fieldsets, a legend outside any fieldset and one
    // inside a DIV of the fieldset (laid out in place).
    TFieldsetPage Page("<fieldset>before<legend>Outer</legend>middle"
                       "<fieldset><legend>Inner</legend>deep</fieldset>"
                       "<div><legend>InDiv</legend></div></fieldset>"
                       "<legend>Loose</legend>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    // The two entries are the outer fieldset and then the nested one, since a parent is collected
    // before its content.
    ASSERT_EQ(F.size(), 2u);
    EXPECT_EQ(CellText(*F[0]->Legend()), QStringLiteral("Outer"));
    // The text before and after the LEGEND stays in the content cell in source order. The nested
    // fieldset and the DIV are blocks, so CellText leaves their text out.
    EXPECT_EQ(CellText(*F[0]->MyCell), QStringLiteral("beforemiddle"));
    EXPECT_EQ(CellText(*F[1]->Legend()), QStringLiteral("Inner"));
    EXPECT_EQ(CellText(*F[1]->MyCell), QStringLiteral("deep"));
    // The nested fieldset follows the outer legend in the source but must hang in the outer
    // content cell, which shows that </legend> switched the parser back to it.
    EXPECT_EQ(F[1]->OwnerCell(), F[0]->MyCell.get());
    // Without a fieldset around it, a LEGEND has no legend cell to go to and its text stays in the
    // body.
    EXPECT_EQ(CellText(*Page.Body().MyCell), QStringLiteral("Loose"));
    bool InDiv = false;
    // A fieldset is a TBlock too, so it is excluded explicitly to leave the plain DIV.
    for (int K = 0; K < F[0]->MyCell->Count(); ++K)
        if (auto* D = dynamic_cast<TBlock*>((*F[0]->MyCell)[K]); D && !dynamic_cast<TFieldsetBlock*>(D))
            InDiv = InDiv || CellText(*D->MyCell) == QStringLiteral("InDiv");
    EXPECT_TRUE(InDiv);
    // The inner legend sits at the inner fieldset's top, inside its border and padding.
    auto* InnerLegend = dynamic_cast<TSection*>((*F[1]->Legend())[0]);
    ASSERT_NE(InnerLegend, nullptr);
    EXPECT_EQ(InnerLegend->DrawTop, F[1]->DrawTop - F[1]->MarginTop());
    Page.Paint();  // nested holes paint without trouble
}

TEST(FieldsetBlock, LegendTakesPartInHitTestsSearchAndCopy)
{
    TFixedTextMetricsScope Metrics;
    TFieldsetPage Page("<fieldset><legend><a href=\"go.htm\">Link</a> word</legend>content</fieldset>");
    Page.Layout();
    Page.Paint();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 1u);
    auto* Legend = dynamic_cast<TSection*>((*F[0]->Legend())[0]);
    ASSERT_NE(Legend, nullptr);

    // A link in the legend is found under the mouse.
    TUrlTarget* Target = nullptr;
    // GetURL reports through these output arguments, and the flags in its result tell which of
    // them apply.
    TIDObject* Control = nullptr;
    QString Title;
    QPainter Canvas(&Page.Image);
    // The legend text starts at x = 11, so 11 + 15 = 26 falls into the second character of "Link".
    const ThtguResultType R =
        Page.Doc->GetURL(&Canvas, 11 + 15, Legend->DrawTop + Page.Doc->YOff + 5, Target, Control, Title);
    ASSERT_TRUE(R & guUrl);
    ASSERT_NE(Target, nullptr);
    EXPECT_EQ(Target->URL, QStringLiteral("go.htm"));
    // The target handed out by GetURL belongs to the caller, who has to delete it.
    delete Target;

    // Search and the caret reach the legend's text, which comes first.
    const int32_t Word = Page.Doc->FindString(0, QStringLiteral("word"), false);
    const int32_t Content = Page.Doc->FindString(0, QStringLiteral("content"), false);
    ASSERT_GE(Word, 0);
    // Positions count the legend's characters ahead of the content's. Since Word is already known
    // to be found, this also fails if the search for "content" finds nothing.
    EXPECT_LT(Word, Content);
    char16_t Ch = 0;
    TSectionBase* Obj = nullptr;
    EXPECT_TRUE(Page.Doc->GetChAtPos(Word, Ch, Obj));
    EXPECT_EQ(Ch, u'w');
    int32_t X = 0, Y = 0;
    EXPECT_TRUE(Page.Doc->CursorToXY(&Canvas, Word, X, Y));
    int32_t XR = 0, YR = 0, CaretHt = 0;
    bool Intext = false;
    // This is the round trip of CursorToXY. One pixel into a character 10 pixels wide is still
    // nearest to its left edge, so the caret must land on Word and not on the position after it.
    EXPECT_EQ(Page.Doc->FindCursor(&Canvas, X + 1, Y + 2, XR, YR, CaretHt, Intext), Word);
    // The backward search starts in the content and has to cross from there into the legend.
    EXPECT_EQ(Page.Doc->FindStringR(Content, QStringLiteral("word"), false), Word);

    // A selection of the whole page copies the legend before the content.
    Page.Doc->SelB = 0;
    Page.Doc->SelE = Page.Doc->Len;
    char16_t Buf[128] = {};
    const int32_t N = Page.Doc->GetSelTextBuf(Buf, 128);
    // The returned count includes the terminating zero, which N - 1 removes. The lower bound of 0
    // matters because fromUtf16 treats a negative size as "read up to the terminator".
    const QString Copied = QString::fromUtf16(Buf, std::max(0, N - 1));
    EXPECT_TRUE(Copied.contains(QStringLiteral("Link word"))) << Copied.toStdString();
    EXPECT_LT(Copied.indexOf(QStringLiteral("word")), Copied.indexOf(QStringLiteral("content")));
    // Selecting only the legend still copies it.
    Page.Doc->SelB = Word;
    // The end of a selection is exclusive, so Word + 4 covers exactly the four letters.
    Page.Doc->SelE = Word + 4;
    // Clearing the buffer keeps text of the first, longer copy from showing up in this one.
    std::fill(std::begin(Buf), std::end(Buf), 0);
    const int32_t M = Page.Doc->GetSelTextBuf(Buf, 128);
    EXPECT_EQ(QString::fromUtf16(Buf, std::max(0, M - 1)).trimmed(), QStringLiteral("word"));
}

TEST(FieldsetBlock, WideLegendWidensShrinkToFitFieldset)
{
    TFixedTextMetricsScope Metrics;
    // The legend needs 16 * 10 = 160 pixels and the content just 20, so the legend alone decides
    // the width.
    TFieldsetPage Page("<fieldset style=\"float:left\"><legend>ABCDEFGHIJKLMNOP</legend>ab</fieldset>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 1u);
    int32_t Min = 0, Max = 0;
    F[0]->ContentMinMaxWidth(nullptr, Min, Max, 400, 300);
    EXPECT_GE(Max, 160);
    EXPECT_GE(F[0]->ContentWidth, 160);
    // The upper bound shows that the float still shrinks to fit. A box filling the page would have
    // a content width of 400 - 22 = 378.
    EXPECT_LT(F[0]->ContentWidth, 378);

    // A legend wider than a set width wraps inside the box.
    TFieldsetPage Narrow("<fieldset style=\"width:100px\"><legend>ABCDEFGH IJKLMNOP</legend>ab</fieldset>");
    Narrow.Layout();
    const auto N = Fieldsets(Narrow);
    ASSERT_EQ(N.size(), 1u);
    EXPECT_EQ(N[0]->ContentWidth, 100);
    EXPECT_LE(N[0]->Legend()->TextWidth, 100);
    auto* Legend = dynamic_cast<TSection*>((*N[0]->Legend())[0]);
    ASSERT_NE(Legend, nullptr);
    EXPECT_EQ(Legend->Lines.size(), 2u);
}

TEST(FieldsetBlock, DisplayNoneTakesNoSpaceAndDrawsNothing)
{
    TFixedTextMetricsScope Metrics;
    TFieldsetPage Page("<fieldset style=\"display:none\"><legend>Hidden</legend>text</fieldset><p>after</p>");
    Page.Layout();
    const auto F = Fieldsets(Page);
    ASSERT_EQ(F.size(), 1u);
    // The hidden fieldset stays in the tree, as the count of 1 shows, but must take no height that
    // would push down the paragraph after it.
    EXPECT_EQ(F[0]->SectionHeight, 0);
    EXPECT_EQ(F[0]->DrawHeight, 0);
    Page.Paint();
    int Grey = 0;
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 400; ++X)
            Grey += Page.Pixel(X, Y) == cGrey;
    EXPECT_EQ(Grey, 0);
}

TEST(FieldsetBlock, CopyKeepsTheLegend)
{
    TFixedTextMetricsScope Metrics;
    TFieldsetPage Page("<fieldset><legend>Title</legend>body</fieldset>");
    Page.Layout();
    ThtDocument Copy(*Page.Doc);
    std::vector<TFieldsetBlock*> F;
    // The document is itself a cell, so the copy can be walked like any other.
    CollectFieldsets(Copy, F);
    ASSERT_EQ(F.size(), 1u);
    EXPECT_EQ(CellText(*F[0]->Legend()), QStringLiteral("Title"));
    // The copied legend cell must point to the copied fieldset. A pointer carried over from the
    // source would lead back into the other document.
    EXPECT_EQ(F[0]->Legend()->OwnerBlock(), F[0]);
    int32_t SW = 0, Curs = 0;
    // The copy is laid out on its own, and the sizes checked next come from that pass: "Title" has
    // 5 characters of 10 pixels, which makes 50.
    Copy.DoLogic(nullptr, 0, 400, 300, 0, SW, Curs);
    EXPECT_GT(F[0]->Legend()->CellHeight, 0);
    EXPECT_EQ(F[0]->Legend()->TextWidth, 50);
}

TEST(FieldsetBlock, OddPagesLayOutPaintAndHitTestWithoutTrouble)
{
    TFixedTextMetricsScope Metrics;
    // The pages cover a legend inside a legend, a negative margin, lengths far beyond a real page,
    // missing end tags, a fieldset in a table cell, zero width and a fieldset with no legend.
    const char* Pages[] = {
        "<fieldset><legend><legend>nested</legend>x</legend></fieldset>",
        "<fieldset style=\"border:none;padding:0;margin-top:-30px\"><legend>L</legend></fieldset>",
        "<fieldset style=\"padding-top:99999999px;margin-top:99999999px\"><legend>L</legend>x</fieldset>",
        "<fieldset><legend><div style=\"height:99999999px\"></div></legend></fieldset>",
        "<fieldset><legend>unclosed<p>para",
        "<table><tr><td><fieldset><legend>cell</legend>c</fieldset></table>",
        "<fieldset style=\"width:0;float:left\"><legend>ABCDEFGHIJ</legend></fieldset>",
        "<legend>alone</legend><fieldset></fieldset>",
    };
    for (const char* Html : Pages) {
        SCOPED_TRACE(Html);
        TFieldsetPage Page(Html);
        Page.Layout(200);
        Page.Paint(200, 150);
        // The second paint runs with the page scrolled, so that boxes partly or wholly above the
        // window are drawn as well.
        Page.Doc->SetYOffset(40);
        Page.Paint(200, 150);
        // (Fieldsets inside tables are not collected here.)
        for (TFieldsetBlock* B : Fieldsets(Page)) {
            // The limit is 1 << 24 = 16777216, well below the 99999999 in the pages above, so such
            // lengths must have been cut down before positions are added up.
            EXPECT_GE(B->MarginTop(), -(1 << 24));
            EXPECT_LE(B->MarginTop(), 1 << 24);
            EXPECT_LE(B->Marg(I::PaddingTop), 1 << 24);
        }
        QPainter Canvas(&Page.Image);
        // The grid makes 22 * 23 = 506 hit tests per page. Their results do not matter, only that
        // each call returns.
        for (int32_t Y = 0; Y < 150; Y += 7)
            for (int32_t X = 0; X < 200; X += 9) {
                TUrlTarget* Target = nullptr;
                TIDObject* Control = nullptr;
                QString Title;
                Page.Doc->GetURL(&Canvas, X, Y, Target, Control, Title);
                // Where no link is hit the pointer is still null, and deleting null does nothing.
                delete Target;
            }
        Page.Doc->SelB = 0;
        Page.Doc->SelE = Page.Doc->Len;
        char16_t Buf[256] = {};
        // At least the terminating zero is counted, even for a page that yields hardly any text.
        EXPECT_GE(Page.Doc->GetSelTextBuf(Buf, 256), 1);
    }
}

// A link left open in a legend is closed by </legend>, which derives the
// link's set again from its style attribute: that set must still be there.
TEST(FieldsetBlock, LinkWithStyleLeftOpenInTheLegend)
{
    QFile F(QStringLiteral(VESK_TEST_DATA_DIR "/html_pages/legend_link_style.htm"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // TParsedPage is used directly, so the file reaches the parser as it is and without the BODY
    // that TFieldsetPage would wrap around it.
    TParsedPage Page(F.readAll(), 0, 0);
    Page.Layout();
    const QImage& Image = Page.Paint();
    int Red = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb C = Page.Pixel(X, Y);
            // The bounds are loose so that smoothed glyph edges, which blend into the background,
            // still count if they are clearly red.
            Red += qRed(C) > 200 && qGreen(C) < 80 && qBlue(C) < 80;
        }
    EXPECT_GT(Red, 0) << "the link's text keeps its own colour";
}
