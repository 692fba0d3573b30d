// The road of a broker whose login is refused: a person adds a broker on the
// local mosquitto (which has a password file) with a wrong password and
// switches it on; the broker editor and the event log say why it stays
// disconnected, in the interface language.
#include "road_steps.h"

#include "common/mosquitto_peer.h"
#include "live/mqtt_client.h"

#include <QCheckBox>
#include <QLabel>

using namespace road_steps;

TEST_F(TRoadTest, RefusedLoginIsNamedInTheBrokerEditorAndTheEventLog)
{
    test_peers::TMosquitto mosquitto(QStringLiteral("anna"), QStringLiteral("s3cret"));
    const QString window = QStringLiteral("MQTT-Broker");
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
        AddToProject(road, QStringLiteral("MQTT Broker..."));
        road.WaitForWindow(window);
        const auto type = [&](const QString& aField, const QString& aText) {
            road.Click(road.WaitFor(ByName(aField).InWindow(window)));
            road.Key(QStringLiteral("Ctrl+A"));
            road.Type(aText);
        };
        type(QStringLiteral("EditEditName"), QStringLiteral("Testbroker"));
        type(QStringLiteral("EditAddress"), QStringLiteral("127.0.0.1"));
        type(QStringLiteral("NumberBoxPort"), QString::number(mosquitto.Port()));
        type(QStringLiteral("EditUsername"), QStringLiteral("anna"));
        type(QStringLiteral("EditPassword"), QStringLiteral("falsch"));
        // "Verbinden" is clicked on its box (the check box is as wide as the
        // dialog; only the box and its text take the click).
        const TW connect = road.WaitFor(ByName(QStringLiteral("CheckBoxConnect")).InWindow(window));
        road.ClickAt(connect, QPoint(8, road.Gui([&] { return connect->height() / 2; })));
        road.WaitUntil([&] { return road.Gui([&] { return qobject_cast<QCheckBox*>(connect.data())->isChecked(); }); },
                       QStringLiteral("Verbinden is checked"));

        // mosquitto answers a wrong password with CONNACK 5 (older ones with 4).
        const QStringList reasons{ ConnAckRefusalText(5), ConnAckRefusalText(4) };
        const TW state = road.WaitFor(ByName(QStringLiteral("LabelConnectionState")).InWindow(window));
        QString shown;
        const bool named = road.TryWaitUntil([&] {
            shown = road.Gui([&] {
                auto* label = qobject_cast<QLabel*>(state.data());
                return label ? label->text() : QString();
            });
            for (const QString& r : reasons)
                if (shown == QStringLiteral("Getrennt (%1)").arg(r))
                    return true;
            return false;
        });
        EXPECT_TRUE(named) << "the editor shows: " << shown.toStdString();
        EXPECT_TRUE(road.Visible(state));
        road.ClickButton(window, QStringLiteral("Übernehmen"));
        road.WaitGone(TFind().InWindow(window));

        // The event log, opened by its tab, has the row with the reason.
        road.Click(TabOf(road, QStringLiteral("ListViewEvents")));
        const TW log = InnerView(road, QStringLiteral("ListViewEvents"));
        road.WaitUntil([&] { return road.Visible(log); }, QStringLiteral("the event log shows"));
        QStringList rows;
        const bool logged = road.TryWaitUntil([&] {
            rows = road.Gui([&] {
                QStringList out;
                const QStringList what = RowTexts(log, 1), who = RowTexts(log, 2), why = RowTexts(log, 3);
                for (int i = 0; i < what.size(); ++i)
                    out << what[i] + QStringLiteral("|") + who.value(i) + QStringLiteral("|") + why.value(i);
                return out;
            });
            for (const QString& r : reasons)
                if (rows.contains(QStringLiteral("Verbindungsfehler!|Testbroker|") + r))
                    return true;
            return false;
        });
        EXPECT_TRUE(logged) << "the event log has: " << rows.join(QStringLiteral(" / ")).toStdString();
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}
