// The body, list-item and rule blocks, the rule itself and the page-break
// marker: construction from attributes and style, layout and painting.
#include "html/foundation/html_symbols.h"
#include "html/image/image_cache.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/layout/indent_manager.h"
#include "html/layout/sel_text.h"
#include "html/layout/special_blocks.h"
#include "html/style/html_fonts.h"

#include "block_style.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Builds rules, page breaks, list items and bodies from small attribute lists and styles, lays
// them out, paints them into images and reads single pixels back. Helper structs bundle a document
// with its style, image and layout state, so a test only names what differs. The order is the same
// throughout: construct, lay out, fill the image white, paint, then compare. Painting relies on
// positions left by layout, so a changed margin needs another layout pass first. Expected pixels
// follow from the left edge, top and thickness used in layout.
const QRgb kWhite = qRgb(255, 255, 255);

// The alpha byte is forced to full, because qRgb yields opaque values and a differing alpha would
// spoil an otherwise equal colour.
QRgb At(const QImage& aImage, int aX, int aY) { return aImage.pixel(aX, aY) | 0xFF000000u; }

// Attributes of a rule: name and value text; the number is the text's leading
// digits, as the reader takes it.
std::unique_ptr<TAttributeList> HrAttrs(std::initializer_list<std::pair<TAttrSymb, QString>> aValues)
{
    auto L = std::make_unique<TAttributeList>();
    for (const auto& [Sym, Value] : aValues) {
        int N = 0;
        // Counts the leading digits only: "50%" gives the number 50 and keeps the whole text,
        // while "LEFT" stops at once and gives 0, as an empty text converts to 0.
        while (N < Value.size() && Value[N].isDigit())
            ++N;
        L->Add(Sym, Value.left(N).toDouble(), QStringLiteral("x"), Value);
    }
    return L;
}

// Each test, or each table row where state matters, makes its own document, so that settings such
// as Printing, YOff or PageBottom do not carry over.
struct TDoc
{
    ThtDocument D{nullptr, nullptr};
};

// ---- the rule ---------------------------------------------------------------

TEST(HorzLine, AttributesSetThicknessAlignmentColourAndWidth)
{
    TDoc F;
    struct TCase
    {
        TAttrSymb Sym;
        QString Value;
        int32_t VSize;
        ThtJustify Align;
        ThtColor Color;
        // Rows that name no width expect the unset value, which means the rule left the style's
        // width alone.
        QVariant Width = int(UnsetValue);  // what the rule writes into the style's width
    };
    // Thickness is taken from 1 to 20; 0 and 21 fall back to 2. Alignment ignores case, and other
    // words mean centered. ThtColor keeps red in the low byte, so the text "ff0000" becomes
    // 0x0000FF. An unreadable colour leaves clNone. A width is passed on as a number or as percent
    // text, but 0 and 150% are ignored.
    const TCase Cases[] = {
        {TAttrSymb::SizeSy, "0", 2, ThtJustify::Centered, clNone},
        {TAttrSymb::SizeSy, "21", 2, ThtJustify::Centered, clNone},
        {TAttrSymb::SizeSy, "20", 20, ThtJustify::Centered, clNone},
        {TAttrSymb::SizeSy, "1", 1, ThtJustify::Centered, clNone},
        {TAttrSymb::AlignSy, "LEFT", 2, ThtJustify::Left, clNone},
        {TAttrSymb::AlignSy, "right", 2, ThtJustify::Right, clNone},
        {TAttrSymb::AlignSy, "middle", 2, ThtJustify::Centered, clNone},
        {TAttrSymb::ColorSy, "ff0000", 2, ThtJustify::Centered, 0x0000FF},
        {TAttrSymb::ColorSy, "nonsense", 2, ThtJustify::Centered, clNone},
        {TAttrSymb::WidthSy, "300", 2, ThtJustify::Centered, clNone, 300},
        {TAttrSymb::WidthSy, "50%", 2, ThtJustify::Centered, clNone, QStringLiteral("50%")},
        {TAttrSymb::WidthSy, "150%", 2, ThtJustify::Centered, clNone},
        {TAttrSymb::WidthSy, "0", 2, ThtJustify::Centered, clNone},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Value.toStdString());
        // The rule writes into the style it is given, so a shared style would carry the width of
        // one row into the next.
        auto P = BlockStyle({});
        auto L = HrAttrs({{C.Sym, C.Value}});
        THorzLine Line(&F.D, L.get(), P.get());
        EXPECT_EQ(Line.VSize, C.VSize);
        EXPECT_EQ(Line.Align, C.Align);
        EXPECT_EQ(Line.Color, C.Color);
        EXPECT_EQ(P->Props[piWidth], C.Width);
        // The thickness is written back as the style's height, even when it is the default 2, so
        // that a block made from this style later knows it.
        EXPECT_EQ(P->Props[piHeight], QVariant(C.VSize));
        EXPECT_TRUE(Line.UseDefBorder);
        EXPECT_EQ(Line.Display(), ThtDisplayStyle::pdBlock);
    }
}

TEST(HorzLine, StyleOfTheElementOverridesAttributes)
{
    TDoc F;
    // Colour and alignment are set both here and in the attributes below, with different values,
    // so the checks show which source wins. The border style has no matching attribute; its
    // presence alone switches the default border off.
    auto P = BlockStyle({{Color, int(0x00FF00)}, {TextAlign, QStringLiteral("right")},
                    {BorderTopStyle, int(ThtBorderStyle::bssSolid)}});
    // NoShade has an empty value: being present is enough.
    auto L = HrAttrs({{TAttrSymb::ColorSy, "#0000ff"}, {TAttrSymb::AlignSy, "left"}, {TAttrSymb::NoShadeSy, ""}});
    THorzLine Line(&F.D, L.get(), P.get());
    EXPECT_EQ(Line.Color, 0x00FF00);
    EXPECT_EQ(P->Props[Color], QVariant(int(0x00FF00)));  // the style's colour is kept
    EXPECT_EQ(Line.Align, ThtJustify::Right);
    EXPECT_TRUE(Line.NoShade);
    EXPECT_FALSE(Line.UseDefBorder);

    // The copy is made without the attribute list, so colour, alignment and shading must come from
    // the rule's own fields.
    auto Copy = Line.CreateCopy(&F.D);
    auto* C = static_cast<THorzLine*>(Copy.get());
    EXPECT_EQ(C->Color, 0x00FF00);
    EXPECT_EQ(C->Align, ThtJustify::Right);
    EXPECT_TRUE(C->NoShade);
}

