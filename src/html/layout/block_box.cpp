/*
 * Builds block boxes from style sets, collapses their vertical margins and works out their widths.
 * Each box keeps its specified values in MargArrayO, which it may share through the document's
 * pool, and the pixel values of the last conversion in MargArray. The constructor reads the style
 * and then merges the top margin with the previous sibling; the merge with the first and last
 * child has to wait until the content is complete. For a given available size, ConvertMargins
 * refills the pixel array and counts the auto entries, and FindWidth settles those from that
 * count. MinMaxWidthOf converts the same array for its own question and remembers the answer for
 * the running layout pass.
 */
#include "html/layout/block_box.h"

#include "html/foundation/html_symbols.h"
#include "html/image/ht_image.h"
#include "html/layout/block_box_images.h"
#include "html/layout/flow_margins.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/special_blocks.h"
#include "html/layout/text_section.h"
#include "html/style/style_margins.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace {

// Border colour handed to the style conversion for tables in quirks mode.
constexpr ThtColor cSilver = 0xC0C0C0;

// The cached getters of a property set are not const; the node owns its set.
TProperties* Mutable(const TProperties* Prop) { return const_cast<TProperties*>(Prop); }

bool IsStatic(const TSectionBase* S) { return S->Positioning() == ThtBoxPositionStyle::posStatic; }

bool IsAbsolute(const TSectionBase* S) { return S->Positioning() == ThtBoxPositionStyle::posAbsolute; }

bool Floats(const TSectionBase* S)
{
    return S->Floating() == ThtAlignmentStyle::aLeft || S->Floating() == ThtAlignmentStyle::aRight;
}

// Two adjoining margins: the larger of two positive ones, the more negative
// of two negative ones, else their sum.
int32_t MergeMargins(int32_t B, int32_t T)
{
    // 10 and 16 give 16, -4 and -10 give -10, 16 and -4 give 12. Zero counts as positive here, so
    // 0 and -4 take the sum, which is -4.
    if (B >= 0 && T >= 0)
        return std::max(B, T);
    if (B < 0 && T < 0)
        return std::min(B, T);
    return B + T;
}

ThtJustify JustifyOf(const TProperties& P)
{
    // A value that is not a string, or any word but right and center, counts as left, so callers
    // need no case for an unset alignment.
    const QVariant& V = P[TextAlign];
    if (V.typeId() != QMetaType::QString)
        return ThtJustify::Left;
    const QString S = V.toString().trimmed().toLower();
    if (S == QLatin1String("right"))
        return ThtJustify::Right;
    if (S == QLatin1String("center"))
        return ThtJustify::Centered;
    return ThtJustify::Left;
}

// The element of a node; none for a node made without a property set.
TElemSymb SymbolOf(const THtmlNode* N)
{
    // A null node gives OtherChar as well, so callers may compare the symbol of an owner block
    // that does not exist.
    return N && N->Properties() ? N->Symbol() : TElemSymb::OtherChar;
}

// Box lengths beyond this are cut back, so that the sums of a box's margins,
// borders, paddings and sizes cannot overflow on a hostile page.
constexpr int32_t cBoxLengthLimit = 1 << 24;

// The box entries that are lengths: two runs of the array and no others.
constexpr bool IsBoxLength(int I)
{
    return (I >= MarginTop && I <= BorderLeftWidth) || (I >= piMinHeight && I <= BorderSpacingVert);
}
// The second run in IsBoxLength is a bare index range. A property inserted among its last three
// entries would silently be clamped as a length, so the build stops here instead.
static_assert(piLeft + 1 == BorderSpacingHorz && BorderSpacingHorz + 1 == BorderSpacingVert);

