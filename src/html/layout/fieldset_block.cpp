#include "html/layout/fieldset_block.h"

#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/line_records.h"
#include "html/layout/section_cells.h"
#include "html/layout/text_section.h"
#include "html/style/style_margins.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <utility>

namespace {

using I = ThtPropertyIndex;

constexpr ThtColor cFieldsetBorderColor = 165 | (172 << 8) | (178 << 16);
constexpr int32_t cFieldsetBorderWidth = 1;
constexpr int32_t cFieldsetPadding = 10;
constexpr int32_t cFieldsetTopMargin = 10;
// Box lengths are kept within this, as the block keeps its own.
constexpr int32_t cLengthLimit = 1 << 24;

bool IsUnsetValue(const QVariant& V)
{
    if (!V.isValid())
        return true;
    if (V.typeId() == QMetaType::QString)
        return V.toString().trimmed().isEmpty();
    bool Ok = false;
    const qlonglong N = V.toLongLong(&Ok);
    return Ok && N == UnsetValue;
}

int32_t Limited(int64_t V) { return int32_t(std::clamp<int64_t>(V, -cLengthLimit, cLengthLimit)); }

// Painting of the block with the legend's rectangle cut out of the clipping;
// the canvas's clipping is back as it was afterwards, also when painting throws.
class TLegendHole
{
public:
    TLegendHole(QPainter* Canvas, const QRect& Hole) : FCanvas(Canvas)
    {
        if (!FCanvas)
            return;
        FCanvas->save();
        const QRegion Base = FCanvas->hasClipping()
                                 ? FCanvas->clipRegion()
                                 : QRegion(-cLengthLimit, -cLengthLimit, 2 * cLengthLimit, 2 * cLengthLimit);
        FCanvas->setClipRegion(Base.subtracted(QRegion(Hole)));
    }
    ~TLegendHole()
    {
        if (FCanvas)
            FCanvas->restore();
    }
    TLegendHole(const TLegendHole&) = delete;
    TLegendHole& operator=(const TLegendHole&) = delete;

private:
    QPainter* FCanvas;
};

}  // namespace

TFieldsetBlock::TFieldsetBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TBlock(Parent, Attributes, Prop, TBlockKind::bkFieldset)
{
    HasBorderStyle = true;
    // What the style leaves unset gets the fieldset's look; what it sets,
    // "none" included, stays.
    static constexpr I Styles[4] = {I::BorderTopStyle, I::BorderRightStyle, I::BorderBottomStyle,
                                    I::BorderLeftStyle};
    static constexpr I Colors[4] = {I::BorderTopColor, I::BorderRightColor, I::BorderBottomColor,
                                    I::BorderLeftColor};
    static constexpr I Widths[4] = {I::BorderTopWidth, I::BorderRightWidth, I::BorderBottomWidth,
                                    I::BorderLeftWidth};
    static constexpr I Paddings[4] = {I::PaddingTop, I::PaddingRight, I::PaddingBottom, I::PaddingLeft};
    // The specified array holds resolved styles and colours (an unset colour
    // already is the text colour), so those two are judged by the style itself.
    const TProperties* P = FProperties.get();
    for (int K = 0; K < 4; ++K) {
        if (!P || IsUnsetValue((*P)[Styles[K]]))
            MarginAt(MargArrayO, Styles[K]) = int(ThtBorderStyle::bssSolid);
        if (!P || IsUnsetValue((*P)[Colors[K]]))
            MarginAt(MargArrayO, Colors[K]) = int(cFieldsetBorderColor);
        if (IsUnsetValue(MarginAt(MargArrayO, Widths[K])))
            MarginAt(MargArrayO, Widths[K]) = cFieldsetBorderWidth;
        if (IsUnsetValue(MarginAt(MargArrayO, Paddings[K])))
            MarginAt(MargArrayO, Paddings[K]) = cFieldsetPadding;
    }
    FLegend = std::make_unique<TBlockCell>(this);
    // Only now the top border and padding are known that keep the top margin
    // from collapsing with the previous sibling's.
    CollapseAdjoiningMargins();
}

TFieldsetBlock::TFieldsetBlock(TCellBasic* Parent, const TFieldsetBlock& Source) : TBlock(Parent, Source)
{
    FLegend = std::make_unique<TBlockCell>(this, *Source.FLegend);
    FLegend->CellHeight = Source.FLegend->CellHeight;
    FLegend->TextWidth = Source.FLegend->TextWidth;
}

TFieldsetBlock::~TFieldsetBlock()
{
    // The legend's nodes refer to this block: they go first.
    FLegend.reset();
}

std::unique_ptr<TSectionBase> TFieldsetBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TFieldsetBlock>(Parent, *this);
}

