#include "html/layout/line_records.h"

#include "html/layout/html_document.h"

ThtLineRec::ThtLineRec(const ThtDocument* SL)
{
    FirstDraw = SL && SL->InlineList() && SL->InlineList()->Count() > 0;
}
