/*
 * Restores a window's position, size, state and list view columns from the registry when its form
 * is created, and writes them back when it is destroyed. CreateForm has to run first: it makes the
 * registry object and fixes the placement widget that the restoring and storing methods share.
 * DestroyForm drops that object, after which loads return their defaults. A created window stays
 * transparent until FormShown posts an event whose handling makes it opaque. Free functions supply
 * the main form, screen geometry and work area fitting, and an application-wide filter reports
 * menu opening and closing to the active form.
 */
#include "framework/base_form.h"
#include "design/animation_list_view.h"

#include "controls/control_props.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "controls/search_box.h"
#include "platform/log_file.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWindow>

using vesk::platform::TRegistry;
using vesk::platform::TRegistryRoot;

namespace {
// Registered at run time, so the number cannot collide with another event type registered in the
// process; HandleFormEvent recognises its own event by it.
const QEvent::Type cAlphaBlendOffEvent = QEvent::Type(QEvent::registerEventType());

// The guarded pointer turns null when the main form is deleted, so GetApplicationMainForm returns
// null then and not a dangling pointer.
QPointer<QWidget>& mainForm()
{
    static QPointer<QWidget> form;
    return form;
}

std::function<bool()>& videoRecordingHook()
{
    static std::function<bool()> hook;
    return hook;
}

// While this function is empty, the real screens are asked; a set source replaces both the full
// bounds and the work areas.
std::function<QList<QRect>()>& monitorSource()
{
    static std::function<QList<QRect>()> source;
    return source;
}

// The centre as the desktop computes it, with the right and bottom edges
// outside the rectangle.
QPoint centreOf(const QRect& aRect)
{
    // QRect::center() counts the right edge as inside: a width of 100 at left 0 gives 49 there,
    // but 50 here.
    return {aRect.left() + aRect.width() / 2, aRect.top() + aRect.height() / 2};
}

// The monitor holding the middle of a widget (the first monitor when none does).
QRect monitorOf(const QWidget* aWidget)
{
    const QList<QRect> monitors = GetMonitorBounds();
    // Without a monitor the result is a null rectangle, which RestorePlacement tests before it
    // centres anything.
    if (monitors.isEmpty())
        return {};
    const QPoint centre = centreOf(QRect(aWidget->pos(), aWidget->size()));
    for (const QRect& m : monitors)
        if (m.contains(centre))
            return m;
    return monitors.first();
}

// Keeps the rectangle a maximised MDI child returns to (a sub-window has
// no normal geometry of its own to ask for).
class TNormalRectTracker : public QObject
{
public:
    // The watched widget is the parent, so the tracker cannot outlive the widget it points to.
    explicit TNormalRectTracker(QWidget* aWidget) : QObject(aWidget), fWidget(aWidget) { aWidget->installEventFilter(this); }
    QRect fNormalRect;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        // Geometry counts only in the normal state; the resize to the maximised size would
        // otherwise replace the rectangle to return to.
        if (aWatched == fWidget && (aEvent->type() == QEvent::Move || aEvent->type() == QEvent::Resize) &&
            !(fWidget->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            fNormalRect = QRect(fWidget->pos(), fWidget->size());
        return false;
    }

private:
    QWidget* fWidget;
};

// Accepts True and False in either case, or a whole number where anything but 0 is true, so "-1"
// reads as true. On failure the result is False and aValue keeps what it held.
bool parseBoolean(const QString& aText, bool& aValue)
{
    const QString t = aText.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        aValue = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        aValue = false;
        return true;
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok)
        return false;
    aValue = n != 0;
    return true;
}
} // namespace

QWidget* GetApplicationMainForm()
{
    return mainForm().data();
}

void SetApplicationMainForm(QWidget* aMainForm)
{
    mainForm() = aMainForm;
}

void SetVideoRecordingHook(std::function<bool()> aHook)
{
    videoRecordingHook() = std::move(aHook);
}

bool VideoRecordingHookInstalled()
{
    return bool(videoRecordingHook());
}

bool IsVideoRecording()
{
    // The hook is tested before it is called, because calling an empty std::function throws.
    return videoRecordingHook() && videoRecordingHook()();
}

