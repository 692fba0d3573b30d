// Tables: rows, row groups, cells, captions and column specifications read
// into the table model, with the cell defaults the table's attributes imply.
#include "html/foundation/attributes.h"
#include "html/foundation/html_log.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/link_targets.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/table_blocks.h"
#include "html/layout/table_model.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"

#include <algorithm>
#include <exception>

namespace {

using E = TElemSymb;

// Compared before the level is raised: a table met at level 50 is still built and runs at 51, one
// met at 51 is not.
constexpr int32_t cMaxTableLevel = 50;
// Stands for "no row group met yet". PopTo(GroupDepth) pops while the stack is deeper than the
// given depth, so with this value it leaves the stack alone.
constexpr int32_t cNoGroupDepth = 9999999;
// Handed to ParseBlockContent for cells, captions and stray content, so that these symbols come
// back to the loop in ParseTable. A cell or row without an end tag is closed there by the next
// table part.
const TElemSymbSet cTablePartSet{E::TableEndSy, E::ColGroupSy, E::ColSy,      E::CaptionSy,  E::CaptionEndSy,
                                 E::THeadSy,    E::TBodySy,    E::TFootSy,    E::THeadEndSy, E::TBodyEndSy,
                                 E::TFootEndSy, E::TRSy,       E::TREndSy,    E::THSy,       E::TDSy,
                                 E::THEndSy,    E::TDEndSy};

// Which declared column each cell starts in: per declared column the last
// row a cell reaches down to. Cells come in row order, so a column free in
// the current row stays free below it until a cell takes it: no room is
// kept per row, whatever the row spans say.
class TCellManager
{
public:
    explicit TCellManager(THtmlTable* ATable) : Table(ATable) {}

    // Gives the first declared column that no cell reaches into at Row, or -1 when all are taken
    // or none is declared. New entries start at -1, which is below row 0 and so counts as free. If
    // a cell in row 0 spans two rows in column 0, its entry is 1: row 1 starts at column 1, and
    // row 2 finds column 0 free again.
    int32_t FindColNum(int32_t Row)
    {
        // Column elements come before the first cell: all are known by now.
        if (Table->ColSpecs())
            FTakenTo.resize(Table->ColSpecs()->size(), -1);
        for (size_t C = 0; C < FTakenTo.size(); ++C)
            if (FTakenTo[C] < Row)
                return int32_t(C);
        return -1;
    }

    // Books the columns of a finished cell and may shorten its column span. Cells must come in the
    // order they stand, as the start column is searched for afresh and not passed in. A cell
    // beyond the declared columns is left as it is.
    void AddCell(int32_t Row, TCellObj& CellObj)
    {
        const int32_t First = FindColNum(Row);
        if (First < 0)
            return;
        const int32_t Last = Row + std::max<int32_t>(CellObj.FRowSpan, 1) - 1;
        int32_t Marked = 0;
        // The run stops at the first column still held from above or at the last declared one.
        // With three columns and column 1 held, a cell at column 0 with a span of 3 marks one
        // column and is cut to 1; with all three free, a span of 5 is cut to 3.
        for (size_t K = size_t(First); K < FTakenTo.size() && Marked < CellObj.FColSpan && FTakenTo[K] < Row; ++K) {
            FTakenTo[K] = Last;
            ++Marked;
        }
        // A span cut short by a cell from above; never below one column.
        if (Marked < CellObj.FColSpan)
            CellObj.FColSpan = std::max<int32_t>(1, Marked);
    }

    // A row group begins: no row span reaches into it.
    void NewGroup() { std::fill(FTakenTo.begin(), FTakenTo.end(), -1); }

