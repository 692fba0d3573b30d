// Text sections: points to positions and back, links under the mouse,
// source positions, selected text and search.
#include "html/foundation/input_buffer.h"
#include "html/layout/image_objects.h"
#include "html/layout/indent_manager.h"
#include "html/layout/sel_text.h"
#include "html/parser/html_parser.h"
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
    // The section has added a final space, so the buffer holds 7 characters and the positions run
    // from 5 to 11. The two lines below must cover all 7.
    ASSERT_EQ(S->BuffS, QStringLiteral("abc de "));
    AddLine(*S, 0, 4);
    // Buffer index 4 is position 9, and the line's top is 70 because AddLine stacks it under the
    // first.
    AddLine(*S, 4, 3);
    // The caret goes to the nearer side of a character. "b" covers X 110 to 120, so 114 gives 5 +
    // 1 = 6 and 116 gives 7. Past the middle of the first line's last character the answer is 5 +
    // 4 = 9, which is also the start of the second line; YR tells the two apart, here 50 and not
    // 70. The available width ends at DrawXX + DrawWidth = 400, so 401 misses.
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
        // No canvas is needed here: FindCursor still resolves single characters, unlike
        // CursorToXY, which without one gives just the start of the line.
        const int32_t Pos = S->FindCursor(nullptr, C.X, C.Y, XR, YR, CaretHt, Intext);
        SCOPED_TRACE(testing::Message() << "point " << C.X << "," << C.Y);
        EXPECT_EQ(Pos, C.Pos);
        // On a miss the output values are not checked, so a caller should look at the returned
        // position before using them.
        if (Pos >= 0) {
            EXPECT_EQ(XR, C.XR);
            EXPECT_EQ(Intext, C.Intext);
            EXPECT_EQ(CaretHt, 20);
            // YR is the top of the line that was hit, not the Y of the point: 50 for the first
            // line, 70 for the second.
            EXPECT_EQ(YR, C.Y < 70 ? 50 : 70);
        }
    }
}

// Each position is turned into a point and back, with the same two lines as in the test above. A
// change to the rounding or the line edges in one of the two methods shows up here as a mismatch.
TEST_F(TextSectionHit, CursorToXYIsTheInverseOfFindCursor)
{
    TSection* S = AddSection(QStringLiteral("abc de"), 5);
    AddLine(*S, 0, 4);
    AddLine(*S, 4, 3);
    // Positions run from 5 to 11, the section's 7 characters. Position 9 is the first on the
    // second line, hence the change of Y there.
    for (int32_t Pos = 5; Pos < 12; ++Pos) {
        int32_t X = -1, Y = -1;
        ASSERT_TRUE(S->CursorToXY(nullptr, Pos, X, Y)) << Pos;
        EXPECT_EQ(X, 100);  // without a canvas only the line start is known
        EXPECT_EQ(Y, Pos < 9 ? 50 : 70);
        QImage Image(10, 10, QImage::Format_ARGB32);
        QPainter Canvas(&Image);
        // With a canvas X becomes the character's left edge, which the way back below depends on.
        ASSERT_TRUE(S->CursorToXY(&Canvas, Pos, X, Y));
        int32_t XR = 0, YR = 0, CaretHt = 0;
        bool Intext = false;
        // Y alone would lie on the line's top edge, and a point on the content top belongs to no
        // line, so the point is moved 5 down into the line. X is the left edge of the character,
        // before its middle, so the same position comes back.
        EXPECT_EQ(S->FindCursor(&Canvas, X, Y + 5, XR, YR, CaretHt, Intext), Pos);
        EXPECT_EQ(XR, X);
    }
    int32_t X = 0, Y = 0;
    // Valid positions are StartCurs up to, but not including, StartCurs + Len: 4 is one too low,
    // 12 = 5 + 7 one too high.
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
    // Shares[K] is the total extra width after K spaces, not the share of one space. For 3 spaces
    // and 10 pixels the totals are 3, 6 and 10, so rounding loses nothing and the last space
    // reaches the full extra. A count beyond the line's spaces stays at the full extra (5 for K =
    // 3 with 2 spaces), and a line without spaces gives 0.
    for (const Case& C : Cases) {
        ThtLineRec LR(&D);
        LR.Spaces = C.Spaces;
        LR.Extra = C.Extra;
        for (size_t K = 0; K < C.Shares.size(); ++K)
            EXPECT_EQ(TSection::JustifyExtra(LR, int32_t(K)), C.Shares[K]) << C.Spaces << "/" << C.Extra << " k " << K;
    }

    TSection* S = AddSection(QStringLiteral("aa bb cc"));
    ThtLineRec& LR = AddLine(*S, 0, 9);
    // Layout would normally work out these two values. Set by hand, they widen the first space by
    // 2 and the second by 3.
    LR.Spaces = 2;
    LR.Extra = 5;
    int32_t X = 0, Y = 0;
    ASSERT_TRUE(S->CursorToXY(nullptr, 0, X, Y));
    QImage Image(10, 10, QImage::Format_ARGB32);
    QPainter Canvas(&Image);
    ASSERT_TRUE(S->CursorToXY(&Canvas, 6, X, Y));
    // Six characters of 10 pixels come before index 6, plus the whole extra of 5.
    EXPECT_EQ(X, 100 + 60 + 5);  // "cc" starts after both stretched spaces
    int32_t XR = 0, YR = 0, CaretHt = 0;
    bool Intext = false;
    // The first space is stretched to 20..32: before its middle the caret stays before it.
    EXPECT_EQ(S->FindCursor(&Canvas, 100 + 25, 60, XR, YR, CaretHt, Intext), 2);
    // The middle of the stretched space is at 120 + 6 = 126, so 125 stays before it and 127 goes
    // past it, to the space's right edge at 132.
    EXPECT_EQ(S->FindCursor(&Canvas, 100 + 27, 60, XR, YR, CaretHt, Intext), 3);
    EXPECT_EQ(XR, 100 + 32);
    // "bb" ends at 152 and the second space is 10 + 3 wide, so "cc" begins at 165. The point at
    // 166 is one pixel into its first letter.
    EXPECT_EQ(S->FindCursor(&Canvas, 100 + 66, 60, XR, YR, CaretHt, Intext), 6);
    EXPECT_EQ(XR, 165);
}

