// Roads of the key functions and the live test: a function added to a key
// shows its click types in its row and takes a click on one; F12 turns the
// open layout window into the simulated switch, which shows what the broker
// sends and sends what its key is told to, and F12 again brings the editor back.
// A variable added while the broker is connected takes the value the broker
// keeps for its topic at once.
#include "road_steps.h"

#include "app/switch_design_form.h"
#include "common/mosquitto_peer.h"
#include "controls/combo_box.h"
#include "controls/list_view.h"
#include "design/resource_button.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic_editable.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "framework/item_classes.h"
#include "framework/edit_form.h"
#include "framework/ui_control.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_variable.h"
#include "live/mqtt_test_support.h"
#include "live/resource_variable.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QTreeView>

namespace {

const QString kValueTopic = QStringLiteral("tessaro/road/value");
const QString kKeyTopic = QStringLiteral("tessaro/road/key");
const QString kLayout = QStringLiteral("Road layout");

// The broker "Road broker" on the local mosquitto at aPort, connected, put
// into the project's tree.
TResourceMQTTBroker* AddRoadBroker(TVeskIoTProject& aProject, int aPort)
{
    auto* broker = new TResourceMQTTBroker();
    broker->SetEditName(QStringLiteral("Road broker"));
    broker->SetAddress(QStringLiteral("127.0.0.1"));
    broker->SetPort(quint16(aPort));
    broker->SetConnect(true);
    aProject.Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
    return broker;
}

// A project as a person leaves it after a first evening: a broker on the
// local mosquitto, an MQTT variable, a switch layout whose page shows the
// variable in a text and whose top left key publishes a command. aAdjust
// may change the broker and the key's function before it is saved.
void WriteProject(const QString& aFileName, int aPort,
                  const std::function<void(TResourceMQTTBroker*, TResourceButton*)>& aAdjust = {})
{
    const bool saved = road_steps::WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        auto* tree = aProject.Repository()->Nodes()->SubNodes();
        TResourceMQTTBroker* broker = AddRoadBroker(aProject, aPort);
        TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
        variable->SetEditName(QStringLiteral("Road value"));
        variable->MQTTSubscribeTopic()->SetEditName(kValueTopic);
        tree->AddToEnd(TReferenceNode::CreateManual(variable));
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        design->SetEditName(kLayout);
        tree->AddToEnd(TReferenceNode::CreateManual(design));
        TSwitchDesignPage* page = design->Get(0);
        TResourceGraphicText* text = TResourceGraphicText::CreateManual(variable);
        text->SetPosAndSize(QRect(8, 70, 160, 40));
        page->ResourceGraphics()->AddToEnd(text);
        TResourceButton* function = TResourceButton::CreateManual();
        page->GetResourceButton(bpTopLeft)->AddToEnd(function);
        function->SetDirectMQTTCommandBroker(broker);
        function->DirectMQTTCommandTopic()->SetEditName(kKeyTopic);
        function->SetDirectMQTTCommandPayload(QStringLiteral("pressed"));
        if (aAdjust)
            aAdjust(broker, function);
    });
    ASSERT_TRUE(saved) << aFileName.toStdString();
}

// Publishes aValue on aTopic to the local mosquitto, kept by the broker
// (retained) when aRetain.
void Publish(int aPort, const QString& aTopic, const QString& aValue, bool aRetain)
{
    QProcess pub;
    QStringList args{ "-h", "127.0.0.1", "-p", QString::number(aPort), "-t", aTopic, "-m", aValue };
    if (aRetain)
        args << "-r";
    test_peers::StartPeer(pub, QStringLiteral("mosquitto_pub"), args);
    ASSERT_TRUE(pub.waitForFinished(test_peers::kReadyLimitMs));
    ASSERT_EQ(pub.exitCode(), 0) << "mosquitto_pub: " << pub.readAll().toStdString();
}

// A broker on the local mosquitto, connected, recording nothing (so that only
// the variables' own subscriptions bring messages), the default for new
// variables; and a digital MQTT variable for each name and topic.
void WriteVariablesProject(const QString& aFileName, int aPort, const QList<std::pair<QString, QString>>& aVariables)
{
    const bool saved = road_steps::WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        TResourceMQTTBroker* broker = AddRoadBroker(aProject, aPort);
        broker->Captures()->SetRecord(false);
        aProject.Repository()->SetDefaultBroker(broker);
        for (const auto& [name, topic] : aVariables) {
            TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
            variable->SetEditName(name);
            variable->SetDataType(vdtDigital);
            variable->MQTTSubscribeTopic()->SetEditName(topic);
            aProject.Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
        }
    });
    ASSERT_TRUE(saved) << aFileName.toStdString();
}

// The source data a saved project holds for the variable named aName (null
// when there is no such variable).
QString SavedSourceData(const QString& aFileName, const QString& aName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    std::function<QString(const QJsonValue&)> find = [&](const QJsonValue& aValue) -> QString {
        if (aValue.isObject()) {
            const QJsonObject o = aValue.toObject();
            if (o.value(QStringLiteral("EditName")).toString() == aName && o.contains(QStringLiteral("SourceData")))
                return o.value(QStringLiteral("SourceData")).toString();
            for (const QJsonValue& v : o)
                if (const QString found = find(v); !found.isNull())
                    return found;
        } else if (aValue.isArray()) {
            for (const QJsonValue& v : aValue.toArray())
                if (const QString found = find(v); !found.isNull())
                    return found;
        }
        return QString();
    };
    return find(QJsonDocument::fromJson(file.readAll()).object());
}

// The MQTT variable named aName at the top of the project's tree.
TResourceMQTTVariable* VariableNamed(TRoad& aRoad, const QString& aName)
{
    return aRoad.Gui([&] {
        TResourceMQTTVariable* found = nullptr;
        for (TResourceItem* node : GetProject()->Repository()->Nodes()->SubNodes()->Items())
            if (auto* reference = dynamic_cast<TReferenceNode*>(node))
                if (auto* variable = dynamic_cast<TResourceMQTTVariable*>(reference->Reference()))
                    found = variable->EditName() == aName ? variable : found;
        return found;
    });
}