    THtmlTable* Table;

private:
    std::vector<int32_t> FTakenTo;
};

// Maps an ALIGN or VALIGN value of a column the way both are read.
bool ColumnAlignment(const QString& Value, ThtAlignmentStyle& Align)
{
    // These two words are settled here and don't reach the keyword lookup. The callers then check
    // whether the result fits the horizontal or the vertical axis.
    if (Value == QLatin1String("absmiddle") || Value == QLatin1String("center")) {
        Align = ThtAlignmentStyle::aMiddle;
        return true;
    }
    return KeywordToAlignmentStyle(Value, Align);
}

// What one COL or COLGROUP asks for. aNone in VAlign and an empty Align mean that the column has
// no say, and the cell keeps its own alignment.
struct TColumnValues
{
    TSpecWidth Width;
    ThtAlignmentStyle VAlign = ThtAlignmentStyle::aNone;
    QString Align;
    int32_t Span = 1;
    TCollapsedSides Borders{};
};

// Changes just the values whose attributes are present, so V may come in filled with a group's
// values for a column to inherit. An alignment word of the wrong axis, such as "top" in ALIGN,
// leaves the old value standing.
void ReadColumnAttributes(const TAttributeList& Attributes, TColumnValues& V)
{
    for (int I = 0; I < Attributes.Count(); ++I) {
        const TAttribute& A = *Attributes[I];
        const QString Lower = A.Name.toLower();
        ThtAlignmentStyle Al = ThtAlignmentStyle::aNone;
        switch (A.Which) {
        case TAttrSymb::AlignSy:
            if (ColumnAlignment(Lower, Al) &&
                (Al == ThtAlignmentStyle::aMiddle || Al == ThtAlignmentStyle::aLeft ||
                 Al == ThtAlignmentStyle::aRight || Al == ThtAlignmentStyle::aJustify))
                V.Align = Lower;
            break;
        case TAttrSymb::SpanAttrSy:
            // A span of 0 or less counts as one column.
            V.Span = std::max<int32_t>(1, A.Value);
            break;
        case TAttrSymb::VAlignSy:
            if (ColumnAlignment(Lower, Al) &&
                (Al == ThtAlignmentStyle::aTop || Al == ThtAlignmentStyle::aMiddle ||
                 Al == ThtAlignmentStyle::aBaseline || Al == ThtAlignmentStyle::aBottom))
                V.VAlign = Al;
            break;
        case TAttrSymb::WidthSy:
            // The unit is taken from the text, the number from the parsed value. Percentages are
            // kept in tenths and limited to the range 0 to 100: "25%" gives 250, "150%" gives
            // 1000.
            if (A.Name.contains(QLatin1Char('%')))
                V.Width = MakeSpecWidth(std::clamp<int32_t>(A.Value, 0, 100) * 10, TWidthType::wtPercent);
            else if (A.Name.contains(QLatin1Char('*')))
                V.Width = MakeSpecWidth(A.Value, TWidthType::wtRelative);
            else
                V.Width = MakeSpecWidth(A.Value, TWidthType::wtAbsolute);
            break;
        default:
            break;
        }
    }
}

// A property may be missing in two ways, as an invalid variant or as the integer UnsetValue; both
// have to be tested before a default is put in.
bool IsUnset(const QVariant& V) { return !V.isValid() || (V.typeId() == QMetaType::Int && V.toInt() == UnsetValue); }

// The borders a cell takes from the table's RULES and BORDER where its own
// style sets none.
void ApplyTableDefaults(TProperties& P, const THtmlTable& Table, const TBlock& TableBlock)
{
    const ThtPropertyIndex Styles[4] = {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle};
    const ThtPropertyIndex Widths[4] = {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth};
    const ThtPropertyIndex Colors[4] = {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor};
    auto Style = [](ThtBorderStyle S) { return QVariant(int(S)); };
    switch (Table.Rules) {
    case TTableRules::trRows:
        P.SetPropertyDefault(BorderTopStyle, Style(ThtBorderStyle::bssSolid));
        P.SetPropertyDefault(BorderBottomStyle, Style(ThtBorderStyle::bssSolid));
        P.SetPropertyDefault(BorderLeftStyle, Style(ThtBorderStyle::bssNone));
        P.SetPropertyDefault(BorderRightStyle, Style(ThtBorderStyle::bssNone));
        break;
    case TTableRules::trCols:
        P.SetPropertyDefault(BorderTopStyle, Style(ThtBorderStyle::bssNone));
        P.SetPropertyDefault(BorderBottomStyle, Style(ThtBorderStyle::bssNone));
        P.SetPropertyDefault(BorderLeftStyle, Style(ThtBorderStyle::bssSolid));
        P.SetPropertyDefault(BorderRightStyle, Style(ThtBorderStyle::bssSolid));
        break;
    case TTableRules::trAll:
        // Each side of the cell mirrors the same side of the table: an outset table border gives
        // an inset cell border and the other way round. Another style, such as solid, is taken
        // over unchanged, and a table side without a style gives inset.
        for (ThtPropertyIndex Side : Styles) {
            ThtBorderStyle S = ThtBorderStyle::bssInset;
            if (TableBlock.Properties() && TableBlock.Properties()->GetBorderStyle(Side, S)) {
                if (S == ThtBorderStyle::bssInset)
                    S = ThtBorderStyle::bssOutset;
                else if (S == ThtBorderStyle::bssOutset)
                    S = ThtBorderStyle::bssInset;
            } else
                S = ThtBorderStyle::bssInset;
            P.SetPropertyDefault(Side, Style(S));
        }
        break;
    default:
        break;
    }
    // A table with a border width above 0 gives its cells 1 for each unset width; otherwise they
    // get 3.
    for (ThtPropertyIndex W : Widths)
        if (IsUnset(P[W]))
            P[W] = Table.BorderWidth > 0 ? 1 : 3;
    for (ThtPropertyIndex C : Colors)
        if (IsUnset(P[C]))
            P[C] = int(Table.BorderColor);
}

} // namespace

