// The switch layout window: opened by the page list, the switch's mouse and
// keys, actions on the model, the page list and the pictures.
#include "app_fixtures.h"

#include "app/switch_design_form.h"
#include "app/switch_design_pictures.h"
#include "../design/library_fixtures.h"
#include "controls/image_list.h"
#include "controls/list_box.h"
#include "design/design_library.h"
#include "design/resource_button.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "design/vesk_switch.h"
#include "framework/drag_object.h"
#include "framework/ui_control.h"
#include "framework/help_tools.h"
#include "framework/undo_manager.h"
#include "live/mqtt_variable.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/key_state.h"
#include "platform/vesk_error.h"

#include <QAction>
#include <QClipboard>
#include <QPainter>
#include <QToolBar>
#include <QTranslator>
#include <algorithm>
#include <cmath>

namespace {

using vesk::platform::TFixedKeyStateService;

// Drives the switch layout window the way a user does, with mouse, keys and actions, and checks
// the effect on the model, the page list and the pictures. The fixture builds a project whose
// repository holds one layout, and Open lets that layout create its window through the installed
// factory. Tests then add texts, send events to the switch and read the result from the active
// page's graphics group. Modifier keys for mouse clicks come from a replaceable key state service,
// not from the Qt event. Points on the display are shifted by the display's origin before they are
// sent, while key areas are used as they are.
class SwitchDesignFormTest : public AppTest
{
protected:
    // The base class prepares first. The layout is hung into the project's repository through a
    // reference node, and the factory is in place before a test can ask for the window.
    void SetUp() override
    {
        AppTest::SetUp();
        auto keys = std::make_unique<TFixedKeyStateService>();
        // The pointer is taken before the service is handed over, because the unique_ptr is empty
        // after the move.
        fKeys = keys.get();
        vesk::platform::SetKeyStateService(std::move(keys));
        SetGlobalRepository(TGlobalRepository::CreateManual());
        fProject = TVeskIoTProject::New();
        fDesign = TSwitchDesign::CreateManual();
        fProject->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(fDesign));
        InstallSwitchDesignFormFactory();
    }
    // Takes things down in the reverse order: the window closes while its layout and project are
    // still there, then the factory and the key service go, and the base class comes last.
    void TearDown() override
    {
        fDesign->SetMDIFormVisible(false);
        RemoveSwitchDesignFormFactory();
        vesk::platform::SetKeyStateService(nullptr);
        AppTest::TearDown();
    }
    // Showing is asked of the layout, not of the window. The result is null if the layout has no
    // window of this type, which is why the tests check it before using it.
    TSwitchDesignMDIForm* Open()
    {
        fDesign->SetMDIFormVisible(true);
        auto* form = dynamic_cast<TSwitchDesignMDIForm*>(fDesign->GetMDIForm());
        if (form)
            form->show();
        return form;
    }
    // Finds an action by its name and not by a text the user reads, so tests using it work in any
    // language.
    QAction* Act(TSwitchDesignMDIForm* aForm, const char* aName) { return aForm->Action(QString::fromLatin1(aName)); }
    // Adds a text through the window's action and returns it (selected).
    TResourceGraphic* AddText(TSwitchDesignMDIForm* aForm)
    {
        Act(aForm, "ActionSwitchDesignerAddTextResource")->trigger();
        // Relies on a new item becoming the single selected one. Each call therefore also replaces
        // the selection that was there before.
        return aForm->ActiveResourcePage()->ResourceGraphics()->SelectedSingleItem();
    }
    // Graphics are placed relative to the display, mouse events relative to the whole control.
    // Adding the origin leads from the first to the second.
    static QPoint ControlPoint(const QPoint& aDisplayPoint) { return aDisplayPoint + TVeskSwitch::cLCDOrigin; }
    // The modifiers go into the key service, while the Qt event itself carries none. They are
    // reset afterwards, so the next gesture starts without held keys.
    void Click(TSwitchDesignMDIForm* aForm, const QPoint& aDisplayPoint, quint32 aKeys = 0)
    {
        fKeys->SetModifierKeys(aKeys);
        QTest::mouseClick(aForm->VeskSwitch(), Qt::LeftButton, Qt::NoModifier, ControlPoint(aDisplayPoint));
        fKeys->SetModifierKeys(0);
    }

    // Shared by three tests that differ just in the texts the window carries. It expects an open
    // window whose active page holds no graphics yet.
    void KeyDrill(TSwitchDesignMDIForm* form);

    // Not owned: the installed key service is the owner, so the pointer is good until TearDown
    // replaces that service.
    TFixedKeyStateService* fKeys = nullptr;
    TVeskIoTProject* fProject = nullptr;
    TSwitchDesign* fDesign = nullptr;
};

} // namespace

TEST_F(SwitchDesignFormTest, RefusesOtherResources)
{
    // A single page is a resource too, but not a page list, so it is what the constructor has to
    // turn away.
    auto* page = fDesign->Get(0);
    try {
        TSwitchDesignMDIForm form(page);
        FAIL() << "no exception";
    } catch (const EVeskError& e) {
        EXPECT_STREQ(e.what(), "TSwitchDesignMDIForm.Create: Resource must be TResourcePageList!");
    }
}

