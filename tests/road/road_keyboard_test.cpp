// Roads of the keyboard and of small windows: the switch keeps Tab for its
// items while Ctrl+Tab leaves it; the focus shows; live test leaves no hover
// frame; the broker and variable editors as a person opens and fills them;
// the windows at 1024 x 700 with the help pane shown; the English program's
// numbers and default font.
#include "road_steps.h"

#include "app/main_form.h"
#include "app/switch_design_form.h"
#include "common/mosquitto_peer.h"
#include "controls/category_panel.h"
#include "controls/combo_box.h"
#include "framework/ui_control.h"
#include "controls/list_view.h"
#include "design/resource_graphic_editable.h"
#include "design/switch_design.h"
#include "controls/list_box.h"
#include "design/vesk_switch.h"
#include "framework/item_classes.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "framework/program_entry.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "road_language.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QDebug>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

const QString kLayout = QStringLiteral("Road layout");

// A broker, a variable and a layout whose page holds two
// texts, one showing the variable.
void WriteProject(const QString& aFileName, int aPort, bool aConnect)
{
    RegisterAllItemClasses();
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
    SetGlobalRepository(shared.get());
    TVeskIoTProject* project = TVeskIoTProject::New();
    auto* tree = project->Repository()->Nodes()->SubNodes();
    auto* broker = new TResourceMQTTBroker();
    broker->SetEditName(QStringLiteral("Road broker"));
    broker->SetAddress(QStringLiteral("127.0.0.1"));
    broker->SetPort(quint16(aPort));
    broker->SetConnect(aConnect);
    tree->AddToEnd(TReferenceNode::CreateManual(broker));
    TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
    variable->SetEditName(QStringLiteral("Road value"));
    tree->AddToEnd(TReferenceNode::CreateManual(variable));
    TSwitchDesign* design = TSwitchDesign::CreateManual();
    design->SetEditName(kLayout);
    tree->AddToEnd(TReferenceNode::CreateManual(design));
    TResourceGraphicText* first = TResourceGraphicText::CreateManual(variable);
    first->SetPosAndSize(QRect(8, 20, 160, 40));
    design->Get(0)->ResourceGraphics()->AddToEnd(first);
    TResourceGraphicText* second = TResourceGraphicText::CreateManual(nullptr);
    second->SetPosAndSize(QRect(8, 110, 160, 40));
    design->Get(0)->ResourceGraphics()->AddToEnd(second);
    const bool saved = project->SaveAsToFile(aFileName);
    delete project;
    SetGlobalRepository(nullptr);
    ASSERT_TRUE(saved) << aFileName.toStdString();
}

