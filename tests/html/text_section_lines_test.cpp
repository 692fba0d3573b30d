// Line layout of text sections with fixed character widths: every character
// is 10 pixels wide and the font's cell 16 pixels high (descent 4), so that
// line breaks, indents and heights are exact.
#include "html/layout/block_box.h"
#include "html/layout/floating_objects.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/indent_manager.h"
#include "html/layout/text_canvas.h"
#include "html/layout/text_section.h"
#include "html/style/style_margins.h"

#include "fixed_text_metrics.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class TextSectionLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetFontCache().Clear();
        auto Root = std::make_unique<TProperties>(D.PropStack(), false, 96);
        Root->Props[FontFamily] = QStringLiteral("Arial");
        Root->Props[FontSize] = 12.0;  // 16 pixels
        D.PropStack()->Add(std::move(Root));
    }
    void TearDown() override
    {
        D.Clear();
        GetFontCache().Clear();
    }

    std::unique_ptr<TSection> Section(const QString& Text, ThtJustify Justify = ThtJustify::Left,
                                      ThtWhiteSpaceStyle WS = ThtWhiteSpaceStyle::wsNormal)
    {
        auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
        S->WhiteSpaceStyle = WS;
        S->Justify = Justify;
        S->LineHeight = -1;
        S->AddText(Text, 10);
        S->ProcessText(0);
        return S;
    }

    // Lays S out at X 0, Y 0 in Width; returns the section height.
    int32_t Layout(TSection& S, int32_t Width)
    {
        if (!IMgrReady)
            IMgr.Init(0, Width);
        int32_t Curs = 0;
        MaxWidth = 0;
        return S.DrawLogic1(nullptr, 0, 0, 0, 0, Width, 0, 0, IMgr, MaxWidth, Curs);
    }

    // The lines as text, "|" between them; a spacer line shows as its height.
    static QString LineTexts(const TSection& S)
    {
        QStringList R;
        for (const auto& L : S.Lines)
            R << (L->Ln == 0 ? QStringLiteral("<%1>").arg(L->LineHt) : S.BuffS.mid(L->Start, L->Ln));
        return R.join(u'|');
    }

    TFixedTextMetricsScope Metrics;
    QWidget Panel;
    ThtDocument D{nullptr, &Panel};
    TIndentManager IMgr;
    bool IMgrReady = false;
    int32_t MaxWidth = 0;
};

} // namespace

TEST_F(TextSectionLines, BreaksAtSpacesHyphensAndSlashes)
{
    struct Case { QString Text; int32_t Width; QString Lines; } Cases[] = {
        {"aaa bbb ccc", 200, "aaa bbb ccc "},         // fits with room to spare
        {"aaa bbb ccc", 75, "aaa bbb |ccc "},         // the space after the last fitting word stays on the line
        {"aaa bbb ccc", 70, "aaa bbb |ccc "},
        {"aaa bbb ccc", 65, "aaa |bbb |ccc "},
        {"aaa bbb ccc", 110, "aaa bbb ccc "},        // the words fill the line; the final space runs past it
        {"aaa bbb ccc", 109, "aaa bbb |ccc "},
        {"aaa bbb ccc", 35, "aaa |bbb |ccc "},        // each last word fits only without its space
        {QString::fromUtf16(u"aa bb\u00AD"), 50, "aa |bb "},  // a final soft hyphen wants its hyphen's room
        {QString::fromUtf16(u"aa bb\u00AD"), 60, "aa bb "},
        {"ab-cd ef", 45, "ab-|cd |ef "},              // after a hyphen
        {"ab-12 ef", 45, "ab-12 |ef "},               // a minus sign is no break: the word overflows
        {"ab/cd ef", 45, "ab/|cd |ef "},              // after a slash
        {"aaaaaaaaaa bb", 50, "aaaaaaaaaa |bb "},     // a long word overflows on its own line
        {"x aaaaaaaaaa", 50, "x |aaaaaaaaaa "},
        {QString::fromUtf16(u"\u4e00\u4e01\u4e02\u4e03"), 25, QString::fromUtf16(u"\u4e00\u4e01|\u4e02\u4e03 ")},  // between ideographs
    };
    for (const Case& C : Cases) {
        auto S = Section(C.Text);
        Layout(*S, C.Width);
        EXPECT_EQ(LineTexts(*S), C.Lines) << C.Text.toStdString() << " in " << C.Width;
        EXPECT_EQ(S->SectionHeight, 16 * int(S->Lines.size()));
    }
}

// A line ends in the gap before the word that overflows it, wherever that
// word's characters run out, unless the word itself offers a break.
TEST_F(TextSectionLines, OverflowingWordEndsTheLineAtTheGapBeforeIt)
{
    struct Case { QString Text; int32_t Width; QString Lines; } Cases[] = {
        {"aaa bbb", 30, "aaa |bbb "},                      // the word ends exactly at the edge
        {"aaa bbb", 39, "aaa |bbb "},
        {"aa bbbbbbbbbbbb cc", 50, "aa |bbbbbbbbbbbb |cc "},
        {"aa bb-cc dd", 65, "aa bb-|cc dd "},            // the next word breaks after its hyphen
        {"aa bb/cc dd", 65, "aa bb/|cc dd "},
        {"aa bb-12 dd", 65, "aa |bb-12 |dd "},           // a minus sign keeps the word whole
        {QString::fromUtf16(u"aa bb\u00A0cc dd"), 70, QString::fromUtf16(u"aa |bb\u00A0cc |dd ")},
        {QString::fromUtf16(u"aa bb\u00ADcc dd"), 65, "aa bb|cc dd "},  // or at its soft hyphen
        {QString::fromUtf16(u"aa\u00AD bb"), 35, "aa |bb "},
        {QString::fromUtf16(u"aa \u4e00\u4e01\u4e02"), 45, QString::fromUtf16(u"aa \u4e00|\u4e01\u4e02 ")},
    };
    for (const Case& C : Cases) {
        auto S = Section(C.Text);
        Layout(*S, C.Width);
        EXPECT_EQ(LineTexts(*S), C.Lines) << C.Text.toStdString() << " in " << C.Width;
    }
}