TEST_F(SwitchDesignFormTest, OpensLayoutAndRunsActions)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("%1 - %2").arg(fDesign->GetCategory(), fDesign->GetCaption(ctCaption)));
    EXPECT_EQ(form->Actions().size(), 39);
    EXPECT_EQ(form->VeskSwitch()->size(), QSize(308, 309));
    EXPECT_EQ(form->ToolBar(3)->windowTitle(), QStringLiteral("Seiten"));
    EXPECT_EQ(form->Action(QStringLiteral("ActionSwitchDesignerExportToClipboard"))->toolTip(),
              QStringLiteral("Vorschaubild in Zwischanblage"));
    EXPECT_EQ(form->Action(QStringLiteral("ActionSwitchDesignerSizeUp"))->property("Category").toString(),
              QStringLiteral("Desinger (Keys only)"));
    EXPECT_EQ(form->ListBoxPages()->count(), fDesign->Count());
    // Help: the window and the page list belong to the layout, the designer column to the designer.
    EXPECT_EQ(GetHelpContext(form), 16);
    EXPECT_EQ(GetHelpContext(form->PanelPages()), 16);
    EXPECT_EQ(GetHelpContext(form->PanelDesignEditor()), 2);

    TResourceGraphic* group = form->ActiveResourcePage()->ResourceGraphics();
    // The group may already hold items, so the count after adding is compared with this one and
    // not with a fixed number.
    const int before = group->Count();
    // Nothing selected: moving is off, removing too.
    EXPECT_FALSE(Act(form, "ActionSwitchDesignerMoveLeft")->isEnabled());
    EXPECT_FALSE(Act(form, "ActionSwitchDesignerRemoveGraphicalResource")->isEnabled());
    QAction* add = Act(form, "ActionSwitchDesignerAddTextResource");
    ASSERT_TRUE(add->isEnabled());
    TResourceGraphic* text = AddText(form);
    ASSERT_EQ(group->Count(), before + 1);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(Act(form, "ActionSwitchDesignerRemoveGraphicalResource")->isEnabled());
    // The help topic follows the selection: 17 with a text selected, 2 with nothing selected.
    EXPECT_EQ(form->VeskSwitch()->GetDynamicHelpContext(), 17);

    // Esc clears, next selects again.
    Act(form, "ActionSwitchDesignerSelectNone")->trigger();
    EXPECT_EQ(group->SelectedCount(), 0);
    EXPECT_FALSE(Act(form, "ActionSwitchDesignerSelectNone")->isEnabled());
    EXPECT_EQ(form->VeskSwitch()->GetDynamicHelpContext(), 2);
    Act(form, "ActionSwitchDesignerSelectNext")->trigger();
    // With nothing selected, next starts at the front of the group.
    EXPECT_EQ(group->SelectedSingleItem(), group->Get(0));

    // Remove: selected items go; none left selected when all were selected.
    Act(form, "ActionSwitchDesignerSelectAll")->trigger();
    Act(form, "ActionSwitchDesignerRemoveGraphicalResource")->trigger();
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(group->SelectedCount(), 0);

    // The page preview action shows only where the shared library is edited.
    EXPECT_FALSE(Act(form, "ActionSwitchDesignerExportToClipboard")->isVisible());

    // Live test: add and remove are off, the editing column is hidden, a
    // click on an item selects nothing.
    TResourceGraphic* item = AddText(form);
    // A new text is selected, so the selection is cleared first. Otherwise the check after the
    // click could not tell a click that was ignored from one that selected.
    Act(form, "ActionSwitchDesignerSelectNone")->trigger();
    fProject->SetLiveTest(true);
    // The window is told after each change of the flag; its actions and columns are read just
    // after this call.
    form->LiveTestChanged();
    EXPECT_FALSE(add->isEnabled());
    Click(form, item->GetExtent(gstAll).center());
    EXPECT_FALSE(item->IsSelected());
    // isHidden tells whether the widget itself was hidden, independent of whether its parents are
    // on the screen.
    EXPECT_TRUE(form->PanelDesignerToolbars()->isHidden());
    EXPECT_TRUE(form->PanelPages()->isHidden());
    fProject->SetLiveTest(false);
    form->LiveTestChanged();
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(form->PanelPages()->isHidden());
}

TEST_F(SwitchDesignFormTest, RemoveKeepsLastUnselectedItemSelected)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    TResourceGraphic* group = form->ActiveResourcePage()->ResourceGraphics();
    TResourceGraphic* a = AddText(form);
    TResourceGraphic* b = AddText(form);
    TResourceGraphic* c = AddText(form);
    TResourceGraphic* d = AddText(form);
    // a and c selected: b and d stay, d (the last unselected) becomes the selection.
    group->SetSelectedSingleItem(a);
    c->DoSelect(true, false);
    Act(form, "ActionSwitchDesignerRemoveGraphicalResource")->trigger();
    ASSERT_EQ(group->Count(), 2);
    EXPECT_EQ(group->Get(0), b);
    EXPECT_EQ(group->Get(1), d);
    EXPECT_EQ(group->SelectedSingleItem(), d);
}

