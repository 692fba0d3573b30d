// Painting tables: what is painted where, clipping, page breaks while
// printing, and the hit tests and searches that go to the cells.
#include "html/layout/image_objects.h"
#include "html/layout/sel_text.h"
#include "html/foundation/link_targets.h"
#include "html/style/style_margins.h"
#include "table_test_support.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// A test box that paints a band of colour 300 pixels wide from its left.
class TPaintBox : public TTestBox
{
public:
    using TTestBox::TTestBox;
    int32_t Draw1(QPainter* Canvas, const QRect&, TIndentManager&, int32_t X, int32_t, int32_t) override
    {
        ++PaintCount;
        const int32_t Top = YDraw - Document()->YOff;
        Canvas->fillRect(QRect(X, Top, 300, Height), Qt::blue);
        return YDraw + SectionHeight;
    }
};

struct DrawFixture : TableFixture
{
    QImage Image{200, 200, QImage::Format_ARGB32};
    TIndentManager IMgr;

    DrawFixture() { Image.fill(Qt::white); }

    void Paint(const QRect& Area = QRect(0, 0, 200, 200), int32_t X = 0)
    {
        QPainter P(&Image);
        T->Draw1(&P, Area, IMgr, X, 0, 0);
    }
    // A cell with a solid border of Width in red on every side.
    static void GiveBorder(TCellObj* C, int32_t Width)
    {
        C->FBrd = {Width, Width, Width, Width};
        C->FHasBorderStyle = true;
        for (int I : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
            MarginAt(C->MargArray, I) = int32_t(ThtBorderStyle::bssSolid);
        for (int I : {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor})
            MarginAt(C->MargArray, I) = RGBColor(255, 0, 0);
    }
    QColor At(int X, int Y) const { return Image.pixelColor(X, Y); }
};

TEST_F(DrawFixture, CellPaintsBackgroundBorderAndContentInItsBox)
{
    MakeTable();
    TCellList& R = AddRow();
    TCellObj* C = AddCell(R, "abcd", 30, {{TAttrSymb::BGColorSy, 0, "lime"}});  // 40 x 30
    Layout(500);
    GiveBorder(C, 2);
    Paint(QRect(0, 0, 200, 200), 10);
    EXPECT_EQ(At(10, 10), QColor(Qt::red));   // border
    EXPECT_EQ(At(20, 15), QColor(0, 255, 0)); // background in the inner box
    EXPECT_EQ(At(60, 15), QColor(Qt::white)); // right of the cell
    EXPECT_EQ(BoxOf(C)->PaintCount, 1);
    EXPECT_EQ(C->Cell()->DrawYY, 0);
    EXPECT_EQ(C->Cell()->MyRect, QRect(10, 0, 40, 30));
}

// Cells of one style share their converted box values; a border given to
// one of them stays its own.
TEST_F(DrawFixture, CellsOfOneStyleShareBoxValuesUntilOneChanges)
{
    MakeTable();
    TCellList& R = AddRow();
    TCellObj* First = AddCell(R, "abcd", 30);
    TCellObj* Second = AddCell(R, "efgh", 30);
    Layout(500);
    EXPECT_EQ(&First->MargArray.Get(), &Second->MargArray.Get());
    GiveBorder(Second, 2);
    EXPECT_NE(&First->MargArray.Get(), &Second->MargArray.Get());
    Paint();
    EXPECT_EQ(At(41, 10), QColor(Qt::red));  // the second cell's left border
    EXPECT_NE(At(0, 10), QColor(Qt::red));   // the first has none
    EXPECT_NE(MarginAt(First->MargArray, BorderLeftStyle), int32_t(ThtBorderStyle::bssSolid));
}

TEST_F(DrawFixture, EmptyCellGetsABorderOnlyWhenEmptyCellsAreShown)
{
    for (const bool Show : {true, false}) {
        Image.fill(Qt::white);
        MakeTable();
        TCellList& R = AddRow();
        AddCell(R, "abcd", 30);
        TCellObj* Empty = AddCell(R, "", 0, {{TAttrSymb::WidthSy, 30, "30"}});
        Layout(500);
        GiveBorder(Empty, 2);
        Empty->FShowEmptyCells = Show;
        Paint();
        EXPECT_EQ(At(41, 10) == QColor(Qt::red), Show);
    }
}

TEST_F(DrawFixture, HiddenOverflowCutsContentAtTheCellsBox)
{
    for (const bool Hide : {false, true}) {
        Image.fill(Qt::white);
        MakeTable();
        TCellList& R = AddRow();
        auto C = std::make_unique<TCellObj>(Block, ThtAlignmentStyle::aTop, nullptr, nullptr);
        C->Cell()->Add(std::unique_ptr<TSectionBase>(new TPaintBox(C->Cell(), 20, QStringLiteral("abcd"))), 0);
        C->FHideOverflow = Hide;
        R.Add(std::move(C));
        Layout(500);
        Paint();
        EXPECT_EQ(At(20, 10), QColor(Qt::blue));
        EXPECT_EQ(At(100, 10) == QColor(Qt::blue), !Hide);
    }
}

// A picture of one colour as a data address.
QString PictureUrl(QColor Color)
{
    QImage Img(4, 4, QImage::Format_RGB32);
    Img.fill(Color);
    QByteArray Bytes;
    QBuffer Buf(&Bytes);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Bytes.toBase64());
}

