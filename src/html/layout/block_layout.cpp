// The block's layout pass, its paint order and the hit tests, caret, search
// and copy operations that it answers by asking its content.
#include "html/layout/block_box.h"

#include "html/foundation/html_symbols.h"
#include "html/image/ht_image.h"
#include "html/layout/block_box_images.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/sel_text.h"
#include "html/layout/text_section.h"
#include "html/style/style_margins.h"
#include "html/style/style_values.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Offsets of positioned blocks beyond this are cut back (no overflow in sums).
constexpr int32_t cOffsetLimit = 1 << 24;

// QRect keeps right() one short of the edge.
int32_t RightEdgeOf(const QRect& R) { return R.x() + R.width(); }
int32_t BottomEdgeOf(const QRect& R) { return R.y() + R.height(); }

// A width or height given in the style (not unset, not auto).
bool Given(const TBlock& B, ThtMarginIndices I)
{
    const QVariant& V = MarginAt(std::as_const(B.MargArrayO), I);
    if (!V.isValid())
        return false;
    if (V.typeId() == QMetaType::QString)
        return V.toString().trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0 &&
               !V.toString().trimmed().isEmpty();
    return V.toInt() != UnsetValue;
}

// A margin written auto.
bool AutoMargin(const TBlock& B, ThtMarginIndices I)
{
    const QVariant& V = MarginAt(std::as_const(B.MargArrayO), I);
    if (V.typeId() == QMetaType::QString)
        return V.toString().trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    return V.isValid() && V.toInt() == AutoValue;
}

bool IsPercent(const QVariant& V)
{
    return V.typeId() == QMetaType::QString && static_cast<const QString*>(V.constData())->contains(u'%');
}

// The provisional layout of a box, and everything laid out inside it.
class TProvisionalLayout
{
public:
    TProvisionalLayout(ThtDocument& Doc, uint64_t Layout) : FDoc(Doc) { FDoc.ProvisionalLayout = Layout; }
    ~TProvisionalLayout() { FDoc.ProvisionalLayout = 0; }
    TProvisionalLayout(const TProvisionalLayout&) = delete;
    TProvisionalLayout& operator=(const TProvisionalLayout&) = delete;

private:
    ThtDocument& FDoc;
};

// The final placing of a box that a provisional layout laid out.
class TReusableLayout
{
public:
    TReusableLayout(ThtDocument& Doc, uint64_t Layout) : FDoc(Doc), FPrevious(Doc.ReusableLayout)
    {
        FDoc.ReusableLayout = Layout;
    }
    ~TReusableLayout() { FDoc.ReusableLayout = FPrevious; }
    TReusableLayout(const TReusableLayout&) = delete;
    TReusableLayout& operator=(const TReusableLayout&) = delete;

private:
    ThtDocument& FDoc;
    uint64_t FPrevious;
};

}  // namespace

bool TBlock::NeedsContainerHeight() const
{
    if (FPositioning != ThtBoxPositionStyle::posAbsolute)
        return false;
    const bool Top = FPositions[ThtRectEdge::reTop] != AutoValue;
    if (FPositions[ThtRectEdge::reBottom] != AutoValue && (!Top || !Given(*this, piHeight)))
        return true;
    for (ThtMarginIndices I : {piHeight, piMinHeight, piMaxHeight})
        if (IsPercent(MarginAt(std::as_const(MargArrayO), I)))
            return true;
    const TProperties* P = Properties();
    return Top && P && IsPercent((*P)[ThtPropertyIndex::piTop]);
}

bool TBlock::NeedsOwnHeight() const
{
    return FPositioning == ThtBoxPositionStyle::posAbsolute && FPositions[ThtRectEdge::reBottom] != AutoValue &&
           FPositions[ThtRectEdge::reTop] == AutoValue && !Given(*this, piHeight);
}

