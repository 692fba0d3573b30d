#pragma once
// The document nodes the builder creates. The body block, the rule block and
// line and the page break have their own classes in the layout; until those
// are part of the build, plain stand-ins of the same names keep the tree's
// shape (a block for the body, a block holding a rule, a page marker).
#include "html/layout/block_box.h"
#include "html/layout/section_base.h"
#include "html/layout/section_cells.h"
#include "html/layout/text_section.h"

#if __has_include("html/layout/special_blocks.h")
#include "html/layout/special_blocks.h"
#else
class TBodyBlock : public TBlock
{
public:
    using TBlock::TBlock;
};

class THorzLine : public TSectionBase
{
public:
    THorzLine(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop)
        : TSectionBase(Parent, Attributes, Prop)
    {
    }
    ThtJustify Align = ThtJustify::Left;
};

class THRBlock : public TBlock
{
public:
    using TBlock::TBlock;
    ThtJustify Align = ThtJustify::Left;
    TSectionBase* MyHRule = nullptr;  // owned by MyCell
};

class TPage : public TSectionBase
{
public:
    using TSectionBase::TSectionBase;
};

class TBlockLI : public TBlock
{
public:
    TBlockLI(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, TElemSymb Sy,
             bool APlain, char16_t AIndexType, int32_t AListNumb, int32_t ListLevel)
        : TBlock(Parent, Attributes, Prop),
          FListType(Sy),
          FPlain(APlain),
          FIndexType(AIndexType),
          FListNumb(AListNumb),
          FListLevel(ListLevel)
    {
    }
    bool IsListItem() const override { return true; }
    TElemSymb FListType;
    bool FPlain;
    char16_t FIndexType;
    int32_t FListNumb;
    int32_t FListLevel;
};
#endif

// Lists and fieldsets get blocks of their own classes in the layout; until
// then they are plain blocks.
inline std::unique_ptr<TBlock> NewListBlock(TCellBasic* Parent, const TAttributeList* Attributes,
                                            const TProperties* Prop)
{
    return MakeNode<TBlock>(Parent, Attributes, Prop);
}

inline std::unique_ptr<TBlock> NewFieldsetBlock(TCellBasic* Parent, const TAttributeList* Attributes,
                                                const TProperties* Prop)
{
    return MakeNode<TBlock>(Parent, Attributes, Prop);
}

// Lets a block collapse the margins of its nested blocks, where the block box
// offers that.
template <class B> void CollapseNestedMargins(B* Block)
{
    if constexpr (requires { Block->CollapseNestedMargins(); })
        Block->CollapseNestedMargins();
}
