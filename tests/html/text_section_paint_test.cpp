// Text sections: painting the lines layout left, with colours, selection,
// caret, justification and page breaks, read back from the pixels.
#include "html/layout/floating_objects.h"
#include "html/layout/indent_manager.h"
#include "html/layout/inline_records.h"
#include "text_lines_fixture.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>

namespace {

constexpr ThtColor cRed = 0x0000FF;
constexpr ThtColor cYellow = 0x00FFFF;

// An inline object that records where it was asked to paint itself.
class TTestObject : public TFloatingObj
{
public:
    TTestObject(TCellBasic* Parent, const TProperties* Prop) : TFloatingObj(Parent, 0, nullptr, Prop) {}
    int32_t GetClientHeight() const override { return 10; }
    int32_t GetClientWidth() const override { return 30; }
    void SetClientHeight(int32_t) override {}
    void SetClientWidth(int32_t) override {}
    void DrawLogicInline(QPainter*, TFontObj*, int32_t, int32_t) override {}
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override
    {
        Calls.push_back({X, Y, YBaseline});
        Run = FO;
        Canvas->fillRect(QRect(X, Y, 30, 10), Qt::blue);
    }
    struct Call { int32_t X, Y, YBaseline; };
    std::vector<Call> Calls;
    TFontObj* Run = nullptr;
};

class TextSectionPaint : public TextLinesFixture
{
protected:
    // Paints S at X 100 on a white 400 x 200 image; ARect is the update rectangle.
    QImage Paint(TSection& S, const QRect& ARect = QRect(0, 0, 400, 200))
    {
        QImage Image(400, 200, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Canvas(&Image);
        Canvas.setRenderHint(QPainter::TextAntialiasing, false);
        TIndentManager IMgr;
        IMgr.ClipWidth = 400;
        S.Draw1(&Canvas, ARect, IMgr, 100, 0, 0);
        return Image;
    }

    // The first line's cell runs from Y 54 to 70 (baseline 66); row 55 lies
    // above the glyphs of "x".
    static QRgb Fill(const QImage& Image, int X) { return Image.pixel(X, 55) & 0xFFFFFF; }

    // Whether a pixel close to colour C lies in the glyph rows of X..X2
    // (glyph edges may be smoothed).
    static bool HasInk(const QImage& Image, int X, int X2, QRgb C)
    {
        for (int Y = 56; Y < 70; ++Y)
            for (int I = X; I < X2; ++I) {
                const QRgb P = Image.pixel(I, Y);
                if (std::abs(qRed(P) - qRed(C)) + std::abs(qGreen(P) - qGreen(C)) + std::abs(qBlue(P) - qBlue(C)) < 90)
                    return true;
            }
        return false;
    }

    // Pixels of the first line's glyph rows that are not white.
    static int InkCount(const QImage& Image)
    {
        int N = 0;
        for (int Y = 54; Y < 70; ++Y)
            for (int I = 100; I < 200; ++I)
                N += (Image.pixel(I, Y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        return N;
    }

    static void SetColors(TSection& S, ThtColor Text, ThtColor Back)
    {
        for (int I = 0; I < S.Fonts.Count(); ++I) {
            S.Fonts.GetFont(I)->TheFont->Color = Text;
            S.Fonts.GetFont(I)->TheFont->bgColor = Back;
        }
    }
};

}  // namespace

TEST_F(TextSectionPaint, ColoursOfPlainSelectedAndFocusedText)
{
    const QRgb White = 0xFFFFFF, Red = 0xFF0000, Yellow = 0xFFFF00, Cyan = 0x00FFFF, Black = 0;
    struct Case { const char* Name; ThtColor Back; bool Selected; bool Focused; QRgb Fill; QRgb Ink; } Cases[] = {
        {"plain", clNone, false, false, White, Red},
        {"on a background", cYellow, false, false, Yellow, Red},
        {"selected", clNone, true, false, Red, Cyan},            // inverted text on the text colour
        {"selected on a background", cYellow, true, false, Red, Yellow},
        {"focused link", clNone, false, true, White, Black},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xxxx"), 10);
        AddLine(*S, 0, 5, 0);
        SetColors(*S, cRed, C.Back);
        S->Fonts.GetFont(0)->Active = C.Focused;
        D.SelB = C.Selected ? 11 : 0;
        D.SelE = C.Selected ? 13 : 0;
        const QImage Image = Paint(*S);
        // Selection covers the second and third letter only.
        const int From = C.Selected ? 110 : 100;
        const int To = C.Selected ? 130 : 140;
        EXPECT_EQ(Fill(Image, From), C.Fill);
        EXPECT_EQ(Fill(Image, To - 1), C.Fill);
        EXPECT_TRUE(HasInk(Image, From, To, C.Ink));
        if (C.Selected) {
            EXPECT_EQ(Fill(Image, 109), C.Back == clNone ? White : Yellow);
            EXPECT_EQ(Fill(Image, 130), C.Back == clNone ? White : Yellow);
            EXPECT_TRUE(HasInk(Image, 100, 110, Red));
        }
        // Nothing beyond the text, not even for the final space.
        EXPECT_EQ(Fill(Image, 145), White);
    }
}

TEST_F(TextSectionPaint, LinesNearTheUpdateRectangleArePaintedOthersSkipped)
{
    // Two lines of 20; the update rectangle starts at Y 100 and ends before 200.
    struct Case { int YDraw; bool First; bool Second; } Cases[] = {
        {41, true, true},     // first line's bottom 39 above the rectangle
        {39, false, true},    // 41 above: skipped
        {219, true, true},    // second line's top 39 below the end... still within 40
        {220, true, false},   // ... and 40 below: skipped
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.YDraw);
        D.Clear();
        TSection* S = AddSection(QStringLiteral("ab cd"), 0, C.YDraw);
        AddLine(*S, 0, 3, 0).Drawn = false;
        AddLine(*S, 3, 3, 0).Drawn = false;
        S->Lines[1]->LineIndent = 7;
        Paint(*S, QRect(0, 100, 400, 100));
        EXPECT_EQ(S->Lines[0]->Drawn, C.First);
        EXPECT_EQ(S->Lines[1]->Drawn, C.Second);
        if (C.Second) {
            EXPECT_EQ(S->Lines[1]->DrawXX, 107);
            EXPECT_EQ(S->Lines[1]->DrawY, C.YDraw + 20);
            EXPECT_TRUE(S->DrawRect.contains(107, C.YDraw + 20));
        }
    }
}

TEST_F(TextSectionPaint, PrintingLeavesALineThatCrossesThePageForTheNextPage)
{
    struct Case { const char* Name; int LastHeight; bool Shortened; int PageBottom; bool LastDrawn; } Cases[] = {
        {"line crosses the page bottom", 20, false, 90, false},
        {"line taller than a page", 120, false, 100, true},
        {"page already shortened", 20, true, 100, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        D.Clear();
        TSection* S = AddSection(QStringLiteral("aa bb cc"), 0, 50);
        AddLine(*S, 0, 3, 0).Drawn = false;
        AddLine(*S, 3, 3, 0).Drawn = false;
        ThtLineRec& Last = AddLine(*S, 6, 3, 0);
        Last.Drawn = false;
        Last.LineImgHt = C.LastHeight;
        D.Printing = true;
        D.PageBottom = 100;
        D.PageShortened = C.Shortened;
        Paint(*S, QRect(0, 0, 400, 100));
        EXPECT_TRUE(S->Lines[0]->Drawn);
        EXPECT_TRUE(S->Lines[1]->Drawn);
        EXPECT_EQ(Last.Drawn, C.LastDrawn);
        EXPECT_EQ(D.PageBottom, C.PageBottom);
        D.Printing = false;
    }
}

TEST_F(TextSectionPaint, JustifiedTextKeepsItsPlaceWhateverIsSelected)
{
    // "aa xx cc": the spaces get 2 and 3 extra pixels; "xx c" selected starts
    // a new piece between the spaces, which must not move the text.
    TSection* S = AddSection(QStringLiteral("aa xx cc"), 0);
    ThtLineRec& LR = AddLine(*S, 0, 9, 0);
    LR.Spaces = 2;
    LR.Extra = 5;
    SetColors(*S, cRed, clNone);
    D.SelB = 3;
    D.SelE = 7;
    const QImage Image = Paint(*S);
    EXPECT_EQ(Fill(Image, 131), 0xFFFFFFu);
    EXPECT_EQ(Fill(Image, 132), 0xFF0000u);
    EXPECT_EQ(Fill(Image, 174), 0xFF0000u);
    EXPECT_EQ(Fill(Image, 175), 0xFFFFFFu);
    // Hit tests agree with what was painted.
    int32_t X = 0, Y = 0;
    QImage Scratch(1, 1, QImage::Format_RGB32);
    QPainter Canvas(&Scratch);
    ASSERT_TRUE(S->CursorToXY(&Canvas, 6, X, Y));
    EXPECT_EQ(X, 165);
}

TEST_F(TextSectionPaint, SoftHyphenLineEndsWithADrawnHyphen)
{
    int Ink[2] = {};
    for (bool Shy : {false, true}) {
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xx yy"), 0);
        ThtLineRec& LR = AddLine(*S, 0, 2, 0);
        LR.Shy = Shy;
        AddLine(*S, 2, 4, 0);
        Ink[Shy] = InkCount(Paint(*S));
    }
    EXPECT_GT(Ink[0], 0);
    EXPECT_GT(Ink[1], Ink[0]);  // the hyphen
}

TEST_F(TextSectionPaint, DummyCaretIsAOnePixelBarAtTheSelectionStart)
{
    // With a background the caret still shows over it.
    struct Case { int SelB; int CaretX; ThtColor Back; } Cases[] = {
        {1, 110, clNone}, {0, 100, clNone}, {5, 150, clNone}, {2, 120, cYellow}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.SelB);
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xxxx"), 0);
        AddLine(*S, 0, 5, 0);
        SetColors(*S, cRed, C.Back);
        D.Len = S->Len;
        D.ShowDummyCaret = true;
        D.SelB = D.SelE = C.SelB;
        const QImage Image = Paint(*S);
        EXPECT_EQ(Fill(Image, C.CaretX), 0xFF0000u);
        EXPECT_EQ(Image.pixel(C.CaretX, 54) & 0xFFFFFF, 0xFF0000u);  // full font height
        EXPECT_EQ(Image.pixel(C.CaretX, 53) & 0xFFFFFF, 0xFFFFFFu);
        const QRgb Around = C.Back == clNone ? 0xFFFFFFu : 0xFFFF00u;
        EXPECT_EQ(Fill(Image, C.CaretX + 1), C.SelB == 5 ? 0xFFFFFFu : Around);
        EXPECT_EQ(Fill(Image, C.CaretX - 1), C.SelB == 0 ? 0xFFFFFFu : Around);
    }
}

TEST_F(TextSectionPaint, InlineBoxPiecesTakeTheirRectanglesAtTheFirstPaint)
{
    // A box over "bb" and one from "cc" on beyond the line.
    auto Box = [this](int32_t S, int32_t E) {
        auto R = std::make_unique<ThtInlineRec>();
        R->StartB = S;
        R->EndB = E;
        D.InlineList()->Add(std::move(R));
    };
    TSection* S = AddSection(QStringLiteral("aa bb cc"), 0);
    Box(3, 5);
    Box(6, 20);
    D.InlineList()->NeedsConverting = false;
    ThtLineRec& LR = AddLine(*S, 0, 9, 0);
    ASSERT_TRUE(LR.FirstDraw);
    Paint(*S);
    ASSERT_TRUE(LR.BorderList);
    ASSERT_EQ(LR.BorderList->size(), 2u);
    const QRect& A = (*LR.BorderList)[0]->BRect;
    // right() and bottom() are the edges just after the box.
    EXPECT_EQ(A.left(), 130);
    EXPECT_EQ(A.right(), 150);
    EXPECT_EQ(A.top(), 70 - 16 - 4 + 4 + 1);
    EXPECT_EQ(A.bottom(), 70);
    const ThtBorderRec& B = *(*LR.BorderList)[1];
    EXPECT_TRUE(B.OpenEnd);
    EXPECT_EQ(B.BRect.left(), 160);
    EXPECT_EQ(B.BRect.right(), 190);  // open at its end: to the end of the line
    EXPECT_FALSE(LR.FirstDraw);
    EXPECT_EQ(LR.FirstX, 100);
    // Later paints keep the rectangles.
    Paint(*S);
    EXPECT_EQ((*LR.BorderList)[0]->BRect.left(), 130);
}

TEST_F(TextSectionPaint, InlineObjectsStandInTheLineAndMoveTheTextOn)
{
    // "ab", an object 30 wide with 2 and 3 pixels beside it, "cd".
    TTestObject* Obj = nullptr;
    TSection* S = AddBuilt([&](TSection& T) {
        T.AddText(QStringLiteral("ab"), 10);
        auto O = std::make_unique<TTestObject>(&D, D.PropStack()->Last());
        O->HSpaceL = 2;
        O->HSpaceR = 3;
        O->VertAlign = ThtAlignmentStyle::aBaseline;
        Obj = O.get();
        T.AddInlineObject(std::move(O), 12);
        T.AddText(QStringLiteral("cd"), 13);
    });
    ASSERT_EQ(S->BuffS, QStringLiteral(u"ab\u0004cd "));
    AddLine(*S, 0, 6, 0);
    SetColors(*S, cRed, clNone);
    D.SelB = 3;
    D.SelE = 5;
    D.YOff = 5;  // the scroll offset moves the object and the text alike
    const QImage Image = Paint(*S);
    ASSERT_EQ(Obj->Calls.size(), 1u);
    EXPECT_EQ(Obj->Calls[0].X, 122);
    EXPECT_EQ(Obj->Calls[0].Y, 70 - 4 - 10 - 5);  // on the baseline, scrolled
    EXPECT_EQ(Obj->Calls[0].YBaseline, 70 - 4 - 10 - 5 - 4);
    EXPECT_EQ(Obj->Run, S->Fonts.GetFont(0));
    // The selected "cd" starts after the object's whole width.
    EXPECT_EQ(Image.pixel(154, 50) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Image.pixel(155, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Image.pixel(174, 50) & 0xFFFFFF, 0xFF0000u);
    int32_t X = 0, Y = 0;
    QImage Scratch(1, 1, QImage::Format_RGB32);
    QPainter Canvas(&Scratch);
    ASSERT_TRUE(S->CursorToXY(&Canvas, 3, X, Y));
    EXPECT_EQ(X, 155);  // hit tests measure the line the same way
}

// A line that does not wrap runs on past its block's width, as wrapping
// text that cannot break does: blocks are not widened by their content, so
// clipping it would hide it.
TEST_F(TextSectionPaint, PreformattedTextRunsOnPastTheClipWidth)
{
    for (auto WS : {ThtWhiteSpaceStyle::wsNormal, ThtWhiteSpaceStyle::wsPre}) {
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xxxxxx"), 0);
        S->WhiteSpaceStyle = WS;
        AddLine(*S, 0, 7, 0);
        SetColors(*S, cRed, cYellow);
        QImage Image(400, 200, QImage::Format_RGB32);
        Image.fill(Qt::white);
        {
            QPainter Canvas(&Image);
            TIndentManager IMgr;
            IMgr.ClipWidth = 25;  // up to X 125
            S->Draw1(&Canvas, QRect(0, 0, 400, 200), IMgr, 100, 0, 0);
        }
        EXPECT_EQ(Fill(Image, 124), 0xFFFF00u);
        EXPECT_EQ(Fill(Image, 125), 0xFFFF00u) << int(WS);
    }
}

TEST_F(TextSectionPaint, PrintedLightTextTurnsGreyWithoutTableBackgrounds)
{
    const ThtColor Light = RGBColor(0xF0, 0xF0, 0xF0);
    for (bool TableBackground : {false, true}) {
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xxxx"), 0);
        AddLine(*S, 0, 5, 0);
        SetColors(*S, Light, clNone);
        D.Printing = true;
        D.PageBottom = 1000;
        D.PrintTableBackground = TableBackground;
        const QImage Image = Paint(*S);
        D.Printing = false;
        EXPECT_EQ(HasInk(Image, 100, 140, qRgb(0xA0, 0xA0, 0xA0)), !TableBackground) << TableBackground;
    }
}

TEST_F(TextSectionPaint, PrintedCopiesReportWhereTheirLinksWereDrawn)
{
    TSection* S = AddSection(QStringLiteral("go here now"), 0);
    auto* Link = new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 3);
    Link->UrlTarget->URL = QStringLiteral("http://example.org/a");
    Link->UrlTarget->Target = QStringLiteral("_top");
    S->Fonts.Add(Link);
    S->Fonts.Add(new TFontObj(S, nullptr, *S->Fonts.GetFont(0)->TheFont, 7));

    ThtDocument Copy(D);
    ASSERT_EQ(Copy.Count(), 1);
    auto* C = dynamic_cast<TSection*>(Copy[0]);
    ASSERT_NE(C, nullptr);
    C->ContentTop = C->YDraw = 50;
    AddLine(*C, 0, 12, 0);
    struct Drawn { int32_t Page; QString Url, Target; QRect R; };
    std::vector<Drawn> Seen;
    Copy.LinkPage = 3;
    Copy.LinkDrawnEvent = [&](QObject*, int32_t Page, const QString& Url, const QString& Target, const QRect& R) {
        Seen.push_back({Page, Url, Target, R});
    };
    Paint(*C);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Page, 3);
    EXPECT_EQ(Seen[0].Url, QStringLiteral("http://example.org/a"));
    EXPECT_EQ(Seen[0].Target, QStringLiteral("_top"));
    // From the link's start to one past its end, the run's font height up from its text bottom.
    EXPECT_EQ(Seen[0].R, TSectionBase::EdgeRect(130, 70 - 16, 171, 70));

