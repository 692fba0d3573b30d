/*
 * Lays out and paints the sections that need more than a plain block: list items with their
 * markers, page breaks, horizontal rules and the page's body. Layout stores positions in document
 * coordinates, and painting takes off the document's YOff to get canvas rows. A list item lends
 * the document a pointer during layout, receives its first line's baseline through it and later
 * paints the marker on that baseline. A rule is shared work: THRBlock settles width, alignment and
 * height, and THorzLine draws the bar. The body lends its indent manager to its cell and may set a
 * limit that ends the layout early.
 */
#include "html/layout/special_blocks.h"

#include "html/foundation/html_symbols.h"
#include "html/image/ht_image.h"
#include "html/layout/block_box_images.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/sel_text.h"
#include "html/layout/text_canvas.h"
#include "html/style/html_fonts.h"
#include "html/style/style_margins.h"
#include "html/style/style_values.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Takes the largest step that still fits, as often as it fits: 19 gives x, leaves 9, which gives
// ix, so xix. MarkerText passes 1 to 26; a number below 1 would give an empty string.
QString RomanNumeral(int N)
{
    static const struct
    {
        // The order from large to small matters, with 9 and 4 as steps of their own; otherwise 9
        // would come out as viiii.
        int Value;
        const char* Text;
    } Steps[] = {{10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString S;
    for (const auto& Step : Steps)
        for (; N >= Step.Value; N -= Step.Value)
            S += QLatin1String(Step.Text);
    return S;
}

// A line as the platform draws it: from A up to, but not including, B.
void LineTo(QPainter& Canvas, QPoint& Pos, const QPoint& B)
{
    // QPainter's drawLine paints both end points, so the end is pulled back one pixel towards Pos:
    // from (0,0) to (5,0) columns 0 to 4 are painted. A line of no length paints nothing.
    if (Pos != B) {
        const QPoint Step((B.x() > Pos.x()) - (B.x() < Pos.x()), (B.y() > Pos.y()) - (B.y() < Pos.y()));
        Canvas.drawLine(Pos, B - Step);
    }
    // B was left unpainted, and the next call starts with it, so joined lines do not paint a
    // corner twice.
    Pos = B;
}

// The bounding box of an ellipse whose outline covers columns L..R-1 and rows T..B-1.
QRect EllipseIn(int32_t L, int32_t T, int32_t R, int32_t B) { return QRect(L, T, R - L - 1, B - T - 1); }

using I = ThtPropertyIndex;

}  // namespace

// ---- TBlockLI -------------------------------------------------------------

QString TBlockLI::MarkerText(ThtBulletStyle Style, int32_t ListNumb)
{
    // The letter and numeral tables start at 1; numbers below show as they
    // are rather than reading before the table.
    const int N = std::min(ListNumb, 26);
    // Number 4 gives d, iv or 4 by style, and number 0 gives 0 in each of them; the full stop is
    // added at the end.
    QString S;
    switch (Style) {
    case ThtBulletStyle::lbLowerAlpha:
    case ThtBulletStyle::lbUpperAlpha:
        S = N >= 1 ? QString(QChar(u'a' + N - 1)) : QString::number(ListNumb);
        break;
    case ThtBulletStyle::lbLowerRoman:
    case ThtBulletStyle::lbUpperRoman:
        S = N >= 1 ? RomanNumeral(N) : QString::number(ListNumb);
        break;
    case ThtBulletStyle::lbDecimal:
        S = QString::number(ListNumb);
        break;
    // Styles without a text return before the full stop is added. Draw1 takes the empty string as
    // the sign to draw a shape instead.
    default:
        return QString();
    }
    // Letters and numerals are built in lower case only; the upper case styles are made from them
    // here.
    if (Style == ThtBulletStyle::lbUpperAlpha || Style == ThtBulletStyle::lbUpperRoman)
        S = S.toUpper();
    return S + QLatin1Char('.');
}

// ---- TPage ----------------------------------------------------------------

TPage::TPage(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TSectionBase(Parent, Attributes, Prop)
{
    // Only an unassigned display becomes block; one given by a style stays.
    if (FDisplay == ThtDisplayStyle::pdUnassigned)
        FDisplay = ThtDisplayStyle::pdBlock;
}

std::unique_ptr<TSectionBase> TPage::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TPage>(Parent, *this);
}

// Paints nothing of its own. While printing it pulls the page's bottom up to the break, so what
// follows belongs to the next page.
int32_t TPage::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                     int32_t YRef)
{
    const int32_t Result = TSectionBase::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
    if (FDocument && FDocument->Printing) {
        // ARect is in canvas rows, PageBottom in document coordinates, hence the two forms of the
        // position. With YDraw 1500, YOff 1000, an area from 0 to 800 and PageBottom 1800, Y is
        // 500 and PageBottom becomes 1500. A break below the current PageBottom changes nothing.
        const int32_t Y = YDraw - FDocument->YOff;
        // Right at the page's top the break would only leave an empty page.
        if (ARect.top() + 5 < Y && Y < ARect.top() + ARect.height() && YDraw < FDocument->PageBottom)
            FDocument->PageBottom = YDraw;
    }
    return Result;
}