bool WithinBoxLengthLimit(const ThtMarginArray& M, int From, int To)
{
    // Without a branch per entry: the limit runs on every margin conversion,
    // tens of thousands of times on a long page, and is seldom reached.
    uint32_t Over = 0;
    // One unsigned comparison tests both ends. With L as the limit, -L becomes 0 and L becomes 2L,
    // which both pass; L + 1 becomes 2L + 1 and -L - 1 wraps to the largest value, which both set
    // the bit.
    for (int I = From; I <= To; ++I)
        Over |= uint32_t(uint32_t(M[size_t(I - cMarginFirst)]) + uint32_t(cBoxLengthLimit) > 2 * uint32_t(cBoxLengthLimit));
    return Over == 0;
}

// Runs on the stack copy after a conversion and before the copy is stored, so that later sums see
// only limited lengths.
void LimitBoxLengths(ThtMarginArray& M)
{
    if (WithinBoxLengthLimit(M, MarginTop, BorderLeftWidth) && WithinBoxLengthLimit(M, piMinHeight, BorderSpacingVert))
        return;
    for (int I = cMarginFirst; I <= cMarginLast; ++I) {
        int32_t& V = MarginAt(M, I);
        // Auto is a marker and not a length; clamped, it could no longer be recognised by
        // FindWidth.
        if (IsBoxLength(I) && V != AutoValue)
            V = std::clamp(V, -cBoxLengthLimit, cBoxLengthLimit);
    }
}

// A height that the block keeps whatever its content: set and not auto.
bool HasOwnHeight(int32_t V) { return V != 0 && V != AutoValue; }

}  // namespace

TBlock::TBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TBlock(Parent, Attributes, Prop, TBlockKind::bkBlock)
{
}

