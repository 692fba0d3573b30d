/*
 * Lays out tables as blocks: one block holds a table and turns its attributes and CSS into widths,
 * margins, borders and background, and a second block wraps the first together with a caption.
 * Construction settles the floating side and the specified width, kept in WidthAttr and AsPercent,
 * which the sizing methods read later. The content width reaches the table through tblWidthAttr.
 * Without a caption FindWidth works it out; with one, the wrapper's FindWidth calls FindWidth1
 * first, and for a specified width the table block's own FindWidth relies on the value left there.
 * Collapsed borders are merged once, ahead of measuring and layout, because content widths are
 * derived from the border widths.
 */
#include "html/layout/table_blocks.h"

#include "html/layout/block_box_images.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/layout/text_section.h"
#include "html/style/style_margins.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Border colour of a table that has a border width attribute but no border colour.
constexpr ThtColor cGray = 0x808080;

// The block's style: what the table attributes imply for the box where the
// CSS says nothing (border colours, widths and styles, border spacing).
std::unique_ptr<TProperties> TableBlockProperties(const TAttributeList* Attr, const TProperties* Prop)
{
    // The same reading of the attributes as the table itself makes.
    const THtmlTable Probe(nullptr, nullptr, Attr, Prop);
    // The defaults go into a private copy, so the caller's properties stay as they are; a null
    // Prop starts from an empty set.
    std::unique_ptr<TProperties> P = Prop ? Prop->Clone() : std::make_unique<TProperties>();
    const ThtColor BorderColor =
        Probe.BorderColor != clNone ? Probe.BorderColor : (Probe.HasBorderWidthAttr ? cGray : clNone);
    for (ThtPropIndices I : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
        P->SetPropertyDefault(I, QVariant(int32_t(BorderColor)));
    P->SetPropertyDefault(BorderSpacingHorz, QString::number(Probe.CellSpacingHorz()));
    P->SetPropertyDefault(BorderSpacingVert, QString::number(Probe.CellSpacingVert()));
    // The attribute's presence counts, not its value: a border width of 0 is written as a default
    // of 0 on all four sides.
    if (Probe.HasBorderWidthAttr)
        for (ThtPropIndices I : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth})
            P->SetPropertyDefault(I, QString::number(Probe.BorderWidth));

    // Styles per side in the order top, right, bottom, left.
    const char* const None = "none";
    const char* const Solid = "solid";
    const char* const Outset = "outset";
    // A null entry means the attributes imply nothing for that side and no default is written,
    // whereas "none" is written as a style of its own.
    const char* Styles[4] = {nullptr, nullptr, nullptr, nullptr};
    auto Set = [&](const char* T, const char* R, const char* B, const char* L) {
        Styles[0] = T;
        Styles[1] = R;
        Styles[2] = B;
        Styles[3] = L;
    };
    switch (Probe.Frame) {
    case TTableFrame::tfAbove:
        Set(Solid, None, None, None);
        break;
    case TTableFrame::tfBelow:
        Set(None, None, Solid, None);
        break;
    case TTableFrame::tfHSides:
        Set(Solid, None, Solid, None);
        break;
    case TTableFrame::tfVSides:
        Set(None, Solid, None, Solid);
        break;
    case TTableFrame::tfLhs:
        Set(None, None, None, Solid);
        break;
    case TTableFrame::tfRhs:
        Set(None, Solid, None, None);
        break;
    case TTableFrame::tfBox:
    case TTableFrame::tfBorder:
        Set(Outset, Outset, Outset, Outset);
        break;
    case TTableFrame::tfVoid:
        // With a border width of 5 all four sides become outset, with 0 they become none, and
        // without the attribute all entries stay null.
        if (Probe.HasBorderWidthAttr) {
            const char* S = Probe.BorderWidth > 0 ? Outset : None;
            Set(S, S, S, S);
        }
        break;
    }
    const ThtPropIndices StyleIndex[4] = {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle};
    for (int I = 0; I < 4; ++I)
        if (Styles[I])
            P->SetPropertyDefault(StyleIndex[I], QString::fromLatin1(Styles[I]));
    return P;
}

