#include "app/splash.h"

#include "app/analytics/analytics.h"
#include "app/changelog.h"
#include "app/font_setup.h"
#include "controls/vesk_list_view.h"
#include "design/library_types.h"
#include "design/resource_library.h"
#include "app/library_classes.h"
#include "app/library_preview_work.h"
#include "app/main_form.h"
#include "app/main_pictures.h"
#include "app/program_style.h"
#include "app/startup_task.h"
#include "framework/general_helpers.h"
#include "framework/global_managers.h"
#include "framework/global_repository_loader.h"
#include "framework/list_ui_controls.h"
#include "framework/help_tools.h"
#include "framework/program_bitmaps.h"
#include "framework/program_entry.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/global_repository.h"
#include "model/document_reader.h"
#include "model/item.h"
#include "model/project.h"
#include "model/resource_item_collection.h"
#include "model/switch_font.h"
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
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

using namespace vesk::platform;

namespace {

QPointer<TSplashForm> gSplashForm;
std::atomic<TSplashThread*> gSplashThread { nullptr };
// The loop the splash waits in for its thread; main thread only.
QEventLoop* gSplashWaitLoop = nullptr;
std::atomic<bool> gTerminateRequested { false };
// The start-up's documents are being read ahead; main thread only.
bool gDocumentsReadAhead = false;

std::function<bool(const QString&)> gDriveProbe;
std::function<void(TResourceItemCollection*, int)> gLibraryEntryRenderer;
std::function<void(int, int)> gLibraryBatchObserver;
std::function<void(const QString&)> gStageObserver;
// The library search's texts, built beside the stages before the first list.
TStartupTask gSearchTextsAhead;
// The library loaded ahead whose previews' memory its thread reserved.
std::atomic<TGlobalRepository*> gPreviewsReservedFor{nullptr};

constexpr int kLibraryBatchSize = 8;
// Threads of their own that draw previews beside the main and the start-up
// thread, which draw too.
constexpr int kLibraryPreviewThreads = 2;

int LibraryPreviewThreads()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 2, 0, kLibraryPreviewThreads);
}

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

namespace
{
const QString cSplashImage = QStringLiteral(":/app/SPLASHIMAGE");

struct TSplashFirstPicture
{
    QImage Image;
    int Delay = 0; // ms until the animation's next picture
};

// Main thread only: started by PrepareSplashImage, taken by the splash window.
std::future<TSplashFirstPicture> gSplashPictureAhead;

TSplashFirstPicture DecodeFirstSplashPicture()
{
    TSplashFirstPicture first;
    QImageReader reader(cSplashImage);
    if (reader.read(&first.Image))
        first.Delay = reader.nextImageDelay();
    return first;
}

TSplashFirstPicture TakeFirstSplashPicture()
{
    if (!gSplashPictureAhead.valid())
        return {};
    try {
        return gSplashPictureAhead.get();
    } catch (...) {
        return {}; // the movie decodes it as always
    }
}
} // namespace

void PrepareSplashImage()
{
    if (gSplashPictureAhead.valid())
        return;
    InitAppResources();
    try {
        gSplashPictureAhead = std::async(std::launch::async, DecodeFirstSplashPicture);
    } catch (...) {
        // No thread: the movie decodes it.
    }
}

void DiscardPreparedSplashImage()
{
    TakeFirstSplashPicture();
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

    fMovie->setFileName(cSplashImage);
    const TSplashFirstPicture first = TakeFirstSplashPicture();
    if (!first.Image.isNull() && first.Delay > 0) {
        // Decoded ahead: the first picture stands until the animation's next
        // one is due, and the movie takes over from there.
        fImage->setPixmap(QPixmap::fromImage(first.Image));
        QTimer::singleShot(first.Delay, this, [this] {
            fImage->setMovie(fMovie);
            fMovie->start();
            fMovie->jumpToNextFrame();
        });
    } else {
        fImage->setMovie(fMovie);
        fMovie->start();
    }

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
    Synchronize([this, aText] { ShowProgress(aText); });
}

void TSplashThread::ShowProgress(const QString& aText)
{
    if (gStageObserver)
        gStageObserver(aText);
    if (fSplashForm && fSplashForm->LabelProgress()->text() != aText) {
        fSplashForm->LabelProgress()->setText(aText);
        fSplashForm->LabelProgress()->repaint();
    }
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
    bool Failed()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Finished && Error;
    }
    // Raises the work's exception again on the waiting thread, each time.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(Lock);
        Done.wait(lock, [this] { return Finished; });
        if (Error)
            std::rethrow_exception(Error);
    }
};

