#pragma once
// One shared copy per distinct property set: the nodes of a document keep
// the computed style of the element they came from, and most elements of a
// large page have the same style as many others (every <p>, every <code> of
// the same class), so nodes share one frozen copy instead of cloning a set
// of some kilobytes each.
#include "html/style/style_properties.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

class TPropertiesPool
{
public:
    // A frozen copy that holds what Source.Clone() would, with its font
    // worked out; the same object for sets that are alike.
    std::shared_ptr<TProperties> Share(const TProperties& Source);
    // Forgets the sets; nodes keep the ones they hold.
    void Clear() { FSets.clear(); }
    int Count() const { return int(FSets.size()); }

private:
    std::unordered_multimap<size_t, std::shared_ptr<TProperties>> FSets;
};