// The broker's client holds aTopic among its subscriptions, acknowledged.
bool SubscribedAndAcknowledged(const TResourceMQTTBroker* aBroker, const QString& aTopic)
{
    for (const TMQTTSubscription& s : aBroker->Client()->Subscriptions)
        if (s.Topic == aTopic)
            return (s.Number & 0xFF00) == 0xFF00;
    return false;
}

QImage Rgb(const QImage& aImage)
{
    return aImage.convertToFormat(QImage::Format_RGB32);
}

bool HasTwoColours(const QImage& aImage)
{
    const QImage image = Rgb(aImage);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// A broker on the local mosquitto, connected, and the default for new variables.
void WriteBrokerProject(const QString& aFileName, int aPort)
{
    const bool saved = road_steps::WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        aProject.Repository()->SetDefaultBroker(AddRoadBroker(aProject, aPort));
    });
    ASSERT_TRUE(saved) << aFileName.toStdString();
}

class LiveRoad : public TRoadTest
{
protected:
    QString Project(int aPort)
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        WriteProject(file, aPort);
        return file;
    }

    // Opens the layout by a double click on its node in the project tree.
    TW OpenLayout(TRoad& aRoad) { return road_steps::OpenLayoutFromTree(aRoad, kLayout); }

    static TSwitchDesignMDIForm* Form(const TW& aForm) { return qobject_cast<TSwitchDesignMDIForm*>(aForm.data()); }

    // The window's editing parts as a person sees them: tool bars, page list, panels.
    static bool Editing(TRoad& aRoad, const TW& aForm)
    {
        return aRoad.Gui([&] {
            TSwitchDesignMDIForm* form = Form(aForm);
            QWidget* panels = form ? form->findChild<QWidget*>(QStringLiteral("PanelCategoryPanelGroup")) : nullptr;
            return form && panels && form->PanelDesignerToolbars()->isVisible() && form->PanelPages()->isVisible() &&
                   panels->isVisible();
        });
    }
    static bool Simulating(TRoad& aRoad, const TW& aForm)
    {
        return aRoad.Gui([&] {
            TSwitchDesignMDIForm* form = Form(aForm);
            QWidget* panels = form ? form->findChild<QWidget*>(QStringLiteral("PanelCategoryPanelGroup")) : nullptr;
            return form && panels && form->VeskSwitch()->isVisible() && !form->PanelDesignerToolbars()->isVisible() &&
                   !form->PanelPages()->isVisible() && !panels->isVisible();
        });
    }

    // Where a key of the switch lies on the screen.
    static QPoint KeyPoint(TRoad& aRoad, const TW& aSwitch, TButtonPosition aKey)
    {
        return aRoad.Gui([&] { return aSwitch->mapToGlobal(TVeskSwitch::GetButtonRect(aKey).center()); });
    }
};

} // namespace

