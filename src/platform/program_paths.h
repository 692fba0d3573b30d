#pragma once
#include "platform/registry.h"
#include <QString>

// The program-wide paths and registry keys.
namespace vesk::platform {

// The program file's full path (at most 260 characters), its folder, and
// the folder's sub-folder "Repository".
QString GetProgramFileName();
QString GetProgramFolder();
QString GetRepositoryFolder();
TRegistryRoot GetRegistryRootKey();
// "\Software\vesk\" and the program file name without folder and extension,
// less its first "32" and then its first "64"; kept after the first call.
QString GetRegistryBaseKey();
QString GetRegistryFormsKey();
// The base key followed by "\Settings" (home of "KnownProjects" and of the
// section "Repository").
QString GetRegistrySettingsKey();
// Forgets the kept program key (module end; tests that change the program name).
void ResetRegistryBaseKey();
// The program key for a program file's base name.
QString RegistryBaseKeyFor(const QString& aProgramBaseName);

} // namespace vesk::platform
