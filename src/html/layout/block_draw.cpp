// Painting a block: printed-page breaks, background colour and image, overflow
// clipping, the content in z-order and the border.
#include "html/layout/block_box.h"
#include "html/foundation/html_log.h"
#include "html/layout/block_box_images.h"
#include "html/layout/box_borders.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/floating_objects.h"
#include "html/layout/section_cells.h"
#include "html/layout/special_blocks.h"
#include "html/layout/table_model.h"
#include "html/layout/text_section.h"
#include "html/image/ht_image.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace {

using I = ThtPropertyIndex;

// Clipping of the canvas as it was, put back when the guard goes (also when
// painting throws).
class TClipGuard
{
public:
    explicit TClipGuard(QPainter* Canvas) : FCanvas(Canvas), FHad(Canvas->hasClipping())
    {
        if (FHad)
            FRegion = Canvas->clipRegion();
    }
    ~TClipGuard()
    {
        if (FHad)
            FCanvas->setClipRegion(FRegion);
        else
            FCanvas->setClipping(false);
    }
    TClipGuard(const TClipGuard&) = delete;
    TClipGuard& operator=(const TClipGuard&) = delete;

private:
    QPainter* FCanvas;
    bool FHad;
    QRegion FRegion;
};

// Rows above and below the painted area that are still painted, as the text
// sections do, for what reaches a little beyond its box (italics, outlines).
constexpr int32_t cPaintSlack = 40;

// Paint lists shorter than this are searched entry by entry.
constexpr int cReachMinEntries = 32;

// Bottom edge of a rectangle as an edge (exclusive), as the layout keeps it.
int32_t BottomEdge(const QRect& R) { return R.top() + R.height(); }

// A printed table that would be cut right after its start goes to the next
// page. Without header and footer rows: when it starts in the lower third of
// the page. With them: when the header, the footer and the first body row do
// not fit any more. True when the block is not painted on this page.
bool TableMovesToNextPage(TBlock& Block, ThtDocument& Doc, int32_t YO, int32_t ATop, int32_t PageHeight)
{
    if (Block.BlockKind() != TBlockKind::bkTable || Block.MyCell->Count() == 0)
        return false;
    auto* Table = dynamic_cast<THtmlTable*>((*Block.MyCell)[0]);
    if (!Table)
        return false;
    const int32_t Y = Block.YDraw;
    if (!Table->HeadOrFoot) {
        if (YO > ATop + (2 * PageHeight) / 3 && Y + Block.DrawHeight > Doc.PageBottom &&
            Block.DrawHeight < PageHeight) {
            Doc.PageBottom = std::min(Doc.PageBottom, Y + Block.MarginTop());
            return true;
        }
        return false;
    }
    if (Doc.TableNestLevel != 0 || (Doc.PrintingTable && Doc.PrintingTable != Table))
        return false;
    const size_t FirstBody = size_t(std::max(0, Table->HeaderRowCount));
    const int32_t FirstRow = FirstBody < Table->Rows.size() ? Table->Rows[FirstBody]->RowHeight : 0;
    const int32_t H = Table->HeaderHeight + Table->FootHeight + FirstRow;
    if (YO > ATop && Y + H > Doc.PageBottom && H < PageHeight) {
        const int32_t Half = Table->CellSpacingVert() / 2;
        if (Y + Half < Doc.PageBottom) {
            Doc.PageShortened = true;
            Doc.PageBottom = Y + Half;
        }
        return true;
    }
    return false;
}

}  // namespace

bool HoldsBoxPaintingAway(const TSectionBaseList& L)
{
    for (int K = 0; K < L.Count(); ++K)
        if (HoldsBoxPaintingAway(L[K]))
            return true;
    return false;
}

bool HoldsBoxPaintingAway(const TCellList& Row)
{
    for (int K = 0; K < Row.Count(); ++K)
        if (const TCellObjBase* C = Row[K]; C && C->Cell() && HoldsBoxPaintingAway(*C->Cell()))
            return true;
    return false;
}

bool HoldsBoxPaintingAway(const TSectionBase* S)
{
    if (auto* B = dynamic_cast<const TBlock*>(S))
        return B->PaintsAwayFromItsRows() || (B->MyCell && HoldsBoxPaintingAway(*B->MyCell));
    if (auto* T = dynamic_cast<const THtmlTable*>(S)) {
        for (const auto& Row : T->Rows)
            if (Row && HoldsBoxPaintingAway(*Row))
                return true;
        return false;
    }
    // Leaves; a kind not known here might hold anything.
    return !(dynamic_cast<const TSection*>(S) || dynamic_cast<const THorzLine*>(S) ||
             dynamic_cast<const TLineBreak*>(S) || dynamic_cast<const TFloatingObj*>(S) ||
             dynamic_cast<const TPage*>(S));
}

