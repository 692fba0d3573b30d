/*
 * Drives a Qt program through real X input while a second thread plays the person at the screen.
 * Run executes the program on the test's own thread and starts the driver thread, which hands its
 * reading of widgets to the GUI thread as closures and sends moves, clicks and keys to the X
 * server through fInput. An event filter, TInputSeen, counts what the program receives, and most
 * input methods wait on those counters before they return. A failure goes through Fail, which
 * records it once with a screenshot and a widget dump, then throws TRoadFailed to unwind the
 * driver. Two flags in TShared tell both threads whether the program has ended and whether a dump
 * was taken.
 */
#include "road.h"

#include "app/main_form.h"
#include "app/program_start.h"
#include "app/splash.h"
#include "framework/prompt_widgets.h"
#include "net/ssl_root_store.h"
#include "platform/command_line.h"
#include "platform/main_thread_call.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QWindow>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Turns a caption as set in code into the one a person reads. Doubled ampersands are parked as
// \x01 first, so that removing the single ones does not take them too: "Save && &Quit\tCtrl+Q"
// becomes "Save & Quit\tCtrl+Q" and then, cut at the tab, "Save & Quit".
QString StripMnemonic(QString aText)
{
    aText.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    aText.remove(QLatin1Char('&'));
    aText.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // A shortcut shown after a tab is not part of the caption.
    const qsizetype tab = aText.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? aText.left(tab) : aText;
}

// The first cast that fits decides, and the window title comes last, so a menu gives its title and
// a label its text even when they are windows themselves. A plain container inside a window gives
// an empty string. A line edit gives what was entered, even where it displays dots. Touches live
// widgets, so it belongs on the GUI thread.
QString ShownText(const QWidget* aWidget)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(aWidget))
        return StripMnemonic(b->text());
    if (auto* l = qobject_cast<const QLabel*>(aWidget))
        return StripMnemonic(l->text());
    if (auto* e = qobject_cast<const QLineEdit*>(aWidget))
        return e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(aWidget))
        return StripMnemonic(g->title());
    if (auto* c = qobject_cast<const QComboBox*>(aWidget))
        return c->currentText();
    if (auto* t = qobject_cast<const QTextEdit*>(aWidget))
        return t->toPlainText();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(aWidget))
        return p->toPlainText();
    if (auto* m = qobject_cast<const QMenu*>(aWidget))
        return StripMnemonic(m->title());
    if (aWidget->isWindow() || qobject_cast<const QMdiSubWindow*>(aWidget))
        return aWidget->windowTitle();
    return {};
}

// The climb starts at the widget itself and does not stop at the first window. A button in a
// dialog whose parent is the main window is therefore found under the dialog's title and under the
// main window's title as well.
bool InWindowTitled(const QWidget* aWidget, const QString& aTitle)
{
    for (const QWidget* w = aWidget; w; w = w->parentWidget())
        if ((w->isWindow() || qobject_cast<const QMdiSubWindow*>(w)) && w->windowTitle() == aTitle)
            return true;
    return false;
}

// Criteria left empty do not count, and those that are set must all hold. The cheap tests come
// first; the climb to the window title comes late.
bool Matches(const QWidget* aWidget, const TFind& aFind)
{
    if (aFind.visibleOnly && !aWidget->isVisible())
        return false;
    if (!aFind.name.isEmpty() && aWidget->objectName() != aFind.name)
        return false;
    // inherits takes subclasses too, so "QAbstractButton" finds push buttons, check boxes and tool
    // buttons alike.
    if (!aFind.className.isEmpty() && !aWidget->inherits(aFind.className.toLatin1().constData()))
        return false;
    if (!aFind.text.isEmpty() && ShownText(aWidget) != aFind.text)
        return false;
    if (!aFind.window.isEmpty() && !InWindowTitled(aWidget, aFind.window))
        return false;
    // withinSet is kept apart from within so that a container that is gone matches nothing,
    // instead of widening the search to the whole program. isAncestorOf leaves out the container
    // itself and whatever sits in another window.
    if (aFind.withinSet && (!aFind.within || !aFind.within->isAncestorOf(aWidget)))
        return false;
    return true;
}

// The top-level windows, the one a person works in first.
QList<QWidget*> TopLevels(bool aVisibleOnly)
{
    QList<QWidget*> result;
    auto add = [&](QWidget* w) {
        if (w && !result.contains(w) && (!aVisibleOnly || w->isVisible()))
            result << w;
    };
    // A popup takes input before a modal dialog, and a modal dialog before the window it blocks;
    // searches that take the first match rely on this order. The same window can turn up in
    // several of these calls, hence the contains test in add.
    add(QApplication::activePopupWidget());
    add(QApplication::activeModalWidget());
    add(QApplication::activeWindow());
    for (QWidget* w : QApplication::topLevelWidgets())
        add(w);
    return result;
}

// Matches come in the order of TopLevels, a window before its contents, so Find and WaitFor, which
// take the first, prefer what the person is working in.
QList<QWidget*> FindOnGui(const TFind& aFind)
{
    QList<QWidget*> result;
    for (QWidget* top : TopLevels(aFind.visibleOnly)) {
        if (Matches(top, aFind))
            result << top;
        // findChildren also returns dialogs that have this window as parent. They are skipped here
        // because TopLevels gives them a turn of their own.
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isWindow() ? false : Matches(w, aFind))
                result << w;
    }
    return result;
}

// Writes one line for a widget and then its children, two blanks deeper per level. Hidden children
// are left out with all they contain, and child windows too, since DumpWidgets lists those as top
// levels.
void DumpTree(const QWidget* aWidget, int aDepth, QString& aOut)
{
    const QRect r(aWidget->mapToGlobal(QPoint(0, 0)), aWidget->size());
    // Line breaks are escaped to keep the rule of one widget per line. Text over 60 characters is
    // cut to 57 plus three dots, so 61 characters come out as 60.
    QString text = ShownText(aWidget).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    aOut += QString(aDepth * 2, QLatin1Char(' '))
        + QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(aWidget->metaObject()->className()), aWidget->objectName());
    if (!text.isEmpty())
        aOut += QStringLiteral(" text=\"%1\"").arg(text);
    aOut += QStringLiteral(" @%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    if (!aWidget->isEnabled())
        aOut += QStringLiteral(" [disabled]");
    if (aWidget->hasFocus())
        aOut += QStringLiteral(" [focus]");
    aOut += QLatin1Char('\n');
    for (QObject* child : aWidget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisible())
            DumpTree(w, aDepth + 1, aOut);
    }
}

QRect GlobalRect(const QWidget* aWidget, const QRect& aLocal)
{
    return QRect(aWidget->mapToGlobal(aLocal.topLeft()), aLocal.size());
}

// A window the X server shows: input sent there arrives there.
bool Exposed(const QWidget* aWidget)
{
    // windowHandle is null until the native window exists, so a window that was shown but not yet
    // created counts as not exposed. A null widget gives false, which lets waiting conditions pass
    // a pointer whose widget has gone.
    const QWidget* top = aWidget ? aWidget->window() : nullptr;
    return top && top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed();
}