TEST(HorzLine, LayoutTakesTheRoomBetweenFloats)
{
    TDoc F;
    auto P = BlockStyle({});
    auto L = HrAttrs({{TAttrSymb::SizeSy, "4"}});
    THorzLine Line(&F.D, L.get(), P.get());
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    // The indent manager uses the address as an identity, so this variable has to live as long as
    // the manager refers to it.
    const int Owner = 0;  // the block the rule sits in
    IMgr.CurrentID = &Owner;
    IMgr.SetLeftIndent(0, 0);
    IMgr.SetRightIndent(500, 0);
    IMgr.AddLeft(0, 100, 60);    // a float on the left from 0 to 60
    IMgr.AddRight(0, 100, 100);  // and one on the right from 400
    int32_t MaxWidth = 0, Curs = 7;
    // The rule starts at X 20 with 460 pixels of room. The left float ends at 60, so the indent is
    // 60 - 20 = 40. The right float begins at 500 - 100 = 400, which leaves 400 - 60 = 340 for the
    // width.
    EXPECT_EQ(Line.DrawLogic1(nullptr, 20, 30, 0, 0, 460, 0, 0, IMgr, MaxWidth, Curs), 4);
    EXPECT_EQ(Line.Indent, 40);
    EXPECT_EQ(Line.Width, 400 - 20 - 40);
    EXPECT_EQ(MaxWidth, Line.Width);
    // A rule holds no text: it notes the current cursor position as its start but does not advance
    // it.
    EXPECT_EQ(Curs, 7);
    EXPECT_EQ(Line.StartCurs, 7);
    // The bottom is the starting row plus the thickness, 30 + 4.
    EXPECT_EQ(Line.ContentBot, 34);
    EXPECT_EQ(Line.SectionHeight, 4);
    // Below the floats the rule spans the full width.
    EXPECT_EQ(Line.DrawLogic1(nullptr, 20, 200, 0, 0, 460, 0, 0, IMgr, MaxWidth, Curs), 4);
    EXPECT_EQ(Line.Indent, 0);
    EXPECT_EQ(Line.Width, 460);
}

struct TRuleCanvas
{
    // Members are destroyed in reverse order, so the document declared first outlives the rule
    // that was built with it.
    TDoc F;
    std::unique_ptr<TProperties> P = BlockStyle({});
    std::unique_ptr<THorzLine> Line;
    QImage Image{60, 40, QImage::Format_RGB32};
    TIndentManager IMgr;

    explicit TRuleCanvas(std::initializer_list<std::pair<TAttrSymb, QString>> aAttrs)
    {
        // The attribute list dies with this constructor, so the rule has to take all it needs
        // while it is being constructed.
        auto L = HrAttrs(aAttrs);
        Line = std::make_unique<THorzLine>(&F.D, L.get(), P.get());
        IMgr.Init(0, 60);
        int32_t MaxWidth = 0, Curs = 0;
        // X 10 and width 40 put the rule on columns 10 to 49, with its top at row 10. The pixel
        // checks in the tests below rest on these numbers.
        Line->DrawLogic1(nullptr, 10, 10, 0, 0, 40, 0, 0, IMgr, MaxWidth, Curs);
        Image.fill(kWhite);
    }
    void Paint(const QRect& aRect = QRect(0, 0, 60, 40))
    {
        // The painter is local, so it has finished with the image before a test reads pixels.
        QPainter Canvas(&Image);
        // The X of 10 must match the one used for layout, since the rule is painted relative to
        // it.
        Line->Draw1(&Canvas, aRect, IMgr, 10, 0, 0);
    }
};

