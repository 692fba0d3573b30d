/*
 * Holds the one open project and takes it through its life: made empty or loaded from a file,
 * attached to the user interface, saved and freed. New and LoadFromFile free the current project
 * first, then put the new one into gProject; the AttachUserInterface notification completes its
 * system variables, marks it loaded and refreshes the windows. While the splash is active,
 * attaching is left to a later InitUserInterface. A project with a file keeps it open between
 * saves, and a successful save swaps that handle for the new file's.
 */
#include "model/project.h"
#include "platform/ui_text.h"
#include "model/binding_refresher.h"
#include "model/class_registry.h"
#include "model/counted_objects.h"
#include "model/document_file_save.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project_nodes.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "model/system_variables.h"
#include "model/undo_recorder.h"
#include "model/window_services.h"
#include "platform/drives.h"
#include "platform/format_date_time.h"
#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include "platform/program_paths.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/version_info.h"
#include "platform/vesk_error.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

using namespace vesk::platform;

namespace
{
// The open project, or null. The destructor clears it only when it points to the project being
// freed, so a project that failed to load leaves it alone.
TVeskIoTProject* gProject = nullptr;

void ShowError(const QString& aText, TPromptButtons aButtons = TPromptButtons::pbOK)
{
    Ask(TPromptKind::pkError, aButtons, aText);
}

// The progress text of the status bar; left alone while the splash loads on its own thread.
void SetProgressText(const QString& aText)
{
    if (!IsSplashActive())
        GetCountedObjects()->SetProgressInfo(aText);
}

bool HasExtension(const QString& aFileName, QLatin1String aExtension)
{
    // Only the part after the last dot counts: "a.veskiotc.bak" has the extension "bak".
    return QFileInfo(aFileName).suffix().compare(aExtension, Qt::CaseInsensitive) == 0;
}

QString KnownProjectsKey() { return GetRegistrySettingsKey() + QStringLiteral("\\KnownProjects"); }

QString VersionText(quint32 aMostSignificant, quint32 aLeastSignificant)
{
    QString text;
    FormatVersionText(text, aMostSignificant, aLeastSignificant, false);
    return text;
}

// Padded to eight digits: 66051 becomes 0x00010203, which ReadVersionWord turns back into 66051.
QString HexWord(quint32 aValue) { return QString::asprintf("0x%.8X", aValue); }

// A version word as written ("0x" and hexadecimal digits) or as a plain number; 0 when missing.
quint32 ReadVersionWord(const TJSONValue& aJSON, std::string_view aKey)
{
    const TJSONValue v = aJSON.Get(aKey);
    quint64 number = 0;
    // A JSON number is taken as it is; one that does not fit into 32 bits counts as missing.
    if (v.GetUInt64(number))
        return number <= 0xFFFFFFFFu ? quint32(number) : 0;
    QString text;
    if (!v.GetString(text))
        return 0;
    // "0x00010002", "$00010002" and "65538" all give 65538. Text that is no number or too large
    // gives 0, which CheckJSON then treats as the oldest version.
    text = text.trimmed();
    bool ok = false;
    quint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toULongLong(&ok, 16);
    else if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toULongLong(&ok, 16);
    else
        value = text.toULongLong(&ok, 10);
    return ok && value <= 0xFFFFFFFFu ? quint32(value) : 0;
}

// The libraries of the shared library that the library manager disables.
QList<QUuid> DisabledSharedLibraries()
{
    QList<QUuid> guids;
    TGlobalRepository* library = GetGlobalRepository();
    TBindingRefresher* m = GetBindingRefresher();
    // Without a library viewer the list stays empty, and a save then leaves out the
    // DisabledLibraries entry.
    if (!library || !m || !m->HasLibraryViewer())
        return guids;
    TResourceItemCollection collected;
    // The notification serves as a query: the matching items are gathered in the collection that
    // is passed along.
    library->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &collected);
    for (TResourceItem* item : collected.Items())
        if (item->DisabledInLibraryManager() && item->BelongsToGlobalRepository())
            guids.append(item->GUID());
    collected.Clear();
    return guids;
}

// Marks the shared library's library-manager items disabled exactly when listed.
void UpdateLibraryDisabledLibraries(const QList<QUuid>& aGUIDs)
{
    TGlobalRepository* library = GetGlobalRepository();
    TBindingRefresher* m = GetBindingRefresher();
    if (!library || !m || !m->HasLibraryViewer())
        return;
    TResourceItemCollection collected;
    library->Notification(NotificationCode::CollectLibraryItems, nullptr, nullptr, &collected);
    // Items that are not listed are enabled again, so an empty list clears what the project before
    // had disabled; New relies on this.
    for (TResourceItem* item : collected.Items())
        item->SetDisabledInLibraryManager(aGUIDs.contains(item->GUID()));
    collected.Clear();
}

// How the system lets us have a project file.
enum class TFileAccess
{
    faWritable,
    faReadOnly,
    faMissing,
    faInUse,
    faNoPermission,
    faOther
};

// Opens a project file for reading and writing, held exclusively; one the
// system lets us only read (write-protected, on a read-only medium) for
// reading, held shared, so that no other program of ours writes it meanwhile.
std::unique_ptr<QFile> OpenProjectFile(const QString& aUniversal, TFileAccess& aAccess, QString& aSystemText)
{
    int code = 0;
    std::unique_ptr<QFile> file = OpenLockedFile(aUniversal, QIODevice::ReadWrite | QIODevice::ExistingOnly, true, &aSystemText, &code);
    if (file) {
        aAccess = TFileAccess::faWritable;
        return file;
    }
    // Only a refusal to write is worth a second try for reading. A missing file or one held
    // elsewhere would fail again, and its first code tells the reason.
    if (code == EACCES || code == EPERM || code == EROFS) {
        file = OpenLockedFile(aUniversal, QIODevice::ReadOnly | QIODevice::ExistingOnly, false, &aSystemText, &code);
        if (file) {
            aAccess = TFileAccess::faReadOnly;
            return file;
        }
    }
    // After a second try the code is that of the second one, so a write-protected file that
    // another program holds is reported as in use and not as forbidden.
    if (code == ENOENT)
        aAccess = TFileAccess::faMissing;
    else if (code == EWOULDBLOCK)
        aAccess = TFileAccess::faInUse;
    else if (code == EACCES || code == EPERM)
        aAccess = TFileAccess::faNoPermission;
    else
        aAccess = TFileAccess::faOther;
    return nullptr;
}

