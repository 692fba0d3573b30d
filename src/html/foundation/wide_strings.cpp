/*
 * Searches zero-terminated text by walking it once per start position, and QString text through
 * Qt; results point into the caller's text and live as long as it does.
 */
#include "html/foundation/wide_strings.h"

const char16_t* WideStrPos(const char16_t* Str, const char16_t* SubStr)
{
    if (!Str || !SubStr || !*SubStr)
        return nullptr;
    for (; *Str; ++Str) {
        const char16_t* A = Str;
        const char16_t* B = SubStr;
        while (*A && *A == *B) {
            ++A;
            ++B;
        }
        if (!*B)
            return Str;
        if (!*A)
            return nullptr;  // the rest is shorter than SubStr
    }
    return nullptr;
}

const char16_t* WideStrScan(const char16_t* Str, char16_t Chr)
{
    if (!Str)
        return nullptr;
    for (;; ++Str) {
        // Chr is tested before the terminator, which is what lets a search for 0 find the end.
        if (*Str == Chr)
            return Str;
        if (!*Str)
            return nullptr;
    }
}

const char16_t* WideStrRScan(const char16_t* Str, char16_t Chr)
{
    if (!Str)
        return nullptr;
    const char16_t* Found = nullptr;
    for (;; ++Str) {
        if (*Str == Chr)
            Found = Str;
        if (!*Str)
            return Found;
    }
}

int32_t WidePos(const QString& SubStr, const QString& S)
{
    // Qt finds an empty string at index 0, which would come out as position 1 without this test.
    if (SubStr.isEmpty())
        return 0;
    return int32_t(S.indexOf(SubStr, 0, Qt::CaseSensitive)) + 1;
}