TEST(HorzLine, ColouredRuleIsFilled)
{
    TRuleCanvas R({{TAttrSymb::ColorSy, "00ff00"}, {TAttrSymb::SizeSy, "3"}});
    R.Paint();
    // With thickness 3 the rule fills rows 10 to 12 and columns 10 to 49. The first two checks
    // take opposite ends of that area, the next three the pixels just outside it.
    EXPECT_EQ(At(R.Image, 10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(At(R.Image, 49, 12), qRgb(0, 255, 0));
    EXPECT_EQ(At(R.Image, 50, 11), kWhite);
    EXPECT_EQ(At(R.Image, 20, 13), kWhite);
    EXPECT_EQ(At(R.Image, 9, 11), kWhite);
    // Painting the rule counts as the first item of the page, so the flag is cleared.
    EXPECT_FALSE(R.F.D.FirstPageItem);
}

TEST(HorzLine, ShadedRuleHasLightRightAndBottomAndDarkLeftAndTop)
{
    TRuleCanvas R({{TAttrSymb::SizeSy, "4"}});
    // The background is set after layout but before painting, which is when the edge colours are
    // chosen.
    R.F.D.BackGround = RGBColor(255, 255, 255);  // a white page: light edges in silver
    R.Paint();
    const QRgb Silver = qRgb(0xC0, 0xC0, 0xC0);
    // The expected colour goes through the same conversion as the palette entry itself, so the
    // test does not fix its value.
    const QColor Shadow = ThtColorToQColor(clBtnShadow);
    EXPECT_EQ(At(R.Image, 49, 11), Silver);  // right
    EXPECT_EQ(At(R.Image, 30, 13), Silver);  // bottom
    EXPECT_EQ(At(R.Image, 10, 12), Shadow.rgb());  // left
    EXPECT_EQ(At(R.Image, 30, 10), Shadow.rgb());  // top
    EXPECT_EQ(At(R.Image, 30, 11), kWhite);  // the inside stays open
}

TEST(HorzLine, NoShadeAndMonochromePrintingDrawBlackEdges)
{
    {
        TRuleCanvas R({{TAttrSymb::SizeSy, "4"}, {TAttrSymb::NoShadeSy, ""}});
        R.Paint();
        // The same four edge points as in the shaded case: right, bottom, left and top of a rule
        // with rows 10 to 13.
        for (const QPoint Pt : {QPoint(49, 11), QPoint(30, 13), QPoint(10, 12), QPoint(30, 10)})
            EXPECT_EQ(At(R.Image, Pt.x(), Pt.y()), qRgb(0, 0, 0)) << Pt.x() << "," << Pt.y();
    }
    {
        TRuleCanvas R({{TAttrSymb::SizeSy, "4"}});
        R.F.D.Printing = true;
        // The page bottom is moved far down, because a rule at or below it is not drawn while
        // printing.
        R.F.D.PageBottom = 1000;
        QImage Mono(60, 40, QImage::Format_Mono);
        // Index 1 is white in Qt's default colour table for this format, so black edges stand out.
        Mono.fill(1);
        {
            // The inner scope ends the painter before the image is converted below.
            QPainter Canvas(&Mono);
            R.Line->Draw1(&Canvas, QRect(0, 0, 60, 40), R.IMgr, 10, 0, 0);
        }
        const QImage Rgb = Mono.convertToFormat(QImage::Format_RGB32);
        for (const QPoint Pt : {QPoint(49, 11), QPoint(30, 13), QPoint(10, 12), QPoint(30, 10)})
            EXPECT_EQ(At(Rgb, Pt.x(), Pt.y()), qRgb(0, 0, 0)) << Pt.x() << "," << Pt.y();
    }
}

TEST(HorzLine, RuleOutsideThePaintedAreaOrBelowThePageIsNotDrawn)
{
    {
        TRuleCanvas R({{TAttrSymb::ColorSy, "00ff00"}});
        // A QRect of height 10 starting at 0 covers rows 0 to 9. The rule begins at row 10 and is
        // left out as a whole.
        R.Paint(QRect(0, 0, 60, 10));  // the rule's top lies exactly on the bottom
        EXPECT_EQ(At(R.Image, 20, 10), kWhite);
        EXPECT_EQ(At(R.Image, 20, 9), kWhite);
    }
    {
        TRuleCanvas R({{TAttrSymb::ColorSy, "00ff00"}});
        // One more row brings row 10 into the area, and the rule appears. Together with the case
        // above this pins the exact limit.
        R.Paint(QRect(0, 0, 60, 11));
        EXPECT_EQ(At(R.Image, 20, 10), qRgb(0, 255, 0));
    }
    {
        TRuleCanvas R({{TAttrSymb::ColorSy, "00ff00"}});
        R.F.D.Printing = true;
        // The page ends exactly where the rule begins, so the rule belongs to the next page.
        R.F.D.PageBottom = 10;
        // Set by hand to show that a rule which is not painted leaves the flag alone; only a
        // painted one clears it.
        R.F.D.FirstPageItem = true;
        R.Paint();
        EXPECT_EQ(At(R.Image, 20, 10), kWhite);
        EXPECT_TRUE(R.F.D.FirstPageItem);
    }
}

TEST(HorzLine, SelectedTextGetsALineBreak)
{
    TDoc F;
    auto P = BlockStyle({});
    // A null attribute list is allowed, and the rule then keeps its defaults.
    THorzLine Line(&F.D, nullptr, P.get());
    TSelTextCount Counter;
    // The document holds a bare pointer to this local counter, so it has to be taken back to null
    // once the counter is no longer wanted.
    F.D.CB = &Counter;
    Line.CopySelectedText();
    // The line break counts as two characters.
    EXPECT_EQ(Counter.Leng, 2);
    F.D.CB = nullptr;
    Line.CopySelectedText();  // without a collector nothing happens
}

// ---- the page-break marker -----------------------------------------------------

TEST(PageBreak, ShortensThePrintedPageOnlyBelowItsTop)
{
    struct TCase
    {
        bool Printing;
        int32_t YDraw;
        int32_t PageBottomBefore;
        int32_t PageBottomAfter;
    };
    // The page shows document rows 100..399 at canvas rows 0..299 (YOff 100).
    const TCase Cases[] = {
        {true, 250, 400, 250},
        {true, 105, 400, 400},  // 5 pixels below the page's top: no empty page
        {true, 106, 400, 106},
        {true, 399, 400, 399},
        {true, 400, 400, 400},  // below the page
        {true, 300, 280, 280},  // the page was shortened further up already
        {false, 250, 400, 400},
    };
    // A break takes effect only when printing, when it lies more than 5 rows below the page's top
    // and when it is above the current page bottom. Row 106 is 106 - 100 = 6 rows down and becomes
    // the new bottom, while 105 is only 5 down and does not. Row 300 is past a bottom of 280, so
    // the earlier limit stays.
    for (const TCase& C : Cases) {
        TDoc F;
        TPage Page(&F.D, nullptr, nullptr);
        EXPECT_EQ(Page.Display(), ThtDisplayStyle::pdBlock);
        F.D.Printing = C.Printing;
        F.D.YOff = 100;
        F.D.PageBottom = C.PageBottomBefore;
        Page.YDraw = C.YDraw;
        TIndentManager IMgr;
        // The marker returns its own row in every case, whether or not it shortens the page. It
        // paints nothing, so a null canvas is enough.
        EXPECT_EQ(Page.Draw1(nullptr, QRect(0, 0, 500, 300), IMgr, 0, 0, 0), C.YDraw);
        EXPECT_EQ(F.D.PageBottom, C.PageBottomAfter) << C.YDraw;
    }
}

// ---- list items -----------------------------------------------------------

TEST(ListItem, MarkerTextsFollowTheStyleAndNumber)
{
    using B = ThtBulletStyle;
    struct TCase
    {
        B Style;
        int32_t Numb;
        const char* Text;
    };
    // Roman and letter markers stop at 26: 27 and 28 still give "xxvi." and 30 still gives "z.".
    // Numbers below 1 have no such form and are written in decimal, so alpha 0 gives "0." and
    // Roman -2 gives "-2.". Decimal has no upper limit. Shapes such as the disc, and the style for
    // no marker, yield an empty text.
    const TCase Cases[] = {
        {B::lbLowerRoman, 1, "i."},     {B::lbLowerRoman, 4, "iv."},    {B::lbLowerRoman, 9, "ix."},
        {B::lbLowerRoman, 14, "xiv."},  {B::lbLowerRoman, 19, "xix."},  {B::lbLowerRoman, 26, "xxvi."},
        {B::lbLowerRoman, 27, "xxvi."}, {B::lbLowerRoman, 28, "xxvi."}, {B::lbUpperRoman, 24, "XXIV."},
        {B::lbLowerAlpha, 1, "a."},     {B::lbLowerAlpha, 26, "z."},    {B::lbLowerAlpha, 30, "z."},
        {B::lbUpperAlpha, 3, "C."},     {B::lbDecimal, 27, "27."},      {B::lbDecimal, 28, "28."},
        {B::lbDecimal, 0, "0."},        {B::lbDecimal, -3, "-3."},      {B::lbLowerAlpha, 0, "0."},
        {B::lbUpperRoman, -2, "-2."},   {B::lbDisc, 3, ""},             {B::lbNone, 3, ""},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(TBlockLI::MarkerText(C.Style, C.Numb), QString::fromLatin1(C.Text))
            << int(C.Style) << " " << C.Numb;
}

TEST(ListItem, MarkerStyleComesFromListTypeLetterLevelAndStyle)
{
    using B = ThtBulletStyle;
    using E = TElemSymb;
    struct TCase
    {
        E Sy;
        bool Plain;
        char16_t Index;
        int32_t Level;
        QString StyleType;  // list-style-type of the item, empty for none
        ThtListType Type;
        B Expected;
    };
    // A list-style-type on the item comes first, then the type letter, then the nesting level. So
    // "square" beats the letter i, and the letter d beats level 2, which alone would give a
    // circle. Unordered levels 1 to 3 give disc, circle and square, and level 4 is a disc again. A
    // plain list shows no marker even though the style asks for a disc. With DivSy the item stands
    // alone and starts with a disc.
    const TCase Cases[] = {
        {E::OLSy, false, u'i', 1, {}, ThtListType::Ordered, B::lbLowerRoman},
        {E::OLSy, false, u'I', 1, {}, ThtListType::Ordered, B::lbUpperRoman},
        {E::OLSy, false, u'a', 1, {}, ThtListType::Ordered, B::lbLowerAlpha},
        {E::OLSy, false, u'A', 1, {}, ThtListType::Ordered, B::lbUpperAlpha},
        {E::OLSy, false, u'1', 1, {}, ThtListType::Ordered, B::lbDecimal},
        {E::OLSy, false, u'i', 1, QStringLiteral("square"), ThtListType::Ordered, B::lbSquare},
        {E::ULSy, false, u' ', 1, {}, ThtListType::Unordered, B::lbDisc},
        {E::ULSy, false, u' ', 2, {}, ThtListType::Unordered, B::lbCircle},
        {E::ULSy, false, u' ', 3, {}, ThtListType::Unordered, B::lbSquare},
        {E::ULSy, false, u' ', 4, {}, ThtListType::Unordered, B::lbDisc},
        {E::DirSy, false, u's', 1, {}, ThtListType::Unordered, B::lbSquare},
        {E::MenuSy, false, u'c', 1, {}, ThtListType::Unordered, B::lbCircle},
        {E::ULSy, false, u'd', 2, {}, ThtListType::Unordered, B::lbDisc},
        {E::ULSy, false, u' ', 1, QStringLiteral("lower-roman"), ThtListType::Unordered, B::lbLowerRoman},
        {E::ULSy, true, u' ', 1, QStringLiteral("disc"), ThtListType::Unordered, B::lbNone},
        {E::DLSy, false, u' ', 1, {}, ThtListType::Definition, B::lbBlank},
        {E::DivSy, false, u' ', 0, {}, ThtListType::liAlone, B::lbDisc},
        {E::DivSy, false, u' ', 0, QStringLiteral("decimal"), ThtListType::liAlone, B::lbDecimal},
    };
    for (const TCase& C : Cases) {
        TDoc F;
        // The style is built anew for each row, with or without a list-style-type, so that the
        // item meets a truly unset value and not an empty text.
        auto P = C.StyleType.isEmpty() ? BlockStyle({}, QStringLiteral("li"))
                                       : BlockStyle({{ListStyleType, C.StyleType}}, QStringLiteral("li"));
        TBlockLI Item(&F.D, nullptr, P.get(), C.Sy, C.Plain, QChar(C.Index), 3, C.Level);
        SCOPED_TRACE(int(C.Sy) * 100 + C.Level);
        EXPECT_EQ(Item.ListType(), C.Type);
        EXPECT_EQ(Item.ListStyleType(), C.Expected);
        // The number 3 is passed in for every row and must come back even where the marker shows
        // no number.
        EXPECT_EQ(Item.ListNumb(), 3);
        EXPECT_TRUE(Item.IsListItem());
    }
}

}  // namespace

namespace {

// ---- the rule's block -------------------------------------------------------

TEST(HRBlock, FindWidthSizesAndAlignsTheRule)
{
    struct TCase
    {
        ThtJustify Align;
        int32_t Width;  // the width entry, 0 for none
        int32_t AWidth;
        int32_t Margins;  // left and right margins, paddings and borders each
        int32_t Result;
        int32_t MarginLeft;
    };
    // The room left over is shared out by alignment: centered 200 in 600 gives (600 - 200) / 2 =
    // 200 on the left, right alignment gives 400 and left 0. In the last row the six margins,
    // paddings and borders take 6 * 5 = 30, so the left margin becomes 5 + (600 - 100 - 30) / 2 =
    // 240.
    const TCase Cases[] = {
        {ThtJustify::Centered, 200, 600, 0, 200, 200},
        {ThtJustify::Right, 200, 600, 0, 200, 400},
        {ThtJustify::Left, 200, 600, 0, 200, 0},
        {ThtJustify::Centered, 0, 10, 0, 15, 0},      // never narrower than 15
        {ThtJustify::Centered, 0, 600, 0, 600, 0},
        {ThtJustify::Centered, 900, 600, 0, 600, 0},  // no wider than the room
        {ThtJustify::Centered, 100, 600, 5, 100, 5 + (600 - 100 - 30) / 2},
    };
    for (const TCase& C : Cases) {
        TDoc F;
        auto P = BlockStyle({}, QStringLiteral("hr"));
        auto L = HrAttrs({{TAttrSymb::SizeSy, "2"}});
        auto Rule = std::make_unique<THorzLine>(&F.D, L.get(), P.get());
        THRBlock Block(&F.D, nullptr, P.get());
        Block.Align = C.Align;
        // The block only points to the rule. The rule is declared first, so it is still there when
        // the block is destroyed.
        Block.MyHRule = Rule.get();
        // Margin properties are stored from cMarginFirst on, so the index has to be shifted. The
        // lambda returns a reference and serves for setting inputs and reading results alike.
        auto M = [&](ThtPropertyIndex I) -> int32_t& { return Block.MargArray[size_t(I - cMarginFirst)]; };
        for (ThtPropertyIndex I : {MarginLeft, MarginRight, PaddingLeft, PaddingRight, BorderLeftWidth,
                                   BorderRightWidth})
            M(I) = C.Margins;
        M(piWidth) = C.Width;
        // This differs from the 2 in the attributes, so the check on VSize at the end can pass
        // only if FindWidth hands the block's height to the rule.
        M(piHeight) = 7;
        // The width is returned and also written back to the width entry, which a later reader of
        // the array therefore finds resolved.
        EXPECT_EQ(Block.FindWidth(nullptr, C.AWidth, 0, 0), C.Result) << C.Width << " in " << C.AWidth;
        EXPECT_EQ(M(piWidth), C.Result);
        EXPECT_EQ(M(MarginLeft), C.MarginLeft) << C.Width << " in " << C.AWidth;
        EXPECT_EQ(Rule->VSize, 7);  // the block's height is the rule's thickness
    }
}

}  // namespace

namespace {

// A text line stand-in: tells the enclosing list item where its baseline is,
// as the first laid-out line does.
class TBaselineBox : public TSectionBase
{
public:
    TBaselineBox(TCellBasic* aParent, int32_t aHeight, int32_t aBaseline)
        : TSectionBase(aParent, nullptr, nullptr), Height(aHeight), Baseline(aBaseline)
    {
    }
    int32_t DrawLogic1(QPainter*, int32_t, int32_t Y, int32_t, int32_t, int32_t, int32_t, int32_t, TIndentManager&,
                       int32_t& MaxWidth, int32_t&) override
    {
        YDraw = DrawTop = ContentTop = Y;
        ContentBot = DrawBot = Y + Height;
        SectionHeight = DrawHeight = Height;
        MaxWidth = 0;
        // The pointer is set while a list item waits for its first line. The box stores its
        // baseline there and clears the pointer, so later lines cannot overwrite it. A baseline of
        // 0 or less stands for content without a text line and leaves the pointer alone.
        if (Baseline > 0 && Document()->FirstLineHtPtr) {
            *Document()->FirstLineHtPtr = Y + Baseline;
            Document()->FirstLineHtPtr = nullptr;
        }
        return Height;
    }
    int32_t Height;
    int32_t Baseline;
};

// ---- the body -------------------------------------------------------------

TEST(BodyBlock, FillsTheIndentManagerWidthWhateverItsWidthSays)
{
    TDoc F;
    // The width of 300 must have no effect. The body fills the 800 offered and loses only its side
    // margins: 800 - 8 - 8 = 784.
    auto P = BlockStyle({{MarginLeft, 8}, {MarginRight, 8}, {MarginTop, 8}, {MarginBottom, 8}, {piWidth, 300}},
                   QStringLiteral("body"));
    auto Body = MakeNode<TBodyBlock>(&F.D, nullptr, P.get());
    TBodyBlock* B = Body.get();
    B->MyCell->Add(std::make_unique<TBaselineBox>(B->MyCell.get(), 30, 0), 0);
    F.D.Add(std::move(Body), 0);
    int32_t SW = 0, Curs = 0;
    F.D.DoLogic(nullptr, 0, 800, 600, 0, SW, Curs);
    EXPECT_EQ(B->ContentWidth, 784);
    EXPECT_EQ(B->ContentTop, 8);
    EXPECT_EQ(B->SectionHeight, 8 + 30 + 8);
    EXPECT_EQ(B->ContentBot, 8 + 30 + 8);
    EXPECT_EQ(B->MyCell->tcContentBot, 999000);  // reaches below anything as a containing block
    EXPECT_EQ(B->Positioning(), ThtBoxPositionStyle::posStatic);

    QImage Image(820, 60, QImage::Format_RGB32);
    Image.fill(kWhite);
    QPainter Canvas(&Image);
    // The document height comes back as the end row: margin, content and margin, 8 + 30 + 8 = 46.
    EXPECT_EQ(F.D.Draw(&Canvas, QRect(0, 0, 820, 60), 800, 0, 0, 0, 0), 46);
    Canvas.end();
    // The painted rectangle leaves out the side margins, from 8 to 800 - 8 = 792, but covers the
    // full height including the top and bottom margins.
    EXPECT_EQ(B->DrawRect, TSectionBase::EdgeRect(8, 0, 792, 46));
}

TEST(BodyBlock, HandsItsBackgroundToTheDocumentAndPaintsNone)
{
    TDoc F;
    auto P = BlockStyle({{BackgroundColor, int(0x00FF00)}, {BackgroundImage, QStringLiteral("url(paper.png)")},
                    {BorderLeftWidth, 4}, {BorderLeftStyle, int(ThtBorderStyle::bssSolid)},
                    {BorderLeftColor, int(0x0000FF)}},
                   QStringLiteral("body"));
    P->PropTitle = QStringLiteral("Seite");
    auto Body = MakeNode<TBodyBlock>(&F.D, nullptr, P.get());
    // The document has its background as soon as the body is constructed, before it is added or
    // laid out. The colour carries the PaletteRelative flag, so it does not equal the bare style
    // value.
    EXPECT_EQ(F.D.BackGround, ThtColor(0x00FF00 | PaletteRelative));
    EXPECT_EQ(F.D.BackgroundImageName, QStringLiteral("paper.png"));
    TBodyBlock* B = Body.get();
    F.D.Add(std::move(Body), 0);
    int32_t SW = 0, Curs = 0;
    F.D.DoLogic(nullptr, 0, 100, 100, 0, SW, Curs);
    QImage Image(100, 40, QImage::Format_RGB32);
    Image.fill(kWhite);
    // Taken before painting. QImage shares its pixels until one side is written to, so painting on
    // Image leaves this copy white.
    const QImage Blank = Image;
    {
        QPainter Canvas(&Image);
        F.D.Draw(&Canvas, QRect(0, 0, 100, 40), 100, 0, 0, 0, 0);
    }
    // The style has a background colour, an image and a solid left border of 4 pixels, yet not one
    // pixel may change.
    EXPECT_EQ(Image, Blank);

    // The body's title shows wherever the pointer is.
    TUrlTarget* Url = nullptr;
    TIDObject* Control = nullptr;
    QString Title;
    // The point lies far outside the 100 pixel wide page. A body answers with its title all the
    // same, and without a link flag.
    EXPECT_EQ(B->GetURL(nullptr, 5000, 5000, Url, Control, Title), ThtguResultType(guTitle));
    EXPECT_EQ(Title, QStringLiteral("Seite"));
}

// ---- list items: layout and markers -------------------------------------------

struct TListScene
{
    ThtImageCache Cache;  // outlives the document
    TDoc F;
    std::unique_ptr<TProperties> P;
    TBlockLI* Item = nullptr;
    QImage Image{100, 100, QImage::Format_RGB32};

    // An item outside any list (margin-left 16) whose first line has its
    // baseline 12 below the item's top; the item starts at row 20.
    TListScene(TElemSymb aSy, ThtBulletStyle aStyle, int32_t aNumb, int32_t aBaseline = 12,
               const QString& aImage = QString())
    {
        // The cache must be in place before the item is built and laid out, because a marker image
        // is fetched through it.
        F.D.ImageCache = &Cache;
        // 0x0000FF is red here, as the low byte holds red. The top margin of 20 moves the item
        // down to row 20.
        P = BlockStyle({{Color, int(0x0000FF)}, {MarginTop, 20}}, QStringLiteral("li"));
        if (!aImage.isEmpty())
            P->Props[ListStyleImage] = QStringLiteral("url(") + aImage + QStringLiteral(")");
        auto B = MakeNode<TBlockLI>(&F.D, nullptr, P.get(), aSy, false, QChar(u' '), aNumb, 1);
        Item = B.get();
        // Replaces the marker that the constructor worked out from the list type and level, so
        // each test can ask for any shape directly.
        Item->SetListStyleType(aStyle);
        Item->MyCell->Add(std::make_unique<TBaselineBox>(Item->MyCell.get(), 16, aBaseline), 0);
        F.D.Add(std::move(B), 0);
        int32_t SW = 0, Curs = 0;
        F.D.DoLogic(nullptr, 0, 100, 100, 0, SW, Curs);
        Image.fill(kWhite);
    }
    void Paint(const QRect& aRect = QRect(0, 0, 100, 100))
    {
        QPainter Canvas(&Image);
        F.D.Draw(&Canvas, aRect, 100, 0, 0, 0, 0);
    }
    // Marker-coloured pixels inside the rectangle.
    int Count(const QRect& aRect) const
    {
        int N = 0;
        // The limits are clamped to the 100 by 100 image, so a rectangle may reach past its edges.
        // The right and bottom of a QRect are inclusive, hence the comparison with <=.
        for (int Y = std::max(0, aRect.top()); Y <= std::min(99, aRect.bottom()); ++Y)
            for (int X = std::max(0, aRect.left()); X <= std::min(99, aRect.right()); ++X)
                N += At(Image, X, Y) != kWhite;
        return N;
    }
};

TEST(ListItem, OutsideAListItTakesRoomForItsBulletAndLearnsItsBaseline)
{
    TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbDisc, 1);
    // No left margin was set, so the constructor filled in 16 as room for the bullet.
    EXPECT_EQ(S.Item->MargArrayO[MarginLeft - cMarginFirst], QVariant(16));
    EXPECT_EQ(S.Item->Indent(), 16);
    // The baseline is stored as a document row: the item's top at 20 plus 12 inside the line. The
    // box wrote it through the document's pointer, which is null again afterwards.
    EXPECT_EQ(S.Item->FirstLineHt, 20 + 12);
    EXPECT_EQ(S.F.D.FirstLineHtPtr, nullptr);

    // Inside a list an unset left margin is 0; outside, a set one is kept.
    TDoc F;
    auto InList = BlockStyle({}, QStringLiteral("li"));
    TBlockLI Listed(&F.D, nullptr, InList.get(), TElemSymb::ULSy, false, QChar(u' '), 1, 1);
    EXPECT_EQ(Listed.MargArrayO[MarginLeft - cMarginFirst], QVariant(0));
    auto Own = BlockStyle({{MarginLeft, 5}}, QStringLiteral("li"));
    TBlockLI Alone(&F.D, nullptr, Own.get(), TElemSymb::DivSy, false, QChar(u' '), 1, 1);
    EXPECT_EQ(Alone.MargArrayO[MarginLeft - cMarginFirst], QVariant(5));
}

TEST(ListItem, ShapeMarkersSitLeftOfTheContentOnTheBaseline)
{
    // Content left X = 16, baseline B = 32.
    const QRgb Red = qRgb(255, 0, 0);
    {
        TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbSquare, 1);
        S.Paint();
        // With X 16 and B 32 the square covers columns 1 to 5 and rows 26 to 30. The corners and
        // the centre are red, and the pixels next to the right and bottom edges stay white.
        EXPECT_EQ(At(S.Image, 1, 26), Red);  // (X - 15, B - 6)
        EXPECT_EQ(At(S.Image, 5, 30), Red);  // (X - 11, B - 2)
        EXPECT_EQ(At(S.Image, 3, 28), Red);
        EXPECT_EQ(At(S.Image, 6, 28), kWhite);
        EXPECT_EQ(At(S.Image, 3, 31), kWhite);
        // Five by five pixels, counted over the whole image, so nothing else was painted.
        EXPECT_EQ(S.Count(QRect(0, 0, 100, 100)), 25);
    }
    {
        TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbDisc, 1);
        S.Paint();
        EXPECT_EQ(At(S.Image, 3, 28), Red);  // filled centre
        // The exact number of pixels in a small round shape depends on how it is rasterized, so
        // only a lower bound is checked. The next line makes sure that no ink lies outside the
        // square.
        EXPECT_GT(S.Count(QRect(1, 26, 5, 5)), 8);
        EXPECT_EQ(S.Count(QRect(0, 0, 100, 100)), S.Count(QRect(1, 26, 5, 5)));
    }
    {
        TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbCircle, 1);
        S.Paint();
        EXPECT_EQ(At(S.Image, 3, 28), kWhite);  // hollow centre
        // The outline may reach one pixel beyond the disc on each side, so the search area grows
        // from 5 by 5 to 7 by 7.
        EXPECT_GT(S.Count(QRect(0, 25, 7, 7)), 8);
        EXPECT_EQ(S.Count(QRect(0, 0, 100, 100)), S.Count(QRect(0, 25, 7, 7)));
    }
}

