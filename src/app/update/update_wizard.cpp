/*
 * Leads the user through an update on a stack of pages: start, search, version found, download and
 * finish. The button handlers call the engine's steps in order on the main thread and then show
 * the next page or go to ShowFinish with a text. Only the restart runs in a worker thread, which
 * reports back on the main thread and frees itself; the background version check uses the same
 * thread base. fSuccess, fCancelled, fSystemMenu and the enabled state of ButtonFinish carry the
 * decisions from one step to the next.
 */
#include "app/update/update_wizard.h"
#include "app/update/application_end.h"
#include "app/update/web_update.h"
#include "framework/program_entry.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/format_date_time.h"
#include "platform/log_file.h"
#include "platform/main_thread_call.h"
#include "platform/ui_text.h"
#include "platform/version_info.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace vesk::platform;

namespace UpdateWizardTexts {
// Translated where shown (Text below).
const char* const kConnectionFailed = QT_TRANSLATE_NOOP(
    "TUiText", "Die Verbindung zum Update-Server konnte nicht hergestellt werden!\r\rÜberprüfen Sie, ob eine "
               "Internetverbindung besteht, oder führen Sie den Vorgang zu einem späteren Zeitpunkt erneut durch!");
const char* const kUpdaterAtWork = QT_TRANSLATE_NOOP(
    "TUiText", "Ein Update wird gerade installiert. Führen Sie den Vorgang erneut durch, sobald es abgeschlossen ist!");
// The %s is filled in by a plain replace in ButtonStartClick and not by arg, so a translation has
// to keep it as it is.
const char* const kNoNewVersion = QT_TRANSLATE_NOOP(
    "TUiText", "Zur Zeit steht keine neue Version zur Verfügung!\rSie verwenden bereits die neueste Version %s.");
const char* const kNewVersionFound = QT_TRANSLATE_NOOP("TUiText", "Es wurde eine neue Version gefunden!");
const char* const kDownloadFailed = QT_TRANSLATE_NOOP(
    "TUiText", "Es ist ein Fehler beim Downloaden des Updates aufgetreten!\r\rBitte führen Sie den Vorgang zu "
               "einem späteren Zeitpunkt erneut durch!");
const char* const kDownloadCancelled =
    QT_TRANSLATE_NOOP("TUiText", "Der Downloadvorgang wurde auf Ihren Wunsch abgebrochen!");
const char* const kDownloaded = QT_TRANSLATE_NOOP("TUiText", "Das Update wurde erfolgreich heruntergeladen!");
// The place marker takes the engine's error text; ShowInstallFailure then appends what became of
// the files.
const char* const kInstallFailed = QT_TRANSLATE_NOOP("TUiText", "Das Update konnte nicht installiert werden!\r\r%1");
const char* const kNothingChanged = QT_TRANSLATE_NOOP("TUiText", "Es wurde keine installierte Datei verändert.");
const char* const kNotPutBack = QT_TRANSLATE_NOOP(
    "TUiText", "Diese Dateien wurden bereits ersetzt und konnten nicht zurückgelegt werden; alle übrigen sind "
               "unverändert. Tessaro versucht beim nächsten Start erneut, sie zurückzulegen.\r%1");
// The first marker takes the full target path, the second only the file name of the kept copy.
const char* const kNotPutBackKept = QT_TRANSLATE_NOOP("TUiText", "„%1“ (die bisherige Fassung liegt daneben als „%2“)");
const char* const kNotPutBackNew = QT_TRANSLATE_NOOP("TUiText", "„%1“ (neu hinzugekommen)");
const char* const kNotInstalledInsecure = QT_TRANSLATE_NOOP(
    "TUiText", "Das Update wurde nicht über eine geprüfte HTTPS-Verbindung geladen und wird daher nicht installiert.");
const char* const kUpdaterStartFailed = QT_TRANSLATE_NOOP(
    "TUiText", "Der Start des Updaters ist fehlgeschlagen. Sie können es erneut versuchen oder den Updatevorgang "
               "abbrechen in dem Sie den Assistenten beenden.");
const char* const kFinishWait = QT_TRANSLATE_NOOP(
    "TUiText", "Der Updater wird gestartet. Durch Windows-interne Prüffunktionen kann der Start etwas dauern.  Wenn "
               "die Benutzerkontensteuerung nach dem Ausführen von \"TessaroUpdater\" frägt bestätigen "
               "Sie dies bitte mit \"Ja\".");
} // namespace UpdateWizardTexts

