// links: vesk_updater_core Qt6::Core
// Extracts a cabinet of 1,000 files, 50 MiB in all (made by gcab, MS-ZIP
// compressed), with ExtractCabinet and with cabextract into fresh folders;
// both until the files are on the disk.
// Prints the best of three runs of each and their ratio (target: at most 1.5).
//   bench_cab_extract [files] [megabytes]
#include "app/updater_core/cabinet.h"
#include "app/updater_core/update_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "bench_targets.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void SyncFileSystem(const QString& aFolder)
{
    const int fd = ::open(QFile::encodeName(aFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 50;
    if (QStandardPaths::findExecutable(QStringLiteral("gcab")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("cabextract")).isEmpty()) {
        std::printf("gcab and cabextract are needed (scripts/install-deps.sh)\n");
        return 1;
    }
    QTemporaryDir dir;
    const qint64 perFile = qint64(megabytes) * 1024 * 1024 / files;
    QStringList names;
    QRandomGenerator random(26);
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("d%1/f%2.bin").arg(i % 20).arg(i);
        QDir().mkpath(dir.filePath(QStringLiteral("src/d%1").arg(i % 20)));
        QFile f(dir.filePath(QStringLiteral("src/") + name));
        f.open(QIODevice::WriteOnly);
        // Half random, half repeated: compressible like program files.
        QByteArray data(perFile, Qt::Uninitialized);
        for (qint64 k = 0; k < perFile / 2; k += 4)
            *reinterpret_cast<quint32*>(data.data() + k) = random.generate();
        for (qint64 k = perFile / 2; k < perFile; ++k)
            data[k] = char('a' + k % 7);
        f.write(data);
        names << name;
    }
    const QString cab = dir.filePath(QStringLiteral("bench.cab"));
    QProcess gcab;
    gcab.setWorkingDirectory(dir.filePath(QStringLiteral("src")));
    gcab.start(QStringLiteral("gcab"), QStringList{QStringLiteral("-c"), QStringLiteral("-z"), cab} + names);
    if (!gcab.waitForFinished(600000) || gcab.exitCode() != 0) {
        std::printf("gcab failed\n");
        return 1;
    }
    double ours = 1e300, theirs = 1e300;
    for (int run = 0; run < 3; ++run) {
        const QString a = dir.filePath(QStringLiteral("ours%1").arg(run));
        QDir().mkpath(a);
        double t = Now();
        if (ExtractCabinet(cab, a) != 0) {
            std::printf("ExtractCabinet failed\n");
            return 1;
        }
        ours = std::min(ours, Now() - t);
        DeleteDirectoryTree(a);
        const QString b = dir.filePath(QStringLiteral("theirs%1").arg(run));
        QDir().mkpath(b);
        t = Now();
        QProcess tool;
        tool.start(QStringLiteral("cabextract"), {QStringLiteral("-q"), QStringLiteral("-d"), b, cab});
        tool.waitForFinished(600000);
        // ExtractCabinet places its files only once they are on the disk:
        // the same work for cabextract's.
        SyncFileSystem(b);
        theirs = std::min(theirs, Now() - t);
        DeleteDirectoryTree(b);
    }
    const double ratio = ours / theirs;
    std::printf("ExtractCabinet %8.3f s\ncabextract     %8.3f s\n", ours, theirs);
    TBenchTargets targets;
    targets.AtMost("time ExtractCabinet / cabextract", ratio, 1.5);
    return targets.Finish();
}
