// The property panels inside the switch layout window: which exist for a
// page list, which show for the selection, and which expand by themselves.
#include "panel_fixtures.h"

#include "app/editors/resource_editors.h"
#include "app/panels/graphic_panels.h"
#include "app/panels/key_panels.h"
#include "app/panels/layout_panels.h"
#include "app/panels/switch_design_panels.h"
#include "app/switch_design_form.h"
#include "controls/category_panel.h"
#include "controls/control_props.h"
#include "design/design_library.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "design/symbol_library.h"

#include <QAction>
#include <QImage>
#include <QToolBar>
#include <QToolButton>

#include <initializer_list>

namespace {

// Opens real layout windows and reads the panel column in them. A test changes the model or
// triggers a window action, calls Changed() so that the window looks at the selection again, and
// then compares the captions of the panels or the resource that the frame inside a panel is opened
// on.
class SwitchDesignPanelsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // The base class prepares the project first; the factory must be in place before the first
        // Open(), which needs it to get a window.
        PanelTest::SetUp();
        InstallSwitchDesignFormFactory();
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp. The windows close while their page lists and the
        // factory still exist, and the base class takes down the rest afterwards.
        for (TResourcePageList* list : fOpened)
            list->SetMDIFormVisible(false);
        RemoveSwitchDesignFormFactory();
        PanelTest::TearDown();
    }
    TSwitchDesignMDIForm* Open(TResourcePageList* aList)
    {
        // Noted before the window is shown, so TearDown closes it even when a failed ASSERT leaves
        // the test early.
        fOpened << aList;
        aList->SetMDIFormVisible(true);
        // The cast gives nullptr if there is no window or one of another kind, which is why some
        // tests assert the result before using it.
        return dynamic_cast<TSwitchDesignMDIForm*>(aList->GetMDIForm());
    }
    static QStringList Captions(const TSwitchDesignPanels* aPanels)
    {
        // Hidden panels are included: this list tells which panels exist for a window, Shown()
        // which of them are on view.
        QStringList captions;
        for (TCategoryPanel* p : aPanels->Panels())
            captions << p->Caption();
        return captions;
    }
    static QStringList Shown(const TSwitchDesignPanels* aPanels)
    {
        // Only the panel's own hidden state counts. A collapsed panel is still shown, and so is
        // one inside a column that is hidden as a whole.
        QStringList captions;
        for (TCategoryPanel* p : aPanels->Panels())
            if (!p->isHidden())
                captions << p->Caption();
        return captions;
    }
    QList<TResourcePageList*> fOpened;
};

} // namespace

TEST_F(SwitchDesignPanelsTest, EachPageListGetsItsPanelsInOrder)
{
    TSwitchDesignMDIForm* form = Open(fDesign);
    ASSERT_NE(form, nullptr);
    TSwitchDesignPanels* panels = form->Panels();
    ASSERT_NE(panels, nullptr);
    // Positions 3 and 4 are left out of both comparisons. The key and LED panels belong to this
    // window too, and their captions change with the selected key, as the next test shows.
    EXPECT_EQ(Captions(panels).mid(0, 3), (QStringList{QStringLiteral("Allgemeines"), QStringLiteral("Seite"), QStringLiteral("Icon")}));
    EXPECT_EQ(Captions(panels).mid(5), (QStringList{QStringLiteral("Text"), QStringLiteral("Animation/Bild")}));
    // 3 compared at the front, 2 at the end and the 2 skipped in between.
    EXPECT_EQ(panels->Panels().size(), 7);
    // Nothing selected on opening: the layout and the page show.
    EXPECT_EQ(Shown(panels), (QStringList{QStringLiteral("Allgemeines"), QStringLiteral("Seite")}));
    auto* common = TSwitchDesignPanels::Frame<TSwitchDesignCommonSettingsFrame>(panels->fSwitchDesignCommonSettingsCategoryPanel);
    ASSERT_NE(common, nullptr);
    // The common panel works on the whole page list, the page panel on a single page of it.
    EXPECT_EQ(common->Resource(), fDesign);
    auto* page = TSwitchDesignPanels::Frame<TSwitchDesignPageSettingsFrame>(panels->fSwitchDesignPageSettingsCategoryPanel);
    EXPECT_EQ(page->Resource(), Page());

    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TSwitchDesignMDIForm* designForm = Open(designs);
    ASSERT_NE(designForm, nullptr);
    // A background design has no icon, key or LED panel.
    EXPECT_EQ(Captions(designForm->Panels()), (QStringList{QStringLiteral("Hintergrunddesign"), QStringLiteral("Seite"),
                                                          QStringLiteral("Text"), QStringLiteral("Animation/Bild")}));
    TSymbolLibrary* icons = Add(TSymbolLibrary::CreateManual());
    TSwitchDesignMDIForm* iconForm = Open(icons);
    ASSERT_NE(iconForm, nullptr);
    // An icon library also goes without the page panel.
    EXPECT_EQ(Captions(iconForm->Panels()),
              (QStringList{QStringLiteral("Iconbibliothek"), QStringLiteral("Text"), QStringLiteral("Animation/Bild")}));
}

