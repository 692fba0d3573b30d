// The FTP client: its reply reading on its own, and downloads from a real
// FTP server (pyftpdlib) on loopback, passive and active.
#include "net/ftp_client.h"

#include "common/ftp_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Takes the finished replies out in order until none is left. The parser holds them until then, so
// a test can feed several replies at once and look at them afterwards.
QList<TFtpReply> Replies(TFtpReplyParser& aParser)
{
    QList<TFtpReply> list;
    for (TFtpReply r; aParser.TakeReply(r);)
        list << r;
    return list;
}

QByteArray Pattern(int aSize)
{
    QByteArray bytes(aSize, '\0');
    // The i / 251 term shifts the pattern as it goes, so lost or swapped blocks show up: byte 0 is
    // 0, but byte 4096 is 16. With i * 7 alone the bytes would repeat every 256 and 4096-byte
    // blocks would look alike.
    for (int i = 0; i < aSize; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(FtpReplies, LinesAndMultiLineReplies)
{
    // lastText is the text of the last reply only. For a multi-line reply it holds the lines
    // joined by a line feed, without the code where a line began with it.
    struct TCase
    {
        QByteArray bytes;
        QList<int> codes;
        QByteArray lastText;
    };
    const TCase cases[] = {
        {"220 Ready\r\n", {220}, "Ready"},
        {"220 Ready\n331 Password\n", {220, 331}, "Password"},
        {"230\r\n", {230}, ""},
        // Lines inside a multi-line reply may carry any text, the code too.
        {"220-Welcome\r\n 220 not the end\r\n220-still not\r\n220 end\r\n", {220},
         "Welcome\n 220 not the end\nstill not\nend"},
        {"\r\n\r\n250 ok\r\n", {250}, "ok"},
        // An unfinished line waits for the rest.
        {"226 Transfer compl", {}, ""},
    };
    for (const TCase& c : cases) {
        TFtpReplyParser parser;
        // Fed in one piece and byte by byte: the same replies.
        for (int split : {0, 1}) {
            // One parser serves both rounds, so the reset must also drop a half-read line: "226
            // Transfer compl" from the first round would otherwise run into the second.
            parser.Reset();
            // Single bytes put a feed border at every place, even inside the code and between CR
            // and LF.
            if (split)
                for (const char b : c.bytes)
                    ASSERT_TRUE(parser.Feed(QByteArray(1, b))) << c.bytes.constData();
            else
                ASSERT_TRUE(parser.Feed(c.bytes)) << c.bytes.constData();
            const QList<TFtpReply> got = Replies(parser);
            QList<int> codes;
            for (const TFtpReply& r : got)
                codes << r.Code;
            EXPECT_EQ(codes, c.codes) << c.bytes.constData();
            // The unfinished line yields no reply, and last() must not be called on an empty list.
            if (!got.isEmpty()) {
                EXPECT_EQ(got.last().Text, c.lastText) << c.bytes.constData();
            }
        }
    }
}

TEST(FtpReplies, BrokenSyntaxEndsTheConnectionsReading)
{
    // The later entries test limits, not syntax: one line longer than kMaxLine without an end, a
    // multi-line reply whose lines each fit but add up to about eleven times kMaxLine, and a
    // hundred valid replies that nobody takes out.
    const QByteArray cases[] = {
        "HTTP/1.1 200 OK\r\n",
        "22 short\r\n",
        "620 no such class\r\n",
        "2200 four digits\r\n",
        QByteArray(TFtpReplyParser::kMaxLine + 10, 'x'),
        "220-" + QByteArray(TFtpReplyParser::kMaxLine - 10, 'a') + "\r\n" +
            QByteArray(10, ' ').append(QByteArray(TFtpReplyParser::kMaxLine - 20, 'b') + "\r\n").repeated(10),
        QByteArray("200 ok\r\n").repeated(100),
    };
    for (const QByteArray& bytes : cases) {
        TFtpReplyParser parser;
        EXPECT_FALSE(parser.Feed(bytes)) << bytes.left(40).constData();
        EXPECT_TRUE(parser.Failed());
        EXPECT_FALSE(parser.Error().isEmpty());
        // The failure sticks: even a well-formed reply is refused afterwards, because the parser
        // can no longer tell where in the stream a reply begins.
        EXPECT_FALSE(parser.Feed("200 ok\r\n")); // nothing more is read
    }
}

TEST(FtpReplies, PassivePortAndSize)
{
    // The last two of six numbers are the high and low byte of the port: 195 * 256 + 80 = 50000.
    // Parentheses are not required, but a number above 255 or fewer than six numbers give 0,
    // meaning no port.
    EXPECT_EQ(TFtpReplyParser::PassivePort("Entering Passive Mode (127,0,0,1,195,80)."), 195 * 256 + 80);
    EXPECT_EQ(TFtpReplyParser::PassivePort("=10,1,2,3,4,1"), 4 * 256 + 1);
    EXPECT_EQ(TFtpReplyParser::PassivePort("Passive (127,0,0,1,300,1)"), 0);
    EXPECT_EQ(TFtpReplyParser::PassivePort("Passive (127,0,0,1,4)"), 0);
    EXPECT_EQ(TFtpReplyParser::PassivePort("no numbers"), 0);
    // A size of 0 is valid, so failure is -1. Spaces around the number are accepted; trailing
    // letters, an empty text and a number too large for 64 bits are not.
    EXPECT_EQ(TFtpReplyParser::SizeOf("1048576"), 1048576);
    EXPECT_EQ(TFtpReplyParser::SizeOf(" 0 "), 0);
    EXPECT_EQ(TFtpReplyParser::SizeOf("12a"), -1);
    EXPECT_EQ(TFtpReplyParser::SizeOf("99999999999999999999"), -1);
    EXPECT_EQ(TFtpReplyParser::SizeOf(""), -1);
}

TEST(FtpClient, DownloadsPassiveAndActive)
{
    test_peers::TFtpPeer server;
    const QByteArray file = Pattern(300000);
    server.Serve(QStringLiteral("files/update/big.bin"), file);
    for (const bool passive : {true, false}) {
        TFtpClient ftp;
        ASSERT_TRUE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("updates"),
                             QStringLiteral("s3cret"), passive))
            << ftp.ErrorText().toStdString();
        ASSERT_TRUE(ftp.ChangeDirectory(QStringLiteral("files/update")));
        // The bare name is enough because it is taken relative to the directory changed to above.
        EXPECT_EQ(ftp.FileSize(QStringLiteral("big.bin")), file.size());
        QByteArray got;
        int blocks = 0, largest = 0;
        // The callback gets the file block by block, and its return value decides whether the
        // transfer goes on.
        ASSERT_TRUE(ftp.Retrieve(QStringLiteral("big.bin"), [&](const QByteArray& aBlock) {
            got += aBlock;
            ++blocks;
            largest = qMax(largest, int(aBlock.size()));
            return true;
        })) << ftp.ErrorText().toStdString();
        EXPECT_EQ(got, file) << "passive " << passive;
        EXPECT_LE(largest, 4096);
        // 300000 / 4096 is 73 in whole numbers, a lower bound that follows from blocks of at most
        // 4096 bytes.
        EXPECT_GE(blocks, file.size() / 4096);
        // The same connection serves the next file.
        got.clear();
        // The absolute path leads to the same file whatever the current directory is.
        ASSERT_TRUE(ftp.Retrieve(QStringLiteral("/files/update/big.bin"), [&](const QByteArray& aBlock) {
            got += aBlock;
            return true;
        }));
        EXPECT_EQ(got.size(), file.size());
        ftp.Close();
        EXPECT_FALSE(ftp.Connected());
    }
}

