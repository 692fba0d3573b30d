/*
 * Keeps a library together with the open file it came from and takes it through loading, change
 * marking, saving and the question at closing. LoadFromFile opens the file before reading it and
 * keeps the stream and a stamp of it; SaveToFile hands both to TDocumentFileSave, writes a whole
 * new file and takes over that file's stream and stamp. A library without a stream has no file
 * yet, so saving asks for a name. fEditable gates both the change mark and saving.
 */
#include "model/global_repository.h"
#include "platform/ui_text.h"
#include "model/binding_refresher.h"
#include "model/counted_objects.h"
#include "model/document_file_save.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/project.h"
#include "model/undo_recorder.h"
#include "model/window_services.h"
#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/folders.h"
#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include "platform/program_paths.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/vesk_error.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

using namespace vesk::platform;

namespace
{
// Not owned: SetGlobalRepository replaces the pointer without deleting the former library, and the
// destructor clears it only when it points to the object going away.
TGlobalRepository* gGlobalRepository = nullptr;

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

// Used by both ways of making a library. What it puts into fEditable is only the wish:
// LoadFromFile takes it back when the file cannot be opened for writing.
void TGlobalRepository::ReadCommandLineSwitches()
{
    fEditable = FindCmdLineSwitch(QStringLiteral("GlobalRepositoryEditable"));
    // The maker's network folder is a setting: without it there is no copy.
    fVeskNetworkCopy = FindCmdLineSwitch(QStringLiteral("GlobalRepositoryNetworkCopy")) && !NetworkCopyFolder().isEmpty();
    // Packed is the default; the switch turns it off.
    fCompressed = !FindCmdLineSwitch(QStringLiteral("GlobalRepositoryUncompressed"));
}

QString TGlobalRepository::NetworkCopyFolder()
{
    TRegistry registry(GetRegistryRootKey());
    // A missing section counts as an empty folder, which switches the network copy off.
    if (!registry.OpenKeyReadOnly(NetworkCopySection()))
        return QString();
    return registry.ReadString(QStringLiteral("NetworkCopyFolder"));
}

// Does not touch fVeskNetworkCopy of a library that already exists, which was worked out from the
// folder set at that time. NetworkCopy itself reads the folder afresh for its target.
void TGlobalRepository::SetNetworkCopyFolder(const QString& aFolder)
{
    TRegistry registry(GetRegistryRootKey());
    if (registry.OpenKey(NetworkCopySection(), true))
        registry.WriteString(QStringLiteral("NetworkCopyFolder"), aFolder);
}

// The caller owns the library returned. When anything raises on the way, the unique_ptr frees the
// half-built library and closes its file.
TGlobalRepository* TGlobalRepository::LoadFromFile(const QString& aFileName)
{
    const QString universal = GetUniversalFileName(aFileName);
    if (universal.isEmpty() || !QFileInfo(universal).isFile())
        throw EVeskError(QStringLiteral("%1.LoadFromFile: File %2 does not exist!")
                             .arg(QString::fromLatin1(staticMetaObject.className()), aFileName));
    std::unique_ptr<TGlobalRepository> library(new TGlobalRepository());
    library->ReadCommandLineSwitches();
    library->fFileName = aFileName;
    // ExistingOnly keeps the open from creating an empty file should the file vanish after the
    // check above.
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
    // Done only with the file open for writing, and before the stamp is taken and the content
    // read.
    if (library->fEditable)
        TDocumentFileSave::SettleCutOffSaves(universal);
    // Taken from the open stream and not by name, so that it describes the very file that is read
    // next.
    library->fFileStamp = TFileStamp::OfFile(*library->fFileStream, true);
    TDocumentReader reader;
    reader.LoadFromStream(*library, library->fFileStream.get());
    // Only stored here; the user hears of it when ReportLeftOutItems is called.
    library->fLeftOut.Take(aFileName, reader.LoadProblems());
    return library.release();
}

QString TGlobalRepository::LoadFailureText(const std::exception& aError)
{
    // Only EDocumentError carries a fault. Other errors, such as the one for a missing file, get
    // the general text that points to the log.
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
    // Only an editable library can be saved, so only its text warns that the items will be missing
    // from the file.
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
    // A proposal only: a program app.exe gives app.vesklib in the program's folder. fFileStream
    // stays empty, which is what makes SaveToFile ask for the real place.
    library->fFileName = program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".vesklib");
    library->ReadCommandLineSwitches();
    return library;
}