TEST_F(TextSectionLines, OverflowingWordWidensMaxWidthUnlessBreakWord)
{
    auto S = Section("aaaaaaaaaa bb");
    Layout(*S, 50);
    EXPECT_EQ(MaxWidth, 100);
    EXPECT_EQ(S->DrawRect.width(), 100);
    EXPECT_EQ(S->TextWidth, 100);

    S->BreakWord = true;
    Layout(*S, 50);
    EXPECT_EQ(LineTexts(*S), "aaaaa|aaaaa |bb ");
    EXPECT_EQ(MaxWidth, 50);
}

TEST_F(TextSectionLines, SoftHyphenEndsLineOnlyWhenHyphenFits)
{
    // "abc" may end with a drawn hyphen: 30 + 10 pixels.
    struct Case { int32_t Width; QString Lines; bool Shy; } Cases[] = {
        {70, "xx abc|def ", true},
        {60, "xx |abcdef ", false},  // "xx abc-" is 70 wide
    };
    for (const Case& C : Cases) {
        auto S = Section(QString::fromUtf16(u"xx abc\u00ADdef"));
        Layout(*S, C.Width);
        EXPECT_EQ(LineTexts(*S), C.Lines) << C.Width;
        EXPECT_EQ(S->Lines.front()->Shy, C.Shy) << C.Width;
    }
    auto S = Section(QString::fromUtf16(u"xx abc\u00ADdef"));
    Layout(*S, 70);
    EXPECT_EQ(S->TextWidth, 70);  // the hyphen counts
}

TEST_F(TextSectionLines, AlignmentAndJustification)
{
    // Lines "aaa bbb " (text 70) and "cccccccc " (text 80) in 100 pixels at X 0.
    struct Case { ThtJustify J; int32_t Indent1, Indent2, Extra1, Spaces1; } Cases[] = {
        {ThtJustify::Left, 0, 0, 0, 0},
        {ThtJustify::Centered, 15, 35, 0, 0},
        {ThtJustify::Right, 30, 70, 0, 0},
        {ThtJustify::FullJustify, 0, 0, 30, 1},
    };
    for (const Case& C : Cases) {
        auto S = Section("aaa bbb ccc", C.J);
        Layout(*S, 200);  // one line: nothing to justify
        ASSERT_EQ(S->Lines.size(), 1u);
        EXPECT_EQ(S->Lines[0]->Extra, 0);

        auto T = Section("aaa bbb cccccccc", C.J);
        Layout(*T, 100);
        ASSERT_EQ(LineTexts(*T), "aaa bbb |cccccccc ");
        const ThtLineRec& L1 = *T->Lines[0];
        const ThtLineRec& L2 = *T->Lines[1];
        if (C.J == ThtJustify::Centered || C.J == ThtJustify::Right) {
            EXPECT_EQ(L1.LineIndent, C.Indent1) << int(C.J);
            EXPECT_EQ(L2.LineIndent, C.J == ThtJustify::Right ? 20 : 10) << int(C.J);
        } else {
            EXPECT_EQ(L1.LineIndent, 0);
            EXPECT_EQ(L2.LineIndent, 0);
        }
        EXPECT_EQ(L1.Extra, C.Extra1) << int(C.J);
        EXPECT_EQ(L1.Spaces, C.Spaces1) << int(C.J);
        EXPECT_EQ(L2.Extra, 0);  // the last line is never stretched
        EXPECT_EQ(L1.DrawWidth, 100);
    }
}

TEST_F(TextSectionLines, JustifiedLineBeforeBreakIsNotStretched)
{
    auto S = Section(QString::fromUtf16(u"aa bb") + QChar(cBreakMarker) + QStringLiteral("cc dd ee ff gg hh"),
                     ThtJustify::FullJustify);
    Layout(*S, 100);
    ASSERT_GE(S->Lines.size(), 2u);
    EXPECT_EQ(S->BuffS.mid(S->Lines[0]->Start, S->Lines[0]->Ln), QString::fromUtf16(u"aa bb") + QChar(cBreakMarker));
    EXPECT_EQ(S->Lines[0]->Extra, 0);
    EXPECT_GT(S->Lines[1]->Extra, 0);
}

TEST_F(TextSectionLines, LineHeightSharesAndNegativeHalves)
{
    // Font cell 16, descent 4.
    struct Case { int32_t LineHeight; int32_t Before, After, Section; } Cases[] = {
        {-1, 0, 0, 32},   // no line height: the font height
        {24, 8, 0, 48},   // the surplus goes above
        {10, -3, -3, 20}, // tighter: negative halves, lines overlap
        {11, -2, -3, 22}, // the odd pixel goes below
    };
    for (const Case& C : Cases) {
        auto S = Section("aaa bbb");
        S->LineHeight = C.LineHeight;
        Layout(*S, 40);
        ASSERT_EQ(S->Lines.size(), 2u);
        const ThtLineRec& L = *S->Lines[0];
        EXPECT_EQ(L.LineHt, 16);
        EXPECT_EQ(L.Descent, 4);
        EXPECT_EQ(L.SpaceBefore, C.Before) << C.LineHeight;
        EXPECT_EQ(L.SpaceAfter, C.After) << C.LineHeight;
        EXPECT_EQ(S->SectionHeight, C.Section) << C.LineHeight;
        EXPECT_EQ(S->ContentBot, C.Section);
    }
}

