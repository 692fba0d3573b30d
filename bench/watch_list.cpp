// links: vesk_framework
// 1,000 watched MQTT variables of a project shown in the watch list (a shown
// owner-data list view with its binding); mosquitto delivers 1,000 updates
// per second spread over them for 30 seconds. Reports the GUI thread's CPU
// time over the run as a share of one core; the target is below 50 %.
// Exit code 1 when the target is missed or the stream did not arrive.
// Usage: bench_watch_list [--seconds N] [--rate N] [--no-list]   (defaults 30 and 1000)
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_parser.h"
#include "live/mqtt_variable.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "common/mosquitto_peer.h"

#include "bench_measures.h"
#include "bench_targets.h"

namespace
{
constexpr int kVariables = 1000;

// Publishes aRate messages per second for aSeconds, round-robin over the
// variables' topics, in batches every 10 ms.
void Publish(int aPort, int aRate, int aSeconds, std::atomic<qint64>& aSent)
{
    const int s = ConnectToLoopback(aPort, true);
    if (s < 0)
        return;
    TMQTTParser parser;
    QByteArray out;
    parser.OnSend = [&](TMQTTParser*, uint16_t, int32_t, const QByteArray& aData) { out += aData; };
    parser.SendConnect("bench-watch-pub", {}, {}, 600);
    SendAll(s, out);
    out.clear();
    char ack[16];
    ::recv(s, ack, sizeof(ack), 0);
    QElapsedTimer t;
    t.start();
    qint64 i = 0;
    const qint64 total = qint64(aRate) * aSeconds;
    while (i < total) {
        const qint64 due = t.elapsed() * aRate / 1000;
        for (; i < due && i < total; ++i)
            parser.SendPublish(0, "watch/v" + QByteArray::number(i % kVariables), "{\"value\": " + QByteArray::number(i % 97) + "}",
                               qtAT_MOST_ONCE, false, false);
        SendAll(s, out);
        out.clear();
        aSent = i;
        QThread::msleep(10);
    }
    ::close(s);
}

// The main window as the watch list binding sees it.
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
    TTreeView* TreeViewProjectTree() const override { return nullptr; }

    QString fPanels[3];
    mutable TListView fWatch;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int seconds = 30, rate = 1000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds")
            seconds = QByteArray(argv[++i]).toInt();
        else if (QByteArray(argv[i]) == "--rate")
            rate = QByteArray(argv[++i]).toInt();
    }

    std::unique_ptr<test_peers::TMosquitto> mosquitto = test_peers::StartedMosquitto();
    if (!mosquitto)
        return 1;
    const int port = mosquitto->Port();

    TBenchTargets targets;
    {
        TUndoManager undo;
        TUIManager ui;
        TWindow window;
        window.fWatch.SetViewStyle(vsReport);
        for (const char* caption : {"Name", "Wert", "Zeit"})
            window.fWatch.Columns().Add()->SetCaption(QString::fromLatin1(caption));
        window.fWatch.resize(600, 800);
        window.fWatch.show();

        std::unique_ptr<TVeskIoTProject> project(TVeskIoTProject::New());
        TBaseNode* root = project->Repository()->Nodes();
        auto* broker = new TResourceMQTTBroker();
        broker->SetAddress("127.0.0.1");
        broker->SetPort(quint16(port));
        broker->SetClientID("bench-watch");
        broker->Captures()->SetRecord(false);
        root->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
        {
            TUndoLockGuard quiet; // setting up is no user edit
            for (int i = 0; i < kVariables; ++i) {
                auto* v = new TResourceMQTTVariable();
                v->SetEditName(QStringLiteral("Variable %1").arg(i));
                v->SetDataType(vdtAnalog);
                v->SetSubscribeParseMode(vpmJSONSelector);
                v->SetSubscribeJSONPath("value");
                v->MQTTSubscribeTopic()->SetEditName(QStringLiteral("watch/v%1").arg(i));
                root->SubNodes()->AddToEnd(TReferenceNode::CreateManual(v));
                v->SetConnection(broker);
                v->SetWatch(true);
            }
        }
        // --no-list: the same stream without the watch list (the cost of the variables alone).
        const bool noList = QCoreApplication::arguments().contains(QStringLiteral("--no-list"));
        TWatchUIControl* watch = noList ? nullptr : ui.OpenWatchViewer(window.ListViewWatch());
        if (watch)
            watch->PutPropertyIntoControl(vcufSelection | vcufData);
        QApplication::processEvents();

        broker->SetConnect(true);
        QElapsedTimer wait;
        wait.start();
        while (!broker->GetConnected() && wait.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 50; ++i) // the subscriptions reach the broker
            QApplication::processEvents(QEventLoop::AllEvents, 10);

        std::atomic<qint64> sent{0};
        const int rebuildsBefore = watch ? watch->RebuildCount() : 0;
        const double cpuStart = ThreadCpuSeconds();
        QElapsedTimer run;
        run.start();
        std::thread publisher(Publish, port, rate, seconds, std::ref(sent));
        QEventLoop loop; // waits for events: no polling of its own
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = ThreadCpuSeconds() - cpuStart;
        const double wall = run.elapsed() / 1000.0;
        publisher.join();
        const int rebuilds = watch ? watch->RebuildCount() - rebuildsBefore : -1;

        const double share = 100.0 * cpu / wall;
        std::printf("watch list: %d variables, %lld updates sent in %.1f s, %d list rebuilds\n", kVariables, qint64(sent), wall,
                    rebuilds);
        std::printf("GUI thread CPU: %.2f s of %.1f s = %.1f %% of one core\n", cpu, wall, share);
        if (sent < qint64(rate) * seconds * 9 / 10 || rebuilds == 0)
            targets.Failed("GUI thread CPU", "the stream did not arrive");
        else
            targets.Below("GUI thread CPU", share, 50.0, " % of one core");

        broker->SetConnect(false);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ui.Close(window.ListViewWatch());
        project.reset();
    }
    mosquitto.reset();
    return targets.Finish();
}
