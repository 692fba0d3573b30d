#include "app/splash.h"

#include "app/analytics/analytics.h"
#include "app/changelog.h"
#include "app/library_classes.h"
#include "app/main_form.h"
#include "app/program_style.h"
#include "design/resource_library.h"
#include "framework/general_helpers.h"
#include "framework/global_managers.h"
#include "framework/global_repository_loader.h"
#include "framework/list_ui_controls.h"
#include "framework/help_tools.h"
#include "framework/program_entry.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/global_repository.h"
#include "model/item.h"
#include "model/project.h"
#include "model/resource_item_collection.h"
#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/folders.h"
#include "platform/main_thread_call.h"
#include "platform/prompt_service.h"
#include "platform/ui_text.h"
#include "platform/thread_handoff.h"
#include "platform/version_info.h"
#include "platform/vesk_error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

using namespace vesk::platform;

namespace {

QPointer<TSplashForm> gSplashForm;
std::atomic<TSplashThread*> gSplashThread { nullptr };
// The loop the splash waits in for its thread; main thread only.
QEventLoop* gSplashWaitLoop = nullptr;
std::atomic<bool> gTerminateRequested { false };

std::function<bool(const QString&)> gDriveProbe;
std::function<void(TResourceItemCollection*, int)> gLibraryEntryRenderer;
std::function<void(int, int)> gLibraryBatchObserver;
std::function<void(const QString&)> gStageObserver;

constexpr int kLibraryBatchSize = 8;

// Why the start could not open the project file, told once the splash has
// gone; main thread only.
QString gUnopenedProjectText;

bool ProbeDrive(const QString& aFileName)
{
    return gDriveProbe ? gDriveProbe(aFileName) : IsDriveUnavailable(aFileName);
}

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void InitAppResources()
{
    Q_INIT_RESOURCE(app_resources);
}

// Splash window ---------------------------------------------------------------

TSplashForm::TSplashForm(QWidget* aParent)
    : TBaseMDIForm(aParent)
    , fImage(new QLabel(this))
    , fMovie(new QMovie(this))
    , fLabelProgress(new QLabel(this))
    , fTimerBlend(new QTimer(this))
{
    InitAppResources();
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Vesk Tessaro"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    BorderStyle = bsNone;
    DefaultMonitor = dmMainForm;
    Position = poDesigned;
    setFixedSize(320, 200);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    QFont font(QStringLiteral("Segoe UI"));
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fImage->setObjectName(QStringLiteral("Image"));
    fImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(fImage, 1);
    fLabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    fLabelProgress->setFixedHeight(20);
    fLabelProgress->setContentsMargins(4, 0, 0, 0);
    fLabelProgress->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fLabelProgress->setTextFormat(Qt::PlainText);
    layout->addWidget(fLabelProgress);

    fMovie->setFileName(QStringLiteral(":/app/SPLASHIMAGE"));
    fImage->setMovie(fMovie);
    fMovie->start();

    fTimerBlend->setObjectName(QStringLiteral("TimerBlend"));
    fTimerBlend->setInterval(10);
    connect(fTimerBlend, &QTimer::timeout, this, &TSplashForm::TimerBlendTimer);
    setAttribute(Qt::WA_DeleteOnClose);
    CreateForm();
}

TSplashForm::~TSplashForm()
{
    if (gSplashForm == this)
        gSplashForm = nullptr;
}

void TSplashForm::closeEvent(QCloseEvent* aEvent)
{
    // The start-up thread reports to this window until it ends.
    if (gSplashThread.load()) {
        aEvent->ignore();
        return;
    }
    aEvent->accept();
    TMainForm* main = GetMainForm();
    if (!main)
        return;
    hide();
    // A failed start-up (exit code 2) starts neither the update check nor the statistics.
    if (GetProgramExitCode() != 0)
        return;
    main->SearchForUpdates(false, false);
    GetAnalyticsThread()->Startup();
    ShowChangelog(false);
    // What the start's loads left out, or could only read, once the splash has gone.
    connect(this, &QObject::destroyed, main, [] {
        if (TGlobalRepository* library = GetGlobalRepository())
            library->ReportLeftOutItems();
        if (TVeskIoTProject* project = GetProject())
            project->ShowOpenNotes();
        if (const QString text = std::exchange(gUnopenedProjectText, QString()); !text.isEmpty()) {
            TPromptRequest box;
            box.kind = TPromptKind::pkError;
            box.buttons = TPromptButtons::pbOK;
            box.text = text;
            GetPromptService().MessageBox(box);
        }
    }, Qt::QueuedConnection);
}

void TSplashForm::TimerBlendTimer()
{
    if (AlphaBlend() && AlphaBlendValue() > 0) {
        SetAlphaBlendValue(AlphaBlendValue() < 4 ? 0 : AlphaBlendValue() - 4);
        if (AlphaBlendValue() > 0)
            return;
    }
    fTimerBlend->stop();
    close();
}

// Start-up thread ------------------------------------------------------------------

TSplashThread::TSplashThread(TSplashForm* aSplashForm)
    : fSplashForm(aSplashForm)
{
    start(QThread::LowPriority);
}

TSplashThread::~TSplashThread()
{
    wait();
    // wait() returns through Qt's own locks: the end of run() is marked.
    ThreadHandOffReceive(this);
}

void TSplashThread::run()
{
    try {
        Execute();
    } catch (const std::exception& e) {
        // The start-up ends; the program goes on without what was left.
        TItem::LogFailure(QStringLiteral("TSplashThread.Execute"), e);
    }
    fTerminated = true;
    ThreadHandOffSend(this);
    // Wakes the splash's wait through our own queue: a connection to QThread's
    // "finished" would have Qt read this object on the thread after its end.
    PostToMainThread([] {
        if (gSplashWaitLoop)
            gSplashWaitLoop->quit();
    });
}

void TSplashThread::Synchronize(const std::function<void()>& aCall)
{
    // An exception of the call is raised again on the start-up thread.
    RunOnMainThread(aCall);
}

void TSplashThread::SetProgress(const QString& aText)
{
    fProgress = aText;
    Synchronize([this] {
        if (gStageObserver)
            gStageObserver(fProgress);
        if (fSplashForm && fSplashForm->LabelProgress()->text() != fProgress) {
            fSplashForm->LabelProgress()->setText(fProgress);
            fSplashForm->LabelProgress()->repaint();
        }
    });
}

void TSplashThread::Execute()
{
    SetProgress(TUiText::tr("Initialisiere Programmmodule..."));
    Synchronize([] {
        CreateGlobalManagers();
        if (TUIManager* ui = GetUIManager())
            ui->Lock();
        if (TUndoManager* undo = GetUndoManager())
            undo->Lock();
    });
    struct TFinally
    {
        TSplashThread* fThread;
        ~TFinally()
        {
            try {
                fThread->Synchronize([] {
                    if (TUndoManager* undo = GetUndoManager())
                        undo->UnLock();
                    if (TUIManager* ui = GetUIManager())
                        ui->Unlock();
                });
                fThread->SetProgress(TUiText::tr("Initialisierung abgeschlossen"));
            } catch (const std::exception& e) {
                TItem::LogFailure(QStringLiteral("TSplashThread.Execute"), e);
            }
        }
    } finally { this };

    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Hilfesystem..."));
        ExtractIntegratedHelp();
    }
    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Formulare..."));
        Synchronize([this] { SyncedFormsInitialize(); });
    }
    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Vesk Bibliothek..."));
        fGlobalRepositoryFileName = LoadGlobalRepository();
        Synchronize([this] { SyncedGlobalRepository(); });
    }
    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Projekt..."));
        // The project kept from the last run counts only when the command line
        // names none: read from the main window's settings only then.
        QString fileName = ChooseStartupProjectFile(CommandLineArguments(), QString());
        if (fileName.isEmpty())
            Synchronize([&fileName] {
                if (TMainForm* main = GetMainForm())
                    fileName = main->ActiveProjectSetting();
            });
        bool loaded = false;
        // Why the file is not opened, for the user once the splash has gone.
        QString refusal;
        if (!fileName.isEmpty()) {
            fNetworkAccessRestricted = ProbeDrive(fileName);
            // A file that is not there is told as well, with its name.
            refusal = TVeskIoTProject::LoadRefusalText(fileName);
            if (refusal.isEmpty()) {
                try {
                    loaded = TVeskIoTProject::LoadFromFile(fileName) != nullptr;
                } catch (const EProjectRefused& e) {
                    refusal = e.UserText();
                } catch (const std::exception& e) {
                    // A project that cannot be read gives a new one instead.
                    TItem::LogFailure(QStringLiteral("TSplashThread.Execute"), e);
                    refusal = TVeskIoTProject::LoadFailureText(fileName, e);
                }
            }
        }
        Synchronize([this, loaded] { SyncedProject(loaded); });
        if (!loaded && !refusal.isEmpty() && !fNetworkAccessRestricted) {
            // A file that is missing now (a medium not plugged in) is still the last project.
            const bool missing = !QFileInfo::exists(GetUniversalFileName(fileName));
            Synchronize([&fileName, &refusal, missing] {
                if (TMainForm* main = GetMainForm())
                    main->KeepUnopenedStartProject(fileName);
                gUnopenedProjectText =
                    refusal + QStringLiteral("\r\r") +
                    (missing ? TUiText::tr("Stattdessen ist ein neues, leeres Projekt geöffnet; der Name bleibt als letztes Projekt "
                                           "vermerkt.")
                             : TUiText::tr("Stattdessen ist ein neues, leeres Projekt geöffnet; die Datei bleibt unverändert und als "
                                           "letztes Projekt vermerkt."));
            });
        }
    }
    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Vorschaugrafiken.."));
        bool found = false;
        Synchronize([this, &found] { found = SyncedPreviewsFirstStep(); });
        if (found && fLibraryCollection)
            RenderLibraryBatches();
    }
}

