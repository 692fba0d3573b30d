// The main window's commands: the action table, enabling rules, project file
// dialogs, copy/cut/paste, tree adds, language, help, watch edits and the
// video layout.
#include "app_fixtures.h"

#include "app/analytics/analytics.h"
#include "app/editors/removal_confirmation.h"
#include "app/editors/resource_editors.h"
#include "app/main_actions.h"
#include "app/main_pictures.h"
#include "app/update/update_check.h"
#include "controls/image_list.h"
#include "app/switch_design_form.h"
#include "controls/list_view.h"
#include "controls/vesk_list_view.h"
#include "controls/vesk_tree_view.h"
#include "design/resource_button.h"
#include "design/resource_file_item.h"
#include "design/resource_graphic.h"
#include "design/resource_page.h"
#include "design/resource_sound.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "framework/edit_form.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "controls/warning_beep.h"
#include "live/evaluation.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"
#include "model/document_writer.h"
#include "model/model_services.h"
#include "model/project_nodes.h"
#include "model/reference_loader.h"
#include "model/repository.h"
#include "platform/file_replacement.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace vesk::platform;

namespace {

// Scripted prompts that also keep what each file dialog was opened with.
class TRecordingPrompts : public TScriptedPromptService
{
public:
    // The request is stored and the hook run before the base class answers, so a test sees what
    // the dialog was opened with even if the scripted answer cancels it, and the hook sees the
    // program's state at the moment the dialog opens.
    bool SelectFiles(const TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex) override
    {
        fFileRequests << aRequest;
        if (OnSelectFiles)
            OnSelectFiles();
        return TScriptedPromptService::SelectFiles(aRequest, aFileNames, aFilterIndex);
    }
    // Grows with each dialog and is not touched by Clear() of the base class, which knows nothing
    // of it. Tests that expect a certain number of requests empty it themselves or count on from
    // the earlier ones.
    QList<TFilePromptRequest> fFileRequests;
    // May be empty, hence the test before the call. A hook that captures a test's locals by
    // reference is valid just as long as that test body runs.
    std::function<void()> OnSelectFiles;
};

// QDesktopServices calls its handler by name through the meta object, so this has to be a QObject
// with a slot. Q_OBJECT in a .cpp file in turn needs the moc include at the end of the file.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> fUrls;
public slots:
    // The name and the single QUrl parameter must fit the "Open" given to setUrlHandler; a renamed
    // slot would still compile, but the call would no longer find it.
    void Open(const QUrl& aUrl) { fUrls << aUrl; }
};

// Fixture for tests that run commands through their QAction. SetUp installs the hooks but builds
// no window: tests call Start themselves, because some first have to set command line arguments or
// load a library that the window then finds.
class MainActionsTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        auto prompts = std::make_unique<TRecordingPrompts>();
        // Both raw pointers are taken before the move, after which the unique_ptr is null and the
        // prompt service owns the object. fPrompts sees it as the scripted base class, fRecording
        // as the recording one.
        fPrompts = fRecording = prompts.get();
        SetPromptService(std::move(prompts));
        // Beeps are counted instead of sounded. The handler captures this fixture, so TearDown has
        // to take it away before the fixture is destroyed.
        SetWarningBeepHandler([this] { ++fBeeps; });
        InstallEditDialogService();
        RegisterEditorForms();
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // without its directory.
        ASSERT_TRUE(fDir.isValid());
    }
    // The hooks are global and would outlive the test: the beep handler points to this fixture,
    // and a dialog runner may refer to locals of the finished test body. They are cleared first,
    // then the base class takes down the rest.
    void TearDown() override
    {
        SetEditDialogRunner(nullptr);
        RemoveEditDialogService();
        ModelServices().ConfirmRemoval = nullptr;
        SetWarningBeepHandler(nullptr);
        AppTest::TearDown();
    }
    // The window as the start-up leaves it: library, window, project, rules.
    TMainForm* Start(TGlobalRepository* aLibrary = nullptr)
    {
        // The order matters: the library is there before the window is created, its interface is
        // set up once the window exists, and the project is made before the window's own set-up,
        // which switches the design commands on. EnablingAndVisibilityRules goes through the same
        // steps by hand to look in between.
        SetGlobalRepository(aLibrary ? aLibrary : TGlobalRepository::CreateManual());
        fForm = CreateMainForm();
        GetGlobalRepository()->InitUserInterface();
        fProject = TVeskIoTProject::New();
        fForm->InitUserInterface();
        return fForm;
    }
    // Shown and active, so that the focus is real.
    void ShowActive()
    {
        // Needs Start first, since fForm is null until then. A failing ASSERT here returns from
        // this helper and not from the calling test, which then runs on with the failure recorded.
        fForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fForm));
        fForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fForm));
    }
    QAction* Act(const char* aName) const { return fForm->Action(QLatin1String(aName)); }
    // The node must already hang in the project tree, as the selection is made through its tree
    // node. The tree commands are updated right here, so their visible and enabled states fit the
    // new selection when the next line reads or triggers them.
    void Select(TBaseNode* aNode)
    {
        ASSERT_NE(aNode->TreeNode(), nullptr);
        fForm->TreeViewProjectTree()->SetSelected(aNode->TreeNode());
        fForm->UpdateProjectTreeActions();
    }
    // Goes through fProject, which Start sets once. After a project has been opened by command,
    // tests use GetProject() instead, because fProject is not set again.
    TBaseNode* ProjectRoot() const { return fProject->Repository()->Nodes(); }
    // Tests take this count before a command and compare the difference, so steps left by their
    // preparation do not matter.
    int Steps() const { return GetUndoManager()->StepCount(); }

    // The same object as fPrompts, owned by the prompt service and not by the fixture.
    TRecordingPrompts* fRecording = nullptr;
    TMainForm* fForm = nullptr;
    // Null until Start or the test itself sets it. A test that deletes the project sets this back
    // to null so that no stale pointer stays behind.
    TVeskIoTProject* fProject = nullptr;
    // Counts from the start of the test, since googletest makes a new fixture object for each one.
    // Tests with several beeping commands compare the running total.
    int fBeeps = 0;
    // Deleted with its files when the fixture is destroyed, which is after TearDown.
    QTemporaryDir fDir;
};

} // namespace