void TFieldsetBlock::ContentMinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                                        int32_t AvailableHeight)
{
    int32_t LegendMin = 0, LegendMax = 0;
    FLegend->MinMaxWidth(Canvas, LegendMin, LegendMax, AvailableWidth, AvailableHeight);
    TBlock::ContentMinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
    Min = std::max(Min, LegendMin);
    Max = std::max(Max, LegendMax);
}

void TFieldsetBlock::ConvertMargins(int32_t BaseWidth, int32_t BaseHeight, int32_t& AutoCount)
{
    TBlock::ConvertMargins(BaseWidth, BaseHeight, AutoCount);
    const QVariant& Top = MarginAt(std::as_const(MargArrayO), I::MarginTop);
    // The default paragraph spacing is no length of its own.
    const bool ParaSpace = !IsUnsetValue(Top) && Top.typeId() != QMetaType::QString && Top.toInt() == ParagraphSpaceValue;
    MarginTop() = ParaSpace ? 14
                            : Limited(VariantToPixels(Top, false, BaseHeight, FEmSize, FExSize, cFieldsetTopMargin,
                                                      PixelsPerInch()));
    // The top margin, border and padding together as high as the legend puts
    // the border line about halfway down the legend.
    const int64_t Excess =
        int64_t(FLegend->CellHeight) - (int64_t(MarginTop()) + Marg(I::BorderTopWidth) + Marg(I::PaddingTop));
    if (Excess > 0) {
        Marg(I::PaddingTop) = Limited(Marg(I::PaddingTop) + Excess / 2);
        MarginTop() = Limited(MarginTop() + (Excess - Excess / 2));
    }
}

void TFieldsetBlock::LayoutLegend(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef,
                                  int32_t HeightLimit, TIndentManager& IMgr, int32_t& Curs)
{
    const TIndentOwner PrevOwner = IMgr.CurrentID;
    IMgr.CurrentID = this;
    FLegend->IMgr = &IMgr;
    const int LIndex = IMgr.SetLeftIndent(X, Y);
    const int RIndex = IMgr.SetRightIndent(Limited(int64_t(X) + ContentWidth), Y);
    try {
        int32_t LegendWidth = 0;
        FLegend->LayoutContent(Canvas, X, Y, XRef, YRef, ContentWidth, Marg(I::piHeight), HeightLimit, LegendWidth,
                               Curs);
    } catch (...) {
        IMgr.FreeLeftIndentRec(LIndex);
        IMgr.FreeRightIndentRec(RIndex);
        IMgr.CurrentID = PrevOwner;
        throw;
    }
    IMgr.FreeLeftIndentRec(LIndex);
    IMgr.FreeRightIndentRec(RIndex);
    IMgr.CurrentID = PrevOwner;
    FLegendTop = Y;
}

int32_t TFieldsetBlock::LegendLeft(int32_t X) const
{
    // As the block paints its content: floats and positioned boxes have
    // their own place, FIndent leads to the content's left edge.
    if (IsPositionedOutOfFlow())
        X = LeftP;
    else if (FPositioning == ThtBoxPositionStyle::posRelative)
        X = Limited(int64_t(X) + LeftP);
    return Limited(int64_t(X) + FIndent);
}

int32_t TFieldsetBlock::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef,
                                   int32_t AWidth, int32_t AHeight, int32_t BlHt, TIndentManager& IMgr,
                                   int32_t& MaxWidth, int32_t& Curs)
{
    if (GetInnerDisplay() == ThtDisplayStyle::pdNone) {
        SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
        MaxWidth = 0;
        return 0;
    }

    // The legend is laid out first: the box conversion below needs its height.
    int32_t AutoCount = 0;
    TBlock::ConvertMargins(AWidth, AHeight, AutoCount);
    ApplyMinMaxAndBoxSizingToBox();
    // The width the block will give its content (a set width, auto margins,
    // shrink-to-fit), so that the legend wraps inside the box; for an auto
    // width this is AWidth less margins, borders and paddings.
    ContentWidth = std::max(0, FindWidth(Canvas, AWidth, AHeight, AutoCount));
    const int32_t LeftPart = Marg(I::MarginLeft) + Marg(I::BorderLeftWidth) + Marg(I::PaddingLeft);
    const int32_t HeightLimit = Marg(I::piHeight) > 0 ? Marg(I::piHeight) : (AHeight > 0 ? AHeight : BlHt);
    const int32_t LegendCurs = Curs;
    const int32_t LegendX = Limited(int64_t(X) + LeftPart);
    LayoutLegend(Canvas, LegendX, Y, XRef, YRef, HeightLimit, IMgr, Curs);

    const int32_t Result = TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
    // The block's character range takes in the legend's, which comes first.
    StartCurs = LegendCurs;
    Len = Curs - StartCurs;

    // A float, a positioned box or one moved down by clearance is not where
    // the legend went: it follows the box, over the box's content width.
    if (FLegend->Count() > 0) {
        const bool OwnManager = (IsFloat() || IsPositionedOutOfFlow()) && MyCell->IMgr;
        const int32_t BoxX = Limited(int64_t(IsPositionedOutOfFlow() ? LeftP : X) + FIndent);
        int32_t BoxY = Limited(int64_t(DrawTop) - std::max(0, MarginTop()));
        if (FPositioning == ThtBoxPositionStyle::posRelative)
            BoxY = Limited(int64_t(BoxY) + TopP);
        if (BoxX != LegendX || BoxY != Y || OwnManager) {
            int32_t Again = LegendCurs;
            LayoutLegend(Canvas, BoxX, BoxY, XRef, YRef, HeightLimit, OwnManager ? *MyCell->IMgr : IMgr, Again);
        }
    }
    return Result;
}

