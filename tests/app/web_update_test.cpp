// The web update engine against the fixture server: control file results,
// downloads, actions and the rules for what may run and where files may go.
#include "app/update/web_update.h"
#include "app/updater_core/file_placement.h"
#include "app/updater_core/update_checksum.h"
#include "app/updater_core/updater_ini.h"
#include "net/ftp_client.h"
#include "cab_writer.h"
#include "common/file_permissions.h"
#include "common/immutable_file.h"
#include "common/small_disk.h"
#include "test_files.h"
#include "platform/command_line.h"
#include "update_test_support.h"

#include <QStandardPaths>
#include <QtEndian>

#include <csignal>
#include <cstdio>
#include <memory>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

// Gives the permission bits, including setuid, setgid and sticky, because of the 07777 mask. When
// stat fails the result is 0, so a missing file shows up as a mode mismatch in the comparisons
// below, not as an error of its own.
mode_t ModeOf(const QString& aPath)
{
    struct stat info;
    return ::stat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The contents repeat every 251 bytes, which is out of step with power-of-two block sizes: offset
// 4096 holds the seed plus 80, not the seed again. A block that was lost, doubled or moved
// therefore changes the comparison. Different seeds keep old and new contents apart.
QByteArray Pattern(qint64 aSize, char aSeed)
{
    QByteArray bytes(aSize, Qt::Uninitialized);
    for (qint64 i = 0; i < aSize; ++i)
        bytes[i] = char(aSeed + i % 251);
    return bytes;
}

// A file holding a fixed version record of a.b.c.d.
QByteArray VersionedFile(quint16 a, quint16 b, quint16 c, quint16 d)
{
    QByteArray record(52, '\0');
    const quint32 values[] = {0xFEEF04BD, 0x00010000, (quint32(a) << 16) | b, (quint32(c) << 16) | d};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(values[i], record.data() + 4 * i);
    // The 64 filler bytes keep the record away from the start of the file, so a reader has to find
    // it. The whole result is 116 bytes long, which the size arithmetic in VersionCheckResults
    // builds on.
    return QByteArray(64, 'p') + record;
}

// An SZDD file of literals only, recording aLength as the expanded length.
QByteArray SzddFile(const QByteArray& aData, quint32 aLength)
{
    QByteArray bytes("SZDD\x88\xF0\x27\x33", 8);
    bytes += 'A';
    bytes += 't'; // "packed.tx_" expands to "packed.txt"
    // The length sits at offsets 10 to 13 and closes a header of 14 bytes. It is written as given
    // and not compared with aData, which lets a test record a length the data do not reach.
    char length[4];
    qToLittleEndian(aLength, length);
    bytes.append(length, 4);
    // A flag byte goes before every group of up to eight literals. The last group may be shorter,
    // because mid stops at the end of the data; the flag is still 0xFF. Sixteen data bytes thus
    // become 18, and an empty aData leaves the header alone.
    for (qsizetype i = 0; i < aData.size(); i += 8) {
        bytes += char(0xFF); // eight literals follow
        bytes += aData.mid(i, 8);
    }
    return bytes;
}

} // namespace

// Adds nothing to its base. It gives the tests their suite name, while the server, the program
// folder, the recorded prompts, the started programs and the opened addresses come from
// UpdateTestBase.
class WebUpdate : public UpdateTestBase
{
};

