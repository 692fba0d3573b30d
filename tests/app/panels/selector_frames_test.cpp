// The selector frames: data slots, datasets and their stacking, node
// display, MQTT topic and capture selectors, and the topic search.
#include "panel_fixtures.h"

#include "app/panels/mqtt_selector_frames.h"
#include "app/panels/selector_frames.h"
#include "controls/card_panel.h"
#include "controls/list_view.h"
#include "controls/vesk_list_view.h"
#include "design/design_library.h"
#include "design/resource_button.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_editable.h"
#include "design/symbol_library.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_variable.h"
#include "model/model_services.h"
#include "platform/vesk_error.h"

#include "controls/led_color_combo_box.h"
#include "controls/search_box.h"

#include <QAction>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A text on a library page that shows one data slot of where the page is used.
TResourceGraphicText* SlotText(TResourcePage* aPage, TResourceDataAssignment aSlot)
{
    // The text joins the page before its mode and slot are set, so both setters run on an item
    // that already belongs to a list. The mode is what makes it count as a user of the slot: the
    // stacking test switches texts to ramLocalDataset and their frames go.
    auto* text = TResourceGraphicText::CreateManual(nullptr);
    aPage->ResourceGraphics()->AddToEnd(text);
    text->SetAssignmentMode(ramDataAssignment);
    text->SetDynamicDataAssignment(aSlot);
    return text;
}

// Adds nothing to PanelTest; the separate name only gives these tests their own suite.
class SelectorFramesTest : public PanelTest
{
};

} // namespace

TEST_F(SelectorFramesTest, DataSlotNamesDependOnTheLibraryAndTheTitleEditFollowsTheSlot)
{
    // The flag picks the wording: the frame below shows "Zusatzinfo" as the first entry for a text
    // on a design page and "Icontitel" for one on an icon page.
    EXPECT_EQ(DataAssignmentNames(true).first(), QStringLiteral("Zusatzinfo"));
    EXPECT_EQ(DataAssignmentNames(false).first(), QStringLiteral("Icontitel"));
    // Positions 1 and 2. With the title at 0 and eleven names in the list, "Wert #1" sits at 2 and
    // "Wert #9" at 10.
    EXPECT_EQ(DataAssignmentNames(false).mid(1, 2), (QStringList{QStringLiteral("Iconzustand"), QStringLiteral("Wert #1")}));
    EXPECT_EQ(DataAssignmentNames(true).size(), 11);
    EXPECT_EQ(DataAssignmentNames(true).last(), QStringLiteral("Wert #9"));
    EXPECT_EQ(TDataAssignmentFrame::DataTitlePropertyName(rdaValue9), QStringLiteral("DataValue9"));
    try {
        // Eleven names take the positions 0 to 10, so 11 is the first number past the last slot.
        // FAIL() is reached only if the call returns normally, and the message is compared as a
        // whole, so rewording it breaks this test.
        TDataAssignmentFrame::DataTitlePropertyName(TResourceDataAssignment(11));
        FAIL() << "no exception";
    } catch (const EVeskError& e) {
        EXPECT_STREQ(e.what(), "TDataAssignmentFrame.OpenResource: Unknown DynamicDataAssignment");
    }

    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TDesignLibraryPage* designPage = designs->Get(0);
    designPage->SetDataTitle(QStringLiteral("Wohnzimmer"));
    TResourceGraphicText* onDesign = SlotText(designPage, rdaTitle);
    TSymbolLibrary* icons = Add(TSymbolLibrary::CreateManual());
    TResourceGraphicText* onIcon = SlotText(icons->Get(0), rdaTitle);

    // One frame serves both texts and then nullptr. Nothing is closed in between, so OpenResource
    // itself has to replace what the previous call set up.
    TDataAssignmentFrame frame(&fOwner);
    frame.OpenResource(onDesign);
    EXPECT_EQ(frame.LabelDataAssignment->text(), QStringLiteral("Wertauswahl"));
    EXPECT_EQ(frame.ComboBoxDataAssignment->ItemText(0), QStringLiteral("Zusatzinfo"));
    // The title slot: the edit shows the page's title but cannot change it.
    EXPECT_FALSE(frame.EditDataTitle->isEnabled());
    EXPECT_EQ(frame.EditDataTitle->text(), QStringLiteral("Wohnzimmer"));
    // Another slot: its title is editable and written to the page.
    Choose(frame.ComboBoxDataAssignment, frame.ComboBoxDataAssignment->IndexOf(QStringLiteral("Wert #1")));
    // The choice must have reached the graphic, not just the combo box. The checks below would say
    // nothing about the new slot otherwise, hence the ASSERT.
    ASSERT_EQ(onDesign->DynamicDataAssignment(), rdaValue1);
    EXPECT_TRUE(frame.EditDataTitle->isEnabled());
    // Qt draws a placeholder only while the edit is empty, so the general slot name is seen until
    // the page has a title of its own for this value.
    EXPECT_EQ(frame.EditDataTitle->placeholderText(), QStringLiteral("Wert #1"));
    // Setting the text is enough to write it to the page; no Enter or loss of focus is needed. The
    // topic box further down behaves differently and waits until the input is finished.
    frame.EditDataTitle->setText(QStringLiteral("Temperatur"));
    EXPECT_EQ(designPage->DataValue1(), QStringLiteral("Temperatur"));

    // The second text lives on an icon page, so the first entry has to change although the frame
    // stays the same.
    frame.OpenResource(onIcon);
    EXPECT_EQ(frame.ComboBoxDataAssignment->ItemText(0), QStringLiteral("Icontitel"));
    frame.OpenResource(nullptr);
    EXPECT_EQ(frame.Resource(), nullptr);
}

