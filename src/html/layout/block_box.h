#pragma once
// The CSS block box: its content list, the box around it (margins, borders,
// paddings, sizes, background, positioning, float, clipping, page breaks),
// margin collapsing while the document is built, widths for a given
// available size, the layout pass, paint order and the hit tests that ask the
// content. Painting lives in block_draw.cpp.
#include "html/layout/block_margins.h"
#include "html/layout/section_base.h"
#include "html/layout/section_cells.h"
#include "html/style/ht_globals.h"
#include "html/style/property_pool.h"

#include <memory>
#include <optional>
#include <vector>

class TImageObj;
class ThtImage;
enum class ThtJustify : uint8_t;

// What a block stands for where construction differs: the body makes no
// background image of its own, tables neither collapse margins at
// construction nor (the caption wrapper) take a background image; a fieldset
// collapses them itself once its default border and padding are set.
// A block's content, held in the block itself: every block has one, and a
// page holds thousands of blocks. The destructor empties it before the
// block's other members go.
class TBlockContent : public std::optional<TBlockCell>
{
public:
    TBlockCell* get() { return has_value() ? &**this : nullptr; }
    const TBlockCell* get() const { return has_value() ? &**this : nullptr; }
};

enum class TBlockKind : uint8_t { bkBlock, bkBody, bkTable, bkTableAndCaption, bkFieldset };