// Where the action shows; only inside aWithin when that is given.
QRect ActionRectOnGui(const QString& aNameOrText, bool aEnabledOnly, bool* aEnabled, bool aExposedOnly = true,
                      QWidget* aWithin = nullptr)
{
    // An action answers to its object name, its caption without mnemonic and shortcut, or the
    // title of the submenu it opens.
    auto matches = [&](const QAction* a) {
        return a->isVisible() && !a->isSeparator()
            && (a->objectName() == aNameOrText || StripMnemonic(a->text()) == aNameOrText
                || (a->menu() && StripMnemonic(a->menu()->title()) == aNameOrText));
    };
    QList<QWidget*> places;
    for (QWidget* top : aWithin ? QList<QWidget*>{ aWithin } : TopLevels(true)) {
        places << top;
        places << top->findChildren<QWidget*>();
    }
    // One action may sit in a menu and on a tool bar at once. The first place in the order of
    // TopLevels that gives a non-empty rectangle wins, so an open popup comes before the window
    // beneath it.
    for (QWidget* w : places) {
        if (!w->isVisible() || (aExposedOnly && !Exposed(w)))
            continue;
        const QList<QAction*> actions = w->actions();
        for (QAction* a : actions) {
            if (!matches(a) || (aEnabledOnly && !a->isEnabled()))
                continue;
            // Stays empty for other kinds of widget, such as a window that carries the action just
            // for its shortcut; the search then goes on to the next place.
            QRect local;
            if (auto* menu = qobject_cast<QMenu*>(w))
                local = menu->actionGeometry(a);
            else if (auto* bar = qobject_cast<QMenuBar*>(w))
                local = bar->actionGeometry(a);
            else if (auto* tools = qobject_cast<QToolBar*>(w)) {
                // The button is missing or hidden when the action has no room on the bar. Its
                // geometry is in the tool bar's coordinates, which is what GlobalRect expects for
                // w.
                QWidget* button = tools->widgetForAction(a);
                if (button && button->isVisible())
                    local = button->geometry();
            }
            if (local.isEmpty())
                continue;
            // Written only when a place was found; on an empty result the caller's value stays as
            // it was.
            if (aEnabled)
                *aEnabled = a->isEnabled();
            return GlobalRect(w, local);
        }
    }
    return {};
}

} // namespace

// Counts the input events the program has received from the X server, so the
// driver knows a move, click or key has arrived before it goes on.
class TInputSeen : public QObject
{
public:
    // Atomic because the GUI thread writes them in the filter while the driver polls them
    // directly, without a call to the GUI thread that would wait behind the program's work. The
    // start value -1 keeps a first move to 0,0 from counting as already seen.
    std::atomic<int> x { -1 }, y { -1 };
    // A double-click event counts as a press, so two quick clicks give two presses and two
    // releases.
    std::atomic<quint64> moves { 0 }, releases { 0 }, presses { 0 }, keyReleases { 0 };

    bool eventFilter(QObject* aObject, QEvent* aEvent) override
    {
        // Qt delivers an input event to the native window first and then to widgets, perhaps to
        // several in turn. Counting at the window alone counts each input once, and spontaneous
        // leaves out events the program makes itself. The filter returns false throughout, so the
        // program handles its input as usual.
        if (!aObject->isWindowType() || !aEvent->spontaneous())
            return false;
        switch (aEvent->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // Screen coordinates, because MoveTo compares them with the point it sent to the X
            // server.
            const QPoint p = static_cast<QMouseEvent*>(aEvent)->globalPosition().toPoint();
            x = p.x();
            y = p.y();
            if (aEvent->type() == QEvent::MouseButtonRelease)
                ++releases;
            else if (aEvent->type() != QEvent::MouseMove)
                ++presses;
            ++moves;
            break;
        }
        case QEvent::KeyRelease:
            ++keyReleases;
            break;
        default:
            break;
        }
        return false;
    }
};

// Names the criteria that are set, for the messages of waits that run out. It reads the
// container's class and name, so the callers run it on the GUI thread.
QString TFind::Describe() const
{
    QStringList parts;
    if (!className.isEmpty())
        parts << QStringLiteral("class %1").arg(className);
    if (!name.isEmpty())
        parts << QStringLiteral("name \"%1\"").arg(name);
    if (!text.isEmpty())
        parts << QStringLiteral("text \"%1\"").arg(text);
    if (!window.isEmpty())
        parts << QStringLiteral("in window \"%1\"").arg(window);
    if (withinSet)
        parts << QStringLiteral("inside %1 \"%2\"")
                     .arg(within ? QString::fromLatin1(within->metaObject()->className()) : QStringLiteral("(gone)"),
                          within ? within->objectName() : QString());
    return parts.join(QStringLiteral(", "));
}

// Run sets programEnded once the program has returned, and the driver's waiting loops poll it.
// Whoever first turns diagnosed to true takes the screenshot and dump; later failures add their
// message alone.
struct TRoad::TShared
{
    std::atomic<bool> programEnded { false };
    std::atomic<bool> diagnosed { false };
};

// The folder is made here, before the first screenshot is saved into it. aSeen is not owned and
// must outlive the road, as Run ensures by declaring it first.
TRoad::TRoad(const QString& aArtifacts, TInputSeen* aSeen)
    : fShared(std::make_shared<TShared>())
    , fSeen(aSeen)
    , fArtifacts(aArtifacts)
{
    QDir().mkpath(fArtifacts);
}

bool TRoad::ProgramEnded() const
{
    return fShared->programEnded;
}

// Runs aWork on the GUI thread and returns when it has finished, so aWork may refer to the
// caller's locals. An exception thrown in it comes out here, on the calling thread. Fails if the
// program has ended, or if the work has not begun after twice kWait.
void TRoad::CallOnGui(const std::function<void()>& aWork)
{
    struct TCall
    {
        // Guards the flags below. The record is shared by both sides because a cancelled call can
        // still lie in the program's queue after the driver has given up and left.
        std::mutex mutex;
        std::condition_variable done;
        bool started = false, finished = false, cancelled = false;
        std::function<void()> work;
        std::exception_ptr error;
    };
    // Already on the GUI thread (a condition that reads through the road): run it here.
    if (QThread::currentThread() == qApp->thread()) {
        aWork();
        return;
    }
    auto call = std::make_shared<TCall>();
    call->work = aWork;
    if (ProgramEnded())
        Fail(QStringLiteral("the program has ended"));
    // Through the program's own queue: what the call captures is handed over
    // under its lock, which the thread checker sees (Qt's posted call objects
    // it cannot).
    PostToMainThread(
        [call] {
            {
                // cancelled is tested and started is set under one lock, so either the work begins
                // and the driver waits for its end, or it does not run at all. Without that it
                // could run on locals of a caller that has already thrown.
                std::lock_guard lock(call->mutex);
                if (call->cancelled)
                    return;
                call->started = true;
            }
            try {
                call->work();
            } catch (...) {
                // Kept for the waiting thread, since an exception must not escape into the
                // program's event loop. It is written before finished is set under the lock, so
                // the driver sees it complete.
                call->error = std::current_exception();
            }
            std::lock_guard lock(call->mutex);
            call->finished = true;
            call->done.notify_all();
        });
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWait * 2);
    std::unique_lock lock(call->mutex);
    // The wait wakes every 50 ms because nobody signals done when the program ends; the flag has
    // to be looked at.
    while (!call->finished) {
        call->done.wait_for(lock, std::chrono::milliseconds(50));
        if (call->started)
            continue; // it runs on our stack's data: wait for its end
        if (ProgramEnded() || Clock::now() > deadline) {
            // Set while the lock is still held, so a closure that gets its turn later finds it and
            // returns at once. The lock is given up before Fail, so that closure need not wait for
            // the report.
            call->cancelled = true;
            lock.unlock();
            if (ProgramEnded())
                Fail(QStringLiteral("the program ended while the driver waited for it"));
            fShared->diagnosed = true; // the GUI thread does not answer: no dump possible
            Fail(QStringLiteral("the GUI thread did not answer for %1 s").arg(kWait * 2 / 1000));
        }
    }
    if (call->error)
        std::rethrow_exception(call->error);
}

