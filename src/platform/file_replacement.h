#pragma once
#include "platform/locked_file.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <memory>
#include <sys/types.h>
#include <vector>

// Files written whole or not at all. A new content goes into a file of its own
// beside the target and takes the target's name only once it is complete and
// on the disk: a full disk, a crash or a refused write in the middle leaves
// the old file byte for byte, on any file system.
namespace vesk::platform {

// Why a file cannot be made or written, from the system's error number
// (aCode), in the user's language: no English system text in a message.
QString FileWriteReasonText(int aCode);
// The short name of a system error number ("ENOSPC"), for logs and messages.
QString SystemErrorName(int aCode);

class TFileReplacement
{
public:
    enum TOption {
        roNone = 0,
        // The new file must be locked (exclusively, from its first byte on),
        // so that the name stays locked when it takes the target's place.
        // Without it the new file is locked while it is written where the
        // file system has locks.
        roLockNew = 1,
        // A target another program holds locked is not replaced.
        roRefuseHeldTarget = 2,
        // The caller syncs the file system once for many new files (syncfs)
        // before their Commit and after the last: neither the file nor its
        // folder is synced one by one.
        roSyncByCaller = 4,
        // A symbolic link in the target's place is followed: the file it
        // leads to takes the new content (beside it) and the link stays.
        roFollowLink = 8,
        // Where the owner or the group of the replaced file cannot be kept
        // and no ACL can give them their rights, the file is made all the
        // same (the user agreed): it takes the rights the new owner and group
        // had. Without it Open fails then (RightsNotKept), before anything
        // is written.
        roHandOverRights = 16,
        // No leftovers are looked for (the caller's other replacement in the
        // same folder did so, AlsoSweep).
        roNoSweep = 32,
        // The digest of the bytes written is taken as they are written
        // (Digest), so that nobody reads the new file back for it.
        roDigest = 64,
        // A target the system would not let the new file replace (a sticky
        // folder, an immutable or append-only file or folder) is refused by
        // Open (Obstacle, EPERM): the rename comes last, and what the
        // caller writes before it (a ".bak" copy) would be written for
        // nothing.
        roCheckReplaceable = 128,
    };
    // What keeps the system from putting a new file in the target's place,
    // found before anything is written.
    enum TObstacle {
        obNone,
        // A shared folder with the sticky bit: only the owner of a file (or
        // of the folder) may replace it, and the file is another user's.
        obStickyFolder,
        // The file is marked immutable or append-only (chattr +i, +a).
        obImmutableFile,
        obAppendOnlyFile,
        // The folder is marked immutable or append-only.
        obProtectedFolder,
    };

    // What another program did to the target while the new file was made,
    // as Commit finds it where the caller said what the name leads to
    // (ExpectTarget).
    enum TTargetChange {
        tcNone,
        // The name leads to no file any more.
        tcRemoved,
        // Another file took the name (moved or saved over it).
        tcReplaced,
        // The same file holds another content (written over in place).
        tcChanged,
        // A file took the name where none was.
        tcAppeared,
    };