QList<QRect> GetMonitorBounds()
{
    if (monitorSource())
        return monitorSource()();
    QList<QRect> bounds;
    // The primary screen goes first because monitorOf and RestorePlacement fall back on the first
    // entry.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        bounds << primary->geometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            bounds << s->geometry();
    return bounds;
}

void SetMonitorSource(std::function<QList<QRect>()> aSource)
{
    monitorSource() = std::move(aSource);
}

QRect WorkAreaFor(const QRect& aRect)
{
    QList<QRect> areas;
    if (monitorSource()) {
        areas = monitorSource()();
    } else {
        if (QScreen* primary = QGuiApplication::primaryScreen())
            areas << primary->availableGeometry();
        for (QScreen* s : QGuiApplication::screens())
            if (s != QGuiApplication::primaryScreen())
                areas << s->availableGeometry();
    }
    QRect best;
    // Starting below zero lets the first area win even without any overlap, so a rectangle off the
    // screens gets the primary screen's area. Ties go to the earlier area; with no areas the
    // result is a null rectangle, which FitIntoWorkArea treats as no limit.
    qint64 bestOverlap = -1;
    for (const QRect& area : areas) {
        const QRect overlap = area.intersected(aRect);
        // Widened before multiplying so that the overlap's area cannot overflow an int.
        const qint64 size = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            best = area;
            bestOverlap = size;
        }
    }
    return best;
}

namespace {
// The desktop's frame around a shown window; none before it is framed.
QMargins FrameMarginsOf(const QWidget* aWindow)
{
    if (!aWindow || !aWindow->isWindow() || !aWindow->isVisible())
        return {};
    const QRect frame = aWindow->frameGeometry();
    const QRect client = aWindow->geometry();
    // QRect's right and bottom lie one pixel inside the edge, but on both rectangles, so the
    // differences are the true margins.
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}
} // namespace

QMargins ExpectedFrameMargins(const QWidget* aWindow)
{
    if (aWindow && (aWindow->windowFlags() & Qt::FramelessWindowHint))
        return {};
    // A window is framed only once the desktop has shown it; until then the
    // main window's frame is the best guess of the one it will get.
    for (const QWidget* framed : { aWindow, static_cast<const QWidget*>(GetApplicationMainForm()) }) {
        // Null margins, from a window not yet shown or one shown without a frame, pass the
        // question on to the main form.
        const QMargins margins = FrameMarginsOf(framed);
        if (!margins.isNull())
            return margins;
    }
    // With no framed window to measure, only the style's title bar height is assumed, at the top.
    return QMargins(0, QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0, 0, 0);
}

// Shrinks the window first and then moves it, so that client area and frame both fit. In a work
// area of 1920x1040 at 0,0 with margins 8, 31, 8, 8, a 400x300 window at 1800,900 keeps its size
// and moves to 1504,701: 1920 - 400 - 16 and 1040 - 300 - 39.
QRect FitIntoWorkArea(const QRect& aRect, const QRect& aWorkArea, const QMargins& aFrame)
{
    if (aWorkArea.isEmpty())
        return aRect;
    const int frameWidth = aFrame.left() + aFrame.right();
    const int frameHeight = aFrame.top() + aFrame.bottom();
    QRect r = aRect;
    // The lower limit of 0 matters when the frame alone is wider than the work area, which would
    // make the width negative.
    r.setWidth(qMax(0, qMin(r.width(), aWorkArea.width() - frameWidth)));
    r.setHeight(qMax(0, qMin(r.height(), aWorkArea.height() - frameHeight)));
    // The rectangle's top-left is the frame's.
    r.moveLeft(qBound(aWorkArea.left(), r.left(), qMax(aWorkArea.left(), aWorkArea.left() + aWorkArea.width() - r.width() - frameWidth)));
    // qBound needs an upper limit no smaller than the lower one; the inner qMax ensures that when
    // the frame exceeds the area, and the window then sits at the top edge.
    r.moveTop(qBound(aWorkArea.top(), r.top(), qMax(aWorkArea.top(), aWorkArea.top() + aWorkArea.height() - r.height() - frameHeight)));
    return r;
}

