/*
 * Builds the global character-set table and the settings for the system code page. The constant
 * rows in kRows are the source: a static initialiser calls InitCharsetInfos, which asks for the
 * system's ANSI code page and passes it to InitCharsetInfosFor, and that copies the rows into
 * CharsetInfos and then adjusts the CS_DEFAULT row. CharsetInfos can be indexed by TMimeCharset
 * because compile-time checks tie each row to its enum value.
 */
#include "net/mime_charset.h"

#include "platform/code_pages.h"

#include <algorithm>
#include <iterator>

// Must stay above kInitialized: objects in one file are initialised in order of definition, and
// that initialiser fills this vector.
TCharsetInfos CharsetInfos;
uint32_t SystemCodePage = 0;
int32_t SystemMaxCharSize = 1;
bool SystemIsSingleByte = false;

namespace {

struct TCharsetRow
{
    TMimeCharset MimeCharset;
    uint32_t CodePage;
    const char* MimeName;
    const char* FriendlyName;
};

constexpr TCharsetRow kRows[] = {
#include "generated/mime_charset_table.inc"
};

static_assert(std::size(kRows) == CS_LAST_ITEM, "one row per character set");

constexpr bool RowsInOrder()
{
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].MimeCharset != TMimeCharset(i))
            return false;
    return true;
}
static_assert(RowsInOrder(), "each row sits at the index of its character set");

constexpr uint32_t kCodePageArabicAsmo = 708;

// The largest character of the multi-byte system code pages; every other
// page has one byte per character.
int32_t MaxCharSizeOf(uint32_t aCodePage)
{
    switch (aCodePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
        return 2;
    case 54936:
    case 65001:
        return 4;
    default:
        return 1;
    }
}

// A page missing from the list counts as not single-byte, whatever size MaxCharSizeOf gives it.
bool IsSingleByteCodePage(uint32_t aCodePage)
{
    static constexpr uint32_t kSingle[] = {
        37,    437,   500,   708,   720,   737,   775,   850,   852,   855,   857,   858,   860,
        861,   862,   863,   864,   865,   866,   869,   874,   875,   1026,  1140,  1141,  1142,
        1143,  1144,  1145,  1147,  1149,  1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,
        1258,  10000, 10004, 10005, 10006, 10007, 10010, 10017, 10021, 10029, 10079, 10081, 10082,
        20105, 20106, 20107, 20108, 20127, 20269, 20273, 20277, 20278, 20280, 20284, 20285, 20290,
        20297, 20420, 20423, 20424, 20833, 20838, 20866, 20871, 20880, 20905, 20924, 21025, 21027,
        21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28605, 38598};
    return std::find(std::begin(kSingle), std::end(kSingle), aCodePage) != std::end(kSingle);
}

// The table exists from program start, as the other modules expect.
[[maybe_unused]] const bool kInitialized = (InitCharsetInfos(), true);

} // namespace

TMimeCharset CodePageToMimeCharset(uint32_t aCodePage)
{
    if (aCodePage == 0)
        return CS_DEFAULT;
    if (aCodePage == kCodePageArabicAsmo)
        return ISO_8859_6;
    // Starts past CS_DEFAULT and CS_NOTMAPPED, which are answers rather than candidates; if rows
    // share a code page, the first one wins.
    for (size_t i = UTF_8; i < std::size(kRows); ++i)
        if (kRows[i].CodePage == aCodePage)
            return kRows[i].MimeCharset;
    return CS_NOTMAPPED;
}

void InitCharsetInfos()
{
    uint32_t codePage = 0;
    GetSystemAnsiCodePage(codePage);
    InitCharsetInfosFor(codePage);
}

void InitCharsetInfosFor(uint32_t aSystemCodePage)
{
    SystemCodePage = aSystemCodePage;
    SystemMaxCharSize = MaxCharSizeOf(aSystemCodePage);
    SystemIsSingleByte = IsSingleByteCodePage(aSystemCodePage);
    CharsetInfos.clear();
    CharsetInfos.reserve(std::size(kRows));
    for (const TCharsetRow& row : kRows)
        CharsetInfos.push_back({row.MimeCharset, row.CodePage, QString::fromLatin1(row.MimeName),
                                QString::fromLatin1(row.FriendlyName)});
    CharsetInfos[CS_DEFAULT].CodePage = aSystemCodePage;
    const TMimeCharset named = CodePageToMimeCharset(aSystemCodePage);
    // With 932 the default row takes the name of the first row for page 932; a page that no row
    // has takes the CS_NOTMAPPED name. Only code page 0 gives CS_DEFAULT here, which leaves the
    // table's own name.
    if (named != CS_DEFAULT)
        CharsetInfos[CS_DEFAULT].MimeName = CharsetInfos[named].MimeName;
}
