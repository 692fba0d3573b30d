#include "html/style/style_list.h"

#include "html/style/link_state_cache.h"
#include "html/style/property_pool.h"
#include "html/style/style_properties.h"
#include "html/style/style_sharing.h"
#include "html/style/style_values.h"
#include "platform/vesk_error.h"

#include <QVarLengthArray>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// The settings a default sheet is made from.
struct TDefaultSheetKey
{
    QString FontName, PreFontName;
    int32_t PointSize;
    ThtColor Color, Hotspot, Visited, Active;
    bool LinkUnderline;
    int32_t CodePage;
    uint8_t CharSet;
    int32_t MarginHeight, MarginWidth;
    bool Quirks;
    int32_t PixelsPerInch;
    bool operator==(const TDefaultSheetKey&) const = default;
};

struct TDefaultSheet
{
    TDefaultSheetKey Key;
    std::shared_ptr<TStyleList::TRules> Rules;
    const TProperties* DefProp;
    std::shared_ptr<TStyleList::TSheetMatch> Match;
};

// Every page starts from the same default rules: the table and its rules are
// made once per thread for the few settings in use and never changed here; a
// list copies the table, or one of its rules, only to change it. The settings
// vary with each page's code page and mode, so the cache holds a good dozen:
// a viewer that meets pages of five code pages in both modes keeps them all.
constexpr size_t cMaxDefaultSheets = 16;
constexpr size_t cMaxCandidateKeys = 16384;
// A sheet remembers the keys of plain tags and link states, a bounded set
// that every page meets; classes and ids vary from page to page and stay
// with the page's list.
constexpr size_t cMaxSheetKeys = 1024;
thread_local std::deque<TDefaultSheet> tDefaultSheets;

bool IsSheetKey(QStringView Key)
{
    for (QChar C : Key)
        if (C == u'.' || C == u'#')
            return false;
    return true;
}

} // namespace

struct TStyleList::TSheetMatch
{
    // Holds the sheet's rules: the candidates point into them, and a list
    // that holds the table too must copy it before it changes it.
    std::shared_ptr<const TRules> Rules;
    // The thread whose sheets these are (its sheet cache): lists of other
    // threads match on their own tables.
    const void* Thread = nullptr;
    TCandidateTable Candidates;
    TSelectorPartsTable SelectorParts;
};

TStyleList::TStyleList() : FRulesGeneration(TChildStyles::NextRulesGeneration()) {}

TStyleList::TStyleList(bool AUseQuirksMode)
    : FUseQuirksMode(AUseQuirksMode), FRulesGeneration(TChildStyles::NextRulesGeneration())
{
}

TStyleList::~TStyleList()
{
    FDefProp = nullptr;
    FRules.reset();
}

const TStyleList::TRules TStyleList::cNoRules;

TStyleList::TRules& TStyleList::OwnRules()
{
    // Whoever asks for the table may file, drop or copy rules.
    FCandidates.clear();
    FSheetMatch.reset();
    if (!FRules)
        FRules = std::make_shared<TRules>();
    else if (FRules.use_count() > 1)
        FRules = std::make_shared<TRules>(*FRules);
    return *FRules;
}

void TStyleList::Clear()
{
    FDefProp = nullptr;
    FRules.reset();
    FSheetMatch.reset();
    FCandidates.clear();
    FSelectorParts.clear();
    FRuleIDs.clear();
    FDeclarationOrders.clear();
    FDeclarationCount = 0;
    FRuleLayers.clear();
    FLayers.assign(1, TLayer());
    FLayerRanks.clear();
    FNegations.Clear();
    SeqNo = 10;
    RulesChanged();
}

TLinkStateCache& TStyleList::LinkStates() const
{
    if (!FLinkStates)
        FLinkStates = std::make_unique<TLinkStateCache>();
    return *FLinkStates;
}

void TStyleList::ForgetMatchCaches()
{
    // Candidates point into the selector parts: both go together.
    decltype(FCandidates)().swap(FCandidates);
    decltype(FSelectorParts)().swap(FSelectorParts);
    FLinkStates.reset();
    decltype(FRuleClasses)().swap(FRuleClasses);
    FRuleClassesGeneration = 0;
    FKnownClasses.Clear();
    decltype(FCompoundClasses)().swap(FCompoundClasses);
    FCompoundClassesGeneration = 0;
}

void TStyleList::RulesChanged()
{
    FRulesGeneration = TChildStyles::NextRulesGeneration();
    FCandidates.clear();
    FValuesShared = false;
    if (FLinkStates)
        FLinkStates->Clear();
}