    explicit TFileReplacement(const QString& aTarget, int aOptions = roNone);
    // A new file that was not put in place goes.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The new file takes its rights from the open file aHandle instead of
    // from the target (a copy from the file it copies). Before Open; the
    // handle stays the caller's and must stay open until then.
    // With ExpectTarget the handle must stay open until the Commit, which
    // takes the rights from it again.
    void TakeRightsOf(int aHandle) { fRightsHandle = aHandle; }
    // Before Commit: the new file takes the target's place only while the
    // name (a link followed, as Open did) still leads to the file aExpected
    // was taken of, with the content it had then (!aExpected.Exists(): to
    // no file). aFile, that file held open until the Commit (nullptr:
    // none), tells by its content (aExpected's digest) whether a change of
    // the file's own time only (its rights, a link) left it as it was.
    // Right before the new file takes the name it takes the owner, group,
    // mode and ACL again (from TakeRightsOf's file, else from the target),
    // and it checks what it displaced after the swap: rights another
    // program gave meanwhile are kept, and a file it put there is never
    // overwritten. Otherwise Commit fails with TargetChange() (or with
    // RightsNotKept where the new rights cannot be kept) and leaves the new
    // file beside the target for another Commit, once the caller has
    // decided (and said again what to expect); the backup copy given to
    // that Commit is dropped then and must be made again.
    void ExpectTarget(const TFileStamp& aExpected, const QFileDevice* aFile = nullptr);
    // Why the last Commit did not place the new file; tcNone where it was
    // another failure.
    TTargetChange TargetChange() const { return fTargetChange; }
    // Before Open: the leftovers of aSibling (a name in the same folder,
    // another replacement's target) go in the same look through the folder.
    void AlsoSweep(const QString& aSibling);
    // After Open: whether aSibling's leftovers went with this file's (it
    // lies in the same folder as the file replaced).
    bool SweptFor(const QString& aSibling) const;
    void SetOptions(int aOptions) { fOptions = aOptions; }
    int Options() const { return fOptions; }
    // Makes the new file in the target's folder, open for reading and
    // writing, and locked while it is written; new files of earlier saves of
    // the target that nobody holds any more go (the folder is looked through
    // only when it changed since this program last did so and found none
    // held). The new file is the user's alone from its first moment and then
    // gets the extended attributes, the owner and group, the ACL and the
    // mode of the file it replaces, and its inode flags (no dump, no access
    // time, no copy-on-write) where the user may set them. Where the owner
    // or the group cannot be kept, an ACL gives everyone who could use the
    // old file the same rights, and nobody else more: the members of the
    // new group get only what each of them had for sure (RightsNotKept
    // where there is no ACL, or where that is less than the others' rights:
    // LostRights). A new target gets the mode new files of the
    // user get. A symbolic link in the target's
    // place is replaced, never its target (unless roFollowLink); a folder, a
    // pipe or a device there is refused, and so is a file mounted on its
    // name (EBUSY), which cannot be replaced where it is (and with
    // roCheckReplaceable a file the system would not let the new one replace).
    bool Open();
    // Appends to the new file; False (with the error kept) once a write fails.
    bool Write(const char* aData, qint64 aSize);
    bool Write(const QByteArray& aData) { return Write(aData.constData(), aData.size()); }
    // Appends the whole content of aSource, read from its start.
    bool CopyFrom(QIODevice& aSource);
    // The new file, for reading back what was written (a checksum, say);
    // nullptr before Open.
    QFile* File() const { return fFile.get(); }
    // With roDigest: the digest of what was written (TContentDigest), also
    // after the Commit; empty otherwise.
    QByteArray Digest() const;

    // Syncs the new file to the disk, checks that it holds aExpectedSize
    // bytes (-1: as many as were written), renames it over the target and
    // syncs the folder. On failure the target is untouched and the new file
    // gone (but see ExpectTarget); only when the folder cannot be synced
    // after the rename does the new file stand (Committed) and can be
    // taken, and the save has failed: written, not confirmed on the disk.
    // aBackup: the target's ".bak" copy, written whole beside its own place
    // (PrepareBackupCopy); it takes its place together with this file, and
    // the older copy it replaces goes only once this file stands and the
    // folder is synced: a failure at any step leaves the target and the
    // older copy as they were (and aBackup gone). Until then the older copy
    // waits under a hidden name of things set aside, never of unfinished
    // files: after a crash the next replacement that looks through the
    // folder for the ".bak" puts it back where the new content did not take
    // its place, and lets it go where it did (RemoveNewFileLeftovers).
    bool Commit(qint64 aExpectedSize = -1, TFileReplacement* aBackup = nullptr);
    // The checks of Commit without the rename, the file kept open (and
    // locked): it stands whole on the disk beside the target, and Commit
    // only renames it.
    bool Ready(qint64 aExpectedSize = -1);
    // The checks of Commit without the rename: the new file is synced, its
    // size checked and the file closed; it waits beside the target for
    // Commit, so that many files can be made ready before any takes its place.
    // Closed, it holds no lock and TakeFile has nothing to give; another
    // replacement of the same target opened meanwhile would take it for a
    // leftover.
    bool Prepare(qint64 aExpectedSize = -1);
    // After a Commit: the file under the target's name, still open (and
    // locked with roLockNew); the caller keeps it.
    std::unique_ptr<QFile> TakeFile();
    // Drops the new file; the target stays as it is.
    void Discard();