// Each case serves one control file and compares the code DoVersionCheck returns: 7 when nothing
// calls for an update, otherwise a code for the entry that did: 6 for the date, 8 for
// unconditional, 9 for the size, 10 for the checksum and 11 for the version.
TEST_F(WebUpdate, VersionCheckResults)
{
    ASSERT_TRUE(StartServer());
    // The file is 116 + 300 = 416 bytes long. That is no multiple of 128, so the size cases also
    // cover the rounding.
    const QString local = ProgramFile(QStringLiteral("tessaro.bin"), VersionedFile(2, 0, 9, 9) + QByteArray(300, 'x'));
    // The dates in the control files are written day first: 05/03/2024 is this 5 March. One minute
    // later than the file counts as newer, the same minute does not.
    Touch(local, QStringLiteral("2024-03-05 10:30:00"));
    // Signed on purpose: the number is written into the control file as decimal text and may carry
    // a minus sign there.
    const qint32 checksum = FileChecksum(local);
    // The newsize entry counts units of 128 bytes, rounded down: 416 / 128 gives 3. So newsize=4
    // reports a different size and newsize=3 reports none.
    const qint32 units = qint32(QFileInfo(local).size() / 128);
    // The control files differ in as little as possible, so a wrong result points at one rule. In
    // badversion the part that is no number spoils the whole entry: 2.1.0.x yields 7, although its
    // leading 2.1 would be newer than 2.0.9.9.
    const struct { const char* name; QByteArray body; int result; } cases[] = {
        {"bom8", "\xEF\xBB\xBF[update]\r\ndescr=with mark\r\n", 7},
        {"bom16", "\xFF\xFE[update]\r\ndescr=with mark\r\n", 7},
        {"newer", "[update]\r\ndate=05/03/2024\r\ntime=10:31\r\nlocalversion={APP}\\tessaro.bin\r\n", 6},
        {"equal", "[update]\r\ndate=05/03/2024\r\ntime=10:30\r\nlocalversion={APP}\\tessaro.bin\r\n", 7},
        {"older", "[update]\r\ndate=04/03/2024\r\nlocalversion={APP}\\tessaro.bin\r\n", 7},
        {"unconditional", "[update]\r\nunconditional=1\r\n", 8},
        {"size", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewsize=" + QByteArray::number(units + 1) + "\r\n", 9},
        {"samesize", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewsize=" + QByteArray::number(units) + "\r\n", 7},
        {"checksum", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewchecksum=12345\r\n", 10},
        {"samechecksum", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewchecksum=" + QByteArray::number(checksum) + "\r\n", 7},
        {"version", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewversion=2.1\r\n", 11},
        {"sameversion", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewversion=2.0.9.9\r\n", 7},
        {"badversion", "[update]\r\nlocalversion={APP}\\tessaro.bin\r\nnewversion=2.1.0.x\r\n", 7},
        // A missing local file: a checksum differs (0), a size alone does not count.
        {"missingchecksum", "[update]\r\nlocalversion={APP}\\gone.bin\r\nnewchecksum=5\r\n", 10},
        {"missingsize", "[update]\r\nlocalversion={APP}\\gone.bin\r\nnewsize=5\r\n", 7},
    };
    for (const auto& c : cases) {
        Serve(QString::fromLatin1(c.name) + ".INF", c.body);
        // A new engine for each case, so that no description, version or result of an earlier
        // control file can carry over. The connection has to be started before the control file is
        // fetched.
        TWebUpdate update;
        Configure(update, QString::fromLatin1(c.name) + ".INF");
        ASSERT_EQ(update.StartConnection(), 0);
        ASSERT_EQ(update.GetControlFile(), 0) << c.name;
        EXPECT_EQ(update.DoVersionCheck(), c.result) << c.name;
        // A mark left in the text would hide the first section header and the description with it.
        // The bom16 case has a two-byte mark followed by single-byte text, so the text after the
        // mark must still be read byte by byte.
        if (QByteArray(c.name).startsWith("bom")) {
            EXPECT_EQ(update.UpdateDescription(), QStringLiteral("with mark"));
        }
        // Parts missing from a version count as zero: 2.1 is shown as 2.1.0.0. The local version
        // comes from the record that VersionedFile wrote.
        if (QByteArray(c.name) == "version") {
            EXPECT_EQ(update.NewVersionInfo(), QStringLiteral("2.1.0.0"));
            EXPECT_EQ(update.CurVersionInfo(), QStringLiteral("2.0.9.9"));
        }
    }
}

// One engine goes through all failures in turn, so this also shows that a failed fetch does not
// spoil the next one. Code 3 stands for a control file that could not be fetched, 4 for one whose
// signature entry does not fit.
TEST_F(WebUpdate, ControlFileFailures)
{
    ASSERT_TRUE(StartServer());
    TWebUpdate update;
    Configure(update, QStringLiteral("missing.INF"));
    ASSERT_EQ(update.StartConnection(), 0);
    EXPECT_EQ(update.GetControlFile(), 3); // 404
    EXPECT_TRUE(FilesBelow(TWebUpdate::GetTempUpdateFolder(false)).isEmpty());
    // Without an address there is nothing to fetch; the result is the same 3 as for a file the
    // server does not have.
    update.URL.clear();
    EXPECT_EQ(update.GetControlFile(), 3);
    Serve("signed.INF", "[update]\r\nsignature=Other\r\n");
    Configure(update, QStringLiteral("signed.INF"));
    update.SignatureCheck = true;
    EXPECT_EQ(update.GetControlFile(), 4);
    // Switched off again, since the control files served below carry no signature entry.
    update.SignatureCheck = false;
    // The background check: a failed download reports no new version.
    bool available = true;
    // The flag starts out true, so the call has to clear it itself; a version that left it
    // untouched on failure would not pass.
    Configure(update, QStringLiteral("status/500"));
    EXPECT_EQ(update.NewVersionAvailable(available), 3);
    EXPECT_FALSE(available);
    Serve("new.INF", "[update]\r\nunconditional=yes\r\n");
    Configure(update, QStringLiteral("new.INF"));
    // The return value says whether the check worked, the flag what it found. Here the answer yes
    // is taken for unconditional just as 1 is in VersionCheckResults.
    EXPECT_EQ(update.NewVersionAvailable(available), 0);
    EXPECT_TRUE(available);
}

// Calls URLGetFile directly, with no control file loaded. The last argument, false, keeps it from
// unpacking, so the bytes are stored as they came.
TEST_F(WebUpdate, DownloadsFailCleanlyAndNameFilesByTheirLastPart)
{
    ASSERT_TRUE(StartServer());
    TWebUpdate update;
    Configure(update, QStringLiteral("x.INF"));
    update.UserID = QStringLiteral("u");
    update.Password = QStringLiteral("p");
    ASSERT_EQ(update.StartConnection(), 0);
    QTemporaryDir target;
    Serve("data.bin", "payload");
    EXPECT_FALSE(update.URLGetFile(fServer.Url("/nothing.bin"), target.path(), false));
    // A redirect answer is a failure here, not a hint to look elsewhere.
    EXPECT_FALSE(update.URLGetFile(fServer.Url("/status/301"), target.path(), false));
    // Over plain http the credentials stay home, so the server refuses: 401 fails under waAuto.
    EXPECT_FALSE(update.URLGetFile(fServer.Url("/auth/data.bin"), target.path(), false));
    EXPECT_TRUE(FilesBelow(target.path()).isEmpty());
    // Looks at all recorded requests, not just the last, because credentials sent with an earlier
    // request would be given away just the same.
    for (const TRecordedRequest& r : fServer.Requests())
        EXPECT_FALSE(r.headers.contains(QStringLiteral("Authorization"))) << r.path.toStdString();

    // The name starts after the last separator, and the question mark counts as one along with
    // slash and backslash. The file is therefore stored as x=y and not as data.bin.
    EXPECT_TRUE(update.URLGetFile(fServer.Url("/data.bin?x=y"), target.path(), false));
    EXPECT_EQ(FilesBelow(target.path()), QStringList{QStringLiteral("x=y")});
    EXPECT_EQ(TWebUpdate::URLtoFile(QStringLiteral("http://h/a/b\\c.cab?v=2")), QStringLiteral("v=2"));
    // The port stays part of the domain; the path is cut off at its first slash.
    EXPECT_EQ(TWebUpdate::URLToDomain(QStringLiteral("https://h.example:81/a\\b")), QStringLiteral("h.example:81"));

    // Only http and https are fetched, and names must be plain.
    EXPECT_FALSE(update.URLGetFile(QStringLiteral("file:///etc/passwd"), target.path(), false));
    // The last part of this address is "..", which as a file name would mean the parent of the
    // target folder. The listing below shows that neither refusal left a file behind.
    EXPECT_FALSE(update.URLGetFile(fServer.Url("/.."), target.path(), false));
    EXPECT_EQ(FilesBelow(target.path()), QStringList{QStringLiteral("x=y")});
}

// The counterpart to the plain http test above: the same address under /auth and the same
// credentials, but now the download works because the header may be sent.
TEST_F(WebUpdate, CredentialsGoOnlyOverHttps)
{
    ASSERT_TRUE(StartServer(true));
    Serve("data.bin", "payload");
    TWebUpdate update;
    Configure(update, QStringLiteral("x.INF"));
    update.UserID = QStringLiteral("u");
    update.Password = QStringLiteral("p");
    ASSERT_EQ(update.StartConnection(), 0);
    QTemporaryDir target;
    EXPECT_TRUE(update.URLGetFile(fServer.Url("/auth/data.bin"), target.path(), false));
    // Asserted, because taking the last element of an empty list is undefined in Qt.
    ASSERT_FALSE(fServer.Requests().isEmpty());
    // Basic authentication sends the base64 form of user, colon and password, here of the three
    // bytes "u:p".
    EXPECT_EQ(fServer.Requests().last().headers.value("Authorization").toString(), QStringLiteral("Basic dTpw"));
    // waAlways without both parts fails at once.
    update.Authenticate = waAlways;
    update.Password.clear();
    // This address needs no credentials, so the failure can come from the missing password alone.
    EXPECT_FALSE(update.URLGetFile(fServer.Url("/data.bin"), target.path(), false));
}

// A control file over plain http may show messages, ask its question and open https pages, but it
// may not start a program. The base class records prompts, started programs and opened addresses,
// and the test reads those records.
TEST_F(WebUpdate, ActionsFollowTheRules)
{
    ASSERT_TRUE(StartServer());
    // The script creates this file when it runs. It is a second witness beside fStarted: a start
    // that went unrecorded would still leave the marker.
    const QString marker = fProgramDir.filePath(QStringLiteral("ran"));
    ProgramFile(QStringLiteral("tool.sh"), "#!/bin/sh\ntouch " + marker.toUtf8() + "\n");
    // The control file holds a backslash and an n as two characters, which the engine turns into a
    // carriage return for the prompts. The runbefore path leads into the download folder, the
    // runafter path into the program folder.
    Serve("actions.INF", "[action]\r\nmsg=line one\\nline two\r\nrunbefore={TMP}\\tessaroUpdate\\Downloads\\tool.sh\r\n"
                         "showURL=javascript:alert(1)\r\nquery=Go on?\\nReally?\r\nrunafter={APP}\\tool.sh\r\n");
    TWebUpdate update;
    Configure(update, QStringLiteral("actions.INF"));
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.GetControlFile(), 0);
    // Even a file in the download folder does not run when the list came over http.
    QDir().mkpath(TWebUpdate::GetTempUpdateDownloadFolder(false));
    // Puts a real script where runbefore points, so that nothing is left unstarted just because
    // the file is missing.
    QFile::copy(fProgramDir.filePath("tool.sh"), TWebUpdate::GetTempUpdateDownloadFolder(true) + "tool.sh");
    // The answers are used up in the order of the prompts: the message comes first, the query
    // second. Swapped, the query would not be refused.
    fPrompts->AddAnswer(QStringLiteral("OK"));
    fPrompts->AddAnswer(QStringLiteral("No"));
    EXPECT_EQ(update.HandleActions(), -1); // the query was refused
    // Two prompts, the message and the query: the refused runbefore and the refused address bring
    // up no box of their own.
    ASSERT_EQ(fPrompts->Records().size(), 2);
    EXPECT_EQ(fPrompts->Records()[0].text, QStringLiteral("line one\rline two"));
    EXPECT_EQ(fPrompts->Records()[1].text, QStringLiteral("Go on?\rReally?"));
    // An action that may not run is passed over without an error, so the result is 0 although
    // runafter was not started.
    EXPECT_EQ(update.UpdateActions(), 0);
    // Neither runbefore over http nor runafter outside the download folder ran.
    EXPECT_TRUE(fStarted.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(fOpened.isEmpty());

    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://vesk.example/news"}) {
        Serve("url.INF", QByteArray("[action]\r\nshowURL=") + url + "\r\n");
        Configure(update, QStringLiteral("url.INF"));
        ASSERT_EQ(update.GetControlFile(), 0);
        EXPECT_EQ(update.HandleActions(), 0);
    }
    // The list has gathered addresses since the start of the test. One entry thus shows that the
    // javascript address was refused both times and the file address as well, although
    // HandleActions returned 0 for them.
    EXPECT_EQ(fOpened, QStringList{QStringLiteral("https://vesk.example/news")});
}

// Of the five entries the first and the last stay. The others are dropped for a folder that is not
// allowed, for a relative path and for a path that climbs out of the program folder through
// dot-dot parts.
TEST_F(WebUpdate, FileListKeepsPathsInsideTheAllowedFolders)
{
    ASSERT_TRUE(StartServer());
    Serve("list.INF", "[files]\r\ncount=5\r\n"
                      "[file1]\r\nurl=http://h/a.cab\r\ntargetdir={APP}\\data\r\nfilesize=10\r\n"
                      "[file2]\r\nurl=http://h/b.cab\r\ntargetdir={WIN}\\x\r\n"
                      "[file3]\r\nurl=http://h/c.cab\r\ntargetdir=..\\x\r\n"
                      "[file4]\r\nurl=http://h/d.cab\r\nlocalversion={APP}\\..\\..\\etc\\passwd\r\n"
                      "[file5]\r\nurl=http://h/e.cab\r\nlocalversion={DOC}\\e.txt\r\nfilesize=5\r\n");
    TWebUpdate update;
    Configure(update, QStringLiteral("list.INF"));
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.GetControlFile(), 0);
    // Returns the count the control file states, not the number of entries kept. Who needs to know
    // what will be fetched has to ask FileList.
    EXPECT_EQ(update.BuildFileList(), 5);
    ASSERT_EQ(update.FileList().Count(), 2);
    // Backslashes become slashes and the target folder ends in one, so a file name can be appended
    // to it directly. LocalVersion names a file and has no slash at its end.
    EXPECT_EQ(update.FileList().GetItem(0)->TargetDir, fProgramDir.path() + QStringLiteral("/data/"));
    EXPECT_EQ(update.FileList().GetItem(1)->LocalVersion, vesk::platform::DocumentsFolder() + QStringLiteral("/e.txt"));
    // Just the entries kept are summed: 10 + 5.
    EXPECT_EQ(update.FileList().TotalSize(), 15);
    // {PF} expands to nothing, and a brace that is not closed drops the rest of the text. What
    // remains is the backslash and the x; the separators are not converted at this stage.
    EXPECT_EQ(TWebUpdate::ExpandPlaceholders(QStringLiteral("{PF}\\x{APP")), QStringLiteral("\\x"));
}

TEST_F(WebUpdate, FileListTakesOnlyTheSectionsTheFileHas)
{
    // A count far beyond the sections once filled memory with empty entries.
    TWebUpdate update;
    // The bytes are loaded directly, so no server is needed. The count is far larger than the
    // sections present, these are out of order, and one is written with a capital letter.
    update.LoadControlBytes("[files]\r\ncount=2000000000\r\n"
                            "[File7]\r\nurl=http://h/c.cab\r\n"
                            "[file2]\r\nurl=http://h/b.cab\r\n"
                            "[file07]\r\nurl=http://h/x.cab\r\n"
                            "[filex]\r\nurl=http://h/y.cab\r\n");
    EXPECT_EQ(update.BuildFileList(), 2000000000);
    // Sections 2 and 7 count. [file07] is not taken as a second spelling of 7, and [filex] has no
    // number at all.
    ASSERT_EQ(update.FileList().Count(), 2);
    // The entries follow their section numbers, not their order in the text, where section 7 comes
    // first.
    EXPECT_EQ(update.FileList().GetItem(0)->URL, QStringLiteral("http://h/b.cab"));
    EXPECT_EQ(update.FileList().GetItem(1)->URL, QStringLiteral("http://h/c.cab"));
}

// The whole path of an update in the order the engine needs: control file, version check, actions,
// file list, downloads, closing actions, restart. The program's own cabinet is not unpacked here
// but handed to the updater through its settings file.
TEST_F(WebUpdate, HttpsUpdateDownloadsUnpacksAndHandsOverToTheUpdater)
{
    ASSERT_TRUE(StartServer(true));
    const QString local = ProgramFile(QStringLiteral("tessaro"), VersionedFile(1, 0, 0, 1));
    Serve("data.cab", MakeCabinet({{"sub\\one.txt", "one"}, {"two.txt", "two"}}));
    Serve("app.cab", MakeCabinet({{"tessaro", "new program"}}));
    Serve("gone.cab", "");
    // appcomps names app.cab as a part of the program itself. That entry decides that this cabinet
    // waits for the updater while data.cab is unpacked at once.
    Serve("up.INF", "[update]\r\nlocalversion={APP}\\tessaro\r\nnewversion=1.1\r\n"
                    "[application]\r\nappupdate=1\r\nappcomps=app.cab\r\n"
                    "[action]\r\nrunafter={TMP}\\tessaroUpdate\\Downloads\\app.cab\r\nrunafterparam=a \"b c\"\r\n"
                    "[files]\r\ncount=2\r\n"
                    "[file1]\r\nurl=" + fServer.Url("/data.cab").toUtf8() + "\r\ntargetdir={APP}\\data\r\ncompressed=1\r\n"
                    "[file2]\r\nurl=" + fServer.Url("/app.cab").toUtf8() + "\r\ntargetdir={APP}\r\n"
                    "localversion={APP}\\tessaro\r\nnewversion=1.1\r\n");
    // One argument contains a space, so the settings file must quote it for the restarted program
    // to receive it as one argument again.
    vesk::platform::SetCommandLineArguments({QStringLiteral("-x"), QStringLiteral("my project.veskiot")});
    TWebUpdate update;
    Configure(update, QStringLiteral("up.INF"));
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.GetControlFile(), 0);
    EXPECT_EQ(update.DoVersionCheck(), 11);
    EXPECT_EQ(update.HandleActions(), 0);
    EXPECT_EQ(update.BuildFileList(), 2);
    EXPECT_EQ(update.ProcessFileList(), 0);
    EXPECT_EQ(update.GetFileUpdates(), 0);
    EXPECT_EQ(update.UpdateActions(), 0);
    // Over https a downloaded file may run, with its parameters as a list.
    ASSERT_EQ(fStarted.size(), 1);
    // The record joins program and arguments with bars. The parameter text a "b c" has become two
    // arguments, with the quotes gone and the space kept.
    EXPECT_EQ(fStarted[0], TWebUpdate::GetTempUpdateDownloadFolder(true) + QStringLiteral("app.cab|a|b c"));
    // Emptied so that the start of the updater is the single entry counted after DoRestart.
    fStarted.clear();
    EXPECT_TRUE(update.InstallAllowed());
    EXPECT_TRUE(update.AppNeedsRestart());
    // The cabinet went into its folder; the program's own stays for the updater.
    EXPECT_EQ(FilesBelow(fProgramDir.filePath("data")), (QStringList{"sub/one.txt", "two.txt"}));
    // data.cab has been placed and is gone; app.cab must stay, because the settings file refers to
    // it at this path.
    EXPECT_EQ(FilesBelow(TWebUpdate::GetTempUpdateDownloadFolder(false)), QStringList{"app.cab"});

    ASSERT_TRUE(update.DoRestart(false));
    ASSERT_EQ(fStarted.size(), 1);
    // The updater gets one argument, the path of its settings file. All it has to know must
    // therefore be in there.
    EXPECT_EQ(fStarted[0], TWebUpdate::UpdaterFileName() + QLatin1Char('|') + TWebUpdate::GetUpdaterINIFilename());
    // DoRestart puts a copy of the built updater at this path. It has to be executable, and its
    // size is compared to notice a copy that was cut short.
    const QFileInfo updater(TWebUpdate::UpdaterFileName());
    EXPECT_TRUE(updater.isExecutable());
    EXPECT_EQ(updater.size(), QFileInfo(QStringLiteral(VESK_BINARY_DIR "/src/TessaroUpdater")).size());
    QFile ini(TWebUpdate::GetUpdaterINIFilename());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    TUpdaterSettings settings;
    // Read with the parser from the updater's own code, so a change of the format on one side
    // alone fails here.
    ASSERT_TRUE(TUpdaterSettings::FromIniText(ini.readAll(), settings));
    EXPECT_EQ(settings.processID, QCoreApplication::applicationPid());
    EXPECT_EQ(settings.applicationName, QStringLiteral("tessaro"));
    EXPECT_EQ(settings.applicationFolder, fProgramDir.path());
    EXPECT_EQ(settings.applicationParameters, QStringLiteral("-x \"my project.veskiot\""));
    // The extraction folder lies inside the folder to be removed, so removing that one takes the
    // unpacked files along.
    EXPECT_EQ(settings.removeFolder, TWebUpdate::GetTempUpdateFolder(false));
    EXPECT_EQ(settings.extractionFolder, TWebUpdate::GetTempUpdateFolder(true) + QStringLiteral("temp"));
    // One entry: the files of data.cab are already in place and are no longer the updater's
    // concern.
    ASSERT_EQ(settings.files.size(), 1);
    EXPECT_EQ(settings.files[0].cabFileName, TWebUpdate::GetTempUpdateDownloadFolder(true) + QStringLiteral("app.cab"));
    EXPECT_EQ(settings.files[0].destinationFolder, fProgramDir.path());
    // "app" and "tessaro" differ: the updater renames the unpacked file.
    EXPECT_EQ(settings.files[0].renameSourceName, QStringLiteral("app"));
    EXPECT_EQ(settings.files[0].renameDestinationName, local);
    // The arguments are state of the whole process and would otherwise be seen by the tests that
    // follow.
    vesk::platform::SetCommandLineArguments({});
}

// Every file that cannot be placed fails the update with its reason, and no
// file of the update is placed, neither before nor after it.
TEST_F(WebUpdate, FilesThatCannotBePlacedFailTheUpdate)
{
    ASSERT_TRUE(StartServer(true));
    Serve("good.txt", "good");
    const QByteArray text = QByteArray("expanded text ").repeated(40);
    // Damaged at its end: the first file is whole, the second is cut.
    QByteArray cabinet = MakeCabinet({{"first.txt", QByteArray(40000, 'f')}, {"inside.txt", QByteArray(70000, 'c')}});
    cabinet.chop(20000);
    const QString data = fProgramDir.filePath(QStringLiteral("data"));
    // Each case is the second file of an update whose first file is fine. Error 5 stands for a
    // place that cannot be written, 13 for damaged data.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool compressed;
        quint32 error;
        // An empty reason marks a failed download: InstallErrorText stays empty then, while
        // LastErrorText still has to say something.
        QString reason;
    } cases[] = {
        // A folder stands where the file goes.
        {"plain.txt", "new contents", false, 5,
         QStringLiteral("„%1/plain.txt“ kann nicht geschrieben werden: Unter diesem Namen liegt keine gewöhnliche Datei, "
                        "sondern ein Ordner oder ein Gerät.").arg(data)},
        // The data end before the length the header records.
        {"packed.tx_", SzddFile(text, quint32(text.size() * 2)), true, 13,
         QStringLiteral("Die Datei „packed.tx_“ des Updates ist beschädigt oder unvollständig.")},
        // Only the start of the header arrived.
        {"short.tx_", SzddFile({}, 10).left(10), true, 13,
         QStringLiteral("Die Datei „short.tx_“ des Updates ist beschädigt oder unvollständig.")},
        {"broken.cab", cabinet, true, 13, QStringLiteral("Die Datei „broken.cab“ des Updates ist beschädigt oder unvollständig.")},
        // A download failure is told as one (no install reason).
        {"empty.txt", "", false, quint32(TFtpClient::kErrProtocol), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the folder anew for each case, with a directory named plain.txt in it. That
        // directory blocks the first case and is harmless in the others.
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/plain.txt")));
        Serve(QString::fromLatin1(c.name), c.bytes);
        // good.txt comes first in the list and is fetched without trouble. If files were placed
        // one by one as they arrive, it would be found in the folder after the failure of the
        // second.
        Serve("up.INF", "[files]\r\ncount=2\r\n[file1]\r\nurl=" + fServer.Url("/good.txt").toUtf8()
                            + "\r\ntargetdir={APP}\\data\r\n[file2]\r\nurl=" + fServer.Url(QStringLiteral("/") + c.name).toUtf8()
                            + "\r\ntargetdir={APP}\\data\r\ncompressed=" + (c.compressed ? "1" : "0") + "\r\n");
        TWebUpdate update;
        EXPECT_EQ(RunFileUpdates(update, QStringLiteral("up.INF")), -1);
        EXPECT_EQ(update.LastError(), c.error);
        EXPECT_EQ(update.InstallErrorText(), c.reason);
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(update.LastErrorText(), c.reason);
        }
        EXPECT_FALSE(update.LastErrorText().isEmpty());
        EXPECT_EQ(update.PlacedFiles(), 0);
        EXPECT_TRUE(QFileInfo(data + QStringLiteral("/plain.txt")).isDir());
        // FilesBelow lists files and not folders, so the blocking directory does not count. An
        // empty list also rules out first.txt, the undamaged file in the broken cabinet.
        EXPECT_TRUE(FilesBelow(data).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(TWebUpdate::GetTempUpdateDownloadFolder(true) + QStringLiteral("empty.txt")));
    }

    // The same when the engine unpacks while downloading; an empty download
    // leaves the file there as it was.
    TWebUpdate update;
    // The control file is not fetched here; the engine is just set up. The files of the loop above
    // are still being served.
    Configure(update, QStringLiteral("up.INF"));
    ASSERT_EQ(update.StartConnection(), 0);
    QTemporaryDir target;
    WriteFile(target.filePath(QStringLiteral("empty.txt")), "old");
    // The last argument, true, asks for unpacking during the download. The failure must then come
    // from URLGetFile itself, as no later placing step follows.
    for (const char* name : {"empty.txt", "packed.tx_", "short.tx_", "broken.cab"}) {
        EXPECT_FALSE(update.URLGetFile(fServer.Url(QStringLiteral("/") + name), target.path(), true)) << name;
        EXPECT_NE(update.LastError(), 0u) << name;
    }
    EXPECT_EQ(FilesBelow(target.path()), QStringList{QStringLiteral("empty.txt")});
    EXPECT_EQ(ReadFile(target.filePath(QStringLiteral("empty.txt"))), QByteArray("old"));
    // A whole LZ file expands; a file that is no LZ file is taken as it is.
    Serve("whole.tx_", SzddFile(text, quint32(text.size())));
    // The name becomes whole.txt: the letter t stored in the header takes the place of the
    // underscore.
    EXPECT_TRUE(update.URLGetFile(fServer.Url("/whole.tx_"), target.path(), true));
    EXPECT_EQ(ReadFile(target.filePath(QStringLiteral("whole.txt"))), text);
    EXPECT_TRUE(update.URLGetFile(fServer.Url("/good.txt"), target.path(), true));
    EXPECT_EQ(FilesBelow(target.path()), (QStringList{"empty.txt", "good.txt", "whole.txt"}));
}

// The list's fourth file, data/y.txt, cannot be replaced (immutable, or a
// mount point) once x.dat, z.txt and the cabinet's lib/n.txt took their
// places: every one is put back, the new ones go, the wizard has nothing to
// tell of a half-installed update. Once y.txt can be replaced the same
// update installs.
TEST_F(WebUpdate, FileThatCannotBeReplacedInstallsNothing)
{
    ASSERT_TRUE(StartServer(true));
    for (const char* name : {"x.dat", "y.txt", "z.txt"})
        Serve(QString::fromLatin1(name), QByteArray("new ") + name);
    Serve("lib.cab", MakeCabinet({{"lib\\n.txt", "new n.txt"}}));
    // Builds one section of the list, so the four entries differ just in number, name, folder and
    // packing.
    const auto entry = [this](int aIndex, const char* aName, const char* aFolder, bool aPacked = false) {
        return "[file" + QByteArray::number(aIndex) + "]\r\nurl=" + fServer.Url(QStringLiteral("/") + aName).toUtf8()
               + "\r\ntargetdir=" + aFolder + "\r\ncompressed=" + (aPacked ? "1" : "0") + "\r\n";
    };
    // y.txt is last on purpose. The three files before it must already stand in their places when
    // it fails, otherwise there would be nothing to put back.
    Serve("up.INF", "[files]\r\ncount=4\r\n" + entry(1, "x.dat", "{APP}") + entry(2, "z.txt", "{APP}")
                        + entry(3, "lib.cab", "{APP}", true) + entry(4, "y.txt", "{APP}\\data"));
    const QString app = fProgramDir.path();
    // Contents, mode and owner together: a file put back with the right bytes but as a new file
    // with default rights would differ in the tuple.
    const auto state = [](const QString& aPath) {
        struct stat info;
        ::stat(QFile::encodeName(aPath).constData(), &info);
        return std::make_tuple(ReadFile(aPath), info.st_mode & 07777, info.st_uid);
    };
    enum TBlock { bkImmutable, bkMountPoint, bkNone };
    // Immutable files and mounts need rights that the test may not have. Such a round is noted and
    // passed over, while the round without a block still runs.
    QStringList skipped;
    for (const TBlock block : {bkImmutable, bkMountPoint, bkNone}) {
        SCOPED_TRACE(int(block));
        QDir(app).removeRecursively();
        QDir().mkpath(app);
        // The two files get different modes below, 0640 and 0604, so that a mode lost or mixed up
        // while putting them back is noticed.
        const QString x = ProgramFile(QStringLiteral("x.dat"), "old x");
        const QString y = ProgramFile(QStringLiteral("data/y.txt"), "old y");
        ::chmod(QFile::encodeName(x).constData(), 0640);
        ::chmod(QFile::encodeName(y).constData(), 0604);
        std::unique_ptr<TImmutable> immutable;
        // Declared before the mount: locals are destroyed in reverse order, so the mount goes
        // before the folder that holds its source.
        QTemporaryDir mountSource;
        std::unique_ptr<TBindMount> mount;
        if (block == bkImmutable) {
            immutable = std::make_unique<TImmutable>(y);
            if (!immutable->Available()) {
                skipped << immutable->Why();
                continue;
            }
        } else if (block == bkMountPoint) {
            // A file of its own mounted over y.txt, as a container's bind mount.
            const QString source = WriteFile(mountSource.filePath(QStringLiteral("y.txt")), "old y");
            ::chmod(QFile::encodeName(source).constData(), 0604);
            // The source has the same contents and mode as the file it covers. The state read
            // while it is mounted can therefore be compared with the state of the real y.txt after
            // the mount is gone.
            mount = std::make_unique<TBindMount>(source, y);
            if (!mount->Mounted()) {
                skipped << mount->Why();
                continue;
            }
        }
        const auto oldX = state(x), oldY = state(y);
        TWebUpdate update;
        const int result = RunFileUpdates(update, QStringLiteral("up.INF"));
        // Both blocks are lifted before any check, so that the checks see y.txt itself and a
        // failed check cannot leave behind a folder that nobody can delete.
        mount.reset();
        if (immutable)
            immutable->Lift();
        if (block == bkNone) {
            EXPECT_EQ(result, 0);
            // Counts files placed, not entries of the list; the cabinet adds one, because it holds
            // a single file.
            EXPECT_EQ(update.PlacedFiles(), 4);
            for (const char* name : {"x.dat", "data/y.txt", "z.txt", "lib/n.txt"})
                EXPECT_EQ(ReadFile(fProgramDir.filePath(QLatin1String(name))), "new " + QFileInfo(QLatin1String(name)).fileName().toUtf8());
            EXPECT_EQ(ModeOf(x), mode_t(0640));
            break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(update.LastError(), 5u);
        // The reason has to name the real cause: replacing a mount point fails with EBUSY,
        // replacing an immutable file with EPERM.
        EXPECT_EQ(update.InstallErrorText(),
                  QStringLiteral("„%1“ kann nicht ersetzt werden: %2")
                      .arg(y, vesk::platform::FileWriteReasonText(block == bkMountPoint ? EBUSY : EPERM)));
        EXPECT_EQ(update.PlacedFiles(), 0);
        EXPECT_TRUE(update.NotPutBack().empty());
        EXPECT_EQ(state(x), oldX);
        EXPECT_EQ(state(y), oldY);
        // An exact listing, so z.txt, the cabinet's file and leftovers of the placing under other
        // names would all show up.
        EXPECT_EQ(FilesBelow(app), (QStringList{"data/y.txt", "x.dat"}));
        // Checked separately, since an empty folder does not appear in FilesBelow. The folder was
        // made for the update and has to go with it.
        EXPECT_FALSE(QFileInfo::exists(fProgramDir.filePath(QStringLiteral("lib"))));
        EXPECT_FALSE(QFileInfo::exists(TWebUpdate::PlacementRecordFileName()));
    }
    // Printed and not reported as a skipped test, because the round without a block has run in any
    // case.
    if (!skipped.isEmpty())
        std::printf("not tried: %s\n", skipped.join(QStringLiteral("; ")).toLocal8Bit().constData());
}

// What a crash left of a placement, the program's own and the updater's with
// administrator rights, is put back at the program's next start.
TEST_F(WebUpdate, PlacementCutShortIsPutBackAtTheNextStart)
{
    const QString x = ProgramFile(QStringLiteral("x.dat"), "old x");
    const QString doc = WriteFile(vesk::platform::DocumentsFolder() + QStringLiteral("/doc.txt"), "old doc");
    // The two records differ in what they cover: the program's own allows all of its placement
    // roots, the one of the program folder just that folder. Each must be found and settled by the
    // same call.
    const struct
    {
        QString record;
        QStringList roots;
        QString target;
    } placements[] = {
        {TWebUpdate::PlacementRecordFileName(), TWebUpdate::PlacementRoots(), doc},
        {ProgramFolderPlacementRecord(fProgramDir.path()), {fProgramDir.path()}, x},
    };
    for (const auto& p : placements) {
        // Output still in the buffers would be copied into the child and could appear twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            TPlacementSet set;
            set.SetRecord(p.record, p.roots);
            vesk::platform::TFileReplacement* file = set.Begin(p.target);
            // The child commits and then kills itself with SIGKILL, which allows no destructor or
            // other cleanup to run; that is as close to a crash as a test can get. If any step
            // fails it exits with 1 instead, and the check for a signal in the parent reports it.
            if (file && file->Write("new") && set.Finish({}) && set.CommitAll(true))
                ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Proves that the new contents had really taken their place before the cut. Without this
        // the test would also pass if nothing had been placed.
        EXPECT_EQ(ReadFile(p.target), "new");
        ASSERT_TRUE(QFileInfo::exists(p.record));
    }
    TWebUpdate::SettleEarlierPlacements();
    EXPECT_EQ(ReadFile(x), "old x");
    EXPECT_EQ(ReadFile(doc), "old doc");
    for (const auto& p : placements) {
        EXPECT_FALSE(QFileInfo::exists(p.record));
        // The old versions kept beside the files carry ".old-" in their names. After settling they
        // must be gone as well as the record.
        EXPECT_EQ(FilesBelow(QFileInfo(p.target).absolutePath()).filter(QLatin1String(".old-")), QStringList());
    }
}

// An update cut short whose placed file cannot be read at the next start:
// nothing is decided on a guess, and the box says why the file cannot be read
// and what was done: the new files that had not taken their places went
// (cut after the first of two files), or nothing changed (cut after both).
TEST_F(WebUpdate, UpdateThatCannotBeCheckedAtTheStartSaysWhatWasDone)
{
    const struct
    {
        // The two cases lead to opposite ends: after one of two files the update is taken back,
        // after both it is completed.
        const char* name;
        int placed; // files placed when the update is cut short
        const char* done;
    } cases[] = {
        {"one of two placed", 1,
         "Entfernt wurden nur die neuen Dateien des Updates, die ihren Platz noch nicht eingenommen hatten; alle "
         "anderen Dateien bleiben, wie sie sind. Der nächste Start versucht es erneut."},
        {"both placed", 2, "Es wurde nichts geändert; der nächste Start versucht es erneut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString x = ProgramFile(QStringLiteral("x.dat"), "old x");
        const QString y = ProgramFile(QStringLiteral("y.dat"), "old y");
        const QString record = TWebUpdate::PlacementRecordFileName();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            TPlacementSet set;
            set.SetRecord(record, TWebUpdate::PlacementRoots());
            for (const QString& target : {x, y}) {
                vesk::platform::TFileReplacement* file = set.Begin(target);
                if (!file || !file->Write("new") || !set.Finish({}))
                    ::_exit(1);
            }
            int placed = 0;
            // The hook runs inside CommitAll at each step, and the counter picks the moment: with
            // placed = 1 the child dies right after x.dat took its place, with y.dat still waiting
            // under its temporary name.
            set.SetStepHook([&](TPlacementSet::TStep aStep, const QString&) {
                if (aStep == TPlacementSet::spPlaced && ++placed == c.placed)
                    ::kill(::getpid(), SIGKILL);
            });
            set.CommitAll();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(ReadFile(x), "new");
        // Confirms where the cut happened. One waiting file for y.dat means that it was not yet
        // placed, none means that it was.
        ASSERT_EQ(QDir(fProgramDir.path()).entryList({QStringLiteral(".y.dat.new-*")}, QDir::Files | QDir::Hidden).size(),
                  c.placed == 1 ? 1 : 0);
        // Without read permission the start cannot tell whether x.dat holds the old or the new
        // contents, and so cannot decide which way to go.
        ASSERT_EQ(::chmod(QFile::encodeName(x).constData(), 0), 0);
        fPrompts->Clear();
        fPrompts->AddAnswer(QStringLiteral("OK"));
        {
            // Root reads files whatever their mode says, so the test is pointless where
            // permissions do not hold. The inner block limits this object to the one call that
            // needs it.
            const TFilePermissionsApply permissions;
            if (!permissions.Applies())
                GTEST_SKIP() << "file permissions cannot be made to hold here";
            TWebUpdate::SettleEarlierPlacements();
        }
        ASSERT_EQ(fPrompts->Records().size(), 1);
        const QString text = fPrompts->Records()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Ein abgebrochenes Update kann beim Start nicht geprüft werden, denn diese "
                                                   "Dateien lassen sich nicht lesen:\r„%1“")
                                        .arg(x)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\rGrund: Ihnen fehlt die Berechtigung, diese Datei oder ihren Ordner zu "
                                                 "lesen.\r\r")
                                  + QString::fromUtf8(c.done)))
            << text.toStdString();
        // Undecided: x stays the update's, y the old one, the record stays.
        ASSERT_EQ(::chmod(QFile::encodeName(x).constData(), 0644), 0);
        EXPECT_EQ(ReadFile(x), "new");
        EXPECT_EQ(ReadFile(y), c.placed == 1 ? "old y" : "new");
        // The waiting file is removed even though the rest is undecided. That is what the first
        // case's text tells the user; in the second case there was none.
        EXPECT_TRUE(QDir(fProgramDir.path()).entryList({QStringLiteral(".y.dat.new-*")}, QDir::Files | QDir::Hidden).isEmpty());
        // The record has to outlast the failed attempt, as the next start finds the update through
        // it.
        EXPECT_TRUE(QFileInfo::exists(record));
        // Once it can be read, the next start settles the update in silence:
        // put back, or finished where every file stood new.
        fPrompts->Clear();
        TWebUpdate::SettleEarlierPlacements();
        EXPECT_TRUE(fPrompts->Records().isEmpty());
        // With the file readable the decision follows from how many were placed: one of two goes
        // back to the old version, two of two stay new.
        EXPECT_EQ(ReadFile(x), c.placed == 1 ? "old x" : "new");
        EXPECT_EQ(ReadFile(y), c.placed == 1 ? "old y" : "new");
        EXPECT_FALSE(QFileInfo::exists(record));
    }
}