// Tells whether a margin was specified as auto, either as the text "auto" or as the number
// AutoValue. It needs the specified values, since FindWidth sets converted auto margins to 0
// before it asks. Text is settled by the comparison alone and never converted to a number.
bool IsAutoMargin(const ThtVMarginArray& VM, int I)
{
    const QVariant& V = VM[size_t(I - cMarginFirst)];
    if (V.typeId() == QMetaType::QString)
        return V.toString() == QLatin1String("auto");
    return V.canConvert<int>() && V.toInt() == AutoValue;
}

}  // namespace

// TTableBlock -------------------------------------------------------------------

TTableBlock::TTableBlock(TCellBasic* Parent, const TAttributeList* Attr, const TProperties* Prop, int32_t)
    : TBlock(Parent, Attr, TableBlockProperties(Attr, Prop).get(), TBlockKind::bkTable)
{
    auto T = MakeNode<THtmlTable>(this, MyCell.get(), Attr, Prop);
    // The plain pointer is taken before the move, which leaves T empty; the section in the cell is
    // what Table refers to from then on.
    Table = T.get();
    MyCell->Add(std::move(T), 0);
    // NoJustify lets FindWidth decide the position by auto margins; an align attribute of "center"
    // replaces it below.
    Justify = ThtJustify::NoJustify;

    for (int I = 0; Attr && I < Attr->Count(); ++I) {
        const TAttribute& A = *(*Attr)[I];
        switch (A.Which) {
        case TAttrSymb::AlignSy:
            // Left and right make the table float, but only if it does not float already, so a
            // float from the style wins over the attribute.
            if (A.Name.compare(QLatin1String("CENTER"), Qt::CaseInsensitive) == 0)
                Justify = ThtJustify::Centered;
            else if (A.Name.compare(QLatin1String("LEFT"), Qt::CaseInsensitive) == 0 && !IsFloat())
                FFloating = ThtAlignmentStyle::aLeft;
            else if (A.Name.compare(QLatin1String("RIGHT"), Qt::CaseInsensitive) == 0 && !IsFloat())
                FFloating = ThtAlignmentStyle::aRight;
            break;
        case TAttrSymb::BackgroundSy:
            // The attribute gives way to a background image the block already has.
            if (!A.Name.isEmpty() && !BGImage) {
#if VESK_BLOCK_BACKGROUND_IMAGES
                BGImage = std::make_unique<TImageObj>(MyCell.get(), A.Name);
#endif
                // Tiled from the top left on both axes.
                PRec = PtPositionRec();
                PRec.X.PosType = PRec.Y.PosType = ThtBackgroundPosition::bpDim;
                PRec.X.RepeatD = PRec.Y.RepeatD = true;
            }
            break;
        case TAttrSymb::BGColorSy:
            // The colour is only noted here. FindWidth applies it if the background colour is
            // still clNone, so a colour from the style wins.
            BkGnd = ParseAttributeColor(A.Name, BkColor);
            break;
        case TAttrSymb::HeightSy: {
            // The attribute fills the height only where none is specified. Text is kept out of the
            // numeric test, so a height given as text counts as specified. The attribute's own
            // text is stored, which preserves a percent sign.
            QVariant& H = MarginAt(MargArrayO, piHeight);
            if (!H.isValid() || (H.canConvert<int>() && H.typeId() != QMetaType::QString && H.toInt() == UnsetValue))
                H = A.Name;
            break;
        }
        case TAttrSymb::WidthSy:
            // Percentages are held in tenths of a percent: "50%" gives 500, which FindWidth later
            // applies as AWidth * 500 / 1000. A percentage outside 1 to 100 leaves WidthAttr
            // unchanged.
            if (A.Name.contains(u'%')) {
                AsPercent = true;
                if (A.Value >= 1 && A.Value <= 100)
                    WidthAttr = A.Value * 10;
            } else {
                // Kept where sums of widths cannot overflow.
                WidthAttr = std::clamp(A.Value, 0, 1 << 24);
            }
            break;
        default:
            break;
        }
    }
    // The align attribute may have made the block a float only now, after the base constructor
    // ran, so the indent manager is made here if there is none. The block owns it and the cell
    // just points to it.
    if (IsFloat() && !MyIMgr) {
        MyIMgr = std::make_unique<TIndentManager>();
        MyCell->IMgr = MyIMgr.get();
    }

    // This refers to the element in MargArrayO, not to a copy. The assignment to piWidth further
    // down changes it, which is harmless only because that branch does not read it again.
    const QVariant& CssWidth = MarginAt(std::as_const(MargArrayO), piWidth);
    const bool PercentWidth = CssWidth.typeId() == QMetaType::QString && CssWidth.toString().contains(u'%');
    int32_t AutoCount = 0;
    // Converting against 100 makes a percentage come out close to its own number, which the
    // fallback below multiplies by 10 to get tenths. HorzBorderPadding also needs the converted
    // values.
    ConvertMargins(100, 0, AutoCount);
    // A positive CSS width replaces what the width attribute set; auto or 0 leaves the attribute's
    // value in force.
    if (const int32_t Wd = Marg(piWidth); Wd > 0 && Wd != AutoValue) {
        if (PercentWidth) {
            // The percent of the whole table, border and padding included
            // (the converted width is of the content box: width:100% with a
            // border would come out 98 %).
            double Percent = 0;
            QString Unit;
            AsPercent = true;
            // For example, 33.3% becomes 333. Anything above 100% is held at 1000, and a tiny
            // positive percentage is raised to 1 so that it does not turn into 0, which means no
            // specified width.
            if (ReadLeadingNumber(CssWidth.toString(), Percent, Unit) && Percent > 0)
                WidthAttr = int32_t(std::clamp(std::round(Percent * 10), 1.0, 1000.0));
            else
                WidthAttr = std::min(1000, Wd * 10);
        } else {
            // WidthAttr is the width of the whole table, while the block's own width is that of
            // its content: 300 with 10 of border and padding in all is stored as 290.
            WidthAttr = Wd;
            MarginAt(MargArrayO, piWidth) = QVariant(int32_t(Wd - HorzBorderPadding()));
            AsPercent = false;
        }
    }
    CollapseAdjoiningMargins();
    // The table keeps its own floating flag, so it is set only after the attributes have been
    // read; StopFloating later clears both.
    Table->Float = IsFloat();
    // A fixed layout needs a width to share; an automatic one lays out as usual.
    Table->FixedLayout = Table->FixedLayout && WidthAttr > 0;
    Table->PercentWidth = AsPercent && WidthAttr > 0;
    if (IsFloat() && ZIndex == 0)
        ZIndex = 1;
}

