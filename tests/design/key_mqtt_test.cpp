// Key functions against a real broker: commands published by keys, and the
// live test end to end on the simulated switch.
#include "key_fixtures.h"
#include "layout_harness.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_test_support.h"
#include "live/mqtt_variable.h"

#include <QTest>
#include <gtest/gtest.h>

namespace
{
using mqtt_test::TAnyBroker;
using mqtt_test::TBrokerKind;
using mqtt_test::TMosquitto;
using mqtt_test::TMosquittoSub;
using test_peers::WaitUntil;

// The broker is only configured here and stays unconnected; both tests call SetConnect(true)
// themselves once their functions and topics exist.
TResourceMQTTBroker* AddBroker(TKeyProject& aProject, int aPort)
{
    auto* broker = aProject.Add(new TResourceMQTTBroker());
    broker->SetEditName(QStringLiteral("Haus"));
    broker->SetAddress(QStringLiteral("127.0.0.1"));
    broker->SetPort(quint16(aPort));
    return broker;
}

// The click types are left alone, so a function added here reacts to a single click, the default
// for an empty set. QoS and retain belong to the topic while the payload belongs to the function,
// so two functions can share one topic text and still publish differently.
TResourceButton* AddCommand(TSwitchDesignPage* aPage, TButtonPosition aKey, TResourceMQTTBroker* aBroker, const QString& aTopic,
                            const QString& aPayload, TMQTTQOSType aQoS, bool aRetain)
{
    auto* function = TResourceButton::CreateManual();
    aPage->GetResourceButton(aKey)->AddToEnd(function);
    function->SetDirectMQTTCommandBroker(aBroker);
    function->DirectMQTTCommandTopic()->SetEditName(aTopic);
    function->DirectMQTTCommandTopic()->SetQoS(aQoS);
    function->DirectMQTTCommandTopic()->SetRetain(aRetain);
    function->SetDirectMQTTCommandPayload(aPayload);
    return function;
}
// Key commands through mosquitto and through aedes, which refuses packets
// with wrong reserved bits.
class KeyCommandOnBrokers : public testing::TestWithParam<TBrokerKind>
{
};
} // namespace

// Each broker kind gives its own instance of the test, with the kind's name as suffix, so a
// failure shows which broker it happened on.
INSTANTIATE_TEST_SUITE_P(Brokers, KeyCommandOnBrokers, testing::Values(TBrokerKind::Mosquitto, TBrokerKind::Aedes),
                         [](const testing::TestParamInfo<TBrokerKind>& aInfo) { return std::string(mqtt_test::BrokerKindName(aInfo.param)); });

TEST_P(KeyCommandOnBrokers, ReachesTheBrokerWithQoSAndRetainOnlyWhileConnected)
{
    TAnyBroker peer(GetParam());
    TKeyProject p;
    TResourceMQTTBroker* broker = AddBroker(p, peer.Port());
    TResourceButton* on = AddCommand(p.Page(), bpTopLeft, broker, "tessaro/licht", "AN", qtAT_LEAST_ONCE, true);
    TResourceButton* off = AddCommand(p.Page(), bpTopRight, broker, "tessaro/licht", "AUS", qtEXACTLY_ONCE, false);

    // The subscriber must be in place before anything is published: a broker passes a message
    // without retain only to clients subscribed at that moment, so "AUS" would otherwise be lost.
    TMosquittoSub sub(peer.Port(), "tessaro/#", 2);
    ASSERT_TRUE(sub.WaitSubscribed());
    on->ExecuteFunction(); // not connected: nothing is sent
    broker->SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker->GetConnected(); }));
    // "AUS" goes out first and "AN" second. Had the attempt before the connection been queued, a
    // third message would be under way and the lists checked below could hold "AN" twice.
    off->ExecuteFunction();
    on->ExecuteFunction();
    ASSERT_TRUE(sub.WaitFinished());
    // The QoS 1 command may overtake the QoS 2 one.
    QStringList messages = sub.Messages();
    messages.sort();
    // Sorting makes the check independent of arrival order: "AN" comes before "AUS" because N
    // sorts before U.
    EXPECT_EQ(messages, (QStringList{"tessaro/licht AN", "tessaro/licht AUS"}));
    // The lines are picked by payload length below, since their order is not fixed either. If no
    // line matches, value(0) yields an empty string and the check fails without an index error.
    QStringList publishes = sub.PublishLines();
    publishes.sort();
    ASSERT_EQ(publishes.size(), 2);
    // "AN" (2 bytes) with QoS 1, "AUS" (3 bytes) with QoS 2.
    EXPECT_TRUE(publishes.filter("(2 bytes)").value(0).contains("q1")) << publishes.join('\n').toStdString();
    EXPECT_TRUE(publishes.filter("(3 bytes)").value(0).contains("q2")) << publishes.join('\n').toStdString();

    // The retained command reaches a later subscriber as retained.
    TMosquittoSub late(peer.Port(), "tessaro/licht", 1);
    // "AUS" used the same topic without retain, so it neither replaces nor clears the stored "AN";
    // whichever command arrived last, a late subscriber gets just "AN".
    ASSERT_TRUE(late.WaitFinished());
    EXPECT_EQ(late.Messages(), QStringList{"tessaro/licht AN"});
    ASSERT_EQ(late.PublishLines().size(), 1);
    EXPECT_TRUE(late.PublishLines()[0].contains("r1")) << late.PublishLines()[0].toStdString();
    EXPECT_EQ(peer.Refusals(), QStringList());
}

