// links: vesk_net Qt6::Core
// Posts 1,000,000 messages through a hidden window and, for comparison,
// 1,000,000 bare events to a plain object; reports messages per second.
#include "net/wnd_control.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <benchmark/benchmark.h>

namespace {

constexpr int kMessages = 1000000;

class TBenchControl : public TNetWndControl
{
public:
    TBenchControl() : TNetWndControl(nullptr) { Handle(); }
    ~TBenchControl() override { DisposeResources(true); }
    int MessageNumberCount() override { return TNetWndControl::MessageNumberCount() + 1; }
    void AllocateMessageNumbers() override
    {
        TNetWndControl::AllocateMessageNumbers();
        Msg = FWndHandler->AllocateMsgHandler(this);
    }
    void FreeMessageNumbers() override
    {
        FWndHandler->UnregisterMessage(Msg);
        TNetWndControl::FreeMessageNumbers();
    }
    void WndProc(TMessage& M) override
    {
        if (M.Msg == Msg) {
            Received += M.WParam;
            return;
        }
        TNetWndControl::WndProc(M);
    }
    quint32 Msg = 0;
    quint64 Received = 0;
};

const QEvent::Type kBareType = QEvent::Type(QEvent::registerEventType());

class TBareReceiver : public QObject
{
public:
    quint64 Received = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kBareType) {
            ++Received;
            return true;
        }
        return QObject::event(e);
    }
};

void BM_HiddenWindowPostMessage(benchmark::State& state)
{
    TBenchControl control;
    const TNetWndHandle wnd = control.Handle();
    for (auto _ : state) {
        control.Received = 0;
        for (int i = 0; i < kMessages; ++i)
            NetPostMessage(wnd, control.Msg, 1, 0);
        QCoreApplication::sendPostedEvents();
        if (control.Received != quint64(kMessages))
            state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}

void BM_BarePostEvent(benchmark::State& state)
{
    TBareReceiver receiver;
    for (auto _ : state) {
        receiver.Received = 0;
        for (int i = 0; i < kMessages; ++i)
            QCoreApplication::postEvent(&receiver, new QEvent(kBareType));
        QCoreApplication::sendPostedEvents();
        if (receiver.Received != quint64(kMessages))
            state.SkipWithError("events lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["msg/s"] = benchmark::Counter(double(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HiddenWindowPostMessage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BarePostEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