// ---- THorzLine ------------------------------------------------------------

THorzLine::THorzLine(TCellBasic* Parent, const TAttributeList* L, TProperties* Prop)
    : TSectionBase(Parent, L, Prop)
{
    if (FDisplay == ThtDisplayStyle::pdUnassigned)
        FDisplay = ThtDisplayStyle::pdBlock;
    if (L) {
        for (int I = 0; I < L->Count(); ++I) {
            const TAttribute& A = *(*L)[I];
            switch (A.Which) {
            // Values other than left and right leave Align at its default.
            case TAttrSymb::AlignSy: {
                const QString S = A.Name.toLower();
                if (S == QLatin1String("left"))
                    Align = ThtJustify::Left;
                else if (S == QLatin1String("right"))
                    Align = ThtJustify::Right;
                break;
            }
            case TAttrSymb::ColorSy: {
                ThtColor C;
                // A colour that cannot be parsed changes neither the rule nor its properties.
                if (ParseAttributeColor(A.Name, C)) {
                    Color = C;
                    if (Prop)
                        Prop->Assign(QVariant(int(C)), ThtPropertyIndex::Color);
                }
                break;
            }
            case TAttrSymb::NoShadeSy:
                NoShade = true;
                break;
            case TAttrSymb::SizeSy:
                // Sizes outside 1 to 20 are ignored and VSize keeps its default.
                if (A.Value >= 1 && A.Value <= 20)
                    VSize = A.Value;
                break;
            case TAttrSymb::WidthSy:
                // The width goes into the properties rather than a field. A plain 200 is stored as
                // a number, 50% as the text "50%"; a percentage above 100 is dropped.
                if (A.Value > 0 && Prop) {
                    if (!A.Name.contains(QLatin1Char('%')))
                        Prop->Assign(QVariant(int(A.Value)), ThtPropertyIndex::piWidth);
                    else if (A.Value <= 100)
                        Prop->Assign(QVariant(QString::number(A.Value) + QLatin1Char('%')),
                                     ThtPropertyIndex::piWidth);
                }
                break;
            default:
                break;
            }
        }
    }
    if (Prop) {
        // The shaded default line is drawn only when the style gives no border of its own.
        UseDefBorder = !Prop->BorderStyleNotBlank();
        Prop->Assign(QVariant(int(VSize)), ThtPropertyIndex::piHeight);
        // Read after the attributes, so a foreground colour from the properties wins over the one
        // set in the loop; clNone leaves that one standing.
        const ThtColor Fore = Prop->GetOriginalForegroundColor();
        if (Fore != clNone)
            Color = Fore;
        const QVariant& TA = (*Prop)[ThtPropertyIndex::TextAlign];
        // This too comes after the attributes, so a text-align that is marked in Originals and
        // held as text replaces the align attribute. Other words leave Align alone.
        if (Prop->Originals[ThtPropertyIndex::TextAlign] && TA.typeId() == QMetaType::QString) {
            const QString S = TA.toString();
            if (S == QLatin1String("left"))
                Align = ThtJustify::Left;
            else if (S == QLatin1String("right"))
                Align = ThtJustify::Right;
            else if (S == QLatin1String("center"))
                Align = ThtJustify::Centered;
        }
    } else {
        UseDefBorder = true;
    }
}