// Attributes must be set when this is called. "baseline" is treated as "top", and a missing or
// unknown value gives aDefault, which lets a cell fall back on its row's alignment.
ThtAlignmentStyle THtmlParser::GetVAlignAttribute(ThtAlignmentStyle aDefault) const
{
    TAttribute* T = nullptr;
    if (!Attributes->Find(TAttrSymb::VAlignSy, T))
        return aDefault;
    const QString V = T->Name.toLower();
    if (V == QLatin1String("top") || V == QLatin1String("baseline"))
        return ThtAlignmentStyle::aTop;
    if (V == QLatin1String("middle"))
        return ThtAlignmentStyle::aMiddle;
    if (V == QLatin1String("bottom"))
        return ThtAlignmentStyle::aBottom;
    return aDefault;
}

// Reads from the TABLE tag to just past its end tag and adds the result to the list that was
// current on entry. The lambdas share the open cell, row and group through the locals, and
// SectionList tells whether a cell or caption is open: null means neither. Each table part first
// closes what is still open before it, so left-out end tags do no harm. Nested tables come back
// here through ParseBlockContent, which is why the parser's state is saved and restored.
void THtmlParser::ParseTable()
{
    if (TableLevel > cMaxTableLevel) {
        Next();  // its content reaches the caller as if the tag were absent
        return;
    }
    ++TableLevel;
    if (InHref)
        EndAnchor();
    // Text collected so far belongs before the table, so it is flushed while SectionList still
    // names the enclosing list.
    FlushSection();

    TCellBasic* const SavedList = SectionList;
    const bool SavedNoBreak = NoBreak();
    const int32_t SavedListLevel = ListLevel;
    SectionList = nullptr;
    ThtJustify TableAlign = ThtJustify::NoJustify;
    // Read before the table's own properties are pushed, so this is the alignment of the
    // surrounding element.
    const QString Enclosing = (*TopProp())[TextAlign].toString();
    if (Enclosing == QLatin1String("center"))
        TableAlign = ThtJustify::Centered;
    else if (Enclosing == QLatin1String("right"))
        TableAlign = ThtJustify::Right;

    PushElementProps(E::TableSy);
    std::unique_ptr<TTableBlock> TableBlockOwned =
        MakeNode<TTableBlock>(SavedList, Attributes.get(), TopProp(), TableLevel);
    TTableBlock* const TableBlock = TableBlockOwned.get();
    // A table that is neither centred nor floating takes its position from the surroundings,
    // NoJustify included.
    if (TableBlock->Justify != ThtJustify::Centered && !TableBlock->IsFloat())
        TableBlock->Justify = TableAlign;
    // Plain pointers to the block and its table stay in use while cells are built; the owner is
    // given away in Finish, after the last cell is closed.
    THtmlTable* const Table = TableBlock->Table;
    // Made in advance, as a caption may turn up anywhere in the table. Finish cancels it if none
    // came.
    std::unique_ptr<TTableAndCaptionBlock> Wrapper =
        MakeNode<TTableAndCaptionBlock>(SavedList, Attributes.get(), TopProp(), TableBlock);

    std::unique_ptr<TBlock> CaptionBlock;
    bool TopCaption = true;
    // Stays null until a column is declared; a table without column elements does no column
    // bookkeeping.
    std::unique_ptr<TCellManager> Manager;
    // Turned off by the first cell. Later column elements are still read past, but add nothing.
    bool ColumnsAllowed = true;
    // The first head group's rows go before all others, the first foot
    // group's after them, wherever they stand, as browsers lay them out.
    std::vector<std::unique_ptr<TCellList>> HeadRows, FootRows;
    bool HeadTaken = false, FootTaken = false;
    std::unique_ptr<TCellList> Row;
    std::unique_ptr<TCellObj> Cell;
    TRowType RowType = TRowType::TBody;
    bool GroupOpen = false;  // rows go into the last group; else they open one
    // Also counts rows that are not displayed and runs on across groups. It is not an index into
    // Table->Rows, where head and foot rows are moved.
    int32_t RowIndex = 0;    // rows in the order they stand, for the cell manager
    ThtDisplayStyle RowDisplay = ThtDisplayStyle::pdUnassigned;
    ThtAlignmentStyle RowAlign = ThtAlignmentStyle::aMiddle;
    int RowDepth = PropStackIndex();
    int GroupDepth = cNoGroupDepth;

    // A width in the column element's style overrides its attribute.
    auto ReadColumnStyle = [&](E Sym, TColumnValues& V) {
        PushElementProps(Sym);
        TSpecWidth W;
        if (ColumnCssWidth(*TopProp(), W))
            V.Width = W;
        if (Table->Collapsed)
            V.Borders = CollapsedBordersOf(*TopProp());
        FHtmlPropStack->PopProp();
    };
    // A row group, with the style it was opened with (none for the one a
    // row outside any group opens).
    auto OpenGroup = [&](TRowType Type, const TProperties* Prop) {
        // One entry is pushed for each group, even an empty one, because EndRow takes a row's
        // group number from the size of this list.
        Table->RowGroupBorders.push_back(Prop && Table->Collapsed ? CollapsedBordersOf(*Prop) : TCollapsedSides{});
        RowType = Type;
        GroupOpen = true;
        if (Manager)
            Manager->NewGroup();
    };
    // Depths are noted before a push, so popping back to one removes that element's properties and
    // everything pushed above them.
    auto PopTo = [&](int Depth) {
        while (PropStackIndex() > Depth && PropStackIndex() > 0)
            FHtmlPropStack->PopProp();
    };
    // May be called when nothing is open: a null SectionList makes it return at once.
    auto EndCell = [&] {
        if (!SectionList)
            return;
        // A section with characters is flushed into the cell; one without is deleted, so that no
        // empty line is left at the cell's end.
        if (Section) {
            if (Section->HasCollectedChars())
                FlushSection();
            else {
                Section->CheckFree();
                delete Section;
                Section = nullptr;
            }
        }
        // SectionList may name another list here, for instance when an exception broke off a
        // caption or stray content. Then no cell is added.
        if (Cell && Row && SectionList == Cell->GetCell()) {
            SectionList->CheckLastBottomMargin();
            // The manager needs the cell before ownership passes to the row, and it must still see
            // the old RowIndex.
            if (Manager)
                Manager->AddCell(RowIndex, *Cell);
            Row->Add(std::move(Cell));
        }
        SectionList = nullptr;
    };
    // Closes the open cell, files the row under its type and drops its properties. Without an open
    // row it does nothing but end an anchor, so repeated calls don't advance RowIndex.
    auto EndRow = [&] {
        if (InHref)
            EndAnchor();
        if (!Row)
            return;
        EndCell();
        ++RowIndex;
        // The row is dropped only after its cells were booked and counted, so row spans that begin
        // in it or cross it keep their columns.
        if (RowDisplay == ThtDisplayStyle::pdNone)
            Row.reset();
        else {
            Row->RowType = RowType;
            // The row belongs to the group opened last, so EndRow has to run before OpenGroup adds
            // the next one.
            Row->Group = int32_t(Table->RowGroupBorders.size()) - 1;
            if (RowType == TRowType::TFoot)
                FootRows.push_back(std::move(Row));
            else if (RowType == TRowType::THead)
                HeadRows.push_back(std::move(Row));
            else
                Table->Rows.push_back(std::move(Row));
        }
        PopTo(RowDepth);
    };
    // Closes whatever is open, puts the rows in order and hands the table over. If the source has
    // foot, head, body, the rows end up as head, body, foot. WithFootRows is false after an
    // exception; the foot rows collected so far are then left out.
    auto Finish = [&](bool WithFootRows) {
        if (InHref)
            EndAnchor();
        EndCell();
        EndRow();
        PopTo(GroupDepth);
        if (!HeadRows.empty())
            Table->Rows.insert(Table->Rows.begin(), std::make_move_iterator(HeadRows.begin()),
                               std::make_move_iterator(HeadRows.end()));
        if (WithFootRows)
            for (auto& R : FootRows)
                Table->Rows.push_back(std::move(R));
        SectionList = SavedList;
        if (CaptionBlock) {
            Wrapper->TopCaption = TopCaption;
            Wrapper->SetCaptionBlock(CaptionBlock.get());
            // Taken before the moves below. The inner cell belongs to the wrapper, which passes to
            // SavedList once both blocks are inside in their order of display.
            TCellBasic* Inner = Wrapper->MyCell.get();
            CaptionBlock->SetOwnerCell(Inner);
            TableBlock->SetOwnerCell(Inner);
            if (TopCaption) {
                Inner->Add(std::unique_ptr<TSectionBase>(std::move(CaptionBlock)), TagIndex);
                Inner->Add(std::unique_ptr<TSectionBase>(std::move(TableBlockOwned)), TagIndex);
            } else {
                Inner->Add(std::unique_ptr<TSectionBase>(std::move(TableBlockOwned)), TagIndex);
                Inner->Add(std::unique_ptr<TSectionBase>(std::move(CaptionBlock)), TagIndex);
            }
            SavedList->Add(std::unique_ptr<TSectionBase>(std::move(Wrapper)), TagIndex);
        } else {
            // Without a caption the table block goes into the enclosing list directly.
            Wrapper->CancelUsage();
            Wrapper.reset();
            SavedList->Add(std::unique_ptr<TSectionBase>(std::move(TableBlockOwned)), TagIndex);
        }
        FHtmlPropStack->PopAProp(E::TableSy);
        // Cells and captions change the no-break state and cells reset the list level; the text
        // after the table goes on with the values from before it.
        SetNoBreak(SavedNoBreak);
        ListLevel = SavedListLevel;
    };

    try {
        Next();
        for (bool Done = false; !Done;) {
            const E S = Sy;
            switch (S) {
            case E::EofSy:
            case E::TableEndSy:
            // The end tag of an open caption is consumed in the CAPTION case. One that arrives
            // here ends the table, just as its own end tag would.
            case E::CaptionEndSy:
                Done = true;
                break;
            case E::ColGroupSy:
            case E::ColSy: {
                TColumnValues Group;
                const bool FromGroup = S == E::ColGroupSy;
                // -1 marks columns that stand outside any group.
                int32_t GroupIndex = -1;
                if (FromGroup) {
                    if (ColumnsAllowed) {
                        ReadColumnAttributes(*Attributes, Group);
                        ReadColumnStyle(E::ColGroupSy, Group);
                        GroupIndex = int32_t(Table->ColGroupBorders.size());
                        Table->ColGroupBorders.push_back(Group.Borders);
                    }
                    SkipWhiteSpace();
                    Next();
                }
                if (Sy == E::ColSy) {
                    while (Sy == E::ColSy) {
                        if (ColumnsAllowed) {
                            // Columns inherit both alignments from the group, and its SPAN is
                            // ignored once it contains a COL. A right-aligned group with SPAN 3
                            // and two COLs thus gives two right-aligned columns.
                            TColumnValues Col = Group;
                            Col.Span = 1;
                            // A group's width and borders are the group's, not each of its columns'.
                            Col.Width = TSpecWidth();
                            Col.Borders = TCollapsedSides{};
                            ReadColumnAttributes(*Attributes, Col);
                            ReadColumnStyle(E::ColSy, Col);
                            Table->DoColumns(Col.Span, Col.Width, Col.VAlign, Col.Align, Col.Borders, GroupIndex);
                        }
                        SkipWhiteSpace();
                        Next();
                    }
                } else if (FromGroup && ColumnsAllowed)
                    Table->DoColumns(Group.Span, Group.Width, Group.VAlign, Group.Align, TCollapsedSides{}, GroupIndex);
                if (Sy == E::ColGroupEndSy)
                    Next();
                if (!Manager && Table->ColSpecs())
                    Manager = std::make_unique<TCellManager>(Table);
                break;
            }
            case E::CaptionSy: {
                if (InHref)
                    EndAnchor();
                // The preceding cell may have left no-break switched on.
                SetNoBreak(false);
                EndCell();
                TAttribute* T = nullptr;
                if (Attributes->Find(TAttrSymb::AlignSy, T))
                    TopCaption = T->Name.toLower() != QLatin1String("bottom");
                PushElementProps(E::CaptionSy);
                // caption-side, given to the caption or the table, over the attribute.
                if (bool AtBottom = false; TopProp()->GetCaptionSide(AtBottom))
                    TopCaption = !AtBottom;
                // A second caption adds its content to the first one's block, and a side it names
                // replaces the earlier one.
                if (!CaptionBlock)
                    CaptionBlock = MakeNode<TBlock>(SavedList, Attributes.get(), TopProp());
                SectionList = CaptionBlock->MyCell.get();
                Next();
                ParseBlockContent(cTablePartSet);
                // The flush needs SectionList to name the caption's list still; it is cleared
                // afterwards so that EndCell finds nothing open.
                FlushSection();
                FHtmlPropStack->PopAProp(E::CaptionSy);
                Section = nullptr;
                SectionList = nullptr;
                if (Sy == E::CaptionEndSy)
                    Next();
                break;
            }
            case E::THeadSy:
            case E::TBodySy:
            case E::TFootSy:
            case E::THeadEndSy:
            case E::TBodyEndSy:
            case E::TFootEndSy:
                // The order matters: the last row is filed under the old group, then that group's
                // properties go, and only then is the depth for the new one noted.
                EndRow();
                PopTo(GroupDepth);
                GroupDepth = PropStackIndex();
                if (S == E::THeadSy || S == E::TBodySy || S == E::TFootSy) {
                    PushElementProps(S);
                    // Only the first head and the first foot are such; a
                    // second one is body where it stands.
                    TRowType Type = TRowType::TBody;
                    if (S == E::THeadSy && !HeadTaken) {
                        Type = TRowType::THead;
                        HeadTaken = true;
                    } else if (S == E::TFootSy && !FootTaken) {
                        Type = TRowType::TFoot;
                        FootTaken = true;
                    }
                    OpenGroup(Type, TopProp());
                } else {
                    // Rows after a group's end open a group of their own.
                    GroupOpen = false;
                    RowType = TRowType::TBody;
                }
                Next();
                break;
            case E::TRSy:
                EndRow();
                if (!GroupOpen)
                    OpenGroup(TRowType::TBody, nullptr);
                // Noted before the row's properties are pushed, so that EndRow removes them along
                // with those of its last cell.
                RowDepth = PropStackIndex();
                PushElementProps(E::TRSy);
                RowDisplay = TopProp()->GetDisplay();
                ApplyAlignAttribute();
                Row = std::make_unique<TCellList>(Attributes.get(), TopProp());
                if (Table->Collapsed)
                    Row->Borders = CollapsedBordersOf(*TopProp());
                RowAlign = GetVAlignAttribute(ThtAlignmentStyle::aMiddle);
                Next();
                break;
            case E::TREndSy:
                EndRow();
                Next();
                break;
            case E::THSy:
            case E::TDSy: {
                ColumnsAllowed = false;
                if (InHref)
                    EndAnchor();
                // Lists inside the cell count their depth from zero; Finish brings back the outer
                // level.
                ListLevel = 0;
                if (Row) {
                    EndCell();
                    // Drops what the previous cell left on the stack but keeps the one entry of
                    // the row, at RowDepth + 1, from which the new cell's properties follow.
                    while (PropStackIndex() > RowDepth + 1)
                        FHtmlPropStack->PopProp();
                } else {
                    // A cell without a row opens one.
                    if (!GroupOpen)
                        OpenGroup(TRowType::TBody, nullptr);
                    RowAlign = ThtAlignmentStyle::aMiddle;
                    RowDepth = PropStackIndex();
                    // Stands in for the missing TR, so the stack has the same shape and the pops
                    // in EndRow and for the next cell work unchanged.
                    FHtmlPropStack->PushNewProp(E::TRSy, nullptr, nullptr, QString());
                    Row = std::make_unique<TCellList>(nullptr, TopProp());
                    RowDisplay = TopProp()->GetDisplay();
                }
                PushElementProps(S);
                ThtAlignmentStyle CellAlign = GetVAlignAttribute(RowAlign);
                if (Manager && Table->ColSpecs()) {
                    // The row's earlier cells were booked by EndCell, so this is the column where
                    // the new cell will start. With -1 it lies beyond the declared columns and
                    // gets no column defaults.
                    const int32_t Col = Manager->FindColNum(RowIndex);
                    if (Col >= 0 && size_t(Col) < Table->ColSpecs()->size()) {
                        const TColSpec& Spec = *(*Table->ColSpecs())[size_t(Col)];
                        // Put in before ApplyAlignAttribute runs, so that an ALIGN on the cell
                        // itself has the last word.
                        if (!Spec.ColAlign().isEmpty())
                            TopProp()->Assign(Spec.ColAlign(), TextAlign);
                        if (Spec.ColVAlign() != ThtAlignmentStyle::aNone)
                            CellAlign = Spec.ColVAlign();
                    }
                }
                ApplyAlignAttribute();
                // Where no alignment was given at all, header cells are centred and data cells
                // start at the left.
                if ((*TopProp())[TextAlign].toString() == QLatin1String("none"))
                    TopProp()->Assign(S == E::THSy ? QStringLiteral("center") : QStringLiteral("left"), TextAlign);
                ApplyTableDefaults(*TopProp(), *Table, *TableBlock);
                Cell = std::make_unique<TCellObj>(TableBlock, CellAlign, Attributes.get(), TopProp());
                SectionList = Cell->GetCell();
                TAttribute* T = nullptr;
                bool NoWrap = Attributes->Find(TAttrSymb::NoWrapSy, T) ||
                              (*TopProp())[piWhiteSpace].toString() == QLatin1String("nowrap");
                // A fixed width other than 0 outweighs a ban on wrapping: the text may break to
                // fit it.
                if (Cell->FSpecWd.VType == TWidthType::wtAbsolute && Cell->FSpecWd.Value != 0)
                    NoWrap = false;
                SetNoBreak(NoWrap);
                OpenSection(Attributes.get(), true);
                SkipWhiteSpace();
                Next();
                // Returns with the cell still open; the symbol it stopped at decides in the next
                // round how the cell ends.
                ParseBlockContent(cTablePartSet);
                break;
            }
            case E::THEndSy:
            case E::TDEndSy:
                EndCell();
                Next();
                break;
            default:
                // Blank text between the parts is layout of the source and must not open a section
                // before the table.
                if ((S == E::StringSy && IsBlankToken(*LCToken)) || S == E::CommandSy) {
                    Next();
                    break;
                }
                // Content outside any cell goes before the table.
                {
                    // The table itself joins SavedList in Finish, so anything added there now
                    // precedes it. The flush has to come before the old list is put back.
                    TCellBasic* Current = SectionList;
                    SectionList = SavedList;
                    ParseBlockContent(cTablePartSet);
                    FlushSection();
                    SectionList = Current;
                }
                break;
            }
        }
    } catch (...) {
        // Keeps what was read before the failure and restores the parser's state. A standard
        // exception from this closing is logged and held back, so that the first one is passed on
        // below.
        try {
            Finish(false);
        } catch (const std::exception& E) {
            LogHtmlSkipped("THtmlParser.ParseTable", QStringLiteral("closing the broken table"), E);
        }
        --TableLevel;
        throw;
    }
    Finish(true);
    Next();
    --TableLevel;
}