int32_t TBlock::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                           int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
    if (GetInnerDisplay() == ThtDisplayStyle::pdNone) {
        SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
        MaxWidth = 0;
        DrawRect = EdgeRect(X, DrawTop, X + ContentWidth, DrawTop);
        return 0;
    }

    // A box that needs the height of a container still being laid out is
    // placed again once that height is known. Until then it is laid out
    // where it stands, provisionally; a box that the provisional layout of
    // a box around it laid out already keeps that layout until its placing.
    std::optional<TProvisionalLayout> Provisional;
    const bool Final =
        FPositioning == ThtBoxPositionStyle::posAbsolute && FDocument && FDocument->ProvisionalLayout == 0;
    // Laid out by the provisional layout whose boxes are being placed now.
    const bool Reuse = Final && FPlacing && FPlacing->LaidOutIn != 0 &&
                       FPlacing->LaidOutIn == FDocument->ReusableLayout && FPlacing->EntryCurs == Curs;
    if (Final) {
        TBlock* Container = GetContainingBlock();
        TPlacing* Waits = Container ? Container->FPlacing.get() : nullptr;
        if (Waits && Waits->Open && !Waits->HeightKnown && NeedsContainerHeight()) {
            if (!FPlacing)
                FPlacing = std::make_unique<TPlacing>();
            const uint64_t Layout = Reuse ? FPlacing->LaidOutIn : ++FDocument->LayoutSerial;
            const TDeferredPlacing Entry{this, &IMgr, X, Y, XRef, YRef, AWidth, AHeight, BlHt, Layout};
            // A box laid out twice while it waits (a table measures its
            // cells first) is placed once, as it was laid out last.
            if (FPlacing->WaitsIn == Waits && FPlacing->WaitsAt < Waits->Deferred.size() &&
                Waits->Deferred[FPlacing->WaitsAt].Block == this) {
                Waits->Deferred[FPlacing->WaitsAt] = Entry;
            } else {
                FPlacing->WaitsIn = Waits;
                FPlacing->WaitsAt = Waits->Deferred.size();
                Waits->Deferred.push_back(Entry);
            }
            if (Reuse) {
                // Out of the flow, it takes no room: only its cursor
                // positions matter until its placing.
                CollapseAt(Y);
                Curs += FPlacing->CursAdvance;
                MaxWidth = 0;
                return 0;
            }
            Provisional.emplace(*FDocument, Layout);
        } else if (!Reuse && NeedsOwnHeight()) {
            // Its height first, from a provisional layout where it stands;
            // then its layout in place, which takes the boxes inside it
            // from that one.
            const uint64_t Layout = ++FDocument->LayoutSerial;
            {
                TProvisionalLayout Measure(*FDocument, Layout);
                int32_t C = Curs, MW = 0;
                TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MW, C);
            }
            TReusableLayout Place(*FDocument, Layout);
            return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
        }
    }

    YDraw = Y;
    const int32_t X0 = X;
    ClearAddon = GetClearance(IMgr, Y);
    StartCurs = Curs;
    MaxWidth = AWidth;

    const bool OutOfFlow = IsPositionedOutOfFlow();
    QRect R;
    if (FPositioning == ThtBoxPositionStyle::posAbsolute) {
        TBlock* Container = GetContainingBlock();
        // Placed against the padding box of its positioned ancestor, where
        // that stands now; the page's viewport without one.
        if (Container && Container->FPlacing)
            R = Container->FPlacing->Box;
        else if (Container)
            R = GetContainingBlockRect();
        else if (FDocument)
            R = FDocument->ViewPort();
    } else if (FPositioning == ThtBoxPositionStyle::posFixed && FDocument)
        R = FDocument->ViewPort();

    int32_t AutoCount = 0;
    ConvertMargins(AWidth, AHeight, AutoCount);
    if (OutOfFlow)
        ConvertPercentHeights(AWidth, R.height());
    HasBorderStyle = false;
    for (ThtMarginIndices I : {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle})
        if (MargValue(I) != int32_t(ThtBorderStyle::bssNone))
            HasBorderStyle = true;
    ApplyMinMaxAndBoxSizingToBox();
    // A width squeezed below nothing (margins wider than the room, a negative
    // width) lays the content out in no width at all.
    ContentWidth = std::max(0, FindWidth(Canvas, AWidth, AHeight, AutoCount));

    const int32_t LM = Marg(MarginLeft) + Marg(PaddingLeft) + Marg(BorderLeftWidth);
    const int32_t RM = Marg(MarginRight) + Marg(PaddingRight) + Marg(BorderRightWidth);
    int32_t TW = LM + RM + ContentWidth;  // the margin box
    const auto Given = [this](ThtMarginIndices I) { return ::Given(*this, I); };
    const bool IsFl = IsFloat();

    FIndent = LM;
    TopP = 0;
    LeftP = 0;
    int32_t YClear = Y;
    const auto Offset = [this](ThtRectEdge E) {
        const int32_t V = FPositions[E];
        return V == AutoValue ? V : std::clamp(V, -cOffsetLimit, cOffsetLimit);
    };
    int32_t PLeft = Offset(ThtRectEdge::reLeft);
    int32_t PTop = Offset(ThtRectEdge::reTop);
    int32_t PRight = Offset(ThtRectEdge::reRight);
    int32_t PBottom = Offset(ThtRectEdge::reBottom);
    // The content height a box placed by both top and bottom takes; -1 when
    // its height comes from elsewhere.
    int32_t SpanHeight = -1;
    if (OutOfFlow) {
        // Percent offsets are of the containing box's width (left, right)
        // or height (top, bottom), not of the nominal box they were read with.
        if (const TProperties* P = Properties()) {
            const auto Percent = [&](ThtPropertyIndex I, int32_t Base, int32_t& V) {
                const QVariant& Value = (*P)[I];
                if (V == AutoValue || Value.typeId() != QMetaType::QString)
                    return;
                const QString Text = Value.toString().trimmed();
                if (Text.endsWith(u'%'))
                    V = std::clamp(ConvertLengthToPixels(Text, false, Base, FEmSize, FExSize, 0, PixelsPerInch()),
                                   -cOffsetLimit, cOffsetLimit);
            };
            Percent(ThtPropertyIndex::piLeft, R.width(), PLeft);
            Percent(ThtPropertyIndex::piRight, R.width(), PRight);
            Percent(ThtPropertyIndex::piTop, R.height(), PTop);
            Percent(ThtPropertyIndex::piBottom, R.height(), PBottom);
        }
        // Left and right both given, width auto: the box spans between them.
        if (PLeft != AutoValue && PRight != AutoValue && !Given(piWidth)) {
            ContentWidth = std::max(0, R.width() - PLeft - PRight - (LM + RM));
            TW = LM + RM + ContentWidth;
        }
        if (PTop != AutoValue && PBottom != AutoValue && !Given(piHeight))
            SpanHeight = std::max(0, R.height() - PTop - PBottom - MarginTop() - Marg(PaddingTop) -
                                         Marg(BorderTopWidth) - Marg(PaddingBottom) - Marg(BorderBottomWidth) -
                                         MarginBottom());
    }
    if (OutOfFlow) {
        // Placed by its right or bottom edge: the whole margin box, its
        // paddings and borders included, ends there.
        if (PLeft != AutoValue)
            X = R.x() + PLeft;
        else if (PRight != AutoValue && Marg(piWidth) != AutoValue)
            X = RightEdgeOf(R) - PRight - TW;
        LeftP = X;
        if (PTop != AutoValue)
            Y = R.y() + PTop;
        else if (PBottom != AutoValue && Given(piHeight))
            Y = BottomEdgeOf(R) - PBottom - Marg(piHeight) - MarginTop() - Marg(PaddingTop) -
                Marg(BorderTopWidth) - Marg(PaddingBottom) - Marg(BorderBottomWidth) - MarginBottom();
        else if (PBottom != AutoValue && Reuse)
            Y = BottomEdgeOf(R) - PBottom - FPlacing->Extent;
        TopP = Y;
        YClear = Y;
        DrawTop = Y + std::max(0, MarginTop());
    } else {
        if (FPositioning == ThtBoxPositionStyle::posRelative) {
            if (PLeft != AutoValue)
                LeftP = PLeft;
            if (PTop != AutoValue)
                TopP = PTop;
        }
        if (FFloating == ThtAlignmentStyle::aLeft) {
            YClear = Y;  // a float takes no clearance
            FIndent = IMgr.AlignLeft(YClear, TW) + LM - X;
        } else if (FFloating == ThtAlignmentStyle::aRight) {
            YClear = Y;
            FIndent = IMgr.AlignRight(YClear, TW) + LM - X;
        } else {
            YClear = Y + ClearAddon;
            // A box of display table and given width lays its content out
            // on its own and does not run under floats: it stands beside
            // them where it fits, else below them. So does a table of a
            // width in pixels, by its border box (its side margins, which
            // may only centre it, give way beside a float).
            const bool Table = KeepsItsWidthBesideFloats();
            if (Table || (GetInnerDisplay() == ThtDisplayStyle::pdTable && BlockKind() == TBlockKind::bkBlock &&
                          Given(piWidth))) {
                int32_t Fit = YClear;
                const int32_t FitX =
                    IMgr.AlignLeft(Fit, Table ? TW - Marg(MarginLeft) - Marg(MarginRight) : TW);
                ClearAddon += Fit - YClear;
                YClear = Fit;
                // Beside a float: its margin takes the float's room; a
                // centred or right-aligned table is so in the room left.
                if (FitX > X) {
                    int32_t Shift = 0;
                    if (Table) {
                        const int32_t Room = std::min(X + AWidth, IMgr.RightSide(Fit)) - FitX;
                        const int32_t Spare = std::max(0, Room - (TW - Marg(MarginLeft) - Marg(MarginRight)));
                        const bool AutoLeft = AutoMargin(*this, MarginLeft);
                        const bool AutoRight = AutoMargin(*this, MarginRight);
                        if (Justify == ThtJustify::Centered || (AutoLeft && AutoRight))
                            Shift = Spare / 2;
                        else if (Justify == ThtJustify::Right || AutoLeft)
                            Shift = Spare;
                        FIndent -= Marg(MarginLeft);
                        Marg(MarginLeft) = Marg(MarginRight) = 0;
                    }
                    Marg(MarginLeft) += FitX - X + Shift;
                    FIndent += FitX - X + Shift;
                }
            }
        }
        // A negative top margin is not applied.
        DrawTop = YClear + std::max(0, MarginTop());
    }

    X += FIndent;
    ContentTop = DrawTop + Marg(PaddingTop) + Marg(BorderTopWidth);

    TIndentManager* Own = &IMgr;
    if (IsFl || OutOfFlow) {
        RefIMgr = &IMgr;
        if (!MyCell->IMgr) {
            MyIMgr = std::make_unique<TIndentManager>();
            MyCell->IMgr = MyIMgr.get();
        }
        Own = MyCell->IMgr;
        Own->Init(0, ContentWidth);
    } else {
        MyCell->IMgr = &IMgr;
    }

    const TIndentOwner PrevOwner = Own->CurrentID;
    Own->CurrentID = this;
    const int LIndex = Own->SetLeftIndent(X, YClear);
    const int RIndex = Own->SetRightIndent(X + ContentWidth, YClear);

    const int32_t OwnHeight = SpanHeight >= 0 ? SpanHeight : Marg(piHeight);
    const int32_t HB = OwnHeight > 0 ? OwnHeight : (AHeight > 0 ? AHeight : BlHt);

    // An explicit height fixes the box whatever the content needs (a
    // table's is the least it takes).
    const auto ContentBottom = [&](int32_t B) {
        const QVariant& V = MarginAt(std::as_const(MargArrayO), piHeight);
        const QString S = V.typeId() == QMetaType::QString ? V.toString().trimmed() : QString();
        const bool Unset = !V.isValid() || S.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0
                           || (V.typeId() != QMetaType::QString && V.toInt() == UnsetValue);
        if (SpanHeight >= 0)
            return ContentTop + SpanHeight;
        if (Unset)
            return std::max(ContentTop, B);
        const int32_t H = S.contains(u'%')
                              ? ConvertLengthToPixels(S, false, OutOfFlow ? R.height() : AHeight, FEmSize, FExSize,
                                                      0, PixelsPerInch())
                              : Marg(piHeight);
        return std::max({ContentTop, ContentTop + H, HeightIsMinimum() ? B : ContentTop});
    };

    // A block laid out in a watched cell reaches at least as far down as its
    // content plus its bottom padding and border: its content is watched in turn.
    const TBlockCell* OuterStop = nullptr;
    int32_t OuterBelow = 0;
    // Where a provisional layout puts its content says nothing of the page.
    if (FDocument && FDocument->StopItem == this && FDocument->StopCell == FOwnerCell &&
        FDocument->ProvisionalLayout == 0) {
        OuterStop = FDocument->StopCell;
        OuterBelow = FDocument->StopBelow;
        FDocument->StopCell = MyCell.get();
        // Deep nesting of large paddings never wraps the bound round.
        const int64_t Below = int64_t(OuterBelow) - Marg(PaddingBottom) - Marg(BorderBottomWidth);
        FDocument->StopBelow = int32_t(std::max<int64_t>(Below, std::numeric_limits<int32_t>::min() / 2));
    }
    // A positioned block is where the boxes inside it are placed: its
    // padding box, moved by its own offsets when relative. Its height is
    // known now only when given.
    const bool Places = FPositioning != ThtBoxPositionStyle::posStatic;
    if (Places) {
        if (!FPlacing)
            FPlacing = std::make_unique<TPlacing>();
        const bool Relative = FPositioning == ThtBoxPositionStyle::posRelative;
        const int32_t PadLeft = X - Marg(PaddingLeft) + (Relative ? LeftP : 0);
        const int32_t PadTop = ContentTop - Marg(PaddingTop) + (Relative ? TopP : 0);
        const int32_t Known = ContentBottom(ContentTop) - ContentTop;
        FPlacing->HeightKnown = SpanHeight >= 0 || Given(piHeight);
        FPlacing->Box = EdgeRect(PadLeft, PadTop, PadLeft + Marg(PaddingLeft) + ContentWidth + Marg(PaddingRight),
                                 PadTop + Marg(PaddingTop) + (FPlacing->HeightKnown ? Known : 0) +
                                     Marg(PaddingBottom));
        FPlacing->Open = true;
        FPlacing->Deferred.clear();
        FPlacing->LaidOutIn = FDocument ? FDocument->ProvisionalLayout : 0;
        FPlacing->EntryCurs = StartCurs;
    } else if (FPlacing) {
        FPlacing.reset();
    }
    int32_t SW = 0;
    try {
        if (FPositioning == ThtBoxPositionStyle::posRelative) {
            MyCell->LayoutContent(Canvas, X, ContentTop + TopP, XRef, ContentTop + TopP, ContentWidth, OwnHeight,
                                  HB, SW, Curs);
            MaxWidth = SW + LM + RM - Marg(MarginRight) + LeftP - X0;
            ClientContentBot = ContentBottom(MyCell->tcContentBot - TopP);
        } else if (OutOfFlow) {
            MyCell->LayoutContent(Canvas, X, ContentTop, XRef + LeftP + Marg(MarginLeft) + Marg(BorderLeftWidth),
                                  YRef + TopP + MarginTop() + Marg(BorderTopWidth), ContentWidth, OwnHeight, HB,
                                  SW, Curs);
            // The box is out of the flow: its edge counts for the document
            // alone, and the blocks around it do not grow by it.
            if (FDocument) {
                const int32_t Right = LeftP + LM + std::max(SW, ContentWidth) + RM - Marg(MarginRight);
                FDocument->OutOfFlowRight = std::max(FDocument->OutOfFlowRight, Right);
            }
            MaxWidth = 0;
            ClientContentBot = std::max(ContentBottom(MyCell->tcContentBot), Own->ImageBottom());
        } else {
            MyCell->LayoutContent(Canvas, X, ContentTop, XRef, YRef, ContentWidth, OwnHeight, HB, SW, Curs);
            // Content wider than the block runs on past it: the page reaches
            // as far as that content, not that far plus the block's right
            // margin.
            MaxWidth = FIndent + std::max(std::min(SW, ContentWidth) + RM, SW);
            ClientContentBot = ContentBottom(MyCell->tcContentBot);
        }
        if (FPlacing) {
            // The height is known now: the boxes placed by the bottom edge go
            // where they belong. Their cursor positions stay as they were.
            FPlacing->Open = false;
            FPlacing->HeightKnown = true;
            const int32_t Unshifted = FPositioning == ThtBoxPositionStyle::posRelative ? TopP : 0;
            FPlacing->Box.setBottom(ClientContentBot + Unshifted + Marg(PaddingBottom) - 1);
            std::vector<TDeferredPlacing> Deferred;
            Deferred.swap(FPlacing->Deferred);
            for (const TDeferredPlacing& D : Deferred) {
                int32_t MW = 0;
                int32_t C = D.Block->StartCurs;
                // Only boxes of a document wait.
                TReusableLayout Taken(*D.Block->FDocument, D.Layout);
                D.Block->DrawLogic1(Canvas, D.X, D.Y, D.XRef, D.YRef, D.AWidth, D.AHeight, D.BlHt, *D.IMgr, MW, C);
                MyCell->tcDrawTop = std::min(MyCell->tcDrawTop, D.Block->DrawTop);
                MyCell->tcDrawBot = std::max(MyCell->tcDrawBot, D.Block->DrawBot);
            }
        }
    } catch (...) {
        if (FPlacing) {
            FPlacing->Open = false;
            FPlacing->Deferred.clear();
        }
        // The caller gives up this layout; the manager must not keep our indents.
        Own->FreeLeftIndentRec(LIndex);
        Own->FreeRightIndentRec(RIndex);
        Own->CurrentID = PrevOwner;
        throw;
    }
    if (OuterStop) {
        FDocument->StopCell = OuterStop;
        FDocument->StopBelow = OuterBelow;
    }
    Len = Curs - StartCurs;
    ContentBot = ClientContentBot + Marg(PaddingBottom) + Marg(BorderBottomWidth) + MarginBottom();
    if (FPlacing) {
        FPlacing->CursAdvance = Len;
        FPlacing->Extent = ContentBot - TopP;
    }

    if (ContentBot == ContentTop && !IsFl && !OutOfFlow) {
        // An empty block takes no space, its top margin included.
        DrawTop = ContentTop = ClientContentBot = ContentBot = YClear;
    }
    DrawBot = std::max(ClientContentBot, MyCell->tcDrawBot) + Marg(PaddingBottom) + Marg(BorderBottomWidth);
    int32_t Result = ContentBot - Y;