const std::vector<TSelectorPart>& TStyleList::SelectorParts(const QString& Key) const
{
    return PartsOf(FSelectorParts, Key);
}

const std::vector<TSelectorPart>& TStyleList::PartsOf(TSelectorPartsTable& Table, const QString& Key)
{
    auto It = Table.find(Key);
    if (It == Table.end())
        It = Table.emplace(Key, ParseSelectorKey(Key)).first;
    return It->second;
}

TRuleCandidates TStyleList::ScanCandidates(QStringView Key) const { return ScanCandidates(Key, FSelectorParts); }

TRuleCandidates TStyleList::ScanCandidates(QStringView Key, TSelectorPartsTable& Parts) const
{
    TRuleCandidates C;
    if (Key.isEmpty())
        return C;
    const TRules& R = Rules();
    auto SetOf = [](const TProperties& P) {
        ThtPropIndexSet S;
        for (int I = 0; I < cStoredPropertyCount; ++I)
            S[size_t(I)] = P.Props.IsValid(size_t(I));
        return S;
    };
    for (auto It = R.lower_bound(Key); It != R.end() && It->first == Key; ++It) {
        C.Rules.push_back(It->second.get());
        C.RuleSets.push_back(SetOf(*It->second));
        C.RuleOrders.push_back(DeclarationOrder(It->second.get()));
        C.RuleLayers.push_back(LayerOf(It->second.get()));
    }
    // The key and a negation's mark (the key's rules with negations, and
    // their descendant keys), then the key and a blank (its descendant
    // keys): in place for the keys an element makes.
    QVarLengthArray<QChar, 128> PrefixChars(Key.begin(), Key.end());
    PrefixChars.append(QChar(cNegationMark));
    for (const QChar After : {QChar(cNegationMark), QChar(u' ')}) {
        PrefixChars.back() = After;
        const QStringView Prefix(PrefixChars.constData(), PrefixChars.size());
        for (auto It = R.lower_bound(Prefix); It != R.end() && It->first.startsWith(Prefix); ++It) {
            const std::vector<TSelectorPart>& P = PartsOf(Parts, It->first);
            uint32_t IDs = 0, Classes = 0, Tags = 0;
            for (const TSelectorPart& Part : P) {
                IDs += !Part.ID.isEmpty();
                Classes += (Part.Class.isEmpty() ? 0 : uint32_t(Part.Class.count(u'.')) + 1) + !Part.Pseudo.isEmpty();
                Tags += !Part.Tag.isEmpty();
                // A negation counts as its most specific compound.
                for (const uint32_t N : Part.Negations)
                    if (const TNegation* Negation = FNegations.Find(N)) {
                        IDs += Negation->IDs;
                        Classes += Negation->Classes;
                        Tags += Negation->Tags;
                    }
            }
            C.Descendants.push_back({It->second.get(), &P, SetOf(*It->second), DeclarationOrder(It->second.get()),
                                     SelectorSpecificity(IDs, Classes, Tags), LayerOf(It->second.get())});
        }
    }
    return C;
}

uint32_t TStyleList::LayerOf(const TProperties* Rule) const
{
    if (FRuleLayers.empty())
        return 0;
    const auto It = FRuleLayers.find(Rule);
    return It == FRuleLayers.end() ? 0 : It->second;
}

uint32_t TStyleList::DeclareLayer(uint32_t Parent, const QString& Name)
{
    // A sheet of a great many layers shares the last ones out.
    constexpr size_t cMaxLayers = 4096;
    if (Parent >= FLayers.size())
        Parent = 0;
    if (Name.isEmpty()) {
        if (FLayers.size() >= cMaxLayers)
            return Parent;
    } else {
        const qsizetype Dot = Name.indexOf(u'.');
        const QString First = Dot < 0 ? Name : Name.left(Dot);
        uint32_t Layer = 0;
        for (const uint32_t Child : FLayers[Parent].Children)
            if (FLayers[Child].Name == First)
                Layer = Child;
        if (!Layer) {
            if (FLayers.size() >= cMaxLayers)
                return Parent;
            Layer = uint32_t(FLayers.size());
            FLayers.push_back({Parent, First, {}});
            FLayers[Parent].Children.push_back(Layer);
            FLayerRanks.clear();
            RulesChanged();
        }
        return Dot < 0 ? Layer : DeclareLayer(Layer, Name.mid(Dot + 1));
    }
    const uint32_t Layer = uint32_t(FLayers.size());
    FLayers.push_back({Parent, QString(), {}});
    FLayers[Parent].Children.push_back(Layer);
    FLayerRanks.clear();
    RulesChanged();
    return Layer;
}

