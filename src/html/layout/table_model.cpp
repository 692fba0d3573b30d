/*
 * Turns the attributes and style properties of a table, its rows, columns and cells into a grid in
 * which spans are spelled out as placeholder entries. Cells and rows read their attributes first
 * and their style properties second, so a usable style value wins. Rows then gather cells through
 * Add, which merges row heights and page breaks, and BuildGrid runs once over the finished rows to
 * hand down table defaults, insert placeholders and size the per-column arrays. Real cells belong
 * to their row entry, while placeholders belong to the row's own store or are two objects shared
 * by all tables. Copies rebuild cells for a new owner block and keep the grid already built.
 */
#include "html/layout/table_model.h"

#include "html/image/ht_image.h"
#include "html/layout/block_box.h"
#include "html/layout/block_box_images.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/style/style_margins.h"
#include "html/style/style_values.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Spans beyond these make no sense on any page and would only cost memory
// (every spanned slot holds a placeholder); lengths beyond the limit would
// overflow the sums of column widths and row heights.
constexpr int32_t cMaxColSpan = 1000;
constexpr int32_t cMaxRowSpan = 65534;
// This is 16777216, so as many as 127 lengths at the limit still add up within int32_t.
constexpr int32_t cLengthLimit = 1 << 24;

// Only absolute and relative values are clamped, in both directions; a percentage or an unset
// width passes through unchanged.
TSpecWidth Limited(TSpecWidth W)
{
    if (W.VType == TWidthType::wtAbsolute || W.VType == TWidthType::wtRelative)
        W.Value = std::clamp(W.Value, -cLengthLimit, cLengthLimit);
    return W;
}

// Orders the kinds of size for TCellList::Add, where the higher rank wins. Unset sizes rank 0, so
// they never displace a real one.
int KindRank(TWidthType T)
{
    switch (T) {
    case TWidthType::wtAbsolute:
        return 3;
    case TWidthType::wtPercent:
        return 2;
    case TWidthType::wtRelative:
        return 1;
    default:
        return 0;
    }
}

// The document's resolution wins over the one in the properties, and 96 stands in when neither
// gives a positive value from the properties.
int32_t PixelsPerInchOf(const ThtDocument* Doc, const TProperties& P)
{
    if (Doc)
        return Doc->PixelsPerInch();
    return P.PixelsPerInch() > 0 ? P.PixelsPerInch() : 96;
}

// A CSS width or height given as text, by the same rule as the attributes:
// a percentage of 100, else pixels. False when the value is not usable.
bool CssSpecWidth(const QVariant& V, int32_t EmSize, int32_t ExSize, int32_t Ppi, TSpecWidth& Result)
{
    // An unset or numeric property is refused here. On every false return Result is left
    // untouched, which lets callers keep a value they already took from an attribute.
    if (V.typeId() != QMetaType::QString)
        return false;
    const QString S = V.toString().trimmed();
    // The base of 100 makes a percentage come out as its own number, so "30%" gives 30, and the
    // text is passed on below to settle the kind. The -1 is the fallback that the next test
    // rejects.
    const int32_t Value = ConvertLengthToPixels(S, false, 100, EmSize, ExSize, -1, Ppi);
    if (Value < 0)
        return false;
    Result = Limited(SpecWidthFromString(Value, S));
    return true;
}

}  // namespace

// Width keeps its previous value when the function returns false. The resolution falls back to 96
// in the same way as for cells without a document.
bool ColumnCssWidth(TProperties& Prop, TSpecWidth& Width)
{
    return CssSpecWidth(Prop.Props[piWidth], Prop.GetEmSize(), Prop.GetExSize(),
                        Prop.PixelsPerInch() > 0 ? Prop.PixelsPerInch() : 96, Width);
}

// Computes A * B / C rounded to the nearest integer, and returns -1 when C is zero or the quotient
// does not fit in int32_t.
int32_t TableMulDiv(int32_t A, int32_t B, int32_t C)
{
    if (C == 0)
        return -1;
    // The product of two 32-bit values is at most 2^62 in size, so neither it nor the half divisor
    // added below can overflow 64 bits.
    const int64_t P = int64_t(A) * int64_t(B);
    const int64_t AbsP = P < 0 ? -P : P;
    const int64_t AbsC = C < 0 ? -int64_t(C) : int64_t(C);
    int64_t Q = (AbsP + AbsC / 2) / AbsC;  // halves away from zero
    // Rounding was done on magnitudes, so the sign is put back last. For 7 * 5 / 2 the magnitude
    // is (35 + 1) / 2 = 18, and for -7 * 5 / 2 the result is -18.
    if ((P < 0) != (C < 0))
        Q = -Q;
    if (Q > std::numeric_limits<int32_t>::max() || Q < std::numeric_limits<int32_t>::min())
        return -1;
    return int32_t(Q);
}

