#pragma once
// A style list that records the link state instead of repainting links.
#include "html/style/style_list.h"

class TTestStyleList : public TStyleList
{
public:
    using TStyleList::TStyleList;
    void SetLinksActive(bool Value) override { LinksActive = Value; }
    bool LinksActive = false;
};