TEST_F(TextSectionLines, PreformattedTextIsOneLineOfItsWidth)
{
    auto S = Section("aaaa bbbb cccc", ThtJustify::Left, ThtWhiteSpaceStyle::wsPre);
    IMgr.Init(0, 50);
    IMgrReady = true;
    Layout(*S, 50);
    EXPECT_EQ(S->Lines.size(), 1u);
    EXPECT_EQ(MaxWidth, 140);
    EXPECT_EQ(S->DrawRect.width(), 140);
    EXPECT_EQ(IMgr.Width, 50);  // restored

    auto E = MakeNode<TPreFormated>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    E->WhiteSpaceStyle = ThtWhiteSpaceStyle::wsPre;
    EXPECT_EQ(Layout(*E, 50), 16);  // an empty line of a PRE is one font high
    EXPECT_TRUE(E->Lines.empty());
    // Flow text under white-space:pre keeps an empty line as a line end of
    // its own; an empty run is no line.
    auto F = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    F->WhiteSpaceStyle = ThtWhiteSpaceStyle::wsPre;
    EXPECT_EQ(Layout(*F, 50), 0);
}

TEST_F(TextSectionLines, PreformattedLineWidthAfterMinMaxLeavesOutEndSpaces)
{
    // The min-max pass measures all but the final space; the line's text
    // width leaves out every space that ends it.
    struct Case { const char* Text; int32_t Max, TextWidth; } Cases[] = {
        {"ab cd", 50, 50},
        {"ab cd  ", 70, 50},
        {"ab", 20, 20},
    };
    for (const Case& C : Cases)
        for (const bool MinMaxFirst : {true, false}) {
            auto S = Section(C.Text, ThtJustify::Left, ThtWhiteSpaceStyle::wsPre);
            int32_t Min = 0, Max = 0;
            if (MinMaxFirst) {
                S->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false, 400);
                EXPECT_EQ(Max, C.Max) << C.Text;
            }
            Layout(*S, 500);
            EXPECT_EQ(S->TextWidth, C.TextWidth) << C.Text << " min-max first: " << MinMaxFirst;
            EXPECT_EQ(MaxWidth, C.Max) << C.Text;
        }
}

TEST_F(TextSectionLines, FloatsNarrowLinesOrPushWordsBelow)
{
    // A float 60 wide and 20 high on the left of a 100 pixel column.
    IMgr.Init(0, 100);
    IMgr.CurrentID = &IMgr;  // the column's block
    IMgr.AddLeft(0, 20, 60);
    IMgrReady = true;
    auto S = Section("aaa bbb ccc");
    Layout(*S, 100);
    ASSERT_EQ(LineTexts(*S), "aaa |bbb |ccc ");
    EXPECT_EQ(S->Lines[0]->LineIndent, 60);
    EXPECT_EQ(S->Lines[0]->DrawWidth, 40);
    EXPECT_EQ(S->Lines[2]->LineIndent, 0);  // at Y 32, below the float

    // A word too wide beside the float moves below it through a spacer line.
    auto T = Section("aaaaaaa");
    Layout(*T, 100);
    EXPECT_EQ(LineTexts(*T), "<20>|aaaaaaa ");
    EXPECT_EQ(T->SectionHeight, 36);
    EXPECT_EQ(T->Lines[1]->LineIndent, 0);
}

TEST_F(TextSectionLines, FirstLineIndent)
{
    auto S = Section("aaa bbb ccc");
    S->FirstLineIndent = 30;
    Layout(*S, 80);
    EXPECT_EQ(LineTexts(*S), "aaa |bbb ccc ");
    EXPECT_EQ(S->Lines[0]->LineIndent, 30);
    EXPECT_EQ(S->Lines[1]->LineIndent, 0);

    int32_t Min = 0, Max = 0;
    S->MinMaxWidth(nullptr, Min, Max, 80, 0);
    EXPECT_EQ(Min, 60);   // "aaa" after the indent
    EXPECT_EQ(Max, 140);

    auto P = Section("aaa bbb ccc");
    P->FLPercent = 10;
    Layout(*P, 200);
    EXPECT_EQ(P->FirstLineIndent, 20);
    EXPECT_EQ(P->Lines[0]->LineIndent, 20);
}