TTableBlock::TTableBlock(TCellBasic* Parent, const TTableBlock& Source)
    : TBlock(Parent, Source),
      WidthAttr(Source.WidthAttr),
      AsPercent(Source.AsPercent),
      BkColor(Source.BkColor),
      BkGnd(Source.BkGnd),
      HasCaption(Source.HasCaption),
      BordersCollapsed(Source.BordersCollapsed)
{
    Justify = Source.Justify;
    // The copy must point to the table in its own cell, not to the source's, so the pointer is
    // looked up again. It is null if the first section is not a table.
    Table = MyCell->Count() > 0 ? dynamic_cast<THtmlTable*>((*MyCell)[0]) : nullptr;
}

std::unique_ptr<TSectionBase> TTableBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TTableBlock>(Parent, *this);
}

// The difference between the width of the whole table and that of its content. It reads converted
// values, so it is right only after ConvertMargins, and it changes when CollapseBorders runs.
int32_t TTableBlock::HorzBorderPadding() const
{
    return Marg(BorderLeftWidth) + Marg(PaddingLeft) + Marg(PaddingRight) + Marg(BorderRightWidth);
}

int32_t TTableBlock::GetDefaultBorderWidth() const
{
    // Falls back to 3 if there is no table or its border width is 0.
    return Table && Table->BorderWidth != 0 ? Table->BorderWidth : 3;
}

// Called by the caption wrapper, which takes over the floating. The block and the table each hold
// a flag, and both have to change together.
void TTableBlock::StopFloating()
{
    FFloating = ThtAlignmentStyle::aNone;
    if (Table)
        Table->Float = false;
}