TBlock::TBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, TBlockKind Kind)
    : TBlockBase(Parent, 0, Attributes, Prop), FBlockKind(Kind)
{
    // The cell has to exist before the rest of the constructor: the background image is made with
    // a pointer to it, and the indent manager is hung on it.
    MyCell.emplace(this);
    Justify = ThtJustify::Left;
    MargArray.fill(0);

    if (TProperties* P = Mutable(FProperties.get())) {
        // A block of a document shares the box values of its shared set with
        // the other blocks made from it.
        const bool SilverBorders = Kind == TBlockKind::bkTable && QuirksMode();
        // The pool hands out an array that other blocks may hold too. Without a document there is
        // no pool, and the block fills an array of its own.
        if (FDocument)
            MargArrayO = FDocument->PropertiesPool().BoxValuesOf(*P, SilverBorders);
        else if (SilverBorders)
            P->GetVMarginArrayDefBorder(MargArrayO.Edit(), QVariant(int32_t(cSilver)));
        else
            P->GetVMarginArray(MargArrayO.Edit());
        HasBorderStyle = P->HasBorderStyle();
        const QVariant& C = (*P)[Color];
        // A colour that is unset or cannot be read as a number leaves clNone.
        FGColor = C.isValid() && C.canConvert<int>() ? C.toInt() : clNone;

        if (Kind != TBlockKind::bkBody && Kind != TBlockKind::bkTableAndCaption) {
            QString Url;
            if (P->GetBackgroundImage(Url) && !Url.isEmpty()) {
#if VESK_BLOCK_BACKGROUND_IMAGES
                BGImage = std::make_unique<TImageObj>(MyCell.get(), Url);
#endif
                // Read even where background images are compiled out, so PRec depends on the style
                // alone.
                P->GetBackgroundPos(FEmSize, FExSize, PRec);
            }
        }

        Visibility = P->GetVisibility();
        bool Before = false, After = false, Intact = false;
        P->GetPageBreaks(Before, After, Intact);
        BreakBefore = Before;
        BreakAfter = After;
        KeepIntact = Intact;

        // Ten steps per z-index leave room between the levels: z-index 1 becomes 10, while an
        // absolute box or a float without one gets 1 and so sorts above 0 and below 10. A z-index
        // of 300000000 would give 3000000000 and stops at the largest int32_t.
        if (!IsStatic(this)) {
            // Saturated: a z-index near the integer limits must not wrap to the other end.
            ZIndex = int32_t(std::clamp<int64_t>(int64_t(P->GetZIndex()) * 10, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
            if (ZIndex == 0 && IsAbsolute(this))
                ZIndex = 1;
        }
        HideOverflow = P->IsOverflowHidden();
        Justify = JustifyOf(*P);
    }
    if (IsFloat() && ZIndex == 0)
        ZIndex = 1;
    // The flag is only ever raised here and in the copy constructor; a block that goes away does
    // not lower it.
    if (PaintsAwayFromItsRows() && FDocument)
        FDocument->HasPositionedBlocks = true;

    // Such a block keeps its own float bookkeeping. The cell merely borrows the pointer, while
    // MyIMgr owns the object.
    if (IsFloat() || IsPositionedOutOfFlow()) {
        MyIMgr = std::make_unique<TIndentManager>();
        MyCell->IMgr = MyIMgr.get();
    }

    // Comes last because it needs the specified values, the positioning and the display, and looks
    // for the previous sibling at the end of the owner's list, which this block has not joined
    // yet.
    if (Kind != TBlockKind::bkTable && Kind != TBlockKind::bkTableAndCaption && Kind != TBlockKind::bkFieldset)
        CollapseAdjoiningMargins();
}

// The pixel margins are copied as they stand, already collapsed, so the collapse is not run again.
// Results of layout and painting, such as the paint list and the remembered widths, are not taken
// over and start afresh.
TBlock::TBlock(TCellBasic* Parent, const TBlock& Source)
    : TBlockBase(Parent, Source),
      MargArrayO(Source.MargArrayO),
      MargArray(Source.MargArray),
      FGColor(Source.FGColor),
      PRec(Source.PRec),
      HasBorderStyle(Source.HasBorderStyle),
      Visibility(Source.Visibility),
      TopAuto(Source.TopAuto),
      BottomAuto(Source.BottomAuto),
      BreakBefore(Source.BreakBefore),
      BreakAfter(Source.BreakAfter),
      KeepIntact(Source.KeepIntact),
      HideOverflow(Source.HideOverflow),
      Justify(Source.Justify),
      Converted(Source.Converted),
      FBlockKind(Source.FBlockKind)
{
    MyCell.emplace(this, *Source.MyCell);
#if VESK_BLOCK_BACKGROUND_IMAGES
    // A copy carries the background image only when the document asks for it through
    // PrintTableBackground.
    if (Source.BGImage && FDocument && FDocument->PrintTableBackground)
        BGImage = std::make_unique<TImageObj>(MyCell.get(), *Source.BGImage);
#endif
    // The copy needs a manager of its own; sharing the source's would mix the floats of two
    // layouts and leave a dangling pointer once the source is destroyed.
    if (IsFloat() || IsPositionedOutOfFlow()) {
        MyIMgr = std::make_unique<TIndentManager>();
        MyCell->IMgr = MyIMgr.get();
    }
    if (PaintsAwayFromItsRows() && FDocument)
        FDocument->HasPositionedBlocks = true;
}

TBlock::~TBlock()
{
    // The background image was made with a pointer to the cell, so it goes while the cell still
    // exists.
    BGImage.reset();
    TiledImage.reset();
    DrawList.reset();
    // Only a pointer to this block's own manager is cleared; a manager that belongs to someone
    // else stays as it is.
    if (MyIMgr && MyCell && MyCell->IMgr == MyIMgr.get())
        MyCell->IMgr = nullptr;
    // The content goes before the indent manager: its nodes still refer to
    // this block.
    MyCell.reset();
    MyIMgr.reset();
}

std::unique_ptr<TSectionBase> TBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TBlock>(Parent, *this);
}

// Without this override a copied list block would come out as a plain TBlock.
std::unique_ptr<TSectionBase> TListBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TListBlock>(Parent, *this);
}

bool TBlock::IsFloat() const { return Floats(this); }

const QString& TBlock::BlockTitle() const
{
    // The result is a reference, so the empty title must outlive the call.
    static const QString Empty;
    return FProperties ? FProperties->PropTitle : Empty;
}

