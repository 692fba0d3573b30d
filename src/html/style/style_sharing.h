#pragma once
// Style sharing between siblings: an element whose tag and class equal an
// earlier sibling's, and that carries nothing else a rule or an attribute
// standing for a style can read, takes that sibling's computed set instead
// of running the cascade again. The selectors this engine keeps (tag, class,
// id, link states, descendant and child combinators) cannot tell two such
// siblings apart: sibling combinators and attribute selectors are dropped
// when a sheet is read, and no pseudo-class depends on an element's place.
// Links share too: their state fonts come from the same rules over the same
// ancestors, and what a link's parent holds of its own state fonts is part
// of what must be alike. An id that no rule can match tells nothing apart
// either (a page's headings and their anchors each have one): the element
// shares and keeps its own id. So does a single class that no rule names
// (code blocks classed by their width): such elements share with each
// other, and each keeps its own class.

#include "html/style/html_fonts.h"
#include "html/style/style_properties.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TAttributeList;
class TStyleList;

class TChildStyles
{
public:
    // A new generation whenever some list's rules change: a result computed
    // before a sheet was read is never handed out after it.
    static uint64_t NextRulesGeneration();

    // An element with this style attribute set, attributes and pseudo-class
    // (none, or a link's) may share under the rules of Styles; Class and ID
    // are then its class list and its id.
    static bool CanShare(const TProperties* AStyle, const TAttributeList* Attributes, const QString& Pseudo,
                         const TStyleList& Styles, QString& Class, QString& ID);
    // The class under which an element of class list Class finds and files
    // its alike siblings.
    static const QString& ShareClass(const TStyleList& Styles, const QString& Class);

    // The set computed for an earlier child of Parent with the same tag and
    // class under the same rules, while Parent is as it was then; else null.
    // Children is then that child's own sets for its children: an element
    // alike it has alike ancestors and values, so its children are alike too.
    const TProperties* Find(TElemSymb Sym, const QString& Class, const QString& Pseudo, uint64_t RulesGeneration,
                            const TProperties& Parent, std::shared_ptr<TChildStyles>& Children) const;
    // Remembers Result, the set just computed for a child of Parent, and
    // Children, where that child keeps the sets of its own children.
    void Add(TElemSymb Sym, const QString& Class, const QString& Pseudo, uint64_t RulesGeneration,
             const TProperties& Parent, const TProperties& Result, std::shared_ptr<TChildStyles> Children);

private:
    struct TEntry
    {
        explicit TEntry(const TPropValues& AParentProps) : ParentProps(AParentProps) {}
        TElemSymb Sym{};
        QString Class, Pseudo;
        uint64_t Generation = 0;
        // What the child took from Parent. The held copy of the values makes
        // a later write to Parent's slots copy them first; a parent whose
        // values were written back alike (a table cell's alignment) fits too.
        TPropValues ParentProps;
        std::array<bool, cStoredPropertyCount> ParentOriginals{};
        double ParentDefSize = 0;
        QString ParentDefFontname, ParentTitle;
        ThtColor ParentFontBG = clNone;
        int32_t ParentCodePage = 0;
        // Inside a link, the parent's state fonts, which its children adjust.
        bool ParentInLink = false;
        std::unique_ptr<TFontInfoArray> ParentFonts;
        std::unique_ptr<TProperties> Result;
        std::shared_ptr<TChildStyles> Children;
        bool Fits(const TProperties& Parent) const;
        bool SameFonts(const TFontInfoArray* Fonts) const;
    };
    // Code blocks cycle through a dozen and more highlighting classes under
    // one parent: fewer entries than that drop each one before its next use.
    // Most parents never see a second child alike: entries are made as needed.
    static constexpr size_t cEntries = 24;
    std::vector<TEntry> FEntries;
    size_t FNext = 0;
};
