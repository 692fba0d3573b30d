/*
 * Maps charset names to code pages, and code pages to a decoder class and a font character set.
 * Two constant tables hold the data; the first request for a list turns its table into a heap list
 * of objects, kept in one function-local static for the rest of the run. A name travels from
 * CharSetNameToCodePage or CharSetLabelToCodePage through FindCharSetName, which trims it and
 * searches the name list by bisection. A code page is looked up the same way in the converter
 * list, which sorts itself on demand, whereas the name list has to be sorted before it is
 * searched. Once the lists are finalized, both getters give null and the lookups fall back to "not
 * found" or DEFAULT_CHARSET.
 */
#include "html/foundation/charset_names.h"

#include "html/foundation/char_converters_eastasian.h"

#include <algorithm>

namespace {

// Stands in for a converter class in the code page table, so that the table is plain constant data
// and the StaticClass functions run only when ConvInfoList builds its list. A new kind needs an
// enumerator here and a case in ClassOf.
enum TConvKind : uint8_t
{
    // Given to both byte orders of UTF-16 (1200 and 1201) and to 28591. The label "iso-8859-1"
    // does not lead here, because the name table sends it to 1252.
    C_TBuffConverter,
    C_TBuffConvHighMap,
    C_TBuffConvIsoMap,
    C_TBuffConvSingleByteMap,
    C_TBuffConvSingleByte,
    C_TBuffConvDoubleByte,
    // Shared by 932 and 943, which therefore decode alike.
    C_TBuffConvShiftJis932,
    C_TBuffConvIBM936,
    C_TBuffConvHangeul949,
    // Serves 950 and also 51950, so both code pages use the same pairs.
    C_TBuffConvBig5CP950,
    C_TBuffConvGB18030,
    C_TBuffConvEUC_JP,
    // Serves 50220, 50221 and 50222 alike. The name table leads to the first and the last; 50221
    // is reached by number.
    C_TBuffConvISO2022JP,
    // Reached by the number 50225. The names "iso-2022-kr" and "csiso2022kr" go to the replacement
    // code page instead, so naming the charset does not select this decoder.
    C_TBuffConvISO2022KR,
    // The names that lead to its code page 50227, "csiso2022cn" and "x-cp50227", are not labels,
    // so a page cannot choose this decoder by declaring one of them.
    C_TBuffConvISO2022CN,
    // None of the names for 65000 is marked as a label. CharSetNameToCodePage finds them, while
    // CharSetLabelToCodePage answers -1.
    C_TBuffConvUTF7,
    C_TBuffConvUTF8,
    C_TBuffConvReplacement,
};

// Turns the kind stored in the table into the class reference that TBuffConvInfo is built with.
// ConvInfoList calls it once per table entry.
TBuffConverterClass ClassOf(TConvKind aKind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a kind that was added to the enum but not here.
    switch (aKind) {
    case C_TBuffConverter: return TBuffConverter::StaticClass();
    case C_TBuffConvHighMap: return TBuffConvHighMap::StaticClass();
    case C_TBuffConvIsoMap: return TBuffConvIsoMap::StaticClass();
    case C_TBuffConvSingleByteMap: return TBuffConvSingleByteMap::StaticClass();
    case C_TBuffConvSingleByte: return TBuffConvSingleByte::StaticClass();
    case C_TBuffConvDoubleByte: return TBuffConvDoubleByte::StaticClass();
    case C_TBuffConvShiftJis932: return TBuffConvShiftJis932::StaticClass();
    case C_TBuffConvIBM936: return TBuffConvIBM936::StaticClass();
    case C_TBuffConvHangeul949: return TBuffConvHangeul949::StaticClass();
    case C_TBuffConvBig5CP950: return TBuffConvBig5CP950::StaticClass();
    case C_TBuffConvGB18030: return TBuffConvGB18030::StaticClass();
    case C_TBuffConvEUC_JP: return TBuffConvEUC_JP::StaticClass();
    case C_TBuffConvISO2022JP: return TBuffConvISO2022JP::StaticClass();
    case C_TBuffConvISO2022KR: return TBuffConvISO2022KR::StaticClass();
    case C_TBuffConvISO2022CN: return TBuffConvISO2022CN::StaticClass();
    case C_TBuffConvUTF7: return TBuffConvUTF7::StaticClass();
    case C_TBuffConvUTF8: return TBuffConvUTF8::StaticClass();
    case C_TBuffConvReplacement: return TBuffConvReplacement::StaticClass();
    }
    // Reached for a value that matches no case. The function still has to return a class, and the
    // one used for UTF-16 is the fallback.
    return TBuffConverter::StaticClass();
}

// One row of the code page table. ConvInfoList copies each row into a TBuffConvInfo, resolving the
// kind to a class and adding a description.
struct TCodePageEntry
{
    // The search key. Lookup needs an exact match: there is no nearest page and no fallback row,
    // and the row for -1 is found just like any other.
    int32_t CodePage;
    // The Windows font character set, for example 128 for code page 932. -1 means that the table
    // names none, and CodePageToCharSet then answers DEFAULT_CHARSET. The signed 16-bit type has
    // room for both -1 and 255.
    int16_t CharSet;
    TConvKind Kind;
};

// Supported code pages, ascending: converter class and font character set.
const TCodePageEntry kCodePages[] = {
    {-1, -1, C_TBuffConvSingleByte},
    {0, 1, C_TBuffConvSingleByte},
    {1, 255, C_TBuffConvSingleByte},
    {2, 77, C_TBuffConvSingleByte},
    {37, 0, C_TBuffConvSingleByte},
    {437, 0, C_TBuffConvHighMap},
    {500, 0, C_TBuffConvSingleByte},
    {708, 178, C_TBuffConvHighMap},
    {709, 178, C_TBuffConvSingleByte},
    {710, 178, C_TBuffConvSingleByte},
    {720, 178, C_TBuffConvSingleByte},
    {737, 161, C_TBuffConvHighMap},
    {775, 186, C_TBuffConvHighMap},
    {850, 0, C_TBuffConvHighMap},
    {852, 238, C_TBuffConvHighMap},
    {855, 204, C_TBuffConvHighMap},
    {857, 162, C_TBuffConvHighMap},
    {858, 0, C_TBuffConvSingleByte},
    {860, 0, C_TBuffConvHighMap},
    {861, 0, C_TBuffConvHighMap},
    {862, 177, C_TBuffConvHighMap},
    {863, 0, C_TBuffConvHighMap},
    {864, 178, C_TBuffConvHighMap},
    {865, 0, C_TBuffConvHighMap},
    {866, 204, C_TBuffConvHighMap},
    {869, 161, C_TBuffConvHighMap},
    {870, 238, C_TBuffConvSingleByte},
    {874, 222, C_TBuffConvHighMap},
    {875, 161, C_TBuffConvSingleByte},
    {922, 186, C_TBuffConvSingleByte},
    {932, 128, C_TBuffConvShiftJis932},
    {936, 134, C_TBuffConvIBM936},
    {943, 128, C_TBuffConvShiftJis932},
    {949, 129, C_TBuffConvHangeul949},
    {950, 136, C_TBuffConvBig5CP950},
    {1026, 162, C_TBuffConvSingleByte},
    {1047, 0, C_TBuffConvSingleByte},
    {1140, 0, C_TBuffConvSingleByte},
    {1141, 0, C_TBuffConvSingleByte},
    {1142, 0, C_TBuffConvSingleByte},
    {1143, 0, C_TBuffConvSingleByte},
    {1144, 0, C_TBuffConvSingleByte},
    {1145, 0, C_TBuffConvSingleByte},
    {1146, 0, C_TBuffConvSingleByte},
    {1147, 0, C_TBuffConvSingleByte},
    {1148, 0, C_TBuffConvSingleByte},
    {1149, 0, C_TBuffConvSingleByte},
    {1200, 1, C_TBuffConverter},
    {1201, 1, C_TBuffConverter},
    {1250, 238, C_TBuffConvHighMap},
    {1251, 204, C_TBuffConvHighMap},
    {1252, 0, C_TBuffConvHighMap},
    {1253, 161, C_TBuffConvHighMap},
    {1254, 162, C_TBuffConvHighMap},
    {1255, 177, C_TBuffConvHighMap},
    {1256, 178, C_TBuffConvHighMap},
    {1257, 186, C_TBuffConvHighMap},
    {1258, 163, C_TBuffConvHighMap},
    {1361, 130, C_TBuffConvSingleByte},
    {10000, 0, C_TBuffConvHighMap},
    {10001, 128, C_TBuffConvSingleByte},
    {10002, 136, C_TBuffConvSingleByte},
    {10003, 129, C_TBuffConvSingleByte},
    {10004, 178, C_TBuffConvHighMap},
    {10005, 177, C_TBuffConvHighMap},
    {10006, 161, C_TBuffConvHighMap},
    {10007, 204, C_TBuffConvHighMap},
    {10008, 134, C_TBuffConvSingleByte},
    {10010, 238, C_TBuffConvHighMap},
    {10017, 204, C_TBuffConvHighMap},
    {10021, 222, C_TBuffConvHighMap},
    {10029, 238, C_TBuffConvHighMap},
    {10079, 0, C_TBuffConvHighMap},
    {10081, 162, C_TBuffConvHighMap},
    {10082, 238, C_TBuffConvHighMap},
    {12000, 1, C_TBuffConvSingleByte},
    {12001, 1, C_TBuffConvSingleByte},
    {20000, 136, C_TBuffConvSingleByte},
    {20001, 136, C_TBuffConvSingleByte},
    {20002, 136, C_TBuffConvSingleByte},
    {20003, 136, C_TBuffConvSingleByte},
    {20004, 136, C_TBuffConvSingleByte},
    {20005, 136, C_TBuffConvSingleByte},
    {20105, 0, C_TBuffConvSingleByte},
    {20106, 0, C_TBuffConvSingleByte},
    {20107, 0, C_TBuffConvSingleByte},
    {20108, 0, C_TBuffConvSingleByte},
    {20127, 0, C_TBuffConvSingleByte},
    {20261, 0, C_TBuffConvSingleByte},
    {20269, 0, C_TBuffConvSingleByte},
    {20273, 0, C_TBuffConvSingleByte},
    {20277, 0, C_TBuffConvSingleByte},
    {20278, 0, C_TBuffConvSingleByte},
    {20280, 0, C_TBuffConvSingleByte},
    {20284, 0, C_TBuffConvSingleByte},
    {20285, 0, C_TBuffConvSingleByte},
    {20290, 128, C_TBuffConvSingleByte},
    {20297, 0, C_TBuffConvSingleByte},
    {20420, 178, C_TBuffConvSingleByte},
    {20423, 161, C_TBuffConvSingleByte},
    {20424, 177, C_TBuffConvSingleByte},
    {20833, 129, C_TBuffConvSingleByte},
    {20838, 222, C_TBuffConvSingleByte},
    {20866, 204, C_TBuffConvHighMap},
    {20871, 0, C_TBuffConvSingleByte},
    {20880, 204, C_TBuffConvSingleByte},
    {20905, 162, C_TBuffConvSingleByte},
    {20924, 0, C_TBuffConvSingleByte},
    {20932, 128, C_TBuffConvSingleByte},
    {20936, 134, C_TBuffConvSingleByte},
    {20949, 129, C_TBuffConvSingleByte},
    {21025, 204, C_TBuffConvSingleByte},
    {21027, -1, C_TBuffConvSingleByte},
    {21866, 204, C_TBuffConvSingleByte},
    {28591, 0, C_TBuffConverter},
    {28592, 238, C_TBuffConvIsoMap},
    {28593, 0, C_TBuffConvIsoMap},
    {28594, 0, C_TBuffConvIsoMap},
    {28595, 204, C_TBuffConvSingleByte},
    {28596, 178, C_TBuffConvSingleByte},
    {28597, 161, C_TBuffConvSingleByte},
    {28598, 177, C_TBuffConvSingleByte},
    {28599, 162, C_TBuffConvSingleByte},
    {28600, 0, C_TBuffConvIsoMap},
    {28601, 222, C_TBuffConvSingleByte},
    {28603, 186, C_TBuffConvIsoMap},
    {28604, 0, C_TBuffConvIsoMap},
    {28605, 0, C_TBuffConvSingleByte},
    {28606, 0, C_TBuffConvIsoMap},
    {29001, 0, C_TBuffConvSingleByteMap},
    {38598, 177, C_TBuffConvSingleByte},
    {50220, 128, C_TBuffConvISO2022JP},
    {50221, 128, C_TBuffConvISO2022JP},
    {50222, 128, C_TBuffConvISO2022JP},
    {50225, 129, C_TBuffConvISO2022KR},
    {50227, 134, C_TBuffConvISO2022CN},
    {50229, 136, C_TBuffConvSingleByte},
    {50930, 128, C_TBuffConvSingleByte},
    {50931, 0, C_TBuffConvSingleByte},
    {50933, 129, C_TBuffConvSingleByte},
    {50935, 134, C_TBuffConvSingleByte},
    {50936, 134, C_TBuffConvSingleByte},
    {50937, 136, C_TBuffConvSingleByte},
    {50939, 128, C_TBuffConvSingleByte},
    {51932, 128, C_TBuffConvEUC_JP},
    {51936, 134, C_TBuffConvDoubleByte},
    {51949, 129, C_TBuffConvDoubleByte},
    {51950, 136, C_TBuffConvBig5CP950},
    {52936, 134, C_TBuffConvSingleByte},
    {54936, 134, C_TBuffConvGB18030},
    {57002, -1, C_TBuffConvSingleByte},
    {57003, -1, C_TBuffConvSingleByte},
    {57004, -1, C_TBuffConvSingleByte},
    {57005, -1, C_TBuffConvSingleByte},
    {57006, -1, C_TBuffConvSingleByte},
    {57007, -1, C_TBuffConvSingleByte},
    {57008, -1, C_TBuffConvSingleByte},
    {57009, -1, C_TBuffConvSingleByte},
    {57010, -1, C_TBuffConvSingleByte},
    {57011, -1, C_TBuffConvSingleByte},
    {65000, 1, C_TBuffConvUTF7},
    {65001, 1, C_TBuffConvUTF8},
    {cReplacementCodePage, 1, C_TBuffConvReplacement},
};

// One row of the name table. The order of rows does not matter for lookup, since CodePageNameList
// sorts its copy, but a name should appear once: with two equal names the bisection returns
// whichever it meets first, which need not be the earlier row.
struct TNameEntry
{
    // Converted with QString::fromLatin1, so a byte above 0x7F would be taken as a Latin-1
    // character and not as part of a UTF-8 sequence.
    const char* Name;
    // Where the name leads, which may differ from the number in the name: "iso-8859-9" gives 1254
    // and "tis-620" gives 874.
    int32_t CodePage;
    // A label of the Encoding Standard: a page may declare its charset by it.
    bool IsLabel = false;
};

// Charset names (lower case). Only the labels are taken from pages: browsers
// ignore every other name, and some of them would let a page pick a decoder
// browsers never use ("utf-7" turns "+ADw-" into a real "<").
const TNameEntry kNames[] = {
    {"default", 0},
    {"oem", 1},
    {"cp437", 437},
    {"cspc8codepage437", 437},
    {"708", 708},
    {"asmo-708", 28596, true},
    {"737", 737},
    {"ibm737", 737},
    {"775", 775},
    {"ibm775", 775},
    {"cp775", 775},
    {"cspc775baltic", 775},
    {"850", 850},
    {"ibm850", 850},
    {"cp850", 850},
    {"cspc850multilingual", 850},
    {"852", 852},
    {"ibm852", 852},
    {"cp852", 852},
    {"cspcp852", 852},
    {"855", 855},
    {"ibm855", 855},
    {"cp855", 855},
    {"csibm855", 855},
    {"857", 857},
    {"ibm857", 857},
    {"cp857", 857},
    {"csibm857", 857},
    {"858", 858},
    {"ibm00858", 858},
    {"cp858", 858},
    {"ccsid00858", 858},
    {"cp00858", 858},
    {"pc-multilingual-850+euro", 858},
    {"860", 860},
    {"ibm860", 860},
    {"cp860", 860},
    {"csibm860", 860},
    {"861", 861},
    {"ibm861", 861},
    {"cp861", 861},
    {"csibm861", 861},
    {"cp-is", 861},
    {"862", 862},
    {"ibm862", 862},
    {"cp862", 862},
    {"cspc862latinhebrew", 862},
    {"863", 863},
    {"ibm863", 863},
    {"cp863", 863},
    {"csibm863", 863},
    {"864", 864},
    {"ibm864", 864},
    {"cp864", 864},
    {"csibm864", 864},
    {"865", 865},
    {"ibm865", 865},
    {"cp865", 865},
    {"csibm865", 865},
    {"866", 866, true},
    {"ibm866", 866, true},
    {"cp866", 866, true},
    {"csibm866", 866, true},
    {"869", 869},
    {"ibm869", 869},
    {"cp869", 869},
    {"cp-gr", 869},
    {"csibm869", 869},
    {"874", 874},
    {"windows-874", 874, true},
    {"dos-874", 874, true},
    {"cp874", 874},
    {"thai", 874},
    {"tis-620", 874, true},
    {"tis620", 874},
    {"922", 922},
    {"cp922", 922},
    {"932", 932},
    {"ms_kanji", 932, true},
    {"csshiftjis", 932, true},
    {"cswindows31j", 932},
    {"shift-jis", 932, true},
    {"shift_jis", 932, true},
    {"shiftjis", 932},
    {"x-ms-cp932", 932},
    {"ms932", 932, true},
    {"cp932", 932},
    {"x-sjis", 932, true},
    {"936", 936},
    {"gbk", 936, true},
    {"cp936", 936},
    {"ms936", 936},
    {"windows-936", 936},
    {"chinese", 936, true},
    {"943", 943},
    {"cp943", 943},
    {"949", 949},
    {"cp949", 949},
    {"unc", 949},
    {"ks_c_5601-1987", 949, true},
    {"iso-ir-149", 949, true},
    {"ks_c_5601-1989", 949, true},
    {"ksc_5601", 949, true},
    {"ksc5601", 949, true},
    {"ks_c_5601", 949},
    {"korean", 949, true},
    {"csksc56011987", 949, true},
    {"5601", 949},
    {"hangeul", 949},
    {"950", 950},
    {"cp950", 950},
    {"big5", 950, true},
    {"big-5", 950},
    {"csbig5", 950, true},
    {"cn-big5", 950, true},
    {"x-x-big5", 950, true},
    {"ms950", 950},
    {"big5-hkscs", 950, true},
    {"big-five", 950},
    {"bigfive", 950},
    {"utf-16le", 1200, true},
    {"utf16le", 1200},
    {"unicode", 1200, true},
    {"utf-16", 1200, true},
    {"utf-16be", 1201, true},
    {"utf16be", 1201},
    {"unicodefffe", 1201, true},
    {"1250", 1250},
    {"x-cp1250", 1250, true},
    {"cp-1250", 1250},
    {"cp1250", 1250, true},
    {"ms-ee", 1250},
    {"windows-1250", 1250, true},
    {"easteurope", 1250},
    {"1251", 1251},
    {"x-cp1251", 1251, true},
    {"cp-1251", 1251},
    {"cp1251", 1251, true},
    {"ms-cyr", 1251},
    {"ms-cyrl", 1251},
    {"win-1251", 1251},
    {"win1251", 1251},
    {"windows-1251", 1251, true},
    {"russian", 1251},
    {"1252", 1252},
    {"windows-1252", 1252, true},
    {"cp1252", 1252, true},
    {"cp-1252", 1252},
    {"x-ansi", 1252},
    {"ms-ansi", 1252},
    {"ansi", 1252},
    {"1253", 1253},
    {"windows-1253", 1253, true},
    {"cp-1253", 1253},
    {"cp1253", 1253, true},
    {"ms-greek", 1253},
    {"1254", 1254},
    {"windows-1254", 1254, true},
    {"cp-1254", 1254},
    {"cp1254", 1254, true},
    {"ms-turk", 1254},
    {"turkish", 1254},
    {"1255", 1255},
    {"windows-1255", 1255, true},
    {"cp-1255", 1255},
    {"cp1255", 1255, true},
    {"ms-hebr", 1255},
    {"1256", 1256},
    {"windows-1256", 1256, true},
    {"cp1256", 1256, true},
    {"cp-1256", 1256},
    {"ms-arab", 1256},
    {"1257", 1257},
    {"windows-1257", 1257, true},
    {"cp-1257", 1257},
    {"cp1257", 1257, true},
    {"winbaltrim", 1257},
    {"1258", 1258},
    {"windows-1258", 1258, true},
    {"cp-1258", 1258},
    {"cp1258", 1258, true},
    {"vietnamese", 1258},
    {"johab", 1361},
    {"cp1361", 1361},
    {"macintosh", 10000, true},
    {"csmacintosh", 10000, true},
    {"mac", 10000, true},
    {"macroman", 10000},
    {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},
    {"x-mac-cyrillic", 10017, true},
    {"maccyrillic", 10007},
    {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017, true},
    {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},
    {"cmac", 10029},
    {"macce", 10029},
    {"maccentraleurope", 10029},
    {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082},
    {"us-ascii", 1252, true},
    {"ansi_x3.4-1968", 1252, true},
    {"iso-ir-6", 20127},
    {"ansi_x3.4-1986", 20127},
    {"iso_646.irv:1991", 20127},
    {"ascii", 1252, true},
    {"iso646-us", 20127},
    {"us", 20127},
    {"ibm367", 20127},
    {"cp367", 20127},
    {"csascii", 20127},
    {"iso-ir-6us", 20127},
    {"koi8-r", 20866, true},
    {"cskoi8r", 20866, true},
    {"koi", 20866, true},
    {"koi8", 20866, true},
    {"koi8r", 20866},
    {"koi8-u", 21866, true},
    {"cskoi8u", 21866},
    {"koi8u", 21866},
    {"koi8-ru", 21866, true},
    {"iso-8859-1", 1252, true},
    {"cp819", 1252, true},
    {"ibm819", 1252, true},
    {"latin1", 1252, true},
    {"latin-1", 28591},
    {"iso_8859-1:1987", 1252, true},
    {"iso-ir-100", 1252, true},
    {"iso_8859-1", 1252, true},
    {"l1", 1252, true},
    {"csisolatin1", 1252, true},
    {"iso8859-1", 1252, true},
    {"iso 8859-1", 28591},
    {"iso-8859-2", 28592, true},
    {"iso_8859-2:1987", 28592, true},
    {"iso-ir-101", 28592, true},
    {"iso_8859-2", 28592, true},
    {"latin2", 28592, true},
    {"latin-2", 28592},
    {"l2", 28592, true},
    {"csisolatin2", 28592, true},
    {"iso8859-2", 28592, true},
    {"iso 8859-2", 28592},
    {"iso-8859-3", 28593, true},
    {"iso_8859-3:1988", 28593, true},
    {"iso-ir-109", 28593, true},
    {"iso_8859-3", 28593, true},
    {"latin3", 28593, true},
    {"latin-3", 28593},
    {"l3", 28593, true},
    {"csisolatin3", 28593, true},
    {"iso 8859-3", 28593},
    {"iso8859-3", 28593, true},
    {"iso-8859-4", 28594, true},
    {"iso_8859-4:1988", 28594, true},
    {"iso-ir-110", 28594, true},
    {"iso_8859-4", 28594, true},
    {"latin4", 28594, true},
    {"latin-4", 28594},
    {"l4", 28594, true},
    {"csisolatin4", 28594, true},
    {"iso 8859-4", 28594},
    {"iso8859-4", 28594, true},
    {"iso-8859-5", 28595, true},
    {"iso_8859-5:1988", 28595, true},
    {"iso-ir-144", 28595, true},
    {"iso_8859-5", 28595, true},
    {"cyrillic", 28595, true},
    {"csisolatincyrillic", 28595, true},
    {"iso 8859-5", 28595},
    {"iso8859-5", 28595, true},
    {"iso-8859-6", 28596, true},
    {"iso_8859-6:1987", 28596, true},
    {"arabic", 28596, true},
    {"csisolatinarabic", 28596, true},
    {"ecma-114", 28596, true},
    {"iso_8859-6", 28596, true},
    {"iso-ir-127", 28596, true},
    {"iso 8859-6", 28596},
    {"iso8859-6", 28596, true},
    {"iso-8859-7", 28597, true},
    {"iso_8859-7:1987", 28597, true},
    {"iso-ir-126", 28597, true},
    {"iso_8859-7", 28597, true},
    {"elot_928", 28597, true},
    {"ecma-118", 28597, true},
    {"greek", 28597, true},
    {"greek8", 28597, true},
    {"csisolatingreek", 28597, true},
    {"iso 8859-7", 28597},
    {"iso8859-7", 28597, true},
    {"iso-8859-8", 28598, true},
    {"iso_8859-8:1988", 28598, true},
    {"iso-ir-138", 28598, true},
    {"iso_8859-8", 28598, true},
    {"hebrew", 28598, true},
    {"csisolatinhebrew", 28598, true},
    {"visual", 28598, true},
    {"iso 8859-8", 28598},
    {"iso8859-8", 28598, true},
    {"iso-8859-9", 1254, true},
    {"iso_8859-9:1989", 1254, true},
    {"iso-ir-148", 1254, true},
    {"iso_8859-9", 1254, true},
    {"latin5", 1254, true},
    {"latin-5", 28599},
    {"csisolatin5", 1254, true},
    {"iso 8859-9", 28599},
    {"iso8859-9", 1254, true},
    {"l5", 1254, true},
    {"iso-8859-10", 28600, true},
    {"iso-ir-157", 28600, true},
    {"l6", 28600, true},
    {"iso_8859-10:1992", 28600},
    {"csisolatin6", 28600, true},
    {"iso 8859-10", 28600},
    {"iso8859-10", 28600, true},
    {"iso_8859-10", 28600},
    {"latin6", 28600, true},
    {"latin-6", 28600},
    {"iso-8859-11", 874, true},
    {"iso 8859-11", 28601},
    {"iso8859-11", 874, true},
    {"iso_8859-11", 28601},
    {"iso_8859-11:1992", 28601},
    {"tactis", 28601},
    {"iso-8859-13", 28603, true},
    {"iso 8859-13", 28603},
    {"iso-ir-179", 28603},
    {"iso8859-13", 28603, true},
    {"iso_8859-13", 28603},
    {"l7", 28603},
    {"latin7", 28603},
    {"latin-7", 28603},
    {"iso-8859-14", 28604, true},
    {"iso 8859-14", 28604},
    {"iso-ir-199", 28604},
    {"iso8859-14", 28604, true},
    {"iso_8859-14", 28604},
    {"iso_8859-14:1998", 28604},
    {"l8", 28604},
    {"latin8", 28604},
    {"latin-8", 28604},
    {"iso-celtic", 28604},
    {"iso-8859-15", 28605, true},
    {"iso_8859-15", 28605, true},
    {"latin-9", 28605},
    {"latin9", 28605},
    {"l9", 28605, true},
    {"iso 8859-15", 28605},
    {"iso-ir-203", 28605},
    {"iso8859-15", 28605, true},
    {"iso_8859-15:1998", 28605},
    {"latin-0", 28605},
    {"latin0", 28605},
    {"iso-8859-16", 28606, true},
    {"iso 8859-16", 28606},
    {"iso-ir-226", 28606},
    {"iso8859-16", 28606},
    {"iso_8859-16", 28606},
    {"iso_8859-16:2000", 28606},
    {"latin10", 28606},
    {"iso-2022-jp", 50220, true},
    {"iso 2022-jp", 50220},
    {"csiso2022jp", 50220, true},
    {"iso-2022-jp-1", 50222},
    {"_iso-2022-jp$sio", 50222},
    {"iso-2022-kr", cReplacementCodePage, true},
    {"csiso2022kr", cReplacementCodePage, true},
    {"iso-2022-cn", cReplacementCodePage, true},
    {"csiso2022cn", 50227},
    {"x-cp50227", 50227},
    {"euc-jp", 51932, true},
    {"eucjp", 51932},
    {"cseucjp", 51932},
    {"euc_jp", 51932},
    {"cseucpkdfmtjapanese", 51932, true},
    {"x-euc", 51932},
    {"x-euc-jp", 51932, true},
    {"cn-gb", 51936},
    {"euc-cn", 51936},
    {"euc_cn", 51936},
    {"euccn", 51936},
    {"csgb2312", 936, true},
    {"gb2312", 936, true},
    {"gb_2312-80", 936, true},
    {"x-cp20936", 51936},
    {"csiso58gb231280", 936, true},
    {"iso-ir-58", 936, true},
    {"euc-kr", 949, true},
    {"euc_kr", 51949},
    {"cseuckr", 949, true},
    {"euckr", 51949},
    {"gb18030", 54936, true},
    {"gb-18030", 54936},
    {"utf-7", 65000},
    {"csunicode11utf7", 65000},
    {"unicode-1-1-utf-7", 65000},
    {"x-unicode-2-0-utf-7", 65000},
    {"utf-8", 65001, true},
    {"utf8", 65001, true},
    {"unicode-1-1-utf-8", 65001, true},
    {"unicode-2-0-utf-8", 65001},
    {"x-unicode-2-0-utf-8", 65001},
    // The further labels browsers take for these encodings, each to the code
    // page they decode it as (pages name Shift_JIS "sjis" or "windows-31j",
    // and GBK "gb_2312"). Where a name above is also such a label, it leads
    // where browsers go: "iso-8859-1" and "us-ascii" to Windows-1252,
    // "gb2312" to GBK, "euc-kr" to Unified Hangul, "asmo-708" to ISO 8859-6,
    // "x-mac-cyrillic" to the Macintosh Cyrillic with the Ukrainian letters,
    // "iso-2022-kr" and "iso-2022-cn" to no text (see below).
    {"unicode11utf8", 65001, true},
    {"unicode20utf8", 65001, true},
    {"x-unicode20utf8", 65001, true},
    {"iso88591", 1252, true},
    {"x-cp1252", 1252, true},
    {"iso88592", 28592, true},
    {"iso88593", 28593, true},
    {"iso88594", 28594, true},
    {"iso88595", 28595, true},
    {"iso88596", 28596, true},
    {"iso-8859-6-e", 28596, true},
    {"iso-8859-6-i", 28596, true},
    {"csiso88596e", 28596, true},
    {"csiso88596i", 28596, true},
    {"iso88597", 28597, true},
    {"sun_eu_greek", 28597, true},
    {"iso88598", 28598, true},
    {"iso-8859-8-e", 28598, true},
    {"csiso88598e", 28598, true},
    {"iso-8859-8-i", 38598, true},
    {"csiso88598i", 38598, true},
    {"logical", 38598, true},
    {"iso88599", 1254, true},
    {"iso885910", 28600, true},
    {"iso885911", 874, true},
    {"iso885913", 28603, true},
    {"iso885914", 28604, true},
    {"iso885915", 28605, true},
    {"csisolatin9", 28605, true},
    {"koi8_r", 20866, true},
    {"x-mac-roman", 10000, true},
    {"x-cp1253", 1253, true},
    {"x-cp1254", 1254, true},
    {"x-cp1255", 1255, true},
    {"x-cp1256", 1256, true},
    {"x-cp1257", 1257, true},
    {"x-cp1258", 1258, true},
    {"sjis", 932, true},
    {"windows-31j", 932, true},
    {"gb_2312", 936, true},
    {"x-gbk", 936, true},
    {"windows-949", 949, true},
    {"csunicode", 1200, true},
    {"iso-10646-ucs-2", 1200, true},
    {"ucs-2", 1200, true},
    {"unicodefeff", 1200, true},
    // Encodings browsers no longer decode, since their shifts let text hide
    // markup: the rest of a page that declares one is a single U+FFFD.
    {"hz-gb-2312", cReplacementCodePage, true},
    {"iso-2022-cn-ext", cReplacementCodePage, true},
    {"replacement", cReplacementCodePage, true},
};

// The readable text stored with each converter entry. The few special values have fixed wording;
// any other number is put into a pattern, so 1252 becomes "Code page 1252".
QString DescriptionOf(int32_t aCodePage)
{
    switch (aCodePage) {
    case -1: return QStringLiteral("Unknown");
    case 0: return QStringLiteral("Default ANSI CP");
    case 1: return QStringLiteral("Default OEM CP");
    case 2: return QStringLiteral("Default MAC CP");
    // Being a case label, cReplacementCodePage must be a compile-time constant different from -1,
    // 0, 1 and 2, or the switch does not compile.
    case cReplacementCodePage: return QStringLiteral("Replacement");
    default: return QStringLiteral("Code page %1").arg(aCodePage);
    }
}

// Ordinal comparison of ASCII names ignoring case; sorting, binary search
// and the linear search all use it.
int CompareNames(const QString& a, const QString& b)
{
    // Sort and Find of the name list must agree on one order, or the bisection turns the wrong way
    // and misses names that are present. A change of the rule here reaches both at once.
    return a.compare(b, Qt::CaseInsensitive);
}

// Without the ASCII white space around it (TAB, LF, FF, CR, blank); no
// other character counts as white space in a label.
QString TrimmedName(const QString& aName)
{
    // The five characters are spelled out because QChar::isSpace and QString::trimmed accept more,
    // such as the no-break space, and would let a label match that must not.
    auto blank = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' '; };
    qsizetype from = 0;
    qsizetype to = aName.size();
    // A name made up of blanks moves from up to to. The second loop then does nothing, and the
    // result is an empty string, which matches no entry of the name table.
    while (from < to && blank(aName[from]))
        ++from;
    // Stops at from, so that the two ends cannot cross and the length given to mid is not
    // negative.
    while (to > from && blank(aName[to - 1]))
        --to;
    // When nothing was trimmed, the given string is returned as it is and no new text is
    // allocated. Otherwise " utf-8 ", of size 7, gives from = 1 and to = 6, hence mid(1, 5),
    // "utf-8". Blanks inside a name stay, as names like "iso 8859-1" need them.
    return from == 0 && to == aName.size() ? aName : aName.mid(from, to - from);
}