int32_t TBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                      int32_t YRef)
{
    if (GetInnerDisplay() == ThtDisplayStyle::pdNone)
        return 0;
    const int32_t Y = YDraw;
    const int32_t Result = Y + SectionHeight;
    if (!FDocument)
        return Result;
    // A hidden block paints no box of its own, but a descendant made visible
    // again is painted; what stays hidden inherits it and hides itself. A
    // table keeps its cells' backgrounds and rules in its own painting:
    // hidden, it is passed over whole.
    if (Visibility == ThtVisibilityStyle::viHidden && BlockKind() == TBlockKind::bkTable)
        return Result;
    ThtDocument& Doc = *FDocument;
    if (Doc.SkipDraw) {
        Doc.SkipDraw = false;
        return Result;
    }
    const int32_t YO = Y - Doc.YOff;
    const int32_t ATop = ARect.top();
    const int32_t ABottom = BottomEdge(ARect);
    if (Doc.Printing && FPositioning != ThtBoxPositionStyle::posAbsolute) {
        const int32_t PageHeight = ABottom - ATop;
        if (BreakBefore && !Doc.FirstPageItem) {
            if (ATop + Doc.YOff < Y + MarginTop()) {
                Doc.PageBottom = std::min(Doc.PageBottom, Y + MarginTop());
                Doc.SkipDraw = true;
                return Result;
            }
        } else if (KeepIntact) {
            // The block goes whole to the next page when it fits on one.
            if (YO > ATop && Y + DrawHeight > Doc.PageBottom && DrawHeight - MarginTop() < PageHeight) {
                Doc.PageBottom = std::min(Doc.PageBottom, Y + MarginTop());
                return Result;
            }
        } else if (BreakAfter) {
            if (ATop + Doc.YOff < Y + SectionHeight && Y + SectionHeight < Doc.PageBottom)
                Doc.PageBottom = Y + SectionHeight;
        } else if (TableMovesToNextPage(*this, Doc, YO, ATop, PageHeight)) {
            return Result;
        }
    }

    switch (FPositioning) {
    case ThtBoxPositionStyle::posRelative:
        DrawBlock(Canvas, ARect, IMgr, X + LeftP, Y + TopP, XRef, YRef);
        break;
    case ThtBoxPositionStyle::posAbsolute:
    case ThtBoxPositionStyle::posFixed:
        DrawBlock(Canvas, ARect, IMgr, LeftP, TopP, 0, 0);
        break;
    default:
        DrawBlock(Canvas, ARect, IMgr, X, Y, XRef, YRef);
        break;
    }
    return Result;
}