// --- the screen ---------------------------------------------------------------------------

bool TRoad::OnTopAt(const TW& aWidget, const QPoint& aGlobal)
{
    // The top window at a point is known to the X server alone, so the native id of the widget's
    // window is compared with the server's answer. The id 0 stands for a widget that is gone,
    // which is not on top anywhere.
    const unsigned long window = Gui([&] {
        return aWidget ? static_cast<unsigned long>(aWidget->window()->winId()) : 0ul;
    });
    return window != 0 && fInput.TopWindowAt(aGlobal.x(), aGlobal.y()) == window;
}

// --- finding ------------------------------------------------------------------------------

TW TRoad::Find(const TFind& aFind)
{
    // One look without waiting: an empty TW means nothing matches at this moment. WaitFor is the
    // form that waits.
    return Gui([&] {
        const QList<QWidget*> all = FindOnGui(aFind);
        return all.isEmpty() ? TW() : TW(all.first());
    });
}

QList<TW> TRoad::FindAll(const TFind& aFind)
{
    return Gui([&] {
        QList<TW> result;
        for (QWidget* w : FindOnGui(aFind))
            result << TW(w);
        return result;
    });
}

// The condition runs on the GUI thread, the pauses on the driver's. They grow from 5 to 10, 20,
// 40, 80 and then stay at 100 ms, so quick answers are noticed soon and slow ones do not flood the
// program. The condition is tested before the clock, so it gets at least one try even with a
// timeout of 0.
bool TRoad::TryWaitUntil(const std::function<bool()>& aCondition, int aTimeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(aTimeoutMs);
    int pause = 5;
    for (;;) {
        if (Gui(aCondition))
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 100);
    }
}

// The time is divided as a floating-point number, so a limit of 1500 ms reads as 1.5 s in the
// message.
void TRoad::WaitUntil(const std::function<bool()>& aCondition, const QString& aWhat, int aTimeoutMs)
{
    if (!TryWaitUntil(aCondition, aTimeoutMs))
        Fail(QStringLiteral("waited %1 s in vain until %2").arg(aTimeoutMs / 1000.0).arg(aWhat));
}

// The condition fills found on the GUI thread, and the driver reads it only after that call has
// returned. The description is made before the wait begins, so it tells the container's state at
// that time.
TW TRoad::WaitFor(const TFind& aFind, int aTimeoutMs)
{
    TW found;
    WaitUntil(
        [&] {
            const QList<QWidget*> all = FindOnGui(aFind);
            if (all.isEmpty())
                return false;
            found = all.first();
            return true;
        },
        QStringLiteral("a widget with %1 shows").arg(Gui([&] { return aFind.Describe(); })), aTimeoutMs);
    return found;
}

// With visibleOnly set, a widget that hides counts as gone; without it the widget has to be
// destroyed or stop matching.
void TRoad::WaitGone(const TFind& aFind, int aTimeoutMs)
{
    WaitUntil([&] { return FindOnGui(aFind).isEmpty(); },
              QStringLiteral("no widget with %1 shows").arg(Gui([&] { return aFind.Describe(); })), aTimeoutMs);
}

// Looks at top-level windows only. The title of an MDI child window, which TFind's window
// criterion accepts, does not count here.
TW TRoad::WaitForWindow(const QString& aTitle, int aTimeoutMs)
{
    TW found;
    WaitUntil(
        [&] {
            for (QWidget* w : TopLevels(true))
                if (w->windowTitle() == aTitle) {
                    found = w;
                    return true;
                }
            return false;
        },
        QStringLiteral("a window titled \"%1\" shows").arg(aTitle), aTimeoutMs);
    // What the test reckons from it next is where the screen shows it.
    WaitPlaced(found);
    return found;
}

// A modal dialog comes first because it blocks the others even while the focus has not reached it.
TW TRoad::ActiveWindow()
{
    return Gui([] {
        QWidget* w = QApplication::activeModalWidget();
        return TW(w ? w : QApplication::activeWindow());
    });
}

// --- reading ------------------------------------------------------------------------------

void TRoad::WaitPlaced(const TW& aWidget)
{
    // Plain values copied on the GUI thread in one go, so that the comparison with the X server
    // can run on the driver's thread without touching a widget.
    struct TPlace
    {
        unsigned long window = 0;
        QPoint origin;
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWait);
    int pause = 5;
    for (;;) {
        // The shown top-level windows and where the program has them.
        const QList<TPlace> places = Gui([&] {
            QList<TPlace> result;
            QList<QWidget*> windows;
            // An empty aWidget stands for all shown top-level windows. A hidden one leaves the
            // list empty, and the wait then ends at once.
            if (!aWidget)
                windows = TopLevels(true);
            else if (aWidget->isVisible())
                windows << aWidget->window();
            // A minimised window shows nowhere; nothing is reckoned from it.
            // A tip is no desktop's business: the program puts it where it
            // shows, and it hides on its own while this would wait.
            for (QWidget* w : windows)
                if (w->internalWinId() && !w->isMinimized() && w->windowType() != Qt::ToolTip)
                    result.append({ static_cast<unsigned long>(w->internalWinId()), w->mapToGlobal(QPoint(0, 0)) });
            return result;
        });
        // Holds the first mismatch of this round and serves both as the reason to go on and as the
        // text of the failure. Empty means that program and screen agree on every window listed.
        QString differs;
        for (const TPlace& place : places) {
            int x = 0, y = 0;
            if (!fInput.WindowOrigin(place.window, x, y))
                differs = QStringLiteral("a window at %1,%2 is not on the screen yet").arg(place.origin.x()).arg(place.origin.y());
            else if (QPoint(x, y) != place.origin)
                differs = QStringLiteral("the program has a window at %1,%2, the screen shows it at %3,%4")
                              .arg(place.origin.x()).arg(place.origin.y()).arg(x).arg(y);
            if (!differs.isEmpty())
                break;
        }
        if (differs.isEmpty() || ProgramEnded())
            return;
        if (Clock::now() > deadline)
            Fail(QStringLiteral("waited %1 s in vain until the windows are where the program has them: %2").arg(kWait / 1000).arg(differs));
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 100);
    }
}