class KeyboardRoad : public TRoadTest
{
protected:
    QString Project(int aPort = 1883, bool aConnect = false)
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        WriteProject(file, aPort, aConnect);
        return file;
    }

    // The next run starts in English: the language module beside the built
    // program, chosen in the user's registry.
    void ChooseEnglish()
    {
        using namespace vesk::platform;
        qputenv("VESK_HOME", QFile::encodeName(Home()));
        SetProgramFilePath(QStringLiteral(VESK_PROGRAM_FILE));
        ASSERT_TRUE(QFileInfo::exists(GetLanguageFileName(1))) << "the language module is not built";
        TRegistry registry(GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(LanguageRegistryKey(), true));
        ASSERT_TRUE(registry.WriteString(ProgramFilePath(), QStringLiteral("EN")));
    }

    // Opens the editor of a project tree row by a double click.
    static TW OpenEditor(TRoad& aRoad, const QString& aRow, const QString& aTitle)
    {
        const TW tree = road_steps::ProjectTree(aRoad);
        aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aRow).isEmpty(); }, QStringLiteral("the row shows in the tree"));
        aRoad.DoubleClick(aRoad.ItemRect(tree, aRow).center());
        return aRoad.WaitForWindow(aTitle);
    }
    static QString EditText(const TW& aEdit)
    {
        auto* edit = qobject_cast<QLineEdit*>(aEdit.data());
        return edit ? edit->text() : QString();
    }
    // Whether a widget lies whole inside the visible part of a scroll area. On the GUI thread.
    // A check box is clicked on its box, as a person does.
    static void Tick(TRoad& aRoad, const TW& aCheckBox)
    {
        aRoad.ClickAt(aCheckBox, QPoint(8, aRoad.Gui([&] { return aCheckBox->height() / 2; })));
    }
    static bool InSight(QWidget* aWidget, QAbstractScrollArea* aArea)
    {
        const QRect inArea(aWidget->mapTo(aArea->viewport(), QPoint(0, 0)), aWidget->size());
        return aWidget->isVisible() && aArea->viewport()->rect().contains(inArea);
    }
    static TSwitchDesignMDIForm* Form(const TW& aForm) { return qobject_cast<TSwitchDesignMDIForm*>(aForm.data()); }

    // The widget with the keyboard focus. On the GUI thread.
    static TW FocusWidget() { return TW(QApplication::focusWidget()); }

    // The page's texts; the single selected one (null when none or several).
    static TResourceGraphic* Item(const TW& aForm, int aIndex)
    {
        TResourcePage* page = Form(aForm) ? Form(aForm)->ActiveResourcePage() : nullptr;
        return page && aIndex < page->ResourceGraphics()->Count() ? page->ResourceGraphics()->Get(aIndex) : nullptr;
    }
    static TResourceGraphic* Selected(const TW& aForm)
    {
        TResourcePage* page = Form(aForm) ? Form(aForm)->ActiveResourcePage() : nullptr;
        return page ? page->ResourceGraphics()->SelectedSingleItem() : nullptr;
    }

    // Where a point of the switch's display lies on the screen.
    static QPoint DisplayPoint(TRoad& aRoad, const TW& aSwitch, const QPoint& aLCD)
    {
        return aRoad.Gui([&] { return aSwitch->mapToGlobal(aLCD + TVeskSwitch::cLCDOrigin); });
    }
    // The screen's pixels of the dotted outline of an item's extent.
    static QList<QRgb> Outline(TRoad& aRoad, const TW& aSwitch, TResourceGraphic* aItem)
    {
        const QRect extent = aRoad.Gui([&] { return aItem->GetExtent(gstAll).translated(TVeskSwitch::cLCDOrigin); });
        const QRect onScreen(aRoad.Gui([&] { return aSwitch->mapToGlobal(extent.topLeft()); }), extent.size());
        const QImage image = aRoad.GrabScreen(onScreen).convertToFormat(QImage::Format_RGB32);
        QList<QRgb> pixels;
        for (int x = 0; x < image.width(); ++x)
            pixels << image.pixel(x, 0) << image.pixel(x, image.height() - 1);
        for (int y = 0; y < image.height(); ++y)
            pixels << image.pixel(0, y) << image.pixel(image.width() - 1, y);
        return pixels;
    }

    // Ends the program; a changed project asks first and keeps what is on disk.
    static void Quit(TRoad& aRoad, bool aChanged, bool aEnglish = false)
    {
        aRoad.ClickMenu({ aEnglish ? QStringLiteral("Project") : QStringLiteral("Projekt"),
                          aEnglish ? QStringLiteral("Exit") : QStringLiteral("Beenden") });
        if (aChanged)
            aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aEnglish ? QStringLiteral("No") : QStringLiteral("Nein"))));
        aRoad.WaitProgramEnded();
    }
};

} // namespace

