// Switch layout pages on design backgrounds and with icons from icon libraries.
#include "design/design_library.h"
#include "design/library_services.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "design_fixtures.h"
#include "key_fixtures.h"
#include "platform/prompt_service.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace
{
using vesk::platform::TScriptedPromptService;

// Checks what happens when library pages, icons and variables are dropped on a switch layout page,
// and what the page then reports as usage. A test project supplies the page and both libraries,
// and a binding stands for the switch as source and target of a drag. Drop sends the drag to the
// page and returns its answer, while a scripted prompt service gives the queued replies and
// records the questions. Answers therefore have to be queued before the drop that asks.
struct SwitchLibraryFixture : ::testing::Test
{
    // Declared first because the members below are built from it in the order of their
    // declaration; the binding also needs the switch above it.
    TKeyProject fProject;
    TSwitchDesignPage* fPage = fProject.Page();
    TDesignLibrary* fDesign = fProject.Add(TDesignLibrary::CreateManual());
    TSymbolLibrary* fIcons = fProject.Add(TSymbolLibrary::CreateManual());
    TVeskSwitch fSwitch;
    void* fBinding = fProject.fBindings.Bind(&fSwitch);
    // Does not own the service. The pointer is taken before ownership moves away and must not be
    // used once the destructor has removed the service.
    TScriptedPromptService* fPrompts = nullptr;

    SwitchLibraryFixture()
    {
        auto prompts = std::make_unique<TScriptedPromptService>();
        fPrompts = prompts.get();
        vesk::platform::SetPromptService(std::move(prompts));
    }
    ~SwitchLibraryFixture() override { vesk::platform::SetPromptService(nullptr); }
    // With aDrop false the page is merely asked whether it would accept, as while hovering. The
    // result is 0 when it refuses. In aMode the tests pass 1 for Shift and 2 for Ctrl.
    int Drop(TResourceItem* aItem, const QPoint& aClient, bool aDrop = true, int aMode = 0)
    {
        int accept = 0;
        fPage->DragOverDrop(aDrop, aItem, fBinding, fBinding, aMode, aClient, QPoint(), accept);
        return accept;
    }
    QList<TResourceGraphicSymbolLink*> Links() const
    {
        // Keeps the order of the page, so an icon added later comes after the earlier ones.
        QList<TResourceGraphicSymbolLink*> links;
        for (TResourceItem* item : fPage->ResourceGraphics()->Items())
            if (auto* link = dynamic_cast<TResourceGraphicSymbolLink*>(item))
                links << link;
        return links;
    }
};
} // namespace

TEST_F(SwitchLibraryFixture, AnIconDroppedOnAnIconsCentreAsks)
{
    TSymbolLibraryPage* light = fIcons->FindPage(stLight, sstLightDefault);
    TSymbolLibraryPage* shutter = fIcons->FindPage(stShading, sstShadingShutter);
    // The same point is used for each drop, so the later icons land on the centre of the first.
    const QPoint where = TVeskSwitch::FullDisplayRect().topLeft() + QPoint(80, 90);
    EXPECT_EQ(Drop(light, where, false), 1);
    EXPECT_EQ(Drop(light, where, false, 1), 0); // Shift: no icon
    EXPECT_EQ(Drop(light, where), 1);
    // A count of 1 also shows that the hover query above accepted the icon without adding it.
    ASSERT_EQ(Links().size(), 1);
    TResourceGraphicSymbolLink* first = Links().first();
    EXPECT_EQ(fPage->ResourceGraphics()->SelectedSingleItem(), first);
    EXPECT_TRUE(fPrompts->Records().isEmpty());

    // Cancel: the page stays as it was.
    fPrompts->AddAnswer(QStringLiteral("Cancel"));
    Drop(shutter, where);
    ASSERT_EQ(fPrompts->Records().size(), 1);
    EXPECT_EQ(fPrompts->Records()[0].text,
              QStringLiteral("An dieser Position befindet sich bereits ein Icon! Wollen Sie dieses Icon durch das neue Icon ersetzen?"));
    EXPECT_EQ(fPrompts->Records()[0].kind, vesk::platform::TPromptKind::pkInformation);
    ASSERT_EQ(Links().size(), 1);
    EXPECT_EQ(first->GetSymbolLibraryPage(), light);

    // Yes: the icon there shows the new one.
    fPrompts->AddAnswer(QStringLiteral("Yes"));
    Drop(shutter, where);
    ASSERT_EQ(Links().size(), 1);
    // The existing link is pointed at another library page instead of being replaced by a new
    // object, so first stays valid and selected.
    EXPECT_EQ(first->GetSymbolLibraryPage(), shutter);
    EXPECT_EQ(fPage->ResourceGraphics()->SelectedSingleItem(), first);

    // No: both stay, the new one selected.
    fPrompts->AddAnswer(QStringLiteral("No"));
    Drop(light, where);
    ASSERT_EQ(Links().size(), 2);
    EXPECT_EQ(fPage->ResourceGraphics()->SelectedSingleItem(), Links()[1]);
}

