/*
 * Checks the log's names, line format and behaviour under threads by writing entries and reading
 * the file's bytes back. The log is one process-wide state: LogStart points it at a file, WriteLog
 * appends there, and LogEnd closes it, so each test has to leave it ended for the next. The second
 * argument of WriteLog picks how an entry joins the line, and the tests compare the whole text
 * with a pattern, so a stray stamp or line break fails them too.
 */
#include "platform/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Matches the shape of a stamp only, since the time of writing isn't known to the test.
const QString kStamp = QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}");

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.path() + QStringLiteral("/Tessaro_test.log");
        LogStart(fFile);
    }
    // Runs before fDir is destroyed, so the log is ended before its folder is removed.
    void TearDown() override { LogEnd(); }

    // Reads while the log is still started, so an entry must have reached the file when WriteLog
    // returns. A file that can't be opened gives empty bytes.
    QByteArray Content() const
    {
        QFile f(fFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir fDir;
    QString fFile;
};

} // namespace

TEST(LogFileNames, MonthlyNameAndStamp)
{
    // Single-digit parts show the padding: month 3 becomes 03, and 12 ms becomes 012.
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 4, 12));
    EXPECT_EQ(LogFileBaseName(t), QStringLiteral("Tessaro_2024_03.log"));
    EXPECT_EQ(LogTimeStamp(t), QStringLiteral("2024-03-07 09:05:04.012"));
    EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("2024-12-31 23:59:59.999"));
}

TEST(LogFileNames, NothingBeforeTheStartOrAfterTheEnd)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/x.log");
    // Ends whatever an earlier test may have left started, so that the first entry really has no
    // log.
    LogEnd();
    WriteLog(QStringLiteral("lost"));
    EXPECT_TRUE(LogFileName().isEmpty());
    LogStart(file);
    WriteLog(QStringLiteral("kept"));
    LogEnd();
    WriteLog(QStringLiteral("lost too"), 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_TRUE(all.contains("kept"));
    // Covers both dropped entries, as "lost too" contains "lost" as well.
    EXPECT_FALSE(all.contains("lost"));
}

TEST_F(LogFileTest, LineFormatUtf8WithoutSignature)
{
    WriteLog(QStringLiteral("Programmstart äöü €"));
    const QByteArray all = Content();
    EXPECT_FALSE(all.startsWith("\xEF\xBB\xBF"));
    const QRegularExpression re(QStringLiteral("^") + kStamp + QStringLiteral(": Programmstart äöü €\\r\\n$"));
    EXPECT_TRUE(re.match(QString::fromUtf8(all)).hasMatch()) << all.toStdString();
}

TEST_F(LogFileTest, GroupsStayOnOneLine)
{
    WriteLog(QStringLiteral("Load"), 1);
    WriteLog(QStringLiteral("step"), 0);
    WriteLog(QStringLiteral(" more"), 2);
    WriteLog(QStringLiteral(" done"), 3);
    WriteLog(QStringLiteral("after"), 0);
    // Kind 200 adds neither stamp nor line break, so the text ends right after "raw".
    WriteLog(QStringLiteral("raw"), 200);
    const QRegularExpression re(QStringLiteral("^") + kStamp + QStringLiteral(": Load\\[") + kStamp
                                + QStringLiteral(": step\\] more done\\r\\n") + kStamp
                                + QStringLiteral(": after\\r\\nraw$"));
    EXPECT_TRUE(re.match(QString::fromUtf8(Content())).hasMatch()) << Content().toStdString();
}

TEST_F(LogFileTest, NestedGroupsAndUnbalancedClose)
{
    WriteLog(QStringLiteral("A"), 1);
    WriteLog(QStringLiteral("B"), 1); // nested: bracketed
    WriteLog(QStringLiteral(")"), 3);
    // The first close has already ended the line though one group was still open, so this text
    // stands on a line of its own.
    WriteLog(QStringLiteral("."), 3);
    WriteLog(QStringLiteral("!"), 3); // depth below 0
    // Must come out as a plain stamped line: the surplus close may not leave the depth negative.
    WriteLog(QStringLiteral("line"), 0);
    const QRegularExpression re(QStringLiteral("^") + kStamp + QStringLiteral(": A\\[") + kStamp
                                + QStringLiteral(": B\\]\\)\\r\\n\\.\\r\\n!\\r\\n") + kStamp
                                + QStringLiteral(": line\\r\\n$"));
    EXPECT_TRUE(re.match(QString::fromUtf8(Content())).hasMatch()) << Content().toStdString();
}

TEST_F(LogFileTest, UnwritableFolderLosesEntriesSilently)
{
    LogStart(fDir.path() + QStringLiteral("/missing/folder/x.log"));
    WriteLog(QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(fDir.path() + QStringLiteral("/missing/folder/x.log")));
    // Starting again without LogEnd moves the log to the new file.
    LogStart(fFile);
    WriteLog(QStringLiteral("ok"));
    EXPECT_TRUE(Content().contains("ok"));
}

TEST_F(LogFileTest, ThreadsWriteWholeLines)
{
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteLog(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
        });
    for (auto& th : threads)
        th.join();
    const QStringList lines = QString::fromUtf8(Content()).split(QStringLiteral("\r\n"));
    // 8 * 200 = 1600 lines, plus the empty piece that split leaves after the last line break.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    const QRegularExpression re(QStringLiteral("^") + kStamp + QStringLiteral(": thread (\\d) line (\\d+) x{40}$"));
    // The next line number expected from each thread. Threads may interleave, but a gap, repeat or
    // swap within one fails.
    int perThread[kThreads] {};
    for (int i = 0; i < lines.size() - 1; ++i) {
        const auto m = re.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        const int t = m.captured(1).toInt();
        // Each thread's lines keep their order.
        EXPECT_EQ(m.captured(2).toInt(), perThread[t]++);
    }
}
