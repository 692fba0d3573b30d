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
    while (Index >= 1 && FItems[Index]->PropSym != Sym)
        --Index;
    if (Index < 1)
        return;
    TProperties* Entry = FItems[Index].get();
    if (FCascade->HasBorderStyle(*Entry))
        Document->ProcessInlines(SourceIndex(), Entry, false);
    Delete(Index);
    // The elements above have lost an ancestor: what their children got
    // under the old one is not theirs.
    for (int I = Index; I < Count(); ++I)
        FItems[I]->ChildStyles.reset();
    if (Index == 1)
        return;
    TStyleList& Styles = Document->Styles();
    for (int I = Index; I < Count(); ++I)
        FCascade->Update(*FItems[I], *FItems[I - 1], Styles, I);
}

THtmlStyleList::THtmlStyleList(ThtStyleDocument* AMasterList)
    : TStyleList(AMasterList->UseQuirksMode()), Document(AMasterList)
{
}

void THtmlStyleList::SetLinksActive(bool Value)
{
    Document->SetLinksActive(Value);
}