// Tab and Shift+Tab walk the switch's items, as its key table says; Ctrl+Tab
// and Ctrl+Shift+Tab take the focus on to the page list and back to the tool
// bars, and the switch and the tool bar buttons show when they have it.
TEST_F(KeyboardRoad, TabWalksTheSwitchItemsAndCtrlTabLeavesItWithTheFocusShown)
{
    Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW form = road_steps::OpenLayoutFromTree(road, kLayout);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        TResourceGraphic* first = road.Gui([&] { return Item(form, 0); });
        TResourceGraphic* second = road.Gui([&] { return Item(form, 1); });
        ASSERT_TRUE(first && second);
        // The housing's top edge on the screen, where the focus frame runs, and
        // the same rows of the switch's own picture (which never holds the frame).
        auto edge = [&] {
            const QRect r = road.Gui([&] { return QRect(vsw->mapToGlobal(QPoint(0, 0)), QSize(vsw->width(), 4)); });
            return road.GrabScreen(r).convertToFormat(QImage::Format_RGB32);
        };
        const QImage unfocused = road.Gui([&] {
            return qobject_cast<TVeskSwitch*>(vsw.data())->Bitmap()->copy(0, 0, vsw->width(), 4).convertToFormat(QImage::Format_RGB32);
        });

        // A click between the texts: nothing selected, the switch has the focus and shows it.
        road.Click(DisplayPoint(road, vsw, QPoint(88, 90)));
        road.WaitUntil([&] { return FocusWidget() == vsw; }, QStringLiteral("the switch takes the focus"));
        road.WaitUntil([&] { return edge() != unfocused; }, QStringLiteral("the switch shows the focus"));
        const QImage focused = edge();
        road.Note(road.Screenshot(QStringLiteral("switch-focused")));

        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return Selected(form) == first; }, QStringLiteral("Tab selects the first text"));
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return Selected(form) == second; }, QStringLiteral("Tab selects the next text"));
        road.Key(QStringLiteral("Shift+Tab"));
        road.WaitUntil([&] { return Selected(form) == first; }, QStringLiteral("Shift+Tab selects the text before"));
        EXPECT_EQ(road.Gui([] { return FocusWidget(); }), vsw);

        // Ctrl+Tab: the focus goes on to the page tools below; the selection stays.
        road.Key(QStringLiteral("Ctrl+Tab"));
        road.WaitUntil([&] { return FocusWidget() && FocusWidget() != vsw; }, QStringLiteral("Ctrl+Tab leaves the switch"));
        EXPECT_TRUE(road.Gui([&] { return FocusWidget() && Form(form)->PanelPages()->isAncestorOf(FocusWidget()); }));
        EXPECT_EQ(road.Gui([&] { return Selected(form); }), first);
        road.WaitUntil([&] { return edge() == unfocused; }, QStringLiteral("the switch no longer shows the focus"));

        // Back on the switch, Ctrl+Shift+Tab reaches the last tool bar button, which shows it.
        road.Click(DisplayPoint(road, vsw, QPoint(88, 90)));
        road.WaitUntil([&] { return FocusWidget() == vsw && edge() == focused; }, QStringLiteral("the switch has the focus again"));
        road.Key(QStringLiteral("Ctrl+Shift+Tab"));
        road.WaitUntil([&] { return FocusWidget() && FocusWidget() != vsw; }, QStringLiteral("Ctrl+Shift+Tab leaves the switch"));
        const TW button = road.Gui([] { return FocusWidget(); });
        const bool inToolBar = road.Gui([&] {
            return button && qobject_cast<QToolButton*>(button.data()) && Form(form)->PanelDesignerToolbars()->isAncestorOf(button);
        });
        ASSERT_TRUE(inToolBar) << "the focus went to " << road.Gui([&] {
            QString chain;
            for (QWidget* w = button; w; w = w->parentWidget())
                chain += QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QStringLiteral(" < ");
            return button ? chain + button->toolTip() : QStringLiteral("nothing");
        }).toStdString();
        const QRect buttonRect = road.Rect(button);
        QImage buttonFocused;
        road.WaitUntil([&] {
            buttonFocused = road.GrabScreen(buttonRect);
            return true;
        }, QStringLiteral("the button is grabbed"));
        road.Note(road.Screenshot(QStringLiteral("button-focused")));
        // Tab from the button comes back to the switch; the button's focus frame goes.
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return FocusWidget() == vsw; }, QStringLiteral("Tab from the last button returns to the switch"));
        road.WaitUntil([&] { return road.GrabScreen(buttonRect) != buttonFocused; },
                       QStringLiteral("the button no longer shows the focus"));
        Quit(road, false);
    });
}

