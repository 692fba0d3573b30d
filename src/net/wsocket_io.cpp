#include "net/wsocket.h"
#include "net/net_logger.h"

#include "net/socket_calls.h"
#include "net/send_buffer.h"
#include "net/socket_net_change.h"
#include "net/ticks.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

using namespace wsocket_detail;

// ---------------------------------------------------------------------------
// Sending

int TCustomWSocket::Send(const void* Data, int Len)
{
    // A refused Send says why in LastError, with the exception off as well.
    if (FState != wsConnected && FState != wsSocksConnected) {
        wsb::SetLastError(WB::WSAENOTCONN);
        FLastError = WB::WSAENOTCONN;
        if (!FComponentOptions.Contains(wsoNoSendException))
            HandleSocketError(QStringLiteral("Send"));
        return -1;
    }
    if (SendingEnded()) {
        // The sending side ends after what is queued: nothing joins it.
        wsb::SetLastError(WB::WSAESHUTDOWN);
        FLastError = WB::WSAESHUTDOWN;
        if (!FComponentOptions.Contains(wsoNoSendException))
            HandleSocketError(QStringLiteral("Send"));
        return -1;
    }
    FSentSinceDataSent = true;
    bAllSent = false;
    int result = Len;
    if (Len > 0) {
        FSendCallData = Data;
        PutDataInSendBuffer(Data, Len);
        FSendCallData = nullptr;
    } else {
        result = 0;
    }
    TryToSend();
    FBufHandler->Lock();
    QueueSendSpan(); // the caller's memory is theirs again
    const bool empty = FBufHandler->IsEmpty();
    FBufHandler->UnLock();
    // OnDataSent comes from the message loop, never from inside Send.
    if (empty && FHSocket != -1)
        RequestDataSent();
    return result;
}

namespace {

// Sockets of this thread holding a write event back for Do_FD_WRITE.
thread_local std::vector<TCustomWSocket*> tDataSentHeld;
thread_local QAbstractEventDispatcher* tDataSentHook = nullptr;

} // namespace

void TCustomWSocket::RequestDataSent()
{
    // Inside OnDataSent on the socket's own thread, Do_FD_WRITE runs the next
    // OnDataSent itself once the handler returned (see there). A loop the
    // handler runs meanwhile gets the event posted as before: every pass of
    // a loop starts with the dispatcher's awake signal.
    QAbstractEventDispatcher* d = nullptr;
    if (FDataSentDepth > 0 && NetCurrentThreadId() == FThreadId &&
        (d = QAbstractEventDispatcher::instance()) != nullptr) {
        if (tDataSentHook != d) {
            tDataSentHook = d;
            QObject::connect(d, &QAbstractEventDispatcher::awake, d, &TCustomWSocket::PostHeldDataSent,
                             Qt::DirectConnection);
        }
        if (FDataSentAgain == -1)
            tDataSentHeld.push_back(this);
        FDataSentAgain = FHSocket;
        return;
    }
    PostSelectMessage(FD_WRITE, 0);
}

void TCustomWSocket::PostHeldDataSent()
{
    if (tDataSentHeld.empty())
        return;
    const std::vector<TCustomWSocket*> Held = std::move(tDataSentHeld);
    tDataSentHeld.clear();
    for (TCustomWSocket* s : Held)
        s->ReleaseDataSent(true);
}

int64_t TCustomWSocket::ReleaseDataSent(bool Post)
{
    const int64_t Again = FDataSentAgain;
    if (Again == -1)
        return -1;
    FDataSentAgain = -1;
    std::erase(tDataSentHeld, this);
    // A socket closed or replaced since would drop the posted event.
    if (Post && Again == FHSocket)
        PostSelectMessage(FD_WRITE, 0);
    return Again;
}

int TCustomWSocket::Send(uint8_t DataByte)
{
    return Send(&DataByte, 1);
}