std::shared_ptr<TSplashThread::TMainThreadWork> TSplashThread::PostWork(const std::function<void()>& aCall)
{
    auto work = std::make_shared<TMainThreadWork>();
    auto run = [work, aCall] {
        std::exception_ptr error;
        try {
            aCall();
        } catch (...) {
            error = std::current_exception();
        }
        work->Finish(error);
    };
    if (!PostToMainThread(run))
        run(); // no application: runs here, as Synchronize does
    return work;
}

void TSplashThread::Execute()
{
    SetProgress(TUiText::tr("Initialisiere Programmmodule..."));
    Synchronize([] {
        CreateGlobalManagers();
        if (TUIManager* ui = GetUIManager()) {
            ui->Lock();
            // The shared library is built beside the next stages; what its
            // items report waits for its own stage.
            ui->SetDeferOffMainThread(true);
        }
        if (TUndoManager* undo = GetUndoManager())
            undo->Lock();
        // Its file was read and parsed from the program's start; its items are
        // built from now on, with the font the forms' stage applies (a font
        // read without a name or size takes the program's font), and taken by
        // the library's stage when the file is the one it locates then.
        SetDefaultFontAhead(ProgramFont());
        LoadGlobalRepositoryAhead([](TGlobalRepository& aLibrary) {
            // The previews' memory starts filling in as soon as the library
            // is built, beside the stages before the drawing.
            ReserveLibraryPreviewsOf(&aLibrary);
            gPreviewsReservedFor = &aLibrary;
        });
        gSearchTextsAhead.Start([] {
            try {
                PrepareLibrarySearchTexts();
            } catch (...) {
                // The first search builds them as always.
            }
        });
    });
    struct TFinally
    {
        TSplashThread* fThread;
        ~TFinally()
        {
            try {
                // A start-up that ended before the library's stage frees what was built ahead.
                DiscardGlobalRepositoryLoadedAhead();
                ClearDefaultFontAhead();
                // Before the unlock: the glyph worker counts bitmaps, which must not reach the status bar from its thread.
                DiscardFontGlyphsPreparedAhead();
                // The last report in the same turn of the main thread: one
                // hand-over less before this thread ends.
                TSplashThread* thread = fThread;
                const QString done = TUiText::tr("Initialisierung abgeschlossen");
                fThread->Synchronize([thread, done] {
                    gSearchTextsAhead.Finish();
                    if (TUIManager* ui = GetUIManager()) {
                        ui->SetDeferOffMainThread(false);
                        ui->RunDeferredUpdates();
                    }
                    if (TUndoManager* undo = GetUndoManager())
                        undo->UnLock();
                    if (TUIManager* ui = GetUIManager())
                        ui->Unlock();
                    thread->ShowProgress(done);
                });
            } catch (const std::exception& e) {
                TItem::LogFailure(QStringLiteral("TSplashThread.Execute"), e);
            }
        }
    } finally { this };

    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Hilfesystem..."));
        if (!FinishIntegratedHelpAhead())
            ExtractIntegratedHelp();
    }
    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Formulare..."));
        Synchronize([this] { SyncedFormsInitialize(); });
    }
    // The library's attach, handed to the main thread while this thread builds the project.
    std::shared_ptr<TMainThreadWork> attach;
    // Whether the previews' stage has entries to render, and those drawn on
    // several threads.
    bool found = false;
    QList<TResourceItem*> entries;
    // The threads that draw previews end with this function in any case.
    struct TEndWork
    {
        TSplashThread* fThread;
        ~TEndWork() { fThread->fLibraryWork.reset(); }
    } endWork { this };
    if (!Terminated()) {
        SetProgress(TUiText::tr("Initialisiere Vesk Bibliothek..."));
        // The main thread lays the hidden main window out where it would
        // wait otherwise: for the library while that is still being loaded,
        // else for the project's build, after it has attached the library.
        const auto layOut = [] {
            PostToMainThread([] {
                if (TMainForm* main = GetMainForm())
                    main->LayOutAhead();
            });
        };
        const bool layOutNow = !GlobalRepositoryLoadedAhead();
        if (layOutNow)
            layOut();
        fGlobalRepositoryFileName = LoadGlobalRepository();
        // The library's fonts render their glyphs beside the next stages: the
        // previews draw their texts with them.
        if (TGlobalRepository* library = GetGlobalRepository()) {
            PrepareFontGlyphsAhead(library->ResourceFonts());
            // The previews' memory is filled in beside the next stage, not
            // beside the drawing, which it slowed; a library loaded ahead has
            // had that done by its thread. (A library at the address of one
            // that was discarded only fills in as it is drawn.)
            if (gPreviewsReservedFor.exchange(nullptr) != library)
                ReserveLibraryPreviewsOf(library);
            // The main thread attaches it while this thread builds the
            // project, which writes into the library's items only after that.
            // What the project's items report meanwhile waits for its stage.
            TUIManager* ui = GetUIManager();
            const quint64 built = ui ? ui->DeferredUpdatesMark() : 0;
            attach = PostWork([this, built] { SyncedGlobalRepository(built); });
            if (!layOutNow)
                layOut();
        } else {
            // Its message ends the start-up here.
            Synchronize([this] { SyncedGlobalRepository(); });
        }
    }
    if (!Terminated()) {
        // Shown once the library is attached (the main thread takes both in
        // turn); a failed attach ends the start-up before this stage.
        PostWork([this, attach, text = TUiText::tr("Initialisiere Projekt...")] {
            if (!attach || !attach->Failed())
                ShowProgress(text);
        });
        // The project kept from the last run counts only when the command line
        // names none: read from the main window's settings only then.
        QString fileName = ChooseStartupProjectFile(CommandLineArguments(), QString());
        if (fileName.isEmpty())
            Synchronize([&fileName] {
                if (TMainForm* main = GetMainForm())
                    fileName = main->ActiveProjectSetting();
            });
        bool loaded = false;
        if (!fileName.isEmpty()) {
            fNetworkAccessRestricted = ProbeDrive(fileName);
            if (TVeskIoTProject::CanLoad(fileName, false)) {
                try {
                    loaded = TVeskIoTProject::LoadFromFile(fileName, [&attach] {
                                 if (attach)
                                     attach->Wait();
                             }) != nullptr;
                } catch (const std::exception& e) {
                    // A project that cannot be read gives a new one instead.
                    TItem::LogFailure(QStringLiteral("TSplashThread.Execute"), e);
                }
            }
        }
        // A failed attach ends the start-up here, as it always did.
        if (attach)
            attach->Wait();
        // The threads that draw beside the main thread start meanwhile; they
        // wait for the list, and end with the previews' stage in any case.
        fLibraryWork = std::make_unique<TLibraryPreviewWork>();
        fLibraryWork->StartThreads(LibraryPreviewThreads());
        // The previews' stage follows in the same turn of the main thread,
        // its report and its first step: no hand-over between them.
        Synchronize([this, loaded, &found, &entries] {
            SyncedProject(loaded);
            if (Terminated())
                return;
            ShowProgress(TUiText::tr("Initialisiere Vorschaugrafiken.."));
            found = SyncedPreviewsFirstStep(entries);
        });
    }
    if (!Terminated() && found && fLibraryCollection) {
        if (entries.isEmpty())
            fLibraryWork.reset();
        else
            fLibraryWork->Begin(entries, kLibraryBatchSize);
        RenderLibraryBatches();
    }
}

