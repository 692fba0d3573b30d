/*
 * Picks one file for the shared library, loads it and registers the result as the global library.
 * Candidates are tested only for existence and the first that exists is final: if it fails to
 * load, no later one is tried. The reason for a failure stays in a file-wide text until the next
 * load starts. FreeGlobalRepository serves both the failed load and the program's end.
 */
#include "framework/global_repository_loader.h"

#include "model/global_repository.h"
#include "model/item.h"
#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/program_paths.h"
#include "platform/registry.h"
#include "platform/ui_text.h"

#include <QFileInfo>

using namespace vesk::platform;

namespace
{
const QString cFileName = QStringLiteral("TessaroRepository.vesklib");

bool FileExists(const QString& aPath)
{
    return !aPath.isEmpty() && QFileInfo(GetUniversalFileName(aPath)).isFile();
}

// The value of "-GlobalRepositoryFile": the text appended to the switch
// (after an optional ":"), else the next argument.
bool GlobalRepositoryFileSwitch(QString& aValue)
{
    const QString name = QStringLiteral("GlobalRepositoryFile");
    const QStringList args = CommandLineArguments();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Only arguments with a leading dash count, and the first match decides.
        // "-GlobalRepositoryFile:a.vesklib" and "--globalrepositoryfile=a.vesklib" both give
        // "a.vesklib".
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        const QString body = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (!body.startsWith(name, Qt::CaseInsensitive))
            continue;
        QString rest = body.mid(name.size());
        if (rest.startsWith(QLatin1Char(':')) || rest.startsWith(QLatin1Char('=')))
            rest.remove(0, 1);
        // A following switch is not taken for the file name; the value then stays empty and the
        // caller goes on to the folders.
        if (rest.isEmpty() && i + 1 < args.size() && !ParseCommandLineSwitch(args[i + 1]))
            rest = args[i + 1];
        aValue = rest;
        return true;
    }
    return false;
}

// Written by LoadGlobalRepository, read after it by whoever tells the user.
QString gLoadFailure;
} // namespace

QString GlobalRepositoryLoadFailure()
{
    return gLoadFailure;
}

QString LoadGlobalRepository()
{
    gLoadFailure.clear();
    // An existing library is kept, and the empty result comes with no failure text.
    if (GetGlobalRepository())
        return QString();
    TRegistry registry(GetRegistryRootKey());
    const bool settings = registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\Repository"), true);
    if (FindCmdLineSwitch(QStringLiteral("GlobalRepositoryEmpty"))) {
        SetGlobalRepository(TGlobalRepository::CreateManual());
        return QString();
    }
    QString candidate;
    if (!GlobalRepositoryFileSwitch(candidate) || !FileExists(candidate)) {
        candidate = GetRepositoryFolder() + QLatin1Char('/') + cFileName;
        if (!FileExists(candidate)) {
            candidate = GetProgramFolder() + QLatin1Char('/') + cFileName;
            // The program folder's path is the default for the registry read, so without a stored
            // value that path is returned with the failure text.
            if (!FileExists(candidate) && settings)
                candidate = registry.ReadString(QStringLiteral("ActiveRepository"), candidate);
        }
    }
    if (!FileExists(candidate)) {
        gLoadFailure = TUiText::tr("Die Datei der Vesk Bibliothek wurde nicht gefunden.");
        return candidate;
    }
    try {
        SetGlobalRepository(TGlobalRepository::LoadFromFile(candidate));
        if (!settings || !registry.WriteString(QStringLiteral("ActiveRepository"), candidate))
            throw std::runtime_error("ActiveRepository cannot be written");
    } catch (const std::exception& e) {
        TItem::Log(QStringLiteral("LoadGlobalRepository"), QStringLiteral("%1: %2").arg(candidate, QString::fromUtf8(e.what())), QString());
        gLoadFailure = TGlobalRepository::LoadFailureText(e);
        FreeGlobalRepository();
    }
    return candidate;
}

void FreeGlobalRepository()
{
    TGlobalRepository* library = GetGlobalRepository();
    // Unregistered before it is deleted, so the accessor does not hand out a library under
    // destruction.
    SetGlobalRepository(nullptr);
    delete library;
}
