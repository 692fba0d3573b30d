// Line layout of text sections with fixed character widths: every character
// is 10 pixels wide and the font's cell 16 pixels high (descent 4), so that
// line breaks, indents and heights are exact.
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/indent_manager.h"
#include "html/layout/text_section.h"

#include "fixed_text_metrics.h"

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

    auto E = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), nullptr, false);
    E->WhiteSpaceStyle = ThtWhiteSpaceStyle::wsPre;
    EXPECT_EQ(Layout(*E, 50), 16);  // an empty pre section is one font high
    EXPECT_TRUE(E->Lines.empty());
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
    };
    for (const Case& C : Cases) {
        auto S = Section(C.Text);
        int32_t Min = -1, Max = -1;
        S->MinMaxWidth(nullptr, Min, Max, 500, 0);
        EXPECT_EQ(Min, C.Min) << C.Text.toStdString();
        EXPECT_EQ(Max, C.Max) << C.Text.toStdString();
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

    EXPECT_EQ(S->FindTextSize(nullptr, 0, 4, false), QSize(40, 16));
    EXPECT_EQ(S->FindTextSize(nullptr, 0, 4, true), QSize(30, 16));
    EXPECT_EQ(S->FindCountThatFits(nullptr, 35, 0, 11), 3);
    EXPECT_EQ(S->FindCountThatFits(nullptr, 35, 4, 2), 2);   // never beyond Max
    EXPECT_EQ(S->FindCountThatFits(nullptr, 500, 8, 50), 4); // never beyond the buffer
}
