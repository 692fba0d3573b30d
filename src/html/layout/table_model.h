#pragma once
// A table section: its rows of cells (with placeholders where spans reach),
// the column specifications of COL and COLGROUP, the grid the rows are
// normalised into before the first layout, and the column and row passes.
#include "html/foundation/attributes.h"
#include "html/layout/section_base.h"
#include "html/layout/table_part_rec.h"
#include "html/style/ht_globals.h"
#include "html/style/property_pool.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class TBlock;
class TCellObjCell;
class ThtImage;
class TImageObj;

enum class TTableFrame : uint8_t { tfVoid, tfAbove, tfBelow, tfHSides, tfLhs, tfRhs, tfVSides, tfBox, tfBorder };
enum class TTableRules : uint8_t { trNone, trGroups, trRows, trCols, trAll };
enum class TRowType : uint8_t { THead, TBody, TFoot };

// A times B over C with a 64-bit product, rounded to nearest with halves away
// from zero; -1 when C is 0 or the result does not fit 32 bits.
int32_t TableMulDiv(int32_t A, int32_t B, int32_t C);
// The entries First .. Last - 1 of A added up, held inside 32 bits.
int32_t TableSum(const std::vector<int32_t>& A, size_t First, size_t Last);

// The CSS width of a column element's style, when it gives a usable one.
bool ColumnCssWidth(TProperties& Prop, TSpecWidth& Width);

// Padding or border widths: left, top, right, bottom.
struct TCellSides
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// A border as collapsed borders are compared: width in pixels, style
// (ThtBorderStyle) and colour; width 0 for none.
struct TCollapsedBorder
{
    int32_t Width = 0;
    int32_t Style = 0;
    int32_t Color = 0;
};

// A box's borders as collapsed borders compare them: left, top, right, bottom.
using TCollapsedSides = std::array<TCollapsedBorder, 4>;

// The borders a style gives a row, row group, column or column group (a side
// without a style has none).
TCollapsedSides CollapsedBordersOf(const TProperties& Prop);

// An entry of a row: a real cell or a placeholder where a span reaches.
class TCellObjBase
{
public:
    TCellObjBase() = default;
    virtual ~TCellObjBase();
    TCellObjBase(const TCellObjBase&) = delete;
    TCellObjBase& operator=(const TCellObjBase&) = delete;

    // The content; null for placeholders.
    virtual TCellObjCell* GetCell() const { return nullptr; }
    TCellObjCell* Cell() const { return GetCell(); }
    virtual void Draw(QPainter*, const QRect&, int32_t /*X*/, int32_t /*Y*/, int32_t /*CellSpacingHorz*/,
                      int32_t /*CellSpacingVert*/, bool /*Border*/, ThtColor /*Light*/, ThtColor /*Dark*/)
    {
    }
    virtual void DrawLogicB(QPainter*, int32_t /*Y*/, int32_t /*CellSpacingHorz*/, int32_t /*CellSpacingVert*/,
                            int32_t& /*Curs*/)
    {
    }
    // A copy for another document (Parent is the copy's table block).
    virtual std::unique_ptr<TCellObjBase> Clone(TBlock* Parent) const = 0;
    virtual void AssignTo(TCellObjBase& Destin) const;

    int32_t ColSpan() const { return FColSpan; }
    int32_t RowSpan() const { return FRowSpan; }

    int32_t FColSpan = 1;
    int32_t FRowSpan = 1;
    // A TDummyCellObj: its row or the table keeps it, never an entry, as
    // many entries may stand for the one object.
    bool FPlaceholder = false;
    int32_t FHzSpace = 0;  // horizontal padding plus border
    int32_t FVrSpace = 0;  // vertical padding plus border
    TSpecWidth FSpecWd;
    TSpecWidth FSpecWdMin;
    TSpecWidth FSpecWdMax;
    TSpecWidth FSpecHt;
};

// Where a span of another cell reaches.
class TDummyCellObj : public TCellObjBase
{
public:
    explicit TDummyCellObj(int32_t RSpan);
    std::unique_ptr<TCellObjBase> Clone(TBlock* Parent) const override;
};

class TCellObj : public TCellObjBase
{
public:
    TCellObj(TBlock* Parent, ThtAlignmentStyle AVAlign, const TAttributeList* Attr, const TProperties* Prop);
    TCellObj(TBlock* Parent, const TCellObj& T);
    ~TCellObj() override;