THorzLine::THorzLine(TCellBasic* Parent, const THorzLine& Source)
    : TSectionBase(Parent, Source),
      VSize(Source.VSize),
      Color(Source.Color),
      Align(Source.Align),
      UseDefBorder(Source.UseDefBorder),
      NoShade(Source.NoShade),
      BkGnd(Source.BkGnd)
{
}

std::unique_ptr<TSectionBase> THorzLine::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<THorzLine>(Parent, *this);
}

// A rule has a fixed height, so layout only has to find the room at Y. Curs is not moved: the rule
// takes up no character positions.
int32_t THorzLine::DrawLogic1(QPainter*, int32_t X, int32_t Y, int32_t, int32_t, int32_t AWidth, int32_t, int32_t,
                              TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
    YDraw = Y;
    ContentTop = Y;
    DrawTop = Y;
    StartCurs = Curs;
    // As wide as the room left between the floats at this height.
    Indent = std::max(0, IMgr.LeftIndent(Y) - X);
    // With X 0, AWidth 500, a left indent of 100 and a right side at 450, Indent is 100 and Width
    // 350.
    Width = std::min(AWidth, IMgr.RightSide(Y) - X) - Indent;
    MaxWidth = Width;
    SectionHeight = VSize;
    DrawHeight = VSize;
    ContentBot = Y + VSize;
    DrawBot = Y + VSize;
    return VSize;
}

int32_t THorzLine::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                         int32_t YRef)
{
    const int32_t Result = TSectionBase::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
    if (!Canvas || !FDocument)
        return Result;
    const ThtDocument& Doc = *FDocument;
    const int32_t Y0 = YDraw - Doc.YOff;
    // Nothing is painted outside the area, nor, while printing, for a rule that starts at or below
    // the page's bottom and so belongs to a later page.
    if (Y0 + SectionHeight < ARect.top() || Y0 >= ARect.top() + ARect.height() ||
        (Doc.Printing && YDraw >= Doc.PageBottom))
        return Result;
    const int32_t X1 = X + Indent;
    const int32_t X2 = X1 + Width;

    Canvas->save();
    // The edges are one pixel wide; smoothing could spread them over neighbouring pixels.
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    // A colour gives a solid bar and takes precedence over the shaded box.
    if (Color != clNone) {
        Canvas->fillRect(QRect(X1, Y0, X2 - X1, VSize),
                         ThtColorToQColor(Doc.ThemedColorToRGB(Color, ThtStyleElement::htseClient)));
    } else if (UseDefBorder) {
        // On paper or a white page the light edges are a fixed grey instead of the themed
        // highlight colour.
        const bool Light =
            Doc.Printing || Doc.ThemedColorToRGB(Doc.BackGround, ThtStyleElement::htseFont) == RGBColor(255, 255, 255);
        const QPaintDevice* Device = Canvas->device();
        // A printer with one bit per pixel has no greys, so both pens turn black, as they do for
        // NoShade.
        const bool Black = NoShade || (Doc.Printing && Device && Device->depth() == 1);
        const ThtColor LightPen = Black ? ThtColor(0)
                                  : Light ? RGBColor(0xC0, 0xC0, 0xC0)
                                          : Doc.ThemedColorToRGB(clBtnHighlight, ThtStyleElement::htseClient);
        const ThtColor ShadowPen = Black ? ThtColor(0) : Doc.ThemedColorToRGB(clBtnShadow, ThtStyleElement::htseFont);
        // Traces the box in one closed run: down the right side and along the bottom in the light
        // pen, up the left side and along the top in the shadow pen. LineTo leaves out each end
        // point, so every corner takes the colour of the line that starts there.
        QPoint Pos(X2 - 1, Y0);
        Canvas->setPen(QPen(ThtColorToQColor(LightPen), 0));
        LineTo(*Canvas, Pos, QPoint(X2 - 1, Y0 + VSize - 1));
        LineTo(*Canvas, Pos, QPoint(X1, Y0 + VSize - 1));
        Canvas->setPen(QPen(ThtColorToQColor(ShadowPen), 0));
        LineTo(*Canvas, Pos, QPoint(X1, Y0));
        LineTo(*Canvas, Pos, QPoint(X2 - 1, Y0));
    }
    // With a border style and no colour, the surrounding block paints the border.
    Canvas->restore();
    // Reached only when the rule lies in the painted area; the early return above leaves the flag
    // as it was.
    FDocument->FirstPageItem = false;
    return Result;
}