int TCustomWSocket::SendTB(const QByteArray& Data, int Len)
{
    if (Len < 0 || Len > Data.size())
        Len = static_cast<int>(Data.size());
    if (Len <= 0)
        return 0;
    return Send(Data.constData(), Len);
}

int TCustomWSocket::SendStr(const QByteArray& Str)
{
    if (Str.size() <= 0)
        return static_cast<int>(Str.size());
    return Send(Str.constData(), static_cast<int>(Str.size()));
}

int TCustomWSocket::SendStr(const QString& Str, int ACodePage)
{
    return SendStr(ToCodePage(Str, ACodePage));
}

int TCustomWSocket::SendStr(const QString& Str)
{
    return SendStr(ToCodePage(Str, 0));
}

void TCustomWSocket::PutDataInSendBuffer(const void* Data, int Len)
{
    if (Len <= 0 || !Data)
        return;
    FBufHandler->Lock();
    if (FSendInPlace && Data == FSendCallData && GathersBlocks() && FHSocket != -1 && !FSendSpan &&
        FBufHandler->IsEmpty()) {
        // Send's own bytes into an empty queue: TryToSend writes them where
        // they are.
        FSendSpan = static_cast<const char*>(Data);
        FSendSpanLen = Len;
    } else {
        QueueSendSpan();
        FBufHandler->Write(Data, Len);
    }
    FBufferedByteCount += Len;
    bAllSent = false;
    FBufHandler->UnLock();
}

int TCustomWSocket::PutStringInSendBuffer(const QByteArray& Str)
{
    if (Str.size() > 0)
        PutDataInSendBuffer(Str.constData(), static_cast<int>(Str.size()));
    return static_cast<int>(Str.size());
}

int TCustomWSocket::PutStringInSendBuffer(const QString& Str, int ACodePage)
{
    return PutStringInSendBuffer(ToCodePage(Str, ACodePage));
}

int TCustomWSocket::PutStringInSendBuffer(const QString& Str)
{
    return PutStringInSendBuffer(ToCodePage(Str, 0));
}

namespace {

// Blocks handed to one gathered write, and the bytes they may add up to (the
// result must fit the write's int count).
constexpr int MaxGatherBlocks = WB::MaxGatherBuffers;
constexpr int64_t MaxGatherBytes = 1 << 30;

// Points Blocks at the unread bytes of the queue's blocks, oldest first.
int GatherQueue(TNetBufferHandler& Queue, iovec* Blocks)
{
    int Count = 0;
    int64_t Bytes = 0;
    for (TNetBuffer* b = Queue.InUseList().Head; b && Count < MaxGatherBlocks; b = b->FNext) {
        int n = 0;
        TWSocketData p = b->Peek(n);
        if (n <= 0 || (Count > 0 && Bytes + n > MaxGatherBytes))
            break;
        Blocks[Count].iov_base = p;
        Blocks[Count].iov_len = static_cast<size_t>(n);
        Bytes += n;
        ++Count;
    }
    return Count;
}

} // namespace

bool TCustomWSocket::GathersBlocks() const
{
    // Out-of-band data marks the last byte of every write: one write per block.
    return FType != SOCK_DGRAM && (FSendFlags & MSG_OOB) == 0;
}

void TCustomWSocket::QueueSendSpan()
{
    if (!FSendSpan)
        return;
    const char* Span = FSendSpan;
    FSendSpan = nullptr;
    FBufHandler->Write(Span, FSendSpanLen);
}

