#include "model/global_repository.h"
#include "platform/ui_text.h"
#include "model/binding_refresher.h"
#include "model/counted_objects.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/project.h"
#include "model/undo_recorder.h"
#include "model/window_services.h"
#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include "platform/program_paths.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/vesk_error.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace vesk::platform;

namespace
{
TGlobalRepository* gGlobalRepository = nullptr;

bool IsBackupName(const QString& aFileName) { return QFileInfo(aFileName).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) == 0; }

void ShowBox(TPromptKind aKind, TPromptButtons aButtons, const QString& aText)
{
    TPromptRequest r;
    r.kind = aKind;
    r.buttons = aButtons;
    r.text = aText;
    GetPromptService().MessageBox(r);
}

// The progress text of the status bar; not while the start-up splash runs on its own thread.
void SetProgressText(const QString& aText)
{
    if (!IsSplashActive())
        GetCountedObjects()->SetProgressInfo(aText);
}

void RefreshProjectStatusBar()
{
    if (TVeskIoTProject* project = GetProject())
        project->UpdateStatusBar();
}

QString NetworkCopySection() { return GetRegistrySettingsKey() + QStringLiteral("\\Repository"); }
} // namespace

TGlobalRepository* GetGlobalRepository() { return gGlobalRepository; }
void SetGlobalRepository(TGlobalRepository* aRepository) { gGlobalRepository = aRepository; }

TGlobalRepository::TGlobalRepository(TItem* aOwner) : TRepository(aOwner) {}

TGlobalRepository::~TGlobalRepository()
{
    fFileStream.reset();
    if (gGlobalRepository == this)
        gGlobalRepository = nullptr;
}

void TGlobalRepository::ReadCommandLineSwitches()
{
    fEditable = FindCmdLineSwitch(QStringLiteral("GlobalRepositoryEditable"));
    // The maker's network folder is a setting: without it there is no copy.
    fVeskNetworkCopy = FindCmdLineSwitch(QStringLiteral("GlobalRepositoryNetworkCopy")) && !NetworkCopyFolder().isEmpty();
    fCompressed = !FindCmdLineSwitch(QStringLiteral("GlobalRepositoryUncompressed"));
}

QString TGlobalRepository::NetworkCopyFolder()
{
    TRegistry registry(GetRegistryRootKey());
    if (!registry.OpenKeyReadOnly(NetworkCopySection()))
        return QString();
    return registry.ReadString(QStringLiteral("NetworkCopyFolder"));
}

void TGlobalRepository::SetNetworkCopyFolder(const QString& aFolder)
{
    TRegistry registry(GetRegistryRootKey());
    if (registry.OpenKey(NetworkCopySection(), true))
        registry.WriteString(QStringLiteral("NetworkCopyFolder"), aFolder);
}

TGlobalRepository* TGlobalRepository::LoadFromFile(const QString& aFileName)
{
    const QString universal = GetUniversalFileName(aFileName);
    if (universal.isEmpty() || !QFileInfo(universal).isFile())
        throw EVeskError(QStringLiteral("%1.LoadFromFile: File %2 does not exist!")
                             .arg(QString::fromLatin1(staticMetaObject.className()), aFileName));
    std::unique_ptr<TGlobalRepository> library(new TGlobalRepository());
    library->ReadCommandLineSwitches();
    library->fFileName = aFileName;
    if (library->fEditable)
        library->fFileStream = OpenLockedFile(universal, QIODevice::ReadWrite | QIODevice::ExistingOnly, true);
    if (!library->fFileStream) {
        // Held elsewhere or not editable: read-only, and nobody writes meanwhile.
        library->fEditable = false;
        QString error;
        library->fFileStream = OpenLockedFile(universal, QIODevice::ReadOnly, false, &error);
        if (!library->fFileStream)
            throw EVeskError(QStringLiteral("%1.LoadFromFile: File %2 cannot be opened (%3)!")
                                 .arg(QString::fromLatin1(staticMetaObject.className()), aFileName, error));
    }
    TDocumentReader reader;
    reader.LoadFromStream(*library, library->fFileStream.get());
    library->fLeftOut.Take(aFileName, reader.LoadProblems());
    return library.release();
}

QString TGlobalRepository::LoadFailureText(const std::exception& aError)
{
    const auto* document = dynamic_cast<const EDocumentError*>(&aError);
    if (!document)
        return TUiText::tr("Die Datei der Vesk Bibliothek kann nicht gelesen werden; die Einzelheiten stehen unter „Ereignisse“.");
    switch (document->Fault()) {
    case TDocumentFault::dfDamaged:
        return TUiText::tr("Die Datei der Vesk Bibliothek ist beschädigt.");
    case TDocumentFault::dfEmpty:
        return TUiText::tr("Die Datei der Vesk Bibliothek ist leer.");
    default:
        return TUiText::tr("Die Datei ist keine Vesk Bibliothek.");
    }
}

void TGlobalRepository::ReportLeftOutItems()
{
    fLeftOut.Report(fEditable ? TUiText::tr("Beim Laden der Vesk Bibliothek\r%1\rwurden Elemente ausgelassen, die nicht gelesen werden "
                                            "konnten:\r%2\rWird die Bibliothek in diese Datei gespeichert, fehlen sie darin; Sie werden "
                                            "vorher gefragt.")
                              : TUiText::tr("Beim Laden der Vesk Bibliothek\r%1\rwurden Elemente ausgelassen, die nicht gelesen werden "
                                            "konnten:\r%2"));
}

