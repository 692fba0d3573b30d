// The road of a broker whose login is refused: a person adds a broker on the
// local mosquitto (which has a password file) with a wrong password and
// switches it on; the broker editor, at the size it opens with, shows the
// state and the reason whole, in the interface language, and the event log
// says why it stays disconnected.
#include "road_steps.h"

#include "common/mosquitto_peer.h"
#include "controls/number_box.h"
#include "controls/wrapped_label.h"
#include "framework/edit_form.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "framework/program_entry.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QToolTip>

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

// On the GUI thread: the texts of the column whose header reads aCaption.
QStringList ColumnTexts(const TW& aView, const QString& aCaption)
{
    auto* view = qobject_cast<QAbstractItemView*>(aView.data());
    if (!view || !view->model())
        return {};
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == aCaption)
            return RowTexts(aView, c);
    return {};
}

class BrokerRoad : public TRoadTest
{
protected:
    void ChooseEnglish() { ASSERT_TRUE(road_steps::ChooseEnglish(Home())) << "the language module is not built"; }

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

    // Adds a broker and types ports the box refuses, each left with Tab and
    // then Return: the box keeps the focus and the typed text, its refusal
    // shows under it on the screen, and the editor stays open with the port
    // it had. A good port then goes on with Tab and Return closes the editor.
    void RefusePorts(TRoad& aRoad, const TTexts& aTexts, const QString& aNoWholeNumber, const QString& aRange)
    {
        aRoad.ClickMenu({ aTexts.project, aTexts.newProject });
        AddToProject(aRoad, aTexts.addBroker);
        const TW editor = aRoad.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        const TW port = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxPort")).Within(editor));
        auto* broker = aRoad.Gui([&] { return static_cast<TResourceMQTTBroker*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem()); });
        const auto portShown = [&] { return qobject_cast<TNumberBox*>(port.data())->Value(); };
        const auto tipShown = [&](const QString& aText) {
            return QToolTip::isVisible() && QToolTip::text() == aText;
        };
        struct TTyped
        {
            QString text, refusal;
        };
        const TTyped typed[] = { { QStringLiteral("1.8897"), aNoWholeNumber.arg(QStringLiteral("1.8897")) },
                                 { QStringLiteral("0"), aRange },
                                 { QStringLiteral("70000"), aRange },
                                 { QStringLiteral("2,5"), aNoWholeNumber.arg(QStringLiteral("2,5")) } };
        for (const TTyped& t : typed) {
            aRoad.Note(QStringLiteral("port ") + t.text);
            aRoad.Click(port);
            aRoad.Key(QStringLiteral("Ctrl+A"));
            aRoad.Type(t.text);
            aRoad.Key(QStringLiteral("Tab"));
            aRoad.WaitUntil([&] { return port->hasFocus() && tipShown(t.refusal); },
                            QStringLiteral("the port box keeps the focus and shows \"%1\"").arg(t.refusal));
            aRoad.Key(QStringLiteral("Return"));
            aRoad.Gui([&] {
                EXPECT_TRUE(editor && editor->isVisible()) << "Return closed the editor after " << t.text.toStdString();
                if (!editor)
                    return;
                EXPECT_TRUE(port->hasFocus()) << t.text.toStdString();
                EXPECT_EQ(qobject_cast<TNumberBox*>(port.data())->Text(), t.text);
                EXPECT_EQ(portShown(), 1883) << t.text.toStdString();
                EXPECT_EQ(broker->Port(), 1883) << t.text.toStdString();
            });
            if (!aRoad.Gui([&] { return bool(editor); }))
                aRoad.Fail(QStringLiteral("the editor closed"));
            aRoad.WaitUntil([&] { return tipShown(t.refusal); }, QStringLiteral("the refusal still shows after Return"));
            // The tip is what a person sees below the box.
            const TW tip = aRoad.WaitFor(ByClass(QStringLiteral("QTipLabel")));
            const QRect tipRect = aRoad.Rect(tip), boxRect = aRoad.Rect(port);
            EXPECT_GE(tipRect.top(), boxRect.center().y()) << t.text.toStdString();
            EXPECT_LT(std::abs(tipRect.left() - boxRect.left()), boxRect.width()) << t.text.toStdString();
            // The screen shows the tip's own rendering there.
            const QImage own = aRoad.Grab(tip).convertToFormat(QImage::Format_RGB32);
            const QImage screen = aRoad.GrabScreen(tipRect).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(screen.size(), own.size()) << t.text.toStdString();
            if (screen.size() == own.size()) {
                EXPECT_TRUE(screen == own) << "the tip is covered: " << t.text.toStdString();
            }
            aRoad.Note(aRoad.Screenshot(QStringLiteral("port-refused")));
        }
        aRoad.Click(port);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("18897"));
        aRoad.Key(QStringLiteral("Tab"));
        aRoad.WaitUntil([&] { return !port->hasFocus(); }, QStringLiteral("a good port lets the focus go"));
        aRoad.Key(QStringLiteral("Return"));
        aRoad.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("Return closes the editor"));
        EXPECT_EQ(aRoad.Gui([&] { return int(broker->Port()); }), 18897);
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

        // The event log, opened by its tab, has the row with the reason: the
        // broker under "Element", what happened under "Aktion".
        const QStringList reasons{ ConnAckRefusalText(5), ConnAckRefusalText(4) };
        road.Click(TabOf(road, QStringLiteral("ListViewEvents")));
        const TW log = InnerView(road, QStringLiteral("ListViewEvents"));
        road.WaitUntil([&] { return road.Visible(log); }, QStringLiteral("the event log shows"));
        QStringList rows;
        const bool logged = road.TryWaitUntil([&] {
            rows = road.Gui([&] {
                const QStringList item = ColumnTexts(log, QStringLiteral("Element")),
                                  action = ColumnTexts(log, QStringLiteral("Aktion")),
                                  state = ColumnTexts(log, QStringLiteral("Status"));
                QStringList out;
                for (int i = 0; i < item.size(); ++i)
                    out << item[i] + QStringLiteral("|") + action.value(i) + QStringLiteral("|") + state.value(i);
                return out;
            });
            for (const QString& r : reasons)
                if (rows.contains(QStringLiteral("Testbroker|Verbindungsfehler!|") + r))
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

TEST_F(BrokerRoad, PortBoxRefusesFractionsAndPortsOutsideTheRangeWhereTheUserSeesIt)
{
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        RefusePorts(road, kGerman, QString::fromUtf8("„%1“ ist keine ganze Zahl."),
                    QStringLiteral("Erlaubt sind Werte von 1 bis 65535."));
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(BrokerRoad, EnglishPortBoxRefusesFractionsAndPortsOutsideTheRangeWhereTheUserSeesIt)
{
    ChooseEnglish();
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        RefusePorts(road, kEnglish, QString::fromUtf8("“%1” is not a whole number."),
                    QStringLiteral("Values from 1 to 65535 are allowed."));
        road.ClickMenu({ kEnglish.project, kEnglish.exit });
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(kEnglish.no)));
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}