TEST_F(DrawFixture, BackgroundPictureIsTiledOverTheCellAndAFailingOneIsDropped)
{
    MakeTable();
    TCellList& R = AddRow();
    const QByteArray Good = PictureUrl(Qt::magenta).toLatin1();
    TCellObj* Tiled = AddCell(R, "abcd", 30, {{TAttrSymb::BackgroundSy, 0, Good.constData()},
                                              {TAttrSymb::BGColorSy, 0, "lime"}});
    TCellObj* Broken = AddCell(R, "abcd", 30, {{TAttrSymb::BackgroundSy, 0, "/nowhere/missing.png"},
                                               {TAttrSymb::BGColorSy, 0, "lime"}});
    Tiled->FPRec.X.RepeatD = Tiled->FPRec.Y.RepeatD = true;  // what the style gives by default
    Layout(500);
    EXPECT_EQ(Broken->BGImage, nullptr);  // dropped at layout
    ASSERT_NE(Tiled->BGImage, nullptr);
    EXPECT_TRUE(Tiled->NeedDoImageStuff);
    Paint();
    EXPECT_FALSE(Tiled->NeedDoImageStuff);
    ASSERT_NE(Tiled->TiledImage, nullptr);
    EXPECT_EQ(At(5, 5), QColor(Qt::magenta));
    EXPECT_EQ(At(35, 25), QColor(Qt::magenta));  // repeated over the whole cell
    EXPECT_EQ(At(45, 5), QColor(0, 255, 0));     // the other cell shows its colour
}

TEST_F(DrawFixture, TableOutOfViewIsNotPaintedButRemembersWhereItIs)
{
    MakeTable();
    TCellList& R = AddRow();
    TCellObj* C = AddCell(R, "abcd", 30);
    Layout(500);
    D.YOff = 1000;
    Paint(QRect(0, 0, 200, 200), 7);
    EXPECT_EQ(BoxOf(C)->PaintCount, 0);
    EXPECT_EQ(T->DrawX, 7);
    EXPECT_EQ(T->DrawRect, TSectionBase::EdgeRect(7, 0, 47, 30));

    // A cell far above the window paints neither content nor border.
    GiveBorder(C, 2);
    QPainter P(&Image);
    C->Draw(&P, QRect(0, 0, 200, 200), 0, 760, 0, 0, false, 0, 0);  // ends 210 above the top
    EXPECT_EQ(BoxOf(C)->PaintCount, 0);
    EXPECT_EQ(C->Cell()->DrawYY, 760);
    P.end();
    EXPECT_EQ(At(0, 0), QColor(Qt::white));
}