// Compares 15 sample rows with the window's actions, then the order of the edit menu and the size
// of the add drop-down. A new command changes the total below, a new edit command also the menu
// list.
TEST_F(MainActionsTest, ActionTableCaptionsShortcutsAndHints)
{
    Start();
    int count = 0;
    // The Category property tells the program's commands from other QActions below the window:
    // property() gives an invalid QVariant where the name was never set, and such an action is not
    // counted.
    for (QAction* action : fForm->findChildren<QAction*>())
        if (action->property("Category").isValid())
            ++count;
    EXPECT_EQ(count, 55);
    struct TRow
    {
        const char* Name;
        const char* Caption;
        const char* Shortcut;
        // Empty means not compared, while an empty Status is compared and must really be empty.
        const char* ToolTip;
        const char* Status;
        int Image;
    };
    const TRow rows[] = {
        { "ActionProjectNew", "&Neu", "Ctrl+N", "Erstellt ein neues Projekt", "Erstellt ein neues Projekt", mpProjectNew },
        { "ActionProjectOpen", "Ö&ffnen...", "Ctrl+O", "Öffnet ein bestehendes Projekt", "Öffnet ein bestehendes Projekt", mpProjectOpen },
        { "ActionProjectSaveAll", "&Speichern", "Ctrl+S", "Speichert das aktuelle Projekt", "Speichert das aktuelle Projekt", mpProjectSave },
        { "ActionProjectExit", "&Beenden", "Alt+F4", "Beendet den Vesk Tessaro", "Beendet den Vesk Tessaro", mpProjectExit },
        { "ActionEditUndo", "&Rückgängig", "Ctrl+Z", "Rückgängig", "Setzt die vorherige Aktion zurück.", 14 },
        { "ActionEditRedo", "&Wiederholen", "Ctrl+Shift+Z", "Wiederholen", "Stellt die vorherig zurückgesetzte Aktion wieder her.", 15 },
        { "ActionEditCut", "&Ausschneiden", "Ctrl+X", "Ausschneiden", "Markiertes Objekt in die Zwischenablage verschieben", 10 },
        { "ActionEditCopy", "&Kopieren", "Ctrl+C", "Kopieren", "Markiertes Objekt in die Zwischenablage kopieren", 11 },
        { "ActionEditPaste", "&Einfügen", "Ctrl+V", "Einfügen", "Inhalt der Zwischenablage einfügen", 12 },
        { "ActionToolsLiveTest", "&Livetest", "F12", "Wechselt zwischen Bearbeitungsmodus und Livetest", "Wechselt zwischen Bearbeitungsmodus und Livetest", mpToolsLiveTest },
        { "ActionHelpShowIntegratedHelp", "&Integrierte Hilfe anzeigen", "F1", "Integrierte Hilfe anzeigen", "Integrierte Hilfe anzeigen", mpHelpShowIntegrated },
        { "ActionHelpOpenExternalCHM", "In ei&genem Fenster öffnen...", "Shift+F1", "", "", mpHelpOpenExternal },
        { "ActionProjectTreeRename", "Umbenennen", "F2", "Umbenennen", "Umbenennen", mpTreeRename },
        { "ActionLanguageEnglish", "&English", "", "Changes the language of the Vesk Tessaro to English", "Changes the language of the Vesk Tessaro to English", mpLanguageEnglish },
        { "ActionHelpInstallUpdate", "Update installieren...", "", "", "", 36 },
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        QAction* action = Act(row.Name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.Caption));
        // An empty text gives an empty QKeySequence, so a row without a shortcut demands that the
        // action has none.
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(row.Shortcut)));
        // QAction::toolTip() falls back to a text made from the caption when none was set, so
        // comparing with an empty string would fail for an action without a tip.
        if (*row.ToolTip) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.ToolTip));
        }
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(row.Status));
        EXPECT_EQ(action->property("ImageIndex").toInt(), row.Image);
    }
    // The property keeps the undivided text, tip, status and picture number with bars between. The
    // undo row above shows the same three parts: Rückgängig, the sentence on the previous action,
    // and 14.
    EXPECT_EQ(Act("ActionEditUndo")->property("Hint").toString(),
              QString::fromUtf8("Rückgängig|Setzt die vorherige Aktion zurück.|14"));
    // The menus hold the actions in the listed order.
    const QList<QAction*> menus = fForm->menuBar()->actions();
    ASSERT_EQ(menus.size(), 5);
    QStringList edit;
    // Separators go into the list as a dash, so the comparison also fixes where the groups are
    // divided.
    for (QAction* action : menus[1]->menu()->actions())
        edit << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(edit, QStringList({ "ActionEditUndo", "ActionEditRedo", "-", "ActionEditCut", "ActionEditCopy", "ActionEditPaste" }));
    // The add drop-down holds the eight add actions.
    ASSERT_NE(Act("ActionProjectTreeAdd")->menu(), nullptr);
    EXPECT_EQ(Act("ActionProjectTreeAdd")->menu()->actions().size(), 8);
}

