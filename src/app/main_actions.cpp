/*
 * Creates the main window's actions, menus and tool bars and carries out their commands.
 * CreateActions must run before CreateMenus, which looks the actions up by name. A triggered
 * action ends up in ActionExecute, which picks the command by the action's object name, calls the
 * matching method or the form, and turns an exception into a message or, for a cancel, into
 * silence. The update methods enable and show actions from the selection, the project and the undo
 * manager. The clipboard commands look for a bound item around the focus first and fall back to
 * plain text editing.
 */
#include "app/main_actions.h"

#include "app/about.h"
#include "app/analytics/analytics.h"
#include "app/changelog.h"
#include "app/drawn_pictures.h"
#include "app/main_form.h"
#include "app/main_pictures.h"
#include "app/switch_design_form.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "design/design_library.h"
#include "design/resource_file_item.h"
#include "design/resource_graphic.h"
#include "design/resource_library.h"
#include "design/resource_page.h"
#include "design/resource_page_list.h"
#include "design/resource_sound.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/vesk_switch.h"
#include "framework/base_form.h"
#include "framework/draw_manager.h"
#include "framework/help_tools.h"
#include "framework/list_ui_controls.h"
#include "framework/program_entry.h"
#include "framework/ui_control.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "controls/warning_beep.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "live/resource_variable.h"
#include "model/clipboard_repository.h"
#include "model/global_repository.h"
#include "model/model_services.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "platform/prompt_service.h"
#include "platform/ui_text.h"
#include "platform/vesk_error.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace vesk::platform;

