#pragma once
// The files of an update made beside their places first and put in place
// together, all or none: each is made whole and checked beside its place, and
// only when all are on the disk do they take their places. Each file they
// replace stays beside its place (a second name of it, in the same folder, so
// no rename crosses file systems) until every new file stands. When one
// cannot take its place (an immutable file, a mount point, another user's
// file in a sticky folder), every file placed is put back and the new ones go.
// A record of the placement (SetRecord) lets the next start undo, or finish,
// what a crash left: the new files of a preparation cut short, or a
// placement cut short between its renames.
#include "app/updater_core/placement_record.h"
#include "platform/file_replacement.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct TPlacementError
{
    enum TKind {
        pkNone,
        pkWrite,     // the file system refused a new file (code: the system's error number)
        pkReplace,   // a new file could not take its place (code: the system's error number)
        pkDamaged,   // the update's data are not what they claim
        pkRefused,   // a name or place the rules do not allow
        pkUnsettled, // an earlier placement still stands undecided (code EWOULDBLOCK: it
                     // is running now; else why its files cannot be put back)
        pkStopped,   // stopped before a file took its place (SetBeforePlacing)
    };
    TKind kind = pkNone;
    int code = 0;
    QString file;   // the file it is about
    QString detail; // what happened, for the log
};

// What a new file must hold before it is placed.
struct TContentCheck
{
    qint64 size = -1;     // -1: as many bytes as were written
    qint32 checksum = -1; // -1: none given
    bool crc32 = true;    // the update server's checksum, else the byte sum
};

// A file that could not be put back after a failed placement: the new file
// stands at target, the replaced one lies beside it as kept (empty: there was
// none, and the new file could not be removed). What the next start found of
// a placement cut short is told the same way.
struct TNotPutBack
{
    enum TKind {
        nbNotPutBack, // as above
        nbChanged,    // another hand changed the file since the placement was cut
                      // short: it stays as it is, the file it replaced lies beside it as kept
        nbUnreadable, // the file cannot be read (code), so whether it is the
                      // update's is not known: nothing was done
        nbLeftOver,   // what the placement left beside target (kept: the file it
                      // replaced, or its new file that did not take the place; the
                      // record itself: target and kept both name it) cannot be removed (code)
    };
    QString target;
    QString kept;
    int code = 0; // the system's error number
    TKind kind = nbNotPutBack;
};

// Where the placements of the user's program and updater are recorded:
// beside the update folder, which every run empties.
QString UpdatePlacementRecord(const QString& aUpdateFolder);
// Where a placement with administrator rights is recorded: in the program
// folder, the only one it writes to.
QString ProgramFolderPlacementRecord(const QString& aProgramFolder);
// The folders the placements of the user's program and updater may write
// to: the program folder and the user's own (the home folder, VESK_HOME and
// the folder of their record), and aOthers.
QStringList UserPlacementRoots(const QString& aProgramFolder, const QString& aRecord, const QStringList& aOthers = {});

class TPlacementSet
{
public:
    TPlacementSet() = default;
    // New files that were not put in place go; a held placement is put back.
    ~TPlacementSet();
    TPlacementSet(const TPlacementSet&) = delete;
    TPlacementSet& operator=(const TPlacementSet&) = delete;

    // The new file for aFrom is made for aTo instead.
    void Redirect(const QString& aFrom, const QString& aTo);
    // Whether a new file was begun for aFrom (and so went to its redirection).
    bool RedirectUsed(const QString& aFrom) const;
    // The placement is recorded in aPath from its first new file on until
    // its files stand; aRoots are the folders its files may go to (an
    // earlier record there acts only inside them).
    void SetRecord(const QString& aPath, const QStringList& aRoots);
    // aTarget takes its place after every other file: once it stands new, all
    // do (the program, so that a crash never leaves it new beside old files).
    void PlaceLast(const QString& aTarget);
    // The steps of a placement a hook is called after (tests change the file
    // system, or end the process, there).
    enum TStep {
        spOldKept,    // the file at a target is kept beside it (or the new one waits
                      // under the kept name to swap places with it); the new one is not in place
        spPlaced,     // a new file took its place
        spOldRemoved, // a kept file went after the placement was decided
    };
    void SetStepHook(std::function<void(TStep aStep, const QString& aTarget)> aHook) { fStepHook = std::move(aHook); }
    // Called once the placement is recorded, before the first file takes its
    // place (only when a record is kept); False stops it: no file is placed.
    // A held set that stands or goes with this one learns here what it waits for.
    void SetBeforePlacing(std::function<bool(const TPlacementRecord& aRecord)> aConfirm) { fBeforePlacing = std::move(aConfirm); }