// A rule has no text, so it adds just a line break to the copied selection.
void THorzLine::CopySelectedText()
{
    if (FDocument && FDocument->CB)
        FDocument->CB->AddTextCR(u"", 0);
}

// ---- TBodyBlock -----------------------------------------------------------

TBodyBlock::TBodyBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TBlock(Parent, Attributes, Prop, TBlockKind::bkBody)
{
    // Set after the base constructor, so the body stays in the normal flow whatever position its
    // style asks for.
    FPositioning = ThtBoxPositionStyle::posStatic;
    if (!Prop || !FDocument)
        return;
    // The body's background belongs to the whole page, which the viewer paints.
    PtPositionRec Pos;
    // The position is worked out first because it is passed on together with the image.
    Prop->GetBackgroundPos(0, 0, Pos);
    QString Image;
    if (Prop->GetBackgroundImage(Image) && !Image.isEmpty())
        FDocument->SetBackgroundImage(Image, Pos);
    // With no background colour given, the document keeps the one it has.
    const ThtColor Back = Prop->GetBackgroundColor();
    if (Back != clNone)
        FDocument->SetBackground(Back | PaletteRelative);
}

// The background is not handed over again here: only the constructor above passes it to the
// document.
TBodyBlock::TBodyBlock(TCellBasic* Parent, const TBodyBlock& Source) : TBlock(Parent, Source) {}

std::unique_ptr<TSectionBase> TBodyBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TBodyBlock>(Parent, *this);
}

ThtguResultType TBodyBlock::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                   TIDObject*& FormControl, QString& ATitle)
{
    // The content is asked first, so a title found there wins over the body's.
    ThtguResultType Result = MyCell->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    // The body's title shows anywhere on the page.
    if (!(Result & guTitle) && !BlockTitle().isEmpty()) {
        ATitle = BlockTitle();
        Result |= guTitle;
    }
    return Result;
}

