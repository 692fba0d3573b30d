// The property frames of the switch layout window, each opened on real
// items with the real binding and undo managers.
#include "panel_fixtures.h"
#include "app/english_texts.h"

#include "app/panels/graphic_panels.h"
#include "app/panels/key_panels.h"
#include "app/panels/layout_panels.h"
#include "app/panels/library_panels.h"
#include "app/panels/mqtt_selector_frames.h"
#include "app/panels/selector_frames.h"
#include "controls/card_panel.h"
#include "controls/image_list.h"
#include "controls/number_box.h"
#include "design/design_library.h"
#include "design/resource_button.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_led.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_variable.h"

#include "controls/led_color_combo_box.h"
#include "controls/search_box.h"

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QPainter>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSplitter>

#include <optional>

namespace {

// The helpers create a graphic, hand it to a page's graphics list and return the raw pointer. A
// test keeps that pointer to read the model after it has worked the frame, and does not delete it.
class PropertyPanelsTest : public PanelTest
{
protected:
    TResourceGraphicText* AddText(TResourcePage* aPage)
    {
        auto* text = TResourceGraphicText::CreateManual(nullptr);
        aPage->ResourceGraphics()->AddToEnd(text);
        return text;
    }
    TResourceGraphicAnimation* AddAnimation(TResourcePage* aPage, TResourceAnimationStyle aStyle)
    {
        auto* animation = new TResourceGraphicAnimation();
        aPage->ResourceGraphics()->AddToEnd(animation);
        // The style is set once the animation is in the page's list, so the change happens on an
        // item that already belongs to a page.
        animation->SetAnimationStyle(aStyle);
        return animation;
    }
};

} // namespace

// One frame is opened on a text of a switch page and then, with no CloseResource() between, on a
// text of a design library page. The second OpenResource() therefore has to bring back the mode
// choice that the first one hid.
TEST_F(PropertyPanelsTest, TextChoosesItsAssignmentOnlyOnALibraryPage)
{
    TGraphicTextSettingsFrame frame(&fOwner);
    EXPECT_EQ(frame.Hint(), QStringLiteral("Text"));
    EXPECT_EQ(frame.HelpContext(), 17);
    TResourceGraphicText* onSwitch = AddText(Page());
    frame.OpenResource(onSwitch);
    // The frame is not shown in this test, so isVisible() would be false for every child.
    // isHidden() reports the child's own flag and works without a window.
    EXPECT_TRUE(frame.ComboBoxAssignmentMode->isHidden());
    EXPECT_FALSE(frame.LocalDatasetFrame->isHidden());
    EXPECT_EQ(frame.ResourceSelectorTextColor->LabelResourceSelector->text(), QStringLiteral("Textfarbe"));
    EXPECT_EQ(frame.ResourceSelectorFont->LabelResourceSelector->text(), QStringLiteral("Schriftart"));

    // Get(0) is used right after creation, so the test relies on a library made with
    // CreateManual() already having a page.
    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TResourceGraphicText* onLibrary = AddText(designs->Get(0));
    frame.OpenResource(onLibrary);
    EXPECT_FALSE(frame.ComboBoxAssignmentMode->isHidden());
    EXPECT_EQ(frame.ComboBoxAssignmentMode->Count(), 2);
    EXPECT_EQ(frame.ComboBoxAssignmentMode->ItemText(1), QStringLiteral("Dynamische Zuordnung (Zuordnung erst im Schalterlayout)"));
    // Choose() is needed because setCurrentIndex() alone does not raise activated in Qt. Entry 1
    // must reach the model as ramDataAssignment and swap the two frames: the local dataset goes
    // and the data assignment card comes up. Entry 0 below swaps them back.
    Choose(frame.ComboBoxAssignmentMode, 1);
    EXPECT_EQ(onLibrary->AssignmentMode(), ramDataAssignment);
    EXPECT_TRUE(frame.LocalDatasetFrame->isHidden());
    EXPECT_FALSE(frame.DataAssignmentFrame->isHidden());
    EXPECT_EQ(frame.CardPanelAssignmentMode->ActiveCard(), frame.CardDataAssignment);
    Choose(frame.ComboBoxAssignmentMode, 0);
    EXPECT_FALSE(frame.LocalDatasetFrame->isHidden());
    EXPECT_TRUE(frame.DataAssignmentFrame->isHidden());
}

