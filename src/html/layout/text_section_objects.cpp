// The inline objects of a text section.
#include "html/foundation/attributes.h"
#include "html/layout/form_buttons.h"
#include "html/layout/form_checks.h"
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
    Objects().Images.Add(std::move(Obj));
    const QString Marker{QChar(cImageMarker)};
    AppendChars(Marker, &Index, WrapForNewChars());
    BuffS += Marker;
    ++Len;
}

TFormControlObj* TSection::AddFormControl(TElemSymb Which, ThtDocument* AMasterList, const TAttributeList* L,
                                          TCellBasic* ACell, int32_t Index, TProperties* Prop)
{
    (void)AMasterList;  // the control finds its document through ACell
    // The form owns its controls; without one the section keeps them.
    auto Keep = [this](std::unique_ptr<TFormControlObj> Ctrl) {
        TFormControlObj* Result = Ctrl.get();
        if (Result->MyForm)
            Result->MyForm->InsertControl(std::move(Ctrl));
        else
            Objects().OrphanControls.push_back(std::move(Ctrl));
        return Result;
    };
    auto Place = [this, &Index](TFormControlObj* Ctrl, ThtTextWrap Wrap) {
        Objects().FormControls.Add(Ctrl);
        const QString Marker{QChar(cFormControlMarker)};
        AppendChars(Marker, &Index, Wrap);
        BuffS += Marker;
        ++Len;
    };

    QString Type;
    if (Which == TElemSymb::InputSy) {
        TAttribute* T = nullptr;
        if (L && L->Find(TAttrSymb::TypeSy, T))
            Type = T->AsString().toLower();
    }
    if (Which == TElemSymb::InputSy && Type == QLatin1String("image")) {
        // The picture stands in the text; the button only takes the focus.
        auto* Button = static_cast<TImageFormControlObj*>(
            Keep(std::make_unique<TImageFormControlObj>(ACell, Len, L, Prop)));
        TImageObj* Image = AddImage(L, ACell, Index, Prop);
        Image->MyFormControl = Button;
        Button->MyImage = Image;
        return Button;
    }
    if (Which == TElemSymb::InputSy && Type == QLatin1String("file")) {
        // A field and its Browse button, never broken apart; the field
        // carries the name and the id and always starts empty.
        auto* Edit = static_cast<TEditFormControlObj*>(Keep(std::make_unique<TEditFormControlObj>(ACell, Len, L, Prop)));
        Place(Edit, ThtTextWrap::twNo);
        auto* Browse = static_cast<TButtonFormControlObj*>(
            Keep(std::make_unique<TButtonFormControlObj>(ACell, Len, L, Prop)));
        Browse->MyEdit = Edit;
        Edit->AfterConstruction();  // enters the element's id for the field
        Edit->SetValue(QString());
        Edit->SetText(QString());
        Place(Browse, ThtTextWrap::twNo);
        return Edit;
    }

    std::unique_ptr<TFormControlObj> Ctrl;
    if (Which == TElemSymb::TextAreaSy)
        Ctrl = std::make_unique<TTextAreaFormControlObj>(ACell, Len, L, Prop);
    else if (Which == TElemSymb::SelectSy)
        Ctrl = MakeSelectControl(ACell, Len, L, Prop);
    else if (Type == QLatin1String("hidden"))
        Ctrl = std::make_unique<THiddenFormControlObj>(ACell, Len, L, Prop);
    else if (Type == QLatin1String("submit") || Type == QLatin1String("reset") || Type == QLatin1String("button"))
        Ctrl = std::make_unique<TButtonFormControlObj>(ACell, Len, L, Prop);
    else if (Type == QLatin1String("checkbox"))
        Ctrl = std::make_unique<TCheckBoxFormControlObj>(ACell, Len, L, Prop);
    else if (Type == QLatin1String("radio"))
        Ctrl = std::make_unique<TRadioButtonFormControlObj>(ACell, Len, L, Prop);
    else
        Ctrl = std::make_unique<TEditFormControlObj>(ACell, Len, L, Prop);
    TFormControlObj* Result = Keep(std::move(Ctrl));
    Result->AfterConstruction();  // enters the element's id, reads its clear value
    Place(Result, WrapForNewChars());
    return Result;
}