// Lays out the body in the full width of the manager it is given; the X and reference arguments
// are unused. The order counts: margins are resolved, then the indents set, the content laid out,
// and its bottoms read before they are overwritten.
int32_t TBodyBlock::DrawLogic1(QPainter* Canvas, int32_t, int32_t Y, int32_t, int32_t, int32_t AWidth,
                               int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                               int32_t& Curs)
{
    YDraw = Y;
    StartCurs = Curs;
    int32_t AutoCount = 0;
    ConvertMargins(AWidth, AHeight, AutoCount);
    // An automatic side margin counts as 0 here. It has to be replaced before the sums below,
    // which would otherwise add the AutoValue marker as if it were a width.
    if (Marg(I::MarginLeft) == AutoValue)
        Marg(I::MarginLeft) = 0;
    if (Marg(I::MarginRight) == AutoValue)
        Marg(I::MarginRight) = 0;
    ApplyMinMaxAndBoxSizingToBox();

    // The body always fills its indent manager's width.
    const int32_t XL = Marg(I::MarginLeft) + Marg(I::PaddingLeft) + Marg(I::BorderLeftWidth);
    // With a manager width of 800 and side margins of 8, without padding or border, XL is 8 and
    // ContentWidth 784.
    ContentWidth = IMgr.Width - XL - Marg(I::MarginRight) - Marg(I::PaddingRight) - Marg(I::BorderRightWidth);
    DrawTop = MarginTop();
    // LayoutContent throws when its cell has no manager.
    MyCell->IMgr = &IMgr;

    const TIndentOwner SaveOwner = IMgr.CurrentID;
    IMgr.CurrentID = this;
    const int LIndex = IMgr.SetLeftIndent(XL, Y);
    const int RIndex = IMgr.SetRightIndent(XL + ContentWidth, Y);

    ContentTop = Y + MarginTop() + Marg(I::PaddingTop) + Marg(I::BorderTopWidth);
    // The page's height is the body's, when it is all the page holds, and
    // that is at least its content's lowest bottom plus what lies below it.
    if (FDocument) {
        // Cleared first, so a cell watched in an earlier layout is not watched by accident in this
        // one.
        FDocument->StopCell = nullptr;
        if (FDocument->StopWhenTallerThan > 0 && OwnerCell() == FDocument && FDocument->Count() == 1) {
            FDocument->StopCell = MyCell.get();
            // Turns the height limit of the page into one for the content: with Y 0, a limit of
            // 600 and 8 below the content, StopBelow is 592. The sum is done in 64 bits and
            // clamped, so large margins cannot overflow it.
            FDocument->StopBelow = int32_t(std::clamp<int64_t>(
                int64_t(Y) + FDocument->StopWhenTallerThan -
                    (int64_t(Marg(I::PaddingBottom)) + Marg(I::BorderBottomWidth) + MarginBottom()),
                std::numeric_limits<int32_t>::min() / 2, std::numeric_limits<int32_t>::max()));
        }
    }
    int32_t SW = 0;
    MyCell->LayoutContent(Canvas, XL, ContentTop, 0, 0, ContentWidth, AHeight - MarginTop() - MarginBottom(), BlHt,
                          SW, Curs);
    Len = Curs - StartCurs;
    // ContentTop is the least value, which covers a body without content.
    const int32_t CB = std::max(ContentTop, MyCell->tcContentBot);
    ContentBot = CB + Marg(I::PaddingBottom) + Marg(I::BorderBottomWidth) + MarginBottom();
    DrawBot = std::max(CB, MyCell->tcDrawBot) + Marg(I::PaddingBottom) + Marg(I::BorderBottomWidth);
    // As a containing block the body reaches far below any content.
    MyCell->tcDrawTop = 0;
    MyCell->tcContentBot = 999000;
    SectionHeight = DrawBot + MarginBottom() - Y;

    IMgr.FreeLeftIndentRec(LIndex);
    IMgr.FreeRightIndentRec(RIndex);
    // What the manager tracks may reach lower than the content, so DrawHeight can exceed
    // SectionHeight.
    DrawHeight = std::max(IMgr.ImageBottom() - Y, SectionHeight);
    IMgr.CurrentID = SaveOwner;
    // With a manager width of 800, content 1000 wide and side margins of 8, the result is 1016;
    // narrower content gives 800.
    MaxWidth = std::max(IMgr.Width, std::max(SW, ContentWidth) + Marg(I::MarginLeft) + Marg(I::MarginRight));
    if (PaintCount() == 0)
        DrawSort();
    return SectionHeight;
}

int32_t TBodyBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t, int32_t, int32_t)
{
    // The left edge comes from the manager rather than from the arguments, which are ignored.
    const int32_t XRef = IMgr.LfEdge;
    const int32_t X = XRef + Marg(I::MarginLeft) + Marg(I::BorderLeftWidth) + Marg(I::PaddingLeft);
    const TIndentOwner SaveOwner = IMgr.CurrentID;
    IMgr.CurrentID = this;
    try {
        DrawTheList(Canvas, ARect, ContentWidth, X, XRef, 0);
    } catch (...) {
        // The manager is the caller's, so its owner is put back on this path too before the
        // exception goes on.
        IMgr.CurrentID = SaveOwner;
        throw;
    }
    IMgr.CurrentID = SaveOwner;
    DrawRect = EdgeRect(X, YDraw, X + ContentWidth, YDraw + DrawHeight);
    return YDraw + SectionHeight;
}