TGlobalRepository* TGlobalRepository::CreateManual()
{
    TUndoLockGuard lock;
    auto* library = TItem::CreateManual<TGlobalRepository>();
    const QFileInfo program(GetProgramFileName());
    library->fFileName = program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".vesklib");
    library->ReadCommandLineSwitches();
    return library;
}

bool TGlobalRepository::GetEditable() const { return fEditable; }

bool TGlobalRepository::GetModified() const { return fEditable && fModified; }

void TGlobalRepository::Modified()
{
    if (!fEditable || fModified)
        return;
    fModified = true;
    RefreshProjectStatusBar();
}

void TGlobalRepository::ResetModified()
{
    if (!GetModified())
        return;
    fModified = false;
    RefreshProjectStatusBar();
}

bool TGlobalRepository::SaveToFile()
{
    const QString waitText = TUiText::tr("Vesk Bibliothek %1 speichern...").arg(QFileInfo(fFileName).fileName());
    SetProgressText(waitText);
    struct TFinally
    {
        ~TFinally()
        {
            RefreshProjectStatusBar();
            SetProgressText(QString());
        }
    } finally;
    QString error;
    bool saved = false;
    if (!fEditable) {
        error = TUiText::tr("Die Vesk Bibliothek ist nicht bearbeitbar und kann daher nicht gespeichert werden!");
    } else {
        const QString universal = GetUniversalFileName(fFileName);
        if (!fFileStream) {
            QString openError;
            fFileStream = OpenLockedFile(universal, QIODevice::ReadWrite | QIODevice::ExistingOnly, true, &openError);
            if (!fFileStream)
                throw EVeskError(QStringLiteral("%1.SaveToFile: File %2 cannot be opened (%3)!")
                                     .arg(ClassName(), fFileName, openError));
        } else if (!fLeftOut.ConfirmOverwrite(
                       fFileName, TUiText::tr("Beim Laden der Vesk Bibliothek\r%1\rwurden Elemente ausgelassen, die nicht gelesen "
                                              "werden konnten (%2).\rWird die Bibliothek jetzt in diese Datei gespeichert, fehlen sie darin; die "
                                              "bisherige Datei bleibt als\r%3\rerhalten.\rWollen Sie die Bibliothek trotzdem in diese "
                                              "Datei speichern?"))) {
            return false;
        } else if (const bool promised = fLeftOut.PromisesBackup(fFileName);
                   fFileStream->size() > 0 && (promised || (!IsBackupName(fFileName) && fLeftOut.MakesBackup(fFileName)))) {
            // A failed backup is no reason to stop, unless the user agreed to
            // the save on its promise: then what the load left out has no
            // other copy. One that keeps what the load left out stays.
            int why = 0;
            if (!CopyToNewFile(*fFileStream, universal + QStringLiteral(".bak"), nullptr, &why) && promised)
                error = TUiText::tr("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rDie Vesk Bibliothek wurde daher "
                                    "nicht gespeichert; die Datei ist unverändert.")
                            .arg(fFileName + QStringLiteral(".bak"), FileWriteReasonText(why));
        }
        if (error.isEmpty())
            saved = TDocumentWriter::SaveToStream(*this, fFileStream.get(), waitText, fCompressed, error);
        if (saved) {
            fLeftOut.Saved(fFileName);
            if (fVeskNetworkCopy && !IsBackupName(fFileName))
                return NetworkCopy();
            fModified = false;
        }
    }
    if (!saved)
        ShowBox(TPromptKind::pkError, TPromptButtons::pbOK, TUiText::tr("Fehler beim Speichern der Vesk Bibliothek!") + QLatin1Char('\r') + error);
    return saved;
}

bool TGlobalRepository::NetworkCopy()
{
    const QString target = GetUniversalFileName(NetworkCopyFolder() + QLatin1Char('/') + QFileInfo(fFileName).fileName());
    const QString backup = target + QStringLiteral(".bak");
    if (QFile::exists(backup))
        QFile::remove(backup);
    if (QFile::exists(target))
        QFile::rename(target, backup);
    if (!NetworkCopyFolder().isEmpty() && CopyToNewFile(*fFileStream, target)) {
        fModified = false;
        return true;
    }
    ShowBox(TPromptKind::pkError, TPromptButtons::pbCancel, TUiText::tr("Fehler bei Vesk internern Netzwerkkopie auf Laufwerk M!"));
    return false;
}

bool TGlobalRepository::CloseQuery()
{
    if (!GetModified())
        return true;
    TPromptRequest r;
    r.kind = TPromptKind::pkConfirmation;
    r.buttons = TPromptButtons::pbYesNoCancel;
    r.text = TUiText::tr("Die Vesk Bibliothek wurde geändert!\rWollen Sie die Vesk Bibliothek speichern?");
    switch (GetPromptService().MessageBox(r)) {
    case TPromptResult::prYes:
        SaveToFile();
        return !GetModified();
    case TPromptResult::prNo:
        return true;
    default:
        return false;
    }
}

void TGlobalRepository::InitUserInterface()
{
    TUIManagerLockGuard lock;
    Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
}

void TGlobalRepository::DoneUserInterface()
{
    TUIManagerLockGuard lock;
    Notification(NotificationCode::DetachUserInterface, nullptr, nullptr, nullptr);
}