// Why a project file cannot be opened, for the user; aInUse is the text for a
// file another program holds.
QString AccessRefusalText(const QString& aFileName, TFileAccess aAccess, const QString& aSystemText, const QString& aInUse)
{
    // The text for a file in use comes from the caller, because the check before opening and the
    // opening itself word it differently. The system's own message appears only in the default
    // case.
    switch (aAccess) {
    case TFileAccess::faMissing:
        return TUiText::tr("Das Projekt\r%1\rwurde nicht gefunden!").arg(aFileName);
    case TFileAccess::faInUse:
        return aInUse;
    case TFileAccess::faNoPermission:
        return TUiText::tr("Der Zugriff auf das Projekt\r%1\rist nicht möglich, da Ihnen die Berechtigung zum Lesen der Datei fehlt!")
            .arg(aFileName);
    default:
        // Both markers are replaced in one call, so a "%2" within the file name is not mistaken
        // for a marker.
        return TUiText::tr("Der Zugriff auf das Projekt\r%1\rist nicht möglich!\r%2").arg(aFileName, aSystemText);
    }
}

// Why a project file cannot be made (aCreate) or written: the file and the
// reason aFile gives, in the user's language.
QString WriteFailureText(const QString& aFileName, bool aCreate, const TFileReplacement& aFile)
{
    const QString what = aCreate ? TUiText::tr("Die Datei\r%1\rkonnte nicht erstellt werden!").arg(aFileName)
                                 : TUiText::tr("Die Datei\r%1\rkonnte nicht geschrieben werden!").arg(aFileName);
    QString text = TUiText::tr("Fehler beim Speichern des Projektes!") + QLatin1Char('\r') + what + QLatin1Char('\r') + aFile.ErrorText();
    // A file mounted on its name, or in a folder the user may not make files
    // in, is only ever written elsewhere. The box offers no other place
    // itself: the text says where the command is.
    if (aFile.OnlyElsewhere())
        text += QLatin1Char('\r') + TUiText::tr("An einer anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit "
                                                "„Speichern unter...“.");
    return text;
}

// Whether aPath names the file that aOpen holds open.
bool IsSameFile(const QFile& aOpen, const QString& aPath)
{
    // Compares the file behind the handle with the one the path leads to, not the names, so
    // another spelling of the path still matches.
    return TFileStamp::OfFile(aOpen).SameFile(TFileStamp::OfPath(aPath));
}

// Frees the current project (its destructor detaches it and empties the slot).
void FreeCurrentProject()
{
    // Also fine without a project, since deleting null does nothing.
    delete gProject;
    gProject = nullptr;
}
} // namespace

TVeskIoTProject* GetProject() { return gProject; }

// Construction -----------------------------------------------------------------------

TVeskIoTProject::TVeskIoTProject(TItem* aOwner) : TResourceItem(aOwner), fRepository(new TRepository(this)) {}

// The order matters. The user interface is detached while the project and its store still exist;
// then gProject is emptied, the store is freed and the refresher cleaned up, and the file is
// closed after that. Whatever is shared (status bar, refresher, undo recorder) is touched only for
// the current project, so freeing one whose loading failed does not disturb it.
TVeskIoTProject::~TVeskIoTProject()
{
    // Remembered now, because gProject is emptied below while later steps still depend on the
    // answer.
    const bool current = gProject == this;
    TUndoLockGuard undoLock;
    {
        TUIManagerLockGuard uiLock;
        if (current) {
            // A failure while detaching is no reason to keep the project.
            try {
                Notification(NotificationCode::DetachUserInterface, nullptr, nullptr, nullptr);
            } catch (const std::exception& e) {
                // Logged and not passed on: an exception that leaves a destructor ends the
                // program.
                TItem::Log(QStringLiteral("TVeskIoTProject.Destroy"), QString::fromUtf8(e.what()), QString());
            }
            gProject = nullptr;
            // With gProject already null this blanks the status bar texts, provided that the
            // project had been loaded.
            UpdateStatusBar();
        }
        if (TRepository* store = fRepository) {
            // The store is unhooked on both sides before it is freed: the project no longer points
            // to it, and it has no owner left.
            fRepository = nullptr;
            store->SetOwner(nullptr);
            delete store;
        }
        if (current)
            if (TBindingRefresher* m = GetBindingRefresher())
                m->Cleanup();
    }
    // Closing the handle also gives up the hold on the file, so that it can be opened again.
    fFileStream.reset();
    if (current)
        if (TUndoRecorder* undo = GetUndoRecorder())
            undo->Cleanup();
}

void TVeskIoTProject::BecomeCurrentAndAttach()
{
    // Set before the notification, because attaching ends in UpdateStatusBar, which takes its
    // texts from gProject and would blank them for null.
    gProject = this;
    Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
}

// Puts an empty project in place of the current one. Nothing here asks about unsaved changes; that
// is the part of CloseQuery, which has to come before.
TVeskIoTProject* TVeskIoTProject::New()
{
    TUIManagerLockGuard uiLock;
    TUndoLockGuard undoLock;
    FreeCurrentProject();
    UpdateLibraryDisabledLibraries({});
    auto* project = TItem::CreateManual<TVeskIoTProject>();
    project->BecomeCurrentAndAttach();
    return project;
}

