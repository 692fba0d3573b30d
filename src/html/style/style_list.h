#pragma once
// A style sheet: every rule is a TProperties set filed under a text key made
// from its selector, sorted as written. The default rules are shared between
// the lists that use the same settings; a list copies a rule before it
// changes it, so lookups hand out read-only rules.

#include "html/style/ht_globals.h"
#include "html/style/style_properties.h"
#include "html/style/style_selectors.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <unordered_set>

class TProperties;
class TLinkStateCache;
enum ThtPropertyIndex : uint8_t;

struct ThtKeyLess
{
    // Keys are looked up by views too, without a string of their own.
    using is_transparent = void;
    // Keys as written: class names keep their case in standards mode, where
    // ".Foo" and ".foo" are two rules, and the keys that begin with a
    // subject's key and a blank (its descendant rules) follow each other.
    // The selectors' other parts are lower case already.
    bool operator()(QStringView A, QStringView B) const { return A.compare(B, Qt::CaseSensitive) < 0; }
};

// Where each declaration of a rule stands in the sheets read for a page,
// slot by slot: of two rules alike in specificity the later declaration
// wins. A rule holds a few declarations: each is kept as its slot and place
// in one number.
class TDeclarationOrder
{
public:
    // 0 for a slot that no declaration of the rule set.
    uint32_t Of(size_t Slot) const
    {
        for (const uint32_t E : FEntries)
            if (E >> cPlaceBits == Slot)
                return E & cPlaceMask;
        return 0;
    }
    // Places from 1 on; beyond 2^24 declarations they stay at the last.
    void Set(size_t Slot, uint32_t Place)
    {
        const uint32_t E = uint32_t(Slot) << cPlaceBits | std::min(Place, cPlaceMask);
        for (uint32_t& Old : FEntries)
            if (Old >> cPlaceBits == Slot) {
                Old = E;
                return;
            }
        FEntries.append(E);
    }

private:
    static constexpr int cPlaceBits = 24;
    static constexpr uint32_t cPlaceMask = (uint32_t(1) << cPlaceBits) - 1;
    QVarLengthArray<uint32_t, 4> FEntries;
};

// A selector's specificity as one number that orders like the CSS triple
// (ids, classes and pseudo-classes, element names).
constexpr uint32_t SelectorSpecificity(uint32_t IDs, uint32_t Classes, uint32_t Tags)
{
    constexpr uint32_t cMax = 1023;
    return std::min(IDs, cMax) << 20 | std::min(Classes, cMax) << 10 | std::min(Tags, cMax);
}

// The rules an element's key (tag, class, id and pseudo-class joined as the
// list files them) can match, in list order.
struct TRuleCandidates
{
    // Filed under the key itself.
    std::vector<const TProperties*> Rules;
    // The slots each of Rules sets: merging skips the others unread.
    std::vector<ThtPropIndexSet> RuleSets;
    // The order of each of Rules' declarations (null: all from the default sheet).
    std::vector<const TDeclarationOrder*> RuleOrders;
    // The cascade layer of each of Rules (0: none).
    std::vector<uint32_t> RuleLayers;
    // Descendant and child rules whose subject is the key, and the rules of
    // the key with negations (".a:not(.b)"), which need a test too.
    struct TDescendant
    {
        const TProperties* Rule;
        const std::vector<TSelectorPart>* Parts;
        ThtPropIndexSet Set;
        const TDeclarationOrder* Orders;
        // Of the whole selector, its ancestors included.
        uint32_t Specificity;
        uint32_t Layer;
    };
    std::vector<TDescendant> Descendants;
    bool Empty() const { return Rules.empty() && Descendants.empty(); }
};

// The rules of one sheet with their nodes in one arena of the table's own:
// a page that adds a rule copies the default sheet's table, and a node
// each cost an allocation per default rule for every such page. Rules are
// never removed, so nothing is lost to the arena until the table goes.
struct TRulesArena
{
    explicit TRulesArena(size_t Initial = 1024) : Arena(Initial) {}
    std::pmr::monotonic_buffer_resource Arena;
};

class TRulesTable : private TRulesArena,
                    public std::pmr::multimap<QString, std::shared_ptr<const TProperties>, ThtKeyLess>
{
    using TMap = std::pmr::multimap<QString, std::shared_ptr<const TProperties>, ThtKeyLess>;

public:
    TRulesTable() : TMap(&Arena) {}
    // A node of this map takes some 80 bytes: the copy's arena holds them all at once.
    TRulesTable(const TRulesTable& Source) : TRulesArena(Source.size() * 96 + 256), TMap(Source, &Arena) {}
    TRulesTable& operator=(const TRulesTable&) = delete;
};

class TStyleList
{
public:
    using TRules = TRulesTable;
    using const_iterator = TRules::const_iterator;

    TStyleList();
    explicit TStyleList(bool AUseQuirksMode);
    virtual ~TStyleList();
    TStyleList(const TStyleList&) = delete;
    TStyleList& operator=(const TStyleList&) = delete;