bool TBlock::IsPositionedOutOfFlow() const
{
    return FPositioning == ThtBoxPositionStyle::posAbsolute || FPositioning == ThtBoxPositionStyle::posFixed;
}

bool TBlock::PaintsAwayFromItsRows() const
{
    switch (FPositioning) {
    case ThtBoxPositionStyle::posAbsolute:
    case ThtBoxPositionStyle::posFixed:
        return true;
    case ThtBoxPositionStyle::posRelative:
        // Without a top offset it only moves sideways.
        return FPositions[ThtRectEdge::reTop] != AutoValue;
    default:
        return false;
    }
}

void TBlock::SetSpecifiedMargin(ThtMarginIndices I, const QVariant& V)
{
    // Only the specified value changes here; the pixel array keeps its old entry until the next
    // conversion.
    if (!FDocument) {
        MargArrayO[size_t(I - cMarginFirst)] = V;
        return;
    }
    // Changed on the stack: most blocks find the changed array in the pool.
    ThtVMarginArray Changed = MargArrayO.Get();
    Changed[size_t(I - cMarginFirst)] = V;
    // The array is never changed in place when there is a document, since blocks of the same style
    // may hold it and would change along.
    MargArrayO = FDocument->PropertiesPool().Share(Changed);
}

bool TBlock::QuirksMode() const
{
    // The document's mode wins; the property set is asked only for a block without a document.
    if (FDocument)
        return FDocument->UseQuirksMode();
    return FProperties && FProperties->UseQuirksMode();
}

int32_t TBlock::PixelsPerInch() const
{
    if (FDocument && FDocument->PixelsPerInch() > 0)
        return FDocument->PixelsPerInch();
    if (FProperties && FProperties->PixelsPerInch() > 0)
        return FProperties->PixelsPerInch();
    return 96;
}

ThtDisplayStyle TBlock::GetOuterDisplay() const
{
    const ThtDisplayStyle D = THtmlNode::GetOuterDisplay();
    if (D != ThtDisplayStyle::pdInline)
        return D;
    // One child that is not inline makes an otherwise inline block count as a block. Deeper levels
    // need no loop, as a child block answers for its own content in the same way.
    for (int I = MyCell->Count() - 1; I >= 0; --I)
        if ((*MyCell)[I]->GetOuterDisplay() != ThtDisplayStyle::pdInline)
            return ThtDisplayStyle::pdBlock;
    return ThtDisplayStyle::pdInline;
}

ThtDisplayStyle TBlock::GetInnerDisplay() const { return THtmlNode::GetInnerDisplay(); }

int32_t TBlock::GetDefaultBorderWidth() const { return 3; }

void TBlock::ContentMinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                                int32_t AvailableHeight)
{
    MyCell->MinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
}

void TBlock::ApplyMinMaxAndBoxSizingToBox()
{
    // It changes the width and height only.
    ThtMarginArray M = MargArray.Get();
    ApplyMinMaxAndBoxSizing(M, QuirksMode());
    MargArray.SetOwn(M);
}

void TBlock::ConvertMargins(int32_t BaseWidth, int32_t BaseHeight, int32_t& AutoCount)
{
    // Starts from the present pixel values because the conversion leaves the top and bottom
    // margins alone. Starting from an empty array would lose what the collapsing has settled.
    ThtMarginArray M = MargArray.Get();
    MargArrayO.Convert(BaseWidth, BaseHeight, FEmSize, FExSize, GetDefaultBorderWidth(), AutoCount, M,
                       PixelsPerInch());
    LimitBoxLengths(M);
    MargArray.Set(M);
}