TEST_F(SelectorFramesTest, DatasetModesAndImageTypesOfferOnlyWhatTheGraphicAllows)
{
    TResourceGraphicText* text = TResourceGraphicText::CreateManual(nullptr);
    Page()->ResourceGraphics()->AddToEnd(text);
    TDatasetFrame frame(&fOwner);
    // The last argument is a union of two action categories, the usual edit actions plus the one
    // that clears an assignment.
    frame.OpenResource(text, text->LocalDataset(), ActionTypeSet(catDefaultEdit) | ActionTypeSet(catClearAssignment));
    // A bit mask: bit i stands for the mode listed at position i. For i = 2 the mask is 4, and the
    // third entry must lack the leading "!" exactly when that bit is set.
    const TResourceModes valid = text->ValidResourceModes(text->LocalDataset());
    const QStringList modes = Entries(frame.ComboBoxMode);
    // The loop below indexes 0 to 5, so a shorter list has to end the test here.
    ASSERT_EQ(modes.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(!modes[i].startsWith(QLatin1Char('!')), (valid & (1u << i)) != 0) << modes[i].toStdString();
    // "Fixes Bild" is listed and never choosable; the other six are.
    const QStringList types = Entries(frame.ComboBoxStaticImageType);
    ASSERT_EQ(types.size(), 7);
    EXPECT_EQ(types[0], QStringLiteral("!Fixes Bild"));
    // One marked entry in total, and the line above has found it at position 0, so none of the
    // others can be marked.
    EXPECT_EQ(types.filter(QStringLiteral("!")).size(), 1);

    // The mode shows its card.
    EXPECT_EQ(frame.CardPanel->ActiveCard(), frame.CardVariable);
    // The entry is looked up by the mode stored with it, as an int, and not by caption or
    // position. Reordering or renaming the modes does not disturb this line.
    Choose(frame.ComboBoxMode, frame.ComboBoxMode->IndexOfObject(QVariant(int(rmStaticText))));
    EXPECT_EQ(text->LocalDataset()->GetResourceMode(), rmStaticText);
    EXPECT_EQ(frame.CardPanel->ActiveCard(), frame.CardStaticText);
    frame.EditStaticText->setText(QStringLiteral("Hallo"));
    EXPECT_EQ(text->LocalDataset()->StaticText(), QStringLiteral("Hallo"));
    // On a switch page the page name is the page's own, editable.
    EXPECT_TRUE(frame.EditStaticPagename->isEnabled());
    // The mode label takes its text from the dataset and is not a fixed caption of the frame.
    EXPECT_EQ(frame.LabelMode->text(), text->LocalDataset()->GetDataCaption());
}

TEST_F(SelectorFramesTest, DatasetFramesAreStackedReusedAndHidden)
{
    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TDesignLibraryPage* designPage = designs->Get(0);
    TResourceGraphicText* title = SlotText(designPage, rdaTitle);
    TResourceGraphicText* state = SlotText(designPage, rdaValue0);
    TResourceGraphicText* third = SlotText(designPage, rdaValue3);
    // Two pages are involved: the texts on the design page tell which slots are in use, and the
    // dataset list of the switch page supplies the dataset that each frame edits.
    TResourceDatasetList* datasets = Page()->BackgroundDatasetList();

    TPanelFrame owner(&fOwner, QStringLiteral("Owner"), QString(), 301, 40, 0);
    auto* panel = new QWidget(&owner);
    (new QVBoxLayout(&owner))->addWidget(panel);
    // The array belongs to the caller and is passed to every update. It carries the frames from
    // one call to the next, which is what makes reuse possible.
    TDatasetFrameArray frames;
    const int top = 20;
    UpdateDatasetFrames(&owner, panel, designPage->ResourceGraphics(), datasets, ActionTypeSet(catDefaultEdit), frames, top);
    ASSERT_EQ(frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i]->objectName(), QStringLiteral("DatasetFrame_%1").arg(i));
        // isHidden() tells the widget's own state, while isVisible() would also need shown
        // ancestors. The check therefore works without the owner being on screen.
        EXPECT_FALSE(frames[i]->isHidden());
        // Each frame is 40 high, so with top = 20 the three sit at 20, 60 and 100.
        EXPECT_EQ(frames[i]->y(), top + 40 * i);
    }
    // Frames follow the slots in use without gaps. Title, value 0 and value 3 take the frames 0, 1
    // and 2; the unused values 1 and 2 leave no empty place.
    EXPECT_EQ(frames[2]->Dataset()->DataAssignment(), rdaValue3);
    EXPECT_FALSE(panel->isHidden());
    // Taken with three frames shown, as the measure for the shrinking below.
    const int full = owner.minimumHeight();

    // One slot left: two frames hidden and closed, kept; the owner shrinks.
    state->SetAssignmentMode(ramLocalDataset);
    third->SetAssignmentMode(ramLocalDataset);
    // The pointer is remembered before the update to prove that the same object is kept and not
    // deleted and created anew.
    TDatasetFrame* kept = frames[1];
    UpdateDatasetFrames(&owner, panel, designPage->ResourceGraphics(), datasets, ActionTypeSet(catDefaultEdit), frames, top);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[1], kept);
    EXPECT_TRUE(frames[1]->isHidden());
    // A hidden frame must let go of its dataset, or it would go on referring to a slot that no
    // graphic shows any more.
    EXPECT_EQ(frames[1]->Dataset(), nullptr);
    // The array still holds three frames, but only the shown one counts: 1 * 40.
    EXPECT_EQ(DatasetFramesHeight(frames), 40);
    EXPECT_LT(owner.minimumHeight(), full);

    // None: the panel goes.
    title->SetAssignmentMode(ramLocalDataset);
    UpdateDatasetFrames(&owner, panel, designPage->ResourceGraphics(), datasets, ActionTypeSet(catDefaultEdit), frames, top);
    EXPECT_TRUE(panel->isHidden());
    // The array is not empty here either; its height is 0 because no frame in it is shown.
    EXPECT_EQ(DatasetFramesHeight(frames), 0);
}