TEST_F(DrawFixture, PrintingMovesShortRowsAndBreakBeforeRowsToTheNextPage)
{
    struct Case
    {
        const char* Name;
        int32_t SecondRowHeight;
        bool BreakBefore;
        int32_t PageBottom;  // after painting
        bool SecondPainted;
    } Cases[] = {
        {"short row moves", 40, false, 40, false},
        {"tall row is split", 150, false, 70, true},
        {"break before", 10, true, 40, false},
    };
    for (const Case& K : Cases) {
        MakeTable();
        AddCell(AddRow(), "a", 40);
        TCellList& Second = AddRow();
        TCellObj* C = AddCell(Second, "b", K.SecondRowHeight);
        Second.BreakBefore = K.BreakBefore;
        Layout(500);
        D.Printing = true;
        D.PageBottom = 70;
        D.PageShortened = false;
        Paint(QRect(0, 0, 200, 70));
        EXPECT_EQ(D.PageBottom, K.PageBottom) << K.Name;
        EXPECT_EQ(D.PageShortened, K.PageBottom != 70) << K.Name;
        EXPECT_EQ(BoxOf(C)->PaintCount > 0, K.SecondPainted) << K.Name;
        D.Printing = false;
    }
}

TEST_F(DrawFixture, HitTestsAndSearchesGoToTheCells)
{
    MakeTable();
    TCellList& R0 = AddRow();
    AddCell(R0, "abcd", 20, {{TAttrSymb::HrefSy, 0, "first.htm"}});
    AddCell(R0, "efgh", 20);
    TCellList& R1 = AddRow();
    TCellObj* Last = AddCell(R1, "abij", 20);
    AddCell(R1, "", 0);
    Layout(500);
    Paint(QRect(0, 0, 200, 200), 10);

    TUrlTarget* U = nullptr;
    TIDObject* FC = nullptr;
    QString Title;
    EXPECT_EQ(T->GetURL(nullptr, 15, 5, U, FC, Title), guUrl);
    std::unique_ptr<TUrlTarget> Owned(U);
    ASSERT_NE(Owned, nullptr);
    EXPECT_EQ(Owned->URL, QStringLiteral("first.htm"));
    EXPECT_EQ(T->GetURL(nullptr, 55, 5, U, FC, Title), 0);  // the second cell has no link
    EXPECT_EQ(T->GetURL(nullptr, 5, 5, U, FC, Title), 0);   // left of the table

    int32_t X = 0, Y = 0;
    EXPECT_TRUE(T->CursorToXY(nullptr, 9, X, Y));  // the second row's first cell
    EXPECT_EQ(Y, BoxOf(Last)->YDraw);
    EXPECT_FALSE(T->CursorToXY(nullptr, 12, X, Y));
    EXPECT_EQ(T->FindString(0, QStringLiteral("ab"), true), 0);
    EXPECT_EQ(T->FindString(1, QStringLiteral("ab"), true), 8);
    EXPECT_EQ(T->FindDocPos(105, false), 5);
    char16_t Ch = 0;
    TSectionBase* Obj = nullptr;
    EXPECT_TRUE(T->GetChAtPos(6, Ch, Obj));
    EXPECT_EQ(Ch, u'g');

    // The right edge passes the box test but lies in no cell.
    int32_t XR = 0, YR = 0, Ht = 0;
    bool InText = true;
    EXPECT_EQ(T->FindCursor(nullptr, T->DrawX + T->TableWidth, 5, XR, YR, Ht, InText), -1);
    void* Hit = nullptr;
    int32_t IX = 0, IY = 0;
    EXPECT_FALSE(T->PtInObject(T->DrawX + T->TableWidth, 5, Hit, IX, IY));
    EXPECT_TRUE(T->PtInObject(T->DrawX, 5, Hit, IX, IY));

    // The selection 2..10 reaches into three cells, in table order.
    TSelTextCount Counter;
    D.CB = &Counter;
    D.SelB = 2;
    D.SelE = 10;
    T->CopySelectedText();
    D.CB = nullptr;
    EXPECT_EQ(Counter.Leng, 8);
    EXPECT_EQ(BoxOf(Last)->CopyCount, 1);
}

