// Check boxes, radio buttons and the form's radio groups.
#include "html/layout/form_checks.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/box_borders.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/section_cells.h"

#include <QPainter>
#include <QtCore/qnamespace.h>

namespace {

bool HasChecked(const TAttributeList* L)
{
    // T is only there because Find wants a place for its result; it is not read afterwards. A null
    // list counts as unchecked.
    TAttribute* T = nullptr;
    return L && L->Find(TAttrSymb::CheckedSy, T);
}

bool OneBitDevice(const QPainter* Canvas)
{
    // Without a canvas or a device the answer is false, so the radio button then keeps its
    // two-coloured ring instead of the black one.
    const QPaintDevice* Device = Canvas ? Canvas->device() : nullptr;
    return Device && Device->depth() == 1;
}

ThtThemedColorFunc ThemedBy(const ThtDocument* Doc)
{
    if (!Doc)
        return {};
    // The function keeps the bare Doc pointer, so it may not outlive the document. Here it is
    // built for one frame drawing call. Without a document the result is an empty function, which
    // must be tested before it is called.
    return [Doc](ThtColor C, ThtStyleElement E) { return Doc->ThemedColorToRGB(C, E); };
}

QColor Themed(const ThtDocument* Doc, ThtColor C)
{
    // Without a document there is no theme to ask, and the colour is converted directly.
    return ThtColorToQColor(Doc ? Doc->ThemedColorToRGB(C, ThtStyleElement::htseClient) : ThtColorToRGB(C));
}

// The platform's focus rectangle: a dotted frame, edges right and bottom
// exclusive.
void DrawFocusFrame(QPainter* Canvas, int32_t L, int32_t T, int32_t R, int32_t B)
{
    if (!Canvas)
        return;
    // Pen and brush belong to the page being painted, so both are put back before returning.
    Canvas->save();
    QPen Pen(Qt::black);
    Pen.setStyle(Qt::DotLine);
    Canvas->setPen(Pen);
    Canvas->setBrush(Qt::NoBrush);
    Canvas->drawRect(QRect(QPoint(L, T), QPoint(R - 1, B - 1)));
    Canvas->restore();
}

// Arrow keys reach the form, which moves within a radio group.
std::function<bool(int)> ArrowKeysTo(TFormControlObj* Ctrl)
{
    // The lambda holds the bare control pointer. That works because the control's destructor
    // clears OnArrowKey, even if a printed copy keeps the widget alive.
    return [Ctrl](int Key) {
        if (!Ctrl->MyForm)
            return false;
        // AKeyDown takes its key by reference and sets it to 0 when it has used it. Here that
        // changes the lambda's own parameter, and the zero becomes the result true, meaning the
        // key is consumed.
        Ctrl->MyForm->AKeyDown(Ctrl->TheControl(), Key);
        return Key == 0;
    };
}

}  // namespace

// --- check boxes

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                                 const TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop)
{
    // Applies to a missing value and to value="" alike. A checked box named news then submits
    // news=on, and SetData matches it by "on" as well.
    if (FValue.isEmpty())
        FValue = QStringLiteral("on");
    // Replaces the bottom alignment that the base constructor has just set. A vertical-align from
    // the style can still change it later in ProcessProperties.
    VertAlign = ThtAlignmentStyle::aBaseline;
    IsChecked = HasChecked(L);  // present is enough, whatever its value
    WasChecked = IsChecked;
    // The widget must exist before the lines below use it. CreateWidget also installs a click
    // handler, which is why it is taken off again before the initial state is set.
    CreateWidget(ThtFormWidget::TKind::fwCheckBox);
    FWidget->SetWidth(13);
    FWidget->SetHeight(13);
    FWidget->OnArrowKey = ArrowKeysTo(this);
    // The initial state raises no click.
    FWidget->OnClick = nullptr;
    FWidget->SetChecked(IsChecked);
    FWidget->OnClick = [this] { FormControlClick(); };
}

// The base shares the source's widget instead of making one, so Checked() on a copy reports what
// the user has set on the original, and that is what gets printed.
TCheckBoxFormControlObj::TCheckBoxFormControlObj(TCellBasic* Parent, const TCheckBoxFormControlObj& Source)
    : TFormControlObj(Parent, Source), WasChecked(Source.WasChecked), IsChecked(Source.IsChecked)
{
}