void TBlock::ConvertPercentHeights(int32_t BaseWidth, int32_t BaseHeight)
{
    const ThtVMarginArray& VM = MargArrayO;
    const auto Percent = [&VM](ThtMarginIndices I) {
        const QVariant& V = MarginAt(VM, I);
        return V.typeId() == QMetaType::QString && static_cast<const QString*>(V.constData())->contains(u'%');
    };
    // Nothing was given in percent, so the heights already converted hold for the new base too.
    if (!Percent(piHeight) && !Percent(piMinHeight) && !Percent(piMaxHeight))
        return;
    TMarginConvInfo Info;
    InitMarginConvInfo(Info, BaseWidth, BaseHeight, FEmSize, FExSize, GetDefaultBorderWidth());
    ThtMarginArray M = MargArray.Get();
    // Just the percentages are converted again; the width and margins settled since the first
    // conversion keep their values.
    for (ThtMarginIndices I : {piHeight, piMinHeight, piMaxHeight})
        if (Percent(I))
            ConvertMarginEntry(I, VM, Info, M, PixelsPerInch());
    LimitBoxLengths(M);
    MargArray.Set(M);
}

void TBlock::CollapseAdjoiningMargins()
{
    TMarginConvInfo Info;
    // While the document is being built the real available size is not known, so the vertical
    // margins are converted against a nominal 100 by 100.
    InitMarginConvInfo(Info, 100, 100, FEmSize, FExSize, GetDefaultBorderWidth());
    ThtMarginArray M = MargArray.Get();
    ConvertVertMargins(MargArrayO, Info, M, PixelsPerInch());
    LimitBoxLengths(M);
    MargArray.Set(M);
    // Remembers which margins are default paragraph spacing. The rules below may drop such spacing
    // altogether, but treat a margin given by the page with more care.
    TopAuto = Info.ParaSpaceSet.test(MarginTop_);
    BottomAuto = Info.ParaSpaceSet.test(MarginBottom_);

    // A top padding or border separates this margin from whatever lies above, so nothing
    // collapses.
    if (Marg(PaddingTop) != 0 || Marg(BorderTopWidth) != 0)
        return;
    // An absolute box has no neighbour to collapse with; it loses default spacing and keeps a
    // margin that was specified.
    if (IsAbsolute(this)) {
        if (TopAuto)
            MarginTop() = 0;
        return;
    }
    if (IsFloat() || FDisplay == ThtDisplayStyle::pdNone || !FOwnerCell)
        return;

    TSectionBase* Prev = nullptr;
    // Walks back from the end of the list to the nearest sibling that counts, passing over hidden
    // ones. Prev stays null when this block is the first that counts.
    for (int I = FOwnerCell->Count() - 1; I >= 0 && !Prev; --I) {
        TSectionBase* S = (*FOwnerCell)[I];
        // White space between blocks does not keep their margins apart.
        if (S->Display() == ThtDisplayStyle::pdNone || SkipForMargins(S))
            continue;
        Prev = S;
    }
    const TBlock* CellBlock = FOwnerCell->OwnerBlock();
    const TElemSymb S = SymbolOf(CellBlock);

    if (Prev) {
        TBlock* P = Prev->AsBlock();
        if (P && P->IsTableKind() && Floats(P) && TopAuto) {
            MarginTop() = 0;
        } else if (P) {
            if (IsStatic(P)) {
                // The whole gap moves to the lower block. A bottom margin of 16 above a top margin
                // of 10 leaves 0 above and 16 here, so laying the two out one after the other adds
                // nothing twice.
                const int32_t B = P->MarginBottom();
                P->MarginBottom() = 0;
                MarginTop() = MergeMargins(B, MarginTop());
            }
        } else if (S == TElemSymb::LISy && TopAuto
                   && (SymbolOf(this) == TElemSymb::OLSy || SymbolOf(this) == TElemSymb::ULSy)) {
            // A nested list right after the text of a list item.
            MarginTop() = 0;
        }
    } else if (S == TElemSymb::BodySy) {
        // The body's own margin already gives part of the distance. With a body margin of 8, a top
        // margin of 20 becomes 12 and one of 5 becomes 0, so the total is the larger of the two.
        MarginTop() = std::max(0, MarginTop() - const_cast<TBlock*>(CellBlock)->MarginTop());
    } else if (TopAuto) {
        // Default spacing is dropped at the top of any other container; a specified margin stays
        // and may move out to the parent in CollapseNestedMargins.
        MarginTop() = 0;
    }
}

