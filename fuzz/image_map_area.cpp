// links: vesk_html Qt6::Gui
// Area elements of client-side image maps and class attributes from a page:
// any text must give a usable area (or none) and a class list, never a crash.
#include "html/foundation/attributes.h"
#include "html/foundation/link_targets.h"
#include "html/layout/image_maps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > 64 * 1024)
        return 0;
    // Lines: shape, coords, then points to hit-test as "x y" lines.
    const QStringList Lines =
        QString::fromUtf8(reinterpret_cast<const char*>(Data), int(Size)).split(u'\n');
    TAttributeList L;
    L.Add(TAttrSymb::ShapeSy, 0, "shape", Lines.value(0));
    L.Add(TAttrSymb::CoordsSy, 0, "coords", Lines.value(1));
    L.Add(TAttrSymb::HrefSy, 0, "href", "x.htm");
    L.Add(TAttrSymb::ClassSy, 0, "class", Lines.value(1));
    L.Add(TAttrSymb::IDSy, 0, "id", Lines.value(0));
    (void)L.TheClass();
    (void)L.TheID();
    TMapItem M;
    M.AddArea(L);
    for (int I = 2; I < Lines.size() && I < 64; ++I) {
        const QStringList P = Lines[I].split(u' ');
        std::unique_ptr<TUrlTarget> T;
        QString Title;
        M.GetURL(P.value(0).toInt(), P.value(1).toInt(), T, Title);
    }
    return 0;
}
