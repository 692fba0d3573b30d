#pragma once
// Searches in zero-terminated UTF-16 text used by the document code.
// Comparisons are exact. A null text finds nothing.

#include <QString>
#include <cstdint>

// The first place where SubStr starts; null when SubStr is empty or absent.
const char16_t* WideStrPos(const char16_t* Str, const char16_t* SubStr);
// The first / last Chr; for Chr 0 the terminator; null when absent.
const char16_t* WideStrScan(const char16_t* Str, char16_t Chr);
const char16_t* WideStrRScan(const char16_t* Str, char16_t Chr);
// 1-based position of the first SubStr in S; 0 when SubStr is empty or absent.
int32_t WidePos(const QString& SubStr, const QString& S);
