// Form control base: attributes, events to the document, CSS box, tabbing.
#include "html/layout/form_controls.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/style/html_fonts.h"
#include "html/style/style_margins.h"
#include "html/style/style_properties.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Keeps the state of a control when no screen is there to show it.
class TDetachedFormWidget final : public ThtFormWidget
{
public:
    explicit TDetachedFormWidget(TKind Kind) : FKind(Kind) {}
    QString Text() const override { return FText; }
    void SetText(const QString& Value) override
    {
        // A maximum of 0 means no limit. The cut is made when text is set; lowering the maximum
        // later leaves the present text alone.
        FText = FMaxLength > 0 ? Value.left(FMaxLength) : Value;
    }
    int32_t Left() const override { return FLeft; }
    int32_t Top() const override { return FTop; }
    void Move(int32_t X, int32_t Y) override { FLeft = X, FTop = Y; }
    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    void SetWidth(int32_t Value) override { FWidth = Value; }
    void SetHeight(int32_t Value) override { FHeight = Value; }
    bool Visible() const override { return FVisible; }
    void SetVisible(bool Value) override { FVisible = Value; }
    void SetEnabled(bool) override {}
    void SetReadOnly(bool) override {}
    void SetPassword(bool) override {}
    void SetPlaceholder(const QString&) override {}
    void SetMaxLength(int32_t Value) override { FMaxLength = std::max(0, Value); }
    void SetWordWrap(bool) override {}
    void SetScrollBars(bool, bool) override {}
    void SetOwnBorder(bool) override {}
    void SetFont(const ThtFont&) override {}
    void SetColor(ThtColor) override {}
    int32_t TabOrder() const override { return FTabOrder; }
    void SetTabOrder(int32_t Value) override { FTabOrder = Value; }
    bool TabStop() const override { return FTabStop; }
    void SetTabStop(bool Value) override { FTabStop = Value; }
    void SetFocus() override
    {
        // There is no real focus to wait for, so the control's enter handling runs at once.
        if (OnEnter)
            OnEnter();
    }
    void SetSelection(int32_t, int32_t) override {}
    QStringList DisplayedLines() const override
    {
        QString T = FText;
        // Lines are split at line breaks alone, without wrapping to the width: "a\r\nb" gives two
        // lines, and an empty text gives one empty line.
        T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return T.split(u'\n');
    }
    int32_t NaturalHeight() const override { return 21; }
    bool Checked() const override { return FChecked; }
    void SetChecked(bool Value) override
    {
        // Setting the present state again does nothing, which also ends the recursion when a click
        // handler sets the same value. Kinds that cannot be checked ignore the call.
        if (Value == FChecked || (FKind != TKind::fwCheckBox && FKind != TKind::fwRadioButton))
            return;
        FChecked = Value;
        // The checked radio button is the one that Tab reaches in its group.
        if (FKind == TKind::fwRadioButton)
            FTabStop = Value;
        // The state is already stored when the handler runs. A radio button stays silent when
        // unchecked; otherwise clearing the rest of a group would raise RadioClick for each of
        // them and clear the button just chosen.
        if ((Value || FKind == TKind::fwCheckBox) && OnClick)
            OnClick();
    }

