#include "html/layout/special_blocks.h"

#include "html/foundation/html_symbols.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/sel_text.h"
#include "html/style/html_fonts.h"
#include "html/style/style_values.h"

// Marker images are image objects; until those are part of the library an
// item has none.
#if __has_include("html/layout/block_box_images.h")
#include "html/layout/block_box_images.h"
#elif __has_include("html/layout/image_objects.h")
#include "html/layout/image_objects.h"
#else
class TImageObj
{
public:
    virtual ~TImageObj() = default;
};
#endif

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace {

// The document's colour after the visual style, as red-green-blue.
ThtColor DocumentRGB(const ThtDocument* Doc, ThtColor C, ThtStyleElement E)
{
    return ThtColorToRGB(Doc ? Doc->ThemedColor(C, E) : C);
}

QString RomanNumeral(int N)
{
    static const struct
    {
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
    if (Pos != B) {
        const QPoint Step((B.x() > Pos.x()) - (B.x() < Pos.x()), (B.y() > Pos.y()) - (B.y() < Pos.y()));
        Canvas.drawLine(Pos, B - Step);
    }
    Pos = B;
}

}  // namespace

// ---- TBlockLI -------------------------------------------------------------

QString TBlockLI::MarkerText(ThtBulletStyle Style, int32_t ListNumb)
{
    // The letter and numeral tables start at 1; numbers below show as they
    // are rather than reading before the table.
    const int N = std::min(ListNumb, 26);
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
    default:
        return QString();
    }
    if (Style == ThtBulletStyle::lbUpperAlpha || Style == ThtBulletStyle::lbUpperRoman)
        S = S.toUpper();
    return S + QLatin1Char('.');
}

// ---- TPage ----------------------------------------------------------------

TPage::TPage(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TSectionBase(Parent, Attributes, Prop)
{
    if (FDisplay == ThtDisplayStyle::pdUnassigned)
        FDisplay = ThtDisplayStyle::pdBlock;
}

std::unique_ptr<TSectionBase> TPage::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TPage>(Parent, *this);
}

int32_t TPage::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                     int32_t YRef)
{
    const int32_t Result = TSectionBase::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
    if (FDocument && FDocument->Printing) {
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
                if (ParseColorValue(A.Name, false, C)) {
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
                if (A.Value >= 1 && A.Value <= 20)
                    VSize = A.Value;
                break;
            case TAttrSymb::WidthSy:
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
        UseDefBorder = !Prop->BorderStyleNotBlank();
        Prop->Assign(QVariant(int(VSize)), ThtPropertyIndex::piHeight);
        const ThtColor Fore = Prop->GetOriginalForegroundColor();
        if (Fore != clNone)
            Color = Fore;
        const QVariant& TA = (*Prop)[ThtPropertyIndex::TextAlign];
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

int32_t THorzLine::DrawLogic1(QPainter*, int32_t X, int32_t Y, int32_t, int32_t, int32_t AWidth, int32_t, int32_t,
                              TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
    YDraw = Y;
    ContentTop = Y;
    DrawTop = Y;
    StartCurs = Curs;
    // As wide as the room left between the floats at this height.
    Indent = std::max(0, IMgr.LeftIndent(Y) - X);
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
    if (Y0 + SectionHeight < ARect.top() || Y0 >= ARect.top() + ARect.height() ||
        (Doc.Printing && YDraw >= Doc.PageBottom))
        return Result;
    const int32_t X1 = X + Indent;
    const int32_t X2 = X1 + Width;

    Canvas->save();
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    if (Color != clNone) {
        Canvas->fillRect(QRect(X1, Y0, X2 - X1, VSize),
                         ThtColorToQColor(DocumentRGB(&Doc, Color, ThtStyleElement::htseClient)));
    } else if (UseDefBorder) {
        const bool Light =
            Doc.Printing || DocumentRGB(&Doc, Doc.BackGround, ThtStyleElement::htseFont) == RGBColor(255, 255, 255);
        const QPaintDevice* Device = Canvas->device();
        const bool Black = NoShade || (Doc.Printing && Device && Device->depth() == 1);
        const ThtColor LightPen = Black ? ThtColor(0)
                                  : Light ? RGBColor(0xC0, 0xC0, 0xC0)
                                          : DocumentRGB(&Doc, clBtnHighlight, ThtStyleElement::htseClient);
        const ThtColor ShadowPen = Black ? ThtColor(0) : DocumentRGB(&Doc, clBtnShadow, ThtStyleElement::htseFont);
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
    FDocument->FirstPageItem = false;
    return Result;
}

void THorzLine::CopySelectedText()
{
    if (FDocument && FDocument->CB)
        FDocument->CB->AddTextCR(u"", 0);
}

// ---- TBodyBlock -----------------------------------------------------------

TBodyBlock::TBodyBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TBlock(Parent, Attributes, Prop)
{
    FPositioning = ThtBoxPositionStyle::posStatic;
}

TBodyBlock::TBodyBlock(TCellBasic* Parent, const TBodyBlock& Source) : TBlock(Parent, Source) {}

std::unique_ptr<TSectionBase> TBodyBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TBodyBlock>(Parent, *this);
}

ThtguResultType TBodyBlock::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                   TIDObject*& FormControl, QString& ATitle)
{
    return TBlock::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
}

int32_t TBodyBlock::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                               int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                               int32_t& Curs)
{
    return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}

int32_t TBodyBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                          int32_t YRef)
{
    return TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
}