void TTableBlock::CollapseBorders()
{
    // The merge must happen once only: afterwards the block's widths are its shares of the merged
    // lines, and a second run would treat those shares as borders of its own. Copies take over the
    // flag for the same reason.
    if (BordersCollapsed || !Table || !Table->Collapsed)
        return;
    BordersCollapsed = true;
    const ThtMarginIndices Widths[4] = {BorderLeftWidth, BorderTopWidth, BorderRightWidth, BorderBottomWidth};
    const ThtMarginIndices Styles[4] = {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle};
    const ThtMarginIndices Colors[4] = {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor};
    const ThtMarginIndices Paddings[4] = {PaddingLeft, PaddingTop, PaddingRight, PaddingBottom};
    TCollapsedBorder Own[4];
    // A side without a style or with no width keeps the default entry and so offers no border to
    // the merge.
    for (int S = 0; S < 4; ++S)
        if (MargValue(Styles[S]) != int32_t(ThtBorderStyle::bssNone) && MargValue(Widths[S]) > 0)
            Own[S] = {MargValue(Widths[S]), MargValue(Styles[S]), MargValue(Colors[S])};
    // The sides go in as left, top, right, bottom, the order of all the arrays here; the result
    // says how much room the block keeps on each side.
    const TCellSides Share = Table->CollapseBorders(Own);
    const int32_t Part[4] = {Share.Left, Share.Top, Share.Right, Share.Bottom};
    // The cells paint the lines; the block keeps their room. A style keeps
    // the width through the conversions.
    for (int S = 0; S < 4; ++S) {
        SetSpecifiedMargin(Widths[S], QVariant(Part[S]));
        const ThtBorderStyle Style = Part[S] > 0 ? ThtBorderStyle::bssSolid : ThtBorderStyle::bssNone;
        SetSpecifiedMargin(Styles[S], QVariant(int32_t(Style)));
        // With the padding gone, HorzBorderPadding counts just the shares of the collapsed lines.
        SetSpecifiedMargin(Paddings[S], QVariant(int32_t(0)));
    }
    int32_t AutoCount = 0;
    // The new values were written as specified ones; converting again brings the values read
    // through Marg into line with them.
    ConvertMargins(100, 0, AutoCount);
}

void TTableBlock::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                              int32_t AvailableHeight)
{
    // Has to come first, since the next line subtracts the border widths that it changes.
    CollapseBorders();
    // A percentage cannot be resolved while measuring and counts as no width. A width of 300 with
    // 10 of border and padding gives 290.
    const int32_t R = AsPercent ? 0 : std::max(0, WidthAttr - HorzBorderPadding());
    if (Table)
        Table->tblWidthAttr = R;
    TBlock::MinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
    // A specified width fixes both limits, but never below what the content needs: with R at 290
    // and a minimum of 320, both become 320.
    if (R > 0)
        Min = Max = std::max(Min, R);
}

