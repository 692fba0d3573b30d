// links: vesk_net Qt6::Core
// Posts 1,000,000 messages through a hidden window and, for comparison,
// 1,000,000 bare events to a plain object; reports messages per second of
// CPU time. Target: the window's rate at least 0.95x the bare events'.
//   bench_message_pump [rounds, 7]
#include "net/wnd_control.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench_targets.h"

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

double ThreadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Messages per second of CPU time through the hidden window, or -1 when
// messages were lost.
double HiddenWindowRate()
{
    TBenchControl control;
    const TNetWndHandle wnd = control.Handle();
    control.Received = 0;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kMessages; ++i)
        NetPostMessage(wnd, control.Msg, 1, 0);
    QCoreApplication::sendPostedEvents();
    const double cpu = ThreadCpuSeconds() - start;
    return control.Received == quint64(kMessages) ? kMessages / cpu : -1;
}

// The same for bare events to a plain object.
double BarePostEventRate()
{
    TBareReceiver receiver;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kMessages; ++i)
        QCoreApplication::postEvent(&receiver, new QEvent(kBareType));
    QCoreApplication::sendPostedEvents();
    const double cpu = ThreadCpuSeconds() - start;
    return receiver.Received == quint64(kMessages) ? kMessages / cpu : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // Side by side, which goes first alternating; the median of the pairs'
    // ratios, so that a busy machine weighs on both sides alike.
    HiddenWindowRate();
    BarePostEventRate();
    std::vector<double> ratios, pump, bare;
    bool lost = false;
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        if (r % 2 == 0) {
            a = HiddenWindowRate();
            b = BarePostEventRate();
        } else {
            b = BarePostEventRate();
            a = HiddenWindowRate();
        }
        if (a < 0 || b < 0) {
            lost = true;
            continue;
        }
        pump.push_back(a);
        bare.push_back(b);
        ratios.push_back(a / b);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("%d messages per run, %d rounds (medians, per second of CPU time)\n", kMessages, rounds);
    std::printf("hidden window PostMessage  %12.0f msg/s\n", median(pump));
    std::printf("bare postEvent             %12.0f msg/s\n", median(bare));
    TBenchTargets targets;
    if (lost)
        targets.Failed("message pump / bare postEvent", "messages were lost");
    else
        targets.AtLeast("message pump / bare postEvent", median(ratios), 0.95, "x");
    return targets.Finish();
}