// The position is computed from where the program believes its window is, which can lag behind the
// window manager; hence WaitPlaced first. A widget that is gone or hidden gives an empty
// rectangle, which callers must test.
QRect TRoad::Rect(const TW& aWidget)
{
    WaitPlaced(aWidget);
    return Gui([&] { return aWidget && aWidget->isVisible() ? GlobalRect(aWidget, aWidget->rect()) : QRect(); });
}

// The centre lies inside the widget, rounded down: at 100,50 with size 80x20 the last pixel is
// 179,69 and the centre 139,59.
QPoint TRoad::Center(const TW& aWidget)
{
    const QRect r = Rect(aWidget);
    if (r.isEmpty())
        Fail(QStringLiteral("a widget to point at is gone or hidden"));
    return r.center();
}

// The null test belongs inside the closure, here and in the next three readers: the widget can go
// at any time on the GUI thread, so a test made on the driver's thread could be outdated when the
// text is read.
QString TRoad::Text(const TW& aWidget)
{
    return Gui([&] { return aWidget ? ShownText(aWidget) : QString(); });
}

bool TRoad::Visible(const TW& aWidget)
{
    return Gui([&] { return aWidget && aWidget->isVisible(); });
}

bool TRoad::Enabled(const TW& aWidget)
{
    return Gui([&] { return aWidget && aWidget->isEnabled(); });
}

bool TRoad::Focused(const TW& aWidget)
{
    return Gui([&] { return aWidget && aWidget->hasFocus(); });
}

// Disabled actions count too; an empty rectangle means that the action shows nowhere on an exposed
// window.
QRect TRoad::ActionRect(const QString& aNameOrText)
{
    WaitPlaced();
    return Gui([&] { return ActionRectOnGui(aNameOrText, false, nullptr); });
}

namespace {

// Visits a row before its children, column 0 only. It walks the model, so rows in collapsed
// branches are visited as well, while rows a lazy model has not fetched yet are not.
void WalkRows(const QAbstractItemModel* aModel, const QModelIndex& aParent, const std::function<bool(const QModelIndex&)>& aVisit)
{
    for (int row = 0; row < aModel->rowCount(aParent); ++row) {
        const QModelIndex index = aModel->index(row, 0, aParent);
        if (!aVisit(index))
            return;
        WalkRows(aModel, index, aVisit);
    }
}

} // namespace

// A flat list from the view's root index down, with no sign of depth. A widget that is no item
// view, or has no model, gives an empty list.
QStringList TRoad::ItemTexts(const TW& aView)
{
    return Gui([&] {
        QStringList texts;
        auto* view = qobject_cast<QAbstractItemView*>(aView.data());
        if (!view || !view->model())
            return texts;
        WalkRows(view->model(), view->rootIndex(), [&](const QModelIndex& aIndex) {
            texts << aIndex.data(Qt::DisplayRole).toString();
            return true;
        });
        return texts;
    });
}

QRect TRoad::ItemRect(const TW& aView, const QString& aText)
{
    WaitPlaced(aView);
    return Gui([&] {
        auto* view = qobject_cast<QAbstractItemView*>(aView.data());
        if (!view || !view->model() || !view->isVisible())
            return QRect();
        QModelIndex found;
        WalkRows(view->model(), view->rootIndex(), [&](const QModelIndex& aIndex) {
            if (aIndex.data(Qt::DisplayRole).toString() != aText)
                return true;
            found = aIndex;
            return false;
        });
        if (!found.isValid())
            return QRect();
        // Changes the view: it scrolls, and a tree opens the collapsed parents of the item. It has
        // to come before visualRect, which depends on the scroll position.
        view->scrollTo(found);
        // Clipped to the viewport so that the centre of the result can be clicked. An item 500
        // wide in a viewport 200 wide has its own centre at 249, outside; clipped, the centre is
        // at 99.
        const QRect local = view->visualRect(found).intersected(view->viewport()->rect());
        return local.isEmpty() ? QRect() : GlobalRect(view->viewport(), local);
    });
}

// The widget paints itself into the image, so other windows covering it do not show. GrabScreen is
// the one that gives what the screen shows.
QImage TRoad::Grab(const TW& aWidget)
{
    return Gui([&] { return aWidget ? aWidget->grab().toImage() : QImage(); });
}

// A null rectangle stands for the whole primary screen. Without a screen the image is null.
QImage TRoad::GrabScreen(const QRect& aRect)
{
    return Gui([&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return QImage();
        const QRect r = aRect.isNull() ? screen->geometry() : aRect;
        return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    });
}

// --- mouse --------------------------------------------------------------------------------

void TRoad::MoveTo(const QPoint& aGlobal)
{
    // The program's drag loop, started by the motion before, eats every motion
    // in an application filter installed after ours: be first again before the
    // motion goes out. Found only later, a motion once eaten may not come back
    // (Qt has the pointer there already), and the retries below took seconds.
    if (!ProgramEnded() && (fSeen->x != aGlobal.x() || fSeen->y != aGlobal.y()))
        Gui([this] {
            // Qt asks the filter installed last first, so removing and installing again moves ours
            // to the front. It runs on the GUI thread, which is the one that walks the list of
            // filters.
            qApp->removeEventFilter(fSeen);
            qApp->installEventFilter(fSeen);
        });
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWait);
    for (int attempt = 0;; ++attempt) {
        // The program already has the pointer there. Sending the same position again would bring
        // no motion event, and the wait below would run out.
        if (fSeen->x == aGlobal.x() && fSeen->y == aGlobal.y())
            return;
        if (attempt > 0) {
            // A running drag filters the motion before us: be first again, and
            // come back to the point so that a new motion arrives.
            Gui([this] {
                qApp->removeEventFilter(fSeen);
                qApp->installEventFilter(fSeen);
            });
            // One pixel to the right and back: the X server reports a motion only when the
            // position changes.
            fInput.MoveTo(aGlobal.x() + 1, aGlobal.y());
        }
        fInput.MoveTo(aGlobal.x(), aGlobal.y());
        const auto until = Clock::now() + std::chrono::milliseconds(attempt == 0 ? 3000 : 5000);
        while (Clock::now() < until) {
            if (fSeen->x == aGlobal.x() && fSeen->y == aGlobal.y())
                return;
            if (ProgramEnded())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (Clock::now() > deadline) {
            // Where the X server has the pointer tells the two cases apart: the pointer did not
            // get there, or it did and the program was not told.
            int x = -1, y = -1;
            fInput.PointerPosition(x, y);
            Fail(QStringLiteral("the program never saw the pointer at %1,%2 (X has it at %3,%4)")
                     .arg(aGlobal.x()).arg(aGlobal.y()).arg(x).arg(y));
        }
    }
}

// X numbers the buttons 1 left, 2 middle, 3 right; any other Qt button is sent as the left one.
static int XButton(Qt::MouseButton aButton)
{
    switch (aButton) {
    case Qt::RightButton: return 3;
    case Qt::MiddleButton: return 2;
    default: return 1;
    }
}