#if VESK_BLOCK_BACKGROUND_IMAGES
    if (BGImage && FDocument && FDocument->ShowImages) {
        BGImage->DrawLogicInline(Canvas, nullptr, 100, 0);
        if (BGImage->Image() == BrokenImage()) {
            BGImage.reset();
            NeedDoImageStuff = false;
        } else {
            BGImage->ClientSizeKnown = true;
            NeedDoImageStuff = true;
        }
    }
#endif

    SectionHeight = Result;
    Own->FreeLeftIndentRec(LIndex);
    Own->FreeRightIndentRec(RIndex);

    if (!IsFl && !OutOfFlow) {
        DrawHeight = std::max(IMgr.ImageBottom() - Y, SectionHeight);
    } else {
        DrawHeight = 0;
        if (FFloating == ThtAlignmentStyle::aLeft)
            RefIMgr->AddLeft(YClear, ContentBot, TW);
        else if (FFloating == ThtAlignmentStyle::aRight)
            RefIMgr->AddRight(YClear, ContentBot, TW);
        Result = 0;
    }
    Own->CurrentID = PrevOwner;

    if (PaintCount() == 0)
        DrawSort();

    const int32_t L = X - FIndent + Marg(MarginLeft);
    DrawRect = EdgeRect(L, DrawTop, L + ContentWidth, DrawTop + SectionHeight);
    // Where the provisional layout put it is no place of its: its container
    // takes in where it is placed instead.
    if (Provisional)
        CollapseAt(YDraw);
    return Result;
}