    // The document itself reports nothing.
    Seen.clear();
    D.LinkDrawnEvent = Copy.LinkDrawnEvent;
    AddLine(*S, 0, 12, 0);
    Paint(*S);
    EXPECT_TRUE(Seen.empty());
}

TEST_F(TextSectionPaint, JustifiedUnderlineRunsOnUnderTheStretchedSpaces)
{
    // "aa xx cc" with 5 extra pixels: the first space covers 120..132.
    TSection* S = AddSection(QStringLiteral("aa xx cc"), 0);
    ThtLineRec& LR = AddLine(*S, 0, 9, 0);
    LR.Spaces = 2;
    LR.Extra = 5;
    SetColors(*S, cRed, clNone);
    S->Fonts.GetFont(0)->TheFont->Style |= fsUnderline;
    const QImage Image = Paint(*S);
    bool Under = false;
    for (int Y = 66; Y < 72 && !Under; ++Y)
        Under = (Image.pixel(130, Y) & 0xFFFFFF) == 0xFF0000u;
    EXPECT_TRUE(Under);
    // Not under the final space (180..190), which is not drawn.
    for (int Y = 66; Y < 72; ++Y)
        EXPECT_EQ(Image.pixel(186, Y) & 0xFFFFFF, 0xFFFFFFu) << Y;
}

TEST_F(TextSectionPaint, SubscriptsGoDownAndSuperscriptsUp)
{
    // The cell of a 16 pixel font on baseline 66 spans 54..70; a subscript
    // moves down by descent / 2 + 1 = 3, a superscript up by 16 / 3 = 5.
    struct Case { ThtAlignmentStyle Script; int Top; } Cases[] = {
        {ThtAlignmentStyle::aNone, 54}, {ThtAlignmentStyle::aSub, 57}, {ThtAlignmentStyle::aSuper, 49}};
    for (const Case& C : Cases) {
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xx"), 0);
        AddLine(*S, 0, 3, 0);
        SetColors(*S, cRed, cYellow);
        S->Fonts.GetFont(0)->SScript = C.Script;
        const QImage Image = Paint(*S);
        EXPECT_EQ(Image.pixel(101, C.Top - 1) & 0xFFFFFF, 0xFFFFFFu) << int(C.Script);
        EXPECT_EQ(Image.pixel(101, C.Top) & 0xFFFFFF, 0xFFFF00u) << int(C.Script);
        EXPECT_EQ(Image.pixel(101, C.Top + 15) & 0xFFFFFF, 0xFFFF00u) << int(C.Script);
        EXPECT_EQ(Image.pixel(101, C.Top + 16) & 0xFFFFFF, 0xFFFFFFu) << int(C.Script);
    }
}

TEST_F(TextSectionPaint, MonoBlackPrintingBlackensColouredTextOnTwoColourDevicesOnly)
{
    // An image that reports two colours stands for a black-and-white printer.
    class TTwoColourImage : public QImage
    {
    public:
        TTwoColourImage() : QImage(400, 200, QImage::Format_RGB32) { fill(Qt::white); }

    protected:
        int metric(PaintDeviceMetric M) const override { return M == PdmNumColors ? 2 : QImage::metric(M); }
    };
    for (bool TwoColours : {false, true}) {
        D.Clear();
        TSection* S = AddSection(QStringLiteral("xxxx"), 0);
        AddLine(*S, 0, 5, 0);
        SetColors(*S, cRed, clNone);
        D.Printing = true;
        D.PageBottom = 1000;
        D.PrintMonoBlack = true;
        TTwoColourImage Mono;
        QImage Colour(400, 200, QImage::Format_RGB32);
        Colour.fill(Qt::white);
        QImage& Image = TwoColours ? static_cast<QImage&>(Mono) : Colour;
        {
            QPainter Canvas(&Image);
            Canvas.setRenderHint(QPainter::TextAntialiasing, false);
            TIndentManager IMgr;
            S->Draw1(&Canvas, QRect(0, 0, 400, 200), IMgr, 100, 0, 0);
        }
        D.Printing = false;
        EXPECT_EQ(HasInk(Image, 100, 140, qRgb(0, 0, 0)), TwoColours) << TwoColours;
        EXPECT_EQ(HasInk(Image, 100, 140, qRgb(255, 0, 0)), !TwoColours) << TwoColours;
    }
}