// aTarget is an absolute count, which the caller works out before sending. The test is for at
// least that many, since the counter may pass it between two looks. aWhat picks the counter: "key"
// the key releases, anything else the button releases.
void TRoad::WaitInputSeen(quint64 aTarget, const char* aWhat, const std::function<bool()>& aAnswered)
{
    // Input to a window a modal dialog blocks never arrives: a note, no failure.
    const auto until = Clock::now() + std::chrono::milliseconds(15000);
    for (int round = 0; Clock::now() < until; ++round) {
        if ((std::string_view(aWhat) == "key" ? fSeen->keyReleases.load() : fSeen->releases.load()) >= aTarget)
            return;
        if (ProgramEnded())
            return;
        // Asked every 20th round, about each 100 ms, because it may need a call to the GUI thread
        // while the counters are read directly. An empty aAnswered is skipped.
        if (aAnswered && round % 20 == 19 && aAnswered())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "road: the program did not report the %s release within 15 s (%llu presses, %llu releases seen)\n", aWhat,
                 static_cast<unsigned long long>(fSeen->presses.load()), static_cast<unsigned long long>(fSeen->releases.load()));
}

// Returns without waiting. Release does the waiting for both: X delivers events in order, so once
// the release has been seen the press has arrived too.
void TRoad::Press(Qt::MouseButton aButton)
{
    fInput.Button(XButton(aButton), true);
}

void TRoad::Release(Qt::MouseButton aButton)
{
    const quint64 target = fSeen->releases + 1;
    fInput.Button(XButton(aButton), false);
    WaitInputSeen(target, "button");
}

// Two clicks on one spot in quick succession are a double click, to the
// program and to the desktop alike: a click there waits out the interval.
void TRoad::ApartFromTheLastClick(const QPoint& aGlobal)
{
    if (aGlobal != fLastClickPos)
        return;
    const auto since = Clock::now() - fLastClick;
    // Sleeps only for what is left of the interval plus 100 ms. With an interval of 400 ms and the
    // last click 120 ms ago, that is 500 - 120 = 380 ms.
    const auto interval = std::chrono::milliseconds(QApplication::doubleClickInterval() + 100);
    if (since < interval)
        std::this_thread::sleep_for(interval - since);
}

// The move is waited for before the button goes down, so the press lands on what lies under the
// new position. Time and place are noted after the release for ApartFromTheLastClick.
void TRoad::Click(const QPoint& aGlobal, Qt::MouseButton aButton)
{
    ApartFromTheLastClick(aGlobal);
    MoveTo(aGlobal);
    Press(aButton);
    Release(aButton);
    fLastClick = Clock::now();
    fLastClickPos = aGlobal;
}