// The hover frame follows the mouse while editing and goes when the mouse
// leaves the switch; in live test no item shows one.
TEST_F(KeyboardRoad, HoverFrameGoesWhenTheMouseLeavesAndInLiveTest)
{
    Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW form = road_steps::OpenLayoutFromTree(road, kLayout);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        TResourceGraphic* second = road.Gui([&] { return Item(form, 1); });
        ASSERT_TRUE(second);
        const TW tree = road_steps::ProjectTree(road);
        road.MoveTo(road.Center(tree));
        const QList<QRgb> plain = Outline(road, vsw, second);

        // Over the second text: its frame shows.
        road.MoveTo(DisplayPoint(road, vsw, QPoint(88, 130)));
        road.WaitUntil([&] { return Outline(road, vsw, second) != plain; }, QStringLiteral("the hover frame shows"));
        // The mouse leaves the switch: the frame goes.
        road.MoveTo(road.Center(tree));
        road.WaitUntil([&] { return Outline(road, vsw, second) == plain; }, QStringLiteral("the hover frame goes with the mouse"));

        // Hovered again, then live test by F12 with the mouse left where it was: no frame.
        road.MoveTo(DisplayPoint(road, vsw, QPoint(88, 130)));
        road.WaitUntil([&] { return Outline(road, vsw, second) != plain; }, QStringLiteral("the hover frame shows again"));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return GetProject() && GetProject()->LiveTest() && road.Visible(vsw); }, QStringLiteral("live test runs"));
        road.Note(road.Screenshot(QStringLiteral("live")));
        const QList<QRgb> live = Outline(road, vsw, second);
        // The live switch without any hover (the grid is off in live test): the
        // mouse crosses its empty display and leaves.
        road.MoveTo(DisplayPoint(road, vsw, QPoint(88, 90)));
        road.MoveTo(road.Center(tree));
        QList<QRgb> plainLive;
        road.WaitUntil([&] {
            plainLive = Outline(road, vsw, second);
            return plainLive == Outline(road, vsw, second);
        }, QStringLiteral("the live switch is still"));
        EXPECT_EQ(live, plainLive) << "the text keeps its hover frame in live test";
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return GetProject() && !GetProject()->LiveTest(); }, QStringLiteral("live test ends"));
        Quit(road, false);
    });
}

// The broker editor takes what is typed at once as the broker's name, and
// keeps its width and its buttons where they are when it connects.
TEST_F(KeyboardRoad, BrokerEditorTakesTypingInItsNameAndKeepsItsButtonsWhenConnecting)
{
    test_peers::TMosquitto mosquitto;
    Run({ Project(mosquitto.Port()), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW editor = OpenEditor(road, QStringLiteral("Road broker"), QStringLiteral("MQTT-Broker"));
        const TW name = road.WaitFor(ByName(QStringLiteral("EditEditName")).Within(editor));
        road.WaitUntil([&] { return QApplication::activeWindow() == editor; }, QStringLiteral("the editor is active"));
        road.Type(QStringLiteral("Garage"));
        road.WaitUntil([&] { return EditText(name).endsWith(QStringLiteral("Garage")); }, QStringLiteral("the name takes the typing"));
        EXPECT_EQ(road.Gui([&] { return EditText(name); }), QStringLiteral("Garage"));

        const TW close = road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor));
        const TW state = road.WaitFor(ByName(QStringLiteral("LabelConnectionState")).Within(editor));
        const QRect closeBefore = road.Rect(close);
        const QRect windowBefore = road.Rect(editor);
        Tick(road, road.WaitFor(ByName(QStringLiteral("CheckBoxConnect")).Within(editor)));
        road.WaitUntil([&] { return road.Text(state).startsWith(QStringLiteral("Verbunden")); }, QStringLiteral("the broker connects"));
        road.Note(road.Screenshot(QStringLiteral("connected")));
        EXPECT_EQ(road.Rect(editor).width(), windowBefore.width());
        EXPECT_EQ(road.Rect(close), closeBefore);
        road.Click(close);
        road.WaitGone(ByName(QStringLiteral("ButtonClose")).Within(editor));
        Quit(road, true);
    });
}