TEST_F(LiveRoad, AKeyFunctionRowShowsItsClickTypesAndTakesAClick)
{
    const QString project = Project(FreeLoopbackPort());
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW form = OpenLayout(road);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        // The top right key: its panel comes up with the function list.
        road.Click(KeyPoint(road, vsw, bpTopRight));
        const TW list = road.WaitFor(ByName(QStringLiteral("ListViewButtons")));
        TResourceButtonList* key = road.Gui([&] {
            auto* page = Form(form) ? Form(form)->ActiveSwitchDesignPage() : nullptr;
            return page ? page->GetResourceButton(bpTopRight) : nullptr;
        });
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(road.Gui([&] { return key->Count(); }), 0);
        const TW add = road.Gui([&] {
            QWidget* bar = list->parentWidget()->findChild<QWidget*>(QStringLiteral("ToolBarButtons"));
            return TW(bar ? bar->findChild<QWidget*>(QStringLiteral("ToolButtonDefaultAdd")) : nullptr);
        });
        ASSERT_TRUE(road.Visible(add));
        road.Click(add);
        road.WaitUntil([&] { return key->Count() == 1; }, QStringLiteral("a function is added"));
        TResourceButton* function = road.Gui([&] { return key->Get(0); });
        EXPECT_EQ(road.Gui([&] { return ButtonFunctionModeName(function->FunctionMode()); }),
                  QStringLiteral("Direkten MQTT Befehl senden"));

        // The row's cells on the screen; squares cut inside the row, clear of its focus frame.
        auto cells = [&] {
            const QList<QRect> rects = road.Gui([&] {
                auto* view = qobject_cast<TListView*>(list.data())->ReportView();
                const QRect row = view->visualRect(view->model()->index(0, 0));
                QList<QRect> result;
                for (int column = 0; column < view->header()->count(); ++column) {
                    const QRect cell(view->columnViewportPosition(column), row.top(), view->columnWidth(column), row.height());
                    // The check box square, or the text of the first two columns.
                    QRect inner = column < 2 ? cell.adjusted(3, 3, -3, -3) : QRect(cell.left() + 2, cell.top() + 3, cell.height(), cell.height() - 6);
                    result << QRect(view->viewport()->mapToGlobal(inner.topLeft()), inner.size());
                }
                return result;
            });
            QList<QImage> images;
            for (const QRect& r : rects)
                images << Rgb(road.GrabScreen(r));
            return images;
        };
        // An empty set: single click ticked but greyed, double and triple click empty and offered.
        QList<QImage> before;
        road.WaitUntil([&] {
            before = cells();
            return before.size() == 8 && HasTwoColours(before[0]) && before[2] != before[3];
        }, QStringLiteral("the row shows its mode and its click types"), 20000);
        // The triple-click square may reach past the list's right edge on a narrow screen:
        // the squares are compared as far as the list shows them.
        const int shown = road.Gui([&] {
            auto* view = qobject_cast<TListView*>(list.data())->ReportView();
            const QRect row = view->visualRect(view->model()->index(0, 0));
            return qMin(row.height(), view->viewport()->width() - (view->columnViewportPosition(4) + 2));
        });
        ASSERT_GE(shown, 6) << "the triple-click square is out of sight";
        // Every column caption is whole in its column all the same.
        const QStringList cut = road.Gui([&] {
            QHeaderView* header = qobject_cast<TListView*>(list.data())->ReportView()->header();
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            QStringList result;
            for (int column = 0; column < header->count(); ++column) {
                const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
                if (header->fontMetrics().horizontalAdvance(caption) + 2 * margin > header->sectionSize(column))
                    result << caption;
            }
            return result;
        });
        EXPECT_TRUE(cut.isEmpty()) << "cut captions: " << cut.join(QStringLiteral(", ")).toStdString();
        auto visible = [&](const QImage& aSquare) { return aSquare.copy(0, 0, shown, aSquare.height()); };
        EXPECT_EQ(visible(before[3]), visible(before[4]));
        EXPECT_TRUE(HasTwoColours(before[1])); // the detail text

        // A click into the double-click square ticks it in the function and on the screen.
        const QPoint square = road.Gui([&] {
            auto* view = qobject_cast<TListView*>(list.data())->ReportView();
            const QRect row = view->visualRect(view->model()->index(0, 0));
            return view->viewport()->mapToGlobal(QPoint(view->columnViewportPosition(3) + row.height() / 2, row.center().y()));
        });
        road.Click(square);
        road.WaitUntil([&] { return function->ClickTypes() == ClickTypeBit(bctDoubleCLick); },
                       QStringLiteral("the function reacts to double clicks"));
        QList<QImage> after;
        road.WaitUntil([&] {
            after = cells();
            return after.size() == 8 && after[3] != before[3];
        }, QStringLiteral("the double-click box is ticked on the screen"), 20000);
        // Single click is now offered and empty like triple click.
        EXPECT_EQ(visible(after[2]), visible(after[4]));
        EXPECT_EQ(after[4], before[4]);
        EXPECT_NE(after[3], before[2]); // ticked and offered, not greyed
        // "Deaktiviert" lies right of the panel: the list is scrolled there by its scroll bar.
        auto square7 = [&] {
            return road.Gui([&] {
                auto* view = qobject_cast<TListView*>(list.data())->ReportView();
                const QRect row = view->visualRect(view->model()->index(0, 0));
                const QRect square(view->columnViewportPosition(7), row.top(), row.height(), row.height());
                const QPoint local = square.center();
                return view->viewport()->rect().contains(square) ? view->viewport()->mapToGlobal(local) : QPoint();
            });
        };
        for (int page = 0; page < 10 && square7().isNull(); ++page) {
            const QPoint trough = road.Gui([&] {
                QScrollBar* bar = qobject_cast<TListView*>(list.data())->ReportView()->horizontalScrollBar();
                return bar->isVisible() ? bar->mapToGlobal(QPoint(bar->width() - 2 * bar->height(), bar->height() / 2)) : QPoint();
            });
            ASSERT_FALSE(trough.isNull()) << "no horizontal scroll bar to reach the last column";
            road.Click(trough);
        }
        const QPoint disabled = square7();
        ASSERT_FALSE(disabled.isNull());
        road.Click(disabled);
        road.WaitUntil([&] { return function->Disabled(); }, QStringLiteral("the function is disabled"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Speichern") });
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
}

TEST_F(LiveRoad, F12TurnsTheOpenLayoutIntoTheSimulatedSwitchAndBack)
{
    const int port = FreeLoopbackPort();
    const QString project = Project(port);
    test_peers::TMosquitto broker(QString(), QString(), port);
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW form = OpenLayout(road);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        road.WaitUntil([&] { return Editing(road, form); }, QStringLiteral("the layout window edits"));
        // Selecting the key first: live test must not leave it selected.
        road.Click(KeyPoint(road, vsw, bpTopRight));
        road.WaitFor(ByName(QStringLiteral("ListViewButtons")));

        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return Simulating(road, form); }, QStringLiteral("tools, pages and panels go away"));
        EXPECT_FALSE(road.Visible(road.Find(ByName(QStringLiteral("PanelLibrary")).Hidden())));
        EXPECT_EQ(road.Gui([&] { return Form(form)->ActiveSwitchDesignPage()->SelectedButton(); }), bpNone);

        // A value from the broker changes the switch where the text is. The
        // text's place is taken in the switch's own coordinates, and put on the
        // screen at each look: the window may still be settling after F12.
        const QRect textRect = road.Gui([&] {
            TResourceGraphic* text = Form(form)->ActiveResourcePage()->ResourceGraphics()->Get(0);
            return text->GetExtent(gstAll).translated(TVeskSwitch::cLCDOrigin);
        });
        const auto renderedNow = [&] { return road.Gui([&] { return Rgb(vsw->grab(textRect).toImage()); }); };
        const QImage renderedBefore = renderedNow();
        QProcess pub;
        test_peers::StartPeer(pub, QStringLiteral("mosquitto_pub"),
                              { "-h", "127.0.0.1", "-p", QString::number(port), "-t", kValueTopic, "-r", "-m", "42" });
        ASSERT_TRUE(pub.waitForFinished(test_peers::kReadyLimitMs));
        ASSERT_EQ(pub.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(pub.exitCode(), 0) << "mosquitto_pub: " << pub.readAll().toStdString();
        QImage shown;
        QImage rendered;
        const bool changed = road.TryWaitUntil([&] {
            // What the switch control paints for its current state, and what the screen shows there.
            rendered = renderedNow();
            shown = Rgb(road.GrabScreen(QRect(road.Gui([&] { return vsw->mapToGlobal(textRect.topLeft()); }), textRect.size())));
            return rendered != renderedBefore && shown == rendered;
        });
        // Which side stayed behind: the value, the switch's rendering or the screen.
        EXPECT_TRUE(changed) << "the switch does not show the value: the variable holds \""
                             << road.Gui([&] {
                                    TResourceGraphic* text = Form(form)->ActiveResourcePage()->ResourceGraphics()->Get(0);
                                    auto* editable = dynamic_cast<TResourceGraphicEditable*>(text);
                                    TResourceVariable* variable = editable ? editable->LocalDataset()->Variable() : nullptr;
                                    return variable ? variable->Value().StrValue : QStringLiteral("(none)");
                                }).toStdString()
                             << "\", the switch's rendering " << (rendered != renderedBefore ? "changed" : "did not change")
                             << ", the screen " << (shown == rendered ? "shows it" : "does not show it");
        EXPECT_TRUE(HasTwoColours(shown));

        // A click on the key sends its command; mosquitto_sub -d says when it has subscribed
        // (line-buffered, or its output would wait in the pipe).
        QProcess sub;
        sub.setProcessChannelMode(QProcess::MergedChannels);
        test_peers::StartPeer(sub, QStringLiteral("stdbuf"),
                              { "-oL", "mosquitto_sub", "-d", "-h", "127.0.0.1", "-p", QString::number(port), "-t", kKeyTopic,
                                "-C", "1" });
        QByteArray output;
        auto read = [&](const char* aText) {
            return test_peers::WaitUntil([&] {
                sub.waitForReadyRead(50);
                output += sub.readAll();
                return output.contains(aText);
            });
        };
        ASSERT_TRUE(read("SUBACK")) << output.toStdString();
        road.Click(KeyPoint(road, vsw, bpTopLeft));
        EXPECT_TRUE(read("pressed")) << "mosquitto_sub got: " << output.toStdString();
        sub.kill();
        sub.waitForFinished();

        // F12 again: the editor is back, selections included.
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return Editing(road, form); }, QStringLiteral("the editing tools come back"));
        EXPECT_TRUE(road.Visible(road.Find(ByName(QStringLiteral("PanelLibrary")).Hidden())));
        EXPECT_TRUE(road.Gui([&] { return Form(form)->VeskSwitch()->ShowSelections(); }));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Speichern") });
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
}

