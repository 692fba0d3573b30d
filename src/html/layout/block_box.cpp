#include "html/layout/block_box.h"

#include "html/layout/section_cells.h"

TBlock::TBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
    : TBlockBase(Parent, 0, Attributes, Prop)
{
    MyCell = std::make_unique<TBlockCell>(this);
}

TBlock::TBlock(TCellBasic* Parent, const TBlock& Source)
    : TBlockBase(Parent, Source),
      MargArray(Source.MargArray),
      TopAuto(Source.TopAuto),
      BottomAuto(Source.BottomAuto),
      HideOverflow(Source.HideOverflow)
{
    MyCell = std::make_unique<TBlockCell>(this, *Source.MyCell);
}

TBlock::~TBlock()
{
    // The content goes first: its nodes still refer to this block.
    MyCell.reset();
}

std::unique_ptr<TSectionBase> TBlock::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TBlock>(Parent, *this);
}

void TBlock::AddSectionsToList()
{
    MyCell->AddSectionsToList();
}