void TCustomWSocket::TryToSend()
{
    FBufHandler->Lock();
    struct Unlock {
        TNetBufferHandler* h;
        ~Unlock() { h->UnLock(); }
    } unlock{FBufHandler.get()};

    if (FHSocket == -1 || (FBufHandler->IsEmpty() && !FSendSpan)) {
        bAllSent = true;
        return;
    }
    if (FWriteRefused) {
        // The write event is on its way; trying now would only be refused
        // again, at the cost of a walk over the queue.
        QueueSendSpan();
        return;
    }
    iovec Blocks[MaxGatherBlocks];
    if (FSendSpan) {
        // Send's bytes, still in the caller's memory, in one piece; they are
        // counted and reported in blocks of the queue's size. What the system
        // does not take is queued before any event fires, so bytes sent from
        // a handler go out after it.
        const char* Span = FSendSpan;
        const int SpanLen = FSendSpanLen;
        FSendSpan = nullptr;
        iovec Whole{const_cast<char*>(Span), static_cast<size_t>(std::min<int64_t>(SpanLen, MaxGatherBytes))};
        quint32 Sent = 0;
        const bool Ok =
            WB::WSASend(H(FHSocket), &Whole, 1, &Sent, static_cast<quint32>(FSendFlags)) == 0;
        const int c = Ok ? static_cast<int>(Sent) : 0;
        if (c < SpanLen)
            FBufHandler->Write(Span + c, SpanLen - c);
        if (c > 0) {
            if (FCounter)
                FCounter->LastSendTick = MilliTicks();
            const int Block = std::max(1, FBufHandler->BufSize());
            for (int Rest = c; Rest > 0; Rest -= Block)
                TriggerSendData(std::min(Block, Rest));
            FBufferedByteCount = std::max(0, FBufferedByteCount - c);
            FWriteCount += c;
            CountHandedOut(c);
        }
        // A refused or failed write leaves everything queued: the loop below
        // tries again and handles the error as for any queued bytes.
    }
    for (;;) {
        // A stream takes every queued block in one call; a datagram socket
        // keeps one block per datagram.
        int Count = 0;
        if (!GathersBlocks()) {
            int n = 0;
            Blocks[0].iov_base = FBufHandler->Peek(n);
            Blocks[0].iov_len = static_cast<size_t>(std::max(n, 0));
            Count = n > 0 ? 1 : 0;
        } else {
            Count = GatherQueue(*FBufHandler, Blocks);
        }
        if (Count == 0) {
            bAllSent = true;
            return;
        }
        const int c = Count == 1 ? RealSend(Blocks[0].iov_base, static_cast<int>(Blocks[0].iov_len))
                                 : RealSendBlocks(Blocks, Count);
        if (c > 0) {
            FBufferedByteCount = std::max(0, FBufferedByteCount - c);
            FWriteCount += c;
        }
        if (c == 0)
            return;
        if (c < 0) {
            const int e = wsb::LastError();
            if (e == WB::WSAECONNRESET || e == WB::WSAENOTSOCK || e == WB::WSAENOTCONN || e == WB::WSAEINVAL || e == WB::WSAECONNABORTED || e == WB::WSAESHUTDOWN) {
                if (LogOptionOn(loWsockErr))
                    WriteDebugLog(loWsockErr, FName + QStringLiteral(" Winsock Send failed - ") + ErrorTextWithCode(e));
                // The close writes nothing more (a write of its own would fail
                // again and report the end a second time). A close under way
                // may have reported the end already.
                FConnectionLost = true;
                const bool report = !FCloseInvoked && !FDestroying;
                FCloseInvoked = true;
                Close();
                if (report)
                    TriggerSessionClosed(static_cast<uint16_t>(e));
            } else if (e == WB::WSAEWOULDBLOCK) {
                FWriteRefused = true;
            } else {
                HandleSocketError(QStringLiteral("TryToSend failed"));
            }
            return;
        }
        // The written bytes leave the queue block by block. A short write
        // leaves the rest queued: the system may take part of the data without
        // refusing the rest, and only a refused write brings the next write
        // event, so the loop goes on until a write is refused.
        for (int Rest = c; Rest > 0 && !FBufHandler->IsEmpty();) {
            int n = 0;
            FBufHandler->Peek(n);
            const int Took = std::min(n, Rest);
            FBufHandler->Remove(Took);
            Rest -= Took;
        }
    }
}

