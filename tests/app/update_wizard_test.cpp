// The update wizard on each of its paths, its threads, and the main
// window's check, against the fixture server.
#include "app/update/update_check.h"
#include "app/update/update_wizard.h"
#include "app/update/web_update.h"
#include "app/updater_core/update_files.h"
#include "cab_writer.h"
#include "common/ftp_peer.h"
#include "model/project.h"
#include "platform/log_file.h"
#include "platform/version_info.h"
#include "test_files.h"
#include "update_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vesk::platform;
using namespace UpdateWizardTexts;

namespace {

// Decodes the UTF-8 byte escapes that this file uses for umlauts, so expected texts compare equal
// to the wizard's QStrings whatever encoding the source file is read in.
QString T(const char* aText)
{
    return QString::fromUtf8(aText);
}

// Gives an empty text when the file cannot be opened, so a log that was not written fails the
// contains() checks that follow instead of stopping the test.
QString ReadText(const QString& aFile)
{
    QFile f(aFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Polls every 10 ms through QTest::qWait, which runs the event loop: timers and signals queued
// from worker threads are delivered while the test waits. Blocking the thread instead would keep
// the awaited state from arriving. The predicate is asked once more at the end, so a condition
// that comes true just at the time-out still counts.
template<class TPredicate> bool WaitFor(TPredicate aPredicate, int aTimeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!aPredicate() && t.elapsed() < aTimeoutMs)
        QTest::qWait(10);
    return aPredicate();
}

} // namespace

// Adds a log file and a ready-made update to the base fixture. Tests that look at threads read the
// log afterwards, since start, stop and result of a thread show there as text.
class UpdateWizard : public UpdateTestBase
{
protected:
    void SetUp() override
    {
        // The base goes first because the log's path is built from fProgramDir; TearDown runs in
        // the reverse order and ends the log before the base is torn down.
        UpdateTestBase::SetUp();
        fLog = fProgramDir.filePath(QStringLiteral("test.log"));
        LogStart(fLog);
    }
    void TearDown() override
    {
        LogEnd();
        UpdateTestBase::TearDown();
    }
    // A control file with an app component and a data cabinet.
    void ServeUpdate(bool aSlow = false)
    {
        const QByteArray cabinet = MakeCabinet({{"tessaro", QByteArray(200000, 'n')}});
        Serve("app.cab", cabinet);
        // The cabinet is served once, as app.cab; aSlow changes only the URL written into the
        // control file, so both variants describe the same bytes.
        const QByteArray url = fServer.Url(aSlow ? "/slow/app.cab" : "/app.cab").toUtf8();
        // unconditional=1 makes the search report an update without any version numbers to
        // compare. filesize is the length of the finished cabinet, not the 200000 bytes packed in
        // it, because it describes the file that is transferred.
        Serve("up.INF", "[update]\r\nunconditional=1\r\n[application]\r\nappupdate=1\r\nappcomps=app.cab\r\n"
                        "[files]\r\ncount=1\r\n[file1]\r\nurl=" + url + "\r\ntargetdir={APP}\r\nfilesize="
                        + QByteArray::number(cabinet.size()) + "\r\n");
    }
    QString fLog;
};

TEST_F(UpdateWizard, NoConnectionAndNoNewVersion)
{
    // Listening for a moment yields a port number that nothing else holds; once closed, a
    // connection to it is refused at once. The number has to be read before close(), as a server
    // that does not listen reports port 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TWebUpdate update;
    update.URL = QStringLiteral("http://127.0.0.1:%1/Tessaro64.INF").arg(port);
    {
        // With false the wizard waits on its start page for a click. The block destroys this
        // wizard before the same TWebUpdate is configured for the real server.
        TUpdateWizardForm wizard(&update, false);
        EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Aktualisierungsassistent"));
        EXPECT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetStart);
        // The finish page is checked right after the click without WaitFor, so the whole search
        // has to be over when the click handler returns.
        QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
        EXPECT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
        EXPECT_EQ(wizard.FinishText(), T(kConnectionFailed));
        EXPECT_FALSE(wizard.Success());
        // isHidden() tells whether the box itself was hidden. isVisible() would prove nothing
        // here, as it is false for every child of a wizard that was not shown.
        EXPECT_TRUE(wizard.CheckBoxInstall->isHidden());
        // The literal is split after \x9F because a hex escape takes all hex digits that follow:
        // the "e" of "en" would otherwise become part of it.
        EXPECT_EQ(wizard.ButtonFinish->text(), T("&Schlie\xC3\x9F" "en"));
    }
    ASSERT_TRUE(StartServer());
    // A control file with neither unconditional nor newversion is read without trouble but offers
    // nothing. That counts as success, unlike the refused connection above, though both end on the
    // finish page.
    Serve("same.INF", "[update]\r\ndescr=nothing new\r\n");
    Configure(update, QStringLiteral("same.INF"));
    TUpdateWizardForm wizard(&update, false);
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    EXPECT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
    EXPECT_TRUE(wizard.Success());
    EXPECT_EQ(wizard.FinishText(), T("Zur Zeit steht keine neue Version zur Verf\xC3\xBCgung!\rSie verwenden bereits die "
                                     "neueste Version %1.").arg(GetProgramVersionText(false, false, false)));
    EXPECT_TRUE(wizard.CheckBoxInstall->isHidden());
}

