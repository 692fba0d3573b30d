#pragma once
// Records of inline elements that draw a border box: where each one starts
// and ends in the source, and its margins, paddings and borders in pixels.
#include "html/style/style_properties.h"

#include <cstdint>
#include <memory>
#include <vector>

class ThtDocument;

struct ThtInlineRec
{
    int32_t StartB = 0;       // cursor positions, filled while converting
    int32_t EndB = 0;
    int32_t IDB = 0;          // the property set's ID
    int32_t StartBDoc = 0;    // source positions
    int32_t EndBDoc = 0;
    ThtMarginArray MargArray{};
};

class TInlineList
{
public:
    int Count() const { return int(FItems.size()); }
    ThtInlineRec* operator[](int I) const { return FItems[size_t(I)].get(); }
    ThtInlineRec* Add(std::unique_ptr<ThtInlineRec> Rec);
    void Clear()
    {
        FItems.clear();
        NeedsConverting = true;
    }
    // A box's first position and the one after its last, converted from the
    // source positions on first use; 99999999 outside the list.
    int32_t GetStartB(int I);
    int32_t GetEndB(int I);

    // The records' cursor positions are to be worked out again.
    bool NeedsConverting = true;
    const ThtDocument* Owner = nullptr;  // converts source positions

private:
    std::vector<std::unique_ptr<ThtInlineRec>> FItems;
};