QRect FitIntoItsWorkArea(const QRect& aRect, const QMargins& aFrame)
{
    // The position is the frame's but the size is the client's, so the margins are added before
    // the screen with the largest overlap is chosen.
    return FitIntoWorkArea(aRect, WorkAreaFor(QRect(aRect.topLeft(), aRect.size().grownBy(aFrame))), aFrame);
}

// Completes the edit in the box that has the focus. The result is False only when a number box
// refuses its text, so a caller can stop what it was about to do.
bool FinishFocusedEdit()
{
    QWidget* focused = QApplication::focusWidget();
    // A menu has the keyboard while its entry is chosen: the box it came from
    // is the focus of the window below it.
    if (!focused || qobject_cast<QMenu*>(focused))
        if (QWidget* active = QApplication::activeWindow())
            focused = active->focusWidget();
    // The focus may be on a child inside the box, hence the walk up through the parents; it ends
    // after the window itself has been looked at.
    for (QWidget* w = focused; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* number = qobject_cast<TNumberBox*>(w))
            return number->FinishEdit();
        if (auto* topic = qobject_cast<TveskTopicSearchBox*>(w)) {
            topic->FinishEdit();
            return true;
        }
    }
    return true;
}

QString WindowStateName(TWindowState aState)
{
    switch (aState) {
    case wsMinimized:
        return QStringLiteral("wsMinimized");
    case wsMaximized:
        return QStringLiteral("wsMaximized");
    case wsNormal:
        break;
    }
    return QStringLiteral("wsNormal");
}

// Goes through the names WindowStateName gives, ignoring case, so both directions stay in step; an
// unknown name yields aDefault.
TWindowState WindowStateFromName(const QString& aName, TWindowState aDefault)
{
    for (TWindowState s : {wsNormal, wsMinimized, wsMaximized})
        if (aName.compare(WindowStateName(s), Qt::CaseInsensitive) == 0)
            return s;
    return aDefault;
}

// ---------------------------------------------------------------------------
// TBaseForm

TBaseForm::TBaseForm(QWidget* aForm, const QString& aSubSectionName)
    : fSubSectionName(aSubSectionName), fForm(aForm)
{
}

TBaseForm::~TBaseForm()
{
    // Deleting the tracker also takes its event filter off the placement widget; for a form
    // without a tracker this deletes null, which does nothing.
    delete fTracker.data();
}

QWidget* TBaseForm::PlacementWidget() const
{
    // Once CreateForm has stored the widget, that one is kept even if the form gets another parent
    // later. Before that, an MDI child is represented by its sub-window, since that is what moves
    // and resizes.
    if (fPlacement)
        return fPlacement;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(fForm->parentWidget()))
        return sub;
    return fForm;
}

bool TBaseForm::IsMDIChild() const
{
    return fPlacement ? fMDIChild : qobject_cast<QMdiSubWindow*>(fForm->parentWidget()) != nullptr;
}

QString TBaseForm::SectionName() const
{
    if (UsesMainFormPlacement())
        return QStringLiteral("MainForm");
    const QString name = fForm->objectName();
    if (fSubSectionName.isEmpty())
        return name;
    // Cuts the object name at the first underscore, so forms that differ only after it share a
    // group: "Page_2" with the sub-section "Main" becomes "Pages\Main".
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    return (underscore >= 0 ? name.left(underscore) : name) + QStringLiteral("s\\") + fSubSectionName;
}

QString TBaseForm::FormKey() const
{
    return GetRegistryFormsKey() + QLatin1Char('\\') + SectionName();
}

// Hands out the form's own registry object with the section's key open. The caller must close the
// key but not delete the object. Null means that the key did not open, or that the form is not yet
// created or already destroyed.
TRegistry* TBaseForm::OpenSection(const QString& aSection, bool aCanCreate) const
{
    if (!fRegIniFile)
        return nullptr;
    TRegistry* reg = fRegIniFile.get();
    const QString key = FormKey() + QLatin1Char('\\') + aSection;
    // Reading never creates a key, so asking for an absent section leaves no trace in the
    // registry.
    const bool open = aCanCreate ? reg->OpenKey(key, true) : reg->OpenKeyReadOnly(key);
    return open ? reg : nullptr;
}

