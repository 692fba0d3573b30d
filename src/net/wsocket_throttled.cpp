/*
 * Limits bandwidth by counting bytes as they pass through the send and receive overrides and
 * pausing the socket once the count exceeds the period's allowance. BandwidthControlStart computes
 * the allowance and starts a timer; each tick opens a new period and resumes a paused socket.
 * Sending and receiving share one counter and one paused flag, so heavy traffic one way also holds
 * up the other. The session and thread overrides start, stop or move the timer along with the
 * connection.
 */
#include "net/wsocket.h"

#include "net/net_timer.h"

#include <algorithm>

namespace {

constexpr uint32_t kMinBandwidthSampling = 500;
// Keeps the allowance within an int, the type of the lengths it is used to cut.
constexpr uint64_t kMaxBandwidthAllowance = 2147483647;

} // namespace

TCustomThrottledWSocket::TCustomThrottledWSocket(TNetComponent* AOwner) : TCustomTimeoutWSocket(AOwner)
{
    FBandwidthSampling = 1000;
    FBandwidthKeepThreadAlive = true;
}

TCustomThrottledWSocket::~TCustomThrottledWSocket()
{
    delete FBandwidthTimer;
    FBandwidthTimer = nullptr;
}

void TCustomThrottledWSocket::BandwidthLog(const QString& Text)
{
    if (LogOptionOn(loWsockInfo))
        WriteDebugLog(loWsockInfo, LogPrefix().trimmed() + Text + QString::number(FHSocket));
}

void TCustomThrottledWSocket::SetBandwidthLimit(uint32_t Value)
{
    if (Value == FBandwidthLimit)
        return;
    FBandwidthLimit = Value;
    // Without a timer the value is just stored, and the next connection picks it up through
    // BandwidthControlStart.
    if (FBandwidthTimer)
        BandwidthControlStart();
}

void TCustomThrottledWSocket::SetBandwidthSampling(uint32_t Value)
{
    if (Value == FBandwidthSampling)
        return;
    // A request for 100 ms is stored as 500.
    FBandwidthSampling = std::max(Value, kMinBandwidthSampling);
    if (FBandwidthTimer)
        BandwidthControlStart();
}

void TCustomThrottledWSocket::SetTimeoutKeepThreadAlive(bool Value)
{
    FBandwidthKeepThreadAlive = Value;
    if (FBandwidthTimer)
        FBandwidthTimer->SetKeepThreadAlive(Value);
}

void TCustomThrottledWSocket::BandwidthControlStart()
{
    FBandwidthCount = 0;
    if (FBandwidthLimit > 0) {
        if (!FBandwidthTimer) {
            FBandwidthTimer = new TNetThreadTimer(this);
            FBandwidthTimer->SetKeepThreadAlive(FBandwidthKeepThreadAlive);
            FBandwidthTimer->SetOnTimer([this](TNetObject*) { BandwidthTimerEvent(); });
        }
        FBandwidthTimer->SetInterval(FBandwidthSampling);
        if (!FBandwidthTimer->Enabled())
            FBandwidthTimer->SetEnabled(true);
        // At 10000 bytes per second and a 500 ms period the allowance is 5000 bytes. The product
        // is taken in 64 bits because two 32-bit factors can overflow.
        FBandwidthMaxCount = uint32_t(
            std::min<uint64_t>(uint64_t(FBandwidthLimit) * FBandwidthSampling / 1000, kMaxBandwidthAllowance));
        FBandwidthPaused = false;
        // Receive throttles only while this option is set, so turning the limit on forces it.
        TWSocketOptions options = FComponentOptions;
        options.Include(wsoNoReceiveLoop);
        FComponentOptions = options;
        FBandwidthEnabled = true;
        // Writes are cut to the allowance: none may leave from the caller's
        // memory past this layer.
        FSendInPlace = false;
        BandwidthLog(QStringLiteral(" Bandwidth ON handle="));
        return;
    }
    if (FBandwidthTimer) {
        if (FBandwidthTimer->Enabled())
            FBandwidthTimer->SetEnabled(false);
        if (FBandwidthEnabled) {
            FBandwidthEnabled = false;
            FSendInPlace = true;
            BandwidthLog(QStringLiteral(" Bandwidth OFF handle="));
        }
        // A socket this layer holds paused would otherwise stall until the
        // application resumes it.
        if (FBandwidthPaused) {
            FBandwidthPaused = false;
            if (FHSocket != -1)
                Resume();
        }
    }
}

void TCustomThrottledWSocket::BandwidthStop()
{
    if (!FBandwidthTimer)
        return;
    // Unlike the switch-off in BandwidthControlStart this does not resume a paused socket, because
    // it runs when the session has failed or closed.
    FBandwidthTimer->SetEnabled(false);
    FBandwidthEnabled = false;
    FBandwidthPaused = false;
    FSendInPlace = true;
}

