#include "framework/global_repository_loader.h"

#include "framework/ui_manager.h"
#include "model/global_repository.h"
#include "model/item.h"
#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/program_paths.h"
#include "platform/registry.h"
#include "platform/ui_text.h"

#include <QFileInfo>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
bool GlobalRepositoryFileSwitch(const QStringList& aArguments, QString& aValue)
{
    const QString name = QStringLiteral("GlobalRepositoryFile");
    const QStringList& args = aArguments;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        const QString body = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (!body.startsWith(name, Qt::CaseInsensitive))
            continue;
        QString rest = body.mid(name.size());
        if (rest.startsWith(QLatin1Char(':')) || rest.startsWith(QLatin1Char('=')))
            rest.remove(0, 1);
        if (rest.isEmpty() && i + 1 < args.size() && !ParseCommandLineSwitch(args[i + 1]))
            rest = args[i + 1];
        aValue = rest;
        return true;
    }
    return false;
}

// The candidates in the order of the header; aStored gives the path kept in
// the settings, or the path it is handed when none is. Asked last: the
// settings are read only when no file before them exists.
QString GlobalRepositoryCandidate(const QStringList& aArguments, const std::function<QString(const QString&)>& aStored)
{
    QString candidate;
    if (!GlobalRepositoryFileSwitch(aArguments, candidate) || !FileExists(candidate)) {
        candidate = GetRepositoryFolder() + QLatin1Char('/') + cFileName;
        if (!FileExists(candidate)) {
            candidate = GetProgramFolder() + QLatin1Char('/') + cFileName;
            if (!FileExists(candidate))
                candidate = aStored(candidate);
        }
    }
    return candidate;
}

QString RepositorySettingsKey()
{
    return GetRegistrySettingsKey() + QStringLiteral("\\Repository");
}

// A library loaded ahead: written by its thread, read after the join.
struct TLoadAhead
{
    QString FileName;
    std::thread Worker;
    // Set by the worker as it ends.
    std::atomic<bool> Done{false};
    std::unique_ptr<TGlobalRepository> Library;
    std::exception_ptr Error;
};

// Written by LoadGlobalRepository, read after it by whoever tells the user.
QString gLoadFailure;

std::mutex gLoadAheadLock;
std::unique_ptr<TLoadAhead> gLoadAhead;

// Ends the load ahead (waits for it) and hands it out; nil when there was none.
std::unique_ptr<TLoadAhead> FinishLoadAhead()
{
    std::unique_ptr<TLoadAhead> ahead;
    {
        std::lock_guard<std::mutex> lock(gLoadAheadLock);
        ahead = std::move(gLoadAhead);
    }
    if (ahead && ahead->Worker.joinable())
        ahead->Worker.join();
    return ahead;
}

// Frees a library loaded ahead that is not taken, with what its load reported
// meanwhile: those reports name its items.
void Discard(std::unique_ptr<TLoadAhead> aAhead)
{
    if (!aAhead || !aAhead->Library)
        return;
    if (TUIManager* ui = GetUIManager())
        ui->DropDeferredUpdates();
    aAhead->Library.reset();
}

// The library loaded ahead from aFileName; nil when none was. Raises what its
// load raised.
std::unique_ptr<TGlobalRepository> TakeLoadedAhead(const QString& aFileName)
{
    std::unique_ptr<TLoadAhead> ahead = FinishLoadAhead();
    if (!ahead)
        return nullptr;
    if (ahead->FileName != aFileName) {
        Discard(std::move(ahead));
        return nullptr;
    }
    if (ahead->Error)
        std::rethrow_exception(ahead->Error);
    return std::move(ahead->Library);
}
} // namespace