TEST_F(TextSectionHit, GetURLFindsTheLinkAndTitleUnderAPaintedLine)
{
    // With the final space the buffer has 12 characters; "here" stands at indexes 3 to 6, which is
    // X 130 to 170 on the line.
    TSection* S = AddSection(QStringLiteral("go here now"));
    // Make "here" a link run with a title.
    auto* Run = new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 3);
    Run->UrlTarget->URL = QStringLiteral("http://example.org/a");
    Run->UrlTarget->Target = QStringLiteral("_blank");
    Run->SetTitle(QStringLiteral("Ziel"));
    S->Fonts.Add(Run);
    // A run reaches up to the start of the next one, so this plain run at index 7 ends the link.
    // Without it "now" would belong to the link too.
    auto* After = new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 7);
    S->Fonts.Add(After);
    ThtLineRec& LR = AddLine(*S, 0, 12);

    // Vertically the line takes Y 51 to 70: its top edge does not count and its bottom edge does.
    // Code that asks about a line's exact top Y gets nothing.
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
        // Title starts with old text to show that a miss clears it, so callers need not empty it
        // first.
        QString Title = QStringLiteral("old");
        // GetURL leaves the link it found in the document's ActiveLink, so it is reset for each
        // case; otherwise the null check on a miss could not tell a new answer from an old one.
        D.ActiveLink = nullptr;
        const ThtguResultType R = S->GetURL(nullptr, C.X, C.Y, Target, Control, Title);
        // The target returned belongs to the caller, who has to delete it; on a miss the pointer
        // is null and nothing is freed.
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
            // ActiveLink is the section's own run, while Target is a separate object that can
            // outlive this call.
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
    // The same point gave the link and its title above; the cleared Drawn flag alone makes the
    // difference.
    EXPECT_EQ(S->GetURL(nullptr, 135, 60, Target, Control, Title), 0);
    EXPECT_EQ(Target, nullptr);
}