TEST(ListItem, TextMarkerEndsTenPixelsLeftOfTheContent)
{
    TListScene S(TElemSymb::OLSy, ThtBulletStyle::lbDecimal, 7);
    // An ordered item has no indent of its own: give the content room.
    S.Item->MargArrayO[MarginLeft - cMarginFirst] = 60;
    int32_t SW = 0, Curs = 0;
    S.F.D.DoLogic(nullptr, 0, 100, 100, 0, SW, Curs);
    S.Paint();
    const int32_t Ink = S.Count(QRect(0, 0, 100, 100));
    EXPECT_GT(Ink, 0);
    // The content starts at 60 and the marker ends at 60 - 10 = 50, so all ink must lie in columns
    // 0 to 49. Comparing with the total shows that none lies elsewhere.
    EXPECT_EQ(S.Count(QRect(0, 15, 50, 22)), Ink);  // all left of X - 10, around the baseline
}

TEST(ListItem, MarkerIsDrawnOnlyNearThePaintedArea)
{
    struct TCase
    {
        QRect Area;
        bool Drawn;
    };
    // The baseline is at canvas row 32.
    const TCase Cases[] = {
        {QRect(0, 72, 100, 28), true},   // 40 above the area
        {QRect(0, 82, 100, 18), true},   // 50 above
        {QRect(0, 83, 100, 17), false},  // 51 above
        {QRect(0, 0, 100, 10), true},    // 22 below
    };
    for (const TCase& C : Cases) {
        TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbSquare, 1);
        // The area only decides whether the marker is drawn and does not clip the canvas. That is
        // why the square at rows 26 to 30 can be counted even when the area begins at row 72 or
        // 82. The limit above the area is 50 rows: 82 - 32 = 50 is drawn, 83 - 32 = 51 is not.
        S.Paint(C.Area);
        EXPECT_EQ(S.Count(QRect(1, 26, 5, 5)) == 25, C.Drawn) << C.Area.top();
    }
}