void TBlock::DrawBlock(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t Y,
                       int32_t XRef, int32_t YRef)
{
    if (!FDocument || !Canvas)
        return;
    ThtDocument& Doc = *FDocument;
    const bool NoBackgrounds = Doc.Printing && !Doc.PrintBackground;
    if (NoBackgrounds)
        NeedDoImageStuff = false;

    // Border box in document coordinates.
    int32_t L, T, R, B;
    if (!IsFloat()) {
        L = X + Marg(I::MarginLeft);
        X += FIndent;
        T = Y + ClearAddon + MarginTop();
        B = ContentBot - MarginBottom();
        if (FPositioning == ThtBoxPositionStyle::posRelative)
            B += TopP;
    } else {
        X += FIndent;
        L = X - Marg(I::PaddingLeft) - Marg(I::BorderLeftWidth);
        T = DrawTop;
        B = ContentBot - MarginBottom();
    }
    R = X + ContentWidth + Marg(I::PaddingRight) + Marg(I::BorderRightWidth);

    const bool Fixed = FPositioning == ThtBoxPositionStyle::posFixed;
    const int32_t Shift = Fixed ? 0 : Doc.YOff;
    MyRect = EdgeRect(L, T - Shift, R, B - Shift);
    MyRectAt = {Shift, Doc.CycleNumber};
    DrawRect = MyRect.translated(0, Doc.YOff);

    // Padding box and content box on the screen, as edges.
    const int32_t PL = L + Marg(I::BorderLeftWidth);
    const int32_t PTop = T - Shift + Marg(I::BorderTopWidth);
    const int32_t PR = R - Marg(I::BorderRightWidth);
    const int32_t PBot = B - Shift - Marg(I::BorderBottomWidth);
    const QRect P = EdgeRect(PL, PTop, PR, PBot);
    const QRect C = EdgeRect(PL + Marg(I::PaddingLeft), PTop + Marg(I::PaddingTop), PR - Marg(I::PaddingRight),
                             PBot - Marg(I::PaddingBottom));

    // The visible band of the padding box, from 2 pixels above the area.
    const int32_t ATop = ARect.top();
    const int32_t ABottom = BottomEdge(ARect);
    const int32_t TopEdge = ATop - 2;
    const int32_t BandTop = std::max(PTop, TopEdge);
    const int32_t BandBottom = std::min(PBot, ABottom);
    const int32_t ImageOffset = std::max(0, TopEdge - PTop);

    // A positioned block or one with a negative margin may leave the table
    // cell it sits in: the cell's clipping is off while it paints.
    std::unique_ptr<TClipGuard> TableClip;
    const bool NegativeMargin = Marg(I::MarginLeft) < 0 || Marg(I::MarginTop) < 0 || Marg(I::MarginRight) < 0 ||
                                Marg(I::MarginBottom) < 0;
    if ((FPositioning != ThtBoxPositionStyle::posStatic || NegativeMargin) && Doc.TableNestLevel > 0) {
        TableClip = std::make_unique<TClipGuard>(Canvas);
        Canvas->setClipping(false);
    }

    const bool OwnBox = Visibility != ThtVisibilityStyle::viHidden;
    if (MyRect.top() <= ABottom && ATop <= BottomEdge(MyRect)) {
        bool Measuring = false;
        try {
            const ThtColor BgColor = MargValue(I::BackgroundColor);
            const bool HasColor = BgColor != clNone;
#if VESK_BLOCK_BACKGROUND_IMAGES
            if (NeedDoImageStuff && BGImage && BGImage->Image() != WaitingImage()) {
                if (BGImage->Image() == BrokenImage()) {
                    BGImage.reset();
                } else {
                    try {
                        const int32_t H = (IsFloat() ? DrawBot : ClientContentBot) - ContentTop +
                                          Marg(I::PaddingTop) + Marg(I::PaddingBottom);
                        BGImage->Image()->TileImage(PRec,
                                                    Marg(I::PaddingLeft) + ContentWidth + Marg(I::PaddingRight),
                                                    H, TiledImage, NoMask);
                    } catch (const std::exception& E) {
                        LogHtmlSkipped("TBlock.Draw", QStringLiteral("background picture"), E);
                        BGImage.reset();
                        TiledImage.reset();
                    }
                }
                NeedDoImageStuff = false;
            }
#endif
            if (Doc.NoOutput) {
                Measuring = true;
            } else if (OwnBox) {
#if VESK_BLOCK_BACKGROUND_IMAGES
                const bool UseTile = !NeedDoImageStuff && BGImage && BGImage->Image() != WaitingImage() &&
                                     TiledImage && Doc.ShowImages;
#else
                const bool UseTile = false;
#endif
                Canvas->save();
                if (HasColor)
                    Canvas->setBrush(ThtColorToQColor(Doc.ThemedColorToRGB(BgColor, ThtStyleElement::htseClient)));
                else
                    Canvas->setBrush(Qt::NoBrush);
                const QRect Band = EdgeRect(PL, BandTop, PR, BandBottom);
                if (!UseTile) {
                    if (!NoBackgrounds && HasColor && Band.isValid())
                        Canvas->fillRect(Band, Canvas->brush());
                } else if (Band.isValid()) {
                    if (IsCopy())
                        TiledImage->PrintUnstretched(*Canvas, PL, BandTop, PR - PL, BandBottom - BandTop, 0,
                                                     ImageOffset, HasColor && Doc.PrintBackground);
                    else
                        TiledImage->DrawUnstretched(*Canvas, PL, BandTop, PR - PL, BandBottom - BandTop, 0,
                                                    ImageOffset, HasColor);
                }
                Canvas->restore();
            }
        } catch (const std::exception& E) {
            // A broken background must not cost the content and the border.
            LogHtmlSkipped("TBlock.Draw", QStringLiteral("background"), E);
        }
        if (Measuring)
            return;
    }

    {
        std::unique_ptr<TClipGuard> OverflowClip;
        // Cut at the padding box: what stands in the padding (the markers of
        // a list's items) is inside.
        if (HideOverflow) {
            OverflowClip = std::make_unique<TClipGuard>(Canvas);
            Canvas->setClipRect(P, Qt::IntersectClip);
        }
        const TIndentOwner SaveOwner = IMgr.CurrentID;
        IMgr.CurrentID = this;
        struct TOwnerGuard
        {
            TIndentManager& M;
            TIndentOwner Owner;
            ~TOwnerGuard() { M.CurrentID = Owner; }
        } OwnerGuard{IMgr, SaveOwner};
        switch (FPositioning) {
        case ThtBoxPositionStyle::posRelative:
            DrawTheList(Canvas, ARect, ContentWidth, X, L + Marg(I::BorderLeftWidth) + Marg(I::PaddingLeft),
                        Y + MarginTop() + Marg(I::BorderTopWidth) + Marg(I::PaddingTop));
            break;
        case ThtBoxPositionStyle::posAbsolute:
            DrawTheList(Canvas, ARect, ContentWidth, X, L + Marg(I::BorderLeftWidth),
                        Y + MarginTop() + Marg(I::BorderTopWidth));
            break;
        case ThtBoxPositionStyle::posFixed:
            DrawTheList(Canvas, ARect, ContentWidth, X, PL, PTop);
            break;
        default:
            DrawTheList(Canvas, ARect, ContentWidth, X, XRef, YRef);
            break;
        }
    }

    if (OwnBox)
        DrawBlockBorder(Canvas, MyRect, P);
}

