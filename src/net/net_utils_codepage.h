#pragma once
// Code-page conversion for the networking layer. Code page 0 is the system's
// 8-bit code page, fixed to Windows-1252 so that every byte round-trips and
// results do not depend on the user's locale.
#include <cstdint>

class QByteArray;
class QString;

constexpr uint32_t CP_ACP_DEFAULT = 0;
constexpr uint32_t CP_WINDOWS_1252 = 1252;
constexpr uint32_t CP_UTF16_LE = 1200;
constexpr uint32_t CP_UTF16_BE = 1201;
constexpr uint32_t CP_UTF32_LE = 12000;
constexpr uint32_t CP_UTF32_BE = 12001;
constexpr uint32_t CP_UTF8_CODEPAGE = 65001;

uint32_t DefaultCodePage();
void GetSystemAnsiCodePage(uint32_t& CodePage);

// aSetCodePage is accepted for callers that tag their byte strings; byte
// arrays here carry no tag, so it changes nothing.
QByteArray UnicodeToCodePage(const QString& aText, uint32_t aCodePage = 0, bool aSetCodePage = false);
QString CodePageToUnicode(const void* aBytes, int64_t aLength, uint32_t aCodePage = 0);
QString CodePageToUnicode(const QByteArray& aBytes, uint32_t aCodePage = 0);
QByteArray Utf8Encode8(const QString& aText);

// Decodes aCount bytes; an incomplete character at the end is not decoded and
// its length is returned in aBytesLeft, so the caller can prepend it to the
// next buffer.
QString DecodeCodePage(const void* aBytes, int64_t aCount, uint32_t aCodePage, int& aBytesLeft);
// Decodes aLength bytes of aBytes from aStart after the bytes kept in
// aRemainder; the incomplete tail, if any, becomes the new aRemainder.
QString BytesToText(const QByteArray& aBytes, int64_t aStart, uint32_t aCodePage, int64_t aLength,
                    QByteArray& aRemainder);

int Utf8SequenceLength(uint8_t aLeadByte);

inline uint16_t Swap16(uint16_t aValue) { return uint16_t((aValue >> 8) | (aValue << 8)); }
inline uint32_t Swap32(uint32_t aValue)
{
    return (aValue >> 24) | ((aValue >> 8) & 0xFF00) | ((aValue << 8) & 0xFF0000) | (aValue << 24);
}
// Reverse the byte order of aCount 16-bit (32-bit) values in place.
void SwapBuffer16(void* aBuffer, int64_t aCount);
void SwapBuffer32(void* aBuffer, int64_t aCount);