TEST_F(SwitchDesignPanelsTest, SelectionBringsUpTheMatchingPanels)
{
    TSwitchDesignMDIForm* form = Open(fDesign);
    TSwitchDesignPanels* panels = form->Panels();
    // A key: its function list and LED, named after the key.
    Page()->SetSelectedButton(bpBottomRight);
    // Selecting the key on the page is a change of the model; this call makes the window bring its
    // panels in line with it.
    form->Changed(nullptr);
    EXPECT_TRUE(Shown(panels).contains(QStringLiteral("Rechte untere Taste")));
    EXPECT_TRUE(Shown(panels).contains(QStringLiteral("Rechte untere LED")));
    auto* keys = TSwitchDesignPanels::Frame<TButtonSettingsFrame>(panels->fButtonSettingsCategoryPanel);
    EXPECT_EQ(keys->ResourceButtonList(), Page()->GetResourceButton(bpBottomRight));
    auto* led = TSwitchDesignPanels::Frame<TLEDSettingsFrame>(panels->fLEDSettingsCategoryPanel);
    EXPECT_EQ(led->Resource(), Page()->GetResourceLED(bpBottomRight));

    // A text: the key goes, the text panel comes, opened on it.
    form->Action(QStringLiteral("ActionSwitchDesignerAddTextResource"))->trigger();
    // Adding a text through the action also selects it, so the new item can be fetched as the
    // selected one.
    TResourceGraphic* text = Page()->ResourceGraphics()->SelectedSingleItem();
    ASSERT_NE(text, nullptr);
    // The key chosen above may still be selected. It is cleared if so, to leave the text as the
    // only thing the panels can react to.
    if (Page()->SelectedButton() != bpNone) {
        Page()->SetSelectedButton(bpNone);
        form->Changed(nullptr);
    }
    EXPECT_TRUE(Shown(panels).contains(QStringLiteral("Text")));
    EXPECT_FALSE(Shown(panels).contains(QStringLiteral("Rechte untere Taste")));
    // The frame fetched earlier is still there, but hiding its panel has closed it: it no longer
    // refers to the key's function list.
    EXPECT_EQ(keys->ResourceButtonList(), nullptr);
    auto* textFrame = TSwitchDesignPanels::Frame<TGraphicTextSettingsFrame>(panels->fGraphicTextSettingsCategoryPanel);
    EXPECT_EQ(textFrame->Resource(), text);
    // The text panel opens out by itself when a text is selected; the user does not have to expand
    // it.
    EXPECT_FALSE(panels->fGraphicTextSettingsCategoryPanel->Collapsed());

    // Nothing: the text panel is hidden, collapsed and closed.
    form->Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->trigger();
    form->Changed(nullptr);
    EXPECT_TRUE(panels->fGraphicTextSettingsCategoryPanel->isHidden());
    EXPECT_TRUE(panels->fGraphicTextSettingsCategoryPanel->Collapsed());
    EXPECT_EQ(textFrame->Resource(), nullptr);

    // The live test hides the whole column.
    fProject->SetLiveTest(true);
    // The project holds the flag, but the window has to be told about it.
    form->LiveTestChanged();
    // The container around the group is hidden, not the single panels. Their own state survives
    // and is right again when the live test ends.
    EXPECT_TRUE(panels->CategoryPanelGroup()->parentWidget()->isHidden());
    fProject->SetLiveTest(false);
    form->LiveTestChanged();
    EXPECT_FALSE(panels->CategoryPanelGroup()->parentWidget()->isHidden());
}

