// links: vesk_updater_core Qt6::Core
// Cabinets and SZDD files from the update server: any bytes give an error or
// files, and every file written lies below the target folder.
#include "app/updater_core/cabinet.h"
#include "app/updater_core/update_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // Placed files are synced to their disk: on a memory file system that
    // costs nothing, so the runs go to the reader.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/fuzz-cabinet-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-cabinet-XXXXXX"));
    const QString input = dir.filePath(QStringLiteral("input.cab"));
    const QString target = dir.filePath(QStringLiteral("target"));
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(aData), qint64(aSize));
    }
    DeleteDirectoryTree(target);
    QDir().mkpath(target);
    QStringList written;
    QString error;
    if (ExtractCabinet(input, target, &error, &written) != 0 && error.isEmpty())
        __builtin_trap();
    for (const QString& file : written)
        if (!file.startsWith(target + QLatin1Char('/')) || file.contains(QLatin1String("/../")))
            __builtin_trap();
    // The same bytes as an SZDD file: expanded beside the input or left alone.
    const QString lz = dir.filePath(QStringLiteral("input.tx_"));
    QFile::remove(lz);
    QFile::rename(input, lz);
    const QString expanded = ExpandLZFile(lz);
    if (QFileInfo(expanded).absolutePath() != QFileInfo(lz).absolutePath())
        __builtin_trap();
    QFile::remove(expanded);
    QFile::remove(lz);
    return 0;
}
