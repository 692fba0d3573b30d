// Text sections: points to positions and back, links under the mouse,
// source positions, selected text and search.
#include "html/layout/sel_text.h"
#include "text_lines_fixture.h"

#include <QImage>
#include <QPainter>
#include <memory>

namespace {

using TextSectionHit = TextLinesFixture;

}  // namespace

TEST_F(TextSectionHit, FindCursorMapsPointsToPositions)
{
    // "abc de " on two lines: "abc " at X 100, "de " at X 100; StartCurs 5.
    TSection* S = AddSection(QStringLiteral("abc de"), 5);
    ASSERT_EQ(S->BuffS, QStringLiteral("abc de "));
    AddLine(*S, 0, 4);
    AddLine(*S, 4, 3);
    struct Case { int X, Y, Pos, XR; bool Intext; } Cases[] = {
        {90, 60, 5, 100, false},   // 10 left of the text: first position, outside the text
        {89, 60, -1, 0, false},    // 11 left: nothing
        {114, 60, 6, 110, true},   // before the middle of "b"
        {116, 60, 7, 120, true},   // past the middle of "b": after it
        {100, 60, 5, 100, true},
        {139, 60, 9, 140, true},   // the final character
        {141, 60, 9, 140, false},  // beyond the line's characters
        {104, 75, 9, 100, true},   // second line starts at position 9
        {125, 80, 11, 120, true},
        {401, 60, -1, 0, false},   // right of the available width
        {100, 50, -1, 0, false},   // on the content top
        {100, 90, -1, 0, false},   // below the last line
    };
    for (const Case& C : Cases) {
        int32_t XR = 0, YR = 0, CaretHt = 0;
        bool Intext = false;
        const int32_t Pos = S->FindCursor(nullptr, C.X, C.Y, XR, YR, CaretHt, Intext);
        SCOPED_TRACE(testing::Message() << "point " << C.X << "," << C.Y);
        EXPECT_EQ(Pos, C.Pos);
        if (Pos >= 0) {
            EXPECT_EQ(XR, C.XR);
            EXPECT_EQ(Intext, C.Intext);
            EXPECT_EQ(CaretHt, 20);
            EXPECT_EQ(YR, C.Y < 70 ? 50 : 70);
        }
    }
}

TEST_F(TextSectionHit, CursorToXYIsTheInverseOfFindCursor)
{
    TSection* S = AddSection(QStringLiteral("abc de"), 5);
    AddLine(*S, 0, 4);
    AddLine(*S, 4, 3);
    for (int32_t Pos = 5; Pos < 12; ++Pos) {
        int32_t X = -1, Y = -1;
        ASSERT_TRUE(S->CursorToXY(nullptr, Pos, X, Y)) << Pos;
        EXPECT_EQ(X, 100);  // without a canvas only the line start is known
        EXPECT_EQ(Y, Pos < 9 ? 50 : 70);
        QImage Image(10, 10, QImage::Format_ARGB32);
        QPainter Canvas(&Image);
        ASSERT_TRUE(S->CursorToXY(&Canvas, Pos, X, Y));
        int32_t XR = 0, YR = 0, CaretHt = 0;
        bool Intext = false;
        EXPECT_EQ(S->FindCursor(&Canvas, X, Y + 5, XR, YR, CaretHt, Intext), Pos);
        EXPECT_EQ(XR, X);
    }
    int32_t X = 0, Y = 0;
    EXPECT_FALSE(S->CursorToXY(nullptr, 4, X, Y));
    EXPECT_FALSE(S->CursorToXY(nullptr, 12, X, Y));
    EXPECT_FALSE(S->CursorToXY(nullptr, 13, X, Y));
}