// The updater with administrator rights killed in a program folder the user
// may not change (here: immutable): with its new files beside the old ones
// before the first took its place, with two of three placed, with all three
// placed. The start asks for the rights through pkexec. Refused, or without
// pkexec to ask through, nothing there changes, and a box says what stands
// and what will bring it in order; granted, the update ends all old or all
// new and nothing of it stays, in silence.
TEST_F(WebUpdate, ProgramFolderTheUserCannotChangeIsSettledWithTheRightsAskedFor)
{
    if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
        GTEST_SKIP() << "chattr is not installed (e2fsprogs)";
    QTemporaryDir tools, noPkexec;
    const QString pkexec = WriteFile(tools.filePath(QStringLiteral("pkexec")),
                                     "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/asked\"\n"
                                     "[ -n \"$VESK_TEST_REFUSE\" ] && exit 126\n"
                                     "chattr -i \"$VESK_TEST_FOLDER\" || exit 127\n\"$@\"\ncode=$?\n"
                                     "chattr +i \"$VESK_TEST_FOLDER\"\nexit $code\n");
    ::chmod(QFile::encodeName(pkexec).constData(), 0755);
    const QString app = fProgramDir.path();
    const QString record = ProgramFolderPlacementRecord(app);
    // x.dat and y.dat exist before the update, n.dat is new. Taking the update back must therefore
    // restore two files and remove the third.
    const QStringList names{QStringLiteral("x.dat"), QStringLiteral("y.dat"), QStringLiteral("n.dat")};
    const QString rights = QStringLiteral("Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern").arg(app);
    const struct
    {
        const char* name;
        int placed; // files placed when it is killed
        // The start of the box's text. With two files placed it names y.dat first, although x.dat
        // was begun before it, and ends within the name of the kept old version, whose last part
        // differs from run to run.
        QString stands;
    } cases[] = {
        {"before the first took its place", 0,
         QStringLiteral("Ein abgebrochenes Update wurde zurückgenommen; alle Dateien stehen in der bisherigen Fassung. Im "
                        "Programmordner „%1“ liegen aber noch Dateien, die es zurückgelassen hat.")
             .arg(app)},
        {"two of three placed", 2,
         QStringLiteral("Ein abgebrochenes Update konnte beim Start nicht zurückgenommen werden. Diese Dateien sind bereits "
                        "ersetzt, alle übrigen stehen in der bisherigen Fassung:\r„%1“ (die bisherige Fassung liegt daneben als "
                        "„.y.dat.old-")
             .arg(app + QStringLiteral("/y.dat"))},
        {"every one placed", 3,
         QStringLiteral("Ein abgebrochenes Update ist vollständig installiert. Im Programmordner „%1“ liegen aber noch "
                        "Dateien, die es zurückgelassen hat.")
             .arg(app)},
    };
    // Kept for the whole test, since PATH is changed several times in each round and must end up
    // as it was.
    const QByteArray path = qgetenv("PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(app).removeRecursively();
        ProgramFile(QStringLiteral("x.dat"), "old x.dat");
        ProgramFile(QStringLiteral("y.dat"), "old y.dat");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            TPlacementSet set;
            set.SetRecord(record, {app});
            for (const QString& name : names) {
                vesk::platform::TFileReplacement* file = set.Begin(app + QLatin1Char('/') + name);
                if (!file || !file->Write("new " + name.toUtf8()) || !set.Finish({}))
                    ::_exit(1);
            }
            int placed = 0;
            // Called when all new files are written and none has taken its place, the one moment
            // the step hook cannot catch. Returning true lets the placing go on in the other
            // cases.
            set.SetBeforePlacing([&](const TPlacementRecord&) {
                if (c.placed == 0)
                    ::kill(::getpid(), SIGKILL);
                return true;
            });
            // With placed = 0 the comparison cannot hold, as the counter is already 1 at the first
            // file; that case belongs to the hook above.
            set.SetStepHook([&](TPlacementSet::TStep aStep, const QString&) {
                if (aStep == TPlacementSet::spPlaced && ++placed == c.placed)
                    ::kill(::getpid(), SIGKILL);
            });
            set.CommitAll();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(QFileInfo::exists(record));
        const QStringList left = FilesBelow(app);
        // Names and contents are noted before the folder is locked, as the measure for "nothing
        // changed" after each refused attempt.
        const std::map<QString, QByteArray> stood = [&] {
            std::map<QString, QByteArray> files;
            for (const QString& name : left)
                files[name] = ReadFile(fProgramDir.filePath(name));
            return files;
        }();
        // An immutable folder accepts no new, renamed or removed entries, even from root, until
        // the flag is lifted. Changing the mode instead would not stop a test that runs as root.
        TImmutable locked(app);
        if (!locked.Available())
            GTEST_SKIP() << locked.Why().toStdString();
        qputenv("VESK_TEST_FOLDER", QFile::encodeName(app));
        // While its placement runs (holds the record), nobody is asked.
        {
            // A flock belongs to the opened file description, so this lock also holds against a
            // second opening within the same process. O_CLOEXEC keeps programs started meanwhile
            // from inheriting it and holding it longer.
            const int running = ::open(QFile::encodeName(record).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(running, LOCK_EX), 0);
            qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
            fPrompts->Clear();
            TWebUpdate::SettleEarlierPlacements();
            ::close(running);
            EXPECT_TRUE(fPrompts->Records().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(tools.filePath(QStringLiteral("asked"))));
        }
        // Two ways of not getting the rights, with different advice in the box: ask again at the
        // next start, or have an administrator install the program anew.
        for (const bool canAsk : {true, false}) {
            SCOPED_TRACE(canAsk ? "refused" : "no pkexec");
            qputenv("PATH", QFile::encodeName(canAsk ? tools.path() : noPkexec.path()) + ':' + path);
            qputenv("VESK_TEST_REFUSE", "1");
            fPrompts->Clear();
            fPrompts->AddAnswer(QStringLiteral("OK"));
            TWebUpdate::SettleEarlierPlacements();
            ASSERT_EQ(fPrompts->Records().size(), 1);
            const QString text = fPrompts->Records()[0].text;
            EXPECT_TRUE(text.startsWith(c.stands)) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\r\r") + rights
                                      + (canAsk ? QStringLiteral("; beim Start wurden sie nicht erteilt. Der nächste Start "
                                                                 "fragt erneut danach.")
                                                : QStringLiteral(", und pkexec, über das Tessaro danach fragt, ist nicht "
                                                                 "installiert. Ein Administrator kann Tessaro neu installieren."))))
                << text.toStdString();
            if (c.placed == 2) {
                EXPECT_TRUE(text.contains(QStringLiteral("\r\rGrund: Ihnen fehlt die Berechtigung"))) << text.toStdString();
            }
            // The request must name exactly this program folder and be made once per start, not
            // once per file. Without pkexec in reach nothing is logged.
            EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("asked"))).count("--settle " + QFile::encodeName(app)), canAsk ? 1 : 0);
            // Removed so that the next round counts from zero; a missing file reads as empty
            // there.
            QFile::remove(tools.filePath(QStringLiteral("asked")));
            // Nothing changed there.
            EXPECT_EQ(FilesBelow(app), left);
            for (const auto& [name, bytes] : stood)
                EXPECT_EQ(ReadFile(fProgramDir.filePath(name)), bytes) << name.toStdString();
        }
        qunsetenv("VESK_TEST_REFUSE");
        qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
        fPrompts->Clear();
        TWebUpdate::SettleEarlierPlacements();
        qputenv("PATH", path);
        qunsetenv("VESK_TEST_FOLDER");
        locked.Lift();
        EXPECT_TRUE(fPrompts->Records().isEmpty());
        EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("asked"))).count("--settle"), 1);
        QFile::remove(tools.filePath(QStringLiteral("asked")));
        // The update is completed just when all three files were placed; with none or two placed
        // it is taken back.
        const bool allNew = c.placed == 3;
        // The exact listing covers the record, the waiting new files and the kept old versions:
        // none of them may remain. n.dat is there just when the update was completed.
        EXPECT_EQ(FilesBelow(app), allNew ? (QStringList{"n.dat", "x.dat", "y.dat"}) : (QStringList{"x.dat", "y.dat"}));
        for (const QString& name : FilesBelow(app))
            EXPECT_EQ(ReadFile(fProgramDir.filePath(name)), (allNew ? "new " : "old ") + name.toUtf8());
    }
}