// Sends the input without MoveTo and WaitInputSeen, because the program is not told of a click
// outside its windows and both would run out of time. aAnswered is the only sign of success and
// must be set. It is called on the driver's thread, so it has to read widgets through Gui.
void TRoad::ClickOnTheDesktop(const QPoint& aGlobal, const std::function<bool()>& aAnswered)
{
    Note(QStringLiteral("click on the desktop at %1,%2").arg(aGlobal.x()).arg(aGlobal.y()));
    ApartFromTheLastClick(aGlobal);
    fInput.MoveTo(aGlobal.x(), aGlobal.y());
    fInput.Button(XButton(Qt::LeftButton), true);
    fInput.Button(XButton(Qt::LeftButton), false);
    fLastClick = Clock::now();
    fLastClickPos = aGlobal;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWait);
    while (!ProgramEnded() && !aAnswered()) {
        if (Clock::now() > deadline)
            Fail(QStringLiteral("the program did not answer the click on the desktop at %1,%2").arg(aGlobal.x()).arg(aGlobal.y()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A widget can be visible to Qt before the X server shows its window, and a click sent then would
// land on whatever is there; hence the wait for Exposed.
void TRoad::Click(const TW& aWidget, Qt::MouseButton aButton)
{
    WaitUntil([&] { return Exposed(aWidget); }, QStringLiteral("the window of the widget to click shows on the screen"));
    Click(Center(aWidget), aButton);
}

// aLocal counts from the widget's top left corner and is not checked against its size.
void TRoad::ClickAt(const TW& aWidget, const QPoint& aLocal, Qt::MouseButton aButton)
{
    WaitUntil([&] { return Exposed(aWidget); }, QStringLiteral("the window of the widget to click shows on the screen"));
    const QRect r = Rect(aWidget);
    if (r.isEmpty())
        Fail(QStringLiteral("a widget to click is gone or hidden"));
    Click(r.topLeft() + aLocal, aButton);
}

// A single click just before on the same spot would pair up with the first of these two, so it is
// kept apart. The four button events go out without a wait between them, to stay within the
// double-click interval.
void TRoad::DoubleClick(const QPoint& aGlobal)
{
    ApartFromTheLastClick(aGlobal);
    MoveTo(aGlobal);
    // Counted before the first release: the program may report it at once.
    const quint64 target = fSeen->releases + 2;
    fInput.Button(1, true);
    fInput.Button(1, false);
    fInput.Button(1, true);
    fInput.Button(1, false);
    WaitInputSeen(target, "button");
    fLastClick = Clock::now();
    fLastClickPos = aGlobal;
}

void TRoad::DoubleClick(const TW& aWidget)
{
    DoubleClick(Center(aWidget));
}

// Each step waits until the program has seen it, so the motions are not merged into one jump.
// Multiplying before dividing makes the last step land exactly on aTo: 10 pixels in 3 steps gives
// 3, 7 and 10.
void TRoad::Drag(const QPoint& aFrom, const QPoint& aTo, int aSteps, Qt::MouseButton aButton)
{
    MoveTo(aFrom);
    Press(aButton);
    // At least one point on the way besides the end, so that the program sees the pointer travel
    // with the button held.
    aSteps = std::max(aSteps, 2);
    for (int i = 1; i <= aSteps; ++i)
        MoveTo(aFrom + (aTo - aFrom) * i / aSteps);
    Release(aButton);
    // Back to the clock's start, so a click after a drag does not wait for the double-click
    // interval.
    fLastClick = {};
}

// X reports the wheel as buttons: 4 for a notch up, 5 for one down. Positive values turn up, and 0
// sends nothing. The turn goes to the window under the pointer, and nothing waits for its arrival.
void TRoad::Wheel(int aNotches)
{
    const int button = aNotches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(aNotches); ++i) {
        fInput.Button(button, true);
        fInput.Button(button, false);
    }
}

// --- keyboard -----------------------------------------------------------------------------

void TRoad::Key(const QString& aCombination)
{
    Key(aCombination, {});
}

void TRoad::Key(const QString& aCombination, const std::function<bool()>& aAnswered)
{
    Note(QStringLiteral("key %1").arg(aCombination));
    // Maps the names tests use, in lower case, to the X server's key names. Other names pass
    // through unchanged, so their case matters.
    static const QHash<QString, QString> kNames = {
        { QStringLiteral("ctrl"), QStringLiteral("Control_L") }, { QStringLiteral("control"), QStringLiteral("Control_L") },
        { QStringLiteral("shift"), QStringLiteral("Shift_L") },  { QStringLiteral("alt"), QStringLiteral("Alt_L") },
        { QStringLiteral("meta"), QStringLiteral("Super_L") },   { QStringLiteral("enter"), QStringLiteral("Return") },
        { QStringLiteral("return"), QStringLiteral("Return") },  { QStringLiteral("esc"), QStringLiteral("Escape") },
        { QStringLiteral("escape"), QStringLiteral("Escape") },  { QStringLiteral("del"), QStringLiteral("Delete") },
        { QStringLiteral("delete"), QStringLiteral("Delete") },  { QStringLiteral("backspace"), QStringLiteral("BackSpace") },
        { QStringLiteral("pgup"), QStringLiteral("Prior") },     { QStringLiteral("pgdown"), QStringLiteral("Next") },
        { QStringLiteral("space"), QStringLiteral("space") },    { QStringLiteral("tab"), QStringLiteral("Tab") },
        { QStringLiteral("ins"), QStringLiteral("Insert") },     { QStringLiteral("insert"), QStringLiteral("Insert") },
    };
    QStringList keys;
    // The plus sign only separates. Single letters are sent in lower case, so "Ctrl+A" presses
    // Control_L and a without Shift; Shift has to be named.
    for (const QString& part : aCombination.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString lower = part.trimmed().toLower();
        if (kNames.contains(lower))
            keys << kNames.value(lower);
        else if (lower.size() == 1)
            keys << lower;
        else
            keys << part.trimmed(); // X's own names: F12, Home, Left ...
    }
    // One release is expected per key: "Ctrl+Shift+S" adds three to the count seen so far.
    const quint64 target = fSeen->keyReleases + quint64(keys.size());
    const auto topWindow = [] {
        QWidget* w = QApplication::activePopupWidget();
        w = w ? w : QApplication::activeModalWidget();
        return w ? w : QApplication::activeWindow();
    };
    // Taken before the first key goes out and later compared as an address only, since the window
    // may be deleted by then.
    const QWidget* before = Gui(topWindow);
    for (const QString& k : keys)
        if (!fInput.Key(k, true))
            Fail(QStringLiteral("no key \"%1\" on the keyboard").arg(k));
    // Released in reverse, so the modifiers stay down until the key they modify is up, as with a
    // hand on the keyboard.
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        fInput.Key(keys[i], false);
    // A key that closes its window sends its release to none: the change of window tells as well.
    WaitInputSeen(target, "key", [&] { return Gui(topWindow) != before || (aAnswered && aAnswered()); });
}

// One character can take several keys, so the releases expected are added up from what
// TypeCharacter returns; 0 means the character cannot be typed. There is one wait at the end for
// the whole text, not one per character.
void TRoad::Type(const QString& aText)
{
    quint64 target = fSeen->keyReleases;
    for (QChar c : aText) {
        const int released = fInput.TypeCharacter(c);
        if (!released)
            Fail(QStringLiteral("cannot type \"%1\"").arg(c));
        target += quint64(released);
    }
    WaitInputSeen(target, "key");
}

// --- steps --------------------------------------------------------------------------------

void TRoad::ClickMenu(const QStringList& aPath)
{
    Note(QStringLiteral("menu %1").arg(aPath.join(QStringLiteral(" > "))));
    // Each click opens the menu in which the next entry is looked for. If a popup is already open
    // at the start, such as a context menu, the first entry is looked for there instead of on the
    // menu bar.
    for (qsizetype i = 0; i < aPath.size(); ++i) {
        QRect r;
        bool enabled = true;
        const QString& entry = aPath[i];
        const bool found = TryWaitUntil([&] {
            // With a menu open (after the first entry always) the entry is one
            // of that menu, clicked once the menu shows on the screen: looked
            // for in it alone, as the same action may sit on a tool bar button
            // the menu covers (a click there would hit the menu's entry above).
            QWidget* menu = QApplication::activePopupWidget();
            if (menu ? !Exposed(menu) : i > 0)
                return false;
            // Disabled entries are accepted here, so that the case gets its own message below at
            // once instead of waiting until the time runs out.
            r = ActionRectOnGui(entry, false, &enabled, true, menu);
            return !r.isEmpty();
        });
        if (!found)
            Fail(QStringLiteral("no menu entry \"%1\" shows").arg(entry));
        if (!enabled)
            Fail(QStringLiteral("the menu entry \"%1\" is disabled").arg(entry));
        WaitPlaced();
        // Read again because the window may have moved to its final place during WaitPlaced, which
        // would make the first rectangle wrong.
        r = Gui([&] { return ActionRectOnGui(entry, false, nullptr, true, QApplication::activePopupWidget()); });
        if (r.isEmpty())
            Fail(QStringLiteral("the menu entry \"%1\" went").arg(entry));
        Click(r.center());
    }
}

// Unlike ClickMenu, this waits for the action to become enabled, so a step may follow directly on
// one that enables it.
void TRoad::ClickAction(const QString& aNameOrText)
{
    Note(QStringLiteral("action %1").arg(aNameOrText));
    QRect r;
    WaitUntil([&] { return !(r = ActionRectOnGui(aNameOrText, true, nullptr)).isEmpty(); },
              QStringLiteral("the action \"%1\" shows enabled").arg(aNameOrText));
    WaitPlaced();
    r = Gui([&] { return ActionRectOnGui(aNameOrText, true, nullptr); });
    if (r.isEmpty())
        Fail(QStringLiteral("the action \"%1\" went").arg(aNameOrText));
    Click(r.center());
}

void TRoad::ClickButton(const QString& aWindowTitle, const QString& aButtonText)
{
    Note(QStringLiteral("button \"%1\" in \"%2\"").arg(aButtonText, aWindowTitle));
    // The text is compared without mnemonic, so "OK" finds "&OK". The title may also be that of a
    // window further up the chain of parents.
    Click(WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aButtonText).InWindow(aWindowTitle)));
}