TEST_F(TextSectionHit, JustifiedLinesSpreadTheExtraOverTheirSpaces)
{
    // Each space of "aa bb cc" gets Floor(k * 5 / 2) minus what the earlier ones got: 2, then 3.
    struct Case { int Spaces, Extra; std::vector<int> Shares; } Cases[] = {
        {2, 5, {0, 2, 5, 5}},
        {3, 10, {0, 3, 6, 10}},
        {3, 2, {0, 0, 1, 2}},
        {0, 7, {0, 0}},
    };
    for (const Case& C : Cases) {
        ThtLineRec LR(&D);
        LR.Spaces = C.Spaces;
        LR.Extra = C.Extra;
        for (size_t K = 0; K < C.Shares.size(); ++K)
            EXPECT_EQ(TSection::JustifyExtra(LR, int32_t(K)), C.Shares[K]) << C.Spaces << "/" << C.Extra << " k " << K;
    }

    TSection* S = AddSection(QStringLiteral("aa bb cc"));
    ThtLineRec& LR = AddLine(*S, 0, 9);
    LR.Spaces = 2;
    LR.Extra = 5;
    int32_t X = 0, Y = 0;
    ASSERT_TRUE(S->CursorToXY(nullptr, 0, X, Y));
    QImage Image(10, 10, QImage::Format_ARGB32);
    QPainter Canvas(&Image);
    ASSERT_TRUE(S->CursorToXY(&Canvas, 6, X, Y));
    EXPECT_EQ(X, 100 + 60 + 5);  // "cc" starts after both stretched spaces
    int32_t XR = 0, YR = 0, CaretHt = 0;
    bool Intext = false;
    // The first space is stretched to 20..32: before its middle the caret stays before it.
    EXPECT_EQ(S->FindCursor(&Canvas, 100 + 25, 60, XR, YR, CaretHt, Intext), 2);
    EXPECT_EQ(S->FindCursor(&Canvas, 100 + 27, 60, XR, YR, CaretHt, Intext), 3);
    EXPECT_EQ(XR, 100 + 32);
    EXPECT_EQ(S->FindCursor(&Canvas, 100 + 66, 60, XR, YR, CaretHt, Intext), 6);
    EXPECT_EQ(XR, 165);
}

TEST_F(TextSectionHit, GetURLFindsTheLinkAndTitleUnderAPaintedLine)
{
    TSection* S = AddSection(QStringLiteral("go here now"));
    // Make "here" a link run with a title.
    auto* Run = new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 3);
    Run->UrlTarget->URL = QStringLiteral("http://example.org/a");
    Run->UrlTarget->Target = QStringLiteral("_blank");
    Run->Title = QStringLiteral("Ziel");
    S->Fonts.Add(Run);
    auto* After = new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 7);
    S->Fonts.Add(After);
    ThtLineRec& LR = AddLine(*S, 0, 12);

    struct Case { int X, Y; ThtguResultType Result; } Cases[] = {
        {135, 60, ThtguResultType(guUrl | guTitle)},  // over "h"
        {165, 60, ThtguResultType(guUrl | guTitle)},  // over "e", the last letter of the link
        {125, 60, 0},                                   // over the space before it
        {175, 60, 0},                                   // after it
        {135, 50, 0},                                   // on the line's top edge: the line above
        {135, 70, ThtguResultType(guUrl | guTitle)},  // on its bottom edge
        {95, 60, 0},                                    // left of the text
    };
    for (const Case& C : Cases) {
        TUrlTarget* Target = nullptr;
        TIDObject* Control = nullptr;
        QString Title = QStringLiteral("old");
        D.ActiveLink = nullptr;
        const ThtguResultType R = S->GetURL(nullptr, C.X, C.Y, Target, Control, Title);
        std::unique_ptr<TUrlTarget> Owned(Target);
        SCOPED_TRACE(testing::Message() << "point " << C.X << "," << C.Y);
        EXPECT_EQ(R, C.Result);
        EXPECT_EQ(Control, nullptr);
        if (R & guUrl) {
            ASSERT_NE(Target, nullptr);
            EXPECT_NE(Target, Run->UrlTarget.get());  // a copy for the caller
            EXPECT_EQ(Target->URL, QStringLiteral("http://example.org/a"));
            EXPECT_EQ(Target->Target, QStringLiteral("_blank"));
            EXPECT_EQ(Title, QStringLiteral("Ziel"));
            EXPECT_EQ(D.ActiveLink, Run);
        } else {
            EXPECT_EQ(Target, nullptr);
            EXPECT_TRUE(Title.isEmpty());
            EXPECT_EQ(D.ActiveLink, nullptr);
        }
    }
    // A line never painted answers nothing.
    LR.Drawn = false;
    TUrlTarget* Target = nullptr;
    TIDObject* Control = nullptr;
    QString Title;
    EXPECT_EQ(S->GetURL(nullptr, 135, 60, Target, Control, Title), 0);
    EXPECT_EQ(Target, nullptr);
}

