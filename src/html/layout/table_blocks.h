#pragma once
// The block boxes a table takes part in the flow with: the table's own block
// (default borders and spacing from the table attributes, the table's width
// and position beside floats) and the wrapper that joins it with a caption.
#include "html/layout/block_box.h"

class THtmlTable;

class TTableBlock : public TBlock
{
public:
    // Creates the table and puts it into the block's content cell. TableLevel
    // is not used.
    TTableBlock(TCellBasic* Parent, const TAttributeList* Attr, const TProperties* Prop, int32_t TableLevel = 0);
    TTableBlock(TCellBasic* Parent, const TTableBlock& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
    void AddSectionsToList() override;
    void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                     int32_t AvailableHeight) override;
    int32_t GetDefaultBorderWidth() const override;
    int32_t FindWidth(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t AutoCount) override;
    bool HeightIsMinimum() const override { return true; }
    // A width in pixels.
    bool KeepsItsWidthBesideFloats() const override { return WidthAttr > 0 && !AsPercent; }
    // The width of the block inside a caption wrapper whose left and right
    // margins add up to ExtMarg (which narrow no percent width: that is of
    // the containing block).
    int32_t FindWidth1(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t ExtMarg);
    // The wrapper takes over the float.
    void StopFloating();

    THtmlTable* Table = nullptr;  // the only section of the content cell
    int32_t WidthAttr = 0;        // pixels, or tenths of a percent with AsPercent; 0 for none
    bool AsPercent = false;
    ThtColor BkColor = 0;
    bool BkGnd = false;
    bool HasCaption = false;
    int32_t TableIndent = 0;      // how far the block moved right past left floats

private:
    // With collapsed borders: shares the lines between the cells and takes
    // the table's part of the outer ones as its border, without padding.
    // Once, before the first measure.
    void CollapseBorders();
    bool BordersCollapsed = false;
    // Left plus right borders and paddings.
    int32_t HorzBorderPadding() const;
};

class TTableAndCaptionBlock : public TBlock
{
public:
    TTableAndCaptionBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                          TTableBlock* ATableBlock);
    TTableAndCaptionBlock(TCellBasic* Parent, const TTableAndCaptionBlock& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    QString TagClass() const override { return QStringLiteral("TableAndCaption."); }
    int32_t FindDocPos(int32_t SourcePos, bool Prev) const override;
    void AddDocPosSections(std::vector<const TSection*>& Sections) const override;
    void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                     int32_t AvailableHeight) override;
    int32_t FindWidth(QPainter* Canvas, int32_t AWidth, int32_t AHeight, int32_t AutoCount) override;
    bool KeepsItsWidthBesideFloats() const override { return TableBlock && TableBlock->KeepsItsWidthBesideFloats(); }

    // Without a caption the table block stands in the flow itself: its id
    // then names the table block.
    void CancelUsage();
    TBlock* CaptionBlock() const { return FCaptionBlock; }
    void SetCaptionBlock(TBlock* Value);

    bool TopCaption = false;
    TTableBlock* TableBlock = nullptr;  // Not owned: the content cell holds it.
    QString TableID;

private:
    TBlock* FCaptionBlock = nullptr;  // Not owned: the content cell holds it.
};