    bool Committed() const { return fCommitted; }

    const QString& Target() const { return fTarget; }
    // The new file's path while it is not in place.
    QString NewPath() const;
    qint64 Written() const { return fWritten; }
    // The system's error number of the failure (EIO where none is known).
    int ErrorCode() const { return fErrorCode; }
    // Why, in the user's language: the folder named where it is the obstacle.
    QString ErrorText() const;
    // Open failed because the owner or the group of the old file cannot be
    // kept and no ACL can keep their rights, or because the group cannot be
    // kept and an ACL could keep everyone's rights only by giving some more
    // (LostRights); roHandOverRights makes it.
    bool RightsNotKept() const { return fRightsNotKept; }
    // With RightsNotKept where the file system has ACLs: the rights (read 4,
    // write 2, run 1) that the members of the user's own group, which the
    // file would belong to, lose where they had the others' rights; 0
    // otherwise. ErrorText names them and the group.
    int LostRights() const { return fLostRights; }
    // Open failed because the system would not let a new file take the
    // target's place (obNone otherwise).
    TObstacle Obstacle() const { return fObstacle; }
    // The file can only be written elsewhere ("save as"): it is mounted on
    // its name, the user may not make files in its folder, or the system
    // would not let a new file replace it.
    bool OnlyElsewhere() const { return fErrorCode == EBUSY || !fFolderRefused.isEmpty() || fObstacle != obNone; }

private:
    bool Fail(int aCode);
    // A failure that leaves the new file ready for another Commit.
    bool Changed(TTargetChange aChange);
    bool SyncAndCheck(qint64 aExpectedSize);
    // The rights of the file replaced (aHandle's, else aPath's) onto the
    // new file aNew; 0 or the system's error number (RightsNotKept set
    // where they cannot be kept). aTaken: who may use that file, as taken.
    int TakeRightsFrom(int aNew, int aHandle, const QByteArray& aPath, QByteArray& aTaken);
    // What the name leads to now against what the caller expects.
    TTargetChange CheckTarget(struct stat& aNow) const;
    // Puts the new file in the place of the file the caller expects there,
    // checking what it displaced; aDisplaced: that file's hidden name now.
    bool PlaceChecked(QByteArray& aDisplaced, const struct stat& aBefore, const QByteArray& aTaken, TFileReplacement* aBackup,
                      const QByteArray& aAside);
    // Whether the new file's hidden name still leads to the new file.
    bool OwnsNewPath() const;
    // Puts the new file in the target's place; what stood there waits under
    // a hidden name (aAside, empty: nothing stood there) for PutBack.
    bool PlaceKeepingOld(QByteArray& aAside);
    void PutBack(const QByteArray& aAside);
    // The older file set aside goes (its lock with it).
    void DropAside(const QByteArray& aAside);