int TCustomWSocket::RealSend(const void* Data, int Len)
{
    int r;
    if (FType == SOCK_DGRAM)
        r = wsSendTo(FHSocket, Data, Len, FSendFlags, reinterpret_cast<const sockaddr*>(&Fsin), AddrLen(Fsin));
    else
        r = wsSend(FHSocket, Data, Len, FSendFlags);
    if (r > 0) {
        CountHandedOut(r);
        if (FCounter)
            FCounter->LastSendTick = MilliTicks();
        TriggerSendData(r);
    }
    return r;
}

int TCustomWSocket::RealSendBlocks(const iovec* Blocks, int Count)
{
    quint32 Sent = 0;
    if (WB::WSASend(H(FHSocket), Blocks, static_cast<quint32>(Count), &Sent, static_cast<quint32>(FSendFlags)) != 0)
        return -1;
    const int r = static_cast<int>(Sent);
    if (r > 0)
        ReportBlocksSent(Blocks, Count, r);
    return r;
}

void TCustomWSocket::ReportBlocksSent(const iovec* Blocks, int Count, int Sent)
{
    CountHandedOut(Sent);
    if (FCounter)
        FCounter->LastSendTick = MilliTicks();
    // One report per block, as when every block had its own write.
    for (int i = 0; i < Count && Sent > 0; ++i) {
        const int n = std::min(Sent, static_cast<int>(Blocks[i].iov_len));
        TriggerSendData(n);
        Sent -= n;
    }
}

int TCustomWSocket::SendTo(const sockaddr_in& Dest, int DestLen, const void* Data, int Len)
{
    sockaddr_in6 d{};
    std::memcpy(&d, &Dest, sizeof(Dest));
    return SendTo6(d, DestLen, Data, Len);
}

int TCustomWSocket::SendTo6(const sockaddr_in6& Dest, int DestLen, const void* Data, int Len)
{
    sockaddr_in6 copy = Dest;
    const int r = wsSendTo(FHSocket, Data, Len, FSendFlags, reinterpret_cast<const sockaddr*>(&copy), DestLen);
    if (r <= 0) {
        FLastError = wsb::LastError();
        return r;
    }
    FWriteCount += r;
    if (FCounter)
        FCounter->LastSendTick = MilliTicks();
    TriggerSendData(r);
    FBufHandler->Lock();
    const bool empty = FBufHandler->IsEmpty();
    FBufHandler->UnLock();
    if (empty && FType == SOCK_DGRAM)
        PostSelectMessage(FD_WRITE, 0);
    return r;
}

int TCustomWSocket::SendToTB(const sockaddr_in& Dest, int DestLen, const QByteArray& Data, int Len)
{
    if (Len < 0 || Len > Data.size())
        Len = static_cast<int>(Data.size());
    if (Len <= 0)
        return 0;
    return SendTo(Dest, DestLen, Data.constData(), Len);
}

int TCustomWSocket::SendToTB6(const sockaddr_in6& Dest, int DestLen, const QByteArray& Data, int Len)
{
    if (Len < 0 || Len > Data.size())
        Len = static_cast<int>(Data.size());
    if (Len <= 0)
        return 0;
    return SendTo6(Dest, DestLen, Data.constData(), Len);
}

// ---------------------------------------------------------------------------
// Receiving

int TCustomWSocket::GetRcvdCount()
{
    unsigned long n = 0;
    if (wsIoctlFionread(FHSocket, &n) != 0) {
        HandleSocketError(QStringLiteral("ioctlSocket"));
        return -1;
    }
    return static_cast<int>(n);
}

int TCustomWSocket::DoRecv(void* Buffer, int BufferSize, int Flags)
{
    const int r = wsRecv(FHSocket, Buffer, BufferSize, Flags);
    if (r > 0) {
        if (Flags != 2)
            FReadCount += r;
        if (FCounter)
            FCounter->LastRecvTick = MilliTicks();
    }
    return r;
}