bool TSplashThread::SyncedPreviewsFirstStep()
{
    TMainForm* main = GetMainForm();
    TUIManager* ui = GetUIManager();
    if (!main || !ui)
        return false;
    TUIControl* binding = ui->FindByControl(main->ListViewLibrary(), false);
    if (!binding)
        return false;
    main->RebuildLibraryList();
    // The rendered entries are the ones the list shows.
    auto* filtered = dynamic_cast<TFilteredUIControl*>(binding);
    fLibraryCollection = filtered && filtered->SortAndFilterList() ? filtered->SortAndFilterList()
                                                                   : binding->GetSourceItemCollection();
    fLibraryItemIndex = 0;
    if (!fLibraryCollection)
        return false;
    // The new thumbnails' memory in one piece.
    ReserveLibraryPreviews(fLibraryCollection);
    return true;
}

void TSplashThread::RenderLibraryBatch()
{
    const int count = fLibraryCollection->Count();
    const int first = fLibraryItemIndex;
    const TThumbnailBatch thumbnails;
    for (int n = 0; n < kLibraryBatchSize && fLibraryItemIndex < count; ++n) {
        if (gLibraryEntryRenderer)
            gLibraryEntryRenderer(fLibraryCollection, fLibraryItemIndex);
        else if (TMainForm* main = GetMainForm())
            main->RenderLibraryPreview(fLibraryCollection, fLibraryItemIndex);
        ++fLibraryItemIndex;
    }
    if (gLibraryBatchObserver)
        gLibraryBatchObserver(first, fLibraryItemIndex - first);
    if (fLibraryItemIndex >= count)
        fLibraryCollection = nullptr;
}