TEST_F(TextSectionLines, MinMaxWidths)
{
    struct Case { QString Text; int32_t Min, Max; } Cases[] = {
        {"aaa bbbbb cc", 50, 120},
        {"ab-cdef", 40, 70},                           // "ab-" and "cdef"
        {"ab-1234", 70, 70},                           // a minus sign joins the number
        {QString::fromUtf16(u"abcd\u00ADef"), 50, 60},            // "abcd-" when broken at the soft hyphen
        {QString::fromUtf16(u"aaaaaa") + QChar(cBreakMarker) + "bb", 60, 60},  // the widest line between breaks
        {QString::fromUtf16(u"bb") + QChar(cBreakMarker) + "aaaaaa", 60, 60},
        {QString(QChar(cBreakMarker)) + "aaaaaa bb", 60, 90},         // a break first
        {"  aaa " + QString(QChar(cBreakMarker)) + " bbbb", 40, 40},  // spaces around a break
    };
    for (const Case& C : Cases) {
        auto S = Section(C.Text);
        int32_t Min = -1, Max = -1;
        S->MinMaxWidth(nullptr, Min, Max, 500, 0);
        EXPECT_EQ(Min, C.Min) << C.Text.toStdString();
        EXPECT_EQ(Max, C.Max) << C.Text.toStdString();
        // Asked for the minimum alone first, the section finds its widest line when asked.
        auto L = Section(C.Text);
        L->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false);
        EXPECT_EQ(Min, C.Min) << C.Text.toStdString();
        for (int Again = 0; Again < 2; ++Again) {
            L->MinMaxWidth(nullptr, Min, Max, 500, 0);
            EXPECT_EQ(Min, C.Min) << C.Text.toStdString();
            EXPECT_EQ(Max, C.Max) << C.Text.toStdString();
        }
        // With a floor the caller's larger of the two stays, whether or not
        // the words were measured, and the section's exact widths stay too.
        for (const int32_t Floor : {1, C.Min - 1, C.Min, C.Min + 3, C.Min + 100, 100000}) {
            auto F = Section(C.Text);
            F->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false, Floor);
            EXPECT_EQ(std::max(Min, Floor), std::max(C.Min, Floor)) << C.Text.toStdString() << " " << Floor;
            F->MinMaxWidth(nullptr, Min, Max, 500, 0);
            EXPECT_EQ(Min, C.Min) << C.Text.toStdString() << " " << Floor;
            EXPECT_EQ(Max, C.Max) << C.Text.toStdString() << " " << Floor;
        }
    }
    auto E = Section("");
    int32_t Min = -1, Max = -1;
    E->MinMaxWidth(nullptr, Min, Max, 500, 0);
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, 0);

    auto B = Section("aaa bbbbb");
    B->BreakWord = true;
    B->MinMaxWidth(nullptr, Min, Max, 500, 0);
    EXPECT_EQ(Min, 10);
}

// Within a layout pass a block keeps the widths it worked out; its minimum
// asked for alone first does not stand for its widest line later.
TEST_F(TextSectionLines, BlockAskedForItsMinimumAloneFindsItsWidestLineLater)
{
    auto Block = MakeNode<TBlock>(&D, nullptr, D.PropStack()->Last());
    auto S = MakeNode<TSection>(Block->MyCell.get(), nullptr, D.PropStack()->Last(), nullptr, false);
    S->AddText("aaa bbbbb cc", 10);
    S->ProcessText(0);
    Block->MyCell->Add(std::move(S), 0);
    D.InLayoutPass = true;
    ++D.CycleNumber;
    int32_t Min = -1, Max = -1;
    // A minimum worked out against a floor serves no caller without one.
    Block->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false, 400);
    EXPECT_EQ(Min, 400);
    Block->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false, 450);
    EXPECT_EQ(Min, 450);
    Block->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false, 20);
    EXPECT_EQ(Min, 50);
    Block->MinMaxWidthOf(nullptr, Min, Max, 500, 0, false);
    EXPECT_EQ(Min, 50);
    for (int Again = 0; Again < 2; ++Again) {
        Block->MinMaxWidth(nullptr, Min, Max, 500, 0);
        EXPECT_EQ(Min, 50);
        EXPECT_EQ(Max, 120);
    }
    D.InLayoutPass = false;
}

TEST_F(TextSectionLines, CursorAndMeasuring)
{
    auto S = Section("aaa bbb ccc");
    int32_t Curs = 7;
    IMgr.Init(0, 65);
    int32_t MW = 0;
    S->DrawLogic1(nullptr, 0, 5, 0, 0, 65, 0, 0, IMgr, MW, Curs);
    EXPECT_EQ(S->StartCurs, 7);
    EXPECT_EQ(Curs, 7 + S->Len);
    EXPECT_EQ(S->DrawTop, 5);
    EXPECT_EQ(S->DrawBot, 5 + 48);

    // The document learns the first baseline once.
    int32_t Baseline = 0;
    D.FirstLineHtPtr = &Baseline;
    S->DrawLogic1(nullptr, 0, 5, 0, 0, 65, 0, 0, IMgr, MW, Curs);
    EXPECT_EQ(Baseline, 5 + 16 - 4);
    S->DrawLogic1(nullptr, 0, 50, 0, 0, 65, 0, 0, IMgr, MW, Curs);
    EXPECT_EQ(Baseline, 5 + 16 - 4);
    D.FirstLineHtPtr = nullptr;

    EXPECT_EQ(S->FindTextSize(nullptr, 0, 4, false), QSize(40, 16));
    EXPECT_EQ(S->FindTextSize(nullptr, 0, 4, true), QSize(30, 16));
    EXPECT_EQ(S->FindCountThatFits(nullptr, 35, 0, 11), 3);
    EXPECT_EQ(S->FindCountThatFits(nullptr, 35, 4, 2), 2);   // never beyond Max
    EXPECT_EQ(S->FindCountThatFits(nullptr, 500, 8, 50), 4); // never beyond the buffer
}