TEST(ListItem, NoMarkerWithoutTextLineForDefinitionsOrNone)
{
    {
        // The baseline of 0 makes the box leave the document's pointer alone, so the item's
        // first-line value stays 0 and no marker is drawn although the style is a square.
        TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbSquare, 1, 0);  // no text line
        EXPECT_EQ(S.Item->FirstLineHt, 0);
        S.Paint();
        EXPECT_EQ(S.Count(QRect(0, 0, 100, 100)), 0);
    }
    for (ThtBulletStyle Style : {ThtBulletStyle::lbNone, ThtBulletStyle::lbBlank}) {
        TListScene S(TElemSymb::DivSy, Style, 1);
        S.Paint();
        EXPECT_EQ(S.Count(QRect(0, 0, 100, 100)), 0);
    }
    // The square is set explicitly, so it is the definition list itself that keeps the marker
    // away.
    TListScene S(TElemSymb::DLSy, ThtBulletStyle::lbSquare, 1);
    S.Paint();
    EXPECT_EQ(S.Count(QRect(0, 0, 100, 100)), 0);
}

QString ImagePath(const char* aName) { return QStringLiteral(VESK_TEST_DATA_DIR "/html_images/") + QLatin1String(aName); }

TEST(ListItem, MarkerImageReplacesTheBulletAndABrokenOneFallsBack)
{
    // Qt loads the picture directly as the reference for the painted pixels. A missing file must
    // stop the test here, since it would look just like the fallback to the bullet.
    const QImage Picture(ImagePath("plain.gif"));
    ASSERT_FALSE(Picture.isNull());
    {
        TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbSquare, 1, 12, ImagePath("plain.gif"));
        ASSERT_NE(S.Item->Image, nullptr);
        S.Paint();
        // Left edge at X - 16 = 0, bottom on the baseline (row 32).
        const int Top = 32 - S.Item->Image->ObjHeight;
        EXPECT_EQ(At(S.Image, 0, Top), Picture.pixel(0, 0) | 0xFF000000u);
        EXPECT_EQ(At(S.Image, 3, 31), Picture.pixel(3, 31 - Top) | 0xFF000000u);
        EXPECT_EQ(At(S.Image, 3, 32), kWhite);
        S.F.D.Clear();
    }
    TListScene S(TElemSymb::DivSy, ThtBulletStyle::lbSquare, 1, 12, ImagePath("no-such.gif"));
    // A file that cannot be loaded leaves the image null, and the item paints its square at the
    // usual place with the usual 25 pixels.
    EXPECT_EQ(S.Item->Image, nullptr);
    S.Paint();
    EXPECT_EQ(S.Count(QRect(1, 26, 5, 5)), 25);
    S.F.D.Clear();
}