    void ClearItems() override
    {
        FItems.clear();
        FSelected.clear();
        FItemIndex = -1;
        FTopIndex = 0;
    }
    void AddItem(const QString& Caption) override
    {
        // FItems and FSelected grow and are cleared together, so an index valid for one is valid
        // for the other.
        FItems.append(Caption);
        FSelected.push_back(false);
    }
    int32_t ItemCount() const override { return int32_t(FItems.size()); }
    QString ItemText(int32_t Index) const override { return FItems.value(Index); }
    int32_t ItemIndex() const override { return FItemIndex; }
    // Any index outside the list means no selection, stored as -1.
    void SetItemIndex(int32_t Value) override { FItemIndex = Value >= 0 && Value < ItemCount() ? Value : -1; }
    bool ItemSelected(int32_t Index) const override
    {
        if (Index < 0 || Index >= ItemCount())
            return false;
        // Two separate records: a multiple list keeps a flag for each item, a single list just the
        // current index. SetMultiSelect switches between them without carrying the selection over.
        return FMultiSelect ? FSelected[size_t(Index)] : Index == FItemIndex;
    }
    void SetItemSelected(int32_t Index, bool Value) override
    {
        if (Index < 0 || Index >= ItemCount())
            return;
        if (FMultiSelect)
            FSelected[size_t(Index)] = Value;
        else if (Value)
            FItemIndex = Index;
        else if (Index == FItemIndex)
            FItemIndex = -1;
    }
    void SetMultiSelect(bool Value) override { FMultiSelect = Value; }
    int32_t TopIndex() const override { return FTopIndex; }
    // Kept within the items: with five of them, 9 becomes 4. An empty list gives 0.
    void SetTopIndex(int32_t Value) override { FTopIndex = std::clamp(Value, 0, std::max(0, ItemCount() - 1)); }

private:
    TKind FKind;
    bool FChecked = false;
    QStringList FItems;
    std::vector<bool> FSelected;
    int32_t FItemIndex = -1, FTopIndex = 0;
    bool FMultiSelect = false;
    QString FText;
    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0, FMaxLength = 0, FTabOrder = 0;
    bool FVisible = false, FTabStop = true;
};

// Not owned: whoever installs a factory keeps it alive while controls are made. Installing null
// goes back to detached widgets.
ThtFormWidgetFactory* GFactory = nullptr;

}  // namespace

void ThtFormWidgetFactory::Install(ThtFormWidgetFactory* Factory) { GFactory = Factory; }

std::unique_ptr<ThtFormWidget> ThtFormWidgetFactory::Make(ThtFormWidget::TKind Kind, QWidget* Panel)
{
    // With no factory, no panel, or a factory that returns null, a detached widget is made
    // instead. The result is therefore never null, and CreateWidget relies on that.
    if (GFactory && Panel)
        if (auto W = GFactory->Create(Kind, Panel))
            return W;
    return std::make_unique<TDetachedFormWidget>(Kind);
}

TFormControlObj::TFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                 const TProperties* Prop)
    : TFloatingObj(Parent, Position, L, Prop)
{
    ThtDocument* Doc = Document();
    if (Doc) {
        // A control outside any form still gets one, so that it has a group and a place to submit
        // to.
        if (!Doc->FCurrentForm)
            Doc->FCurrentForm = new THtmlForm(Doc, nullptr);  // the document's form list owns it
        if (!Doc->FormControlList)
            Doc->FormControlList = std::make_unique<TFormControlObjList>();
        Doc->FormControlList->Add(this);
        MyForm = Doc->FCurrentForm;
    }
    if (L)
        for (int I = 0; I < L->Count(); ++I) {
            const TAttribute& A = *(*L)[I];
            switch (A.Which) {
            case TAttrSymb::DisabledSy: {
                const QString V = A.AsString().toLower();
                // The attribute disables by being present, even with an empty value or "false";
                // just "no" and "0", in any case of letters, keep the control enabled.
                Disabled = V != QLatin1String("no") && V != QLatin1String("0");
                break;
            }
            case TAttrSymb::IDSy: FID = A.AsString(); break;
            case TAttrSymb::NameSy: FName = A.AsString(); break;
            case TAttrSymb::TitleSy: FTitle = A.AsString(); break;
            case TAttrSymb::OnBlurSy: OnBlurMessage = A.AsString(); break;
            case TAttrSymb::OnChangeSy: OnChangeMessage = A.AsString(); break;
            case TAttrSymb::OnClickSy: OnClickMessage = A.AsString(); break;
            case TAttrSymb::OnFocusSy: OnFocusMessage = A.AsString(); break;
            case TAttrSymb::ReadonlySy: Readonly = true; break;
            case TAttrSymb::TabIndexSy:
                // The key is padded so that sorting it as text gives numeric order, with the
                // running count deciding between equal indexes. A tabindex of 7 with 12 entries
                // before it gives "00007012". Values below 1 get no entry.
                if (Doc && A.AsInteger() >= 1)
                    Doc->AddTabOrder(QStringLiteral("%1%2")
                                         .arg(A.AsInteger(), 5, 10, QChar(u'0'))
                                         .arg(Doc->TabOrderCount(), 3, 10, QChar(u'0')),
                                     this);
                break;
            case TAttrSymb::ValueSy: FValue = A.AsString(); break;
            default: break;
            }
        }
    // The default for the plain control; derived constructors run later and may replace it.
    VertAlign = ThtAlignmentStyle::aBottom;
}

