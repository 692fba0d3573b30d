#include "html/style/style_sharing.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"

#include <algorithm>
#include <atomic>

uint64_t TChildStyles::NextRulesGeneration()
{
    // Documents are built on more than one thread.
    static std::atomic<uint64_t> Generation{0};
    return Generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool TChildStyles::CanShare(const TProperties* AStyle, const TAttributeList* Attributes, const QString& Pseudo,
                            const TProperties& Parent, QString& Class)
{
    // Links and what stands in them keep their own state fonts.
    if (AStyle || !Pseudo.isEmpty() || Parent.InLink || Parent.FIArray)
        return false;
    Class.clear();
    if (!Attributes)
        return true;
    bool HasClass = false;
    for (int I = 0; I < Attributes->Count(); ++I) {
        switch ((*Attributes)[I]->Which) {
        // What the cascade reads besides the class: the id and title it
        // keeps, and the attributes that stand for styles.
        case TAttrSymb::IDSy: case TAttrSymb::TitleSy: case TAttrSymb::StyleAttrSy: case TAttrSymb::AlignSy:
        case TAttrSymb::BorderSy: case TAttrSymb::BorderColorSy: case TAttrSymb::CellSpacingSy:
        case TAttrSymb::VAlignSy:
            return false;
        case TAttrSymb::ClassSy:
            HasClass = true;
            break;
        default:
            break;
        }
    }
    if (HasClass)
        Class = Attributes->TheClass();
    return true;
}

bool TChildStyles::TEntry::Fits(const TProperties& Parent) const
{
    return Parent.Props.SharesWith(ParentProps) && Parent.Originals == ParentOriginals &&
           Parent.FDefFontSizeInPt == ParentDefSize && Parent.FontBG == ParentFontBG &&
           Parent.FCodePage == ParentCodePage && Parent.DefFontname == ParentDefFontname &&
           Parent.PropTitle == ParentTitle;
}

const TProperties* TChildStyles::Find(TElemSymb Sym, const QString& Class, uint64_t RulesGeneration,
                                      const TProperties& Parent, std::shared_ptr<TChildStyles>& Children) const
{
    for (const TEntry& E : FEntries)
        if (E.Sym == Sym && E.Generation == RulesGeneration && E.Class == Class && E.Fits(Parent)) {
            Children = E.Children;
            return E.Result.get();
        }
    return nullptr;
}

void TChildStyles::Add(TElemSymb Sym, const QString& Class, uint64_t RulesGeneration, const TProperties& Parent,
                       const TProperties& Result, std::shared_ptr<TChildStyles> Children)
{
    // An entry of the same tag and class is out of date: it is replaced.
    auto It = std::find_if(FEntries.begin(), FEntries.end(),
                           [&](const TEntry& E) { return E.Sym == Sym && E.Class == Class; });
    TEntry* E;
    if (It != FEntries.end()) {
        E = &*It;
        E->ParentProps = Parent.Props;
    } else if (FEntries.size() < cEntries) {
        E = &FEntries.emplace_back(Parent.Props);
    } else {
        E = &FEntries[FNext];
        FNext = (FNext + 1) % cEntries;
        E->ParentProps = Parent.Props;
    }
    E->Sym = Sym;
    E->Class = Class;
    E->Generation = RulesGeneration;
    E->ParentOriginals = Parent.Originals;
    E->ParentDefSize = Parent.FDefFontSizeInPt;
    E->ParentDefFontname = Parent.DefFontname;
    E->ParentTitle = Parent.PropTitle;
    E->ParentFontBG = Parent.FontBG;
    E->ParentCodePage = Parent.FCodePage;
    if (!E->Result)
        E->Result = std::make_unique<TProperties>();
    E->Result->CopyComputed(Result);
    E->Children = std::move(Children);
}
