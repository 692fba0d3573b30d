#pragma once
// Reads the headers and the directory of a compiled help file ourselves
// before the help library opens it. The library trusts the file: it divides
// by block lengths and window sizes taken from it, follows chunk numbers
// without looking back and reads entries past their chunk. A file it would
// trip over is refused here with the reason.
#include <QString>

// Empty when the help library may open aFileName; else what is wrong with it.
QString CheckCompiledHelpFile(const QString& aFileName);