TEST_F(TextSectionHit, SourcePositionsAcrossGaps)
{
    TSection* S = AddSection(QStringLiteral("abcdefgh"), 100);
    ASSERT_EQ(S->Len, 9);
    // Buffer 0..2 come from source 10..12, buffer 3..8 from source 20..25.
    S->SIndexList = {{0, 10}, {3, 20}};
    struct Case { int Src; int Next; int Prev; } Cases[] = {
        {5, 100, -1},     // before the first character
        {10, 100, 100},
        {12, 102, 102},
        {15, 103, 102},   // in the gap: the first after it / the last before it
        {20, 103, 103},
        {25, 108, 108},   // the final character
        {26, -1, 108},    // beyond the section
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(S->FindDocPos(C.Src, false), C.Next) << C.Src;
        EXPECT_EQ(S->FindDocPos(C.Src, true), C.Prev) << C.Src;
    }
    struct Back { int Doc; int Src; } Backs[] = {{99, -1}, {100, 10}, {102, 12}, {103, 20}, {108, 25}, {109, -1}};
    for (const Back& B : Backs)
        EXPECT_EQ(S->FindSourcePos(B.Doc), B.Src) << B.Doc;

    char16_t Ch = 0;
    TSectionBase* Obj = nullptr;
    EXPECT_TRUE(S->GetChAtPos(101, Ch, Obj));
    EXPECT_EQ(Ch, u'b');
    EXPECT_EQ(Obj, S);
    EXPECT_FALSE(S->GetChAtPos(109, Ch, Obj));
    EXPECT_FALSE(S->GetChAtPos(99, Ch, Obj));
}

TEST_F(TextSectionHit, FindStringForwardsAndBackwards)
{
    TSection* S = AddSection(QStringLiteral("Ein Haus, ein Baum"), 10);
    ASSERT_EQ(S->BuffS, QStringLiteral("Ein Haus, ein Baum "));
    struct Case { int From; const char* Find; bool MatchCase; int Forward; int Backward; } Cases[] = {
        {10, "ein", true, 20, -1},
        {10, "ein", false, 10, -1},  // backwards from the start: nothing before it
        {11, "ein", false, 20, -1},  // "Ein" ends after 11
        {13, "ein", false, 20, 10},
        {29, "ein", false, -1, 20},
        {27, "baum", false, -1, -1},  // ends at 28: searching before 27 stops short
        {28, "baum", false, -1, 24},
        {29, "baum", false, -1, 24},
        {40, "baum", false, -1, 24},  // From beyond the section: the whole text
        {10, "Baum", false, -1, -1},  // without MatchCase the caller gives lower case
        {10, "Baum", true, 24, -1},
        {11, "Ein Haus, ein Baum!!", false, -1, -1},
        {29, "", false, -1, -1},
        {9, "ein", false, 10, -1},
    };
    for (const Case& C : Cases) {
        const QString Find = QString::fromUtf8(C.Find);
        EXPECT_EQ(S->FindString(C.From, Find, C.MatchCase), C.Forward) << C.From << " " << C.Find;
        EXPECT_EQ(S->FindStringR(C.From, Find, C.MatchCase), C.Backward) << C.From << " " << C.Find;
    }
    // Text whose lower case is longer keeps positions where they were.
    TSection* T = AddSection(QStringLiteral(u"\u0130x ab"), 100);
    EXPECT_EQ(T->FindString(100, QStringLiteral("ab"), false), 103);
    EXPECT_EQ(T->FindStringR(106, QStringLiteral("ab"), false), 103);
}

TEST_F(TextSectionHit, CopiedSelectionEndsASectionWithALineBreak)
{
    TSection* A = AddSection(QStringLiteral("first line"), 0);
    AddLine(*A, 0, 6);
    AddLine(*A, 6, 5);
    TSection* B = AddSection(QStringLiteral("second"), 11, 100);
    AddLine(*B, 0, 7);
    struct Case { int SelB, SelE; const char16_t* Text; } Cases[] = {
        {2, 8, u"rst li"},
        {6, 11, u"line"},               // to the end of the section: not its final space
        {7, 14, u"ine\r\nsec"},         // through two sections
        {0, 18, u"first line\r\nsecond"},
        {12, 15, u"eco"},
    };
    for (const Case& C : Cases) {
        D.SelB = C.SelB;
        D.SelE = C.SelE;
        char16_t Buf[64] = {};
        const int32_t N = D.GetSelTextBuf(Buf, 64);
        const QString Want = QString::fromUtf16(C.Text);
        EXPECT_EQ(QString::fromUtf16(Buf), Want) << C.SelB << ".." << C.SelE;
        EXPECT_EQ(N, Want.size() + 1);
        EXPECT_EQ(D.GetSelLength(), Want.size());
    }
}