TEST_F(SelectorFramesTest, NodeDisplayKeepsItsBindingWhenOpenedAgain)
{
    TResourceLED* led = Page()->GetResourceLED(bpTopLeft);
    TNodeDisplayFrame frame(&fOwner);
    // The property is named by a string, so renaming LEDVariable in the model still compiles and
    // is noticed only when this runs.
    frame.OpenResource(led, QStringLiteral("LEDVariable"), &TResourceVariable::staticMetaObject, QStringLiteral("Variable"), nullptr,
                       ActionTypeSet(catClearAssignment));
    TUIControl* binding = GetUIManager()->FindByControl(frame.EditNodeDisplay, false);
    ASSERT_NE(binding, nullptr);
    // The number of bindings before the second opening. The same binding found again would not
    // rule out an additional one left behind elsewhere; an unchanged count does.
    const int count = GetUIManager()->Count();
    frame.OpenResource(led, QStringLiteral("LEDVariable"), &TResourceVariable::staticMetaObject, QStringLiteral("Variable"), nullptr,
                       ActionTypeSet(catClearAssignment));
    EXPECT_EQ(GetUIManager()->FindByControl(frame.EditNodeDisplay, false), binding);
    EXPECT_EQ(GetUIManager()->Count(), count);
    EXPECT_EQ(frame.LabelNodeDisplay->text(), QStringLiteral("Variable"));
    EXPECT_FALSE(frame.ActionCustomPlaySound->isVisible());
    EXPECT_FALSE(frame.ActionCustomApplyToAll->isVisible());
    // The frame or anything in it drops onto the edit box.
    EXPECT_EQ(frame.FindDragDropControl(frame.LabelNodeDisplay), frame.EditNodeDisplay);
    // fOwner is the frame's parent and so lies outside it. A frame that claimed such a control
    // would take drops meant for its neighbours.
    EXPECT_EQ(frame.FindDragDropControl(&fOwner), nullptr);
    frame.CloseResource();
    // Closing has to take the binding out of the manager, which would otherwise keep an entry for
    // an edit box without a resource.
    EXPECT_EQ(GetUIManager()->FindByControl(frame.EditNodeDisplay, false), nullptr);
}