// A copy shares the widget and marks it as borrowed. The widget's handlers still point to the
// original, and the copy is not added to the document's control list or tab order here.
TFormControlObj::TFormControlObj(TCellBasic* Parent, const TFormControlObj& Source)
    : TFloatingObj(Parent, Source),
      CodePage(Source.CodePage),
      MyForm(Source.MyForm),
      BordT(Source.BordT),
      BordB(Source.BordB),
      FHeight(Source.FHeight),
      FWidth(Source.FWidth),
      Disabled(Source.Disabled),
      Readonly(Source.Readonly),
      BkColor(Source.BkColor),
      FName(Source.FName),
      FID(Source.FID),
      FTitle(Source.FTitle),
      FValue(Source.FValue),
      FBorrowed(true),
      FWidget(Source.FWidget)
{
}

TFormControlObj::~TFormControlObj()
{
    // A copy must leave the widget alone, since the original still needs its handlers and its
    // place on the screen.
    if (FBorrowed || IsCopy())
        return;
    if (ThtDocument* Doc = Document())
        Doc->RemoveTabOrder(this);
    // The handlers hold a bare pointer to this control, so they have to go before it does.
    if (FWidget) {
        // A printed copy may still hold it: leave it hidden and mute.
        FWidget->OnEnter = nullptr;
        FWidget->OnExit = nullptr;
        FWidget->OnClick = nullptr;
        FWidget->OnReturn = nullptr;
        FWidget->OnArrowKey = nullptr;
        FWidget->OnMouseMove = nullptr;
        FWidget->SetVisible(false);
    }
}

QWidget* TFormControlObj::PaintPanel() const { return Document() ? Document()->PPanel() : nullptr; }

void TFormControlObj::ReportObjectChange()
{
    ThtDocument* Doc = Document();
    if (Doc && Doc->ObjectChange)
        Doc->ObjectChange(Doc->OwnerObject(), this, OnChangeMessage);
}

void TFormControlObj::CreateWidget(ThtFormWidget::TKind Kind)
{
    // Called from derived constructors, after the base has read the attributes, because Disabled
    // and Readonly are passed on here. The handlers come last, so the setup itself raises no
    // events.
    FWidget = ThtFormWidgetFactory::Make(Kind, PaintPanel());
    FWidget->Move(cOffScreenLeft, 0);
    FWidget->SetVisible(false);
    FWidget->SetEnabled(!Disabled);
    FWidget->SetReadOnly(Readonly);
    FWidget->OnEnter = [this] { EnterEvent(); };
    FWidget->OnExit = [this] { ExitEvent(); };
    FWidget->OnClick = [this] { FormControlClick(); };
    FWidget->OnMouseMove = [this](Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) { HandleMouseMove(Shift, X, Y); };
}

int32_t TFormControlObj::GetClientHeight() const { return FWidget ? FWidget->Height() : 0; }
int32_t TFormControlObj::GetClientWidth() const { return FWidget ? FWidget->Width() : 0; }

void TFormControlObj::SetClientHeight(int32_t Value)
{
    if (FWidget)
        FWidget->SetHeight(Value);
}

void TFormControlObj::SetClientWidth(int32_t Value)
{
    if (FWidget)
        FWidget->SetWidth(Value);
}

int32_t TFormControlObj::GetLeft() const { return FWidget ? FWidget->Left() : cOffScreenLeft; }
int32_t TFormControlObj::GetTop() const { return FWidget ? FWidget->Top() : 0; }
// Without a widget the answer is -1, which cannot be mistaken for the first place in the order.
int32_t TFormControlObj::GetTabOrder() const { return FWidget ? FWidget->TabOrder() : -1; }
bool TFormControlObj::GetTabStop() const { return FWidget && FWidget->TabStop(); }