TEST_F(TextSectionLines, InlineBoxPieceFillsItsMovedRectangle)
{
    ThtBorderRec Piece;
    Piece.BRect.setLeft(10);
    Piece.BRect.setTop(20);
    Piece.BRect.setRight(30);  // edges after the box
    Piece.BRect.setBottom(26);
    Piece.MargArray.fill(0);
    MarginAt(Piece.MargArray, BackgroundColor) = 0x0000FF;  // red
    MarginAt(Piece.MargArray, BorderLeftStyle) = int32_t(ThtBorderStyle::bssSolid);
    MarginAt(Piece.MargArray, BorderRightStyle) = int32_t(ThtBorderStyle::bssSolid);
    Piece.OpenStart = true;

    QImage Img(60, 40, QImage::Format_RGB32);
    Img.fill(Qt::white);
    {
        QPainter P(&Img);
        Piece.PaintBorder(&P, 5, 10, false, D);  // 5 right, 10 up
    }
    const QRect Filled(15, 10, 20, 6);
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X)
            ASSERT_EQ(Img.pixelColor(X, Y) == QColor(Qt::red), Filled.contains(X, Y)) << X << "," << Y;
    // The break side loses its border; the other keeps it.
    EXPECT_EQ(MarginAt(Piece.MargArray, BorderLeftStyle), int32_t(ThtBorderStyle::bssNone));
    EXPECT_EQ(MarginAt(Piece.MargArray, BorderRightStyle), int32_t(ThtBorderStyle::bssSolid));
}

TEST_F(TextSectionLines, InlineBoxPieceHasNoBorderAtItsBreaks)
{
    // A piece 20 x 6 with blue 2 pixel borders on every side, once open at
    // each end and once whole.
    struct Case { bool OpenStart, OpenEnd; } Cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& C : Cases) {
        ThtBorderRec Piece;
        Piece.BRect.setCoords(10, 10, 30, 16);
        Piece.MargArray.fill(0);
        MarginAt(Piece.MargArray, BackgroundColor) = clNone;
        for (int Side : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
            MarginAt(Piece.MargArray, Side) = int32_t(ThtBorderStyle::bssSolid);
        for (int Side : {BorderLeftWidth, BorderTopWidth, BorderRightWidth, BorderBottomWidth})
            MarginAt(Piece.MargArray, Side) = 2;
        for (int Side : {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor})
            MarginAt(Piece.MargArray, Side) = 0xFF0000;  // blue
        Piece.OpenStart = C.OpenStart;
        Piece.OpenEnd = C.OpenEnd;
        QImage Img(50, 30, QImage::Format_RGB32);
        Img.fill(Qt::white);
        {
            QPainter P(&Img);
            Piece.PaintBorder(&P, 0, 0, false, D);
        }
        auto Blue = [&](int X, int Y) { return Img.pixelColor(X, Y) == QColor(Qt::blue); };
        EXPECT_EQ(Blue(9, 13), !C.OpenStart) << C.OpenStart << C.OpenEnd;  // left band
        EXPECT_EQ(Blue(30, 13), !C.OpenEnd) << C.OpenStart << C.OpenEnd;   // right band
        EXPECT_TRUE(Blue(20, 9));                                          // top band
        EXPECT_TRUE(Blue(20, 16));                                         // bottom band
        EXPECT_FALSE(Blue(20, 13));                                        // inside
    }
}

namespace {

std::unique_ptr<TSizeableObj> Box(TCellBasic* Parent, int32_t W, int32_t H, ThtAlignmentStyle Float,
                                  ThtAlignmentStyle VAlign = ThtAlignmentStyle::aBottom)
{
    auto O = std::make_unique<TSizeableObj>(Parent);
    O->SetClientWidth(W);
    O->SetClientHeight(H);
    O->SetFloating(Float);
    O->VertAlign = VAlign;
    return O;
}

} // namespace

TEST_F(TextSectionLines, LeftFloatAtStartNarrowsTheFirstLines)
{
    IMgr.Init(0, 100);
    IMgr.CurrentID = &IMgr;
    IMgrReady = true;
    auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    S->AddInlineObject(Box(&D, 30, 20, ThtAlignmentStyle::aLeft), 9);
    S->AddText("aaa bbb ccc", 10);
    S->ProcessText(0);
    Layout(*S, 100);

    // The float sits at the left edge; the first line is fitted again into 70 pixels.
    TFloatingObj& F = *S->Images()[0];
    EXPECT_EQ(F.DrawXX, 0);
    EXPECT_EQ(F.DrawYY, 0);
    EXPECT_EQ(IMgr.LeftIndent(5), 30);
    EXPECT_EQ(LineTexts(*S), QString(QChar(cImageMarker)) + "aaa bbb |ccc ");
    EXPECT_EQ(S->Lines[0]->LineIndent, 30);
    EXPECT_EQ(S->Lines[1]->LineIndent, 30);  // Y 16 is still beside it
    EXPECT_EQ(S->SectionHeight, 32);

    int32_t Min = 0, Max = 0;
    S->MinMaxWidth(nullptr, Min, Max, 100, 0);
    EXPECT_EQ(Min, 30);
    EXPECT_EQ(Max, 30 + 110);
}

TEST_F(TextSectionLines, RightFloatLeavesTheLeftEdge)
{
    IMgr.Init(0, 100);
    IMgr.CurrentID = &IMgr;
    IMgrReady = true;
    auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    S->AddText("aaa ", 10);
    S->AddInlineObject(Box(&D, 30, 20, ThtAlignmentStyle::aRight), 14);
    S->AddText("bbb ccc", 15);
    S->ProcessText(0);
    Layout(*S, 100);
    EXPECT_EQ(S->Images()[0]->DrawXX, 70);
    EXPECT_EQ(S->Images()[0]->DrawYY, 0);
    // The first line is fitted again beside the float once it is met.
    EXPECT_EQ(LineTexts(*S), "aaa " + QString(QChar(cImageMarker)) + "bbb |ccc ");
    EXPECT_EQ(S->Lines[0]->LineIndent, 0);
    EXPECT_EQ(S->Lines[0]->DrawWidth, 70);
    EXPECT_EQ(S->Lines[1]->DrawWidth, 70);  // Y 16, still beside it
}