std::unique_ptr<TSectionBase> TCheckBoxFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TCheckBoxFormControlObj>(Parent, *this);
}

bool TCheckBoxFormControlObj::Checked() const { return FWidget && FWidget->Checked(); }

void TCheckBoxFormControlObj::SetChecked(bool Value)
{
    if (FWidget)
        FWidget->SetChecked(Value);
}

void TCheckBoxFormControlObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    // The shift goes to both the top and the baseline, so whichever of them places the control
    // moves by the same pixel. A floating box is not aligned to a line and stays where it is.
    const int32_t Lower = IsFloating() ? 0 : 1;
    TFormControlObj::DrawInline(Canvas, X, Y + Lower, YBaseline + Lower, FO);
}

void TCheckBoxFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    ThtDocument* Doc = Document();
    if (DrawLiveControl(Canvas, X1, Y1)) {
        // The focus frame is painted on the page around the live widget: a 13 pixel box with 3
        // pixels of space on each side runs from -3 to 16.
        if (Active && Doc && Doc->ShowFocusRect())
            DrawFocusFrame(Canvas, GetLeft() - 3, GetTop() - 3, GetLeft() + 16, GetTop() + 16);
        return;
    }
    if (!Canvas || !FWidget)
        return;
    const int32_t W = FWidget->Width();
    const int32_t H = FWidget->Height();
    // From here on a picture is drawn for a copy, whose shared widget must stay where the original
    // put it. The size still comes from that widget.
    DrawFormControlFrame(*Canvas, X1, Y1, X1 + W, Y1 + H, false, Doc && Doc->PrintMonoBlack, Disabled,
                         ThtColor(0xFFFFFF), ThemedBy(Doc));
    if (!Checked())
        return;
    Canvas->save();
    Canvas->setPen(QPen(Qt::black, 1));
    const int32_t Y = Y1 + H / 2;
    // For a 13 by 13 box at 0,0, Y is 6 and the tick runs from 3,6 down to 5,8 and up to 9,4.
    const QPoint Tick[3] = {QPoint(X1 + 3, Y), QPoint(X1 + 5, Y + 2), QPoint(X1 + 9, Y - 2)};
    Canvas->drawPolyline(Tick, 3);
    Canvas->restore();
}

bool TCheckBoxFormControlObj::GetSubmission(int Index, QString& S) const
{
    S.clear();
    // A check box has at most one entry to submit, at index 0. An unchecked box has none, so its
    // name does not appear in the submission. S is empty whenever the result is false.
    if (Index != 0 || !Checked())
        return false;
    S = FName + u'=' + FValue;
    return true;
}

// Goes through the widget, so a box whose state really changes also raises its click event.
void TCheckBoxFormControlObj::ResetToValue() { SetChecked(IsChecked); }

void TCheckBoxFormControlObj::SetData(int, const QString& V)
{
    // A value that does not match leaves the box as it is. Clearing is the job of SetDataInit, so
    // several values can be fed in one after another without undoing each other.
    if (V.compare(FValue, Qt::CaseInsensitive) == 0)
        SetChecked(true);
}

void TCheckBoxFormControlObj::SetDataInit() { SetChecked(false); }

void TCheckBoxFormControlObj::SaveContents() { WasChecked = Checked(); }

void TCheckBoxFormControlObj::DoOnChange()
{
    // WasChecked is the state saved by SaveContents when the control got the focus. Ticking and
    // unticking again before leaving therefore reports nothing.
    if (Checked() != WasChecked)
        ReportObjectChange();
}

