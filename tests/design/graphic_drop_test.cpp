// Items and variables dropped onto the simulated switch, and drag images.
#include "design_fixtures.h"
#include "key_fixtures.h"
#include "live/mqtt_broker.h"
#include "live/system_variable.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace
{
// An icon-like leaf: its stored position is its centre.
class TCentredGraphic : public TTestGraphic
{
public:
    bool CenterOrigin() const override { return true; }
};

// The order of the members matters: the page and the binding are initialised from the project and
// the switch declared above them, and C++ initialises members in the order of declaration.
struct DropFixture : ::testing::Test
{
    TKeyProject fProject;
    TSwitchDesignPage* fPage = fProject.Page();
    TVeskSwitch fSwitch;
    void* fBinding = fProject.fBindings.Bind(&fSwitch);
    // Client coordinates of a display point.
    static QPoint Client(int aX, int aY) { return TVeskSwitch::FullDisplayRect().topLeft() + QPoint(aX, aY); }
    // The page's list receives the graphic, and the returned pointer is for the test's checks.
    TTestGraphic* Add(const QRect& aPosAndSize)
    {
        TTestGraphic* g = TTestGraphic::Make(aPosAndSize);
        fPage->ResourceGraphics()->AddToEnd(g);
        return g;
    }
    // The same binding is passed as source and as target. The accept code starts at 0 and is
    // returned, so 0 means that nothing took the item; the return value of DragOverDrop is not
    // looked at.
    int Drag(TResourceItem* aItem, int aMode, const QPoint& aClient, bool aDrop, const QPoint& aHotSpot = {})
    {
        int accept = 0;
        fPage->ResourceGraphics()->DragOverDrop(aDrop, aItem, fBinding, fBinding, aMode, aClient, aHotSpot, accept);
        return accept;
    }
};
} // namespace

TEST_F(DropFixture, APlacedItemIsClampedToTheDisplay)
{
    // Without snapping the expected positions follow directly from the drop point, the hot spot
    // and the clamping.
    fSwitch.SetSnapToGrid(false);
    TTestGraphic* item = Add(QRect(10, 10, 64, 16));
    // The drop point lies just past the bottom right corner. The item is moved back until it fits:
    // 176 - 64 = 112 and 184 - 16 = 168.
    item->PlaceAtDropPoint(&fSwitch, QPoint(0, 0), Client(176, 184));
    EXPECT_EQ(item->GetExtent(gstAll).topLeft(), QPoint(112, 168));
    // The hot spot is where the item was grabbed, so it is subtracted: 50 - 30 = 20 and 40 - 8 =
    // 32.
    item->PlaceAtDropPoint(&fSwitch, QPoint(30, 8), Client(50, 40));
    EXPECT_EQ(item->GetExtent(gstAll).topLeft(), QPoint(20, 32));
    // A list box counts from its frame.
    QListWidget box;
    item->PlaceAtDropPoint(&box, QPoint(0, 0), QPoint(12, 12));
    EXPECT_EQ(item->GetExtent(gstAll).topLeft(), QPoint(10, 10));
}

TEST_F(DropFixture, AltInvertsSnappingAndCentresSnap)
{
    const QPoint raw(37, 53);
    const QPoint snapped = fSwitch.SnapPointToGridPoints(raw);
    // If the raw point were already on the grid, snapped and free placement would give the same
    // result and the cases below would prove nothing.
    ASSERT_NE(snapped, raw);
    const struct
    {
        bool Snap;
        quint32 Keys;
        bool Snapped;
    } cases[] = {{true, 0, true}, {true, vesk::platform::mkAlt, false}, {false, 0, false}, {false, vesk::platform::mkAlt, true}};
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the held keys of one case do not reach the next.
        THeldKeys keys(c.Keys);
        fSwitch.SetSnapToGrid(c.Snap);
        TTestGraphic* item = Add(QRect(0, 0, 20, 20));
        item->PlaceAtDropPoint(&fSwitch, QPoint(0, 0), Client(raw.x(), raw.y()));
        EXPECT_EQ(item->GetExtent(gstAll).topLeft(), c.Snapped ? snapped : raw) << c.Snap << " " << c.Keys;
    }

    // An item stored by its centre snaps with its centre.
    THeldKeys none(0);
    fSwitch.SetSnapToGrid(true);
    auto* icon = new TCentredGraphic();
    icon->SetPosAndSize(QRect(50, 50, 30, 30));
    fPage->ResourceGraphics()->AddToEnd(icon);
    // The corner is dropped 15 to the left of and above the raw point, half of the size 30. This
    // puts the centre on the raw point, and the centre is what must reach the grid.
    icon->PlaceAtDropPoint(&fSwitch, QPoint(0, 0), Client(raw.x() - 15, raw.y() - 15));
    EXPECT_EQ(TResourceGraphic::ExtentCentre(icon->GetExtent(gstAll)), snapped);
}

