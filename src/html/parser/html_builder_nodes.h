#pragma once
// The document nodes the builder creates.
#include "html/layout/block_box.h"
#include "html/layout/fieldset_block.h"
#include "html/layout/section_base.h"
#include "html/layout/section_cells.h"
#include "html/layout/special_blocks.h"
#include "html/layout/text_section.h"

inline std::unique_ptr<TBlock> NewListBlock(TCellBasic* Parent, const TAttributeList* Attributes,
                                            const TProperties* Prop)
{
    return MakeNode<TListBlock>(Parent, Attributes, Prop);
}

inline std::unique_ptr<TBlock> NewFieldsetBlock(TCellBasic* Parent, const TAttributeList* Attributes,
                                                const TProperties* Prop)
{
    return MakeNode<TFieldsetBlock>(Parent, Attributes, Prop);
}

class THtmlParserStack;
class THtmlPropStack;
class ThtDocument;

// What the reader and tokenizer see of a style stack: with aDocument null the
// stack reports nothing (a frameset parse builds no document).
std::unique_ptr<THtmlParserStack> MakeBuilderParserStack(THtmlPropStack& aStack, ThtDocument* aDocument);
