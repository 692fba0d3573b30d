// links: vesk_framework
// 4,000 MQTT variables in a folder of the project tree, on a broker connected
// to mosquitto, which keeps a value for each of their topics. The folder is
// removed (one step) and put back by one undo, as in the window; meanwhile the
// broker got new kept values for every topic. A timer of the event loop
// measures the longest time the loop did not answer, from the undo until
// every variable is subscribed again and shows the new value of its topic.
// Target: the event loop answers within 1 s. Exit code 1 when the target is
// missed, or when the variables did not come back with their new values.
// Usage: bench_variables_undo [--variables N]   (default 4000)
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "framework/item_classes.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_parser.h"
#include "live/mqtt_variable.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/window_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "common/mosquitto_peer.h"

#include "bench_targets.h"

namespace
{

QByteArray Topic(int aIndex)
{
    return "undo/v" + QByteArray::number(aIndex);
}

// Publishes aPrefix + index as the kept (retained) value of every topic and
// returns once the broker has taken them all (a PINGREQ answered after them).
bool PublishKept(int aPort, int aCount, const QByteArray& aPrefix)
{
    const int s = ConnectToLoopback(aPort, true);
    if (s < 0)
        return false;
    TMQTTParser parser;
    QByteArray out;
    bool acked = false, pong = false;
    parser.OnSend = [&](TMQTTParser*, uint16_t, int32_t, const QByteArray& aData) { out += aData; };
    parser.OnConnAck = [&](TMQTTParser*, uint8_t) { acked = true; };
    parser.OnPingResp = [&](TMQTTParser*) { pong = true; };
    const auto readUntil = [&](const bool& aDone) {
        char buf[4096];
        while (!aDone) {
            const ssize_t n = ::recv(s, buf, sizeof(buf), 0);
            if (n <= 0)
                return;
            parser.Parse(buf, n);
        }
    };
    parser.SendConnect("bench-undo-pub", {}, {}, 600);
    SendAll(s, out);
    out.clear();
    readUntil(acked);
    for (int i = 0; i < aCount; ++i)
        parser.SendPublish(0, Topic(i), aPrefix + QByteArray::number(i), qtAT_MOST_ONCE, false, true);
    parser.SendPing();
    SendAll(s, out);
    out.clear();
    readUntil(pong);
    ::close(s);
    return acked && pong;
}

// The main window as the project tree and the watch list bindings see it.
class TWindow : public TMainWindowControls
{
public:
    TWindow() { SetMainWindowControls(this); }
    ~TWindow() override { SetMainWindowControls(nullptr); }
    int StatusPanelCount() const override { return 3; }
    QString StatusPanelText(int aIndex) const override { return fPanels[aIndex]; }
    void SetStatusPanelText(int aIndex, const QString& aText) override { fPanels[aIndex] = aText; }
    TListView* ListViewLibrary() const override { return nullptr; }
    QLabel* LabelLibrary() const override { return nullptr; }
    TListView* ListViewWatch() const override { return &fWatch; }
    TTreeView* TreeViewProjectTree() const override { return &fTree; }