// A list that describes fewer files than it names, or names a place the
// update may not write to, installs none of them and says why; nothing is
// downloaded for it.
TEST_F(WebUpdate, ListThatCannotBeInstalledWhollyInstallsNothing)
{
    ASSERT_TRUE(StartServer(true));
    const QString a = ProgramFile(QStringLiteral("a.txt"), "old a");
    const QString b = ProgramFile(QStringLiteral("b.txt"), "old b");
    Serve("a.txt", "new a");
    Serve("b.txt", "new b");
    // Both sections are valid and reachable on their own. What stops the update in each case is
    // thus the list as a whole and not one of these files.
    const QByteArray file1 = "[file1]\r\nurl=" + fServer.Url("/a.txt").toUtf8() + "\r\ntargetdir={APP}\r\n";
    const QByteArray file2 = "[file2]\r\nurl=" + fServer.Url("/b.txt").toUtf8() + "\r\ntargetdir={APP}\r\n";
    // A missing section gives 13 like any damaged file, a forbidden place gives 87. The reason
    // names the section and quotes the place as written in the list, before its placeholders are
    // expanded.
    const struct
    {
        const char* name;
        QByteArray list;
        quint32 error;
        QString reason;
    } cases[] = {
        // Cut after its first section.
        {"cut", "[files]\r\ncount=2\r\n" + file1, 13,
         QStringLiteral("Die Update-Beschreibung ist unvollständig: Der Abschnitt [file2] fehlt.")},
        {"gap", "[files]\r\ncount=2\r\n" + file2, 13,
         QStringLiteral("Die Update-Beschreibung ist unvollständig: Der Abschnitt [file1] fehlt.")},
        {"refused", "[files]\r\ncount=3\r\n" + file1 + file2 + "[file3]\r\nurl=" + fServer.Url("/b.txt").toUtf8()
                        + "\r\ntargetdir={APP}\\..\\..\\etc\r\n",
         87,
         QStringLiteral("Der Abschnitt [file3] der Update-Beschreibung nennt einen Ort, an den das Update nicht "
                        "schreiben darf: {APP}\\..\\..\\etc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve("up.INF", c.list);
        TWebUpdate update;
        EXPECT_EQ(RunFileUpdates(update, QStringLiteral("up.INF")), -1);
        EXPECT_EQ(update.LastError(), c.error);
        EXPECT_EQ(update.InstallErrorText(), c.reason);
        EXPECT_EQ(ReadFile(a), "old a");
        EXPECT_EQ(ReadFile(b), "old b");
        // Zero requests show that the list is judged before the first download, not when its bad
        // section is reached.
        EXPECT_EQ(RequestsFor(QStringLiteral("/a.txt")) + RequestsFor(QStringLiteral("/b.txt")), 0);
    }
}

// Packed files are checked against the checksum of the file they install:
// the expanded one, or, when a file marked packed is no LZ file, the file itself.
TEST_F(WebUpdate, PackedFilesAreInstalledOnlyWithTheirChecksum)
{
    ASSERT_TRUE(StartServer(true));
    const QByteArray text = QByteArray("expanded text ").repeated(40);
    // The header takes offsets 0 to 13 and the first flag byte offset 14, so offset 15 is the
    // first literal. Flipping its lowest bit turns the e into a d: the file still expands to the
    // right length, and just the checksum can tell.
    QByteArray flipped = SzddFile(text, quint32(text.size()));
    flipped[15] = char(flipped[15] ^ 0x01); // the first literal: the length still fits
    const struct
    {
        const char* url;
        // The installed name differs from the one in the address where the file is expanded; for
        // the others both are the same.
        const char* installs;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"whole.tx_", "whole.txt", SzddFile(text, quint32(text.size())), true},
        {"flipped.tx_", "flipped.txt", flipped, false},
        {"unpacked.txt", "unpacked.txt", text, true},
        {"other.txt", "other.txt", "another text", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QString installed = ProgramFile(QString::fromLatin1(c.installs), "old");
        Serve(QString::fromLatin1(c.url), c.bytes);
        // The checksum is that of the expanded text in all four cases. All are marked as
        // compressed, also the two that are no LZ files and are taken as they are.
        Serve("up.INF", "[files]\r\ncount=1\r\n[file1]\r\nurl=" + fServer.Url(QStringLiteral("/") + c.url).toUtf8()
                            + "\r\ntargetdir={APP}\r\ncompressed=1\r\nnewchecksum=" + QByteArray::number(BytesChecksum(text))
                            + "\r\n");
        TWebUpdate update;
        EXPECT_EQ(RunFileUpdates(update, QStringLiteral("up.INF")), c.ok ? 0 : -1);
        EXPECT_EQ(ReadFile(installed), c.ok ? text : QByteArray("old"));
        // The message names the downloaded file, such as flipped.tx_, and not the file it would
        // have installed.
        if (!c.ok) {
            EXPECT_EQ(update.LastError(), 13u);
            EXPECT_EQ(update.InstallErrorText(),
                      QStringLiteral("Die Datei „%1“ des Updates ist beschädigt oder unvollständig.").arg(QLatin1String(c.url)));
        }
    }
}

// A replaced file keeps its mode (a program stays executable); a new file
// gets the mode the user's new files get, not the download's.
TEST_F(WebUpdate, PlacedFilesKeepTheirModeAndNewOnesGetTheUsersMode)
{
    ASSERT_TRUE(StartServer(true));
    const QString tool = ProgramFile(QStringLiteral("tool"), "#!/bin/sh\necho old\n");
    // A mode that the umask below would narrow: 0751 with 027 taken away is 0750. If the file were
    // created anew, the last digit would show it.
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0751), 0);
    Serve("tool", "#!/bin/sh\necho new\n");
    Serve("fresh.txt", "fresh");
    Serve("fresh.cab", MakeCabinet({{"sub\\in.txt", "in"}}));
    Serve("up.INF", "[files]\r\ncount=3\r\n[file1]\r\nurl=" + fServer.Url("/tool").toUtf8() + "\r\ntargetdir={APP}\r\n"
                    "[file2]\r\nurl=" + fServer.Url("/fresh.txt").toUtf8() + "\r\ntargetdir={APP}\r\n"
                    "[file3]\r\nurl=" + fServer.Url("/fresh.cab").toUtf8() + "\r\ntargetdir={APP}\r\ncompressed=1\r\n");
    // New files get 0666 without the umask bits: 0666 and 027 leave 0640. The umask belongs to the
    // whole process, so it is set back before the first assertion can leave the test.
    const mode_t saved = ::umask(027);
    TWebUpdate update;
    const int result = RunFileUpdates(update, QStringLiteral("up.INF"));
    ::umask(saved);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadFile(tool), "#!/bin/sh\necho new\n");
    EXPECT_EQ(ModeOf(tool), mode_t(0751));
    EXPECT_EQ(ModeOf(fProgramDir.filePath(QStringLiteral("fresh.txt"))), mode_t(0640));
    EXPECT_EQ(ModeOf(fProgramDir.filePath(QStringLiteral("sub/in.txt"))), mode_t(0640));
    // The tool, fresh.txt and the one file inside the cabinet.
    EXPECT_EQ(update.PlacedFiles(), 3);
    // The placed downloads are used up; nothing is left for the updater.
    EXPECT_TRUE(FilesBelow(TWebUpdate::GetTempUpdateDownloadFolder(false)).isEmpty());
}