TEST_F(MainActionsTest, ToolBarActionsShowTheirPicturesInBothLooks)
{
    Start();
    TImageList* enabled = fForm->ImageListEnabled();
    TImageList* disabled = fForm->ImageListDisabled();
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(disabled, nullptr);
    // Both collections must have the same length, because one ImageIndex picks the normal picture
    // from the first and the grey one from the second.
    EXPECT_EQ(enabled->Count(), cMainPictureCount);
    EXPECT_EQ(disabled->Count(), cMainPictureCount);
    // Counts pixels that are not fully transparent; half-transparent edge pixels count too. A
    // blank picture gives 0, and the tests ask for more than 8 of the 256 pixels of a 16 by 16
    // icon, so a few stray dots do not pass.
    auto opaquePixels = [](const QImage& aImage) {
        int n = 0;
        for (int y = 0; y < aImage.height(); ++y)
            for (int x = 0; x < aImage.width(); ++x)
                n += qAlpha(aImage.pixel(x, y)) > 0;
        return n;
    };
    const QList<QToolBar*> bars = fForm->findChildren<QToolBar*>();
    // Collects the names met in the loop. Without the check after it, the test would also pass if
    // a tool bar were missing and its actions were never looked at.
    QStringList seen;
    for (QToolBar* bar : bars)
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            SCOPED_TRACE(action->objectName().toStdString());
            seen << action->objectName();
            const int index = action->property("ImageIndex").toInt();
            ASSERT_GE(index, 0);
            ASSERT_FALSE(action->icon().isNull());
            const QImage normal = action->icon().pixmap(16, QIcon::Normal).toImage();
            const QImage grey = action->icon().pixmap(16, QIcon::Disabled).toImage();
            EXPECT_GT(opaquePixels(normal), 8);
            // QImage's comparison takes images of different formats as unequal, whatever their
            // pixels. Both sides are brought to ARGB32 so that just the picture decides.
            EXPECT_NE(normal.convertToFormat(QImage::Format_ARGB32), grey.convertToFormat(QImage::Format_ARGB32));
            // The icon is the collection's picture of the action's index.
            EXPECT_EQ(normal.convertToFormat(QImage::Format_ARGB32),
                      enabled->Image(index).toImage().convertToFormat(QImage::Format_ARGB32));
            EXPECT_EQ(grey.convertToFormat(QImage::Format_ARGB32),
                      disabled->Image(index).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    for (const char* name : { "ActionEditUndo", "ActionLanguageGerman", "ActionLanguageEnglish", "ActionProjectTreeEdit",
                              "ActionProjectTreeRemove", "ActionLibraryViewStyleSmallIcons", "ActionLibrarySoundLibraries" })
        EXPECT_TRUE(seen.contains(QLatin1String(name))) << name;
    // Image-only buttons draw their picture: the same button without it looks different.
    auto* libraryBar = fForm->findChild<QToolBar*>(QStringLiteral("ActionToolBarLibrary"));
    ASSERT_NE(libraryBar, nullptr);
    ShowActive();
    // The tool bar makes the button for a plain action itself, and widgetForAction is the way to
    // it. The cast gives null for another kind of widget, which the next line catches.
    auto* button = qobject_cast<QToolButton*>(libraryBar->widgetForAction(Act("ActionLibraryDesignLibraries")));
    ASSERT_NE(button, nullptr);
    // Two grabs of one button, with its icon and without. If the button left its picture out, both
    // would be equal. The icon is put back afterwards so that the window stays as it was.
    const QImage withPicture = button->grab().toImage();
    const QIcon icon = button->icon();
    button->setIcon(QIcon());
    EXPECT_NE(withPicture, button->grab().toImage());
    button->setIcon(icon);
    // The install button blinks between pictures 36 and 37.
    QAction* install = Act("ActionHelpInstallUpdate");
    install->setVisible(true); // as a found version leaves it
    install->setEnabled(true);
    // Kept before the timer step, since the last comparison needs the old picture to show that the
    // icon really changed and does not merely match the collection.
    const QImage picture36 = install->icon().pixmap(16).toImage();
    // Calls the timer's handler directly and passes the timer it stands for, which gives exactly
    // one blink step without waiting for an interval.
    fForm->WebUpdate()->TimerTimer(&fForm->WebUpdate()->TimerShowAvailableUpdate);
    EXPECT_EQ(fForm->WebUpdate()->InstallImageIndex(), mpHelpInstallUpdateInverted);
    EXPECT_EQ(install->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
              enabled->Image(mpHelpInstallUpdateInverted).toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(install->icon().pixmap(16).toImage(), picture36);
    install->setVisible(false);
    // The project tree takes its node pictures from the same collection.
    EXPECT_EQ(fForm->TreeViewProjectTree()->Images(), enabled);
    // The root's picture number points into this shared collection. A picture with hardly a
    // visible pixel would leave the tree entry without an icon.
    EXPECT_GT(opaquePixels(enabled->Image(ProjectRoot()->GetImageIndex()).toImage()), 8);
}

// Does the work of Start by hand, because the first checks belong between creating the window and
// setting it up, when the design commands are still off.
TEST_F(MainActionsTest, EnablingAndVisibilityRules)
{
    SetGlobalRepository(TGlobalRepository::CreateManual());
    fForm = CreateMainForm();
    // Design off until the window is set up.
    EXPECT_FALSE(Act("ActionProjectNew")->isEnabled());
    EXPECT_FALSE(Act("ActionProjectTreeAddFolder")->isEnabled());
    GetGlobalRepository()->InitUserInterface();
    fProject = TVeskIoTProject::New();
    fForm->InitUserInterface();
    EXPECT_TRUE(Act("ActionProjectNew")->isEnabled());
    EXPECT_TRUE(Act("ActionProjectSaveAs")->isEnabled());
    EXPECT_FALSE(Act("ActionHelpIoTStats")->isVisible()); // the shared library is not editable
    EXPECT_FALSE(Act("ActionToolsVideoRecording")->isVisible());
    // A new project has no step to take back. This is also the base for the folder test at the
    // end, where a single undo must bring the command back to this state.
    EXPECT_FALSE(Act("ActionEditUndo")->isEnabled());

    // Nothing selected: no tree command.
    fForm->TreeViewProjectTree()->SetSelected(nullptr);
    // Called directly because Select cannot be used here: it needs a node that has a tree entry.
    fForm->UpdateProjectTreeActions();
    for (const char* name : { "ActionProjectTreeAdd", "ActionProjectTreeAddFolder", "ActionProjectTreeRename",
                              "ActionProjectTreeEdit", "ActionProjectTreeRemove" })
        EXPECT_FALSE(Act(name)->isEnabled()) << name;
    // The project's root: everything of the project can be added, no library.
    Select(ProjectRoot());
    EXPECT_TRUE(Act("ActionProjectTreeAdd")->isEnabled());
    for (const char* name : { "ActionProjectTreeAddFolder", "ActionProjectTreeAddSwitchDesign", "ActionProjectTreeAddMQTTBroker",
                              "ActionProjectTreeAddMQTTVariable", "ActionProjectTreeAddSound", "ActionProjectTreeAddDocu" }) {
        EXPECT_TRUE(Act(name)->isVisible()) << name;
        EXPECT_TRUE(Act(name)->isEnabled()) << name;
    }
    // Commands that do not fit the selected node are hidden and not just greyed, so these checks
    // ask for isVisible.
    EXPECT_FALSE(Act("ActionProjectTreeAddDesignLibrary")->isVisible());
    EXPECT_FALSE(Act("ActionProjectTreeAddSymbolLibrary")->isVisible());
    EXPECT_FALSE(Act("ActionProjectTreePlaySound")->isVisible());

    // A step on the undo manager enables undo at once.
    Act("ActionProjectTreeAddFolder")->trigger();
    // Read right after the trigger, without running the event loop. The undo that follows turns
    // the command off again, which shows that adding the folder made one step and no more.
    EXPECT_TRUE(Act("ActionEditUndo")->isEnabled());
    Act("ActionEditUndo")->trigger();
    EXPECT_FALSE(Act("ActionEditUndo")->isEnabled());
    EXPECT_TRUE(Act("ActionEditRedo")->isEnabled());
}

TEST_F(MainActionsTest, SaveAsPreselectsTheFilterOfTheExtension)
{
    Start();
    struct TCase
    {
        const char* StoredAs; // empty: never saved
        // The filter the dialog should start with: 1 for .veskiotc, 2 for .veskiot and for a
        // project never saved, 3 for other extensions. The upper-case row shows that the case of
        // the extension does not count.
        int Filter;
    };
    // The unsaved case has to come first. Once SaveAsToFile has run, the project keeps a file
    // name, and no later row could test the empty one.
    const TCase cases[] = { { "", 2 }, { "p.veskiot", 2 }, { "p.veskiotc", 1 }, { "p.VESKIOTC", 1 }, { "p.bak", 3 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.StoredAs);
        if (*c.StoredAs) {
            ASSERT_TRUE(fProject->SaveAsToFile(fDir.filePath(QLatin1String(c.StoredAs))));
        }
        // The list grows with each dialog; emptied here, it holds exactly the request of this row
        // when its size is checked.
        fRecording->fFileRequests.clear();
        Act("ActionProjectSaveAs")->trigger(); // cancelled
        ASSERT_EQ(fRecording->fFileRequests.size(), 1);
        EXPECT_EQ(fRecording->fFileRequests[0].filterIndex, c.Filter);
        EXPECT_TRUE(fRecording->fFileRequests[0].save);
        // The dialog proposes the full path of the current file, or an empty name if there is none
        // yet. It is the path stored in this row, as the cancelled dialogs do not change the
        // project's name.
        EXPECT_EQ(fRecording->fFileRequests[0].fileName, *c.StoredAs ? fDir.filePath(QLatin1String(c.StoredAs)) : QString());
    }
    // A name without extension takes the chosen filter's.
    fRecording->AddAnswer(QStringLiteral("file:%1#1").arg(fDir.filePath(QStringLiteral("chosen"))));
    // The answer names the file without an extension and, after the #, filter 1. That filter
    // stands for .veskiotc, so "chosen" is stored as "chosen.veskiotc".
    Act("ActionProjectSaveAs")->trigger();
    EXPECT_EQ(fProject->FileName(), fDir.filePath(QStringLiteral("chosen.veskiotc")));
    EXPECT_TRUE(QFileInfo::exists(fDir.filePath(QStringLiteral("chosen.veskiotc"))));
}

// Writes an empty library to a file, loads it as editable and marks it modified. The save command
// then has to store the library before it asks for the project's file name.
TEST_F(MainActionsTest, SaveStoresAModifiedSharedLibraryFirst)
{
    // An editable shared library read from a file.
    const QString libraryFile = fDir.filePath(QStringLiteral("TessaroRepository.vesklib"));
    {
        std::unique_ptr<TGlobalRepository> empty(TGlobalRepository::CreateManual());
        vesk::platform::TFileReplacement file(libraryFile);
        QString error;
        ASSERT_TRUE(TDocumentWriter::SaveToFile(*empty, file, QString(), true, error));
    }
    // Set before the library is loaded, because the check right after loading already expects it
    // to be editable.
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEditable") });
    TGlobalRepository* library = TGlobalRepository::LoadFromFile(libraryFile);
    ASSERT_TRUE(library->GetEditable());
    Start(library);
    EXPECT_TRUE(Act("ActionHelpIoTStats")->isVisible());
    library->Modified();
    ASSERT_TRUE(library->GetModified());
    // Starts as true so that the test also fails if the dialog never opens and the hook never
    // runs.
    bool libraryModifiedAtDialog = true;
    // Looks at the library while the file dialog is opening. After the command has ended, the
    // order of the two saves could no longer be told.
    fRecording->OnSelectFiles = [&] { libraryModifiedAtDialog = library->GetModified(); };
    fRecording->AddAnswer(QStringLiteral("file:%1").arg(fDir.filePath(QStringLiteral("new.veskiot"))));
    Act("ActionProjectSaveAll")->trigger();
    ASSERT_EQ(fRecording->fFileRequests.size(), 1);
    EXPECT_FALSE(libraryModifiedAtDialog);
    EXPECT_EQ(fProject->FileName(), fDir.filePath(QStringLiteral("new.veskiot")));
    // Now the project has its file: saving asks nothing.
    Act("ActionProjectSaveAll")->trigger();
    // The list was not emptied, so an unchanged size of 1 means that the second save opened no
    // dialog.
    EXPECT_EQ(fRecording->fFileRequests.size(), 1);
}

TEST_F(MainActionsTest, OpenShowsTheErrorOfADamagedFileAndLeavesAnEmptyProject)
{
    Start();
    // What a new project holds from the start, which need not be zero. After a failed open the
    // count must be back at this value; for the good file it is one more, for the folder added
    // next.
    const int empty = ProjectRoot()->SubNodes()->Count();
    ProjectRoot()->SubNodes()->AddToEnd(TFolderNode::CreateManual(QStringLiteral("Küche")));
    const QString good = fDir.filePath(QStringLiteral("good.veskiot"));
    ASSERT_TRUE(fProject->SaveAsToFile(good));
    const QString damaged = fDir.filePath(QStringLiteral("damaged.veskiot"));
    {
        // Cut off in the middle, as by a full disk.
        QFile source(good), file(damaged);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly));
        const QByteArray bytes = source.readAll();
        // Half of a real project file begins correctly and breaks off inside the JSON, while the
        // noise file below is no JSON from its first byte. The two failures are told to the user
        // in different words.
        file.write(bytes.left(bytes.size() / 2));
    }
    const QString notAProject = fDir.filePath(QStringLiteral("noise.veskiot"));
    {
        QFile file(notAProject);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, '\x01'));
    }
    struct TCase
    {
        QString fFile;
        // %1 takes the full path of the file, with the carriage returns around it as line breaks
        // in the message.
        QString fTold;     // what the user reads, in the interface's language
        const char* fLogged; // the internal text, in the event log
    };
    for (const TCase& c : {TCase{damaged, QStringLiteral("Das Projekt\r%1\rkann nicht geöffnet werden, da die Datei beschädigt ist!"),
                                 "TVeskIoTProject.LoadFromJSONString: Get JSON object failed!"},
                           TCase{notAProject,
                                 QStringLiteral("Die Datei\r%1\rist keine Projektdatei des Vesk Tessaros und kann daher nicht geöffnet werden!"),
                                 "TVeskIoTProject.LoadFromStream: The file has an invalid JSON Format!"}}) {
        SCOPED_TRACE(c.fFile.toStdString());
        // Both records are emptied for each case: the prompts so that entry 0 is the file dialog
        // and entry 1 the error, the event rows so that a text logged by the previous case cannot
        // match.
        fPrompts->Clear();
        fForm->ListViewEvents()->Items().Clear();
        fPrompts->AddAnswer(QStringLiteral("file:") + c.fFile);
        Act("ActionProjectOpen")->trigger();
        ASSERT_NE(GetProject(), nullptr);
        // A failed open still replaces the project. In the first case the old one had a file name
        // and the extra folder, so an empty name and the starting count show that a new project
        // took its place.
        EXPECT_TRUE(GetProject()->FileName().isEmpty());
        EXPECT_EQ(GetProject()->Repository()->Nodes()->SubNodes()->Count(), empty);
        ASSERT_EQ(fPrompts->Records().size(), 2); // the file dialog, the error
        EXPECT_EQ(fPrompts->Records()[1].kind, TPromptKind::pkError);
        EXPECT_EQ(fPrompts->Records()[1].text, c.fTold.arg(c.fFile));
        // Joins the columns of each row and then the rows, so the search finds the internal text
        // in whichever event and column it stands.
        QStringList logged;
        TListItems& rows = fForm->ListViewEvents()->Items();
        for (int i = 0; i < rows.Count(); ++i)
            logged << rows[i]->SubItems().join(QLatin1Char(' '));
        EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QLatin1String(c.fLogged))) << logged.join(QLatin1Char('\n')).toStdString();
    }
    // The good file opens, and the dialog starts in its folder next time.
    fPrompts->AddAnswer(QStringLiteral("file:") + good);
    Act("ActionProjectOpen")->trigger();
    ASSERT_NE(GetProject(), nullptr);
    EXPECT_EQ(GetProject()->FileName(), good);
    EXPECT_EQ(GetProject()->Repository()->Nodes()->SubNodes()->Count(), empty + 1);
    fRecording->fFileRequests.clear();
    Act("ActionProjectOpen")->trigger(); // cancelled
    ASSERT_EQ(fRecording->fFileRequests.size(), 1);
    // A successful open leaves its folder for the next dialog. Cancelling that dialog then keeps
    // the opened project, as the last check shows.
    EXPECT_EQ(fRecording->fFileRequests[0].folder, fDir.path());
    EXPECT_EQ(GetProject()->FileName(), good);
}

