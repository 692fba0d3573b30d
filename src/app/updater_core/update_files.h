#pragma once
// File and folder routines of the updater, and the rules that keep every path
// taken from a downloaded list or archive inside the folders it may write to.
#include <QString>
#include <QStringList>

// Creates the folder with its parents; True for an existing folder and for a
// text of fewer than 3 characters (a root).
bool ForceFolder(const QString& aFolder);
// Deletes the folder with everything in it; failures are ignored. Links are
// removed, never followed.
void DeleteDirectoryTree(const QString& aFolder);
// The absolute, cleaned path of a name.
QString GetFullPath(const QString& aFileName);
// Makes an existing file writable for its owner.
void ClearReadOnlyAndHidden(const QString& aFileName);
// Whether both names have the same extension (case-insensitive).
bool SameFileExt(const QString& aFileName, const QString& aOther);
// The path unchanged: this platform has no mapped network drives.
QString GetUniversalName(const QString& aPath);

// A relative name from a cabinet or an update list made safe: "\" becomes
// "/", and an empty name, an absolute one, a drive letter, a "." or ".."
// component or a control character rejects it (empty result).
QString CleanRelativeName(const QString& aName);
// aFolder joined with a name that CleanRelativeName accepts; empty when rejected.
QString SafeJoin(const QString& aFolder, const QString& aName);
// True when aPath (absolute, no "." or ".." components after "\" became "/")
// lies at or below one of the roots.
bool IsPathInside(const QString& aPath, const QStringList& aRoots);
// An absolute path as it is to be used, "\" turned into "/"; empty when it is
// relative, holds a "." or ".." component, or lies outside all the roots.
QString CheckedAbsolutePath(const QString& aPath, const QStringList& aRoots);
// Whether aPath names a plain file name (no folder part, not "." or "..").
bool IsPlainFileName(const QString& aName);

// The lock one updater at a time holds on its update folder while it works.
QString UpdateFolderLock(const QString& aFolder);
// Takes the update folder's lock: the open handle that holds it (it stays
// held until the handle is closed or the process ends), or -1 when it cannot
// be taken; aHeldElsewhere tells whether another holds it.
int LockUpdateFolder(const QString& aFolder, bool* aHeldElsewhere = nullptr);
// Removes the update folder, its lock last: until then another updater
// finds it held, and after it there is nothing left to install.
void RemoveUpdateFolder(const QString& aFolder);