void TFormControlObj::SetLeft(int32_t Value)
{
    // The widget moves in both directions at once, so the other coordinate is read back and kept.
    if (FWidget)
        FWidget->Move(Value, FWidget->Top());
}

void TFormControlObj::SetTop(int32_t Value)
{
    if (FWidget)
        FWidget->Move(FWidget->Left(), Value);
}

bool TFormControlObj::SetTabOrder(int Order)
{
    if (!FWidget)
        return false;
    // The result tells the caller whether a widget actually took the number.
    FWidget->SetTabOrder(Order);
    return true;
}

void TFormControlObj::SetTabStop(bool Value)
{
    if (FWidget)
        FWidget->SetTabStop(Value);
}

bool TFormControlObj::GetSubmission(int, QString& S) const
{
    // The plain control has nothing to submit; S is emptied so that no earlier text is left in it.
    S.clear();
    return false;
}

void TFormControlObj::Hide()
{
    if (FWidget)
        FWidget->SetVisible(false);
}

void TFormControlObj::Show()
{
    if (FWidget)
        FWidget->SetVisible(true);
}

void TFormControlObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t, TFontObj*)
{
    if (GetHidden())
        return;
    // Marks the control as drawn, which keeps ActivateTabbing from parking it off screen and
    // DeactivateTabbing from hiding it. A hidden control returns before this.
    ShowIt = true;
    DrawInline1(Canvas, X, Y);
}

void TFormControlObj::DrawInline1(QPainter*, int32_t X1, int32_t Y1)
{
    // A printed copy paints a picture instead; it never moves the original.
    if (FBorrowed || IsCopy() || !FWidget)
        return;
    FWidget->Move(X1, Y1);
    FWidget->SetVisible(true);
}

bool TFormControlObj::DrawLiveControl(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    if (FBorrowed || IsCopy())
        return false;
    // The class name is needed: derived DrawInline1 methods call this one, and a virtual call
    // would lead straight back to them without end. False tells the caller to paint a picture
    // instead.
    TFormControlObj::DrawInline1(Canvas, X1, Y1);
    return true;
}

void TFormControlObj::DrawLogicInline(QPainter*, TFontObj*, int32_t AvailableWidth, int32_t)
{
    if (!PercentWidth)
        return;
    // FWidth holds a percentage here, and the width is worked out anew for each line width. At 100
    // percent of 600 with 5 pixels of space on each side, W is 600 and the widget gets 590. It
    // never gets less than 10.
    const int32_t W = int32_t(std::lround(double(FWidth) * AvailableWidth / 100.0));
    SetClientWidth(std::max(10, std::min(W, AvailableWidth - HSpaceL - HSpaceR)));
}

void TFormControlObj::ProcessProperties(TProperties* Prop)
{
    if (!Prop)
        return;
    ThtVMarginArray VM;
    Prop->GetVMarginArray(VM);
    FEmSize = Prop->GetEmSize();
    FExSize = Prop->GetExSize();
    const QVariant& WV = MarginAt(VM, piWidth);
    // The percent sign has to be looked for in the raw value, because the conversion below leaves
    // plain numbers.
    PercentWidth = WV.typeId() == QMetaType::QString && WV.toString().contains(u'%');
    ThtMarginArray M{};
    // With 100 as the base width, 50% comes out as 50, so for a percentage the converted number is
    // the percentage itself.
    ConvertObjectMargins(VM, 100, 200, FEmSize, FExSize, 4, M,
                         Document() ? Document()->PixelsPerInch() : 96);
    VSpaceT = 1;
    VSpaceB = 1;
    auto Space = [&M](int I, int32_t& Target) {
        // A margin the style does not set keeps the present space, which is 1 for top and bottom.
        if (MarginAt(M, I) != UnsetValue)
            Target = MarginAt(M, I);
    };
    Space(MarginLeft, HSpaceL);
    Space(MarginRight, HSpaceR);
    Space(MarginTop, VSpaceT);
    Space(MarginBottom, VSpaceB);
    auto Width = [&M](int I) { return std::max(0, MarginAt(M, I) == UnsetValue ? 0 : MarginAt(M, I)); };
    if (Prop->HasBorderStyle()) {
        // The border lies outside the widget, so its width is added to the space around it. Top
        // and bottom are also remembered, to be taken off the height.
        HSpaceL += Width(BorderLeftWidth);
        HSpaceR += Width(BorderRightWidth);
        BordT = Width(BorderTopWidth);
        BordB = Width(BorderBottomWidth);
        VSpaceT += BordT;
        VSpaceB += BordB;
    }
    const int32_t W = MarginAt(M, piWidth);
    if (W > 0 && W != UnsetValue && W != AutoValue) {
        if (PercentWidth) {
            // A percentage above 100 is dropped altogether rather than cut to 100.
            if (W <= 100)
                FWidth = W;
            else
                PercentWidth = false;  // keeps its default width
        } else
            FWidth = std::min(W, cMaxObjectSize);
    }
    const int32_t H = MarginAt(M, piHeight);
    // The styled height includes the border: 40 with borders of 2 and 2 leaves 36 for the widget.
    if (H > 0 && H != UnsetValue && H != AutoValue)
        FHeight = std::max(0, std::min(H, cMaxObjectSize) - BordT - BordB);
    // Align is read only after a call has reported success, so one variable can serve both
    // properties.
    ThtAlignmentStyle Align;
    if (Prop->GetVertAlign(Align))
        VertAlign = Align;
    if (Prop->GetFloat(Align))
        FFloating = Align;
    BkColor = Prop->GetBackgroundColor();
}