// Collapsed borders: the line two cells share is the strongest border that
// meets on it (the wider, then by style, then the left one); the right cell
// holds the larger half; on the table's edge the cell's border meets the
// table's, and the table holds half of the widest line there.
TEST_F(DrawFixture, CollapsedLineIsTheStrongestBorderMeetingOnIt)
{
    using S = ThtBorderStyle;
    const ThtColor Red = RGBColor(255, 0, 0), Blue = RGBColor(0, 0, 255), Green = RGBColor(0, 128, 0);
    auto SetBorder = [](TCellObj* C, int32_t Width, S Style, ThtColor Color) {
        C->FBrd = {Width, Width, Width, Width};
        for (int I : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
            MarginAt(C->MargArray, I) = int32_t(Style);
        for (int I : {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor})
            MarginAt(C->MargArray, I) = Color;
    };
    struct TCase
    {
        int32_t LeftWidth;
        S LeftStyle;
        int32_t RightWidth;
        S RightStyle;
        int32_t Line;
        ThtColor Winner;
    };
    const TCase Cases[] = {
        {3, S::bssSolid, 5, S::bssSolid, 5, Blue},     // wider
        {3, S::bssDouble, 3, S::bssSolid, 3, Red},     // double before solid
        {3, S::bssInset, 3, S::bssDotted, 3, Blue},    // dotted before inset
        {2, S::bssDashed, 2, S::bssDashed, 2, Red},    // alike: the left one
        {0, S::bssNone, 1, S::bssSolid, 1, Blue},      // none loses
        {4, S::bssSolid, 0, S::bssNone, 4, Red},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Line);
        MakeTable();
        TCellList& R = AddRow();
        TCellObj* L = AddCell(R, "ab", 10);
        TCellObj* Rt = AddCell(R, "cd", 10);
        SetBorder(L, C.LeftWidth, C.LeftStyle, Red);
        SetBorder(Rt, C.RightWidth, C.RightStyle, Blue);
        // The table's own border: 2 pixels, solid, on every side.
        const TCollapsedBorder Table{2, int32_t(S::bssSolid), int32_t(Green)};
        const TCollapsedBorder Own[4] = {Table, Table, Table, Table};
        const TCellSides Share = T->CollapseBorders(Own);
        EXPECT_EQ(L->FBrd.Right, C.Line / 2);
        EXPECT_EQ(Rt->FBrd.Left, C.Line - C.Line / 2);
        EXPECT_EQ(MarginAt(L->MargArray, BorderRightColor), int32_t(C.Winner));
        EXPECT_EQ(MarginAt(Rt->MargArray, BorderLeftColor), int32_t(C.Winner));
        // The outer left line: the left cell's border against the table's.
        const int32_t Outer = std::max(C.LeftWidth, 2);
        EXPECT_EQ(Share.Left, Outer / 2);
        EXPECT_EQ(L->FBrd.Left, Outer - Outer / 2);
        EXPECT_EQ(L->FCollapsedOut.Left, Outer / 2);
        EXPECT_EQ(MarginAt(L->MargArray, BorderLeftColor), int32_t(C.LeftWidth > 2 ? Red : Green));
        EXPECT_EQ(Share.Top, std::max({C.LeftWidth, C.RightWidth, 2}) / 2);
        EXPECT_EQ(L->FHzSpace, L->FBrd.Left + L->FBrd.Right);
    }
}

