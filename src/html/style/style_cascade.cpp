// Inheritance and the cascade: how an open element's set takes its parent's
// values and then the style sheet's rules, its style attribute and the HTML
// attributes that stand for styles.
#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/style/html_fonts.h"
#include "html/style/link_state_cache.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"
#include "html/style/style_selectors.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <QVarLengthArray>
#include <algorithm>
#include <iterator>
#include <optional>
#include <tuple>

namespace {

bool IsText(const QVariant& V) { return V.typeId() == QMetaType::QString; }

bool IsNumber(const QVariant& V)
{
    switch (V.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

void SetFontStyle(ThtFontInfo& F, ThtFontStyleFlag Flag, bool On)
{
    F.iStyle = On ? ThtFontStyles(F.iStyle | Flag) : ThtFontStyles(F.iStyle & ~Flag);
}

bool AlignAppliesTo(TElemSymb Sym)
{
    switch (Sym) {
    case TElemSymb::PSy: case TElemSymb::DivSy: case TElemSymb::H1Sy: case TElemSymb::H2Sy:
    case TElemSymb::H3Sy: case TElemSymb::H4Sy: case TElemSymb::H5Sy: case TElemSymb::H6Sy:
    case TElemSymb::ColGroupSy: case TElemSymb::ColSy: case TElemSymb::THeadSy: case TElemSymb::TBodySy:
    case TElemSymb::TFootSy: case TElemSymb::TRSy: case TElemSymb::THSy: case TElemSymb::TDSy:
        return true;
    default:
        return false;
    }
}

// A key joined from its parts on the stack: opening an element makes no text.
class TKeyText
{
public:
    void Add(QStringView S) { FText.append(S.utf16(), S.size()); }
    void Add(char16_t C) { FText.append(C); }
    QStringView View() const { return QStringView(FText.constData(), FText.size()); }

private:
    QVarLengthArray<char16_t, 128> FText;
};

// One element's data while its rules are gathered and merged. The rules
// of every class of the element are gathered first and merged once, in
// order of specificity and then of their place in the sheets: a rule for
// the tag must not win over a class rule because another class came later.
class TCascadePass
{
public:
    TCascadePass(TProperties& AProp, TStyleList& AStyles, const QString& ATag, const QString& AClasses,
                 const QString& AnID, const QString& APseudo, const TAttributeList* AAttributes, int32_t AParentIndex)
        : Prop(AProp), Styles(AStyles), Tag(ATag), Classes(AClasses), ID(AnID), Pseudo(APseudo),
          Attributes(AAttributes), ParentIndex(AParentIndex)
    {
        // The base of relative font sizes is the inherited size.
        const double DefSize = Prop.DefPointSize();
        const QVariant& FS = Prop[FontSize];
        S0 = IsNumber(FS) && FS.toDouble() > 0 ? FS.toDouble() : DefSize;
        if (Prop.UseQuirksMode() && (Tag == QLatin1String("td") || Tag == QLatin1String("th")))
            S0 = DefSize;
        // An id no rule names (and that cannot run into the next part of a
        // key) finds nothing under any key: skip those lookups.
        IDNamed = Styles.IDMayMatch(ID);
        // States under the mouse and visited links inherit the plain
        // element's rules from the link's own set.
        H = Pseudo == QLatin1String("hover") || Pseudo == QLatin1String("visited");
    }

    // The rules that match with the class list AClass (one class, the
    // element's whole list, or empty); the first call also takes those that
    // name no class.
    void Gather(const QString& AClass);
    // Merges what was gathered, then the style attribute's set AProp.
    void Merge(const TProperties* AProp);

private:
    // The rules under the key naming the chosen parts; null when one of the
    // parts is empty or nothing is filed there.
    using TFound = std::shared_ptr<const TRuleCandidates>;
    TFound Find(bool T, bool C, bool I, bool P) const;
    TFound FindLinkState() const;
    void ApplyRules(const TRuleCandidates* Found, bool FillOnly);
    void AddRules(const TRuleCandidates* Found, uint32_t Specificity);
    void AddDescendantRules(const TRuleCandidates* Found);
    bool MatchDescendantRule(const TRuleCandidates::TDescendant& D);
    // Part fits the ancestor at stack index J.
    bool FitsAncestor(const TSelectorPart& Part, int J) const;
    void Add(uint32_t Specificity, const TProperties* Rule, const ThtPropIndexSet* Set,
             const TDeclarationOrder* Orders, uint32_t Layer);
    // Merges Matched[First, Last), alike in specificity: declaration by
    // declaration in the order they were read.
    void MergeAlike(size_t First, size_t Last);
    // Merges what was gathered where some of it stands in cascade layers.
    void MergeLayered();
    // The "hidden" attribute hides, as browsers' own sheet has it: below
    // every rule of the page's.
    void ApplyHiddenAttribute();

    TProperties& Prop;
    TStyleList& Styles;
    const QString& Tag;
    // The element's whole class list, for negations.
    const QString& Classes;
    const QString& ID;
    const QString& Pseudo;
    const TAttributeList* Attributes;
    int32_t ParentIndex;
    double S0 = 0;
    bool IDNamed = false;
    bool H = false;
    bool First = true;
    QString Class;

    struct TMatch
    {
        uint32_t Specificity;
        const TProperties* Rule;
        const ThtPropIndexSet* Set;
        const TDeclarationOrder* Orders;
        uint32_t Layer;
    };
    QVarLengthArray<TMatch, 16> Matched;
    bool Layered = false;
    // Keeps what Matched points into: the list may forget a key while a
    // long class list is gathered.
    QVarLengthArray<TFound, 16> Held;
};

TCascadePass::TFound TCascadePass::Find(bool T, bool C, bool I, bool P) const
{
    if ((T && Tag.isEmpty()) || (C && Class.isEmpty()) || (I && ID.isEmpty()) || (P && Pseudo.isEmpty()))
        return nullptr;
    if (I && !IDNamed)
        return nullptr;
    TKeyText K;
    if (T)
        K.Add(Tag);
    if (C) {
        K.Add(u'.');
        K.Add(Class);
    }
    if (I) {
        K.Add(u'#');
        K.Add(ID);
    }
    if (P) {
        K.Add(u':');
        K.Add(Pseudo);
    }
    return Styles.Candidates(K.View());
}

// The built-in colours of a link state ("::link").
TCascadePass::TFound TCascadePass::FindLinkState() const
{
    TKeyText K;
    K.Add(u"::");
    K.Add(Pseudo);
    return Styles.Candidates(K.View());
}

void TCascadePass::Gather(const QString& AClass)
{
    Class = AClass;
    const uint32_t Classes = Class.isEmpty() ? 0 : uint32_t(Class.count(u'.')) + 1;
    // Tag, class, id, pseudo: the compound keys from least to most specific.
    struct TK { bool T, C, I, P, NotH; };
    static constexpr TK cKeys[] = {
        {true, false, false, false, true},
        {false, false, false, true, false},
        {false, true, false, false, true}, {true, true, false, false, true},
        {true, false, false, true, false}, {false, true, false, true, false}, {true, true, false, true, false},
        {false, false, true, false, false}, {true, false, true, false, false}, {false, true, true, false, false},
        {false, false, true, true, false}, {true, false, true, true, false}, {true, true, true, false, false},
        {false, true, true, true, false}, {true, true, true, true, false},
    };
    // Each key serves both the plain and the descendant rules.
    TFound Found[std::size(cKeys)];
    for (size_t N = 0; N < std::size(cKeys); ++N) {
        const TK& K = cKeys[N];
        // Keys that name no class are the same for every class list.
        if ((K.NotH && H) || (!K.C && !First))
            continue;
        Found[N] = Find(K.T, K.C, K.I, K.P);
        if (!Found[N])
            continue;
        AddRules(Found[N].get(), SelectorSpecificity(K.I, (K.C ? Classes : 0) + K.P, K.T));
        Held.append(Found[N]);
    }
    for (const TFound& F : Found)
        AddDescendantRules(F.get());
    First = false;
}

void TCascadePass::Merge(const TProperties* AProp)
{
    const double DefSize = Prop.DefPointSize();
    const bool IsA = Tag == QLatin1String("a");
    if (IsA && (Pseudo == QLatin1String("link") || Pseudo == QLatin1String("visited")))
        ApplyRules(FindLinkState().get(), false);
    ApplyHiddenAttribute();

    if (Layered) {
        MergeLayered();
    } else {
        // Alike specificity keeps the order of gathering where the sheets give
        // none (the default sheet's rules, a key's rules among themselves).
        std::stable_sort(Matched.begin(), Matched.end(),
                         [](const TMatch& A, const TMatch& B) { return A.Specificity < B.Specificity; });
        // The attributes that stand for styles come after the rules for the
        // tag alone, before any more specific one.
        constexpr uint32_t cTagAlone = SelectorSpecificity(0, 0, 1);
        bool AttributesDone = !Attributes;
        for (size_t I = 0; I < size_t(Matched.size());) {
            if (!AttributesDone && Matched[I].Specificity > cTagAlone) {
                Prop.ApplyPresentationalAttributes(*Attributes);
                AttributesDone = true;
            }
            size_t J = I + 1;
            while (J < size_t(Matched.size()) && Matched[J].Specificity == Matched[I].Specificity)
                ++J;
            if (J - I == 1)
                Prop.MergeProperties(*Matched[I].Rule, false, Matched[I].Set);
            else
                MergeAlike(I, J);
            I = J;
        }
        if (!AttributesDone)
            Prop.ApplyPresentationalAttributes(*Attributes);
    }

    if (AProp)
        Prop.MergeProperties(*AProp, false);
    // The built-in link colours fill what nothing else set.
    if (IsA && Pseudo != QLatin1String("hover") && Pseudo != QLatin1String("active"))
        ApplyRules(FindLinkState().get(), true);
    if (IsText(Prop[FontSize]))
        Prop[FontSize] =
            ConvertFontSize(Prop[FontSize].toString(), S0, DefSize, Prop.PixelsPerInch(), Prop.UseQuirksMode());
}

void TCascadePass::MergeAlike(size_t First, size_t Last)
{
    struct TDeclaration
    {
        uint32_t Order;
        uint32_t Match;
        uint8_t Slot;
    };
    QVarLengthArray<TDeclaration, 64> Declarations;
    for (size_t M = First; M < Last; ++M) {
        const TMatch& E = Matched[M];
        for (int K = 0; K < cStoredPropertyCount; ++K)
            if ((*E.Set)[size_t(K)])
                Declarations.append({E.Orders ? E.Orders->Of(size_t(K)) : 0, uint32_t(M), uint8_t(K)});
    }
    std::stable_sort(Declarations.begin(), Declarations.end(),
                     [](const TDeclaration& A, const TDeclaration& B) { return A.Order < B.Order; });
    for (const TDeclaration& D : Declarations) {
        ThtPropIndexSet One;
        One[D.Slot] = true;
        Prop.MergeProperties(*Matched[D.Match].Rule, false, &One);
    }
}

void TCascadePass::MergeLayered()
{
    // Declaration by declaration. Ordinary ones: the default sheet's first,
    // then by layer (the rules outside all layers last), by specificity and
    // by their place in the sheets. Important ones after them all, their
    // layers the other way round: an earlier layer's win, and those of any
    // layer win over those outside all layers.
    struct TDeclaration
    {
        uint32_t Rank, Specificity, Order, Match;
        uint8_t Slot;
    };
    QVarLengthArray<TDeclaration, 64> Ordinary, Important;
    const uint32_t Top = Styles.LayerCount();
    for (size_t M = 0; M < size_t(Matched.size()); ++M) {
        const TMatch& E = Matched[M];
        const uint32_t Rank = Styles.LayerRank(E.Layer);
        for (int K = 0; K < cStoredPropertyCount; ++K) {
            if (!(*E.Set)[size_t(K)])
                continue;
            const uint32_t Order = E.Orders ? E.Orders->Of(size_t(K)) : 0;
            if (E.Rule->Important[K] && Order != 0)
                Important.append({Top + 1 - Rank, E.Specificity, Order, uint32_t(M), uint8_t(K)});
            else
                Ordinary.append({Order == 0 ? 0 : Rank, E.Specificity, Order, uint32_t(M), uint8_t(K)});
        }
    }
    const auto Before = [](const TDeclaration& A, const TDeclaration& B) {
        return std::tie(A.Rank, A.Specificity, A.Order) < std::tie(B.Rank, B.Specificity, B.Order);
    };
    std::stable_sort(Ordinary.begin(), Ordinary.end(), Before);
    std::stable_sort(Important.begin(), Important.end(), Before);
    // The attributes that stand for styles come after the default sheet,
    // before the page's rules.
    bool AttributesDone = !Attributes;
    for (const auto* List : {&Ordinary, &Important})
        for (const TDeclaration& D : *List) {
            if (!AttributesDone && D.Rank > 0) {
                Prop.ApplyPresentationalAttributes(*Attributes);
                AttributesDone = true;
            }
            ThtPropIndexSet One;
            One[D.Slot] = true;
            Prop.MergeProperties(*Matched[D.Match].Rule, false, &One);
        }
    if (!AttributesDone)
        Prop.ApplyPresentationalAttributes(*Attributes);
}

void TCascadePass::ApplyHiddenAttribute()
{
    if (!Attributes)
        return;
    for (int I = 0; I < Attributes->Count(); ++I) {
        const TAttribute& A = *(*Attributes)[I];
        if (A.Which == TAttrSymb::OtherAttribute && A.WhichName.compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0) {
            Prop[piDisplay] = QStringLiteral("none");
            Prop.Originals[piDisplay] = true;
            return;
        }
    }
}

void TCascadePass::Add(uint32_t Specificity, const TProperties* Rule, const ThtPropIndexSet* Set,
                       const TDeclarationOrder* Orders, uint32_t Layer)
{
    Layered = Layered || Layer != 0;
    Matched.append({Specificity, Rule, Set, Orders, Layer});
}

void TCascadePass::ApplyRules(const TRuleCandidates* Found, bool FillOnly)
{
    if (!Found)
        return;
    const auto& R = Found->Rules;
    const auto& Sets = Found->RuleSets;
    if (!FillOnly) {
        for (size_t I = 0; I < R.size(); ++I)
            Prop.MergeProperties(*R[I], false, &Sets[I]);
    } else {
        for (size_t I = R.size(); I-- > 0;)
            Prop.MergeProperties(*R[I], true, &Sets[I]);
    }
}

void TCascadePass::AddRules(const TRuleCandidates* Found, uint32_t Specificity)
{
    for (size_t I = 0; I < Found->Rules.size(); ++I)
        Add(Specificity, Found->Rules[I], &Found->RuleSets[I], Found->RuleOrders[I], Found->RuleLayers[I]);
}

void TCascadePass::AddDescendantRules(const TRuleCandidates* Found)
{
    if (!Found)
        return;
    for (const TRuleCandidates::TDescendant& D : Found->Descendants)
        if (!MatchDescendantRule(D))
            break;
}

bool TCascadePass::FitsAncestor(const TSelectorPart& Part, int J) const
{
    const TProperties& E = *(*Prop.PropStack)[J];
    return (Part.Tag.isEmpty() || Part.Tag == E.PropTag) &&
           (Part.Class.isEmpty() || Part.Class == E.PropClass || ClassesIncluded(Part.Class, E.PropClass)) &&
           (Part.ID.isEmpty() || Part.ID == E.PropID) && (Part.Pseudo.isEmpty() || Part.Pseudo == E.PropPseudo) &&
           (Part.Negations.empty() || MeetsNegations(Styles.Negations(), Part.Negations,
                                                     {E.PropTag, E.PropClass, E.PropID, nullptr, Prop.PropStack, J - 1}));
}

bool TCascadePass::MatchDescendantRule(const TRuleCandidates::TDescendant& D)
{
    const std::vector<TSelectorPart>& Parts = *D.Parts;
    if (Parts.empty())
        return false;
    const TSelectorPart& P1 = Parts[0];
    // The prefix already chose the keys whose subject names this element; an
    // id subject counts as well, or "#x div" would end the scan for an
    // element that has a class.
    if (!(P1.Tag == Tag || P1.Class == Class || P1.Pseudo == Pseudo || (!P1.ID.isEmpty() && P1.ID == ID)))
        return false;
    const int N = int(Parts.size());
    const bool Fits = (P1.Tag.isEmpty() || P1.Tag == Tag) && (P1.Class.isEmpty() || P1.Class == Class) &&
                      (P1.ID.isEmpty() || P1.ID == ID) &&
                      (P1.Pseudo == Pseudo || (P1.Pseudo.isEmpty() && Pseudo == QLatin1String("link"))) &&
                      (P1.Negations.empty() ||
                       MeetsNegations(Styles.Negations(), P1.Negations,
                                      {Tag, Classes, ID, Attributes, Prop.PropStack, ParentIndex}));
    if (N == 1 && Fits) {
        // ".a:not(.b)": the key's own rule, with its test.
        Add(D.Specificity, D.Rule, &D.Set, D.Orders, D.Layer);
        return true;
    }
    TPropStack* Stack = Prop.PropStack;
    if (N < 2 || !Fits || !Stack)
        return true;
    int I = 1;
    int J = std::min(ParentIndex, Stack->Count() - 1);
    bool NeedParent = P1.Child;
    while (I < N && J > 0) {
        if (FitsAncestor(Parts[I], J)) {
            if (I == N - 1)
                Add(D.Specificity, D.Rule, &D.Set, D.Orders, D.Layer);
            NeedParent = Parts[I].Child;
            ++I;
        } else if (NeedParent) {
            break;
        }
        --J;
    }
    return true;
}

} // namespace

std::vector<TSelectorPart> ParseSelectorKey(const QString& Key)
{
    QStringList Texts;
    QString Rest = Key.trimmed();
    while (Texts.size() < cMaxSelectorParts - 1) {
        const int Blank = Rest.indexOf(u' ');
        if (Blank < 0)
            break;
        Texts.append(Rest.left(Blank));
        Rest = Rest.mid(Blank + 1).trimmed();
    }
    if (!Rest.isEmpty() || Texts.isEmpty())
        Texts.append(Rest);
    if (Texts.size() >= 2) {
        // Ancestor count and sequence number.
        int D = 0;
        while (D < Texts[1].size() && Texts[1][D].isDigit())
            ++D;
        Texts[1].remove(0, D);
    }
    std::vector<TSelectorPart> Parts(size_t(Texts.size()));
    for (int K = 0; K < Texts.size(); ++K) {
        QString S = Texts[K];
        TSelectorPart& P = Parts[size_t(K)];
        if (S.contains(u'>')) {
            S.remove(u'>');
            if (K >= 1)
                Parts[size_t(K - 1)].Child = true;
        }
        // The negations, each a mark and its number.
        if (const qsizetype Mark = S.indexOf(QChar(cNegationMark)); Mark >= 0) {
            for (const QStringView N : QStringView(S).sliced(Mark + 1).split(QChar(cNegationMark)))
                P.Negations.push_back(N.toUInt());
            S.truncate(Mark);
        }
        int At = S.indexOf(u':');
        if (At >= 0) {
            P.Pseudo = S.mid(At + 1);
            S.truncate(At);
        }
        At = S.indexOf(u'#');
        if (At >= 0) {
            P.ID = S.mid(At + 1);
            S.truncate(At);
        }
        At = S.indexOf(u'.');
        if (At >= 0) {
            P.Class = S.mid(At + 1);
            S.truncate(At);
        }
        P.Tag = S;
    }
    return Parts;
}

QStringList SplitClasses(const QString& Text)
{
    QStringList L = Text.split(u'.');
    L.sort();
    return L;
}

namespace {

// Calls F on each "."-separated class of Text (an empty text is one empty
// class, as split gives) until F returns false.
template <typename F>
bool AllClasses(QStringView Text, F&& Fn)
{
    for (qsizetype From = 0;;) {
        qsizetype Dot = Text.indexOf(u'.', From);
        if (Dot < 0)
            Dot = Text.size();
        if (!Fn(Text.sliced(From, Dot - From)))
            return false;
        if (Dot == Text.size())
            return true;
        From = Dot + 1;
    }
}

} // namespace

// Runs for every ancestor an element's descendant rules look at: no lists.
bool ClassesIncluded(const QString& Part, const QString& Element)
{
    // Mostly each side names one class: then only equal ones include.
    const auto HasDot = [](const QString& S) {
        for (const QChar C : S)
            if (C == u'.')
                return true;
        return false;
    };
    if (!HasDot(Part) && !HasDot(Element))
        return Part == Element;
    return AllClasses(Part, [&](QStringView C) {
        return !AllClasses(Element, [&](QStringView E) { return E != C; });
    });
}

void TProperties::Inherit(const QString& Tag, const TProperties& Source)
{
    const QString& ST = Source.PropTag;
    if (ST == QLatin1String("span")) {
        Props = Source.Props;
    } else if (ST == QLatin1String("thead") || ST == QLatin1String("tbody") || ST == QLatin1String("tfoot")) {
        Props = Source.Props;
        Originals = Source.Originals;
        // The group's own box (its borders, height, ...) is not its rows'.
        for (int I = MarginTop; I <= piLeft; ++I) {
            Props.SetInt(I, UnsetValue);
            Originals[size_t(I)] = false;
        }
    } else {
        for (int I = 0; I < cStoredPropertyCount; ++I) {
            switch (I) {
            case BackgroundColor: case BackgroundImage: case BackgroundPosition: case BackgroundRepeat:
            case BackgroundAttachment: case Position: case Float: case Clear: case PageBreakBefore:
            case PageBreakAfter: case PageBreakInside: case BorderCollapse: case OverFlow: case piDisplay:
            case piTableLayout:
                break;
            case WordWrap:
                if (Tag == QLatin1String("table"))
                    Props[I] = QStringLiteral("normal");
                else
                    Props.CopySlot(I, Source.Props, I);
                break;
            case BorderSpacingHorz: case BorderSpacingVert:
                // Every table starts from the default spacing, as browsers'
                // own sheet gives each one, not from an outer table's.
                if (Tag == QLatin1String("table"))
                    Props.SetInt(I, UnsetValue);
                else
                    Props.CopySlot(I, Source.Props, I);
                break;
            default:
                if (I >= MarginTop && I <= piLeft)
                    Props.SetInt(I, UnsetValue);
                else
                    Props.CopySlot(I, Source.Props, I);
                break;
            }
        }
    }
    FDefFontSizeInPt = Source.FDefFontSizeInPt;
    DefFontname = Source.DefFontname;
    FontBG = Source.FontBG;
    SetCodePage(Source.FCodePage);
    PropTitle = Source.PropTitle;
    InLink = Source.InLink;
    if (InLink) {
        if (!FIArray)
            FIArray = std::make_unique<TFontInfoArray>();
        if (Source.FIArray)
            FIArray->Assign(*Source.FIArray);
    }
}

void TProperties::Update(const TProperties& Source, TStyleList& Styles, int I)
{
    for (int K = 0; K < cStoredPropertyCount; ++K)
        if (!Originals[K])
            Props.CopySlot(K, Source.Props, K);
    TheFont.reset();
    if (!FIArray)
        return;
    if (Source.InLink && Source.FIArray) {
        FIArray->Assign(*Source.FIArray);
    } else if (PropPseudo == QLatin1String("link")) {
        CalcLinkFontInfo(Styles, I);
    } else {
        FIArray.reset();
        InLink = false;
    }
}

void TProperties::Combine(TStyleList& Styles, TElemSymb Sym, const QString& Tag, const QString& Pseudo,
                          TProperties* AProp, const TAttributeList* Attributes, int32_t ParentIndexInPropStack)
{
    QString AClass, AnID, ATitle;
    if (Attributes) {
        AClass = Attributes->TheClass(!Styles.UseQuirksMode());
        AnID = Attributes->TheStyleID(!Styles.UseQuirksMode());
        ATitle = Attributes->TheTitle();
    }
    Combine(Styles, Sym, Tag, AClass, AnID, Pseudo, ATitle, AProp, Attributes, ParentIndexInPropStack);
}

void TProperties::Combine(TStyleList& Styles, TElemSymb Sym, const QString& Tag, const QString& AClass,
                          const QString& AnID, const QString& Pseudo, const QString& ATitle, TProperties* AProp,
                          const TAttributeList* Attributes, int32_t ParentIndexInPropStack)
{
    // The attributes that stand for styles depend on the element.
    PropSym = Sym;
    TCascadePass Pass(*this, Styles, Tag, AClass, AnID, Pseudo, Attributes, ParentIndexInPropStack);
    QString C = AClass.trimmed();
    if (!C.contains(u'.')) {
        Pass.Gather(C);
        // ".a.a" for the class a.
        if (!C.isEmpty())
            for (const QString& Part : Styles.CompoundClassesWithin(C))
                Pass.Gather(Part);
    } else {
        // Each single class, then every combination the rules name that the
        // list holds in part (".b.c" for the classes a, b and c), then the
        // whole list.
        for (int Dot = C.indexOf(u'.'); Dot >= 0; Dot = C.indexOf(u'.')) {
            Pass.Gather(C.left(Dot));
            C = C.mid(Dot + 1).trimmed();
        }
        Pass.Gather(C);
        for (const QString& Part : Styles.CompoundClassesWithin(AClass))
            Pass.Gather(Part);
        Pass.Gather(AClass);
    }
    Pass.Merge(AProp);
    // "display: contents": the element keeps no box of its own, its children
    // stand in its place. The viewer still makes the element's section, so
    // that section gets no margins, paddings, borders, sizes or background.
    if (const QString* D = Props.TextIf(piDisplay); D && *D == QLatin1String("contents")) {
        for (int I = MarginTop; I <= piHeight; ++I) {
            Props.SetInt(I, UnsetValue);
            Originals[I] = true;
        }
        for (const int I : {BackgroundColor, BackgroundImage}) {
            Props.Set(I, QVariant());
            Originals[I] = true;
        }
    }
    PropSym = Sym;
    PropTag = Tag;
    PropClass = AClass;
    PropID = AnID;
    PropPseudo = Pseudo;
    PropStyle = AProp;
    if (!ATitle.isEmpty())
        PropTitle = ATitle;
    if (Pseudo == QLatin1String("link") && PropStack) {
        // The link's own stack entry: the top one while the document is built.
        int Index = PropStack->Count() - 1;
        while (Index >= 0 && (*PropStack)[Index] != this)
            --Index;
        if (Index >= 0) {
            if (!FIArray)
                FIArray = std::make_unique<TFontInfoArray>();
            CalcLinkFontInfo(Styles, Index);
            InLink = true;
        }
    }
}

void TProperties::CalcLinkFontInfo(TStyleList& Styles, int I)
{
    TPropStack* Stack = PropStack;
    if (!Stack || I < 0 || I >= Stack->Count())
        return;
    TProperties& S = *(*Stack)[I];
    if (!S.FIArray)
        S.FIArray = std::make_unique<TFontInfoArray>();
    S.SetFontBG();
    S.BuildFontInfo(S.FIArray->Ar[0]);
    // The passes leave a slot's weight as it was; so does a cached result.
    auto SetState = [&S](int K, const ThtFontInfo& Info) {
        ThtFontInfo& To = S.FIArray->Ar[size_t(K)];
        const int32_t Weight = To.iWeight;
        To = Info;
        To.iWeight = Weight;
    };
    // A style attribute's set is not part of the key.
    std::optional<TLinkStateKey> Key;
    if (!S.PropStyle) {
        Key = TLinkStateKey::Of(*Stack, I, Styles);
        if (const TLinkStateFonts* Known = Styles.LinkStates().Find(*Key)) {
            for (int K = 1; K <= 3; ++K)
                SetState(K, (*Known)[size_t(K - 1)]);
            return;
        }
    }

    // The state sets live only here; they leave the stack however this ends.
    struct TStateEntries
    {
        TPropStack* Stack;
        int First = 0, Count = 0;
        ~TStateEntries()
        {
            for (int K = Count - 1; K >= 0; --K)
                Stack->Delete(First + K);
        }
    } Entries{Stack, I + 1};
    // A state's ancestors are the link's ancestors: matching starts at the
    // link's parent, so "div > a:hover" finds the div.
    auto PushStateProperties = [&](int Index, const QString& Pseudo) -> TProperties& {
        auto N = std::make_unique<TProperties>(S.PropStack, S.FUseQuirksMode, S.FPixelsPerInch);
        N->Inherit(QString(), *(*Stack)[Index - 1]);
        TProperties& R = *N;
        Stack->Insert(Index, std::move(N));
        ++Entries.Count;
        R.Combine(Styles, S.PropSym, S.PropTag, S.PropClass, S.PropID, Pseudo, S.PropTitle, S.PropStyle, nullptr,
                  I - 1);
        R.SetFontBG();
        return R;
    };
    PushStateProperties(I + 1, QStringLiteral("visited")).BuildFontInfo(S.FIArray->Ar[1]);
    PushStateProperties(I + 2, QStringLiteral("hover")).BuildFontInfo(S.FIArray->Ar[3]);
    Stack->Delete(I + 2);
    Stack->Delete(I + 1);
    Entries.Count = 0;
    PushStateProperties(I + 1, QStringLiteral("hover")).BuildFontInfo(S.FIArray->Ar[2]);
    if (Key) {
        const auto& Ar = S.FIArray->Ar;
        Styles.LinkStates().Add(std::move(*Key), {Ar[1], Ar[2], Ar[3]});
    }
}

void TProperties::MergeProperties(const TProperties& Source, bool FillOnly, const ThtPropIndexSet* Present)
{
    for (int K = 0; K < cStoredPropertyCount; ++K) {
        if (Present && !(*Present)[size_t(K)])
            continue;
        // Most slots of a rule are unset: those are skipped before reading.
        if (!Source.Props.IsValid(K))
            continue;
        // The slots are read in place: most are skipped or copied as they are.
        if (FillOnly && Props.IsValid(K) && !Props.IsUnsetInt(K))
            continue;
        if (Important[K] && !Source.Important[K])
            continue;
        if (const QString* Text = Source.Props.TextIf(K); Text && *Text == QLatin1String("inherit"))
            continue;
        if (K >= MarginTop && K <= BorderSpacingVert && Source.Props.IsUnsetInt(K))
            continue;
        TPropValues::TRef T = Props[K];
        const QVariant V = Source.Props[K];
        if (K == TextDecoration) {
            Important[K] = Source.Important[K];
            Originals[K] = true;
            const QString TT = T.toString();
            const QString ST = V.toString();
            if (TT.isEmpty() || TT == QLatin1String("none") || ST == QLatin1String("none"))
                T = V;
            else if (!TT.contains(ST))
                T = QString(TT + u' ' + ST);
            if (InLink && FIArray) {
                const QString NV = T.toString();
                for (ThtFontInfo& F : FIArray->Ar) {
                    if (NV == QLatin1String("none")) {
                        SetFontStyle(F, fsUnderline, false);
                        SetFontStyle(F, fsStrikeOut, false);
                    } else {
                        if (NV.contains(QLatin1String("underline")))
                            SetFontStyle(F, fsUnderline, true);
                        if (NV.contains(QLatin1String("line-through")))
                            SetFontStyle(F, fsStrikeOut, true);
                    }
                }
            }
            continue;
        }
        Props.CopySlot(K, Source.Props, K);
        Important[K] = Source.Important[K];
        Originals[K] = true;
        if (!InLink || !FIArray)
            continue;
        const QString VT = V.toString();
        for (ThtFontInfo& F : FIArray->Ar) {
            switch (K) {
            case FontFamily: {
                const QString Name = FirstInstalledFont(VT);
                if (!Name.isEmpty())
                    F.iName = Name;
                break;
            }
            case FontSize:
                F.iSize = ConvertFontSize(VT, F.iSize, DefPointSize(), PixelsPerInch(), UseQuirksMode());
                break;
            case FontStyle:
                if (VT == QLatin1String("italic") || VT == QLatin1String("oblique"))
                    SetFontStyle(F, fsItalic, true);
                else if (VT == QLatin1String("normal"))
                    SetFontStyle(F, fsItalic, false);
                break;
            case FontWeight:
                if (VT.contains(QLatin1String("bold")))
                    SetFontStyle(F, fsBold, true);
                else if (VT.contains(QLatin1String("normal")))
                    SetFontStyle(F, fsBold, false);
                else if (VT.toInt() >= 600)
                    SetFontStyle(F, fsBold, true);
                break;
            case LetterSpacing:
                F.iCharExtra = V;
                break;
            case Color:
                F.iColor = V.toInt();
                break;
            case BackgroundColor:
                F.ibgColor = V.toInt();
                break;
            default:
                break;
            }
        }
    }
}

void TProperties::ApplyPresentationalAttributes(const TAttributeList& Attributes)
{
    for (int K = 0; K < Attributes.Count(); ++K) {
        const TAttribute& A = *Attributes[K];
        const QString& V = A.Name;
        switch (A.Which) {
        case TAttrSymb::AlignSy:
            if (AlignAppliesTo(PropSym))
                Props[TextAlign] = V.compare(QLatin1String("char"), Qt::CaseInsensitive) == 0
                                       ? QStringLiteral("right") : V;
            break;
        case TAttrSymb::BorderSy:
            for (int I = BorderTopWidth; I <= BorderLeftWidth; ++I)
                Props[I] = V;
            break;
        case TAttrSymb::BorderColorSy:
            for (int I = BorderTopColor; I <= BorderLeftColor; ++I)
                Props[I] = V;
            break;
        case TAttrSymb::CellSpacingSy:
            Props[BorderSpacingHorz] = V;
            Props[BorderSpacingVert] = V;
            break;
        case TAttrSymb::VAlignSy:
            Props[VerticalAlign] = V;
            break;
        default:
            break;
        }
    }
}
