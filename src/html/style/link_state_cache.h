#pragma once
// The fonts of a link's visited and hover states, kept per style list. The
// links of a page mostly stand in the same places with the same values, and
// working their states out takes three passes of the cascade each.

#include "html/style/html_fonts.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"

#include <QString>
#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

// Everything the state passes read: the link's own set (the states inherit
// from it), its element data and its ancestors as descendant rules see them.
struct TLinkStateKey
{
    // The values the set holds. Links of one style have the same values
    // whatever their ancestors: the cache keeps one copy of them for all.
    struct TValues
    {
        ThtPropIndexSet Present;
        std::vector<QVariant> Props;  // the values of Present, in index order
        size_t Hash = 0;
        bool operator==(const TValues& O) const;
    };
    std::shared_ptr<const TValues> Values;
    double DefFontSize = 0;
    int32_t PixelsPerInch = 0;
    bool Quirks = false;
    ThtColor FontBG = clNone;
    int32_t CodePage = 0;
    uint8_t CharSet = 0;
    TElemSymb Sym{};
    QString DefFontname, Tag, Class, ID, Title;
    // Tag, class, id and pseudo-class of each ancestor, each part with its length.
    QString Ancestors;
    size_t Hash = 0;

    // The key of the link at stack index I of Stack. An id that no rule of
    // Styles names counts as none.
    static TLinkStateKey Of(const TPropStack& Stack, int I, const TStyleList& Styles);
    bool operator==(const TLinkStateKey& O) const;
};

struct TLinkStateKeyHash
{
    size_t operator()(const TLinkStateKey& K) const { return K.Hash; }
};

// Visited, hover and visited hover, as TFontInfoArray holds them at 1..3.
using TLinkStateFonts = std::array<ThtFontInfo, 3>;

class TLinkStateCache
{
public:
    const TLinkStateFonts* Find(const TLinkStateKey& Key) const;
    // The values of a key made before that S holds too (Present and Hash as
    // TLinkStateKey::Of works them out), or null.
    std::shared_ptr<const TLinkStateKey::TValues> KnownValues(const TProperties& S, const ThtPropIndexSet& Present,
                                                             size_t Hash) const;
    void Add(TLinkStateKey Key, const TLinkStateFonts& Fonts);
    void Clear()
    {
        FEntries.clear();
        FValues.clear();
    }

private:
    std::unordered_map<TLinkStateKey, TLinkStateFonts, TLinkStateKeyHash> FEntries;
    std::unordered_multimap<size_t, std::shared_ptr<const TLinkStateKey::TValues>> FValues;
};