// The typed overloads go through this one, as values are kept as strings. A missing key and a
// missing value both give aDefault.
QString TBaseForm::LoadValue(const QString& aSection, const QString& aName, const QString& aDefault) const
{
    TRegistry* reg = OpenSection(aSection, false);
    QString value;
    const bool found = reg && reg->TryReadString(aName, value);
    if (reg)
        reg->CloseKey();
    return found ? value : aDefault;
}

// Without this overload a string literal would choose the bool one, because the built-in pointer
// conversion ranks above the one to QString.
QString TBaseForm::LoadValue(const QString& aSection, const QString& aName, const char* aDefault) const
{
    return LoadValue(aSection, aName, QString::fromUtf8(aDefault));
}

int TBaseForm::LoadValue(const QString& aSection, const QString& aName, int aDefault) const
{
    bool ok = false;
    // The empty default makes a missing value fail the conversion just as a malformed one does, so
    // both end in aDefault.
    const int value = LoadValue(aSection, aName, QString()).trimmed().toInt(&ok);
    return ok ? value : aDefault;
}

bool TBaseForm::LoadValue(const QString& aSection, const QString& aName, bool aDefault) const
{
    bool value = aDefault;
    return parseBoolean(LoadValue(aSection, aName, QString()), value) ? value : aDefault;
}

// Failures are logged and not reported to the caller; a store after DestroyForm ends in the first
// log line.
void TBaseForm::StoreValue(const QString& aSection, const QString& aName, const QString& aValue)
{
    TRegistry* reg = OpenSection(aSection, true);
    if (!reg) {
        WriteLog(QStringLiteral("TBaseForm.StoreValue: key %1\\%2 cannot be opened").arg(FormKey(), aSection));
        return;
    }
    if (!reg->WriteString(aName, aValue))
        WriteLog(QStringLiteral("TBaseForm.StoreValue: %1\\%2\\%3 not written").arg(FormKey(), aSection, aName));
    reg->CloseKey();
}

// Keeps string literals from being stored as a bool, as with LoadValue.
void TBaseForm::StoreValue(const QString& aSection, const QString& aName, const char* aValue)
{
    StoreValue(aSection, aName, QString::fromUtf8(aValue));
}

void TBaseForm::StoreValue(const QString& aSection, const QString& aName, int aValue)
{
    StoreValue(aSection, aName, QString::number(aValue));
}

void TBaseForm::StoreValue(const QString& aSection, const QString& aName, bool aValue)
{
    // These are the words parseBoolean reads back.
    StoreValue(aSection, aName, aValue ? QStringLiteral("True") : QStringLiteral("False"));
}

// Order matters here: the placement widget and the registry object must exist before
// RestorePlacement and LoadFromRegistry use them. Further calls do nothing.
void TBaseForm::CreateForm()
{
    if (fCreated)
        return;
    fCreated = true;
    fUsesMainFormPlacement = UsesMainFormPlacement();
    fPlacement = PlacementWidget();
    fMDIChild = fPlacement != fForm;
    // Only a sub-window needs the tracker; for other windows NormalRect asks Qt for the normal
    // geometry.
    if (fMDIChild)
        fTracker = new TNormalRectTracker(fPlacement);

    fRegIniFile = std::make_unique<TRegistry>(GetRegistryRootKey());
    // Creates the form's key up front and closes it again, since each load and store opens the
    // section it needs.
    if (!fRegIniFile->OpenKey(FormKey(), true))
        WriteLog(QStringLiteral("TBaseForm.Create: key %1 cannot be created").arg(FormKey()));
    fRegIniFile->CloseKey();
    fUsage = quint16(LoadValue(QStringLiteral("Settings"), QStringLiteral("Usage"), 0));

    if (Position == poDesigned)
        RestorePlacement();
    if (!fUsesMainFormPlacement)
        LoadFromRegistry(fForm);

    // Transparent until shown once, so that no half-painted frame is seen.
    fAlphaBlendValue = 0;
    // ApplyOpacity acts on top-level windows only, so an MDI child is visible from the start.
    SetAlphaBlend(true);
}