// A value the broker keeps (published with retain) reaches a variable that is
// added while the broker is connected: the broker sends it right after the
// new subscription, and the watch list shows it without another publish. The
// same when the variable's topic is changed later; removed, the variable is
// no longer subscribed, and brought back by undo it is again.
TEST_F(LiveRoad, VariableAddedWhileConnectedTakesTheRetainedValue)
{
    const int port = FreeLoopbackPort();
    test_peers::TMosquitto mosquitto(QString(), QString(), port);
    const QString project = Home() + QStringLiteral("/broker.veskiot");
    WriteBrokerProject(project, port);
    for (const auto& [topic, value] : { std::pair{ "haus/hum", "57" }, std::pair{ "haus/temp", "21" } }) {
        QProcess pub;
        test_peers::StartPeer(pub, QStringLiteral("mosquitto_pub"),
                              { "-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-r", "-m", value });
        ASSERT_TRUE(pub.waitForFinished(test_peers::kReadyLimitMs));
        ASSERT_EQ(pub.exitCode(), 0) << "mosquitto_pub: " << pub.readAll().toStdString();
    }
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TResourceMQTTBroker* broker = road.Gui([&] {
            return static_cast<TResourceMQTTBroker*>(GetProject()->Repository()->DefaultBroker());
        });
        ASSERT_NE(broker, nullptr);
        road.WaitUntil([&] { return broker->GetConnected(); }, QStringLiteral("the broker connects"));

        road_steps::AddToProject(road, QStringLiteral("MQTT Variable..."));
        const TW editor = road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        auto* variable = road.Gui([&] {
            return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem());
        });
        const TW name = road.WaitFor(ByName(QStringLiteral("EditEditName")).Within(editor));
        road.Click(name);
        road.Type(QStringLiteral("Feuchte"));
        const TW watch = road.WaitFor(ByName(QStringLiteral("CheckBoxWatch")).Within(editor));
        road.ClickAt(watch, QPoint(8, road.Gui([&] { return watch->height() / 2; })));
        road.WaitUntil([&] { return variable->Watch(); }, QStringLiteral("the variable is watched"));
        road.Click(road_steps::TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        const TW topic = road.WaitFor(ByName(QStringLiteral("SearchBoxTopic")).Within(editor));
        road.Click(topic);
        road.Type(QStringLiteral("haus/hum"));
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return variable->MQTTSubscribeTopic()->EditName() == QStringLiteral("haus/hum"); },
                       QStringLiteral("the variable takes the topic"));
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the editor closes"));

        // The broker subscribes, and its kept value arrives.
        const bool applied = road.TryWaitUntil([&] { return variable->Value().Parsed == QStringLiteral("57"); }, 20000);
        EXPECT_TRUE(applied) << "the variable holds \"" << road.Gui([&] { return variable->Value().Parsed; }).toStdString()
                             << "\" with the subscriptions "
                             << road.Gui([&] {
                                    QStringList topics;
                                    for (const TMQTTSubscription& s : broker->Client()->Subscriptions)
                                        topics << s.Topic;
                                    return topics.join(QStringLiteral(", "));
                                }).toStdString();
        // The watch list shows it.
        road.Click(road_steps::TabOf(road, QStringLiteral("ListViewWatch")));
        const TW rows = road_steps::InnerView(road, QStringLiteral("ListViewWatch"));
        QStringList shown;
        const bool watched = road.TryWaitUntil([&] {
            shown.clear();
            auto* view = qobject_cast<QAbstractItemView*>(rows.data());
            for (int column = 0; view && view->model() && column < view->model()->columnCount(); ++column)
                shown << road_steps::RowTexts(rows, column);
            return shown.contains(QStringLiteral("Feuchte")) && shown.contains(QStringLiteral("57"));
        }, 20000);
        EXPECT_TRUE(watched) << "the watch list shows: " << shown.join(QStringLiteral(" | ")).toStdString();
        road.Note(road.Screenshot(QStringLiteral("watched")));

        // Its topic changed later in its editor: the value kept for the new topic comes.
        // Its row is the selected one since it was added.
        road.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        const TW again = road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        road.Click(road_steps::TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        road.Click(road.WaitFor(ByName(QStringLiteral("SearchBoxTopic")).Within(again)));
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QStringLiteral("haus/temp"));
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return variable->MQTTSubscribeTopic()->EditName() == QStringLiteral("haus/temp"); },
                       QStringLiteral("the variable takes the new topic"));
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(again)));
        road.WaitUntil([&] { return !again || !again->isVisible(); }, QStringLiteral("the editor closes"));
        EXPECT_TRUE(road.TryWaitUntil([&] { return variable->Value().Parsed == QStringLiteral("21"); }, 20000))
            << "the variable holds \"" << road.Gui([&] { return variable->Value().Parsed; }).toStdString() << "\"";

        // Removed, it is no longer subscribed; brought back, it is again.
        const auto subscribed = [&] {
            for (const TMQTTSubscription& s : broker->Client()->Subscriptions)
                if (s.Topic == QStringLiteral("haus/temp"))
                    return true;
            return false;
        };
        road.ClickAction(QStringLiteral("ActionProjectTreeRemove"));
        road.WaitUntil([&] { return road.ItemRect(road_steps::ProjectTree(road), QStringLiteral("Feuchte")).isEmpty(); },
                       QStringLiteral("the variable's row goes"));
        road.WaitUntil([&] { return !subscribed(); }, QStringLiteral("the removed variable's topic is no longer subscribed"));
        road.Key(QStringLiteral("Ctrl+Z"));
        road.WaitUntil([&] { return !road.ItemRect(road_steps::ProjectTree(road), QStringLiteral("Feuchte")).isEmpty(); },
                       QStringLiteral("the variable comes back"));
        road.WaitUntil([&] { return subscribed(); }, QStringLiteral("the variable's topic is subscribed again"));
        road_steps::QuitWithoutSaving(road);
    });
}