TEST(FtpClient, WrongLoginMissingFileAndRefusedNames)
{
    test_peers::TFtpPeer server;
    server.Serve(QStringLiteral("a.txt"), "alpha");
    TFtpClient ftp;
    EXPECT_FALSE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("updates"), QStringLiteral("wrong"), true));
    // ErrorCode carries the server's own reply code here, while failures found by the client use
    // the kErr constants. After a refused login the connection is closed, and the same object can
    // be opened again.
    EXPECT_EQ(ftp.ErrorCode(), 530);
    EXPECT_FALSE(ftp.Connected());

    // Anonymous reads the same folder.
    ASSERT_TRUE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QString(), QString(), true));
    int calls = 0;
    // The callback would accept every block; counting its calls shows that a refused file delivers
    // nothing, not even an empty block.
    EXPECT_FALSE(ftp.Retrieve(QStringLiteral("missing.txt"), [&](const QByteArray&) { return ++calls > 0; }));
    EXPECT_EQ(ftp.ErrorCode(), 550);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ftp.FileSize(QStringLiteral("missing.txt")), -1);
    EXPECT_FALSE(ftp.ChangeDirectory(QStringLiteral("nowhere")));
    EXPECT_EQ(ftp.ErrorCode(), 550);
    // A line break would smuggle a second command in: nothing is sent.
    EXPECT_FALSE(ftp.Retrieve(QStringLiteral("a.txt\r\nDELE a.txt"), [](const QByteArray&) { return true; }));
    EXPECT_EQ(ftp.ErrorCode(), TFtpClient::kErrBadName);
    // The bad name is caught in the client, so the session is undisturbed and the next download
    // works.
    EXPECT_TRUE(ftp.Connected());
    QByteArray got;
    EXPECT_TRUE(ftp.Retrieve(QStringLiteral("a.txt"), [&](const QByteArray& aBlock) {
        got += aBlock;
        return true;
    }));
    EXPECT_EQ(got, QByteArray("alpha"));

    // Nobody listening.
    TFtpClient none;
    EXPECT_FALSE(none.Open(QStringLiteral("127.0.0.1"), FreeLoopbackPort(), QString(), QString(), true));
    EXPECT_EQ(none.ErrorCode(), TFtpClient::kErrConnect);
}

