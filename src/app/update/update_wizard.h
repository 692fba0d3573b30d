#pragma once
// The update wizard and the two worker threads that use the web update
// engine: the background version check and the updater start.
#include "design/base_thread.h"
#include "framework/base_form.h"

#include <QPointer>
#include <atomic>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TWebUpdate;
class TUpdateWizardForm;

class TWebUpdateBaseThread : public TBaseThread
{
public:
    // Started at once; the thread ends itself: when its body is done the main
    // thread frees it (the destructor runs there).
    TWebUpdateBaseThread(const QString& aClassName, TWebUpdate* aWebUpdate);

protected:
    // The last step of Execute: hands the object to the main thread to be freed.
    void FreeOnMainThread();
    TWebUpdate* fWebUpdate; // Not owned.
};

class TWebUpdateVersionCheckThread : public TWebUpdateBaseThread
{
public:
    // aDestroyed runs on the main thread when the thread object goes.
    TWebUpdateVersionCheckThread(TWebUpdate* aWebUpdate, std::function<void(bool)> aDestroyed);
    ~TWebUpdateVersionCheckThread() override;
    bool NewVersionIsAvailable() const { return fNewVersionIsAvailable; }
    // Asks the thread to end; it still finishes its single check.
    void RequestTerminate() { fTerminateRequested = true; }

protected:
    void Execute() override;

private:
    std::atomic<bool> fNewVersionIsAvailable{false};
    std::atomic<bool> fTerminateRequested{false};
    std::function<void(bool)> fDestroyed;
};

class TWebUpdateRestartThread : public TWebUpdateBaseThread
{
public:
    TWebUpdateRestartThread(TWebUpdate* aWebUpdate, TUpdateWizardForm* aUpdateWizardForm);
    ~TWebUpdateRestartThread() override;
    bool RestartResult() const { return fRestartResult; }

protected:
    void Execute() override;

private:
    std::atomic<bool> fRestartResult{false};
    QPointer<TUpdateWizardForm> fUpdateWizardForm; // Not owned.
};

class TUpdateWizardForm : public TBaseDialogForm
{
    Q_OBJECT

public:
    TUpdateWizardForm(TWebUpdate* aWebUpdate, bool aAutoStart, QWidget* aParent = nullptr);
    ~TUpdateWizardForm() override;

    QStackedWidget* PageControl = nullptr;
    QWidget* TabSheetStart = nullptr;
    QWidget* TabSheetSearching = nullptr;
    QWidget* TabSheetVersion = nullptr;
    QWidget* TabSheetDownload = nullptr;
    QWidget* TabSheetFinish = nullptr;
    QLabel* LabelIntro = nullptr;
    QLabel* LabelSearching = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelDownloadInfo = nullptr;
    QLabel* LabelFileName = nullptr;
    QProgressBar* ProgressBarFile = nullptr;
    QProgressBar* ProgressBarTotal = nullptr;
    QLabel* LabelFinish = nullptr;
    QCheckBox* CheckBoxInstall = nullptr;
    QLabel* LabelFinishWait = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonSearching = nullptr;
    QPushButton* ButtonVersion = nullptr;
    QPushButton* ButtonDownloadCancel = nullptr;
    QPushButton* ButtonFinish = nullptr;

    bool Success() const { return fSuccess; }
    bool RestartRunning() const { return fWebUpdateRestartThread != nullptr; }
    // Texts as shown, with "\r" where the label breaks the line.
    QString VersionText() const { return fVersionText; }
    QString FinishText() const { return fFinishText; }

    void WebUpdateFileProgress(TWebUpdate* aSender, const QString& aFileName, qint64 aPos, qint64 aSize);
    void WebUpdateCancel(TWebUpdate* aSender, bool& aCancel);

    // Called by the restart thread on the main thread.
    void RestartFailed();
    void RestartThreadEnded(bool aRestartResult);

protected:
    void changeEvent(QEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;
    void reject() override;

private:
    void OnClick(QPushButton* aSender);
    void ButtonStartClick();
    void ButtonVersionClick();
    void ButtonFinishClick();
    void ShowFinish(bool aSuccess, const QString& aText);
    // The files could not be installed: the reason and whether any changed.
    void ShowInstallFailure();
    void SetVersionText(const QString& aText);
    void AutoStart();

    bool fSuccess = false;
    TWebUpdate* fWebUpdate; // Not owned.
    bool fAutoStart;
    bool fAutoStarted = false;
    std::atomic<bool> fCancelled{false}; // read by the restart thread
    bool fSystemMenu = true;
    TWebUpdateRestartThread* fWebUpdateRestartThread = nullptr; // frees itself
    QString fVersionText;
    QString fFinishText;
};

// The wizard's texts.
namespace UpdateWizardTexts {
extern const char* const kConnectionFailed;
extern const char* const kUpdaterAtWork;
extern const char* const kNoNewVersion;
extern const char* const kNewVersionFound;
extern const char* const kDownloadFailed;
extern const char* const kDownloadCancelled;
extern const char* const kDownloaded;
extern const char* const kInstallFailed;
extern const char* const kNothingChanged;
extern const char* const kNotPutBack;
extern const char* const kNotPutBackKept;
extern const char* const kNotPutBackNew;
extern const char* const kNotInstalledInsecure;
extern const char* const kUpdaterStartFailed;
extern const char* const kFinishWait;
} // namespace UpdateWizardTexts
