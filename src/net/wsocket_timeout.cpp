#include "net/wsocket.h"

#include "net/net_timer.h"
#include "net/ticks.h"

TCustomTimeoutWSocket::TCustomTimeoutWSocket(TNetComponent* AOwner) : TCustomSyncWSocket(AOwner)
{
    FTimeoutKeepThreadAlive = true;
    FTimeoutSampling = 5000;
}

TCustomTimeoutWSocket::~TCustomTimeoutWSocket()
{
    // Freed while the socket's window still exists.
    delete FTimeoutTimer;
    FTimeoutTimer = nullptr;
}

void TCustomTimeoutWSocket::SetTimeoutSampling(uint32_t Value)
{
    FTimeoutSampling = (Value > 0 && Value < 1000) ? 1000 : Value;
}

void TCustomTimeoutWSocket::SetTimeoutKeepThreadAlive(bool Value)
{
    FTimeoutKeepThreadAlive = Value;
    if (FTimeoutTimer)
        FTimeoutTimer->SetKeepThreadAlive(Value);
}

void TCustomTimeoutWSocket::TimeoutStartSampling()
{
    if (!FTimeoutTimer) {
        FTimeoutTimer = new TNetThreadTimer(this);
        FTimeoutTimer->SetKeepThreadAlive(FTimeoutKeepThreadAlive);
        FTimeoutTimer->SetOnTimer([this](TNetObject*) { TimeoutTimerEvent(); });
    }
    // The idle measure restarts now.
    if (FCounter)
        FCounter->LastSendTick = TickCount64();
    else
        CreateCounter();
    if (FTimeoutTimer->Interval() != FTimeoutSampling)
        FTimeoutTimer->SetInterval(FTimeoutSampling);
    if (!FTimeoutTimer->Enabled())
        FTimeoutTimer->SetEnabled(true);
}

void TCustomTimeoutWSocket::TimeoutStopSampling()
{
    if (FTimeoutTimer)
        FTimeoutTimer->SetEnabled(false);
}

void TCustomTimeoutWSocket::TriggerTimeout(TTimeoutReason Reason)
{
    if (OnTimeout)
        OnTimeout(this, Reason);
}

void TCustomTimeoutWSocket::TimeoutTimerEvent()
{
    if (FTimeoutConnect > 0 && FState != wsConnected) {
        if (TickCount64() - FTimeoutConnectStartTick > int64_t(FTimeoutConnect)) {
            TimeoutStopSampling();
            TriggerTimeout(torConnect);
        }
        // No idle check while the connect time-out is armed.
        return;
    }
    if (FTimeoutIdle > 0) {
        const int64_t last = FCounter ? FCounter->LastAliveTick() : 0;
        if (TickCount64() - last > int64_t(FTimeoutIdle)) {
            TimeoutStopSampling();
            TriggerTimeout(torIdle);
        }
        return;
    }
    TimeoutStopSampling();
}

void TCustomTimeoutWSocket::Connect()
{
    if (FTimeoutConnect > 0) {
        TimeoutStartSampling();
        FTimeoutConnectStartTick = TickCount64();
    } else if (FTimeoutIdle > 0) {
        TimeoutStartSampling();
    }
    TCustomSyncWSocket::Connect();
}

void TCustomTimeoutWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    if (ErrCode != 0 || FTimeoutIdle == 0)
        TimeoutStopSampling();
    else
        TimeoutStartSampling();
    TCustomSyncWSocket::HandleSessionConnected(ErrCode);
}

void TCustomTimeoutWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    TimeoutStopSampling();
    TCustomSyncWSocket::TriggerSessionClosed(ErrCode);
}

void TCustomTimeoutWSocket::DupConnected()
{
    if (FTimeoutIdle > 0)
        TimeoutStartSampling();
    else
        TimeoutStopSampling();
    TCustomSyncWSocket::DupConnected();
}

void TCustomTimeoutWSocket::ThreadDetach()
{
    if (FTimeoutTimer && NetCurrentThreadId() == FThreadId) {
        FTimeoutOldTimerEnabled = FTimeoutTimer->Enabled();
        if (FTimeoutOldTimerEnabled)
            FTimeoutTimer->SetEnabled(false);
    }
    TCustomWSocket::ThreadDetach();
}

void TCustomTimeoutWSocket::ThreadAttach()
{
    TCustomSyncWSocket::ThreadAttach();
    if (FTimeoutTimer)
        FTimeoutTimer->SetEnabled(FTimeoutOldTimerEnabled);
}
