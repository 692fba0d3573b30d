/*
 * Checks the functions that sit on the keys of a switch layout: how they are read and written,
 * which text describes them, what a drop changes in them and what executing them does. Most tests
 * build a TKeyProject, put a function on a key, choose its mode and settings, and then execute it
 * or drop something on it. The outcome is read from the function, the variable or the layout's
 * active page, or from the test bindings, which record sounds and set values.
 */
#include "key_fixtures.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include "controls/vesk_list_view.h"
#include <cmath>
#include <gtest/gtest.h>

namespace
{
// The tests search this text for single keys and their order, so they do not depend on the whole
// document.
QString Saved(const TItem& aItem)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, 0);
    return text;
}

// A function on the top-left key of the layout's first page.
TResourceButton* AddFunction(TKeyProject& aProject, int aPage = 0)
{
    auto* function = TResourceButton::CreateManual();
    // ExecuteFunction is given no layout, so the navigation tests rely on the function standing on
    // a key of a page.
    aProject.Page(aPage)->GetResourceButton(bpTopLeft)->AddToEnd(function);
    return function;
}

// An analog MQTT variable in percent (range 0..100) holding aValue.
TResourceMQTTVariable* PercentVariable(TKeyProject& aProject, const QString& aValue)
{
    auto* variable = aProject.Add(TResourceMQTTVariable::CreateManual(nullptr, nullptr));
    variable->SetDataType(vdtAnalog);
    variable->SetAnalogLimitMode(almPercent);
    // The source data keeps this text as it came in, while Value() holds the number after the
    // percent limits. The tests compare the two separately.
    variable->DoValueChange(aValue, false);
    return variable;
}
} // namespace

TEST(KeyFunction, ClickTypesAreValueNamesAndEmptyMeansSingle)
{
    TResourceButton function;
    TDocumentReader().LoadFromJSONString(function, QStringLiteral(R"({"Object":{"Classname":"TResourceButton",)"
                                                                  R"("GUID":"{0E3B8C2A-1111-4222-8333-444455556667}",)"
                                                                  R"("ClickTypes":["bctOnPress","nonsense",7,"BCTSINGLECLICK"]}})"));
    // Names are matched without regard to case. The unknown name and the number 7 are skipped and
    // do not make loading fail.
    EXPECT_EQ(function.ClickTypes(), ClickTypeBit(bctOnPress) | ClickTypeBit(bctSingleClick));
    // Missing numbers read as 0; the keys stand in their order.
    EXPECT_EQ(function.SoundVolume(), 0);
    EXPECT_EQ(function.SoundRepeats(), 0);
    // Click types are written in a fixed order, not the order they were read in: bctOnPress came
    // first in the input but stands second here.
    const QString text = Saved(function);
    EXPECT_TRUE(text.contains(QStringLiteral(R"("ClickTypes":["bctSingleClick","bctOnPress"],"Disabled":false,"DirectMQTTCommandTopic")")))
        << text.toStdString();
    EXPECT_LT(text.indexOf("\"FunctionMode\""), text.indexOf("\"NavigationMode\""));
    EXPECT_LT(text.indexOf("\"VariableCustomValue\""), text.indexOf("\"SoundDelay\""));

    // A new function: single click by default, and nothing else.
    std::unique_ptr<TResourceButton> fresh(TResourceButton::CreateManual());
    // CreateManual fills in a volume of 100 and one repeat, where loading an object without these
    // keys gave 0 for both.
    EXPECT_EQ(fresh->SoundVolume(), 100);
    EXPECT_EQ(fresh->SoundRepeats(), 1);
    EXPECT_TRUE(fresh->AcceptsClickTypes(ClickTypeBit(bctSingleClick)));
    for (TButtonClickType other : {bctDoubleCLick, bctTrippleClick, bctLongtimeClick, bctOnPress, bctOnRelease})
        EXPECT_FALSE(fresh->AcceptsClickTypes(ClickTypeBit(other))) << int(other);
    fresh->SetDisabled(true);
    // Disabling refuses even the click type that was accepted a moment ago.
    EXPECT_FALSE(fresh->AcceptsClickTypes(ClickTypeBit(bctSingleClick)));
    // The setter raises 0 to 1, although loading can leave 0 in the same field.
    fresh->SetSoundRepeats(0);
    EXPECT_EQ(fresh->SoundRepeats(), 1);
}

