/*
 * Measures how long waiting messages go without a completion and reports each such stretch at most
 * once. Ended banks a connection's standing time in fStood, and StallDue adds the current
 * connection's share before deciding.
 */
#include "live/mqtt_flow.h"

void TMQTTFlow::Start(qint64 aNow)
{
    fRunStart = aNow;
    fStood = 0;
    fReported = false;
    fStall = {};
    fStall.Connections = fOnlineAt >= 0 ? 1 : 0;
}

void TMQTTFlow::Online(qint64 aNow, int aWaiting)
{
    // Set before Start, which reads it to count this connection as the stretch's first.
    fOnlineAt = aNow;
    if (fRunStart >= 0)
        ++fStall.Connections;
    else if (aWaiting > 0)
        Start(aNow);
}

void TMQTTFlow::Completed()
{
    // The stretch starts over with the next look (while messages still wait).
    fRunStart = -1;
    fReported = false;
    fStall = {};
}

void TMQTTFlow::Ended(qint64 aNow, bool aByPeer)
{
    if (fRunStart >= 0 && fOnlineAt >= 0) {
        // Only time inside the stretch counts: online at 1000, stretch from 5000, ended at 9000
        // adds 4000.
        fStood += aNow - qMax(fOnlineAt, fRunStart);
        if (aByPeer)
            ++fStall.Ended;
    }
    fOnlineAt = -1;
}

bool TMQTTFlow::StallDue(qint64 aNow, int aWaiting, bool aMayTell)
{
    if (aWaiting == 0) {
        Completed();
        return false;
    }
    if (fRunStart < 0) {
        // A stretch begins only where the broker can be asked.
        if (fOnlineAt >= 0)
            Start(aNow);
        return false;
    }
    fStall.Lasted = aNow - fRunStart;
    const qint64 stood = fStood + (fOnlineAt >= 0 ? aNow - qMax(fOnlineAt, fRunStart) : 0);
    if (fReported || !aMayTell || fStall.Lasted < StallReportAfter)
        return false;
    if (stood < StallReportAfter && fStall.Connections < StallConnections)
        return false;
    fReported = true;
    return true;
}

void TMQTTFlow::Reset()
{
    // fOnlineAt is kept, so a standing connection can begin a new stretch at the next StallDue.
    fRunStart = -1;
    fStood = 0;
    fReported = false;
    fStall = {};
}