void TBlock::CollapseNestedMargins()
{
    // A block that sits directly in the document has no enclosing box to pass margins on to.
    if (!FOwnerCell || FOwnerCell == static_cast<TCellBasic*>(FDocument))
        return;
    if (HasOwnHeight(Marg(piHeight)) || HasOwnHeight(MargValue(piMinHeight)))
        return;

    // Hidden nodes, white space, absolute boxes and floats do not stand between the parent's edge
    // and the first or last child in the flow.
    auto Skipped = [](TSectionBase* S) {
        if (S->Display() == ThtDisplayStyle::pdNone || SkipForMargins(S))
            return true;
        TBlock* B = S->AsBlock();
        return B && (IsAbsolute(B) || B->IsFloat());
    };
    const int N = MyCell->Count();
    int First = 0;
    if (Marg(BorderTopWidth) == 0) {
        while (First < N && Skipped((*MyCell)[First]))
            ++First;
        if (First < N) {
            // Text gives no block here, so a container that begins with text keeps its margin
            // apart.
            TBlock* C = (*MyCell)[First]->AsBlock();
            if (C && IsStatic(C) && C->Marg(PaddingTop) == 0) {
                // The child's margin moves out to this block: a child with 16 in a parent with 10
                // ends at 0 and the parent at 16.
                const int32_t T = C->MarginTop();
                C->MarginTop() = 0;
                MarginTop() = MergeMargins(T, MarginTop());
            }
        }
    }
    if (Marg(BorderBottomWidth) == 0) {
        int Last = N - 1;
        while (Last >= First && Skipped((*MyCell)[Last]))
            --Last;
        // When all children were skipped, Last ends below First and nothing happens. A single
        // child passes this test as well and can give up both its margins.
        if (Last >= First && Last >= 0) {
            TBlock* C = (*MyCell)[Last]->AsBlock();
            if (C && IsStatic(C) && C->Marg(PaddingBottom) == 0) {
                const int32_t B = C->MarginBottom();
                C->MarginBottom() = 0;
                MarginBottom() = MergeMargins(B, MarginBottom());
            }
        }
    }
}

