// links: vesk_app Qt6::Widgets Qt6::Test
// A project of 8,000 MQTT variables in two folders of 4,000, on a broker
// connected to mosquitto, in the main window. With the first folder selected
// in the project tree, the keys go to the tree as a user presses them:
// Ctrl+C, Ctrl+X, Ctrl+Z (the cut put back) and Ctrl+V (the folder pasted
// once more). A timer of the event loop measures the longest time the loop
// did not answer, from each key until its work is done (the clipboard holds
// the folder, the folder is gone or back, its subscriptions follow) and the
// broker's deferred work after it has run.
// Target: the event loop answers within 1 s at each key. Exit code 1 when a
// target is missed, or when the clipboard does not hold the 4,000 variables
// with their topics and broker, the cut did not remove them, the undo did not
// put them back or the paste did not add them.
// Usage: bench_variables_copy_cut [--variables N]   (N per folder, default 4000)
#include "app/app_services.h"
#include "app/main_form.h"
#include "controls/vesk_tree_view.h"
#include "framework/global_managers.h"
#include "framework/global_repository_loader.h"
#include "framework/item_classes.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/prompt_service.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "common/loopback_services.h"
#include "common/mosquitto_peer.h"

#include "bench_targets.h"

namespace
{

QString Topic(int aIndex)
{
    return QStringLiteral("copy/v%1").arg(aIndex);
}

// Runs the event loop until aDone or aLimitMs have passed; whether aDone.
bool RunUntil(const std::function<bool()>& aDone, int aLimitMs)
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

// One key pressed on aTarget from the event loop, as the window gets it;
// the longest pause of the loop from the key until aDone holds and the work
// the key left queued has run. -1 when aDone never held.
qint64 PressAndMeasure(QWidget* aTarget, Qt::Key aKey, const std::function<bool()>& aDone, qint64& aKeyTook)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longest = 0;
    aKeyTook = -1;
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
        QTest::keyClick(aTarget, aKey, Qt::ControlModifier);
        aKeyTook = t.elapsed();
    });
    const bool done = RunUntil([&] { return aKeyTook >= 0 && aDone(); }, 300000);
    // What the key queued (the brokers' subscription syncs, the tree's refresh) runs within the measure.
    RunUntil([] { return false; }, 300);
    ticks.stop();
    longest = std::max(longest, clock.elapsed() - lastTick);
    return done ? longest : -1;
}

// Whether the clipboard holds one folder named aName with the aCount
// variables of the folder copied: names, topics, types, and their broker
// resolved to aBroker when pasted into this project.
bool ClipboardHoldsTheFolder(const QString& aName, int aFirst, int aCount, TResourceItem* aBroker, QString& aWhy)
{
    std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
    if (!store || store->Objects()->Count() != 1) {
        aWhy = QStringLiteral("the clipboard holds no single object");
        return false;
    }
    auto* folder = dynamic_cast<TFolderNode*>(store->Objects()->Get(0));
    if (!folder || folder->GetText() != aName || folder->SubNodes()->Count() != aCount) {
        aWhy = QStringLiteral("the clipboard holds no folder \"%1\" of %2 entries").arg(aName).arg(aCount);
        return false;
    }
    for (int i = 0; i < aCount; ++i) {
        auto* node = dynamic_cast<TReferenceNode*>(folder->SubNodes()->Get(i));
        auto* v = node ? dynamic_cast<TResourceMQTTVariable*>(node->Reference()) : nullptr;
        if (!v || v->EditName() != QStringLiteral("Variable %1").arg(aFirst + i) ||
            v->MQTTSubscribeTopic()->EditName() != Topic(aFirst + i) || v->Connection() != aBroker) {
            aWhy = QStringLiteral("entry %1 is not the variable copied with its topic and broker").arg(i);
            return false;
        }
    }
    return true;
}