TEST_F(MainActionsTest, CopyWhileATreeCaptionIsEditedCopiesItsText)
{
    Start();
    ShowActive();
    Select(ProjectRoot());
    // Adding a folder starts a rename at once, which puts a line edit into the tree. That is the
    // editor fetched next.
    Act("ActionProjectTreeAddFolder")->trigger();
    auto* editor = fForm->TreeViewProjectTree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Focus arrives through the event loop, so it is waited for. Copy goes to the focused control
    // and would otherwise take the tree node instead of the text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; }));
    // Emptied first, so that the text found after the copy can come from this copy alone.
    QApplication::clipboard()->clear();
    editor->setText(QStringLiteral("Wohnzimmer"));
    editor->selectAll();
    Act("ActionEditCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Wohnzimmer"));
    // Cancelled: the entry shows the folder's own text again, not the bare empty name.
    QTest::keyClick(editor, Qt::Key_Escape);
    // The entry's data is the model node behind it, so the caption can be compared with the text
    // the node itself gives.
    auto* folder = static_cast<TBaseNode*>(fForm->TreeViewProjectTree()->Selected()->Data());
    EXPECT_EQ(folder->TreeNode()->Text(), folder->GetTreeNodeText());
    EXPECT_FALSE(folder->TreeNode()->Text().isEmpty());
    // Without the editor, Copy takes the node itself.
    fForm->TreeViewProjectTree()->setFocus();
    Act("ActionEditCopy")->trigger();
    // A copied node lies on the clipboard as JSON text, whose opening brace tells it from the
    // plain caption copied before.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QLatin1Char('{')));
    EXPECT_EQ(fBeeps, 0);
}