TEST_F(TextSectionHit, SourcePositionsAfterTheStretchesAreReplaced)
{
    // The list holds one stretch in place and more in a block: replacing
    // several by one, and one by none, must leave no trace of the old ones.
    TSection* S = AddSection(QStringLiteral("abcdefgh"), 100);
    // Each pair is a stretch: the buffer index where it starts and the source position of that
    // character. Later characters count on from there until the next stretch.
    S->SIndexList = {{0, 10}, {3, 20}};
    S->SIndexList = {{0, 30}};
    ASSERT_EQ(S->SIndexList.size(), 1u);
    // One stretch from source 30 covers the whole section, so index 3 gives 33; a leftover {3, 20}
    // would give 20 instead. Position 108 is the final added space, and 109 lies past the
    // section's 9 characters.
    struct Case { int Doc; int Src; } Cases[] = {{100, 30}, {103, 33}, {108, 38}, {109, -1}};
    for (const Case& C : Cases) {
        EXPECT_EQ(S->FindSourcePos(C.Doc), C.Src) << C.Doc;
        if (C.Src >= 0) {
            EXPECT_EQ(S->FindDocPos(C.Src, false), C.Doc) << C.Src;
        }
    }
    EXPECT_EQ(S->FindDocPos(20, false), 100);  // before the stretch: its first character
    S->SIndexList = {};
    EXPECT_TRUE(S->SIndexList.empty());
    // Without stretches there is nothing to map from, so the answer is -1 and not the section's
    // start.
    EXPECT_EQ(S->FindDocPos(30, false), -1);
    std::vector<const TSection*> Sections;
    // A section without stretches does not enter itself in the list of sections that can be looked
    // up by source position.
    S->AddDocPosSections(Sections);
    EXPECT_TRUE(Sections.empty());
}

TEST_F(TextSectionHit, SourcePositionsAcrossGaps)
{
    TSection* S = AddSection(QStringLiteral("abcdefgh"), 100);
    ASSERT_EQ(S->Len, 9);
    // Buffer 0..2 come from source 10..12, buffer 3..8 from source 20..25.
    S->SIndexList = {{0, 10}, {3, 20}};
    // The flag of FindDocPos chooses the direction when a source position has no character of its
    // own. Source 15 falls between 12 and 20: searching forwards gives 103, backwards 102. Where
    // there is no character in the wanted direction, as for 5 backwards or 26 forwards, the result
    // is -1.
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
    // In the other direction there are no gaps to bridge: neighbouring positions 102 and 103 jump
    // from source 12 to 20, and positions just outside the section give -1.
    struct Back { int Doc; int Src; } Backs[] = {{99, -1}, {100, 10}, {102, 12}, {103, 20}, {108, 25}, {109, -1}};
    for (const Back& B : Backs)
        EXPECT_EQ(S->FindSourcePos(B.Doc), B.Src) << B.Doc;

    char16_t Ch = 0;
    TSectionBase* Obj = nullptr;
    // Positions are relative to the document: 101 - 100 is buffer index 1, the "b". The object
    // handed back is the section that holds the character.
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
    // Forwards a match must start at From or later; backwards it must end at From or earlier.
    // "Ein" fills positions 10 to 12 and so ends at 13: searching back from 13 finds it, from 11
    // does not. A From before the section starts at its first character, and an empty search text
    // or one longer than the buffer finds nothing.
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
        // FindString and FindStringR take the search text as it is; for a search that ignores case
        // it must already be in lower case.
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
    // The first section has 11 characters with its final space, positions 0 to 10, so the second
    // must start at 11 for the document's positions to run on without a gap.
    TSection* A = AddSection(QStringLiteral("first line"), 0);
    AddLine(*A, 0, 6);
    AddLine(*A, 6, 5);
    TSection* B = AddSection(QStringLiteral("second"), 11, 100);
    AddLine(*B, 0, 7);
    // SelE is the position after the last selected character: 2 to 8 takes indexes 2 to 7. The
    // wrap after "first " adds no line break to the copy; a break comes just where the selection
    // crosses from one section into the next, and it replaces the section's final space.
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
        // The count from GetSelTextBuf includes the terminating zero, while GetSelLength leaves it
        // out. A buffer sized from GetSelLength needs one more element.
        EXPECT_EQ(N, Want.size() + 1);
        EXPECT_EQ(D.GetSelLength(), Want.size());
    }
}

