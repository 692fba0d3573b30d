#pragma once
// What the project, the shared library and the project tree ask of the
// windows above them: the start-up splash, the wait window, the main
// window's status bar, project tree view and save-as action, the live-test
// layout and the usage statistics. The window layer installs them; tests
// script them; without one nothing is shown and the answers are "no".
#include <QString>
#include <functional>

class TTreeView;
class TVeskIoTProject;

// A shown wait window; deleting it closes it and enables the main window again.
class TWaitForm
{
public:
    virtual ~TWaitForm();
    // A positive total replaces the kept total; the bar shows position / total.
    virtual void SetProgress(qint64 aPosition, qint64 aTotal) = 0;
};

struct TWindowServices
{
    // True while the start-up splash or its worker thread exists.
    std::function<bool()> IsSplashActive;
    // Shows the wait window ("%s\rBitte warten Sie ...") and hands it over.
    std::function<TWaitForm*(const QString& aText)> ShowWaitForm;
    // The main window's project tree view; nil while there is none.
    std::function<TTreeView*()> ProjectTreeView;
    // Writes panels 0 and 1 of the main window's status bar; False without one.
    std::function<bool(const QString& aPanel0, const QString& aPanel1)> SetStatusBar;
    // Runs the main window's action "save project as"; False without a main window.
    std::function<bool()> ExecuteProjectSaveAs;
    // Hides or shows the library panel and the editing tools of the document windows.
    std::function<void(bool aLiveTest)> LiveTestChanged;
    // Usage statistics: whether they are sent, and the report of a project before a save.
    std::function<bool()> AnalyticsEnabled;
    std::function<void(TVeskIoTProject* aProject)> TrackProject;
};

TWindowServices& WindowServices();

bool IsSplashActive();
// The wait window when aShow and no splash is active, else nil.
TWaitForm* ShowWaitForm(const QString& aText, bool aShow);
// Nothing for nil.
void UpdateWaitForm(TWaitForm* aForm, qint64 aPosition, qint64 aTotal);
// Closes and clears; nothing for nil.
void CloseWaitForm(TWaitForm*& aForm);
TTreeView* GetProjectTreeView();