// --- radio buttons

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TCellBasic* Parent, int32_t Position,
                                                       const TAttributeList* L, const TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop)
{
    VertAlign = ThtAlignmentStyle::aBaseline;
    IsChecked = HasChecked(L);
    CreateWidget(ThtFormWidget::TKind::fwRadioButton);
    // While the group is being sorted out and the initial state is set, no click may reach
    // RadioClick, so the handler is installed as the last step.
    FWidget->OnClick = nullptr;
    ThtDocument* Doc = Document();
    const bool Small = !Doc || Doc->PixelsPerInch() <= 100;
    FWidget->SetWidth(Small ? 13 : 16);
    FWidget->SetHeight(Small ? 14 : 16);
    FWidget->OnArrowKey = ArrowKeysTo(this);

    // The group as far as it is built: the last checked member wins, the
    // first member of a group without one is its tab stop.
    bool GroupFound = false;
    if (!FName.isEmpty() && MyForm)
        for (int I = 0; I < MyForm->Count(); ++I) {
            auto* Other = dynamic_cast<TRadioButtonFormControlObj*>(MyForm->Control(I));
            if (!Other || Other == this || Other->Name().compare(FName, Qt::CaseInsensitive) != 0)
                continue;
            // An unchecked newcomer needs to know just whether the group already has a member, so
            // the first one found ends the search. A checked newcomer has to visit them all.
            if (!IsChecked) {
                GroupFound = true;
                break;
            }
            // IsChecked is cleared too, otherwise a reset would bring the older button back. With
            // A checked, B plain and C checked, A loses its state and tab stop when C is built, B
            // has no tab stop, and C ends up checked.
            Other->IsChecked = false;
            Other->WasChecked = false;
            Other->SetChecked(false);
            Other->SetTabStop(false);
        }
    // Without a name or a form no group is ever found, so such an unchecked button stays reachable
    // by Tab.
    if (!IsChecked)
        FWidget->SetTabStop(!GroupFound);
    WasChecked = IsChecked;
    FWidget->SetChecked(IsChecked);
    FWidget->OnClick = [this] { RadioClick(); };
}

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TCellBasic* Parent, const TRadioButtonFormControlObj& Source)
    : TFormControlObj(Parent, Source), WasChecked(Source.WasChecked), IsChecked(Source.IsChecked), FColor(Source.FColor)
{
}

std::unique_ptr<TSectionBase> TRadioButtonFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TRadioButtonFormControlObj>(Parent, *this);
}

bool TRadioButtonFormControlObj::Checked() const { return FWidget && FWidget->Checked(); }

void TRadioButtonFormControlObj::SetChecked(bool Value)
{
    if (FWidget)
        FWidget->SetChecked(Value);
}

void TRadioButtonFormControlObj::SetColor(ThtColor Value)
{
    // Set on every paint: only a change may touch the widget, or its
    // repaint would paint the page again.
    if (Value == FColor)
        return;
    FColor = Value;
    if (FWidget)
        FWidget->SetColor(Value);
}

void TRadioButtonFormControlObj::RadioClick()
{
    // The group is settled before the click event goes out, so its handler already sees a single
    // checked button.
    if (MyForm)
        MyForm->DoRadios(this);
    FormControlClick();
}

void TRadioButtonFormControlObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline,
                                            TFontObj* FO)
{
    // As with the check box, top and baseline move together and floating buttons are not shifted.
    const int32_t Lower = IsFloating() ? 0 : 2;
    TFormControlObj::DrawInline(Canvas, X, Y + Lower, YBaseline + Lower, FO);
}

void TRadioButtonFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    ThtDocument* Doc = Document();
    if (DrawLiveControl(Canvas, X1, Y1)) {
        // The live widget is given the colour behind it: that of its table cell if the cell has a
        // valid one, otherwise the document's.
        TCellBasic* Cell = OwnerCell();
        if (Cell && Cell->BkGnd && Cell->BkColor.isValid())
            SetColor(RGBColor(Cell->BkColor.red(), Cell->BkColor.green(), Cell->BkColor.blue()));
        else if (Doc)
            SetColor(Doc->BackGround);
        if (Active && Doc && Doc->ShowFocusRect()) {
            const int32_t L = GetLeft(), T = GetTop();
            // The two frames follow the two widget sizes from the constructor: 13 by 14 up to 100
            // pixels per inch, 16 by 16 above.
            if (Doc->PixelsPerInch() <= 100)
                DrawFocusFrame(Canvas, L - 3, T - 2, L + 16, T + 16);
            else
                DrawFocusFrame(Canvas, L - 2, T - 2, L + 18, T + 18);
        }
        return;
    }
    if (!Canvas)
        return;
    // Black and white needs both the document's setting and a one-bit device; on any other device
    // the themed colours are used.
    const bool Mono = Doc && Doc->PrintMonoBlack && OneBitDevice(Canvas);
    constexpr int32_t D = 14;
    Canvas->save();
    Canvas->setBrush(Disabled && !Mono ? Themed(Doc, clBtnFace) : QColor(Qt::white));
    Canvas->setPen(Qt::white);
    Canvas->drawEllipse(QRect(X1, Y1, D - 1, D - 1));
    // The ring: shadow on the upper left half, highlight on the lower right.
    const int PenWidth = Mono ? 1 : 2;
    QPen Pen(Mono ? QColor(Qt::black) : Themed(Doc, clBtnShadow), PenWidth);
    Canvas->setBrush(Qt::NoBrush);
    Canvas->setPen(Pen);
    // The ring is drawn half a pen width inside the 14 pixel box so that its stroke does not spill
    // over. With a pen of 2, H is 1 and the ring is 12 wide, so the stroke covers 0 to 14.
    const double H = PenWidth / 2.0;
    const QRectF Ring(X1 + H, Y1 + H, D - PenWidth, D - PenWidth);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // arc runs from 45 to 225 degrees, the next one from there back to 45.
    Canvas->drawArc(Ring, 45 * 16, 180 * 16);
    if (!Mono) {
        Pen.setColor(Themed(Doc, clBtnHighlight));
        Canvas->setPen(Pen);
    }
    Canvas->drawArc(Ring, 225 * 16, 180 * 16);
    if (Checked()) {
        Canvas->setPen(Qt::black);
        Canvas->setBrush(Qt::black);
        Canvas->drawEllipse(QRect(X1 + 5, Y1 + 5, 3, 3));
    }
    Canvas->restore();
}