bool TVeskIoTProject::IsCompressedFileName(const QString& aFileName)
{
    // A backup takes its kind from the rest of its name: "Haus.veskiotc.bak" counts as compressed,
    // "Haus.bak" does not. For any other extension the last part alone decides.
    if (!HasExtension(aFileName, QLatin1String("bak")))
        return HasExtension(aFileName, QLatin1String("veskiotc"));
    return aFileName.contains(QLatin1String(".veskiotc"), Qt::CaseInsensitive);
}

bool TVeskIoTProject::CanLoad(const QString& aFileName, bool aShowErrors)
{
    // The open project's file under any name (another spelling, a link); names
    // that differ only in case are two files here.
    if (gProject && gProject->IsOwnFile(aFileName)) {
        if (aShowErrors)
            Ask(TPromptKind::pkInformation, TPromptButtons::pbOK,
                TUiText::tr("Das Projekt\r%1\rist bereits geöffnet.").arg(aFileName));
        return false;
    }
    // Tried out while the current project is still open, since LoadFromFile frees it before
    // opening the new file. The answer holds for this moment only, so LoadFromFile opens and
    // judges the file again.
    const QString refusal = LoadRefusalText(aFileName);
    if (!refusal.isEmpty() && aShowErrors)
        ShowError(refusal);
    return refusal.isEmpty();
}

bool TVeskIoTProject::IsOwnFile(const QString& aFileName) const
{
    const TFileStamp other = TFileStamp::OfPath(GetUniversalFileName(aFileName));
    // With a handle the open file itself is compared, whatever its name is by now. Without one the
    // remembered name is looked up, and a project that has no name owns no file.
    if (fFileStream)
        return TFileStamp::OfFile(*fFileStream).SameFile(other);
    return !fFileName.isEmpty() && TFileStamp::OfPath(GetUniversalFileName(fFileName)).SameFile(other);
}

QString TVeskIoTProject::LoadRefusalText(const QString& aFileName)
{
    const QString universal = GetUniversalFileName(aFileName);
    // A folder of that name is reported as not found as well.
    if (!QFileInfo(universal).isFile())
        return TUiText::tr("Das Projekt\r%1\rwurde nicht gefunden!").arg(aFileName);
    TFileAccess access;
    QString systemText;
    // The handle lives only within this condition, so the file is free again before anyone loads
    // it.
    if (OpenProjectFile(universal, access, systemText))
        return QString();
    return AccessRefusalText(aFileName, access, systemText,
                             TUiText::tr("Der Zugriff auf das Projekt\r%1\rist nicht möglich da dieses bereits in einem anderen "
                                         "Programm geöffnet ist!")
                                 .arg(aFileName));
}

QString TVeskIoTProject::LoadFailureText(const QString& aFileName, const std::exception& aError)
{
    // Only a document error can say what is wrong with the file. For any other exception the text
    // sends the user to the event list.
    const auto* document = dynamic_cast<const EDocumentError*>(&aError);
    if (!document)
        return TUiText::tr("Das Projekt\r%1\rkann nicht geöffnet werden!\rDie Einzelheiten stehen unter „Ereignisse“.").arg(aFileName);
    switch (document->Fault()) {
    case TDocumentFault::dfDamaged:
        return TUiText::tr("Das Projekt\r%1\rkann nicht geöffnet werden, da die Datei beschädigt ist!").arg(aFileName);
    case TDocumentFault::dfEmpty:
        return TUiText::tr("Das Projekt\r%1\rkann nicht geöffnet werden, da die Datei leer ist!").arg(aFileName);
    // Faults other than damaged and empty mean that the file is no project file.
    default:
        return TUiText::tr("Die Datei\r%1\rist keine Projektdatei des Vesk Tessaros und kann daher nicht geöffnet werden!").arg(aFileName);
    }
}

// Frees the current project before opening the file, so after a refusal no project is open; call
// CanLoad first to find most refusals in time. The new project belongs to a unique_ptr and becomes
// current only once it is read and its version accepted, so an exception before that frees it.
// Failures come as exceptions, never as a null result.
TVeskIoTProject* TVeskIoTProject::LoadFromFile(const QString& aFileName)
{
    const QString universal = GetUniversalFileName(aFileName);
    const QString shortName = QFileInfo(aFileName).fileName();
    // Asked once, so that the whole load follows one way. While the splash is active no box is
    // shown here and the user interface is not attached; InitUserInterface and ShowOpenNotes
    // remain for later.
    const bool splash = IsSplashActive();
    SetProgressText(TUiText::tr("Projekt %1 öffnen...").arg(shortName));
    // The second argument is true only for files above 4 MB (4194304 bytes). The result may be
    // null, which is tested further down.
    TWaitForm* wait = ShowWaitForm(TUiText::tr("Projekt %1 öffnen...").arg(shortName), QFileInfo(universal).size() > 4194304);
    struct TFinally
    {
        // Refers to the variable wait and not to a copy, so the early close below and the
        // destructor work on the same pointer. Standing before the lock guards, the destructor
        // runs on every way out and after they are released.
        TWaitForm*& fWait;
        ~TFinally()
        {
            CloseWaitForm(fWait);
            SetProgressText(QString());
        }
    } finally{wait};
    {
        TUndoLockGuard undoLock;
        FreeCurrentProject();
        UpdateWaitForm(wait, 1, 4);
        TUIManagerLockGuard uiLock;
        std::unique_ptr<TVeskIoTProject> project(new TVeskIoTProject());
        TFileAccess access;
        QString systemText;
        project->fFileStream = OpenProjectFile(universal, access, systemText);
        if (!project->fFileStream) {
            const QString refusal = AccessRefusalText(aFileName, access, systemText,
                                                      TUiText::tr("Die Datei wird bereits verwendet und kann daher nicht geöffnet werden!"));
            // While the splash is active only the exception carries the reason.
            if (!splash)
                ShowError(refusal);
            throw EProjectRefused(refusal);
        }
        project->fReadOnly = access == TFileAccess::faReadOnly;
        // Done only while the file is held for writing, and before its stamp is taken; a file open
        // for reading is left as it is.
        if (!project->fReadOnly)
            TDocumentFileSave::SettleCutOffSaves(universal);
        // WriteFile hands this stamp to the save, which can tell by it that another program has
        // changed or replaced the file since.
        project->fFileStamp = TFileStamp::OfFile(*project->fFileStream, true);
        // Must come before the reading: CheckJSON clears the name when the user opens a file of a
        // newer version anyway, and setting it afterwards would bring it back.
        project->fFileName = aFileName;
        TDocumentReader reader;
        reader.LoadFromStream(*project, project->fFileStream.get(), wait);
        // Both take the reader's one list of problems: this one for elements that were left out,
        // the next for references without a target. ShowOpenNotes reports them, and WriteFile asks
        // about the left-out ones again before it overwrites the file.
        project->fLeftOut.Take(aFileName, reader.LoadProblems());
        project->fUnresolved.Take(aFileName, reader.LoadProblems());
        // Still set when the splash allowed no question or the user declined one. The exception
        // frees the project through its unique_ptr.
        if (project->fVersionRefused)
            throw EProjectRefused(
                TUiText::tr("Das Projekt\r%1\rwurde mit einer neueren Version des Vesk Tessaros erstellt und daher nicht geöffnet!\r"
                            "Über „Projekt > Öffnen...“ können Sie es trotzdem öffnen.")
                    .arg(aFileName));
        // From here on gProject owns the project, and an exception below no longer frees it.
        gProject = project.release();
        SetProgressText(TUiText::tr("Projekt %1 initialisieren...").arg(shortName));
        if (!splash) {
            gProject->InitUserInterface();
            UpdateWaitForm(wait, 4, 4);
            // The pause lets a shown wait window show its end; without one it only costs.
            if (wait)
                QThread::msleep(100);
        }
    }
    // Told once the project shows and the locks are free.
    if (!splash) {
        // Closed now and not only by TFinally, so that the wait window is gone before the boxes of
        // ShowOpenNotes appear.
        CloseWaitForm(wait);
        SetProgressText(QString());
        gProject->ShowOpenNotes();
    }
    return gProject;
}

