#pragma once
// Internationalised domain names: Punycode (RFC 3492) and the ToASCII /
// ToUnicode steps of RFC 3490 without name preparation (callers pass names
// already in their lower-case, normalised form).
#include <QString>

QString PunycodeEncode(const QString& aText);
// aFailed is cleared only when the whole input decoded.
QString PunycodeDecode(const QString& aText, bool& aFailed);

bool IsStd3Char(QChar aChar);
QString IdnaLabelToAscii(const QString& aLabel, bool aUseStd3, bool& aFailed);
QString IdnaToAscii(const QString& aDomain, bool aUseStd3, bool& aFailed);
// Without STD3 rules; on failure the input itself (through the 8-bit code page).
QString DomainToAscii(const QString& aDomain);
QString IdnaLabelToUnicode(const QString& aLabel, bool& aFailed);
QString IdnaToUnicode(const QString& aDomain, bool& aFailed);
QString DomainToUnicode(const QString& aDomain);

// Names the socket layer uses for the same routines.
inline QString IdnToAscii(const QString& aName, bool aUseSTD3AsciiRules, bool& aError)
{
    return IdnaToAscii(aName, aUseSTD3AsciiRules, aError);
}
inline QString IdnToUnicode(const QString& aName) { return DomainToUnicode(aName); }