struct TSplashThread::TMainThreadWork
{
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::exception_ptr Error;

    void Finish(std::exception_ptr aError)
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Error = std::move(aError);
            Finished = true;
        }
        Done.notify_all();
    }
    // Raises the work's exception again on the waiting thread.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(Lock);
        Done.wait(lock, [this] { return Finished; });
        if (Error)
            std::rethrow_exception(Error);
    }
};

void TSplashThread::RenderLibraryBatches()
{
    // One synchronised call per batch would wake this thread between every
    // two of them; the main thread runs the chain instead, each batch from
    // its own turn of its message loop, and wakes this thread once.
    auto chain = std::make_shared<TMainThreadWork>();
    if (!PostToMainThread([this, chain] { RunLibraryBatchAndPostNext(chain); })) {
        // No application: the batches run here, as Synchronize does.
        while (fLibraryCollection)
            RenderLibraryBatch();
        return;
    }
    chain->Wait();
}

void TSplashThread::RunLibraryBatchAndPostNext(const std::shared_ptr<TMainThreadWork>& aChain)
{
    std::exception_ptr error;
    try {
        RenderLibraryBatch();
        // Posted as a message of its own, behind the messages that came
        // meanwhile (the queue of calls from other threads would run it at once).
        if (fLibraryCollection &&
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, aChain] { RunLibraryBatchAndPostNext(aChain); }, Qt::QueuedConnection))
            return;
        while (fLibraryCollection)
            RenderLibraryBatch();
    } catch (...) {
        error = std::current_exception();
    }
    aChain->Finish(error);
}

void TSplashThread::SyncedFormsInitialize()
{
    ApplyProgramStyle();
    if (!GetMainForm())
        CreateMainForm();
    if (!GetMainForm())
        throw EVeskError(QStringLiteral("TSplashThread.Synced_Forms_Initialize: Could not create the main window!"));
}

void TSplashThread::ShowMessage(const TPromptRequest& aBox)
{
    // The splash stays on top of every other window: the box would open
    // beneath it, where nobody can read it.
    if (fSplashForm)
        fSplashForm->hide();
    GetPromptService().MessageBox(aBox);
}