TEST_F(SwitchDesignPanelsTest, CommonPanelExpandsForAnEmptyLayoutUnlessTheUserChoseOtherwise)
{
    TSwitchDesignMDIForm* form = Open(fDesign);
    TSwitchDesignPanels* panels = form->Panels();
    TCategoryPanel* common = panels->fSwitchDesignCommonSettingsCategoryPanel;
    // The starting condition of the whole test: the panel expands by itself only because nothing
    // has been laid out yet.
    ASSERT_TRUE(panels->PageIsEmpty());
    EXPECT_FALSE(common->Collapsed());

    // A first item: no longer empty, collapsed on the next selection change.
    form->Action(QStringLiteral("ActionSwitchDesignerAddTextResource"))->trigger();
    form->Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->trigger();
    // Collapsing happens when the selection is looked at again, so the state is checked after this
    // call and not straight after adding the text.
    form->Changed(nullptr);
    EXPECT_FALSE(panels->PageIsEmpty());
    EXPECT_TRUE(common->Collapsed());

    // Expanded by hand: it stays through selection changes.
    common->Expand();
    // The tag records the user's choice: 1 for expanded, 2 for collapsed. Once it is set, the
    // automatic rule leaves the panel alone.
    EXPECT_EQ(ComponentTag(common), 1);
    // Two selection changes on a layout with content. Without the tag the panel would collapse
    // here as it did above.
    form->Action(QStringLiteral("ActionSwitchDesignerSelectAll"))->trigger();
    form->Changed(nullptr);
    form->Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->trigger();
    form->Changed(nullptr);
    EXPECT_FALSE(common->Collapsed());

    // Collapsed by hand: it stays even when the layout is empty again.
    common->Collapse();
    EXPECT_EQ(ComponentTag(common), 2);
    form->Action(QStringLiteral("ActionSwitchDesignerSelectAll"))->trigger();
    // Removes what is selected, here everything, which empties the layout. Without the tag the
    // panel would now expand as it did on opening.
    form->Action(QStringLiteral("ActionSwitchDesignerRemoveGraphicalResource"))->trigger();
    form->Changed(nullptr);
    EXPECT_TRUE(panels->PageIsEmpty());
    EXPECT_TRUE(common->Collapsed());
}