void TVeskIoTProject::ShowOpenNotes()
{
    // The flag limits this note to one showing for each project object, however often the method
    // is called.
    if (fReadOnly && !fReadOnlyNoted) {
        fReadOnlyNoted = true;
        Ask(TPromptKind::pkInformation, TPromptButtons::pbOK,
            TUiText::tr("Das Projekt\r%1\rist schreibgeschützt und wurde daher nur zum Lesen geöffnet.\rÄnderungen speichern Sie mit "
                        "„Speichern unter...“ in einer anderen Datei.")
                .arg(fFileName));
    }
    fLeftOut.Report(TUiText::tr("Beim Öffnen des Projektes\r%1\rwurden Elemente ausgelassen, die nicht gelesen werden konnten:\r%2\r"
                                "Wird das Projekt in diese Datei gespeichert, fehlen sie darin; Sie werden vorher gefragt."));
    fUnresolved.Report(TUiText::tr("Das Projekt\r%1\rverweist auf Elemente, die weder das Projekt noch die geladene Vesk Bibliothek enthält "
                                   "(etwa aus einer anderen Vesk Bibliothek):\r%2\rDiese Verweise bleiben beim Speichern unverändert erhalten "
                                   "und gelten wieder, sobald das Projekt mit der Vesk Bibliothek geöffnet wird, die diese Elemente enthält."));
}

// Persistence --------------------------------------------------------------------------

bool TVeskIoTProject::CheckJSON(const TJSONValue& aJSON)
{
    // Cleared here, set once a newer version is found and cleared again only after all three
    // confirmations. Each refusal in between therefore leaves it set, which is how LoadFromFile
    // tells this case from a damaged file.
    fVersionRefused = false;
    if (!TResourceItem::CheckJSON(aJSON))
        return false;
    quint32 flags = 0, programHigh = 0, programLow = 0;
    const TJSONValue version = aJSON.Get("Version");
    // Without a version of the program or a Version object in the file there is nothing to
    // compare, and the file is accepted.
    if (!GetProgramFileVersion(flags, programHigh, programLow) || !version.IsObject())
        return true;
    const quint32 fileHigh = ReadVersionWord(version, "HighVersion");
    const quint32 fileLow = ReadVersionWord(version, "LowVersion");
    // Major, minor and build compared in this order: an older file always opens.
    auto key = [](quint32 aHigh, quint32 aLow) { return std::tuple(quint16(aHigh >> 16), quint16(aHigh), quint16(aLow)); };
    // High 0x00020005 with low 0x00000011 becomes (2, 5, 17). Against a program of (2, 4, 90) it
    // is newer, because the minor number decides before the build. The upper half of the low word
    // is left out, so files that differ only there open without a question.
    if (key(fileHigh, fileLow) <= key(programHigh, programLow))
        return true;
    fVersionRefused = true;
    // No question is asked during the splash; the text of the exception in LoadFromFile tells the
    // user how to open the file afterwards.
    if (IsSplashActive())
        return false;
    const QString text =
        TUiText::tr("Das Projekt wurde mit einer neueren Version (%1) des Vesk Tessaros erstellt.\rDie aktuelle Version des Vesk Tessaros ist "
           "jedoch %2!\rPrüfen Sie daher bitte ob ein Update für den Vesk Tessaro zur Verfügung steht!\r\rDas Öffnen des Projektes mit "
           "dieser Version ist möglich, es können jedoch Daten und Informationen verloren gehen!\rWir empfehlen diese Vorgehensweise "
           "daher ausdrücklich NICHT!\rSind Sie sich wirklich sicher, dass Sie das Projekt trotzdem öffnen wollen?")
            .arg(VersionText(fileHigh, fileLow), VersionText(programHigh, programLow));
    // Only Yes goes on; every other answer keeps the project closed. The next two questions work
    // the same way, the second with Ignore as the answer that continues.
    if (Ask(TPromptKind::pkWarning, TPromptButtons::pbYesNoCancel, text, TPromptResult::prCancel) != TPromptResult::prYes)
        return false;
    if (Ask(TPromptKind::pkConfirmation, TPromptButtons::pbAbortIgnore, TUiText::tr("Wollen Sie unsere Warnung wirklich ignorieren und trotzdem fortfahren?"),
            TPromptResult::prAbort) != TPromptResult::prIgnore)
        return false;
    if (Ask(TPromptKind::pkConfirmation, TPromptButtons::pbYesNoCancel,
            TUiText::tr("Wir empfehlen Ihnen das Projekt unter einem neuen Namen zu speichern, daher werden Sie beim Speichern nach einem neuen "
               "Projektnamen gefragt!\rSind Sie wirklich sicher, dass Sie fortfahren wollen?"),
            TPromptResult::prCancel) != TPromptResult::prYes)
        return false;
    // The last question announced a save under a new name, so the project lets go of the name of
    // the newer file.
    fFileName.clear();
    fVersionRefused = false;
    return true;
}