TEST_F(TextSectionLines, InlineObjectRaisesItsLine)
{
    // Text: cell 16, descent 4; the object 20 x 30.
    struct Case { ThtAlignmentStyle VAlign; int32_t Before, After; } Cases[] = {
        {ThtAlignmentStyle::aBottom, 18, 0},    // on the baseline: 30 - (16 - 4) above
        {ThtAlignmentStyle::aBaseline, 18, 0},
        {ThtAlignmentStyle::aTop, 0, 14},       // hangs down from the top
        {ThtAlignmentStyle::aMiddle, 7, 7},
    };
    for (const Case& C : Cases) {
        auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
        S->AddText("aa ", 10);
        S->AddInlineObject(Box(&D, 20, 30, ThtAlignmentStyle::aNone, C.VAlign), 13);
        S->AddText(" bb", 14);
        S->ProcessText(0);
        Layout(*S, 200);
        ASSERT_EQ(S->Lines.size(), 1u);
        const ThtLineRec& L = *S->Lines[0];
        EXPECT_EQ(L.SpaceBefore, C.Before) << int(C.VAlign);
        EXPECT_EQ(L.SpaceAfter, C.After) << int(C.VAlign);
        EXPECT_EQ(L.LineImgHt, 16 + C.Before + C.After);
        EXPECT_EQ(S->SectionHeight, 16 + C.Before + C.After);
        EXPECT_EQ(S->TextWidth, 30 + 20 + 30);  // "aa " + object + " bb"
        EXPECT_EQ(S->Images()[0]->DrawYY, 0);
    }

    // An object too wide for what is left of the line starts the next one.
    auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    S->AddText("aaaa ", 10);
    S->AddInlineObject(Box(&D, 40, 10, ThtAlignmentStyle::aNone), 15);
    S->ProcessText(0);
    Layout(*S, 80);
    EXPECT_EQ(LineTexts(*S), "aaaa |" + QString(QChar(cImageMarker)) + " ");

    int32_t Min = 0, Max = 0;
    S->MinMaxWidth(nullptr, Min, Max, 80, 0);
    EXPECT_EQ(Min, 40);
    EXPECT_EQ(Max, 90);
}

namespace {

// An image that notes where it was painted instead of painting.
class TNotedImage : public TImageObj
{
public:
    TNotedImage(TCellBasic* Parent, std::vector<QString>& Log, QString Name)
        : TImageObj(Parent, QString()), FLog(Log), FName(std::move(Name))
    {
    }
    void DrawInline(QPainter*, int32_t X, int32_t Y, int32_t YBaseline, TFontObj*) override
    {
        FLog.push_back(QStringLiteral("%1 %2,%3,%4").arg(FName).arg(X).arg(Y).arg(YBaseline));
    }

private:
    std::vector<QString>& FLog;
    QString FName;
};

} // namespace

TEST_F(TextSectionLines, FloatingImagesArePaintedAtTheEndOfThePass)
{
    std::vector<QString> Log;
    TNotedImage A(&D, Log, "a"), B(&D, Log, "b"), Stale(&D, Log, "stale");
    TDrawList List;
    List.AddImage(&A, nullptr, 1, 2, 3, nullptr);
    List.AddImage(nullptr, nullptr, 0, 0, 0, nullptr);  // nothing to paint
    List.AddImage(&B, nullptr, 4, 5, 6, nullptr);
    EXPECT_EQ(List.Count(), 2);
    List.DrawImages();
    EXPECT_EQ(Log, (std::vector<QString>{"a 1,2,3", "b 4,5,6"}));
    EXPECT_EQ(List.Count(), 0);

    // A paint pass starts from an empty list: what an earlier pass left is not painted.
    Log.clear();
    D.DrawList.AddImage(&Stale, nullptr, 0, 0, 0, nullptr);
    QImage Img(50, 50, QImage::Format_RGB32);
    QPainter P(&Img);
    D.Draw(&P, QRect(0, 0, 50, 50), 50, 0, 0, 0, 0);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(D.DrawList.Count(), 0);
}

TEST_F(TextSectionLines, EveryCharacterLandsOnExactlyOneLine)
{
    const QString B{QChar(cBreakMarker)};
    const QString Texts[] = {" ", B, B + B + B, "a", QString(300, u'w'), QString::fromUtf16(u"a\u00AD"),
                             "aa" + B + "  bb " + B + "c-1 x/y ", QString::fromUtf16(u"\u4e00 \u4e01\u00A0b")};
    const ThtWhiteSpaceStyle Modes[] = {ThtWhiteSpaceStyle::wsNormal, ThtWhiteSpaceStyle::wsPre,
                                        ThtWhiteSpaceStyle::wsNoWrap, ThtWhiteSpaceStyle::wsPreWrap};
    for (const QString& Text : Texts)
        for (ThtWhiteSpaceStyle Mode : Modes)
            for (bool BreakWord : {false, true})
                for (int32_t Width : {-10, 0, 1, 15, 1000}) {
                    auto S = Section(Text, ThtJustify::FullJustify, Mode);
                    S->BreakWord = BreakWord;
                    int32_t Curs = 3;
                    IMgr.Init(0, Width);
                    S->DrawLogic1(nullptr, 0, 0, 0, 0, Width, 0, 0, IMgr, MaxWidth, Curs);
                    int32_t Next = 0;
                    for (const auto& L : S->Lines) {
                        ASSERT_EQ(L->Start, Next) << Text.toStdString() << " " << Width;
                        Next += L->Ln;
                    }
                    EXPECT_EQ(Next, S->Len) << Text.toStdString() << " " << Width;
                    EXPECT_EQ(Curs, 3 + S->Len);
                    EXPECT_GE(S->SectionHeight, 0);
                    int32_t Min = -1, Max = -1;
                    S->MinMaxWidth(nullptr, Min, Max, Width, 0);
                    EXPECT_LE(Min, Max) << Text.toStdString();
                }
}