    TCellObjCell* GetCell() const override { return FCell.get(); }
    void Draw(QPainter* Canvas, const QRect& ARect, int32_t X, int32_t Y, int32_t CellSpacingHorz,
              int32_t CellSpacingVert, bool Border, ThtColor Light, ThtColor Dark) override;
    void DrawLogicB(QPainter* Canvas, int32_t Y, int32_t CellSpacingHorz, int32_t CellSpacingVert,
                    int32_t& Curs) override;
    std::unique_ptr<TCellObjBase> Clone(TBlock* Parent) const override;
    void AssignTo(TCellObjBase& Destin) const override;

    // Fills what the table decides for its cells: default paddings, minimum
    // borders, the spaces and the row's background image.
    void ApplyTableDefaults(int32_t CellPadding, const QString& RowBkImage, const PtPositionRec& RowPRec,
                            bool Border);
    // A background picture for the address; nothing for an empty one.
    void SetBackgroundImage(const QString& Url);

    int32_t FWd = 0;      // width over the column span, spacing included
    int32_t FHt = 0;      // height over the row span, spacing included
    int32_t FVSize = 0;   // content height
    int32_t FYIndent = 0; // vertical offset of the content
    ThtAlignmentStyle FVAlign = ThtAlignmentStyle::aNone;
    int32_t FEmSize = 0;
    int32_t FExSize = 0;
    PtPositionRec FPRec;
    TCellSides FPad;
    TCellSides FBrd;
    // Collapsed borders: how far the cell's border paints out over the
    // table's part of a line on the table's edge.
    TCellSides FCollapsedOut;
    bool FCollapsed = false;  // its borders are halves of lines it shares
    bool FHideOverflow = false;
    bool FHasBorderStyle = false;
    bool FShowEmptyCells = true;
    bool FHidden = false;  // visibility:hidden: neither background nor border is painted
    std::unique_ptr<TImageObj> BGImage;    // Owned; null for none.
    std::unique_ptr<ThtImage> TiledImage;  // Owned.
    bool NeedDoImageStuff = false;
    TSharedMargins MargArray;    // shared with cells of the same style and font
    TSharedVMargins MargArrayO;  // shared with cells of the same style
    bool NoMask = false;
    bool BreakBefore = false;
    bool BreakAfter = false;
    bool KeepIntact = false;

private:
    std::unique_ptr<TCellObjCell> FCell;
};

// The real cell an entry holds; null for placeholders and null entries
// (which most places of a wide or tall grid are: they are told apart first).
inline TCellObj* CellOf(TCellObjBase* E)
{
    return E && !E->FPlaceholder ? dynamic_cast<TCellObj*>(E) : nullptr;
}

// An entry of a row owns its cell; placeholders are shared between entries
// (a span reaches over many places, and a page can ask for millions).
struct TCellEntryDelete
{
    void operator()(TCellObjBase* E) const
    {
        if (E && !E->FPlaceholder)
            delete E;
    }
};
using TCellEntry = std::unique_ptr<TCellObjBase, TCellEntryDelete>;

// One row: a list of entries; an entry may be null in a copy.
class TCellList
{
public:
    TCellList(const TAttributeList* Attr, const TProperties* Prop);
    TCellList(TBlock* Parent, const TCellList& T);
    ~TCellList();
    TCellList(const TCellList&) = delete;
    TCellList& operator=(const TCellList&) = delete;

    int Count() const { return int(FItems.size()); }
    TCellObjBase* operator[](int I) const { return FItems[size_t(I)].get(); }
    // Appends a cell and merges the row's flags and height into it.
    void Add(std::unique_ptr<TCellObjBase> CellObjBase);
    void Insert(int I, std::unique_ptr<TCellObjBase> CellObjBase);
    void Append(std::unique_ptr<TCellObjBase> CellObjBase) { FItems.push_back(Keep(std::move(CellObjBase))); }
    // A placeholder for entries of this row, which keeps it.
    TCellObjBase* NewPlaceholder(int32_t RowSpan);
    // The entries themselves, for the grid to be built in one pass; a
    // placeholder in them must be one of this row's or a shared one.
    std::vector<TCellEntry>& Entries() { return FItems; }
    // The row's background colour for the cells without one.
    void Initialize();

    int32_t DrawLogicA(QPainter* Canvas, const std::vector<int32_t>& Widths, int32_t Span, int32_t CellSpacingHorz,
                       int32_t CellSpacingVert, int32_t AHeight, int32_t Rows, int32_t& Desired, bool& Spec,
                       bool& More);
    void DrawLogicB(QPainter* Canvas, int32_t Y, int32_t CellSpacingHorz, int32_t CellSpacingVert, int32_t& Curs);
    int32_t Draw(QPainter* Canvas, ThtDocument* Document, const QRect& ARect, const std::vector<int32_t>& Widths,
                 int32_t X, int32_t Y, int32_t YOffset, int32_t CellSpacingHorz, int32_t CellSpacingVert, bool Border,
                 ThtColor Light, ThtColor Dark);

