/*
 * Checks the small helpers between the program and the system: folders and their permissions, the
 * one-instance lock, scripted dialogs, command-line switches, version data, fixed locales and
 * libraries opened by name. The tests do not build on one another, but the folder and lock tests
 * need a home folder that VeskHome() can name. In the prompt tests the order of calls matters,
 * because a scripted service spends one answer on each request while the script lasts.
 */
#include "platform/command_line.h"
#include "platform/folders.h"
#include "platform/format_settings.h"
#include "platform/program_module.h"
#include "platform/prompt_service.h"
#include "platform/single_instance.h"
#include "platform/version_info.h"
#include "version_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk::platform;

namespace {

// Uses lstat, so a link reports its own mode and not its target's. A path that cannot be read
// gives 0, which can never pass for 0700. The mask 07777 keeps the set-id and sticky bits, so a
// folder at 01700 would fail the comparison too.
mode_t ModeOf(const QString& aPath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(aPath).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(Folders, VeskHomeMovesEveryFolder)
{
    const QString home = VeskHome();
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(RegistryFolder().startsWith(home));
    EXPECT_TRUE(UserDataFolder().startsWith(home));
    EXPECT_TRUE(MachineDataFolder().startsWith(home));
    EXPECT_TRUE(DocumentsFolder().startsWith(home));
    const QString temp = PrivateTempRoot();
    ASSERT_TRUE(temp.startsWith(home));
    // ModeOf gives 0 for a missing path, so this also proves that PrivateTempRoot() has made the
    // folder by the time it returns.
    EXPECT_EQ(ModeOf(temp), 0700u);
}

TEST(Folders, PrivateDirectoryIsMadePrivateAndChecked)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Neither "a" nor "b" exists yet, so the call has to make the parent as well as the folder
    // itself.
    const QString dir = base.path() + QStringLiteral("/a/b");
    QString error;
    ASSERT_TRUE(EnsurePrivateDirectory(dir, &error)) << error.toStdString();
    EXPECT_EQ(ModeOf(dir), 0700u);

    // Too open: tightened.
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    // chmod ignores the umask, so the folder really stands at 0777 before this call. Success alone
    // is not enough: the mode must be back at 0700 on return.
    ASSERT_TRUE(EnsurePrivateDirectory(dir, &error));
    EXPECT_EQ(ModeOf(dir), 0700u);

    // A link planted in its place is refused, even to a folder of ours.
    const QString link = base.path() + QStringLiteral("/link");
    // The target is the folder that has just passed, so a refusal can only be due to the link
    // itself.
    ASSERT_TRUE(QFile::link(dir, link));
    EXPECT_FALSE(EnsurePrivateDirectory(link, &error));
    EXPECT_FALSE(error.isEmpty());

    // A plain file is refused.
    const QString file = base.path() + QStringLiteral("/file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(EnsurePrivateDirectory(file, &error));

    // A folder of another user is refused (can only be set up as root).
    if (geteuid() == 0) {
        const QString foreign = base.path() + QStringLiteral("/foreign");
        ASSERT_TRUE(QDir().mkdir(foreign));
        // Root made the folder and would own it, so it is given to another uid first. Run as an
        // ordinary user, the test skips this case and still passes.
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(EnsurePrivateDirectory(foreign, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("another user")));
    }
}

TEST(Folders, UserNameIsKnown)
{
    EXPECT_FALSE(CurrentUserName().isEmpty());
    EXPECT_LE(CurrentUserName().size(), 260);
}

TEST(SingleInstance, SecondHolderIsRefusedUntilRelease)
{
    const QString name = QStringLiteral("Global\\veskTessaroTest");
    // Both guards live in one process, so the lock has to exclude guard from guard. A lock owned
    // by the process, such as a POSIX fcntl record lock, would let the second one in.
    TSingleInstanceGuard first, second;
    ASSERT_EQ(first.Acquire(name), TSingleInstanceGuard::irAcquired);
    EXPECT_EQ(second.Acquire(name), TSingleInstanceGuard::irHeldElsewhere);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.Acquire(name), TSingleInstanceGuard::irAcquired);
    EXPECT_TRUE(QFileInfo(TSingleInstanceGuard::LockFileName(name)).absoluteFilePath().startsWith(VeskHome()));
}

TEST(SingleInstance, LockOfADeadProcessIsFree)
{
    const QString name = QStringLiteral("Global\\veskTessaroDead");
    const QString file = TSingleInstanceGuard::LockFileName(name);
    ASSERT_FALSE(file.isEmpty());
    // Another process holds the same lock file the way the program does.
    QProcess holder;
    // With --no-fork, flock turns into the sleep instead of starting it as a child. The kill below
    // then hits the process that holds the lock; a child would inherit the descriptor and keep the
    // lock for up to 30 s.
    holder.start(QStringLiteral("flock"), { QStringLiteral("-x"), QStringLiteral("--no-fork"), file, QStringLiteral("sleep"), QStringLiteral("30") });
    ASSERT_TRUE(holder.waitForStarted());
    TSingleInstanceGuard guard;
    TSingleInstanceGuard::TResult r = TSingleInstanceGuard::irAcquired;
    // waitForStarted() only says that the process runs, not that it has locked the file yet. The
    // loop asks up to 200 times, 10 ms apart, so it gives up after roughly 2 s.
    for (int i = 0; i < 200; ++i) {
        r = guard.Acquire(name);
        if (r == TSingleInstanceGuard::irHeldElsewhere)
            break;
        // The guard got in first. It must let go again, or flock would wait for it and the loop
        // would never see the lock held elsewhere.
        guard.Release();
        QThread::msleep(10);
    }
    EXPECT_EQ(r, TSingleInstanceGuard::irHeldElsewhere);
    holder.kill(); // dies without unlocking
    // The kernel frees the lock when the process ends, so the end is awaited before the next
    // Acquire.
    holder.waitForFinished();
    EXPECT_EQ(guard.Acquire(name), TSingleInstanceGuard::irAcquired);
}

TEST(PromptService, ScriptedAnswersAndDefaults)
{
    QTemporaryDir dir;
    const QString log = dir.path() + QStringLiteral("/prompts.log");
    // Three answers serve five requests: "No" and "Retry" go to the first two boxes, "text:abc" to
    // the input, and the last box and the file dialog find the script empty.
    TScriptedPromptService s({ QStringLiteral("No"), QStringLiteral("Retry"), QStringLiteral("text:abc") }, log);
    TPromptRequest yesNo;
    yesNo.kind = TPromptKind::pkConfirmation;
    yesNo.buttons = TPromptButtons::pbYesNoCancel;
    yesNo.text = QStringLiteral("Speichern?");
    EXPECT_EQ(s.MessageBox(yesNo), TPromptResult::prNo);
    // "Retry" is not offered: the default button answers.
    yesNo.defaultButton = TPromptResult::prCancel;
    // "Retry" is spent although it does not fit; otherwise the input below would meet it instead
    // of "text:abc".
    EXPECT_EQ(s.MessageBox(yesNo), TPromptResult::prCancel);
    QString value;
    EXPECT_TRUE(s.InputText({ QStringLiteral("Name"), QStringLiteral("Neuer Name:"), {} }, value));
    EXPECT_EQ(value, QStringLiteral("abc"));
    // Script used up: first button for boxes, cancel for the rest.
    yesNo.defaultButton = TPromptResult::prNone;
    EXPECT_EQ(s.MessageBox(yesNo), TPromptResult::prYes);
    QString file;
    EXPECT_FALSE(s.SelectFile({}, file));

    const auto records = TScriptedPromptService::ReadLog(log);
    // Requests answered after the script ran out are logged too, hence five records. The service
    // still exists here, so each record has to be in the file without waiting for its destructor.
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0].text, QStringLiteral("Speichern?"));
    EXPECT_EQ(records[0].kind, TPromptKind::pkConfirmation);
    EXPECT_EQ(records[0].answer, QStringLiteral("No"));
    // The log holds the answer that was given, not the scripted "Retry".
    EXPECT_EQ(records[1].answer, QStringLiteral("Cancel"));
    EXPECT_EQ(records[4].type, QStringLiteral("file"));
}

