// The built updater program: it waits for the program, places the files,
// starts the program again and removes the update folder, under the path rules.
#include "app/updater_core/updater_ini.h"
#include "cab_writer.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kUpdater = QStringLiteral(VESK_BINARY_DIR "/src/TessaroUpdater");

// A process id that is certainly gone.
qint64 EndedProcessID()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

int RunUpdater(const QStringList& aArgs, const QString& aHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), aHome);
    p.setProcessEnvironment(env);
    p.start(kUpdater, aArgs);
    if (!p.waitForFinished(90000))
        return -1;
    return p.exitCode();
}

} // namespace

TEST(UpdaterProgram, PlacesFilesRestartsAndCleansUp)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    QTemporaryDir home;
    const QString app = home.filePath("app");
    const QString update = home.filePath("tmp/tessaroUpdate");
    const QString marker = home.filePath("restarted");
    // The "program": a script that notes its arguments.
    WriteFile(app + "/tessaro", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + marker.toUtf8() + "\n");
    QFile::setPermissions(app + "/tessaro", QFile::permissions(app + "/tessaro") | QFileDevice::ExeOwner);
    WriteFile(app + "/old.bin", "old");
    WriteFile(update + "/Downloads/data.cab", MakeCabinet({{"lib\\x.txt", "x"}, {"new.bin", "renamed"}}));
    // The program itself comes new in a cabinet and must stay executable.
    WriteFile(update + "/Downloads/program.cab",
              MakeCabinet({{"tessaro", "#!/bin/sh\nprintf '%s\\n' new \"$@\" > " + marker.toUtf8() + "\n"}}));
    WriteFile(update + "/Downloads/plain.txt", "plain");
    TUpdaterSettings s;
    s.processID = EndedProcessID();
    s.applicationName = QStringLiteral("tessaro");
    s.applicationFolder = app;
    s.extractionFolder = update + "/temp";
    s.applicationParameters = JoinApplicationParameters({"-x", "my project.veskiot"});
    s.removeFolder = update;
    s.files << TUpdaterFile{update + "/Downloads/data.cab", app, "new.bin", app + "/old.bin"}
            << TUpdaterFile{update + "/Downloads/plain.txt", app + "/docs", "", ""}
            << TUpdaterFile{update + "/Downloads/program.cab", app, "", ""};
    const QString ini = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
    EXPECT_EQ(RunUpdater({ini}, home.path()), 0);
    EXPECT_EQ(ReadFile(app + "/lib/x.txt"), "x");
    EXPECT_EQ(ReadFile(app + "/old.bin"), "renamed");
    EXPECT_FALSE(QFileInfo::exists(app + "/new.bin"));
    EXPECT_EQ(ReadFile(app + "/docs/plain.txt"), "plain");
    EXPECT_FALSE(QFileInfo::exists(update));
    // The restarted script creates the marker before it writes to it: wait for the whole text.
    const QByteArray expected = "new\n-x\nmy project.veskiot\n";
    for (int i = 0; i < 400 && ReadFile(marker) != expected; ++i)
        QThread::msleep(50);
    EXPECT_EQ(ReadFile(marker), expected);
}

TEST(UpdaterProgram, RefusesFilesOutsideItsFoldersAndForeignUpdateFolders)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    QTemporaryDir home, outside;
    const QString app = home.filePath("app");
    const QString update = home.filePath("tmp/tessaroUpdate");
    WriteFile(app + "/tessaro", "#!/bin/sh\n");
    QFile::setPermissions(app + "/tessaro", QFile::permissions(app + "/tessaro") | QFileDevice::ExeOwner);
    WriteFile(update + "/Downloads/evil.txt", "evil");
    TUpdaterSettings s;
    s.processID = EndedProcessID();
    s.applicationName = QStringLiteral("tessaro");
    s.applicationFolder = app;
    s.removeFolder = update;
    s.files << TUpdaterFile{update + "/Downloads/evil.txt", outside.path(), "", ""}
            << TUpdaterFile{update + "/Downloads/../../../evil.txt", app, "", ""}
            << TUpdaterFile{update + "/Downloads/evil.txt", app + "/../x", "", ""};
    const QString ini = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
    EXPECT_EQ(RunUpdater({ini}, home.path()), 3);
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("x")));

    // An updater file that does not lie in the folder it would remove is refused whole.
    WriteFile(update + "/TessaroUpdater.ini", "");
    s.removeFolder = outside.path();
    s.files.clear();
    const QString foreign = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
    EXPECT_EQ(RunUpdater({foreign}, home.path()), 1);
    EXPECT_TRUE(QFileInfo::exists(outside.path()));
    EXPECT_EQ(RunUpdater({}, home.path()), 1);
    EXPECT_EQ(RunUpdater({home.filePath("missing.ini")}, home.path()), 1);
}
