/*
 * Gives the event-driven socket a blocking line read. ReadLine puts its own data handler and line
 * mode in place, then StartAndWait and WaitForDone run the thread's events until FLineReceivedFlag
 * is set, the time runs out or the thread is terminated. Meanwhile the handler copies one line
 * into the caller's buffer through FLinePointer. The caller's handler and line mode are put back
 * on leaving, but FTimeout keeps the value computed for the call.
 */
#include "net/wsocket.h"

#include "net/ticks.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// How often a wait without events looks at the termination flag.
constexpr int kTerminationPollMs = 200;
constexpr int kReadLineDefaultMs = 60000;

} // namespace

TCustomSyncWSocket::TCustomSyncWSocket(TNetComponent* AOwner) : TCustomLineWSocket(AOwner) {}

int TCustomSyncWSocket::StartAndWait(const std::function<void()>& Proc, bool& DoneFlag)
{
    DoneFlag = false;
    if (Proc)
        Proc();
    return WaitForDone(DoneFlag);
}

int TCustomSyncWSocket::WaitForDone(bool& DoneFlag)
{
    // With FTimeout at 0 or below this deadline is not consulted, and only the flag or termination
    // ends the wait.
    FTimeStop = TickCount64() + std::max(FTimeout, 0);
    // Sleeps until the next event of the thread instead of spinning; a wake-up
    // timer bounds each sleep by the time-out and the termination poll.
    QTimer wake;
    wake.setSingleShot(true);
    while (!DoneFlag) {
        const int64_t now = TickCount64();
        if ((FTimeout > 0 && now >= FTimeStop) || Terminated())
            return 12001;
        if (OnMessagePump()) {
            MessagePump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // With 50 ms left the sleep lasts at most 50 ms; with 5000 ms left it is cut to 200, so
        // termination is still noticed.
        int slice = kTerminationPollMs;
        if (FTimeout > 0)
            slice = int(std::clamp<int64_t>(FTimeStop - now, 1, kTerminationPollMs));
        wake.start(slice);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return 0;
}

void TCustomSyncWSocket::ReadLineDataAvailable()
{
    if (!FLinePointer || FReadLineTaken)
        return;
    // Set before Receive, so a nested call during the read returns at the check above.
    FReadLineTaken = true;
    QByteArray& Buffer = *FLinePointer;
    Buffer.resize(FLineLength);
    const int n = FLineLength > 0 ? Receive(Buffer.data(), FLineLength) : 0;
    if (n > 0)
        Buffer.truncate(n);
    else
        Buffer.clear();
}

void TCustomSyncWSocket::ReadLine(int Timeout, QByteArray& Buffer)
{
    Buffer.clear();
    if (FState != wsConnected) {
        RaiseSocketException(QStringLiteral("ReadLine failed: not connected"));
        return;
    }
    // 5 becomes 5000 ms and -250 becomes 250 ms. Above 2147483 seconds the product would overflow
    // an int, and INT32_MIN has no positive counterpart, so both saturate.
    if (Timeout == 0)
        FTimeout = kReadLineDefaultMs;
    else if (Timeout > 0)
        FTimeout = Timeout > INT32_MAX / 1000 ? INT32_MAX : Timeout * 1000;
    else
        FTimeout = Timeout == INT32_MIN ? INT32_MAX : -Timeout;

    FLineReceivedFlag = false;
    FReadLineTaken = false;
    FLinePointer = &Buffer;
    const TDataAvailable OldDataAvailable = OnDataAvailable;
    const bool OldLineMode = FLineMode;
    // The caller's handler and mode come back however the wait ends.
    struct Restore
    {
        // The handler is held by reference: OldDataAvailable is declared before the guard and so
        // outlives it.
        TCustomSyncWSocket* s;
        const TDataAvailable& handler;
        bool mode;
        ~Restore()
        {
            s->FLinePointer = nullptr;
            s->OnDataAvailable = handler;
            s->SetLineMode(mode);
        }
    } restore{this, OldDataAvailable, OldLineMode};
    OnDataAvailable = [this](TCustomWSocket*, uint16_t) { ReadLineDataAvailable(); };
    SetLineMode(true);
    const int r = StartAndWait(nullptr, FLineReceivedFlag);
    if (r == 12001 && FRcvdCnt > 0) {
        // Called from a handler, a line may be under delivery.
        JoinLineRest();
        FLineLength = 0;
        // The bytes are copied out before the count is zeroed, which marks the receive buffer as
        // consumed.
        Buffer = QByteArray(FRcvdPtr, FRcvdCnt);
        FRcvdCnt = 0;
    }
}
