/*
 * Lets an element take over the style set already computed for an alike sibling. CanShare rules
 * out elements whose attributes could make their style differ and yields class and id; ShareClass
 * turns the class into the key under which siblings meet. Find then looks for an entry with that
 * key, the same rules generation and a parent that still fits. After a miss, Add files the newly
 * computed set with a snapshot of the parent's values, and that snapshot is what Fits compares on
 * the next search.
 */
#include "html/style/style_sharing.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/style/style_list.h"

#include <algorithm>
#include <atomic>

uint64_t TChildStyles::NextRulesGeneration()
{
    // Documents are built on more than one thread.
    static std::atomic<uint64_t> Generation{0};
    // The first number given out is 1, so the 0 a fresh entry starts with is never a real
    // generation. Relaxed order is enough: the numbers must only differ, and no other data is
    // published through them.
    return Generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Class and ID count only when the result is true: a refusal may leave them untouched, cleared or,
// for an id that may match a rule, partly set.
bool TChildStyles::CanShare(const TProperties* AStyle, const TAttributeList* Attributes, const QString& Pseudo,
                            const TStyleList& Styles, QString& Class, QString& ID)
{
    if (AStyle || !(Pseudo.isEmpty() || Pseudo == QLatin1String("link")))
        return false;
    Class.clear();
    ID.clear();
    if (!Attributes)
        return true;
    // Class and id are only noted here and read after the loop, once no other attribute has
    // refused sharing.
    bool HasClass = false, HasID = false;
    for (int I = 0; I < Attributes->Count(); ++I) {
        switch ((*Attributes)[I]->Which) {
        // What the cascade reads besides the class and id: the title it
        // keeps, and the attributes that stand for styles.
        case TAttrSymb::TitleSy: case TAttrSymb::StyleAttrSy: case TAttrSymb::AlignSy: case TAttrSymb::BorderSy:
        case TAttrSymb::BorderColorSy: case TAttrSymb::CellSpacingSy: case TAttrSymb::VAlignSy:
            return false;
        case TAttrSymb::ClassSy:
            HasClass = true;
            break;
        case TAttrSymb::IDSy:
            HasID = true;
            break;
        case TAttrSymb::OtherAttribute: {
            // "hidden" hides; an attribute a negation tests tells siblings apart.
            const QString& Name = (*Attributes)[I]->WhichName;
            if (Name.compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0 ||
                Styles.Negations().NamesAttribute(Name))
                return false;
            break;
        }
        default:
            if (Styles.Negations().NamesAttribute((*Attributes)[I]->WhichName))
                return false;
            break;
        }
    }
    if (HasID) {
        ID = Attributes->TheStyleID(!Styles.UseQuirksMode());
        if (Styles.IDMayMatch(ID))
            return false;
    }
    if (HasClass)
        Class = Attributes->TheClass(!Styles.UseQuirksMode());
    return true;
}

// The result refers to the caller's Class or to the static blank, so Class must outlive it. Two
// classes no rule can match both become the blank and meet there, while elements without a class
// stay filed under the empty text.
const QString& TChildStyles::ShareClass(const TStyleList& Styles, const QString& Class)
{
    // A blank is never a class list: the attribute's are trimmed and joined by dots.
    static const QString cUnnamed = QStringLiteral(" ");
    return Class.isEmpty() || Styles.ClassMayMatch(Class) ? Class : cUnnamed;
}

// Must compare every parent value Add records. A further value that children take from the parent
// needs a line in both, or a set computed from its old value would be handed out.
bool TChildStyles::TEntry::Fits(const TProperties& Parent) const
{
    // Every sharing element asks: the plain fields first, the values at once
    // when the parent still shares them.
    return Parent.FDefFontSizeInPt == ParentDefSize && Parent.FontBG == ParentFontBG &&
           Parent.FCodePage == ParentCodePage && Parent.InLink == ParentInLink &&
           (Parent.Props.SharesWith(ParentProps) || Parent.Props.SameValues(ParentProps)) &&
           Parent.Originals == ParentOriginals && SameText(Parent.DefFontname, ParentDefFontname) &&
           SameText(Parent.PropTitle, ParentTitle) &&
           ((!Parent.FIArray && !ParentFonts) || SameFonts(Parent.FIArray.get()));
}

bool TChildStyles::TEntry::SameFonts(const TFontInfoArray* Fonts) const
{
    // Fonts on one side only are a difference; none on both sides count as alike.
    if (bool(Fonts) != bool(ParentFonts))
        return false;
    if (Fonts)
        for (size_t I = 0; I < Fonts->Ar.size(); ++I)
            if (!SameFontInfo(Fonts->Ar[I], ParentFonts->Ar[I]))
                return false;
    return true;
}

const TProperties* TChildStyles::Find(TElemSymb Sym, const QString& Class, const QString& Pseudo,
                                      uint64_t RulesGeneration, const TProperties& Parent,
                                      std::shared_ptr<TChildStyles>& Children) const
{
    for (const TEntry& E : FEntries)
        if (E.Sym == Sym && E.Generation == RulesGeneration && SameText(E.Class, Class) &&
            SameText(E.Pseudo, Pseudo) && E.Fits(Parent)) {
            // The entry keeps ownership of the set. A later Add that reuses the entry writes over
            // that same object, so the pointer is for use before then. On a miss Children is left
            // as it was.
            Children = E.Children;
            return E.Result.get();
        }
    return nullptr;
}

void TChildStyles::Add(TElemSymb Sym, const QString& Class, const QString& Pseudo, uint64_t RulesGeneration,
                       const TProperties& Parent, const TProperties& Result, std::shared_ptr<TChildStyles> Children)
{
    // An entry of the same tag, class and state is out of date: it is replaced.
    auto It = std::find_if(FEntries.begin(), FEntries.end(),
                           [&](const TEntry& E) { return E.Sym == Sym && E.Class == Class && E.Pseudo == Pseudo; });
    TEntry* E;
    if (It != FEntries.end()) {
        E = &*It;
        E->ParentProps = Parent.Props;
    } else if (FEntries.size() < cEntries) {
        E = &FEntries.emplace_back(Parent.Props);
    } else {
        // With all 24 entries taken, the slots are overwritten in turn: 0, 1 and so on to 23, then
        // 0 again.
        E = &FEntries[FNext];
        FNext = (FNext + 1) % cEntries;
        E->ParentProps = Parent.Props;
    }
    E->Sym = Sym;
    E->Class = Class;
    E->Pseudo = Pseudo;
    E->Generation = RulesGeneration;
    E->ParentOriginals = Parent.Originals;
    E->ParentDefSize = Parent.FDefFontSizeInPt;
    E->ParentDefFontname = Parent.DefFontname;
    E->ParentTitle = Parent.PropTitle;
    E->ParentFontBG = Parent.FontBG;
    E->ParentCodePage = Parent.FCodePage;
    E->ParentInLink = Parent.InLink;
    // The copy must go when the parent has no fonts, since SameFonts takes a leftover one for a
    // difference.
    if (!Parent.FIArray)
        E->ParentFonts.reset();
    else if (E->ParentFonts)
        E->ParentFonts->Assign(*Parent.FIArray);
    else
        E->ParentFonts = std::make_unique<TFontInfoArray>(*Parent.FIArray);
    if (!E->Result)
        E->Result = std::make_unique<TProperties>();
    E->Result->CopyComputed(Result);
    E->Children = std::move(Children);
}