    int32_t RowHeight = 0;
    TSpecWidth SpecRowHeight;
    int32_t RowSpanHeight = 0;  // tallest cell of the row over its row span
    bool BkGnd = false;
    ThtColor BkColor = 0;
    QString BkImage;
    PtPositionRec APRec;
    bool BreakBefore = false;
    bool BreakAfter = false;
    bool KeepIntact = false;
    TRowType RowType = TRowType::TBody;
    // The row group the row belongs to (THtmlTable::RowGroupBorders); row
    // spans end with it.
    int32_t Group = 0;
    TCollapsedSides Borders{};  // collapsed borders only

private:
    // A placeholder goes to FPlaceholders, the entry only points to it.
    TCellEntry Keep(std::unique_ptr<TCellObjBase> E);

    // Before FItems: gone only after every entry that points to them.
    std::vector<std::unique_ptr<TCellObjBase>> FPlaceholders;
    std::vector<TCellEntry> FItems;
};

// A placeholder that any row may point to, of row span 0 or 1 (these spans
// are never changed once set).
TCellObjBase* SharedPlaceholder(int32_t RowSpan);

using TRowList = std::vector<std::unique_ptr<TCellList>>;

// Whether painting may meet a positioned box inside, one that paints away
// from the rows it is laid out in, so culling by those rows would lose it.
bool HoldsBoxPaintingAway(const TSectionBase* S);
bool HoldsBoxPaintingAway(const TSectionBaseList& L);
bool HoldsBoxPaintingAway(const TCellList& Row);

class TColSpec
{
public:
    TColSpec(const TSpecWidth& Width, const QString& Align, ThtAlignmentStyle VAlign,
             const TCollapsedSides& Borders = {}, int32_t Group = -1)
        : FWidth(Width), FAlign(Align), FVAlign(VAlign), FBorders(Borders), FGroup(Group)
    {
    }
    const TSpecWidth& ColWidth() const { return FWidth; }
    const QString& ColAlign() const { return FAlign; }
    ThtAlignmentStyle ColVAlign() const { return FVAlign; }
    // Collapsed borders: the column's own, and its column group (an index
    // into THtmlTable::ColGroupBorders, -1 for none).
    const TCollapsedSides& Borders() const { return FBorders; }
    int32_t Group() const { return FGroup; }

private:
    TSpecWidth FWidth;
    QString FAlign;
    ThtAlignmentStyle FVAlign;
    TCollapsedSides FBorders;
    int32_t FGroup;
};

using TColSpecList = std::vector<std::unique_ptr<TColSpec>>;

class THtmlTable : public TSectionBase
{
public:
    // OwnerTableBlock is the block that carries the table (not owned).
    THtmlTable(TBlock* OwnerTableBlock, TCellBasic* Parent, const TAttributeList* Attr, const TProperties* Prop);
    THtmlTable(TCellBasic* Parent, const THtmlTable& Source);
    ~THtmlTable() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    // COL and COLGROUP: Count specifications (at most 10000) with these values.
    void DoColumns(int32_t Count, const TSpecWidth& SpecWidth, ThtAlignmentStyle VAlign, const QString& Align,
                   const TCollapsedSides& Borders = {}, int32_t Group = -1);
    // Turns the rows as built into a rectangular grid; runs once.
    void BuildGrid();
    // Collapsed borders: gives every cell its part of the lines it shares,
    // TableBorders being the table's own (left, top, right, bottom); the
    // result is the table's part of its outer lines. Once, after BuildGrid.
    TCellSides CollapseBorders(const TCollapsedBorder (&TableBorders)[4]);