TEST(KeyFunction, DetailTexts)
{
    TKeyProject p;
    auto* broker = p.Add(new TResourceMQTTBroker());
    broker->SetEditName(QStringLiteral("Haus"));
    TResourceButton* function = AddFunction(p);
    EXPECT_EQ(function->GetCategory(), QStringLiteral("Taste"));
    // No mode has been set yet, so this also shows that a new function starts as a direct MQTT
    // command.
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("(Keine)"));
    function->SetDirectMQTTCommandBroker(broker);
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("(Keine)")); // no topic yet
    function->DirectMQTTCommandTopic()->SetEditName(QStringLiteral("licht/an"));
    function->SetDirectMQTTCommandPayload(QStringLiteral("1"));
    // The broker part is taken from the broker's own caption, so this test does not fix how a
    // caption is built.
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("\"1\" an \"licht/an\" senden (Broker %1)").arg(broker->GetCaption(ctNameAndHintSingleLine)));
    // The text follows the current mode: the topic and payload set above no longer show.
    function->SetFunctionMode(bfmNavigation);
    function->SetNavigationMode(bnmNextPage);
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("Nächste Seite"));
    function->SetNavigationMode(bnmCustomPage);
    // A mode that needs a reference reads "(Keine)" until it has one; this holds for the custom
    // page here and for the variable below.
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("(Keine)"));
    function->SetNavigationCustomPage(p.Page());
    EXPECT_EQ(function->GetDetailText(), p.Page()->GetCaption(ctNameAndHintSingleLine));
    function->SetFunctionMode(bfmStopSound);
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("Sound anhalten"));
    function->SetFunctionMode(bfmVariable);
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("(Keine)"));
    // Being disabled takes precedence over the text of the mode.
    function->SetDisabled(true);
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("Deaktiviert"));
}

// Executes one function per row and checks both the source data written to the variable and the
// limited value it shows.
TEST(KeyFunction, VariableChangesByMode)
{
    struct TCase
    {
        TButtonVariableMode Mode;
        const char* Start;
        const char* Custom;
        double Source; // the new source data; NaN: unchanged
        double Shown;
    };
    const double nan = std::nan("");
    // With overflow, a result outside the range jumps to the other end: 95 + 10 is above 100 and
    // gives 0, and 5 - 10 is below 0 and gives 100. Without overflow, the source becomes 105 and
    // only the shown value stops at 100. An empty or unreadable custom value counts as a step of
    // 1, so 50 becomes 51. Toggling goes to the maximum only from the minimum: 0 gives 100, but 40
    // gives 0.
    const TCase cases[] = {
        {bvmIncrementWithOverflowByCustomValue, "95", "10", 0, 0},
        {bvmIncrementWithoutOverflowByCustomValue, "95", "10", 105, 100}, // the percent range limits what shows
        {bvmDecrementWithOverflowByCustomValue, "5", "10", 100, 100},
        {bvmDecrementWithoutOverflowByCustomValue, "50", "2,5", 47.5, 47.5},
        {bvmIncrementWithoutOverflowByCustomValue, "50", "2.5", 52.5, 52.5},
        {bvmIncrementWithoutOverflowByCustomValue, "50", "", 51, 51},
        {bvmIncrementWithoutOverflowByCustomValue, "50", "abc", 51, 51},
        {bvmSetToMin, "50", "", 0, 0},
        {bvmSetToMax, "50", "", 100, 100},
        {bvmToggleMinMax, "0", "", 100, 100},
        {bvmToggleMinMax, "40", "", 0, 0},
        {bvmSetToCustomValue, "40", "12,5", 12.5, 12.5},
        // Not a number: toggle and overflow give an end of the range.
        {bvmToggleMinMax, "x", "", 0, 0},
        {bvmDecrementWithOverflowByCustomValue, "x", "10", 100, 100},
        {bvmIncrementWithOverflowByCustomValue, "x", "10", 0, 0},
        {bvmSendOnly, "42", "", nan, 42},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Mode) << " from " << c.Start << " by '" << c.Custom << "'");
        // A new project for each row keeps one row's value from becoming the next row's start.
        TKeyProject p;
        TResourceMQTTVariable* variable = PercentVariable(p, QString::fromLatin1(c.Start));
        TResourceButton* function = AddFunction(p);
        function->SetFunctionMode(bfmVariable);
        function->SetVariable(variable);
        function->SetVariableMode(c.Mode);
        function->SetVariableCustomValue(QString::fromLatin1(c.Custom));
        function->ExecuteFunction();
        double source = 0;
        // NaN is not equal to anything, itself included, so the marker has to be tested with
        // isnan. Such a row compares the source as text, which shows that it was not rewritten.
        if (std::isnan(c.Source)) {
            EXPECT_EQ(variable->SourceData(), QString::fromLatin1(c.Start));
        } else {
            EXPECT_TRUE(TResourceVariable::TryTextToFloat(variable->SourceData(), source));
            EXPECT_DOUBLE_EQ(source, c.Source) << variable->SourceData().toStdString();
        }
        EXPECT_DOUBLE_EQ(variable->Value().FloatValue, c.Shown);
    }
}