    QString fPanels[3];
    mutable TListView fWatch;
    mutable TTreeView fTree;
};

// Runs the event loop until aDone or aLimitMs have passed; whether aDone.
template<class F> bool RunUntil(F aDone, int aLimitMs)
{
    QElapsedTimer t;
    t.start();
    while (!aDone()) {
        if (t.elapsed() > aLimitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    RegisterAllItemClasses();
    int count = 4000;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--variables")
            count = QByteArray(argv[++i]).toInt();

    std::unique_ptr<test_peers::TMosquitto> mosquitto = test_peers::StartedMosquitto();
    if (!mosquitto)
        return 1;
    const int port = mosquitto->Port();

    TBenchTargets targets;
    {
        TUndoManager undo;
        TUIManager ui;
        TWindow window;
        ui.OpenProjectTree(&window.fTree);
        // The nodes show in it, as in the window.
        WindowServices().ProjectTreeView = [&window] { return &window.fTree; };
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        SetGlobalRepository(library.get());
        if (!PublishKept(port, count, "old")) {
            std::printf("the kept values could not be published\n");
            return 1;
        }

        std::unique_ptr<TVeskIoTProject> project(TVeskIoTProject::New());
        TBaseNode* root = project->Repository()->Nodes();
        auto* broker = new TResourceMQTTBroker();
        TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Sensoren"));
        std::vector<TResourceMQTTVariable*> variables;
        {
            TUndoLockGuard quiet; // setting up is no user edit
            broker->SetEditName(QStringLiteral("Broker"));
            broker->SetAddress("127.0.0.1");
            broker->SetPort(quint16(port));
            broker->SetClientID("bench-undo");
            broker->Captures()->SetRecord(false);
            root->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
            root->SubNodes()->AddToEnd(folder);
            for (int i = 0; i < count; ++i) {
                auto* v = new TResourceMQTTVariable();
                v->SetEditName(QStringLiteral("Variable %1").arg(i));
                v->SetDataType(vdtText);
                v->MQTTSubscribeTopic()->SetEditName(QString::fromLatin1(Topic(i)));
                folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(v));
                v->SetConnection(broker);
                variables.push_back(v);
            }
        }
        const auto allHold = [&](const QByteArray& aPrefix) {
            for (int i = 0; i < count; ++i)
                if (variables[size_t(i)]->SourceData() != QString::fromLatin1(aPrefix + QByteArray::number(i)))
                    return false;
            return true;
        };
        // Every topic subscribed, nothing waiting for the broker's answer.
        const auto subscribed = [&] {
            const TMQTTClient* c = broker->Client();
            return c && int(c->Subscriptions.size()) == count && c->InFlight.Count() == 0;
        };
        broker->SetConnect(true);
        if (!RunUntil([&] { return broker->GetConnected() && subscribed() && allHold("old"); }, 60000)) {
            targets.Failed("set-up", "the variables did not get the kept values");
            return targets.Finish();
        }

        // Removed as one step: out of the project, their subscriptions go.
        if (!folder->DoUserRemove(&window.fTree)) {
            targets.Failed("removal", "the folder was not removed");
            return targets.Finish();
        }
        if (!RunUntil([&] { return broker->Client()->Subscriptions.empty() && broker->Client()->InFlight.Count() == 0; }, 60000)) {
            targets.Failed("removal", "the subscriptions of the removed variables stayed");
            return targets.Finish();
        }
        if (!PublishKept(port, count, "new")) {
            targets.Failed("set-up", "the new kept values could not be published");
            return targets.Finish();
        }

        // Put back by one undo, run from the event loop as a key press is;
        // the ticks show how long the loop did not answer.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0, longest = 0, undoTook = -1;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        ticks.start(10);
        QTimer::singleShot(50, [&] {
            QElapsedTimer t;
            t.start();
            undo.Undo(1);
            undoTook = t.elapsed();
        });
        const bool back = RunUntil([&] { return undoTook >= 0 && subscribed() && allHold("new"); }, 120000);
        const qint64 total = clock.elapsed();
        ticks.stop();
        longest = std::max(longest, clock.elapsed() - lastTick);
        std::printf("%d variables put back by one undo: the undo took %lld ms, subscribed with the new values after %lld ms; "
                    "the event loop's longest pause %lld ms\n",
                    count, undoTook, total, longest);
        if (!back || folder->Owner() == nullptr)
            targets.Failed("event loop answers", "the variables did not come back with the new kept values");
        else
            targets.AtMost("event loop answers", double(longest), 1000.0, " ms");

        broker->SetConnect(false);
        RunUntil([] { return false; }, 200);
        project.reset();
        ui.Close(&window.fTree);
        WindowServices().ProjectTreeView = nullptr;
        library.reset();
    }
    mosquitto.reset();
    return targets.Finish();
}