    // Column widths.
    void AnalyzeColumns(QPainter* Canvas);
    void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                     int32_t AvailableHeight) override;
    int32_t DistributeWidths(QPainter* Canvas, int32_t Y, const TIndentManager& IMgr);

    // Row heights and the layout pass.
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    void FindRowHeights(QPainter* Canvas, int32_t AHeight);
    int32_t PlaceRows(QPainter* Canvas, int32_t Y, int32_t AHeight, int32_t& Curs);
    void RepositionRows(QPainter* Canvas, int32_t Y, int32_t& Curs);

    // Painting and hit tests.
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
    void DrawRows(QPainter* Canvas, const QRect& ARect, int32_t X, int32_t Y);
    // Printing across pages: paints the part of a head/foot table the print
    // state asks for and tells the page loop what comes next.
    void DrawPrintPart(QPainter* Canvas, const QRect& ARect, int32_t X, int32_t Y0, int32_t YOff);
    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;
    bool PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY) override;
    int32_t FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                       bool& Intext) const override;
    bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const override;
    bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const override;
    int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const override;
    int32_t FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const override;
    int32_t FindSourcePos(int32_t DocPos) const override;
    int32_t FindDocPos(int32_t SourcePos, bool Prev) const override;
    void AddDocPosSections(std::vector<const TSection*>& Sections) const override;
    void CopySelectedText() override;

    const TColSpecList* ColSpecs() const { return FColSpecs.get(); }
    int32_t TableHeight() const { return SectionHeight; }
    void SetTableHeight(int32_t Value) { SectionHeight = Value; }
    int32_t CellPadding() const { return FCellPadding; }
    int32_t CellSpacingHorz() const { return FCellSpacingHorz; }
    int32_t CellSpacingVert() const { return FCellSpacingVert; }
    bool BkGnd() const { return FBkGnd; }
    ThtColor BkColor() const { return FBkColor; }
    // The table block sets the background the cells inherit.
    void SetBackground(bool ABkGnd, ThtColor AColor)
    {
        FBkGnd = ABkGnd;
        FBkColor = AColor;
    }
    TBlock* OwnerTableBlock() const { return FOwnerTableBlock; }

    int32_t HeaderHeight = 0;
    int32_t HeaderRowCount = 0;
    int32_t FootHeight = 0;
    int32_t FootStartRow = -1;
    int32_t FootOffset = 0;
    int32_t BodyBreak = 0;
    bool HeadOrFoot = false;
    TTablePartRec TablePartRec;  // this table's print state; starts Normal in every copy
    std::vector<int32_t> Percents;  // tenths of a percent
    std::vector<int32_t> Multis;
    std::vector<int32_t> MaxWidths;
    std::vector<int32_t> MinWidths;
    std::vector<TWidthType> ColumnSpecs;
    int32_t CycleNumber = 0;
    bool Initialized = false;
    int32_t brdWidthAttr = 0;
    bool HasBorderWidthAttr = false;
    TTableFrame Frame = TTableFrame::tfVoid;
    bool Float = false;
    // table-layout:fixed on a table of a given width: the column elements
    // and the first row decide the columns, not the content.
    bool FixedLayout = false;
    // The table block's width is a percent of its container.
    bool PercentWidth = false;
    // border-collapse:collapse: no spacing; the cells share their borders.
    bool Collapsed = false;
    int32_t NumCols = 0;
    int32_t TableWidth = 0;
    int32_t tblWidthAttr = 0;
    ThtColor BorderColorLight = 0;
    ThtColor BorderColorDark = 0;
    int32_t DrawX = 0;
    std::vector<int32_t> Widths;
    std::vector<int32_t> Heights;
    TRowList Rows;
    // Collapsed borders of the row groups (by TCellList::Group) and of the
    // column groups (by TColSpec::Group).
    std::vector<TCollapsedSides> RowGroupBorders;
    std::vector<TCollapsedSides> ColGroupBorders;
    TTableRules Rules = TTableRules::trNone;
    int32_t BorderWidth = 0;
    ThtColor BorderColor = 0;

private:
    int32_t SumOf(const std::vector<int32_t>& A) const;
    // The cell under a point, for the hit tests; null when there is none.
    TCellObj* CellAt(int32_t X, int32_t Y) const;
    bool InBox(int32_t X, int32_t Y) const;
    // The block's CSS min-width and max-width in pixels less its borders
    // and paddings (0 for none).
    int32_t BlockBorderPadding() const;
    int32_t BlockMinWidth() const;
    int32_t BlockMaxWidth() const;
    // The most the columns take (spacing included, the table's own once
    // not): their maxima, or more where percent columns need the room to
    // keep their percent beside the others.
    int32_t ColumnsMaxWidth() const;
    // A spanning cell's percent (tenths) beyond its columns' own, given to
    // its columns First .. Last without a width.
    void SpreadSpanPercent(int First, int Last, int32_t Percent);
    // Fixed layout: the columns' widths for a table Avail wide (spacing
    // taken off) into Out; their sum exceeds Avail only where the given
    // widths do. With Avail 0 only the widths in pixels count.
    void FixedColumnWidths(int32_t Avail, std::vector<int32_t>& Out) const;

    TBlock* FOwnerTableBlock = nullptr;
    std::unique_ptr<TColSpecList> FColSpecs;
    int32_t FCellPadding = 1;
    int32_t FCellSpacingHorz = 2;
    int32_t FCellSpacingVert = 2;
    bool FBkGnd = false;
    ThtColor FBkColor = 0;
};