TEST_F(TextSectionHit, GetURLOverAnImageAsksItsLinkAndTitle)
{
    TImageObj* Image = nullptr;
    // The image takes one marker character in the buffer, so "a", the image, "b" and the final
    // space are indexes 0 to 3.
    TSection* S = AddBuilt([&](TSection& T) {
        T.AddText(QStringLiteral("a"), 10);
        Image = T.AddImage(nullptr, &D, 11, D.PropStack()->Last());
        T.AddText(QStringLiteral("b"), 12);
    });
    ASSERT_NE(Image, nullptr);
    auto* Link = new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 1);
    Link->UrlTarget->URL = QStringLiteral("http://example.org/map");
    S->Fonts.Add(Link);
    // A plain run at index 2 keeps the link on the image alone.
    S->Fonts.Add(new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 2));
    // Painting would set this rectangle. It begins at Y 40, above the line's top at 50, so the
    // point at Y 46 used below can be answered through the image's rectangle and not through the
    // line.
    Image->DrawRect = TSectionBase::EdgeRect(120, 40, 150, 70);
    AddLine(*S, 0, 4);

    // The title wins over the alternative text, which is shown when the title is empty; with both
    // empty the title flag is missing from the result. For a server-side map the point inside the
    // image is added to the URL: 125 - 120 and 46 - 40 give "?5,6".
    struct Case { bool ServerMap; const char* Title; const char* Alt; const char* Url; const char* Shown; } Cases[] = {
        {false, "Bild", "Alt", "http://example.org/map", "Bild"},
        {true, "", "Alt", "http://example.org/map?5,6", "Alt"},
        {false, "", "", "http://example.org/map", ""},
    };
    for (const Case& C : Cases) {
        Image->IsMap = C.ServerMap;
        Image->Title = QString::fromUtf8(C.Title);
        Image->SetAlt(0, QString::fromUtf8(C.Alt));
        D.ActiveImage = nullptr;
        D.ActiveLink = nullptr;
        TUrlTarget* Target = nullptr;
        TIDObject* Control = nullptr;
        QString Title;
        const ThtguResultType R = S->GetURL(nullptr, 125, 46, Target, Control, Title);
        std::unique_ptr<TUrlTarget> Owned(Target);
        EXPECT_EQ(R, ThtguResultType(guUrl | (*C.Shown ? guTitle : 0))) << C.Url;
        ASSERT_NE(Target, nullptr);
        EXPECT_EQ(Target->URL, QString::fromUtf8(C.Url));
        // The coordinates go into the returned copy. Were they added to the run's own URL, each
        // further query would lengthen it.
        EXPECT_EQ(Link->UrlTarget->URL, QStringLiteral("http://example.org/map"));  // the run keeps its own
        EXPECT_EQ(Title, QString::fromUtf8(C.Shown));
        EXPECT_EQ(D.ActiveImage, Image);
        EXPECT_EQ(D.ActiveLink, Link);
    }
    void* Obj = nullptr;
    int32_t IX = 0, IY = 0;
    // Coordinates come back relative to the image: 149 - 120 and 69 - 40 are both 29, one short of
    // the box's size of 30.
    EXPECT_TRUE(S->PtInObject(149, 69, Obj, IX, IY));
    EXPECT_EQ(Obj, Image);
    EXPECT_EQ(IX, 29);
    EXPECT_EQ(IY, 29);
}

TEST_F(TextSectionHit, LaidOutPaintedLinesAnswerPointsWhereTheyWereDrawn)
{
    // Real line breaking at width 55: "aa bb cc dd" becomes "aa bb " and "cc dd ".
    TSection* S = AddSection(QStringLiteral("aa bb cc dd"), 20, 0);
    TIndentManager IMgr;
    IMgr.Init(0, 55);
    int32_t MaxWidth = 0, Curs = 20;
    // Layout takes the section's first position from Curs, here 20, and breaks the lines; this
    // replaces the AddLine calls of the other tests.
    S->DrawLogic1(nullptr, 0, 0, 0, 0, 55, 0, 0, IMgr, MaxWidth, Curs);
    ASSERT_EQ(S->Lines.size(), 2u);
    QImage Image(200, 100, QImage::Format_RGB32);
    QPainter Canvas(&Image);
    IMgr.ClipWidth = 200;
    // The lines have to be painted before they are asked, since an undrawn line gives no answer to
    // GetURL and the points below refer to where the lines were drawn.
    S->Draw1(&Canvas, QRect(0, 0, 200, 100), IMgr, 0, 0, 0);
    // The loop stops before the final space the section added, so it covers positions 20 to 30.
    for (int32_t Pos = 20; Pos < 20 + S->Len - 1; ++Pos) {
        int32_t X = 0, Y = 0;
        ASSERT_TRUE(S->CursorToXY(&Canvas, Pos, X, Y)) << Pos;
        int32_t XR = 0, YR = 0, CaretHt = 0;
        bool Intext = false;
        // Two pixels to the right is still before the middle of a 10 pixel character, and one
        // pixel down leaves the line's top edge, which does not count as part of the line.
        EXPECT_EQ(S->FindCursor(&Canvas, X + 2, Y + 1, XR, YR, CaretHt, Intext), Pos);
        EXPECT_EQ(XR, X);
    }
    int32_t X = 0, Y = 0;
    ASSERT_TRUE(S->CursorToXY(&Canvas, 26, X, Y));
    EXPECT_EQ(X, 0);  // "cc" opens the second line
    EXPECT_GT(Y, 0);
}