// With an allowance of 5000 and a count of 4800, a length of 1000 is cut to 201, which brings the
// count to 5001 and triggers the pause. A length of 200 passes uncut. The result never exceeds
// Len.
int TCustomThrottledWSocket::BandwidthCutLength(int Len) const
{
    // One byte past the allowance, so that the count then exceeds it.
    if (Len > 0 && FBandwidthCount < FBandwidthMaxCount &&
        uint64_t(FBandwidthCount) + uint32_t(Len) > FBandwidthMaxCount)
        return int(FBandwidthMaxCount - FBandwidthCount + 1);
    return Len;
}

void TCustomThrottledWSocket::BandwidthCountBytes(int Bytes, const char* Direction)
{
    if (Bytes <= 0)
        return;
    // Saturates instead of wrapping; a wrapped count would look like an almost unused period.
    FBandwidthCount = uint32_t(std::min<uint64_t>(uint64_t(FBandwidthCount) + uint32_t(Bytes), UINT32_MAX));
    if (FBandwidthCount > FBandwidthMaxCount && !FBandwidthPaused) {
        FBandwidthPaused = true;
        Pause();
        BandwidthLog(QStringLiteral(" Bandwidth Paused on ") + QLatin1String(Direction) + QStringLiteral(" handle="));
    }
}

int TCustomThrottledWSocket::RealSend(const void* Data, int Len)
{
    if (!FBandwidthEnabled)
        return TCustomTimeoutWSocket::RealSend(Data, Len);
    // Paused: nothing more leaves in this period (the send loop stops at 0).
    if (FBandwidthPaused)
        return 0;
    // The count uses what was really sent, which may be less than the cut length; zero and error
    // results are not counted.
    const int r = TCustomTimeoutWSocket::RealSend(Data, BandwidthCutLength(Len));
    BandwidthCountBytes(r, "send");
    return r;
}

int TCustomThrottledWSocket::RealSendBlocks(const iovec* Blocks, int Count)
{
    if (!FBandwidthEnabled)
        return TCustomTimeoutWSocket::RealSendBlocks(Blocks, Count);
    // Throttled writes take one block at a time, each cut to the allowance.
    return RealSend(Blocks[0].iov_base, int(Blocks[0].iov_len));
}

int TCustomThrottledWSocket::Receive(void* Buffer, int BufferSize)
{
    // Without wsoNoReceiveLoop the reads go through uncut and uncounted, while sends stay
    // throttled.
    if (!FBandwidthEnabled || !FComponentOptions.Contains(wsoNoReceiveLoop))
        return TCustomTimeoutWSocket::Receive(Buffer, BufferSize);
    const int r = TCustomTimeoutWSocket::Receive(Buffer, BandwidthCutLength(BufferSize));
    BandwidthCountBytes(r, "receive");
    return r;
}

void TCustomThrottledWSocket::BandwidthTimerEvent()
{
    if (FBandwidthPaused) {
        // Cleared before Resume, since RealSend returns 0 while the flag is set.
        FBandwidthPaused = false;
        // The overshoot of the last period counts against the new one.
        const uint32_t rest = FBandwidthCount > FBandwidthMaxCount ? FBandwidthCount - FBandwidthMaxCount : 0;
        // After a period that ended at 5001 of 5000 the new one starts at 1. The cap keeps a large
        // overshoot from starting the period above its allowance.
        FBandwidthCount = std::min(rest, FBandwidthMaxCount);
        if (FHSocket != -1) {
            BandwidthLog(QStringLiteral(" Bandwidth Resume "));
            Resume();
        }
        return;
    }
    FBandwidthCount = 0;
}

void TCustomThrottledWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    // Started before the inherited handler, so that traffic caused by that handler already counts.
    if (ErrCode == 0)
        BandwidthControlStart();
    TCustomTimeoutWSocket::HandleSessionConnected(ErrCode);
    if (ErrCode != 0 && FBandwidthTimer)
        BandwidthStop();
}

void TCustomThrottledWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    BandwidthStop();
    TCustomTimeoutWSocket::TriggerSessionClosed(ErrCode);
}

void TCustomThrottledWSocket::DupConnected()
{
    TCustomTimeoutWSocket::DupConnected();
    BandwidthControlStart();
}

void TCustomThrottledWSocket::ThreadDetach()
{
    // The timer is switched off only from the thread that owns the socket; its state is remembered
    // for ThreadAttach.
    if (FBandwidthTimer && NetCurrentThreadId() == FThreadId) {
        FBandwidthOldTimerEnabled = FBandwidthTimer->Enabled();
        if (FBandwidthOldTimerEnabled)
            FBandwidthTimer->SetEnabled(false);
    }
    TCustomTimeoutWSocket::ThreadDetach();
}

void TCustomThrottledWSocket::ThreadAttach()
{
    // The inherited attach comes first, so the timer restarts only once the socket belongs to the
    // new thread.
    TCustomTimeoutWSocket::ThreadAttach();
    if (FBandwidthTimer)
        FBandwidthTimer->SetEnabled(FBandwidthOldTimerEnabled);
}
