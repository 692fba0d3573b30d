/*
 * Drives TNetLogger through its file and event outputs, and NetLogFailure through the program log
 * and the failure hook. The file tests set name, encoding and options first, log one line and
 * close the file before comparing its raw bytes. Loggers belong to one test each, while the hook
 * is set through a free function and outlives the test unless it is cleared.
 */
#include "net/net_logger.h"
#include "platform/log_file.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A file that cannot be opened reads as empty, so a log that was not written shows up as a
// mismatch in the caller.
QByteArray ReadAll(const QString& aName)
{
    QFile f(aName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(NetLogger, AppendKeepsAnExistingUtf8File)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("net.log");
    {
        // The block closes the file, so its content is on disk before the logger opens it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("first\r\n");
    }
    TNetLogger logger(nullptr);
    logger.SetLogFileName(name);
    // The request for UTF-16 gives way to the existing content: the umlaut arrives as the two
    // bytes C3 A4.
    logger.SetLogFileEncoding(lfeUtf16);
    logger.SetLogOptions({loDestFile});
    logger.DoDebugLog(nullptr, loWsockInfo, QStringLiteral("zweite Zeile ä"));
    logger.CloseLogFile();
    EXPECT_EQ(ReadAll(name), QByteArray("first\r\nzweite Zeile \xC3\xA4\r\n"));
}

TEST(NetLogger, OverwriteWithUtf16WritesTheByteOrderMark)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("net.log");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content that must go");
    }
    TNetLogger logger(nullptr);
    logger.SetLogFileName(name);
    logger.SetLogFileOption(lfoOverwrite);
    logger.SetLogFileEncoding(lfeUtf16);
    logger.SetLogOptions({loDestFile});
    logger.DoDebugLog(nullptr, loWsockErr, QStringLiteral("ab"));
    logger.CloseLogFile();
    // The length is given because the text holds zero bytes: 2 for the mark plus 4 characters of 2
    // bytes. The literal is split so that "a" is not read as part of the hex escape.
    EXPECT_EQ(ReadAll(name), QByteArray("\xFF\xFE" "a\0b\0\r\0\n\0", 10));
}

TEST(NetLogger, StampedLinesAndEvent)
{
    TNetLogger logger(nullptr);
    logger.SetLogOptions({loDestEvent, loAddStamp});
    QString got;
    // Starts with another kind, so the check below fails if the event does not pass its own.
    TLogOption kind = loProgress;
    logger.SetOnNetLogEvent([&](TNetObject*, TLogOption o, const QString& m) {
        got = m;
        kind = o;
    });
    logger.DoDebugLog(nullptr, loSslInfo, QStringLiteral("hello"));
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d hello$").match(got).hasMatch()) << got.toStdString();
    EXPECT_EQ(kind, loSslInfo);
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
    EXPECT_EQ(NetFormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), "2024-03-05 07:08:09.012");
    // "mm" after hours means minutes: 08 here, where the month would give 03.
    EXPECT_EQ(NetFormatDateTime("hh:mm", t), "07:08");
}

TEST(NetLogger, FileWithoutNameRaises)
{
    TNetLogger logger(nullptr);
    logger.SetLogOptions({loDestFile});
    try {
        logger.DoDebugLog(nullptr, loWsockErr, QStringLiteral("x"));
        FAIL();
    } catch (const ELoggerException& e) {
        EXPECT_EQ(e.Message(), "File name empty");
    }
}

TEST(NetLogger, FailuresWithoutAHookReachTheProgramLog)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("program.log");
    LogStart(name);
    NetLogFailure(QStringLiteral("TCustomWSocket.Destroy"), std::runtime_error("close failed"));
    LogEnd();
    EXPECT_TRUE(ReadAll(name).contains("TCustomWSocket.Destroy: close failed"));

    QString hooked;
    SetNetFailureHook([&](const QString& aText) { hooked = aText; });
    NetLogFailure(QStringLiteral("NetWriteFile"), std::runtime_error("disk full"));
    // The hook refers to a local string and must be gone before that string is.
    SetNetFailureHook(nullptr);
    EXPECT_EQ(hooked, QStringLiteral("NetWriteFile: disk full"));
}