// Owner of both lists. Each pointer stays null until its getter is first called, so a program that
// looks up only names does not build the converter list.
struct TLists
{
    std::unique_ptr<TBuffConvInfoList> ConvInfos;
    std::unique_ptr<TBuffCodePageNameList> Names;
    // Tested by both getters before they touch the pointers. Without it, a null pointer would look
    // like a list not built yet, and the getter would build a new one.
    bool Finalized = false;
    ~TLists() { Finalized = true; }
};

// The single instance, constructed on the first call and not at program start, so that static
// initialisers in other source files can use the lists whatever the order in which they run.
TLists& Lists()
{
    static TLists lists;
    return lists;
}

} // namespace

// ---------------------------------------------------------------------------

void TBuffConvInfoList::Add(std::unique_ptr<TBuffConvInfo> aItem)
{
    // The list takes ownership of the item. Raw pointers handed out by GetItem point to the items
    // themselves, so growth of the vector does not move what they refer to.
    FItems.push_back(std::move(aItem));
    // Set without checking whether the new item happens to fit the order. The next Find sorts
    // again, so an index obtained before an Add may then stand for another item.
    FSorted = false;
}

void TBuffConvInfoList::Sort()
{
    // The sort is stable, so entries with the same code page keep the order in which they were
    // added. Together with the lower-bound search in Find, this makes the first one added win.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return a->CodePage() < b->CodePage(); });
    FSorted = true;
}