// ---- TBlockLI (construction) ----------------------------------------------

TBlockLI::TBlockLI(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, TElemSymb Sy,
                   bool APlain, QChar AIndexType, int32_t AListNumb, int32_t ListLevel)
    : TBlock(Parent, Attributes, Prop)
{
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
                FListStyleType = ByLevel[((ListLevel % 3) + 3) % 3];
                break;
            }
            }
        }
        break;
    case TElemSymb::DLSy:
        FListType = ThtListType::Definition;
        break;
    default:
        FListType = ThtListType::liAlone;
        if (!HasStyle)
            FListStyleType = ThtBulletStyle::lbDisc;
        break;
    }
    FListNumb = AListNumb;
    FListFont = std::make_unique<ThtFont>();
    if (Prop) {
        ThtFontInfo Info;
        Prop->BuildFontInfo(Info);
        FListFont = GetFontCache().GetFontLike(Info, Prop->PixelsPerInch());
    }
}

TBlockLI::TBlockLI(TCellBasic* Parent, const TBlockLI& Source)
    : TBlock(Parent, Source),
      FListType(Source.FListType),
      FListNumb(Source.FListNumb),
      FListStyleType(Source.FListStyleType),
      FListFont(std::make_unique<ThtFont>(*Source.FListFont))
{
}

TBlockLI::~TBlockLI() = default;

std::unique_ptr<TSectionBase> TBlockLI::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TBlockLI>(Parent, *this);
}

void TBlockLI::SetListFont(const ThtFont& Value)
{
    FListFont->Assign(Value);
}

int32_t TBlockLI::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                             int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
    return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}

int32_t TBlockLI::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                        int32_t YRef)
{
    return TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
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

int32_t THRBlock::FindWidth(QPainter*, int32_t AWidth, int32_t, int32_t)
{
    auto M = [this](ThtPropertyIndex I) -> int32_t& { return MargArray[size_t(I - cMarginFirst)]; };
    using I = ThtPropertyIndex;
    if (FPositioning == ThtBoxPositionStyle::posAbsolute)
        Align = ThtJustify::Left;
    const int32_t L = M(I::MarginLeft) + M(I::PaddingLeft) + M(I::BorderLeftWidth);
    const int32_t R = M(I::MarginRight) + M(I::PaddingRight) + M(I::BorderRightWidth);
    const int32_t W = M(I::piWidth) > 0 ? std::min(M(I::piWidth), AWidth - L - R) : std::max(15, AWidth - L - R);
    M(I::piWidth) = W;
    const int32_t E = AWidth - W - L - R;
    if (E > 0 && Align == ThtJustify::Centered)
        M(I::MarginLeft) += E / 2;
    else if (E > 0 && Align == ThtJustify::Right)
        M(I::MarginLeft) += E;
    if (!IsCopy())
        if (auto* Rule = dynamic_cast<THorzLine*>(MyHRule))
            Rule->VSize = M(I::piHeight);
    return W;
}