TEST(LiveTest, AKeyPressAndAReceivedValueEndToEnd)
{
    TMosquitto mosquitto;
    // The factory has to exist before the layout is made visible, because the window comes from
    // the creator it installs. Declared before the project, it is also destroyed after it.
    TLayoutHarnessFactory factory;
    TKeyProject p;
    TResourceMQTTBroker* broker = AddBroker(p, mosquitto.Port());
    AddCommand(p.Page(), bpBottomLeft, broker, "tessaro/taste", "gedrueckt", qtAT_MOST_ONCE, false);
    auto* variable = p.Add(TResourceMQTTVariable::CreateManual(broker, nullptr));
    variable->MQTTSubscribeTopic()->SetEditName(QStringLiteral("tessaro/wert"));
    variable->SetDataType(vdtText);
    // The pixel check at the end uses this same rectangle, x 20 to 139 and y 80 to 103; change
    // both together.
    AddText(p.Page(), variable, QRect(20, 80, 120, 24));
    p.Page()->GetResourceLED(bpBottomLeft)->SetLEDStaticColor(vkcGreen);

    p.fDesign->SetMDIFormVisible(true);
    TLayoutHarness* window = factory.fLast;
    ASSERT_NE(window, nullptr);
    // No waiting is needed: the harness sets the LED colours in its constructor.
    EXPECT_EQ(window->fSwitch.GetLEDColor(bpBottomLeft), vkcGreen);
    broker->SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker->GetConnected(); }));

    // A click on the simulated key publishes the command.
    TMosquittoSub sub(mosquitto.Port(), "tessaro/taste", 1);
    ASSERT_TRUE(sub.WaitSubscribed());
    // The events go straight to the switch widget, whose button callbacks pass them to the page
    // and on to the key. With only a single click in use, the command already runs at the press.
    const QPoint key = TVeskSwitch::GetButtonRect(bpBottomLeft).center();
    QTest::mousePress(&window->fSwitch, Qt::LeftButton, {}, key);
    QTest::mouseRelease(&window->fSwitch, Qt::LeftButton, {}, key);
    ASSERT_TRUE(sub.WaitFinished());
    EXPECT_EQ(sub.Messages(), QStringList{QStringLiteral("tessaro/taste gedrueckt")});

    // A value sent by another client redraws the text on the switch.
    const QImage before = window->fSwitch.Bitmap()->copy(TVeskSwitch::FullDisplayRect());
    // A value published before the variable's topic is subscribed would not be delivered, and the
    // waits below would time out.
    ASSERT_TRUE(WaitUntil([&] { return !broker->Client()->Subscriptions.empty(); }));
    ASSERT_TRUE(mqtt_test::MosquittoPub(mosquitto.Port(), "tessaro/wert", "Hallo", 0));
    ASSERT_TRUE(WaitUntil([&] { return variable->SourceData() == QStringLiteral("Hallo"); }));
    // The variable holds the new value before the display shows it, as redrawing is a later step,
    // so the picture needs a wait of its own.
    ASSERT_TRUE(WaitUntil([&] { return window->fSwitch.Bitmap()->copy(TVeskSwitch::FullDisplayRect()) != before; }));
    // Only the text's area changed.
    const QImage after = window->fSwitch.Bitmap()->copy(TVeskSwitch::FullDisplayRect());
    int changedOutside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y) && !QRect(20, 80, 120, 24).contains(x, y))
                ++changedOutside;
    EXPECT_EQ(changedOutside, 0);
    // The form is hidden while the project and the factory still exist; the window pointer is not
    // used after this.
    p.fDesign->SetMDIFormVisible(false);
}
