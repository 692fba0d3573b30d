#include "net/wsocket.h"
#include "net/net_logger.h"

#include "net/socket_calls.h"
#include "net/send_buffer.h"
#include "net/socket_net_change.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

using namespace wsocket_detail;

// ---------------------------------------------------------------------------
// Sending

int TCustomWSocket::Send(const void* Data, int Len)
{
    if (FState != wsConnected && FState != wsSocksConnected) {
        wsb::SetLastError(WB::WSAENOTCONN);
        if (!FComponentOptions.Contains(wsoNoSendException))
            HandleSocketError(QStringLiteral("Send"));
        return -1;
    }
    bAllSent = false;
    int result = Len;
    if (Len > 0)
        PutDataInSendBuffer(Data, Len);
    else
        result = 0;
    TryToSend();
    FBufHandler->Lock();
    const bool empty = FBufHandler->IsEmpty();
    FBufHandler->UnLock();
    // OnDataSent comes from the message loop, never from inside Send.
    if (empty && FHSocket != -1)
        PostSelectMessage(FD_WRITE, 0);
    return result;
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
    FBufHandler->Write(Data, Len);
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

void TCustomWSocket::TryToSend()
{
    FBufHandler->Lock();
    struct Unlock {
        TNetBufferHandler* h;
        ~Unlock() { h->UnLock(); }
    } unlock{FBufHandler.get()};

    if (FHSocket == -1 || FBufHandler->IsEmpty()) {
        bAllSent = true;
        return;
    }
    for (;;) {
        int n = 0;
        TWSocketData p = FBufHandler->Peek(n);
        if (n <= 0) {
            bAllSent = true;
            return;
        }
        const int c = RealSend(p, n);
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
                FCloseInvoked = true;
                Close();
                TriggerSessionClosed(static_cast<uint16_t>(e));
            } else if (e != WB::WSAEWOULDBLOCK) {
                HandleSocketError(QStringLiteral("TryToSend failed"));
            }
            return;
        }
        // A short write leaves the rest in the head block. The system may take
        // part of a block without refusing the rest, and only a refused write
        // brings the next write event, so the loop goes on until it is refused.
        FBufHandler->Remove(c);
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
        if (FCounter)
            FCounter->LastSendTick = MilliTicks();
        TriggerSendData(r);
    }
    return r;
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
        SetLingerOption();
    }
    InternalClose(false, Error);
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
    if (bShut)
        Shutdown(1);
    while (FHSocket != -1) {
        wsAsyncSelect(FHSocket, Handle(), 0, 0);
        if (wsCloseSocket(FHSocket) == 0) {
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
    if (FHSocket != -1)
        wsShutdown(FHSocket, How);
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