TEST_F(MainActionsTest, CutOfTwoSelectedGraphicsIsOneUndoStep)
{
    Start();
    ShowActive();
    // Must come before the layout is shown, since its window is made through this factory. At the
    // end the window is closed first and the factory removed after it.
    InstallSwitchDesignFormFactory();
    TSwitchDesign* design = TSwitchDesign::CreateManual();
    ProjectRoot()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(design));
    design->SetMDIFormVisible(true);
    auto* form = dynamic_cast<TSwitchDesignMDIForm*>(design->GetMDIForm());
    ASSERT_NE(form, nullptr);
    TResourceGraphic* group = form->ActiveResourcePage()->ResourceGraphics();
    // A new layout's page may already hold graphics. Select all takes these as well, so the later
    // numbers are before + 2, and the cut leaves 0.
    const int before = group->Count();
    form->Action(QStringLiteral("ActionSwitchDesignerAddTextResource"))->trigger();
    form->Action(QStringLiteral("ActionSwitchDesignerAddTextResource"))->trigger();
    form->Action(QStringLiteral("ActionSwitchDesignerSelectAll"))->trigger();
    ASSERT_EQ(group->SelectedCount(), before + 2);
    // The layout window lists its graphics through the switch's binding.
    const bool ownBinding = !GetUIManager()->FindByControl(form->VeskSwitch(), false);
    // Opens a binding just where the window has none, and the end of the test closes it again
    // under the same condition, so a binding made by the window itself is left alone.
    if (ownBinding)
        GetUIManager()->OpenVeskSwitch(form->VeskSwitch(), design, design);
    form->VeskSwitch()->setFocus();
    // Edit commands act on the focused control. If the focus were elsewhere, the cut would go to
    // another control and the counts below would say nothing about the switch.
    ASSERT_EQ(fForm->MainActions()->FocusedControl(), form->VeskSwitch());
    const int steps = Steps();
    Act("ActionEditCut")->trigger();
    EXPECT_EQ(group->Count(), 0);
    // The graphics leave together in one step. One step for each graphic would make the single
    // undo further down bring back just one of them.
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(fBeeps, 0);
    // Paste brings both back, selected, as one more step.
    Act("ActionEditPaste")->trigger();
    EXPECT_EQ(group->Count(), before + 2);
    EXPECT_EQ(group->SelectedCount(), before + 2);
    EXPECT_EQ(Steps(), steps + 2);
    // Undo of the paste and of the cut.
    Act("ActionEditUndo")->trigger();
    // The first undo takes back the paste, which leaves the emptied page; the second takes back
    // the cut. Steps taken back in another order would show here.
    EXPECT_EQ(group->Count(), 0);
    Act("ActionEditUndo")->trigger();
    EXPECT_EQ(group->Count(), before + 2);
    // Nothing selected: the switch gets the plain copy message, which it ignores.
    form->Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->trigger();
    form->VeskSwitch()->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    Act("ActionEditCopy")->trigger();
    // The text put on the clipboard beforehand is the probe: had the command copied anything, it
    // would be gone.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(fBeeps, 0);
    if (ownBinding)
        GetUIManager()->Close(form->VeskSwitch());
    design->SetMDIFormVisible(false);
    RemoveSwitchDesignFormFactory();
}

TEST_F(MainActionsTest, LiveTestReachesEveryOpenLayoutWindow)
{
    Start();
    ShowActive();
    InstallSwitchDesignFormFactory();
    // Adds the layout to the project and shows it. The result is null if the window is of another
    // type, so callers check it before use.
    auto open = [this](TSwitchDesign* aDesign) {
        ProjectRoot()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(aDesign));
        aDesign->SetMDIFormVisible(true);
        return dynamic_cast<TSwitchDesignMDIForm*>(aDesign->GetMDIForm());
    };
    // True when the three panels and the selection marks are all on. isHidden is asked because it
    // tells of the widget's own hiding, while isVisible would also be false behind a hidden
    // parent. One missing part makes it false, hence the single checks after the switch to live
    // test.
    auto editing = [](TSwitchDesignMDIForm* aForm) {
        return !aForm->PanelDesignerToolbars()->isHidden() && !aForm->PanelPages()->isHidden() &&
               !aForm->findChild<QWidget*>(QStringLiteral("PanelCategoryPanelGroup"))->isHidden() &&
               aForm->VeskSwitch()->ShowSelections();
    };
    TSwitchDesign* first = TSwitchDesign::CreateManual();
    TSwitchDesignMDIForm* before = open(first);
    ASSERT_NE(before, nullptr);
    auto* page = dynamic_cast<TSwitchDesignPage*>(before->ActiveResourcePage());
    ASSERT_NE(page, nullptr);
    // A button is selected so that its loss can be seen: starting the live test has to set the
    // selection back to bpNone.
    page->SetSelectedButton(bpTopLeft);
    ASSERT_TRUE(editing(before));

    Act("ActionToolsLiveTest")->trigger();
    EXPECT_FALSE(editing(before));
    EXPECT_TRUE(before->PanelDesignerToolbars()->isHidden());
    EXPECT_TRUE(before->PanelPages()->isHidden());
    EXPECT_EQ(page->SelectedButton(), bpNone);
    EXPECT_TRUE(fForm->PanelLibrary()->isHidden());
    // A window opened during the live test starts as a simulation surface ...
    TSwitchDesign* second = TSwitchDesign::CreateManual();
    TSwitchDesignMDIForm* during = open(second);
    ASSERT_NE(during, nullptr);
    EXPECT_TRUE(during->PanelDesignerToolbars()->isHidden());

    // ... and both are editors again when it ends.
    Act("ActionToolsLiveTest")->trigger();
    EXPECT_TRUE(editing(before));
    EXPECT_TRUE(editing(during));
    EXPECT_FALSE(fForm->PanelLibrary()->isHidden());
    second->SetMDIFormVisible(false);
    first->SetMDIFormVisible(false);
    RemoveSwitchDesignFormFactory();
}