// The variable editor at its first size shows the Subscription page whole; a
// rule's row in the list follows what is typed into the rule.
TEST_F(KeyboardRoad, VariableEditorShowsSubscriptionWholeAndARuleRowFollowsItsEdit)
{
    Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW editor = OpenEditor(road, QStringLiteral("Road value"), QStringLiteral("MQTT-Variable"));
        const TW pages = road.WaitFor(ByName(QStringLiteral("PageControl")).Within(editor));
        auto clickTab = [&](const QString& aCaption) {
            road.WaitPlaced(editor);
            const QPoint tab = road.Gui([&] {
                auto* control = qobject_cast<QTabWidget*>(pages.data());
                for (int i = 0; i < control->count(); ++i)
                    if (control->isTabVisible(i) && control->tabText(i).remove(QLatin1Char('&')) == aCaption)
                        return control->tabBar()->mapToGlobal(control->tabBar()->tabRect(i).center());
                return QPoint();
            });
            ASSERT_FALSE(tab.isNull()) << aCaption.toStdString();
            road.Click(tab);
        };
        clickTab(QStringLiteral("Subscription"));
        const TW sheet = road.WaitFor(ByName(QStringLiteral("TabSheetSubscription")).Within(editor));
        road.Note(road.Screenshot(QStringLiteral("subscription")));
        for (const char* name : { "EditTextFormat", "CheckBoxEvaluationsActive" }) {
            const TW control = road.WaitFor(ByName(QString::fromLatin1(name)).Within(editor));
            EXPECT_TRUE(road.Gui([&] { return InSight(control, qobject_cast<QAbstractScrollArea*>(sheet.data())); }))
                << name << " is out of sight at the editor's first size";
        }

        // A rule: the table on, a row added, its compare value typed.
        const TW active = road.WaitFor(ByName(QStringLiteral("CheckBoxEvaluationsActive")).Within(editor));
        Tick(road, active);
        road.WaitUntil([&] { return qobject_cast<QCheckBox*>(active.data())->isChecked(); }, QStringLiteral("the rule table is on"));
        clickTab(QStringLiteral("Auswertetabelle"));
        const TW rules = road.WaitFor(ByName(QStringLiteral("ListViewEvaluations")).Within(editor));
        // The table starts with its last rule ("ansonsten").
        const int rulesBefore = road.Gui([&] { return qobject_cast<TListView*>(rules.data())->Items().Count(); });
        const QRect add = road.ActionRect(QStringLiteral("ActionDefaultAdd"));
        ASSERT_FALSE(add.isEmpty());
        road.Click(add.center());
        const TW rows = road.Gui([&] { return TW(qobject_cast<TListView*>(rules.data())->ReportView()); });
        road.WaitUntil([&] { return qobject_cast<TListView*>(rules.data())->Items().Count() == rulesBefore + 1; },
                       QStringLiteral("a rule is added"));
        road.Click(road.ItemRect(rows, road.ItemTexts(rows).value(0)).center());
        const TW compare = road.WaitFor(ByName(QStringLiteral("EditEvaluationCompareValue")).Within(editor));
        road.WaitUntil([&] { return compare->isVisible() && compare->isEnabled(); }, QStringLiteral("the compare value can be typed"));
        road.Click(compare);
        road.Type(QStringLiteral("42"));
        road.WaitUntil([&] { return EditText(compare) == QStringLiteral("42"); }, QStringLiteral("the compare value takes the typing"));
        // The row shows it while the rule is still being edited.
        road.WaitUntil([&] {
            auto* view = qobject_cast<QTreeView*>(rows.data());
            const QRect cell = view->visualRect(view->model()->index(0, 1));
            return view->model()->index(0, 1).data().toString() == QStringLiteral("42") && !cell.isEmpty();
        }, QStringLiteral("the rule's row shows the compare value"));
        const QImage shown = road.GrabScreen(road.Gui([&] {
            auto* view = qobject_cast<QTreeView*>(rows.data());
            const QRect cell = view->visualRect(view->model()->index(0, 1));
            return QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        }));
        road.Note(road.Screenshot(QStringLiteral("rule")));
        // What the row paints now is what it paints once it is drawn anew.
        road.Gui([&] { qobject_cast<TListView*>(rules.data())->Invalidate(); });
        road.WaitUntil([&] {
            auto* view = qobject_cast<QTreeView*>(rows.data());
            const QRect cell = view->visualRect(view->model()->index(0, 1));
            return road.GrabScreen(QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size())) == shown;
        }, QStringLiteral("the row showed the typed value without being drawn anew"), 5000);
        // The same for the result text, further right in the row.
        const TW target = road.WaitFor(ByName(QStringLiteral("EditEvaluationTargetText")).Within(editor));
        const TW rulesSheet = road.WaitFor(ByName(QStringLiteral("TabSheetEvaluations")).Within(editor));
        // The rule's panel lies below the list; the page is scrolled down to it with the wheel.
        road.MoveTo(road.Center(compare));
        for (int turn = 0; turn < 10 && !road.Gui([&] { return InSight(target, qobject_cast<QAbstractScrollArea*>(rulesSheet.data())); }); ++turn) {
            road.Wheel(-3);
            road.TryWaitUntil([&] { return InSight(target, qobject_cast<QAbstractScrollArea*>(rulesSheet.data())); }, 300);
        }
        road.Click(target);
        road.Type(QStringLiteral("warm"));
        road.WaitUntil([&] { return EditText(target) == QStringLiteral("warm"); }, QStringLiteral("the result text takes the typing"));
        road.WaitUntil([&] {
            auto* view = qobject_cast<QTreeView*>(rows.data());
            return view->model()->index(0, 4).data().toString() == QStringLiteral("warm");
        }, QStringLiteral("the rule's row shows the result text"));
        road.Key(QStringLiteral("Escape"));
        road.WaitGone(ByName(QStringLiteral("PageControl")).Within(editor));
        Quit(road, true);
    });
}