// ---- TBlockLI (construction) ----------------------------------------------

TBlockLI::TBlockLI(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, TElemSymb Sy,
                   bool APlain, QChar AIndexType, int32_t AListNumb, int32_t ListLevel)
    : TBlock(Parent, Attributes, Prop)
{
    // lbBlank stands for no list style given; the markup's own type then decides below.
    const ThtBulletStyle S = Prop ? Prop->GetListStyleType() : ThtBulletStyle::lbBlank;
    const bool HasStyle = S != ThtBulletStyle::lbBlank;
    if (HasStyle)
        FListStyleType = S;
    switch (Sy) {
    case TElemSymb::OLSy:
        FListType = ThtListType::Ordered;
        if (!HasStyle) {
            switch (AIndexType.unicode()) {
            case u'A': FListStyleType = ThtBulletStyle::lbUpperAlpha; break;
            case u'I': FListStyleType = ThtBulletStyle::lbUpperRoman; break;
            case u'a': FListStyleType = ThtBulletStyle::lbLowerAlpha; break;
            case u'i': FListStyleType = ThtBulletStyle::lbLowerRoman; break;
            default: FListStyleType = ThtBulletStyle::lbDecimal; break;
            }
        }
        break;
    case TElemSymb::ULSy:
    case TElemSymb::DirSy:
    case TElemSymb::MenuSy:
        FListType = ThtListType::Unordered;
        // Tested before HasStyle, so a plain or inline list shows no marker even when its style
        // names one.
        if (APlain || FDisplay == ThtDisplayStyle::pdInline) {
            FListStyleType = ThtBulletStyle::lbNone;
        } else if (!HasStyle) {
            switch (AIndexType.unicode()) {
            case u'c': FListStyleType = ThtBulletStyle::lbCircle; break;
            case u'd': FListStyleType = ThtBulletStyle::lbDisc; break;
            case u's': FListStyleType = ThtBulletStyle::lbSquare; break;
            default: {
                // Nested lists cycle disc, circle, square from the outermost.
                static const ThtBulletStyle ByLevel[3] = {ThtBulletStyle::lbSquare, ThtBulletStyle::lbDisc,
                                                          ThtBulletStyle::lbCircle};
                // Adding 3 before the second remainder keeps the index within 0 to 2 even for a
                // negative level. Levels 1, 2 and 3 give disc, circle and square, and 4 is a disc
                // again.
                FListStyleType = ByLevel[((ListLevel % 3) + 3) % 3];
                break;
            }
            }
        }
        break;
    case TElemSymb::DLSy:
        FListType = ThtListType::Definition;
        break;
    // Any other symbol means an item outside a list, which gets a disc unless a style says
    // otherwise.
    default:
        FListType = ThtListType::liAlone;
        if (!HasStyle)
            FListStyleType = ThtBulletStyle::lbDisc;
        break;
    }
    // Items take no default indent of their own: the list's padding holds the
    // markers. An item outside any list makes room for its bullet itself.
    const QVariant& ML = std::as_const(MargArrayO)[MarginLeft - cMarginFirst];
    // A margin held as another type, such as text, is left as given.
    const bool Numeric = ML.typeId() == QMetaType::Int || ML.typeId() == QMetaType::Double;
    // The 16 matches Draw1, which starts its widest bullet and a marker image 16 pixels left of
    // the content.
    if (FListType == ThtListType::liAlone && Numeric && (ML.toInt() == UnsetValue || ML.toInt() == 0))
        SetSpecifiedMargin(MarginLeft, 16);
    else if (Numeric && ML.toInt() == UnsetValue)
        SetSpecifiedMargin(MarginLeft, 0);

    FListNumb = AListNumb;
    if (Prop) {
        ThtFontInfo Info;
        Prop->BuildFontInfo(Info);
        const ThtFont Font = GetFontCache().FontLike(Info, Prop->PixelsPerInch());
        if (FDocument)
            FListFont = FDocument->Links.ShareFont(Font);
        else
            FListFont = std::make_shared<const ThtFont>(Font);
#if VESK_BLOCK_BACKGROUND_IMAGES
        const QString ImageURL = Prop->GetListStyleImage();
        if (!ImageURL.isEmpty())
            Image = std::make_unique<TImageObj>(MyCell.get(), ImageURL);
#endif
    } else {
        // A default font is stored even without properties, because Draw1 and the copy constructor
        // use FListFont without a test for null.
        FListFont = std::make_shared<const ThtFont>();
    }
}

