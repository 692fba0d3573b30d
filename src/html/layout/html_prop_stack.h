#pragma once
// The document builder's stack of computed styles, one set per open element,
// and the document's style list.

#include "html/layout/document_style_services.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"

#include <QString>
#include <cstdint>
#include <memory>

class TBuffer;

// The cascade of the style sets themselves (TProperties).
class THtmlPropCascade : public ThtPropCascade
{
public:
    void Inherit(TProperties& Prop, const QString& Tag, const TProperties& Source) override;
    void Combine(TProperties& Prop, TStyleList& Styles, TElemSymb Sym, const QString& Tag, const QString& Pseudo,
                 TProperties* AProp, TAttributeList* Attributes, int ParentIndexInPropStack) override;
    void Update(TProperties& Prop, const TProperties& Source, TStyleList& Styles, int I) override;
    bool HasBorderStyle(const TProperties& Prop) const override;
};

class THtmlPropStack : public TPropStack
{
public:
    // Neither is owned; both outlive the stack. Without a cascade the stack
    // uses THtmlPropCascade.
    THtmlPropStack(ThtStyleDocument* ADocument, ThtPropCascade* ACascade = nullptr);

    // Opens an element: a new set inherits from the top entry, is appended
    // and takes the rules, the style attribute Properties and the Attributes
    // (both may be null). The entry keeps Properties as long as it lives.
    void PushNewProp(TElemSymb Sym, std::unique_ptr<TProperties> Properties, TAttributeList* Attributes,
                     const QString& APseudo);
    // Ends the innermost element; the root entry stays.
    void PopProp();
    // Ends the innermost open element Sym wherever it stands (never the
    // root); the elements still open inside it are derived again, when they
    // are next read (one end tag after another derives each of them once).
    void PopAProp(TElemSymb Sym);

    ThtStyleDocument* Document;
    // Source position of the element being processed (set by the builder),
    // or while SIndexSource is set, the position that document has marked.
    int32_t SIndex = 0;
    const TBuffer* SIndexSource = nullptr;
    int32_t SourceIndex() const;
    // An element alike an earlier sibling takes that sibling's computed set
    // (style_sharing.h); off, every element runs the cascade.
    bool ShareLikeSiblings = true;
    // Entries derived again after an end tag, for tests of the work done.
    mutable int64_t RederivedCount = 0;

protected:
    void Rederive(int Upto) const override;

private:
    ThtPropCascade* FCascade;
};

class THtmlStyleList : public TStyleList
{
public:
    explicit THtmlStyleList(ThtStyleDocument* AMasterList);
    void SetLinksActive(bool Value) override;

    ThtStyleDocument* Document; // Not owned.
};