// A folder holding a broker and a variable on it, copied and pasted in the
// tree: the pasted variable is on the pasted broker; the copied folder keeps
// its own link.
TEST_F(MainActionsTest, PastedFolderKeepsTheLinksAmongItsItems)
{
    Start();
    TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Garten"));
    ProjectRoot()->SubNodes()->AddToEnd(folder);
    auto* broker = new TResourceMQTTBroker();
    broker->SetEditName(QStringLiteral("Garten-Broker"));
    // The broker goes in first and the variable second. The pasted copies are later fetched by
    // these positions, 0 and 1.
    folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
    TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
    variable->SetEditName(QStringLiteral("Regen"));
    folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
    ShowActive();
    Select(folder);
    fForm->TreeViewProjectTree()->setFocus();
    Act("ActionEditCopy")->trigger();
    // The paste goes into the selected folder.
    TNodeList* into = folder->SubNodes();
    // The paste appends, so the old count is also the index of the new folder.
    const int count = into->Count();
    Act("ActionEditPaste")->trigger();
    ASSERT_EQ(into->Count(), count + 1);
    auto* pasted = dynamic_cast<TFolderNode*>(into->Get(count));
    ASSERT_TRUE(pasted);
    // Gives null for a node that is no reference node, so a wrongly pasted item fails at the check
    // below instead of crashing.
    const auto resource = [pasted](int aIndex) {
        auto* node = dynamic_cast<TReferenceNode*>(pasted->SubNodes()->Get(aIndex));
        return node ? node->Reference() : nullptr;
    };
    auto* pastedBroker = dynamic_cast<TResourceMQTTBroker*>(resource(0));
    auto* pastedVariable = dynamic_cast<TResourceMQTTVariable*>(resource(1));
    ASSERT_TRUE(pastedBroker && pastedVariable);
    EXPECT_NE(pastedBroker, broker);
    // The link has two ends, and both must be renewed: the variable's Connection and the broker's
    // list of cross links. A copy still tied to the old broker would fail here.
    EXPECT_EQ(pastedVariable->Connection(), pastedBroker);
    EXPECT_EQ(variable->Connection(), broker);
    EXPECT_TRUE(pastedBroker->CrossLinks()->Contains(pastedVariable));
    // One undo takes the pasted folder away again; a redo brings it back
    // with the variable on the pasted broker.
    Act("ActionEditUndo")->trigger();
    EXPECT_EQ(into->Count(), count);
    EXPECT_EQ(variable->Connection(), broker);
    Act("ActionEditRedo")->trigger();
    ASSERT_EQ(into->Count(), count + 1);
    // The redo brings back the very same folder object and not a new copy. The pointers taken
    // before the undo therefore stay usable in the checks that follow.
    EXPECT_EQ(into->Get(count), pasted);
    EXPECT_EQ(pastedVariable->Connection(), pastedBroker);
    EXPECT_TRUE(pastedBroker->CrossLinks()->Contains(pastedVariable));
    EXPECT_EQ(variable->Connection(), broker);
    EXPECT_EQ(fBeeps, 0);
}

TEST_F(MainActionsTest, PasteIntoAListTakingTwoAndARefusedCutBeepOnceEach)
{
    Start();
    auto* variable = TItem::CreateManual<TResourceMQTTVariable>();
    ProjectRoot()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
    TResourceEvaluationList* rules = variable->Evaluations();
    {
        TUndoLockGuard lock;
        // Leaves room for two. If MaxCount were 10, the list would hold 8, and of the three rules
        // pasted two would go in and the third be refused.
        while (rules->Count() < rules->MaxCount() - 2)
            rules->Insert(TResourceEvaluation::CreateManual(ecmStrEqual, QStringLiteral("x"), vvsValid, QStringLiteral("t")), 0);
    }
    ShowActive();
    // A sortable list: its rows are a copy, the pasted items still go into the rules.
    auto* list = new TVeskListView(fForm);
    list->show();
    // The test needs the sortable case, in which the binding shows a sorted copy of the rules. The
    // paste has to reach the rules themselves and not merely this copy.
    ASSERT_TRUE(list->ColumnClick());
    auto* binding = GetUIManager()->OpenListViewProperty(list, variable, 0, rules);
    ASSERT_NE(binding->SortAndFilterList(), nullptr);
    // Three rules on the clipboard.
    {
        TResourceItemCollection three;
        for (int i = 0; i < 3; ++i)
            three.AddToEnd(rules->Get(i));
        rules->Get(0)->ExportToClipboard(&three);
    }
    list->setFocus();
    QWidget* focused = fForm->MainActions()->FocusedControl();
    // The focus may sit on the list itself or on a widget inside it; either leads the command to
    // this list.
    ASSERT_TRUE(focused == list || list->isAncestorOf(focused));
    const int steps = Steps();
    Act("ActionEditPaste")->trigger();
    EXPECT_EQ(rules->Count(), rules->MaxCount());
    // One beep for the paste as a whole, and the two rules that went in form one step, so the
    // single undo below takes both out.
    EXPECT_EQ(fBeeps, 1);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(binding->SortAndFilterList()->Count(), rules->MaxCount()); // the rows follow
    Act("ActionEditUndo")->trigger();
    EXPECT_EQ(rules->Count(), rules->MaxCount() - 2);

    // Cut of the one rule a list must keep: copied, refused, one beep.
    {
        TUndoLockGuard lock;
        while (rules->Count() > 1) {
            TResourceItem* rule = rules->Get(0);
            // Remove takes the rule out of the list without destroying it, so it is deleted here.
            rules->Remove(rule);
            delete rule;
        }
    }
    QCoreApplication::processEvents();
    GetUIManager()->SetValue(list, QVariant::fromValue<TResourceItem*>(rules->Get(0)), vcufSelection);
    list->setFocus();
    // Emptied so that the JSON found afterwards must come from the cut: the rule is copied first
    // and its removal refused after that.
    QApplication::clipboard()->clear();
    Act("ActionEditCut")->trigger();
    EXPECT_EQ(rules->Count(), 1);
    // A running total: one beep from the paste above and one from this refused cut.
    EXPECT_EQ(fBeeps, 2);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QLatin1Char('{')));
    GetUIManager()->Close(list);
}

TEST_F(MainActionsTest, TextControlsTakeTheClipboardCommands)
{
    Start();
    ShowActive();
    auto* edit = new QLineEdit(fForm);
    edit->show();
    edit->setText(QStringLiteral("abc"));
    edit->selectAll();
    edit->setFocus();
    Act("ActionEditCut")->trigger();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    Act("ActionEditPaste")->trigger();
    Act("ActionEditPaste")->trigger();
    // The cut emptied the field, and each paste puts "abc" at the cursor, which stands behind the
    // text pasted before.
    EXPECT_EQ(edit->text(), QStringLiteral("abcabc"));
    EXPECT_EQ(fBeeps, 0);
}

TEST_F(MainActionsTest, CancelledAddLeavesNothingAndFoldersStartARename)
{
    Start();
    Select(ProjectRoot());
    TNodeList* nodes = ProjectRoot()->SubNodes();
    const int count = nodes->Count();
    const int steps = Steps();
    int editors = 0;
    // Stands in for running the editor window and answers as if it had been cancelled. It counts
    // in a local by reference, so it must not outlive this test; it is replaced below and cleared
    // in TearDown.
    SetEditDialogRunner([&](TEditForm&) {
        ++editors;
        return int(QDialog::Rejected);
    });
    // The broker's and the documentation's editor are cancelled, the sound's file dialog too.
    for (const char* name : { "ActionProjectTreeAddMQTTBroker", "ActionProjectTreeAddDocu", "ActionProjectTreeAddSound" }) {
        Act(name)->trigger();
        EXPECT_EQ(nodes->Count(), count) << name;
        EXPECT_EQ(Steps(), steps) << name;
    }
    // Proves that the runner was asked at all. Otherwise the loop would also pass if the commands
    // did nothing.
    EXPECT_GE(editors, 1);
    // Accepted: one node, one step, the node selected.
    SetEditDialogRunner([](TEditForm&) { return int(QDialog::Accepted); });
    Act("ActionProjectTreeAddDocu")->trigger();
    ASSERT_EQ(nodes->Count(), count + 1);
    EXPECT_EQ(Steps(), steps + 1);
    // New nodes are added at the end, so the count from before the command is the index of the
    // added one.
    auto* added = dynamic_cast<TReferenceNode*>(nodes->Get(count));
    ASSERT_NE(added, nullptr);
    EXPECT_NE(dynamic_cast<TResourceDocu*>(added->Reference()), nullptr);
    EXPECT_EQ(fForm->TreeViewProjectTree()->Selected(), added->TreeNode());
    Act("ActionEditUndo")->trigger();
    EXPECT_EQ(nodes->Count(), count);
    // A switch layout needs no editor.
    Select(ProjectRoot());
    Act("ActionProjectTreeAddSwitchDesign")->trigger();
    ASSERT_EQ(nodes->Count(), count + 1);
    EXPECT_NE(dynamic_cast<TSwitchDesign*>(static_cast<TReferenceNode*>(nodes->Get(count))->Reference()), nullptr);
    // A folder: one step, selected.
    Select(ProjectRoot());
    Act("ActionProjectTreeAddFolder")->trigger();
    // The documentation was taken back by the undo, so the two nodes beyond the starting count are
    // the switch layout and this folder.
    ASSERT_EQ(nodes->Count(), count + 2);
    EXPECT_NE(dynamic_cast<TFolderNode*>(nodes->Get(count + 1)), nullptr);
    EXPECT_EQ(fForm->TreeViewProjectTree()->Selected(), nodes->Get(count + 1)->TreeNode());
}