TEST_F(SwitchLibraryFixture, DesignPagesGiveTheBackground)
{
    TDesignLibraryPage* weather = fDesign->FindPage(ttScreensaver, tiWeather);
    const QPoint onDisplay = TVeskSwitch::FullDisplayRect().center();
    EXPECT_EQ(Drop(weather, onDisplay, true, 2), 0); // Ctrl: not on the switch
    // A background is answered with 3, an icon with 1, so the value tells the two kinds of drop
    // apart.
    EXPECT_EQ(Drop(weather, onDisplay), 3);
    EXPECT_EQ(fPage->DesignLibrary(), fDesign);
    EXPECT_EQ(fPage->TileType(), ttScreensaver);
    EXPECT_EQ(fPage->TileInfo(), tiWeather);
    EXPECT_EQ(fPage->UsedDesignLibraryPage(), weather);

    // On the page list box: a new page with that background, under the point.
    QListWidget box;
    box.addItem(QStringLiteral("1"));
    void* boxBinding = fProject.fBindings.Bind(&box);
    TDesignLibraryPage* four = fDesign->FindPage(ttFourTiles, tiCenter);
    int accept = 0;
    fProject.fDesign->DragOverDrop(true, four, boxBinding, boxBinding, 0, box.visualItemRect(box.item(0)).center(), QPoint(), accept);
    EXPECT_EQ(accept, 1);
    ASSERT_EQ(fProject.fDesign->Count(), 2);
    // The new page takes index 0, the place of the list entry under the pointer, and the earlier
    // page moves behind it.
    TSwitchDesignPage* made = fProject.Page(0);
    EXPECT_NE(made, fPage);
    EXPECT_EQ(made->UsedDesignLibraryPage(), four);
    EXPECT_EQ(fProject.fBindings.fSetValues.last().second, made);

    // Removing the library clears it from the pages.
    fProject.fProject->Notification(NotificationCode::ReferenceRemoved, fDesign, nullptr, nullptr);
    // The page must drop its reference when told of the removal; with the library gone, no
    // background page can be found either.
    EXPECT_EQ(fPage->DesignLibrary(), nullptr);
    EXPECT_EQ(fPage->UsedDesignLibraryPage(), nullptr);
}

TEST_F(SwitchLibraryFixture, AVariableOnAnEmptySpotBindsTheBackgroundSlot)
{
    auto* variable = fProject.Add(new TTestVariable());
    fPage->SetDesignLibrary(fDesign);
    TDesignLibraryPage* background = fDesign->FindPage(ttOneBigTile, tiNone);
    // The slot belongs to the library's background page, not to the layout page. It covers (10,
    // 10) to (109, 29), so the drop at (20, 15) hits it although the layout page itself is empty
    // there.
    TResourceGraphicText* slot = AddText(background, nullptr, QRect(10, 10, 100, 20));
    slot->SetAssignmentMode(ramDataAssignment);
    slot->SetDynamicDataAssignment(rdaValue2);
    ASSERT_EQ(slot->AssignmentMode(), ramDataAssignment);

    int accept = 0;
    const QPoint over = TVeskSwitch::FullDisplayRect().topLeft() + QPoint(20, 15);
    fPage->ResourceGraphics()->DragOverDrop(true, variable, fBinding, fBinding, 0, over, QPoint(), accept);
    EXPECT_EQ(accept, 3);
    EXPECT_EQ(fSwitch.ExtraFocusRect(), slot->GetExtent(gstAll));
    EXPECT_EQ(fPage->BackgroundDatasetList()->FindByDataAssignment(rdaValue2)->Variable(), variable);
    // The variable is stored in the layout page's own list under rdaValue2. The slot in the
    // library stays unbound, so other pages with the same background are not affected.
    EXPECT_EQ(slot->LocalDataset()->Variable(), nullptr);
}

TEST_F(SwitchLibraryFixture, UsageStatisticsOfLayoutsAndBackgrounds)
{
    QStringList collected;
    LibraryServices().CollectAnalyticsProperty = [&](VeskLibrary::TAnalyticPropertyType aType, const QString& aName, int aCount) {
        collected << QStringLiteral("%1 %2 %3").arg(int(aType)).arg(aName).arg(aCount);
    };
    fDesign->SetEditName(QStringLiteral("Modern"));
    fPage->SetDesignLibrary(fDesign);
    fPage->SetTileType(ttScreensaver);
    // This second page has no library. It raises PageCount to 2 but adds no background entry, so
    // Modern is still counted once.
    fProject.fDesign->AddToEnd(new TSwitchDesignPage());
    fProject.fDesign->Notification(NotificationCode::CollectAnalytics, nullptr, nullptr, nullptr);
    // The callback refers to the local list, so it has to be removed before the test returns.
    LibraryServices().CollectAnalyticsProperty = nullptr;
    EXPECT_EQ(collected, (QStringList{QStringLiteral("%1 Modern 1").arg(int(VeskLibrary::aptScreenSaver)),
                                      QStringLiteral("%1 Count 1").arg(int(VeskLibrary::aptSwitchDesign)),
                                      QStringLiteral("%1 PageCount 2").arg(int(VeskLibrary::aptSwitchDesign))}));
}