// Chinese and Japanese paragraphs have no word gaps: a line is fitted by
// measuring about what stands on it, never the rest of the paragraph, so the
// characters measured grow with the paragraph and not with its square. The
// lines are those the widths give: as many ideographs as fit (some of them
// wider than the others), and a line ends at each forced break.
TEST_F(TextSectionLines, ParagraphWithoutWordGapsMeasuresAboutItsLength)
{
    for (char16_t C = 0x4E00; C < 0x4E00 + 500; C += 7)
        Metrics.Metrics->Widths[C] = 17;
    const auto Paragraph = [](int32_t Length) {
        QString T;
        for (int32_t I = 0; I < Length; ++I)
            T += I % 5000 == 4999 ? QChar(cBreakMarker) : QChar(char16_t(0x4E00 + I % 500));
        return T;
    };
    // The lines of T filled one character after another.
    const auto Filled = [&](const QString& T, int32_t Width) {
        QStringList Lines;
        QString Line;
        int32_t X = 0;
        for (const QChar C : T) {
            if (C == cBreakMarker) {
                Lines << Line + C;
                Line.clear();
                X = 0;
                continue;
            }
            const int32_t W = Metrics.Metrics->Widths.count(C.unicode()) ? 17 : 10;
            if (X + W > Width) {
                Lines << Line;
                Line.clear();
                X = 0;
            }
            Line += C;
            X += W;
        }
        Lines << Line + u' ';
        return Lines.join(u'|');
    };
    const int32_t Lengths[] = {3000, 12000};
    int64_t Measured[2] = {0, 0};
    for (int K = 0; K < 2; ++K) {
        const QString Text = Paragraph(Lengths[K]);
        auto S = Section(Text);
        Metrics.Metrics->CharsMeasured = 0;
        Layout(*S, 203);
        Measured[K] = Metrics.Metrics->CharsMeasured;
        EXPECT_EQ(LineTexts(*S), Filled(Text, 203)) << Lengths[K];
        EXPECT_EQ(S->SectionHeight, 16 * int32_t(S->Lines.size()));
        EXPECT_LE(Measured[K], 16 * Lengths[K]) << Lengths[K];
    }
    // Four times the text, about four times the measuring.
    EXPECT_LE(Measured[1], 5 * Measured[0]);
}

TEST_F(TextSectionLines, ClearedSectionStartsBelowTheFloats)
{
    auto P = std::make_unique<TProperties>(D.PropStack(), false, 96);
    P->Props[FontFamily] = QStringLiteral("Arial");
    P->Props[FontSize] = 12.0;
    P->Props[Clear] = QStringLiteral("left");
    D.PropStack()->Add(std::move(P));
    IMgr.Init(0, 100);
    IMgr.CurrentID = &IMgr;
    IMgr.AddLeft(0, 30, 60);
    IMgrReady = true;
    const int32_t Clearance = Section("x")->GetClearance(IMgr, 0);
    ASSERT_GT(Clearance, 0);

    auto Empty = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    EXPECT_EQ(Layout(*Empty, 100), Clearance);
    EXPECT_TRUE(Empty->Lines.empty());

    auto S = Section("aaa");
    Layout(*S, 100);
    EXPECT_EQ(LineTexts(*S), QStringLiteral("<%1>|aaa ").arg(Clearance));
    EXPECT_EQ(S->Lines[1]->LineIndent, 0);
    EXPECT_EQ(S->SectionHeight, Clearance + 16);
}

// A document whose text is in a real Qt font (Arial, 12 points).
class TextSectionLinesRealFont : public ::testing::Test
{
protected:
    TextSectionLinesRealFont()
    {
        GetFontCache().Clear();
        auto Root = std::make_unique<TProperties>(D.PropStack(), false, 96);
        Root->Props[FontFamily] = QStringLiteral("Arial");
        Root->Props[FontSize] = 12.0;
        D.PropStack()->Add(std::move(Root));
    }
    ~TextSectionLinesRealFont() override
    {
        D.Clear();
        GetFontCache().Clear();
    }
    QWidget Panel;
    ThtDocument D{nullptr, &Panel};
};

TEST_F(TextSectionLinesRealFont, LinesFitTheirWidthWithAQtFont)
{
    auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    S->AddText(QStringLiteral("Lines of a paragraph in a real font break at spaces and never run past the "
                              "width they were given, whatever the glyphs measure."),
               0);
    S->ProcessText(0);
    QImage Img(300, 300, QImage::Format_RGB32);
    QPainter P(&Img);
    TIndentManager IMgr;
    IMgr.Init(0, 150);
    int32_t MaxWidth = 0, Curs = 0;
    S->DrawLogic1(&P, 0, 0, 0, 0, 150, 0, 0, IMgr, MaxWidth, Curs);
    ASSERT_GT(S->Lines.size(), 2u);
    int32_t Next = 0;
    for (const auto& L : S->Lines) {
        EXPECT_EQ(L->Start, Next);
        Next += L->Ln;
        EXPECT_LE(S->FindTextSize(&P, L->Start, L->Ln, true).width(), 150);
        EXPECT_GT(L->LineHt, 0);
    }
    EXPECT_EQ(Next, S->Len);
}