// Index of the first entry with this code page, or -1. It may reorder the items first, which is
// why it is not const, unlike the Find of the name list.
int TBuffConvInfoList::Find(int32_t aCodePage)
{
    // Sorting is put off until a search needs it, so filling the list with many Adds costs one
    // sort and not one per item.
    if (!FSorted)
        Sort();
    int lo = 0;
    int hi = Count();
    // Lower-bound search over the half-open range [lo, hi): entries before lo are smaller than
    // aCodePage, entries from hi on are not. With 932, 936, 943 and a search for 940, mid = 1
    // holds 936 and lo becomes 2; then mid = 2 holds 943 and hi becomes 2. The loop ends at 943,
    // the first entry not below 940.
    while (lo < hi) {
        const int mid = (lo + hi) >> 1;
        if (FItems[static_cast<size_t>(mid)]->CodePage() < aCodePage)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The loop finds a place, not a match, so equality is still to be checked. lo equals Count()
    // when the list is empty or each code page in it is smaller, so the bounds test has to come
    // before the access.
    if (lo < Count() && FItems[static_cast<size_t>(lo)]->CodePage() == aCodePage)
        return lo;
    return -1;
}

void TBuffCodePageNameList::Add(std::unique_ptr<TBuffCodePageName> aInfo)
{
    // Unlike the converter list, this one keeps no note that it has become unsorted. Whoever adds
    // a name after the list was built must call Sort before the next Find.
    FItems.push_back(std::move(aInfo));
}

void TBuffCodePageNameList::Sort()
{
    // Uses the same comparison as Find, on which the bisection depends. Names equal but for case
    // count as equal and keep the order in which they were added.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return CompareNames(a->Name(), b->Name()) < 0; });
}

// Index of an entry with this name in any letter case, or -1. The list must be sorted. The name is
// taken as it is: blanks around it make it fail, and FindCharSetName removes them beforehand.
int TBuffCodePageNameList::Find(const QString& aName) const
{
    int lo = 0;
    int hi = Count() - 1;
    // Here both ends are inclusive, unlike in the converter list. An empty list starts with hi =
    // -1 and skips the loop. Among "big5", "gbk", "sjis", "utf-8", a search for "koi8" tries "gbk"
    // (lo becomes 2), then "sjis" (hi becomes 1), and ends with -1.
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const int c = CompareNames(FItems[static_cast<size_t>(mid)]->Name(), aName);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid - 1;
        else
            return mid;
    }
    return -1;
}