const TPropertyTable<TVeskIoTProject>& TVeskIoTProject::Properties()
{
    using C = TVeskIoTProject;
    using P = TPropertyTable<C>;
    // Between the computed version record and the hand-written libraries and
    // store. The project is never assigned and its setters record no undo.
    static const P table{
        P::Integer("AnimationFilterIndex", &C::fAnimationFilterIndex).Unpublished(),
        P::String("AnimationInitialDir", &C::fAnimationInitialDir).Unpublished(),
        P::Integer("SoundFilterIndex", &C::fSoundFilterIndex).Unpublished(),
        P::String("SoundInitialDir", &C::fSoundInitialDir).Unpublished(),
        P::Boolean("LiveTest", &C::fLiveTest),
        P::Enum("LibraryViewStyle", &C::fLibraryViewStyle),
    };
    // Loading and saving both go through this one table, so an entry added here is read and
    // written alike.
    return table;
}

void TVeskIoTProject::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // By hand: the shared libraries' state and the store.
    QList<QUuid> disabled;
    ReadGUIDArrayFromJSON(aJSON, "DisabledLibraries", disabled);
    // The list starts out empty, so a file without the entry enables all the shared libraries
    // again that the project before had disabled.
    UpdateLibraryDisabledLibraries(disabled);
    TItem* child = nullptr;
    // When the file has no store or it cannot be loaded, the empty one from the constructor stays,
    // so fRepository is not null afterwards. A loaded one is put in place before the old one is
    // freed.
    if (LoadClass(this, aJSON, aLoader, "Repository", child, &TRepository::staticMetaObject)) {
        TRepository* old = fRepository;
        fRepository = static_cast<TRepository*>(child);
        old->SetOwner(nullptr);
        delete old;
    }
}

void TVeskIoTProject::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    aJSON.Key("Version");
    aJSON.BeginObject();
    quint32 flags = 0, high = 0, low = 0;
    const bool known = GetProgramFileVersion(flags, high, low);
    // Without a known version the three words are left out. CheckJSON reads missing words as 0, so
    // such a file opens in any version without a question.
    if (known) {
        WriteStringToJSON(aJSON, "FileFlags", HexWord(flags));
        WriteStringToJSON(aJSON, "HighVersion", HexWord(high));
        WriteStringToJSON(aJSON, "LowVersion", HexWord(low));
    }
    WriteStringToJSON(aJSON, "Program", known ? VersionText(high, low) : QStringLiteral("Unknown"));
    WriteStringToJSON(aJSON, "Windows", GetWindowsVersionText(true));
    // Taken once for both entries, so that a save around midnight cannot join the date of one day
    // with the time of the next.
    const QDateTime now = QDateTime::currentDateTime();
    WriteStringToJSON(aJSON, "Date", FormatDateTime(QStringLiteral("dd.mm.yyyy"), now, FormatSettingsOf(false)));
    // Minutes are written as nn here, since mm stands for the month.
    WriteStringToJSON(aJSON, "Time", FormatDateTime(QStringLiteral("hh:nn:ss"), now, FormatSettingsOf(false)));
    aJSON.EndObject();
    Properties().Save(*this, aJSON, aParams);
    const QList<QUuid> disabled = DisabledSharedLibraries();
    // An absent entry and an empty list mean the same when loading.
    if (!disabled.isEmpty())
        WriteGUIDArrayToJSON(aJSON, "DisabledLibraries", disabled);
    WriteObjectToJSON(aJSON, "Repository", fRepository, aParams);
}

void TVeskIoTProject::ReportSaveToAnalytics()
{
    const auto& services = WindowServices();
    // Runs only when the service is set and says yes and the shared library exists. The figures
    // are collected before TrackProject gets the project.
    if (services.AnalyticsEnabled && services.AnalyticsEnabled() && GetGlobalRepository()) {
        CollectAnalyticInformation();
        if (services.TrackProject)
            services.TrackProject(this);
    }
}

bool TVeskIoTProject::SaveToFile()
{
    ReportSaveToAnalytics();
    // Returns False without a box, so a caller has to offer another name itself, as CloseQuery
    // does.
    if (!HasWritableFile())
        return false;
    return WriteFile(fFileName, false);
}

bool TVeskIoTProject::SaveAsToFile(const QString& aFileName)
{
    const QString universal = GetUniversalFileName(aFileName);
    // Its own file under another spelling: a plain save.
    if (fFileStream && !fReadOnly && IsSameFile(*fFileStream, universal)) {
        // SaveToFile writes to fFileName, so the new spelling has to stand there first; if the
        // save fails the old one comes back.
        const QString oldName = std::exchange(fFileName, aFileName);
        if (SaveToFile())
            return true;
        fFileName = oldName;
        UpdateStatusBar();
        return false;
    }
    // Reported here only for a true save as, because the branch above reports through SaveToFile;
    // one save is thus counted once.
    ReportSaveToAnalytics();
    return WriteFile(aFileName, true);
}

