// links: vesk_net Qt6::Core
// 10,000 lookups of a name from /etc/hosts through one lookup pool, beside
// the same number of plain getaddrinfo calls; the pool's workers must never
// exceed its maximum.
#include "net/net_async_dns.h"
#include "net/wnd_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <netdb.h>
#include <thread>

#include "bench_targets.h"

namespace {

class TSink : public TNetWndControl
{
public:
    // Handle is called in this constructor's body, where Msg already has its initial 0 and virtual
    // calls reach the overrides below.
    TSink() : TNetWndControl(nullptr) { Handle(); }
    ~TSink() override
    {
        if (FWndHandler)
            FWndHandler->UnregisterMessage(Msg);
    }
    // One more than the base class needs, for Msg.
    int MessageNumberCount() override { return TNetWndControl::MessageNumberCount() + 1; }
    void AllocateMessageNumbers() override
    {
        TNetWndControl::AllocateMessageNumbers();
        Msg = FWndHandler->AllocateMsgHandler(this);
    }
    void WndProc(TMessage& M) override
    {
        if (M.Msg != Msg) {
            TNetWndControl::WndProc(M);
            return;
        }
        QStringList answers;
        int err = 0;
        // WParam carries the request whose result is fetched. Done grows only when TakeResult
        // succeeds, and main waits on that count.
        if (Pool->TakeResult(reinterpret_cast<TNetAsyncDnsLookupRequest*>(M.WParam), answers, err)) {
            ++Done;
            // An answer without addresses counts as failed even when no error is reported.
            if (err != 0 || answers.isEmpty())
                ++Failed;
        }
    }
    quint32 Msg = 0;
    TNetAsyncDnsLookup* Pool = nullptr;
    int Done = 0;
    int Failed = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = 10000;
    // hardware_concurrency may return 0 when the number is unknown, so at least one worker is
    // allowed.
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());

    TNetAsyncDnsLookup pool(int(cpus), 0, 60);
    TSink sink;
    // Must be set before the first lookup is queued, because WndProc uses it for each result.
    sink.Pool = &pool;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
        pool.QueueLookup(sink.Handle(), sink.Msg, sfIPv4, false, QStringLiteral("localhost"), 6);
    // The results are handled in WndProc during these turns of the event loop. The time therefore
    // covers queueing, resolving and delivery.
    while (sink.Done < count)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double poolSecs = t.nsecsElapsed() / 1e9;

    t.restart();
    for (int i = 0; i < count; ++i) {
        // The same family, protocol number and host name as the pool's lookups, so both sides ask
        // for the same thing.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_protocol = 6;
        addrinfo* res = nullptr;
        if (::getaddrinfo("localhost", nullptr, &hints, &res) == 0)
            ::freeaddrinfo(res);
    }
    const double plainSecs = t.nsecsElapsed() / 1e9;

    std::printf("pool: %d lookups in %.3f s (%.0f/s), failed %d, peak workers %d of at most %d\n", count, poolSecs,
                count / poolSecs, sink.Failed, pool.PeakThreadCount(), pool.MaxThreads());
    std::printf("getaddrinfo loop: %d lookups in %.3f s (%.0f/s)\n", count, plainSecs, count / plainSecs);
    TBenchTargets targets;
    if (sink.Failed != 0)
        targets.Failed("lookups", std::to_string(sink.Failed) + " failed");
    // The two speeds are only printed; failed lookups and the peak number of workers decide the
    // outcome.
    targets.AtMost("peak workers", pool.PeakThreadCount(), pool.MaxThreads());
    return targets.Finish();
}
