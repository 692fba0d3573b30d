// The inline objects of a text section.
#include "html/layout/image_objects.h"
#include "html/layout/text_section.h"

TImageObj* TSection::AddImage(const TAttributeList* L, TCellBasic* ACell, int32_t Index, const TProperties* Prop)
{
    auto Image = std::make_unique<TImageObj>(ACell, Len, L, Prop);
    Image->AfterConstruction();
    TImageObj* Result = Image.get();
    AddInlineObject(std::move(Image), Index);
    return Result;
}

void TSection::AddInlineObject(std::unique_ptr<TFloatingObj> Obj, int32_t Index)
{
    // Appended directly: an object stands in the buffer whatever the text
    // rules around it, so list and buffer never disagree.
    Obj->StartCurs = Len;
    Images.Add(std::move(Obj));
    const QString Marker{QChar(cImageMarker)};
    AppendChars(Marker, &Index, WrapForNewChars());
    BuffS += Marker;
    ++Len;
}