TEST(PromptService, SeveralFilesFilterIndexAndPairFilters)
{
    TScriptedPromptService s({ QStringLiteral("files:/a/x.gif|/b/y.png#3"), QStringLiteral("files:/a/x.gif|/b/y.png"),
                               QStringLiteral("Cancel") });
    TFilePromptRequest request;
    request.multiSelect = true;
    request.filterIndex = 2;
    QStringList files;
    int index = 0;
    ASSERT_TRUE(s.SelectFiles(request, files, index));
    EXPECT_EQ(files, QStringList({ QStringLiteral("/a/x.gif"), QStringLiteral("/b/y.png") }));
    // The "#3" at the end of the scripted answer wins over the request's filter index 2.
    EXPECT_EQ(index, 3);
    request.multiSelect = false; // one file only; the index stays the request's
    ASSERT_TRUE(s.SelectFiles(request, files, index));
    EXPECT_EQ(files, QStringList({ QStringLiteral("/a/x.gif") }));
    EXPECT_EQ(index, 2);
    // The third answer, "Cancel", makes the call return false.
    EXPECT_FALSE(s.SelectFiles(request, files, index));
    EXPECT_EQ(PromptButtonResults(TPromptButtons::pbOKRetry),
              QList<TPromptResult>({ TPromptResult::prOK, TPromptResult::prRetry }));
    // Descriptions and patterns alternate between the bars. Each pair becomes "description
    // (patterns)" with blanks for semicolons, and ";;" joins the pairs: "WAV (*.wav)|*.wav" turns
    // into "WAV (*.wav) (*.wav)".
    EXPECT_EQ(FilterFromPairs(QStringLiteral("Alle (*.wav;*.mp3)|*.wav;*.mp3|WAV (*.wav)|*.wav")),
              QStringLiteral("Alle (*.wav;*.mp3) (*.wav *.mp3);;WAV (*.wav) (*.wav)"));
}