// Linear search that does not depend on the order, so it also works between an Add and the next
// Sort. It returns the first match in the present order, at the cost of comparing names one by
// one.
int TBuffCodePageNameList::IndexOf(const QString& aName) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareNames(FItems[static_cast<size_t>(i)]->Name(), aName) == 0)
            return i;
    return -1;
}

// The converter list, built from the table on the first call. The caller gets a borrowed pointer
// and must not delete it; later calls give the same list, with whatever was added to it since.
TBuffConvInfoList* ConvInfoList()
{
    TLists& l = Lists();
    // Null is a result callers must handle: CodePageToCharSet answers DEFAULT_CHARSET for it.
    if (l.Finalized)
        return nullptr;
    if (!l.ConvInfos) {
        l.ConvInfos = std::make_unique<TBuffConvInfoList>();
        // No Sort follows, because Add has marked the list as unsorted and the first Find will
        // sort it. Code that walks the list by index before that sees the order of the table.
        for (const TCodePageEntry& e : kCodePages)
            l.ConvInfos->Add(std::make_unique<TBuffConvInfo>(e.CodePage, e.CharSet, ClassOf(e.Kind),
                                                             DescriptionOf(e.CodePage)));
    }
    return l.ConvInfos.get();
}

// The name list, built on the first call and owned here like the converter list. It holds labels
// and other names alike, so whoever takes a charset from a page has to check IsLabel as well.
TBuffCodePageNameList* CodePageNameList()
{
    TLists& l = Lists();
    if (l.Finalized)
        return nullptr;
    if (!l.Names) {
        l.Names = std::make_unique<TBuffCodePageNameList>();
        for (const TNameEntry& e : kNames)
            l.Names->Add(std::make_unique<TBuffCodePageName>(QString::fromLatin1(e.Name), e.CodePage, e.IsLabel));
        // Needed before the pointer goes out, as Find is const and trusts the order. The table is
        // grouped by encoding and not by alphabet, so without this many names would not be found.
        l.Names->Sort();
    }
    return l.Names.get();
}