// At 1024 x 700 with the help pane shown: the layout window's property column
// scrolls rather than cutting its panels, the event log's columns show their
// rows whole, and the library's label is not cut.
TEST_F(KeyboardRoad, SmallWindowWithHelpCutsNoPropertyEventOrLibraryText)
{
    // The broker connects at the start: the event log gets its rows.
    test_peers::TMosquitto mosquitto;
    Run({ Project(mosquitto.Port(), true), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.Gui([] {
            GetMainForm()->showNormal();
            GetMainForm()->setGeometry(0, 0, 1024, 700);
        });
        road.WaitUntil([] { return GetMainForm()->width() == 1024 && GetMainForm()->HelpPaneVisible(); },
                       QStringLiteral("a small main window with the help pane"));
        const TW form = road_steps::OpenLayoutFromTree(road, kLayout);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        road.Click(DisplayPoint(road, vsw, QPoint(88, 40)));
        road.WaitUntil([&] { return Selected(form) == Item(form, 0); }, QStringLiteral("the first text is selected"));
        const TW group = road.Gui([&] { return TW(Form(form)->findChild<TCategoryPanelGroup*>()); });
        ASSERT_TRUE(group);
        road.Note(road.Screenshot(QStringLiteral("small")));
        // Every shown panel: its content gets at least its minimum width, and
        // what lies right of the column can be scrolled to.
        const QStringList cut = road.Gui([&] {
            QStringList list;
            auto* g = qobject_cast<TCategoryPanelGroup*>(group.data());
            for (int i = 0; i < g->PanelCount(); ++i) {
                TCategoryPanel* panel = g->Panels(i);
                if (panel->isHidden())
                    continue;
                if (panel->Surface()->width() < panel->Surface()->minimumSizeHint().width())
                    list << panel->Caption() + QStringLiteral(": narrower than its content");
                if (panel->width() > g->viewport()->width() && !g->horizontalScrollBar()->isVisible())
                    list << panel->Caption() + QStringLiteral(": wider than the column, no scroll bar");
            }
            return list;
        });
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();

        // The event log: every row's text fits its column.
        const TW events = road.Gui([] { return TW(GetMainForm()->ListViewEvents()->ReportView()); });
        road.WaitUntil([&] { return !road.ItemTexts(events).isEmpty(); }, QStringLiteral("the event log has rows"));
        const QStringList narrow = road.Gui([&] {
            QStringList list;
            auto* view = qobject_cast<QTreeView*>(events.data());
            const QFontMetrics metrics(view->font());
            for (int row = 0; row < view->model()->rowCount(); ++row)
                for (int column = 0; column < view->model()->columnCount(); ++column) {
                    const QString text = view->model()->index(row, column).data().toString();
                    if (metrics.horizontalAdvance(text) > view->columnWidth(column))
                        list << text;
                }
            return list;
        });
        EXPECT_TRUE(narrow.isEmpty()) << "cut in the event log: " << narrow.join(QStringLiteral(", ")).toStdString();

        // The library's label.
        const TW label = road.WaitFor(ByName(QStringLiteral("LabelLibrary")));
        EXPECT_TRUE(road.Gui([&] {
            auto* l = qobject_cast<QLabel*>(label.data());
            const int width = l->contentsRect().width();
            return l->wordWrap() ? l->height() >= l->heightForWidth(l->width())
                                 : l->fontMetrics().horizontalAdvance(l->text()) <= width;
        })) << "the library label is cut: " << road.Text(label).toStdString();
        Quit(road, false);
    });
}

