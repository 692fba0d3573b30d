// links: vesk_framework Qt6::Core Qt6::Widgets
// Document loader: any bytes, plain or compressed, must load or raise, never crash.
#include "model/clipboard_repository.h"
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "platform/vesk_error.h"
#include <QBuffer>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_json_document";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static TUndoManager* undo = [] {
        RegisterAllItemClasses();
        auto* u = new TUndoManager();
        u->Lock();
        return u;
    }();
    (void)app;
    (void)undo;
    const std::string_view text(reinterpret_cast<const char*>(aData), aSize);
    try {
        TClipboardRepository store;
        store.LoadFromJSONUtf8(text);
        const std::string saved = store.SaveToJSONUtf8(jspFormatted);
        TClipboardRepository again;
        again.LoadFromJSONUtf8(saved);
    } catch (const EVeskError&) {
    }
    try {
        QBuffer buffer;
        buffer.setData(reinterpret_cast<const char*>(aData), qsizetype(aSize));
        buffer.open(QIODevice::ReadOnly);
        TClipboardRepository store;
        store.LoadFromStream(&buffer);
    } catch (const EVeskError&) {
    }
    return 0;
}