// Files placed from the download folder onto another file system that fills
// in the middle of the write: the installed files stay byte for byte and
// with their modes. With room the same update installs them, modes kept.
TEST_F(WebUpdate, FullDiskOfAnotherFileSystemLeavesTheInstalledFiles)
{
    ASSERT_TRUE(StartServer(true));
    // Each way of installing gets contents of its own, so a mix-up between plain, expanded and
    // unpacked data would be noticed. All are 100000 bytes long, twice the size of the file they
    // replace.
    const QByteArray plain = Pattern(100000, 'p'), expanded = Pattern(100000, 'e'), inside = Pattern(100000, 'c');
    Serve("app.bin", plain);
    Serve("packed.tx_", SzddFile(expanded, quint32(expanded.size())));
    Serve("data.cab", MakeCabinet({{"inside.txt", inside}}));
    const struct
    {
        const char* url;
        const char* installs;
        QByteArray bytes;
        bool packed;
    } cases[] = {
        {"app.bin", "app.bin", plain, false},
        {"packed.tx_", "packed.txt", expanded, true},
        {"data.cab", "inside.txt", inside, true},
    };
    QStringList skipped;
    // Runs on two kinds of small file system, tmpfs first and then ext2 through a loop device. A
    // kind that cannot be set up here is noted and passed over.
    for (const bool ext2 : {false, true}) {
        std::unique_ptr<TTestDisk> made;
        if (ext2)
            made = std::make_unique<TLoopDisk>(QStringLiteral("ext2"), 2 << 20);
        else
            made = std::make_unique<TSmallDisk>(2 << 20);
        const TTestDisk& disk = *made;
        if (!disk.Available()) {
            skipped << disk.Why();
            continue;
        }
        const QString app = disk.Path(QStringLiteral("app"));
        ASSERT_TRUE(QDir().mkpath(app));
        // {APP} follows the program path, so this moves the whole installation onto the small disk
        // while the downloads stay where they were. It is state of the process and is set back at
        // the end of the test.
        vesk::platform::SetProgramFilePath(app + QStringLiteral("/tessaro"));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ext2 ? "ext2 " : "tmpfs ") + c.url);
            const QString installed = app + QLatin1Char('/') + QLatin1String(c.installs);
            const QByteArray old = Pattern(50000, 'o');
            WriteFile(installed, old);
            ASSERT_EQ(::chmod(QFile::encodeName(installed).constData(), 0754), 0);
            Serve("up.INF", "[files]\r\ncount=1\r\n[file1]\r\nurl=" + fServer.Url(QStringLiteral("/") + c.url).toUtf8()
                                + "\r\ntargetdir={APP}\r\ncompressed=" + (c.packed ? "1" : "0")
                                + "\r\nnewchecksum=" + QByteArray::number(BytesChecksum(c.bytes)) + "\r\n");
            // The full disk comes first: the failed attempt has to leave the old file untouched,
            // and the second attempt then installs over this very file with the same list.
            for (const bool full : {true, false}) {
                if (full)
                    ASSERT_TRUE(disk.Fill(QStringLiteral("filler"), 60000));
                else
                    QFile::remove(disk.Path(QStringLiteral("filler")));
                TWebUpdate update;
                EXPECT_EQ(RunFileUpdates(update, QStringLiteral("up.INF")), full ? -1 : 0);
                EXPECT_EQ(ReadFile(installed), full ? old : c.bytes);
                EXPECT_EQ(ModeOf(installed), mode_t(0754));
                // No half-written file may remain beside the old one; on a full disk it would also
                // keep taking up room.
                EXPECT_EQ(FilesBelow(app), QStringList{QLatin1String(c.installs)});
                if (full) {
                    EXPECT_EQ(update.LastError(), 112u);
                    EXPECT_EQ(update.InstallErrorText(),
                              QStringLiteral("„%1“ kann nicht geschrieben werden: Auf dem Datenträger ist nicht genügend "
                                             "Platz frei.").arg(installed));
                }
            }
            // The next case expects to find just its own file in the folder, so this one has to go
            // first.
            QFile::remove(installed);
        }
    }
    vesk::platform::SetProgramFilePath(fProgramDir.filePath(QStringLiteral("tessaro")));
    // Skipped just when neither file system could be set up; with one of them the test has had
    // something to check.
    if (skipped.size() == 2)
        GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
}

