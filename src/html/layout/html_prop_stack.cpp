#include "html/layout/html_prop_stack.h"

#include "html/foundation/html_symbols.h"
#include "html/foundation/input_buffer.h"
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
    const QString Tag = ElemSymbToTagName(Sym);
    auto NewProp = std::make_unique<TProperties>(this, Document->UseQuirksMode(), Document->PixelsPerInch());
    NewProp->PropSym = Sym;
    TProperties& P = *NewProp;
    P.PropStyleOwner = std::move(Properties);
    FCascade->Inherit(P, Tag, *Last());
    Add(std::move(NewProp));
    // Ancestor rules ("div > p") are matched from the parent outward, so the
    // walk starts at the entry below the new one, not at the element itself.
    FCascade->Combine(P, Document->Styles(), Sym, Tag, APseudo, P.PropStyleOwner.get(), Attributes, Count() - 2);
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