TEST_F(SwitchDesignFormTest, PicturesAndImageLists)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Both lists need the same number of pictures, since one index has to fit the normal and the
    // disabled look alike.
    for (bool disabled : {false, true}) {
        TImageList* list = form->ImageList(disabled);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), cSwitchDesignerPictureCount);
    }
    EXPECT_EQ(SwitchDesignerPictureName(0), QStringLiteral("000_SwitchDesignerShowGrid"));
    EXPECT_EQ(SwitchDesignerPictureName(4), QStringLiteral("004_Empty"));
    EXPECT_EQ(SwitchDesignerPictureName(37), QStringLiteral("037_Empty"));
    EXPECT_EQ(SwitchDesignerPictureName(45), QStringLiteral("045_SwitchDesignerPreviewSizeSmall"));
    // An index behind the last picture gives an empty name and no error.
    EXPECT_TRUE(SwitchDesignerPictureName(46).isEmpty());
    // Drawn pictures are distinct and not blank; the empty ones are fully transparent.
    const QList<int> empty = {4, 7, 8, 9, 14, 15, 16, 17, 18, 19, 28, 29, 37, 38, 39};
    QList<QImage> seen;
    for (int i = 0; i < cSwitchDesignerPictureCount; ++i) {
        // One common format for the pictures makes the alpha values readable and lets the
        // comparison below depend on the pixels.
        const QImage image = form->ImageList(false)->Image(i).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(16, 16)) << i;
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        if (empty.contains(i)) {
            EXPECT_EQ(opaque, 0) << i;
            continue;
        }
        // Counted are the pixels that are at least partly visible. More than 10 of the 256 are
        // needed, so a stray dot does not pass as a picture.
        EXPECT_GT(opaque, 10) << SwitchDesignerPictureName(i).toStdString();
        // The comparison is by content, so two actions cannot share one drawing under different
        // names.
        EXPECT_FALSE(seen.contains(image)) << SwitchDesignerPictureName(i).toStdString();
        seen << image;
        // The disabled look is grey.
        const QImage grey = form->ImageList(true)->Image(i).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb p = grey.pixel(x, y);
                // Fully transparent pixels are left out, because their colour values are not seen.
                if (qAlpha(p) > 0) {
                    ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << i;
                }
            }
    }
    // Every tool bar action shows its picture; the preview size follows the mode.
    for (int bar = 0; bar < 4; ++bar)
        for (QAction* action : form->ToolBar(bar)->actions())
            if (!action->isSeparator()) {
                EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
            }
    QAction* preview = Act(form, "ActionPagePreviewMode");
    EXPECT_EQ(preview->property("ImageIndex").toInt(), 44);
    preview->trigger();
    EXPECT_EQ(preview->property("ImageIndex").toInt(), 45);
    // The first property names the picture the action wants, the second the one on display. Both
    // have to change with the same trigger.
    EXPECT_EQ(preview->property("ShownImageIndex").toInt(), 45);
}

// The tool bars are dark (the window colour, a little lighter): an enabled
// picture must stand out from them more than its grey disabled look does, or
// an enabled button ("Text hinzufügen") reads as a disabled one.
TEST_F(SwitchDesignFormTest, EnabledPicturesStandOutFromTheToolBarMoreThanDisabledOnes)
{
    const QColor bar = QColor(25, 29, 34).lighter(130);
    // The largest colour distance of a picture's pixels from the bar, drawn over it.
    auto standsOut = [&](const QPixmap& aPicture) {
        QImage image(aPicture.size(), QImage::Format_ARGB32);
        image.fill(bar);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&image);
            p.drawPixmap(0, 0, aPicture);
        }
        double best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const double dr = c.red() - bar.red(), dg = c.green() - bar.green(), db = c.blue() - bar.blue();
                // This is the straight distance in red, green and blue: differences of 100, 100
                // and 50 give the root of 22500, which is 150 and just reaches the floor below.
                best = std::max(best, std::sqrt(dr * dr + dg * dg + db * db));
            }
        return best;
    };
    for (int i = 0; i < cSwitchDesignerPictureCount; ++i) {
        if (SwitchDesignerPictureName(i).endsWith(QLatin1String("_Empty")))
            continue;
        SCOPED_TRACE(SwitchDesignerPictureName(i).toStdString());
        const double enabled = standsOut(SwitchDesignerPicture(i, false));
        const double disabled = standsOut(SwitchDesignerPicture(i, true));
        EXPECT_GT(enabled, disabled);
        // Being ahead of the disabled look is not enough when both are faint, so the enabled
        // picture also has to reach a fixed distance.
        EXPECT_GE(enabled, 150.0);
    }
}