// Works out a rectangle from the stored values, or from the designed size centred on a monitor,
// corrects it to the screens and applies it before the window state.
void TBaseForm::RestorePlacement()
{
    QWidget* w = fPlacement;
    const QString settings = QStringLiteral("Settings");
    TWindowState defaultState = wsNormal;
    QWidget* main = GetApplicationMainForm();
    const QList<QRect> monitors = GetMonitorBounds();
    // Other windows open on the main form's monitor; the main form itself, or a form without one,
    // uses the monitor it is on.
    const QRect monitor = main && main != fForm ? monitorOf(main) : monitorOf(w);

    QRect r;
    if (!monitor.isNull() && fMDIChild && main && videoRecordingHook() && videoRecordingHook()()) {
        r = QRect(40, 10, 740, 824); // a fixed frame for screen recordings
    } else {
        if (fMDIChild)
            defaultState = wsMaximized;
        int width = w->width();
        int height = w->height();
        // A window the user cannot size keeps its designed size, unless it is bound to the main
        // form's monitor. StorePlacement writes sizes for the two sizeable styles only.
        if (BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin || DefaultMonitor == dmMainForm) {
            width = LoadValue(settings, QStringLiteral("Width"), width);
            height = LoadValue(settings, QStringLiteral("Height"), height);
        }
        int left = w->x();
        int top = w->y();
        // The centred position is only the default for missing values: an 800 wide window on a
        // monitor at left 1920, 1920 wide, gets 1920 + 560 = 2480.
        if (!monitor.isNull()) {
            // Centred on the monitor, wherever its origin lies.
            left = LoadValue(settings, QStringLiteral("Left"), monitor.left() + (monitor.width() - width) / 2);
            top = LoadValue(settings, QStringLiteral("Top"), monitor.top() + (monitor.height() - height) / 2);
        } else {
            left = LoadValue(settings, QStringLiteral("Left"), left);
            top = LoadValue(settings, QStringLiteral("Top"), top);
        }
        r = QRect(left, top, width, height);
        // A rectangle no screen shows any more (a monitor that went) comes
        // back centred on the primary screen.
        if (!fMDIChild && !monitors.isEmpty() &&
            std::none_of(monitors.begin(), monitors.end(), [&](const QRect& m) { return m.intersects(r); }))
            r.moveTopLeft(centreOf(monitors.first()) - QPoint(r.width() / 2, r.height() / 2));
        // Stored sizes and positions never put a window or its buttons off the screen.
        if (!fMDIChild)
            r = FitIntoWorkArea(r, WorkAreaFor(r), ExpectedFrameMargins(w));
    }

    // Such a form is centred on the monitor that holds the middle of the stored rectangle, or on
    // that middle itself when no monitor does. Its own size stays, and no window state is applied.
    if (fUsesMainFormPlacement) {
        QPoint centre = centreOf(r);
        for (const QRect& m : monitors) {
            if (m.contains(centre)) {
                centre = centreOf(m);
                break;
            }
        }
        DefaultMonitor = dmDesktop;
        w->move(centre.x() - w->width() / 2, centre.y() - w->height() / 2);
        return;
    }

    w->move(r.topLeft());
    w->resize(r.size());
    // Set by hand because a hidden widget gets its move and resize events only when it is shown,
    // when it may already be maximised.
    if (fTracker)
        static_cast<TNormalRectTracker*>(fTracker.data())->fNormalRect = r;
    // A stored wsMinimized is read but not applied, so the window then opens in its normal state.
    TWindowState state = WindowStateFromName(
        LoadValue(settings, QStringLiteral("WindowState"), WindowStateName(defaultState)), defaultState);
    // A document window of a tabbed area is one of its tabs and fills it,
    // whatever state it was stored in: the area leaves a tab that was not
    // the current one restored, which would open as a framed window inside it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea() && sub->mdiArea()->viewMode() == QMdiArea::TabbedView)
        state = wsMaximized;
    // Restoring a maximised window returns to r.
    if (state == wsMaximized && BorderStyle == bsSizeable)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

bool TBaseForm::NormalRect(QRect& aRect) const
{
    if (fTracker) {
        // The rectangle is invalid until a placement is restored or a normal move or resize is
        // seen; the result tells the caller so.
        aRect = static_cast<TNormalRectTracker*>(fTracker.data())->fNormalRect;
        return aRect.isValid();
    }
    // The normal geometry is the client area; the stored position is the frame's.
    aRect = fPlacement->normalGeometry();
    // Shifts the client position to the frame's: with pos 100,100 and a client area at 108,131 the
    // rectangle moves by -8,-31.
    aRect.translate(fPlacement->pos() - fPlacement->geometry().topLeft());
    return aRect.isValid();
}

void TBaseForm::StorePlacement()
{
    QWidget* w = fPlacement;
    const QString settings = QStringLiteral("Settings");
    QRect r(w->pos(), w->size());
    bool writeRect = true;
    // For a maximised window the rectangle it returns to is stored. If that does not touch the
    // present one, for instance on another monitor, position and size are not written and the
    // earlier values remain. With no valid normal rectangle, the maximised one is stored.
    if (w->isMaximized()) {
        QRect normal;
        if (NormalRect(normal)) {
            if (r.intersects(normal))
                r = normal;
            else
                writeRect = false;
        }
    }
    if (writeRect) {
        StoreValue(settings, QStringLiteral("Left"), r.left());
        StoreValue(settings, QStringLiteral("Top"), r.top());
        if (BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin) {
            StoreValue(settings, QStringLiteral("Width"), r.width());
            StoreValue(settings, QStringLiteral("Height"), r.height());
        }
    }
    // Minimised is tested first because Qt can report a window as minimised and maximised at once.
    const TWindowState state = w->isMinimized() ? wsMinimized : w->isMaximized() ? wsMaximized : wsNormal;
    StoreValue(settings, QStringLiteral("WindowState"), WindowStateName(state));
    StoreValue(settings, QStringLiteral("Caption"), fForm->windowTitle());
}

// Has to run while the form's child widgets and the placement widget still exist, since both are
// read here. It works once, and only after CreateForm.
void TBaseForm::DestroyForm()
{
    if (!fCreated || fDestroyed)
        return;
    fDestroyed = true;
    if (!fUsesMainFormPlacement) {
        SaveToRegistry(fForm);
        // Counted in 32 bits: 65535 is stored as 65536, which reads back as 0.
        StoreValue(QStringLiteral("Settings"), QStringLiteral("Usage"), int(fUsage) + 1);
        if (Position == poDesigned)
            StorePlacement();
    }
    fRegIniFile.reset();
}

// Walks down the child widgets and loads each list view found. An exception is logged per list, so
// one bad list does not keep the rest from loading.
void TBaseForm::LoadFromRegistry(QObject* aBase)
{
    for (QObject* child : aBase->children()) {
        if (auto* listView = qobject_cast<TListView*>(child)) {
            try {
                LoadRegistryData(listView);
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("TBaseForm.LoadFromRegistry: %1: %2")
                             .arg(listView->objectName(), QString::fromUtf8(e.what())));
            }
            continue;
        }
        const auto* widget = qobject_cast<QWidget*>(child);
        // Child windows are left out, so their lists are not loaded under this form's key.
        if (widget && !widget->isWindow() && !widget->children().isEmpty())
            LoadFromRegistry(child);
    }
}