// Keeps the old file whole until the commit: confirm the target, settle the GUID, open the new
// file, write it, keep a backup, commit, then take over the new handle. Up to the GUID step a
// plain return is enough, since nothing has changed; after it each failure has to go through
// failed, which puts the project's state back. False also covers a file that was written but not
// confirmed to be on the disk.
bool TVeskIoTProject::WriteFile(const QString& aFileName, bool aNewFile)
{
    // For a save as no handle is passed, because the file held open is not the target. The six
    // texts are matched by position, so their order and their markers must stay as they are.
    TDocumentFileSave save(
        aFileName, aNewFile ? nullptr : fFileStream.get(), fFileStamp, aNewFile,
        {TUiText::tr("Die Projektdatei\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder umbenannt.\r"
                     "Das Projekt wird jetzt wieder unter diesem Namen gespeichert."),
         TUiText::tr("Die Projektdatei\r%1\rwurde seit dem Öffnen oder letzten Speichern von einem anderen Programm geändert "
                     "oder ersetzt.\rWollen Sie die Datei mit dem Projekt überschreiben?"),
         TUiText::tr("Die Projektdatei\r%1\rist noch nicht überschrieben: %2\rWollen Sie die Datei jetzt mit dem Projekt "
                     "überschreiben?\rMit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und das Projekt ungespeichert."),
         TUiText::tr("Fehler beim Speichern des Projektes!") + QLatin1Char('\r') +
             TUiText::tr("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rDas Projekt wurde daher nicht "
                         "gespeichert; die Datei ist unverändert."),
         TUiText::tr("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\r%2\rWird das Projekt trotzdem gespeichert, ist "
                     "die bisherige Fassung danach weder in der Datei noch in einer Sicherung erhalten.\rWollen Sie das Projekt "
                     "trotzdem speichern?\rMit „Nein“ bleiben die Datei und ihre Sicherung unverändert."),
         TUiText::tr("Die Projektdatei\r%1\rkann nicht so gespeichert werden, dass alle, die sie bisher lesen oder ändern durften, "
                     "es weiter können:\r%2\rWollen Sie die Datei trotzdem überschreiben?\rMit „Nein“ bleibt sie unverändert; an einer "
                     "anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit „Speichern unter...“.")});
    // A reference into save, which lives to the end of the method and so outlasts the registry
    // write after the commit.
    const QString& universal = save.Universal();
    if (!save.ConfirmTarget())
        return false;
    if (!fLeftOut.ConfirmOverwrite(
            aFileName, TUiText::tr("Beim Öffnen des Projektes\r%1\rwurden Elemente ausgelassen, die nicht gelesen werden konnten (%2).\r"
                                   "Wird das Projekt jetzt in diese Datei gespeichert, fehlen sie darin; die bisherige Datei bleibt als\r%3\r"
                                   "erhalten.\rWollen Sie das Projekt trotzdem in diese Datei speichern?")))
        return false;
    // Kept for failed, because the registry step below may give the project another GUID and mark
    // it as changed.
    const QUuid oldGUID = GUID();
    const bool oldModified = fModified;
    // A project copied to another path or computer takes a GUID of its own;
    // the path is known by it once the file holds it.
    bool newGUID = false;
    {
        TRegistry registry(GetRegistryRootKey());
        if (registry.OpenKey(KnownProjectsKey(), true)) {
            const QString known = registry.ReadString(universal);
            // Any text but this project's GUID, an empty one included, leads to a new GUID. A
            // project saved to A as G1 finds G1 there at the next save and keeps it; saved to B,
            // where G1 is not listed, it becomes G2.
            if (known.compare(GUIDToString(GUID()), Qt::CaseInsensitive) != 0) {
                SetGUID(CreateGUID());
                Modified();
                newGUID = true;
            }
        }
    }
    const QString waitText = TUiText::tr("Projekt %1 speichern...").arg(QFileInfo(aFileName).fileName());
    SetProgressText(waitText);
    // Ends a save that did not succeed and returns False in both branches, so that callers can
    // return its result directly. The text is built before the call, while save.File() still
    // stands, since the second branch discards the new file.
    const auto failed = [&](const QString& aText, TPromptButtons aButtons = TPromptButtons::pbOK) {
        // Here the target already holds the new content, so the old GUID must not come back; aText
        // is not used, as the box tells this special case.
        if (save.File().Committed()) {
            // In place but not known to be on the disk (the folder could not
            // be synced): the project keeps that file and its changed mark.
            fFileStream = save.TakeFile(fFileStamp);
            fFileName = aFileName;
            fReadOnly = false;
            fModified = true;
            ShowError(TUiText::tr("Das Projekt wurde in die Datei\r%1\rgeschrieben, doch das System hat nicht bestätigt, dass "
                                  "sie auf dem Datenträger steht.\r%2\rDas Projekt bleibt als geändert markiert.")
                          .arg(aFileName, save.File().ErrorText()),
                      TPromptButtons::pbOK);
            UpdateStatusBar();
            SetProgressText(QString());
            return false;
        }
        // Nothing was written, so nothing changed: no new file stands beside
        // the old one while the box shows, and the project keeps its GUID
        // and its changed mark as they were.
        save.Discard();
        SetGUID(oldGUID);
        fModified = oldModified;
        // An empty text means that the user has just declined in a question and needs no further
        // box.
        if (!aText.isEmpty())
            ShowError(aText, aButtons);
        UpdateStatusBar();
        SetProgressText(QString());
        return false;
    };
    // Opening can also end with the user declining, which is told apart here so that this is not
    // shown as an error.
    if (!save.Open())
        return failed(save.Declined() ? QString() : WriteFailureText(aFileName, aNewFile, save.File()),
                      aNewFile ? TPromptButtons::pbCancel : TPromptButtons::pbOK);
    // The new content whole on the disk first, then the ".bak" copy beside
    // its place; the older copy goes only once the new file stands.
    QString error;
    int errorCode = 0;
    // A code other than 0 means that the file could not be written, and the file gives the reason.
    // With 0 the writer itself failed and error holds its message.
    if (!TDocumentWriter::WriteToFile(*this, save.File(), waitText, IsCompressedFileName(aFileName), error, &errorCode))
        return failed(errorCode != 0 ? WriteFailureText(aFileName, false, save.File())
                                     : TUiText::tr("Fehler beim Speichern des Projektes!") + QLatin1Char('\r') + error);
    QString refusal;
    if (!save.KeepBackup(fLeftOut, refusal))
        return failed(refusal);
    // Three ways to fail: declined by the user gives no box, a refusal of the save's own is shown
    // as it stands, and otherwise the file's reason is put into words.
    if (!save.Commit())
        return failed(save.Declined() ? QString() : !save.Refusal().isEmpty() ? save.Refusal() : WriteFailureText(aFileName, false, save.File()));
    // Entered only after the commit, so a failed save leaves no path listed with a GUID that its
    // file does not hold. An unchanged GUID is listed already.
    if (newGUID) {
        TRegistry registry(GetRegistryRootKey());
        if (registry.OpenKey(KnownProjectsKey(), true))
            registry.WriteString(universal, GUIDToString(GUID()));
    }
    // The project keeps the new file, locked as it was made; the old one closes.
    fFileStream = save.TakeFile(fFileStamp);
    fFileName = aFileName;
    fReadOnly = false;
    fModified = false;
    fLeftOut.Saved(aFileName);
    UpdateStatusBar();
    SetProgressText(QString());
    return true;
}

