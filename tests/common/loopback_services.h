#pragma once
// The program's version check and usage statistics pointed at a loopback port
// that refuses at once, for tests and benchmarks that start the program: no
// lookup of the maker's servers leaves the machine. Shared by the tests and
// the benchmarks.
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes the settings of the program with base name aProgramBaseName below
// the folder aHome (its VESK_HOME); this process's own folder is left as it was.
inline bool PointServicesAtLoopback(const QString& aHome, const QString& aProgramBaseName)
{
    const QByteArray before = qgetenv("VESK_HOME");
    qputenv("VESK_HOME", QFile::encodeName(aHome));
    bool written = false;
    {
        using namespace vesk::platform;
        const QString settings = RegistryBaseKeyFor(aProgramBaseName) + QStringLiteral("\\Settings");
        TRegistry registry(GetRegistryRootKey());
        written = registry.OpenKey(settings + QStringLiteral("\\Update"), true) &&
                  registry.WriteString(QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:1/Tessaro64.INF"));
        registry.CloseKey();
        written = registry.OpenKey(settings + QStringLiteral("\\Analytics"), true) &&
                  registry.WriteString(QStringLiteral("Server"), QStringLiteral("127.0.0.1:1")) && written;
    }
    if (before.isNull())
        qunsetenv("VESK_HOME");
    else
        qputenv("VESK_HOME", before);
    return written;
}
