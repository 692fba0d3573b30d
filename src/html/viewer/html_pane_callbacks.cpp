// What the parser and the document ask of the viewer: media queries, META
// refresh, deferred form submission, focus scrolling, inline frames.

#include "html/viewer/html_pane.h"

#include "html/layout/font_runs.h"
#include "html/layout/form_controls.h"
#include "html/layout/html_document.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"
#include "html/viewer/link_tab_control.h"
#include "html/viewer/paint_panel.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

bool Compare(ThtMediaOperator Oper, double A, double V)
{
    switch (Oper) {
    case ThtMediaOperator::moEq:
        return A == V;
    case ThtMediaOperator::moLe:
        return A <= V;
    case ThtMediaOperator::moGe:
        return A >= V;
    case ThtMediaOperator::moLt:
        return A < V;
    case ThtMediaOperator::moGt:
        return A > V;
    default:
        return false;
    }
}

bool IntegerTest(const ThtMediaExpression& E, int32_t A, int32_t Limit)
{
    if (E.Oper == ThtMediaOperator::moIs)
        return A > 0;
    bool Ok = false;
    const int V = E.Expression.toString().trimmed().toInt(&Ok);
    return Ok && V >= 0 && V <= Limit && Compare(E.Oper, A, V);
}

} // namespace

// ---------------------------------------------------------------------------
// Media queries: the viewer is a screen of the control's size.

void THtmlPane::MatchMediaQuery(void*, const ThtMediaQuery& MediaQuery, bool& MediaMatchesQuery)
{
    const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize ScreenSize = Screen ? Screen->size() : QSize();
    // An em (and a rem) of a media query is the initial font size, not the
    // page's or the control's.
    constexpr int32_t cInitialEm = 16;

    // True or false; a test that cannot be judged (an unknown feature or
    // value) makes the whole query false, "not" or no "not".
    bool Unknown = false;
    const auto LengthTest = [&](const ThtMediaExpression& E, int32_t A) {
        if (E.Oper == ThtMediaOperator::moIs)
            return A > 0;
        QString V = E.Expression.toString().trimmed().toLower();
        if (V.endsWith(QLatin1String("rem")))
            V.remove(V.size() - 3, 1);
        // Not rounded: "(min-width: 800.5px)" is false at 800 pixels.
        double Px = -1;
        const bool Length = LengthToPixels(V, false, A, cInitialEm, cInitialEm / 2, PixelsPerInch(), Px);
        // Only 0 may go without a unit.
        bool Number = false;
        V.toDouble(&Number);
        if (!Length || Px < 0 || (Number && V.toDouble() != 0)) {
            Unknown = true;
            return false;
        }
        return Compare(E.Oper, A, Px);
    };

    bool Ok = MediaQuery.MediaType == ThtMediaType::mtAll || MediaQuery.MediaType == ThtMediaType::mtScreen;
    for (const ThtMediaExpression& E : MediaQuery.Expressions) {
        bool Test = false;
        switch (E.Feature) {
        case ThtMediaFeature::mfWidth:
            Test = LengthTest(E, width());
            break;
        case ThtMediaFeature::mfHeight:
            Test = LengthTest(E, height());
            break;
        case ThtMediaFeature::mfDeviceWidth:
            Test = LengthTest(E, ScreenSize.width());
            break;
        case ThtMediaFeature::mfDeviceHeight:
            Test = LengthTest(E, ScreenSize.height());
            break;
        case ThtMediaFeature::mfOrientation: {
            const QString V = E.Expression.toString().trimmed().toLower();
            if (V == QLatin1String("landscape"))
                Test = width() > height();
            else if (V == QLatin1String("portrait"))
                Test = width() <= height();
            else
                Unknown = true;
            break;
        }
        case ThtMediaFeature::mfColor:
            Test = IntegerTest(E, 8, INT32_MAX);
            break;
        case ThtMediaFeature::mfMonochrome:
            // A colour screen has no bits of a monochrome one.
            Test = IntegerTest(E, 0, INT32_MAX);
            break;
        case ThtMediaFeature::mfColorIndex:
            Test = IntegerTest(E, 0, INT32_MAX);
            break;
        case ThtMediaFeature::mfGrid:
            Test = IntegerTest(E, 0, 1);
            break;
        default:
            Unknown = true;
            break;
        }
        Ok = Ok && Test;
    }
    // A query that does not match leaves an earlier answer as it was.
    if (!Unknown && Ok != MediaQuery.Negated)
        MediaMatchesQuery = true;
}

