// The program-wide managers: created once each, nil before and after.
#include "framework/global_managers.h"
#include <gtest/gtest.h>

// Takes the managers through one whole life: nil, created, created again, freed, freed again. The
// getters are asked at each stage, so nothing earlier in the process may have created the managers
// and left them there.
TEST(GlobalManagers, CreatedOnceAndNilBeforeAndAfter)
{
    ASSERT_EQ(GetUIManager(), nullptr);
    ASSERT_EQ(GetUndoManager(), nullptr);
    ASSERT_EQ(GetImageListManager(), nullptr);
    ASSERT_EQ(GetNetworkAdapterList(), nullptr);
    CreateGlobalManagers();
    TUIManager* ui = GetUIManager();
    TUndoManager* undo = GetUndoManager();
    TImageListManager* images = GetImageListManager();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(images, nullptr);
    ASSERT_NE(GetNetworkAdapterList(), nullptr);
    // Compared by address: these getters must hand out the very objects the manager getters give,
    // not second instances.
    EXPECT_EQ(GetBindingRefresher(), ui);
    EXPECT_EQ(GetUndoRecorder(), undo);
    EXPECT_EQ(GetPreviewImages(), images);
    CreateGlobalManagers(); // only what is missing
    EXPECT_EQ(GetUIManager(), ui);
    EXPECT_EQ(GetImageListManager(), images);
    // The library is not deleted here: FreeGlobalManagers has to clear it along with the managers,
    // as the nil check after it shows.
    SetGlobalRepository(TGlobalRepository::CreateManual());
    FreeGlobalManagers();
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_EQ(GetUIManager(), nullptr);
    EXPECT_EQ(GetUndoManager(), nullptr);
    EXPECT_EQ(GetImageListManager(), nullptr);
    EXPECT_EQ(GetNetworkAdapterList(), nullptr);
    EXPECT_EQ(GetBindingRefresher(), nullptr);
    EXPECT_EQ(GetUndoRecorder(), nullptr);
    EXPECT_EQ(GetPreviewImages(), nullptr);
    FreeGlobalManagers(); // nothing left: nothing happens
}