TEST_F(DropFixture, VariableWithShiftOrAltShowsNoFrame)
{
    auto* variable = fProject.Add(new TTestVariable());
    // Covers the whole display, so the refusal below comes from the mode and not from an empty
    // spot.
    Add(QRect(0, 0, 176, 184));
    for (int mode : {1, 3}) {
        // A frame left over from an earlier position must be removed by a refused drag, not just
        // left undrawn.
        fSwitch.SetExtraFocusRect(QRect(1, 1, 5, 5));
        EXPECT_EQ(Drag(variable, mode, Client(50, 50), false), 0);
        EXPECT_TRUE(fSwitch.ExtraFocusRect().isEmpty()) << mode;
    }
}

TEST_F(DropFixture, VariableWithCtrlMakesACentredSelectedText)
{
    auto* variable = fProject.Add(new TTestVariable());
    TTestGraphic* other = Add(QRect(0, 0, 20, 20));
    other->DoSelect(true, false);
    // The frame while dragging is centred on the cursor.
    EXPECT_EQ(Drag(variable, 2, Client(100, 100), false), 5);
    // The new text is 64x16, so its frame begins at 100 - 32 = 68 and 100 - 8 = 92.
    EXPECT_EQ(fSwitch.ExtraFocusRect(), QRect(68, 92, 64, 16));
    // Dragging shows the frame but creates nothing; the text is added on the drop.
    EXPECT_EQ(fPage->ResourceGraphics()->Count(), 1);

    fSwitch.SetSnapToGrid(false);
    const int steps = fProject.fUndo.fSteps;
    EXPECT_EQ(Drag(variable, 2, Client(100, 100), true, QPoint(4, 2)), 5);
    EXPECT_EQ(fProject.fUndo.fSteps, steps + 1);
    ASSERT_EQ(fPage->ResourceGraphics()->Count(), 2);
    auto* text = dynamic_cast<TResourceGraphicText*>(fPage->ResourceGraphics()->Get(1));
    ASSERT_NE(text, nullptr);
    // The hot spot (4, 2) moves the centre to (96, 98), and half of 64x16 is taken off: 96 - 32 =
    // 64 and 98 - 8 = 90.
    EXPECT_EQ(text->GetExtent(gstAll), QRect(64, 90, 64, 16)); // centre at the drop point less the hot spot
    EXPECT_EQ(fPage->ResourceGraphics()->SelectedSingleItem(), text);
    EXPECT_FALSE(other->IsSelected());
    EXPECT_EQ(text->LocalDataset()->Variable(), variable);

    // Near the edge the display wins.
    Drag(variable, 2, Client(175, 183), true);
    // QRect::bottomRight() is the last point inside, so (175, 183) is the corner of a display of
    // 176x184.
    EXPECT_EQ(fPage->ResourceGraphics()->Get(2)->GetExtent(gstAll).bottomRight(), QPoint(175, 183));
}

TEST_F(DropFixture, VariableWithoutModifierBindsTheTextUnderTheCursor)
{
    auto* variable = fProject.Add(new TTestVariable());
    TResourceGraphicText* text = AddText(fPage, nullptr, QRect(30, 30, 80, 20));
    TTestGraphic* selected = Add(QRect(120, 120, 20, 20));
    selected->DoSelect(true, false);
    EXPECT_EQ(Drag(variable, 0, Client(40, 40), false), 3);
    EXPECT_EQ(fSwitch.ExtraFocusRect(), text->GetExtent(gstAll));
    // While dragging, the frame moves to the text under the cursor, so the graphic selected before
    // is remembered on the binding.
    EXPECT_EQ(fProject.fBindings.fRemembered, selected); // the selection before the drag
    // Hovering reports the same code 3 as the drop but leaves the text unbound.
    EXPECT_EQ(text->LocalDataset()->Variable(), nullptr);
    EXPECT_EQ(Drag(variable, 0, Client(40, 40), true), 3);
    EXPECT_EQ(text->LocalDataset()->Variable(), variable);
    // An empty spot without a background design: nothing.
    EXPECT_EQ(Drag(variable, 0, Client(5, 170), false), 0);
    EXPECT_TRUE(fSwitch.ExtraFocusRect().isEmpty());
}