void TFormControlObj::EnterEvent()
{
    if (FBorrowed || IsCopy())
        return;
    // Set before the repaint is requested, since drawing uses it to decide on the focus frame.
    Active = true;
    ThtDocument* Doc = Document();
    if (!Doc)
        return;
    Doc->InvalidatePaintPanel();
    if (Doc->ControlEnterEvent)
        Doc->ControlEnterEvent(this);
    if (Doc->ObjectFocus && !OnFocusMessage.isEmpty())
        Doc->ObjectFocus(Doc->OwnerObject(), this, OnFocusMessage);
    // Saved after the focus event, so whatever its handler changes counts as the starting state
    // and is not reported as a user's change on leaving. Without a change message there is no need
    // to save.
    if (!OnChangeMessage.isEmpty())
        SaveContents();
}

void TFormControlObj::ExitEvent()
{
    Active = false;
    // The change is reported before the blur event, while the saved state from EnterEvent is still
    // the one to compare with.
    if (!OnChangeMessage.isEmpty())
        DoOnChange();
    ThtDocument* Doc = Document();
    if (!Doc)
        return;
    if (Doc->ObjectBlur && !OnBlurMessage.isEmpty())
        Doc->ObjectBlur(Doc->OwnerObject(), this, OnBlurMessage);
    // Painted once more so that the focus frame disappears from the page.
    Doc->InvalidatePaintPanel();
}

void TFormControlObj::FormControlClick()
{
    ThtDocument* Doc = Document();
    // Unlike focus and blur, a click is passed on even when the control has no message for it.
    if (Doc && Doc->ObjectClick)
        Doc->ObjectClick(Doc->OwnerObject(), this, OnClickMessage);
}

void TFormControlObj::HandleMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    ThtDocument* Doc = Document();
    if (Doc && Doc->ControlMouseMoveEvent)
        Doc->ControlMouseMoveEvent(this, Shift, X, Y);
}

void TFormControlObjList::ActivateTabbing()
{
    // A widget must be visible to take the focus by Tab, so controls not drawn in the view are
    // shown far off screen instead of being hidden. Those already drawn keep their place.
    for (TFormControlObj* C : FItems)
        if (ThtFormWidget* W = C->TheControl(); W && !C->ShowIt) {
            // Every scrolled paint comes here: a widget already parked costs nothing more.
            if (W->Left() != cOffScreenLeft)
                W->Move(cOffScreenLeft, W->Top());
            if (!W->Visible())
                W->SetVisible(true);
        }
}

void TFormControlObjList::DeactivateTabbing()
{
    // The counterpart: controls that were not drawn are hidden again and drop out of tabbing,
    // while drawn ones stay visible.
    for (TFormControlObj* C : FItems)
        if (ThtFormWidget* W = C->TheControl(); W && !C->ShowIt)
            W->SetVisible(false);
}