    // A new, empty file beside aTarget (its folder made when missing); nullptr
    // with the error set when it cannot be made.
    vesk::platform::TFileReplacement* Begin(const QString& aTarget);
    // Checks the file last begun against aCheck (its size first: a short
    // file is damaged data, the disk's refusals came with the writes) and
    // closes it; it waits beside its target. Damaged data are blamed on
    // aSource, the file they came from, when given.
    bool Finish(const TContentCheck& aCheck, const QString& aSource = QString());
    // A copy of aSource, checked against aCheck (size -1: aSource's size).
    bool Copy(const QString& aSource, const QString& aTarget, TContentCheck aCheck = {});

    // Puts every new file in its place, in the order begun, once all are on
    // the disk; a target's name never stands empty meanwhile (but where the
    // system can neither give the old file a second name nor swap the two,
    // and the user may not read the old file to copy it). False when one
    // fails: every file placed is put back and the new ones go (NotPutBack
    // names what could not be). With aHold the replaced files stay beside
    // their places until KeepPlaced or PutBack decides (another placement
    // must succeed as well).
    bool CommitAll(bool aHold = false);
    // The replaced files of a held placement go: it stands for good. The
    // record says so before the first of them goes, so that a crash in
    // between finishes the placement and never puts back a part of it.
    bool KeepPlaced();
    // A held placement stands or goes with the other placement aOther,
    // recorded in aOtherRecord and not placed yet: its record names that one
    // and what each of its files will hold, so that a crash once the other
    // stood finishes this one (the other's record tells while it is there,
    // what its files hold once it is gone). False with the error set when
    // that cannot be recorded: the other must not be placed then.
    bool HoldFor(const QString& aOtherRecord, const TPlacementRecord& aOther);
    // Every file of a held placement is put back; False when one could not be.
    bool PutBack();
    enum TFollowed {
        fwKept,      // the other stood: the held files stand for good
        fwPutBack,   // the other did not stand (or was never told to place): put back
        fwUndecided, // whether it stood cannot be told now (a file that tells cannot
                     // be read, or its record is busy): the held files and their
                     // record stay for the next start, which decides alike
    };
    // Once the other placement a held one waits for (HoldFor) has ended,
    // however it ended: what its record says while it is there, what its
    // files hold once it is gone, decides, as at the next start. Without
    // HoldFor the other was never told to place: the held files go back.
    TFollowed FollowOther();
    void DiscardAll();

    int Count() const { return int(fFiles.size()); }
    // The new files that stand in their places: all after a placement, none
    // after a failure unless one could not be put back.
    int Placed() const;
    const std::vector<TNotPutBack>& NotPutBack() const { return fNotPutBack; }
    // What settling an earlier placement left for the user to look at: files
    // changed since it was cut short, each with the file it replaced beside it.
    const std::vector<TNotPutBack>& EarlierChanged() const { return fEarlierChanged; }
    // After a failure: the files do not stand as before it (one could not be
    // put back, or an earlier placement stands undecided and unrepaired).
    bool Unsettled() const { return !fNotPutBack.empty() || fEarlierUnsettled; }
    QStringList Targets() const;
    // Removes aSource, a file the new files were made from, unless one of
    // them took its name (a packed file that expands to its own name).
    void RemoveSource(const QString& aSource) const;
    const TPlacementError& Error() const { return fError; }
    // Keeps the first failure; always False.
    bool Fail(TPlacementError::TKind aKind, int aCode, const QString& aFile, const QString& aDetail);

