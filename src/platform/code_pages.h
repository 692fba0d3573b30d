#pragma once
// Code pages, for every layer above: byte strings to and from UTF-16 (sockets,
// MQTT payloads), and the decoding of single bytes and double-byte pairs that
// the HTML input buffer's converters read through. The mapping tables are
// generated (src/generated, scripts/gen_codepages.py).
//
// Code page 0 of the byte-string routines is the system's 8-bit code page,
// fixed to Windows-1252 so that every byte round-trips and results do not
// depend on the user's locale.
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

// ---------------------------------------------------------------------------
// Byte strings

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

// ---------------------------------------------------------------------------
// Single bytes

// Maps of one code page, null when the page has none: bytes 80..FF (128
// units), bytes A0..FF (96 units), all 256 bytes for the pages decoded byte
// by byte without a function of their own, and the whole-byte map of 29001.
const char16_t* HighMapOf(int32_t aCodePage);
const char16_t* IsoMapOf(int32_t aCodePage);
const char16_t* PlatformMapOf(int32_t aCodePage);
const char16_t* SingleByteMapOf(int32_t aCodePage);

char16_t DecodeAscii(uint8_t b);
char16_t DecodeJisX0201(uint8_t b);
char16_t DecodeCp858(uint8_t b);
char16_t DecodeCp922(uint8_t b);
char16_t DecodeIso8859_5(uint8_t b);
char16_t DecodeIso8859_6(uint8_t b);
char16_t DecodeIso8859_7(uint8_t b);
char16_t DecodeIso8859_8(uint8_t b);
char16_t DecodeIso8859_9(uint8_t b);
char16_t DecodeIso8859_11(uint8_t b);
char16_t DecodeIso8859_15(uint8_t b);

// ---------------------------------------------------------------------------
// Double bytes

enum class TCharSet94 : uint8_t { JisX0208, JisX0212, Gb2312, Ksc5601, Cns11643Plane1, Cns11643Plane2 };

// A character of a 94 x 94 set by row and column (21..7E); U+FFFD outside the
// set's table, also for any row or column outside 21..7E (raw 16-bit units).
char16_t DecodeSet94(TCharSet94 aSet, int aRow, int aColumn);
char16_t DecodeJisX0208(uint8_t aRow, uint8_t aColumn);
char16_t DecodeJisX0212(uint8_t aRow, uint8_t aColumn);
char16_t DecodeGb2312(uint8_t aRow, uint8_t aColumn);
char16_t DecodeKsc5601(uint8_t aRow, uint8_t aColumn);
char16_t DecodeCns11643Plane1(uint8_t aRow, uint8_t aColumn);
char16_t DecodeCns11643Plane2(uint8_t aRow, uint8_t aColumn);

// Trail ranges of the double-byte pages; units above FF are never trails.
inline bool IsCp932Trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
inline bool IsCp936Trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
inline bool IsCp949Trail(int b) { return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE); }
inline bool IsCp950Trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }
inline bool IsEucTrail(int b) { return b >= 0xA1 && b <= 0xFE; }

// Pairs of a lead and a trail in that page's trail range (the lead's own
// range for 949: A1..FE from C7 on); U+FFFD where the page maps nothing.
// Code page 932: leads 81..9F and E0..FC.
char16_t DecodeCp932(int aLead, int aTrail);
// The same for every lead 81..FC and trail 40..FC, at
// (lead - 81) * Cp932PairTrails + (trail - 40), for decoders that index it.
constexpr int Cp932PairTrails = 0xFC - 0x40 + 1;
const char16_t* Cp932PairTable();
// Code page 936 (GBK) of any lead and trail byte.
char16_t DecodeCp936(uint8_t aLead, uint8_t aTrail);
// Code page 949 (Unified Hangul): leads 81..FE.
char16_t DecodeCp949(int aLead, int aTrail);
// Code page 950 (Big5): leads A1..F9.
char16_t DecodeCp950(int aLead, int aTrail);
// GB 18030 two-byte codes: leads 81..FE.
char16_t DecodeGb18030(int aLead, int aTrail);
// GB 18030 four-byte code (digits 30..39 second and fourth, 81..FE third):
// its code point, U+FFFD when unassigned.
int32_t DecodeGb18030FourByte(int aLead, int aSecond, int aThird, int aFourth);
