#pragma once
// Road tests: the real program with its own start-up on the main thread, a
// driver thread that plays the person with real X input (XTest) and reads
// the windows through calls on the GUI thread.
//
//   TEST_F(TRoadTest, Something)
//   {
//       Run({ "-GlobalRepositoryEmpty" }, [&](TRoad& road) {
//           road.ClickMenu({ "Projekt", "Speichern unter..." });
//           road.AnswerFileDialog(Home() + "/a.veskiot");
//           road.WaitUntil([&] { return QFile::exists(...); }, "the file is written");
//           road.ClickMenu({ "Projekt", "Beenden" });
//       });
//   }
//
// Every wait has a generous time-out; a wait that runs out fails the test,
// prints the widget tree, saves a screenshot and ends the driver, after which
// the harness ends the program. A failed check of the driver (EXPECT_...)
// saves what the screen showed then and names the file on the test's output.
// Widgets are handed to the driver as QPointer<QWidget> and only ever touched
// on the GUI thread (inside Gui()).
#include "x_input.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

using TW = QPointer<QWidget>;

// What a widget must have to be found; every field that is set must match.
struct TFind
{
    QString name;       // object name
    QString className;  // its class or a base class ("QPushButton", "TMainForm")
    QString text;       // shown text ("&" ignored): button, label, line edit, group box, check box, title of a window
    QString window;     // title of the window it lies in (its top-level widget)
    QPointer<QWidget> within; // lies inside this widget
    bool withinSet = false;
    bool visibleOnly = true;

    TFind AndName(const QString& aName) const { TFind f = *this; f.name = aName; return f; }
    TFind AndClass(const QString& aClass) const { TFind f = *this; f.className = aClass; return f; }
    TFind AndText(const QString& aText) const { TFind f = *this; f.text = aText; return f; }
    TFind InWindow(const QString& aTitle) const { TFind f = *this; f.window = aTitle; return f; }
    TFind Within(const QPointer<QWidget>& aParent) const { TFind f = *this; f.within = aParent; f.withinSet = true; return f; }
    TFind Hidden() const { TFind f = *this; f.visibleOnly = false; return f; }
    QString Describe() const; // on the GUI thread
};
inline TFind ByName(const QString& aName) { return TFind().AndName(aName); }
inline TFind ByClass(const QString& aClass) { return TFind().AndClass(aClass); }
inline TFind ByText(const QString& aText) { return TFind().AndText(aText); }

// Ends the driver after a failed wait; the harness catches it.
struct TRoadFailed
{
};

class TInputSeen;

class TRoad
{
public:
    // Generous: a loaded two-core machine builds while the tests run.
    static constexpr int kWait = 60000;