int32_t TTableBlock::FindWidth(QPainter* Canvas, int32_t AWidth, int32_t, int32_t)
{
    int32_t& MLeft = Marg(MarginLeft);
    int32_t& MRight = Marg(MarginRight);
    if (HasCaption) {
        MLeft = MRight = 0;  // the wrapper has them
    } else {
        // Auto margins are decided below, by the spare width.
        if (MLeft == AutoValue)
            MLeft = 0;
        if (MRight == AutoValue)
            MRight = 0;
    }
    if (Table && Table->Collapsed)
        HasBorderStyle = false;  // its cells paint the outer lines
    if (BkGnd && MargValue(BackgroundColor) == clNone)
        Marg(BackgroundColor) = BkColor;
    const int32_t Bg = MargValue(BackgroundColor);
    // A background image takes precedence: the table is then told that it has no plain background
    // colour.
    if (Table)
        Table->SetBackground(Bg != clNone && !BGImage, Bg);

    // L and R are what lies outside the content on each side, so AWidth - L - R is the room for
    // the columns.
    const int32_t L = MLeft + Marg(PaddingLeft) + Marg(BorderLeftWidth);
    const int32_t R = MRight + Marg(PaddingRight) + Marg(BorderRightWidth);
    if (!Table)
        return std::max(0, AWidth - L - R);
    // Clears the width of an earlier pass before measuring. With a caption, the value FindWidth1
    // left must survive, as it is read further down.
    if (!HasCaption)
        Table->tblWidthAttr = 0;

    // A min-width is of the whole table, as its width is: what it asks for
    // beyond the content the columns share, as they share a width.
    const int32_t MinWd = Marg(piMinWidth);
    const int32_t AtLeast = MinWd > 0 && MinWd != AutoValue ? std::max(0, MinWd - HorzBorderPadding()) : 0;
    int32_t W = 0;
    int32_t Min = 0, Max = 0;
    if (WidthAttr == 0) {
        // Its content's maximum (percent columns included) as far as there
        // is room, never below its minimum.
        W = AWidth - L - R;
        // With room for 490, a maximum of 300 gives 300; a maximum of 800 gives 490, or 600 if the
        // minimum is 600.
        Table->MinMaxWidth(Canvas, Min, Max, 0, 0);
        if (Max < W)
            W = Max;
        else if (W < Min)
            W = Min;
        if (AtLeast > W && !HasCaption) {
            W = AtLeast;
            Table->tblWidthAttr = W;
        }
    } else {
        if (!HasCaption) {
            // A percent is of the containing block, whatever the margins
            // (a table of width:100% with side margins runs past its container).
            W = (AsPercent ? TableMulDiv(AWidth, WidthAttr, 1000) : WidthAttr) - HorzBorderPadding();
            W = std::max(W, AtLeast);
            Table->tblWidthAttr = W;
            Table->MinMaxWidth(Canvas, Min, Max, 0, 0);
            // The wanted width is kept between the content's limits. At AWidth 800, 50% is 400,
            // less 10 of border and padding 390; if the columns need at least 420, the table gets
            // 420.
            Table->tblWidthAttr = std::max(Min, std::min(Max, W));
        }
        W = Table->tblWidthAttr;
    }
    Marg(piWidth) = W;

    // Spare width is shared out only if both margins are 0, which includes auto margins cleared
    // above. At AWidth 500 with L and R at 5 and W at 300, 190 is left and centring puts 95 on
    // each side; of an odd 191 the right side gets 96.
    if (L + W + R < AWidth && MLeft == 0 && MRight == 0) {
        const int32_t S = AWidth - L - W - R;
        ThtJustify J = Justify;
        // An explicit alignment goes before auto margins. A single auto margin takes all the spare
        // width, so an auto left margin pushes the table to the right.
        if (J == ThtJustify::NoJustify) {
            const bool LeftAuto = IsAutoMargin(MargArrayO, MarginLeft);
            const bool RightAuto = IsAutoMargin(MargArrayO, MarginRight);
            if (LeftAuto && RightAuto)
                J = ThtJustify::Centered;
            else if (LeftAuto)
                J = ThtJustify::Right;
            else if (RightAuto)
                J = ThtJustify::Left;
        }
        switch (J) {
        case ThtJustify::Left:
            MRight = S;
            break;
        case ThtJustify::Centered:
            MLeft = S / 2;
            MRight = S - S / 2;
            break;
        case ThtJustify::Right:
            MLeft = S;
            break;
        default:
            break;
        }
    }
    return W;
}

int32_t TTableBlock::FindWidth1(QPainter* Canvas, int32_t AWidth, int32_t, int32_t)
{
    // The caption wrapper carries the margins, so the width returned here is that of border,
    // padding and content alone.
    for (ThtMarginIndices I : {MarginLeft, ThtPropertyIndex::MarginTop, MarginRight, ThtPropertyIndex::MarginBottom})
        Marg(I) = 0;
    const int32_t H = HorzBorderPadding();
    if (!Table)
        return H;
    Table->tblWidthAttr = 0;
    int32_t Min = 0, Max = 0;
    int32_t W = 0;
    if (WidthAttr == 0) {
        Table->MinMaxWidth(Canvas, Min, Max, 0, 0);
        // Without a specified width the table takes its maximum if that fits, otherwise the room
        // there is, but not less than its minimum.
        W = Max <= AWidth - H ? Max : std::max(Min, AWidth - H);
    } else {
        // A percent is of the containing block, whatever the margins.
        const int32_t N = AsPercent ? TableMulDiv(AWidth, WidthAttr, 1000) : WidthAttr;
        Table->tblWidthAttr = N - H;
        Table->MinMaxWidth(Canvas, Min, Max, 0, 0);
        W = std::max(Min, N - H);
        // Left in place on purpose: FindWidth takes its content width from here when the table has
        // a caption and a specified width.
        Table->tblWidthAttr = W;
    }
    return H + W;
}

