// The road of a broker whose login is refused: a person adds a broker on the
// local mosquitto (which has a password file) with a wrong password and
// switches it on; the broker editor, at the size it opens with, shows the
// state and the reason whole, in the interface language, and the event log
// says why it stays disconnected.
#include "road_steps.h"

#include "common/mosquitto_peer.h"
#include "controls/wrapped_label.h"
#include "live/mqtt_client.h"
#include "framework/program_entry.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>

using namespace road_steps;

namespace {

struct TTexts
{
    QString project, newProject, addBroker, apply, exit, no;
};
const TTexts kGerman{ QStringLiteral("Projekt"), QStringLiteral("Neu"), QStringLiteral("MQTT Broker..."),
                      QStringLiteral("Übernehmen"), QStringLiteral("Beenden"), QStringLiteral("Nein") };
const TTexts kEnglish{ QStringLiteral("Project"), QStringLiteral("New"), QStringLiteral("MQTT broker..."),
                       QStringLiteral("Apply"), QStringLiteral("Exit"), QStringLiteral("No") };

class BrokerRoad : public TRoadTest
{
protected:
    // The next run starts in English: the language module lies beside the
    // built program, and the choice is the user's registry value.
    void ChooseEnglish()
    {
        using namespace vesk::platform;
        qputenv("VESK_HOME", QFile::encodeName(Home()));
        SetProgramFilePath(QStringLiteral(VESK_PROGRAM_FILE));
        ASSERT_TRUE(QFileInfo::exists(GetLanguageFileName(1))) << "the language module is not built";
        TRegistry registry(GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(LanguageRegistryKey(), true));
        ASSERT_TRUE(registry.WriteString(ProgramFilePath(), QStringLiteral("EN")));
    }

    // Adds a broker on aPeer with a wrong password and switches it on; returns
    // once the editor names the refusal. The editor stays open at the size it
    // opened with. aDisconnected is the state text with its reason ("%1").
    TW ConnectRefused(TRoad& aRoad, const TTexts& aTexts, const test_peers::TMosquitto& aPeer, const QString& aDisconnected,
                      QString& aShown)
    {
        aRoad.ClickMenu({ aTexts.project, aTexts.newProject });
        AddToProject(aRoad, aTexts.addBroker);
        const TW editor = aRoad.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        const auto type = [&](const QString& aField, const QString& aText) {
            aRoad.Click(aRoad.WaitFor(ByName(aField).Within(editor)));
            aRoad.Key(QStringLiteral("Ctrl+A"));
            aRoad.Type(aText);
        };
        type(QStringLiteral("EditEditName"), QStringLiteral("Testbroker"));
        type(QStringLiteral("EditAddress"), QStringLiteral("127.0.0.1"));
        type(QStringLiteral("NumberBoxPort"), QString::number(aPeer.Port()));
        type(QStringLiteral("EditUsername"), QStringLiteral("anna"));
        type(QStringLiteral("EditPassword"), QStringLiteral("falsch"));
        // "Verbinden" is clicked on its box (the check box is as wide as the
        // dialog; only the box and its text take the click).
        const TW connect = aRoad.WaitFor(ByName(QStringLiteral("CheckBoxConnect")).Within(editor));
        aRoad.ClickAt(connect, QPoint(8, aRoad.Gui([&] { return connect->height() / 2; })));
        aRoad.WaitUntil([&] { return qobject_cast<QCheckBox*>(connect.data())->isChecked(); },
                        QStringLiteral("the broker is switched on"));

        // mosquitto answers a wrong password with CONNACK 5 (older ones with 4).
        const QStringList reasons{ aDisconnected.arg(ConnAckRefusalText(5)), aDisconnected.arg(ConnAckRefusalText(4)) };
        const TW state = aRoad.WaitFor(ByName(QStringLiteral("LabelConnectionState")).Within(editor));
        const bool named = aRoad.TryWaitUntil([&] {
            aShown = aRoad.Text(state);
            return reasons.contains(aShown);
        });
        EXPECT_TRUE(named) << "the editor shows: " << aShown.toStdString();
        return editor;
    }

