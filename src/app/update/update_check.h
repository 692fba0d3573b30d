#pragma once
// The main window's update check: one background check when the splash
// closes, another every two hours while none finds a new version, then the
// blinking install button; and the wizard for "Nach Update suchen..." and
// "Update installieren...". The main window owns one and hands it its two
// actions.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class TWebUpdate;
class TWebUpdateVersionCheckThread;

class TUpdateCheck : public QObject
{
    Q_OBJECT

public:
    // aSearchAction: "Nach Update suchen..."; aInstallAction: "Update installieren...". Not owned.
    TUpdateCheck(QAction* aSearchAction, QAction* aInstallAction, QObject* aParent = nullptr);
    ~TUpdateCheck() override;

    // The main window's engine, set up as the main window has it.
    TWebUpdate* WebUpdate() const { return fWebUpdate.get(); }
    // The control file's address (a setting: "Settings\Update" "URL").
    static QString ControlFileURL();

    void SearchForUpdates(bool aShowUpdateWizard, bool aAutoStartWizard);
    void WebUpdateVersionCheckThreadDestroyed(bool aNewVersionIsAvailable);
    // The main window refuses to close while a check runs.
    bool CheckRunning() const { return fWebUpdateVersionCheckThread != nullptr; }
    // Ends a running check soon (its request is aborted); OnCheckEnded follows.
    void EndCheck();
    // Runs on the main thread after each background check has ended.
    std::function<void()> OnCheckEnded;

    QTimer TimerShowAvailableUpdate;  // 1500 ms, off at first
    QTimer TimerCheckAvailableUpdate; // 7,200,000 ms, off at first

    // The install action's two images (36 normal, 37 inverted) and which one shows.
    QIcon ImageNormal;
    QIcon ImageInverted;
    int InstallImageIndex() const { return fImageIndex; }
    // Whether the wizard may open (the close queries of the shared library
    // and the project); the default asks both.
    std::function<bool()> WizardMayOpen;
    // Shows the wizard modally; the default builds TUpdateWizardForm.
    std::function<void(TWebUpdate*, bool aAutoStart)> ShowWizard;

    // The handler of both timers.
    void TimerTimer(QTimer* aSender);

private:

    QPointer<QAction> fSearchAction;
    QPointer<QAction> fInstallAction;
    std::unique_ptr<TWebUpdate> fWebUpdate;
    TWebUpdateVersionCheckThread* fWebUpdateVersionCheckThread = nullptr; // frees itself
    std::shared_ptr<bool> fAlive; // tells a late thread whether this object still exists
    int fImageIndex = 36;
};