    virtual void Clear();
    // Files a rule under S, in front of rules with an equal key.
    virtual TProperties* AddObject(const QString& S, std::shared_ptr<TProperties> AObject);
    // Records that links react to the mouse; the document's list implements it.
    virtual void SetLinksActive(bool Value);

    QString GetSeqNo();
    TProperties* AddDuplicate(const QString& Tag, const TProperties& Prop);
    void ModifyLinkColor(const QString& Pseudo, ThtColor AColor);
    void FixupTableColor(const TProperties& BodyProp);
    void AddModifyProp(const QString& Selector, const QString& Prop, const QString& Value, bool IsImportant);
    // The same for a known stored property. ARule holds the set filed under
    // Selector once it has been found or made (null before), so a rule's
    // declarations look their selector up once.
    void AddModifyProp(const QString& Selector, TProperties*& ARule, ThtPropertyIndex Index, const QString& Value,
                       bool IsImportant, uint32_t Layer = 0);
    // Files the rule Rule, filed under RuleKey, under each of Keys as well
    // (keys that have no rule yet): the selectors of a group share one set
    // until a later rule changes one of them, which copies it first.
    void ShareRule(const QString& RuleKey, const TProperties* Rule, std::span<const QString> Keys);
    // Whether a rule under Key may be a set shared with other keys: those
    // of link states, "a", and quirks mode's body change other rules too.
    static bool MayShareRule(const QString& Key, bool UseQuirksMode);
    void Initialize(const QString& FontName, const QString& PreFontName, int32_t PointSize, ThtColor AColor,
                    ThtColor AHotspot, ThtColor AVisitedColor, ThtColor AActiveColor, bool LinkUnderline,
                    int32_t ACodePage, uint8_t ACharSet, int32_t MarginHeight, int32_t MarginWidth);

    // The first rule filed under Key outside any cascade layer (or in Layer), or null.
    const TProperties* Find(const QString& Key, uint32_t Layer = 0) const;

    // Cascade layers: 0 is no layer (the rules outside all of them); a
    // layer is numbered when it is first named. Name empty: a layer of no
    // name, new each time. A layer within Parent named "a.b" is "b" within "a".
    uint32_t DeclareLayer(uint32_t Parent, const QString& Name);
    uint32_t LayerOf(const TProperties* Rule) const;
    // Where a layer's ordinary declarations stand: the later a layer was
    // first named the higher, a layer's own rules above those of the layers
    // within it, the rules outside all layers highest (LayerCount()). The
    // default sheet's declarations stand below all (0).
    uint32_t LayerRank(uint32_t Layer) const;
    uint32_t LayerCount() const { return uint32_t(FLayers.size()); }
    bool HasLayers() const { return FLayers.size() > 1; }
    // The negations the keys name (see cNegationMark).
    TNegationTable& Negations() { return FNegations; }
    const TNegationTable& Negations() const { return FNegations; }
    int Count() const { return int(Rules().size()); }
    const_iterator begin() const { return Rules().begin(); }
    const_iterator end() const { return Rules().end(); }
    // The first rule whose key is not below Key (for prefix scans).
    const_iterator LowerBound(const QString& Key) const { return Rules().lower_bound(Key); }
    // The parts of a descendant rule's key, read once per key: every element
    // of a page matches its ancestors against the same few rules.
    const std::vector<TSelectorPart>& SelectorParts(const QString& Key) const;
    // What Key finds, gathered once per key and kept until a rule changes:
    // an element opens with a few hash lookups instead of searching the
    // sorted keys. Null when nothing is filed under Key. Held, it stays valid
    // when the list forgets the key.
    std::shared_ptr<const TRuleCandidates> Candidates(QStringView Key) const;
    // The same found by walking the sorted keys (what Candidates remembers).
    TRuleCandidates ScanCandidates(QStringView Key) const;
    // What matching elements remembers of a default sheet's own rules: the
    // lists that use them unchanged on the sheet's thread share it, so that
    // every page does not look the same tags up again.
    struct TSheetMatch;
    // The fonts of link states worked out so far; emptied whenever a rule changes.
    TLinkStateCache& LinkStates() const;
    // Frees what matching elements remembers (candidates, selector parts,
    // link-state fonts, the classes the rules name); the rules stay. A later
    // match works them out again.
    void ForgetMatchCaches();
    // Some rule's selector names the id ID (keys match without regard to case).
    bool NamesID(const QString& ID) const;
    // Some rule may match the id ID: it is named, or it holds a character
    // that runs into the next part of a key (" .:#>").
    bool IDMayMatch(const QString& ID) const;
    // Some rule may match an element whose class list is Class: a class of
    // it is named, or it holds a character that runs into the next part of
    // a key.
    bool ClassMayMatch(const QString& Class) const;
    // The class combinations that a rule's subject names (".b.c",
    // "p.b.c:hover", the "b.c" before a descendant key's blank) which are
    // part of the element's class list Class ("."-joined) without being the
    // whole of it: an element of the classes a, b and c matches the rules
    // for .b.c as well, one of the class a those for .a.a.
    QVarLengthArray<QString, 4> CompoundClassesWithin(const QString& Class) const;