    QString fTarget;
    int fOptions;
    QByteArray fPlace;   // the name the new file takes, as bytes
    QByteArray fNewPath; // the new file's name on the disk, as bytes
    std::unique_ptr<QFile> fFile;
    int fHandle = -1;
    dev_t fNewDevice = 0;  // the new file, as made
    ino_t fNewInode = 0;
    int fAsideLock = -1;   // the older file set aside, locked while aside
    int fRightsHandle = -1; // Not owned.
    qint64 fWritten = 0;
    int fErrorCode = 0;
    bool fCommitted = false;
    bool fPrepared = false;
    bool fReady = false;             // synced and checked, still open
    bool fRightsNotKept = false;
    int fLostRights = 0;             // with fRightsNotKept: what the new group's members lose
    gid_t fOldGroup = 0, fNewGroup = 0;
    QString fFolderRefused;          // the folder where no file may be made
    TObstacle fObstacle = obNone;
    QString fObstacleFolder;         // the folder of the file that cannot be replaced
    uid_t fObstacleOwner = 0;        // obStickyFolder: whose file it is
    TContentDigest fDigest; // roDigest: of what was written
    std::vector<QByteArray> fSweep;  // other paths whose leftovers go too
    std::vector<QByteArray> fSwept;  // the names looked for at Open
    bool fLookedThrough = false;     // the folder was read then
    bool fSweptClean = false;        // no new file held by a writer was found
    bool fExpect = false;            // ExpectTarget was called
    TFileStamp fExpected;
    const QFileDevice* fExpectedFile = nullptr; // Not owned.
    TTargetChange fTargetChange = tcNone;
};

// The start of a hidden name beside a file called aName: "." and the name,
// a long one cut at a character's start so that a suffix still fits.
QByteArray HiddenSiblingStem(const QByteArray& aName);
// Letters and digits drawn from the system each time (a process forked from
// this one never draws the same), for names no other file has yet.
QByteArray RandomFileTag(int aLength);

// Removes the new files of cut-off replacements of aNames (names in aFolder;
// none: of every name) that nobody holds any more, in one look through the
// folder; True when one of them is still held (being written). An older
// ".bak" of one of aNames that a cut-off replacement set aside is put back
// where its place is empty or holds a copy of the file it backs up (the new
// content did not take its place), and goes where that file stands with
// other content (it did); else it stays.
bool RemoveNewFileLeftovers(const QString& aFolder, const QStringList& aNames = {});

// aContent as the whole new content of aTarget, written beside it and put in
// place; aErrorCode gives the system's error number of a failure.
bool ReplaceFileContent(const QString& aTarget, const QByteArray& aContent, int* aErrorCode = nullptr);
// A copy of the file aSource as the new content of aTarget (across file
// systems too); the copy is checked against aSource's size.
bool ReplaceFileWithCopy(const QString& aTarget, const QString& aSource, int* aErrorCode = nullptr);
// The whole content of aSource, read from its start, as the new content of
// aTarget; checked against aSource's size. aOptions: TFileReplacement's.
bool ReplaceFileWithCopy(const QString& aTarget, QIODevice& aSource, int* aErrorCode, int aOptions);

// Keeps what aTarget holds now as aBackup (its ".bak" copy) before aTarget is
// replaced: the file the name leads to, or aHeld (the file the caller keeps
// open for it) when the name leads to none. The copy takes the rights of the
// file it copies (attributes, ACL, group, mode), not those of an older copy.
// A link in aBackup's place is replaced, a pipe or a device there refused, a
// copy another program holds left alone, and so is one the system would not
// let a new copy replace (roCheckReplaceable: told before it is written). True when kept, or when there is
// nothing to keep (no file, an empty one).
// aOptions: TFileReplacement's (roHandOverRights, roNoSweep); aErrorText:
// why not, in words.
bool KeepBackupCopy(const QString& aTarget, const QString& aBackup, QIODevice* aHeld = nullptr, int* aErrorCode = nullptr,
                    int aOptions = TFileReplacement::roNone, QString* aErrorText = nullptr);
// The same copy written whole beside its place in aCopy (a replacement of
// the ".bak", whose options count too), which takes that place only with
// the target's new content (TFileReplacement::Commit with aCopy): the older
// copy stays until the new content stands. True when made (aCopy is then
// open), or when there is nothing to keep (aCopy is not).
bool PrepareBackupCopy(const QString& aTarget, TFileReplacement& aCopy, QIODevice* aHeld = nullptr, int* aErrorCode = nullptr,
                       QString* aErrorText = nullptr);

} // namespace vesk::platform