TEST_F(SwitchDesignFormTest, PageListPreviewsAndPageActions)
{
    // Three pages; the second is active.
    while (fDesign->Count() < 3)
        fDesign->AddToEnd(new TSwitchDesignPage());
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    TVeskListBox* box = form->ListBoxPages();
    ASSERT_EQ(box->Count(), 3);
    // An entry is 186 pixels high in the large preview and 94 in the small one. The image drawn
    // into further down uses the large height.
    EXPECT_EQ(box->ItemHeight(), 186);
    Act(form, "ActionPagePreviewMode")->trigger();
    EXPECT_EQ(fDesign->PagePreviewMode(), ppmSmall);
    EXPECT_EQ(box->ItemHeight(), 94);
    Act(form, "ActionPagePreviewMode")->trigger();
    EXPECT_EQ(box->ItemHeight(), 186);

    // Choosing an entry makes its page active.
    box->setCurrentRow(1);
    ASSERT_EQ(fDesign->ActivePage(), fDesign->Get(1));
    TResourcePage* second = fDesign->Get(1);

    // Entries are drawn by the list as previews: a selected entry in the
    // highlight colour, an unselected one on the window's colour.
    ASSERT_TRUE(bool(box->OnDrawItem));
    auto entry = [&](TOwnerDrawState aState) {
        QImage image(300, 186, QImage::Format_RGB32);
        // Magenta marks what the list leaves unpainted. The corner read below is the last pixel of
        // the entry, so the drawing has to cover the whole rectangle.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        box->OnDrawItem(painter, 1, image.rect(), aState);
        return image;
    };
    const QImage selected = entry(odSelected), plain = entry(0);
    // A pixel of an RGB32 image reads back with full alpha and so equals the value of
    // QColor::rgb().
    EXPECT_EQ(plain.pixel(299, 185), QColor(25, 29, 34).rgb());
    EXPECT_NE(selected.pixel(299, 185), plain.pixel(299, 185));
    EXPECT_NE(plain.pixel(299, 185), QColor(Qt::magenta).rgb());

    // A new page goes in after the selected one and becomes active.
    Act(form, "ActionDefaultPageAdd")->trigger();
    ASSERT_EQ(fDesign->Count(), 4);
    EXPECT_EQ(fDesign->Get(1), second);
    // The new page was added behind index 1, so it sits at 2 and the former third page moved to 3.
    // The current row of the list follows the active page.
    EXPECT_EQ(fDesign->IndexOf(fDesign->ActivePage()), 2);
    EXPECT_EQ(box->Count(), 4);
    EXPECT_EQ(box->currentRow(), 2);

    // Delete in the page list removes the active page; at the minimum the action is off.
    TResourcePage* added = fDesign->ActivePage();
    // Removing a page asks first. The answer has to be queued before the key is sent, because the
    // question comes up while the key is handled.
    fPrompts->AddAnswer(QStringLiteral("Yes"));
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(fDesign->Count(), 3);
    // Just the address is looked up; the removed page itself is not touched any more.
    EXPECT_EQ(fDesign->IndexOf(added), -1);
    // Three pages are left, so two removals lead down to one. The guard ends the loop after five
    // rounds if the action should stay enabled.
    for (int guard = 0; guard < 5 && Act(form, "ActionDefaultPageRemove")->isEnabled(); ++guard) {
        fPrompts->AddAnswer(QStringLiteral("Yes"));
        Act(form, "ActionDefaultPageRemove")->trigger();
    }
    // The layout sets the lower bound, but at least one page remains even if its minimum is
    // smaller.
    EXPECT_EQ(fDesign->Count(), std::max(1, fDesign->MinCount()));
    EXPECT_FALSE(Act(form, "ActionDefaultPageRemove")->isEnabled());
}

TEST_F(SwitchDesignFormTest, MouseSelectsAndDragsAsOneUndoStep)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    TResourceGraphic* group = form->ActiveResourcePage()->ResourceGraphics();
    // With the grid on, an item would jump to grid positions and the exact pixel checks below
    // would not hold.
    fDesign->SetSnapToGrid(false);
    TResourceGraphic* a = AddText(form);
    TResourceGraphic* b = AddText(form);
    // Place them apart.
    a->DoSetLocation(10, 20, gstAll);
    b->DoSetLocation(10, 80, gstAll);
    const QPoint centreA = a->GetExtent(gstAll).center();
    const QPoint centreB = b->GetExtent(gstAll).center();
    const QPoint empty(150, 170);
    // The clicks into the empty area mean something just if no item lies there.
    ASSERT_EQ(group->FindByPosition(empty), nullptr);

    Click(form, centreA);
    EXPECT_EQ(group->SelectedSingleItem(), a);
    Click(form, centreB, vesk::platform::mkShift); // adds
    EXPECT_EQ(group->SelectedCount(), 2);
    Click(form, centreB, vesk::platform::mkShift); // stays
    EXPECT_TRUE(b->IsSelected());
    Click(form, centreB, vesk::platform::mkCtrl); // toggles off
    EXPECT_FALSE(b->IsSelected());
    EXPECT_TRUE(a->IsSelected());
    Click(form, empty, vesk::platform::mkShift); // nothing
    EXPECT_TRUE(a->IsSelected());
    Click(form, empty); // clears
    EXPECT_EQ(group->SelectedCount(), 0);

    // A drag over many moves is one undo step, and undo puts the item back.
    TUndoManager* undo = GetUndoManager();
    ASSERT_NE(undo, nullptr);
    const QRect start = a->GetExtent(gstAll);
    QWidget* sw = form->VeskSwitch();
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(centreA));
    // The position is read after the press, so the difference counts what the moves and the
    // release add, not a step the press may have made.
    const int steps = undo->Position();
    // Each move goes 2 pixels right and 1 down. The twentieth reaches (40, 20), the same point at
    // which the button is released.
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(sw, ControlPoint(centreA + QPoint(i * 2, i)));
    QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(centreA + QPoint(40, 20)));
    EXPECT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft() + QPoint(40, 20));
    EXPECT_EQ(undo->Position(), steps + 1);
    undo->Undo(1);
    EXPECT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft());
}

TEST_F(SwitchDesignFormTest, DragStartCancelsPendingMove)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    fDesign->SetSnapToGrid(false);
    TResourceGraphic* a = AddText(form);
    a->DoSetLocation(20, 30, gstAll);
    const QRect start = a->GetExtent(gstAll);
    QWidget* sw = form->VeskSwitch();
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(start.center()));
    QTest::mouseMove(sw, ControlPoint(start.center() + QPoint(15, 10)));
    // The item must have moved by now, or its return to the start below would prove nothing.
    ASSERT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft() + QPoint(15, 10));
    // Called directly, as if a drag had begun on the switch; the item goes back to where the press
    // found it.
    form->FormStartDrag(sw);
    EXPECT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft());
    // The gesture is over: further moves do nothing.
    QTest::mouseMove(sw, ControlPoint(start.center() + QPoint(30, 30)));
    QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(start.center() + QPoint(30, 30)));
    EXPECT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft());
}

