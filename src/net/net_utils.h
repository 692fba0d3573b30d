#pragma once
// General routines of the networking layer: thread and time, hexadecimal and
// Base64 texts, 8-bit texts, files and resources, random numbers and file
// version information. Addresses, IDNA and error texts have headers of their
// own (net_utils_address.h, idna.h, net_utils_errors.h); code pages are the
// platform's (platform/code_pages.h).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// ---- thread, time and numbers
uint64_t CurrentThreadIdent();
inline uint64_t CurrentThreadId() { return CurrentThreadIdent(); }
// Minutes to add to local time to get UTC.
int TimeZoneBias();
QString TimeZoneText();
// aDateTime counts days since 1899-12-30 in local time.
QString DateTimeToRfc3339(double aDateTime, bool aWithZone);
double UtcNow();
double FileTimeToDateTime(int64_t aFileTime);
inline uint32_t MakeLong(uint16_t aLow, uint16_t aHigh) { return uint32_t(aHigh) << 16 | aLow; }
inline uint16_t HiWord(uint32_t aValue) { return uint16_t(aValue >> 16); }
inline uint32_t MakeLongOf(uint16_t aLow, uint16_t aHigh) { return MakeLong(aLow, aHigh); }
inline uint16_t HighWordOf(uint32_t aValue) { return HiWord(aValue); }
QByteArray AnsiIntToStr(int32_t aValue);
int32_t ParseLeadingNumber(const QByteArray& aText);
inline int32_t LeadingDecimal(const QByteArray& aText) { return ParseLeadingNumber(aText); }

// ---- hexadecimal, Base64 and 8-bit texts
int HexDigitValue(char16_t aChar);
uint8_t HexPairToByte(char16_t aHigh, char16_t aLow);
bool IsHexDigit(char16_t aChar);
QString BytesToHexSep(const QByteArray& aBytes, QChar aSeparator);
QString BytesToHex(const void* aData, int64_t aLen);
QString BytesToHex(const QByteArray& aBytes);
QByteArray Base64EncodeBytes(const QByteArray& aBytes);
QByteArray Base64Encode8(const QByteArray& aText);
// Encodes the 8-bit (system code page) form of the text.
QString Base64EncodeText(const QString& aText);
// CR and LF are skipped; output stops at padding or at any other foreign character.
QByteArray Base64DecodeBytes(const QByteArray& aBase64);
QByteArray Base64Decode8(const QByteArray& aBase64);
QByteArray Base64DecodeText(const QString& aBase64);

QByteArray AnsiTrim(const QByteArray& aText);
QByteArray AnsiLowerCase(const QByteArray& aText);
QByteArray AnsiUpperCase(const QByteArray& aText);
inline QByteArray TrimAnsi(const QByteArray& aText) { return AnsiTrim(aText); }
inline QByteArray LowerAnsi(const QByteArray& aText) { return AnsiLowerCase(aText); }
QString TextTrim(const QString& aText);
inline QString TrimText(const QString& aText) { return TextTrim(aText); }
QString TextLowerCase(const QString& aText);
QString TextUpperCase(const QString& aText);
int TextCompareIgnoreCase(const QString& A, const QString& B);
inline int CompareTextNoCase(const QString& A, const QString& B) { return TextCompareIgnoreCase(A, B); }
int TextCompare(const QString& A, const QString& B);
// Zero-based position of aSub in aText from aOffset on, -1 when absent.
int64_t AnsiPos(const QByteArray& aSub, const QByteArray& aText, int64_t aOffset = 0);
// Copies aCount bytes from aBytes[aOffset] into aText at aPosition, growing aText as needed.
void CopyBytesToAnsi(const QByteArray& aBytes, int64_t aOffset, QByteArray& aText, int64_t aPosition,
                     int64_t aCount);
inline QByteArray BytesToAnsi(const QByteArray& aBytes) { return aBytes; }
inline QByteArray AnsiToBytes(const QByteArray& aText) { return aText; }
// One byte per character: the low byte of each.
QByteArray TextToBytes(const QString& aText);
// First position of the text's low bytes within aBytes[aStart, aStart + aCount), or -1.
int64_t PosInBytes(const QString& aText, const QByteArray& aBytes, int64_t aStart, int64_t aCount);
QStringList TextToLines(const QString& aText);

// Length-prefixed lists (the wire form of TLS ALPN protocol lists).
int LengthPrefixedToList(const QByteArray& aBytes, QStringList& aList);
QString LengthPrefixedToText(const QByteArray& aBytes);
QByteArray ListToLengthPrefixed(const QStringList& aList);
int AlpnWireToList(const void* aData, int aLen, QStringList& aList);
QString AlpnWireToText(const void* aData, int aLen);
int AlpnListToWire(const QStringList& aList, QByteArray& aBytes);

// ---- files and resources
// Paths have no length limit needing a prefix here: returned unchanged.
QString LongPathName(const QString& aPath);
bool GetFileSizeAndTime(const QString& aFileName, double& aTime, int64_t& aSize);
int64_t FileSizeOf(const QString& aFileName);
int DeleteFileEx(const QString& aFileName, bool aClearReadOnly);
QByteArray ResourceToBytes(const QString& aName, const QString& aType = QString());
int64_t ResourceToFile(const QString& aName, const QString& aFileName, bool aReplace);
bool BytesToFile(const QByteArray& aBytes, const QString& aFileName, bool aReplace);
QByteArray FileToBytes(const QString& aFileName, int64_t aLimit);
QString SpecialFolderPath(int aFolder);
// The program's own file reports the build's version; other files have no
// version information on this platform.
bool FileVersionInfo(const QString& aFileName, QString& aVersion, QString& aDescription);
int VerifyFileTrust(const QString& aFileName, bool aHashOnly, bool aLifetimeSigning, QString& aText);
// The text VerifyFileTrust gives for a verification result.
QString FileTrustResultText(uint32_t aResult);

// ---- randomness
// Cryptographic random bytes from the system; use these for nonces and keys.
bool CryptRandomBytes(void* aBuffer, int64_t aCount);
uint32_t RandomSeed();
// Fast, not for secrets: 0 .. aRange - 1.
uint32_t RandomBelow(uint32_t aRange);
