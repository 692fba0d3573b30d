#pragma once
// What the property stack and the document's style list need from outside
// themselves: their document, and the cascade that computes one element's
// style. The document root implements the first; the style code's
// inheritance and cascade (TProperties) implement the second.

#include <QString>
#include <cstdint>

class TAttributeList;
class TProperties;
class TStyleList;
enum class TElemSymb : uint8_t;

class ThtStyleDocument
{
public:
    virtual ~ThtStyleDocument() = default;
    // The document's style sheets.
    virtual TStyleList& Styles() = 0;
    virtual bool UseQuirksMode() const = 0;
    virtual int32_t PixelsPerInch() const = 0;
    // Links react to the mouse (a ":hover" rule exists).
    virtual void SetLinksActive(bool Value) = 0;
    // Opens (Start) or closes the inline box of the bordered element Prop at
    // source position SIndex.
    virtual void ProcessInlines(int32_t SIndex, TProperties* Prop, bool Start) = 0;
};

class ThtPropCascade
{
public:
    virtual ~ThtPropCascade() = default;
    // Prop takes what an element with tag Tag inherits from its parent's set.
    virtual void Inherit(TProperties& Prop, const QString& Tag, const TProperties& Source) = 0;
    // Applies the matching rules, the style attribute AProp and the
    // attributes; ancestors are looked for from stack entry
    // ParentIndexInPropStack down.
    virtual void Combine(TProperties& Prop, TStyleList& Styles, TElemSymb Sym, const QString& Tag,
                         const QString& Pseudo, TProperties* AProp, TAttributeList* Attributes,
                         int ParentIndexInPropStack) = 0;
    // Re-derives Prop, standing at stack index I, from a new parent Source.
    virtual void Update(TProperties& Prop, const TProperties& Source, TStyleList& Styles, int I) = 0;
    // A border side resolves to a style other than none.
    virtual bool HasBorderStyle(const TProperties& Prop) const = 0;
};