uint32_t TStyleList::LayerRank(uint32_t Layer) const
{
    if (FLayerRanks.size() != FLayers.size()) {
        // Each layer after those within it, children in the order named:
        // the rules outside all layers come last.
        FLayerRanks.assign(FLayers.size(), 0);
        uint32_t Next = 1;
        std::vector<std::pair<uint32_t, size_t>> Path{{0, 0}};
        while (!Path.empty()) {
            auto& [Node, Child] = Path.back();
            if (Child < FLayers[Node].Children.size()) {
                const uint32_t Into = FLayers[Node].Children[Child++];
                Path.emplace_back(Into, 0);
            } else {
                FLayerRanks[Node] = Next++;
                Path.pop_back();
            }
        }
    }
    return Layer < FLayerRanks.size() ? FLayerRanks[Layer] : LayerCount();
}

const TDeclarationOrder* TStyleList::DeclarationOrder(const TProperties* Rule) const
{
    const auto It = FDeclarationOrders.find(Rule);
    return It == FDeclarationOrders.end() ? nullptr : &It->second;
}

// A selector list files one rule per selector, each with the same values:
// alike rules keep one copy of them. Their values stay as they were.
void TStyleList::ShareAlikeValues() const
{
    FValuesShared = true;
    if (!FRules)
        return;
    // One sorted array instead of a node per rule: every page's style list
    // comes through here once.
    struct TSeen
    {
        size_t Hash;
        size_t Order;
        TPropValues* Values;
    };
    std::vector<TSeen> Seen;
    Seen.reserve(FRules->size());
    // A selector group's set is filed under each of its keys: once here.
    std::unordered_set<const TProperties*> Once;
    for (const auto& Entry : *FRules) {
        if (Entry.second.use_count() > 1 && !Once.insert(Entry.second.get()).second)
            continue;
        TPropValues* V = &const_cast<TProperties&>(*Entry.second).Props;
        Seen.push_back({HashOfValues(*V), Seen.size(), V});
    }
    // Within one hash the rules keep their order: each takes the values of
    // the first alike rule before it, as the rules are filed.
    std::sort(Seen.begin(), Seen.end(),
              [](const TSeen& A, const TSeen& B) { return A.Hash != B.Hash ? A.Hash < B.Hash : A.Order < B.Order; });
    for (size_t First = 0; First < Seen.size();) {
        size_t End = First + 1;
        while (End < Seen.size() && Seen[End].Hash == Seen[First].Hash)
            ++End;
        for (size_t I = First + 1; I < End; ++I)
            for (size_t J = First; J < I; ++J)
                if (Seen[I].Values->SameValues(*Seen[J].Values)) {
                    *Seen[I].Values = *Seen[J].Values;
                    break;
                }
        First = End;
    }
}

std::shared_ptr<const TRuleCandidates> TStyleList::Candidates(QStringView Key) const
{
    if (Key.isEmpty())
        return nullptr;
    if (!FValuesShared)
        ShareAlikeValues();
    if (FSheetMatch && FSheetMatch->Thread == &tDefaultSheets && IsSheetKey(Key)) {
        TCandidateTable& Table = FSheetMatch->Candidates;
        auto It = Table.find(Key);
        if (It != Table.end())
            return It->second;
        if (Table.size() < cMaxSheetKeys) {
            TRuleCandidates C = ScanCandidates(Key, FSheetMatch->SelectorParts);
            return Table.emplace(Key.toString(),
                                 C.Empty() ? nullptr : std::make_shared<const TRuleCandidates>(std::move(C)))
                .first->second;
        }
    }
    auto It = FCandidates.find(Key);
    if (It == FCandidates.end()) {
        // Pages whose elements each bring keys of their own start the table again.
        if (FCandidates.size() >= cMaxCandidateKeys)
            FCandidates.clear();
        TRuleCandidates C = ScanCandidates(Key);
        It = FCandidates.emplace(Key.toString(),
                                 C.Empty() ? nullptr : std::make_shared<const TRuleCandidates>(std::move(C))).first;
    }
    return It->second;
}