// The frame is worked on two animations in turn, since the styles it offers depend on the
// animation opened: 5 for a simple one, 6 for one stored with the asymmetric style.
TEST_F(PropertyPanelsTest, AnimationTimesAndStylesAndSpinningTest)
{
    TGraphicAnimationSettingsFrame frame(&fOwner);
    EXPECT_EQ(frame.Hint(), QStringLiteral("Animation/Bild"));
    TResourceGraphicAnimation* animation = AddAnimation(Page(), rasSimpleAnimation);
    frame.OpenResource(animation);
    for (TNumberBox* box : {frame.NumberBoxSimpleAnimationTime, frame.NumberBoxSimpleAnimationExtraBreakMinTime,
                            frame.NumberBoxSimpleAnimationExtraBreakMaxTime, frame.NumberBoxRegularSpinningMinInterval,
                            frame.NumberBoxRegularSpinningMaxInterval}) {
        // All five time boxes share one range, 0.05 to 3600 seconds, and one unit suffix. The
        // object name in the message tells which box of the loop failed.
        EXPECT_DOUBLE_EQ(box->MinValue(), 0.05) << box->objectName().toStdString();
        EXPECT_DOUBLE_EQ(box->MaxValue(), 3600.0) << box->objectName().toStdString();
        EXPECT_TRUE(box->Text().endsWith(QStringLiteral(" Sek."))) << box->Text().toStdString();
    }
    // A simple animation shows neither the mode choice nor a dataset.
    EXPECT_TRUE(frame.ComboBoxAssignmentMode->isHidden());
    EXPECT_TRUE(frame.LocalDatasetFrame->isHidden());
    EXPECT_EQ(frame.CardPanelAnimationStyle->ActiveCard(), frame.CardAnimationStyleSimpleAnimation);
    // The asymmetric style is not offered to an animation that lacks it.
    EXPECT_EQ(frame.ComboBoxAnimationStyle->IndexOf(QStringLiteral("Linear (asymmetrische Aufteilung)")), -1);
    EXPECT_EQ(frame.ComboBoxAnimationStyle->Count(), 5);
    // Styles are looked up by their text, not by a fixed index, because the list is one entry
    // longer when the asymmetric style is offered and positions may differ.
    Choose(frame.ComboBoxAnimationStyle, frame.ComboBoxAnimationStyle->IndexOf(QStringLiteral("Linear (symmetrische Aufteilung)")));
    EXPECT_EQ(animation->AnimationStyle(), rasRegularSymetric);
    // Leaving the simple style brings the dataset up at once, without opening the animation again.
    EXPECT_FALSE(frame.LocalDatasetFrame->isHidden());

    // One that has it keeps it offered until it changes style.
    TResourceGraphicAnimation* asymmetric = AddAnimation(Page(), rasRegularAsymetric);
    frame.OpenResource(asymmetric);
    EXPECT_EQ(frame.ComboBoxAnimationStyle->Count(), 6);
    Choose(frame.ComboBoxAnimationStyle, frame.ComboBoxAnimationStyle->IndexOf(QStringLiteral("Rotierend")));
    EXPECT_EQ(asymmetric->AnimationStyle(), rasRegularSpinning);
    // The model has the new style right after the choice, but the list of styles is checked only
    // after pending events have run, as the old entry may be dropped that late.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.ComboBoxAnimationStyle->IndexOf(QStringLiteral("Linear (asymmetrische Aufteilung)")), -1);

    // The spinning test buttons follow the model; the active one again stops the test.
    EXPECT_EQ(frame.ActionRegularSpinningTestModeSlow->isEnabled(), asymmetric->IsSpinningTestModeAvailable());
    // A disabled action does not react to trigger(), so these steps run only when the model says
    // that the test mode is available.
    if (frame.ActionRegularSpinningTestModeSlow->isEnabled()) {
        frame.ActionRegularSpinningTestModeSlow->trigger();
        EXPECT_EQ(asymmetric->SpinningTestMode(), astmSlow);
        EXPECT_TRUE(frame.ActionRegularSpinningTestModeSlow->isChecked());
        // Slow and fast exclude each other: starting fast while slow runs moves the model straight
        // to astmFast and unchecks slow. Triggering fast a second time gives astmNone, with its
        // button unchecked too.
        frame.ActionRegularSpinningTestModeFast->trigger();
        EXPECT_EQ(asymmetric->SpinningTestMode(), astmFast);
        EXPECT_FALSE(frame.ActionRegularSpinningTestModeSlow->isChecked());
        frame.ActionRegularSpinningTestModeFast->trigger();
        EXPECT_EQ(asymmetric->SpinningTestMode(), astmNone);
        EXPECT_FALSE(frame.ActionRegularSpinningTestModeFast->isChecked());
    }
}