TEST_F(TextSectionLines, ItalicOverhangWidensTextButNotThePenWidth)
{
    auto P = std::make_unique<TProperties>(D.PropStack(), false, 96);
    P->Props[FontFamily] = QStringLiteral("Arial");
    P->Props[FontSize] = 12.0;
    P->Props[FontStyle] = QStringLiteral("italic");
    D.PropStack()->Add(std::move(P));
    auto S = Section("abc");
    const int32_t OHang = S->Fonts.GetFont(0)->Overhang;
    ASSERT_GT(OHang, 0);
    EXPECT_EQ(S->FindTextSize(nullptr, 0, 3, false).width(), 30 + OHang);
    EXPECT_EQ(S->FindTextWidthA(nullptr, 0, 3), 30 - OHang);
}

TEST_F(TextSectionLines, TextWidthOfARunOfSeveralFontsCountsOverhangsAndLeavesOutEndSpaces)
{
    auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    S->AddText("ab ", 10);
    auto P = std::make_unique<TProperties>(D.PropStack(), false, 96);
    P->Props[FontFamily] = QStringLiteral("Arial");
    P->Props[FontSize] = 12.0;
    P->Props[FontStyle] = QStringLiteral("italic");
    D.PropStack()->Add(std::move(P));
    S->ChangeFont(D.PropStack()->Last());
    S->AddText("cd ", 13);
    S->ProcessText(0);
    ASSERT_EQ(S->Fonts.Count(), 2);
    const int32_t OHang = S->Fonts.GetFont(1)->Overhang;
    ASSERT_GT(OHang, 0);
    // One line, then "cd" alone on the second.
    struct Case { int32_t Width; QString Lines; int32_t TextWidth; } Cases[] = {
        {500, "ab cd ", 30 + 20 + OHang},
        {40, "ab |cd ", 20 + OHang},
    };
    for (const Case& C : Cases) {
        Layout(*S, C.Width);
        EXPECT_EQ(LineTexts(*S), C.Lines) << C.Width;
        EXPECT_EQ(S->TextWidth, C.TextWidth) << C.Width;
    }
}

TEST_F(TextSectionLinesRealFont, TextWidthIsTheWidestLineMeasuredWhole)
{
    // Lines of runs in two fonts: the widest, measured as one range without
    // its end spaces, whatever the shaping across the runs.
    QImage Img(300, 300, QImage::Format_RGB32);
    QPainter P(&Img);
    for (const int32_t Width : {1000, 150}) {
        auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
        S->AddText(QStringLiteral("Returns a "), 0);
        D.PropStack()->PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
        S->ChangeFont(D.PropStack()->Last());
        S->AddText(QStringLiteral("Buffer AVA"), 10);
        D.PropStack()->PopProp();
        S->ChangeFont(D.PropStack()->Last());
        S->AddText(QStringLiteral(" To Wa, of the bytes read.   "), 20);
        S->ProcessText(0);
        ASSERT_GE(S->Fonts.Count(), 3);
        TIndentManager IMgr;
        IMgr.Init(0, Width);
        int32_t MaxWidth = 0, Curs = 0;
        S->DrawLogic1(&P, 0, 0, 0, 0, Width, 0, 0, IMgr, MaxWidth, Curs);
        ASSERT_EQ(S->Lines.size() > 1, Width < 1000);
        int32_t Widest = 0;
        for (const auto& L : S->Lines)
            Widest = std::max(Widest, S->FindTextSize(&P, L->Start, L->Ln, true).width());
        EXPECT_EQ(S->TextWidth, Widest) << Width;
    }
}

TEST_F(TextSectionLinesRealFont, TheCanvasKeepsTheFontOfTheTextMeasuredLast)
{
    // What a caller drawing on the canvas after layout finds there: the font
    // of the last text measured, whether the section is laid out alone or in
    // the document's pass.
    const auto TwoFonts = [&](const QString& Bold) {
        auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
        S->AddText(QStringLiteral("Plain words and "), 0);
        D.PropStack()->PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
        S->ChangeFont(D.PropStack()->Last());
        S->AddText(Bold, 16);
        D.PropStack()->PopProp();
        return S;
    };
    QImage Img(300, 300, QImage::Format_RGB32);
    QPainter P(&Img);
    const QFont Plain = P.font();

    auto Alone = TwoFonts(QStringLiteral("bold ones"));
    Alone->ProcessText(0);
    const QFont Bold = MakeQFont(*Alone->Fonts.GetFont(Alone->Fonts.Count() - 1)->TheFont);
    ASSERT_FALSE(Bold == Plain);
    TIndentManager IMgr;
    IMgr.Init(0, 200);
    int32_t MaxWidth = 0, Curs = 0;
    Alone->DrawLogic1(&P, 0, 0, 0, 0, 200, 0, 0, IMgr, MaxWidth, Curs);
    EXPECT_TRUE(P.font() == Bold);

    P.setFont(Plain);
    D.Add(TwoFonts(QStringLiteral("first")), 0);
    D.Add(TwoFonts(QStringLiteral("second, last")), 0);
    int32_t ScrollWidth = 0;
    Curs = 0;
    D.DoLogic(&P, 0, 200, 300, 0, ScrollWidth, Curs);
    EXPECT_TRUE(P.font() == Bold);
    EXPECT_EQ(D.CanvasFontDue, nullptr);
}
