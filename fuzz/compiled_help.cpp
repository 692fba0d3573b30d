// links: vesk_framework
// Compiled help files: unpacking a damaged or hostile file writes nothing
// outside its folder and never crashes.
#include "framework/help_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString file = dir.path() + QStringLiteral("/input.chm");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return 0;
        out.write(reinterpret_cast<const char*>(aData), qint64(aSize));
    }
    const QString target = dir.path() + QStringLiteral("/pages");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    ExtractCompiledHelp(file, target);
    return 0;
}