// The splitter width has to outlive the frame. The first frame sets it and is destroyed, the value
// is then read from the form, and a second frame on the same form has to start with it.
TEST_F(PropertyPanelsTest, AnimationPreviewWidthIsKeptByTheWindow)
{
    TBaseDialogForm form;
    form.setObjectName(QStringLiteral("PanelHostForm"));
    form.CreateForm();
    form.resize(500, 600);
    form.show();
    {
        // The inner block ends this frame's life before the stored value is read below, so the
        // width must have reached the form by the time the frame is gone.
        TGraphicAnimationSettingsFrame frame(&form);
        frame.setGeometry(0, 0, 400, 480);
        frame.show();
        // The splitter has usable sizes only after the layout has run, and the sum below is built
        // on them.
        QCoreApplication::processEvents();
        const QList<int> sizes = frame.Splitter->sizes();
        // The total stays the same, because QSplitter spreads any difference over its panes and
        // the preview would then miss 170. With sizes 246 and 150, for example, the total is 396
        // and the new sizes are 226 and 170.
        frame.Splitter->setSizes({sizes.value(0) + sizes.value(1) - 170, 170});
        QCoreApplication::processEvents();
        // If the splitter does not accept 170 here, the checks on the stored width mean nothing,
        // so the test stops.
        ASSERT_EQ(frame.Splitter->sizes().value(1), 170);
    }
    // The default of 0 differs from 170, so a value that was not stored shows up as a failure.
    EXPECT_EQ(form.LoadValue(QStringLiteral("GraphicAnimationSettingsFrame"), QStringLiteral("PanelImagePreview.Width"), 0), 170);
    TGraphicAnimationSettingsFrame again(&form);
    // The second frame gets the same size as the first, so that the restored 170 fits in the same
    // way.
    again.setGeometry(0, 0, 400, 480);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.Splitter->sizes().value(1), 170);
}

// Follows one key's function list through its states: empty, one added function, changed modes,
// removal by key press, and a stored mode that the combo box does not offer. Most steps check both
// sides, the model object and the card or control that shows it.
TEST_F(PropertyPanelsTest, KeyFunctionsOfferFourModesAndFollowTheirSettings)
{
    TButtonSettingsFrame frame(&fOwner);
    TResourceButtonList* list = Page()->GetResourceButton(bpTopLeft);
    frame.OpenResource(list);
    // No function: only the list.
    EXPECT_TRUE(frame.PanelFunctionMode->isHidden());
    EXPECT_TRUE(frame.CardPanelFunctionMode->isHidden());
    // The five cards carry the modes' names; "Variable ändern" is never offered.
    EXPECT_EQ(frame.CardVariable->Caption(), QStringLiteral("Variable ändern"));
    // "Hinzufügen" adds a function, selects it and shows its settings.
    ASSERT_TRUE(frame.ActionDefaultAdd->isEnabled());
    frame.ActionDefaultAdd->trigger();
    ASSERT_EQ(list->Count(), 1);
    TResourceButton* button = list->Get(0);
    EXPECT_EQ(frame.ActiveResourceButton(), button);
    EXPECT_FALSE(frame.PanelFunctionMode->isHidden());
    EXPECT_EQ(frame.ComboBoxFunctionMode->Count(), 4);
    EXPECT_EQ(frame.ComboBoxFunctionMode->IndexOf(QStringLiteral("Variable ändern")), -1);

    Choose(frame.ComboBoxFunctionMode, frame.ComboBoxFunctionMode->IndexOf(QStringLiteral("Sound abspielen")));
    EXPECT_EQ(button->FunctionMode(), bfmPlaySound);
    EXPECT_EQ(frame.CardPanelFunctionMode->ActiveCard(), frame.CardPlaySound);
    // The repeat count is first set on the model and then through the box, so both directions are
    // covered. The delay depends on it: with 1 repeat the delay box is disabled, with 2 it and its
    // label are enabled.
    button->SetSoundRepeats(1);
    EXPECT_FALSE(frame.NumberBoxPlaySoundDelay->isEnabled());
    frame.NumberBoxPlaySoundRepeats->SetValue(2);
    EXPECT_EQ(button->SoundRepeats(), 2);
    EXPECT_TRUE(frame.NumberBoxPlaySoundDelay->isEnabled());
    EXPECT_TRUE(frame.LabelPlaySoundDelay->isEnabled());

    // The custom page: only with that navigation mode; its list allows none.
    Choose(frame.ComboBoxFunctionMode, frame.ComboBoxFunctionMode->IndexOf(QStringLiteral("Navigieren")));
    EXPECT_TRUE(frame.PanelNavigationCustomPage->isHidden());
    Choose(frame.ComboBoxNavigationMode, frame.ComboBoxNavigationMode->IndexOf(QStringLiteral("Benutzerdefinierte Seite")));
    EXPECT_EQ(button->NavigationMode(), bnmCustomPage);
    EXPECT_FALSE(frame.PanelNavigationCustomPage->isHidden());
    // The extra entry is the one for no page: a design with 5 pages gives 6 entries.
    EXPECT_EQ(frame.ComboBoxNavigationCustomPage->Count(), fDesign->Count() + 1);

    // Delete in the list removes the selected function.
    ASSERT_TRUE(frame.ActionDefaultRemove->isEnabled());
    // The key goes to the view inside the list control, where the user's focus would be, instead
    // of triggering the remove action directly. Afterwards the test uses the old pointer only as a
    // value to search for and does not read through it.
    QTest::keyClick(frame.ListViewButtons->CurrentView(), Qt::Key_Delete);
    EXPECT_EQ(list->IndexOf(button), -1);

    // A stored "Variable ändern" still shows its card.
    auto* variableFunction = TResourceButton::CreateManual();
    list->AddToEnd(variableFunction);
    // The mode is set on the model because the combo box has no entry for it. The frame still has
    // the list open, so OpenResourceButton() is enough to move to this function.
    variableFunction->SetFunctionMode(bfmVariable);
    frame.OpenResourceButton(variableFunction);
    EXPECT_EQ(frame.CardPanelFunctionMode->ActiveCard(), frame.CardVariable);
    // Closing must also drop the active function, or the frame would keep pointing at an item it
    // no longer shows.
    frame.CloseResource();
    EXPECT_EQ(frame.ActiveResourceButton(), nullptr);
}