int32_t TFieldsetBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                              int32_t YRef)
{
    if (GetInnerDisplay() == ThtDisplayStyle::pdNone)
        return 0;
    const int32_t L = LegendLeft(X);
    const int32_t Top = FLegendTop - (FDocument ? FDocument->YOff : 0);
    // The gap runs from 2 pixels before the legend text to 2 pixels after
    // it; a centred or right-aligned legend moves it along.
    int32_t MinIndent = 0, MaxIndent = 0;
    bool First = true;
    for (int K = 0; K < FLegend->Count(); ++K)
        if (const auto* S = dynamic_cast<const TSection*>((*FLegend)[K]))
            for (const auto& LR : S->Lines) {
                MinIndent = First ? LR->LineIndent : std::min(MinIndent, LR->LineIndent);
                MaxIndent = First ? LR->LineIndent : std::max(MaxIndent, LR->LineIndent);
                First = false;
            }
    const int32_t HoleLeft = Limited(int64_t(L) + MinIndent - 2);
    const int32_t HoleRight = Limited(int64_t(L) + MaxIndent + FLegend->TextWidth + 2);
    const QRect Hole = EdgeRect(HoleLeft, Top, HoleRight, Top + FLegend->CellHeight);
    FLegend->Draw(Canvas, ARect, ContentWidth, L, FLegendTop, XRef, YRef);
    // Background, border and content appear everywhere but behind the legend.
    TLegendHole Clip(Canvas, Hole);
    return TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
}

// The legend answers first where it has something; a fieldset that is not
// displayed answers nothing, as the block does.

ThtguResultType TFieldsetBlock::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                       TIDObject*& FormControl, QString& ATitle)
{
    if (FDisplay != ThtDisplayStyle::pdNone) {
        const ThtguResultType R = FLegend->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
        if (R != 0)
            return R;
    }
    return TBlock::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
}

int32_t TFieldsetBlock::FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR,
                                   int32_t& CaretHt, bool& Intext) const
{
    if (FDisplay != ThtDisplayStyle::pdNone) {
        const int32_t R = FLegend->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
        if (R >= 0)
            return R;
    }
    return TBlock::FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
}

bool TFieldsetBlock::CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const
{
    if (FDisplay != ThtDisplayStyle::pdNone && FLegend->CursorToXY(Canvas, Cursor, X, Y))
        return true;
    return TBlock::CursorToXY(Canvas, Cursor, X, Y);
}

bool TFieldsetBlock::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const
{
    Obj = nullptr;
    if (FDisplay != ThtDisplayStyle::pdNone && FLegend->GetChAtPos(Pos, Ch, Obj))
        return true;
    return TBlock::GetChAtPos(Pos, Ch, Obj);
}

int32_t TFieldsetBlock::FindSourcePos(int32_t DocPos) const
{
    if (FDisplay != ThtDisplayStyle::pdNone) {
        const int32_t R = FLegend->FindSourcePos(DocPos);
        if (R >= 0)
            return R;
    }
    return TBlock::FindSourcePos(DocPos);
}

int32_t TFieldsetBlock::FindString(int32_t From, const QString& ToFind, bool MatchCase) const
{
    if (FDisplay != ThtDisplayStyle::pdNone) {
        const int32_t R = FLegend->FindString(From, ToFind, MatchCase);
        if (R >= 0)
            return R;
    }
    return TBlock::FindString(From, ToFind, MatchCase);
}

int32_t TFieldsetBlock::FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const
{
    const int32_t R = TBlock::FindStringR(From, ToFind, MatchCase);
    if (R >= 0 || FDisplay == ThtDisplayStyle::pdNone)
        return R;
    return FLegend->FindStringR(From, ToFind, MatchCase);
}

void TFieldsetBlock::AddSectionsToList()
{
    if (FDisplay != ThtDisplayStyle::pdNone)
        FLegend->AddSectionsToList();
    TBlock::AddSectionsToList();
}

void TFieldsetBlock::CopySelectedText()
{
    if (FDisplay != ThtDisplayStyle::pdNone)
        FLegend->CopySelectedText();
    TBlock::CopySelectedText();
}