void TBlock::DrawBlockBorder(QPainter* Canvas, const QRect& ORect, const QRect& IRect)
{
    if (!HasBorderStyle || ORect == IRect || !Canvas)
        return;
    const ThtBorderColors Colors = {MargValue(I::BorderLeftColor), MargValue(I::BorderTopColor), MargValue(I::BorderRightColor),
                                    MargValue(I::BorderBottomColor)};
    const ThtBorderStyles Styles = {ThtBorderStyle(MargValue(I::BorderLeftStyle)), ThtBorderStyle(MargValue(I::BorderTopStyle)),
                                    ThtBorderStyle(MargValue(I::BorderRightStyle)),
                                    ThtBorderStyle(MargValue(I::BorderBottomStyle))};
    const ThtDocument* Doc = FDocument;
    DrawBoxBorder(*Canvas, ORect, IRect, Colors, Styles, MargValue(I::BackgroundColor), Doc && Doc->Printing,
                  [Doc](ThtColor C, ThtStyleElement E) { return Doc ? Doc->ThemedColorToRGB(C, E) : ThtColorToRGB(C); });
}

bool TBlock::PaintExtent(int32_t& Top, int32_t& Bottom)
{
    const int32_t Cycle = FDocument ? FDocument->CycleNumber : 0;
    if (FExtentCycle != Cycle) {
        FExtentCycle = Cycle;
        int32_t T = std::min({YDraw, DrawTop, YDraw + ClearAddon + MarginTop()});
        int32_t B = std::max({YDraw + SectionHeight, YDraw + DrawHeight, DrawBot, ContentBot});
        bool Bounded = !IsPositionedOutOfFlow();
        for (int K = 0; Bounded && K < MyCell->Count(); ++K) {
            TSectionBase* S = (*MyCell)[K];
            int32_t ST = std::min(S->YDraw, S->DrawTop);
            int32_t SB = std::max({S->YDraw + S->SectionHeight, S->YDraw + S->DrawHeight, S->DrawBot, S->ContentBot});
            if (dynamic_cast<TBlock*>(S)) {
                Bounded = EntryRows(S, ST, SB);
            } else if (FDocument && FDocument->HasPositionedBlocks && HoldsBoxPaintingAway(S)) {
                // A table may hold a positioned box.
                Bounded = false;
            }
            T = std::min(T, ST);
            B = std::max(B, SB);
        }
        FExtentTop = T;
        FExtentBottom = B;
        FExtentBounded = Bounded;
    }
    Top = FExtentTop;
    Bottom = FExtentBottom;
    return FExtentBounded;
}