// The key functions' list shows every column caption whole, in either
// language, measured with the header's font against the shown column width:
// with the default font and with the layout window's.
TEST_F(PropertyPanelsTest, KeyFunctionColumnCaptionsAreWholeInBothLanguages)
{
    // A size in pixels does not depend on the screen's resolution setting. Where Tahoma is not
    // installed, Qt picks a substitute and the widths are measured with that.
    QFont layoutFont(QStringLiteral("Tahoma"));
    layoutFont.setPixelSize(11);
    // The list copies the owner's font before the loop changes it. Asking for fOwner.font() inside
    // the loop would give the third case the layout font left by the second.
    const QList<std::pair<bool, QFont>> cases{{false, fOwner.font()}, {false, layoutFont}, {true, fOwner.font()}, {true, layoutFont}};
    for (const auto& [english, font] : cases) {
        SCOPED_TRACE(std::string(english ? "English, " : "German, ") + font.toString().toStdString());
        // The English texts last for one pass. They are declared before the frame, so they are in
        // place when it is built and are released after it is destroyed.
        std::optional<TEnglishTexts> texts;
        if (english) {
            texts.emplace();
            ASSERT_TRUE(texts->Loaded()) << "the language module is not built";
        }
        // The font is set on the owner before the frame exists, so the frame and its header
        // inherit it from the start.
        fOwner.setFont(font);
        TButtonSettingsFrame frame(&fOwner);
        frame.OpenResource(Page()->GetResourceButton(bpTopLeft));
        fOwner.show();
        frame.show();
        // Section widths are compared only once the window is really on screen, with polish and
        // layout done.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fOwner));
        QHeaderView* header = frame.ListViewButtons->Header();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QStringList expected = english ? QStringList{"Action", "Info", "Single click", "Double click", "Triple click",
                                                           "On press", "On release", "Disabled"}
                                             : QStringList{"Aktion", "Info", "Einfachklick", "Doppelklick", "Dreifachklick",
                                                           "Beim Drücken", "Beim Loslassen", "Deaktiviert"};
        // The loop below uses one index for both lists, so a differing count has to stop the test
        // first.
        ASSERT_EQ(frame.ListViewButtons->Columns().Count(), expected.size());
        for (int c = 0; c < expected.size(); ++c) {
            const QString caption = frame.ListViewButtons->Columns()[c]->Caption();
            EXPECT_EQ(caption, expected[c]);
            // The header keeps its margin on both sides of the text, hence twice. A caption 60
            // pixels wide with a margin of 4 needs a section of at least 68.
            EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + 2 * margin, header->sectionSize(c))
                << caption.toStdString();
        }
        frame.CloseResource();
        fOwner.hide();
    }
}