// In English the variable editor's test fields write numbers the English
// way, and the default font shows its English name.
TEST_F(KeyboardRoad, EnglishTestFieldsAndDefaultFont)
{
    ChooseEnglish();
    Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW editor = OpenEditor(road, QStringLiteral("Road value"), QStringLiteral("MQTT variable"));
        const TW test = road.WaitFor(ByName(QStringLiteral("EditTestParsedValue")).Within(editor));
        road.Click(test);
        road.Type(QStringLiteral("21.5"));
        const TW number = road.WaitFor(ByName(QStringLiteral("EditTestResultFloatValue")).Within(editor).Hidden());
        road.WaitUntil([&] { return EditText(number) == QStringLiteral("21.500"); }, QStringLiteral("the number shows as 21.500"));
        road.Note(road.Screenshot(QStringLiteral("test-fields")));
        road.Key(QStringLiteral("Escape"));
        road.WaitGone(ByName(QStringLiteral("EditTestParsedValue")).Within(editor));

        const TW form = road_steps::OpenLayoutFromTree(road, kLayout);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        road.Click(DisplayPoint(road, vsw, QPoint(88, 40)));
        road.WaitUntil([&] { return Selected(form) == Item(form, 0); }, QStringLiteral("the first text is selected"));
        // The font chooser of the text's panel shows the chosen item's caption.
        auto fontShown = [&] {
            for (auto* combo : form->findChildren<TComboBox*>())
                if (TResourceItem* item = combo->isVisible() ? ValueItem(combo->ItemObject(combo->ItemIndex())) : nullptr)
                    if (item->GetCaption(ctNameAndHintSingleLine).contains(QStringLiteral("Arial 10")))
                        return item->GetCaption(ctNameAndHintSingleLine);
            return QString();
        };
        road.WaitUntil([&] { return !fontShown().isEmpty(); }, QStringLiteral("the text's font shows"));
        EXPECT_EQ(road.Gui(fontShown), QStringLiteral("Default font (Arial 10)"));
        road.Note(road.Screenshot(QStringLiteral("font")));
        Quit(road, true, true);
    });
}