namespace {

bool IsKeySeparator(QChar C)
{
    switch (C.unicode()) {
    case u' ': case u'.': case u':': case u'#': case u'>': case cNegationMark: return true;
    default: return false;
    }
}

// Every name that follows Mark in Key, up to the next part, case-folded.
template <typename TSet>
void AddKeyNames(const QString& Key, QChar Mark, TSet& Names)
{
    for (qsizetype At = Key.indexOf(Mark); At >= 0; At = Key.indexOf(Mark, At + 1)) {
        qsizetype End = At + 1;
        while (End < Key.size() && !IsKeySeparator(Key[End]))
            ++End;
        Names.insert(Key.mid(At + 1, End - At - 1).toCaseFolded());
    }
}

// Name is in Names without regard to case. Every element with an id or a
// class asks: an ASCII name is folded without a new string.
template <typename TSet>
bool HasFolded(const TSet& Names, const QString& Name)
{
    if (Name.isEmpty() || Names.empty())
        return false;
    QVarLengthArray<char16_t, 64> Folded(Name.size());
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const char16_t C = Name[I].unicode();
        if (C >= 128)
            return Names.count(Name.toCaseFolded()) > 0;
        Folded[I] = C >= 'A' && C <= 'Z' ? char16_t(C + 32) : C;
    }
    return Names.count(QStringView(Folded.data(), Folded.size())) > 0;
}

} // namespace

bool TStyleList::NamesID(const QString& ID) const
{
    return HasFolded(FRuleIDs, ID) ||
           (!FNegations.IDNames().empty() && FNegations.IDNames().count(ID.toCaseFolded()) > 0);
}

bool TStyleList::IDMayMatch(const QString& ID) const
{
    return !ID.isEmpty() && (std::any_of(ID.begin(), ID.end(), IsKeySeparator) || NamesID(ID));
}

bool TStyleList::ClassMayMatch(const QString& Class) const
{
    if (Class.isEmpty())
        return false;
    if (std::any_of(Class.begin(), Class.end(), IsKeySeparator))
        return true;
    if (FRuleClassesGeneration != FRulesGeneration) {
        FRuleClasses.clear();
        for (const auto& Entry : Rules())
            AddKeyNames(Entry.first, u'.', FRuleClasses);
        // A class a negation names tells elements apart as well.
        FRuleClasses.insert(FNegations.ClassNames().begin(), FNegations.ClassNames().end());
        FRuleClassesGeneration = FRulesGeneration;
        FKnownClasses.Clear();
    }
    if (const bool* Known = FKnownClasses.Find(Class))
        return *Known;
    return FKnownClasses.Add(Class, HasFolded(FRuleClasses, Class));
}

QVarLengthArray<QString, 4> TStyleList::CompoundClassesWithin(const QString& Class) const
{
    QVarLengthArray<QString, 4> Found;
    if (FCompoundClassesGeneration != FRulesGeneration) {
        FCompoundClasses.clear();
        for (const auto& Entry : Rules()) {
            // The subject: up to the first blank; its class text lies
            // between the first "." and the id or pseudo-class after it.
            QStringView Subject(Entry.first);
            if (const qsizetype Blank = Subject.indexOf(u' '); Blank >= 0)
                Subject.truncate(Blank);
            if (const qsizetype Mark = Subject.indexOf(QChar(cNegationMark)); Mark >= 0)
                Subject.truncate(Mark);
            if (const qsizetype Colon = Subject.indexOf(u':'); Colon >= 0)
                Subject.truncate(Colon);
            if (const qsizetype Hash = Subject.indexOf(u'#'); Hash >= 0)
                Subject.truncate(Hash);
            const qsizetype Dot = Subject.indexOf(u'.');
            if (Dot < 0)
                continue;
            const QStringView Classes = Subject.sliced(Dot + 1);
            const qsizetype Second = Classes.indexOf(u'.');
            if (Second <= 0)
                continue;
            std::vector<QString>& Of = FCompoundClasses[Classes.first(Second).toString()];
            if (std::find(Of.begin(), Of.end(), Classes) == Of.end())
                Of.push_back(Classes.toString());
        }
        FCompoundClassesGeneration = FRulesGeneration;
    }
    if (FCompoundClasses.empty())
        return Found;
    // Each combination is filed under its first class, which is one of the
    // element's when the combination is part of its list.
    for (qsizetype From = 0; From < Class.size();) {
        qsizetype Dot = Class.indexOf(u'.', From);
        if (Dot < 0)
            Dot = Class.size();
        if (const auto It = FCompoundClasses.find(QStringView(Class).sliced(From, Dot - From));
            It != FCompoundClasses.end())
            for (const QString& C : It->second)
                if (C != Class && ClassesIncluded(C, Class))
                    Found.append(C);
        From = Dot + 1;
    }
    return Found;
}