    // --- the GUI thread ---------------------------------------------------------------
    // Runs aWork on the GUI thread and returns its result. Fails (and ends the
    // driver) when the GUI thread does not take it within the time-out.
    template <class F>
    auto Gui(F&& aWork) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            CallOnGui([&] { aWork(); });
        } else {
            std::optional<R> result;
            CallOnGui([&] { result.emplace(aWork()); });
            return std::move(*result);
        }
    }

    // --- finding widgets --------------------------------------------------------------
    // The first match in the tree of the visible top-level windows (the active
    // window first), or null.
    TW Find(const TFind& aFind);
    QList<TW> FindAll(const TFind& aFind);
    // Waits until a match exists.
    TW WaitFor(const TFind& aFind, int aTimeoutMs = kWait);
    // Waits until no visible match exists.
    void WaitGone(const TFind& aFind, int aTimeoutMs = kWait);
    // Waits until aCondition (run on the GUI thread) is true; fails naming aWhat.
    void WaitUntil(const std::function<bool()>& aCondition, const QString& aWhat, int aTimeoutMs = kWait);
    // The same without failing: false when the time ran out.
    bool TryWaitUntil(const std::function<bool()>& aCondition, int aTimeoutMs = kWait);
    // The visible top-level window with this title (waits for it).
    TW WaitForWindow(const QString& aTitle, int aTimeoutMs = kWait);
    // Waits until the program's idea of where aWidget's window is (or, for a
    // null widget, where each of its shown windows is) is where the X server
    // shows it. A window just shown, moved or framed by the desktop is told
    // so by the server a moment later: a point reckoned from the program's
    // idea meanwhile misses the widget (on a loaded machine, long enough for
    // a click to land on the frame's title bar). Every point this harness
    // reckons from a widget (Rect, Center, ItemRect, ActionRect, the clicks
    // and menus) waits for this first; a test that reckons one itself calls it.
    void WaitPlaced(const TW& aWidget = TW());
    // The modal dialog or active window now on top (null when none).
    TW ActiveWindow();

    // --- reading widgets --------------------------------------------------------------
    QRect Rect(const TW& aWidget);    // on the screen; empty when gone
    QPoint Center(const TW& aWidget);
    QString Text(const TW& aWidget);   // the shown text as TFind matches it
    bool Visible(const TW& aWidget);
    bool Enabled(const TW& aWidget);
    bool Focused(const TW& aWidget);  // has the keyboard focus
    // Where an action shows in a visible menu bar, open menu or tool bar,
    // found by its object name or its text without "&"; empty when nowhere.
    QRect ActionRect(const QString& aNameOrText);
    // Rows of an item view (tree, list, table): every display text in row
    // order, children after their parent (collapsed ones included).
    QStringList ItemTexts(const TW& aView);
    // Where the row (first column) whose display text is aText shows on the
    // screen; the view scrolls it into sight (opening its parents). Empty when
    // there is no such row.
    QRect ItemRect(const TW& aView, const QString& aText);
    QImage Grab(const TW& aWidget);   // the widget's own rendering
    QImage GrabScreen(const QRect& aRect = QRect()); // what the X server shows

    // --- the mouse (real input) -------------------------------------------------------
    // Moves and waits until the program has seen the pointer there.
    void MoveTo(const QPoint& aGlobal);
    void Press(Qt::MouseButton aButton = Qt::LeftButton);
    void Release(Qt::MouseButton aButton = Qt::LeftButton);
    void Click(const QPoint& aGlobal, Qt::MouseButton aButton = Qt::LeftButton);
    // At the widget's centre, or at aLocal inside it.
    void Click(const TW& aWidget, Qt::MouseButton aButton = Qt::LeftButton);
    void ClickAt(const TW& aWidget, const QPoint& aLocal, Qt::MouseButton aButton = Qt::LeftButton);
    void DoubleClick(const QPoint& aGlobal);
    void DoubleClick(const TW& aWidget);
    // Press at aFrom, move in aSteps steps to aTo (each seen by the program), release.
    void Drag(const QPoint& aFrom, const QPoint& aTo, int aSteps = 12, Qt::MouseButton aButton = Qt::LeftButton);
    void Wheel(int aNotches); // positive: away from the user
    // A left click where the desktop, not the program, takes the mouse (a
    // button of the frame a window manager draws): the program sees neither
    // the pointer nor the button, and its answer (aAnswered, asked on the
    // driver thread) tells that the click arrived.
    void ClickOnTheDesktop(const QPoint& aGlobal, const std::function<bool()>& aAnswered);

    // --- the keyboard (real input) ----------------------------------------------------
    // A key with modifiers: "Ctrl+S", "Return", "Escape", "F12", "Alt+F4",
    // "Shift+Tab", "Ctrl+Shift+Z", "Delete", "a". Returns after the program saw it.
    void Key(const QString& aCombination);
    // The same where the program's answer (aAnswered, asked on the driver
    // thread) tells that the keys arrived: a combination the desktop takes
    // for itself (Alt+F4) sends its releases to none.
    void Key(const QString& aCombination, const std::function<bool()>& aAnswered);
    // Types the text as key presses (Shift and missing characters handled).
    void Type(const QString& aText);

    // --- people's steps ---------------------------------------------------------------
    // Clicks the menu bar entry of the active window, then each entry of the
    // path in the menu that opens ({ "Projekt", "Speichern unter..." }), once
    // that menu shows on the screen. A path whose first entry lies in a menu
    // already open (a tool button's) starts there.
    void ClickMenu(const QStringList& aPath);
    // Clicks the action where it shows (tool bar button or open menu).
    void ClickAction(const QString& aNameOrText);
    // Clicks the button with this text in the window with this title (a message box).
    void ClickButton(const QString& aWindowTitle, const QString& aButtonText);
    // Waits for a file dialog, types aPath into its file name box and presses Return.
    void AnswerFileDialog(const QString& aPath);

    // --- the screen -------------------------------------------------------------------
    // Whether aWidget's window is what a person sees at that point of the
    // screen: no other window lies above it there.
    bool OnTopAt(const TW& aWidget, const QPoint& aGlobal);

    // --- diagnostics ------------------------------------------------------------------
    // A line on the test's output with the seconds since the start: where a road was.
    void Note(const QString& aText);
    // The visible windows as an indented tree.
    QString DumpWidgets();
    // Saves a screenshot to the test's folder; returns the file.
    QString Screenshot(const QString& aName);
    // The same, read from the X server on the driver's connection, without the
    // program's thread; empty when it cannot be had. Driver thread only.
    QString ScreenshotOfTheServer(const QString& aName);
    // A failure with both of the above; ends the driver by TRoadFailed.
    [[noreturn]] void Fail(const QString& aWhat);
    // True once the program's message loop has ended.
    bool ProgramEnded() const;
    // Waits until the program has ended (fails when it does not).
    void WaitProgramEnded(int aTimeoutMs = kWait);