namespace {

// A page parsed, laid out at Width and painted into Image.
struct TPaintedPage
{
    // The steps build on each other: fonts are set before parsing, the parsed document is laid
    // out, and the layout is painted. The painter stays open on Image afterwards so that tests can
    // go on measuring with it.
    TPaintedPage(const QByteArray& Html, int32_t Width)
        : Buffer(Html.constData(), int32_t(Html.size()), 1252, QStringLiteral("t.htm")), Image(Width, 300, QImage::Format_RGB32)
    {
        Doc.SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF,
                     false, true, 1252, 1, 5, 10);
        {
            THtmlParser Parser(&Buffer);
            TIncludeType Include;
            TMetaType Meta;
            TLinkType Link;
            Parser.ParseHtml(&Doc, Include, nullptr, Meta, Link, nullptr);
        }
        int32_t ScrollWidth = 0, Curs = 0;
        Doc.DoLogic(nullptr, 0, Width, 300, 0, ScrollWidth, Curs);
        // A new QImage has undefined contents, so it is filled before anything is painted on it.
        Image.fill(Qt::white);
        Canvas.begin(&Image);
        Doc.Draw(&Canvas, QRect(0, 0, Width, 300), Width, 0, 0, 0, 0);
    }

    TBuffer Buffer;
    ThtDocument Doc{nullptr, nullptr};
    QImage Image;
    // Declared after Image and therefore destroyed before it: a QPainter must end before the
    // device it paints on goes away.
    QPainter Canvas;
};

}  // namespace

// The fixed metrics are not installed here, so no exact pixel values are expected. The test checks
// what must hold for any font: each query returns, and a position turned into a point comes back
// as itself.
TEST(TextSectionPage, OddPagesAnswerEveryPointAndPosition)
{
    const char* Pages[] = {
        "<p align=justify>aa bb&nbsp;cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv</p>",
        "<pre>  two  spaces\n\tand a tab and a long line that goes on and on and on</pre>",
        "<p>soft&shy;hyphen&shy;ated&shy;words&shy;every&shy;where<br><br>after breaks</p>",
        "<p><sub>low</sub> <sup>high</sup> <u>under</u> <s>struck</s> <a href=x><b>bold link</b></a></p>",
        "<p><span style=\"border: 1px solid red\">boxed text that wraps over lines</span> tail</p>",
        "<p>\xe4\xf6\xfc \xdf &#x4e2d;&#x6587;&#x5b57; mixed</p>",
        "<a href=a>open link<p>never closed",
    };
    for (const char* Html : Pages) {
        SCOPED_TRACE(Html);
        // At 120 pixels the longer texts have to wrap, which brings in justified lines, soft
        // hyphens and boxes split over lines.
        TPaintedPage Page(QByteArray(Html), 120);
        ThtDocument& Doc = Page.Doc;
        // The grid goes beyond the page on the left and right and down to the image's full height,
        // so margins and empty areas are asked as well as text.
        for (int32_t Y = 0; Y < 300; Y += 3)
            for (int32_t X = -5; X < 130; X += 4) {
                TUrlTarget* Target = nullptr;
                TIDObject* Control = nullptr;
                QString Title;
                Doc.GetURL(&Page.Canvas, X, Y, Target, Control, Title);
                // Each hit hands over a new target, so it is freed for each point; deleting a null
                // pointer does nothing.
                delete Target;
                int32_t XR = 0, YR = 0, CaretHt = 0;
                bool Intext = false;
                const int32_t Pos = Doc.FindCursor(&Page.Canvas, X, Y, XR, YR, CaretHt, Intext);
                EXPECT_GE(Pos, -1);
            }
        // Every position the caret can reach maps back to itself.
        int Checked = 0;
        for (int32_t Pos = 0; Pos < Doc.Len; ++Pos) {
            int32_t X = 0, Y = 0;
            // Not each position has a place on the page; those without one are passed over, as are
            // image markers and objects that are not text sections.
            if (!Doc.CursorToXY(&Page.Canvas, Pos, X, Y))
                continue;
            char16_t Ch = 0;
            TSectionBase* Obj = nullptr;
            if (!Doc.GetChAtPos(Pos, Ch, Obj) || Ch == cImageMarker)
                continue;
            auto* S = dynamic_cast<TSection*>(Obj);
            if (!S)
                continue;
            int32_t XR = 0, YR = 0, CaretHt = 0;
            bool Intext = false;
            // The section is asked directly with the caret's own X, and Y is moved 2 down to get
            // off the line's top edge.
            EXPECT_EQ(S->FindCursor(&Page.Canvas, X, Y + 2, XR, YR, CaretHt, Intext), Pos) << Pos;
            ++Checked;
        }
        // So many positions may be skipped above that the loop could pass without comparing
        // anything; this makes sure that some were checked.
        EXPECT_GT(Checked, 5);
        Doc.SelB = 0;
        Doc.SelE = Doc.Len;
        EXPECT_GT(Doc.GetSelLength(), 0);
    }
}