// The search opens a modal form, which would block the test. A runner is installed in its place;
// it selects the capture, clicks OK and returns the form's result, and the frame carries on as
// after a real dialog.
TEST_F(PropertyPanelsTest, KeyTopicSearchAppliesTheChosenCapture)
{
    auto* broker = Add(new TResourceMQTTBroker());
    broker->Captures()->AddCapture(QStringLiteral("haus/licht"), QStringLiteral("1"), QString(), QString());
    TButtonSettingsFrame frame(&fOwner);
    TResourceButtonList* list = Page()->GetResourceButton(bpTopRight);
    auto* button = TResourceButton::CreateManual();
    list->AddToEnd(button);
    frame.OpenResource(list);
    frame.OpenResourceButton(button);
    int runs = 0;
    // The runner counts its calls, so the test can tell a search that opened no form from one that
    // did. It captures local variables by reference and must not stay installed after this test.
    TTopicSearchForm::SetModalRunner([&](TTopicSearchForm& aForm) {
        ++runs;
        GetUIManager()->SetValue(aForm.MQTTCaptureSelector->ListViewCaptures, ItemValue(broker->Captures()->Get(0)), vcufSelection);
        aForm.ButtonOK->click();
        return aForm.result();
    });
    // Without a broker the search does nothing.
    frame.MQTTTopicSelectorFrameDirectMQTTCommandTopic->InvokeSearch();
    EXPECT_EQ(runs, 0);
    // The broker is set on the model while the frame is open, and the next search must already see
    // it without the function being opened again.
    button->SetDirectMQTTCommandBroker(broker);
    frame.MQTTTopicSelectorFrameDirectMQTTCommandTopic->InvokeSearch();
    EXPECT_EQ(runs, 1);
    // The chosen topic has to arrive twice: in the function's own topic and in the text of the
    // search box.
    EXPECT_EQ(button->DirectMQTTCommandTopic()->EditName(), QStringLiteral("haus/licht"));
    EXPECT_EQ(frame.MQTTTopicSelectorFrameDirectMQTTCommandTopic->SearchBoxTopic->text(), QStringLiteral("haus/licht"));
    // The runner is set for the form class, not for one form. Left in place, it would be called by
    // later searches with references to variables that are gone.
    TTopicSearchForm::SetModalRunner(nullptr);
}

TEST_F(PropertyPanelsTest, LEDShowsColourOrVariableAndTakesDropsAnywhere)
{
    TLEDSettingsFrame frame(&fOwner);
    TResourceLED* led = Page()->GetResourceLED(bpBottomLeft);
    frame.OpenResource(led);
    // The card follows from whether the LED has a variable: with none the unused card is active,
    // with one the used card. Setting it on the model and clearing it through the frame's action
    // must both switch the card.
    EXPECT_EQ(frame.CardPanel->ActiveCard(), frame.CardLEDVariableUnused);
    auto* broker = Add(new TResourceMQTTBroker());
    broker->Captures()->AddCapture(QStringLiteral("haus/licht"), QStringLiteral("1"), QString(), QString());
    auto* variable = TResourceMQTTVariable::CreateManual(broker, broker->Captures()->Get(0));
    Add(variable);
    led->SetLEDVariable(variable);
    EXPECT_EQ(frame.CardPanel->ActiveCard(), frame.CardLEDVariableUsed);
    frame.NodeDisplayLEDVariable->ActionCustomClearAssignment->trigger();
    EXPECT_EQ(led->LEDVariable(), nullptr);
    EXPECT_EQ(frame.CardPanel->ActiveCard(), frame.CardLEDVariableUnused);
    // Every control of the panel hands a drop to the variable's edit box.
    QWidget* edit = frame.NodeDisplayLEDVariable->EditNodeDisplay;
    // The casts give all entries the same type, which the braced list of a range loop needs. The
    // entries cover the frame itself, a container, a label inside a card and a combo box.
    for (QWidget* w : {static_cast<QWidget*>(&frame), static_cast<QWidget*>(frame.CardPanel),
                       static_cast<QWidget*>(frame.CardLEDVariableUsed->findChild<QLabel*>()),
                       static_cast<QWidget*>(frame.ComboBoxLEDStaticColor)})
        EXPECT_EQ(frame.FindDragDropControl(w), edit);
    // The owner is the frame's parent and lies outside the panel, so it gets no drop target.
    EXPECT_EQ(frame.FindDragDropControl(&fOwner), nullptr);
}