TEST(KeyFunction, CustomValueReadsCommaAndPointAlike)
{
    TResourceButton function;
    // Spaces around the number are ignored and the minus sign is kept. Text that is no number, or
    // is empty, reads as 1.
    const QPair<const char*, double> cases[] = {{"2,5", 2.5}, {"2.5", 2.5}, {"", 1}, {"abc", 1}, {" -3 ", -3}};
    for (const auto& c : cases) {
        function.SetVariableCustomValue(QString::fromLatin1(c.first));
        EXPECT_DOUBLE_EQ(function.UsedVariableCustomValue(), c.second) << c.first;
    }
}

TEST(KeyFunction, DroppedItems)
{
    TKeyProject p;
    auto* broker = p.Add(new TResourceMQTTBroker());
    auto* variable = p.Add(new TTestVariable());
    TResourceButton* function = AddFunction(p);
    function->SetDirectMQTTCommandPayload(QStringLiteral("keep"));

    // A variable is refused.
    EXPECT_FALSE(TResourceButton::CanApplySource(variable));
    EXPECT_FALSE(function->DoApply(true, variable, nullptr));
    EXPECT_EQ(function->Variable(), nullptr);

    // A capture changes only the command topic.
    std::unique_ptr<TResourceMQTTCapture> capture(TResourceMQTTCapture::CreateManual("cmd/x", "p", "p", "p"));
    // A mode other than the initial one is set first; otherwise a drop that switched to the direct
    // command would go unnoticed.
    function->SetFunctionMode(bfmStopSound);
    EXPECT_TRUE(function->DoApply(true, capture.get(), nullptr));
    EXPECT_EQ(function->DirectMQTTCommandTopic()->EditName(), QStringLiteral("cmd/x"));
    EXPECT_EQ(function->FunctionMode(), bfmStopSound);
    EXPECT_EQ(function->DirectMQTTCommandPayload(), QStringLiteral("keep"));

    // A broker and a page set the mode with the reference.
    EXPECT_TRUE(function->DoApply(true, broker, nullptr));
    EXPECT_EQ(function->FunctionMode(), bfmDirectMQTTCommand);
    EXPECT_EQ(function->DirectMQTTCommandBroker(), broker);
    EXPECT_TRUE(function->DoApply(true, p.Page(), nullptr));
    EXPECT_EQ(function->FunctionMode(), bfmNavigation);
    EXPECT_EQ(function->NavigationMode(), bnmCustomPage);
    EXPECT_EQ(function->GetNavigationCustomPage(), p.Page());
    // A reference is active only if the current mode uses it. The broker was applied just before,
    // but navigation to a page does not use it.
    EXPECT_TRUE(function->IsReferenceActive(p.Page()));
    EXPECT_FALSE(function->IsReferenceActive(broker));
}

TEST(KeyFunction, NavigationWalksThePagesWithoutWrapping)
{
    TKeyProject p;
    // A layout from CreateManual already has one page, so these two make three, with indexes 0 to
    // 2.
    p.fDesign->AddToEnd(new TSwitchDesignPage());
    p.fDesign->AddToEnd(new TSwitchDesignPage());
    TResourceButton* function = AddFunction(p);
    function->SetFunctionMode(bfmNavigation);
    // Returns the index of the page left active, or -1 if there is none. Each call starts from the
    // page the previous one left, so the order of the checks below matters.
    auto run = [&](TButtonNavigationMode aMode) {
        function->SetNavigationMode(aMode);
        function->ExecuteFunction();
        return p.fDesign->IndexOf(p.fDesign->ActivePage());
    };
    EXPECT_EQ(run(bnmLastPage), 2);
    EXPECT_EQ(run(bnmNextPage), -1); // after the last: no page active
    EXPECT_EQ(run(bnmNextPage), 0);  // and next again shows the first
    // With no page active the two directions enter at opposite ends: next shows page 0, and
    // previous shows page 2.
    EXPECT_EQ(run(bnmPrevPage), -1);
    EXPECT_EQ(run(bnmPrevPage), 2);
    EXPECT_EQ(run(bnmPrevPage), 1);
    EXPECT_EQ(run(bnmFirstPage), 0);
    function->SetNavigationCustomPage(p.Page(1));
    EXPECT_EQ(run(bnmCustomPage), 1);
}

