// links: vesk_design Qt6::Core Qt6::Gui
// Pages and graphics from any bytes: load or raise, then extents, hit tests,
// preview rendering, layout operations and a save never crash. The same bytes
// are read as a page list too (pages, texts and their datasets).
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "design/design_classes.h"
#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "design/resource_page_list.h"
#include "platform/vesk_error.h"
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_design_page";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    static const bool registered = (RegisterDesignClasses(), true);
    (void)app;
    (void)registered;
    try {
        TResourcePage page;
        TDocumentReader().LoadFromJSONUtf8(page, std::string_view(reinterpret_cast<const char*>(aData), aSize));
        TResourceGraphic* root = page.ResourceGraphics();
        for (int i = 0; i < root->Count(); ++i)
            root->Get(i)->GetExtent(gstAll);
        for (int y = -8; y < 192; y += 8)
            for (int x = -8; x < 184; x += 8)
                root->FindByPosition(QPoint(x, y));
        page.GetPreviewBitmap();
        root->DoSelect(true, false);
        root->DoMoveRelative(-3, 5, gstSelectedOnly);
        root->DoSizeRelative(7, -2, gstSelectedOnly);
        root->DoSetSize(500, -500, smmSizeTopRight, gstSelectedOnly);
        root->DoGroup(gstSelectedOnly);
        root->DoUngroup(gstSelectedOnly);
        page.RenderPreviewBitmap();
        (void)TDocumentWriter::SaveToJSONUtf8(page, 0);
    } catch (const EVeskError&) {
    }
    try {
        TResourcePageList list;
        TDocumentReader().LoadFromJSONUtf8(list, std::string_view(reinterpret_cast<const char*>(aData), aSize));
        list.SetActivePage(list.NextPage());
        for (int i = 0; i < list.Count(); ++i)
            list.Get(i)->RenderPreviewBitmap();
        (void)TDocumentWriter::SaveToJSONUtf8(list, 0);
    } catch (const EVeskError&) {
    }
    return 0;
}