TEST_F(SwitchDesignPanelsTest, AnotherPageDeselectsAndReopensThePagePanel)
{
    // The second page is added before the window opens, so the window knows both pages from the
    // start while the first one is active.
    auto* second = new TSwitchDesignPage();
    fDesign->AddToEnd(second);
    TSwitchDesignMDIForm* form = Open(fDesign);
    TSwitchDesignPanels* panels = form->Panels();
    auto* pageFrame = TSwitchDesignPanels::Frame<TSwitchDesignPageSettingsFrame>(panels->fSwitchDesignPageSettingsCategoryPanel);
    EXPECT_EQ(pageFrame->Resource(), Page());
    // Neither page has been given a graphic, yet two pages are enough for the layout not to count
    // as empty.
    EXPECT_FALSE(panels->PageIsEmpty());

    auto* text = TResourceGraphicText::CreateManual(nullptr);
    second->ResourceGraphics()->AddToEnd(text);
    // The second page gets a selected text and a selected key while it is not active. Both must be
    // gone after the switch, although this window did not set them.
    second->ResourceGraphics()->SetSelectedSingleItem(text);
    second->SetSelectedButton(bpTopLeft);
    fDesign->SetActivePage(second);
    form->Changed(nullptr);
    EXPECT_EQ(pageFrame->Resource(), second);
    EXPECT_EQ(second->ResourceGraphics()->SelectedCount(), 0);
    EXPECT_EQ(second->SelectedButton(), bpNone);
    EXPECT_TRUE(panels->fGraphicTextSettingsCategoryPanel->isHidden());
    EXPECT_TRUE(panels->fButtonSettingsCategoryPanel->isHidden());

    // A changed tile layout makes the window reopen the page panel.
    Choose(pageFrame->ComboBoxTileType, pageFrame->ComboBoxTileType->IndexOf(QStringLiteral("Vier kleine Kacheln")));
    // Runs the events still waiting after the change, so that the panel is checked in its final
    // state.
    QCoreApplication::processEvents();
    EXPECT_EQ(second->TileType(), ttFourTiles);
    // Reopening must end on the second page again and not fall back to the first.
    EXPECT_EQ(pageFrame->Resource(), second);
    EXPECT_FALSE(panels->fSwitchDesignPageSettingsCategoryPanel->isHidden());
}

// Every tool button in the panels shows a drawn picture (never its caption)
// and keeps its caption or hint as the tool tip, in all three kinds of window.
TEST_F(SwitchDesignPanelsTest, FrameToolButtonsShowPicturesWithCaptionsAsToolTips)
{
    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TSymbolLibrary* icons = Add(TSymbolLibrary::CreateManual());
    // What a misspelt picture name would give.
    const QImage standIn = EditorPicture(QStringLiteral("NoSuchPicture")).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (TResourcePageList* list : std::initializer_list<TResourcePageList*>{fDesign, designs, icons}) {
        TSwitchDesignMDIForm* form = Open(list);
        ASSERT_NE(form, nullptr);
        // Counts the buttons really checked. Without it the loops would also pass for a window in
        // which no button was found.
        int buttons = 0;
        for (TCategoryPanel* panel : form->Panels()->Panels())
            for (QToolButton* button : panel->findChildren<QToolButton*>()) {
                QAction* action = button->defaultAction();
                // Only buttons that stand for an action and sit directly on a tool bar are meant.
                if (!action || !qobject_cast<QToolBar*>(button->parentWidget()))
                    continue; // tool bar extension buttons, the search box's own button
                // Adds panel and action name to each failure, since the same checks run for many
                // buttons.
                SCOPED_TRACE((panel->Caption() + QLatin1Char('/') + action->objectName()).toStdString());
                ++buttons;
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
                // Brought to one format, so that pixels can be read for their alpha and compared
                // with the picture of an unknown name.
                const QImage picture = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
                ASSERT_FALSE(picture.isNull());
                bool drawn = false;
                // A single pixel that is not fully transparent is enough; both loops stop at the
                // first one. An icon that exists but is blank fails here, although it is not null.
                for (int y = 0; y < picture.height() && !drawn; ++y)
                    for (int x = 0; x < picture.width() && !drawn; ++x)
                        drawn = qAlpha(picture.pixel(x, y)) > 0;
                EXPECT_TRUE(drawn);
                // An unknown picture name may still give something drawn, so being drawn is not
                // enough: the image must also differ from that one.
                EXPECT_NE(picture, standIn);
                EXPECT_FALSE(action->toolTip().isEmpty());
                EXPECT_FALSE(action->property("ImageName").toString().isEmpty());
            }
        EXPECT_GT(buttons, 0) << list->GetCaption(ctCaption).toStdString();
    }
}