TEST_F(SwitchDesignFormTest, KeyClickSelectsKeyAltClickPresses)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    TSwitchDesignPage* page = form->ActiveSwitchDesignPage();
    ASSERT_NE(page, nullptr);
    TVeskSwitch* sw = form->VeskSwitch();
    // Key areas are given in the coordinates of the control, so the display's origin is not added
    // here.
    const QPoint key = TVeskSwitch::GetButtonRect(bpTopLeft).center();
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, key);
    EXPECT_EQ(page->SelectedButton(), bpTopLeft);
    // The help topic of a selected key is 9, apart from the ones for graphics and for no
    // selection.
    EXPECT_EQ(sw->GetDynamicHelpContext(), 9);
    EXPECT_TRUE(Act(form, "ActionSwitchDesignerSelectNone")->isEnabled());
    // Esc takes the key selection away first.
    QTest::keyClick(sw, Qt::Key_Escape);
    EXPECT_EQ(page->SelectedButton(), bpNone);

    // With Alt held the click is a key press for the key's functions (press
    // and, Alt still held, release), no selection. The functions count into a variable.
    auto* counter = TResourceMQTTVariable::CreateManual(nullptr, nullptr);
    fProject->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(counter));
    counter->SetDataType(vdtAnalog);
    counter->SetAnalogLimitMode(almCustom);
    // The custom limit lies far above the sums reached here, so it cannot cut them off.
    counter->SetAnalogLimitCustomMaximum(1e9);
    counter->DoValueChange(QStringLiteral("0"), false);
    TResourceButtonList* functions = page->GetResourceButton(bpBottomRight);
    // A press adds 1 and a release adds 10, so the sum tells which of them ran: 1 after the press,
    // 11 after the release, and 12 after a further press whose release was not sent.
    for (auto [type, step] : {std::pair{bctOnPress, 1}, std::pair{bctOnRelease, 10}}) {
        auto* function = TResourceButton::CreateManual();
        functions->AddToEnd(function);
        function->SetClickTypes(ClickTypeBit(type));
        function->SetFunctionMode(bfmVariable);
        function->SetVariable(counter);
        function->SetVariableMode(bvmIncrementWithoutOverflowByCustomValue);
        function->SetVariableCustomValue(QString::number(step));
    }
    auto count = [&] { return int(counter->Value().FloatValue); };
    const QPoint other = TVeskSwitch::GetButtonRect(bpBottomRight).center();
    // Alt is held in the key service across press and release. The Qt events below carry no
    // modifier.
    fKeys->SetModifierKeys(vesk::platform::mkAlt);
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, other);
    EXPECT_EQ(count(), 1);
    QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, other);
    EXPECT_EQ(count(), 11);
    // Alt let go before the release: no release is sent.
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, other);
    fKeys->SetModifierKeys(0);
    QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, other);
    EXPECT_EQ(count(), 12);
    // The last click selects no key either, although Alt was already up when the button was
    // released.
    EXPECT_EQ(page->SelectedButton(), bpNone);
}

