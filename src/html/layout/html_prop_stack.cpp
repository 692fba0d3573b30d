#include "html/layout/html_prop_stack.h"

#include "html/foundation/html_symbols.h"
#include "html/foundation/input_buffer.h"
#include "html/style/style_sharing.h"
#include "platform/vesk_error.h"

void THtmlPropCascade::Inherit(TProperties& Prop, const QString& Tag, const TProperties& Source)
{
    Prop.Inherit(Tag, Source);
}

void THtmlPropCascade::Combine(TProperties& Prop, TStyleList& Styles, TElemSymb Sym, const QString& Tag,
                               const QString& Pseudo, TProperties* AProp, TAttributeList* Attributes,
                               int ParentIndexInPropStack)
{
    Prop.Combine(Styles, Sym, Tag, Pseudo, AProp, Attributes, ParentIndexInPropStack);
}

void THtmlPropCascade::Update(TProperties& Prop, const TProperties& Source, TStyleList& Styles, int I)
{
    Prop.Update(Source, Styles, I);
}

bool THtmlPropCascade::HasBorderStyle(const TProperties& Prop) const
{
    return Prop.HasBorderStyle();
}

namespace {
THtmlPropCascade gPropCascade; // stateless
}

THtmlPropStack::THtmlPropStack(ThtStyleDocument* ADocument, ThtPropCascade* ACascade)
    : Document(ADocument), FCascade(ACascade ? ACascade : &gPropCascade)
{
}

void THtmlPropStack::PushNewProp(TElemSymb Sym, std::unique_ptr<TProperties> Properties,
                                 TAttributeList* Attributes, const QString& APseudo)
{
    if (FItems.empty())
        throw EVeskError(QStringLiteral("THtmlPropStack.PushNewProp: the root property set is missing"));
    TProperties& Parent = *Last();
    auto NewProp = std::make_unique<TProperties>(this, Document->UseQuirksMode(), Document->PixelsPerInch());
    TProperties& P = *NewProp;
    // Siblings alike (a code block's thousands of highlighted spans) take
    // the set computed for the first of them.
    QString Class, ID;
    TStyleList& Styles = Document->Styles();
    const bool Share = ShareLikeSiblings && FCascade == &gPropCascade &&
                       TChildStyles::CanShare(Properties.get(), Attributes, APseudo, Styles, Class, ID);
    const uint64_t Generation = Styles.RulesGeneration();
    const QString& ShareClass = Share ? TChildStyles::ShareClass(Styles, Class) : Class;
    if (Share && Parent.ChildStyles) {
        std::shared_ptr<TChildStyles> Children;
        if (const TProperties* Alike =
                Parent.ChildStyles->Find(Sym, ShareClass, APseudo, Generation, Parent, Children)) {
            P.CopyComputed(*Alike);
            P.PropClass = Class;
            P.PropID = ID;
            P.ChildStyles = std::move(Children);
            Add(std::move(NewProp));
            return;
        }
    }
    const QString Tag = ElemSymbToTagName(Sym);
    P.PropSym = Sym;
    P.PropStyleOwner = std::move(Properties);
    FCascade->Inherit(P, Tag, Parent);
    Add(std::move(NewProp));
    // Ancestor rules ("div > p") are matched from the parent outward, so the
    // walk starts at the entry below the new one, not at the element itself.
    if (!Share) {
        FCascade->Combine(P, Styles, Sym, Tag, APseudo, P.PropStyleOwner.get(), Attributes, Count() - 2);
        return;
    }
    // A sharing element has no title or style attribute, and no id a rule can match.
    P.Combine(Styles, Sym, Tag, Class, ID, APseudo, QString(), nullptr, Attributes, Count() - 2);
    if (Styles.RulesGeneration() != Generation)
        return;
    if (!Parent.ChildStyles)
        Parent.ChildStyles = std::make_shared<TChildStyles>();
    P.ChildStyles = std::make_shared<TChildStyles>();
    Parent.ChildStyles->Add(Sym, ShareClass, APseudo, Generation, Parent, P, P.ChildStyles);
}

int32_t THtmlPropStack::SourceIndex() const
{
    return SIndexSource ? SIndexSource->MarkedPosition() : SIndex;
}

void THtmlPropStack::PopProp()
{
    if (Count() >= 2)
        Delete(Count() - 1);
}

void THtmlPropStack::PopAProp(TElemSymb Sym)
{
    int Index = Count() - 1;
    while (Index >= 1 && FItems[size_t(Index)]->PropSym != Sym)
        --Index;
    if (Index < 1)
        return;
    // The entry's inline box depends on its own values: those must be current.
    if (Index >= FStaleFrom)
        Rederive(Index);
    TProperties* Entry = FItems[size_t(Index)].get();
    if (FCascade->HasBorderStyle(*Entry))
        Document->ProcessInlines(SourceIndex(), Entry, false);
    if (Index == 1) {
        // Nothing above the first entry is derived again: what still waits
        // is derived under the entry that goes.
        Settle();
        FItems.erase(FItems.begin() + Index);
        for (int I = Index; I < Count(); ++I)
            FItems[size_t(I)]->ChildStyles.reset();
        return;
    }
    // Deriving an entry again copies the values it did not set from its new
    // parent, so only the last derivation counts and it can wait until the
    // entry is read. Link sets keep state across derivations (their state
    // fonts) and other cascades may count each call: those are derived now.
    bool Defer = FCascade == &gPropCascade;
    for (int I = Index + 1; Defer && I < Count(); ++I)
        Defer = !FItems[size_t(I)]->FIArray;
    FItems.erase(FItems.begin() + Index);
    FStaleFrom = Index < Count() ? Index : cNoneStale;
    if (!Defer)
        Settle();
}

void THtmlPropStack::Rederive(int Upto) const
{
    // Marked first: deriving a link set reads the entries below it and puts
    // its state sets above it for a while.
    const int From = FStaleFrom;
    FStaleFrom = Upto + 1 < Count() ? Upto + 1 : cNoneStale;
    TStyleList& Styles = Document->Styles();
    for (int I = From; I <= Upto; ++I) {
        TProperties& E = *FItems[size_t(I)];
        // It has lost an ancestor: what its children got under the old one
        // is not theirs.
        E.ChildStyles.reset();
        FCascade->Update(E, *FItems[size_t(I - 1)], Styles, I);
        ++RederivedCount;
    }
}

THtmlStyleList::THtmlStyleList(ThtStyleDocument* AMasterList)
    : TStyleList(AMasterList->UseQuirksMode()), Document(AMasterList)
{
}

void THtmlStyleList::SetLinksActive(bool Value)
{
    Document->SetLinksActive(Value);
}