TEST(FtpClient, CancelAbortsTheTransferAndKeepsTheConnection)
{
    test_peers::TFtpPeer server;
    // At blocks of at most 4096 bytes this is 1024 blocks or more, so the transfer is far from its
    // end when the third block cancels it.
    server.Serve(QStringLiteral("big.bin"), Pattern(4 * 1024 * 1024));
    server.Serve(QStringLiteral("small.txt"), "small");
    for (const bool passive : {true, false}) {
        TFtpClient ftp;
        ASSERT_TRUE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QString(), QString(), passive));
        int blocks = 0;
        EXPECT_FALSE(ftp.Retrieve(QStringLiteral("big.bin"), [&](const QByteArray&) { return ++blocks < 3; }));
        EXPECT_EQ(ftp.ErrorCode(), TFtpClient::kErrCancelled);
        EXPECT_EQ(blocks, 3);
        ASSERT_TRUE(ftp.Connected());
        QByteArray got;
        // This also shows that the replies to the aborted transfer have been read: one left over
        // would be taken for the answer to the next command.
        EXPECT_TRUE(ftp.Retrieve(QStringLiteral("small.txt"), [&](const QByteArray& aBlock) {
            got += aBlock;
            return true;
        })) << ftp.ErrorText().toStdString();
        EXPECT_EQ(got, QByteArray("small"));
    }
}

TEST(FtpClient, AbortFlagFromAnotherThreadEndsTheCall)
{
    test_peers::TFtpPeer server;
    server.Serve(QStringLiteral("big.bin"), Pattern(2 * 1024 * 1024));
    // Declared before the client, which keeps a pointer to it, so the flag is destroyed after the
    // client.
    std::atomic<bool> abort{false};
    TFtpClient ftp;
    ftp.SetAbortFlag(&abort);
    ASSERT_TRUE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QString(), QString(), true));
    int blocks = 0;
    EXPECT_FALSE(ftp.Retrieve(QStringLiteral("big.bin"), [&](const QByteArray&) {
        // The join makes sure the flag is set before the callback returns. As the callback still
        // returns true, only the flag can stop the transfer, and exactly one block is certain.
        if (++blocks == 1)
            std::thread([&] { abort = true; }).join();
        return true;
    }));
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(ftp.ErrorCode(), TFtpClient::kErrCancelled);
}

TEST(FtpClient, AServerThatStopsMidTransferFailsTheDownload)
{
    test_peers::TFtpPeer server(QStringLiteral("updates"), QStringLiteral("s3cret"), QStringLiteral("stop.bin"));
    const QByteArray file = Pattern(200000);
    server.Serve(QStringLiteral("stop.bin"), file);
    TFtpClient ftp;
    ASSERT_TRUE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QString(), QString(), true));
    QByteArray got;
    EXPECT_FALSE(ftp.Retrieve(QStringLiteral("stop.bin"), [&](const QByteArray& aBlock) {
        got += aBlock;
        return true;
    }));
    EXPECT_LT(got.size(), file.size());
    EXPECT_NE(ftp.ErrorCode(), 0);
    // Unlike a cancel, a transfer the server breaks off costs the connection, so a caller has to
    // open it again.
    EXPECT_FALSE(ftp.Connected());
    EXPECT_TRUE(server.WaitForEnd());
}

// A server without SIZE that ends the transfer half-way and calls it
// complete: only a size known from elsewhere can show the loss.
TEST(FtpClient, ATransferEndedEarlyIsShortOfTheSizeGiven)
{
    test_peers::TFtpPeer server(QStringLiteral("updates"), QStringLiteral("s3cret"), {},
                                {QStringLiteral("--no-size"), QStringLiteral("--short"), QStringLiteral("half.bin")});
    const QByteArray file = Pattern(100000);
    server.Serve(QStringLiteral("half.bin"), file);
    TFtpClient ftp;
    ASSERT_TRUE(ftp.Open(QStringLiteral("127.0.0.1"), server.Port(), QString(), QString(), true));
    EXPECT_EQ(ftp.FileSize(QStringLiteral("half.bin")), -1);
    qint64 got = 0;
    // The lambda adds to the shared got, which is why got is set back to 0 before the next
    // transfer whose count is checked.
    const auto count = [&](const QByteArray& aBlock) {
        got += aBlock.size();
        return true;
    };
    EXPECT_TRUE(ftp.Retrieve(QStringLiteral("half.bin"), count)); // nothing to tell it by
    EXPECT_EQ(got, file.size() / 2);
    got = 0;
    // The optional third argument is the expected size. The same 50000 bytes that passed above now
    // count as a failure, though they have already been delivered to the callback.
    EXPECT_FALSE(ftp.Retrieve(QStringLiteral("half.bin"), count, file.size()));
    EXPECT_EQ(got, file.size() / 2);
    EXPECT_EQ(ftp.ErrorCode(), TFtpClient::kErrProtocol);
    EXPECT_EQ(ftp.ErrorText(), QStringLiteral("half.bin: 50000 of 100000 bytes arrived"));
    // The transfer itself ended in order: the connection serves on.
    EXPECT_TRUE(ftp.Connected());
    // With the size that really arrives the same call succeeds, so the check compares numbers and
    // does not depend on the server's SIZE.
    EXPECT_TRUE(ftp.Retrieve(QStringLiteral("half.bin"), count, file.size() / 2));
}
