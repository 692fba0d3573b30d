#pragma once
// The steps the saves of the project and of the shared library (and of the
// headless re-save tool) share: the check that the name still leads to the
// document's own file as it was, the new file beside it, the ".bak" copy of
// what the name holds, both put in place together once the name is checked
// again, and the questions where another program changed the file or a copy
// cannot be made. The document's own texts name it.
#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include <QString>
#include <memory>

class QFile;
class TLeftOutItems;

class TDocumentFileSave
{
public:
    struct TTexts
    {
        QString Removed;       // %1 the file: told, then the save makes it again
        QString Changed;       // %1 the file: asked, "Nein" the default
        QString ChangedMeanwhile; // %1 the file, %2 what another program did while it was saved: asked, "Nein" the default
        QString BackupRefused; // %1 the ".bak", %2 why: the save stops
        QString BackupAsked;   // %1 the ".bak", %2 why: asked before the save, "Nein" the default
        QString RightsNotKept; // %1 the file, %2 why: asked, "Nein" the default
    };

    // A ".bak" of its own: saved without making another backup of it.
    static bool IsBackupName(const QString& aFileName);
    // When a document is opened for writing: what a save of it that was cut
    // off left beside it goes, and the older ".bak" it set aside is put back
    // (or let go where its new content took the name), so that a crash costs
    // no backup generation even when the document is never saved again.
    static void SettleCutOffSaves(const QString& aUniversal);

    // aFileName as the user gave it; aHeld: the file the document keeps open
    // (nullptr: none), aKnown its stamp as loaded or last saved; aNewFile: a
    // file other than the document's own (save as, a first save).
    TDocumentFileSave(const QString& aFileName, QFile* aHeld, const vesk::platform::TFileStamp& aKnown, bool aNewFile,
                      const TTexts& aTexts);

    const QString& Universal() const { return fUniversal; }

    // Before anything is written: whether to write over what the name holds
    // now. Another program may have removed, replaced or changed the
    // document's file since it was loaded or saved: a removed file is told
    // and made again (with the rights of the file the document holds), a
    // replaced or changed one asked about. False: the user keeps the other
    // program's file. What the name leads to then is what Commit expects.
    bool ConfirmTarget();
    // Makes the new file beside the target, locked from its first byte; a
    // link in the name's place leads to the file that is replaced, a file
    // that another program holds locked is not replaced. Where the file
    // cannot keep who may use it (its owner or group cannot be kept, and
    // there is no ACL to keep their rights), the user is asked first. False:
    // File()'s ErrorText says why, or the user declined (Declined).
    bool Open();
    bool Declined() const { return fDeclined; }
    // After the new content is written (File() ready): keeps what the name
    // holds as ".bak" (what a missing file held comes from the file the
    // document keeps) when aLeftOut asks for it, and on a ".bak" name only on
    // its promise. The copy is written beside its place and takes it only
    // with the new content (Commit). A copy that cannot be made stops the
    // save where the user agreed to it on its promise (the refusal in
    // aRefusal); else the user is asked first, the version before being
    // then in neither file (Declined where he says no).
    bool KeepBackup(const TLeftOutItems& aLeftOut, QString& aRefusal);
    // The same by rule: aMake whether a copy is made, aRequired whether the
    // save stops without it.
    bool KeepBackup(bool aMake, bool aRequired, QString& aRefusal);
    vesk::platform::TFileReplacement& File() { return fFile; }
    // Puts the new file in the target's place, and the ".bak" copy in its own
    // (the older copy stays until the new file stands), while the name still
    // leads to the file ConfirmTarget found, with the content it had: where
    // another program removed the file meanwhile it is told and made again,
    // where it replaced or changed it the user is asked (and the ".bak" is
    // then made of that file), and where it gave the file other rights they
    // are kept (asked first where they cannot be). False: File() says why
    // (Committed: written, not confirmed on the disk), the user declined
    // (Declined), or the ".bak" made again was refused (Refusal).
    bool Commit();
    const QString& Refusal() const { return fRefusal; }
    // Drops the new file (and the copy), so that nothing stands beside the
    // target while a refusal is shown.
    void Discard()
    {
        fFile.Discard();
        fBackup.Discard();
    }
    // After the commit: the file under the name, still locked; aStamp gets
    // its stamp.
    std::unique_ptr<QFile> TakeFile(vesk::platform::TFileStamp& aStamp);

private:
    // Commit expects what the name leads to now.
    void ExpectWhatIsThere();
    // The question before a save that cannot keep who may use the file;
    // True when the user agrees.
    bool AgreeToLoseRights();

    QString fFileName;
    QString fUniversal;
    QFile* fHeld; // Not owned.
    vesk::platform::TFileStamp fKnown;
    bool fNewFile;
    TTexts fTexts;
    int fMissing = 0; // why the name leads to no file
    vesk::platform::TFileStamp fOnDisk; // what the name leads to now
    bool fOwnFile;
    vesk::platform::TFileReplacement fFile;
    vesk::platform::TFileReplacement fBackup; // the ".bak" copy
    bool fMakeBackup = false;     // KeepBackup's rule, for a copy made again
    bool fRequireBackup = false;
    QString fRefusal;
    bool fDeclined = false;
};
