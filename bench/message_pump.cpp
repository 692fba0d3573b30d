// links: vesk_net Qt6::Core
// Posts 1,000,000 messages through a hidden window and, for comparison,
// 1,000,000 bare events to a plain object, once from the window's own thread
// and once from another thread (one postEvent per message there, as a
// socket's worker posts); reports messages per second of CPU time (of both
// threads for the cross-thread pair). Target: the window's rate at least
// 0.95x the bare events' on each path.
//   bench_message_pump [rounds, 7]
#include "net/wnd_control.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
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

double CpuSeconds(clockid_t aClock)
{
    timespec ts{};
    ::clock_gettime(aClock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Runs this thread's event loop until aDone holds or a minute passed (a
// message lost on the way would otherwise leave it waiting for good).
template <typename TDone>
bool LoopUntil(TDone aDone)
{
    QDeadlineTimer deadline(60000);
    QTimer tick;
    tick.start(50);
    while (!aDone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return aDone();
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

// Posted from a second thread while this one runs its loop: the CPU time of
// the whole process, which is both threads'.
double CrossThreadWindowRate()
{
    TBenchControl control;
    const TNetWndHandle wnd = control.Handle();
    const quint32 msg = control.Msg;
    control.Received = 0;
    const double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::thread poster([wnd, msg] {
        for (int i = 0; i < kMessages; ++i)
            NetPostMessage(wnd, msg, 1, 0);
    });
    const bool all = LoopUntil([&] { return control.Received >= quint64(kMessages); });
    poster.join();
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    return all && control.Received == quint64(kMessages) ? kMessages / cpu : -1;
}

double CrossThreadBareRate()
{
    TBareReceiver receiver;
    const double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::thread poster([&receiver] {
        for (int i = 0; i < kMessages; ++i)
            QCoreApplication::postEvent(&receiver, new QEvent(kBareType));
    });
    const bool all = LoopUntil([&] { return receiver.Received >= quint64(kMessages); });
    poster.join();
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    return all && receiver.Received == quint64(kMessages) ? kMessages / cpu : -1;
}

// One path's pairs, which goes first alternating; the median of the pairs'
// ratios, so that a busy machine weighs on both sides alike.
struct TPath
{
    const char* Name;
    double (*Window)();
    double (*Bare)();
    std::vector<double> Ratios, Pump, BareRates;
    bool Lost = false;

    void Round(int r)
    {
        double a, b;
        if (r % 2 == 0) {
            a = Window();
            b = Bare();
        } else {
            b = Bare();
            a = Window();
        }
        if (a < 0 || b < 0) {
            Lost = true;
            return;
        }
        Pump.push_back(a);
        BareRates.push_back(b);
        Ratios.push_back(a / b);
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    TPath paths[] = {{"same thread", HiddenWindowRate, BarePostEventRate},
                     {"cross-thread", CrossThreadWindowRate, CrossThreadBareRate}};
    for (TPath& p : paths) {
        p.Window();
        p.Bare();
    }
    for (int r = 0; r < rounds; ++r)
        for (TPath& p : paths)
            p.Round(r);
    std::printf("%d messages per run, %d rounds (medians, per second of CPU time)\n", kMessages, rounds);
    TBenchTargets targets;
    for (const TPath& p : paths) {
        std::printf("%-13s hidden window PostMessage  %12.0f msg/s\n", p.Name, Median(p.Pump));
        std::printf("%-13s bare postEvent             %12.0f msg/s\n", p.Name, Median(p.BareRates));
        const std::string name = std::string("message pump / bare postEvent, ") + p.Name;
        if (p.Lost || p.Ratios.empty())
            targets.Failed(name, "messages were lost");
        else
            targets.AtLeast(name, Median(p.Ratios), 0.95, "x");
    }
    return targets.Finish();
}