void TSplashThread::SyncedGlobalRepository()
{
    if (TGlobalRepository* library = GetGlobalRepository()) {
        library->InitUserInterface();
        return;
    }
    TPromptRequest box;
    box.kind = TPromptKind::pkError;
    box.buttons = TPromptButtons::pbAbort;
    box.centerOnScreen = true;
    QString text = TUiText::tr(
        "Kritischer Fehler: Das globale Repository konnte nicht geladen werden!\rProgrammdatei: %1\r"
        "Programmversion: %2\rGlobales Repository: %3\rKommandozeile: %4");
    QStringList commandLine { ProgramFilePath() };
    commandLine += CommandLineArguments();
    box.text = text.arg(ProgramFilePath(), GetProgramVersionText(true, false, false), fGlobalRepositoryFileName,
                        commandLine.join(QLatin1Char(' ')));
    // Why, in words the user can read; the internal text is in the event log.
    if (const QString why = GlobalRepositoryLoadFailure(); !why.isEmpty())
        box.text += QStringLiteral("\r\r") + why;
    ShowMessage(box);
    SetProgramExitCode(2);
    Terminate();
    gTerminateRequested = true;
}

void TSplashThread::SyncedProject(bool aLoaded)
{
    TVeskIoTProject* project = GetProject();
    if (aLoaded && project)
        project->InitUserInterface();
    else
        TVeskIoTProject::New();
    if (TMainForm* main = GetMainForm())
        main->InitUserInterface();
    if (!fNetworkAccessRestricted)
        return;
    TPromptRequest box;
    box.kind = TPromptKind::pkWarning;
    box.buttons = TPromptButtons::pbOK;
    box.centerOnScreen = true;
    box.text = TUiText::tr(
        "Die Projektdatei konnte nicht geladen werden da der Zugriff auf das Netzwerk von Windows nach einem "
        "Update verweigert wird!\rWir empfehlen Ihnen daher den Vesk Tessaro zu beenden und nochmals neu zu starten.");
    ShowMessage(box);
    SetProgramExitCode(5);
    Terminate();
    gTerminateRequested = true;
}

// Module routines -------------------------------------------------------------------

void ExecuteSplash()
{
    auto* splash = new TSplashForm();
    gSplashForm = splash;
    struct TFinally
    {
        ~TFinally()
        {
            TSplashForm* form = gSplashForm;
            if (form && form->isVisible()) {
                form->TimerBlend()->start();
            } else {
                gSplashForm = nullptr;
                delete form;
            }
        }
    } finally;
    splash->show();
    splash->repaint();

    auto thread = std::make_unique<TSplashThread>(splash);
    gSplashThread = thread.get();
    {
        // The window steps the thread hands over wake this loop at once: no
        // polling, no sleeps between them.
        QEventLoop loop;
        gSplashWaitLoop = &loop;
        // The thread started with its construction and may have ended before
        // the loop stood: a slow look now and then catches that.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &thread] {
            if (thread->isFinished())
                loop.quit();
        });
        check.start(50);
        if (!thread->isFinished())
            loop.exec();
        gSplashWaitLoop = nullptr;
    }
    // An application quit ends every event loop at once: the thread still
    // hands over its last window steps, served here until it ends.
    while (!thread->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Back as soon as the thread has ended, not a fixed sleep later.
        thread->wait(1);
    }
    // Calls the thread posted last still run before it is gone.
    QCoreApplication::processEvents();
    gSplashThread = nullptr;
    thread.reset();
}

bool SplashActive()
{
    return gSplashThread.load() != nullptr || !gSplashForm.isNull();
}

TSplashForm* GetSplashForm()
{
    return gSplashForm;
}

void FreeSplash()
{
    delete gSplashForm.data();
    gSplashForm = nullptr;
}

bool ApplicationTerminateRequested()
{
    return gTerminateRequested;
}

void ResetApplicationTerminateRequest()
{
    gTerminateRequested = false;
}

QString ChooseStartupProjectFile(const QStringList& aArguments, const QString& aStoredProject)
{
    for (const QString& argument : aArguments) {
        if (ParseCommandLineSwitch(argument))
            continue;
        const QString universal = GetUniversalFileName(argument);
        if (!argument.endsWith(QStringLiteral(".veskiot"), Qt::CaseInsensitive))
            continue;
        // Kept as the last project, so it must lead to the file from any folder.
        if (QFileInfo(universal).isFile())
            return QFileInfo(argument).absoluteFilePath();
    }
    return aStoredProject;
}

void SetDriveProbe(std::function<bool(const QString&)> aProbe)
{
    gDriveProbe = std::move(aProbe);
}

void SetLibraryEntryRenderer(std::function<void(TResourceItemCollection*, int)> aRenderer)
{
    gLibraryEntryRenderer = std::move(aRenderer);
}

void SetLibraryBatchObserver(std::function<void(int, int)> aObserver)
{
    gLibraryBatchObserver = std::move(aObserver);
}

void SetStageObserver(std::function<void(const QString&)> aObserver)
{
    gStageObserver = std::move(aObserver);
}