TEST_F(MainActionsTest, LiveTestKeyOnlyWithAProject)
{
    Start();
    QAction* live = Act("ActionToolsLiveTest");
    live->trigger();
    EXPECT_TRUE(fProject->LiveTest());
    EXPECT_TRUE(live->isChecked());
    live->trigger();
    EXPECT_FALSE(fProject->LiveTest());
    EXPECT_FALSE(live->isChecked());
    // Stands for the state between two projects. The pointer is nulled at once, and the action
    // states are updated by hand, as nothing was triggered that would do it.
    delete fProject;
    fProject = nullptr;
    fForm->UpdateActions();
    EXPECT_FALSE(live->isEnabled());
    // F12 without a project changes nothing, even when the action is reached.
    fForm->MainActions()->ActionExecute(live);
    EXPECT_FALSE(live->isChecked());
    EXPECT_EQ(GetProject(), nullptr);
}

TEST_F(MainActionsTest, LanguageBoxesAndChecks)
{
    Start();
    const quint8 language = GetLanguage();
    // The messages checked below depend on the starting language and on the missing English file,
    // so both are made sure of first.
    ASSERT_EQ(language, 0);
    ASSERT_FALSE(IsLanguageAvailable(1)); // no English resource file beside the test
    Act("ActionLanguageEnglish")->trigger();
    ASSERT_EQ(fPrompts->Records().size(), 1);
    EXPECT_TRUE(fPrompts->Records()[0].text.startsWith(QStringLiteral("The language file was not found")));
    EXPECT_EQ(fPrompts->Records()[0].kind, TPromptKind::pkInformation);
    // The check mark must return to German: triggering the command has moved it, but the change
    // was refused.
    EXPECT_TRUE(Act("ActionLanguageGerman")->isChecked());
    EXPECT_FALSE(Act("ActionLanguageEnglish")->isChecked());
    Act("ActionLanguageGerman")->trigger();
    // The records add up over the test. A second one shows that choosing the language already in
    // use also tells the user something.
    ASSERT_EQ(fPrompts->Records().size(), 2);
    EXPECT_TRUE(fPrompts->Records()[1].text.startsWith(QStringLiteral("The language setting will only take effect")));
    EXPECT_TRUE(Act("ActionLanguageGerman")->isChecked());
}

TEST_F(MainActionsTest, HelpMessagesWhenFilesAreMissing)
{
    Start(); // no help unpacked, no help files beside the test
    struct TCase
    {
        bool PaneVisible;
        const char* Action;
        const char* Text;
    };
    const TCase cases[] = {
        { true, "ActionHelpOverview", "Die integrierte Hilfe konnte nicht geladen werden!\rMöglicherweise" },
        { false, "ActionHelpFirstSteps", "Die Hilfedatei wurde nicht gefunden!\rMöglicherweise" },
        { false, "ActionHelpOpenExternalCHM", "Die Hilfedatei wurde nicht gefunden!" },
        { false, "ActionHelpOpenExternalPDF", "Das Manual wurde nicht gefunden!\rMöglicherweise" },
    };
    // The same files are missing in each case; what differs is whether the help pane is open and
    // which command is used. Each case must give exactly one message, hence the clearing and the
    // count.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        fPrompts->Clear();
        fForm->ShowIntegratedHelp(c.PaneVisible);
        Act(c.Action)->trigger();
        ASSERT_EQ(fPrompts->Records().size(), 1);
        EXPECT_TRUE(fPrompts->Records()[0].text.startsWith(QString::fromUtf8(c.Text)));
        EXPECT_EQ(fPrompts->Records()[0].kind, TPromptKind::pkError);
    }
    EXPECT_EQ(fForm->ActiveHelpContext(), 23);
}

TEST_F(MainActionsTest, WatchEditAppliesTheTextAsReceivedValue)
{
    Start();
    auto* variable = TItem::CreateManual<TResourceMQTTVariable>();
    ProjectRoot()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
    // A first value, different from the one entered later, so that the change can be seen.
    variable->DoValueChange(QStringLiteral("17"), false);
    // Nothing watched, nothing selected: no question.
    fForm->MainActions()->ActionExecute(Act("ActionWatchEditValue"));
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    variable->SetWatch(true);
    QCoreApplication::processEvents(); // the watch list rebuilds once per event-loop turn
    GetUIManager()->SetValue(fForm->ListViewWatch(), QVariant::fromValue<TResourceItem*>(variable), vcufSelection);
    fPrompts->AddAnswer(QStringLiteral("text:21.5"));
    fForm->MainActions()->ActionExecute(Act("ActionWatchEditValue"));
    // Still one record in total, which also confirms that the earlier call without a watched
    // variable asked nothing.
    ASSERT_EQ(fPrompts->Records().size(), 1);
    EXPECT_EQ(fPrompts->Records()[0].caption, QString::fromUtf8("Variablenwert ändern"));
    EXPECT_EQ(fPrompts->Records()[0].text, QStringLiteral("Neuer Wert:"));
    // The entered text is taken as it stands, as if it had been received. The project counts as
    // modified from then on.
    EXPECT_EQ(variable->SourceData(), QStringLiteral("21.5"));
    EXPECT_TRUE(fProject->IsModified());
    fForm->MainActions()->ActionExecute(Act("ActionWatchRemove"));
    EXPECT_FALSE(variable->Watch());
}

TEST_F(MainActionsTest, LibraryMenuOffersPlayForASound)
{
    Start();
    auto* sound = TItem::CreateManual<TResourceSound>();
    sound->SetEditName(QStringLiteral("Gong"));
    GetGlobalRepository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(sound));
    fForm->RebuildLibraryList();
    QCoreApplication::processEvents();
    QMenu* menu = fForm->MainActions()->PopupMenuLibrary();
    // Looks the separator up by its object name, which has to be spelled exactly as in the menu.
    // The cast on the last line gives both returns the same type, as a lambda without a declared
    // result type requires.
    auto separator = [menu] {
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("MenuItemLibaryLineEdit"))
                return action;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(separator(), nullptr);
    // Updated by hand, because the menu is never opened in this test. With nothing selected, both
    // the play command and its dividing line are hidden, so no stray line is left in the menu.
    fForm->MainActions()->UpdateLibraryMenu();
    EXPECT_FALSE(Act("ActionLibraryPlaySound")->isVisible());
    EXPECT_FALSE(separator()->isVisible());
    GetUIManager()->SetValue(fForm->ListViewLibrary(), QVariant::fromValue<TResourceItem*>(sound), vcufSelection);
    ASSERT_EQ(GetUIManager()->GetBoundValue<TResourceItem>(fForm->ListViewLibrary()), sound);
    fForm->MainActions()->UpdateLibraryMenu();
    EXPECT_TRUE(Act("ActionLibraryPlaySound")->isVisible());
    EXPECT_TRUE(Act("ActionLibraryPlaySound")->isEnabled());
    EXPECT_FALSE(Act("ActionLibraryEdit")->isVisible());
    EXPECT_TRUE(separator()->isVisible());
}