TEST(TextSectionPage, APaintedPageAnswersLinksCaretAndSelection)
{
    // From page source through the builder, layout and painting, with the real fonts.
    const QByteArray Html = "<p>Go <a href=\"http://example.org/\" title=\"Ziel\">there</a> now</p>";
    TBuffer Buffer(Html.constData(), int32_t(Html.size()), 1252, QStringLiteral("t.htm"));
    ThtDocument Doc(nullptr, nullptr);
    Doc.SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, false,
                 true, 1252, 1, 5, 10);
    {
        THtmlParser Parser(&Buffer);
        TIncludeType Include;
        TMetaType Meta;
        TLinkType Link;
        Parser.ParseHtml(&Doc, Include, nullptr, Meta, Link, nullptr);
    }
    int32_t ScrollWidth = 0, Curs = 0;
    Doc.DoLogic(nullptr, 0, 400, 200, 0, ScrollWidth, Curs);
    QImage Image(400, 200, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Canvas(&Image);
    Doc.Draw(&Canvas, QRect(0, 0, 400, 200), 400, 0, 0, 0, 0);

    // The position is searched for instead of written down, so the checks below do not depend on
    // how the builder numbers the document.
    const int32_t There = Doc.FindString(0, QStringLiteral("there"), true);
    ASSERT_GE(There, 0);
    int32_t X = 0, Y = 0;
    ASSERT_TRUE(Doc.CursorToXY(&Canvas, There + 1, X, Y));
    int32_t XR = 0, YR = 0, CaretHt = 0;
    bool Intext = false;
    // One pixel right of the second letter's left edge is meant to fall before its middle, so the
    // caret stays in front of that letter.
    EXPECT_EQ(Doc.FindCursor(&Canvas, X + 1, Y + 4, XR, YR, CaretHt, Intext), There + 1);
    EXPECT_TRUE(Intext);

    TUrlTarget* Target = nullptr;
    TIDObject* Control = nullptr;
    QString Title;
    const ThtguResultType R = Doc.GetURL(&Canvas, X + 1, Y + 4, Target, Control, Title);
    std::unique_ptr<TUrlTarget> Owned(Target);
    EXPECT_EQ(R & guUrl, guUrl);
    ASSERT_NE(Target, nullptr);
    EXPECT_EQ(Target->URL, QStringLiteral("http://example.org/"));
    EXPECT_EQ(Title, QStringLiteral("Ziel"));
    // Over "Go" there is no link.
    ASSERT_TRUE(Doc.CursorToXY(&Canvas, There - 3, X, Y));
    TUrlTarget* None = nullptr;
    EXPECT_EQ(Doc.GetURL(&Canvas, X + 1, Y + 4, None, Control, Title) & guUrl, 0);
    delete None;

    Doc.SelB = There;
    // The end is exclusive: five letters from There, without the space that follows the link.
    Doc.SelE = There + 5;
    char16_t Buf[32] = {};
    Doc.GetSelTextBuf(Buf, 32);
    EXPECT_EQ(QString::fromUtf16(Buf), QStringLiteral("there"));
}