// The same kind of update as in the https test, but over plain http: files are fetched and then
// nothing is placed, started or handed over.
TEST_F(WebUpdate, PlainHttpUpdateIsDownloadedButNeverInstalled)
{
    ASSERT_TRUE(StartServer());
    ProgramFile(QStringLiteral("tessaro"), VersionedFile(1, 0, 0, 1));
    Serve("data.cab", MakeCabinet({{"one.txt", "one"}}));
    Serve("app.cab", MakeCabinet({{"tessaro", "new program"}}));
    // The third file is not served, so one run covers both a failed download and the rule for
    // plain http.
    Serve("up.INF", "[application]\r\nappupdate=1\r\nappcomps=app.cab\r\n"
                    "[action]\r\nrunafter={TMP}\\tessaroUpdate\\Downloads\\data.cab\r\n[files]\r\ncount=3\r\n"
                    "[file1]\r\nurl=" + fServer.Url("/data.cab").toUtf8() + "\r\ntargetdir={APP}\\data\r\ncompressed=1\r\n"
                    "[file2]\r\nurl=" + fServer.Url("/app.cab").toUtf8() + "\r\ntargetdir={APP}\r\n"
                    "[file3]\r\nurl=" + fServer.Url("/missing.cab").toUtf8() + "\r\ntargetdir={APP}\r\n");
    TWebUpdate update;
    Configure(update, QStringLiteral("up.INF"));
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.GetControlFile(), 0);
    EXPECT_EQ(update.BuildFileList(), 3);
    // The list itself is accepted over http; the refusal to install comes later.
    EXPECT_EQ(update.ProcessFileList(), 0);
    EXPECT_EQ(update.GetFileUpdates(), -1); // the third download failed
    EXPECT_EQ(update.UpdateActions(), 0);
    EXPECT_FALSE(update.InstallAllowed());
    EXPECT_FALSE(update.AppNeedsRestart());
    // The target folder is not even created, so no step of the unpacking has begun.
    EXPECT_FALSE(QFileInfo::exists(fProgramDir.filePath("data")));
    // No partial file of the failed download, nothing run, no updater.
    EXPECT_EQ(FilesBelow(TWebUpdate::GetTempUpdateDownloadFolder(false)), (QStringList{"app.cab", "data.cab"}));
    // DoRestart refuses by itself and does not rely on the caller having asked InstallAllowed. The
    // updater is not copied either, as the last check shows.
    EXPECT_FALSE(update.DoRestart(false));
    EXPECT_TRUE(fStarted.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TWebUpdate::UpdaterFileName()));
}
