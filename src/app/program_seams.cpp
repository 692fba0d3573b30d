/*
 * Builds the seam list on demand: the framework's entries come first, then those of each switch
 * layout form alive at the call, hidden ones included. Every entry holds a closure that looks at
 * its handler only when run, so a handler set later is still seen, but a form created later needs
 * a new list.
 */
#include "app/program_seams.h"

#include "app/switch_design_form.h"
#include "design/vesk_switch.h"
#include "framework/framework_seams.h"

#include <QApplication>

using namespace vesk::platform;

TSeamList ProgramSeams()
{
    TSeamList seams = FrameworkSeams();
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* form = qobject_cast<TSwitchDesignMDIForm*>(widget);
        // Without a control, the form's entries could only ever report missing.
        if (!form || !form->VeskSwitch())
            continue;
        // Becomes null when the control is destroyed, so a list kept longer reads ssMissing
        // instead of following a dangling pointer.
        QPointer<TVeskSwitch> control = form->VeskSwitch();
        // References suffice here, as add runs only within this pass; the state closure outlives
        // it and therefore copies control and aSet.
        auto add = [&](const char* aEvent, std::function<bool(TVeskSwitch*)> aSet) {
            // A form named "Form1" gives "Form1.VeskSwitch.OnKeyDown"; forms sharing an object
            // name give equal names.
            seams << TSeam{ QStringLiteral("%1.VeskSwitch.%2").arg(form->objectName(), QLatin1String(aEvent)),
                            QStringLiteral("switch layout window"), [control, aSet] {
                                return control && aSet(control) ? TSeamState::ssInstalled : TSeamState::ssMissing;
                            } };
        };
        add("OnDrawResource", [](TVeskSwitch* s) { return bool(s->OnDrawResource); });
        add("OnDrawBackground", [](TVeskSwitch* s) { return bool(s->OnDrawBackground); });
        add("OnFindResource", [](TVeskSwitch* s) { return bool(s->OnFindResource); });
        add("OnSelectResource", [](TVeskSwitch* s) { return bool(s->OnSelectResource); });
        add("OnGetSelectedButton", [](TVeskSwitch* s) { return bool(s->OnGetSelectedButton); });
        add("OnSizeMoveResource", [](TVeskSwitch* s) { return bool(s->OnSizeMoveResource); });
        add("OnGetResourceHelpContext", [](TVeskSwitch* s) { return bool(s->OnGetResourceHelpContext); });
        add("OnButtonDown", [](TVeskSwitch* s) { return bool(s->OnButtonDown); });
        add("OnButtonUp", [](TVeskSwitch* s) { return bool(s->OnButtonUp); });
        add("OnMouseDown", [](TVeskSwitch* s) { return bool(s->OnMouseDown); });
        add("OnMouseMove", [](TVeskSwitch* s) { return bool(s->OnMouseMove); });
        add("OnMouseUp", [](TVeskSwitch* s) { return bool(s->OnMouseUp); });
        add("OnKeyDown", [](TVeskSwitch* s) { return bool(s->OnKeyDown); });
        add("OnStartDrag", [](TVeskSwitch* s) { return bool(s->OnStartDrag); });
    }
    return seams;
}
