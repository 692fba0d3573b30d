// The drag and drop roads: a picture moved on the switch and the move undone
// and redone; a variable dragged from the project tree onto a text, a LED and
// the watch list; a library background and an icon dragged onto a layout.
#include "road_steps.h"

#include "app/switch_design_form.h"
#include "common/mosquitto_peer.h"
#include "controls/list_view.h"
#include "design/design_library.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_animation.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "design/vesk_switch.h"
#include "live/resource_variable.h"
#include "model/document_writer.h"
#include "platform/file_replacement.h"
#include "model/global_repository.h"
#include "model/project_nodes.h"
#include "model/undo_recorder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTabWidget>

namespace {

using namespace road_steps;

// The open layout window (the active document window), null when none.
TSwitchDesignMDIForm* LayoutWindow()
{
    // The first visible form among all widgets is taken. Each test opens a single layout, so the
    // order does not matter. This touches widgets, so it has to run on the GUI thread, in a wait's
    // condition or inside Gui.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* form = qobject_cast<TSwitchDesignMDIForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// Projekt > Neu, then "Schalterlayout" from the tree's add menu: the layout
// window opens on the new layout.
void NewProjectWithLayout(TRoad& aRoad)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
    AddToProject(aRoad, QStringLiteral("Schalterlayout"));
    // An active page is awaited along with the window, because ActiveGraphics gives null without
    // one and the steps that follow work on the page.
    aRoad.WaitUntil([] { return LayoutWindow() && LayoutWindow()->ActiveSwitchDesignPage(); },
                    QStringLiteral("the layout window opens"));
}

TW Switch(TRoad& aRoad)
{
    // The switch is looked up anew on each call, so a screen point is worked out from where the
    // window is now.
    return aRoad.Gui([] { return TW(LayoutWindow() ? LayoutWindow()->VeskSwitch() : nullptr); });
}

// A point of the display (LCD coordinates) on the screen.
QPoint ScreenPointOfLCD(TRoad& aRoad, const QPoint& aLCD)
{
    // The offsets are simply added, so one LCD unit counts as one screen pixel. LCD point (60, 60)
    // lies 60 pixels right of and below cLCDOrigin, which itself is measured from the switch's top
    // left corner.
    return aRoad.Rect(Switch(aRoad)).topLeft() + TVeskSwitch::cLCDOrigin + aLCD;
}

// The middle of a key on the screen.
QPoint ScreenPointOfKey(TRoad& aRoad, TButtonPosition aKey)
{
    // GetButtonRect is relative to the switch, hence the shift by the switch's place on the
    // screen.
    return aRoad.Rect(Switch(aRoad)).topLeft() + TVeskSwitch::GetButtonRect(aKey).center();
}

// Null while no layout window or no page is there, which the wait conditions test before they go
// on. Like LayoutWindow, it belongs on the GUI thread.
TResourceGraphic* ActiveGraphics()
{
    TSwitchDesignPage* page = LayoutWindow() ? LayoutWindow()->ActiveSwitchDesignPage() : nullptr;
    return page ? page->ResourceGraphics() : nullptr;
}

// The first visible widget named aName inside the visible widget named aOuter.
TW Inside(TRoad& aRoad, const QString& aOuter, const QString& aName)
{
    // The outer name is needed because the inner one is not unique: the text's and the LED's
    // variable fields both contain an "EditNodeDisplay". The condition fills this variable, and it
    // is read only after the wait has succeeded.
    TW found;
    aRoad.WaitUntil(
        [&] {
            // A visible outer widget without a visible match does not end the search; the next one
            // of that name is tried, and after the last the wait asks again.
            for (QWidget* outer : QApplication::allWidgets())
                if (outer->objectName() == aOuter && outer->isVisible())
                    for (QWidget* inner : outer->findChildren<QWidget*>(aName))
                        if (inner->isVisible()) {
                            found = inner;
                            return true;
                        }
            return false;
        },
        QStringLiteral("%1 shows %2").arg(aOuter, aName));
    return found;
}

// The screen centre of the first library row whose item passes aWhich.
QPoint LibraryRow(TRoad& aRoad, const std::function<bool(TResourceItem*)>& aWhich, QString& aCaption)
{
    const TW list = aRoad.WaitFor(ByName(QStringLiteral("ListViewLibrary")));
    QPoint centre;
    // The whole search is repeated until it succeeds, so the list may still be filling or laying
    // itself out. aWhich is called inside this condition and may run many times, so it should only
    // look at the item.
    aRoad.WaitUntil(
        [&] {
            auto* view = qobject_cast<TListView*>(list.data());
            if (!view || !view->CurrentView())
                return false;
            for (int i = 0; i < view->Items().Count(); ++i) {
                TListItem* row = view->Items()[i];
                // The row's data is an untyped pointer and this cast checks nothing, so the list's
                // rows must carry a TResourceItem or null. The finer class is then tested by
                // aWhich with a dynamic_cast.
                auto* item = static_cast<TResourceItem*>(row ? row->Data() : nullptr);
                if (!item || !aWhich(item))
                    continue;
                aCaption = row->Caption();
                row->MakeVisible();
                // The row is fetched again after the scroll, so the pointer from before
                // MakeVisible is not relied on.
                row = view->Items()[i];
                const QRect rect = row ? row->DisplayRect() : QRect();
                // A matching row without a place on the screen yet ends this attempt, not the
                // search: the next attempt finds the same row again instead of passing on to a
                // later one.
                if (rect.isEmpty())
                    return false;
                // The row's rectangle is in the viewport's coordinates, while the drag needs a
                // screen point.
                centre = view->CurrentView()->viewport()->mapToGlobal(rect.center());
                return true;
            }
            return false;
        },
        QStringLiteral("the library list shows the row"));
    return centre;
}

// On the GUI thread (inside a wait's condition): the line edit's text.
QString EditText(const TW& aEdit)
{
    // A widget that is gone or is no line edit reads as empty text, so a wait for a variable's
    // name just goes on.
    auto* edit = qobject_cast<QLineEdit*>(aEdit.data());
    return edit ? edit->text() : QString();
}

// A 40 x 30 picture of one colour, as a person's own image file.
QString WritePicture(const QString& aFolder)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(20, 160, 220));
    // QImage picks the format from the file's suffix, so the name has to keep ".png".
    const QString file = aFolder + QStringLiteral("/Bild.png");
    picture.save(file);
    return file;
}

} // namespace