TEST_F(PropertyPanelsTest, CommonSettingsLabelsShowTheValues)
{
    TSwitchDesignCommonSettingsFrame frame(&fOwner);
    frame.OpenResource(fDesign);
    // Zero is a case of its own in two of the labels: it is written as a word, "aus" or
    // "deaktiviert", instead of "0%" or "0 Min.". The values set further down, 30 and 7, give
    // "30%" and "nach 7 Min.".
    frame.TrackBarProximitySensorSensibility->setValue(0);
    frame.TrackBarStandbyTime->setValue(0);
    frame.TrackBarOperatingBrightness->setValue(70);
    EXPECT_EQ(fDesign->OperatingBrightness(), 70);
    EXPECT_EQ(frame.LabelProximitySensorSensibility->text(), QStringLiteral("Näherungssensor (aus)"));
    EXPECT_EQ(frame.LabelStandbyTime->text(), QStringLiteral("Standby (deaktiviert)"));
    EXPECT_EQ(frame.LabelOperatingBrightness->text(), QStringLiteral("Helligkeit (70%)"));
    frame.TrackBarProximitySensorSensibility->setValue(30);
    frame.TrackBarStandbyTime->setValue(7);
    frame.TrackBarStandbyBrightness->setValue(20);
    EXPECT_EQ(frame.LabelProximitySensorSensibility->text(), QStringLiteral("Näherungssensor (30%)"));
    EXPECT_EQ(frame.LabelStandbyTime->text(), QStringLiteral("Standby (nach 7 Min.)"));
    EXPECT_EQ(frame.LabelStandbyBrightness->text(), QStringLiteral("Standbyhelligkeit (20%)"));
    // Entries() puts "!" before an entry that cannot be chosen, so plain names here also prove
    // that all three colours are selectable.
    EXPECT_EQ(Entries(frame.ComboBoxSwitchColor), (QStringList{QStringLiteral("Weiß"), QStringLiteral("Anthrazit"), QStringLiteral("Schwarz")}));
}

TEST_F(PropertyPanelsTest, PageTileInfoFollowsTheTileType)
{
    TSwitchDesignPageSettingsFrame frame(&fOwner);
    int notified = 0;
    frame.OpenResourceEx(Page(), [&](QObject* aSender) {
        EXPECT_EQ(aSender, &frame);
        ++notified;
    });
    EXPECT_EQ(frame.LabelTileInfo->text(), QStringLiteral("Zusatzinfo"));
    // Counts the tile infos valid for a type by shifting the mask and adding its lowest bit each
    // time. A mask of binary 1011 gives 3. The combo box must hold exactly that many entries.
    auto offered = [&](TTileType aType) {
        int count = 0;
        for (int i = 0; i < cTileInfoCount; ++i)
            count += (TDesignLibrary::GetValidTileInfos(aType) >> i) & 1;
        return count;
    };
    EXPECT_EQ(frame.ComboBoxTileInfo->Count(), offered(Page()->TileType()));
    Choose(frame.ComboBoxTileType, frame.ComboBoxTileType->IndexOf(QStringLiteral("Bildschirmschoner")));
    EXPECT_EQ(Page()->TileType(), ttScreensaver);
    EXPECT_EQ(frame.LabelTileInfo->text(), QStringLiteral("Typ"));
    EXPECT_EQ(frame.ComboBoxTileInfo->Count(), offered(ttScreensaver));
    // The window hears of it once the binding's own event is over.
    EXPECT_EQ(notified, 0);
    // Running the event loop delivers the postponed call. One change of type must give one call,
    // not one for each control that was updated.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 1);
}

TEST_F(PropertyPanelsTest, PageBackgroundDesignIsAppliedToAllPagesAndCleared)
{
    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    auto* second = new TSwitchDesignPage();
    fDesign->AddToEnd(second);
    // Only the first page gets the design. The second has none yet, so finding it there later
    // proves that the action copied it.
    Page()->SetDesignLibrary(designs);
    TSwitchDesignPageSettingsFrame frame(&fOwner);
    frame.OpenResource(Page());
    TNodeSelectorFrame* selector = frame.NodeSelectorDesignLibrary;
    EXPECT_EQ(selector->LabelNodeSelector->text(), QStringLiteral("Hintergrunddesign"));
    EXPECT_EQ(selector->ActionCustomApplyToAll->toolTip(), QStringLiteral("Für alle Seiten übernehmen"));
    // For an action, isVisible() is a flag of its own and does not depend on a shown window, so it
    // can be checked here directly.
    EXPECT_FALSE(selector->ActionCustomApplyToOne->isVisible());
    const int steps = UndoSteps();
    ASSERT_TRUE(selector->ActionCustomApplyToAll->isEnabled());
    selector->ActionCustomApplyToAll->trigger();
    EXPECT_EQ(second->DesignLibrary(), designs);
    // Applying to all pages is a single undo step however many pages change, so one undo takes the
    // whole action back.
    EXPECT_EQ(UndoSteps(), steps + 1);
    // Clearing works on the opened page alone; the second page keeps the design it was given.
    selector->ActionCustomClearAssignment->trigger();
    EXPECT_EQ(Page()->DesignLibrary(), nullptr);
    EXPECT_EQ(second->DesignLibrary(), designs);
}