TEST_F(SelectorFramesTest, TopicSelectorListsTheReservedQoSWithoutOfferingIt)
{
    auto* button = TResourceButton::CreateManual();
    Page()->GetResourceButton(bpTopLeft)->AddToEnd(button);
    TMQTTTopicSelectorFrame frame(&fOwner);
    int searches = 0;
    // The handler gets the selector frame as sender, not the search box inside it. The counter
    // shows how often a search really gets through to the caller.
    frame.OpenResource(button->DirectMQTTCommandTopic(), QStringLiteral("Topic"), [&](QObject* aSender) {
        EXPECT_EQ(aSender, &frame);
        ++searches;
    });
    // MQTT defines the levels 0 to 2 and reserves 3. Listing all four keeps position and level
    // equal, so choosing position 2 below gives QoS 2.
    EXPECT_EQ(Entries(frame.ComboBoxQoS), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("!3")}));
    EXPECT_EQ(Entries(frame.ComboBoxRetain), (QStringList{QStringLiteral("Aus"), QStringLiteral("Ein")}));
    // A key's topic offers Retain.
    EXPECT_FALSE(frame.PanelRetain->isHidden());
    // Position 1 is "Ein".
    Choose(frame.ComboBoxRetain, 1);
    EXPECT_TRUE(button->DirectMQTTCommandTopic()->Retain());
    Choose(frame.ComboBoxQoS, 2);
    EXPECT_EQ(int(button->DirectMQTTCommandTopic()->QoS()), 2);
    // A typed topic counts once finished; the search starts from it.
    frame.SearchBoxTopic->setText(QStringLiteral("haus/licht"));
    // Still empty: the text in the box has not been taken over yet. InvokeSearch on the box does
    // that and calls the handler as well.
    EXPECT_EQ(button->DirectMQTTCommandTopic()->EditName(), QString());
    frame.SearchBoxTopic->InvokeSearch();
    EXPECT_EQ(button->DirectMQTTCommandTopic()->EditName(), QStringLiteral("haus/licht"));
    EXPECT_EQ(searches, 1);
    frame.CloseResource();
    // Called on the frame itself, after closing. The handler given to OpenResource must be gone by
    // now, so the counter stays at 1.
    frame.InvokeSearch();
    EXPECT_EQ(searches, 1);
}

TEST_F(SelectorFramesTest, CaptureSelectorShowsThreeColumnsForABrokerAndFiveForAVariable)
{
    auto* broker = Add(new TResourceMQTTBroker());
    broker->Captures()->AddCapture(QStringLiteral("haus/licht"), QStringLiteral("1"), QString(), QString());
    TMQTTCaptureSelectorFrame frame(&fOwner);
    frame.OpenResource(broker, broker->Captures());
    EXPECT_EQ(frame.ListViewCaptures->Columns().Count(), 3);
    EXPECT_EQ(frame.ListViewCaptures->Columns()[2]->Caption(), QStringLiteral("Payload"));
    EXPECT_TRUE(frame.ActionCapturesCreateVariable->isVisible());

    // The variable is made for the broker but not added to the project by this test, so the
    // unique_ptr on the next line takes care of deleting it.
    auto* variable = TResourceMQTTVariable::CreateManual(broker, broker->Captures()->Get(0));
    std::unique_ptr<TResourceMQTTVariable> owned(variable);
    // The frame changes straight from broker to variable. The columns have to be rebuilt, not
    // appended: five, and not three plus five.
    frame.OpenResource(variable, variable->Captures());
    EXPECT_EQ(frame.ListViewCaptures->Columns().Count(), 5);
    EXPECT_EQ(frame.ListViewCaptures->Columns()[4]->Caption(), QStringLiteral("Ausgewertet"));
    // Creating a variable from a capture is offered for the broker's list and withdrawn when the
    // captures are those of a variable.
    EXPECT_FALSE(frame.ActionCapturesCreateVariable->isVisible());
    // The variable is declared after the frame and therefore destroyed before it. Closing first
    // means the frame no longer shows it by then.
    frame.CloseResource();
}