TEST_F(TRoadTest, PictureMovedOnTheSwitchUndoAndRedo)
{
    const QString pictureFile = WritePicture(Home());
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        NewProjectWithLayout(road);
        // The pages are counted relative to what the new layout brings along, so the test does not
        // depend on how many that is.
        const int pagesBefore = road.Gui([] { return LayoutWindow()->SwitchDesign()->Count(); });
        road.ClickAction(QStringLiteral("ActionDefaultPageAdd"));
        road.WaitUntil([&] { return LayoutWindow()->SwitchDesign()->Count() == pagesBefore + 1; },
                       QStringLiteral("the new page is there"));

        // The text is added first and the picture second. This order makes the picture item 1,
        // which the undo and redo checks rely on.
        road.ClickAction(QStringLiteral("ActionSwitchDesignerAddTextResource"));
        road.WaitUntil([] { return ActiveGraphics() && ActiveGraphics()->Count() == 1; }, QStringLiteral("the text is on the page"));
        road.ClickAction(QStringLiteral("ActionSwitchDesignerAddAnimationResource"));
        road.AnswerFileDialog(pictureFile);
        road.WaitUntil(
            [] {
                // The selection is part of the condition because the steps below reach the picture
                // through SelectedTopItem.
                TResourceGraphic* g = ActiveGraphics();
                return g && g->Count() == 2 && dynamic_cast<TResourceGraphicAnimation*>(g->SelectedTopItem());
            },
            QStringLiteral("the picture is on the page, selected"));

        // Press on the picture and move it by 60 and 40 pixels.
        const QRect before = road.Gui([] { return ActiveGraphics()->SelectedTopItem()->GetExtent(gstAll); });
        // The press is aimed at the picture's centre, away from its edges, so that it takes hold
        // of the picture itself.
        const QPoint from = ScreenPointOfLCD(road, before.center());
        road.Drag(from, from + QPoint(60, 40));
        road.WaitUntil([&] { return ActiveGraphics()->SelectedTopItem()->GetExtent(gstAll).topLeft() != before.topLeft(); },
                       QStringLiteral("the picture moves"));
        // The place reached is kept exactly, as redo has to bring back this very rectangle and not
        // just a similar one.
        const QRect moved = road.Gui([] { return ActiveGraphics()->SelectedTopItem()->GetExtent(gstAll); });
        // The grid may catch it, but it went right and down and keeps its size.
        EXPECT_GT(moved.left(), before.left() + 40);
        // Both bounds leave 20 pixels of slack to the drag of 60 and 40. A picture that went down
        // by 21 passes, one that went down by 20 does not.
        EXPECT_GT(moved.top(), before.top() + 20);
        // An equal size tells a move from a resize, and the count after it shows that the drag
        // made no copy.
        EXPECT_EQ(moved.size(), before.size());
        EXPECT_EQ(road.Gui([] { return ActiveGraphics()->Count(); }), 2);

        road.ClickAction(QStringLiteral("ActionEditUndo"));
        // The picture is now found by its index and no longer by the selection, so the check does
        // not depend on what undo leaves selected. The whole rectangle is compared, place and
        // size.
        road.WaitUntil([&] { return ActiveGraphics() && ActiveGraphics()->Count() == 2 && ActiveGraphics()->Get(1)->GetExtent(gstAll) == before; },
                       QStringLiteral("undo puts the picture back"));
        road.ClickAction(QStringLiteral("ActionEditRedo"));
        road.WaitUntil([&] { return ActiveGraphics() && ActiveGraphics()->Count() == 2 && ActiveGraphics()->Get(1)->GetExtent(gstAll) == moved; },
                       QStringLiteral("redo moves it again"));
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(TRoadTest, VariableDraggedOntoTextLedAndWatchList)
{
    // Started before the program and destroyed after Run has returned, so the broker outlives
    // every connection to it. Its port is known only at run time and is typed into the editor
    // below.
    test_peers::TMosquitto mosquitto;
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });

        // The broker on the local mosquitto.
        AddToProject(road, QStringLiteral("MQTT Broker..."));
        road.WaitForWindow(QStringLiteral("MQTT-Broker"));
        // The fields are sought within their window, since the broker's and the variable's editors
        // both have an "EditEditName".
        road.Click(road.WaitFor(ByName(QStringLiteral("EditEditName")).InWindow(QStringLiteral("MQTT-Broker"))));
        road.Type(QStringLiteral("Testbroker"));
        road.Click(road.WaitFor(ByName(QStringLiteral("EditAddress")).InWindow(QStringLiteral("MQTT-Broker"))));
        road.Type(QStringLiteral("127.0.0.1"));
        road.Click(road.WaitFor(ByName(QStringLiteral("NumberBoxPort")).InWindow(QStringLiteral("MQTT-Broker"))));
        // Select all first, so that the typed port replaces what the number box already shows
        // instead of being added to it.
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QString::number(mosquitto.Port()));
        // No later step chooses a broker for the variable, so this one is marked as the default
        // before the variable is made.
        road.Click(road.WaitFor(ByName(QStringLiteral("CheckBoxUseAsDefault")).InWindow(QStringLiteral("MQTT-Broker"))));
        road.ClickButton(QStringLiteral("MQTT-Broker"), QStringLiteral("Übernehmen"));
        road.WaitGone(TFind().InWindow(QStringLiteral("MQTT-Broker")));

        // The variable.
        AddToProject(road, QStringLiteral("MQTT Variable..."));
        road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        road.Click(road.WaitFor(ByName(QStringLiteral("EditEditName")).InWindow(QStringLiteral("MQTT-Variable"))));
        road.Type(QStringLiteral("Temperatur"));
        road.ClickButton(QStringLiteral("MQTT-Variable"), QStringLiteral("Übernehmen"));
        road.WaitGone(TFind().InWindow(QStringLiteral("MQTT-Variable")));
        const QString variableRow = QStringLiteral("Temperatur");
        const TW tree = ProjectTree(road);
        road.WaitUntil([&] { return RowTexts(tree).contains(variableRow); }, QStringLiteral("the variable shows in the project tree"));

        // A layout with a text.
        AddToProject(road, QStringLiteral("Schalterlayout"));
        road.WaitUntil([] { return LayoutWindow() && LayoutWindow()->ActiveSwitchDesignPage(); },
                       QStringLiteral("the layout window opens"));
        road.ClickAction(QStringLiteral("ActionSwitchDesignerAddTextResource"));
        // The text has to be selected before its "Variable" field is looked for in the next step.
        road.WaitUntil([] { return ActiveGraphics() && ActiveGraphics()->SelectedCount() == 1; },
                       QStringLiteral("the new text is selected"));

        // 1. Onto the text's "Variable" field.
        const TW textVariable = Inside(road, QStringLiteral("NodeDisplayVariable"), QStringLiteral("EditNodeDisplay"));
        // The row's place is asked for again before each drag, because the tree may have moved or
        // scrolled since the last one.
        road.Drag(road.ItemRect(ProjectTree(road), variableRow).center(), road.Center(textVariable));
        // Only the end of the text is compared, so the field may show something in front of the
        // variable's name.
        road.WaitUntil([&] { return EditText(textVariable).endsWith(variableRow); }, QStringLiteral("the text's Variable field shows the variable"));

        // 2. Onto a LED: the key is chosen on the switch, its LED panel shows.
        road.Click(ScreenPointOfKey(road, bpTopLeft));
        const TW ledVariable = Inside(road, QStringLiteral("NodeDisplayLEDVariable"), QStringLiteral("EditNodeDisplay"));
        road.Drag(road.ItemRect(ProjectTree(road), variableRow).center(), road.Center(ledVariable));
        road.WaitUntil([&] { return EditText(ledVariable).endsWith(variableRow); }, QStringLiteral("the LED's Variable field shows the variable"));
        road.WaitFor(ByName(QStringLiteral("LabelLEDVariableUsed")));

        // 3. Onto the watch list.
        road.Click(TabOf(road, QStringLiteral("ListViewWatch")));
        // The watch list's tab was clicked first: its view has to be in front to be a target for
        // the drop.
        const TW watch = InnerView(road, QStringLiteral("ListViewWatch"));
        road.Drag(road.ItemRect(ProjectTree(road), variableRow).center(), road.Center(watch));
        road.WaitUntil([&] { return RowTexts(watch).contains(variableRow); }, QStringLiteral("the watch list shows the variable"));
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}

