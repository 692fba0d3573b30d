/*
 * Builds a list of the program's replaceable hooks, each with a name, who fills it and a probe
 * that tells its state. The lists of the lower layers are joined first, then the SoundOutput probe
 * is replaced and the framework's own entries follow. Building the list runs none of the probes
 * set here; each looks at the current globals when it is called, so the answer can change between
 * two calls.
 */
#include "framework/framework_seams.h"

#include "controls/led_color_combo_box.h"
#include "design/design_seams.h"
#include "design/sound_output.h"
#include "framework/base_form.h"
#include "framework/mdi_form.h"
#include "framework/qt_sound_output.h"
#include "framework/undo_manager.h"
#include "live/live_seams.h"
#include "model/model_seams.h"

using namespace vesk::platform;

TSeamList FrameworkSeams()
{
    TSeamList seams = PlatformSeams();
    // The lists must be joined before the loop below, which finds its entry by name; without such
    // an entry it changes nothing.
    seams << ModelSeams() << LiveSeams() << DesignSeams();
    // The sound output the program installs plays through Qt; any other is a stand-in.
    for (TSeam& seam : seams)
        if (seam.Name == QLatin1String("SoundOutput"))
            seam.Probe = [] {
                TSoundOutput* output = GetSoundOutput();
                return !output ? TSeamState::ssMissing
                               : dynamic_cast<TQtSoundOutput*>(output) ? TSeamState::ssInstalled : TSeamState::ssStandIn;
            };
    const QString mainWindow = QStringLiteral("main window");
    const QString start = QStringLiteral("program start-up");
    // The reference to the list is used only inside this function, while the stored probes capture
    // nothing and can outlive it.
    auto add = [&](const char* aName, const QString& aFiller, std::function<TSeamState()> aProbe) {
        seams << TSeam{ QLatin1String(aName), aFiller, std::move(aProbe) };
    };
    add("MDIHost.AddDocument", mainWindow, [] { return HandlerState(MDIHost().AddDocument); });
    add("MDIHost.DocumentsChanged", mainWindow, [] { return HandlerState(MDIHost().DocumentsChanged); });
    add("ApplicationMainForm", mainWindow, [] { return GetApplicationMainForm() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    add("VideoRecordingHook", mainWindow, [] { return VideoRecordingHookInstalled() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    add("PopupListEx", start, [] { return PopupListExInstalled() ? TSeamState::ssInstalled : TSeamState::ssMissing; });
    add("TUndoManager.OnUpdateActions", mainWindow, [] {
        // Fetched on each probe, because the manager is created and freed while the program runs;
        // no manager counts as missing.
        TUndoManager* undo = GetUndoManager();
        return undo && undo->OnUpdateActions ? TSeamState::ssInstalled : TSeamState::ssMissing;
    });
    // The LED colour box knows its names only from the table the start-up hands it.
    add("ControlTables", start, [] {
        return TveskLEDColorComboBox::LEDColorNames().size() >= 8 ? TSeamState::ssInstalled : TSeamState::ssMissing;
    });
    return seams;
}