TEST(KeyFunction, APageOfAnotherLayoutReadsNilAndIsNotWritten)
{
    TKeyProject p;
    TSwitchDesign* other = p.Add(TSwitchDesign::CreateManual());
    TResourceButton* function = AddFunction(p);
    function->SetFunctionMode(bfmNavigation);
    function->SetNavigationMode(bnmCustomPage);
    const int links = other->Get(0)->CrossLinks()->Count(); // its layout's active page
    function->SetNavigationCustomPage(other->Get(0));
    // The setter accepts the foreign page and links to it; the layout is checked later, when the
    // page is written or read.
    EXPECT_EQ(other->Get(0)->CrossLinks()->Count(), links + 1);
    // Saving comes before the getter is called, so the page is left out even while nothing has yet
    // asked for it.
    EXPECT_FALSE(Saved(*function).contains(QStringLiteral("NavigationCustomPage")));
    EXPECT_EQ(function->GetNavigationCustomPage(), nullptr);
    // The link is gone again once the getter has returned nil, so the count is back at its
    // starting value.
    EXPECT_EQ(other->Get(0)->CrossLinks()->Count(), links);
    // Pressing it does nothing.
    function->ExecuteFunction();
    EXPECT_EQ(p.fDesign->ActivePage(), p.Page());

    // The same setter with a page of its own layout is written, so the key was missing above
    // because of the foreign page.
    function->SetNavigationCustomPage(p.Page());
    EXPECT_TRUE(Saved(*function).contains(QStringLiteral("NavigationCustomPage")));
}

TEST(KeyFunction, StopSoundAndRemovedReferences)
{
    TKeyProject p;
    TResourceButton* function = AddFunction(p);
    function->SetFunctionMode(bfmStopSound);
    function->ExecuteFunction();
    EXPECT_EQ(p.fBindings.fSounds, QStringList{"stop"});

    auto* broker = p.Add(new TResourceMQTTBroker());
    function->SetDirectMQTTCommandBroker(broker);
    // The broker itself still exists. The project is told of the removal and passes it down to the
    // function on the key, which clears its reference.
    p.fProject->Notification(NotificationCode::ReferenceRemoved, broker, nullptr, nullptr);
    EXPECT_EQ(function->DirectMQTTCommandBroker(), nullptr);
}

TEST(KeyFunction, ADroppedSoundBecomesAFunctionThatPlaysIt)
{
    TKeyProject p;
    auto* sound = p.Add(new TResourceSound());
    sound->SetEditName(QStringLiteral("Gong"));
    TResourceButtonList* key = p.Page()->GetResourceButton(bpBottomRight);
    TVeskListView view;
    // The binding is an address that the test manager can turn back into the view, so the drop can
    // find the control it landed on.
    void* binding = p.fBindings.Bind(&view);
    int accept = 0;
    key->DragOverDrop(true, sound, binding, binding, 0, QPoint(), QPoint(), accept);
    EXPECT_EQ(accept, 4);
    // The key was empty, so the drop itself has created the function and put it into the key's
    // list.
    ASSERT_EQ(key->Count(), 1);
    TResourceButton* function = key->Get(0);
    EXPECT_EQ(ButtonFunctionModeName(function->FunctionMode()), QStringLiteral("Sound abspielen"));
    EXPECT_EQ(function->Sound(), sound);
    EXPECT_EQ(function->GetDetailText(), sound->GetCaption(ctNameAndHintSingleLine));
    // The drop also selects the key it landed on, and the new function is the last value set on a
    // control.
    EXPECT_EQ(p.Page()->SelectedButton(), bpBottomRight);
    // last() must not be called on an empty list, so the test stops here if nothing was recorded.
    ASSERT_FALSE(p.fBindings.fSetValues.isEmpty());
    EXPECT_EQ(p.fBindings.fSetValues.last().second, function);

    function->SetSoundRepeats(3);
    function->SetSoundDelay(1.5);
    // No click type was chosen for the dropped function; it runs because a new function accepts
    // the single click. The recorded line holds the name, the 3 repeats and the delay of 1.5.
    key->Execute(bctSingleClick);
    EXPECT_EQ(p.fBindings.fSounds, QStringList{QStringLiteral("play Gong 3 1.5")});
    // Removing the sound leaves the function without one.
    p.fProject->Notification(NotificationCode::ReferenceRemoved, sound, nullptr, nullptr);
    // Clearing the sound leaves the function itself in place, and its text falls back to
    // "(Keine)".
    EXPECT_EQ(function->Sound(), nullptr);
    EXPECT_EQ(function->GetDetailText(), QStringLiteral("(Keine)"));
}