int TCustomWSocket::DoRecvFrom(int64_t Socket, void* Buffer, int BufferSize, int Flags, sockaddr* From, int* FromLen)
{
    const int r = wsRecvFrom(Socket, Buffer, BufferSize, Flags, From, FromLen);
    if (r > 0) {
        FReadCount += r;
        if (FCounter)
            FCounter->LastRecvTick = MilliTicks();
    }
    return r;
}

int TCustomWSocket::Receive(void* Buffer, int BufferSize)
{
    const int r = DoRecv(Buffer, BufferSize, 0);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

int TCustomWSocket::PeekData(void* Buffer, int BufferSize)
{
    const int r = DoRecv(Buffer, BufferSize, 2);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

QByteArray TCustomWSocket::ReceiveStrA()
{
    int n = GetRcvdCount();
    if (n < 0)
        return QByteArray();
    if (n == 0)
        n = 255;
    QByteArray s(n, Qt::Uninitialized);
    const int r = Receive(s.data(), n);
    if (r <= 0)
        return QByteArray();
    s.truncate(r);
    return s;
}

QString TCustomWSocket::ReceiveStrW(int ACodePage)
{
    return FromCodePage(ReceiveStrA(), ACodePage);
}

QString TCustomWSocket::ReceiveStrW()
{
    return ReceiveStrW(0);
}

QString TCustomWSocket::ReceiveStr()
{
    return ReceiveStrW();
}

int TCustomWSocket::ReceiveTB(QByteArray& Data, int MaxLen)
{
    int n = GetRcvdCount();
    if (n < 0) {
        Data.clear();
        return n;
    }
    if (n == 0)
        n = 255;
    if (MaxLen > n)
        n = MaxLen;
    Data.resize(n);
    const int r = Receive(Data.data(), n);
    if (r > 0)
        Data.truncate(r);
    else
        Data.clear();
    return r;
}

QByteArray TCustomWSocket::ReceiveTB(int MaxLen)
{
    QByteArray d;
    ReceiveTB(d, MaxLen);
    return d;
}

int TCustomWSocket::ReceiveFrom(void* Buffer, int BufferSize, sockaddr_in& From, int& FromLen)
{
    const int r = DoRecvFrom(FHSocket, Buffer, BufferSize, 0, reinterpret_cast<sockaddr*>(&From), &FromLen);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

int TCustomWSocket::ReceiveFrom6(void* Buffer, int BufferSize, sockaddr_in6& From, int& FromLen)
{
    const int r = DoRecvFrom(FHSocket, Buffer, BufferSize, 0, reinterpret_cast<sockaddr*>(&From), &FromLen);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

int TCustomWSocket::ReceiveFromTB(QByteArray& Data, sockaddr_in& From, int& FromLen, int MaxLen)
{
    if (MaxLen < 1)
        MaxLen = 2048;
    Data.resize(MaxLen);
    const int r = ReceiveFrom(Data.data(), MaxLen, From, FromLen);
    if (r < 0)
        Data.clear();
    else
        Data.truncate(r);
    return r;
}

int TCustomWSocket::ReceiveFrom6TB(QByteArray& Data, sockaddr_in6& From, int& FromLen, int MaxLen)
{
    if (MaxLen < 1)
        MaxLen = 2048;
    Data.resize(MaxLen);
    const int r = ReceiveFrom6(Data.data(), MaxLen, From, FromLen);
    if (r < 0)
        Data.clear();
    else
        Data.truncate(r);
    return r;
}

void TCustomWSocket::ASyncReceive(uint16_t ErrCode, TWSocketOptions Options)
{
    try {
        for (;;) {
            FLastError = 0;
            if (!TriggerDataAvailable(ErrCode)) {
                char scratch[1024];
                const int r = DoRecv(scratch, sizeof(scratch), 0);
                if (r < 0) {
                    const int e = wsb::LastError();
                    FLastError = e == WB::WSAEWOULDBLOCK ? 0 : e;
                    if (e == WB::WSAEWOULDBLOCK)
                        return;
                }
            }
            if (Options.Contains(wsoNoReceiveLoop))
                return;
            if (FLastError != 0) {
                if (FLastError == -1)
                    FLastError = 0;
                return;
            }
            if (FHSocket == -1)
                return;
            unsigned long n = 0;
            if (wsIoctlFionread(FHSocket, &n) != 0) {
                FLastError = wsb::LastError();
                return;
            }
            if (n == 0)
                return;
        }
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("TCustomWSocket.ASyncReceive"));
    }
}

// ---------------------------------------------------------------------------
// Closing

void TCustomWSocket::Close()
{
    InternalClose(true, 0);
}

void TCustomWSocket::CloseDelayed()
{
    NetPostMessage(Handle(), FMsg_WM_CLOSE_DELAYED, 0, 0);
}

void TCustomWSocket::Abort()
{
    InternalAbort(0);
}

void TCustomWSocket::InternalAbort(uint16_t Error)
{
    CancelPendingLookup(true);
    DeleteBufferedData();
    if (FState == wsConnected && FProto == 6) {
        FLingerOnOff = wsLingerOff;
        // The queue is gone: the peer must not take the cut stream for a
        // whole one, so the connection is reset rather than ended.
        SetAbortiveClose();
    }
    InternalClose(false, Error);
}

namespace {
// How long a gracefully closed stream keeps reading what its peer sends.
constexpr int kDrainLingerMs = 60000;
} // namespace

bool TCustomWSocket::QueueIsEmpty()
{
    FBufHandler->Lock();
    const bool empty = FBufHandler->IsEmpty() && !FSendSpan;
    FBufHandler->UnLock();
    return empty;
}

bool TCustomWSocket::EndWaitsForQueue()
{
    if (FType != SOCK_STREAM || FHSocket == -1 || FDestroying || FConnectionLost || FInGracefulClose ||
        (FState != wsConnected && FState != wsSocksConnected))
        return false;
    if (!bAllSent)
        TCustomWSocket::TryToSend();
    // The write may have found the connection gone and ended it.
    return FHSocket != -1 && !FConnectionLost && !QueueIsEmpty();
}

void TCustomWSocket::EndWhenSent()
{
    if (FShutdownWhenSent >= 0) {
        const int How = FShutdownWhenSent;
        FShutdownWhenSent = -1;
        TCustomWSocket::Shutdown(How);
    }
    if (FCloseWhenSent) {
        FCloseWhenSent = false;
        FPeerEnded = false;
        InternalClose(true, FCloseWhenSentError);
    } else if (FPeerEnded) {
        // As the peer's close event would have ended it.
        FPeerEnded = false;
        if (!FCloseInvoked) {
            FCloseInvoked = true;
            TriggerSessionClosed(0);
        }
        if (FHSocket != -1 && FState != wsClosed)
            Close();
    }
}

bool TCustomWSocket::SendingEnded()
{
    return FCloseWhenSent || FShutdownWhenSent >= 0 || FSendingShut;
}

bool TCustomWSocket::EndWaitsForPeer()
{
    return FHSocket != -1 && (FState == wsConnected || FState == wsSocksConnected) &&
           (FCloseWhenSent || FShutdownWhenSent >= 0 || FPeerEnded);
}

void TCustomWSocket::WatchEnd()
{
    if (FCloseStallTimeout <= 0 || FDestroying || FHSocket == -1)
        return;
    if (FEndWatch && FEndWatch->Enabled())
        return;
    FEndProgressMark = EndProgressMark();
    FEndProgressTick = TickCount64();
    if (!FEndWatch) {
        FEndWatch = new TNetTimer(this);
        FEndWatch->SetEnabled(false);
        FEndWatch->SetOnTimer([this](TNetObject*) { EndWatchTick(); });
    }
    // A few looks per period: the end is given up within a quarter of it.
    FEndWatch->SetInterval(quint32(std::clamp(FCloseStallTimeout / 4, 10, 1000)));
    FEndWatch->SetEnabled(true);
}

void TCustomWSocket::StopEndWatch()
{
    if (FEndWatch && FEndWatch->Enabled())
        FEndWatch->SetEnabled(false);
}

void TCustomWSocket::EndWatchTick()
{
    if (!EndWaitsForPeer() || FCloseStallTimeout <= 0) {
        StopEndWatch();
        return;
    }
    const int64_t mark = EndProgressMark();
    const int64_t now = TickCount64();
    if (mark != FEndProgressMark) {
        FEndProgressMark = mark;
        FEndProgressTick = now;
        return;
    }
    if (now - FEndProgressTick < FCloseStallTimeout)
        return;
    // The peer takes nothing: waiting longer would keep the connection and
    // its queue for good. What is left is lost, and the close says so.
    StopEndWatch();
    if (LogOptionOn(loWsockErr))
        WriteDebugLog(loWsockErr, LogPrefix() + QStringLiteral("Close gave up after %1 ms without progress, %2 queued bytes "
                                                               "dropped handle=%3")
                                                    .arg(FCloseStallTimeout)
                                                    .arg(FBufferedByteCount)
                                                    .arg(FHSocket));
    InternalAbort(WB::WSAETIMEDOUT);
}

void TCustomWSocket::DropInput()
{
    // A bounded amount per event; the next read event brings the rest.
    char scratch[16384];
    for (int total = 0; FHSocket != -1 && total < 1024 * 1024;) {
        const int r = wsRecv(FHSocket, scratch, int(sizeof(scratch)), 0);
        if (r <= 0)
            break;
        total += r;
    }
}

bool TCustomWSocket::PrepareGracefulClose()
{
    if (FType != SOCK_STREAM || FHSocket == -1 || FState == wsListening || FInGracefulClose || FConnectionLost)
        return false;
    FInGracefulClose = true;
    struct Leave {
        bool& f;
        ~Leave() { f = false; }
    } leave{FInGracefulClose};
    if (!bAllSent)
        TCustomWSocket::TryToSend();
    if (FHSocket == -1)
        return false; // the write found the connection gone and ended it
    // Input waiting at close makes the system answer with a reset, which can
    // cost the peer what it has not read yet.
    char scratch[16384];
    for (int total = 0; total < 4 * 1024 * 1024;) {
        const int r = wsRecv(FHSocket, scratch, int(sizeof(scratch)), 0);
        if (r <= 0)
            break;
        total += r;
    }
    FBufHandler->Lock();
    const bool left = !FBufHandler->IsEmpty();
    FBufHandler->UnLock();
    return left;
}

void TCustomWSocket::InternalClose(bool bShut, uint16_t Error)
{
    CancelPendingLookup(true);
    if (FHSocket == -1) {
        if (FState != wsClosed) {
            ChangeState(wsClosed);
            ResetSocketValues();
        }
        return;
    }
    if (FState == wsClosed) {
        // Only a failed buffer-size query in Connect leaves a handle in this
        // state; close it rather than leak it until the next Connect.
        wsCloseSocket(FHSocket);
        FHSocket = -1;
        return;
    }
    if (bShut && !FDestroying && !FConnectionLost && (FCloseWhenSent || EndWaitsForQueue())) {
        // A graceful close sends what the application handed over first; it
        // goes on from the write event once the queue ran empty.
        if (FHSocket == -1)
            return;
        if (!FCloseWhenSent || FCloseWhenSentError == 0)
            FCloseWhenSentError = Error;
        FCloseWhenSent = true;
        WatchEnd();
        return;
    }
    if (FHSocket == -1)
        return; // a write found the connection gone and ended it
    if (PrepareGracefulClose()) {
        // Queued bytes cannot reach the peer: reset the connection and report
        // the loss instead of a clean end.
        if (LogOptionOn(loWsockErr))
            WriteDebugLog(loWsockErr, LogPrefix() + QStringLiteral("Close discards %1 queued bytes handle=%2")
                                                       .arg(FBufferedByteCount)
                                                       .arg(FHSocket));
        SetAbortiveClose();
        bShut = false;
        if (Error == 0)
            Error = WB::WSAECONNABORTED;
    }
    if (FHSocket == -1)
        return;
    if (bShut)
        Shutdown(1);
    // A graceful end of a connected stream leaves the descriptor to the
    // binding's drainer, which reads what the peer still sends; an abortive
    // close or a linger the application set closes at once.
    const bool drain = FType == SOCK_STREAM && !FAbortiveClose && !(FLingerAssigned && FLingerOnOff == wsLingerOn) &&
                       (FState == wsConnected || FState == wsSocksConnected);
    while (FHSocket != -1) {
        wsAsyncSelect(FHSocket, Handle(), 0, 0);
        const int closed = drain ? WB::closesocketDraining(H(FHSocket), kDrainLingerMs) : wsCloseSocket(FHSocket);
        if (closed == 0) {
            FHSocket = -1;
            break;
        }
        const int e = wsb::LastError();
        FLastError = e;
        if (e == WB::WSAEWOULDBLOCK) {
            wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent);
            MessagePump();
            continue;
        }
        FHSocket = -1;
        if (e != WB::WSANOTINITIALISED) {
            HandleSocketError(QStringLiteral("Disconnect (closesocket)"));
            return;
        }
    }
    FAddressListWatch.reset();
    FRoutingWatch.reset();
    ChangeState(wsClosed);
    if (!FDestroying && !FCloseInvoked) {
        FCloseInvoked = true;
        TriggerSessionClosed(Error);
    }
    try {
        ResetSocketValues();
    } catch (const std::exception& e) {
        NetLogFailure(QStringLiteral("TCustomWSocket.InternalClose"), e);
    }
}

void TCustomWSocket::Shutdown(int How)
{
    if (LogOptionOn(loWsockInfo))
        WriteDebugLog(loWsockInfo, LogPrefix() + QStringLiteral("TCustomWSocket.Shutdown ") + QString::number(How) +
                                       QStringLiteral(" handle=") + QString::number(FHSocket));
    if (FHSocket == -1)
        return;
    if ((How == 1 || How == 2) && FShutdownWhenSent < 0 && EndWaitsForQueue()) {
        // The end of the sending side follows what is queued.
        if (How == 2)
            wsShutdown(FHSocket, 0);
        FShutdownWhenSent = How;
        WatchEnd();
        return;
    }
    // A write after the end of the sending side would fail and take the
    // connection down with it, and the peer's answer with that: Send refuses.
    if (FHSocket != -1 && wsShutdown(FHSocket, How) == 0 && (How == 1 || How == 2))
        FSendingShut = true;
}

void TCustomWSocket::Flush()
{
    while (FHSocket != -1 && !bAllSent) {
        TryToSend();
        MessagePump();
    }
}

void TCustomWSocket::WaitForClose()
{
    while (FHSocket != -1 && FState != wsClosed) {
        MessagePump();
        if (FHSocket == -1)
            break;
        unsigned long n = 0;
        if (wsIoctlFionread(FHSocket, &n) != 0)
            break;
        if (n > 0)
            TriggerDataAvailable(0);
        if (FHSocket == -1)
            break;
        char c;
        if (DoRecv(&c, 1, 0) <= 0) {
            FLastError = wsb::LastError();
            if (FLastError != WB::WSAEWOULDBLOCK)
                break;
        }
        MessagePump();
    }
}

void TCustomWSocket::DeleteBufferedData()
{
    if (!FBufHandler)
        return;
    FBufHandler->Lock();
    FBufHandler->DeleteAllData();
    FBufferedByteCount = 0;
    FBufHandler->UnLock();
}

void TCustomWSocket::Pause()
{
    FPaused = true;
    wsAsyncSelect(FHSocket, Handle(), 0, 0);
}

void TCustomWSocket::Resume()
{
    FPaused = false;
    wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent);
}

