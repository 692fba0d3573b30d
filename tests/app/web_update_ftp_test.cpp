// FTP updates against a real FTP server on loopback (pyftpdlib): the check,
// the downloads with their progress and cancel, and the failures the engine
// reports with its result codes. Like plain http, nothing that came over FTP
// is ever installed.
#include "app/update/web_update.h"
#include "app/updater_core/update_checksum.h"
#include "common/ftp_peer.h"
#include "net/ftp_client.h"
#include "test_files.h"
#include "update_test_support.h"

namespace {

// The sum is cut to a byte, so i * 13 alone would repeat after 256 bytes; i / 509 adds one more
// for each further 509 bytes. Index 0 and 256 both give 0, but 512 gives 6656 + 1, cut to 1. A
// block that is lost, doubled or swapped in a transfer therefore shows up in a comparison of the
// contents.
QByteArray Pattern(int aSize)
{
    QByteArray bytes(aSize, '\0');
    for (int i = 0; i < aSize; ++i)
        bytes[i] = char((i * 13 + i / 509) & 0xFF);
    return bytes;
}

} // namespace

// Each test starts its own server and serves its own files, so the fixture only has to point an
// engine at that server. A test that runs in both transfer modes keeps the server and takes a new
// engine for each round.
class WebUpdateFtp : public UpdateTestBase
{
protected:
    // An engine for the FTP server: its folder "files/Tessaro", the login.
    void Configure(TWebUpdate& aUpdate, const test_peers::TFtpPeer& aServer, bool aPassive)
    {
        // Only fields are set here and nothing connects yet. Tests rely on that: they call
        // Configure first, then change Password, FTPDirectory or Port before the next connect.
        aUpdate.UpdateType = FTPUpdate;
        aUpdate.Host = QStringLiteral("127.0.0.1");
        aUpdate.Port = aServer.Port();
        aUpdate.UserID = QStringLiteral("updates");
        aUpdate.Password = QStringLiteral("s3cret");
        // This must be the folder the tests pass to Serve. URL below and the relative names in the
        // control files are looked up from here.
        aUpdate.FTPDirectory = QStringLiteral("files/Tessaro");
        aUpdate.FTPPassive = aPassive;
        aUpdate.URL = QStringLiteral("Tessaro64.INF");
        aUpdate.UseCRC32 = true;
    }
};

TEST_F(WebUpdateFtp, CheckAndDownloadsPassiveAndActive)
{
    test_peers::TFtpPeer server;
    const QByteArray data = Pattern(70000);
    // The two entries cover both ways to name a file: data.bin is relative to the start folder,
    // more.txt is a full ftp URL whose path begins at the server's root. The filesize has to stay
    // equal to the size given to Pattern above.
    server.Serve(QStringLiteral("files/Tessaro/Tessaro64.INF"),
                 "[update]\r\nunconditional=1\r\n[files]\r\ncount=2\r\n"
                 "[file1]\r\nurl=data.bin\r\nfilesize=70000\r\n"
                 "[file2]\r\nurl=ftp://127.0.0.1/files/Tessaro/sub/more.txt\r\n");
    server.Serve(QStringLiteral("files/Tessaro/data.bin"), data);
    server.Serve(QStringLiteral("files/Tessaro/sub/more.txt"), "more");
    // In passive mode the client opens the data connection, in active mode the server connects
    // back to the client, so listings of one mode prove nothing for the other.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        TWebUpdate update;
        Configure(update, server, passive);
        // The background check: connect, control file, version check.
        bool available = false;
        EXPECT_EQ(update.NewVersionAvailable(available), 0) << update.LastErrorText().toStdString();
        EXPECT_TRUE(available);

        // The wizard's steps, with progress reports against the looked-up size.
        QList<qint64> positions;
        // -1 can't be taken for a real size, so the comparison below fails if no report for
        // data.bin ever came.
        qint64 total = -1;
        update.OnFileProgress = [&](TWebUpdate*, const QString& aFile, qint64 aPos, qint64 aSize) {
            // more.txt is fetched after data.bin and reports too; without this filter its 4 bytes
            // would replace the last position and the total.
            if (aFile.endsWith(QLatin1String("data.bin"))) {
                positions << aPos;
                total = aSize;
            }
        };
        // The order matters: the session must be started before the connect, and the control file
        // must be there before the version check and the file list. ASSERT ends the test where the
        // later steps would have nothing to work on.
        ASSERT_EQ(update.StartConnection(), 0);
        ASSERT_EQ(update.FTPConnect(), 0) << update.LastErrorText().toStdString();
        ASSERT_EQ(update.GetControlFile(), 0);
        EXPECT_EQ(update.DoVersionCheck(), 8);
        EXPECT_EQ(update.BuildFileList(), 2);
        EXPECT_EQ(update.ProcessFileList(), 0);
        EXPECT_EQ(update.GetFileUpdates(), 0) << update.LastErrorText().toStdString();
        // File names are appended directly, so the path asked for with true has to end in a
        // separator.
        const QString downloads = TWebUpdate::GetTempUpdateDownloadFolder(true);
        QFile got(downloads + QStringLiteral("data.bin"));
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), data);
        // The file comes from the subfolder "sub" but lands under its bare name next to data.bin.
        QFile more(downloads + QStringLiteral("more.txt"));
        ASSERT_TRUE(more.open(QIODevice::ReadOnly));
        EXPECT_EQ(more.readAll(), QByteArray("more"));
        EXPECT_EQ(total, data.size());
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_EQ(positions.last(), data.size());
        // 70000 / 4096 is 17 in whole numbers: at least 17 reports must come, so one single report
        // at the end isn't enough.
        EXPECT_GE(positions.size(), data.size() / 4096);
        // Plain FTP proves nothing about the sender: nothing is installed.
        EXPECT_FALSE(update.InstallAllowed());
        EXPECT_FALSE(update.DoRestart(false));
        EXPECT_TRUE(fStarted.isEmpty());
        update.StopConnection();
    }
}