TEST_F(SelectorFramesTest, VariableFromACaptureThatIsCancelledLeavesNoTrace)
{
    auto* broker = Add(new TResourceMQTTBroker());
    broker->Captures()->AddCapture(QStringLiteral("haus/licht"), QStringLiteral("{\"on\":true}"), QString(), QString());
    // A variable made from a capture would appear below the broker's node, so that node's children
    // are counted before and after.
    auto* node = dynamic_cast<TReferenceNode*>(broker->Owner());
    ASSERT_NE(node, nullptr);
    const int nodes = node->SubNodes()->Count();
    const int steps = UndoSteps();
    // The hook is shared state outside this test. The previous one is put back at the end, because
    // the replacement refers to a local counter that does not outlive the test.
    auto saved = ModelServices().EditDialog;
    int dialogs = 0;
    ModelServices().EditDialog = [&](const QMetaObject*, TResourceItem*, bool aCanCancel, TDefaultResourceType) {
        EXPECT_TRUE(aCanCancel);
        ++dialogs;
        // False stands for a dialog left with cancel.
        return false;
    };
    TMQTTCaptureSelectorFrame frame(&fOwner);
    frame.OpenResource(broker, broker->Captures());
    // Selects the capture through the binding of the list. The action works on the current
    // capture, so the next line insists that the selection has arrived.
    GetUIManager()->SetValue(frame.ListViewCaptures, ItemValue(broker->Captures()->Get(0)), vcufSelection);
    ASSERT_EQ(frame.CurrentCapture(), broker->Captures()->Get(0));
    try {
        // Two outcomes are accepted, a cancelled dialog or an exception. The checks that follow
        // apply to both: no new child node and no new undo step.
        frame.ActionExecute(frame.ActionCapturesCreateVariable);
    } catch (const EVeskError&) {
        // A variable without an editor yet: refused like a cancel.
    }
    EXPECT_EQ(node->SubNodes()->Count(), nodes);
    EXPECT_EQ(UndoSteps(), steps);
    ModelServices().EditDialog = saved;
}

TEST_F(SelectorFramesTest, TopicSearchReturnsTheChosenCaptureOrNil)
{
    auto* broker = Add(new TResourceMQTTBroker());
    broker->Captures()->AddCapture(QStringLiteral("haus/licht"), QStringLiteral("1"), QString(), QString());
    // This topic begins with the other one. A comparison by prefix could pick the wrong capture;
    // the preselection below has to match the full name.
    broker->Captures()->AddCapture(QStringLiteral("haus/licht/2"), QStringLiteral("0"), QString(), QString());
    auto* button = TResourceButton::CreateManual();
    Page()->GetResourceButton(bpTopLeft)->AddToEnd(button);
    TResourceMQTTTopic* topic = button->DirectMQTTCommandTopic();

    // Never captured: no selection, and "&Übernehmen" gives nil with OK.
    topic->SetEditName(QStringLiteral("garten"));
    {
        // The form is never run with exec(). A click calls the button's handler directly, and
        // result() can be read right after it.
        TTopicSearchForm form(broker->Captures(), topic);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Topicsuche"));
        EXPECT_EQ(form.MQTTCaptureSelector->CurrentCapture(), nullptr);
        form.ButtonOK->click();
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
        // Accepted does not promise a capture, so a caller has to test for nil even after OK.
        EXPECT_EQ(form.SelectedCapture(), nullptr);
    }
    // Exactly the item's topic is preselected.
    topic->SetEditName(QStringLiteral("haus/licht"));
    {
        TTopicSearchForm form(broker->Captures(), topic);
        // The pointers are compared: the form hands out the broker's own capture object and not a
        // copy of it.
        EXPECT_EQ(form.MQTTCaptureSelector->CurrentCapture(), broker->Captures()->FindByTopic(QStringLiteral("haus/licht")));
        form.ButtonOK->click();
        EXPECT_EQ(form.SelectedCapture(), broker->Captures()->FindByTopic(QStringLiteral("haus/licht")));
    }
    {
        // A fresh form with the same preselection, so the rejection comes from the button and not
        // from a missing selection.
        TTopicSearchForm form(broker->Captures(), topic);
        form.ButtonCancel->click();
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
    }
}
