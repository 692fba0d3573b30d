/*
 * Lists the hooks through which the design code reaches other parts of the program, so that a
 * caller can check which are filled. DesignSeams gives each entry a name, a text saying who fills
 * it and a probe. A probe looks at the hook only when it is called, so the list can be built
 * before the hooks are installed and asked again later.
 */
#include "design/design_seams.h"

#include "design/animation_list_view.h"
#include "design/library_services.h"
#include "design/resource_page_list.h"
#include "design/sound_output.h"
#include "model/model_seams.h"

using namespace vesk::platform;

TSeamList DesignSeams()
{
    const QString start = QStringLiteral("program start-up");
    const QString mainWindow = QStringLiteral("main window");
    TSeamList seams;
    // The probes passed in capture nothing, so they stay usable after this function and its locals
    // are gone.
    auto add = [&](const char* aName, const QString& aFiller, std::function<TSeamState()> aProbe) {
        seams << TSeam{ QLatin1String(aName), aFiller, std::move(aProbe) };
    };
    add("LibraryServices.TriggerLibraryUpdateThread", QStringLiteral("binding manager"),
        [] { return HandlerState(LibraryServices().TriggerLibraryUpdateThread); });
    add("LibraryServices.DesignLibraryMenu", mainWindow, [] { return HandlerState(LibraryServices().DesignLibraryMenu); });
    add("LibraryServices.SymbolLibraryMenu", mainWindow, [] { return HandlerState(LibraryServices().SymbolLibraryMenu); });
    add("LibraryServices.CollectAnalyticsProperty", start, [] { return HandlerState(LibraryServices().CollectAnalyticsProperty); });
    add("TResourcePageList.MDIFormFactory", start,
        [] { return TResourcePageList::HasMDIFormFactory() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    add("SoundOutput", start, [] { return GetSoundOutput() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    add("FormValueServices.LoadValue", QStringLiteral("global managers"), [] { return HandlerState(FormValueServices().LoadValue); });
    add("FormValueServices.StoreValue", QStringLiteral("global managers"), [] { return HandlerState(FormValueServices().StoreValue); });
    // Editor classes bring their own entries, one call covering both class names with a common
    // filler.
    seams << EditorClassSeams({ "TResourceSound", "TResourceDocu" }, QStringLiteral("editor registration"));
    return seams;
}
