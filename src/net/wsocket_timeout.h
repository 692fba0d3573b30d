// Time-outs: a sampling timer reports a connect that takes too long and a
// connection on which nothing was sent or received for too long. It only
// reports; the application decides what to do.
#include "net/wsocket_sync.h"

#ifndef VESK_NET_WSOCKET_TIMEOUT_H
#define VESK_NET_WSOCKET_TIMEOUT_H

#include <functional>

class TNetThreadTimer;

enum TTimeoutReason : uint8_t { torConnect, torIdle };
using TTimeoutEvent = std::function<void(TCustomWSocket* Sender, TTimeoutReason Reason)>;

class TCustomTimeoutWSocket : public TCustomSyncWSocket
{
public:
    explicit TCustomTimeoutWSocket(TNetComponent* AOwner = nullptr);
    ~TCustomTimeoutWSocket() override;

    bool TimeoutKeepThreadAlive() const { return FTimeoutKeepThreadAlive; }
    void SetTimeoutKeepThreadAlive(bool Value);
    uint32_t TimeoutSampling() const { return FTimeoutSampling; }
    void SetTimeoutSampling(uint32_t Value);
    uint32_t TimeoutConnect() const { return FTimeoutConnect; }
    void SetTimeoutConnect(uint32_t Value) { FTimeoutConnect = Value; }
    uint32_t TimeoutIdle() const { return FTimeoutIdle; }
    void SetTimeoutIdle(uint32_t Value) { FTimeoutIdle = Value; }
    // Nil until sampling first started.
    TNetThreadTimer* TimeoutTimer() const { return FTimeoutTimer; }

    TTimeoutEvent OnTimeout;

    void TimeoutStartSampling();
    void TimeoutStopSampling();

    void Connect() override;
    void ThreadAttach() override;
    void ThreadDetach() override;

protected:
    virtual void TriggerTimeout(TTimeoutReason Reason);
    void HandleSessionConnected(uint16_t ErrCode) override;
    void TriggerSessionConnected(uint16_t ErrCode) override;
    void TriggerSessionClosed(uint16_t ErrCode) override;
    void TriggerSslHandshakeDone(uint16_t ErrCode) override;
    void DupConnected() override;
    // Connected, through the proxy and, with TLS, past the handshake: the
    // connect time-out covers every step until then.
    bool SessionUsable();

    uint32_t FTimeoutConnect = 0;
    uint32_t FTimeoutIdle = 0;
    uint32_t FTimeoutSampling = 5000;
    TNetThreadTimer* FTimeoutTimer = nullptr; // owned (component owner)
    int64_t FTimeoutConnectStartTick = 0;
    bool FTimeoutOldTimerEnabled = false;
    bool FTimeoutKeepThreadAlive = true;
    // From Connect until the session is usable, fails or closes.
    bool FTimeoutConnectPending = false;
    // The connect time-out expired and the session has not become usable
    // since: its close reports the time-out's code.
    bool FTimeoutConnectExpired = false;

private:
    void TimeoutTimerEvent();
};

#endif
