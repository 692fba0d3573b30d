/*
 * Builds a comparable key from everything that decides a link's state fonts, and stores the fonts
 * under it. A key first looks for its property values among those the cache of the style list
 * holds, and makes its own copy only when none match. Adding an entry puts the values into that
 * shared store, so later keys can point to them. The key's hash is worked out once, at the end, so
 * its hashed fields must not change afterwards.
 */
#include "html/style/link_state_cache.h"
#include "html/style/property_pool.h"

#include <QHashFunctions>

namespace {

// A page with more distinct links than this starts the list again.
constexpr size_t cMaxEntries = 4096;

// Each part with its length in front, as two characters: no number text.
void AppendPart(QString& To, const QString& Part)
{
    // The lengths keep part borders apart: without them "ab", "c" and "a", "bc" would give the
    // same text. A part of 3 characters is preceded by the characters 3 and 0.
    const auto N = uint32_t(Part.size());
    To += QChar(char16_t(N & 0xFFFF));
    To += QChar(char16_t(N >> 16));
    To += Part;
}

} // namespace

TLinkStateKey TLinkStateKey::Of(const TPropStack& Stack, int I, const TStyleList& Styles)
{
    const TProperties& S = *Stack[I];
    TLinkStateKey K;
    ThtPropIndexSet Present;
    for (int J = 0; J < cStoredPropertyCount; ++J)
        Present[size_t(J)] = S.Props.IsValid(size_t(J));
    // Hashing starts from the set of indexes, so that equal values at other indexes tend to hash
    // apart.
    size_t VH = std::hash<ThtPropIndexSet>()(Present);
    for (int J = 0; J < cStoredPropertyCount; ++J)
        if (Present[size_t(J)])
            VH = HashMix(VH, HashOfPropertyValue(S.Props[size_t(J)]));
    // Most links have the values of one seen before: share those, copy none.
    K.Values = Styles.LinkStates().KnownValues(S, Present, VH);
    if (!K.Values) {
        auto Values = std::make_shared<TValues>();
        Values->Present = Present;
        // Packed without gaps: with only indexes 2 and 5 present, Props[0] belongs to 2 and
        // Props[1] to 5.
        Values->Props.reserve(Present.count());
        for (int J = 0; J < cStoredPropertyCount; ++J)
            if (Present[size_t(J)])
                Values->Props.push_back(S.Props[size_t(J)]);
        Values->Hash = VH;
        K.Values = std::move(Values);
    }
    K.DefFontSize = S.FDefFontSizeInPt;
    K.PixelsPerInch = S.FPixelsPerInch;
    K.Quirks = S.FUseQuirksMode;
    K.FontBG = S.FontBG;
    K.CodePage = S.FCodePage;
    K.CharSet = S.FCharSet;
    K.Sym = S.PropSym;
    K.DefFontname = S.DefFontname;
    K.Tag = S.PropTag;
    K.Class = S.PropClass;
    // Otherwise links differing only in an id without rules would each need an entry.
    if (Styles.NamesID(S.PropID))
        K.ID = S.PropID;
    K.Title = S.PropTitle;
    // Descendant rules look at entries 1 up to the link's parent. The key
    // is made at its full size at once.
    qsizetype Size = 0;
    for (int J = 1; J < I; ++J) {
        const TProperties& A = *Stack[J];
        // Four parts with two length characters each make the 8; ids left out below only make the
        // text shorter.
        Size += 8 + A.PropTag.size() + A.PropClass.size() + A.PropID.size() + A.PropPseudo.size();
    }
    K.Ancestors.reserve(Size);
    for (int J = 1; J < I; ++J) {
        const TProperties& A = *Stack[J];
        AppendPart(K.Ancestors, A.PropTag);
        AppendPart(K.Ancestors, A.PropClass);
        AppendPart(K.Ancestors, Styles.NamesID(A.PropID) ? A.PropID : QString());
        AppendPart(K.Ancestors, A.PropPseudo);
    }
    size_t H = qHash(K.Ancestors);
    H = HashMix(H, qHash(K.Tag));
    H = HashMix(H, qHash(K.Class));
    H = HashMix(H, qHash(K.ID));
    H = HashMix(H, qHash(K.Title));
    H = HashMix(H, qHash(K.DefFontname));
    H = HashMix(H, qHash(K.DefFontSize));
    H = HashMix(H, size_t(uint32_t(K.PixelsPerInch)));
    H = HashMix(H, size_t(K.Quirks));
    H = HashMix(H, size_t(K.FontBG));
    H = HashMix(H, size_t(uint32_t(K.CodePage)));
    H = HashMix(H, size_t(K.CharSet));
    H = HashMix(H, size_t(K.Sym));
    H = HashMix(H, K.Values->Hash);
    K.Hash = H;
    return K;
}

bool TLinkStateKey::operator==(const TLinkStateKey& O) const
{
    if (Hash != O.Hash || DefFontSize != O.DefFontSize || PixelsPerInch != O.PixelsPerInch || Quirks != O.Quirks
        || FontBG != O.FontBG || CodePage != O.CodePage || CharSet != O.CharSet || Sym != O.Sym)
        return false;
    if (Ancestors != O.Ancestors || Tag != O.Tag || Class != O.Class || ID != O.ID || Title != O.Title
        || DefFontname != O.DefFontname)
        return false;
    // Keys that share one value set are settled by the pointer alone.
    return Values == O.Values || *Values == *O.Values;
}

bool TLinkStateKey::TValues::operator==(const TValues& O) const
{
    // Equal Present sets mean equally long Props, which keeps the index below in range for both.
    if (Hash != O.Hash || Present != O.Present)
        return false;
    for (size_t I = 0; I < Props.size(); ++I)
        if (!SamePropertyValue(Props[I], O.Props[I]))
            return false;
    return true;
}

std::shared_ptr<const TLinkStateKey::TValues> TLinkStateCache::KnownValues(const TProperties& S,
                                                                           const ThtPropIndexSet& Present,
                                                                           size_t Hash) const
{
    for (auto [It, End] = FValues.equal_range(Hash); It != End; ++It) {
        const TLinkStateKey::TValues& V = *It->second;
        if (V.Present != Present)
            continue;
        bool Same = true;
        // J runs over all property indexes, N only over the packed values, so N moves on only
        // where J is present.
        for (int J = 0, N = 0; J < cStoredPropertyCount && Same; ++J)
            if (Present[size_t(J)])
                Same = SamePropertyValue(V.Props[size_t(N++)], S.Props[size_t(J)]);
        if (Same)
            return It->second;
    }
    return nullptr;
}

const TLinkStateFonts* TLinkStateCache::Find(const TLinkStateKey& Key) const
{
    // The pointer stays good while entries are added, until a Clear, which Add may also do.
    const auto It = FEntries.find(Key);
    return It == FEntries.end() ? nullptr : &It->second;
}

void TLinkStateCache::Add(TLinkStateKey Key, const TLinkStateFonts& Fonts)
{
    if (FEntries.size() >= cMaxEntries)
        Clear();
    bool Known = false;
    // Looked up again, as equal values may have been added since the key was made. The key's hash
    // stays right, because equal sets have equal hashes.
    for (auto [It, End] = FValues.equal_range(Key.Values->Hash); It != End && !Known; ++It)
        if (*It->second == *Key.Values) {
            Key.Values = It->second;
            Known = true;
        }
    if (!Known)
        FValues.emplace(Key.Values->Hash, Key.Values);
    // An equal key already present keeps its old fonts.
    FEntries.emplace(std::move(Key), Fonts);
}