class TBlock : public TBlockBase
{
public:
    TBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop);
    TBlock(TCellBasic* Parent, const TBlock& Source);
    ~TBlock() override;

    TBlockKind BlockKind() const { return FBlockKind; }
    bool IsTableKind() const
    {
        return FBlockKind == TBlockKind::bkTable || FBlockKind == TBlockKind::bkTableAndCaption;
    }

    // Node and section operations.
    ThtDisplayStyle GetOuterDisplay() const override;
    ThtDisplayStyle GetInnerDisplay() const override;
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    TBlock* AsBlock() override { return this; }
    void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                     int32_t AvailableHeight) override;
    // The same, or without WithMax the minimum alone (Max then says nothing),
    // which spares measuring every paragraph whole. Blocks whose widths are
    // not TBlock's own always work out both. Floor: the caller takes the
    // larger of Min and Floor, so any Min up to Floor may come back as Floor.
    void MinMaxWidthOf(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth, int32_t AvailableHeight,
                       bool WithMax, int32_t Floor = INT32_MIN);
    // MinMaxWidth, ContentMinMaxWidth and ConvertMargins are TBlock's.
    bool HasPlainMinMaxWidth() const;
    // The widths MinMaxWidthOf gave in the current layout pass are the same
    // for any available size: no percentage in the block or its content, no
    // objects sized by it.
    bool MinMaxSizeFree() const { return FMinMaxSizeFree; }

    // Layout pass and hit tests (block_layout.cpp).
    bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const override;
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                       bool& Intext) const override;
    int32_t FindDocPos(int32_t SourcePos, bool Prev) const override;
    void AddDocPosSections(std::vector<const TSection*>& Sections) const override;
    int32_t FindSourcePos(int32_t DocPos) const override;
    int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const override;
    int32_t FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const override;
    bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const override;
    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;
    bool PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY) override;
    void AddSectionsToList() override;
    void CopySelectedText() override;

    // Painting (block_draw.cpp).
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;

    // Operations blocks add.
    // Width of a border that has a style but no width.
    virtual int32_t GetDefaultBorderWidth() const;
    virtual void ContentMinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                                    int32_t AvailableHeight);
    // Every box value but the top and bottom margins, in pixels of the
    // given base; AutoCount counts auto among margin-left/right and width.
    virtual void ConvertMargins(int32_t BaseWidth, int32_t BaseHeight, int32_t& AutoCount);
    virtual void DrawBlockBorder(QPainter* Canvas, const QRect& ORect, const QRect& IRect);
    // The content width; sets the horizontal margins that were auto.
    virtual int32_t FindWidth(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t AutoCount);

    // A list item answers the last-margin question for its own content.
    virtual bool IsListItem() const { return false; }
    // A height given to the box is the least it takes, not its height
    // (a table's rows never overflow it).
    virtual bool HeightIsMinimum() const { return false; }
    // A table whose width is its own, whatever room floats leave it: it
    // stands beside them where it fits, else below them.
    virtual bool KeepsItsWidthBesideFloats() const { return false; }

    // With the previous sibling, before the block joins its list.
    void CollapseAdjoiningMargins();
    // With the first and last child, once the content is complete.
    void CollapseNestedMargins();

    void DrawBlock(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t Y, int32_t XRef,
                   int32_t YRef);
    void DrawTheList(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t XRef,
                     int32_t YRef);
    // Settles the paint order of the content (z-index, then document order):
    // DrawList when z-indexes reorder it, else the content's own order.
    void DrawSort();
    // The entries in paint order; none before the first DrawSort.
    int PaintCount() const;
    TSectionBase* PaintEntry(int K) const;

    int32_t& MarginTop() { return MargArray[MarginTop_ - cMarginFirst]; }
    int32_t& MarginBottom() { return MargArray[MarginBottom_ - cMarginFirst]; }
    // Entry I (BackgroundColor .. BorderSpacingVert) of the pixel array.
    // Writing an entry that blocks share copies them first: reading, use
    // MargValue where the block is not const.
    int32_t& Marg(ThtMarginIndices I) { return MargArray[size_t(I - cMarginFirst)]; }
    int32_t Marg(ThtMarginIndices I) const { return MargArray[size_t(I - cMarginFirst)]; }
    int32_t MargValue(ThtMarginIndices I) const { return MargArray[size_t(I - cMarginFirst)]; }
    // Writes entry I only when the value changes.
    void SetMarg(ThtMarginIndices I, int32_t V)
    {
        if (MargValue(I) != V)
            Marg(I) = V;
    }
    bool IsFloat() const;
    // Absolute or fixed.
    bool IsPositionedOutOfFlow() const;
    // May paint away from the rows it is laid out in.
    bool PaintsAwayFromItsRows() const;

    // The title the block's style set holds; empty without one.
    const QString& BlockTitle() const;
    // The document rows the block and its content paint in, for the current
    // layout; false when some of its content may paint elsewhere (positioned
    // boxes), so that only painting it shows where.
    bool PaintExtent(int32_t& Top, int32_t& Bottom);

    // Members by size, pointers first and single bytes last: a large page
    // holds thousands of blocks, and this order leaves them no padding.
    TBlockContent MyCell;
    TSharedVMargins MargArrayO;            // specified values, shared with blocks of the same style
    std::unique_ptr<TImageObj> BGImage;    // background image, or null
    std::unique_ptr<ThtImage> TiledImage;
    // Paint order, not owning; null while it is the content's own order, as
    // in nearly every block, so that a block holds no copy of its list.
    std::unique_ptr<TSectionBaseList> DrawList;
    std::unique_ptr<TIndentManager> MyIMgr;  // own manager of a float or an absolute or fixed block
    TIndentManager* RefIMgr = nullptr;       // the manager it was laid out in; not owned
    TBlockMargins MargArray;               // pixel values of the last conversion
    ThtColor FGColor = clNone;
    int32_t ContentWidth = 0;
    int32_t ClearAddon = 0;
    int32_t TopP = 0;         // relative offsets, or the position of an absolute or fixed block
    int32_t LeftP = 0;
    int32_t ClientContentBot = 0;
    QRect MyRect;             // border box on the screen from the last paint
    TPaintedAt MyRectAt;
    PtPositionRec PRec;                    // background image position
    bool HasBorderStyle = false;
    ThtVisibilityStyle Visibility = ThtVisibilityStyle::viInherit;
    // Flags of one bit each: a block then fits a smaller malloc class.
    bool TopAuto : 1 = false;     // top margin is the default paragraph spacing
    bool BottomAuto : 1 = false;  // bottom margin is the default paragraph spacing
    bool BreakBefore : 1 = false;
    bool BreakAfter : 1 = false;
    bool KeepIntact : 1 = false;
    bool HideOverflow : 1 = false;
    ThtJustify Justify{};     // Left unless the text is centred or right-aligned
    bool Converted : 1 = false;
    bool NeedDoImageStuff : 1 = false;
    bool NoMask = false;

