// The headless re-save tool on a project file: plain to compressed and back.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
const QString kTool = QStringLiteral(VESK_BINARY_DIR "/tools/tessaro_resave");

QString RunTool(const QStringList& aArgs, int& aExitCode)
{
    QProcess p;
    p.start(kTool, aArgs);
    if (!p.waitForFinished(60000))
        return QString();
    aExitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}
} // namespace

TEST(ResaveTool, PlainToCompressedAndBackWithCounts)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("p.veskiot"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/project_file/project.veskiot"), plain));
    int code = -1;
    QString out = RunTool({plain, dir.filePath(QStringLiteral("p.veskiotc"))}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("compressed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("1 TResourceSystemVariable"))) << out.toStdString();
    out = RunTool({QStringLiteral("--plain"), dir.filePath(QStringLiteral("p.veskiotc")), dir.filePath(QStringLiteral("q.veskiot"))}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import json,sys; o=json.load(open(sys.argv[1]))['Object']; "
                                                            "print(o['Repository']['Nodes']['SubNodes']['Items'][0]['EditName'])"),
                                             dir.filePath(QStringLiteral("q.veskiot"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("Alt"));
    // In place: the old content goes to ".bak"; a damaged file is refused.
    out = RunTool({dir.filePath(QStringLiteral("q.veskiot"))}, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("q.veskiot.bak"))));
    QFile damaged(dir.filePath(QStringLiteral("d.veskiot")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(300, '{'));
    damaged.close();
    out = RunTool({damaged.fileName()}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("TVeskIoTProject.LoadFromStream"))) << out.toStdString();
}
