#pragma once
// Start-up: the splash window and the start-up worker thread that runs the
// initialisation stages while the main thread keeps the splash painted.
#include "framework/base_form.h"
#include "platform/prompt_service.h"
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QMovie;
class QTimer;
class TResourceItemCollection;
class TSplashThread;

class TSplashForm : public TBaseMDIForm
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget* aParent = nullptr);
    ~TSplashForm() override;

    bool UsesMainFormPlacement() const override { return true; }

    QLabel* Image() const { return fImage; }
    QLabel* LabelProgress() const { return fLabelProgress; }
    QTimer* TimerBlend() const { return fTimerBlend; }

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void TimerBlendTimer();

    QLabel* fImage;
    QMovie* fMovie;
    QLabel* fLabelProgress;
    QTimer* fTimerBlend;
};

class TSplashThread : public QThread
{
    Q_OBJECT

public:
    // The thread starts at once.
    explicit TSplashThread(TSplashForm* aSplashForm);
    ~TSplashThread() override;

    void Terminate() { fTerminated = true; }
    bool Terminated() const { return fTerminated; }
    QString GlobalRepositoryFileName() const { return fGlobalRepositoryFileName; }

protected:
    void run() override;

private:
    void Execute();
    void SetProgress(const QString& aText);
    // Runs aCall on the main thread and waits for it; its exception comes back here.
    void Synchronize(const std::function<void()>& aCall);
    void SyncedFormsInitialize();
    void SyncedGlobalRepository();
    void SyncedProject(bool aLoaded);
    // The previews' stage's first step: the list rebuilt and its entries
    // taken; false when there is nothing to render.
    bool SyncedPreviewsFirstStep();
    // Main thread: a box of the start-up, shown above the splash.
    void ShowMessage(const vesk::platform::TPromptRequest& aBox);
    void RenderLibraryBatch();
    // Runs the preview batches on the main thread and waits for the last.
    void RenderLibraryBatches();
    // Work handed to the main thread that this thread waits for later.
    struct TMainThreadWork;
    // Main thread: one batch, then the next one posted behind the messages
    // waiting meanwhile; the last one (or an exception) ends aChain.
    void RunLibraryBatchAndPostNext(const std::shared_ptr<TMainThreadWork>& aChain);

    int fLibraryItemIndex = 0;
    TResourceItemCollection* fLibraryCollection = nullptr; // Not owned.
    TSplashForm* fSplashForm;                              // Not owned.
    QString fProgress;
    QString fGlobalRepositoryFileName;
    bool fNetworkAccessRestricted = false;
    std::atomic<bool> fTerminated { false };
};

// Runs the whole start-up; returns once the start-up thread has ended.
void ExecuteSplash();
// True while the splash window or the start-up thread exists.
bool SplashActive();
// The splash window while it exists.
TSplashForm* GetSplashForm();
// Program end: frees a splash window that is still fading.
void FreeSplash();
// True once the start-up told the application to end (exit codes 2 and 5).
bool ApplicationTerminateRequested();
void ResetApplicationTerminateRequest();

// The project file the start-up opens: the first argument naming an existing
// ".veskiot" file, else aStoredProject (the main window's "ActiveProject").
QString ChooseStartupProjectFile(const QStringList& aArguments, const QString& aStoredProject);

// Test hooks: the drive probe (default: the file system does not answer) and
// the preview rendering of one library entry (default: library pages render
// their preview images). nullptr restores the default.
void SetDriveProbe(std::function<bool(const QString&)> aProbe);
void SetLibraryEntryRenderer(std::function<void(TResourceItemCollection*, int)> aRenderer);
// Called on the main thread for each batch of preview rendering.
void SetLibraryBatchObserver(std::function<void(int aFirst, int aCount)> aObserver);
// The text of the splash's stage label at each change (tests record the stages).
void SetStageObserver(std::function<void(const QString&)> aObserver);