// A topic typed key by key into an existing variable's editor while the
// broker is connected becomes its subscription once the edit is finished:
// the value the broker keeps for a topic passed on the way ("haus/temp" on
// the way to "haus/tempX", with a person's pause after it) never arrives,
// neither shown nor saved. "licht/1" retyped as "licht/10" drops the value
// of "licht/1" at once; the variable stays invalid, saved too, until
// "licht/10" delivers.
TEST_F(LiveRoad, ATypedTopicIsSubscribedOnceFinishedAndARenameDropsTheOldValue)
{
    const int port = FreeLoopbackPort();
    test_peers::TMosquitto mosquitto(QString(), QString(), port);
    Publish(port, QStringLiteral("haus/temp"), QStringLiteral("21"), true);
    Publish(port, QStringLiteral("licht/1"), QStringLiteral("ON"), true);
    const QString project = Home() + QStringLiteral("/topics.veskiot");
    WriteVariablesProject(project, port, { { QStringLiteral("Temperatur"), QStringLiteral("keller/temp") },
                                           { QStringLiteral("Licht"), QStringLiteral("licht/1") } });
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TResourceMQTTBroker* broker = road.Gui([&] {
            return static_cast<TResourceMQTTBroker*>(GetProject()->Repository()->DefaultBroker());
        });
        ASSERT_NE(broker, nullptr);
        road.WaitUntil([&] { return broker->GetConnected(); }, QStringLiteral("the broker connects"));
        const TW tree = road_steps::ProjectTree(road);
        // Opens the editor of the variable named aName from its row in the tree.
        const auto edit = [&](const QString& aName) {
            road.Click(road.ItemRect(tree, aName).center());
            road.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
            const TW editor = road.WaitFor(ByClass(QStringLiteral("TMQTTVariableEditorForm")));
            auto* variable = road.Gui([&] {
                return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem());
            });
            road.Click(road_steps::TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
            road.Click(road.WaitFor(ByName(QStringLiteral("SearchBoxTopic")).Within(editor)));
            return std::pair{ editor, variable };
        };
        const auto close = [&](const TW& aEditor) {
            road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(aEditor)));
            road.WaitUntil([&] { return !aEditor || !aEditor->isVisible(); }, QStringLiteral("the editor closes"));
        };
        const auto state = [&](TResourceMQTTVariable* aVariable) {
            return road.Gui([&] { return aVariable->SourceData() + QStringLiteral(" / ") + QString::number(int(aVariable->Value().State)); });
        };
        const QString invalid = QStringLiteral(" / ") + QString::number(int(vvsInvalid));

        // "Licht" has the value the broker keeps for its topic.
        TResourceMQTTVariable* light = VariableNamed(road, QStringLiteral("Licht"));
        ASSERT_NE(light, nullptr);
        road.WaitUntil([&] { return light->SourceData() == QStringLiteral("ON") && light->Value().State == vvsValid; },
                       QStringLiteral("\"Licht\" takes the kept value of licht/1"));

        // Typed key by key, with a pause where a shorter topic stands.
        auto [tempEditor, temp] = edit(QStringLiteral("Temperatur"));
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QStringLiteral("haus/temp"));
        road.Note(QStringLiteral("a pause after \"haus/temp\""));
        QThread::msleep(1500);
        EXPECT_EQ(road.Gui([&] { return temp->MQTTSubscribeTopic()->EditName(); }), QStringLiteral("keller/temp"))
            << "the topic changed before the edit was finished";
        road.Type(QStringLiteral("X"));
        close(tempEditor);
        road.WaitUntil([&] { return temp->MQTTSubscribeTopic()->EditName() == QStringLiteral("haus/tempX"); },
                       QStringLiteral("the variable takes the finished topic"));
        road.WaitUntil([&] { return SubscribedAndAcknowledged(broker, QStringLiteral("haus/tempX")); },
                       QStringLiteral("haus/tempX is subscribed"));
        EXPECT_EQ(state(temp), invalid) << "\"Temperatur\" took a value of another topic";
        EXPECT_FALSE(road.Gui([&] { return SubscribedAndAcknowledged(broker, QStringLiteral("haus/temp")) ||
                                           SubscribedAndAcknowledged(broker, QStringLiteral("keller/temp")); }));

        // "licht/1" becomes "licht/10": its value goes at once.
        auto [renameEditor, renamed] = edit(QStringLiteral("Licht"));
        (void)renamed;
        road.Key(QStringLiteral("End"));
        road.Type(QStringLiteral("0"));
        close(renameEditor);
        road.WaitUntil([&] { return light->MQTTSubscribeTopic()->EditName() == QStringLiteral("licht/10"); },
                       QStringLiteral("the variable takes licht/10"));
        EXPECT_EQ(state(light), invalid) << "\"Licht\" kept the value of licht/1";
        road.WaitUntil([&] { return SubscribedAndAcknowledged(broker, QStringLiteral("licht/10")); },
                       QStringLiteral("licht/10 is subscribed"));
        QThread::msleep(500);
        EXPECT_EQ(state(light), invalid) << "\"Licht\" took a value before licht/10 delivered";

        // Saved so: neither variable holds the other topics' values.
        road.Click(road.ItemRect(tree, road_steps::ProjectRow(road)).center());
        road.Key(QStringLiteral("Ctrl+S"));
        road.WaitUntil([&] {
            QFile file(project);
            // The writer escapes "/".
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(R"("licht\/10")");
        }, QStringLiteral("the project is saved"));
        EXPECT_EQ(SavedSourceData(project, QStringLiteral("Temperatur")), QString());
        EXPECT_EQ(SavedSourceData(project, QStringLiteral("Licht")), QString());

        // What the new topics carry arrives.
        Publish(port, QStringLiteral("licht/10"), QStringLiteral("OFF"), false);
        Publish(port, QStringLiteral("haus/tempX"), QStringLiteral("1"), false);
        road.WaitUntil([&] { return light->SourceData() == QStringLiteral("OFF") && light->Value().State == vvsValid; },
                       QStringLiteral("\"Licht\" takes what licht/10 carries"));
        road.WaitUntil([&] { return temp->SourceData() == QStringLiteral("1") && temp->Value().State == vvsValid; },
                       QStringLiteral("\"Temperatur\" takes what haus/tempX carries"));
        road_steps::QuitWithoutSaving(road);
    });
}