// ---------------------------------------------------------------------------
// META elements

void THtmlPane::HandleMeta(QObject*, const QString& HttpEq, const QString& Name, const QString& Content)
{
    if (OnMeta())
        OnMeta()(this, HttpEq, Name, Content);
    if (!OnMetaRefresh() || HttpEq.compare(QLatin1String("refresh"), Qt::CaseInsensitive) != 0)
        return;
    const qsizetype Semi = Content.indexOf(u';');
    bool Ok = false;
    const int Delay = (Semi < 0 ? Content : Content.left(Semi)).trimmed().toInt(&Ok);
    if (!Ok || Delay < 0)
        return;
    const qsizetype U = Content.toLower().indexOf(QLatin1String("url="));
    FRefreshURL = U < 0 ? QString() : Content.mid(U + 4).trimmed();
    FRefreshDelay = Delay == 0 ? 1 : Delay;
}

// ---------------------------------------------------------------------------
// What the document reports to its viewer

void THtmlPane::ConnectDocumentCallbacks()
{
    FSectionList->ControlEnterEvent = [this](TFormControlObj* Control) {
        if (Control)
            FormControlEnter(Control->DrawYY);
    };
    // Links take the keyboard focus through small controls on the panel.
    FSectionList->Links.FocusControlFactory = &CreateLinkTabControl;
    FSectionList->Links.OnControlEnter = [this](TFontObj* Link) { LinkEnter(Link); };
    FSectionList->ControlMouseMoveEvent = [this](TFormControlObj* Control, Qt::KeyboardModifiers Shift, int32_t X,
                                                 int32_t Y) { ControlMouseMove(Control, Shift, X, Y); };
    SetOnFormSubmit(OnFormSubmit());
    SetOnObjectBlur(OnObjectBlur());
    SetOnObjectChange(OnObjectChange());
    SetOnObjectClick(OnObjectClick());
    SetOnObjectFocus(OnObjectFocus());
    ConnectDragEvents();
}

namespace {

// The document's form control event for a viewer event (both take the
// sender, the control object and the element's script text); none for none.
template <class E>
ThtFormObjectEvent FormObjectEvent(const E& Event)
{
    if (!Event)
        return nullptr;
    return [Event](QObject* Sender, TFormControlObj* Obj, const QString& Message) { Event(Sender, Obj, Message); };
}

} // namespace

void THtmlPane::SetOnObjectBlur(const ThtObjectEvent& Value)
{
    THtBase::SetOnObjectBlur(Value);
    if (FSectionList)
        FSectionList->ObjectBlur = FormObjectEvent(Value);
}

void THtmlPane::SetOnObjectChange(const ThtObjectEvent& Value)
{
    THtBase::SetOnObjectChange(Value);
    if (FSectionList)
        FSectionList->ObjectChange = FormObjectEvent(Value);
}

void THtmlPane::SetOnObjectClick(const TObjectClickEvent& Value)
{
    THtBase::SetOnObjectClick(Value);
    if (FSectionList)
        FSectionList->ObjectClick = FormObjectEvent(Value);
}

void THtmlPane::SetOnObjectFocus(const ThtObjectEvent& Value)
{
    THtBase::SetOnObjectFocus(Value);
    if (FSectionList)
        FSectionList->ObjectFocus = FormObjectEvent(Value);
}

std::function<void(QObject*, TFormControlObj*, QString&)> THtmlPane::OnFileBrowse() const
{
    return FSectionList ? FSectionList->FileBrowse : nullptr;
}