TEST_F(WebUpdateFtp, WrongLoginMissingFilesAndOtherAddressesFail)
{
    test_peers::TFtpPeer server;
    server.Serve(QStringLiteral("files/Tessaro/Tessaro64.INF"), "[update]\r\nunconditional=1\r\n");
    server.Serve(QStringLiteral("files/Tessaro/here.bin"), "here");
    TWebUpdate update;
    Configure(update, server, true);
    update.Password = QStringLiteral("wrong");
    // Starts as true so that the failed check has to clear it itself.
    bool available = true;
    EXPECT_EQ(update.NewVersionAvailable(available), -1);
    EXPECT_FALSE(available);
    EXPECT_EQ(update.LastError(), 530u);

    // Without a password the login is anonymous.
    update.Password.clear();
    // UserID is still "updates", so the empty password alone decides. The flag is false from the
    // check before, and true can only come from this call.
    EXPECT_EQ(update.NewVersionAvailable(available), 0);
    EXPECT_TRUE(available);

    update.Password = QStringLiteral("s3cret");
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.FTPConnect(), 0);
    QTemporaryDir target;
    EXPECT_FALSE(update.URLGetFile(QStringLiteral("missing.bin"), target.path(), false));
    EXPECT_EQ(update.LastError(), 550u);
    // Only this server's files, by path or ftp URL.
    EXPECT_FALSE(update.URLGetFile(QStringLiteral("http://127.0.0.1/here.bin"), target.path(), false));
    EXPECT_FALSE(update.URLGetFile(QStringLiteral("ftp://elsewhere.test/here.bin"), target.path(), false));
    // FTP replies have three digits, so 87 is no answer of the server, unlike the 550 for the
    // missing file.
    EXPECT_EQ(update.LastError(), 87u);
    EXPECT_TRUE(FilesBelow(target.path()).isEmpty());
    // The refusals before this don't spoil the session: the download works without another
    // FTPConnect in the test.
    EXPECT_TRUE(update.URLGetFile(QStringLiteral("here.bin"), target.path(), false));
    EXPECT_EQ(FilesBelow(target.path()), QStringList{QStringLiteral("here.bin")});

    // A start folder that does not exist fails the first download.
    update.FTPDirectory = QStringLiteral("nowhere");
    ASSERT_EQ(update.FTPConnect(), 0);
    // here.bin is already in the target from the download above; an older copy must not turn the
    // failure into a success.
    EXPECT_FALSE(update.URLGetFile(QStringLiteral("here.bin"), target.path(), false));
    EXPECT_EQ(update.LastError(), 550u);

    // Nobody listening.
    update.Port = FreeLoopbackPort();
    EXPECT_EQ(update.FTPConnect(), -1);
    // LastError holds the server's reply codes, such as 530 and 550, as well as the client's own
    // codes like this one.
    EXPECT_EQ(update.LastError(), quint32(TFtpClient::kErrConnect));
}