// A second variable added, in English, on a topic another variable has
// subscribed already takes the value the broker keeps for it.
TEST_F(LiveRoad, ASecondVariableOnASubscribedTopicTakesTheKeptValue)
{
    ASSERT_TRUE(road_steps::ChooseEnglish(Home())) << "the language module is not built";
    const int port = FreeLoopbackPort();
    test_peers::TMosquitto mosquitto(QString(), QString(), port);
    Publish(port, QStringLiteral("haus/hum"), QStringLiteral("55.5"), true);
    const QString project = Home() + QStringLiteral("/humidity.veskiot");
    WriteVariablesProject(project, port, { { QStringLiteral("Feuchte"), QStringLiteral("haus/hum") } });
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TResourceMQTTBroker* broker = road.Gui([&] {
            return static_cast<TResourceMQTTBroker*>(GetProject()->Repository()->DefaultBroker());
        });
        ASSERT_NE(broker, nullptr);
        road.WaitUntil([&] { return broker->GetConnected() && SubscribedAndAcknowledged(broker, QStringLiteral("haus/hum")); },
                       QStringLiteral("the broker connects and subscribes haus/hum"));
        TResourceMQTTVariable* first = VariableNamed(road, QStringLiteral("Feuchte"));
        ASSERT_NE(first, nullptr);
        road.WaitUntil([&] { return first->SourceData() == QStringLiteral("55.5"); }, QStringLiteral("\"Feuchte\" shows 55.5"));

        road_steps::AddToProject(road, QStringLiteral("MQTT variable..."));
        const TW editor = road.WaitFor(ByClass(QStringLiteral("TMQTTVariableEditorForm")));
        auto* second = road.Gui([&] {
            return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem());
        });
        road.Click(road.WaitFor(ByName(QStringLiteral("EditEditName")).Within(editor)));
        road.Type(QStringLiteral("Feuchte2"));
        road.Click(road_steps::TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        road.Click(road.WaitFor(ByName(QStringLiteral("SearchBoxTopic")).Within(editor)));
        road.Type(QStringLiteral("haus/hum"));
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the editor closes"));
        const bool kept = road.TryWaitUntil([&] { return second->SourceData() == QStringLiteral("55.5"); }, 20000);
        EXPECT_TRUE(kept) << "\"Feuchte2\" holds \"" << road.Gui([&] { return second->SourceData(); }).toStdString() << "\"";
        EXPECT_EQ(road.Gui([&] { return first->SourceData(); }), QStringLiteral("55.5"));

        road.ClickMenu({ QStringLiteral("Project"), QStringLiteral("Exit") });
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("No"))));
        road.WaitProgramEnded();
    });
}