void LoadGlobalRepositoryAhead(std::function<void(TGlobalRepository&)> aPrepare)
{
    if (GetGlobalRepository())
        return;
    const QString fileName = LocateGlobalRepositoryFile();
    if (fileName.isEmpty())
        return;
    auto ahead = std::make_unique<TLoadAhead>();
    ahead->FileName = fileName;
    TLoadAhead* raw = ahead.get();
    std::lock_guard<std::mutex> lock(gLoadAheadLock);
    if (gLoadAhead)
        return;
    try {
        raw->Worker = std::thread([raw, prepare = std::move(aPrepare)] {
            struct TDone
            {
                TLoadAhead* fAhead;
                ~TDone() { fAhead->Done.store(true); }
            } done { raw };
            try {
                // Three threads build its libraries while this one waits for
                // them in turn: what they report waits for the library's stage
                // (the caller defers it).
                raw->Library.reset(TGlobalRepository::LoadFromFile(raw->FileName, 3));
            } catch (...) {
                raw->Error = std::current_exception();
                return;
            }
            try {
                if (prepare && raw->Library)
                    prepare(*raw->Library);
            } catch (...) {
                // Only a head start: whoever takes the library does it again.
            }
        });
    } catch (const std::system_error&) {
        return; // no thread: the start-up loads it in its turn
    }
    gLoadAhead = std::move(ahead);
}

bool GlobalRepositoryLoadedAhead()
{
    std::lock_guard<std::mutex> lock(gLoadAheadLock);
    return gLoadAhead && gLoadAhead->Done.load();
}

void DiscardGlobalRepositoryLoadedAhead()
{
    Discard(FinishLoadAhead());
}

QString LocateGlobalRepositoryFile()
{
    return LocateGlobalRepositoryFile(CommandLineArguments());
}

QString LocateGlobalRepositoryFile(const QStringList& aArguments)
{
    if (FindCmdLineSwitch(aArguments, QStringLiteral("GlobalRepositoryEmpty"), nullptr))
        return QString();
    const QString candidate = GlobalRepositoryCandidate(aArguments, [](const QString& aNone) {
        TRegistry registry(GetRegistryRootKey());
        return registry.OpenKeyReadOnly(RepositorySettingsKey()) ? registry.ReadString(QStringLiteral("ActiveRepository"), aNone)
                                                                 : aNone;
    });
    return FileExists(candidate) ? candidate : QString();
}

QString GlobalRepositoryLoadFailure()
{
    return gLoadFailure;
}

QString LoadGlobalRepository()
{
    gLoadFailure.clear();
    if (GetGlobalRepository()) {
        DiscardGlobalRepositoryLoadedAhead();
        return QString();
    }
    TRegistry registry(GetRegistryRootKey());
    const bool settings = registry.OpenKey(RepositorySettingsKey(), true);
    if (FindCmdLineSwitch(QStringLiteral("GlobalRepositoryEmpty"))) {
        DiscardGlobalRepositoryLoadedAhead();
        SetGlobalRepository(TGlobalRepository::CreateManual());
        return QString();
    }
    const QString candidate = GlobalRepositoryCandidate(CommandLineArguments(), [&](const QString& aNone) {
        return settings ? registry.ReadString(QStringLiteral("ActiveRepository"), aNone) : aNone;
    });
    if (!FileExists(candidate)) {
        DiscardGlobalRepositoryLoadedAhead();
        gLoadFailure = TUiText::tr("Die Datei der Vesk Bibliothek wurde nicht gefunden.");
        return candidate;
    }
    try {
        std::unique_ptr<TGlobalRepository> ahead = TakeLoadedAhead(candidate);
        SetGlobalRepository(ahead ? ahead.release() : TGlobalRepository::LoadFromFile(candidate));
        if (!settings || !registry.WriteString(QStringLiteral("ActiveRepository"), candidate))
            throw std::runtime_error("ActiveRepository cannot be written");
    } catch (const std::exception& e) {
        TItem::Log(QStringLiteral("LoadGlobalRepository"), QStringLiteral("%1: %2").arg(candidate, QString::fromUtf8(e.what())), QString());
        gLoadFailure = TGlobalRepository::LoadFailureText(e);
        // What the load reported names items that are gone.
        if (TUIManager* ui = GetUIManager())
            ui->DropDeferredUpdates();
        FreeGlobalRepository();
    }
    return candidate;
}

void FreeGlobalRepository()
{
    TGlobalRepository* library = GetGlobalRepository();
    SetGlobalRepository(nullptr);
    delete library;
}