// The copy gets a font object of its own, and an image only if the source still has one.
TBlockLI::TBlockLI(TCellBasic* Parent, const TBlockLI& Source)
    : TBlock(Parent, Source),
      FListType(Source.FListType),
      FListNumb(Source.FListNumb),
      FListStyleType(Source.FListStyleType),
      FListFont(std::make_shared<const ThtFont>(*Source.FListFont))
{
#if VESK_BLOCK_BACKGROUND_IMAGES
    if (Source.Image)
        Image = std::make_unique<TImageObj>(MyCell.get(), *Source.Image);
#endif
}

TBlockLI::~TBlockLI() = default;

std::unique_ptr<TSectionBase> TBlockLI::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TBlockLI>(Parent, *this);
}

void TBlockLI::SetListFont(const ThtFont& Value)
{
    // Puts a new font in place instead of changing the old one, which other holders of the shared
    // pointer may still use.
    FListFont = std::make_shared<const ThtFont>(Value);
}

int32_t TBlockLI::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                             int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
#if VESK_BLOCK_BACKGROUND_IMAGES
    if (Image) {
        // The image has to be resolved before the layout, so that a broken one is already gone
        // when the item is painted.
        Image->DrawLogicInline(Canvas, nullptr, 100, 0);
        if (Image->Image() == BrokenImage())
            Image.reset();  // the bullet or number stands in
    }
#endif
    // Zero means that no baseline is known. Draw1 then paints no marker, so a value from an
    // earlier layout must not survive.
    FirstLineHt = 0;
    if (!FDocument)
        return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
    // The first text line laid out inside the item writes its baseline here.
    FDocument->FirstLineHtPtr = &FirstLineHt;
    // Takes the pointer back on each way out, exceptions included; otherwise a later text line
    // could write its baseline into this item.
    struct TResetPtr
    {
        ThtDocument& Doc;
        ~TResetPtr() { Doc.FirstLineHtPtr = nullptr; }
    } Reset{*FDocument};
    return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}