bool TGlobalRepository::GetEditable() const { return fEditable; }

// The mark counts only together with fEditable, so CloseQuery never asks about a read-only
// library.
bool TGlobalRepository::GetModified() const { return fEditable && fModified; }

void TGlobalRepository::Modified()
{
    // An already marked library returns here, so the status bar is refreshed at the first change
    // and not at each edit.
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

QString TGlobalRepository::AskFileName() const
{
    TFilePromptRequest request;
    request.save = true;
    request.caption = TUiText::tr("Vesk Bibliothek speichern");
    request.filter = TUiText::tr("Vesk Bibliothek (*.vesklib);;Alle Dateien (*)");
    request.filterIndex = 1;
    request.folder = DocumentsFolder();
    // Only the name is proposed, without its folder, since the dialog starts in the documents
    // folder.
    request.fileName = QFileInfo(fFileName).fileName();
    request.defaultExtension = QStringLiteral(".vesklib");
    QStringList files;
    int filterIndex = request.filterIndex;
    if (!GetPromptService().SelectFiles(request, files, filterIndex) || files.isEmpty())
        return QString();
    QString fileName = files.first();
    // A typed "parts" becomes "parts.vesklib", while "parts.old" keeps the suffix the user gave
    // it.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += request.defaultExtension;
    return fileName;
}

// The order is: settle the name, ask the questions, write the new file beside the old one, keep
// the backup, then commit. False stands for a cancel, a refusal or an error alike; errors are
// shown here, so the caller need not show them again. The change mark falls only at the very end.
bool TGlobalRepository::SaveToFile()
{
    struct TFinally
    {
        // Runs on every return, after the message boxes and the network copy, so the progress text
        // stays until all is done.
        ~TFinally()
        {
            RefreshProjectStatusBar();
            SetProgressText(QString());
        }
    } finally;
    // Gives false back so that an error path can show its message and leave in one statement.
    const auto failed = [](const QString& aError) {
        Ask(TPromptKind::pkError, TPromptButtons::pbOK, TUiText::tr("Fehler beim Speichern der Vesk Bibliothek!") + QLatin1Char('\r') + aError);
        return false;
    };
    if (!fEditable) {
        SetProgressText(TUiText::tr("Vesk Bibliothek %1 speichern...").arg(QFileInfo(fFileName).fileName()));
        return failed(TUiText::tr("Die Vesk Bibliothek ist nicht bearbeitbar und kann daher nicht gespeichert werden!"));
    }
    QString fileName = fFileName;
    if (!fFileStream) {
        // An empty library made at the start has no file of its own yet (the
        // name it was given lies in the program's folder): the user says
        // where it goes. Cancelling saves nothing and tells nothing.
        fileName = AskFileName();
        if (fileName.isEmpty())
            return false;
    }
    // The fourth argument is true just when the library has no file yet and the user has chosen
    // the name. The six texts are told apart by position alone: swapping two would still compile
    // and ask the wrong question.
    TDocumentFileSave save(
        fileName, fFileStream.get(), fFileStamp, !fFileStream,
        {TUiText::tr("Die Datei der Vesk Bibliothek\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder "
                     "umbenannt.\rDie Vesk Bibliothek wird jetzt wieder unter diesem Namen gespeichert."),
         TUiText::tr("Die Datei der Vesk Bibliothek\r%1\rwurde seit dem Laden oder letzten Speichern von einem anderen Programm "
                     "geändert oder ersetzt.\rWollen Sie die Datei mit der Vesk Bibliothek überschreiben?"),
         TUiText::tr("Die Datei der Vesk Bibliothek\r%1\rist noch nicht überschrieben: %2\rWollen Sie die Datei jetzt mit der "
                     "Vesk Bibliothek überschreiben?\rMit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und die Vesk "
                     "Bibliothek ungespeichert."),
         TUiText::tr("Fehler beim Speichern der Vesk Bibliothek!") + QLatin1Char('\r') +
             TUiText::tr("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rDie Vesk Bibliothek wurde daher "
                         "nicht gespeichert; die Datei ist unverändert."),
         TUiText::tr("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rWird die Vesk Bibliothek trotzdem "
                     "gespeichert, ist die bisherige Fassung danach weder in der Datei noch in einer Sicherung erhalten.\rWollen "
                     "Sie die Vesk Bibliothek trotzdem speichern?\rMit „Nein“ bleiben die Datei und ihre Sicherung unverändert."),
         TUiText::tr("Die Datei der Vesk Bibliothek\r%1\rkann nicht so gespeichert werden, dass alle, die sie bisher lesen oder "
                     "ändern durften, es weiter können:\r%2\rWollen Sie die Datei trotzdem überschreiben?")});
    // Another program's file is written over only when the user says so.
    if (!save.ConfirmTarget())
        return false;
    // Asked before save.Open, so a "No" leaves no new file to clean up.
    if (!fLeftOut.ConfirmOverwrite(
            fileName, TUiText::tr("Beim Laden der Vesk Bibliothek\r%1\rwurden Elemente ausgelassen, die nicht gelesen "
                                  "werden konnten (%2).\rWird die Bibliothek jetzt in diese Datei gespeichert, fehlen sie darin; die "
                                  "bisherige Datei bleibt als\r%3\rerhalten.\rWollen Sie die Bibliothek trotzdem in diese "
                                  "Datei speichern?")))
        return false;
    const QString waitText = TUiText::tr("Vesk Bibliothek %1 speichern...").arg(QFileInfo(fileName).fileName());
    SetProgressText(waitText);
    // Nothing stands beside the old file while a refusal shows.
    const auto notWritten = [&] {
        // Shared by the failures of Open, WriteToFile and Commit. It has to tell a file already in
        // its place from one that never got there, since only the first may become the library's
        // own file.
        if (save.File().Committed()) {
            // In place but not known to be on the disk: the library keeps
            // that file and stays changed.
            fFileStream = save.TakeFile(fFileStamp);
            fFileName = fileName;
            save.Discard();
            Ask(TPromptKind::pkError, TPromptButtons::pbOK,
                TUiText::tr("Die Vesk Bibliothek wurde in die Datei\r%1\rgeschrieben, doch das System hat nicht bestätigt, dass "
                            "sie auf dem Datenträger steht.\r%2\rDie Vesk Bibliothek bleibt als geändert markiert.")
                    .arg(fileName, save.File().ErrorText()));
            return false;
        }
        // The message below reads ErrorText after this call, so Discard has to leave the error in
        // place.
        save.Discard();
        return failed(TUiText::tr("Die Datei\r%1\rkonnte nicht geschrieben werden!").arg(fileName) + QLatin1Char('\r') +
                      save.File().ErrorText());
    };
    if (!save.Open())
        return save.Declined() ? false : notWritten();
    // The new content whole on the disk first, then the ".bak" copy beside
    // its place; the older copy goes only once the new file stands.
    QString error;
    int code = 0;
    if (!TDocumentWriter::WriteToFile(*this, save.File(), waitText, fCompressed, error, &code)) {
        // A code other than 0 is the file's error. With 0 the document could not be built, and
        // error already holds the whole text.
        if (code != 0)
            return notWritten();
        save.Discard();
        return failed(error);
    }
    QString refusal;
    if (!save.KeepBackup(fLeftOut, refusal)) {
        save.Discard();
        // An empty refusal means that there is nothing to tell; the save ends all the same.
        if (!refusal.isEmpty())
            Ask(TPromptKind::pkError, TPromptButtons::pbOK, refusal);
        return false;
    }
    if (!save.Commit()) {
        if (save.Declined())
            return false;
        // A refusal brings its own text; only what is left after both checks is reported as a
        // write error.
        if (!save.Refusal().isEmpty()) {
            Ask(TPromptKind::pkError, TPromptButtons::pbOK, save.Refusal());
            return false;
        }
        return notWritten();
    }
    // The library keeps the new file, locked as it was made.
    fFileStream = save.TakeFile(fFileStamp);
    // Stream, stamp and name move on together, so the next save starts from the file just written.
    // A library that had no file does not ask for a name again.
    fFileName = fileName;
    fLeftOut.Saved(fileName);
    // With a network copy the save counts as done only when the copy succeeds too: NetworkCopy
    // then clears the mark, and its failure gives false and leaves the library marked as changed.
    // A library saved under a backup name is not copied.
    if (fVeskNetworkCopy && !TDocumentFileSave::IsBackupName(fileName))
        return NetworkCopy();
    // Set directly and not through ResetModified, as the status bar is refreshed on leaving
    // anyway.
    fModified = false;
    return true;
}

// Copies from the stream the library holds open and not by file name, so the copy gets the bytes
// of the file just saved.
bool TGlobalRepository::NetworkCopy()
{
    const QString folder = NetworkCopyFolder();
    const QString target = GetUniversalFileName(folder + QLatin1Char('/') + QFileInfo(fFileName).fileName());
    int code = 0;
    // Without a folder or a stream nothing is tried; code stays 0 and the message below names no
    // reason.
    if (!folder.isEmpty() && fFileStream) {
        // The older copy goes to ".bak" (a failure there is ignored) and stays
        // whole in its place until the new one is complete; the ".bak" is
        // replaced only with it.
        TFileReplacement copy(target), backup(target + QStringLiteral(".bak"));
        // Each step runs only when the one before it succeeded, so the backup is prepared only
        // once the new copy is complete. The whole && expression decides the ?: choice: when there
        // is no backup, Commit gets nullptr and the copy still goes ahead.
        const bool done = copy.Open() && copy.CopyFrom(*fFileStream) && copy.Ready(fFileStream->size()) &&
                          copy.Commit(-1, PrepareBackupCopy(target, backup) && backup.File() ? &backup : nullptr);
        code = done ? 0 : copy.ErrorCode();
        if (done) {
            fModified = false;
            return true;
        }
    }
    QString text = TUiText::tr("Fehler bei Vesk internern Netzwerkkopie auf Laufwerk M!");
    if (code != 0)
        text += QLatin1Char('\r') + FileWriteReasonText(code);
    Ask(TPromptKind::pkError, TPromptButtons::pbCancel, text);
    return false;
}

// True means that the library may be closed.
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
        // The result is not looked at, the mark decides: a save that was cancelled or failed
        // leaves the library changed and so keeps it open.
        SaveToFile();
        return !GetModified();
    // The mark stays set, as the changes are given up and not saved.
    case TPromptResult::prNo:
        return true;
    // Cancel, and any answer other than Yes or No, stops the closing.
    default:
        return false;
    }
}

void TGlobalRepository::InitUserInterface()
{
    // The guard lives to the end of the function, so the whole notification runs under it.
    TUIManagerLockGuard lock;
    Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
}

void TGlobalRepository::DoneUserInterface()
{
    // Held around the detaching just as around the attaching in InitUserInterface.
    TUIManagerLockGuard lock;
    Notification(NotificationCode::DetachUserInterface, nullptr, nullptr, nullptr);
}