// The keys of the layout window run their actions, whatever language the tips speak.
void SwitchDesignFormTest::KeyDrill(TSwitchDesignMDIForm* form)
{
    // The order of adding counts: a becomes the first item of the group and b the last, and the
    // Tab, order and Delete checks below build on it.
    TResourceGraphic* group = form->ActiveResourcePage()->ResourceGraphics();
    TResourceGraphic* a = AddText(form);
    TResourceGraphic* b = AddText(form);
    a->DoSetLocation(40, 40, gstAll);
    b->DoSetLocation(40, 100, gstAll);
    TVeskSwitch* sw = form->VeskSwitch();

    // Nothing selected: Tab takes the first, Shift+Tab (Backtab) the last.
    Act(form, "ActionSwitchDesignerSelectNone")->trigger();
    QTest::keyClick(sw, Qt::Key_Tab);
    EXPECT_EQ(group->SelectedSingleItem(), a);
    Act(form, "ActionSwitchDesignerSelectNone")->trigger();
    QTest::keyClick(sw, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(group->SelectedSingleItem(), b);
    QTest::keyClick(sw, Qt::Key_Tab);
    EXPECT_EQ(group->SelectedSingleItem(), a); // wraps

    // Arrows move by one pixel, with Shift they size.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        // The rectangle holds four differences, not a place on the screen; the type is used
        // because it compares all four at once.
        QRect delta; // x, y, width, height change
    } cases[] = {
        {Qt::Key_Left, Qt::NoModifier, QRect(-1, 0, 0, 0)},  {Qt::Key_Right, Qt::NoModifier, QRect(1, 0, 0, 0)},
        {Qt::Key_Up, Qt::NoModifier, QRect(0, -1, 0, 0)},    {Qt::Key_Down, Qt::NoModifier, QRect(0, 1, 0, 0)},
        {Qt::Key_Right, Qt::ShiftModifier, QRect(0, 0, 1, 0)}, {Qt::Key_Left, Qt::ShiftModifier, QRect(0, 0, -1, 0)},
        {Qt::Key_Down, Qt::ShiftModifier, QRect(0, 0, 0, 1)},  {Qt::Key_Up, Qt::ShiftModifier, QRect(0, 0, 0, -1)},
    };
    // Each case measures from the state the one before it left. The cases come in opposite pairs,
    // so a ends with its old place and size.
    for (const auto& c : cases) {
        const QRect before = a->GetExtent(gstAll);
        QTest::keyClick(sw, c.key, c.shift);
        const QRect after = a->GetExtent(gstAll);
        EXPECT_EQ(QRect(after.x() - before.x(), after.y() - before.y(), after.width() - before.width(),
                        after.height() - before.height()),
                  c.delta)
            << int(c.key) << " shift " << bool(c.shift);
    }

    // Num+ and Num- change the order; the plain keys do not.
    ASSERT_EQ(group->Get(0), a);
    QTest::keyClick(sw, Qt::Key_Plus);
    EXPECT_EQ(group->Get(0), a);
    // Qt gives both plus keys the same key code; the keypad modifier alone tells them apart. The
    // key moves a from index 0 to 1, and minus brings it back.
    QTest::keyClick(sw, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(group->Get(1), a);
    QTest::keyClick(sw, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(group->Get(0), a);

    // Ctrl+A selects all, Esc none, Delete removes the selection.
    QTest::keyClick(sw, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(group->SelectedCount(), 2);
    QTest::keyClick(sw, Qt::Key_Escape);
    EXPECT_EQ(group->SelectedCount(), 0);
    // Nothing selected: the arrows do nothing.
    const QRect resting = a->GetExtent(gstAll);
    QTest::keyClick(sw, Qt::Key_Left);
    EXPECT_EQ(a->GetExtent(gstAll), resting);
    QTest::keyClick(sw, Qt::Key_Tab);
    // Tab has selected a, the first item, and Delete removes it. The pointer a must not be used
    // after this; b is the last unselected item and takes over the selection.
    QTest::keyClick(sw, Qt::Key_Delete);
    EXPECT_EQ(group->Count(), 1);
    EXPECT_EQ(group->Get(0), b);
    EXPECT_EQ(group->SelectedSingleItem(), b);
}

TEST_F(SwitchDesignFormTest, KeyboardRunsActions)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    KeyDrill(form);
}

TEST_F(SwitchDesignFormTest, KeyboardRunsActionsInEnglish)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(VESK_BINARY_DIR "/src/tessaro.EN")));
    // Installed before the window is opened, so that its texts are made in English.
    QCoreApplication::installTranslator(&english);
    // Takes the translator out again however the test ends, also when a failed ASSERT returns
    // early. It is declared after the translator, so it runs before that is destroyed.
    struct TRemove
    {
        QTranslator* Translator;
        ~TRemove() { QCoreApplication::removeTranslator(Translator); }
    } remove{ &english };
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    // These two tips show that the translation is in effect; without them the drill could pass in
    // German and prove nothing.
    EXPECT_EQ(Act(form, "ActionSwitchDesignerMoveLeft")->toolTip(), QStringLiteral("Move left"));
    EXPECT_EQ(Act(form, "ActionDefaultPageRemove")->toolTip(), QStringLiteral("Delete page"));
    KeyDrill(form);
}

// A reworded tip (a typo fixed, a clearer text) leaves the keys alone: they
// find their actions by name, not by any text the user reads.
TEST_F(SwitchDesignFormTest, KeysFindTheirActionsByNameNotByTheirTexts)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    const QList<QAction*> actions = form->findChildren<QAction*>();
    // With an empty list the loop would reword nothing, and the test would merely repeat the plain
    // drill.
    ASSERT_FALSE(actions.isEmpty());
    for (QAction* action : actions) {
        action->setToolTip(action->toolTip() + QStringLiteral(" (reworded)"));
        // The hint is kept in a property of its own beside the tool tip, so both are changed; a
        // key lookup by either text would now fail.
        action->setProperty("Hint", action->property("Hint").toString() + QStringLiteral(" (reworded)"));
    }
    KeyDrill(form);
}

TEST_F(SwitchDesignFormTest, ScreenshotLeavesOutCaptionsAndGrid)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    TVeskSwitch* sw = form->VeskSwitch();
    fDesign->SetShowGrid(true);
    // The layout's grid setting reaches the switch when the window handles a change, which the
    // next line makes sure of.
    form->Changed(nullptr);
    ASSERT_TRUE(sw->ShowGrid());
    sw->SetKEYCaption(bpTopLeft, QStringLiteral("Licht"));
    sw->SetShowKEYCaptions(true);
    // A copy is needed, because the switch draws its picture anew when captions or grid change.
    const QImage withAll = sw->Bitmap()->copy();

    // Emptied first, so that a picture left over from before cannot pass for the screenshot.
    QApplication::clipboard()->clear();
    Act(form, "ActionSwitchDesignerSwitchScreenshot")->trigger();
    // The picture may come back from the clipboard in another format. Converting it lets the
    // comparisons below look at the pixels alone.
    const QImage shot = QApplication::clipboard()->image().convertToFormat(withAll.format());
    ASSERT_EQ(shot.size(), QSize(308, 309));
    // Afterwards grid and captions are back.
    EXPECT_TRUE(sw->ShowGrid());
    EXPECT_TRUE(sw->ShowKEYCaptions());
    EXPECT_EQ(sw->Bitmap()->copy(), withAll);

    // The reference: the same switch rendered without captions and grid.
    sw->SetShowKEYCaptions(false);
    sw->SetShowGrid(false);
    const QImage plain = sw->Bitmap()->convertToFormat(withAll.format());
    EXPECT_EQ(shot, plain);
    // If captions and grid changed nothing in the picture, the equality above would hold even
    // without leaving them out.
    EXPECT_NE(shot, withAll);
}

