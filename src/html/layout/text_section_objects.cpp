// The inline objects of a text section.
#include "html/foundation/attributes.h"
#include "html/layout/form_select.h"
#include "html/layout/form_text_fields.h"
#include "html/layout/html_forms.h"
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

TFormControlObj* TSection::AddFormControl(TElemSymb Which, ThtDocument* AMasterList, const TAttributeList* L,
                                          TCellBasic* ACell, int32_t Index, TProperties* Prop)
{
    (void)AMasterList;  // the control finds its document through ACell
    std::unique_ptr<TFormControlObj> Ctrl;
    if (Which == TElemSymb::TextAreaSy)
        Ctrl = std::make_unique<TTextAreaFormControlObj>(ACell, Len, L, Prop);
    else if (Which == TElemSymb::SelectSy)
        Ctrl = MakeSelectControl(ACell, Len, L, Prop);
    else {
        TAttribute* T = nullptr;
        const QString Type = L && L->Find(TAttrSymb::TypeSy, T) ? T->AsString().toLower() : QString();
        if (Type == QLatin1String("hidden"))
            Ctrl = std::make_unique<THiddenFormControlObj>(ACell, Len, L, Prop);
        else
            Ctrl = std::make_unique<TEditFormControlObj>(ACell, Len, L, Prop);
    }
    TFormControlObj* Result = Ctrl.get();
    if (Result->MyForm)
        Result->MyForm->InsertControl(std::move(Ctrl));
    else
        FOrphanControls.push_back(std::move(Ctrl));
    FormControls.Add(Result);
    const QString Marker{QChar(cFormControlMarker)};
    AppendChars(Marker, &Index, WrapForNewChars());
    BuffS += Marker;
    ++Len;
    return Result;
}