void TRoad::AnswerFileDialog(const QString& aPath)
{
    Note(QStringLiteral("file dialog: %1").arg(aPath));
    const TW dialog = WaitFor(ByClass(QStringLiteral("QFileDialog")));
    // This object name belongs to Qt's own file dialog, so a native dialog of the platform would
    // not be found.
    const TW edit = WaitFor(ByName(QStringLiteral("fileNameEdit")).AndClass(QStringLiteral("QLineEdit")));
    // While the dialog's folder model loads it selects the typed file in its
    // list and, if the name box lost the focus for that moment (a late
    // activation of another window), writes the bare file name over the typed
    // path. A person sees that and types the path again.
    for (int attempt = 0;; ++attempt) {
        if (!Focused(edit))
            Click(edit);
        WaitUntil([&] { return edit && edit->hasFocus(); }, QStringLiteral("the file name box has the focus"));
        // Selects what the box holds, so that typing replaces it, including the rest of an earlier
        // attempt.
        Key(QStringLiteral("Ctrl+A"));
        Type(aPath);
        // The third attempt is the last: it fails with its own message if the path does not show,
        // and it does not watch whether the text stays.
        if (attempt == 2) {
            WaitUntil([&] { return edit && ShownText(edit) == aPath; },
                      QStringLiteral("the file name box shows \"%1\"").arg(aPath));
            break;
        }
        // Two waits with opposite aims: up to 10 s for the path to appear, then 300 ms in which it
        // must not change. Only a text that stays ends the loop.
        if (TryWaitUntil([&] { return edit && ShownText(edit) == aPath; }, 10000)) {
            // the model may still be loading: the text must stay
            if (!TryWaitUntil([&] { return !edit || ShownText(edit) != aPath; }, 300))
                break;
        }
        Note(QStringLiteral("the file name box shows \"%1\": typing the path again").arg(Gui([&] { return edit ? ShownText(edit) : QString(); })));
    }
    // Return accepts, unless the name box's completion list took it to close
    // itself; a person then presses it again. The answer to a key shows once
    // the program has seen its release: the dialog went, a question came, or
    // the dialog changed to a folder.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An open completion list would take Return for itself, so it gets up to 2 s to close. The
        // result is ignored, because the loop presses again if the list did take the key.
        TryWaitUntil([] { return !QApplication::activePopupWidget(); }, 2000);
        Key(QStringLiteral("Return"));
        const bool answered = Gui([&] {
            return !dialog || !dialog->isVisible() || QApplication::activeModalWidget() != dialog
                || !edit || ShownText(edit) != aPath;
        });
        if (answered)
            return;
        Note(QStringLiteral("the file dialog is still open: Return again"));
    }
    Fail(QStringLiteral("the file dialog does not take \"%1\"").arg(aPath));
}

// --- diagnostics --------------------------------------------------------------------------

void TRoad::Note(const QString& aText)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - fStart).count();
    std::fprintf(stderr, "road %7.2f s: %s\n", seconds, qPrintable(aText));
}

QString TRoad::DumpWidgets()
{
    return Gui([] {
        QString out;
        for (QWidget* top : TopLevels(true)) {
            out += QStringLiteral("window%1%2:\n")
                       .arg(top == QApplication::activeWindow() ? QStringLiteral(" (active)") : QString())
                       .arg(top == QApplication::activeModalWidget() ? QStringLiteral(" (modal)") : QString());
            DumpTree(top, 1, out);
        }
        if (QWidget* focus = QApplication::focusWidget())
            out += QStringLiteral("focus: %1 \"%2\"\n").arg(QString::fromLatin1(focus->metaObject()->className()),
                                                           focus->objectName());
        return out;
    });
}

// The counter is shared with ScreenshotOfTheServer, so the names sort in the order taken: a first
// picture named "failure" becomes 01-failure.png.
QString TRoad::Screenshot(const QString& aName)
{
    const QString file = QStringLiteral("%1/%2-%3.png").arg(fArtifacts).arg(++fShots, 2, 10, QLatin1Char('0')).arg(aName);
    GrabScreen().save(file);
    return file;
}

// Reports to the test framework first and then throws, so the exception needs no content and those
// who catch it need not report again.
[[noreturn]] void TRoad::Fail(const QString& aWhat)
{
    QString report = QStringLiteral("road: %1").arg(aWhat);
    // Setting the flag before taking the pictures also stops a loop: Screenshot and DumpWidgets
    // need the GUI thread and can fail in turn. That inner Fail finds the flag set, adds its
    // message and throws, and the report here goes out without the dump.
    if (!fShared->diagnosed.exchange(true) && !ProgramEnded()) {
        try {
            report += QStringLiteral("\nscreenshot: %1\n%2").arg(Screenshot(QStringLiteral("failure")), DumpWidgets());
        } catch (const TRoadFailed&) {
        }
    }
    ADD_FAILURE() << report.toStdString();
    throw TRoadFailed();
}

