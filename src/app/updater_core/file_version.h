#pragma once
// The fixed version record of a program file, found by scanning the file.
#include <QString>
#include <QtGlobal>

// The fixed version of a file: most significant (major in the high word,
// minor in the low word) and least significant (release, build); both -1
// (0xFFFFFFFF) and False when the file holds no record.
bool GetFileVersion(const QString& aFileName, quint32& aMostSignificant, quint32& aLeastSignificant);
// The same over bytes in memory (aFileFlags receives the record's flags).
bool FindFixedFileInfo(const QByteArray& aBytes, quint32& aMostSignificant, quint32& aLeastSignificant,
                       quint32* aFileFlags = nullptr);

// A version text of the update list: "a, b, c, d", "a.b.c.d" (fewer parts
// count 0) or one number N meaning N.0.0.0. False when unparsable (a lone
// part or a fourth part that is not a number).
bool ParseVersionText(const QString& aText, quint32& aMostSignificant, quint32& aLeastSignificant);
// "a.b.c.d" of the two numbers.
QString VersionText(quint32 aMostSignificant, quint32 aLeastSignificant);