// Collapsed borders of the boxes around the cells: a row's, a row group's,
// a column's and a column group's border takes part in the lines on its
// edges; at a tie in width and style the cell wins, then the row, the row
// group, the column and the column group, in that order.
TEST_F(DrawFixture, CollapsedLinesTakeRowsGroupsAndColumnsByOrigin)
{
    using S = ThtBorderStyle;
    const ThtColor Red = RGBColor(255, 0, 0), Blue = RGBColor(0, 0, 255), Green = RGBColor(0, 128, 0),
                   Black = RGBColor(0, 0, 0);
    auto Border = [](int32_t Width, S Style, ThtColor Color) {
        return TCollapsedBorder{Width, int32_t(Style), int32_t(Color)};
    };
    // Two rows of two cells with 1 pixel solid blue borders, each row its
    // own row group, the second column in a column group.
    struct TSetUp
    {
        TCollapsedSides Row0{}, Group1{}, Col0{}, ColGroup{};
    };
    struct TCase
    {
        const char* What;
        TSetUp Boxes;
        int Side;  // 0: the line between the rows, 1: between the columns, 2: the table's top
        int32_t Width;
        ThtColor Color;
    };
    auto Sides = [](int Side, TCollapsedBorder B) {
        TCollapsedSides A{};
        A[size_t(Side)] = B;
        return A;
    };
    const TCase Cases[] = {
        {"a row's border as strong as the cells' loses to them",
         {Sides(3, Border(1, S::bssSolid, Red)), {}, {}, {}}, 0, 1, Blue},
        {"a wider row border wins", {Sides(3, Border(3, S::bssSolid, Red)), {}, {}, {}}, 0, 3, Red},
        {"the row before the row group at a tie",
         {Sides(3, Border(3, S::bssSolid, Red)), Sides(1, Border(3, S::bssSolid, Green)), {}, {}}, 0, 3, Red},
        {"a row group's stronger style wins",
         {Sides(3, Border(3, S::bssSolid, Red)), Sides(1, Border(3, S::bssDouble, Green)), {}, {}}, 0, 3, Green},
        {"a column's border on its right edge", {{}, {}, Sides(2, Border(2, S::bssSolid, Red)), {}}, 1, 2, Red},
        {"the column before the column group at a tie",
         {{}, {}, Sides(2, Border(2, S::bssSolid, Red)), Sides(0, Border(2, S::bssSolid, Green))}, 1, 2, Red},
        {"the column group's wider border",
         {{}, {}, Sides(2, Border(2, S::bssSolid, Red)), Sides(0, Border(4, S::bssDashed, Green))}, 1, 4, Green},
        {"a column's top on the table's edge over the table's own",
         {{}, {}, Sides(1, Border(5, S::bssSolid, Red)), {}}, 2, 5, Red},
        {"a row's border in no line of its own stays out", {Sides(0, Border(9, S::bssSolid, Red)), {}, {}, {}}, 1, 1,
         Blue},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        MakeTable();
        TCellList& R0 = AddRow();
        TCellList& R1 = AddRow();
        TCellObj* Cells[2][2];
        for (int R = 0; R < 2; ++R)
            for (int K = 0; K < 2; ++K) {
                Cells[R][K] = AddCell(R ? R1 : R0, "ab", 10);
                Cells[R][K]->FBrd = {1, 1, 1, 1};
                for (int I : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
                    MarginAt(Cells[R][K]->MargArray, I) = int32_t(S::bssSolid);
                for (int I : {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor})
                    MarginAt(Cells[R][K]->MargArray, I) = Blue;
            }
        R0.Borders = C.Boxes.Row0;
        R0.Group = 0;
        R1.Group = 1;
        T->RowGroupBorders = {TCollapsedSides{}, C.Boxes.Group1};
        T->ColGroupBorders = {C.Boxes.ColGroup};
        T->DoColumns(1, TSpecWidth(), ThtAlignmentStyle::aNone, QString(), C.Boxes.Col0, -1);
        T->DoColumns(1, TSpecWidth(), ThtAlignmentStyle::aNone, QString(), {}, 0);
        const TCollapsedBorder Table = Border(2, S::bssSolid, Black);
        const TCollapsedBorder Own[4] = {Table, Table, Table, Table};
        const TCellSides Share = T->CollapseBorders(Own);
        switch (C.Side) {
        case 0:
            EXPECT_EQ(Cells[0][0]->FBrd.Bottom + Cells[1][0]->FBrd.Top, C.Width);
            EXPECT_EQ(MarginAt(Cells[1][0]->MargArray, BorderTopColor), int32_t(C.Color));
            EXPECT_EQ(MarginAt(Cells[0][1]->MargArray, BorderBottomColor), int32_t(C.Color));
            break;
        case 1:
            EXPECT_EQ(Cells[0][0]->FBrd.Right + Cells[0][1]->FBrd.Left, C.Width);
            EXPECT_EQ(MarginAt(Cells[1][1]->MargArray, BorderLeftColor), int32_t(C.Color));
            break;
        default:
            EXPECT_EQ(Share.Top, C.Width / 2);
            EXPECT_EQ(MarginAt(Cells[0][0]->MargArray, BorderTopColor), int32_t(C.Color));
            break;
        }
    }
}

}  // namespace
