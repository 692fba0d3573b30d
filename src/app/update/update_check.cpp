/*
 * Runs version checks in the background and opens the wizard, both on one shared engine.
 * SearchForUpdates starts a check thread; when that thread object is freed on the main thread, it
 * calls WebUpdateVersionCheckThreadDestroyed, which sets the actions and starts one of two timers:
 * one blinks the install button, the other starts the next check. The thread pointer is the mark
 * of a running check, set at the start and cleared in that callback.
 */
#include "app/update/update_check.h"
#include "app/update/update_wizard.h"
#include "app/update/web_update.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>

using namespace vesk::platform;

QString TUpdateCheck::ControlFileURL()
{
    QString url = QStringLiteral("https://update.vesk.de/files/Tessaro/Tessaro64.INF");
    TRegistry registry(GetRegistryRootKey());
    // The built-in address stands when the key cannot be opened.
    if (registry.OpenKeyReadOnly(GetRegistrySettingsKey() + QStringLiteral("\\Update")))
        url = registry.ReadString(QStringLiteral("URL"), url);
    return url;
}

TUpdateCheck::TUpdateCheck(QAction* aSearchAction, QAction* aInstallAction, QObject* aParent)
    : QObject(aParent), fSearchAction(aSearchAction), fInstallAction(aInstallAction),
      fWebUpdate(std::make_unique<TWebUpdate>()), fAlive(std::make_shared<bool>(true))
{
    TWebUpdate& w = *fWebUpdate;
    w.Authenticate = waAuto;
    w.CertCheck = ccEnable; // certificates are always checked
    w.DateFormat = QStringLiteral("dd/mm/yyyy");
    w.DateSeparator = QLatin1Char('/');
    w.ExtractCAB = true;
    w.ExistingConnection = true;
    w.HTTPKeepAliveAuthentication = true;
    w.Signature = QStringLiteral("WebUpdate");
    w.TimeFormat = QStringLiteral("hh:nn");
    w.TimeSeparator = QLatin1Char(':');
    w.UseCRC32 = true;
    w.URL = ControlFileURL();

    TimerShowAvailableUpdate.setInterval(1500);
    TimerCheckAvailableUpdate.setInterval(7200000);
    connect(&TimerShowAvailableUpdate, &QTimer::timeout, this, [this] { TimerTimer(&TimerShowAvailableUpdate); });
    connect(&TimerCheckAvailableUpdate, &QTimer::timeout, this, [this] { TimerTimer(&TimerCheckAvailableUpdate); });

    WizardMayOpen = [] {
        TGlobalRepository* library = GetGlobalRepository();
        // A missing library or project counts as a refusal, and the project is not asked once the
        // library has refused.
        if (!library || !library->CloseQuery())
            return false;
        TVeskIoTProject* project = GetProject();
        return project && project->CloseQuery();
    };
    ShowWizard = [](TWebUpdate* aWebUpdate, bool aAutoStart) {
        // exec returns only when the wizard has closed; SearchForUpdates relies on that when it
        // restarts the timer afterwards.
        TUpdateWizardForm wizard(aWebUpdate, aAutoStart, QApplication::activeWindow());
        wizard.exec();
    };
}

// The thread object is freed by a call posted to the main thread, so the wait has to process
// events: a blocking wait would never see the pointer cleared.
TUpdateCheck::~TUpdateCheck()
{
    // The owner is being destroyed with this object: the end of a check
    // must not call back into it.
    OnCheckEnded = nullptr;
    // A running check still uses the engine: wait for its end (bounded by
    // the transfer time-outs).
    while (fWebUpdateVersionCheckThread)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    *fAlive = false;
}

void TUpdateCheck::SearchForUpdates(bool aShowUpdateWizard, bool aAutoStartWizard)
{
    // While a check runs, a further call only asks it to end, even when the wizard was wanted.
    if (fWebUpdateVersionCheckThread) {
        fWebUpdateVersionCheckThread->RequestTerminate();
        return;
    }
    if (!aShowUpdateWizard) {
        if (fSearchAction)
            fSearchAction->setEnabled(false);
        if (fInstallAction)
            fInstallAction->setEnabled(false);
        TimerShowAvailableUpdate.stop();
        TimerCheckAvailableUpdate.stop();
        // EndCheck may have left the engine aborted, which must not carry over into the new check.
        fWebUpdate->ClearAbort();
        std::weak_ptr<bool> alive = fAlive;
        // The constructor already starts the thread. The callback still comes after the
        // assignment, since it is reached through a call posted to this thread; the weak pointer
        // keeps it from touching a destroyed object.
        fWebUpdateVersionCheckThread = new TWebUpdateVersionCheckThread(fWebUpdate.get(), [this, alive](bool aAvailable) {
            if (alive.lock())
                WebUpdateVersionCheckThreadDestroyed(aAvailable);
        });
        return;
    }
    // Asked before the timer is touched, so a refusal leaves the two-hour rhythm as it was.
    if (WizardMayOpen && !WizardMayOpen())
        return;
    // The timer would go on firing inside the wizard's own event loop and start a check on the
    // engine in use. It resumes only if it ran before; after a version was found it stays off.
    const bool checking = TimerCheckAvailableUpdate.isActive();
    TimerCheckAvailableUpdate.stop();
    if (ShowWizard)
        ShowWizard(fWebUpdate.get(), aAutoStartWizard);
    if (checking)
        TimerCheckAvailableUpdate.start();
}

void TUpdateCheck::WebUpdateVersionCheckThreadDestroyed(bool aNewVersionIsAvailable)
{
    // Cleared first, so that OnCheckEnded already finds CheckRunning false.
    fWebUpdateVersionCheckThread = nullptr;
    if (fSearchAction)
        fSearchAction->setEnabled(true);
    if (fInstallAction) {
        fInstallAction->setVisible(aNewVersionIsAvailable);
        fInstallAction->setEnabled(aNewVersionIsAvailable);
    }
    if (aNewVersionIsAvailable) {
        TimerShowAvailableUpdate.start();
        TimerCheckAvailableUpdate.stop();
    } else {
        TimerShowAvailableUpdate.stop();
        TimerCheckAvailableUpdate.start();
    }
    if (OnCheckEnded)
        OnCheckEnded();
}

void TUpdateCheck::EndCheck()
{
    if (!fWebUpdateVersionCheckThread)
        return;
    // The pointer stays set here; CheckRunning holds until the thread object has been freed.
    fWebUpdateVersionCheckThread->RequestTerminate();
    fWebUpdate->Abort();
}

void TUpdateCheck::TimerTimer(QTimer* aSender)
{
    if (aSender == &TimerShowAvailableUpdate) {
        // A new check disables the action, and the action may be gone altogether; both end the
        // blinking.
        if (!fInstallAction || !fInstallAction->isEnabled()) {
            TimerShowAvailableUpdate.stop();
            return;
        }
        // The tick is skipped but the timer runs on, so blinking resumes once the modal window has
        // closed.
        if (QApplication::activeModalWidget())
            return;
        // The index starts at 36, so the first tick shows the inverted image. It goes on
        // alternating even when an icon is empty.
        fImageIndex = fImageIndex == 36 ? 37 : 36;
        const QIcon& icon = fImageIndex == 36 ? ImageNormal : ImageInverted;
        if (!icon.isNull())
            fInstallAction->setIcon(icon);
    } else if (aSender == &TimerCheckAvailableUpdate) {
        SearchForUpdates(false, false);
    }
}