int32_t TBlock::FindWidth(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t AutoCount)
{
    int32_t MinW = 0, MaxW = 0;
    const bool Quirks = QuirksMode();
    const int32_t BordPad = Marg(BorderLeftWidth) + Marg(PaddingLeft) + Marg(PaddingRight) + Marg(BorderRightWidth);
    // These references are written again after Clamp has stored its stack copy, so that store has
    // to keep the array in place and not replace it.
    int32_t& MLeft = Marg(MarginLeft);
    int32_t& MRight = Marg(MarginRight);
    int32_t& Width = Marg(piWidth);

    // Only floats and absolute boxes shrink to their content's widest line.
    // An in-flow block takes the room it is given, whatever its content
    // needs: what is wider (a picture, a long line of code) overflows it
    // instead of widening it and every block around it, the whole column
    // of text with them (CSS 2.1, 10.3.3).
    const bool InFlow = !IsAbsolute(this) && !IsFloat();
    // For a block in the flow both content widths start at 0 and its content is not measured.
    if (!InFlow)
        ContentMinMaxWidth(Canvas, MinW, MaxW, AWidth, AHeight);

    auto Clamp = [&] {
        // It changes the width only.
        ThtMarginArray M = MargArray.Get();
        ClampWidthByMinMax(M, MinW, MaxW, Quirks);
        MargArray.SetOwn(M);
    };
    auto CalcWidth = [&] {
        const int32_t MBP = BordPad + MLeft + MRight;
        if (IsAbsolute(this)) {
            // With only the right edge given, the box hangs from that edge at its content's full
            // width. Otherwise it fills the room right of its left offset: 600 available, 40 for
            // margins, borders and paddings and an offset of 100 leave 460.
            if (FPositions[ThtRectEdge::reLeft] == AutoValue && FPositions[ThtRectEdge::reRight] != AutoValue)
                Width = MaxW;  // shrinks to its content
            else
                Width = std::max(MinW, AWidth - MBP - LeftP);
        } else if (IsFloat()) {
            // A float takes its content's widest line but no more than the room: content of 300 in
            // 500 gives 300, content of 800 gives 500 less the edges.
            Width = std::min(MaxW, AWidth - MBP);
        } else {
            Width = std::max(MinW, AWidth - MBP);
        }
    };

    switch (AutoCount) {
    case 0:
        // Nothing is auto, yet a centred or right-aligned block with no side margins is moved as a
        // whole. With 600 available, a width of 400 and 20 of border and padding, 180 is left: 90
        // on each side, or 180 on the left. The clamp comes first, so the rest is taken from the
        // final width.
        if ((Justify == ThtJustify::Centered || Justify == ThtJustify::Right) && IsStatic(this) && !IsFloat()
            && MLeft == 0 && MRight == 0) {
            Clamp();
            const int32_t E = std::max(0, AWidth - Width - BordPad);
            if (Justify == ThtJustify::Centered)
                MLeft = MRight = E / 2;
            else
                MLeft = E;
        }
        break;
    case 1:
        if (Width == AutoValue) {
            Clamp();
            CalcWidth();
        } else if (MRight == AutoValue) {
            // The one auto margin takes what is left over, and 0 when the box is already too wide.
            // A float's auto right margin is 0, as it must not claim the rest of the line.
            MRight = IsFloat() ? 0 : std::max(0, AWidth - BordPad - MLeft - Width);
        } else {
            MLeft = std::max(0, AWidth - BordPad - MRight - Width);
        }
        break;
    case 2:
        if (Width == AutoValue) {
            // The auto margin becomes 0 before CalcWidth adds the margins up; the auto marker
            // would spoil the sum.
            if (MLeft == AutoValue)
                MLeft = 0;
            else
                MRight = 0;
            Clamp();
            CalcWidth();
        } else {
            // Both margins are auto, which centres the box. An odd pixel goes to the right: 181
            // left over gives 90 and 91.
            const int32_t E = std::max(0, AWidth - Width - BordPad);
            MLeft = E / 2;
            MRight = E - E / 2;
        }
        break;
    case 3:
        MLeft = MRight = 0;
        Clamp();
        CalcWidth();
        break;
    default:
        break;
    }
    return Width;
}

bool TBlock::HasPlainMinMaxWidth() const
{
    // Compares exact types, so a new subclass takes the slower general path until it is listed.
    // List one only if it overrides none of the three methods, since the fast path goes straight
    // to the cell and skips ContentMinMaxWidth.
    const std::type_info& T = typeid(*this);
    return T == typeid(TBlock) || T == typeid(TListBlock) || T == typeid(TBlockLI);
}

void TBlock::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                         int32_t AvailableHeight)
{
    MinMaxWidthOf(Canvas, Min, Max, AvailableWidth, AvailableHeight, true);
}

