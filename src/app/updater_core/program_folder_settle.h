#pragma once
// What the updater's placement with administrator rights left in a program
// folder the user may not change (its record, the files it made or replaced)
// is settled with those rights again: the updater, started through pkexec
// with "--settle <program folder>", settles the record there and reports the
// outcome on its standard output, which the caller takes as its own Settle's.
// Where the rights are refused or cannot be asked for, the user's own look
// tells what stands; nothing in that folder changes without them.
#include "app/updater_core/file_placement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The updater's switch for settling with the rights asked for.
inline constexpr char kSettleSwitch[] = "--settle";

// Whether the user may make and remove files in aFolder.
bool FolderWritable(const QString& aFolder);
// pkexec, through which the updater asks for administrator rights; empty
// when it is not installed.
QString FindPkexec();

struct TProgramFolderSettled
{
    enum TRights {
        rtNotNeeded, // the user may change the folder, or there was nothing to settle
        rtGranted,   // settled with the rights asked for
        rtRefused,   // asked for and not granted (or the settle with them did not report)
        rtCannotAsk, // no pkexec, or no updater to run with the rights
    };
    TPlacementSet::TSettled settled = TPlacementSet::stNothing;
    std::vector<TNotPutBack> failures;
    bool newFilesRemoved = false;
    TRights rights = rtNotNeeded;

    // The report the updater with the rights writes, and its reading; False
    // for bytes that are no whole report (nothing is taken from them).
    QByteArray ToBytes() const;
    static bool FromBytes(const QByteArray& aBytes, TProgramFolderSettled& aSettled);
};

// Settles the record a placement with administrator rights left in
// aProgramFolder (ProgramFolderPlacementRecord): as the user where the user
// may change the folder, else with the rights asked for through pkexec,
// running the updater aUpdater gives (asked for only then; empty: none).
TProgramFolderSettled SettleProgramFolder(const QString& aProgramFolder, const std::function<QString()>& aUpdater);
