#include "model/document_file_save.h"
#include "model/left_out_items.h"
#include "platform/drives.h"
#include "platform/folders.h"
#include "platform/prompt_service.h"
#include "platform/ui_text.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>

using namespace vesk::platform;

TDocumentFileSave::TDocumentFileSave(const QString& aFileName, QFile* aHeld, const TFileStamp& aKnown, bool aNewFile, const TTexts& aTexts)
    : fFileName(aFileName), fUniversal(GetUniversalFileName(aFileName)), fHeld(aHeld), fKnown(aKnown), fNewFile(aNewFile), fTexts(aTexts),
      fOnDisk(TFileStamp::OfPath(fUniversal, &fMissing)), fOwnFile(!aNewFile && aHeld && fOnDisk.SameFile(aKnown)),
      fFile(fUniversal, TFileReplacement::roLockNew | TFileReplacement::roFollowLink | TFileReplacement::roDigest |
                            TFileReplacement::roCheckReplaceable |
                            (fOwnFile ? TFileReplacement::roNone : TFileReplacement::roRefuseHeldTarget)),
      fBackup(fUniversal + QStringLiteral(".bak"))
{
    // One look through the folder for both.
    fFile.AlsoSweep(fUniversal + QStringLiteral(".bak"));
    // Removed or moved away by another program (also after this look): the
    // file made again under the name is the one the document holds, with its
    // owner, group, ACL and mode (as its ".bak"), not a new file open to whom
    // the umask lets in. The document's own file gives the same rights.
    if (!aNewFile && aHeld && aHeld->handle() >= 0 && (fOwnFile || (!fOnDisk.Exists() && fMissing == ENOENT)))
        fFile.TakeRightsOf(aHeld->handle());
}

void TDocumentFileSave::SettleCutOffSaves(const QString& aUniversal)
{
    const QFileInfo info(aUniversal);
    RemoveNewFileLeftovers(info.absolutePath(), {info.fileName(), info.fileName() + QStringLiteral(".bak")});
}

bool TDocumentFileSave::ConfirmTarget()
{
    if (fNewFile || !fHeld) {
        ExpectWhatIsThere();
        return true;
    }
    if (!fOnDisk.Exists() && fMissing == ENOENT) {
        Ask(TPromptKind::pkWarning, TPromptButtons::pbOK, fTexts.Removed.arg(fFileName));
        fFile.ExpectTarget(TFileStamp());
        return true;
    }
    // The stamp takes the file's own change time, which no program can set
    // back: a change that keeps the size and the content's time shows too.
    // Where only that time moved (new rights, an ACL, a link of a backup
    // tool), the content decides.
    if (fOnDisk.Exists() && !(fOwnFile && fKnown.SameContent(fOnDisk, *fHeld))) {
        if (Ask(TPromptKind::pkWarning, TPromptButtons::pbYesNo, fTexts.Changed.arg(fFileName), TPromptResult::prNo) != TPromptResult::prYes)
            return false;
        ExpectWhatIsThere();
        return true;
    }
    // Its own file as it is now, whose content is the one known.
    TFileStamp expected = fOnDisk;
    expected.Digest = fKnown.Digest;
    fFile.ExpectTarget(expected, fHeld);
    return true;
}

void TDocumentFileSave::ExpectWhatIsThere() { fFile.ExpectTarget(TFileStamp::OfPath(fUniversal)); }

bool TDocumentFileSave::IsBackupName(const QString& aFileName)
{
    return QFileInfo(aFileName).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) == 0;
}

bool TDocumentFileSave::AgreeToLoseRights()
{
    // Who loses the rights, by name: the question is answered by one who
    // may not know who else uses the file. Where an ACL keeps the owner's
    // and the group's rights, the reason itself names who loses what.
    QString why = fFile.ErrorText();
    TFileOwners owners;
    if (fFile.LostRights() == 0 && FileOwners(fUniversal, owners)) {
        // Without an ACL the file becomes the user's, with the rights it
        // had: where the old owner and group may still do what they did
        // (a file everyone may write, an owner who is a member of the group
        // the file keeps), nobody loses anything, and there is nothing to ask.
        if (owners.UserKept && owners.GroupKept) {
            fFile.SetOptions(fFile.Options() | TFileReplacement::roHandOverRights);
            return fFile.Open();
        }
        QString losing;
        if (!owners.UserKept && !owners.GroupKept)
            losing = TUiText::tr("Der Besitzer „%1“ und die Gruppe „%2“ verlören ihre Rechte an der Datei.").arg(owners.User, owners.Group);
        else if (!owners.UserKept)
            losing = TUiText::tr("Der Besitzer „%1“ verlöre seine Rechte an der Datei.").arg(owners.User);
        else if (!owners.GroupKept)
            losing = TUiText::tr("Die Gruppe „%1“ verlöre ihre Rechte an der Datei.").arg(owners.Group);
        if (!losing.isEmpty())
            why += QLatin1Char('\r') + losing;
    }
    return Ask(TPromptKind::pkWarning, TPromptButtons::pbYesNo, fTexts.RightsNotKept.arg(fFileName, why), TPromptResult::prNo) ==
           TPromptResult::prYes;
}