bool TRadioButtonFormControlObj::GetSubmission(int Index, QString& S) const
{
    S.clear();
    if (Index != 0 || !Checked())
        return false;
    S = FName + u'=' + FValue;
    return true;
}

// The constructor leaves at most one checked start state in a named group, so the order in which
// the members are reset does not change the final state.
void TRadioButtonFormControlObj::ResetToValue() { SetChecked(IsChecked); }

void TRadioButtonFormControlObj::SetData(int, const QString& V)
{
    if (V.compare(FValue, Qt::CaseInsensitive) == 0)
        SetChecked(true);
}

void TRadioButtonFormControlObj::SaveContents() { WasChecked = Checked(); }

void TRadioButtonFormControlObj::DoOnChange()
{
    if (Checked() != WasChecked)
        ReportObjectChange();
}

// --- radio groups of a form

void THtmlForm::DoRadios(TRadioButtonFormControlObj* Radio)
{
    // Unnamed buttons belong to no group; each is on its own and unchecks nothing.
    if (!Radio || Radio->Name().isEmpty())
        return;
    for (const auto& C : ControlList) {
        auto* Other = dynamic_cast<TRadioButtonFormControlObj*>(C.get());
        if (!Other || Other == Radio || Other->Name().compare(Radio->Name(), Qt::CaseInsensitive) != 0)
            continue;
        Other->SetChecked(false);
        Other->SetTabStop(false);
        // The others lose their check without a click of their own, so each is asked here to
        // report a change if its state differs from the saved one.
        Other->DoOnChange();
    }
}

void THtmlForm::AKeyDown(const ThtFormWidget* Sender, int& Key)
{
    const bool Back = Key == Qt::Key_Left || Key == Qt::Key_Up;
    const bool Forward = Key == Qt::Key_Right || Key == Qt::Key_Down;
    if (!Sender || !(Back || Forward))
        return;
    TRadioButtonFormControlObj* From = nullptr;
    // The sender is a widget, so its control is found by comparing pointers.
    for (const auto& C : ControlList)
        if (auto* R = dynamic_cast<TRadioButtonFormControlObj*>(C.get()); R && R->TheControl() == Sender)
            From = R;
    if (!From)
        return;  // check boxes leave arrows to the viewer
    const QString Group = From->Name();
    const int N = Count();
    bool Passed = false;
    for (int K = 0; K < N; ++K) {
        // Left and Up walk the list from the end, so the same search for the next member after
        // From serves both directions. With four controls and Back, K = 0 looks at control 3.
        auto* R = dynamic_cast<TRadioButtonFormControlObj*>(Control(Back ? N - 1 - K : K));
        if (!R || R->Name().compare(Group, Qt::CaseInsensitive) != 0)
            continue;
        if (R == From)
            Passed = true;
        else if (Passed) {
            // Focus comes first: entering the control saves its old state if it has a change
            // message, and the check that follows can then be noticed as a change on leaving.
            // SetChecked in turn raises RadioClick, which unchecks the rest.
            if (ThtFormWidget* W = R->TheControl())
                W->SetFocus();
            R->SetChecked(true);
            break;
        }
    }
    // No wrap-around: at either end of the group the key does nothing.
    Key = 0;
}