TEST_F(MainActionsTest, VideoLayoutAndStatisticsPage)
{
    // Has to come before Start, which builds the window whose command is checked for being
    // visible.
    SetCommandLineArguments({ QStringLiteral("-EnableVideoRecording") });
    Start();
    QAction* video = Act("ActionToolsVideoRecording");
    ASSERT_TRUE(video->isVisible());
    ASSERT_TRUE(video->isEnabled());
    // Help pane and page are first set to the opposite of what the video layout brings, so that
    // the later checks see a real change.
    fForm->ShowIntegratedHelp(true);
    fForm->PageControl()->setCurrentIndex(2);
    fForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fForm));
    video->trigger();
    EXPECT_TRUE(video->isChecked());
    EXPECT_EQ(fForm->size(), QSize(1920, 1080));
    EXPECT_FALSE(fForm->HelpPaneVisible());
    EXPECT_EQ(fForm->PageControl()->currentIndex(), 1);
    const QList<int> sizes = fForm->MainSplitter()->sizes();
    // Lower limits and not exact sizes, since the splitter shares out the width that is left.
    EXPECT_GE(sizes[0], 308);
    EXPECT_GE(sizes[1], 424);
    EXPECT_GE(fForm->PageControl()->height(), 100);
    video->trigger(); // unchecking changes nothing
    EXPECT_FALSE(video->isChecked());
    EXPECT_EQ(fForm->size(), QSize(1920, 1080));

    // The statistics page of the configured server.
    {
        // The inner block closes this registry object before the command reads the server name.
        // The value is deleted at the end so that it does not reach later tests.
        TRegistry registry(GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\Analytics"), true));
        ASSERT_TRUE(registry.WriteString(QStringLiteral("Server"), QStringLiteral("stats.example.test")));
    }
    TUrlRecorder recorder;
    // Sends https addresses to the recorder so that no browser opens. The handler is taken away
    // right after the command, before the recorder goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    // Run through ActionExecute because this command is hidden while the shared library is not
    // editable.
    fForm->MainActions()->ActionExecute(Act("ActionHelpIoTStats"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.fUrls.size(), 1);
    EXPECT_EQ(recorder.fUrls[0], QUrl(QStringLiteral("https://stats.example.test/Tessaro/IoTStats.php")));
    TRegistry registry(GetRegistryRootKey());
    if (registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\Analytics"), false))
        registry.DeleteValue(QStringLiteral("Server"));
}


// A broker used by three variables and a key function, removed from the
// project tree: the removal dialog lists its users; only "Löschen" removes.
TEST_F(MainActionsTest, RemovingAUsedBrokerAsksWithItsUsers)
{
    Start();
    TNodeList* nodes = ProjectRoot()->SubNodes();
    auto* broker = new TResourceMQTTBroker();
    broker->SetEditName(QStringLiteral("Heim"));
    TReferenceNode* brokerNode = TReferenceNode::CreateManual(broker);
    nodes->AddToEnd(brokerNode);
    TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Sensoren"));
    nodes->AddToEnd(folder);
    QList<TResourceMQTTVariable*> variables;
    for (const char* name : { "Temperatur", "Feuchte", "Licht" }) {
        TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
        variable->SetEditName(QString::fromLatin1(name));
        folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
        variables << variable;
    }
    TSwitchDesign* design = TSwitchDesign::CreateManual();
    nodes->AddToEnd(TReferenceNode::CreateManual(design));
    TResourceButton* function = TResourceButton::CreateManual();
    design->Get(0)->GetResourceButton(bpTopLeft)->AddToEnd(function);
    function->SetDirectMQTTCommandBroker(broker);
    // Counts the top level with broker, folder and layout. The variables lie in the folder and do
    // not appear in it.
    const int count = nodes->Count();

    QStringList places;
    QStringList counts;
    QString caption;
    // The runner holds this by reference, so setting it to Accepted later changes the answer
    // without installing another runner.
    int answer = QDialog::Rejected;
    // Replaces running the dialog: it notes the title and the listed users, then gives the
    // prepared answer. A title that stays empty means that the dialog was not opened.
    SetRemovalDialogRunner([&](TRemovalConfirmationForm& aForm) {
        caption = aForm.windowTitle();
        places.clear();
        counts.clear();
        TListItems& rows = aForm.ListViewCrosslinks->Items();
        for (int i = 0; i < rows.Count(); ++i) {
            places << rows.Item(i)->Caption();
            counts << rows.Item(i)->SubItems().value(1);
        }
        return answer;
    });
    // Takes the runner away on every way out of the test, also when an ASSERT returns early. It is
    // declared after the locals the runner refers to and is therefore destroyed before them.
    struct TResetRunner
    {
        ~TResetRunner() { SetRemovalDialogRunner(nullptr); }
    } reset;

    // "Abbrechen": the dialog named the users and nothing changed.
    Select(brokerNode);
    Act("ActionProjectTreeRemove")->trigger();
    EXPECT_EQ(caption, QString::fromUtf8("Löschen von Heim"));
    // Adds up the users over the rows, however they are grouped: three variables and one key
    // function make 4.
    int total = 0;
    for (const QString& c : counts)
        total += c.toInt();
    EXPECT_EQ(total, 4) << places.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(nodes->Count(), count);
    for (TResourceMQTTVariable* variable : variables)
        EXPECT_EQ(variable->Connection(), broker);
    EXPECT_EQ(function->DirectMQTTCommandBroker(), broker);

    // "Löschen": the broker goes and its users let go of it; undo brings all back.
    answer = QDialog::Accepted;
    Select(brokerNode);
    Act("ActionProjectTreeRemove")->trigger();
    EXPECT_EQ(nodes->Count(), count - 1);
    // Removing the broker must clear the links in its users too, or they would point to an item
    // that is no longer in the project. The undo then has to restore both the node and the links.
    for (TResourceMQTTVariable* variable : variables)
        EXPECT_EQ(variable->Connection(), nullptr);
    EXPECT_EQ(function->DirectMQTTCommandBroker(), nullptr);
    Act("ActionEditUndo")->trigger();
    EXPECT_EQ(nodes->Count(), count);
    EXPECT_EQ(variables.first()->Connection(), broker);

    // An item nobody uses goes without a question.
    caption.clear();
    Select(folder->SubNodes()->Get(0));
    Act("ActionProjectTreeRemove")->trigger();
    EXPECT_TRUE(caption.isEmpty());
    // Three variables were in the folder and the first was removed, so two remain.
    EXPECT_EQ(folder->SubNodes()->Count(), 2);
}

#include "main_actions_test.moc"
