#pragma once
// Raises and lowers the document's table nesting level around a table pass,
// also when the pass throws.
#include "html/layout/html_document.h"

class TTableNestLevel
{
public:
    explicit TTableNestLevel(ThtDocument* Doc) : FDoc(Doc)
    {
        if (FDoc)
            ++FDoc->TableNestLevel;
    }
    ~TTableNestLevel()
    {
        if (FDoc)
            --FDoc->TableNestLevel;
    }
    TTableNestLevel(const TTableNestLevel&) = delete;
    TTableNestLevel& operator=(const TTableNestLevel&) = delete;
    int32_t Level() const { return FDoc ? FDoc->TableNestLevel : 1; }

private:
    ThtDocument* FDoc;
};