void TBlock::MinMaxWidthOf(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                           int32_t AvailableHeight, bool WithMax, int32_t Floor)
{
    // Such a block adds nothing to its container's width, whatever size is available, so the
    // answer counts as free of the size.
    if (FDisplay == ThtDisplayStyle::pdNone || IsPositionedOutOfFlow()) {
        Min = Max = 0;
        FMinMaxSizeFree = true;
        return;
    }
    const bool Plain = HasPlainMinMaxWidth();
    // A subclass with its own width rules knows nothing of floors, so both widths are worked out
    // exactly and the floor is dropped.
    WithMax = WithMax || !Plain;
    if (WithMax)
        Floor = INT32_MIN;
    const bool Memo = FDocument && FDocument->InLayoutPass;
    // A result worked out against a lower floor serves a higher one; one
    // that no size went into serves any available size. Each ancestor asks
    // with its own.
    if (Memo && FMinMaxCycle == FDocument->CycleNumber
        && (FMinMaxSizeFree || (FMinMaxAvailable[0] == AvailableWidth && FMinMaxAvailable[1] == AvailableHeight))
        && (FMinMaxHasMax || !WithMax) && FMinMaxFloor <= Floor) {
        // A stored minimum of 120 asked for with a floor of 200 comes back as 200, which the
        // caller would have made of it anyway.
        Min = WithMax ? FMinMaxResult[0] : std::max(FMinMaxResult[0], Floor);
        Max = WithMax ? FMinMaxResult[1] : Min;
        return;
    }
    int32_t AutoCount = 0;
    // This overwrites the pixel array for the size asked about, and the loop below turns auto into
    // 0. A later FindWidth therefore needs a fresh conversion with its own AutoCount.
    ConvertMargins(AvailableWidth, AvailableHeight, AutoCount);
    for (ThtMarginIndices I : {MarginLeft, MarginRight, piWidth})
        if (Marg(I) == AutoValue)
            Marg(I) = 0;

    // The content gets the floor less both edges: 300 with 10 on each side becomes 280. That is
    // reckoned in 64 bits and kept above INT32_MIN, which stands for no floor at all.
    const int32_t L = Marg(MarginLeft) + Marg(BorderLeftWidth) + Marg(PaddingLeft);
    const int32_t R = Marg(MarginRight) + Marg(BorderRightWidth) + Marg(PaddingRight);
    const int32_t W = Marg(piWidth);
    int32_t CMin = 0, CMax = 0;
    bool ContentFree = true;
    if (HideOverflow && W > 20)
        CMin = CMax = W;
    else if (WithMax && Plain)
        // ContentMinMaxWidth, which is TBlock's here.
        MyCell->MinMaxWidthOf(Canvas, CMin, CMax, AvailableWidth - L - R, AvailableHeight, true, INT32_MIN,
                              &ContentFree);
    else if (WithMax) {
        // This virtual call does not report whether sizes mattered, so the result must count as
        // tied to the available size.
        ContentMinMaxWidth(Canvas, CMin, CMax, AvailableWidth - L - R, AvailableHeight);
        ContentFree = false;
    } else
        MyCell->MinMaxWidthOf(Canvas, CMin, CMax, AvailableWidth - L - R, AvailableHeight, false,
                              Floor == INT32_MIN ? INT32_MIN
                                                 : int32_t(std::clamp<int64_t>(int64_t(Floor) - L - R,
                                                                               INT32_MIN + 1, INT32_MAX)),
                              &ContentFree);

    // A set width decides both results, even where the content is wider: 200 with 10 on each side
    // gives 220 twice.
    if (W > 0) {
        Min = Max = W + L + R;
    } else {
        Min = std::max(CMin, W) + L + R;
        Max = std::max(CMax, W) + L + R;
    }
    if (MargValue(piMinWidth) > 0 && MargValue(piMinWidth) > Min)
        Min = MargValue(piMinWidth);
    if (MargValue(piMaxWidth) > 0 && MargValue(piMaxWidth) < Max)
        Max = MargValue(piMaxWidth);
    if (Memo) {
        // The result is stored together with what it depends on: the layout cycle, the available
        // size, the floor and whether the maximum was worked out. A new input to this method has
        // to join them and the test above, or stale widths come back.
        FMinMaxCycle = FDocument->CycleNumber;
        FMinMaxAvailable[0] = AvailableWidth;
        FMinMaxAvailable[1] = AvailableHeight;
        FMinMaxResult[0] = Min;
        FMinMaxResult[1] = Max;
        FMinMaxHasMax = WithMax;
        FMinMaxFloor = Floor;
        // Holds only if neither the content nor the block's own specified values depend on the
        // base; one percentage is enough to tie the result to its size.
        FMinMaxSizeFree = ContentFree && !MargArrayO.DependsOnBase();
    }
    // The maximum was not measured, so the caller gets the minimum, the same as from a remembered
    // result.
    if (!WithMax)
        Max = Min;
}