TEST_F(WebUpdateFtp, CancelLeavesNoPartialFile)
{
    test_peers::TFtpPeer server;
    // Large enough that the transfer is still running when the third cancel question comes.
    server.Serve(QStringLiteral("files/Tessaro/big.bin"), Pattern(3 * 1024 * 1024));
    TWebUpdate update;
    Configure(update, server, true);
    int asked = 0;
    // The first two questions are answered with false, the third with true. The count of exactly 3
    // below shows that the engine stops asking once it is told to cancel.
    update.OnProgressCancel = [&](TWebUpdate*, bool& aCancel) { aCancel = ++asked >= 3; };
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.FTPConnect(), 0);
    QTemporaryDir target;
    EXPECT_FALSE(update.URLGetFile(QStringLiteral("big.bin"), target.path(), false));
    // URLGetFile returns false for a failure and for a cancel alike; Cancelled tells them apart.
    EXPECT_TRUE(update.Cancelled());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(FilesBelow(target.path()).isEmpty());
}

TEST_F(WebUpdateFtp, AServerThatStopsMidTransferLeavesNoPartialFile)
{
    test_peers::TFtpPeer server(QStringLiteral("updates"), QStringLiteral("s3cret"), QStringLiteral("stop.cab"));
    server.Serve(QStringLiteral("files/Tessaro/Tessaro64.INF"),
                 "[update]\r\nunconditional=1\r\n[files]\r\ncount=2\r\n[file1]\r\nurl=stop.cab\r\n"
                 "[file2]\r\nurl=next.txt\r\n");
    server.Serve(QStringLiteral("files/Tessaro/stop.cab"), Pattern(200000));
    server.Serve(QStringLiteral("files/Tessaro/next.txt"), "next");
    TWebUpdate update;
    Configure(update, server, true);
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.FTPConnect(), 0);
    ASSERT_EQ(update.GetControlFile(), 0);
    // The list is built straight from the control file; no DoVersionCheck is needed before it.
    EXPECT_EQ(update.BuildFileList(), 2);
    EXPECT_EQ(update.ProcessFileList(), 0);
    EXPECT_EQ(update.GetFileUpdates(), -1);
    // The server is gone: no new connection, and the reason told is the
    // first file's, not what the attempts after it ran into.
    EXPECT_NE(update.LastError(), 0u);
    EXPECT_NE(update.LastErrorText(), QStringLiteral("Not connected."));
    EXPECT_FALSE(update.LastErrorText().startsWith(QLatin1String("Cannot connect"))) << update.LastErrorText().toStdString();
    EXPECT_FALSE(update.Cancelled());
    // Neither the cut stop.cab nor next.txt, which was never reached, may be left here.
    EXPECT_TRUE(FilesBelow(TWebUpdate::GetTempUpdateDownloadFolder(false)).isEmpty());
}

