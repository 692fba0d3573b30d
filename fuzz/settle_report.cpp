// links: vesk_updater_core Qt6::Core
// What the updater with administrator rights reports of settling a program
// folder: any bytes give a report or none, and a report reads back as it is
// written.
#include "app/updater_core/program_folder_settle.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    TProgramFolderSettled settled;
    if (!TProgramFolderSettled::FromBytes(QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize)), settled))
        return 0;
    TProgramFolderSettled back;
    if (!TProgramFolderSettled::FromBytes(settled.ToBytes(), back) || back.settled != settled.settled
        || back.newFilesRemoved != settled.newFilesRemoved || back.failures.size() != settled.failures.size())
        __builtin_trap();
    for (size_t i = 0; i < settled.failures.size(); ++i) {
        const TNotPutBack& a = settled.failures[i];
        const TNotPutBack& b = back.failures[i];
        if (a.target != b.target || a.kept != b.kept || a.code != b.code || a.kind != b.kind || a.target.isEmpty())
            __builtin_trap();
    }
    return 0;
}