    // What a person reads of the state at the editor's size: every character
    // of the text, on lines that fit the label, and the label inside the window.
    void ExpectReadable(TRoad& aRoad, const TW& aEditor, const QString& aText, int aOpeningWidth)
    {
        const TW state = aRoad.WaitFor(ByName(QStringLiteral("LabelConnectionState")).Within(aEditor));
        const TW shape = aRoad.WaitFor(ByName(QStringLiteral("ShapeConnectionState")).Within(aEditor));
        aRoad.Gui([&] {
            auto* label = qobject_cast<TWrappedLabel*>(state.data());
            ASSERT_TRUE(label) << "the state is a one-line label, cut at the window's edge";
            EXPECT_EQ(aEditor->width(), aOpeningWidth) << "the editor keeps the size it opened with";
            const QStringList lines = label->ShownLines();
            QString shown = lines.join(QString());
            QString whole = aText;
            EXPECT_EQ(shown.remove(QLatin1Char(' ')), whole.remove(QLatin1Char(' '))) << "shown: " << lines.join('|').toStdString();
            EXPECT_LE(int(lines.size()) * label->fontMetrics().lineSpacing(), label->contentsRect().height())
                << lines.size() << " lines in " << label->contentsRect().height() << " pixels";
            for (const QString& line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
            const QRect inWindow(label->mapTo(aEditor.data(), QPoint(0, 0)), label->size());
            EXPECT_TRUE(aEditor->rect().contains(inWindow)) << "the label lies outside the window";
            EXPECT_TRUE(label->isVisible());
            EXPECT_TRUE(shape->isVisible());
        });
        // Nothing covers it: the label's middle is the editor's on the screen.
        EXPECT_TRUE(aRoad.OnTopAt(state, aRoad.Center(state)));
    }
};

} // namespace

TEST_F(BrokerRoad, RefusedLoginIsNamedWholeInTheBrokerEditorAndInTheEventLog)
{
    test_peers::TMosquitto mosquitto(QStringLiteral("anna"), QStringLiteral("s3cret"));
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        QString shown;
        const TW editor = ConnectRefused(road, kGerman, mosquitto, QStringLiteral("Getrennt (%1)"), shown);
        road.Note(road.Screenshot(QStringLiteral("broker-refused-de")));
        ExpectReadable(road, editor, shown, 300);
        road.ClickButton(road.Gui([&] { return editor->windowTitle(); }), kGerman.apply);
        road.WaitGone(ByName(QStringLiteral("LabelConnectionState")));

        // The event log, opened by its tab, has the row with the reason.
        const QStringList reasons{ ConnAckRefusalText(5), ConnAckRefusalText(4) };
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

TEST_F(BrokerRoad, EnglishProgramNamesTheRefusedLoginWholeInTheBrokerEditor)
{
    ChooseEnglish();
    test_peers::TMosquitto mosquitto(QStringLiteral("anna"), QStringLiteral("s3cret"));
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        QString shown;
        // The reason comes translated too: "Disconnected (Login refused: not authorised)".
        const TW editor = ConnectRefused(road, kEnglish, mosquitto, QStringLiteral("Disconnected (%1)"), shown);
        road.Note(road.Screenshot(QStringLiteral("broker-refused-en")));
        EXPECT_FALSE(shown.contains(QStringLiteral("Getrennt"))) << shown.toStdString();
        ExpectReadable(road, editor, shown, 300);
        road.ClickButton(road.Gui([&] { return editor->windowTitle(); }), kEnglish.apply);
        road.WaitGone(ByName(QStringLiteral("LabelConnectionState")));
        road.ClickMenu({ kEnglish.project, kEnglish.exit });
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(kEnglish.no)));
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}