    const TProperties* DefProp() const { return FDefProp; }
    double DefPointSize() const { return FDefFontSizeInPt; }
    void SetDefPointSize(double V) { FDefFontSizeInPt = V; }
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t V) { FPixelsPerInch = V; }
    bool UseQuirksMode() const { return FUseQuirksMode; }
    void SetUseQuirksMode(bool V) { FUseQuirksMode = V; }
    // Changes whenever a rule does (unique among all lists): a result of the
    // rules is kept only as long as it stays the same.
    uint64_t RulesGeneration() const { return FRulesGeneration; }
    // Where the declarations of Rule stand in the sheets (null: the default sheet's).
    const TDeclarationOrder* DeclarationOrder(const TProperties* Rule) const;

    int32_t SeqNo = 10;

protected:
    TProperties* NewRule(const QString& Key);
    // The first rule filed under Key (in Layer), made this list's own first
    // when it is shared; null when there is none.
    TProperties* FindWritable(const QString& Key, uint32_t Layer = 0);
    // The entry of that rule in the table.
    TRules::const_iterator FindEntry(const QString& Key, uint32_t Layer) const;

    const TRules& Rules() const { return FRules ? *FRules : cNoRules; }
    // The rules for changing: this list's own table, copied from the shared
    // one first.
    TRules& OwnRules();

    // Shared with the default sheets and the lists made from them until one changes.
    std::shared_ptr<TRules> FRules;
    const TProperties* FDefProp = nullptr;
    double FDefFontSizeInPt = 12;
    int32_t FPixelsPerInch = 96;
    bool FUseQuirksMode = false;
    mutable std::unordered_map<QString, std::vector<TSelectorPart>> FSelectorParts;

private:
    struct TViewHash
    {
        using is_transparent = void;
        size_t operator()(QStringView S) const noexcept { return qHash(S); }
    };
    struct TViewEqual
    {
        using is_transparent = void;
        bool operator()(QStringView A, QStringView B) const noexcept { return A == B; }
    };
    using TCandidateTable = std::unordered_map<QString, std::shared_ptr<const TRuleCandidates>, TViewHash, TViewEqual>;
    using TSelectorPartsTable = std::unordered_map<QString, std::vector<TSelectorPart>>;
    static const TRules cNoRules;
    TRuleCandidates ScanCandidates(QStringView Key, TSelectorPartsTable& Parts) const;
    static const std::vector<TSelectorPart>& PartsOf(TSelectorPartsTable& Table, const QString& Key);
    void RulesChanged();
    void ShareAlikeValues() const;
    void AddDefaultRules(const QString& FontName, const QString& PreFontName, int32_t PointSize, ThtColor AColor,
                         ThtColor AHotspot, ThtColor AVisitedColor, ThtColor AActiveColor, bool LinkUnderline,
                         int32_t ACodePage, uint8_t ACharSet, int32_t MarginHeight, int32_t MarginWidth);
    mutable std::unique_ptr<TLinkStateCache> FLinkStates;
    std::unordered_set<QString, TViewHash, TViewEqual> FRuleIDs;
    // The classes the rules name, gathered from their keys when first asked
    // under a generation of the rules (a shared default sheet adds its own).
    mutable std::unordered_set<QString, TViewHash, TViewEqual> FRuleClasses;
    mutable uint64_t FRuleClassesGeneration = 0;
    // The classes asked about, with their answers under the rules of
    // FRuleClassesGeneration: every element with a class asks.
    mutable TTextMemo<bool, 64> FKnownClasses;
    // The class combinations of the rules' subjects by their first class,
    // gathered when first asked under a generation of the rules.
    mutable std::unordered_map<QString, std::vector<QString>, TViewHash, TViewEqual> FCompoundClasses;
    mutable uint64_t FCompoundClassesGeneration = 0;
    mutable bool FValuesShared = false;
    uint64_t FRulesGeneration;
    // Null for a key that finds nothing. Holds pointers into the rule table.
    mutable TCandidateTable FCandidates;
    // The default sheet's table while this list's rules are that sheet's; null once they change.
    std::shared_ptr<TSheetMatch> FSheetMatch;
    // The order of the declarations read into this list's own rules; the
    // count of them so far.
    std::unordered_map<const TProperties*, TDeclarationOrder> FDeclarationOrders;
    uint32_t FDeclarationCount = 0;
    // The layer of each rule in one (the others are in none).
    std::unordered_map<const TProperties*, uint32_t> FRuleLayers;
    struct TLayer
    {
        uint32_t Parent = 0;
        QString Name;
        std::vector<uint32_t> Children;
    };
    // [0] stands for the rules outside all layers.
    std::vector<TLayer> FLayers = std::vector<TLayer>(1);
    // Ranks by layer, worked out again when a layer is added.
    mutable std::vector<uint32_t> FLayerRanks;
    TNegationTable FNegations;
};