TProperties* TStyleList::AddObject(const QString& S, std::shared_ptr<TProperties> AObject)
{
    TProperties* P = AObject.get();
    P->PropTag = S;
    P->SetDefPointSize(FDefFontSizeInPt);
    TRules& R = OwnRules();
    R.emplace_hint(R.lower_bound(S), S, std::move(AObject));
    AddKeyNames(S, u'#', FRuleIDs);
    RulesChanged();
    return P;
}

void TStyleList::SetLinksActive(bool)
{
    throw EVeskError(QStringLiteral("TStyleList.SetLinksActive: Abstract error"));
}

QString TStyleList::GetSeqNo()
{
    const QString R = QStringLiteral("%1").arg(SeqNo, 5, 10, QLatin1Char('0'));
    ++SeqNo;
    return R;
}

TStyleList::TRules::const_iterator TStyleList::FindEntry(const QString& Key, uint32_t Layer) const
{
    // The first of a run of equal keys in the layer.
    const TRules& R = Rules();
    for (auto It = R.lower_bound(Key); It != R.end() && !R.key_comp()(Key, It->first); ++It)
        if (LayerOf(It->second.get()) == Layer)
            return It;
    return R.end();
}

const TProperties* TStyleList::Find(const QString& Key, uint32_t Layer) const
{
    const auto It = FindEntry(Key, Layer);
    return It == Rules().end() ? nullptr : It->second.get();
}

TProperties* TStyleList::FindWritable(const QString& Key, uint32_t Layer)
{
    const TProperties* Found = Find(Key, Layer);
    if (!Found)
        return nullptr;
    // The table first: a rule of a shared table is held once by it.
    TRules& R = OwnRules();
    auto It = R.lower_bound(Key);
    while (It->second.get() != Found)
        ++It;
    if (It->second.use_count() > 1) {
        // Another list or the default sheets see this rule too.
        std::shared_ptr<TProperties> Own = It->second->Clone();
        if (FDefProp == It->second.get())
            FDefProp = Own.get();
        // The rule may stay filed under the other keys of its group: those
        // keep their orders and layer.
        if (const auto Order = FDeclarationOrders.find(It->second.get()); Order != FDeclarationOrders.end())
            FDeclarationOrders.insert_or_assign(Own.get(), TDeclarationOrder(Order->second));
        if (Layer)
            FRuleLayers[Own.get()] = Layer;
        It->second = Own;
        return Own.get();
    }
    // Rules are made writable and only filed read-only; this list is the
    // rule's sole owner.
    return const_cast<TProperties*>(It->second.get());
}

TProperties* TStyleList::NewRule(const QString& Key)
{
    return AddObject(Key, std::make_shared<TProperties>(FUseQuirksMode, FPixelsPerInch));
}

TProperties* TStyleList::AddDuplicate(const QString& Tag, const TProperties& Prop)
{
    auto P = std::make_shared<TProperties>(Prop.PropStack, FUseQuirksMode, FPixelsPerInch);
    P->Copy(Prop);
    TProperties* R = P.get();
    AddObject(Tag, std::move(P));
    R->SetDefPointSize(Prop.DefPointSize());
    return R;
}

void TStyleList::ModifyLinkColor(const QString& Pseudo, ThtColor AColor)
{
    if (TProperties* P = FindWritable(QStringLiteral("::") + Pseudo))
        (*P)[Color] = AColor;
    RulesChanged();
}

void TStyleList::FixupTableColor(const TProperties& BodyProp)
{
    static const ThtPropIndices cColors[] = {Color, BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor};
    if (TProperties* T = FindWritable(QStringLiteral("table"))) {
        for (ThtPropIndices I : {FontSize, FontStyle, FontWeight, FontVariant})
            (*T)[I] = BodyProp[I];
        for (ThtPropIndices I : cColors)
            (*T)[I] = BodyProp[I];
    }
    for (const char* Key : {"td", "th"})
        if (TProperties* T = FindWritable(QLatin1String(Key)))
            for (ThtPropIndices I : cColors)
                (*T)[I] = BodyProp[I];
    RulesChanged();
}

void TStyleList::AddModifyProp(const QString& Selector, const QString& Prop, const QString& Value, bool IsImportant)
{
    ThtPropertyIndex Index;
    if (!TryPropertyIndex(Prop, Index) || !IsStoredProperty(Index))
        return;
    TProperties* Rule = nullptr;
    AddModifyProp(Selector, Rule, Index, Value, IsImportant);
}

