// The switch layout window: opened by the page list, actions on the model.
#include "app_fixtures.h"

#include "app/switch_design_form.h"
#include "design/resource_graphic.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/vesk_error.h"

#include <QAction>
#include <QListWidget>
#include <QToolBar>

namespace {

class SwitchDesignFormTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetGlobalRepository(TGlobalRepository::CreateManual());
        fProject = TVeskIoTProject::New();
        fDesign = TSwitchDesign::CreateManual();
        fProject->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(fDesign));
        InstallSwitchDesignFormFactory();
    }
    void TearDown() override
    {
        fDesign->SetMDIFormVisible(false);
        RemoveSwitchDesignFormFactory();
        AppTest::TearDown();
    }
    TSwitchDesignMDIForm* Open()
    {
        fDesign->SetMDIFormVisible(true);
        return dynamic_cast<TSwitchDesignMDIForm*>(fDesign->GetMDIForm());
    }
    TVeskIoTProject* fProject = nullptr;
    TSwitchDesign* fDesign = nullptr;
};

} // namespace

TEST_F(SwitchDesignFormTest, RefusesOtherResources)
{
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

    TResourceGraphic* group = form->ActiveResourcePage()->ResourceGraphics();
    const int before = group->Count();
    // Nothing selected: moving is off, removing too.
    EXPECT_FALSE(form->Action(QStringLiteral("ActionSwitchDesignerMoveLeft"))->isEnabled());
    EXPECT_FALSE(form->Action(QStringLiteral("ActionSwitchDesignerRemoveGraphicalResource"))->isEnabled());
    QAction* add = form->Action(QStringLiteral("ActionSwitchDesignerAddTextResource"));
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    ASSERT_EQ(group->Count(), before + 1);
    TResourceGraphic* text = group->SelectedSingleItem();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(form->Action(QStringLiteral("ActionSwitchDesignerRemoveGraphicalResource"))->isEnabled());

    // A move by one pixel.
    const QRect extent = text->GetExtent(gstAll);
    QAction* right = form->Action(QStringLiteral("ActionSwitchDesignerMoveRight"));
    if (right->isEnabled()) {
        right->trigger();
        EXPECT_EQ(text->GetExtent(gstAll).topLeft(), extent.topLeft() + QPoint(1, 0));
    }
    // Esc clears, Tab-like next selects again.
    form->Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->trigger();
    EXPECT_EQ(group->SelectedCount(), 0);
    EXPECT_FALSE(form->Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->isEnabled());
    form->Action(QStringLiteral("ActionSwitchDesignerSelectNext"))->trigger();
    EXPECT_EQ(group->SelectedSingleItem(), group->FirstItem());

    // Remove: selected items go; none left selected when all were selected.
    form->Action(QStringLiteral("ActionSwitchDesignerSelectAll"))->trigger();
    form->Action(QStringLiteral("ActionSwitchDesignerRemoveGraphicalResource"))->trigger();
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(group->SelectedCount(), 0);

    // Live test: add and remove are off.
    fProject->SetLiveTest(true);
    form->LiveTestChanged();
    EXPECT_FALSE(add->isEnabled());
    fProject->SetLiveTest(false);
    form->LiveTestChanged();
    EXPECT_TRUE(add->isEnabled());
}
