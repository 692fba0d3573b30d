// Starts the built program twice, as a user would.
#include "platform/prompt_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

using vesk::platform::TScriptedPromptService;

namespace {

// Checks that only one instance of the program runs per home directory, using real processes and
// the lock file on disk. The test starts a first instance, polls until its file lock shows up,
// then expects a second start in the same home to exit with code 1 after logging one error prompt.
// It then kills the first instance and expects a third start to take the lock. The instances share
// the temporary home, so the order of the steps matters.
const QString kProgram = QStringLiteral(VESK_BINARY_DIR "/src/tessaro");

// Starts from the inherited environment and overrides three entries; the offscreen platform lets
// the GUI program run without a display.
QProcessEnvironment ProgramEnvironment(const QString& aHome, const QString& aPromptLog)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), aHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VESK_PROMPT_LOG"), aPromptLog);
    return env;
}

// True once some process holds the program's lock file.
bool LockHeld(const QString& aHome)
{
    // Opened without O_CREAT, so a file that does not exist yet reads as "not held" and the probe
    // never creates it.
    const QByteArray file = QFile::encodeName(aHome + QStringLiteral("/run/Global_veskTessaro.lock"));
    const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes flock fail at once instead of waiting while another process has the lock. If
    // the call succeeds, the probe itself owns the lock and must give it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

} // namespace

TEST(ProgramStart, SecondInstanceEndsWithCodeOne)
{
    ASSERT_TRUE(QFile::exists(kProgram)) << kProgram.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString firstLog = home.path() + QStringLiteral("/prompts-first.log");
    const QString secondLog = home.path() + QStringLiteral("/prompts-second.log");

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(home.path(), firstLog));
    first.start(kProgram, { QStringLiteral("-GlobalRepositoryEmpty") });
    ASSERT_TRUE(first.waitForStarted(10000));
    bool held = false;
    // At most 500 probes with 20 ms pauses, so roughly 10 seconds. waitForStarted only proves the
    // process was launched; without this wait the second instance could get the lock first.
    for (int i = 0; i < 500 && !held; ++i) {
        held = LockHeld(home.path());
        if (!held)
            QThread::msleep(20);
    }
    ASSERT_TRUE(held) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(home.path(), secondLog));
    second.start(kProgram, { QStringLiteral("-GlobalRepositoryEmpty") });
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);

    // Each of the two competing instances has its own log, so this record can only come from the
    // second one.
    const auto records = TScriptedPromptService::ReadLog(secondLog);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, vesk::platform::TPromptKind::pkError);
    EXPECT_EQ(records[0].text, QStringLiteral("Vesk Tessaro läuft bereits.\r\nBitte schließen Sie die laufende "
                                              "Instanz, bevor Sie erneut starten."));
    EXPECT_EQ(records[0].answer, QStringLiteral("OK"));

    // The first instance goes on, untouched and without prompts.
    EXPECT_EQ(first.state(), QProcess::Running);
    // A false result here means the 300 ms ran out with the process still alive.
    EXPECT_FALSE(first.waitForFinished(300));
    EXPECT_TRUE(TScriptedPromptService::ReadLog(firstLog).isEmpty());
    // On Unix kill() sends SIGKILL, so the program cannot clean up; the kernel drops the flock
    // once the last descriptor for it closes. Waiting afterwards ensures the process is gone
    // before the third start.
    first.kill();
    first.waitForFinished();

    // Its lock died with it: a new start runs.
    QProcess third;
    third.setProcessEnvironment(ProgramEnvironment(home.path(), secondLog));
    third.start(kProgram, { QStringLiteral("-GlobalRepositoryEmpty") });
    ASSERT_TRUE(third.waitForStarted(10000));
    held = false;
    for (int i = 0; i < 500 && !held && third.state() == QProcess::Running; ++i) {
        held = LockHeld(home.path());
        if (!held)
            QThread::msleep(20);
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished();
}
