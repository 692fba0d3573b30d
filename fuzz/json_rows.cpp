// links: vesk_controls Qt6::Core
// JSON combo box rows from a received payload: any bytes give rows or none, never a crash.
#include "controls/json_rows.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    std::vector<TJSONRow> rows;
    const bool ok = ParseJSONRows(QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize)), rows);
    if (!ok && !rows.empty())
        __builtin_trap();
    return 0;
}