// Sums the half-open range from First up to but not including Last. A Last past the end is cut to
// the size and an empty range gives 0. The sum is kept in 64 bits and clamped at the end, so an
// overflow saturates instead of wrapping.
int32_t TableSum(const std::vector<int32_t>& A, size_t First, size_t Last)
{
    int64_t S = 0;
    for (size_t I = First; I < std::min(Last, A.size()); ++I)
        S += A[I];
    return int32_t(std::clamp<int64_t>(S, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TCollapsedSides CollapsedBordersOf(const TProperties& Prop)
{
    // The values are resolved on a private clone, so the caller's const properties stay as they
    // are.
    std::unique_ptr<TProperties> P = Prop.Clone();
    ThtVMarginArray VM;
    P->GetVMarginArray(VM);
    ThtMarginArray M{};
    int32_t AutoCount = 0;
    ConvertMargins(VM, 100, 0, P->GetEmSize(), P->GetExSize(), 0, AutoCount, M, PixelsPerInchOf(nullptr, *P));
    // The three tables run in step and fix the order of the result: 0 left, 1 top, 2 right, 3
    // bottom. Changing one means changing all of them.
    static const ThtPropIndices Styles[4] = {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle};
    static const ThtMarginIndices Widths[4] = {BorderLeftWidth, BorderTopWidth, BorderRightWidth, BorderBottomWidth};
    static const ThtMarginIndices Colors[4] = {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor};
    TCollapsedSides B{};
    for (int S = 0; S < 4; ++S) {
        ThtBorderStyle Style = ThtBorderStyle::bssNone;
        // A side is recorded only when it has a style other than none and a positive width;
        // otherwise its entry keeps the zeroed defaults from above.
        const int32_t W = MarginAt(M, Widths[S]);
        if (P->GetBorderStyle(Styles[S], Style) && Style != ThtBorderStyle::bssNone && W > 0)
            B[size_t(S)] = {std::min(W, cLengthLimit), int32_t(Style), MarginAt(M, Colors[S])};
    }
    return B;
}

// TCellObjBase -----------------------------------------------------------------

TCellObjBase::~TCellObjBase() = default;

// Copies the spans, spacing and specified sizes. FPlaceholder is left out because the constructor
// of the destination settles it.
void TCellObjBase::AssignTo(TCellObjBase& Destin) const
{
    Destin.FColSpan = FColSpan;
    Destin.FRowSpan = FRowSpan;
    Destin.FHzSpace = FHzSpace;
    Destin.FVrSpace = FVrSpace;
    Destin.FSpecWd = FSpecWd;
    Destin.FSpecWdMin = FSpecWdMin;
    Destin.FSpecWdMax = FSpecWdMax;
    Destin.FSpecHt = FSpecHt;
}

// A column span of 0 marks a place covered by another cell, and BuildGrid relies on it to tell
// real cells from covered places. The row span is 0 under a row span, 1 beside a cell of one row,
// and 2 or more where the place must itself be continued into the rows below.
TDummyCellObj::TDummyCellObj(int32_t RSpan)
{
    FColSpan = 0;
    FRowSpan = RSpan;
    FPlaceholder = true;
}

// Any row span other than 0 yields the object with span 1, so larger spans need NewPlaceholder.
// Both objects live in static storage and are used by many rows at once: they must not be written
// to or deleted, and the copy of a row recognises them by address.
TCellObjBase* SharedPlaceholder(int32_t RowSpan)
{
    static TDummyCellObj Zero(0), One(1);
    return RowSpan == 0 ? static_cast<TCellObjBase*>(&Zero) : &One;
}

// A placeholder has no content, so the parent block is ignored.
std::unique_ptr<TCellObjBase> TDummyCellObj::Clone(TBlock*) const
{
    auto Copy = std::make_unique<TDummyCellObj>(FRowSpan);
    AssignTo(*Copy);
    return Copy;
}

// TCellObj --------------------------------------------------------------------

TCellObj::TCellObj(TBlock* Parent, ThtAlignmentStyle AVAlign, const TAttributeList* Attr, const TProperties* Prop)
    : FVAlign(AVAlign), FCell(std::make_unique<TCellObjCell>(Parent))
{
    if (Prop)
        FCell->Title = Prop->PropTitle;
    // Unset paddings are -1 until the table's cellpadding fills them.
    FPad = {-1, -1, -1, -1};
    QString BgUrl;
    // Attributes are read before the style properties so that the latter can override them further
    // down.
    if (Attr) {
        for (int I = 0; I < Attr->Count(); ++I) {
            const TAttribute& A = *(*Attr)[I];
            switch (A.Which) {
            case TAttrSymb::BackgroundSy:
                BgUrl = A.Name;
                break;
            case TAttrSymb::BGColorSy: {
                ThtColor C = 0;
                // BkGnd follows the success of the parse, so an unreadable colour leaves the cell
                // without a background of its own.
                FCell->BkGnd = ParseAttributeColor(A.Name, C);
                if (FCell->BkGnd)
                    FCell->BkColor = ThtColorToQColor(C);
                break;
            }
            case TAttrSymb::ColSpanSy:
                // Values of 1 or less, including 0 and negatives, leave the default span in place.
                if (A.Value > 1)
                    FColSpan = std::min(A.Value, cMaxColSpan);
                break;
            case TAttrSymb::RowSpanSy:
                if (A.Value > 1)
                    FRowSpan = std::min(A.Value, cMaxRowSpan);
                break;
            case TAttrSymb::HeightSy:
                if (A.Value >= 0)
                    FSpecHt = Limited(SpecWidthFromString(A.Value, A.Name));
                break;
            case TAttrSymb::WidthSy:
                if (A.Value >= 0)
                    FSpecWd = Limited(SpecWidthFromString(A.Value, A.Name));
                break;
            case TAttrSymb::HrefSy:
                FCell->Url = A.Name;
                break;
            case TAttrSymb::TargetSy:
                FCell->Target = A.Name;
                break;
            default:
                break;
            }
        }
    }
    // Without properties there are no margins or borders to resolve. The paddings stay at -1 and
    // are filled later by ApplyTableDefaults.
    if (!Prop) {
        SetBackgroundImage(BgUrl);
        return;
    }
    std::unique_ptr<TProperties> P = Prop->Clone();
    ThtAlignmentStyle Align = ThtAlignmentStyle::aNone;
    // Other alignments are ignored, which leaves the one passed in as AVAlign.
    if (P->GetVertAlign(Align)
        && (Align == ThtAlignmentStyle::aTop || Align == ThtAlignmentStyle::aMiddle || Align == ThtAlignmentStyle::aBottom))
        FVAlign = Align;
    ThtDocument* Doc = FCell->Document();
    // Filled on the stack, so that a cell of a known style makes no array.
    ThtVMarginArray Specified;
    // With a document the array is filled locally and exchanged for a pooled one below; without a
    // document there is no pool, so the cell's own array is edited directly.
    ThtVMarginArray& Fill = Doc ? Specified : MargArrayO.Edit();
    if (Doc && Doc->UseQuirksMode())
        P->GetVMarginArrayDefBorder(Fill, QVariant(int32_t(0xC0C0C0)));
    else
        P->GetVMarginArray(Fill);
    if (Doc)
        MargArrayO = Doc->PropertiesPool().Share(Specified);
    FEmSize = P->GetEmSize();
    FExSize = P->GetExSize();
    const int32_t Ppi = PixelsPerInchOf(Doc, *P);
    int32_t AutoCount = 0;
    ThtMarginArray Converted{};
    MargArrayO.Convert(100, 0, FEmSize, FExSize, 0, AutoCount, Converted, Ppi);
    if (Doc)
        MargArray = Doc->PropertiesPool().Share(Converted);
    else
        MargArray.Edit() = Converted;
    // S can be reused for all four properties because CssSpecWidth writes it only on success. An
    // unusable style width therefore leaves the FSpecWd taken from the attribute.
    TSpecWidth S;
    if (CssSpecWidth(P->Props[piWidth], FEmSize, FExSize, Ppi, S))
        FSpecWd = S;
    if (CssSpecWidth(P->Props[piMinWidth], FEmSize, FExSize, Ppi, S))
        FSpecWdMin = S;
    if (CssSpecWidth(P->Props[piMaxWidth], FEmSize, FExSize, Ppi, S))
        FSpecWdMax = S;
    if (CssSpecWidth(P->Props[piHeight], FEmSize, FExSize, Ppi, S))
        FSpecHt = S;
    const ThtColor Bg = P->GetBackgroundColor();
    // Without a style colour, the background set from the attribute stays in force.
    if (Bg != clNone) {
        FCell->BkGnd = true;
        FCell->BkColor = ThtColorToQColor(Bg);
    }
    QString Image;
    if (P->GetBackgroundImage(Image))
        BgUrl = Image;
    // BgUrl holds the style image if there is one, else the attribute's. The position is read only
    // when there is an image to place.
    if (!BgUrl.isEmpty()) {
        SetBackgroundImage(BgUrl);
        P->GetBackgroundPos(FEmSize, FExSize, FPRec);
    }
    ThtMarginArray Pads{};
    ConvertCellPaddings(MargArrayO, FEmSize, FExSize, Pads, Ppi);
    // This replaces the -1 marks set at the start. A side that is still negative afterwards counts
    // as unset in ApplyTableDefaults.
    FPad = {MarginAt(Pads, PaddingLeft), MarginAt(Pads, PaddingTop), MarginAt(Pads, PaddingRight),
            MarginAt(Pads, PaddingBottom)};
    FHasBorderStyle = false;
    // Pairs each side's style and width properties with the field that receives the width, so that
    // one loop serves all four sides.
    struct Side
    {
        ThtPropIndices Style;
        ThtPropIndices Width;
        int32_t TCellSides::*Field;
    };
    static const Side Sides[] = {{BorderLeftStyle, BorderLeftWidth, &TCellSides::Left},
                                 {BorderTopStyle, BorderTopWidth, &TCellSides::Top},
                                 {BorderRightStyle, BorderRightWidth, &TCellSides::Right},
                                 {BorderBottomStyle, BorderBottomWidth, &TCellSides::Bottom}};
    for (const Side& Sd : Sides) {
        ThtBorderStyle BS = ThtBorderStyle::bssNone;
        // One styled side is enough to set FHasBorderStyle, which stops ApplyTableDefaults from
        // giving the cell the table's default border. With only a left border of 3 pixels, Left
        // becomes 3 and the other sides keep their defaults instead of being raised to 1.
        if (P->GetBorderStyle(Sd.Style, BS) && BS != ThtBorderStyle::bssNone) {
            FHasBorderStyle = true;
            FBrd.*Sd.Field = std::max(0, MarginAt(MargArray, Sd.Width));
        }
    }
    P->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    FShowEmptyCells = P->ShowEmptyCells();
    FHidden = P->GetVisibility() == ThtVisibilityStyle::viHidden;
    FHideOverflow = P->IsOverflowHidden();
}

// The new cell gets its own content cell under Parent; everything else comes through AssignTo,
// which also decides whether the background is carried over.
TCellObj::TCellObj(TBlock* Parent, const TCellObj& T) : FCell(std::make_unique<TCellObjCell>(Parent, *T.FCell))
{
    T.AssignTo(*this);
}

TCellObj::~TCellObj()
{
    // The pictures refer to the content cell: they go first.
    BGImage.reset();
    TiledImage.reset();
    FCell.reset();
}

std::unique_ptr<TCellObjBase> TCellObj::Clone(TBlock* Parent) const
{
    return std::make_unique<TCellObj>(Parent, *this);
}

void TCellObj::AssignTo(TCellObjBase& Destin) const
{
    TCellObjBase::AssignTo(Destin);
    // A destination that is not a full cell receives only the base part copied above.
    auto* D = dynamic_cast<TCellObj*>(&Destin);
    if (!D)
        return;
    D->FWd = FWd;
    D->FHt = FHt;
    D->FVSize = FVSize;
    D->FYIndent = FYIndent;
    D->FVAlign = FVAlign;
    D->FEmSize = FEmSize;
    D->FExSize = FExSize;
    D->FPRec = FPRec;
    D->FPad = FPad;
    D->FBrd = FBrd;
    D->FCollapsedOut = FCollapsedOut;
    D->FCollapsed = FCollapsed;
    D->FHideOverflow = FHideOverflow;
    D->FHasBorderStyle = FHasBorderStyle;
    D->FShowEmptyCells = FShowEmptyCells;
    D->FHidden = FHidden;
    // The destination's document decides about backgrounds, not the source's. Without a document
    // the copy gets none.
    const ThtDocument* Doc = D->FCell->Document();
    if (Doc && Doc->PrintTableBackground) {
        D->FCell->BkGnd = FCell->BkGnd;
        D->FCell->BkColor = FCell->BkColor;
        // The picture is rebuilt on the destination's content cell, since it refers to the cell it
        // was made for and that cell may outlive or precede this one.
        D->BGImage = BGImage ? std::make_unique<TImageObj>(D->FCell.get(), *BGImage) : nullptr;
    } else {
        D->FCell->BkGnd = false;
        D->BGImage.reset();
    }
    D->MargArrayO = MargArrayO;
    D->MargArray = MargArray;
}

// Completes a cell with what only its table and row know. FHzSpace and FVrSpace are computed here,
// so the paddings and borders have to be final before those two lines.
void TCellObj::ApplyTableDefaults(int32_t CellPadding, const QString& RowBkImage, const PtPositionRec& RowPRec,
                                  bool Border)
{
    for (int32_t* Side : {&FPad.Left, &FPad.Top, &FPad.Right, &FPad.Bottom})
        if (*Side < 0)
            *Side = CellPadding;
    // A bordered table gives each side at least one pixel, but a cell with any border style of its
    // own is left alone.
    if (Border && !FHasBorderStyle)
        for (int32_t* Side : {&FBrd.Left, &FBrd.Top, &FBrd.Right, &FBrd.Bottom})
            *Side = std::max(*Side, 1);
    // With padding 2 and border 1 on each side this gives 2 + 1 + 1 + 2 = 6 pixels taken from the
    // width of the content.
    FHzSpace = FPad.Left + FBrd.Left + FBrd.Right + FPad.Right;
    FVrSpace = FPad.Top + FBrd.Top + FBrd.Bottom + FPad.Bottom;
    // The row's picture is only a fallback: a cell that has its own keeps both picture and
    // position.
    if (!RowBkImage.isEmpty() && !BGImage) {
        SetBackgroundImage(RowBkImage);
        FPRec = RowPRec;
    }
}

// An empty address leaves an existing picture in place. When VESK_BLOCK_BACKGROUND_IMAGES is off
// nothing is created, so BGImage stays null.
void TCellObj::SetBackgroundImage(const QString& Url)
{
    if (Url.isEmpty())
        return;
#if VESK_BLOCK_BACKGROUND_IMAGES
    BGImage = std::make_unique<TImageObj>(FCell.get(), Url);
#endif
}

// TCellList -------------------------------------------------------------------

TCellList::TCellList(const TAttributeList* Attr, const TProperties* Prop)
{
    // The height is clamped to 0..100 whatever its kind, so an attribute value of 150 is taken as
    // 100. A style height read further down is not held to that range.
    if (Attr) {
        for (int I = 0; I < Attr->Count(); ++I) {
            const TAttribute& A = *(*Attr)[I];
            if (A.Which == TAttrSymb::BackgroundSy)
                BkImage = A.Name;
            else if (A.Which == TAttrSymb::BGColorSy)
                BkGnd = ParseAttributeColor(A.Name, BkColor);
            else if (A.Which == TAttrSymb::HeightSy)
                SpecRowHeight = SpecWidthFromString(std::clamp(A.Value, 0, 100), A.Name);
        }
    }
    if (!Prop)
        return;
    // A CSS height overrides the attribute.
    if (QVariant(Prop->Props[piHeight]).typeId() == QMetaType::QString) {
        std::unique_ptr<TProperties> P = Prop->Clone();
        TSpecWidth H;
        if (CssSpecWidth(P->Props[piHeight], P->GetEmSize(), P->GetExSize(), PixelsPerInchOf(nullptr, *P), H))
            SpecRowHeight = H;
    }
    const ThtColor Bg = Prop->GetBackgroundColor();
    if (Bg != clNone) {
        BkGnd = true;
        BkColor = Bg;
    }
    QString Image;
    if (Prop->GetBackgroundImage(Image))
        BkImage = Image;
    // BkImage may come from the attribute or the style; either way the position comes from the
    // properties.
    if (!BkImage.isEmpty()) {
        std::unique_ptr<TProperties> P = Prop->Clone();
        P->GetBackgroundPos(P->GetEmSize(), P->GetExSize(), APRec);
    }
    Prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
}

TCellList::TCellList(TBlock* Parent, const TCellList& T)
    : BreakBefore(T.BreakBefore),
      BreakAfter(T.BreakAfter),
      KeepIntact(T.KeepIntact),
      RowType(T.RowType),
      Group(T.Group),
      Borders(T.Borders)
{
    FItems.reserve(T.FItems.size());
    // Remembers the last row-owned placeholder and its copy. Real cells and shared placeholders in
    // between do not reset the pair, so later entries of the same placeholder still find the one
    // copy.
    const TCellObjBase* LastSource = nullptr;
    TCellObjBase* LastCopy = nullptr;
    for (const auto& E : T.FItems) {
        if (!E || !E->FPlaceholder) {
            FItems.emplace_back(E ? E->Clone(Parent).release() : nullptr);
        } else if (E.get() == SharedPlaceholder(0) || E.get() == SharedPlaceholder(1)) {
            // Shared placeholders are taken over by address, never cloned, so the test above also
            // works on a copy of this copy.
            FItems.emplace_back(E.get());
        } else {
            // The entries of one placeholder share its copy.
            if (E.get() != LastSource) {
                LastSource = E.get();
                FPlaceholders.push_back(E->Clone(Parent));
                LastCopy = FPlaceholders.back().get();
            }
            FItems.emplace_back(LastCopy);
        }
    }
}

TCellList::~TCellList() = default;

void TCellList::Add(std::unique_ptr<TCellObjBase> CellObjBase)
{
    // Only real cells take part in merging; placeholders and null go straight to the list. A
    // page-break flag on one cell applies to the whole row.
    if (auto* C = dynamic_cast<TCellObj*>(CellObjBase.get())) {
        BreakBefore = BreakBefore || C->BreakBefore;
        BreakAfter = BreakAfter || C->BreakAfter;
        KeepIntact = KeepIntact || C->KeepIntact;
        // A height in pixels is the row's own (its box, as browsers have
        // it, see DrawLogicA); a percent or weight goes to the cells.
        const int RowRank = SpecRowHeight.VType == TWidthType::wtAbsolute ? 0 : KindRank(SpecRowHeight.VType);
        const int CellRank = KindRank(C->FSpecHt.VType);
        // The higher kind wins and equal kinds take the larger value. A row of 30% gives 30% to a
        // cell without a height, leaves a cell of 40 pixels alone, and meets a cell of 50% with
        // 50%. A row height in pixels has rank 0 here and changes no cell.
        if (RowRank > CellRank)
            C->FSpecHt = SpecRowHeight;
        else if (RowRank == CellRank && RowRank > 0)
            C->FSpecHt.Value = std::max(C->FSpecHt.Value, SpecRowHeight.Value);
    }
    FItems.push_back(Keep(std::move(CellObjBase)));
}

TCellEntry TCellList::Keep(std::unique_ptr<TCellObjBase> E)
{
    // Several entries may point to one placeholder, so the row owns it and the entry merely refers
    // to it. Growth of FPlaceholders moves the owning pointers, not the objects, so the addresses
    // handed out remain valid.
    if (E && E->FPlaceholder) {
        FPlaceholders.push_back(std::move(E));
        return TCellEntry(FPlaceholders.back().get());
    }
    // A real cell is released to its entry, which becomes its owner; null makes an empty entry.
    return TCellEntry(E.release());
}

void TCellList::Insert(int I, std::unique_ptr<TCellObjBase> CellObjBase)
{
    FItems.insert(FItems.begin() + I, Keep(std::move(CellObjBase)));
}

// The placeholder is owned by the row but not yet part of it: the caller puts the returned pointer
// into as many entries as it needs.
TCellObjBase* TCellList::NewPlaceholder(int32_t RowSpan)
{
    FPlaceholders.push_back(std::make_unique<TDummyCellObj>(RowSpan));
    return FPlaceholders.back().get();
}

void TCellList::Initialize()
{
    // Hands the row's colour to cells that have none. BuildGrid calls this before applying the
    // table's colour, so the order of preference is cell, row, table.
    if (!BkGnd)
        return;
    for (const auto& E : FItems) {
        TCellObjCell* Cell = E ? E->Cell() : nullptr;
        if (Cell && !Cell->BkGnd) {
            Cell->BkGnd = true;
            Cell->BkColor = ThtColorToQColor(BkColor);
        }
    }
}

// THtmlTable ------------------------------------------------------------------

THtmlTable::THtmlTable(TBlock* OwnerTableBlock, TCellBasic* Parent, const TAttributeList* Attr,
                       const TProperties* Prop)
    : TSectionBase(Parent, Attr, Prop), FOwnerTableBlock(OwnerTableBlock)
{
    if (FDisplay == ThtDisplayStyle::pdUnassigned)
        FDisplay = ThtDisplayStyle::pdTable;
    // These defaults come before the attribute loop, which may replace them.
    BorderColor = ThtColor(0xFF00000Fu);
    BorderColorLight = ThtColor(0xFF000014u);
    BorderColorDark = ThtColor(0xFF000010u);
    TAttribute* A = nullptr;
    if (Attr && Attr->Find(TAttrSymb::BorderSy, A)) {
        HasBorderWidthAttr = true;
        // A border attribute without a value counts as 1. Frame and Rules are derived from the
        // width here, ahead of the loop, so explicit frame and rules attributes override them: a
        // border of 2 with rules "none" keeps the border frame but draws no rules.
        BorderWidth = A->Name.isEmpty() ? 1 : std::clamp(A->Value, 0, 100);
        brdWidthAttr = BorderWidth;
        Frame = BorderWidth > 0 ? TTableFrame::tfBorder : TTableFrame::tfVoid;
        Rules = BorderWidth > 0 ? TTableRules::trAll : TTableRules::trNone;
    }
    // The position of a name is cast straight to the enumeration, so both lists must keep the
    // order of TTableFrame and TTableRules, and the loop bounds 9 and 5 must match their lengths.
    // An unknown name changes nothing.
    static const char* const FrameNames[] = {"VOID", "ABOVE", "BELOW", "HSIDES", "LHS", "RHS", "VSIDES", "BOX", "BORDER"};
    static const char* const RuleNames[] = {"NONE", "GROUPS", "ROWS", "COLS", "ALL"};
    for (int I = 0; Attr && I < Attr->Count(); ++I) {
        const TAttribute& At = *(*Attr)[I];
        switch (At.Which) {
        case TAttrSymb::BorderColorSy:
            ParseAttributeColor(At.Name, BorderColor);
            break;
        case TAttrSymb::BorderColorDarkSy:
            ParseAttributeColor(At.Name, BorderColorDark);
            break;
        case TAttrSymb::BorderColorLightSy:
            ParseAttributeColor(At.Name, BorderColorLight);
            break;
        case TAttrSymb::CellPaddingSy:
            FCellPadding = std::clamp(At.Value, 0, 50);
            break;
        case TAttrSymb::CellSpacingSy:
            FCellSpacingHorz = FCellSpacingVert = std::clamp(At.Value, -1, 40);
            break;
        case TAttrSymb::FrameAttrSy:
            for (int K = 0; K < 9; ++K)
                if (At.Name.compare(QLatin1String(FrameNames[K]), Qt::CaseInsensitive) == 0)
                    Frame = TTableFrame(K);
            break;
        case TAttrSymb::RulesSy:
            for (int K = 0; K < 5; ++K)
                if (At.Name.compare(QLatin1String(RuleNames[K]), Qt::CaseInsensitive) == 0)
                    Rules = TTableRules(K);
            break;
        default:
            break;
        }
    }
    if (Prop) {
        FixedLayout = Prop->FixedTableLayout();
        // Collapsed borders force the spacing to 0 whatever the attribute or the border spacing
        // says; otherwise a style spacing replaces the attribute's.
        if (Prop->Collapse()) {
            Collapsed = true;
            FCellSpacingHorz = FCellSpacingVert = 0;
        } else if (Prop->HasBorderSpacing()) {
            std::unique_ptr<TProperties> P = Prop->Clone();
            FCellSpacingHorz = std::clamp(P->GetBorderSpacingHorz(), -1, cLengthLimit);
            FCellSpacingVert = std::clamp(P->GetBorderSpacingVert(), -1, cLengthLimit);
        }
    }
}

// Initialized is copied along with the rows, so BuildGrid does nothing on the copy of a built
// table, whose rows already hold their placeholders.
THtmlTable::THtmlTable(TCellBasic* Parent, const THtmlTable& Source)
    : TSectionBase(Parent, Source),
      Initialized(Source.Initialized),
      brdWidthAttr(Source.brdWidthAttr),
      HasBorderWidthAttr(Source.HasBorderWidthAttr),
      Frame(Source.Frame),
      Float(Source.Float),
      FixedLayout(Source.FixedLayout),
      PercentWidth(Source.PercentWidth),
      Collapsed(Source.Collapsed),
      NumCols(Source.NumCols),
      TableWidth(Source.TableWidth),
      tblWidthAttr(Source.tblWidthAttr),
      BorderColorLight(Source.BorderColorLight),
      BorderColorDark(Source.BorderColorDark),
      Rules(Source.Rules),
      BorderWidth(Source.BorderWidth),
      BorderColor(Source.BorderColor),
      FOwnerTableBlock(Parent ? Parent->OwnerBlock() : nullptr),
      FCellPadding(Source.FCellPadding),
      FCellSpacingHorz(Source.FCellSpacingHorz),
      FCellSpacingVert(Source.FCellSpacingVert)
{
    Rows.reserve(Source.Rows.size());
    for (const auto& R : Source.Rows)
        Rows.push_back(std::make_unique<TCellList>(FOwnerTableBlock, *R));
    RowGroupBorders = Source.RowGroupBorders;
    ColGroupBorders = Source.ColGroupBorders;
    // The arrays get the right size but no measurements: the widths have to be worked out again
    // for the copy.
    const size_t N = size_t(std::max(NumCols, 0));
    Widths.assign(N, 0);
    MaxWidths.assign(N, 0);
    MinWidths.assign(N, 0);
    Percents.assign(N, 0);
    Multis.assign(N, 0);
    ColumnSpecs.assign(N, TWidthType::wtNone);
    if (Source.FColSpecs) {
        FColSpecs = std::make_unique<TColSpecList>();
        for (const auto& C : *Source.FColSpecs)
            FColSpecs->push_back(std::make_unique<TColSpec>(*C));
    }
    if (FDocument && FDocument->PrintTableBackground) {
        FBkGnd = Source.FBkGnd;
        FBkColor = Source.FBkColor;
    }
}

THtmlTable::~THtmlTable() = default;

std::unique_ptr<TSectionBase> THtmlTable::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<THtmlTable>(Parent, *this);
}

void THtmlTable::DoColumns(int32_t Count, const TSpecWidth& SpecWidth, ThtAlignmentStyle VAlign, const QString& Align,
                           const TCollapsedSides& Borders, int32_t Group)
{
    if (!FColSpecs)
        FColSpecs = std::make_unique<TColSpecList>();
    // A count of 0 or less adds no columns, though the list itself then exists. Larger counts stop
    // at 10000 entries.
    for (int32_t I = 0; I < std::min(Count, int32_t(10000)); ++I)
        FColSpecs->push_back(std::make_unique<TColSpec>(Limited(SpecWidth), Align, VAlign, Borders, Group));
}

namespace {

// Spans are only ever lowered, and written only then: the shared
// placeholders' spans are the lowest there are, so they are never written.
void LowerTo(int32_t& Span, int32_t Most)
{
    if (Span > Most)
        Span = Most;
}

}  // namespace

// Works in four steps: cell defaults and column spans, row spans, padding of short rows, and a
// last clipping of spans. Only the first call has an effect, so all rows and cells must be in
// place before it.
void THtmlTable::BuildGrid()
{
    if (Initialized)
        return;
    Initialized = true;
    const int RowCount = int(Rows.size());
    NumCols = 0;
    // A row span ends with its row group: one past the last row of each row's group.
    std::vector<int> GroupEnd(size_t(RowCount), RowCount);
    // Filled from the bottom up: rows in groups 1, 1, 2 give the ends 2, 2, 3. A span starting in
    // row R can thus cover at most GroupEnd[R] - R rows.
    for (int R = RowCount - 2; R >= 0; --R)
        GroupEnd[size_t(R)] = Rows[size_t(R)]->Group == Rows[size_t(R + 1)]->Group ? GroupEnd[size_t(R + 1)] : R + 1;
    // Cell defaults, then the placeholders of column spans: each row made
    // anew in one pass, every cell followed by its placeholders.
    for (int R = 0; R < RowCount; ++R) {
        TCellList& Row = *Rows[size_t(R)];
        Row.Initialize();
        std::vector<TCellEntry>& Entries = Row.Entries();
        std::vector<TCellEntry> Made;
        Made.reserve(Entries.size());
        for (TCellEntry& Entry : Entries) {
            TCellObjBase* E = Entry.get();
            // Moving the entry hands over ownership only; E still points to the same cell and is
            // used below.
            Made.push_back(std::move(Entry));
            if (!E)
                continue;
            if (auto* C = dynamic_cast<TCellObj*>(E)) {
                C->ApplyTableDefaults(FCellPadding, Row.BkImage, Row.APRec, BorderWidth > 0);
                if (FBkGnd && !C->Cell()->BkGnd) {
                    C->Cell()->BkGnd = true;
                    C->Cell()->BkColor = ThtColorToQColor(FBkColor);
                }
            }
            // This must come before the placeholder is made, since that takes over the row span
            // and would otherwise carry the unclipped one.
            LowerTo(E->FRowSpan, GroupEnd[size_t(R)] - R);
            if (E->FColSpan <= 1)
                continue;
            // One placeholder for all the places of the span, of its row span
            // when that reaches the rows below (they are filled from it).
            TCellObjBase* P = E->FRowSpan >= 2 ? Row.NewPlaceholder(E->FRowSpan) : SharedPlaceholder(1);
            // A column span of 3 adds two entries, so that later code can use the index in the row
            // as the column number.
            for (int32_t K = 1; K < E->FColSpan; ++K)
                Made.emplace_back(P);
        }
        Entries = std::move(Made);
        NumCols = std::max(NumCols, int32_t(Row.Count()));
    }
    // Placeholders under row spans, column by column. Every place left of
    // the column is settled by then, so each row is held as those (Done)
    // and the rest from the column on, last first (Rest): a placeholder put
    // in at the column goes on the end of Rest, not into the middle of a row.
    const size_t Lines = size_t(RowCount);
    std::vector<std::vector<TCellEntry>> Done(Lines), Rest(Lines);
    for (int R = 0; R < RowCount; ++R) {
        std::vector<TCellEntry>& Entries = Rows[size_t(R)]->Entries();
        Rest[size_t(R)].reserve(Entries.size());
        for (auto It = Entries.rbegin(); It != Entries.rend(); ++It)
            Rest[size_t(R)].push_back(std::move(*It));
        Entries.clear();
        Done[size_t(R)].reserve(size_t(NumCols));
    }
    auto CountOf = [&](int R) { return Done[size_t(R)].size() + Rest[size_t(R)].size(); };
    for (int C = 0; C < NumCols; ++C) {
        for (int R = 0; R < RowCount; ++R) {
            // The row's entry at C, when it has one.
            if (Rest[size_t(R)].empty() || !Rest[size_t(R)].back())
                continue;
            // With a first row A (row span 2), B and a second row C, column 0 puts a placeholder
            // in front of C, and the second row becomes placeholder, C. A cell spanning both ways
            // is continued below by its placeholders too, as they carry its row span.
            TCellObjBase* E = Rest[size_t(R)].back().get();
            LowerTo(E->FRowSpan, GroupEnd[size_t(R)] - R);
            // The inserted placeholders have row span 0, so they start no spans of their own when
            // the loop reaches their row. A row shorter than C is extended at its end, a longer
            // one gets the placeholder at C, and a row that already has NumCols entries gets none.
            for (int K = R + 1; K < R + E->FRowSpan; ++K) {
                if (CountOf(K) < size_t(C))
                    Done[size_t(K)].emplace_back(SharedPlaceholder(0));
                else if (CountOf(K) < size_t(NumCols))
                    Rest[size_t(K)].emplace_back(SharedPlaceholder(0));
            }
        }
        // Entries move to Done only after all rows were searched for spans at this column. Moving
        // a row's entry earlier would let a placeholder meant for C land behind it.
        for (int R = 0; R < RowCount; ++R)
            if (!Rest[size_t(R)].empty() && Done[size_t(R)].size() == size_t(C)) {
                Done[size_t(R)].push_back(std::move(Rest[size_t(R)].back()));
                Rest[size_t(R)].pop_back();
            }
    }
    for (int R = 0; R < RowCount; ++R) {
        std::vector<TCellEntry>& Entries = Rows[size_t(R)]->Entries();
        Entries = std::move(Done[size_t(R)]);
        // Rest holds its entries last first, so walking it backwards restores their order.
        for (auto It = Rest[size_t(R)].rbegin(); It != Rest[size_t(R)].rend(); ++It)
            Entries.push_back(std::move(*It));
    }
    for (const auto& Row : Rows)
        NumCols = std::max(NumCols, int32_t(Row->Count()));
    // Short rows are padded, unless a row span of their last cell covers them.
    for (int R = 0; R < RowCount;) {
        TCellList& Row = *Rows[size_t(R)];
        if (Row.Count() >= NumCols) {
            ++R;
            continue;
        }
        // Finds the last real cell; placeholders are skipped because their column span is 0. A row
        // without one is left unpadded.
        int Last = Row.Count() - 1;
        while (Last >= 0 && !(Row[Last] && Row[Last]->FColSpan > 0))
            --Last;
        int Step = 1;
        if (Last >= 0) {
            // Pads only if nothing but the cell's own span follows it. With NumCols 4 and a single
            // cell of column span 2, the row has 2 entries, 0 + 2 >= 2 holds, and two placeholders
            // are added.
            if (Last + Row[Last]->FColSpan >= Row.Count())
                while (Row.Count() < NumCols)
                    Row.Entries().emplace_back(SharedPlaceholder(1));
            if (Row[Last]->FRowSpan > 0)
                Step = Row[Last]->FRowSpan;
        }
        // Rows reached by the last real cell's row span are passed over. Step is at least 1, so
        // the loop always advances.
        R += Step;
    }
    for (int R = 0; R < RowCount; ++R) {
        TCellList& Row = *Rows[size_t(R)];
        for (int C = 0; C < Row.Count(); ++C)
            if (TCellObjBase* E = Row[C]) {
                // Keeps each span inside the grid, so that a walk from C over FColSpan columns
                // stays within the arrays sized below.
                LowerTo(E->FColSpan, NumCols - C);
                LowerTo(E->FRowSpan, GroupEnd[size_t(R)] - R);
            }
    }
    // The arrays are sized only now because NumCols is final here; they start out zeroed, with no
    // kind of width set for a column.
    const size_t N = size_t(NumCols);
    Widths.assign(N, 0);
    MaxWidths.assign(N, 0);
    MinWidths.assign(N, 0);
    Percents.assign(N, 0);
    Multis.assign(N, 0);
    ColumnSpecs.assign(N, TWidthType::wtNone);
}

int32_t THtmlTable::SumOf(const std::vector<int32_t>& A) const
{
    return TableSum(A, 0, A.size());
}