TEST_F(DropFixture, ItemsDroppedOnKeys)
{
    auto* variable = fProject.Add(new TTestVariable());
    auto* broker = fProject.Add(new TResourceMQTTBroker());
    const QPoint topRight = TVeskSwitch::GetButtonRect(bpTopRight).center();
    const QPoint bottomLeft = TVeskSwitch::GetButtonRect(bpBottomLeft).center();
    int accept = 0;
    // A variable binds the key's LED and selects the key.
    EXPECT_FALSE(fPage->DragOverDrop(false, variable, fBinding, fBinding, 0, topRight, QPoint(), accept));
    EXPECT_EQ(accept, 3);
    EXPECT_EQ(fSwitch.ExtraFocusButton(), bpTopRight);
    EXPECT_EQ(fPage->GetResourceLED(bpTopRight)->LEDVariable(), nullptr);
    accept = 0;
    fPage->DragOverDrop(true, variable, fBinding, fBinding, 0, topRight, QPoint(), accept);
    EXPECT_EQ(fPage->GetResourceLED(bpTopRight)->LEDVariable(), variable);
    EXPECT_EQ(fPage->SelectedButton(), bpTopRight);

    // A broker on a key without functions adds one; on a key with functions it is applied to them.
    accept = 0;
    fPage->DragOverDrop(true, broker, fBinding, fBinding, 0, bottomLeft, QPoint(), accept);
    TResourceButtonList* list = fPage->GetResourceButton(bpBottomLeft);
    // Guards the access to entry 0 below.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Get(0)->DirectMQTTCommandBroker(), broker);
    EXPECT_EQ(fPage->SelectedButton(), bpBottomLeft);
    // Gives the existing function another mode, so the second drop has something to change. The
    // count stays 1 and the mode goes back to the direct command.
    list->Get(0)->SetFunctionMode(bfmStopSound);
    fPage->DragOverDrop(true, broker, fBinding, fBinding, 0, bottomLeft, QPoint(), accept);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Get(0)->FunctionMode(), bfmDirectMQTTCommand);

    // Off the keys: no key, no frame around one.
    accept = 0;
    fPage->DragOverDrop(false, variable, fBinding, fBinding, 0, QPoint(2, 2), QPoint(), accept);
    EXPECT_EQ(accept, 0);
    EXPECT_EQ(fSwitch.ExtraFocusButton(), bpNone);
}

TEST_F(DropFixture, LEDsFollowTheirVariable)
{
    auto* variable = fProject.Add(new TTestVariable());
    TResourceLED* led = fPage->GetResourceLED(bpTopLeft);
    led->SetLEDStaticColor(vkcRed);
    EXPECT_EQ(led->GetUsedLEDColor(), vkcRed);
    led->SetLEDVariable(variable);
    EXPECT_EQ(led->GetUsedLEDColor(), vkcOff); // no rules: off
    // Cleared after the LED was set up, so that a flag found later comes from the value change.
    fPage->PageUpdateFlags = 0;
    // This second page is in the design but is not the one shown. Its LED has the same variable,
    // yet the value change must not mark it.
    fProject.fDesign->AddToEnd(new TSwitchDesignPage());
    TSwitchDesignPage* inactive = fProject.Page(1);
    inactive->GetResourceLED(bpTopLeft)->SetLEDVariable(variable);
    inactive->PageUpdateFlags = 0;
    variable->DoValueChange(QStringLiteral("7"), false);
    EXPECT_NE(fPage->PageUpdateFlags.load() & gufLEDColorChange, 0);
    EXPECT_EQ(inactive->PageUpdateFlags.load() & gufLEDColorChange, 0);

    // A system variable never sets an LED colour.
    TResourceSystemVariable* brightness = fProject.Add(TResourceSystemVariable::CreateManual(rsvtSwitchBrightness));
    TResourceLED* other = fPage->GetResourceLED(bpBottomRight);
    other->SetLEDStaticColor(vkcWhite);
    other->SetLEDVariable(brightness);
    brightness->DoValueChange(QStringLiteral("80"), false);
    // Not white, because a bound variable takes precedence over the static colour even if it
    // supplies none.
    EXPECT_EQ(other->GetUsedLEDColor(), vkcOff);

    // Removing the variable from the project brings the static colour back.
    fProject.fProject->Notification(NotificationCode::ReferenceRemoved, variable, nullptr, nullptr);
    EXPECT_EQ(led->LEDVariable(), nullptr);
    EXPECT_EQ(led->GetUsedLEDColor(), vkcRed);
}

TEST_F(DropFixture, DragImages)
{
    // This graphic is on no page, and without one there is no drag image.
    std::unique_ptr<TTestGraphic> loose(TTestGraphic::Make(QRect(0, 0, 10, 10)));
    EXPECT_EQ(loose->GetDragImage(), nullptr);
    TTestGraphic* item = Add(QRect(40, 30, 12, 6));
    item->fColor = 0xFF123456;
    QImage* image = item->GetDragImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(12, 6));
    EXPECT_EQ(Pixel(*image, 0, 0), 0x123456u);
    // Two opposite corners with the same colour show that the item fills the image and was drawn
    // from (0, 0), not at its page position (40, 30).
    EXPECT_EQ(Pixel(*image, 11, 5), 0x123456u);
    // The caller has to give the bitmap back through the counted objects rather than delete it.
    GetCountedObjects()->FreeBitmap(image);
}