protected:
    // Body and table blocks say what they are.
    TBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, TBlockKind Kind);

    bool QuirksMode() const;
    int32_t PixelsPerInch() const;
    // ApplyMinMaxAndBoxSizing on the pixel array, in quirks mode as border boxes.
    void ApplyMinMaxAndBoxSizingToBox();
    // Sets entry I of MargArrayO, sharing the result with the blocks whose
    // values are the same (a constructor that changes a value).
    void SetSpecifiedMargin(ThtMarginIndices I, const QVariant& V);

private:
    // How far the paint list's entries reach, for the current layout: the
    // lowest bottom up to each entry and the highest top from each entry on,
    // so that a paint finds the entries near the area by halving. Long lists only.
    struct TPaintReach
    {
        int32_t Cycle = -1;
        std::vector<int32_t> BottomUpTo;
        std::vector<int32_t> TopFrom;
        std::vector<int> Anywhere;  // entries that may paint outside any rows
    };
    // What a positioned block keeps for the boxes placed against it: its
    // padding box in document coordinates from the current layout, and the
    // boxes that need its height while that is still open (an auto height
    // is known only once the content is laid out). They are placed again
    // then, with the arguments of their first placing.
    struct TDeferredPlacing
    {
        TBlock* Block;
        TIndentManager* IMgr;
        int32_t X, Y, XRef, YRef, AWidth, AHeight, BlHt;
        uint64_t Layout;  // the provisional layout that laid it out
    };
    struct TPlacing
    {
        QRect Box;
        bool HeightKnown = false;
        bool Open = false;  // its content is being laid out
        std::vector<TDeferredPlacing> Deferred;
        // Of the block itself, from its last layout: the provisional layout
        // it was part of (0 for none), and the cursor positions it started
        // at and took.
        uint64_t LaidOutIn = 0;
        int32_t EntryCurs = 0;
        int32_t CursAdvance = 0;
        int32_t Extent = 0;  // its margin box's height
        // Where it waits for its container, so that a box laid out twice
        // before that (a table measures its cells first) is placed once.
        const TPlacing* WaitsIn = nullptr;
        size_t WaitsAt = 0;
    };
    std::unique_ptr<TPlacing> FPlacing;  // positioned blocks only
    // An absolute box whose place or size depends on its containing
    // block's height: placed by the bottom, spanning top to bottom, or a
    // height or top in percent.
    bool NeedsContainerHeight() const;
    // Placed by the bottom edge with an automatic height: its place needs
    // its own height, which only a layout of its content gives.
    bool NeedsOwnHeight() const;
    // A box with no height at Y, which its container does not reach past.
    void CollapseAt(int32_t Y);
    // Converts the height, min-height and max-height given in percent again,
    // of BaseHeight: an absolute box's are of its containing block's height.
    void ConvertPercentHeights(int32_t BaseWidth, int32_t BaseHeight);

    // The pointer first, then four-byte and one-byte members: no padding.
    std::unique_ptr<TPaintReach> FPaintReach;
    const TPaintReach& PaintReach();
    // The document rows entry S of the paint list paints in; false when it
    // may paint anywhere.
    bool EntryRows(TSectionBase* S, int32_t& Top, int32_t& Bottom);
    int32_t FExtentCycle = -1;  // the layout the extent below belongs to
    // The widths MinMaxWidth gave in the current layout pass for the
    // available size below: a block is asked once by each of its ancestors.
    int32_t FMinMaxCycle = -1;
    int32_t FMinMaxAvailable[2] = {0, 0};
    int32_t FMinMaxResult[2] = {0, 0};
    int32_t FMinMaxFloor = INT32_MIN;
    int32_t FExtentTop = 0;
    int32_t FExtentBottom = 0;
    bool FMinMaxHasMax = false;
    TBlockKind FBlockKind = TBlockKind::bkBlock;
    bool FExtentBounded : 1 = false;
    bool FDrawSorted : 1 = false;  // DrawSort ran since the block was made
    bool FMinMaxSizeFree : 1 = false;

    static constexpr int MarginTop_ = ThtPropertyIndex::MarginTop;
    static constexpr int MarginBottom_ = ThtPropertyIndex::MarginBottom;
};

// The block of a list element; it adds nothing.
class TListBlock : public TBlock
{
public:
    using TBlock::TBlock;
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
};
