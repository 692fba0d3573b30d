#pragma once
// A FIELDSET: a block that always has a border (solid grey, 1 pixel, with 10
// pixels of padding unless the style says otherwise) and a second content
// cell for its LEGEND, laid out across the top border. The border line stops
// at the legend text.
#include "html/layout/block_box.h"

#include <memory>

class TFieldsetBlock : public TBlock
{
public:
    TFieldsetBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop);
    TFieldsetBlock(TCellBasic* Parent, const TFieldsetBlock& Source);
    ~TFieldsetBlock() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
    void ContentMinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                            int32_t AvailableHeight) override;
    // The block's conversion, then the top margin and padding widened so
    // that the legend fits across the top border.
    void ConvertMargins(int32_t BaseWidth, int32_t BaseHeight, int32_t& AutoCount) override;

    // Hit tests, search and copy see the legend too; it comes first in
    // document order.
    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;
    int32_t FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                       bool& Intext) const override;
    bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const override;
    bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const override;
    int32_t FindSourcePos(int32_t DocPos) const override;
    int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const override;
    int32_t FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const override;
    void AddSectionsToList() override;
    void CopySelectedText() override;

    // The legend's content; owned, its owner block is the fieldset.
    TBlockCell* Legend() const { return FLegend.get(); }

private:
    // Lays the legend out at X, Y across the content width, with its own
    // indents in IMgr.
    void LayoutLegend(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t HeightLimit,
                      TIndentManager& IMgr, int32_t& Curs);
    // Where the legend's left edge is painted for the X the block paints at.
    int32_t LegendLeft(int32_t X) const;

    std::unique_ptr<TBlockCell> FLegend;
    int32_t FLegendTop = 0;  // document Y of the legend's top from the last layout
};
