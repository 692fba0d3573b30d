#pragma once
// Parts of the program that pull many shared libraries into the process (Qt
// Multimedia for sound, Qt Network for the web requests, Qt Print Support for
// printing) live in modules of their own, loaded when first used, so the start
// maps none of them.
#include <QString>
#include <QtGlobal>

// The export aSymbol of the module aFileName: beside the program first (null:
// not there), then at aBuildPath where the build put it (tests run from their
// own folders; null: none). The module stays loaded until the process ends.
// Null when the module is missing or lacks the export; aError, when given,
// then says why.
QFunctionPointer ResolveProgramModule(const char* aFileName, const char* aBuildPath, const char* aSymbol,
                                      QString* aError = nullptr);

// In a source file the build names its module for (vesk_module_user in
// src/CMakeLists.txt): that module's export aSymbol, as above (and, as a
// second argument, where to say why it is missing).
#define VESK_RESOLVE_MODULE_EXPORT(...) ResolveProgramModule(VESK_MODULE_NAME, VESK_MODULE_PATH, __VA_ARGS__)

// The export aSymbol of the system library lib<aName>.so.<aVersion> (a
// library the start-up never needs, opened instead of linked so that the start
// maps none of it). Opened with the first ask and kept until the process
// ends. Null when the library or the export is missing.
QFunctionPointer ResolveSystemLibraryExport(const char* aName, int aVersion, const char* aSymbol);
