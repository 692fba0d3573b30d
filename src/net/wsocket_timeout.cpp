#include "net/wsocket.h"

#include "net/net_timer.h"
#include "net/ticks.h"
#include "net/winsock_binding.h"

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
    // The idle measure restarts now, also for a counter made here (its ticks
    // start at zero, which would read as a long silence).
    if (!FCounter)
        CreateCounter();
    FCounter->LastSendTick = TickCount64();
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

bool TCustomTimeoutWSocket::SessionUsable()
{
    return FState == wsConnected && SocksState() == socksData && HttpTunnelState() == htsData &&
           (!SslEnable() || SslState() == sslEstablished);
}

void TCustomTimeoutWSocket::TimeoutTimerEvent()
{
    if (FTimeoutConnectPending && SessionUsable())
        FTimeoutConnectPending = false;
    if (FTimeoutConnect > 0 && FTimeoutConnectPending) {
        if (TickCount64() - FTimeoutConnectStartTick > int64_t(FTimeoutConnect)) {
            FTimeoutConnectPending = false;
            FTimeoutConnectExpired = true;
            TimeoutStopSampling();
            TriggerTimeout(torConnect);
        }
        // No idle check while the connect time-out is armed.
        return;
    }
    if (FTimeoutIdle > 0) {
        // A lookup under way is not a silent connection.
        if (FState == wsDnsLookup) {
            FCounter->LastSendTick = TickCount64();
            return;
        }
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
    FTimeoutConnectPending = true;
    FTimeoutConnectExpired = false;
    FTimeoutConnectStartTick = TickCount64();
    if (FTimeoutConnect > 0 || FTimeoutIdle > 0)
        TimeoutStartSampling();
    TCustomSyncWSocket::Connect();
}

void TCustomTimeoutWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    // Called for the connection to a proxy too, and before a TLS handshake:
    // the connect time-out goes on until the session is usable.
    if (ErrCode != 0 || SessionUsable())
        FTimeoutConnectPending = false;
    if (ErrCode == 0 && SessionUsable())
        FTimeoutConnectExpired = false;
    const bool connectTimed = FTimeoutConnect > 0 && FTimeoutConnectPending;
    if (ErrCode != 0 || (FTimeoutIdle == 0 && !connectTimed))
        TimeoutStopSampling();
    else
        TimeoutStartSampling();
    TCustomSyncWSocket::HandleSessionConnected(ErrCode);
}

void TCustomTimeoutWSocket::TriggerSessionConnected(uint16_t ErrCode)
{
    // A failed connect lookup ends here without HandleSessionConnected.
    if (ErrCode != 0) {
        FTimeoutConnectPending = false;
        TimeoutStopSampling();
    }
    TCustomSyncWSocket::TriggerSessionConnected(ErrCode);
}

void TCustomTimeoutWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    // A session that ends unfinished after its connect time-out ended with
    // that time-out, whatever the application closed it with.
    if (FTimeoutConnectExpired && ErrCode == 0)
        ErrCode = uint16_t(WinsockBinding::WSAETIMEDOUT);
    FTimeoutConnectExpired = false;
    FTimeoutConnectPending = false;
    TimeoutStopSampling();
    TCustomSyncWSocket::TriggerSessionClosed(ErrCode);
}

void TCustomTimeoutWSocket::TriggerSslHandshakeDone(uint16_t ErrCode)
{
    // A handshake that completes after all makes the session usable.
    if (ErrCode == 0)
        FTimeoutConnectExpired = false;
    TCustomSyncWSocket::TriggerSslHandshakeDone(ErrCode);
}

void TCustomTimeoutWSocket::DupConnected()
{
    FTimeoutConnectPending = false;
    FTimeoutConnectExpired = false;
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
