// links: vesk_app_services vesk_framework Qt6::Widgets
// Update control files: any bytes give results and a file list, and every
// path the list keeps lies inside the folders updates may touch.
#include "app/update/web_update.h"
#include "app/updater_core/update_files.h"
#include "platform/program_paths.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_update_list";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    TWebUpdate update;
    update.LoadControlBytes(QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize)));
    update.DoVersionCheck();
    update.BuildFileList();
    const QStringList roots = TWebUpdate::AllowedRoots();
    for (int i = 0; i < update.FileList().Count(); ++i) {
        const TFileDescription* f = update.FileList().GetItem(i);
        if (!f->TargetDir.isEmpty() && !IsPathInside(f->TargetDir.chopped(1), roots))
            __builtin_trap();
        if (!f->LocalVersion.isEmpty() && !IsPathInside(f->LocalVersion, roots))
            __builtin_trap();
    }
    update.ProcessFileList();
    return 0;
}
