#include "live/mqtt_flow.h"

void TMQTTFlow::Online(qint64 aNow)
{
    fOnlineAt = aNow;
    fCompletedHere = 0;
}

bool TMQTTFlow::Ended(qint64 aNow, bool aByPeer, int aWaiting)
{
    const int completed = fCompletedHere;
    fCompletedHere = 0;
    // A connection that got a window's worth through, one the client ended
    // itself, or one that left nothing waiting ends the run.
    if (!aByPeer || aWaiting == 0 || completed >= SendWindow) {
        fRunStart = -1;
        fReported = false;
        fStall = {};
        return false;
    }
    if (fRunStart < 0)
        fRunStart = fOnlineAt;
    ++fStall.Connections;
    fStall.Lasted = aNow - fRunStart;
    fStall.MostCompleted = qMax(fStall.MostCompleted, completed);
    if (fReported || fStall.Connections < StallConnections || fStall.Lasted < StallReportAfter)
        return false;
    fReported = true;
    return true;
}

void TMQTTFlow::Reset()
{
    fCompletedHere = 0;
    fRunStart = -1;
    fReported = false;
    fStall = {};
}