TEST(PromptService, DefaultServiceNeverBlocks)
{
    TPromptRequest box;
    box.buttons = TPromptButtons::pbOKCancel;
    EXPECT_EQ(GetPromptService().MessageBox(box), TPromptResult::prOK);
}

TEST(CommandLine, SwitchesStartWithDashesOnly)
{
    const QStringList args { QStringLiteral("/home/u/a.veskiot"), QStringLiteral("-GlobalRepositoryEmpty"),
                             QStringLiteral("--globalrepositoryfile"), QStringLiteral("/data/r.vesklib"),
                             QStringLiteral("-UsernameAsClientID=yes"), QStringLiteral("/GlobalRepositoryEditable") };
    QString v;
    EXPECT_TRUE(FindCmdLineSwitch(args, QStringLiteral("GlobalRepositoryEmpty"), &v));
    EXPECT_TRUE(v.isEmpty()); // the next argument is a switch, no value
    // Letter case and the number of dashes, one or two, make no difference. The value is the next
    // argument, and its leading "/" does not stop it from being one.
    EXPECT_TRUE(FindCmdLineSwitch(args, QStringLiteral("GlobalRepositoryFile"), &v));
    EXPECT_EQ(v, QStringLiteral("/data/r.vesklib"));
    EXPECT_TRUE(FindCmdLineSwitch(args, QStringLiteral("usernameasclientid"), &v));
    EXPECT_EQ(v, QStringLiteral("yes"));
    // A leading "/" is a path.
    EXPECT_FALSE(FindCmdLineSwitch(args, QStringLiteral("GlobalRepositoryEditable"), nullptr));
    EXPECT_FALSE(FindCmdLineSwitch(args, QStringLiteral("home"), nullptr));
    // A dash without a name is no switch, and neither is a name after three dashes.
    EXPECT_FALSE(ParseCommandLineSwitch(QStringLiteral("-")));
    EXPECT_FALSE(ParseCommandLineSwitch(QStringLiteral("---x")));
}

TEST(VersionInfo, RecordComesFromTheBuild)
{
    const TFileVersionInfo v = ProgramVersionInfo();
    EXPECT_EQ(v.major, VESK_VERSION_MAJOR);
    EXPECT_EQ(v.minor, VESK_VERSION_MINOR);
    EXPECT_EQ(v.build, VESK_VERSION_BUILD);
    // The major number fills the upper 16 bits and the minor the lower ones: 2.5 would give
    // 0x00020005.
    EXPECT_EQ(v.MostSignificant(), (quint32(VESK_VERSION_MAJOR) << 16) | VESK_VERSION_MINOR);
    EXPECT_EQ(bool(v.fileFlags & VS_FF_PRERELEASE), bool(VESK_PRERELEASE));
    EXPECT_EQ(v.fileFlags & ~quint32(VS_FFI_FILEFLAGSMASK), 0u);
}

TEST(FormatSettings, FixedLocalesNotTheMachines)
{
    const TFormatSettings de = TFormatSettings::Create(QStringLiteral("de-DE"));
    EXPECT_EQ(de.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.thousandSeparator, QLatin1Char('.'));
    // The name lists count from 0, so index 1 is February. The day list below starts with Sunday,
    // unlike QLocale, where day 1 is Monday.
    EXPECT_EQ(de.longMonthNames.value(1), QStringLiteral("Februar"));
    EXPECT_EQ(de.locale.toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    const TFormatSettings en = TFormatSettings::Create(QStringLiteral("en-US"));
    EXPECT_EQ(en.decimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(en.longDayNames.value(0), QStringLiteral("Sunday"));
    EXPECT_EQ(en.locale.toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
    // A request for fr-FR does not fail but comes back as German settings, and localeName tells
    // which locale is really in use.
    EXPECT_EQ(TFormatSettings::Create(QStringLiteral("fr-FR")).localeName, QStringLiteral("de-DE"));
}

// Libraries the start-up never needs are opened by name on first use; what is
// missing answers nil, for the caller's own error.
TEST(SystemLibrary, ExportsByNameAndNilForWhatIsMissing)
{
    EXPECT_NE(ResolveSystemLibraryExport("z", 1, "zlibVersion"), nullptr);
    EXPECT_EQ(ResolveSystemLibraryExport("z", 1, "noSuchExportOfZlib"), nullptr);
    // The export name is one that zlib has, so the nil here can only come from the missing
    // library.
    EXPECT_EQ(ResolveSystemLibraryExport("vesk-no-such-library", 3, "zlibVersion"), nullptr);
}