void THtmlPane::SetOnFileBrowse(const std::function<void(QObject*, TFormControlObj*, QString&)>& Value)
{
    if (FSectionList)
        FSectionList->FileBrowse = Value;
}

// ---------------------------------------------------------------------------
// Drag and drop over the paint panel

void THtmlPane::SetOnDragDrop(const TDragDropEvent& Value)
{
    THtBase::SetOnDragDrop(Value);
    ConnectDragEvents();
}

void THtmlPane::SetOnDragOver(const TDragOverEvent& Value)
{
    THtBase::SetOnDragOver(Value);
    ConnectDragEvents();
}

void THtmlPane::ConnectDragEvents()
{
    if (!FPaintPanel)
        return;
    std::function<void(QObject*, int, int)> Drop;
    if (OnDragDrop())
        Drop = [this](QObject* Source, int X, int Y) { HtmlDragDrop(FPaintPanel, Source, X, Y); };
    std::function<void(QObject*, int, int, TDragState, bool&)> Over;
    if (OnDragOver())
        Over = [this](QObject* Source, int X, int Y, TDragState State, bool& Accept) {
            HtmlDragOver(FPaintPanel, Source, X, Y, State, Accept);
        };
    FPaintPanel->SetDragEvents(std::move(Drop), std::move(Over));
}

// ---------------------------------------------------------------------------
// Form submission runs from the event loop, after the click or key that
// caused it has been handled. Without a handler the document builds no
// submission at all.

void THtmlPane::SetOnFormSubmit(const TFormSubmitEvent& Value)
{
    FOnFormSubmit = Value;
    if (!FSectionList)
        return;
    if (Value)
        FSectionList->SubmitForm = [this](QObject* Sender, const QString& Action, const QString& Target,
                                          const QString& EncType, const QString& Method, const QStringList& Results) {
            FormSubmitCallback(Sender, Action, Target, EncType, Method, Results);
        };
    else
        FSectionList->SubmitForm = nullptr;
}

void THtmlPane::FormSubmitCallback(QObject*, const QString& Action, const QString& Target, const QString& EncType,
                                   const QString& Method, const QStringList& Results)
{
    if (!OnFormSubmit())
        return;
    FAction = Action;
    FFormTarget = Target;
    FEncType = EncType;
    FMethod = Method;
    FStringList = Results;
    // Each submission carries its own data: two submissions before the loop
    // runs must not both report the second.
    QMetaObject::invokeMethod(
        this,
        [this, Action, Target, EncType, Method, Results] {
            if (OnFormSubmit())
                OnFormSubmit()(this, Action, Target, EncType, Method, Results);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Focus scrolling

void THtmlPane::ControlEnter(QObject*)
{
    update();
}

void THtmlPane::FormControlEnter(int32_t DrawYY)
{
    const int32_t Pos = VScrollBarPosition();
    const int32_t H = FPaintPanel ? FPaintPanel->height() : height();
    if (DrawYY < Pos || DrawYY > Pos + H - 20) {
        SetVScrollBarPosition(DrawYY - H / 2);
        update();
    }
}

void THtmlPane::LinkEnter(const TFontObj* Link)
{
    if (!Link || NoJump)
        return;
    const int32_t Y = Link->YValue();
    const int32_t Pos = VScrollBarPosition();
    const int32_t H = FPaintPanel ? FPaintPanel->height() : height();
    if (Y < Pos)
        SetVScrollBarPosition(Y);
    else if (Y > Pos + H - 30)
        SetVScrollBarPosition(Y - H / 2);
    update();
    if (FPaintPanel)
        FPaintPanel->update();
}

// ---------------------------------------------------------------------------
// Inline frames

TViewerBase* THtmlPane::CreateIFrameControl()
{
    TViewerBase* Result = nullptr;
    if (OnCreateIFrameControl())
        Result = OnCreateIFrameControl()(this, FPaintPanel);
    else
        Result = CreateCopy(FPaintPanel, *this);
    if (Result)
        Result->move(-4000, Result->y());
    return Result;
}