// Paints the block first, then its marker to the left of the content, on the baseline found during
// layout.
int32_t TBlockLI::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                        int32_t YRef)
{
    const int32_t Result = TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
    X += FIndent;
    if (FirstLineHt <= 0 || !FDocument || !Canvas || FDocument->NoOutput ||
        Visibility == ThtVisibilityStyle::viHidden)
        return Result;
    const ThtDocument& Doc = *FDocument;
    const int32_t B = FirstLineHt - Doc.YOff;
    // The 50 pixels of slack keep a marker that reaches into the area from a baseline just outside
    // it: for an area from 0 to 600, baselines from -50 to 650 pass.
    if (B < ARect.top() - 50 || B > ARect.top() + ARect.height() + 50)
        return Result;

#if VESK_BLOCK_BACKGROUND_IMAGES
    // While the image is still loading, the test fails and the bullet or number is painted for
    // now. A loaded image stands with its lower edge on the baseline.
    if (Image && Image->Image() != WaitingImage() && Doc.ShowImages) {
        Image->DrawImage(Canvas, X - 16, B - Image->ObjHeight, Image->Image());
        return Result;
    }
#endif
    if (FListType == ThtListType::None || FListType == ThtListType::Definition)
        return Result;

    const ThtColor FontColor = Doc.ThemedColorToRGB(FListFont->Color, ThtStyleElement::htseFont);
    const QColor Colour = ThtColorToQColor(FontColor);
    const QString Text = MarkerText(FListStyleType, FListNumb);
    Canvas->save();
    if (!Text.isEmpty()) {
        Canvas->setFont(MakeQFont(*FListFont));
        Canvas->setPen(Colour);
        Canvas->setBackgroundMode(Qt::TransparentMode);
        const int32_t W = GetTextWidth(Canvas, *FListFont, Text);
        // The text ends 10 pixels left of the content, so numbers of different lengths line up on
        // the right: with X 40 and a width of 14 it runs from 16 to 30.
        Canvas->drawText(QPoint(X - W - 10, B), Text);  // baseline at B
    } else {
        Canvas->setRenderHint(QPainter::Antialiasing, false);
        Canvas->setPen(QPen(Colour, 0));
        switch (FListStyleType) {
        // An outline 7 pixels across, from column X - 16 to X - 10, with its lowest row just above
        // the baseline.
        case ThtBulletStyle::lbCircle:
            Canvas->setBrush(Qt::NoBrush);
            Canvas->drawEllipse(EllipseIn(X - 16, B - 7, X - 9, B));
            break;
        // Smaller than the circle: 5 pixels across, from X - 15 to X - 11, and one row higher.
        case ThtBulletStyle::lbDisc:
            Canvas->setBrush(Colour);
            Canvas->drawEllipse(EllipseIn(X - 15, B - 6, X - 10, B - 1));
            break;
        case ThtBulletStyle::lbSquare:
            Canvas->fillRect(EdgeRect(X - 15, B - 6, X - 10, B - 1), Colour);
            break;
        // Styles without a shape, such as lbNone, end here and paint nothing.
        default:
            break;
        }
    }
    Canvas->restore();
    return Result;
}

// ---- THRBlock -------------------------------------------------------------

THRBlock::THRBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TBlock(Parent, Attributes, Prop)
{
}

THRBlock::THRBlock(TCellBasic* Parent, const THRBlock& Source) : TBlock(Parent, Source), Align(Source.Align) {}

std::unique_ptr<TSectionBase> THRBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<THRBlock>(Parent, *this);
}

// Settles the rule's width, shifts it by its left margin to align it and passes the height on to
// the rule. It changes MargArray in place and expects freshly converted margins: a second call on
// the same values would shift a centred rule again.
int32_t THRBlock::FindWidth(QPainter*, int32_t AWidth, int32_t, int32_t)
{
    // Returns a reference into the array, so the assignments below change the block's own
    // measures.
    auto M = [this](ThtPropertyIndex I) -> int32_t& { return MargArray[size_t(I - cMarginFirst)]; };
    using I = ThtPropertyIndex;
    // An absolutely positioned rule is placed by its offsets, so alignment must not move it.
    if (FPositioning == ThtBoxPositionStyle::posAbsolute)
        Align = ThtJustify::Left;
    const int32_t L = M(I::MarginLeft) + M(I::PaddingLeft) + M(I::BorderLeftWidth);
    const int32_t R = M(I::MarginRight) + M(I::PaddingRight) + M(I::BorderRightWidth);
    // With AWidth 500 and 10 taken on each side, a width of 600 is cut to 480, and an unset one
    // becomes 480 too. The floor of 15 applies only to an unset width.
    const int32_t W = M(I::piWidth) > 0 ? std::min(M(I::piWidth), AWidth - L - R) : std::max(15, AWidth - L - R);
    M(I::piWidth) = W;
    // The room left over goes into the left margin: with AWidth 500, a width of 200 and no side
    // margins, E is 300, so a centred rule moves by 150 and a right-aligned one by 300.
    const int32_t E = AWidth - W - L - R;
    if (E > 0 && Align == ThtJustify::Centered)
        M(I::MarginLeft) += E / 2;
    else if (E > 0 && Align == ThtJustify::Right)
        M(I::MarginLeft) += E;
    // In a copied document the rule keeps the height it was copied with. If MyHRule is null or not
    // a THorzLine, the cast gives null and nothing is set.
    if (!IsCopy())
        if (auto* Rule = dynamic_cast<THorzLine*>(MyHRule))
            Rule->VSize = M(I::piHeight);
    return W;
}