// A server that drops the connection in the middle of a file: the file
// fails with that reason, and a new connection fetches the next one.
TEST_F(WebUpdateFtp, ADroppedConnectionIsOpenedAgainForTheNextFile)
{
    test_peers::TFtpPeer server(QStringLiteral("updates"), QStringLiteral("s3cret"), {},
                                {QStringLiteral("--drop"), QStringLiteral("drop.bin")});
    server.Serve(QStringLiteral("files/Tessaro/Tessaro64.INF"),
                 "[update]\r\nunconditional=1\r\n[files]\r\ncount=3\r\n[file1]\r\nurl=drop.bin\r\n"
                 "[file2]\r\nurl=next.txt\r\n[file3]\r\nurl=sub/last.txt\r\n");
    server.Serve(QStringLiteral("files/Tessaro/drop.bin"), Pattern(400000));
    server.Serve(QStringLiteral("files/Tessaro/next.txt"), "next");
    server.Serve(QStringLiteral("files/Tessaro/sub/last.txt"), "last");
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        TWebUpdate update;
        Configure(update, server, passive);
        ASSERT_EQ(update.StartConnection(), 0);
        ASSERT_EQ(update.FTPConnect(), 0);
        ASSERT_EQ(update.GetControlFile(), 0);
        EXPECT_EQ(update.BuildFileList(), 3);
        EXPECT_EQ(update.ProcessFileList(), 0);
        // One failed file makes the whole result -1, even though the two after it arrive.
        EXPECT_EQ(update.GetFileUpdates(), -1);
        // The same code as for a server that nobody runs; only the text tells a lost connection
        // from one that was never made.
        EXPECT_EQ(update.LastError(), quint32(TFtpClient::kErrConnect));
        EXPECT_EQ(update.LastErrorText(), QStringLiteral("The server closed the connection."));
        // The new connection starts in the update's folder again.
        const QString downloads = TWebUpdate::GetTempUpdateDownloadFolder(true);
        EXPECT_EQ(FilesBelow(downloads), (QStringList{QStringLiteral("last.txt"), QStringLiteral("next.txt")}));
        EXPECT_EQ(ReadFile(downloads + QStringLiteral("last.txt")), QByteArray("last"));
        update.StopConnection();
    }
}

// A server without SIZE that ends a transfer half-way with "226": the
// control file's "filesize" shows the loss, and a checksum that differs
// shows a file that came whole but wrong. Each failed file is removed.
TEST_F(WebUpdateFtp, DownloadsAreComparedWithTheControlFile)
{
    test_peers::TFtpPeer server(QStringLiteral("updates"), QStringLiteral("s3cret"), {},
                                {QStringLiteral("--no-size"), QStringLiteral("--short"), QStringLiteral("big.bin")});
    QTemporaryDir sums;
    const QByteArray good = "the right contents";
    // FileChecksum reads from a file, so the contents are written to a folder of their own first,
    // away from the downloads.
    const qint32 goodSum = FileChecksum(WriteFile(sums.filePath(QStringLiteral("good")), good));
    server.Serve(QStringLiteral("files/Tessaro/Tessaro64.INF"),
                 "[update]\r\nunconditional=1\r\n[files]\r\ncount=3\r\n"
                 "[file1]\r\nurl=big.bin\r\nfilesize=5000000\r\n"
                 "[file2]\r\nurl=good.txt\r\nfilesize=18\r\nnewchecksum=" + QByteArray::number(goodSum) + "\r\n"
                 "[file3]\r\nurl=wrong.txt\r\nnewchecksum=" + QByteArray::number(goodSum) + "\r\n");
    server.Serve(QStringLiteral("files/Tessaro/big.bin"), Pattern(5000000));
    server.Serve(QStringLiteral("files/Tessaro/good.txt"), good);
    // Also 18 bytes long, like the good contents, and its entry gives no filesize: only the
    // checksum can show the difference.
    server.Serve(QStringLiteral("files/Tessaro/wrong.txt"), "the wrong contents");
    TWebUpdate update;
    Configure(update, server, true);
    ASSERT_EQ(update.StartConnection(), 0);
    ASSERT_EQ(update.FTPConnect(), 0);
    ASSERT_EQ(update.GetControlFile(), 0);
    EXPECT_EQ(update.DoVersionCheck(), 8);
    EXPECT_EQ(update.BuildFileList(), 3);
    EXPECT_EQ(update.ProcessFileList(), 0);
    EXPECT_EQ(update.GetFileUpdates(), -1);
    EXPECT_EQ(update.LastError(), quint32(TFtpClient::kErrProtocol));
    // Half of 5000000 is 2500000. wrong.txt fails later in the same run, yet the first failure is
    // the one that stays reported.
    EXPECT_EQ(update.LastErrorText(), QStringLiteral("big.bin: 2500000 bytes arrived, 5000000 expected"));
    EXPECT_EQ(FilesBelow(TWebUpdate::GetTempUpdateDownloadFolder(false)), QStringList{QStringLiteral("good.txt")});
}
