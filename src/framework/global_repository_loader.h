#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class TGlobalRepository;

// Start-up stage 4: locates and loads the shared library. The candidates in
// order: the file named by "-GlobalRepositoryFile" (the next argument or the
// text after the switch, with an optional ":"), "TessaroRepository.vesklib"
// in the program folder's "Repository" sub-folder, the same in the program
// folder, then the path kept as "ActiveRepository" (written after each
// successful load). "-GlobalRepositoryEmpty" creates an empty library instead.
// Returns the chosen path (empty for an empty library, or when a library
// existed already); a file that cannot be read leaves no library.
QString LoadGlobalRepository();
// Why the last LoadGlobalRepository left no library, for the user; empty
// after one that left a library.
QString GlobalRepositoryLoadFailure();
// The file LoadGlobalRepository would load now; empty when there is none or
// the empty library is asked for. Changes nothing.
QString LocateGlobalRepositoryFile();
// The same for the command line aArguments (without the program), for use
// before the application object exists.
QString LocateGlobalRepositoryFile(const QStringList& aArguments);
// Start-up: loads the file LoadGlobalRepository would load now on a thread of
// its own (its top-level libraries built on three more), beside the stages
// before it; LoadGlobalRepository then takes that
// library when it loads the same file (and reports its failure as its own).
// Call with the binding and undo managers locked and the binding manager
// deferring what other threads report (TUIManager::SetDeferOffMainThread).
// aPrepare runs on the loading thread once the library is built, before
// anything else can see it (its failure only skips it).
void LoadGlobalRepositoryAhead(std::function<void(TGlobalRepository&)> aPrepare = {});
// Whether a library loaded ahead is there to take: its load has ended (no wait).
bool GlobalRepositoryLoadedAhead();
// Waits for a library loaded ahead that nobody took and frees it.
void DiscardGlobalRepositoryLoadedAhead();
// Program end: frees the shared library.
void FreeGlobalRepository();