void TBlock::CollapseAt(int32_t Y)
{
    YDraw = DrawTop = ContentTop = ClientContentBot = ContentBot = DrawBot = Y;
    SectionHeight = DrawHeight = 0;
    DrawRect = EdgeRect(DrawRect.left(), Y, DrawRect.left() + DrawRect.width(), Y);
}

void TBlock::DrawSort()
{
    FDrawSorted = true;
    DrawList.reset();
    bool InOrder = true;
    for (int I = 0; I < MyCell->Count(); ++I) {
        TSectionBase* S = (*MyCell)[I];
        S->SetOwnerBlock(this);
        if (I > 0 && S->ZIndex < (*MyCell)[I - 1]->ZIndex)
            InOrder = false;
    }
    if (InOrder)
        return;
    std::vector<TSectionBase*> Sorted;
    Sorted.reserve(size_t(MyCell->Count()));
    for (int I = 0; I < MyCell->Count(); ++I)
        Sorted.push_back((*MyCell)[I]);
    // Lower z-index first; equal ones in document order.
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [](const TSectionBase* A, const TSectionBase* B) { return A->ZIndex < B->ZIndex; });
    DrawList = std::make_unique<TSectionBaseList>(false);
    for (TSectionBase* S : Sorted)
        DrawList->Append(S);
}