TEST_F(UpdateWizard, AutoStartSearchesWithoutAClickAndAQueryAnsweredNoCloses)
{
    ASSERT_TRUE(StartServer());
    // Only app.cab is needed from this call; the control file used here is ask.INF, which adds a
    // query that is put to the user before the download.
    ServeUpdate();
    Serve("ask.INF", "[update]\r\nunconditional=1\r\n[action]\r\nquery=Weiter?\r\n[files]\r\ncount=1\r\n"
                     "[file1]\r\nurl=" + fServer.Url("/app.cab").toUtf8() + "\r\n");
    TWebUpdate update;
    Configure(update, QStringLiteral("ask.INF"));
    TUpdateWizardForm wizard(&update, true);
    wizard.show();
    ASSERT_TRUE(WaitFor([&] { return wizard.PageControl->currentWidget() == wizard.TabSheetVersion; }));
    // Without version numbers and a description the text is just the heading and one line break;
    // VersionTextByVersionNumbers shows the full form.
    EXPECT_EQ(wizard.VersionText(), T(kNewVersionFound) + QStringLiteral("\r"));
    // The answer is queued before the click because the question is asked inside the click
    // handler. "No" has to reject the dialog before anything is fetched, hence zero requests for
    // app.cab.
    fPrompts->AddAnswer(QStringLiteral("No"));
    QTest::mouseClick(wizard.ButtonVersion, Qt::LeftButton);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), int(QDialog::Rejected));
    EXPECT_EQ(RequestsFor(QStringLiteral("/app.cab")), 0);
    // One search only: the activation after the question does not start over.
    EXPECT_EQ(RequestsFor(QStringLiteral("/ask.INF")), 1);
}