TEST(ListItem, CopyKeepsListValuesAndFont)
{
    TListScene S(TElemSymb::OLSy, ThtBulletStyle::lbUpperRoman, 4);
    auto Copy = S.Item->CreateCopy(&S.F.D);
    auto* C = static_cast<TBlockLI*>(Copy.get());
    EXPECT_EQ(C->ListType(), ThtListType::Ordered);
    EXPECT_EQ(C->ListStyleType(), ThtBulletStyle::lbUpperRoman);
    EXPECT_EQ(C->ListNumb(), 4);
    EXPECT_EQ(C->ListFont().Color, S.Item->ListFont().Color);
    // The copy has a font object of its own with equal content, so it does not depend on the
    // original item.
    EXPECT_NE(&C->ListFont(), &S.Item->ListFont());
}

}  // namespace

namespace {

// The builder's way: the rule reads its attributes into the style, the block
// is made from that style and holds the rule.
TEST(HRBlock, RuleIsLaidOutAndPaintedWhereTheBlockAlignsIt)
{
    struct TCase
    {
        const char* Align;
        int32_t Left;
    };
    // The left edges follow from a 200 pixel rule in 600 pixels of room: (600 - 200) / 2 = 200,
    // 600 - 200 = 400, and 0.
    const TCase Cases[] = {{"center", 200}, {"right", 400}, {"left", 0}};
    for (const TCase& C : Cases) {
        TDoc F;
        auto P = BlockStyle({}, QStringLiteral("hr"));
        auto L = HrAttrs({{TAttrSymb::WidthSy, "200"}, {TAttrSymb::SizeSy, "3"}, {TAttrSymb::ColorSy, "00ff00"},
                          {TAttrSymb::AlignSy, QString::fromLatin1(C.Align)}});
        // The rule has to come before the block: its constructor puts width 200 and height 3 into
        // the style, and the block reads them from there.
        auto Line = std::make_unique<THorzLine>(&F.D, L.get(), P.get());
        auto Block = MakeNode<THRBlock>(&F.D, L.get(), P.get());
        Block->MyHRule = Line.get();
        // The alignment is read by the rule, but it is the block that places it, so the value is
        // copied across before layout.
        Block->Align = Line->Align;
        THorzLine* Rule = Line.get();
        // The cell takes ownership, while MyHRule stays a bare pointer to the same rule. Both are
        // needed: the cell lays the rule out and the block sizes it.
        Block->MyCell->Add(std::move(Line), 0);
        F.D.Add(std::move(Block), 0);
        int32_t SW = 0, Curs = 0;
        F.D.DoLogic(nullptr, 0, 600, 100, 0, SW, Curs);
        EXPECT_EQ(Rule->Width, 200);
        EXPECT_EQ(Rule->VSize, 3);

        QImage Image(620, 20, QImage::Format_RGB32);
        Image.fill(kWhite);
        {
            QPainter Canvas(&Image);
            F.D.Draw(&Canvas, QRect(0, 0, 620, 20), 600, 0, 0, 0, 0);
        }
        // The middle of the three rows, so the check does not depend on the exact top or bottom
        // edge.
        const int Y = Rule->YDraw + 1;
        SCOPED_TRACE(C.Align);
        EXPECT_EQ(At(Image, C.Left, Y), qRgb(0, 255, 0));
        EXPECT_EQ(At(Image, C.Left + 199, Y), qRgb(0, 255, 0));
        EXPECT_EQ(At(Image, C.Left + 200, Y), kWhite);
        // With left alignment the rule starts at column 0, and there is no pixel to its left to
        // look at.
        if (C.Left > 0) {
            EXPECT_EQ(At(Image, C.Left - 1, Y), kWhite);
        }
    }
}

}  // namespace