// Entry for a name after trimming and without regard to case, or null when it is unknown or the
// lists are finalized. The entry belongs to the list or to the static below, so the caller must
// not delete it.
TBuffCodePageName* FindCharSetName(const QString& aName)
{
    TBuffCodePageNameList* list = CodePageNameList();
    if (!list)
        return nullptr;
    const QString name = TrimmedName(aName);
    // The private-use encoding: browsers read a page declared in it as
    // Windows-1252.
    static TBuffCodePageName userDefined(QStringLiteral("x-user-defined"), 1252, true);
    // Compared apart from the list, which has no such entry: calling Find on the name list
    // directly does not find "x-user-defined". The entry is marked as a label, so page
    // declarations may use it.
    if (CompareNames(name, userDefined.Name()) == 0)
        return &userDefined;
    const int idx = list->Find(name);
    return idx >= 0 ? list->GetItem(idx) : nullptr;
}

// Accepts labels and other names alike, which suits names that do not come from a page. Unknown
// names give -1. Test for that value and not for zero, since "default" gives 0 as a proper result.
int32_t CharSetNameToCodePage(const QString& aName)
{
    const TBuffCodePageName* n = FindCharSetName(aName);
    return n ? n->CodePage() : -1;
}

// The strict form for charsets a page declares: a known name that is no label gives -1, just like
// an unknown one. "latin1" gives 1252 here, but "latin-1" gives -1, although CharSetNameToCodePage
// finds 28591 for it. The UTF-16 labels give 1200 or 1201; FindDeclaredCodePage turns these into
// 65001 itself.
int32_t CharSetLabelToCodePage(const QString& aLabel)
{
    const TBuffCodePageName* n = FindCharSetName(aLabel);
    return n && n->IsLabel() ? n->CodePage() : -1;
}

// Font character set for a code page. With the table's entries, 932 gives 128, while 21027, whose
// entry holds -1, and 12345, which has no entry, both give DEFAULT_CHARSET.
int16_t CodePageToCharSet(int32_t aCodePage)
{
    TBuffConvInfoList* list = ConvInfoList();
    if (!list)
        return DEFAULT_CHARSET;
    const int idx = list->Find(aCodePage);
    if (idx < 0)
        return DEFAULT_CHARSET;
    const int16_t cs = list->GetItem(idx)->CharSet();
    // -1 is the table's mark for "none" and must not get out, as callers would take it for a
    // character set.
    return cs == -1 ? DEFAULT_CHARSET : cs;
}
