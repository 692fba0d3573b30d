#pragma once
// Check boxes and radio buttons of a form. Radio groups are kept by the form
// (THtmlForm::DoRadios), never by the windowed controls.
#include "html/layout/form_controls.h"

class TCheckBoxFormControlObj : public TFormControlObj
{
public:
    TCheckBoxFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TCheckBoxFormControlObj(TCellBasic* Parent, const TCheckBoxFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    bool Checked() const;
    // A change of state raises the click event, as a user's click does.
    void SetChecked(bool Value);

    // Drawn one pixel lower than other controls of its alignment.
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;
    bool GetSubmission(int Index, QString& S) const override;
    void ResetToValue() override;
    void SetData(int Index, const QString& V) override;
    void SetDataInit() override;
    void SaveContents() override;
    void DoOnChange() override;

    bool WasChecked = false;
    // The checked attribute was there: what reset restores.
    bool IsChecked = false;
};

class TRadioButtonFormControlObj : public TFormControlObj
{
public:
    TRadioButtonFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                               const TProperties* Prop);
    TRadioButtonFormControlObj(TCellBasic* Parent, const TRadioButtonFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    bool Checked() const;
    // Checking raises RadioClick (the rest of the group is unchecked).
    void SetChecked(bool Value);
    ThtColor Color() const { return FColor; }
    void SetColor(ThtColor Value);
    // Becoming checked: the form unchecks the rest of the group, then the
    // click event.
    void RadioClick();

    // Drawn two pixels lower than other controls of its alignment.
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;
    bool GetSubmission(int Index, QString& S) const override;
    void ResetToValue() override;
    void SetData(int Index, const QString& V) override;
    void SaveContents() override;
    void DoOnChange() override;

    bool WasChecked = false;
    // Checked at the start: the checked attribute was there and no later
    // radio button of the group took it over.
    bool IsChecked = false;

private:
    ThtColor FColor = clNone;
};
