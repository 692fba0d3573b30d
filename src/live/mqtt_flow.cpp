#include "live/mqtt_flow.h"

#include <algorithm>
#include <memory>

namespace {
// Completed identifiers remembered: one of each, as many as there are.
constexpr quint64 kHistorySize = 65536;
// Where the next release starts when none went in the current run.
constexpr quint64 kNewest = ~quint64(0);
} // namespace

TMQTTFlow::TMQTTFlow() : fHistory(kHistorySize, 0) {}

void TMQTTFlow::Completed(uint16_t anID, bool aQos2)
{
    if (aQos2)
        fHistory[fHistoryCount++ % kHistorySize] = anID;
    if (fWindow >= SendWindow)
        return;
    // Past what the broker took when it last refused, each try costs a
    // refused message there if it still takes no more: every refusal there
    // doubles the completions before the next try.
    const int step = fLimit > 0 && fWindow >= fLimit ? fProbeStep : RaiseEvery;
    if (++fCompletedSinceChange >= step) {
        ++fWindow;
        fCompletedSinceChange = 0;
    }
}

TMQTTRecovery TMQTTFlow::BrokerEnded(const TMQTTConnectionEnd& aEnd)
{
    TMQTTRecovery r;
    if (aEnd.Early) {
        const int took = qMax(1, aEnd.Taken);
        if (fLimit > 0 && fWindow > fLimit) {
            // It refused past that before: straight back to it, and the next
            // try waits twice as long.
            fWindow = fLimit;
            fProbeStep = std::min(fProbeStep * 2, RaiseEvery * 1024);
            r.LoweredTo = fWindow;
            fCompletedSinceChange = 0;
            fTakingEnds = 0;
        } else if (++fTakingEnds >= SignalEnds) {
            r.Ends = fTakingEnds;
            fTakingEnds = 0;
            // A release did not free its quota: it takes fewer than the window.
            if (fReleases > 0 && took < fWindow) {
                fWindow = fLimit = took;
                fProbeStep = RaiseEvery;
                r.LoweredTo = took;
                fCompletedSinceChange = 0;
            }
            r.Release = true;
            ++fReleases;
        }
    } else {
        fTakingEnds = 0;
        fReleases = 0;
        fReleasedFrom = kNewest;
    }
    if (aEnd.AtRelease) {
        ++fReleaseEnds;
        if (aEnd.AtProbe || (fReleaseEnds >= ReleaseEnds && aEnd.Untried == 0)) {
            // Not even the newest: it knows none of them.
            r.ForgetReleases = true;
            r.Ends = qMax(r.Ends, fReleaseEnds);
            fReleaseEnds = 0;
        } else if (fReleaseEnds >= ReleaseEnds) {
            r.ProbeRelease = true;
        }
    } else {
        fReleaseEnds = 0;
    }
    return r;
}

std::vector<uint16_t> TMQTTFlow::ReleaseBlock(const std::function<bool(uint16_t)>& aInUse)
{
    std::vector<uint16_t> out;
    const quint64 oldest = fHistoryCount > kHistorySize ? fHistoryCount - kHistorySize : 0;
    quint64 at = std::min(fReleasedFrom, fHistoryCount);
    auto seen = std::make_unique<std::bitset<65536>>();
    while (at > oldest && int(out.size()) < ReleaseSize) {
        const uint16_t id = fHistory[--at % kHistorySize];
        if (seen->test(id))
            continue;
        seen->set(id);
        if (!aInUse(id))
            out.push_back(id);
    }
    fReleasedFrom = at;
    return out;
}

void TMQTTFlow::Reset()
{
    fHistoryCount = 0;
    fReleasedFrom = kNewest;
    fWindow = SendWindow;
    fLimit = 0;
    fProbeStep = RaiseEvery;
    fCompletedSinceChange = 0;
    fTakingEnds = fReleaseEnds = 0;
    fReleases = 0;
}