int ProjectVariables(TVeskIoTProject* aProject)
{
    std::unique_ptr<TResourceItemCollection> all(
        aProject->Repository()->Nodes()->GetCollection(&TResourceMQTTVariable::staticMetaObject));
    return all->Count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings and the version check stay in a folder of this run.
    QTemporaryDir home;
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    if (!home.isValid() || !PointServicesAtLoopback(home.path(), program))
        return 1;
    qputenv("VESK_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    int count = 4000;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--variables")
            count = QByteArray(argv[++i]).toInt();

    std::unique_ptr<test_peers::TMosquitto> mosquitto = test_peers::StartedMosquitto();
    if (!mosquitto)
        return 1;

    RegisterAllItemClasses();
    vesk::platform::SetPromptService(std::make_unique<vesk::platform::TScriptedPromptService>());
    CreateGlobalManagers();
    InstallAppServices();
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TMainForm* form = CreateMainForm();
    GetGlobalRepository()->InitUserInterface();
    TVeskIoTProject* project = TVeskIoTProject::New();
    form->InitUserInterface();

    TBenchTargets targets;
    auto* broker = new TResourceMQTTBroker();
    TFolderNode* copied = TFolderNode::CreateManual(QStringLiteral("Sensoren"));
    TFolderNode* other = TFolderNode::CreateManual(QStringLiteral("Aktoren"));
    {
        TUndoLockGuard quiet; // setting up is no user edit
        TUIManagerLockGuard once;
        TBaseNode* root = project->Repository()->Nodes();
        broker->SetEditName(QStringLiteral("Broker"));
        broker->SetAddress("127.0.0.1");
        broker->SetPort(quint16(mosquitto->Port()));
        broker->SetClientID("bench-copy");
        broker->Captures()->SetRecord(false);
        root->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
        root->SubNodes()->AddToEnd(copied);
        root->SubNodes()->AddToEnd(other);
        for (int i = 0; i < 2 * count; ++i) {
            auto* v = new TResourceMQTTVariable();
            v->SetEditName(QStringLiteral("Variable %1").arg(i));
            v->SetDataType(vdtText);
            v->MQTTSubscribeTopic()->SetEditName(Topic(i));
            (i < count ? copied : other)->SubNodes()->AddToEnd(TReferenceNode::CreateManual(v));
            v->SetConnection(broker);
        }
    }
    // Every topic of the project subscribed, nothing waiting for the broker's answer.
    const auto subscribed = [&](int aTopics) {
        const TMQTTClient* c = broker->Client();
        return broker->GetConnected() && c && int(c->Subscriptions.size()) == aTopics && c->InFlight.Count() == 0;
    };
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowExposed(form) || !QTest::qWaitForWindowActive(form))
        std::printf("the main window is not shown as the active window\n");
    broker->SetConnect(true);
    TVeskTreeView* tree = form->TreeViewProjectTree();
    if (!RunUntil([&] { return subscribed(2 * count) && copied->TreeNode(); }, 120000)) {
        targets.Failed("set-up", "the variables were not subscribed or the folder not shown");
    } else {
        tree->SetSelected(copied->TreeNode());
        form->UpdateProjectTreeActions();
        tree->setFocus();
        const auto step = [&](const char* aName, Qt::Key aKey, const std::function<bool()>& aDone,
                              const std::function<bool(QString&)>& aCheck) {
            qint64 keyTook = -1;
            const qint64 longest = PressAndMeasure(tree, aKey, aDone, keyTook);
            QString why;
            const bool ok = longest >= 0 && aCheck(why);
            std::printf("%s: the key took %lld ms; the event loop's longest pause %lld ms%s%s\n", aName, keyTook, longest,
                        ok ? "" : "; ", ok ? "" : qPrintable(why.isEmpty() ? QStringLiteral("its work did not happen") : why));
            if (!ok)
                targets.Failed(aName, why.isEmpty() ? "its work did not happen" : why.toStdString());
            else
                targets.AtMost(aName, double(longest), 1000.0, " ms");
            return ok;
        };
        const auto holdsFolder = [&](QString& aWhy) {
            return ClipboardHoldsTheFolder(QStringLiteral("Sensoren"), 0, count, broker, aWhy);
        };
        QApplication::clipboard()->setText(QStringLiteral("nothing yet"));
        const auto clipboardChanged = [] { return QApplication::clipboard()->text() != QStringLiteral("nothing yet"); };
        bool ok = step("Ctrl+C", Qt::Key_C, [&] { return clipboardChanged() && subscribed(2 * count); }, holdsFolder);
        std::printf("the clipboard holds %lld characters of text\n", static_cast<long long>(QApplication::clipboard()->text().size()));
        if (ok) {
            QApplication::clipboard()->setText(QStringLiteral("nothing yet"));
            ok = step("Ctrl+X", Qt::Key_X, [&] { return clipboardChanged() && !copied->Owner() && subscribed(count); },
                      [&](QString& aWhy) {
                          if (ProjectVariables(project) != count) {
                              aWhy = QStringLiteral("the cut left %1 variables in the project").arg(ProjectVariables(project));
                              return false;
                          }
                          return holdsFolder(aWhy);
                      });
        }
        if (ok)
            ok = step("Ctrl+Z", Qt::Key_Z, [&] { return copied->Owner() && subscribed(2 * count); },
                      [&](QString& aWhy) {
                          if (ProjectVariables(project) != 2 * count) {
                              aWhy = QStringLiteral("the undo brought back %1 variables").arg(ProjectVariables(project) - count);
                              return false;
                          }
                          return true;
                      });
        if (ok) {
            tree->SetSelected(copied->TreeNode());
            tree->setFocus();
            // Pasted into the selected folder, as its last entry.
            const int entries = copied->SubNodes()->Count();
            step("Ctrl+V", Qt::Key_V, [&] { return copied->SubNodes()->Count() == entries + 1 && subscribed(2 * count); },
                 [&](QString& aWhy) {
                     // The pasted folder's variables are on the project's broker, on the topics copied.
                     std::unique_ptr<TResourceItemCollection> all(
                         project->Repository()->Nodes()->GetCollection(&TResourceMQTTVariable::staticMetaObject));
                     if (all->Count() != 3 * count) {
                         aWhy = QStringLiteral("the paste added %1 variables").arg(all->Count() - 2 * count);
                         return false;
                     }
                     int onBroker = 0;
                     for (TResourceItem* item : all->Items())
                         if (static_cast<TResourceMQTTVariable*>(item)->Connection() == broker)
                             ++onBroker;
                     if (onBroker != 3 * count) {
                         aWhy = QStringLiteral("%1 of %2 variables are on the broker").arg(onBroker).arg(3 * count);
                         return false;
                     }
                     return true;
                 });
        }
        if (!broker->GetConnected())
            targets.Failed("session", "the broker's connection ended");
    }

    broker->SetConnect(false);
    RunUntil([] { return false; }, 200);
    delete form;
    delete GetProject();
    FreeGlobalRepository();
    RemoveAppServices();
    FreeGlobalManagers();
    vesk::platform::SetPromptService(nullptr);
    mosquitto.reset();
    return targets.Finish();
}
