#pragma once
// What a table printing across pages asks the page loop to paint next.

#include <cstdint>

enum class TTablePartType : uint8_t { Normal, DoHead, DoBody1, DoBody2, DoBody3, DoFoot };

// The state of printing one table across pages; each table owns one.
struct TTablePartRec
{
    TTablePartType TablePart = TTablePartType::Normal;
    int32_t PartStart = 0;
    int32_t PartHeight = 0;
    int32_t FootHeight = 0;
};
