// Bandwidth throttling: the bytes sent and received per sampling period are
// counted; past the allowance the socket pauses until the next period.
#include "net/wsocket_timeout.h"

#ifndef VESK_NET_WSOCKET_THROTTLED_H
#define VESK_NET_WSOCKET_THROTTLED_H

class TCustomThrottledWSocket : public TCustomTimeoutWSocket
{
public:
    explicit TCustomThrottledWSocket(TNetComponent* AOwner = nullptr);
    ~TCustomThrottledWSocket() override;

    // Bytes per second, sending and receiving together; 0 is off.
    uint32_t BandwidthLimit() const { return FBandwidthLimit; }
    void SetBandwidthLimit(uint32_t Value);
    // Milliseconds, at least 500.
    uint32_t BandwidthSampling() const { return FBandwidthSampling; }
    void SetBandwidthSampling(uint32_t Value);
    // This layer's own copy of the flag (the time-out layer keeps another).
    bool TimeoutKeepThreadAlive() const { return FBandwidthKeepThreadAlive; }
    void SetTimeoutKeepThreadAlive(bool Value);
    uint32_t BandwidthCount() const { return FBandwidthCount; }
    uint32_t BandwidthMaxCount() const { return FBandwidthMaxCount; }
    bool BandwidthPaused() const { return FBandwidthPaused; }
    bool BandwidthEnabled() const { return FBandwidthEnabled; }
    // Nil until throttling first started.
    TNetThreadTimer* BandwidthTimer() const { return FBandwidthTimer; }

    int Receive(void* Buffer, int BufferSize) override;
    void ThreadAttach() override;
    void ThreadDetach() override;

protected:
    int RealSend(const void* Data, int Len) override;
    int RealSendBlocks(const iovec* Blocks, int Count) override;
    void HandleSessionConnected(uint16_t ErrCode) override;
    void TriggerSessionClosed(uint16_t ErrCode) override;
    void DupConnected() override;
    void BandwidthControlStart();

    uint32_t FBandwidthLimit = 0;
    uint32_t FBandwidthSampling = 1000;
    uint32_t FBandwidthCount = 0;
    uint32_t FBandwidthMaxCount = 0;
    TNetThreadTimer* FBandwidthTimer = nullptr; // owned (component owner)
    bool FBandwidthPaused = false;
    bool FBandwidthEnabled = false;
    bool FBandwidthOldTimerEnabled = false;
    bool FBandwidthKeepThreadAlive = true;

private:
    void BandwidthTimerEvent();
    void BandwidthStop();
    // Counts what a read or write moved and pauses past the allowance.
    void BandwidthCountBytes(int Bytes, const char* Direction);
    int BandwidthCutLength(int Len) const;
    void BandwidthLog(const QString& Text);
};

// The socket the program uses: every layer, adding nothing.
class TWSocket : public TCustomThrottledWSocket
{
public:
    explicit TWSocket(TNetComponent* AOwner = nullptr) : TCustomThrottledWSocket(AOwner) {}
};

#endif