// Follows the same path as LoadFromRegistry, so the lists written are found again under the same
// names.
void TBaseForm::SaveToRegistry(QObject* aBase)
{
    for (QObject* child : aBase->children()) {
        if (auto* listView = qobject_cast<TListView*>(child)) {
            try {
                SaveRegistryData(listView);
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("TBaseForm.SaveToRegistry: %1: %2")
                             .arg(listView->objectName(), QString::fromUtf8(e.what())));
            }
            continue;
        }
        const auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && !widget->children().isEmpty())
            SaveToRegistry(child);
    }
}

void TBaseForm::LoadRegistryData(TListView* aListView)
{
    const QString section = aListView->objectName();
    for (int i = 0; i < aListView->Columns().Count(); ++i) {
        TListColumn* column = aListView->Columns()[i];
        // The current width is the default, so a column without a stored value, such as
        // "Columns[2].Width", keeps its designed width.
        column->SetWidth(LoadValue(section, QStringLiteral("Columns[%1].Width").arg(i), column->Width()));
        if (aListView->ColumnClick())
            column->SetImageIndex(
                LoadValue(section, QStringLiteral("Columns[%1].ImageIndex").arg(i), column->ImageIndex()));
    }
}

void TBaseForm::SaveRegistryData(TListView* aListView)
{
    const QString section = aListView->objectName();
    for (int i = 0; i < aListView->Columns().Count(); ++i) {
        const TListColumn* column = aListView->Columns()[i];
        const int reported = aListView->ReportedColumnWidth(i);
        // A reported width of 0 counts as no answer, and the column's own width is stored in its
        // place.
        StoreValue(section, QStringLiteral("Columns[%1].Width").arg(i), reported != 0 ? reported : column->Width());
        StoreValue(section, QStringLiteral("Columns[%1].ImageIndex").arg(i), column->ImageIndex());
    }
}