void TStyleList::AddModifyProp(const QString& Selector, TProperties*& ARule, ThtPropertyIndex Index,
                               const QString& Value, bool IsImportant, uint32_t Layer)
{
    // A rule keeps an important declaration against a later ordinary one
    // of the same selector, as it does against one of another rule.
    if (const TProperties* Known = ARule ? ARule : Find(Selector, Layer);
        Known && Known->Important[Index] && !IsImportant)
        return;
    TProperties* Rule = ARule ? ARule : FindWritable(Selector, Layer);
    std::shared_ptr<TProperties> NewOne;
    if (!Rule) {
        NewOne = std::make_shared<TProperties>(FUseQuirksMode, FPixelsPerInch);
        NewOne->SetDefPointSize(FDefFontSizeInPt);
        Rule = NewOne.get();
        // What a freed rule at the same place left is not this one's.
        FDeclarationOrders.erase(Rule);
        FRuleLayers.erase(Rule);
        // A layer's rules stand apart from those of the same selector elsewhere.
        if (Layer)
            FRuleLayers[Rule] = Layer;
    }
    ThtColor C;
    if (Index == Color && ParseColorValue(Value, false, C)) {
        if (Selector == QLatin1String(":link")) {
            ModifyLinkColor(QStringLiteral("hover"), C);
            ModifyLinkColor(QStringLiteral("visited"), C);
        } else if (Selector == QLatin1String(":visited")) {
            ModifyLinkColor(QStringLiteral("hover"), C);
        }
    }
    Rule->AddPropertyByIndex(Index, Value, IsImportant);
    FDeclarationOrders.try_emplace(Rule).first->second.Set(Index, ++FDeclarationCount);
    RulesChanged();
    if (NewOne)
        AddObject(Selector, std::move(NewOne));
    ARule = Rule;
    if (Selector.contains(QLatin1String(":hover")))
        SetLinksActive(true);
    if (Selector == QLatin1String("a")) {
        TProperties* Link = nullptr;
        AddModifyProp(QStringLiteral("::link"), Link, Index, Value, IsImportant);
    }
    if (FUseQuirksMode && Selector == QLatin1String("body") && Index == Color)
        FixupTableColor(*Rule);
}

void TStyleList::ShareRule(const QString& RuleKey, const TProperties* Rule, std::span<const QString> Keys)
{
    TRules& R = OwnRules();
    std::shared_ptr<const TProperties> Shared;
    for (auto It = R.lower_bound(RuleKey); It != R.end() && It->first == RuleKey; ++It)
        if (It->second.get() == Rule) {
            Shared = It->second;
            break;
        }
    if (!Shared)
        return;
    for (const QString& Key : Keys) {
        R.emplace_hint(R.lower_bound(Key), Key, Shared);
        AddKeyNames(Key, u'#', FRuleIDs);
    }
    RulesChanged();
}

bool TStyleList::MayShareRule(const QString& Key, bool UseQuirksMode)
{
    return Key != QLatin1String("a") && Key != QLatin1String(":link") && Key != QLatin1String(":visited") &&
           !Key.contains(QLatin1String(":hover")) && !(UseQuirksMode && Key == QLatin1String("body"));
}

void TStyleList::Initialize(const QString& FontName, const QString& PreFontName, int32_t PointSize, ThtColor AColor,
                            ThtColor AHotspot, ThtColor AVisitedColor, ThtColor AActiveColor, bool LinkUnderline,
                            int32_t ACodePage, uint8_t ACharSet, int32_t MarginHeight, int32_t MarginWidth)
{
    Clear();
    FDefFontSizeInPt = PointSize;
    TDefaultSheetKey Key{FontName,  PreFontName,   PointSize, AColor,       AHotspot,        AVisitedColor,
                         AActiveColor, LinkUnderline, ACodePage, ACharSet,  MarginHeight, MarginWidth,
                         FUseQuirksMode, FPixelsPerInch};
    auto It = std::find_if(tDefaultSheets.begin(), tDefaultSheets.end(),
                           [&](const TDefaultSheet& S) { return S.Key == Key; });
    std::shared_ptr<TSheetMatch> Match;
    if (It != tDefaultSheets.end()) {
        FRules = It->Rules;
        FDefProp = It->DefProp;
        Match = It->Match;
    } else {
        AddDefaultRules(FontName, PreFontName, PointSize, AColor, AHotspot, AVisitedColor, AActiveColor,
                        LinkUnderline, ACodePage, ACharSet, MarginHeight, MarginWidth);
        ShareAlikeValues();
        if (tDefaultSheets.size() >= cMaxDefaultSheets)
            tDefaultSheets.pop_front();
        Match = std::make_shared<TSheetMatch>();
        Match->Rules = FRules;
        Match->Thread = &tDefaultSheets;
        tDefaultSheets.push_back({std::move(Key), FRules, FDefProp, Match});
    }
    RulesChanged();
    FSheetMatch = std::move(Match);
    // The sheet's alike rules shared their values when it was made: a page
    // that adds no rules of its own needs no pass over them.
    FValuesShared = true;
}