using namespace UpdateWizardTexts;

namespace {

// The constants are only marked for translation; the lookup happens here, at the time of showing.
// Their context "TUiText" has to match the class whose tr is called, or the German source text
// comes back.
QString Text(const char* aText)
{
    return TUiText::tr(aText);
}

// The texts separate lines with a carriage return, which a label needs as a line feed. The stored
// fVersionText and fFinishText keep the original form. A text with both characters in a row would
// get two breaks.
QString Shown(const QString& aText)
{
    QString text = aText;
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString BoolText(bool aValue)
{
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

// The version text routine applied to "a.b.c.d" (a part that is no number counts 0).
QString ShownVersion(const QString& aVersion)
{
    const QStringList parts = aVersion.split(QLatin1Char('.'));
    quint32 v[4] = {0, 0, 0, 0};
    // Missing parts stay 0 and a fifth is ignored. The mask keeps a part within its 16 bits, so
    // 65537 counts as 1 and does not spill into the part packed above it.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        v[i] = parts.at(i).toUInt() & 0xFFFF;
    QString text;
    FormatVersionText(text, (v[0] << 16) | v[1], (v[2] << 16) | v[3], false);
    return text;
}

} // namespace

// --- threads --------------------------------------------------------------

TWebUpdateBaseThread::TWebUpdateBaseThread(const QString& aClassName, TWebUpdate* aWebUpdate)
    : TBaseThread(aClassName), fWebUpdate(aWebUpdate)
{
}

// Has to be the last call in Execute: the main thread may delete the object at any moment
// afterwards. The destructor waits for the thread, so the rest of Execute still runs on a living
// object.
void TWebUpdateBaseThread::FreeOnMainThread()
{
    PostToMainThread([this] { delete this; });
}

TWebUpdateVersionCheckThread::TWebUpdateVersionCheckThread(TWebUpdate* aWebUpdate, std::function<void(bool)> aDestroyed)
    : TWebUpdateBaseThread(QStringLiteral("TWebUpdateVersionCheckThread"), aWebUpdate), fDestroyed(std::move(aDestroyed))
{
    // Started here and not in the base class, so that fDestroyed is set and this class's Execute
    // is in place before the thread runs.
    Start();
}

TWebUpdateVersionCheckThread::~TWebUpdateVersionCheckThread()
{
    // The posted delete can arrive while Execute is still returning. Waiting first makes the
    // result final and keeps the members alive for as long as the thread may use them.
    WaitForEnd();
    if (fDestroyed)
        fDestroyed(fNewVersionIsAvailable);
}

void TWebUpdateVersionCheckThread::Execute()
{
    NameThreadForDebugging(ThreadClassName());
    WriteLog(ThreadClassName() + QStringLiteral(".Started()"));
    if (fWebUpdate) {
        try {
            // The result goes through a local, so a check that throws halfway leaves no
            // half-finished answer in the field.
            bool available = false;
            fWebUpdate->NewVersionAvailable(available);
            fNewVersionIsAvailable = available;
        } catch (const std::exception& e) {
            // A failed check reports no new version.
            WriteLog(ThreadClassName() + QStringLiteral(".Execute: ") + QString::fromUtf8(e.what()));
        }
    }
    WriteLog(ThreadClassName() + QStringLiteral(".Stopped(NewVersionIsAvailable=%1)").arg(BoolText(fNewVersionIsAvailable)));
    FreeOnMainThread();
}

TWebUpdateRestartThread::TWebUpdateRestartThread(TWebUpdate* aWebUpdate, TUpdateWizardForm* aUpdateWizardForm)
    : TWebUpdateBaseThread(QStringLiteral("TWebUpdateRestartThread"), aWebUpdate), fUpdateWizardForm(aUpdateWizardForm)
{
    Start();
}

TWebUpdateRestartThread::~TWebUpdateRestartThread()
{
    // As in the version check, the result is read only after the thread has ended.
    WaitForEnd();
    // Reported for success and failure alike, because the form refuses to close until its thread
    // pointer has been cleared.
    if (fUpdateWizardForm)
        fUpdateWizardForm->RestartThreadEnded(fRestartResult);
}

void TWebUpdateRestartThread::Execute()
{
    NameThreadForDebugging(ThreadClassName());
    WriteLog(ThreadClassName() + QStringLiteral(".Started()"));
    // A missing engine and an exception both count as a failed start.
    bool result = false;
    if (fWebUpdate) {
        try {
            result = fWebUpdate->DoRestart(false);
        } catch (const std::exception& e) {
            WriteLog(ThreadClassName() + QStringLiteral(".Execute: ") + QString::fromUtf8(e.what()));
        }
    }
    fRestartResult = result;
    // Widgets may be touched only on the main thread. On failure the form is made usable again
    // here, before the thread object is freed; on success nothing happens until RestartThreadEnded
    // closes the form.
    Synchronize([this] {
        if (!fRestartResult && fUpdateWizardForm)
            fUpdateWizardForm->RestartFailed();
    });
    WriteLog(ThreadClassName() + QStringLiteral(".Stopped(RestartResult=%1)").arg(BoolText(fRestartResult)));
    FreeOnMainThread();
}

// --- the wizard -----------------------------------------------------------

TUpdateWizardForm::TUpdateWizardForm(TWebUpdate* aWebUpdate, bool aAutoStart, QWidget* aParent)
    : TBaseDialogForm(aParent), fWebUpdate(aWebUpdate), fAutoStart(aAutoStart)
{
    setObjectName(QStringLiteral("UpdateWizardForm"));
    BorderStyle = bsToolWindow;
    setWindowTitle(TUiText::tr("Aktualisierungsassistent"));
    resize(444, 241);
    // The minimum is larger than the size set before, so Qt enlarges the window to 460 by 280.
    setMinimumSize(460, 280);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The number is the same colour with red in the lowest byte: 0x22 times 65536 plus 0x1D times
    // 256 plus 0x19 gives 2235673.
    palette.setColor(QPalette::Window, QColor(0x19, 0x1d, 0x22)); // 2235673
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto* outer = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ImageWizard"));
    picture->setFixedWidth(120);
    picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2b6cb0, stop:1 #191d22);"));
    outer->addWidget(picture);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    outer->addWidget(PageControl, 1);

    // Hands the new page and its layout back through the references. The one layout variable is
    // reused, so a page has to be filled completely before the next is made.
    auto makePage = [this](const char* aName, QWidget*& aPage, QVBoxLayout*& aLayout) {
        aPage = new QWidget(PageControl);
        aPage->setObjectName(QString::fromLatin1(aName));
        aLayout = new QVBoxLayout(aPage);
        PageControl->addWidget(aPage);
    };
    // The label is only created; the caller adds it to the layout and so decides its place on the
    // page.
    auto makeLabel = [](QWidget* aPage, const char* aName, const QString& aText) {
        auto* label = new QLabel(aText, aPage);
        label->setObjectName(QString::fromLatin1(aName));
        label->setWordWrap(true);
        return label;
    };
    // Puts a stretch above the button row to push it to the bottom edge, so it has to be called
    // after the page's other controls have been added. The buttons share one handler, which tells
    // them apart by pointer.
    auto makeButton = [this](QWidget* aPage, QVBoxLayout* aLayout, const char* aName, const QString& aText) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* button = new QPushButton(aText, aPage);
        button->setObjectName(QString::fromLatin1(aName));
        button->setFixedSize(91, 25);
        row->addWidget(button);
        aLayout->addStretch(1);
        aLayout->addLayout(row);
        connect(button, &QPushButton::clicked, this, [this, button] { OnClick(button); });
        return button;
    };
    QVBoxLayout* layout = nullptr;
    makePage("TabSheetStart", TabSheetStart, layout);
    LabelIntro = makeLabel(TabSheetStart, "LabelIntro",
                           TUiText::tr("Bitte drücken Sie den Schalter 'Start', um nach Updates zu suchen."));
    layout->addWidget(LabelIntro);
    ButtonStart = makeButton(TabSheetStart, layout, "ButtonStart", TUiText::tr("Start"));
    ButtonStart->setDefault(true);

    makePage("TabSheetSearching", TabSheetSearching, layout);
    LabelSearching = makeLabel(TabSheetSearching, "LabelSearching",
                               TUiText::tr("Bitte warten Sie, während nach neuen Updates gesucht wird."));
    layout->addWidget(LabelSearching);
    ButtonSearching = makeButton(TabSheetSearching, layout, "ButtonSearching", TUiText::tr("Weiter"));

    makePage("TabSheetVersion", TabSheetVersion, layout);
    LabelVersion = makeLabel(TabSheetVersion, "LabelVersion", QString());
    layout->addWidget(LabelVersion);
    ButtonVersion = makeButton(TabSheetVersion, layout, "ButtonVersion", TUiText::tr("Weiter"));

    makePage("TabSheetDownload", TabSheetDownload, layout);
    LabelDownloadInfo = makeLabel(TabSheetDownload, "LabelDownloadInfo",
                                  TUiText::tr("Bitte warten Sie, bis das Update vollständig heruntergeladen wurde..."));
    layout->addWidget(LabelDownloadInfo);
    layout->addWidget(makeLabel(TabSheetDownload, "LabelCurrentFile", TUiText::tr("Aktuelle Datei:")));
    LabelFileName = makeLabel(TabSheetDownload, "LabelFileName", QString());
    layout->addWidget(LabelFileName);
    ProgressBarFile = new QProgressBar(TabSheetDownload);
    ProgressBarFile->setObjectName(QStringLiteral("ProgressBarFile"));
    ProgressBarFile->setTextVisible(false);
    layout->addWidget(ProgressBarFile);
    layout->addWidget(makeLabel(TabSheetDownload, "LabelTotal", TUiText::tr("Gesamtfortschritt:")));
    ProgressBarTotal = new QProgressBar(TabSheetDownload);
    ProgressBarTotal->setObjectName(QStringLiteral("ProgressBarTotal"));
    ProgressBarTotal->setTextVisible(false);
    layout->addWidget(ProgressBarTotal);
    ButtonDownloadCancel = makeButton(TabSheetDownload, layout, "ButtonDownloadCancel", TUiText::tr("Abbrechen"));

    makePage("TabSheetFinish", TabSheetFinish, layout);
    LabelFinish = makeLabel(TabSheetFinish, "LabelFinish", QString());
    layout->addWidget(LabelFinish);
    CheckBoxInstall = new QCheckBox(TUiText::tr("Update installieren und Programm neu starten"), TabSheetFinish);
    CheckBoxInstall->setObjectName(QStringLiteral("CheckBoxInstall"));
    layout->addWidget(CheckBoxInstall);
    LabelFinishWait = makeLabel(TabSheetFinish, "LabelFinishWait", Text(kFinishWait));
    // Takes the place of LabelFinish while the updater is being started.
    LabelFinishWait->hide();
    layout->addWidget(LabelFinishWait);
    ButtonFinish = makeButton(TabSheetFinish, layout, "ButtonFinish", TUiText::tr("Weiter"));

    if (fWebUpdate) {
        // The handlers capture this form, while the engine belongs to the caller and may outlive
        // it; the destructor takes them off again.
        fWebUpdate->OnFileProgress = [this](TWebUpdate* aSender, const QString& aFileName, qint64 aPos, qint64 aSize) {
            WebUpdateFileProgress(aSender, aFileName, aPos, aSize);
        };
        fWebUpdate->OnProgressCancel = [this](TWebUpdate* aSender, bool& aCancel) { WebUpdateCancel(aSender, aCancel); };
    }
    PageControl->setCurrentWidget(TabSheetStart);
    ButtonStart->setFocus();
    CreateForm();
}

// ButtonFinish serves as the mark: ButtonFinishClick disables it before the restart thread starts,
// and only RestartFailed enables it again. If it is still disabled here, the updater was started.
TUpdateWizardForm::~TUpdateWizardForm()
{
    // An installation was started and not reset by a failure: the program
    // ends so that the updater can replace its files.
    if (!ButtonFinish->isEnabled())
        TerminateApplication();
    if (fWebUpdate) {
        fWebUpdate->StopConnection();
        fWebUpdate->OnFileProgress = nullptr;
        fWebUpdate->OnProgressCancel = nullptr;
    }
}

// Reached from both the show and the activation event, often more than once, so the conditions let
// only one call through, and only while the start page is showing.
void TUpdateWizardForm::AutoStart()
{
    if (!fAutoStart || fAutoStarted || PageControl->currentWidget() != TabSheetStart)
        return;
    // Once: a later activation (after a message box) must not start over.
    fAutoStarted = true;
    // Goes the same way as a click by the user, through OnClick.
    ButtonStart->click();
}

void TUpdateWizardForm::changeEvent(QEvent* aEvent)
{
    TBaseDialogForm::changeEvent(aEvent);
    // Deferred to the next turn of the message loop, because the start button's handler connects
    // and searches before it returns and must not do so inside the event. With this form as
    // context the call is dropped if the form is gone by then.
    if (aEvent->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { AutoStart(); });
}

void TUpdateWizardForm::showEvent(QShowEvent* aEvent)
{
    TBaseDialogForm::showEvent(aEvent);
    if (fAutoStart)
        QTimer::singleShot(0, this, [this] { AutoStart(); });
}

void TUpdateWizardForm::closeEvent(QCloseEvent* aEvent)
{
    // The restart thread still holds a pointer to this form and reports to it at its end.
    if (fWebUpdateRestartThread) {
        aEvent->ignore();
        return;
    }
    TBaseDialogForm::closeEvent(aEvent);
}

void TUpdateWizardForm::reject()
{
    // Escape arrives here and not in closeEvent, so the bar is needed in both. done does not pass
    // through here, so RestartThreadEnded can still close the form.
    if (fWebUpdateRestartThread || !fSystemMenu)
        return;
    TBaseDialogForm::reject();
}

// The cancel button only raises a flag. Its click is delivered by the processEvents call in
// WebUpdateFileProgress while the download is still running, and the engine learns of it through
// WebUpdateCancel. ButtonSearching has no branch and triggers nothing.
void TUpdateWizardForm::OnClick(QPushButton* aSender)
{
    if (aSender == ButtonStart)
        ButtonStartClick();
    else if (aSender == ButtonVersion)
        ButtonVersionClick();
    else if (aSender == ButtonDownloadCancel)
        fCancelled = true;
    else if (aSender == ButtonFinish)
        ButtonFinishClick();
}

void TUpdateWizardForm::SetVersionText(const QString& aText)
{
    fVersionText = aText;
    LabelVersion->setText(Shown(aText));
}

// The common end of the good and the bad paths. The success flag kept here later decides the
// dialog's result and whether ButtonFinishClick may install.
void TUpdateWizardForm::ShowFinish(bool aSuccess, const QString& aText)
{
    fSuccess = aSuccess;
    fFinishText = aText;
    LabelFinish->setText(Shown(aText));
    ButtonFinish->setText(TUiText::tr("&Schließen"));
    // Installing is offered only after a success that needs a restart; otherwise the button just
    // closes the wizard.
    CheckBoxInstall->setVisible(aSuccess && fWebUpdate && fWebUpdate->AppNeedsRestart());
    PageControl->setCurrentWidget(TabSheetFinish);
    if (ButtonFinish->isEnabled())
        ButtonFinish->setFocus();
}

// Runs the search as a chain in which each step needs the one before: connection, control file,
// version check. The first two answer 0 for success; a failure ends the chain on the finish page.
void TUpdateWizardForm::ButtonStartClick()
{
    ButtonSearching->setEnabled(false);
    CheckBoxInstall->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PageControl->setCurrentWidget(TabSheetSearching);
    // Draws the search page at once; the connection attempt follows before control returns to the
    // message loop.
    repaint();
    const QString connectionFailed = Text(kConnectionFailed);
    if (!fWebUpdate || fWebUpdate->StartConnection() != 0) {
        // Override cursors are stacked, so the failure path needs its own restore, or the wait
        // cursor would stay.
        QApplication::restoreOverrideCursor();
        ShowFinish(false, fWebUpdate && fWebUpdate->LastError() == TWebUpdate::kUpdaterAtWork ? Text(kUpdaterAtWork)
                                                                                               : connectionFailed);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Only the FTP variant needs this second connection step.
    if (fWebUpdate->UpdateType == FTPUpdate && fWebUpdate->FTPConnect() != 0) {
        ShowFinish(false, connectionFailed);
        return;
    }
    if (fWebUpdate->GetControlFile() != 0) {
        ShowFinish(false, connectionFailed);
        return;
    }
    // The answer selects the text: 6 shows dates, 11 version numbers, 7 ends the search without a
    // new version, and the rest show the headline alone.
    const int check = fWebUpdate->DoVersionCheck();
    const TFormatSettings settings = GetProgramFormatSettings();
    QString text = Text(kNewVersionFound);
    switch (check) {
    case 6: {
        text += QStringLiteral("\r\r");
        // A current date of 1 January 1980 is not shown; the line with the new date follows alone.
        if (fWebUpdate->CurVersionDate().date() != QDate(1980, 1, 1))
            text += TUiText::tr("Aktuelle Version: ") + FormatDateTime(QStringLiteral("ddddd"), fWebUpdate->CurVersionDate(), settings);
        text += QLatin1Char('\r') + TUiText::tr("Neue Version: ") + FormatDateTime(QStringLiteral("ddddd"), fWebUpdate->NewVersionDate(), settings);
        // Midnight is taken as a date without a time, so no time is appended.
        if (fWebUpdate->NewVersionDate().time() != QTime(0, 0))
            text += QLatin1Char(' ') + FormatDateTime(QStringLiteral("t"), fWebUpdate->NewVersionDate(), settings);
        text += QStringLiteral("\r\r") + fWebUpdate->UpdateDescription();
        break;
    }
    case 7:
        // Counts as a success, so closing the wizard returns Accepted although nothing was
        // downloaded.
        ShowFinish(true, Text(kNoNewVersion).replace(QLatin1String("%s"), GetProgramVersionText(false, false, false)));
        return;
    case 11:
        text += QStringLiteral("\r\r") + TUiText::tr("Aktuelle Version: ") + ShownVersion(fWebUpdate->CurVersionInfo())
                + QLatin1Char('\r') + TUiText::tr("Neue Version: ") + ShownVersion(fWebUpdate->NewVersionInfo()) + QStringLiteral("\r\r")
                + fWebUpdate->UpdateDescription();
        break;
    default: // 8, 9, 10
        text += QStringLiteral("\r");
        break;
    }
    SetVersionText(text);
    PageControl->setCurrentWidget(TabSheetVersion);
    ButtonVersion->setFocus();
}

// Prepares the file list, downloads it and picks the closing text. The engine calls depend on
// their order: the list is built, then processed, and only then counted and fetched.
void TUpdateWizardForm::ButtonVersionClick()
{
    if (fWebUpdate->HandleActions() != 0) {
        done(QDialog::Rejected); // nothing is downloaded
        return;
    }
    fWebUpdate->BuildFileList();
    fWebUpdate->ProcessFileList();
    // Even with an empty list GetFileUpdates is called: -1 together with an error text is shown as
    // a failed installation, anything else as a failed download.
    if (fWebUpdate->FileList().Count() == 0) {
        // A list with nothing left to install may still be unfit to install.
        if (fWebUpdate->GetFileUpdates() == -1 && !fWebUpdate->InstallErrorText().isEmpty())
            ShowInstallFailure();
        else
            ShowFinish(false, Text(kDownloadFailed));
        return;
    }
    // The page may still show values from before, so they are cleared before it appears.
    LabelFileName->clear();
    ProgressBarFile->setValue(0);
    ProgressBarTotal->setValue(0);
    PageControl->setCurrentWidget(TabSheetDownload);
    ButtonDownloadCancel->setFocus();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Returns only when the download has ended. In between the engine calls WebUpdateFileProgress,
    // which moves the bars and keeps the window responding.
    const int result = fWebUpdate->GetFileUpdates();
    QApplication::restoreOverrideCursor();
    if (result == -1) {
        // A cancellation goes before an error text, so a user who stopped the download is not told
        // of a failed installation.
        if (!fWebUpdate->Cancelled() && !fWebUpdate->InstallErrorText().isEmpty())
            ShowInstallFailure();
        else
            ShowFinish(false, Text(fWebUpdate->Cancelled() ? kDownloadCancelled : kDownloadFailed));
        // Called only after the text has been chosen, since the choice reads Cancelled.
        fWebUpdate->Cancel();
        return;
    }
    fWebUpdate->UpdateActions();
    // A cancellation can also show when the result was not -1, so it is asked for again before
    // success is reported.
    if (fWebUpdate->Cancelled()) {
        ShowFinish(false, Text(kDownloadCancelled));
        return;
    }
    // Preselects the installation where a restart is needed; ShowFinish shows the box under the
    // same condition.
    CheckBoxInstall->setChecked(fWebUpdate->AppNeedsRestart());
    QString text = Text(kDownloaded);
    // The download still counts as a success; the user is only told why nothing will be installed.
    if (!fWebUpdate->InstallAllowed())
        text += QStringLiteral("\r\r") + Text(kNotInstalledInsecure);
    ShowFinish(true, text);
}

void TUpdateWizardForm::ShowInstallFailure()
{
    // Every file placed is put back after a failure; only where that failed
    // too does a file stand changed, and then it is named.
    QStringList notPutBack;
    // An empty kept path marks a file that was not there before. Passing both values in one arg
    // call fills the markers together, so a "%2" inside a path is not mistaken for a marker.
    for (const TNotPutBack& f : fWebUpdate->NotPutBack())
        notPutBack << (f.kept.isEmpty() ? Text(kNotPutBackNew).arg(f.target)
                                        : Text(kNotPutBackKept).arg(f.target, QFileInfo(f.kept).fileName()));
    // The parts are joined with carriage returns, which ShowFinish turns into line breaks for the
    // label. An empty list gives the sentence that nothing was changed.
    ShowFinish(false, Text(kInstallFailed).arg(fWebUpdate->InstallErrorText()) + QStringLiteral("\r\r")
                          + (notPutBack.isEmpty() ? Text(kNothingChanged)
                                                  : Text(kNotPutBack).arg(notPutBack.join(QLatin1Char('\r')))));
}

void TUpdateWizardForm::ButtonFinishClick()
{
    // isHidden asks whether the box itself was hidden, and ShowFinish does that when there is
    // nothing to install. Without an installation the dialog closes with the result of the last
    // step.
    if (!(fSuccess && !CheckBoxInstall->isHidden() && CheckBoxInstall->isChecked())) {
        done(fSuccess ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    // Ending the program after the updater started asks nothing.
    if (TGlobalRepository* library = GetGlobalRepository())
        library->ResetModified();
    if (TVeskIoTProject* project = GetProject())
        project->ResetModified();
    // Bars Escape and other calls of reject from here on, until RestartFailed lifts it again.
    fSystemMenu = false;
    LabelFinish->hide();
    CheckBoxInstall->hide();
    // Prevents a second start and at the same time tells the destructor to end the program.
    ButtonFinish->setEnabled(false);
    LabelFinishWait->show();
    // Shows the waiting text at once, before the thread is started.
    repaint();
    // The thread frees itself, so this pointer is never deleted here; RestartThreadEnded clears
    // it.
    fWebUpdateRestartThread = new TWebUpdateRestartThread(fWebUpdate, this);
}

// Undoes what ButtonFinishClick did to the page, so the same button tries again. The box keeps its
// tick; if the user removes it, the next click closes the wizard with Accepted, as fSuccess is
// still true. The thread pointer is still set at this point, so closing is refused for a moment
// longer.
void TUpdateWizardForm::RestartFailed()
{
    fSystemMenu = true;
    LabelFinish->setText(Shown(Text(kUpdaterStartFailed)));
    fFinishText = Text(kUpdaterStartFailed);
    LabelFinish->show();
    CheckBoxInstall->show();
    LabelFinishWait->hide();
    ButtonFinish->setEnabled(true);
    ButtonFinish->setText(TUiText::tr("Wiederholen"));
    ButtonFinish->setFocus();
}

void TUpdateWizardForm::RestartThreadEnded(bool aRestartResult)
{
    // Cleared before the dialog is closed, since closeEvent and reject refuse while it is set.
    // After a failure the form stays open for another attempt.
    fWebUpdateRestartThread = nullptr;
    if (aRestartResult)
        done(QDialog::Accepted);
}

void TUpdateWizardForm::WebUpdateFileProgress(TWebUpdate* aSender, const QString& aFileName, qint64 aPos, qint64 aSize)
{
    LabelFileName->setText(QFileInfo(aFileName).fileName());
    // The bar counts in int, so sizes are capped: 3,000,000,000 bytes become 2,147,483,647, and
    // the bar stays full for the rest of the file. The maximum goes first because setValue ignores
    // a value outside the range. A size of 0 makes Qt show a busy bar.
    ProgressBarFile->setMaximum(int(qMin<qint64>(aSize, INT_MAX)));
    ProgressBarFile->setValue(int(qMin<qint64>(aPos, ProgressBarFile->maximum())));
    const qint64 total = aSender ? aSender->FileList().TotalSize() : 0;
    ProgressBarTotal->setMaximum(int(qMin<qint64>(total, INT_MAX)));
    // Bytes of the finished files plus the position in the current one: with 4 MB completed and 1
    // MB of the current file, the bar stands at 5 MB of the total.
    const qint64 done = aPos + (aSender ? aSender->FileList().CompletedSize() : 0);
    ProgressBarTotal->setValue(int(qMin<qint64>(done, ProgressBarTotal->maximum())));
    // Delivers paint events and the click on the cancel button; without it the flag could not be
    // raised during the download.
    QCoreApplication::processEvents();
}

void TUpdateWizardForm::WebUpdateCancel(TWebUpdate* aSender, bool& aCancel)
{
    Q_UNUSED(aSender);
    // Only passes the flag on; the engine asks for it and stops by itself.
    aCancel = fCancelled;
}
