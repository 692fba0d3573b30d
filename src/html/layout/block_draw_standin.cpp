// Stand-in painting of blocks until the block painter joins the library:
// the content in paint order, no background or border. Remove this file when
// block_draw.cpp is there.
#include "html/layout/block_box.h"

#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"

#if !__has_include("html/layout/block_draw.cpp")
int32_t TBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager&, int32_t X, int32_t XRef, int32_t YRef)
{
    if (GetInnerDisplay() == ThtDisplayStyle::pdNone)
        return 0;
    if (Visibility != ThtVisibilityStyle::viHidden)
        DrawTheList(Canvas, ARect, ContentWidth, X + FIndent, XRef, YRef);
    return YDraw + SectionHeight;
}

void TBlock::DrawBlock(QPainter* Canvas, const QRect& ARect, TIndentManager&, int32_t X, int32_t, int32_t XRef,
                       int32_t YRef)
{
    DrawTheList(Canvas, ARect, ContentWidth, X + FIndent, XRef, YRef);
}

void TBlock::DrawBlockBorder(QPainter*, const QRect&, const QRect&) {}

void TBlock::DrawTheList(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t XRef,
                         int32_t YRef)
{
    if (!MyCell->IMgr)
        return;
    MyCell->IMgr->ClipWidth = ClipWidth;
    for (int I = 0; I < DrawList->Count(); ++I)
        (*DrawList)[I]->Draw1(Canvas, ARect, *MyCell->IMgr, X, XRef, YRef);
}
#endif