    enum TSettled {
        stNothing,   // no record
        stPutBack,   // a placement cut short: every file stands as before it
        stPutBackChanged, // put back, but files another hand changed since stay as they are,
                          // each with the file it replaced beside it (aFailures, nbChanged)
        stCompleted, // every file stood new already (a held placement: the other it
                     // waits for stood): the replaced ones went
        stBusy,      // a placement is running (or the other a held one waits for)
        stFailed,    // a file could not be put back (aFailures): the files are mixed; or a
                     // file cannot be read (nbUnreadable) and nothing was done; the record stays
        stOldFilesLeft, // every file stood new, but what the placement left (a replaced
                        // file beside its place, a new file, the record) could not all be
                        // removed (aFailures, nbLeftOver); the record stays where it may
        stNewFilesLeft, // every file stands as before (put back), but what the placement
                        // left (its new files, the record) could not all be removed
                        // (aFailures, nbLeftOver, besides any nbChanged); the record stays
        stDamaged,   // the record cannot be trusted (unreadable, no regular file, another
                     // user's, writable by others, or naming a place outside aRoots): set
                     // aside as "<record>.damaged" where it may be, nothing done
    };
    // Settles what a crash left of the placement recorded in aRecord, inside
    // aRoots only. Whether a target still holds the update's new file is told
    // by its content (size and SHA-256), wherever and however the disk was
    // mounted since. A file another hand put in a target's place, or changed
    // there, since stays; the file it replaced stays beside it. A held
    // placement that waits for another is finished when that one stood, else
    // put back. aNewFilesRemoved: whether new files of the placement that had
    // not taken their places were removed (they go whatever else is decided).
    static TSettled Settle(const QString& aRecord, const QStringList& aRoots, std::vector<TNotPutBack>* aFailures = nullptr,
                           bool* aNewFilesRemoved = nullptr);

private:
    enum TKeep {
        kpNone,
        kpLinked,    // the old file has a second name beside its place
        kpExchanged, // the new and the old file swapped names in one step
        kpCopied,    // a copy of the old file lies beside its place (no swap here)
        kpMovedAside, // renamed beside its place (no swap, no copy): the name is empty until the rename
    };
    // A new file and what it holds.
    struct TMade
    {
        std::unique_ptr<vesk::platform::TFileReplacement> file;
        qint64 size = -1;
        QByteArray digest; // empty until it is read back
    };
    struct TSlot
    {
        TMade* made = nullptr;
        vesk::platform::TFileReplacement* file = nullptr;
        QByteArray target;
        QByteArray kept;
        TKeep keep = kpNone;
        bool placed = false;
    };

    bool SyncFileSystems(bool aReport);
    // Before the first new file: an earlier record is settled and this one
    // begun. Then before a new file in aFolder: the folder is recorded.
    bool SettleEarlier();
    bool RecordMaking(const QString& aFolder);
    bool Record(TPlacementRecord::TState aState);
    void RemoveRecord();
    bool PlaceOne(TSlot& aSlot);
    bool KeepOld(TSlot& aSlot, const QByteArray& aNewPath);
    void Step(TStep aStep, const QString& aTarget) const;
    bool PutBackPlaced();
    // The replaced files go, the placement stands for good (KeepPlaced once
    // the new names are on the disk).
    bool KeepHeld();
    void DropUnplaced();

    std::vector<TMade> fFiles;
    // One open folder per file system of the new files, from before their
    // first byte: its sync reports every write-back failure since.
    std::map<unsigned long, int> fFileSystems;
    QMap<QString, QString> fRedirects;
    QStringList fRedirectsUsed;
    QStringList fMadeFolders; // parents first
    QStringList fLast;
    QString fRecordPath;
    QStringList fRoots;
    bool fSettledEarlier = false;
    TPlacementRecord fRecord;
    std::unique_ptr<QFile> fRecordFile; // open and locked while the record stands
    std::vector<TSlot> fSlots;          // in the order of placing
    std::vector<TNotPutBack> fNotPutBack;
    std::vector<TNotPutBack> fEarlierChanged;
    std::function<void(TStep, const QString&)> fStepHook;
    std::function<bool(const TPlacementRecord&)> fBeforePlacing;
    TPlacementError fError;
    bool fHeld = false;
    bool fPlacedWhole = false; // every file took its place (held or for good)
    bool fLeftovers = false;   // a new file that did not take its place stays
    bool fEarlierUnsettled = false;
};