bool TSplashThread::SyncedPreviewsFirstStep(QList<TResourceItem*>& aEntries)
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
    ReserveLibraryPreviews(fLibraryCollection);
    // Drawn on several threads, unless a test draws the entries.
    if (!gLibraryEntryRenderer) {
        aEntries = fLibraryCollection->Items();
        FillInLibraryPreviewReferences(aEntries);
    }
    return true;
}

void TSplashThread::RenderLibraryBatch()
{
    if (fLibraryWork) {
        int first = 0, count = 0;
        if (!fLibraryWork->DrawNextRun(first, count, false))
            fLibraryCollection = nullptr; // the other threads draw what is left
        else if (gLibraryBatchObserver)
            gLibraryBatchObserver(first, count);
        return;
    }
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

void TSplashThread::RenderLibraryBatches()
{
    // The work's threads draw beside the main thread's chain; this thread
    // draws too. None draws an entry twice, and the stage ends once all are
    // drawn and every thread has ended.
    // One synchronised call per batch would wake this thread between every
    // two of them; the main thread runs the chain instead, each batch from
    // its own turn of its message loop, and wakes this thread once.
    auto chain = std::make_shared<TMainThreadWork>();
    const bool posted = PostToMainThread([this, chain] { RunLibraryBatchAndPostNext(chain); });
    std::exception_ptr error;
    try {
        int first = 0, count = 0;
        while (fLibraryWork && fLibraryWork->DrawNextRun(first, count, true)) {
        }
        // No application: the batches run here, as Synchronize does.
        while (!posted && fLibraryCollection)
            RenderLibraryBatch();
    } catch (...) {
        error = std::current_exception();
        if (fLibraryWork)
            fLibraryWork->Stop();
    }
    if (posted) {
        try {
            chain->Wait();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (fLibraryWork) {
        if (error)
            fLibraryWork->Stop();
        try {
            fLibraryWork->Finish();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
    // The batches of the other threads reach the observer on the main thread.
    if (fLibraryWork && gLibraryBatchObserver) {
        const std::vector<std::pair<int, int>> runs = fLibraryWork->TakeRecordedRuns();
        Synchronize([&runs] {
            if (gLibraryBatchObserver)
                for (const auto& [first, count] : runs)
                    gLibraryBatchObserver(first, count);
        });
    }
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
        // The other threads take no further batch.
        if (fLibraryWork)
            fLibraryWork->Stop();
    }
    aChain->Finish(error);
}

void TSplashThread::SyncedFormsInitialize()
{
    // The style substitutes font families, which Qt does without a lock: the
    // pictures' thread stops drawing text first.
    CloseMainPicturesText();
    ApplyProgramStyle();
    // The application's font is now the one the library is built with.
    ClearDefaultFontAhead();
    if (!GetMainForm())
        CreateMainForm();
    if (!GetMainForm())
        throw EVeskError(QStringLiteral("TSplashThread.Synced_Forms_Initialize: Could not create the main window!"));
}

void TSplashThread::SyncedGlobalRepository(quint64 aDeferredBefore)
{
    // What the library's load reported meanwhile reaches the bindings now,
    // before the library is attached to them. What the project's load reports
    // beside the attach is kept for the project's stage.
    if (TUIManager* ui = GetUIManager())
        ui->RunDeferredUpdates(aDeferredBefore);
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
    GetPromptService().MessageBox(box);
    SetProgramExitCode(2);
    Terminate();
    gTerminateRequested = true;
}

void TSplashThread::SyncedProject(bool aLoaded)
{
    // What the project's load reported reaches the bindings before its attach.
    if (TUIManager* ui = GetUIManager()) {
        ui->SetDeferOffMainThread(false);
        ui->RunDeferredUpdates();
    }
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
    GetPromptService().MessageBox(box);
    SetProgramExitCode(5);
    if (fSplashForm)
        fSplashForm->hide();
    Terminate();
    gTerminateRequested = true;
}

// Module routines -------------------------------------------------------------------

void ExecuteSplash()
{
    // Its first picture, unless the program's start began decoding it.
    PrepareSplashImage();
    // Read and parsed beside the first stages.
    ReadStartupDocumentsAhead();
    // So are the style's icons, the pictures of the preview image lists the
    // first stage makes, the help's pages and the main window's drawn pictures.
    PrepareProgramStyleIcons();
    PrepareProgramBitmaps();
    ExtractIntegratedHelpAhead();
    // The splash's label is the first text measured; the pictures' texts
    // are drawn beside it.
    FinishFontSetup();
    PrepareMainPictures();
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
    DiscardStartupDocumentsReadAhead();
    DiscardPreparedMainPictures();
    DiscardPreparedProgramBitmaps();
    DiscardPreparedProgramStyleIcons();
}

void ReadStartupDocumentsAhead()
{
    ReadStartupDocumentsAhead(CommandLineArguments());
}

void ReadStartupDocumentsAhead(const QStringList& aArguments)
{
    if (gDocumentsReadAhead)
        return;
    gDocumentsReadAhead = true;
    ReadDocumentAhead(LocateGlobalRepositoryFile(aArguments), QString::fromLatin1(TGlobalRepository::staticMetaObject.className()));
    const QString projectClass = QString::fromLatin1(TVeskIoTProject::staticMetaObject.className());
    const QString named = ChooseStartupProjectFile(aArguments, QString());
    if (!named.isEmpty())
        ReadDocumentAhead(named, projectClass);
    else // the usual start: the settings are read on the read-ahead's thread too
        ReadDocumentAhead(TMainForm::StoredActiveProjectReader(), projectClass);
}

void DiscardStartupDocumentsReadAhead()
{
    DiscardDocumentsReadAhead();
    gDocumentsReadAhead = false;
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
        if (QFileInfo(universal).isFile())
            return argument;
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
