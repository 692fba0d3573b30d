#pragma once
// The program-wide table of MIME character sets: each set's platform code
// page, the names it is labelled with in mail and web headers, and a display
// name; plus the system's ANSI code page and its character size. Built by
// InitCharsetInfos before other threads exist, read-only afterwards.
#include <QString>
#include <cstdint>
#include <vector>

enum TMimeCharset : uint8_t
{
    CS_DEFAULT, CS_NOTMAPPED, UTF_8,
    WIN_1250, WIN_1251, WIN_1252, WIN_1253, WIN_1254, WIN_1255, WIN_1256, WIN_1257, WIN_1258,
    ISO_8859_1, ISO_8859_2, ISO_8859_3, ISO_8859_4, ISO_8859_5, ISO_8859_6, ISO_8859_7, ISO_8859_8,
    ISO_8859_8_i, ISO_8859_9, ISO_8859_13, ISO_8859_15,
    ISO_2022_JP, ISO_2022_JP_1, ISO_2022_JP_2, ISO_2022_KR, ISO_2022_CN, X_CP50227,
    EUC_JP, GB_2312_80, GB_2312, HZ_GB_2312, GB_18030, EUC_CN, KOI8_R, KOI8_U,
    UTF_16LE, UTF_16BE, UTF_7, SHIFT_JIS, BIG_5, KOREAN_HANGUL, EUC_KR, WIN_874,
    IBM_037, IBM_437, IBM_500, IBM_850, IBM_852, IBM_855, IBM_857, IBM_00858,
    IBM_860, IBM_861, IBM_862, IBM_863, IBM_864, IBM_865, IBM_866, IBM_869, IBM_870,
    IBM_1026, IBM_01047, IBM_01140, IBM_01141, IBM_01142, IBM_01143, IBM_01144, IBM_01145,
    IBM_01146, IBM_01147, IBM_01148, IBM_01149,
    MACINTOSH, UTF_32LE, UTF_32BE, US_ASCII, T_61,
    CS_LAST_ITEM
};

struct TCharsetInfo
{
    TMimeCharset MimeCharset = CS_DEFAULT;
    uint32_t CodePage = 0;
    QString MimeName;     // lower case, single blanks between names, the preferred one first
    QString FriendlyName; // empty for most rows
};

using TCharsetInfos = std::vector<TCharsetInfo>;

// One row per value before CS_LAST_ITEM, at that value's index.
extern TCharsetInfos CharsetInfos;
extern uint32_t SystemCodePage;
extern int32_t SystemMaxCharSize;
extern bool SystemIsSingleByte;

// 0 gives CS_DEFAULT, a row's code page that row (708 also ISO_8859_6),
// anything else CS_NOTMAPPED.
TMimeCharset CodePageToMimeCharset(uint32_t aCodePage);

// Builds the table for the system's ANSI code page.
void InitCharsetInfos();
// The same for a given system code page (tests set 932 or 1146).
void InitCharsetInfosFor(uint32_t aSystemCodePage);
