#pragma once
// The block box as the section lists and nodes see it: its content list, its
// content box after layout and its collapsible default margins. Block layout
// and drawing build on this class.
#include "html/layout/section_base.h"

#include <memory>

class TBlockCell;

class TBlock : public TBlockBase
{
public:
    TBlock(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop);
    TBlock(TCellBasic* Parent, const TBlock& Source);
    ~TBlock() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    void AddSectionsToList() override;

    // A list item answers the last-margin question for its own content.
    virtual bool IsListItem() const { return false; }

    int32_t& MarginTop() { return MargArray[MarginTop_ - cMarginFirst]; }
    int32_t& MarginBottom() { return MargArray[MarginBottom_ - cMarginFirst]; }

    std::unique_ptr<TBlockCell> MyCell;
    ThtMarginArray MargArray{};
    bool TopAuto = false;     // top margin is the default paragraph spacing
    bool BottomAuto = false;  // bottom margin is the default paragraph spacing
    bool HideOverflow = false;
    int32_t LeftP = 0;        // content box after layout
    int32_t TopP = 0;
    int32_t ContentWidth = 0;

private:
    static constexpr int MarginTop_ = ThtPropertyIndex::MarginTop;
    static constexpr int MarginBottom_ = ThtPropertyIndex::MarginBottom;
};