TEST_F(SwitchDesignFormTest, AnotherActivePageIsRebound)
{
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    AddText(form);
    form->ActiveSwitchDesignPage()->SetSelectedButton(bpTopLeft);
    // A page with a stored selection becomes active: the switch follows it,
    // nothing on it is selected, no key.
    auto* other = new TSwitchDesignPage();
    fDesign->AddToEnd(other);
    other->ResourceGraphics()->AddToEnd(TResourceGraphicText::CreateManual(nullptr));
    // The new page gets a selected text and a selected key while another page is active, so that
    // there is something to clear when it takes over.
    other->ResourceGraphics()->Get(0)->DoSelect(true, false);
    other->SetSelectedButton(bpBottomLeft);
    fDesign->SetActivePage(other);
    EXPECT_EQ(form->ActiveResourcePage(), other);
    EXPECT_EQ(other->ResourceGraphics()->SelectedCount(), 0);
    EXPECT_EQ(other->SelectedButton(), bpNone);
    EXPECT_EQ(form->VeskSwitch()->GetDynamicHelpContext(), 2);
    // The list's current row moves along although the page was changed in the model and not by a
    // click in the list.
    EXPECT_EQ(form->ListBoxPages()->currentRow(), fDesign->IndexOf(other));
    // The switch shows the new page's items: a click on its text selects it.
    Click(form, other->ResourceGraphics()->Get(0)->GetExtent(gstAll).center());
    EXPECT_TRUE(other->ResourceGraphics()->Get(0)->IsSelected());
}

TEST_F(SwitchDesignFormTest, IconDroppedOnIconAsksOnce)
{
    // A layout page on a four-tile background of the synthetic library, two icons on two of its snap points.
    FreeGlobalRepository();
    TGlobalRepository* library = MakeSyntheticSharedLibrary();
    SetGlobalRepository(library);
    TDesignLibrary* designs = nullptr;
    TSymbolLibrary* icons = nullptr;
    // The first design library and the first icon library are taken; further ones are passed over.
    for (TResourceItem* node : library->Nodes()->SubNodes()->Items())
        if (auto* reference = dynamic_cast<TReferenceNode*>(node)) {
            if (!designs)
                designs = dynamic_cast<TDesignLibrary*>(reference->Reference());
            if (!icons)
                icons = dynamic_cast<TSymbolLibrary*>(reference->Reference());
        }
    ASSERT_TRUE(designs && icons);
    TDesignLibraryPage* background = designs->FindPage(ttFourTiles, tiNone);
    ASSERT_NE(background, nullptr);
    TSwitchDesignPage* page = fDesign->Get(0);
    ASSERT_TRUE(page->DoApply(true, background, nullptr));
    const TSnapPoints snaps = background->GetSnapPoints();
    ASSERT_GE(snaps.Count(), 2);
    const QPoint p0 = snaps.GetPoint(0, false), p1 = snaps.GetPoint(3, false);
    auto place = [&](const QPoint& aCentre) {
        auto* link = TResourceGraphicSymbolLink::CreateManual(icons->Get(0));
        // The point is stored as the top left of a rectangle of one pixel, which is why the checks
        // below compare topLeft with a snap point.
        link->SetPosAndSize(QRect(aCentre, QSize(1, 1)));
        // The group holds the link from here on, and the returned pointer is for looking at it.
        page->ResourceGraphics()->AddToEnd(link);
        return link;
    };
    TResourceGraphicSymbolLink* under = place(p0);
    TResourceGraphicSymbolLink* dragged = place(p1);
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    TResourceGraphic* group = page->ResourceGraphics();
    const QString question =
        QStringLiteral("An dieser Position befindet sich bereits ein Icon! Wollen Sie das darunterliegende Icon entfernen?");
    auto asked = [&] {
        int n = 0;
        // Questions are told apart by their whole text, and each match adds one. The result is a
        // running total over the test, so other prompts do not disturb it.
        for (const auto& r : fPrompts->Records())
            n += r.text == question;
        return n;
    };
    auto drag = [&](const QPoint& aFrom, const QPoint& aTo) {
        QWidget* sw = form->VeskSwitch();
        QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(aFrom));
        // The way is multiplied before it is divided, so the tenth step lands exactly on the
        // target.
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(sw, ControlPoint(aFrom + (aTo - aFrom) * i / 10));
        QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(aTo));
    };

    // No: both icons stay, on the same place.
    fPrompts->AddAnswer(QStringLiteral("No"));
    drag(p1, p0);
    EXPECT_EQ(dragged->PosAndSize().topLeft(), p0);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(group->Count(), 2);
    // The icon underneath is still in the group, so after "No" two icons share one snap point.
    EXPECT_GE(group->IndexOf(under), 0);

    // Back to a free snap point: no question.
    drag(p0, p1);
    EXPECT_EQ(dragged->PosAndSize().topLeft(), p1);
    EXPECT_EQ(asked(), 1);

    // Yes: the icon underneath goes.
    fPrompts->AddAnswer(QStringLiteral("Yes"));
    // The yes has to be queued before the drag, as the question comes up when the icon is dropped.
    drag(p1, p0);
    EXPECT_EQ(asked(), 2);
    ASSERT_EQ(group->Count(), 1);
    // What remains is the dragged icon. The pointer to the other one is not used after this.
    EXPECT_EQ(group->Get(0), dragged);
}