int32_t TTableBlock::DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                                int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                                int32_t& Curs)
{
    CollapseBorders();
    // Reset on each layout, so that a shift beside a float that is no longer there does not carry
    // over into painting.
    TableIndent = 0;
    if (!IsFloat() && !KeepsItsWidthBesideFloats()) {
        // The table stands beside floats rather than flowing under them
        // (one of its own width finds its place in the block's layout).
        const int32_t NewX = std::max(X, IMgr.LeftIndent(Y));
        // With X at 10 and floats reaching to 60, the shift is 50. If AWidth is 600 and the right
        // side is at 500, the width becomes min(610, 500) - 60 = 440.
        TableIndent = NewX - X;
        AWidth = std::min(X + AWidth, IMgr.RightSide(Y)) - NewX;
        X = NewX;
    }
    return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}

int32_t TTableBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                           int32_t YRef)
{
    // Painting starts from the unshifted X again, so the shift found by DrawLogic1 is added here
    // to match the layout.
    return TBlock::Draw1(Canvas, ARect, IMgr, X + TableIndent, XRef, YRef);
}

void TTableBlock::AddSectionsToList()
{
    if (FDocument && Table)
        FDocument->AddSectionToPositionList(Table);
}

// TTableAndCaptionBlock ---------------------------------------------------------

TTableAndCaptionBlock::TTableAndCaptionBlock(TCellBasic* Parent, const TAttributeList* Attributes,
                                             const TProperties* Prop, TTableBlock* ATableBlock)
    : TBlock(Parent, Attributes, Prop, TBlockKind::bkTableAndCaption), TableBlock(ATableBlock)
{
    // Starts from the table block's alignment; an align attribute among the wrapper's own
    // attributes can still replace it or make the wrapper float.
    Justify = TableBlock ? TableBlock->Justify : ThtJustify::NoJustify;
    for (int I = 0; Attributes && I < Attributes->Count(); ++I) {
        const TAttribute& A = *(*Attributes)[I];
        if (A.Which != TAttrSymb::AlignSy)
            continue;
        if (A.Name.compare(QLatin1String("CENTER"), Qt::CaseInsensitive) == 0)
            Justify = ThtJustify::Centered;
        else if (A.Name.compare(QLatin1String("LEFT"), Qt::CaseInsensitive) == 0 && !IsFloat())
            FFloating = ThtAlignmentStyle::aLeft;
        else if (A.Name.compare(QLatin1String("RIGHT"), Qt::CaseInsensitive) == 0 && !IsFloat())
            FFloating = ThtAlignmentStyle::aRight;
    }
    if (IsFloat() && !MyIMgr) {
        MyIMgr = std::make_unique<TIndentManager>();
        MyCell->IMgr = MyIMgr.get();
    }
    if (IsFloat() && ZIndex == 0)
        ZIndex = 1;
    if (Attributes)
        TableID = Attributes->TheID();
    if (TableBlock) {
        // The wrapper takes the table's vertical margins, because FindWidth1 sets those of the
        // table block to 0.
        MarginTop() = TableBlock->MarginTop();
        MarginBottom() = TableBlock->MarginBottom();
    }
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TCellBasic* Parent, const TTableAndCaptionBlock& Source)
    : TBlock(Parent, Source), TopCaption(Source.TopCaption), TableID(Source.TableID)
{
    Justify = Source.Justify;
    // Both pointers are looked up again among the copied sections, whose order depends on
    // TopCaption. With fewer than two sections neither is set here.
    if (MyCell->Count() >= 2) {
        TSectionBase* First = (*MyCell)[0];
        TSectionBase* Second = (*MyCell)[1];
        FCaptionBlock = dynamic_cast<TBlock*>(TopCaption ? First : Second);
        TableBlock = dynamic_cast<TTableBlock*>(TopCaption ? Second : First);
    }
}

std::unique_ptr<TSectionBase> TTableAndCaptionBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TTableAndCaptionBlock>(Parent, *this);
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* Value)
{
    // Setting HasCaption switches the table block's FindWidth to the path that leaves margins and
    // specified width to the wrapper, so this has to be called before layout.
    FCaptionBlock = Value;
    if (TableBlock)
        TableBlock->HasCaption = true;
}