void TRoad::WaitProgramEnded(int aTimeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!ProgramEnded()) {
        if (Clock::now() > deadline)
            Fail(QStringLiteral("the program did not end within %1 s").arg(aTimeoutMs / 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Popups and modal dialogs run event loops of their own, inside the program's. They are closed
// from the top down before exit, so that the program can return to its main loop. The count of 20
// bounds the attempts, as a dialog may refuse to close. A failure in here is already recorded, so
// the exception ends here.
void TRoad::ForceEnd()
{
    try {
        Gui([] {
            for (int i = 0; i < 20; ++i) {
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
                else
                    break;
            }
            QCoreApplication::exit(0);
        });
        WaitProgramEnded();
    } catch (const TRoadFailed&) {
    }
}

// --- the fixture --------------------------------------------------------------------------

TRoadTest::TRoadTest() = default;

// Calling it again with the manager running does nothing and returns true. Otherwise it starts the
// manager and waits about 10 s for it to take the display.
bool TRoadTest::StartWindowManager()
{
    if (fWindowManager > 0)
        return true;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // If the test dies without running its destructor, the kernel ends the window manager too,
        // so none is left holding the display.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        // Reached only when the program could not be started. _exit leaves out the exit handlers
        // and the buffered output that the child copied from the test process.
        _exit(127);
    }
    // Noted before the wait, so the destructor ends the process even when the wait gives up.
    fWindowManager = int(pid);
    // Ready once it has taken the display.
    TXInput display;
    for (int i = 0; i < 1000; ++i) {
        if (display.WindowManagerRunning())
            return true;
        // The child has already ended, for instance because openbox is not installed. This call
        // has also collected it, so the number is reset: the destructor must not signal a process
        // id that may belong to another by then.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            fWindowManager = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool TRoadTest::ShowBottomPanel(int aHeight)
{
    if (!StartWindowManager())
        return false;
    // Kept as a member because the panel belongs to this connection to the X server and has to
    // last through the run.
    fPanel = std::make_unique<TXInput>();
    if (!fPanel->IsOpen())
        return false;
    // The window manager takes the strip from the work area once it manages
    // the panel (shown again until it does: right after its start it may
    // not take windows yet); the program's screen hears of it through the
    // event loop, served here before the run.
    for (int i = 0; i < 1000; ++i) {
        if (i % 50 == 0)
            fPanel->ShowBottomPanel(aHeight);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QScreen* screen = QGuiApplication::primaryScreen();
        // Exactly the bottom strip must be missing: on a screen of 1920x1080 with a panel of 40
        // the free area has to be 1920x1040. Space taken at another edge would not match.
        if (screen && screen->availableGeometry() == screen->geometry().adjusted(0, 0, 0, -aHeight))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TRoadTest::~TRoadTest()
{
    if (fWindowManager > 0) {
        kill(pid_t(fWindowManager), SIGTERM);
        // Waits for the end, so that no dead process is left and the display is free for the
        // window manager of the next test.
        waitpid(pid_t(fWindowManager), nullptr, 0);
    }
    if (fPanel) {
        // The next test's screen is whole again.
        fPanel->ForgetWorkArea();
        fPanel.reset();
    }
    // The folder is a temporary one that goes with the fixture; after a failure it is kept for a
    // look at what it holds.
    if (HasFailure()) {
        fHome.setAutoRemove(false);
        std::fprintf(stderr, "road: the test's folder (settings, files, screenshots) stays at %s\n",
                     qPrintable(fHome.path()));
    }
}

namespace {

// A check of the driver that fails (EXPECT_..., ASSERT_...) keeps what the
// screen showed at that moment. Read from the X server on the driver's own
// connection: the program's thread may be the one that hangs.
class TFailedCheckShots : public ::testing::EmptyTestEventListener
{
public:
    explicit TFailedCheckShots(TRoad& aRoad) : fRoad(aRoad) {}
    // Set by the driver thread itself when it starts. Until then the value matches no running
    // thread, so no picture is taken.
    std::atomic<std::thread::id> fDriver {};

    // Failures on other threads are passed over, because the road's connection to the X server is
    // used by the driver. After the program's end there is nothing left to show.
    void OnTestPartResult(const ::testing::TestPartResult& aResult) override
    {
        // The harness's own failures (a wait that ran out) carry their screenshot already.
        if (!aResult.failed() || std::this_thread::get_id() != fDriver.load() || fRoad.ProgramEnded() ||
            QByteArray(aResult.file_name() ? aResult.file_name() : "").endsWith("/road.cpp"))
            return;
        const QString file = fRoad.ScreenshotOfTheServer(QStringLiteral("failed-check"));
        std::fprintf(stderr, "road: the check that failed at %s:%d: the screen then: %s\n",
                     aResult.file_name() ? aResult.file_name() : "?", aResult.line_number(),
                     file.isEmpty() ? "(not readable)" : qPrintable(file));
    }

private:
    TRoad& fRoad;
};

} // namespace

// Needs no answer from the GUI thread, unlike Screenshot. An empty string means that the screen
// could not be read or the file not written.
QString TRoad::ScreenshotOfTheServer(const QString& aName)
{
    const QImage shown = fInput.GrabScreen();
    if (shown.isNull())
        return QString();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(fArtifacts).arg(++fShots, 2, 10, QLatin1Char('0')).arg(aName);
    return shown.save(file) ? file : QString();
}

// Runs the program on the calling thread and aDriver on a second one, and returns the program's
// result. aDriver is expected to bring the program to its end; returning while it still runs
// counts as a failure.
int TRoadTest::Run(const QStringList& aArguments, const std::function<void(TRoad&)>& aDriver)
{
    // The program's own prompts: the road answers them by input, never by script.
    qunsetenv("VESK_PROMPT_ANSWERS");
    qunsetenv("VESK_PROMPT_LOG");
    qunsetenv("VESK_EXIT_WHEN_SHOWN");
    qputenv("VESK_HOME", QFile::encodeName(Home()));
    vesk::platform::SetCommandLineArguments(aArguments);
    {
        // The version check at each start asks a loopback port that refuses at
        // once, never the maker's server through the resolver.
        using namespace vesk::platform;
        TRegistry registry(GetRegistryRootKey());
        if (registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\Update"), true))
            registry.WriteString(QStringLiteral("URL"), fUpdateUrl);
    }

    // Declared before the road, which keeps a pointer to it, and installed before the program
    // starts, so no input is missed.
    TInputSeen seen;
    qApp->installEventFilter(&seen);
    TRoad road(Home() + QStringLiteral("/road"), &seen);
    // The run goes on all the same: the driver throws at its start and then ends the program
    // through ForceEnd, so the program still starts and stops in order.
    if (!road.fInput.IsOpen())
        ADD_FAILURE() << "road: no X display with the XTest extension";
    auto* shots = new TFailedCheckShots(road);
    ::testing::UnitTest::GetInstance()->listeners().Append(shots); // owned by the list until released
    std::thread driver([&] {
        shots->fDriver = std::this_thread::get_id();
        try {
            if (!road.fInput.IsOpen())
                throw TRoadFailed();
            // A road through the start-up itself starts with the program.
            if (!fDriveFromTheStart) {
                road.WaitUntil(
                    [] {
                        TMainForm* main = GetMainForm();
                        return main && main->isVisible() && !SplashActive() && Exposed(main);
                    },
                    QStringLiteral("the main window shows after the start-up"));
                // Xvfb has no window manager to hand the focus to a new window. A
                // message the start shows over the main window is the driver's.
                const auto active = [] { return QApplication::activeWindow() == GetMainForm() || QApplication::activeModalWidget(); };
                if (!road.TryWaitUntil(active, 10000))
                    road.Gui([] {
                        if (TMainForm* main = GetMainForm())
                            main->activateWindow();
                    });
                road.WaitUntil(active, QStringLiteral("the main window (or a message over it) is active"));
                // The version check of the start has ended (the window refuses to close while it runs).
                if (fWaitForVersionCheck)
                    road.WaitUntil(
                    [] {
                        // Without such an action there is nothing to wait for, so that counts as
                        // ended.
                        auto* check = GetMainForm()->findChild<QAction*>(QStringLiteral("ActionHelpSearchForUpdates"));
                        return !check || check->isEnabled();
                    },
                    QStringLiteral("the version check of the start ends"));
                // Dialogs are answered by input: the program's own prompt windows, no script.
                EXPECT_TRUE(road.Gui([] { return dynamic_cast<TWidgetPromptService*>(&vesk::platform::GetPromptService()) != nullptr; }))
                    << "road: the program runs with a scripted prompt service";
            }
            aDriver(road);
        } catch (const TRoadFailed&) {
        } catch (const std::exception& e) {
            // An exception that left the thread's function would end the whole test process, so it
            // becomes a failure here. TRoadFailed needs no text, as its cause is already recorded.
            ADD_FAILURE() << "road: the driver threw: " << e.what();
        }
        // Without this the program would go on running, and RunProgram on the other thread would
        // not return. The complaint is left out when an earlier failure already explains why the
        // driver stopped.
        if (!road.ProgramEnded()) {
            if (!::testing::Test::HasFailure())
                ADD_FAILURE() << "road: the driver ended with the program still running";
            if (!road.fShared->diagnosed.exchange(true)) {
                try {
                    std::fprintf(stderr, "road: screenshot %s\n%s", qPrintable(road.Screenshot(QStringLiteral("end"))),
                                 qPrintable(road.DumpWidgets()));
                } catch (const TRoadFailed&) {
                }
            }
            road.ForceEnd();
        }
    });
    // As the program's main(): TLS prepared before the program runs.
    SslModuleStartup(false);
    // Blocks until the program has ended; meanwhile this thread carries out the calls the driver
    // posts.
    const int result = RunProgram(*qApp, StartProgram);
    // Has to come before join: the driver may be in WaitProgramEnded or waiting for a call that
    // will not be answered any more, and this flag lets it leave.
    road.fShared->programEnded = true;
    SslModuleShutdown();
    driver.join();
    // After join, because the driver's checks use the listener until then. Release hands it back
    // from the list, which would otherwise delete it and keep a reference to a road that is gone.
    delete ::testing::UnitTest::GetInstance()->listeners().Release(shots);
    // seen ends with this function, while the application object lives on for the next test.
    qApp->removeEventFilter(&seen);
    return result;
}
