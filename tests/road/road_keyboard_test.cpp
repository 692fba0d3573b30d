// Roads of the keyboard and of small windows: the switch keeps Tab for its
// items while Ctrl+Tab leaves it; the focus shows; live test leaves no hover
// frame; the broker and variable editors as a person opens and fills them;
// the windows at 1024 x 700 with the help pane shown.
#include "road_steps.h"

#include "app/main_form.h"
#include "app/switch_design_form.h"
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

#include <QApplication>
#include <QDebug>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

const QString kLayout = QStringLiteral("Road layout");

// A broker (not connecting), a variable and a layout whose page holds two
// texts, one showing the variable.
void WriteProject(const QString& aFileName)
{
    RegisterAllItemClasses();
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
    SetGlobalRepository(shared.get());
    TVeskIoTProject* project = TVeskIoTProject::New();
    auto* tree = project->Repository()->Nodes()->SubNodes();
    auto* broker = new TResourceMQTTBroker();
    broker->SetEditName(QStringLiteral("Road broker"));
    broker->SetAddress(QStringLiteral("127.0.0.1"));
    broker->SetConnect(false);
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
    QString Project()
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        WriteProject(file);
        return file;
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
    static void Quit(TRoad& aRoad, bool aChanged)
    {
        aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        if (aChanged)
            aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein"))));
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