// Keeps the sort state in the list's tag: the column index plus one of two flags. From tag 0, a
// click on column 2 gives 0x8002 and image 41, a second click 0x4002 and image 40, a third 0x8002
// again. A click on another column starts with 0x8000.
void TBaseForm::DoListViewColumnClick(QObject* aSender, TListColumn* aColumn)
{
    auto* listView = qobject_cast<TListView*>(aSender);
    if (!listView || !aColumn)
        return;
    const qint64 tag = ComponentTag(listView);
    const int index = aColumn->Index();
    listView->Columns().BeginUpdate();
    // Masking out both flags leaves the index, so only a repeated click on a column that carries
    // 0x8000 switches to 0x4000. Indexes must stay below 0x4000 to keep clear of the flags.
    if (index == (tag & ~qint64(0xC000)) && (tag & 0x8000)) {
        SetComponentTag(listView, index | 0x4000);
        aColumn->SetImageIndex(40);
    } else {
        SetComponentTag(listView, index | 0x8000);
        aColumn->SetImageIndex(41);
    }
    for (int i = 0; i < listView->Columns().Count(); ++i)
        if (i != index)
            listView->Columns()[i]->SetImageIndex(-1);
    listView->Columns().EndUpdate();
    listView->Items().BeginUpdate();
    // Sorting comes after the tag is set, so a comparison that reads the tag sees the new state.
    listView->AlphaSort();
    listView->Items().EndUpdate();
}

void TBaseForm::SetAlphaBlend(bool aValue)
{
    fAlphaBlend = aValue;
    ApplyOpacity();
}

void TBaseForm::SetAlphaBlendValue(int aValue)
{
    // Limited to 0..255 so that ApplyOpacity's division yields an opacity from 0.0 to 1.0.
    fAlphaBlendValue = std::clamp(aValue, 0, 255);
    ApplyOpacity();
}

void TBaseForm::ApplyOpacity()
{
    if (fForm->isWindow())
        fForm->setWindowOpacity(fAlphaBlend ? fAlphaBlendValue / 255.0 : 1.0);
}

void TBaseDialogForm::done(int aResult)
{
    // An accepted dialog stays open while one of its number boxes cannot finish its edit;
    // cancelling closes it without that check.
    if (aResult == QDialog::Accepted && !TNumberBox::FinishEdits(this))
        return;
    TBaseFormOf<QDialog>::done(aResult);
}