namespace {

// A small shared library: one background design and one icon library.
bool WriteSmallLibrary(const QString& aFile)
{
    // The repository is owned here and destroyed on return, after the save below has written it.
    // It is separate from the one the running program uses.
    std::unique_ptr<TGlobalRepository> shared(TGlobalRepository::CreateManual());
    {
        // The guard covers only the building of the library; its block ends before the file is
        // written.
        TUndoLockGuard lock;
        TDesignLibrary* design = TDesignLibrary::CreateManual();
        design->SetEditName(QStringLiteral("Klein"));
        // No page is added to either library here, though the test below drags a page of each
        // kind. It relies on the library classes themselves to provide them.
        shared->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(design));
        TSymbolLibrary* icons = TSymbolLibrary::CreateManual();
        icons->SetEditName(QStringLiteral("Symbole"));
        shared->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(icons));
    }
    vesk::platform::TFileReplacement file(aFile);
    QString error;
    // A failed save comes back as false, which the calling test asserts on.
    return TDocumentWriter::SaveToFile(*shared, file, QString(), false, error);
}

} // namespace

TEST_F(TRoadTest, LibraryBackgroundAndIconDraggedOntoTheLayout)
{
    const QString libraryFile = Home() + QStringLiteral("/Klein.vesklib");
    // The library is made by the program's own classes, in a run of its own.
    Run(kNoLibrary, [&](TRoad& road) {
        // A failed assertion leaves only this lambda, not the test. The check for the file after
        // the run is what stops the test before a second program is started without its library.
        ASSERT_TRUE(road.Gui([&] { return WriteSmallLibrary(libraryFile); }));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    ASSERT_TRUE(QFile::exists(libraryFile));

    // The second run gets the file by its command line, so the library is read back from disk and
    // nothing is left over from the first run's objects.
    const int result = Run({ QStringLiteral("-GlobalRepositoryFile"), libraryFile }, [&](TRoad& road) {
        NewProjectWithLayout(road);

        QString caption;
        const QPoint background = LibraryRow(road, [](TResourceItem* aItem) { return dynamic_cast<TDesignLibraryPage*>(aItem); }, caption);
        // Copied because the second search writes into the same caption variable.
        const QString backgroundCaption = caption;
        road.Drag(background, ScreenPointOfLCD(road, QPoint(60, 60)));
        road.WaitUntil(
            [&] {
                TSwitchDesignPage* page = LayoutWindow()->ActiveSwitchDesignPage();
                return page && page->UsedDesignLibraryPage() != nullptr;
            },
            QStringLiteral("the page takes the background ") + backgroundCaption);

        const QPoint icon = LibraryRow(
            road,
            [](TResourceItem* aItem) {
                auto* page = dynamic_cast<TSymbolLibraryPage*>(aItem);
                // A title is a symbol page as well, so the class alone would not do: without this
                // test the first match could be a heading instead of an icon.
                return page && page->SymbolType() != stTitle;
            },
            caption);
        const QPoint drop = ScreenPointOfLCD(road, QPoint(120, 100));
        // The icon's row is located only now, after the background's drag, so its screen point is
        // fresh when the mouse is pressed.
        road.Drag(icon, drop);
        road.WaitUntil(
            [&] {
                TResourceGraphic* g = ActiveGraphics();
                // A count of 1 also shows that the background did not become a graphic on the
                // page: it is held as the page's UsedDesignLibraryPage.
                return g && g->Count() == 1 && dynamic_cast<TResourceGraphicSymbolLink*>(g->Get(0));
            },
            QStringLiteral("the icon is placed on the page: ") + caption);
        // Placed where it was dropped (the grid and the display edges may move it a little).
        const QRect extent = road.Gui([] { return ActiveGraphics()->Get(0)->GetExtent(gstAll); });
        // The distance is the sum of both offsets. A centre at (150, 130) is 30 + 30 = 60 away and
        // passes; one at (160, 140) is 80 away and fails.
        EXPECT_LT((extent.center() - QPoint(120, 100)).manhattanLength(), 80) << extent.x() << "," << extent.y();
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}