// The search empties the update folder only once it holds the folder's lock:
// while an updater installs from it, nothing there goes and the wizard says
// an update is being installed; once the updater is gone, the search empties
// the folder and goes on.
TEST_F(UpdateWizard, SearchLeavesTheFolderAnUpdaterInstallsFrom)
{
    ASSERT_TRUE(StartServer());
    ServeUpdate();
    const QString folder = TWebUpdate::GetTempUpdateFolder(false);
    const QString download = WriteFile(folder + QStringLiteral("/Downloads/app.cab"), "being installed");
    // The test plays the updater by locking the same file. flock belongs to the open file
    // description, so this descriptor conflicts with the one the wizard opens although both are in
    // one process. O_CLOEXEC keeps a child process from inheriting the descriptor and holding the
    // lock longer, and LOCK_NB makes a lock already taken fail the test instead of hanging it.
    const int updater = ::open(QFile::encodeName(UpdateFolderLock(folder)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(updater, 0);
    ASSERT_EQ(::flock(updater, LOCK_EX | LOCK_NB), 0);
    TWebUpdate update;
    Configure(update, QStringLiteral("up.INF"));
    {
        TUpdateWizardForm wizard(&update, false);
        QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
        EXPECT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
        EXPECT_EQ(wizard.FinishText(), T(kUpdaterAtWork));
        EXPECT_FALSE(wizard.Success());
    }
    EXPECT_EQ(ReadFile(download), "being installed");
    // No request at all shows that the lock is tried before the control file is fetched, not
    // merely before the folder is emptied.
    EXPECT_EQ(RequestsFor(QStringLiteral("/up.INF")), 0);
    ::close(updater);
    // Closing the only descriptor released the lock, so the same search now gets through.
    // Afterwards both the planted download and the lock file are gone.
    TUpdateWizardForm wizard(&update, false);
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    EXPECT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetVersion);
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_FALSE(QFileInfo::exists(UpdateFolderLock(folder)));
}

TEST_F(UpdateWizard, VersionTextByVersionNumbers)
{
    ASSERT_TRUE(StartServer());
    // A fixed version record as Windows programs carry it, little-endian: signature, structure
    // version, then the file version in two halves of two 16-bit numbers. 0x00020000 is 2.0 and
    // 0x00090009 is 9.9, so the local file is 2.0.9.9.
    QByteArray record(52, '\0');
    const quint32 values[] = {0xFEEF04BD, 0x00010000, 0x00020000, 0x00090009};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(values[i], record.data() + 4 * i);
    ProgramFile(QStringLiteral("tessaro.bin"), record);
    Serve("v.INF", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewversion=2.1\r\ndescr=Neu\r\n");
    TWebUpdate update;
    Configure(update, QStringLiteral("v.INF"));
    TUpdateWizardForm wizard(&update, false);
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    EXPECT_EQ(wizard.VersionText(), T(kNewVersionFound) + QStringLiteral("\r\rAktuelle Version: V2.00, Build 9\r"
                                                                         "Neue Version: V2.01, Build 0\r\rNeu"));
}

TEST_F(UpdateWizard, CancelDuringTheDownload)
{
    ASSERT_TRUE(StartServer(true));
    ServeUpdate(true);
    TWebUpdate update;
    Configure(update, QStringLiteral("up.INF"));
    TUpdateWizardForm wizard(&update, false);
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    ASSERT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetVersion);
    QTimer poll;
    // The click on ButtonVersion returns only when the download is over, so the cancel has to come
    // from a timer that fires during it. Waiting for a progress above 0 makes sure that part of
    // the file has arrived; the slow URL leaves time for a 5 ms poll to hit that moment.
    QObject::connect(&poll, &QTimer::timeout, &wizard, [&] {
        if (wizard.PageControl->currentWidget() == wizard.TabSheetDownload && wizard.ProgressBarFile->value() > 0)
            wizard.ButtonDownloadCancel->click();
    });
    poll.start(5);
    QTest::mouseClick(wizard.ButtonVersion, Qt::LeftButton);
    EXPECT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
    EXPECT_EQ(wizard.FinishText(), T(kDownloadCancelled));
    EXPECT_FALSE(wizard.Success());
    // What had arrived before the cancel must not stay behind, where it could pass for a finished
    // download.
    EXPECT_TRUE(QDir(TWebUpdate::GetTempUpdateDownloadFolder(false)).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateWizard, DownloadedUpdateStartsTheUpdaterOrOffersARetry)
{
    // The argument decides how this test ends: after StartServer(true) the finish page offers to
    // install, while PlainHttpDownloadSaysWhyItIsNotInstalled, with the default, gets the same
    // download but no offer.
    ASSERT_TRUE(StartServer(true));
    ServeUpdate();
    TWebUpdate update;
    Configure(update, QStringLiteral("up.INF"));
    {
    TUpdateWizardForm wizard(&update, false);
    // The wizard has to be shown, because the test goes on to check isVisible() for the check box
    // and for the dialog itself.
    wizard.show();
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    QTest::mouseClick(wizard.ButtonVersion, Qt::LeftButton);
    ASSERT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
    EXPECT_EQ(wizard.FinishText(), T(kDownloaded));
    EXPECT_TRUE(wizard.CheckBoxInstall->isVisible());
    EXPECT_TRUE(wizard.CheckBoxInstall->isChecked());

    // The updater does not start: the wizard offers to try again; closing is
    // refused while the restart thread runs.
    std::atomic<bool> release{false};
    // The hook runs in the restart thread and stands for starting the updater. It holds that
    // thread until the test sets release, which is atomic because two threads use it; returning
    // false then reports a failed start. fStarted is filled there too, so the test reads it only
    // when RestartRunning() is false.
    TWebUpdate::SetStartProgramHook([&](const QString& aProgram, const QStringList&) {
        while (!release)
            QThread::msleep(5);
        fStarted << aProgram;
        return false;
    });
    QTest::mouseClick(wizard.ButtonFinish, Qt::LeftButton);
    EXPECT_FALSE(wizard.ButtonFinish->isEnabled());
    ASSERT_TRUE(wizard.RestartRunning());
    // Two separate ways to close are tried: a close event, which has to be ignored, and Escape,
    // which a QDialog handles as a rejection without a close event from the window system.
    QCloseEvent event;
    QCoreApplication::sendEvent(&wizard, &event);
    EXPECT_FALSE(event.isAccepted());
    QTest::keyClick(&wizard, Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    release = true;
    ASSERT_TRUE(WaitFor([&] { return !wizard.RestartRunning(); }));
    EXPECT_EQ(wizard.ButtonFinish->text(), QStringLiteral("Wiederholen"));
    EXPECT_TRUE(wizard.ButtonFinish->isEnabled());
    EXPECT_EQ(wizard.FinishText(), T(kUpdaterStartFailed));
    EXPECT_TRUE(wizard.isVisible());

    // Replacing the hook also drops the reference to release that the first one holds. This start
    // succeeds, so the wizard closes, and fStarted has one entry for each of the two attempts.
    TWebUpdate::SetStartProgramHook([this](const QString& aProgram, const QStringList&) {
        fStarted << aProgram;
        return true;
    });
    QTest::mouseClick(wizard.ButtonFinish, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !wizard.RestartRunning(); }));
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(fStarted.size(), 2);
    }
    // The wizard ends the program so that the updater can replace its files.
    EXPECT_TRUE(DrainQuit());
    const QString log = ReadText(fLog);
    EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdateRestartThread.Started()")));
    EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdateRestartThread.Stopped(RestartResult=False)")));
    EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdateRestartThread.Stopped(RestartResult=True)")));
}

TEST_F(UpdateWizard, PlainHttpDownloadSaysWhyItIsNotInstalled)
{
    ASSERT_TRUE(StartServer());
    ServeUpdate();
    TWebUpdate update;
    Configure(update, QStringLiteral("up.INF"));
    TUpdateWizardForm wizard(&update, false);
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    QTest::mouseClick(wizard.ButtonVersion, Qt::LeftButton);
    // The download itself worked, so Success() is true; only the installation is withheld, and the
    // reason is added to the usual text after an empty line.
    EXPECT_TRUE(wizard.Success());
    EXPECT_EQ(wizard.FinishText(), T(kDownloaded) + QStringLiteral("\r\r") + T(kNotInstalledInsecure));
    EXPECT_TRUE(wizard.CheckBoxInstall->isHidden());
}

// An update whose files cannot all be installed tells why on the finish
// page and in the log, and that no installed file changed.
TEST_F(UpdateWizard, UpdateThatCannotBeInstalledTellsWhy)
{
    ASSERT_TRUE(StartServer(true));
    const QString installed = ProgramFile(QStringLiteral("a.txt"), "old");
    Serve("a.txt", "new");
    const QByteArray file1 = "[file1]\r\nurl=" + fServer.Url("/a.txt").toUtf8() + "\r\ntargetdir={APP}\r\n";
    // The first list announces two files but describes one, the second names a target outside the
    // permitted folders. name only labels a failure; reason is expected on the finish page and in
    // the log, logged only in the log.
    const struct
    {
        const char* name;
        QByteArray list;
        QString reason;
        const char* logged;
    } cases[] = {
        {"cut", "[files]\r\ncount=2\r\n" + file1,
         T("Die Update-Beschreibung ist unvollst\xC3\xA4ndig: Der Abschnitt [file2] fehlt."), "[file2] missing"},
        // Nothing the list allows is left to install.
        {"refused", "[files]\r\ncount=1\r\n[file1]\r\nurl=" + fServer.Url("/a.txt").toUtf8() + "\r\ntargetdir=/etc\r\n",
         T("Der Abschnitt [file1] der Update-Beschreibung nennt einen Ort, an den das Update nicht schreiben darf: /etc"),
         "[file1] refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve("up.INF", "[update]\r\nunconditional=1\r\n" + c.list);
        TWebUpdate update;
        Configure(update, QStringLiteral("up.INF"));
        TUpdateWizardForm wizard(&update, false);
        QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
        // The search does not object to either list: the version page appears as usual, and the
        // refusal comes only after the click on ButtonVersion.
        ASSERT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetVersion);
        QTest::mouseClick(wizard.ButtonVersion, Qt::LeftButton);
        ASSERT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
        EXPECT_FALSE(wizard.Success());
        EXPECT_TRUE(wizard.CheckBoxInstall->isHidden());
        EXPECT_EQ(wizard.FinishText(), T("Das Update konnte nicht installiert werden!\r\r") + c.reason
                                           + T("\r\rEs wurde keine installierte Datei ver\xC3\xA4ndert."));
        EXPECT_EQ(ReadFile(installed), "old");
        const QString log = ReadText(fLog);
        // The log is started once in SetUp and grows over both rounds. The two expected entries
        // differ, so the second round cannot be satisfied by what the first one wrote.
        EXPECT_TRUE(log.contains(QLatin1String(c.logged))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdate.GetFileUpdates: ")) && log.contains(c.reason));
    }
}

// An FTP server without SIZE ends the transfer half-way with "226": the
// wizard tells the download failed, and no half file waits for the updater.
TEST_F(UpdateWizard, FtpDownloadEndedEarlyShowsTheFailure)
{
    test_peers::TFtpPeer server(QStringLiteral("updates"), QStringLiteral("s3cret"), {},
                                {QStringLiteral("--no-size"), QStringLiteral("--short"), QStringLiteral("app.bin")});
    // With no SIZE from the server, filesize is what reveals the short transfer: half of 5000000
    // bytes arrive, and the error text names 2500000 against 5000000.
    server.Serve(QStringLiteral("Tessaro64.INF"), "[update]\r\nunconditional=1\r\n[files]\r\ncount=1\r\n"
                                                  "[file1]\r\nurl=app.bin\r\nfilesize=5000000\r\n");
    server.Serve(QStringLiteral("app.bin"), QByteArray(5000000, 'a'));
    TWebUpdate update;
    // For FTP the server is given by Host and Port, and URL holds just the name of the control
    // file; the url inside that file is relative as well.
    update.UpdateType = FTPUpdate;
    update.Host = QStringLiteral("127.0.0.1");
    update.Port = server.Port();
    update.URL = QStringLiteral("Tessaro64.INF");
    TUpdateWizardForm wizard(&update, false);
    QTest::mouseClick(wizard.ButtonStart, Qt::LeftButton);
    ASSERT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetVersion);
    QTest::mouseClick(wizard.ButtonVersion, Qt::LeftButton);
    ASSERT_EQ(wizard.PageControl->currentWidget(), wizard.TabSheetFinish);
    EXPECT_FALSE(wizard.Success());
    EXPECT_EQ(wizard.FinishText(), T(kDownloadFailed));
    EXPECT_EQ(update.LastErrorText(), QStringLiteral("app.bin: 2500000 bytes arrived, 5000000 expected"));
    EXPECT_TRUE(FilesBelow(TWebUpdate::GetTempUpdateDownloadFolder(false)).isEmpty());
}

TEST_F(UpdateWizard, MainWindowCheckThenBlinkingInstallButton)
{
    ASSERT_TRUE(StartServer());
    QAction search(QStringLiteral("Nach Update suchen...")), install(QStringLiteral("Update installieren..."));
    // Hidden beforehand, so that seeing it later can only be the work of the check.
    install.setVisible(false);
    TUpdateCheck check(&search, &install);
    EXPECT_EQ(check.TimerCheckAvailableUpdate.interval(), 7200000);
    EXPECT_EQ(check.TimerShowAvailableUpdate.interval(), 1500);
    Serve("none.INF", "[update]\r\ndescr=x\r\n");
    check.WebUpdate()->URL = fServer.Url("/none.INF");
    // The call returns while the check still runs in its thread. Until it ends the search action
    // is disabled, which keeps a second check from being started through it.
    check.SearchForUpdates(false, false);
    EXPECT_FALSE(search.isEnabled());
    EXPECT_TRUE(check.CheckRunning());
    ASSERT_TRUE(WaitFor([&] { return !check.CheckRunning(); }));
    EXPECT_TRUE(search.isEnabled());
    EXPECT_FALSE(install.isVisible());
    EXPECT_TRUE(check.TimerCheckAvailableUpdate.isActive());
    EXPECT_FALSE(check.TimerShowAvailableUpdate.isActive());

    Serve("new.INF", "[update]\r\nunconditional=1\r\n");
    check.WebUpdate()->URL = fServer.Url("/new.INF");
    check.TimerTimer(&check.TimerCheckAvailableUpdate); // the two-hour timer fires
    ASSERT_TRUE(WaitFor([&] { return !check.CheckRunning(); }));
    EXPECT_TRUE(install.isVisible());
    EXPECT_TRUE(install.isEnabled());
    // Once an update is found there is nothing left to look for: the two-hour timer stops and the
    // 1.5 s timer takes over, switching the picture between 36 and 37 at each tick.
    EXPECT_FALSE(check.TimerCheckAvailableUpdate.isActive());
    EXPECT_TRUE(check.TimerShowAvailableUpdate.isActive());
    EXPECT_EQ(check.InstallImageIndex(), 36);
    check.TimerTimer(&check.TimerShowAvailableUpdate);
    EXPECT_EQ(check.InstallImageIndex(), 37);
    check.TimerTimer(&check.TimerShowAvailableUpdate);
    EXPECT_EQ(check.InstallImageIndex(), 36);
    const QString log = ReadText(fLog);
    EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdateVersionCheckThread.Started()")));
    EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdateVersionCheckThread.Stopped(NewVersionIsAvailable=False)")));
    EXPECT_TRUE(log.contains(QStringLiteral("TWebUpdateVersionCheckThread.Stopped(NewVersionIsAvailable=True)")));

    // The install action opens the wizard with the search started; the two-hour
    // timer is held while it is open.
    bool autoStart = false, timerHeld = false;
    // The update found above stopped this timer. It has to run again here, or timerHeld would be
    // true without SearchForUpdates having done anything.
    check.TimerCheckAvailableUpdate.start();
    check.WizardMayOpen = [] { return true; };
    // Takes the place of the real dialog. The timer's state is recorded inside the hook because it
    // is held only for as long as this call lasts.
    check.ShowWizard = [&](TWebUpdate*, bool aAutoStart) {
        autoStart = aAutoStart;
        timerHeld = !check.TimerCheckAvailableUpdate.isActive();
    };
    check.SearchForUpdates(true, true);
    EXPECT_TRUE(autoStart);
    EXPECT_TRUE(timerHeld);
    EXPECT_TRUE(check.TimerCheckAvailableUpdate.isActive());
    // A disabled install action stops the blinking.
    install.setEnabled(false);
    check.TimerTimer(&check.TimerShowAvailableUpdate);
    EXPECT_FALSE(check.TimerShowAvailableUpdate.isActive());
}

// A server that takes the request and never answers: ending the check (as the
// main window does when a person closes it) aborts the request instead of
// waiting for the transfer's 60 s time-out, and a later check runs normally.
TEST_F(UpdateWizard, EndingACheckAbortsTheRequestToASilentServer)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Keeps the accepted sockets open and unanswered. They are deleted at the end of the test
    // while silent, their parent, still exists, so none is deleted twice.
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            held << s;
    });
    QAction search(QStringLiteral("Nach Update suchen...")), install(QStringLiteral("Update installieren..."));
    TUpdateCheck check(&search, &install);
    check.WebUpdate()->URL = QStringLiteral("http://127.0.0.1:%1/Tessaro64.INF").arg(silent.serverPort());
    int ended = 0;
    check.OnCheckEnded = [&] { ++ended; };
    // The second round shows that an aborted check leaves nothing behind that would stop or
    // shorten the next one.
    for (int round = 1; round <= 2; ++round) {
        check.SearchForUpdates(false, false);
        ASSERT_TRUE(WaitFor([&] { return held.size() == round; })) << "round " << round << ": no request arrived";
        // Gives the check time to get past connecting, so that EndCheck meets a request that is
        // really waiting for its answer.
        QTest::qWait(200);
        EXPECT_TRUE(check.CheckRunning());
        QElapsedTimer clock;
        clock.start();
        check.EndCheck();
        // 50 s lies below the transfer's own 60 s limit, so a check that merely ran into that
        // limit would fail here. WaitFor is needed because EndCheck does not itself guarantee that
        // the thread has ended on return.
        ASSERT_TRUE(WaitFor([&] { return !check.CheckRunning(); }, 50000));
        EXPECT_LT(clock.elapsed(), 50000) << "the check ran into the transfer's time-out";
        EXPECT_EQ(ended, round);
        EXPECT_TRUE(search.isEnabled());
        EXPECT_FALSE(install.isVisible());
    }
    qDeleteAll(held);
}