bool TVeskIoTProject::CloseQuery()
{
    if (!fModified)
        return true;
    switch (Ask(TPromptKind::pkConfirmation, TPromptButtons::pbYesNoCancel, TUiText::tr("Das Projekt wurde geändert!\rWollen Sie das Projekt speichern?"))) {
    case TPromptResult::prNo:
        // The changes are given up; True lets the caller go on without saving.
        return true;
    case TPromptResult::prYes:
        // Without a file to write into (never saved, only readable, or a
        // failed save as) the name is asked for.
        if (HasWritableFile())
            return SaveToFile();
        if (const auto& saveAs = WindowServices().ExecuteProjectSaveAs)
            saveAs();
        // The result of the save as shows only in the changed mark: a completed WriteFile clears
        // it, while cancelling or failing leaves it set. The answer is then False, and the project
        // stays open.
        return !fModified;
    default:
        return false;
    }
}

void TVeskIoTProject::InitUserInterface()
{
    // For a project that already stands in gProject but was not attached, as after loading during
    // the splash. It sends the same notification as BecomeCurrentAndAttach.
    TUIManagerLockGuard lock;
    Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
}

// Model ----------------------------------------------------------------------------------

void TVeskIoTProject::Modified()
{
    // Only the first change after a save updates the status bar, so calling this for every edit
    // costs next to nothing.
    if (fModified)
        return;
    fModified = true;
    UpdateStatusBar();
}

void TVeskIoTProject::ResetModified()
{
    if (!fModified)
        return;
    fModified = false;
    UpdateStatusBar();
}

void TVeskIoTProject::UpdateStatusBar()
{
    const auto& setStatusBar = WindowServices().SetStatusBar;
    // Until the project has been attached fLoaded is False, so changes made while reading a file
    // do not reach the status bar.
    if (!fLoaded || !setStatusBar)
        return;
    // The destructor gets here, having emptied gProject before the call.
    if (!gProject) {
        setStatusBar(QString(), QString());
        return;
    }
    TGlobalRepository* library = GetGlobalRepository();
    const bool libraryModified = library && library->GetModified();
    QString text;
    // The texts come from gProject and not from this object. The case of both changed has to be
    // tested first, or the library's text alone would hide the project's change.
    if (libraryModified && gProject->fModified)
        text = TUiText::tr("Projekt & Vesk Bibliothek geändert!"); // a label: "&" is no menu key here
    else if (libraryModified)
        text = TUiText::tr("Vesk Bibliothek geändert!");
    else if (gProject->fModified)
        text = TUiText::tr("geändert!");
    setStatusBar(text, QFileInfo(gProject->fFileName).fileName());
}

QString TVeskIoTProject::GetDefaultName() const { return TUiText::tr("Projekt"); }

TBaseRepository* TVeskIoTProject::GetRepository() const { return fRepository; }

TItem* TVeskIoTProject::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TResourceItem::FindByParams(aParams))
        return found;
    // Asked only when the project itself gives no match, so a match there wins over one in the
    // store.
    return fRepository->FindByParams(aParams);
}

void TVeskIoTProject::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    TResourceItem::CollectLibraryItems(aWords, aCollection, aCounter);
    // The same counter runs on from the project's own items through the store.
    fRepository->CollectLibraryItems(aWords, aCollection, aCounter);
}

void TVeskIoTProject::Assign(TItem*, TCloneFlags, TCloneList*)
{
    throw EVeskError(QStringLiteral("%1.Assign is forbidden!").arg(ClassName()));
}

// Passes each code on to the store. Attaching needs more: system variables first, then the store,
// then the flags, and the windows at the end, when everything they show is in place.
void TVeskIoTProject::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode != NotificationCode::AttachUserInterface) {
        fRepository->Notification(aCode, aSender, aItem, aCollection);
        // The refresher is told after the store has detached itself.
        if (aCode == NotificationCode::DetachUserInterface && gProject)
            if (TBindingRefresher* m = GetBindingRefresher())
                m->ProjectDoneUserInterface();
        return;
    }
    // Comes before the store is notified, so that variables made now are attached with the rest.
    // It sends CollectSystemVariables through this same method, which takes the branch above and
    // so does not lead back here.
    EnsureSystemVariables();
    fRepository->Notification(aCode, aSender, aItem, aCollection);
    // Set before UpdateStatusBar below, which does nothing without it.
    fLoaded = true;
    // Cleared after the system variables were added, so that a project just opened does not count
    // as changed because of them.
    fModified = false;
    if (TGlobalRepository* library = GetGlobalRepository())
        library->Notification(aCode, aSender, aItem, aCollection);
    if (TBindingRefresher* m = GetBindingRefresher()) {
        m->UpdateLibraryViewer(vcufData);
        m->UpdateLibraryViewStyle(fLibraryViewStyle);
    }
    UpdateStatusBar();
    // The windows may still show the live test of the project before this one.
    if (const auto& changed = WindowServices().LiveTestChanged)
        changed(fLiveTest);
}