int TBlock::PaintCount() const
{
    if (DrawList)
        return DrawList->Count();
    return FDrawSorted && MyCell ? MyCell->Count() : 0;
}

TSectionBase* TBlock::PaintEntry(int K) const
{
    return DrawList ? (*DrawList)[K] : (*MyCell)[K];
}

// Hit tests, caret, search and copy ------------------------------------------

ThtguResultType TBlock::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                               TIDObject*& FormControl, QString& ATitle)
{
    if (FDisplay == ThtDisplayStyle::pdNone)
        return 0;
    ThtguResultType Result = MyCell->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    if (!(Result & guTitle) && !BlockTitle().isEmpty()) {
        const int32_t YOff = FDocument ? FDocument->YOff : 0;
        const int32_t PY = Y - YOff;
        const bool Fixed = FPositioning == ThtBoxPositionStyle::posFixed;
        const QRect R = MyRectAt.Now(MyRect, Fixed ? 0 : YOff, FDocument ? FDocument->CycleNumber : 0);
        if (R.x() <= X && X < RightEdgeOf(R) && R.y() <= PY && PY < BottomEdgeOf(R)) {
            ATitle = BlockTitle();
            Result |= guTitle;
        }
    }
    return Result;
}

int32_t TBlock::FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                           bool& Intext) const
{
    if (FDisplay == ThtDisplayStyle::pdNone)
        return -1;
    // Topmost first.
    for (int I = PaintCount() - 1; I >= 0; --I) {
        const int32_t R = PaintEntry(I)->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
        if (R >= 0)
            return R;
    }
    return -1;
}