namespace {

constexpr TValueControlUpdateFlags kAllFlags = vcufSelection | vcufData | vcufFocusControl;

// Translated where shown: the language module is installed after static objects exist.
const char* const kHelpErrorText = QT_TRANSLATE_NOOP("TUiText",
    "Die integrierte Hilfe konnte nicht geladen werden!\rMöglicherweise müssen Sie das Programm neu starten oder neu installieren!");
const char* const kHelpFileMissingText = QT_TRANSLATE_NOOP("TUiText",
    "Die Hilfedatei wurde nicht gefunden!\rMöglicherweise müssen Sie das Programm neu starten oder neu installieren!");
const char* const kManualMissingText = QT_TRANSLATE_NOOP("TUiText",
    "Das Manual wurde nicht gefunden!\rMöglicherweise müssen Sie das Programm neu starten oder neu installieren!");
// Holds both languages in one text, since the reader may know just the one being left or the one
// being chosen.
const char* const kLanguageRestartText = QT_TRANSLATE_NOOP("TUiText",
    "The language setting will only take effect after restarting the program. Therefore, please close the program and "
    "restart it!\rDie Sprache wird erst nach einem Neustart des Programms übernommen. Bitte beenden Sie daher das "
    "Programm und starten Sie es erneut!");
const char* const kLanguageMissingText = QT_TRANSLATE_NOOP("TUiText",
    "The language file was not found, maybe you need to reinstall the software!\rDie Sprachdatei wurde nicht gefunden. "
    "Möglichweise müssen Sie die Software neu installieren!");

const char* const kOpenFilter = QT_TRANSLATE_NOOP("TUiText",
    "Vesk Tessaro Projekte (*.veskiot, *.veskiotc)|*.veskiot;*.veskiotc|Alle Dateien|*.*");
// The order of the pairs counts: ProjectSaveAs works with their positions from 1, so compressed is
// 1, uncompressed is 2 and all files is 3. Reordering them here means changing the numbers there.
const char* const kSaveFilter = QT_TRANSLATE_NOOP("TUiText",
    "Vesk Tessaro Projekt komprimiert (*.veskiotc)|*.veskiotc|Vesk Tessaro Projekt unkomprimiert (*.veskiot)|*.veskiot|"
    "Alle Dateien|*.*");

constexpr int kVideoWidth = 1920;
constexpr int kVideoHeight = 1080;

// Shows a message with a single OK button; the kind is the one thing callers vary. The text must
// already be translated.
void ShowBox(TPromptKind aKind, const QString& aText)
{
    TPromptRequest request;
    request.kind = aKind;
    request.buttons = TPromptButtons::pbOK;
    request.text = aText;
    GetPromptService().MessageBox(request);
}

// The line edit a text command goes to: the control itself, or the editor of an editable combo box.
QLineEdit* LineEditOf(QWidget* aControl)
{
    if (auto* edit = qobject_cast<QLineEdit*>(aControl))
        return edit;
    // A combo box that is not editable has no editor and gives null, so a text command sent to it
    // has no effect.
    if (auto* combo = qobject_cast<QComboBox*>(aControl); combo && combo->isEditable())
        return combo->lineEdit();
    return nullptr;
}

enum class TTextCommand { tcCopy, tcCut, tcPaste };

// What the platform's clipboard messages do to a text control.
void SendTextCommand(QWidget* aControl, TTextCommand aCommand)
{
    // The line edit is tried first because it also covers editable combo boxes; the two multi-line
    // editors share no base class with these calls, so each has its own branch.
    if (QLineEdit* edit = LineEditOf(aControl)) {
        switch (aCommand) {
        case TTextCommand::tcCopy: edit->copy(); break;
        case TTextCommand::tcCut: edit->cut(); break;
        case TTextCommand::tcPaste: edit->paste(); break;
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(aControl)) {
        switch (aCommand) {
        case TTextCommand::tcCopy: memo->copy(); break;
        case TTextCommand::tcCut: memo->cut(); break;
        case TTextCommand::tcPaste: memo->paste(); break;
        }
    } else if (auto* text = qobject_cast<QTextEdit*>(aControl)) {
        switch (aCommand) {
        case TTextCommand::tcCopy: text->copy(); break;
        case TTextCommand::tcCut: text->cut(); break;
        case TTextCommand::tcPaste: text->paste(); break;
        }
    }
    // Other controls ignore the messages.
}

// A tree or list view whose caption is being edited in place: the focus is
// then on the view's own line editor.
bool IsEditingCaption(QWidget* aControl)
{
    // A view's caption editor is a line edit somewhere below the view. A line edit with no item
    // view among its parents, such as a search box, is an ordinary text field and gives false.
    if (!qobject_cast<QLineEdit*>(aControl))
        return false;
    for (QWidget* w = aControl->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w))
            return true;
    return false;
}

// The binding the commands work with: composite controls take the focus in
// an inner widget, so the nearest bound widget up from the focus counts.
TUIControl* FindBinding(QWidget* aFocused, QWidget*& aControl)
{
    // Set before the search, so that the caller has a usable widget even when nothing bound is
    // found; on success it becomes the bound widget, which may be a parent of the focused one.
    aControl = aFocused;
    TUIManager* ui = GetUIManager();
    if (!ui)
        return nullptr;
    // The walk ends at the window that holds the focus. That window is still looked up itself, but
    // a dialog's parent window is not, so a command given in a dialog does not act on a binding of
    // the main window.
    for (QWidget* w = aFocused; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (TUIControl* binding = ui->FindByControl(w, false)) {
            aControl = w;
            return binding;
        }
    return nullptr;
}

// The collection pasted items go into. A sortable list view shows a
// non-owning copy of its rows; the items belong in the list behind it.
TResourceItemCollection* PasteCollection(TUIControl* aBinding)
{
    TResourceItemCollection* collection = aBinding->GetResourceItemCollection();
    // Only when the collection is the sorted copy itself is it swapped. The qualified call takes
    // the base class's version of the method instead of an override, which gives the list behind
    // the copy.
    if (auto* filtered = dynamic_cast<TFilteredUIControl*>(aBinding);
        filtered && collection && collection == filtered->SortAndFilterList())
        collection = filtered->TUIControl::GetSourceItemCollection();
    return collection;
}

TBaseRepository* ProjectRepository()
{
    // Null without a project; code that compares repositories with this result must rule out null
    // on its own side first.
    TVeskIoTProject* project = GetProject();
    return project ? project->Repository() : nullptr;
}

} // namespace

// The form owns this object as its QObject parent. The undo manager gets a callback that holds a
// bare pointer to this object, so the destructor has to take it back.
TMainActions::TMainActions(TMainForm* aForm)
    : QObject(aForm), fForm(aForm)
{
    setObjectName(QStringLiteral("ActionManager"));
    if (TUndoManager* undo = GetUndoManager())
        undo->OnUpdateActions = [this](bool aCanUndo, bool aCanRedo) {
            // The callback looks the actions up at the time of the call, so it can be set here
            // although CreateActions has not run yet. It must not be called before then, as the
            // result of the lookup is used at once.
            Action("ActionEditUndo")->setEnabled(aCanUndo);
            Action("ActionEditRedo")->setEnabled(aCanRedo);
        };
}

TMainActions::~TMainActions()
{
    // Without this a later change in the undo manager would call into a destroyed object. The
    // manager is asked for again because it may be gone by now.
    if (TUndoManager* undo = GetUndoManager())
        undo->OnUpdateActions = nullptr;
}

QAction* TMainActions::Action(const char* aName) const
{
    // The callers use the result without testing it, so a name passed here must be spelled exactly
    // as in the table in CreateActions.
    return fForm->Action(QLatin1String(aName));
}

// Builds one action, ties it to ActionExecute and enters it in the form's map. The caption and
// hint come in as untranslated source texts and are translated here, so they must be marked for
// translation where they are written.
QAction* TMainActions::AddAction(const char* aName, const char* aCategory, const char* aCaption, const char* aShortcut,
                                 const char* aHint, int aImageIndex, bool aDesignOff)
{
    auto* action = new QAction(TUiText::tr(aCaption), fForm);
    action->setObjectName(QLatin1String(aName));
    action->setProperty("Category", QString::fromLatin1(aCategory));
    // Null and an empty text both mean that the action has no shortcut.
    if (aShortcut && *aShortcut)
        action->setShortcut(QKeySequence(QLatin1String(aShortcut)));
    const QString hint = aHint && *aHint ? TUiText::tr(aHint) : QString();
    action->setProperty("Hint", hint);
    // A hint "tool tip|status text|image" carries all three; a plain hint is both texts.
    const QStringList parts = hint.split(QLatin1Char('|'));
    // The image passed in holds unless the hint names one. For the undo action it is -1, and the
    // hint "Rückgängig|Setzt die vorherige Aktion zurück.|14" gives the tool tip, the status text
    // and image 14. A third part that is no number leaves the image as passed.
    int image = aImageIndex;
    if (parts.size() >= 3) {
        action->setToolTip(parts[0]);
        action->setStatusTip(parts[1]);
        bool ok = false;
        const int index = parts[2].toInt(&ok);
        if (ok)
            image = index;
    } else if (!hint.isEmpty()) {
        action->setToolTip(parts[0]);
        // A hint of two parts gives tool tip and status text apart; one part serves as both.
        action->setStatusTip(parts.size() > 1 ? parts[1] : parts[0]);
    }
    action->setProperty("ImageIndex", image);
    // A negative index means no picture; the action then shows its caption alone.
    if (image >= 0)
        action->setIcon(ImageListIcon(fForm->fImageListEnabled, fForm->fImageListDisabled, image));
    // Such an action starts disabled and stays so until one of the update rules enables it.
    if (aDesignOff)
        action->setEnabled(false);
    // Every action takes this one path, so a new command needs a row in the table and a branch in
    // ActionExecute, not a connection of its own.
    connect(action, &QAction::triggered, this, [this, action] { ActionExecute(action); });
    // ActionExecute looks the sender up under this same name and ignores an action that is not
    // found here. A second action of the same name would replace the first one in the map.
    fForm->fActions.insert(action->objectName(), action);
    return action;
}

void TMainActions::CreateActions()
{
    // One row of the action table. Its texts are bare literals, so that the static table can be
    // built before they are translated; AddAction translates them at the time the actions are
    // made.
    struct TDef
    {
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* Shortcut;
        const char* Hint;
        int Image;
        bool DesignOff;
    };
    // The names do more than identify a row: ActionExecute sorts commands by prefixes such as
    // ActionProjectTree, ActionLibrary and ActionHelp. A new name has to start with the prefix of
    // its group, and must not start with another group's by accident. The cut, copy, paste, undo
    // and redo rows carry -1 as image because their hints bring the image number.
    static const TDef defs[] = {
        { "ActionProjectNew", "Project", QT_TRANSLATE_NOOP("TUiText", "&Neu"), "Ctrl+N", QT_TRANSLATE_NOOP("TUiText", "Erstellt ein neues Projekt"), mpProjectNew, true },
        { "ActionProjectOpen", "Project", QT_TRANSLATE_NOOP("TUiText", "Ö&ffnen..."), "Ctrl+O", QT_TRANSLATE_NOOP("TUiText", "Öffnet ein bestehendes Projekt"), mpProjectOpen, true },
        { "ActionProjectSaveAll", "Project", QT_TRANSLATE_NOOP("TUiText", "&Speichern"), "Ctrl+S", QT_TRANSLATE_NOOP("TUiText", "Speichert das aktuelle Projekt"), mpProjectSave, true },
        { "ActionProjectSaveAs", "Project", QT_TRANSLATE_NOOP("TUiText", "Speichern &unter..."), "", QT_TRANSLATE_NOOP("TUiText", "Speichert das aktuelle Projekt unter einem neuen Namen"), mpProjectSaveAs, true },
        { "ActionProjectExit", "Project", QT_TRANSLATE_NOOP("TUiText", "&Beenden"), "Alt+F4", QT_TRANSLATE_NOOP("TUiText", "Beendet den Vesk Tessaro"), mpProjectExit, true },
        { "ActionEditUndo", "Edit", QT_TRANSLATE_NOOP("TUiText", "&Rückgängig"), "Ctrl+Z", QT_TRANSLATE_NOOP("TUiText", "Rückgängig|Setzt die vorherige Aktion zurück.|14"), -1, true },
        { "ActionEditRedo", "Edit", QT_TRANSLATE_NOOP("TUiText", "&Wiederholen"), "Shift+Ctrl+Z", QT_TRANSLATE_NOOP("TUiText", "Wiederholen|Stellt die vorherig zurückgesetzte Aktion wieder her.|15"), -1, true },
        { "ActionEditCut", "Edit", QT_TRANSLATE_NOOP("TUiText", "&Ausschneiden"), "Ctrl+X", QT_TRANSLATE_NOOP("TUiText", "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben|10"), -1, true },
        { "ActionEditCopy", "Edit", QT_TRANSLATE_NOOP("TUiText", "&Kopieren"), "Ctrl+C", QT_TRANSLATE_NOOP("TUiText", "Kopieren|Markiertes Objekt in die Zwischenablage kopieren|11"), -1, true },
        { "ActionEditPaste", "Edit", QT_TRANSLATE_NOOP("TUiText", "&Einfügen"), "Ctrl+V", QT_TRANSLATE_NOOP("TUiText", "Einfügen|Inhalt der Zwischenablage einfügen|12"), -1, true },
        { "ActionWindowCascade", "Window", QT_TRANSLATE_NOOP("TUiText", "&Überlappend"), "", QT_TRANSLATE_NOOP("TUiText", "Fenster überlappend anordnen"), mpWindowCascade, true },
        { "ActionWindowTileHorizontal", "Window", QT_TRANSLATE_NOOP("TUiText", "&Horizontal anordnen"), "", QT_TRANSLATE_NOOP("TUiText", "Fenster horizontal anordnen"), mpWindowTileHorizontal, true },
        { "ActionWindowTileVertical", "Window", QT_TRANSLATE_NOOP("TUiText", "&Vertikal anordnen"), "", QT_TRANSLATE_NOOP("TUiText", "Fenster vertikal anordnen"), mpWindowTileVertical, true },
        { "ActionWindowCloseAll", "Window", QT_TRANSLATE_NOOP("TUiText", "Alle &schließen"), "", QT_TRANSLATE_NOOP("TUiText", "Alle Fenster schließen"), mpWindowCloseAll, true },
        { "ActionToolsLiveTest", "Tools", QT_TRANSLATE_NOOP("TUiText", "&Livetest"), "F12", QT_TRANSLATE_NOOP("TUiText", "Wechselt zwischen Bearbeitungsmodus und Livetest"), mpToolsLiveTest, true },
        { "ActionToolsVideoRecording", "Tools", QT_TRANSLATE_NOOP("TUiText", "&Videoaufnahme"), "", "", mpToolsVideoRecording, true },
        { "ActionLanguageGerman", "Language", QT_TRANSLATE_NOOP("TUiText", "&Deutsch"), "", QT_TRANSLATE_NOOP("TUiText", "Ändert die Sprache des Vesk Tessaros auf Deutsch"), mpLanguageGerman, false },
        { "ActionLanguageEnglish", "Language", QT_TRANSLATE_NOOP("TUiText", "&English"), "", QT_TRANSLATE_NOOP("TUiText", "Changes the language of the Vesk Tessaro to English"), mpLanguageEnglish, false },
        { "ActionHelpOverview", "Help", QT_TRANSLATE_NOOP("TUiText", "Ü&bersicht"), "", "", mpHelpOverview, false },
        { "ActionHelpFirstSteps", "Help", QT_TRANSLATE_NOOP("TUiText", "&Erste Schritte"), "", "", mpHelpFirstSteps, false },
        { "ActionHelpShowIntegratedHelp", "Help", QT_TRANSLATE_NOOP("TUiText", "&Integrierte Hilfe anzeigen"), "F1", QT_TRANSLATE_NOOP("TUiText", "Integrierte Hilfe anzeigen"), mpHelpShowIntegrated, false },
        { "ActionHelpHideIntegratedHelp", "Help", QT_TRANSLATE_NOOP("TUiText", "I&ntegrierte Hilfe ausblenden"), "", QT_TRANSLATE_NOOP("TUiText", "Integrierte Hilfe ausblenden"), mpHelpHideIntegrated, false },
        { "ActionHelpOpenExternalCHM", "Help", QT_TRANSLATE_NOOP("TUiText", "In ei&genem Fenster öffnen..."), "Shift+F1", "", mpHelpOpenExternal, false },
        { "ActionHelpOpenExternalPDF", "Help", QT_TRANSLATE_NOOP("TUiText", "&Handbuch (PDF) öffnen..."), "", "", mpHelpManual, false },
        { "ActionHelpSearchForUpdates", "Help", QT_TRANSLATE_NOOP("TUiText", "N&ach Update suchen..."), "", "", mpHelpSearchForUpdates, true },
        { "ActionHelpInstallUpdate", "Help", QT_TRANSLATE_NOOP("TUiText", "Update installieren..."), "", "", mpHelpInstallUpdateNormal, true },
        { "ActionHelpAbout", "Help", QT_TRANSLATE_NOOP("TUiText", "In&fo über Vesk Tessaro"), "", "", mpHelpAbout, false },
        { "ActionHelpChangeLog", "Help", QT_TRANSLATE_NOOP("TUiText", "Än&derungsprotokoll..."), "", "", mpHelpChangeLog, false },
        { "ActionHelpIoTStats", "Help", QT_TRANSLATE_NOOP("TUiText", "&Verwendungsstatistik..."), "", "", mpHelpIoTStats, false },
        { "ActionProjectTreeAdd", "Treeview", QT_TRANSLATE_NOOP("TUiText", "H&inzufügen"), "", QT_TRANSLATE_NOOP("TUiText", "Hinzufügen"), mpTreeAdd, true },
        { "ActionProjectTreeAddFolder", "Treeview", QT_TRANSLATE_NOOP("TUiText", "&Ordner"), "", QT_TRANSLATE_NOOP("TUiText", "Fügt eine neue Ordner hinzu"), mpNodeFolder, true },
        { "ActionProjectTreeAddSwitchDesign", "Treeview", QT_TRANSLATE_NOOP("TUiText", "&Schalterlayout"), "", QT_TRANSLATE_NOOP("TUiText", "Fügt eine neues Schalterlayout hinzu"), mpNodeSwitchDesign, true },
        { "ActionProjectTreeAddMQTTBroker", "Treeview", QT_TRANSLATE_NOOP("TUiText", "&MQTT Broker..."), "", QT_TRANSLATE_NOOP("TUiText", "Fügt einen neuen MQTT Broker hinzu"), mpNodeMQTTBroker, true },
        { "ActionProjectTreeAddMQTTVariable", "Treeview", QT_TRANSLATE_NOOP("TUiText", "M&QTT Variable..."), "", QT_TRANSLATE_NOOP("TUiText", "Fügt eine neue MQTT-Subscription Variable hinzu"), mpNodeVariable, true },
        { "ActionProjectTreeAddSound", "Treeview", QT_TRANSLATE_NOOP("TUiText", "So&und..."), "", QT_TRANSLATE_NOOP("TUiText", "Fügt einen neuen Sound hinzu"), mpNodeSound, true },
        { "ActionProjectTreeAddDocu", "Treeview", QT_TRANSLATE_NOOP("TUiText", "&Dokumentation..."), "", QT_TRANSLATE_NOOP("TUiText", "Fügt einen neuen Dokumentation hinzu"), mpNodeDocu, true },
        { "ActionProjectTreeAddDesignLibrary", "Treeview", QT_TRANSLATE_NOOP("TUiText", "&Hintergrunddesign"), "", QT_TRANSLATE_NOOP("TUiText", "Fügt ein neues Hintergrunddesign hinzu"), mpNodeDesignLibrary, true },
        { "ActionProjectTreeAddSymbolLibrary", "Treeview", QT_TRANSLATE_NOOP("TUiText", "&Iconbibliothek"), "", QT_TRANSLATE_NOOP("TUiText", "Fügt eine neue Iconbibliothek hinzu"), mpNodeSymbolLibrary, true },
        { "ActionProjectTreeRename", "Treeview", QT_TRANSLATE_NOOP("TUiText", "Umbenennen"), "F2", QT_TRANSLATE_NOOP("TUiText", "Umbenennen"), mpTreeRename, true },
        { "ActionProjectTreeEdit", "Treeview", QT_TRANSLATE_NOOP("TUiText", "Bearbeiten"), "", QT_TRANSLATE_NOOP("TUiText", "Bearbeiten"), mpTreeEdit, true },
        { "ActionProjectTreePlaySound", "Treeview", QT_TRANSLATE_NOOP("TUiText", "Abspielen"), "", QT_TRANSLATE_NOOP("TUiText", "Spielt den Sound ab"), mpSelectItemAudioPlay, true },
        { "ActionProjectTreeRemove", "Treeview", QT_TRANSLATE_NOOP("TUiText", "Löschen"), "", QT_TRANSLATE_NOOP("TUiText", "Löschen"), mpTreeRemove, true },
        { "ActionLibraryViewStyleLargeIcons", "Library", QT_TRANSLATE_NOOP("TUiText", "&Große Symbole"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt die Designs & Bibliotheken mit großen Symbolen an"), mpLibraryLargeIcons, false },
        { "ActionLibraryViewStyleMediumIcons", "Library", QT_TRANSLATE_NOOP("TUiText", "&Mittlere Symbole"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt die Designs & Bibliotheken mit mittleren Symbolen an"), mpLibraryMediumIcons, false },
        { "ActionLibraryViewStyleSmallIcons", "Library", QT_TRANSLATE_NOOP("TUiText", "&Kleine Symbole && Details"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt die Designs & Bibliotheken mit kleinen Symbolen und Zusatzinformationen an"), mpLibrarySmallIcons, false },
        { "ActionLibraryDesignLibraries", "Library", QT_TRANSLATE_NOOP("TUiText", "Hintergrunddesigns"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt die Hintergrunddesigns an oder blendet diese aus"), mpNodeDesignLibrary, false },
        { "ActionLibrarySymbolLibraries", "Library", QT_TRANSLATE_NOOP("TUiText", "Iconbibliotheken"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt die Iconbibliotheken an oder blendet diese aus"), mpNodeSymbolLibrary, false },
        { "ActionLibrarySoundLibraries", "Library", QT_TRANSLATE_NOOP("TUiText", "Sounds"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt die Sounds an oder blendet diese aus"), mpNodeSound, false },
        { "ActionLibraryEdit", "Library", QT_TRANSLATE_NOOP("TUiText", "Bearbeiten"), "", "", mpTreeEdit, false },
        { "ActionLibraryPlaySound", "Library", QT_TRANSLATE_NOOP("TUiText", "Abspielen"), "", QT_TRANSLATE_NOOP("TUiText", "Spielt den Sound ab"), mpSelectItemAudioPlay, false },
        { "ActionLibraryShowAll", "Library", QT_TRANSLATE_NOOP("TUiText", "Alle Bibliotheken anzeigen"), "", QT_TRANSLATE_NOOP("TUiText", "Zeigt alle Bibliotheken an und löscht den Suchfilter"), mpLibraryShowAll, false },
        { "ActionWatchEditValue", "Watch", QT_TRANSLATE_NOOP("TUiText", "Wert manuell ändern"), "", "", mpWatchEditValue, false },
        { "ActionWatchRemove", "Watch", QT_TRANSLATE_NOOP("TUiText", "Überwachung löschen"), "", "", mpWatchRemove, false },
        { "ActionWatchRemoveAll", "Watch", QT_TRANSLATE_NOOP("TUiText", "Alle Überwachungen löschen"), "", "", mpWatchRemoveAll, false },
        { "ActionEventsClearAll", "Events", QT_TRANSLATE_NOOP("TUiText", "Alles löschen"), "", "", mpEventsClearAll, false },
    };
    for (const TDef& def : defs)
        AddAction(def.Name, def.Category, def.Caption, def.Shortcut, def.Hint, def.Image, def.DesignOff);
    // Qt flips the check mark of these actions by itself on each click, before the command runs.
    // ActionExecute or the form's updates then set the mark from the real state.
    for (const char* name : { "ActionToolsLiveTest", "ActionToolsVideoRecording", "ActionLanguageGerman",
                              "ActionLanguageEnglish", "ActionLibraryViewStyleLargeIcons",
                              "ActionLibraryViewStyleMediumIcons", "ActionLibraryViewStyleSmallIcons" })
        Action(name)->setCheckable(true);
    // ActionExecute tests whether this property exists, not its number: a checkable action that
    // has it gets its check mark put right after the command. The live test and both languages are
    // covered that way; the view style actions have no such property.
    Action("ActionToolsLiveTest")->setProperty("GroupIndex", 2);
    Action("ActionLanguageGerman")->setProperty("GroupIndex", 1);
    Action("ActionLanguageEnglish")->setProperty("GroupIndex", 1);
    // These three start hidden, although CreateMenus still places them. Since a menu and a tool
    // bar share the action, showing it later needs one call and no rebuilding.
    Action("ActionHelpInstallUpdate")->setVisible(false);
    Action("ActionHelpIoTStats")->setVisible(false);
    Action("ActionToolsVideoRecording")->setVisible(false);
    // Shortcuts of the tree apply while the tree has the focus (F2 is handled by the window's key handler).
    Action("ActionProjectTreeRename")->setShortcutContext(Qt::WidgetShortcut);
    // Alt+F4 is the window manager's; the menu shows it.
    Action("ActionProjectExit")->setShortcutContext(Qt::WidgetShortcut);
}

void TMainActions::CreateMenus()
{
    // Needs the actions of CreateActions as well as the form's panels, list views and tree, which
    // receive tool bars and context menus below.
    QMenuBar* bar = fForm->menuBar();
    bar->setObjectName(QStringLiteral("ActionMainMenuBar"));
    // Puts named actions into a menu or a tool bar in the given order; a null name stands for a
    // separator. The two widget classes have no common method for separators, hence the casts.
    auto fill = [this](QWidget* aMenu, std::initializer_list<const char*> aNames) {
        for (const char* name : aNames) {
            if (!name) {
                if (auto* menu = qobject_cast<QMenu*>(aMenu))
                    menu->addSeparator();
                else if (auto* toolBar = qobject_cast<QToolBar*>(aMenu))
                    toolBar->addSeparator();
                continue;
            }
            // The same action object may sit in several places, such as the menu bar, a tool bar
            // and a pop-up menu. Enabling or hiding it once therefore changes all of them.
            aMenu->addAction(Action(name));
        }
    };
    fill(bar->addMenu(TUiText::tr("&Projekt")), { "ActionProjectNew", "ActionProjectOpen", "ActionProjectSaveAll",
                                                    "ActionProjectSaveAs", nullptr, "ActionProjectExit" });
    fill(bar->addMenu(TUiText::tr("&Bearbeiten")),
         { "ActionEditUndo", "ActionEditRedo", nullptr, "ActionEditCut", "ActionEditCopy", "ActionEditPaste" });
    fill(bar->addMenu(TUiText::tr("&Fenster")), { "ActionWindowCascade", "ActionWindowTileHorizontal",
                                                    "ActionWindowTileVertical", nullptr, "ActionWindowCloseAll" });
    fill(bar->addMenu(TUiText::tr("&Tools")), { "ActionToolsLiveTest", "ActionToolsVideoRecording" });
    fill(bar->addMenu(TUiText::tr("&Hilfe")),
         { "ActionHelpOverview", "ActionHelpFirstSteps", "ActionHelpShowIntegratedHelp", "ActionHelpHideIntegratedHelp",
           "ActionHelpOpenExternalCHM", "ActionHelpOpenExternalPDF", nullptr, "ActionHelpSearchForUpdates",
           "ActionHelpAbout", "ActionHelpChangeLog", "ActionHelpIoTStats" });

    // The left tool bar repeats commands of the menu bar. Its object name equals its title, so
    // that it can be found by name.
    auto* left = fForm->addToolBar(QStringLiteral("ActionToolBarLeft"));
    left->setObjectName(QStringLiteral("ActionToolBarLeft"));
    left->setMovable(false);
    fill(left, { "ActionProjectNew", "ActionProjectOpen", "ActionProjectSaveAll", nullptr, "ActionEditUndo",
                 "ActionEditRedo", nullptr, "ActionEditCut", "ActionEditCopy", "ActionEditPaste", nullptr,
                 "ActionWindowCascade", "ActionWindowTileVertical", nullptr, "ActionToolsLiveTest", nullptr,
                 "ActionHelpHideIntegratedHelp", "ActionHelpShowIntegratedHelp" });
    auto* right = fForm->addToolBar(QStringLiteral("ActionToolBarRight"));
    right->setObjectName(QStringLiteral("ActionToolBarRight"));
    right->setMovable(false);
    right->setMinimumWidth(180);
    // The layout runs from the right, so the first action in the list below, English, stands at
    // the outer right edge, with German to its left.
    right->setLayoutDirection(Qt::RightToLeft);
    right->setToolButtonStyle(Qt::ToolButtonIconOnly);
    fill(right, { "ActionLanguageEnglish", "ActionLanguageGerman", "ActionHelpInstallUpdate" });

    // The project tree's tool bar: the add drop-down, edit and remove.
    fPopupMenuProjectTreeAdd = new QMenu(fForm);
    fPopupMenuProjectTreeAdd->setObjectName(QStringLiteral("PopupMenuProjectTreeAdd"));
    const std::initializer_list<const char*> addActions = {
        "ActionProjectTreeAddFolder", "ActionProjectTreeAddSwitchDesign", "ActionProjectTreeAddMQTTBroker",
        "ActionProjectTreeAddMQTTVariable", "ActionProjectTreeAddSound", "ActionProjectTreeAddDocu",
        "ActionProjectTreeAddDesignLibrary", "ActionProjectTreeAddSymbolLibrary" };
    fill(fPopupMenuProjectTreeAdd, addActions);
    // The drop-down of the tool bar button and the sub-menu of the tree's pop-up are this one
    // menu. A change of visibility in UpdateProjectTreeActions shows in both.
    Action("ActionProjectTreeAdd")->setMenu(fPopupMenuProjectTreeAdd);
    auto* treeBar = new QToolBar(fForm->fPanelProjectTree);
    treeBar->setObjectName(QStringLiteral("ActionToolBarProjectTree"));
    treeBar->addAction(Action("ActionProjectTreeAdd"));
    // The button exists only after its action was added to the bar. InstantPopup makes a click
    // open the menu at once, and this fits ActionExecute, where the add action itself does
    // nothing.
    if (auto* button = qobject_cast<QToolButton*>(treeBar->widgetForAction(Action("ActionProjectTreeAdd"))))
        button->setPopupMode(QToolButton::InstantPopup);
    treeBar->addAction(Action("ActionProjectTreeEdit"));
    treeBar->addAction(Action("ActionProjectTreeRemove"));
    treeBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The panel's layout has to be a box layout, since the cast is not checked. Index 0 places the
    // bar before the content the panel already has.
    static_cast<QBoxLayout*>(fForm->fPanelProjectTree->layout())->insertWidget(0, treeBar);

    // The library's tool bar (images only).
    auto* libraryBar = new QToolBar(fForm->fPanelLibrary);
    libraryBar->setObjectName(QStringLiteral("ActionToolBarLibrary"));
    libraryBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The three library kinds open pop-up menus of the form when triggered; the bar holds plain
    // actions for them, not drop-down buttons.
    fill(libraryBar, { "ActionLibraryViewStyleLargeIcons", "ActionLibraryViewStyleMediumIcons",
                       "ActionLibraryViewStyleSmallIcons", nullptr, "ActionLibraryDesignLibraries",
                       "ActionLibrarySymbolLibraries", "ActionLibrarySoundLibraries" });
    static_cast<QBoxLayout*>(fForm->fPanelLibrary->layout())->insertWidget(0, libraryBar);

    // Pop-up menus.
    fPopupMenuProjectTree = new QMenu(fForm);
    fPopupMenuProjectTree->setObjectName(QStringLiteral("PopupMenuProjectTree"));
    fPopupMenuProjectTree->addMenu(fPopupMenuProjectTreeAdd)->setText(TUiText::tr("H&inzufügen"));
    fill(fPopupMenuProjectTree, { "ActionProjectTreeRename", "ActionProjectTreeEdit", "ActionProjectTreeRemove", nullptr,
                                  "ActionProjectTreePlaySound" });
    // The rules run again at each opening, so the menu shows the state of the present selection
    // even if nothing refreshed the actions since it changed.
    connect(fPopupMenuProjectTree, &QMenu::aboutToShow, this, [this] { UpdateProjectTreeActions(); });

    fPopupMenuLibrary = new QMenu(fForm);
    fPopupMenuLibrary->setObjectName(QStringLiteral("PopupMenuLibrary"));
    QMenu* view = fPopupMenuLibrary->addMenu(TUiText::tr("&Ansicht"));
    fill(view, { "ActionLibraryViewStyleLargeIcons", "ActionLibraryViewStyleMediumIcons",
                 "ActionLibraryViewStyleSmallIcons" });
    fPopupMenuLibrary->addAction(Action("ActionLibraryShowAll"));
    // The separator is kept in a field because UpdateLibraryMenu hides it together with the two
    // entries below it; otherwise the menu could end in a bare line.
    fMenuItemLibraryLineEdit = fPopupMenuLibrary->addSeparator();
    fMenuItemLibraryLineEdit->setObjectName(QStringLiteral("MenuItemLibaryLineEdit"));
    fill(fPopupMenuLibrary, { "ActionLibraryPlaySound", "ActionLibraryEdit" });
    // Edit and play depend on the selected library entry, so they are worked out just before the
    // menu is seen.
    connect(fPopupMenuLibrary, &QMenu::aboutToShow, this, [this] { UpdateLibraryMenu(); });

    fPopupMenuWatch = new QMenu(fForm);
    fPopupMenuWatch->setObjectName(QStringLiteral("PopupMenuWatch"));
    fill(fPopupMenuWatch, { "ActionWatchEditValue", "ActionWatchRemove", "ActionWatchRemoveAll" });
    fPopupMenuEvents = new QMenu(fForm);
    fPopupMenuEvents->setObjectName(QStringLiteral("PopupMenuEvents"));
    fill(fPopupMenuEvents, { "ActionEventsClearAll" });

    // Opens a menu where the control asks for one. The menu is the receiver of the connection, so
    // the connection ends when the menu is destroyed and the handler cannot use a dead pointer to
    // it.
    auto popupOn = [this](QWidget* aControl, QMenu* aMenu) {
        aControl->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(aControl, &QWidget::customContextMenuRequested, aMenu,
                [aControl, aMenu](const QPoint& aPoint) { aMenu->popup(aControl->mapToGlobal(aPoint)); });
    };
    popupOn(fForm->fListViewLibrary, fPopupMenuLibrary);
    popupOn(fForm->fListViewWatch, fPopupMenuWatch);
    popupOn(fForm->fListViewEvents, fPopupMenuEvents);
    // The tree's menu opens only over a node, which becomes the selection first.
    TTreeView* tree = fForm->fTreeViewProjectTree;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& aPoint) {
        TTreeNode* node = tree->GetNodeAt(aPoint.x(), aPoint.y());
        // Empty space, or a tree node without an item behind it, opens no menu and leaves the
        // selection as it is.
        if (!node || !node->Data())
            return;
        // The selection is set through the UI manager, with the selection flag alone. The inner
        // cast restores the node type stored in the tree; the outer one matters because a QVariant
        // remembers the exact pointer type it was given. Without a manager just the tree itself is
        // told.
        if (TUIManager* ui = GetUIManager())
            ui->SetValue(tree, QVariant::fromValue(static_cast<TResourceItem*>(static_cast<TBaseNode*>(node->Data()))),
                         vcufSelection);
        else
            tree->SetSelected(node);
        // Runs after the selection was moved, as the rules read the selected node from the tree.
        UpdateProjectTreeActions();
        fPopupMenuProjectTree->popup(tree->viewport()->mapToGlobal(aPoint));
    });
}

// Enabling rules ------------------------------------------------------------------------------

void TMainActions::UpdateActions()
{
    // Reads the undo state on request, while the callback set in the constructor is told of it by
    // the manager. Without a manager both actions are off.
    TUndoManager* undo = GetUndoManager();
    Action("ActionEditUndo")->setEnabled(undo && undo->CanUndo());
    Action("ActionEditRedo")->setEnabled(undo && undo->CanRedo());
}

void TMainActions::UpdateProjectTreeActions()
{
    // Works out the tree's actions from the selected node in two steps: the repository the node
    // lives in decides which kinds can be seen, and the node itself decides whether adding,
    // renaming, editing, playing or removing is enabled. With nothing selected all of them are
    // disabled.
    TBaseNode* node = SelectedNode();
    TBaseRepository* store = node ? node->GetRepository() : nullptr;
    TGlobalRepository* library = GetGlobalRepository();
    // The test for a store comes first: with neither a node nor a project both sides would be
    // null, and the comparison alone would call that being in the project.
    const bool inProject = store && store == ProjectRepository();
    const bool inLibrary = store && library && store == static_cast<TBaseRepository*>(library);
    const bool libraryEditable = library && library->GetEditable();
    // No item exists yet, so null is passed: the question is whether the node takes new items from
    // the user in general.
    const bool canAdd = node && node->SubNodes()->UserAddItemAllowed(nullptr);
    Action("ActionProjectTreeAdd")->setEnabled(canAdd);
    const struct
    {
        const char* Name;
        bool Visible;
    } adds[] = {
        { "ActionProjectTreeAddFolder", true },
        { "ActionProjectTreeAddSwitchDesign", inProject },
        { "ActionProjectTreeAddMQTTBroker", inProject },
        { "ActionProjectTreeAddMQTTVariable", inProject },
        { "ActionProjectTreeAddSound", inProject || inLibrary },
        { "ActionProjectTreeAddDocu", inProject },
        { "ActionProjectTreeAddDesignLibrary", inLibrary && libraryEditable },
        { "ActionProjectTreeAddSymbolLibrary", inLibrary && libraryEditable },
    };
    for (const auto& add : adds) {
        // All kinds are enabled alike; the differences between them lie in visibility. A hidden
        // kind may therefore still be enabled.
        Action(add.Name)->setEnabled(canAdd);
        Action(add.Name)->setVisible(add.Visible);
    }
    // Covers the missing node, so that the lines below need no test of their own.
    auto allows = [node](TUserOperation aOperation) { return node && node->UserOperationAllowed(aOperation, nullptr); };
    Action("ActionProjectTreeRename")->setEnabled(allows(uoRename));
    Action("ActionProjectTreeEdit")->setEnabled(allows(uoEdit));
    // Playing is hidden when it does not apply, whereas rename, edit and remove stay visible and
    // turn grey.
    const bool play = allows(uoPlay);
    Action("ActionProjectTreePlaySound")->setEnabled(play);
    Action("ActionProjectTreePlaySound")->setVisible(play);
    Action("ActionProjectTreeRemove")->setEnabled(allows(uoRemove));
}

void TMainActions::UpdateLibraryMenu()
{
    // Decides for the selected library entry whether edit and play are offered. LibraryDoubleClick
    // relies on the enabled and visible states left here.
    TResourceItem* selected = SelectedLibraryObject();
    // Editing goes by way of the page's owner: the entry must be a library page, its owner a
    // library, and that library must allow editing. A failed step leaves a null pointer, and edit
    // becomes false.
    auto* page = dynamic_cast<TResourceLibraryPage*>(selected);
    auto* library = page ? dynamic_cast<TResourceLibrary*>(page->Owner()) : nullptr;
    const bool edit = library && library->UserOperationAllowed(uoEdit, nullptr);
    const bool play = dynamic_cast<TResourceSound*>(selected) != nullptr;
    Action("ActionLibraryEdit")->setEnabled(edit);
    Action("ActionLibraryEdit")->setVisible(edit);
    Action("ActionLibraryPlaySound")->setEnabled(play);
    Action("ActionLibraryPlaySound")->setVisible(play);
    // The separator stays if at least one of the entries below it is visible.
    if (fMenuItemLibraryLineEdit)
        fMenuItemLibraryLineEdit->setVisible(edit || play);
}

void TMainActions::LibraryDoubleClick()
{
    // The menu may not have been opened since the selection changed, so its rules are run first.
    // The double click then does what the menu would offer; edit comes before play, and an entry
    // with neither does nothing.
    UpdateLibraryMenu();
    QAction* edit = Action("ActionLibraryEdit");
    QAction* play = Action("ActionLibraryPlaySound");
    if (edit->isEnabled() && edit->isVisible())
        edit->trigger();
    else if (play->isEnabled() && play->isVisible())
        play->trigger();
}

TBaseNode* TMainActions::SelectedNode() const
{
    // Null when nothing is selected, and also when the selected tree node has no item behind it.
    // Callers test for null just once for both cases.
    TTreeNode* selected = fForm->fTreeViewProjectTree->Selected();
    return selected ? static_cast<TBaseNode*>(selected->Data()) : nullptr;
}

TResourceItem* TMainActions::SelectedLibraryObject() const
{
    TUIManager* ui = GetUIManager();
    // The selection is taken from the binding rather than from the list view's own rows, so the
    // result is the item itself. Null without a UI manager.
    return ui ? ui->GetBoundValue<TResourceItem>(fForm->fListViewLibrary) : nullptr;
}

QWidget* TMainActions::FocusedControl() const
{
    // Three attempts, from the most to the least current: the application's focus, the focus
    // widget the active window remembers, and the one the main form remembers. The last may be
    // null as well, and the clipboard commands then beep.
    if (QWidget* focused = QApplication::focusWidget())
        return focused;
    if (QWidget* active = QApplication::activeWindow())
        if (QWidget* focused = active->focusWidget())
            return focused;
    return fForm->focusWidget();
}

// The handler ------------------------------------------------------------------------------------

namespace {
bool IsTextCommand(const QString& aName)
{
    // These three are left out when ActionExecute finishes a focused edit, because they work on
    // the text being typed.
    return aName == QLatin1String("ActionEditCopy") || aName == QLatin1String("ActionEditCut") ||
           aName == QLatin1String("ActionEditPaste");
}
} // namespace

void TMainActions::ActionExecute(QObject* aSender)
{
    // The single entry for all actions: it finishes a pending edit where needed, runs the command
    // chosen by name, reports failures and puts the check marks right. No exception derived from
    // std::exception leaves it, so none passes into Qt's signal code.
    auto* action = qobject_cast<QAction*>(aSender);
    // Accepts only the very object registered under its name; a foreign action that merely bears
    // the same name is ignored.
    if (!action || fForm->fActions.value(action->objectName()) != action)
        return;
    const QString name = action->objectName();
    try {
        // What a box holds typed is the item's before a command acts (saved,
        // asked about, undone), or the command waits for it to be corrected.
        // The text commands work on that text itself; help and the language
        // change nothing of the project.
        if (!IsTextCommand(name) && !name.startsWith(QLatin1String("ActionHelp")) &&
            !name.startsWith(QLatin1String("ActionLanguage")) && !FinishFocusedEdit())
            throw EAbort();
        // The tree's names begin with ActionProject too, so they are taken out here and reach
        // their own branch further down.
        if (name.startsWith(QLatin1String("ActionProject")) && !name.startsWith(QLatin1String("ActionProjectTree"))) {
            // Whatever happens, the actions follow the project afterwards.
            struct TAfter
            {
                TMainForm* Form;
                // A destructor runs on an exception as well, and before the catch blocks below. A
                // message box about a failed command thus appears over actions that are already
                // refreshed.
                ~TAfter()
                {
                    Form->UpdateActions();
                    Form->UpdateProjectTreeActions();
                    // Another project brings its own library view style.
                    Form->UpdateLibraryActions();
                }
            } after{ fForm };
            if (name == QLatin1String("ActionProjectNew"))
                ProjectNew();
            else if (name == QLatin1String("ActionProjectOpen"))
                ProjectOpen();
            else if (name == QLatin1String("ActionProjectSaveAll"))
                ProjectSaveAll();
            else if (name == QLatin1String("ActionProjectSaveAs"))
                ProjectSaveAs();
            else if (name == QLatin1String("ActionProjectExit"))
                fForm->close();
        } else if (name == QLatin1String("ActionEditUndo") || name == QLatin1String("ActionEditRedo")) {
            // Each click takes back or repeats one step. Without an undo manager the command does
            // nothing.
            if (TUndoManager* undo = GetUndoManager()) {
                if (name == QLatin1String("ActionEditUndo"))
                    undo->Undo(1);
                else
                    undo->Redo(1);
            }
        } else if (name == QLatin1String("ActionEditCut")) {
            EditCopyCut(true);
        } else if (name == QLatin1String("ActionEditCopy")) {
            EditCopyCut(false);
        } else if (name == QLatin1String("ActionEditPaste")) {
            EditPaste();
        } else if (name == QLatin1String("ActionWindowCascade")) {
            fForm->fMdiArea->cascadeSubWindows();
        } else if (name == QLatin1String("ActionWindowTileHorizontal") || name == QLatin1String("ActionWindowTileVertical")) {
            // The document area knows one tiling for both directions.
            fForm->fMdiArea->tileSubWindows();
        } else if (name == QLatin1String("ActionWindowCloseAll")) {
            // The list is a copy, so windows that leave the area while closing do not disturb the
            // loop. Each window gets an ordinary close request and may refuse it.
            const QList<QMdiSubWindow*> windows = fForm->fMdiArea->subWindowList();
            for (QMdiSubWindow* window : windows)
                window->close();
        } else if (name == QLatin1String("ActionToolsLiveTest")) {
            if (TVeskIoTProject* project = GetProject()) {
                // The new state comes from the project, not from the check mark, which Qt has
                // already flipped. If both had come apart, the project's state would win.
                project->SetLiveTest(!project->LiveTest());
                fForm->UpdateActions();
            } else {
                // Without a project there is nothing to test live, so the mark set by the click is
                // taken away again.
                action->setChecked(false);
            }
        } else if (name == QLatin1String("ActionToolsVideoRecording")) {
            // Passes the mark as it is after the click: true means just switched on.
            VideoRecording(action->isChecked());
        } else if (name == QLatin1String("ActionLanguageGerman")) {
            ChangeLanguage(0);
        } else if (name == QLatin1String("ActionLanguageEnglish")) {
            ChangeLanguage(1);
        } else if (name == QLatin1String("ActionHelpOverview")) {
            ShowHelpTopic(15);
        } else if (name == QLatin1String("ActionHelpFirstSteps")) {
            ShowHelpTopic(23);
        } else if (name == QLatin1String("ActionHelpShowIntegratedHelp")) {
            fForm->ShowIntegratedHelp(true);
        } else if (name == QLatin1String("ActionHelpHideIntegratedHelp")) {
            fForm->ShowIntegratedHelp(false);
        } else if (name == QLatin1String("ActionHelpOpenExternalCHM")) {
            OpenExternalHelpFile();
        } else if (name == QLatin1String("ActionHelpOpenExternalPDF")) {
            if (!OpenManual())
                ShowBox(TPromptKind::pkError, TUiText::tr(kManualMissingText));
        } else if (name == QLatin1String("ActionHelpSearchForUpdates")) {
            fForm->SearchForUpdates(true, false);
        } else if (name == QLatin1String("ActionHelpInstallUpdate")) {
            fForm->SearchForUpdates(true, true);
        } else if (name == QLatin1String("ActionHelpAbout")) {
            ShowAbout();
        } else if (name == QLatin1String("ActionHelpChangeLog")) {
            ShowChangelog(true);
        } else if (name == QLatin1String("ActionHelpIoTStats")) {
            OpenStatisticsPage();
        } else if (name.startsWith(QLatin1String("ActionProjectTree"))) {
            TBaseNode* node = SelectedNode();
            TTreeView* tree = fForm->fTreeViewProjectTree;
            // The plain add action only carries the drop-down menu, so a trigger of it ends here.
            // The other tree commands need a selected node.
            if (!node || name == QLatin1String("ActionProjectTreeAdd"))
                return;
            // The bare add name was sorted out above, so this prefix now matches just the actions
            // that name a kind.
            if (name.startsWith(QLatin1String("ActionProjectTreeAdd"))) {
                ProjectTreeAdd(action);
            } else if (name == QLatin1String("ActionProjectTreeRename")) {
                node->DoUserRename(tree);
            } else {
                if (name == QLatin1String("ActionProjectTreeEdit"))
                    node->DoUserEdit(tree, false);
                else if (name == QLatin1String("ActionProjectTreePlaySound"))
                    node->DoUserPlay();
                else if (name == QLatin1String("ActionProjectTreeRemove"))
                    node->DoUserRemove(tree);
                // Editing, playing and removing refresh the form's general actions too; adding and
                // renaming go straight to the tree's rules below.
                fForm->UpdateActions();
            }
            fForm->UpdateProjectTreeActions();
        } else if (name.startsWith(QLatin1String("ActionLibrary"))) {
            if (name.startsWith(QLatin1String("ActionLibraryViewStyle"))) {
                // The style is read from the end of the action's name: large, then medium, and
                // whatever remains is small. It is kept in the project, so without one the click
                // changes nothing, and the update below sets the marks again.
                if (TVeskIoTProject* project = GetProject())
                    project->SetLibraryViewStyle(name.endsWith(QLatin1String("LargeIcons"))    ? lvsLargeIcons
                                                 : name.endsWith(QLatin1String("MediumIcons")) ? lvsMediumIcons
                                                                                                : lvsSmallIcons);
            } else if (name == QLatin1String("ActionLibraryDesignLibraries")) {
                ShowLibraryMenu(fForm->fPopupMenuDesignLibraries);
            } else if (name == QLatin1String("ActionLibrarySymbolLibraries")) {
                ShowLibraryMenu(fForm->fPopupMenuSymbolLibraries);
            } else if (name == QLatin1String("ActionLibrarySoundLibraries")) {
                ShowLibraryMenu(fForm->fPopupMenuSoundLibraries);
            } else if (name == QLatin1String("ActionLibraryShowAll")) {
                if (TUIManager* ui = GetUIManager())
                    ui->UpdateLibraryDisabledLibraries({});
            } else if (name == QLatin1String("ActionLibraryEdit")) {
                LibraryEdit();
            } else if (name == QLatin1String("ActionLibraryPlaySound")) {
                LibraryPlaySound();
            }
            // Runs after each library command, which also corrects the check marks Qt flipped on
            // the view style actions.
            fForm->UpdateLibraryActions();
        } else if (name == QLatin1String("ActionWatchEditValue")) {
            WatchEditValue();
        } else if (name == QLatin1String("ActionWatchRemove")) {
            // The variable is told to stop being watched; the list view is not changed here
            // directly.
            if (TUIManager* ui = GetUIManager())
                if (auto* variable = ui->GetBoundValue<TResourceVariable>(fForm->fListViewWatch))
                    variable->SetWatch(false);
        } else if (name == QLatin1String("ActionWatchRemoveAll")) {
            if (TUIManager* ui = GetUIManager())
                ui->RemoveAllWatchItems(fForm->fListViewWatch);
        } else if (name == QLatin1String("ActionEventsClearAll")) {
            TListItems& items = fForm->fListViewEvents->Items();
            items.BeginUpdate();
            items.Clear();
            items.EndUpdate();
        }
    } catch (const EAbort&) {
        // A silent cancel.
    } catch (const std::exception& e) {
        // What the application shows for an exception that ended a command.
        ShowBox(TPromptKind::pkError, QString::fromUtf8(e.what()));
    }
    // A checkable action toggled itself; the rules decide.
    if (action->isCheckable() && action->property("GroupIndex").isValid()) {
        // Clicking German while it is the current language would clear its mark; with
        // GetLanguage() at 0 it is set again here, and English is cleared. The live test mark
        // follows the project in the same way and is off without one. This part is also reached
        // after a failed or cancelled command.
        Action("ActionLanguageGerman")->setChecked(GetLanguage() == 0);
        Action("ActionLanguageEnglish")->setChecked(GetLanguage() == 1);
        TVeskIoTProject* project = GetProject();
        Action("ActionToolsLiveTest")->setChecked(project && project->LiveTest());
    }
}

// Project file commands -------------------------------------------------------------------------

void TMainActions::ProjectNew()
{
    // CloseQuery gives the open project its say first. If it answers false, that project stays and
    // no new one is made.
    TVeskIoTProject* project = GetProject();
    if (project && !project->CloseQuery())
        return;
    TVeskIoTProject::New();
}

void TMainActions::ProjectOpen()
{
    // The open project is asked before the file dialog appears, so a refusal there spares the user
    // the choice of a file.
    TVeskIoTProject* project = GetProject();
    if (project && !project->CloseQuery())
        return;
    TFilePromptRequest request;
    request.caption = TUiText::tr("Projekt öffnen");
    request.filter = FilterFromPairs(TUiText::tr(kOpenFilter));
    // The dialog starts with the filter and folder of the last opening, which the form keeps.
    request.filterIndex = fForm->fOpenProjectDialogFilterIndex;
    request.folder = fForm->fOpenProjectDialogInitialDir;
    QStringList files;
    // Handed over by reference: it goes in as the suggested filter and comes back as the one the
    // user left chosen.
    int filterIndex = request.filterIndex;
    if (!GetPromptService().SelectFiles(request, files, filterIndex) || files.isEmpty())
        return;
    QString fileName = files.first();
    // A typed name such as "Haus" becomes "Haus.veskiotc", unless a file called just "Haus"
    // exists. A name that has an extension is left alone.
    if (QFileInfo(fileName).suffix().isEmpty() && !QFileInfo::exists(fileName))
        fileName += QStringLiteral(".veskiotc");
    // Remembered before loading, so the next dialog opens in this folder even if the file turns
    // out to be unusable.
    fForm->fOpenProjectDialogFilterIndex = filterIndex;
    fForm->fOpenProjectDialogInitialDir = QFileInfo(fileName).absolutePath();
    // Asked before loading begins: a file turned down here leaves this method with no call to load
    // or to make an empty project.
    if (!TVeskIoTProject::CanLoad(fileName, true))
        return;
    try {
        TVeskIoTProject::LoadFromFile(fileName);
    } catch (const EAbort&) {
        // Refused or told already: an empty project is left open.
        TVeskIoTProject::New();
    } catch (const std::exception& e) {
        // An empty project is left open. The user is told which file and why;
        // the internal text goes to the event log.
        TItem::LogFailure(QStringLiteral("TVeskIoTProject.LoadFromFile"), e);
        // The empty project is made before the message is shown, so the user does not read it in
        // front of a half-loaded one. The text is built from the exception while it is still being
        // handled.
        TVeskIoTProject::New();
        ShowBox(TPromptKind::pkError, TVeskIoTProject::LoadFailureText(fileName, e));
    }
}

void TMainActions::ProjectSaveAll()
{
    // The global library is saved on its own account, if it was changed, even when no project is
    // open. It comes first, so a cancelled file dialog for the project does not hold it back.
    if (TGlobalRepository* library = GetGlobalRepository(); library && library->GetModified())
        library->SaveToFile();
    TVeskIoTProject* project = GetProject();
    if (!project)
        return;
    // A project that has no file it can be written to goes through the dialog instead, exactly as
    // with the save-as command.
    if (project->HasWritableFile())
        project->SaveToFile();
    else
        ProjectSaveAs();
}

void TMainActions::ProjectSaveAs()
{
    // Asks for a file name and saves there. The suggested folder, name, filter and extension come
    // from the project's present file, or from the form's last save folder when the project has
    // none.
    TVeskIoTProject* project = GetProject();
    if (!project)
        return;
    TFilePromptRequest request;
    request.save = true;
    request.caption = TUiText::tr("Projekt speichern");
    request.filter = FilterFromPairs(TUiText::tr(kSaveFilter));
    request.folder = fForm->fSaveProjectDialogInitialDir;
    // Holds for a project without a file name, so its dialog starts with filter 2, the
    // uncompressed format.
    QString defaultExtension = QStringLiteral(".veskiot");
    if (!project->FileName().isEmpty()) {
        const QFileInfo info(project->FileName());
        request.fileName = project->FileName();
        request.folder = info.absolutePath();
        // A project stored as "Haus.veskiotc" gives ".veskiotc" and so filter 1. If the present
        // file has no extension, the default is empty and the choice below falls to 3, all files.
        defaultExtension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    }
    // The comparison ignores case, so an existing "HAUS.VESKIOTC" is known as the compressed
    // format too.
    if (defaultExtension.compare(QLatin1String(".veskiotc"), Qt::CaseInsensitive) == 0)
        request.filterIndex = 1;
    else if (defaultExtension.compare(QLatin1String(".veskiot"), Qt::CaseInsensitive) == 0)
        request.filterIndex = 2;
    else
        request.filterIndex = 3;
    request.defaultExtension = defaultExtension;
    QStringList files;
    int filterIndex = request.filterIndex;
    if (!GetPromptService().SelectFiles(request, files, filterIndex) || files.isEmpty())
        return;
    QString fileName = files.first();
    // A name without extension takes the one of the chosen filter, else the default.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // "Haus" saved with filter 2 becomes "Haus.veskiot". With the all-files filter the default
        // is added, which may be empty. A name like "Haus.v2" counts as having an extension and
        // does not come here.
        if (filterIndex == 1)
            fileName += QStringLiteral(".veskiotc");
        else if (filterIndex == 2)
            fileName += QStringLiteral(".veskiot");
        else
            fileName += defaultExtension;
    }
    fForm->fSaveProjectDialogFilterIndex = filterIndex;
    // The folder is remembered before the saving, so it also holds for the next try if the saving
    // fails.
    fForm->fSaveProjectDialogInitialDir = QFileInfo(fileName).absolutePath();
    project->SaveAsToFile(fileName);
}

// Copy, cut and paste -------------------------------------------------------------------------

void TMainActions::EditCopyCut(bool aCut)
{
    // Copies the bound item at the focus to the clipboard and, for a cut, removes it afterwards.
    // If no item is found, the command goes to the focused text control.
    QWidget* focused = FocusedControl();
    if (!focused) {
        WarningBeep();
        return;
    }
    QWidget* control = nullptr;
    TUIControl* binding = FindBinding(focused, control);
    TResourceItem* item = nullptr;
    // While a caption is being edited the view's binding would give the whole item, yet the user
    // means the typed text. The item therefore stays null and the text path is taken.
    if (binding && !IsEditingCaption(focused))
        item = binding->GetValueAs<TResourceItem>();
    if (!item) {
        // Sent to the widget that has the focus, not to the bound one around it, because the text
        // cursor is in the former.
        SendTextCommand(focused, aCut ? TTextCommand::tcCut : TTextCommand::tcCopy);
        return;
    }
    // The collection only lists what goes; it owns nothing.
    TResourceItemCollection collection;
    if (!item->CanExport()) {
        // An item that may not be exported empties the clipboard rather than leaving older content
        // there, and the return below also keeps a cut from removing the item.
        if (ModelServices().SetClipboardText)
            ModelServices().SetClipboardText(QString());
        return;
    }
    // For a graphic the whole selection of its page is taken, in the order of the page's list and
    // not in the order of selecting. Other items go alone.
    if (dynamic_cast<TResourceGraphic*>(item)) {
        if (auto* page = item->FindOwnerOfClass<TResourcePage>())
            if (TResourceGraphic* graphics = page->ResourceGraphics())
                for (TResourceItem* child : graphics->Items())
                    if (auto* graphic = dynamic_cast<TResourceGraphic*>(child); graphic && graphic->IsSelected())
                        collection.AddToEnd(graphic);
    } else {
        collection.AddToEnd(item);
    }
    // Reached when the graphic has no page or nothing on the page is marked as selected.
    if (collection.Count() == 0) {
        WarningBeep();
        return;
    }
    // The export comes before the removal, so the clipboard is filled while the items still exist.
    item->ExportToClipboard(&collection);
    if (!aCut)
        return;
    bool refused = false;
    {
        // The lock on the UI manager spans the whole removal, and the section joins all removals
        // into one undo step. The step is closed first and the lock released after it, as locals
        // go in reverse order.
        TUIManagerLockGuard lock;
        TUndoSectionGuard step(item, control);
        while (collection.Count() > 0) {
            TResourceItem* next = collection.Get(0);
            // The item leaves the collection before it is removed, since the removal may destroy
            // it. This also guarantees the end of the loop: a refused item does not come round
            // again.
            collection.Remove(next);
            if (!next->DoUserRemove(control))
                refused = true;
        }
    }
    // One beep after the loop, however many items were refused. The others are gone, and the
    // refused ones stay but are in the clipboard as well.
    if (refused)
        WarningBeep();
}

void TMainActions::EditPaste()
{
    // Puts the clipboard's items into the place around the focus: graphics go onto a page, other
    // items into the bound collection. If the clipboard has no items, the focused control gets an
    // ordinary text paste.
    QWidget* focused = FocusedControl();
    if (!focused) {
        WarningBeep();
        return;
    }
    TUIManager* ui = GetUIManager();
    QWidget* control = nullptr;
    TUIControl* binding = FindBinding(focused, control);
    // Not null when the bound control shows a page of graphics; this decides below between the
    // page and a collection as the receiver.
    TResourceGraphic* graphics = binding ? binding->GetResourceGraphics() : nullptr;
    // The store is owned here and freed at the end of the method. Items must leave it before they
    // are inserted elsewhere.
    std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
    if (!store || store->Objects()->Count() == 0) {
        SendTextCommand(focused, TTextCommand::tcPaste);
        return;
    }
    TResourceItemList* objects = store->Objects();
    {
        // One undo step on what receives the items: the store itself is
        // freed below and must not stay behind as the owner of a step.
        TResourceItem* target = graphics;
        if (!target && binding)
            target = PasteCollection(binding);
        // Held by pointer because a section is opened only if there is a receiver, while it has to
        // last until the end of the block.
        std::unique_ptr<TUndoSectionGuard> step;
        if (target)
            step = std::make_unique<TUndoSectionGuard>(target, control);
        TUIManagerLockGuard lock;
        std::unique_ptr<TPageUpdateLockGuard> pageLock;
        if (graphics) {
            pageLock = std::make_unique<TPageUpdateLockGuard>(graphics);
            // The old selection is cleared first, so that afterwards exactly the pasted graphics
            // are selected and can be moved together.
            for (TResourceItem* child : graphics->Items())
                if (auto* graphic = dynamic_cast<TResourceGraphic*>(child))
                    graphic->DoSelect(false, false);
        }
        while (objects->Count() > 0) {
            TResourceItem* item = objects->Get(0);
            {
                // Taking an item out of the temporary store must not be recorded, or undo would
                // try to put it back there. The lock ends before the insertion, which has to be
                // recorded.
                TUndoLockGuard undoLock;
                objects->Remove(item);
            }
            bool placed = false;
            if (binding) {
                auto* graphic = dynamic_cast<TResourceGraphic*>(item);
                // A graphic goes to the page if there is one. If not, it is offered to the
                // collection below like other items.
                if (graphic && graphics) {
                    graphics->AddToEnd(graphic);
                    graphic->DoSelect(true, false);
                    // The focus moves to the drawing area of the switch design, if the control
                    // lies in such a window.
                    if (auto* form = TUIManager::FindOwnerComponent<TSwitchDesignMDIForm>(control))
                        if (form->VeskSwitch())
                            form->VeskSwitch()->setFocus();
                    placed = true;
                } else if (TResourceItemCollection* collection = PasteCollection(binding);
                           collection && collection->UserAddItemAllowed(item)) {
                    // The collection has agreed to take this item; null asks for the insert
                    // position without naming a reference item.
                    collection->Insert(item, collection->GetInsertPosition(nullptr));
                    // A binding is found only through the UI manager, so ui is not null here. The
                    // pasted item becomes the selection, so after several items the last one stays
                    // selected.
                    ui->SetValue(control, QVariant::fromValue(item), vcufSelection | vcufData);
                    ui->UpdateBySourceItemCollection(collection, kAllFlags);
                    placed = true;
                }
            }
            if (!placed) {
                {
                    TUnseenCopiesGuard unseen; // a copy the project never held
                    // The item is out of the store and in no other list, so nobody else would free
                    // it.
                    delete item;
                }
                // Sounds for each item without a place: three refused items beep three times,
                // unlike a cut, which beeps once.
                WarningBeep();
            }
        }
    }
}

// Tools ----------------------------------------------------------------------------------------

void TMainActions::VideoRecording(bool aChecked)
{
    // Switching off changes nothing back; the window keeps the sizes set when it was switched on.
    if (!aChecked)
        return;
    // Drawing is held while the window and its splitters are resized in several steps, and
    // released at the end of the method. Each lock needs its matching unlock.
    TDrawManager::DirectLock(fForm);
    // A maximised window would not take a fixed size, so the window state goes back to normal
    // first.
    fForm->setWindowState(Qt::WindowNoState);
    fForm->resize(kVideoWidth, kVideoHeight);
    // These are wished widths, and the panel's own minimum wins if it is larger. They are also
    // stored in the ConfiguredWidth properties, so the panels carry the same numbers as the
    // splitter.
    const int tree = qMax(fForm->fPanelProjectTree->minimumWidth(), 308);
    const int library = qMax(fForm->fPanelLibrary->minimumWidth(), 424);
    const int help = qMax(fForm->fSplitViewHelp->minimumWidth(), 350);
    fForm->fPanelProjectTree->setProperty("ConfiguredWidth", tree);
    fForm->fPanelLibrary->setProperty("ConfiguredWidth", library);
    fForm->fSplitViewHelp->setProperty("ConfiguredWidth", help);
    fForm->fPageControl->setCurrentWidget(fForm->fTabSheetWatch);
    fForm->ShowIntegratedHelp(false);
    // With the smallest widths the centre gets 1920 - 308 - 424 = 1188. The help width is not
    // taken off, because the help pane was just hidden. The floor of 100 keeps the centre visible
    // beside very wide panels.
    const int centre = qMax(100, kVideoWidth - tree - library);
    fForm->fMainSplitter->setSizes({ tree, library, centre, help });
    const int page = qMax(fForm->fPageControl->minimumHeight(), 100);
    // The splitter's height may not have followed the new window size yet, so at least 1080 - 200
    // = 880 is assumed. With a lower part of 100 the upper one then gets 780.
    const int total = qMax(fForm->fCentreSplitter->height(), kVideoHeight - 200);
    fForm->fCentreSplitter->setSizes({ qMax(100, total - page), page });
    fForm->fPageControl->setProperty("ConfiguredHeight", page);
    TDrawManager::DirectUnLock(fForm);
}

void TMainActions::ChangeLanguage(int aLanguage)
{
    // False leads to the message about a missing language file. In neither case are the captions
    // in the running window changed; the success message asks for a restart.
    if (SetLanguage(quint8(aLanguage)))
        ShowBox(TPromptKind::pkInformation, TUiText::tr(kLanguageRestartText));
    else
        ShowBox(TPromptKind::pkInformation, TUiText::tr(kLanguageMissingText));
}

// Help -----------------------------------------------------------------------------------------

void TMainActions::ShowHelpTopic(int aHelpContext)
{
    // Stored first, because OpenExternalHelpFile takes its topic from this field and not from a
    // parameter.
    fForm->fActiveHelpContext = aHelpContext;
    if (fForm->HelpPaneVisible()) {
        // A visible help pane loads the topic itself; a failure there is reported and does not
        // fall back to the external help. With the pane hidden the topic opens outside.
        if (LoadHelpTopic(aHelpContext, fForm->fHTMLPaneHelp)) {
            QWidget* pane = HelpPaneWidget(fForm->fHTMLPaneHelp);
            // The focus is given only to a pane that can take it; loading has succeeded either
            // way.
            if (pane->isVisible() && pane->isEnabled())
                pane->setFocus();
        } else {
            ShowBox(TPromptKind::pkError, TUiText::tr(kHelpErrorText));
        }
    } else {
        OpenExternalHelpFile();
    }
}

void TMainActions::OpenExternalHelpFile()
{
    // Opens the topic last chosen, so this command and the integrated help stay on the same
    // subject.
    if (!OpenExternalHelp(fForm->fActiveHelpContext))
        ShowBox(TPromptKind::pkError, TUiText::tr(kHelpFileMissingText));
}

void TMainActions::OpenStatisticsPage()
{
    QDesktopServices::openUrl(QUrl(TAnalyticsThread::StatisticsPageURL()));
}

// Project tree ---------------------------------------------------------------------------------

void TMainActions::ProjectTreeAddFolder(TBaseNode* aNode)
{
    // Adds a folder without a dialog: it is inserted unnamed, selected and at once put into
    // renaming.
    TTreeView* tree = fForm->fTreeViewProjectTree;
    TFolderNode* folder = TFolderNode::CreateManual(QString());
    {
        // The insertion and the first naming lie in one step, so a single undo takes back both.
        // The folder must exist beforehand, as the section is opened on it.
        TUndoSectionGuard step(folder, tree);
        aNode->SubNodes()->AddToEnd(folder);
        // The new folder is selected and focused before renaming, which takes place in the tree
        // itself.
        if (TUIManager* ui = GetUIManager())
            ui->SetValue(tree, QVariant::fromValue(static_cast<TResourceItem*>(folder)), kAllFlags);
        folder->DoUserRename(tree);
    }
}

void TMainActions::ProjectTreeAdd(QAction* aSender)
{
    // Makes the resource named by the action, lets the user fill it in and hangs it into the tree
    // under a reference node. Until it is accepted the resource belongs to this method, and each
    // way out before that must destroy it.
    TBaseNode* node = SelectedNode();
    if (!node)
        return;
    const QString name = aSender->objectName();
    // A folder is a tree node itself and wraps no resource, so it takes its own way.
    if (name == QLatin1String("ActionProjectTreeAddFolder")) {
        ProjectTreeAddFolder(node);
        return;
    }
    TTreeView* tree = fForm->fTreeViewProjectTree;
    TResourceItem* resource = nullptr;
    {
        // The making is not recorded: a resource that is given up again should leave no trace in
        // the undo list.
        TUndoLockGuard lock;
        if (name == QLatin1String("ActionProjectTreeAddMQTTVariable"))
            resource = TItem::CreateManual<TResourceMQTTVariable>();
        else if (name == QLatin1String("ActionProjectTreeAddMQTTBroker"))
            resource = TItem::CreateManual<TResourceMQTTBroker>();
        else if (name == QLatin1String("ActionProjectTreeAddDocu"))
            resource = TItem::CreateManual<TResourceDocu>();
        else if (name == QLatin1String("ActionProjectTreeAddSound"))
            resource = TResourceSound::CreateManual();
        else if (name == QLatin1String("ActionProjectTreeAddSwitchDesign"))
            resource = TSwitchDesign::CreateManual();
        else if (name == QLatin1String("ActionProjectTreeAddSymbolLibrary"))
            resource = TSymbolLibrary::CreateManual();
        else if (name == QLatin1String("ActionProjectTreeAddDesignLibrary"))
            resource = TDesignLibrary::CreateManual();
    }
    // Reached if the name matches no kind, or if the making gave nothing.
    if (!resource)
        return;
    // Page lists, unlike the other kinds, count as accepted without a dialog. They are put into
    // the tree first, and their editor is opened at the end.
    const bool pageList = dynamic_cast<TResourcePageList*>(resource) != nullptr;
    bool accepted = pageList;
    if (!accepted) {
        try {
            TUndoLockGuard lock;
            // Edited under an undo lock, so changes made in the dialog do not become steps on a
            // resource that may be thrown away.
            accepted = resource->DoUserEdit(tree, true);
        } catch (...) {
            // Nothing of the unfinished resource stays behind.
            if (TUndoManager* undo = GetUndoManager())
                undo->DestroyResourceItem(resource);
            else
                delete resource;
            // Passed on after the clean-up; ActionExecute shows the message, or stays silent for a
            // cancel.
            throw;
        }
    }
    // The user cancelled. The undo manager destroys the resource if there is one, since it may
    // know the object; otherwise it is deleted directly.
    if (!accepted) {
        if (TUndoManager* undo = GetUndoManager())
            undo->DestroyResourceItem(resource);
        else
            delete resource;
        return;
    }
    // Opened only now, after acceptance, so the step holds the insertion under the chosen node and
    // not the editing before it.
    TUndoSectionGuard step(node, tree);
    // The tree does not hold resources directly: a reference node stands for the resource, and
    // this node is what gets inserted and selected.
    TReferenceNode* reference = TReferenceNode::CreateManual(resource);
    node->SubNodes()->AddToEnd(reference);
    if (TUIManager* ui = GetUIManager())
        ui->SetValue(tree, QVariant::fromValue(static_cast<TResourceItem*>(reference)), vcufSelection | vcufFocusControl);
    // The editor opens when the resource already has its place in the tree. The undo section is
    // still open at this point and closes with the method.
    if (pageList)
        resource->DoUserEdit(tree, true);
}

// Library --------------------------------------------------------------------------------------

void TMainActions::ShowLibraryMenu(QMenu* aMenu)
{
    // Opens at the mouse pointer, whichever control triggered the action.
    if (aMenu)
        aMenu->popup(QCursor::pos());
}

void TMainActions::LibraryEdit()
{
    // Repeats the checks of UpdateLibraryMenu, because the action may be triggered when the
    // selection has changed since the menu was last updated.
    auto* page = dynamic_cast<TResourceLibraryPage*>(SelectedLibraryObject());
    auto* library = page ? dynamic_cast<TResourceLibrary*>(page->Owner()) : nullptr;
    if (!library || !library->UserOperationAllowed(uoEdit, nullptr))
        return;
    // The edit is done on the library, not on the page, so the selected page is made the active
    // one before the editor is called.
    library->SetActivePage(page);
    library->DoUserEdit(fForm->fListViewLibrary, false);
}

void TMainActions::LibraryPlaySound()
{
    // An entry of another kind gives null here, and nothing is played.
    auto* sound = dynamic_cast<TResourceSound*>(SelectedLibraryObject());
    if (TUIManager* ui = GetUIManager(); ui && sound)
        ui->PlaySound(sound, 1, 0);
}

// Watch list -----------------------------------------------------------------------------------

void TMainActions::WatchEditValue()
{
    // Lets the user type a new value for the selected watched variable; nothing happens without a
    // selection.
    TUIManager* ui = GetUIManager();
    auto* variable = ui ? ui->GetBoundValue<TResourceVariable>(fForm->fListViewWatch) : nullptr;
    if (!variable)
        return;
    TTextPromptRequest request;
    request.caption = TUiText::tr("Variablenwert ändern");
    request.prompt = TUiText::tr("Neuer Wert:");
    // The box starts with the variable's source data. The answer goes into a copy, so a cancelled
    // box leaves the variable untouched.
    request.value = variable->SourceData();
    QString value = request.value;
    // Confirming hands the value on even if the text was not changed.
    if (GetPromptService().InputText(request, value))
        variable->DoValueChange(value, true);
}