bool TDocumentFileSave::Open()
{
    fDeclined = false;
    if (fFile.Open())
        return true;
    if (!fFile.RightsNotKept())
        return false;
    if (!AgreeToLoseRights()) {
        fDeclined = true;
        return false;
    }
    fFile.SetOptions(fFile.Options() | TFileReplacement::roHandOverRights);
    return fFile.Open();
}

bool TDocumentFileSave::KeepBackup(const TLeftOutItems& aLeftOut, QString& aRefusal)
{
    const bool promised = aLeftOut.PromisesBackup(fFileName);
    return KeepBackup(promised || (!IsBackupName(fFileName) && aLeftOut.MakesBackup(fFileName)), promised, aRefusal);
}

bool TDocumentFileSave::KeepBackup(bool aMake, bool aRequired, QString& aRefusal)
{
    fMakeBackup = aMake;
    fRequireBackup = aRequired;
    if (!aMake)
        return true;
    int why = 0;
    QString whyText;
    // Its leftovers went with the new file's; its rights follow the answer given for it.
    const QString backupPath = fBackup.Target();
    fBackup.SetOptions((fFile.SweptFor(backupPath) ? TFileReplacement::roNoSweep : 0) | (fFile.Options() & TFileReplacement::roHandOverRights));
    if (PrepareBackupCopy(fUniversal, fBackup, fNewFile ? nullptr : fHeld, &why, &whyText))
        return true;
    const QString backup = fFileName + QStringLiteral(".bak");
    if (aRequired) {
        aRefusal = fTexts.BackupRefused.arg(backup, whyText);
        return false;
    }
    // Saved without it, the version before would be nowhere: asked first,
    // as any other loss of it.
    if (Ask(TPromptKind::pkWarning, TPromptButtons::pbYesNo, fTexts.BackupAsked.arg(backup, whyText), TPromptResult::prNo) !=
        TPromptResult::prYes) {
        fDeclined = true;
        return false;
    }
    return true;
}

bool TDocumentFileSave::Commit()
{
    fDeclined = false;
    fRefusal.clear();
    for (;;) {
        if (fFile.Commit(-1, fBackup.File() ? &fBackup : nullptr))
            return true;
        const TFileReplacement::TTargetChange change = fFile.TargetChange();
        if (fFile.Committed() || (change == TFileReplacement::tcNone && !fFile.RightsNotKept())) {
            fBackup.Discard();
            return false;
        }
        // The new file waits beside the name; the copy is made again of what
        // the name leads to now.
        fBackup.Discard();
        if (change == TFileReplacement::tcRemoved) {
            Ask(TPromptKind::pkWarning, TPromptButtons::pbOK, fTexts.Removed.arg(fFileName));
            fFile.ExpectTarget(TFileStamp());
        } else if (change != TFileReplacement::tcNone) {
            if (Ask(TPromptKind::pkWarning, TPromptButtons::pbYesNo, fTexts.ChangedMeanwhile.arg(fFileName, fFile.ErrorText()),
                    TPromptResult::prNo) != TPromptResult::prYes) {
                fDeclined = true;
                Discard();
                return false;
            }
            // Another file under the name gives its rights, as one found
            // before the save does.
            if (change != TFileReplacement::tcChanged)
                fFile.TakeRightsOf(-1);
            ExpectWhatIsThere();
        } else {
            if (!AgreeToLoseRights()) {
                fDeclined = true;
                Discard();
                return false;
            }
            fFile.SetOptions(fFile.Options() | TFileReplacement::roHandOverRights);
        }
        if (!KeepBackup(fMakeBackup, fRequireBackup, fRefusal)) {
            Discard();
            return false;
        }
    }
}

std::unique_ptr<QFile> TDocumentFileSave::TakeFile(TFileStamp& aStamp)
{
    std::unique_ptr<QFile> file = fFile.TakeFile();
    aStamp = file ? TFileStamp::OfFile(*file) : TFileStamp();
    // Taken as it was written: the file is not read back for it.
    if (file)
        aStamp.Digest = fFile.Digest();
    return file;
}