bool TBlock::PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY)
{
    if (FDisplay == ThtDisplayStyle::pdNone)
        return false;
    for (int I = PaintCount() - 1; I >= 0; --I)
        if (PaintEntry(I)->PtInObject(X, Y, Obj, IX, IY))
            return true;
    return TSectionBase::PtInObject(X, Y, Obj, IX, IY);
}

int32_t TBlock::FindString(int32_t From, const QString& ToFind, bool MatchCase) const
{
    return FDisplay == ThtDisplayStyle::pdNone ? -1 : MyCell->FindString(From, ToFind, MatchCase);
}

int32_t TBlock::FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const
{
    return FDisplay == ThtDisplayStyle::pdNone ? -1 : MyCell->FindStringR(From, ToFind, MatchCase);
}

int32_t TBlock::FindSourcePos(int32_t DocPos) const
{
    return FDisplay == ThtDisplayStyle::pdNone ? -1 : MyCell->FindSourcePos(DocPos);
}

int32_t TBlock::FindDocPos(int32_t SourcePos, bool Prev) const
{
    return FDisplay == ThtDisplayStyle::pdNone ? -1 : MyCell->FindDocPos(SourcePos, Prev);
}

void TBlock::AddDocPosSections(std::vector<const TSection*>& Sections) const
{
    if (FDisplay != ThtDisplayStyle::pdNone)
        MyCell->AddDocPosSections(Sections);
}

bool TBlock::CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const
{
    return FDisplay != ThtDisplayStyle::pdNone && MyCell->CursorToXY(Canvas, Cursor, X, Y);
}

bool TBlock::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const
{
    Obj = nullptr;
    return FDisplay != ThtDisplayStyle::pdNone && MyCell->GetChAtPos(Pos, Ch, Obj);
}

void TBlock::AddSectionsToList()
{
    if (FDisplay != ThtDisplayStyle::pdNone)
        MyCell->AddSectionsToList();
}

void TBlock::CopySelectedText()
{
    if (FDisplay == ThtDisplayStyle::pdNone)
        return;
    MyCell->CopySelectedText();
    // A paragraph that ends inside the selection ends its line.
    if (FProperties && Symbol() == TElemSymb::PSy && FDocument && FDocument->CB
        && MyCell->StartCurs + MyCell->Len < FDocument->SelE) {
        static constexpr char16_t CrLf[] = u"\r\n";
        FDocument->CB->AddText(CrLf, 2);
    }
}