TEST_F(SwitchDesignFormTest, OpeningClearsStoredSelection)
{
    TSwitchDesignPage* page = fDesign->Get(0);
    auto* text = TResourceGraphicText::CreateManual(nullptr);
    page->ResourceGraphics()->AddToEnd(text);
    text->DoSelect(true, false);
    // Selection is set on the page before a window exists, as if it had been kept from earlier;
    // opening has to drop the item and the key.
    page->SetSelectedButton(bpTopRight);
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(page->ResourceGraphics()->SelectedCount(), 0);
    EXPECT_EQ(page->SelectedButton(), bpNone);
    EXPECT_FALSE(Act(form, "ActionSwitchDesignerSelectNone")->isEnabled());
    // The text is still on the page, so there is something to select even though nothing is
    // selected.
    EXPECT_TRUE(Act(form, "ActionSwitchDesignerSelectNext")->isEnabled());
}

TEST_F(SwitchDesignFormTest, MouseGoesToMainWindowWhichStartsDragsAfterCancellingTheMove)
{
    // The main window is the one that starts drags, so it has to exist before the mouse is used.
    TMainForm* main = CreateMainForm();
    ASSERT_NE(main, nullptr);
    TSwitchDesignMDIForm* form = Open();
    ASSERT_NE(form, nullptr);
    fDesign->SetSnapToGrid(false);
    TResourceGraphic* a = AddText(form);
    a->DoSetLocation(40, 40, gstAll);
    const QRect start = a->GetExtent(gstAll);
    QWidget* sw = form->VeskSwitch();
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, ControlPoint(start.center()));
    QTest::mouseMove(sw, ControlPoint(start.center() + QPoint(10, 10)));
    ASSERT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft() + QPoint(10, 10));
    // Inside the switch the gesture is a plain move of the item, and no drag is running yet.
    EXPECT_EQ(TDragLoop::Current(), nullptr);
    // Leaving the switch with the button down: the main window starts a drag
    // of the switch's item, and the item goes back to where the gesture began.
    QTest::mouseMove(sw, QPoint(-5, 150));
    TDragLoop* loop = TDragLoop::Current();
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(loop->DragObject()->SourceUIControl(), nullptr);
    EXPECT_EQ(loop->DragObject()->SourceUIControl()->fControl, sw);
    EXPECT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft());
    // The drag is ended before the button goes up. The release that follows must not bring the
    // cancelled move back.
    loop->Cancel();
    QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, QPoint(-5, 150));
    EXPECT_EQ(a->GetExtent(gstAll).topLeft(), start.topLeft());
}

TEST_F(SwitchDesignFormTest, OpensLibraryPageLists)
{
    FreeGlobalRepository();
    TGlobalRepository* library = MakeSyntheticSharedLibrary();
    SetGlobalRepository(library);
    // The lists are collected first and opened afterwards, so the tree is not walked while windows
    // open and close.
    QList<TResourcePageList*> lists;
    for (TResourceItem* node : library->Nodes()->SubNodes()->Items())
        if (auto* reference = dynamic_cast<TReferenceNode*>(node))
            if (auto* list = dynamic_cast<TResourcePageList*>(reference->Reference()))
                lists << list;
    // The flags note which kinds came up. Without them the test would pass on a repository that
    // holds neither kind, since the loop would skip everything.
    bool design = false, icons = false;
    for (TResourcePageList* list : lists) {
        if (!dynamic_cast<TDesignLibrary*>(list) && !dynamic_cast<TSymbolLibrary*>(list))
            continue;
        design |= dynamic_cast<TDesignLibrary*>(list) != nullptr;
        icons |= dynamic_cast<TSymbolLibrary*>(list) != nullptr;
        // Opened the same way as a layout: the list is asked to show its window, and the factory
        // has to supply this type.
        list->SetMDIFormVisible(true);
        auto* form = dynamic_cast<TSwitchDesignMDIForm*>(list->GetMDIForm());
        ASSERT_NE(form, nullptr) << list->GetCaption(ctCaption).toStdString();
        form->show();
        EXPECT_EQ(form->ListBoxPages()->Count(), list->Count());
        // An icon library's entries are as high as its icons and titles.
        EXPECT_EQ(form->ListBoxPages()->ItemHeight(), list->GetDrawHeight());
        EXPECT_EQ(GetHelpContext(form), 0); // the layout's own help is for layouts only
        EXPECT_EQ(form->VeskSwitch()->GetDynamicHelpContext(), 2);
        // A library's pages are not layout pages, so this is null here and code that uses it has
        // to expect that.
        EXPECT_EQ(form->ActiveSwitchDesignPage(), nullptr);
        // Another active page is followed.
        if (list->Count() > 1) {
            list->SetActivePage(list->Get(1));
            EXPECT_EQ(form->VeskSwitch()->BackgroundColor(), list->Get(1)->GetBackgroundColor());
        }
        // The window is closed before the next list opens its own, and before the repository
        // behind it is cleared away.
        list->SetMDIFormVisible(false);
    }
    EXPECT_TRUE(design && icons);
}
