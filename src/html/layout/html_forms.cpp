// Forms as groups of controls, and the document's form list.
#include "html/layout/html_forms.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/form_controls.h"
#include "html/layout/form_text_fields.h"
#include "html/layout/html_document.h"

THtmlForm::THtmlForm(ThtDocument* AMasterList, const TAttributeList* L) : Document(AMasterList)
{
    // Joining the list here fixes the form's position, and SetFormControlData finds forms by that
    // position.
    if (Document)
        Document->HtmlFormList.emplace_back(this);
    // If an attribute occurs twice the later one wins; without a method attribute Method stays
    // "Get".
    if (L)
        for (int I = 0; I < L->Count(); ++I) {
            const TAttribute& A = *(*L)[I];
            switch (A.Which) {
            case TAttrSymb::ActionSy: Action = A.AsString(); break;
            case TAttrSymb::EncTypeSy: EncType = A.AsString(); break;
            case TAttrSymb::MethodSy: Method = A.AsString(); break;
            case TAttrSymb::TargetSy: Target = A.AsString(); break;
            default: break;
            }
        }
}

THtmlForm::~THtmlForm() = default;

void THtmlForm::InsertControl(std::unique_ptr<TFormControlObj> Ctrl)
{
    // The type must be tested before the move below, which leaves Ctrl empty.
    if (!dynamic_cast<THiddenFormControlObj*>(Ctrl.get()))
        ++NonHiddenCount;
    ControlList.push_back(std::move(Ctrl));
}

void THtmlForm::ResetControls()
{
    for (const auto& C : ControlList)
        C->ResetToValue();
}

QStringList THtmlForm::GetFormSubmission() const
{
    QStringList Result;
    for (const auto& C : ControlList) {
        QString S;
        // A control may give several strings: the index rises until GetSubmission returns false.
        // An empty string is skipped without ending the loop.
        for (int I = 0; C->GetSubmission(I, S); ++I)
            if (!S.isEmpty())
                Result.append(S);
    }
    return Result;
}

void THtmlForm::SubmitTheForm(const QString& ButtonSubmission)
{
    if (!Document || !Document->SubmitForm)
        return;
    QStringList SL;
    for (const auto& C : ControlList) {
        if (C->Disabled)
            continue;
        QString S;
        for (int I = 0; C->GetSubmission(I, S); ++I)
            if (!S.isEmpty())
                SL.append(S);
    }
    // The button's string goes last; ControlKeyReturn passes an empty one, which adds nothing.
    if (!ButtonSubmission.isEmpty())
        SL.append(ButtonSubmission);
    Document->SubmitForm(Document->OwnerObject(), Action, Target, EncType, Method, SL);
}

void THtmlForm::SetFormData(const QStringList& SL)
{
    for (const auto& C : ControlList) {
        // Runs even if no line names this control.
        C->SetDataInit();
        int I = 0;
        for (const QString& Line : SL) {
            // Splits at the first '=', so "a=b=c" gives the name "a" and the value "b=c".
            const qsizetype Eq = Line.indexOf(u'=');
            if (Eq < 0)
                continue;
            if (Line.left(Eq).compare(C->Name(), Qt::CaseInsensitive) == 0) {
                C->SetData(I, Line.mid(Eq + 1));
                ++I;
            }
        }
    }
}

void THtmlForm::SetSizes(QPainter* Canvas)
{
    for (const auto& C : ControlList)
        C->SetHeightWidth(Canvas);
}

void THtmlForm::ControlKeyReturn() { SubmitTheForm(QString()); }

TFormData ThtDocument::GetFormControlData() const
{
    TFormData Result;
    // A form without strings still adds its empty list, which keeps the positions in step with
    // SetFormControlData.
    for (const auto& F : HtmlFormList)
        Result.push_back(F->GetFormSubmission());
    return Result;
}

void ThtDocument::SetFormControlData(const TFormData& T)
{
    // Pairs by position; surplus entries on either side are ignored.
    for (size_t I = 0; I < T.size() && I < HtmlFormList.size(); ++I)
        HtmlFormList[I]->SetFormData(T[I]);
}

void ThtDocument::ClearForms()
{
    if (FormControlList)
        FormControlList->Clear();
    FCurrentForm = nullptr;
    // Controls unregister from the tab order list as they go.
    HtmlFormList.clear();
}