const TBlock::TPaintReach& TBlock::PaintReach()
{
    if (!FPaintReach)
        FPaintReach = std::make_unique<TPaintReach>();
    TPaintReach& R = *FPaintReach;
    const int32_t Cycle = FDocument ? FDocument->CycleNumber : 0;
    const size_t N = size_t(PaintCount());
    if (R.Cycle == Cycle && R.BottomUpTo.size() == N)
        return R;
    R.Cycle = Cycle;
    R.BottomUpTo.resize(N);
    R.TopFrom.resize(N);
    R.Anywhere.clear();
    // An entry that may paint anywhere is left out of both runs: it is visited always.
    int32_t Bottom = INT32_MIN;
    for (size_t K = 0; K < N; ++K) {
        int32_t T = INT32_MAX, B = INT32_MIN;
        if (!EntryRows(PaintEntry(int(K)), T, B)) {
            T = INT32_MAX;
            B = INT32_MIN;
            R.Anywhere.push_back(int(K));
        }
        R.BottomUpTo[K] = Bottom = std::max(Bottom, B);
        R.TopFrom[K] = T;
    }
    for (size_t K = N; K-- > 1;)
        R.TopFrom[K - 1] = std::min(R.TopFrom[K - 1], R.TopFrom[K]);
    return R;
}

bool TBlock::EntryRows(TSectionBase* S, int32_t& Top, int32_t& Bottom)
{
    const ThtBoxPositionStyle P = S->Positioning();
    if (auto* B = dynamic_cast<TBlock*>(S)) {
        if (B->GetInnerDisplay() == ThtDisplayStyle::pdNone) {
            // Paints nothing, and was never laid out: no rows at all.
            Top = INT32_MAX;
            Bottom = INT32_MIN;
            return true;
        }
        if ((P != ThtBoxPositionStyle::posStatic && P != ThtBoxPositionStyle::posRelative) ||
            !B->PaintExtent(Top, Bottom))
            return false;
        if (P == ThtBoxPositionStyle::posRelative) {
            // Its box paints moved by TopP; its content was laid out moved.
            Top = std::min(Top, Top + B->TopP);
            Bottom = std::max(Bottom, Bottom + B->TopP);
        }
        return true;
    }
    // A text section culls itself by these rows, unless its block is fixed to the screen.
    if (P == ThtBoxPositionStyle::posStatic && FPositioning != ThtBoxPositionStyle::posFixed &&
        dynamic_cast<TSection*>(S)) {
        Top = S->YDraw;
        Bottom = S->YDraw + S->DrawHeight;
        return true;
    }
    return false;
}

void TBlock::DrawTheList(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t XRef,
                         int32_t YRef)
{
    TIndentManager* M = MyCell ? MyCell->IMgr : nullptr;
    if (!M)
        return;
    if ((IsFloat() || IsPositionedOutOfFlow()) && RefIMgr) {
        const TIndentOwner Owner = M->CurrentID;
        M->Reset(RefIMgr->LfEdge);
        M->CurrentID = Owner;
    }
    M->ClipWidth = ClipWidth;
    // On the screen, painting costs what is visible: a block whose content
    // paints only within its rows is passed over when those rows miss the
    // area. Printing keeps every block, for its page breaks.
    const bool Cull = FDocument && !FDocument->Printing;
    const int32_t YOff = FDocument ? FDocument->YOff : 0;
    const int32_t AreaTop = ARect.top() + YOff - cPaintSlack;
    const int32_t AreaBottom = ARect.top() + ARect.height() + YOff + cPaintSlack;
    auto Visit = [&](int K) {
        TSectionBase* S = PaintEntry(K);
        int32_t Top = 0, Bottom = 0;
        if (Cull && dynamic_cast<TBlock*>(S) && EntryRows(S, Top, Bottom) && (Bottom < AreaTop || Top > AreaBottom))
            return;
        S->Draw1(Canvas, ARect, *M, X, XRef, YRef);
    };
    const int N = PaintCount();
    if (!Cull || N < cReachMinEntries) {
        for (int K = 0; K < N; ++K)
            Visit(K);
        return;
    }
    // Entries before First end above the area, entries from Last on start
    // below it; those that may paint anywhere are visited in their turn.
    const TPaintReach& R = PaintReach();
    const int First = int(std::lower_bound(R.BottomUpTo.begin(), R.BottomUpTo.end(), AreaTop) - R.BottomUpTo.begin());
    const int Last = std::max(
        First, int(std::upper_bound(R.TopFrom.begin(), R.TopFrom.end(), AreaBottom) - R.TopFrom.begin()));
    auto A = R.Anywhere.begin();
    for (; A != R.Anywhere.end() && *A < First; ++A)
        Visit(*A);
    for (int K = First; K < Last; ++K)
        Visit(K);
    for (A = std::lower_bound(A, R.Anywhere.end(), Last); A != R.Anywhere.end(); ++A)
        Visit(*A);
}