void TVeskIoTProject::SetLiveTest(bool aValue)
{
    // An unchanged value is not announced again. Attaching calls the service directly for that
    // reason, as the windows may need the value even then.
    if (fLiveTest == aValue)
        return;
    fLiveTest = aValue;
    if (const auto& changed = WindowServices().LiveTestChanged)
        changed(aValue);
}

void TVeskIoTProject::SetLibraryViewStyle(TLibraryViewStyle aValue)
{
    fLibraryViewStyle = aValue;
    // Passed on even when the value is the same, unlike in SetLiveTest.
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateLibraryViewStyle(aValue);
}

void TVeskIoTProject::CollectAnalyticInformation()
{
    // The library is asked by itself, since Notification passes only the attach code on to it.
    if (TGlobalRepository* library = GetGlobalRepository())
        library->Notification(NotificationCode::CollectAnalytics, nullptr, nullptr, nullptr);
    Notification(NotificationCode::CollectAnalytics, nullptr, nullptr, nullptr);
}

// Looks in three passes, and the first hit wins. A start within the library gives library from
// there on, project, library from its beginning; any other start gives project, library, project.
// The last pass covers the part before the start and can lead back to the start itself when
// nothing else matches.
TBaseNode* TVeskIoTProject::IncrementalSearch(const QString& aText, TBaseNode* aStart)
{
    TGlobalRepository* library = GetGlobalRepository();
    // A missing library counts as a store without hits.
    auto search = [&](TRepository* aStore, TBaseNode* aFrom) { return aStore ? aStore->FindNextByText(aText, aFrom) : nullptr; };
    TBaseNode* hit = nullptr;
    if (aStart && aStart->Root() != this) {
        if (!(hit = search(library, aStart)) && !(hit = search(fRepository, nullptr)))
            hit = search(library, nullptr);
    } else {
        if (!(hit = search(fRepository, aStart)) && !(hit = search(library, nullptr)))
            hit = search(fRepository, nullptr);
    }
    return hit;
}

// Sorts the system variables the project has under the group nodes of their kinds, then makes one
// for each type from 0 to TypeCount - 1 that none covers. It runs at every attach and adds nothing
// to a project that is complete. The undo lock keeps these changes out of what the user can undo.
void TVeskIoTProject::EnsureSystemVariables()
{
    const TSystemVariableClass& variables = GetSystemVariableClass();
    if (variables.TypeCount <= 0 || !variables.CreateManual)
        return;
    TUndoLockGuard lock;
    TResourceItemCollection collected;
    Notification(NotificationCode::CollectSystemVariables, nullptr, nullptr, &collected);
    TBaseNode* root = fRepository->Nodes();
    // The root group is made only when the store has none, so variables of a saved project keep
    // their place.
    auto* group = dynamic_cast<TSystemVariableNode*>(fRepository->FindSystemVariableNode(svntRoot));
    if (!group) {
        group = TSystemVariableNode::CreateManual(svntRoot);
        root->SubNodes()->AddToEnd(group);
    }
    // Gives the group node of a kind and makes it at the end when it is missing, so a group
    // appears only once a variable needs it.
    auto groupOf = [group](TSystemVariableNodeType aType) {
        if (auto* node = dynamic_cast<TSystemVariableNode*>(group->FindSystemVariableNode(aType)))
            return node;
        TSystemVariableNode* node = TSystemVariableNode::CreateManual(aType);
        group->SubNodes()->AddToEnd(node);
        return node;
    };
    std::vector<bool> present(size_t(variables.TypeCount), false);
    // Walks a copy, so that moving nodes below cannot disturb the loop.
    for (TResourceItem* item : QList<TResourceItem*>(collected.Items())) {
        TSystemVariableAccess* variable = AsSystemVariable(item);
        if (!variable)
            continue;
        TSystemVariableNode* target = groupOf(variable->SystemVariableNodeType());
        // Moves a variable only if a reference node holds it and that node does not stand under
        // the right group yet.
        if (auto* holder = dynamic_cast<TReferenceNode*>(item->Owner()); holder && TBaseNode::GetParentNode(holder) != target) {
            // Taken out of its old list first, because an owning list refuses an item that already
            // has an owner.
            if (auto* list = dynamic_cast<TResourceItemList*>(holder->Owner()))
                list->Remove(holder);
            target->SubNodes()->AddToEnd(holder);
        }
        const int type = variable->SystemVariableType();
        // Guards the index: a type outside the range stays in the project but marks nothing as
        // present.
        if (type >= 0 && type < variables.TypeCount)
            present[size_t(type)] = true;
    }
    collected.Clear();
    // With TypeCount 3 and variables of types 0 and 2 found, present is {true, false, true}, and
    // only type 1 is made.
    for (int type = 0; type < variables.TypeCount; ++type) {
        if (present[size_t(type)])
            continue;
        TResourceItem* created = variables.CreateManual(type);
        TSystemVariableAccess* variable = AsSystemVariable(created);
        // What was made is no system variable and has no place in the tree, so it is freed here
        // and its type stays without one.
        if (!variable) {
            delete created;
            continue;
        }
        groupOf(variable->SystemVariableNodeType())->SubNodes()->AddToEnd(TReferenceNode::CreateManual(created));
    }
}

void RegisterProjectClasses()
{
    RegisterNodeClasses();
    RegisterRepositoryClasses();
}
