/*
 * Lists the places where other parts of the program plug into the model, each with a name, who
 * fills it in and a probe that tells its state. Building the list checks nothing: the probes read
 * the current services and globals when they are called, so one list can give different answers
 * before and after start-up. ModelSeams gathers the fixed entries and then appends those
 * EditorClassSeams makes for classes with an edit form.
 */
#include "model/model_seams.h"

#include "model/binding_refresher.h"
#include "model/class_registry.h"
#include "model/counted_objects.h"
#include "model/model_services.h"
#include "model/project_nodes.h"
#include "model/resource_item.h"
#include "model/system_variables.h"
#include "model/undo_recorder.h"
#include "model/window_services.h"

#include <memory>

using namespace vesk::platform;

TSeamList EditorClassSeams(std::initializer_list<const char*> aClassNames, const QString& aFiller)
{
    TSeamList seams;
    for (const char* name : aClassNames) {
        // Copied into a string that the probe captures by value, because the probe outlives this
        // loop and the argument list.
        const std::string className(name);
        seams << TSeam{ QStringLiteral("%1.EditFormClass").arg(QLatin1String(name)), aFiller, [className] {
                           // Each probe run creates a real item just to ask for its edit form, and
                           // the unique_ptr deletes it on return. A null item, or one that is no
                           // TResourceItem, makes the cast null and counts as missing.
                           std::unique_ptr<TItem> item(CreateItemByClassName(className));
                           auto* resource = dynamic_cast<TResourceItem*>(item.get());
                           return resource && resource->GetEditFormClass() ? TSeamState::ssInstalled : TSeamState::ssMissing;
                       } };
    }
    return seams;
}

TSeamList ModelSeams()
{
    const QString start = QStringLiteral("program start-up");
    const QString mainWindow = QStringLiteral("main window");
    const QString managers = QStringLiteral("global managers");
    TSeamList seams;
    // Captures seams by reference, so it may be used only inside this function; the probes passed
    // to it capture nothing and can outlive the call.
    auto add = [&](const char* aName, const QString& aFiller, std::function<TSeamState()> aProbe) {
        seams << TSeam{ QLatin1String(aName), aFiller, std::move(aProbe) };
    };
    // The service is looked up inside the probe, not here, so a handler set after this list was
    // built is still seen.
    add("ModelServices.EditDialog", start, [] { return HandlerState(ModelServices().EditDialog); });
    add("ModelServices.ConfirmRemoval", start, [] { return HandlerState(ModelServices().ConfirmRemoval); });
    add("ModelServices.Warning", start, [] { return HandlerState(ModelServices().Warning); });
    add("ModelServices.LogRow", mainWindow, [] { return HandlerState(ModelServices().LogRow); });
    add("ModelServices.SetClipboardText", start, [] { return HandlerState(ModelServices().SetClipboardText); });
    add("ModelServices.GetClipboardText", start, [] { return HandlerState(ModelServices().GetClipboardText); });
    add("WindowServices.IsSplashActive", start, [] { return HandlerState(WindowServices().IsSplashActive); });
    add("WindowServices.ShowWaitForm", start, [] { return HandlerState(WindowServices().ShowWaitForm); });
    add("WindowServices.ProjectTreeView", mainWindow, [] { return HandlerState(WindowServices().ProjectTreeView); });
    add("WindowServices.SetStatusBar", mainWindow, [] { return HandlerState(WindowServices().SetStatusBar); });
    add("WindowServices.ExecuteProjectSaveAs", mainWindow, [] { return HandlerState(WindowServices().ExecuteProjectSaveAs); });
    add("WindowServices.LiveTestChanged", mainWindow, [] { return HandlerState(WindowServices().LiveTestChanged); });
    add("WindowServices.AnalyticsEnabled", start, [] { return HandlerState(WindowServices().AnalyticsEnabled); });
    add("WindowServices.TrackProject", start, [] { return HandlerState(WindowServices().TrackProject); });
    add("UndoRecorder", managers, [] { return GetUndoRecorder() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    add("BindingRefresher", managers, [] { return GetBindingRefresher() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    // Reports ssStandIn rather than ssMissing when nothing is installed, unlike the two entries
    // before it.
    add("CountedObjects", managers, [] { return CountedObjectsInstalled() ? TSeamState::ssInstalled : TSeamState::ssStandIn; });
    add("SystemVariableClass", QStringLiteral("item classes"), [] {
        const TSystemVariableClass& c = GetSystemVariableClass();
        // All three parts are needed: a class with types and CreateManual but no Now still counts
        // as missing.
        return c.TypeCount > 0 && c.CreateManual && c.Now ? TSeamState::ssInstalled : TSeamState::ssMissing;
    });
    add("TReferenceNode.DetachedResourceHandler", QStringLiteral("item classes"),
        [] { return TReferenceNode::HasDetachedResourceHandler() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    // Gives the entries "TResourceFont.EditFormClass" and "TResourceColor.EditFormClass"; a
    // further class with an edit form needs its name added here to be listed.
    seams << EditorClassSeams({ "TResourceFont", "TResourceColor" }, QStringLiteral("editor registration"));
    return seams;
}