void TStyleList::AddDefaultRules(const QString& FontName, const QString& PreFontName, int32_t PointSize,
                                 ThtColor AColor, ThtColor AHotspot, ThtColor AVisitedColor, ThtColor AActiveColor,
                                 bool LinkUnderline, int32_t ACodePage, uint8_t ACharSet, int32_t MarginHeight,
                                 int32_t MarginWidth)
{
    auto Dup = [this](const QString& Key, const TProperties& From) { return AddDuplicate(Key, From); };

    TProperties* P = NewRule(QStringLiteral("default"));
    (*P)[FontFamily] = FontName;
    (*P)[FontSize] = PointSize;
    (*P)[FontStyle] = QStringLiteral("none");
    (*P)[FontWeight] = QStringLiteral("normal");
    (*P)[TextAlign] = QStringLiteral("left");
    (*P)[TextDecoration] = QStringLiteral("none");
    (*P)[TextTransform] = 0;
    (*P)[WordWrap] = QStringLiteral("normal");
    (*P)[piWhiteSpace] = QStringLiteral("normal");
    (*P)[FontVariant] = QStringLiteral("normal");
    (*P)[Color] = AColor;
    (*P)[MarginTop] = MarginHeight;
    (*P)[MarginBottom] = MarginHeight;
    (*P)[MarginLeft] = MarginWidth;
    (*P)[MarginRight] = MarginWidth;
    (*P)[Visibility] = 2;
    (*P)[LetterSpacing] = 0;
    (*P)[BoxSizing] = 0;
    P->DefFontname = FontName;
    P->SetCodePage(ACodePage);
    P->SetCharSet(ACharSet);
    FDefProp = P;

    if (FUseQuirksMode) {
        P = NewRule(QStringLiteral("td"));
        (*P)[FontSize] = double(PointSize);
        (*P)[FontStyle] = QStringLiteral("none");
        (*P)[FontWeight] = QStringLiteral("normal");
        (*P)[Color] = AColor;
        TProperties* T = Dup(QStringLiteral("table"), *P);
        TProperties* Th = Dup(QStringLiteral("th"), *T);
        (*Th)[FontWeight] = QStringLiteral("bold");
    }

    P = NewRule(QStringLiteral("::link"));
    (*P)[Color] = AHotspot | PaletteRelative;
    (*P)[TextDecoration] = LinkUnderline ? QStringLiteral("underline") : QStringLiteral("none");
    P = NewRule(QStringLiteral("::visited"));
    (*P)[Color] = AVisitedColor | PaletteRelative;
    P = NewRule(QStringLiteral("::hover"));
    (*P)[Color] = AActiveColor | PaletteRelative;
    NewRule(QStringLiteral("null"));

    P = NewRule(QStringLiteral("pre"));
    (*P)[FontFamily] = PreFontName;
    (*P)[FontSize] = PointSize * 10.0 / 12.0;
    (*P)[FontStyle] = QStringLiteral("none");
    (*P)[FontWeight] = QStringLiteral("normal");
    (*P)[TextDecoration] = QStringLiteral("none");
    (*P)[piWhiteSpace] = QStringLiteral("pre");

    P = NewRule(QStringLiteral("p"));
    (*P)[MarginTop] = ParagraphSpaceValue;
    (*P)[MarginBottom] = ParagraphSpaceValue;

    P = NewRule(QStringLiteral("p 11pre"));
    (*P)[MarginTop] = 0;

    for (const char* Key : {"ul", "ol", "menu", "dir"}) {
        P = NewRule(QLatin1String(Key));
        (*P)[ListStyleType] = QStringLiteral("blank");
        (*P)[MarginTop] = ParagraphSpaceValue;
        (*P)[MarginBottom] = ParagraphSpaceValue;
        (*P)[MarginLeft] = UnsetValue;
        (*P)[PaddingLeft] = 40;
    }

    P = NewRule(QStringLiteral("dl"));
    (*P)[ListStyleType] = QStringLiteral("none");
    (*P)[MarginLeft] = 0;
    (*P)[MarginTop] = 0;
    (*P)[MarginBottom] = 0;

    P = NewRule(QStringLiteral("dd"));
    (*P)[MarginTop] = 0;
    (*P)[MarginBottom] = 0;
    (*P)[MarginLeft] = 40;

    P = NewRule(QStringLiteral("blockquote"));
    (*P)[MarginTop] = ParagraphSpaceValue;
    (*P)[MarginBottom] = 14;
    (*P)[MarginLeft] = 40;

    P = NewRule(QStringLiteral("code"));
    (*P)[FontFamily] = PreFontName;
    (*P)[FontSize] = QStringLiteral("0.83em");
    for (const char* Key : {"tt", "kbd", "samp"})
        Dup(QLatin1String(Key), *P);

    P = NewRule(QStringLiteral("b"));
    (*P)[FontWeight] = QStringLiteral("bold");
    Dup(QStringLiteral("strong"), *P);
    if (!FUseQuirksMode) {
        Dup(QStringLiteral("th"), *P);
        P = NewRule(QStringLiteral("table"));
        (*P)[TextAlign] = QStringLiteral("none");
    }

    P = NewRule(QStringLiteral("sup"));
    (*P)[FontSize] = QStringLiteral("0.83em");
    (*P)[VerticalAlign] = QStringLiteral("super");
    P = NewRule(QStringLiteral("sub"));
    (*P)[FontSize] = QStringLiteral("0.83em");
    (*P)[VerticalAlign] = QStringLiteral("sub");
    P = NewRule(QStringLiteral("big"));
    (*P)[FontSize] = QStringLiteral("1.17em");
    P = NewRule(QStringLiteral("small"));
    (*P)[FontSize] = QStringLiteral("0.83em");

    P = NewRule(QStringLiteral("i"));
    (*P)[FontStyle] = QStringLiteral("italic");
    for (const char* Key : {"em", "cite", "var", "dfn", "address"})
        Dup(QLatin1String(Key), *P);

    P = NewRule(QStringLiteral("u"));
    (*P)[TextDecoration] = QStringLiteral("underline");
    Dup(QStringLiteral("ins"), *P);

    P = NewRule(QStringLiteral("s"));
    (*P)[TextDecoration] = QStringLiteral("line-through");
    Dup(QStringLiteral("strike"), *P);
    Dup(QStringLiteral("del"), *P);

    P = NewRule(QStringLiteral("center"));
    (*P)[TextAlign] = QStringLiteral("center");
    Dup(QStringLiteral("caption"), *P);

    P = NewRule(QStringLiteral("input"));
    (*P)[FontFamily] = QStringLiteral("Arial Unicode MS, Arial");
    (*P)[FontSize] = QStringLiteral("10pt");
    (*P)[FontStyle] = QStringLiteral("none");
    (*P)[FontWeight] = QStringLiteral("normal");
    (*P)[TextAlign] = QStringLiteral("left");
    (*P)[TextDecoration] = QStringLiteral("none");
    (*P)[Color] = AColor;
    Dup(QStringLiteral("select"), *P);
    TProperties* Ta = Dup(QStringLiteral("textarea"), *P);
    (*Ta)[FontFamily] = PreFontName;

    P = NewRule(QStringLiteral("hr"));
    (*P)[MarginLeft] = 0;
    (*P)[MarginRight] = 0;
    (*P)[MarginTop] = 10;
    (*P)[MarginBottom] = 10;

    static const char* const cHSizes[] = {"2em", "1.5em", "1.17em", "1em", "0.83em", "0.75em"};
    static const char* const cHMargins[] = {"0.67em", "0.75em", "0.83em", "1.12em", "1.5em", "1.67em"};
    for (int I = 0; I < 6; ++I) {
        P = NewRule(QStringLiteral("h%1").arg(I + 1));
        (*P)[FontSize] = QLatin1String(cHSizes[I]);
        (*P)[MarginTop] = QLatin1String(cHMargins[I]);
        (*P)[MarginBottom] = QLatin1String(cHMargins[I]);
        (*P)[FontWeight] = QStringLiteral("bolder");
    }

    P = NewRule(QStringLiteral("mark"));
    (*P)[FontStyle] = QStringLiteral("none");
    (*P)[BackgroundColor] = RGBColor(255, 255, 0);
    (*P)[Color] = 0;

    P = NewRule(QStringLiteral("abbr"));
    (*P)[BorderBottomStyle] = QStringLiteral("dotted");
    (*P)[BorderBottomWidth] = QStringLiteral("1px");
    Dup(QStringLiteral("acronym"), *P);
}