// The road of a queue that makes no progress, at aedes started again without
// its state: a key's QoS 2 command was taken by the broker, whose PUBCOMP
// never came (the line dropped), and every new connection ends at its
// PUBREL. The event list says so in a row too long for its column; the
// person reads it whole in its tip, opens the broker's editor and does what
// the row advises, as written. The messages pressed meanwhile arrive at an
// independent subscriber, and the next press as well; what the new session
// gave up is counted in a row. (The program's reconnect and report times
// are shortened.)
TEST_F(LiveRoad, TheStallAdviceFollowedInTheBrokerEditorMovesTheQueueAtAedesStartedAgain)
{
    const int aedesPort = FreeLoopbackPort();
    test_peers::TAedes aedes(aedesPort);
    ASSERT_TRUE(aedes.Ready());
    // The line drops once, right after the client's PUBREL left it.
    mqtt_test::TScriptedBroker relay(QStringLiteral("cut_relay.py"), { QString::number(aedesPort), QStringLiteral("holdrel") });
    const QString project = Home() + QStringLiteral("/stall.veskiot");
    WriteProject(project, relay.Port(), [](TResourceMQTTBroker* aBroker, TResourceButton* aKey) {
        aBroker->SetClientID(QStringLiteral("road-stall"));
        aBroker->Captures()->SetRecord(false);
        aKey->DirectMQTTCommandTopic()->SetQoS(qtEXACTLY_ONCE);
    });
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TResourceMQTTBroker* broker = road.Gui([&] {
            for (TResourceItem* node : GetProject()->Repository()->Nodes()->SubNodes()->Items())
                if (auto* reference = dynamic_cast<TReferenceNode*>(node))
                    if (auto* b = dynamic_cast<TResourceMQTTBroker*>(reference->Reference()))
                        return b;
            return static_cast<TResourceMQTTBroker*>(nullptr);
        });
        ASSERT_NE(broker, nullptr);
        road.WaitUntil([&] { return broker->GetConnected(); }, QStringLiteral("the broker connects"));
        road.Gui([&] {
            broker->Client()->ReconnectDelay = 1000;
            broker->Client()->SetStallReportAfter(4000);
        });
        const TW form = OpenLayout(road);
        const TW vsw = road.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return Simulating(road, form); }, QStringLiteral("the live test runs"));

        // The first press: the broker takes it, the line drops at its PUBREL.
        road.Click(KeyPoint(road, vsw, bpTopLeft));
        road.WaitUntil([&] { return relay.Count(QStringLiteral("CUT ")) == 1; }, QStringLiteral("the line drops"));
        // (Each peer is handled on the thread that started it.)
        road.Gui([&] { aedes.Kill(); });
        test_peers::TAedes restarted(aedesPort);
        ASSERT_TRUE(restarted.Ready());
        // An independent subscriber; mosquitto_sub -d says when it has subscribed.
        QProcess sub;
        sub.setProcessChannelMode(QProcess::MergedChannels);
        test_peers::StartPeer(sub, QStringLiteral("stdbuf"),
                              { "-oL", "mosquitto_sub", "-d", "-h", "127.0.0.1", "-p", QString::number(aedesPort), "-t",
                                kKeyTopic, "-q", "2" });
        QByteArray output;
        const auto read = [&](const std::function<bool()>& aDone) {
            return test_peers::WaitUntil([&] {
                sub.waitForReadyRead(50);
                output += sub.readAll();
                return aDone();
            });
        };
        ASSERT_TRUE(read([&] { return output.contains("SUBACK"); })) << output.toStdString();
        // Three more presses wait.
        for (int i = 0; i < 3; ++i)
            road.Click(KeyPoint(road, vsw, bpTopLeft));
        road.WaitUntil([&] { return broker->Client()->Waiting() == 4; }, QStringLiteral("four presses wait"));

        // The row comes; hovering it shows the whole of it.
        const QString stalled = QStringLiteral("Nachrichten kommen nicht voran!");
        road.Click(road_steps::TabOf(road, QStringLiteral("ListViewEvents")));
        const TW log = road_steps::InnerView(road, QStringLiteral("ListViewEvents"));
        QString state;
        road.WaitUntil([&] {
            auto* view = qobject_cast<QAbstractItemView*>(log.data());
            for (int row = 0; view && view->model() && row < view->model()->rowCount(); ++row)
                if (view->model()->index(row, 2).data().toString() == stalled)
                    state = view->model()->index(row, 3).data().toString();
            return !state.isEmpty();
        }, QStringLiteral("the event list says the messages make no progress"));
        const QRect cell = road.Gui([&] {
            auto* view = qobject_cast<QAbstractItemView*>(log.data());
            for (int row = 0; row < view->model()->rowCount(); ++row)
                if (view->model()->index(row, 2).data().toString() == stalled) {
                    const QModelIndex index = view->model()->index(row, 3);
                    view->scrollTo(index);
                    const QRect r = view->visualRect(index).intersected(view->viewport()->rect());
                    return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
                }
            return QRect();
        });
        ASSERT_FALSE(cell.isEmpty());
        // Cut off where the list ends.
        EXPECT_GT(road.Gui([&] { return log->fontMetrics().horizontalAdvance(state); }), cell.width());
        road.MoveTo(cell.center());
        road.WaitUntil([&] { return QToolTip::isVisible() && QToolTip::text().contains(state.toHtmlEscaped()); },
                       QStringLiteral("the row's tip shows its whole text"));
        const TW tip = road.WaitFor(ByClass(QStringLiteral("QTipLabel")));
        road.Gui([&] {
            const QRect onScreen(tip->mapToGlobal(QPoint(0, 0)), tip->size());
            EXPECT_TRUE(tip->screen()->geometry().contains(onScreen)) << "the tip leaves the screen";
            auto* label = qobject_cast<QLabel*>(tip.data());
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->wordWrap());
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        });
        road.Note(road.Screenshot(QStringLiteral("stall-row-tip")));

        // What it advises, as written: a command in the broker's editor.
        static const QRegularExpression advice(QStringLiteral("im Editor des Brokers „([^“]+)“ zu klicken"));
        const QString command = advice.match(state).captured(1);
        ASSERT_FALSE(command.isEmpty()) << state.toStdString();
        const TW tree = road_steps::ProjectTree(road);
        road.Click(road.ItemRect(tree, QStringLiteral("Road broker")).center());
        road.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        const TW editor = road.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        const TW button = road.WaitFor(ByClass(QStringLiteral("QPushButton")).AndText(command).Within(editor));
        EXPECT_TRUE(road.Enabled(button));
        road.Note(road.Screenshot(QStringLiteral("broker-editor")));
        road.Click(button);
        road.ClickButton(road.Gui([&] { return editor->windowTitle(); }), QStringLiteral("Schließen"));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the editor closes"));

        // The queue moves: what the new session gave up is counted, the rest arrives.
        const auto givenUp = [&] {
            auto* view = qobject_cast<QAbstractItemView*>(log.data());
            for (int row = 0; view && view->model() && row < view->model()->rowCount(); ++row)
                if (view->model()->index(row, 2).data().toString() == QStringLiteral("Nicht zugestellt!"))
                    return view->model()->index(row, 3).data().toString();
            return QString();
        };
        road.WaitUntil([&] { return broker->Client()->Waiting() == 0 && !givenUp().isEmpty(); },
                       QStringLiteral("the queue is empty and what was given up is counted"));
        static const QRegularExpression counted(QStringLiteral("^Neue Sitzung \\(Clean Session\\): (\\d+) unbestätigte Nachrichten "
                                                               "aufgegeben; Themen: tessaro/road/key"));
        const QString row = road.Gui([&] { return givenUp(); });
        const auto m = counted.match(row);
        ASSERT_TRUE(m.hasMatch()) << row.toStdString();
        const int lost = m.captured(1).toInt();
        EXPECT_GE(lost, 1);
        // The message lines ("pressed"), the debug lines left out.
        const auto pressed = [&] {
            int n = 0;
            for (const QByteArray& line : output.split('\n'))
                n += line.trimmed() == "pressed";
            return n;
        };
        EXPECT_TRUE(read([&] { return pressed() + lost >= 4; }))
            << pressed() << " of 4 presses arrived, " << lost << " given up";
        // The next press goes through at once.
        const int before = pressed();
        road.Click(KeyPoint(road, vsw, bpTopLeft));
        EXPECT_TRUE(read([&] { return pressed() == before + 1; })) << "the next press did not arrive";
        sub.kill();
        sub.waitForFinished();
        road.WaitUntil([&] { return broker->Client()->Waiting() == 0; }, QStringLiteral("nothing waits"));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return Editing(road, form); }, QStringLiteral("the editing tools come back"));
        // Nothing of the project changed: it ends without a question.
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
}