TEST_F(PropertyPanelsTest, IconNeverOffersTextinfoAndResetsAnInvalidSubtype)
{
    TSymbolLibrary* icons = Add(TSymbolLibrary::CreateManual());
    TSymbolLibraryPage* iconPage = nullptr;
    // The search stops at the first page of type stLight. The type has to be known, because the
    // subtypes offered are compared with those valid for stLight.
    for (int i = 0; i < icons->Count() && !iconPage; ++i)
        if (icons->Get(i)->SymbolType() == stLight)
            iconPage = icons->Get(i);
    ASSERT_NE(iconPage, nullptr);
    auto* link = TResourceGraphicSymbolLink::CreateManual(iconPage);
    Page()->ResourceGraphics()->AddToEnd(link);
    TSwitchDesignSymbolSettingsFrame frame(&fOwner);
    frame.OpenResource(link);
    EXPECT_EQ(frame.ComboBoxSymbolType->IndexOf(QStringLiteral("Textinfo")), -1);
    EXPECT_EQ(frame.ComboBoxSymbolType->Count(), cSymbolTypeCount - 1);
    EXPECT_TRUE(frame.ComboBoxSymbolSubType->isEnabled());
    const TSymbolSubTypes light = TSymbolLibrary::GetValidSymbolSubTypes(stLight);
    // The valid subtypes form a bit set, and the box must have one entry for each set bit.
    EXPECT_EQ(size_t(frame.ComboBoxSymbolSubType->Count()), light.count());

    // The subtype that fitted a light need not exist for weather. After the change the link must
    // hold one that does; the test accepts any valid subtype and does not fix which.
    Choose(frame.ComboBoxSymbolType, frame.ComboBoxSymbolType->IndexOf(SymbolTypeName(stWeather)));
    QCoreApplication::processEvents();
    ASSERT_EQ(link->SymbolType(), stWeather);
    const TSymbolSubTypes weather = TSymbolLibrary::GetValidSymbolSubTypes(stWeather);
    EXPECT_TRUE(weather.test(link->SymbolSubType()));
    EXPECT_EQ(size_t(frame.ComboBoxSymbolSubType->Count()), weather.count());

    // Without an icon library the choices are off.
    link->SetSymbolLibrary(nullptr);
    // The frame is closed and opened again so that it reads the link afresh, now without a
    // library.
    frame.CloseResource();
    frame.OpenResource(link);
    EXPECT_FALSE(frame.ComboBoxSymbolType->isEnabled());
    EXPECT_FALSE(frame.LabelSymbolSubType->isEnabled());
}

// The icon title box draws one picture per position before each entry's text.
TEST_F(PropertyPanelsTest, IconTitleEntriesShowTheirPositionPictures)
{
    TSymbolLibrary* icons = Add(TSymbolLibrary::CreateManual());
    auto* link = TResourceGraphicSymbolLink::CreateManual(icons->Get(0));
    Page()->ResourceGraphics()->AddToEnd(link);
    TSwitchDesignSymbolSettingsFrame frame(&fOwner);
    // There must be one picture for each of the 4 entries, because the pictures are checked entry
    // by entry below.
    ASSERT_EQ(frame.VirtualImageListSymbolInfo->Count(), 4);
    frame.OpenResource(link);
    TComboBox* box = frame.ComboBoxSymbolInfo;
    ASSERT_EQ(box->Count(), 4);
    // The picture column of each entry, rendered as the drop-down draws it.
    QList<QImage> columns;
    for (int i = 0; i < box->Count(); ++i) {
        QImage entry(120, 20, QImage::Format_ARGB32);
        entry.fill(Qt::black);
        {
            // The painter has its own block so that it has finished with the image before pixels
            // are read from it.
            QPainter p(&entry);
            box->PaintItem(p, i, entry.rect(), 0);
        }
        // The leftmost 16 pixels are taken as the picture column, which keeps the entry's text out
        // of the comparison as far as possible.
        const QImage column = entry.copy(0, 0, 16, 20);
        SCOPED_TRACE(box->ItemText(i).toStdString());
        // Something is drawn there, not just the entry's background.
        bool drawn = false;
        // The top right corner serves as the background colour, far from both picture and text.
        // One differing pixel in the column is enough to count as drawn.
        const QRgb background = entry.pixel(entry.width() - 1, 0);
        for (int y = 0; y < column.height() && !drawn; ++y)
            for (int x = 0; x < column.width() && !drawn; ++x)
                drawn = column.pixel(x, y) != background;
        EXPECT_TRUE(drawn);
        // The columns are kept for comparing every pair afterwards; 4 entries make 6 pairs.
        columns << column;
    }
    // Each position has a picture of its own.
    for (int i = 0; i < columns.size(); ++i)
        for (int j = i + 1; j < columns.size(); ++j)
            EXPECT_NE(columns[i], columns[j]) << i << " vs " << j;
}