private:
    friend class TRoadTest;
    TRoad(const QString& aArtifacts, TInputSeen* aSeen);
    void CallOnGui(const std::function<void()>& aWork);
    void WaitInputSeen(quint64 aTarget, const char* aWhat, const std::function<bool()>& aAnswered = {});
    void ApartFromTheLastClick(const QPoint& aGlobal);
    void ForceEnd();

    struct TShared;
    std::shared_ptr<TShared> fShared;
    TXInput fInput;
    TInputSeen* fSeen; // Not owned.
    QString fArtifacts;
    int fShots = 0;
    std::chrono::steady_clock::time_point fLastClick {};
    std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
    QPoint fLastClickPos;
};

// The fixture: a private VESK_HOME per test (kept across the runs of one test,
// as a person's settings are across restarts; left on disk when the test fails).
class TRoadTest : public ::testing::Test
{
protected:
    TRoadTest();
    ~TRoadTest() override;

    // Runs the program with these command-line arguments, its real start-up
    // and message loop on this thread, and aDriver on the driver thread once
    // the main window shows. Returns the program's exit code. The driver ends
    // the program as a person does; when it returns (or fails) with the program
    // still running, the harness ends it (a failure unless aDriver failed already).
    int Run(const QStringList& aArguments, const std::function<void(TRoad&)>& aDriver);

    QString Home() const { return fHome.path(); }

    // Where the program's version check asks: a loopback port that refuses
    // at once unless a test sets its own server.
    QString fUpdateUrl = QStringLiteral("http://127.0.0.1:1/Tessaro64.INF");
    // The driver starts once the start's version check has ended.
    bool fWaitForVersionCheck = true;
    // The driver starts with the program, before its main window shows
    // (roads through the start-up itself).
    bool fDriveFromTheStart = false;

    // Starts a window manager on the test's display (openbox), which keeps
    // windows above others as they ask, as a person's desktop does; it ends
    // with the test. False when none could be started.
    bool StartWindowManager();

    // A desktop panel along the screen's bottom edge, aHeight high, under the
    // window manager (started here): the windows get the screen less its
    // strip, which the program's screen offers as its available geometry.
    // False when either cannot be had.
    bool ShowBottomPanel(int aHeight);

private:
    QTemporaryDir fHome;
    int fWindowManager = 0; // its process id
    std::unique_ptr<TXInput> fPanel; // the panel's connection, which holds it
};
