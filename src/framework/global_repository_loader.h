#pragma once
#include <QString>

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
// Program end: frees the shared library.
void FreeGlobalRepository();