void TBaseForm::KeepInWorkArea()
{
    QWidget* w = fForm;
    if (!w->isWindow() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = ExpectedFrameMargins(w);
    const QRect r(w->pos(), w->size());
    const QRect fitted = FitIntoItsWorkArea(r, frame);
    // Size and position are set only where the fitting changed them, and the size first, as the
    // fitted position was worked out for it.
    if (fitted.size() != r.size())
        w->resize(fitted.size());
    if (fitted.topLeft() != r.topLeft())
        w->move(fitted.topLeft());
    // Not on the screen yet: the position is the frame's. A window resized
    // after its native window was made (one that grows as it shows) is
    // otherwise put by its client area: a frame higher at each opening,
    // until its title bar is off the screen.
    if (QWindow* window = w->windowHandle(); window && !window->isVisible())
        window->setFramePosition(w->pos());
}

void TBaseForm::FormShown()
{
    // Where a window opens is settled only now: many size themselves after
    // their placement was restored (a dialog growing by a panel it shows).
    KeepInWorkArea();
    // Posted and not sent, so it is handled from the event loop after FormShown has returned. Qt
    // takes over and deletes the event.
    QCoreApplication::postEvent(fForm, new QEvent(cAlphaBlendOffEvent));
}

// Returns True only for the form's own event; for others the caller has to go on with its normal
// handling.
bool TBaseForm::HandleFormEvent(QEvent* aEvent)
{
    if (aEvent->type() != cAlphaBlendOffEvent)
        return false;
    // Fully painted now; the alpha value stays 0.
    SetAlphaBlend(false);
    return true;
}

// ---------------------------------------------------------------------------
// Popup menus

namespace {
// Counts the open popup menus so that a form hears of a menu loop once, not once per submenu. Menu
// and submenu take the count from 0 to 2, and only the return to 0 reports the end.
class TPopupListEx : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        // The filter sits on the application and sees the events of its objects, so the cheap type
        // test comes before the cast.
        if (aEvent->type() != QEvent::Show && aEvent->type() != QEvent::Hide)
            return false;
        auto* menu = qobject_cast<QMenu*>(aWatched);
        // A menu embedded in another widget is no popup and must not change the count.
        if (!menu || !menu->isWindow())
            return false;
        if (aEvent->type() == QEvent::Show) {
            if (fOpenMenus++ == 0)
                if (TBaseForm* form = activeForm())
                    form->MenuLoopEntered();
        } else if (fOpenMenus > 0 && --fOpenMenus == 0) {
            if (TBaseForm* form = activeForm()) {
                // The end of the selection is reported before the end of the loop; the active form
                // is looked up anew, so it may not be the one that heard of the opening.
                form->MenuSelectEnded();
                form->MenuLoopLeft();
            }
        }
        return false;
    }

private:
    // The cast crosses from the widget to the form base of the same object, and gives null for
    // other windows or when none is active.
    static TBaseForm* activeForm() { return dynamic_cast<TBaseForm*>(QApplication::activeWindow()); }

    int fOpenMenus = 0;
};
} // namespace

namespace {
QPointer<QObject>& popupList()
{
    // The filter belongs to the application object; when that is deleted the pointer turns null,
    // and the filter can be installed for a new one.
    static QPointer<QObject> value;
    return value;
}
} // namespace

void InstallPopupListEx()
{
    // Repeated calls install nothing more, as a second filter would report each menu twice;
    // without an application object there is nothing to attach to.
    if (popupList() || !QCoreApplication::instance())
        return;
    popupList() = new TPopupListEx(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(popupList());
}

bool PopupListExInstalled()
{
    return !popupList().isNull();
}

void InstallFormValueServices()
{
    // Finds the form through the control's top-level window; null when the object is no widget or
    // that window is not a TBaseForm.
    auto holdingForm = [](QObject* aControl) -> TBaseForm* {
        auto* widget = qobject_cast<QWidget*>(aControl);
        return widget ? dynamic_cast<TBaseForm*>(widget->window()) : nullptr;
    };
    TFormValueServices& services = FormValueServices();
    // A control outside such a form gets its default back.
    services.LoadValue = [holdingForm](QObject* aControl, const QString& aSection, const QString& aName, int aDefault) {
        const TBaseForm* form = holdingForm(aControl);
        return form ? form->LoadValue(aSection, aName, aDefault) : aDefault;
    };
    // Without a holding form the value is dropped without a log entry.
    services.StoreValue = [holdingForm](QObject* aControl, const QString& aSection, const QString& aName, int aValue) {
        if (TBaseForm* form = holdingForm(aControl))
            form->StoreValue(aSection, aName, aValue);
    };
}