void TTableAndCaptionBlock::CancelUsage()
{
    // Enters the wrapper's id in the document's name list with the table block as its target,
    // provided there is an id, a list and a table block.
    if (!TableID.isEmpty() && FDocument && FDocument->IDNameList() && TableBlock)
        FDocument->IDNameList()->AddObject(TableID, TableBlock);
}

int32_t TTableAndCaptionBlock::FindDocPos(int32_t SourcePos, bool Prev) const
{
    // A forward search asks the caption first, a backward one the table. The first result that is
    // not negative wins, and -1 means neither has the position.
    const TSectionBase* Order[2] = {FCaptionBlock, TableBlock};
    if (Prev)
        std::swap(Order[0], Order[1]);
    for (const TSectionBase* S : Order)
        if (S)
            if (const int32_t P = S->FindDocPos(SourcePos, Prev); P >= 0)
                return P;
    return -1;
}

void TTableAndCaptionBlock::AddDocPosSections(std::vector<const TSection*>& Sections) const
{
    // The casts give both pointers one type, as the initializer list requires; the caption's
    // sections come before the table's.
    for (const TSectionBase* S : {static_cast<const TSectionBase*>(FCaptionBlock), static_cast<const TSectionBase*>(TableBlock)})
        if (S)
            S->AddDocPosSections(Sections);
}

void TTableAndCaptionBlock::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                                        int32_t AvailableHeight)
{
    int32_t TMin = 0, TMax = 0, CMin = 0, CMax = 0;
    if (TableBlock)
        TableBlock->MinMaxWidth(Canvas, TMin, TMax, AvailableWidth, AvailableHeight);
    if (FCaptionBlock)
        FCaptionBlock->MinMaxWidth(Canvas, CMin, CMax, AvailableWidth, AvailableHeight);
    Min = std::max(TMin, CMin);
    // The caption's minimum is used here, not its maximum, so a long caption does not widen the
    // block. A table of 200 to 300 with a caption of 80 to 900 gives 200 to 300.
    Max = std::max(TMax, CMin);
}

int32_t TTableAndCaptionBlock::FindWidth(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t)
{
    // The wrapper keeps margins but no box of its own: padding, borders and background are cleared
    // here and left to the table block.
    for (ThtMarginIndices I : {PaddingLeft, PaddingTop, PaddingRight, PaddingBottom, BorderLeftWidth, BorderTopWidth,
                               BorderRightWidth, BorderBottomWidth})
        Marg(I) = 0;
    for (ThtMarginIndices I : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
        SetMarg(I, int32_t(ThtBorderStyle::bssNone));
    HasBorderStyle = false;
    SetMarg(BackgroundColor, clNone);
    int32_t& MLeft = Marg(MarginLeft);
    int32_t& MRight = Marg(MarginRight);
    if (MLeft == AutoValue)
        MLeft = 0;
    if (MRight == AutoValue)
        MRight = 0;
    if (!TableBlock)
        return std::max(0, AWidth - MLeft - MRight);
    // The wrapper does any floating; the table inside must stand in normal flow.
    TableBlock->StopFloating();
    int32_t CMin = 0, CMax = 0;
    if (FCaptionBlock)
        FCaptionBlock->MinMaxWidth(Canvas, CMin, CMax, AWidth, AHeight);
    // FindWidth1 has to run before the table block's own FindWidth, which reads the width it
    // leaves. The wrapper is widened if the caption's minimum is larger than the table.
    const int32_t W = std::max(TableBlock->FindWidth1(Canvas, AWidth, AHeight, MLeft + MRight), CMin);
    // With AWidth 600 and W 400, centring gives a left margin of 100 and right alignment 200. A
    // margin other than 0 on either side switches this off.
    if (W < AWidth && MLeft == 0 && MRight == 0) {
        if (Justify == ThtJustify::Centered)
            MLeft = (AWidth - W) / 2;
        else if (Justify == ThtJustify::Right)
            MLeft = AWidth - W;
    }
    // Inside the wrapper the table is centred, which shows when the caption makes the wrapper
    // wider than the table.
    TableBlock->Justify = ThtJustify::Centered;
    return W;
}