TEST_F(PropertyPanelsTest, IconLibraryLimitsFollowTheIconSizeAndClosingForgetsTheDesign)
{
    TSymbolLibrary* icons = Add(TSymbolLibrary::CreateManual());
    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TSymbolLibrarySettingsFrame frame(&fOwner);
    frame.OpenResource(icons);
    EXPECT_DOUBLE_EQ(frame.NumberBoxTextWidth->MinValue(), icons->MinTextWidth());
    EXPECT_DOUBLE_EQ(frame.NumberBoxTextHeight->MaxValue(), icons->MaxTextHeight());
    // The text may not be narrower than the icon, so the lower limit moves with the icon width:
    // widening an icon from 40 to 44 raises the limit to 44. The new width is read back from the
    // model, which also shows that the box wrote it.
    frame.NumberBoxSymbolWidth->SetValue(icons->SymbolWidth() + 4);
    EXPECT_DOUBLE_EQ(frame.NumberBoxTextWidth->MinValue(), icons->SymbolWidth());
    const int height = icons->SymbolHeight() - 4;
    frame.NumberBoxSymbolHeight->SetValue(height);
    EXPECT_EQ(icons->SymbolHeight(), height);
    // Icon and text share a height of 88, so what the icon gives up the text may gain: an icon 40
    // high leaves the text at most 48.
    EXPECT_DOUBLE_EQ(frame.NumberBoxTextHeight->MaxValue(), 88 - height);

    // Another design's text colours: an entry is made for it when missing.
    const int entries = icons->SettingsList()->Count();
    icons->SetSettingsDesignLibrary(designs);
    // The entry is found by the library object it stands for, so the test does not depend on its
    // caption or position.
    Choose(frame.NodeSelectorDesignSettings->ComboBoxNodeSelector, 
        frame.NodeSelectorDesignSettings->ComboBoxNodeSelector->IndexOfObject(ItemValue(designs)));
    EXPECT_FALSE(frame.SymbolLibraryDesignSettings->isHidden());
    ASSERT_NE(frame.SymbolLibraryDesignSettings->Resource(), nullptr);
    EXPECT_EQ(frame.SymbolLibraryDesignSettings->Resource()->DesignLibrary(), designs);
    // The count may stay the same, since an entry for this design may already exist; it must not
    // shrink.
    EXPECT_GE(icons->SettingsList()->Count(), entries);
    frame.CloseResource();
    // The chosen design is kept on the icon library itself, so closing the frame has to reset it
    // there and not just in its own controls.
    EXPECT_EQ(icons->SettingsDesignLibrary(), nullptr);
}

TEST_F(PropertyPanelsTest, DesignPageNeverOffersAutomaticAndEnablesByTileLayout)
{
    TDesignLibrary* designs = Add(TDesignLibrary::CreateManual());
    TDesignLibraryPageSettingsFrame frame(&fOwner);
    TDesignLibraryPage* page = designs->Get(0);
    frame.OpenResource(page);
    // The whole list is compared, so an additional automatic entry, a different order or an entry
    // that cannot be chosen would each fail.
    for (TComboBox* box : {frame.ComboBoxTopAutoSymbolInfo, frame.ComboBoxCenterAutoSymbolInfo, frame.ComboBoxBottomAutoSymbolInfo})
        EXPECT_EQ(Entries(box), (QStringList{QStringLiteral("Keiner"), QStringLiteral("Oben"), QStringLiteral("Unten")}));
    // The expected state is asked from the page instead of being written down, so the check holds
    // for whatever tile layout the library's first page has.
    EXPECT_EQ(frame.NumberBoxLeftSymbolHorizontalOffset->isEnabled(), page->HasLeftSymbol());
    EXPECT_EQ(frame.NumberBoxRightSymbolHorizontalOffset->isEnabled(), page->HasRightSymbol());
    EXPECT_EQ(frame.ComboBoxCenterAutoSymbolInfo->isEnabled(), page->HasCenterSymbol());
    frame.CloseResource();
    EXPECT_EQ(frame.Resource(), nullptr);
}
