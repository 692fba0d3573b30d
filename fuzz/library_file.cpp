// links: vesk_design Qt6::Core Qt6::Gui
// Library files from any bytes: a design library, an icon library and an icon
// link load or raise; then pages, snap points, sizes, searches, thumbnails
// and a save never crash.
#include "design/design_classes.h"
#include "design/design_library.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/library_search.h"
#include "platform/vesk_error.h"
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

namespace
{
// Both library passes call this after a successful load, so the fixed texts are matched against
// whatever items the input produced.
void Search(TResourceLibrary& aLibrary)
{
    for (const char* text : {"", "co2", "Tür,,up", "4 Wetter"}) {
        TResourceItemCollection found;
        int counted = 0;
        aLibrary.CollectLibraryItems(SplitLibrarySearchWords(QString::fromUtf8(text)), &found, counted);
        found.Clear();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so all three
    // must be static.
    static int argc = 1;
    static char name[] = "fuzz_library_file";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Must be set before the constructor below, which picks the platform plugin; offscreen
        // needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    // The comma expression makes the call a static's initialiser, so it runs once per process and
    // not for each input.
    static const bool registered = (RegisterDesignClasses(), true);
    (void)app;
    (void)registered;
    const std::string_view bytes(reinterpret_cast<const char*>(aData), aSize);
    // Each kind has its own catch: bytes refused here still reach the two loaders below, while a
    // raise skips the rest of its own block.
    try {
        TDesignLibrary design;
        TDocumentReader().LoadFromJSONUtf8(design, bytes);
        for (int i = 0; i < design.Count(); ++i) {
            const TSnapPoints snaps = design.Get(i)->GetSnapPoints();
            for (int p = 0; p < snaps.Count(); ++p)
                (void)snaps.GetPoint(p, true);
            design.Get(i)->UsedDataTitle(rdaValue5);
        }
        // An input may load with no items, and then there is no item 0 to draw.
        if (design.Count() > 0)
            design.Get(0)->GetImageListBitmap();
        Search(design);
        (void)TDocumentWriter::SaveToJSONUtf8(design, 0);
    } catch (const EVeskError&) {
    }
    try {
        TSymbolLibrary icons;
        TDocumentReader().LoadFromJSONUtf8(icons, bytes);
        (void)icons.GetDrawHeight();
        // Draws only a sample to keep runs short: of 40 icons, those at 0, 17 and 34.
        for (int i = 0; i < icons.Count(); i += 17)
            icons.Get(i)->GetImageListBitmap();
        Search(icons);
        (void)TDocumentWriter::SaveToJSONUtf8(icons, 0);
    } catch (const EVeskError&) {
    }
    try {
        TResourceGraphicSymbolLink link;
        TDocumentReader().LoadFromJSONUtf8(link, bytes);
        QPoint offset;
        (void)link.IsOnSnapPoint(offset);
        (void)link.GetExtent(gstAll);
        (void)TDocumentWriter::SaveToJSONUtf8(link, 0);
    } catch (const EVeskError&) {
    }
    return 0;
}
