// links: vesk_updater_core Qt6::Core
// Placement records left by a crash: any bytes give a record or none, and a
// record reads back as it is written.
#include "app/updater_core/placement_record.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    TPlacementRecord record;
    if (!TPlacementRecord::FromBytes(QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize)), record))
        return 0;
    TPlacementRecord back;
    if (!TPlacementRecord::FromBytes(record.ToBytes(), back) || !(back == record) || back.Consistent() != record.Consistent())
        __builtin_trap();
    for (const TPlacementRecord::TEntry& e : record.entries)
        if (record.KeptPath(e.target).isEmpty())
            __builtin_trap();
    return 0;
}