// A broker and a variable on it added by a person, both undone and redone:
// the variable comes back on its broker (the editor names it, the broker
// links it), invalid until its topic delivers, and a value published then
// reaches it. Another variable on the same topic, on the first broker, gets
// its values all along.
TEST_F(LiveRoad, UndoAndRedoOfABrokerAndItsVariableGiveTheLinkBack)
{
    const int port = FreeLoopbackPort();
    test_peers::TMosquitto mosquitto(QString(), QString(), port);
    const QString project = Home() + QStringLiteral("/broker.veskiot");
    WriteVariablesProject(project, port, { { QStringLiteral("Andere"), QStringLiteral("haus/temp") } });
    Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TResourceMQTTVariable* other = VariableNamed(road, QStringLiteral("Andere"));
        ASSERT_NE(other, nullptr);
        const auto type = [&](const TW& aEditor, const QString& aField, const QString& aText) {
            road.Click(road.WaitFor(ByName(aField).Within(aEditor)));
            road.Key(QStringLiteral("Ctrl+A"));
            road.Type(aText);
        };
        road_steps::AddToProject(road, QStringLiteral("MQTT Broker..."));
        TW editor = road.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        auto* b2 = road.Gui([&] { return static_cast<TResourceMQTTBroker*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem()); });
        type(editor, QStringLiteral("EditEditName"), QStringLiteral("B2"));
        type(editor, QStringLiteral("EditAddress"), QStringLiteral("127.0.0.1"));
        type(editor, QStringLiteral("NumberBoxPort"), QString::number(port));
        const TW connect = road.WaitFor(ByName(QStringLiteral("CheckBoxConnect")).Within(editor));
        road.ClickAt(connect, QPoint(8, road.Gui([&] { return connect->height() / 2; })));
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the broker editor closes"));
        road.WaitUntil([&] { return b2->GetConnected(); }, QStringLiteral("B2 connects"));

        road_steps::AddToProject(road, QStringLiteral("MQTT Variable..."));
        editor = road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        auto* variable = road.Gui([&] { return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem()); });
        type(editor, QStringLiteral("EditEditName"), QStringLiteral("Raumwert"));
        road.Click(road_steps::TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        // B2 chosen in the broker box's list.
        const TW brokers = road.WaitFor(ByName(QStringLiteral("ComboBoxNodeSelector")).Within(
            road.WaitFor(ByName(QStringLiteral("NodeSelectorMQTTBroker")).Within(editor))));
        road.Click(brokers);
        // Where the list that opens shows B2.
        QRect entry;
        road.WaitUntil([&] {
            auto* combo = qobject_cast<TCustomComboBox*>(brokers.data());
            QAbstractItemView* view = combo->view();
            int row = -1;
            for (int i = 0; i < combo->Count(); ++i)
                if (ValueItem(combo->ItemObject(i)) == b2)
                    row = i;
            if (!view->isVisible() || row < 0)
                return false;
            const QRect r = view->visualRect(view->model()->index(row, combo->modelColumn()));
            entry = QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
            return !r.isEmpty();
        }, QStringLiteral("the broker list offers B2"));
        road.Click(entry.center());
        road.WaitUntil([&] { return variable->Connection() == b2; }, QStringLiteral("the variable is on B2"));
        type(editor, QStringLiteral("SearchBoxTopic"), QStringLiteral("haus/temp"));
        road.Key(QStringLiteral("Tab"));
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the variable editor closes"));
        road.WaitUntil([&] { return SubscribedAndAcknowledged(b2, QStringLiteral("haus/temp")); }, QStringLiteral("B2 subscribes the topic"));
        Publish(port, QStringLiteral("haus/temp"), QStringLiteral("23.75"), false);
        road.WaitUntil([&] { return variable->Value().Parsed == QStringLiteral("23.75") && other->Value().Parsed == QStringLiteral("23.75"); },
                       QStringLiteral("both variables take 23.75"));

        const TW tree = road_steps::ProjectTree(road);
        road.Click(road.ItemRect(tree, road_steps::ProjectRow(road)).center());
        road.Key(QStringLiteral("Ctrl+Z"));
        road.Key(QStringLiteral("Ctrl+Z"));
        road.WaitUntil([&] { return road.ItemRect(tree, QStringLiteral("B2")).isEmpty() && road.ItemRect(tree, QStringLiteral("Raumwert")).isEmpty(); },
                       QStringLiteral("both are undone"));
        road.Key(QStringLiteral("Ctrl+Shift+Z"));
        road.Key(QStringLiteral("Ctrl+Shift+Z"));
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("B2")).isEmpty() && !road.ItemRect(tree, QStringLiteral("Raumwert")).isEmpty(); },
                       QStringLiteral("both are redone"));
        road.Gui([&] {
            EXPECT_EQ(variable->Connection(), b2) << "the variable came back without its broker";
            EXPECT_TRUE(b2->CrossLinks()->Contains(variable)) << "B2 does not know its variable";
            EXPECT_NE(variable->Value().Parsed, QStringLiteral("23.75")) << "the value from before shows as current";
        });
        road.WaitUntil([&] { return SubscribedAndAcknowledged(b2, QStringLiteral("haus/temp")); }, QStringLiteral("B2 subscribes the topic again"));
        Publish(port, QStringLiteral("haus/temp"), QStringLiteral("24.5"), false);
        road.WaitUntil([&] { return variable->Value().Parsed == QStringLiteral("24.5") && other->Value().Parsed == QStringLiteral("24.5"); },
                       QStringLiteral("a later value reaches both variables"));

        // What the variable's editor shows as its broker.
        road.Click(road.ItemRect(tree, QStringLiteral("Raumwert")).center());
        road.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        editor = road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        road.Click(road_steps::TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        const TW shown = road.WaitFor(ByName(QStringLiteral("ComboBoxNodeSelector")).Within(
            road.WaitFor(ByName(QStringLiteral("NodeSelectorMQTTBroker")).Within(editor))));
        EXPECT_EQ(road.Gui([&] {
            auto* combo = qobject_cast<TCustomComboBox*>(shown.data());
            return ValueItem(combo->ItemObject(combo->ItemIndex()));
        }), static_cast<TResourceItem*>(b2)) << "the editor names another broker";
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the variable editor closes"));
        road_steps::QuitWithoutSaving(road);
    });
}
