#include "net/wsocket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <vector>

TCustomLineWSocket::TCustomLineWSocket(TNetComponent* AOwner) : TCustomSslWSocket(AOwner)
{
    FLineEnd = QByteArray("\r\n");
    FLineMode = false;
    FLineEdit = false;
    FLineLimit = 65536;
}

TCustomLineWSocket::~TCustomLineWSocket()
{
    FreeRcvdBuffer();
}

void TCustomLineWSocket::GrowRcvdBuffer(int aSize)
{
    if (aSize <= FRcvBufSize)
        return;
    char* p = static_cast<char*>(std::realloc(FRcvdPtr, size_t(aSize)));
    if (!p)
        throw std::bad_alloc();
    FRcvdPtr = p;
    FRcvBufSize = aSize;
}

void TCustomLineWSocket::FreeRcvdBuffer()
{
    std::free(FRcvdPtr);
    FRcvdPtr = nullptr;
    FRcvBufSize = 0;
    FRcvdCnt = 0;
    FLineLength = 0;
}

// ---------------------------------------------------------------------------
// Settings and sending

void TCustomLineWSocket::SetLineMode(bool Value)
{
    if (Value == FLineMode)
        return;
    FLineMode = Value;
    // What is held is delivered again under the new mode.
    if (FRcvdCnt > 0 || FLineLength > 0)
        NetPostMessage(Handle(), FMsg_WM_TRIGGER_DATA_AVAILABLE, 0, 0);
}

int TCustomLineWSocket::SendLine(const QByteArray& Str)
{
    const int r = PutStringInSendBuffer(Str);
    if (r <= 0)
        return r;
    if (SendStr(FLineEnd) < 0)
        return -1;
    return r + int(FLineEnd.size());
}

int TCustomLineWSocket::SendLine(const QString& Str, int ACodePage)
{
    const int r = PutStringInSendBuffer(Str, ACodePage);
    if (r <= 0)
        return r;
    if (SendStr(FLineEnd) < 0)
        return -1;
    return r + int(FLineEnd.size());
}

int TCustomLineWSocket::SendLine(const QString& Str)
{
    const int r = PutStringInSendBuffer(Str);
    if (r <= 0)
        return r;
    if (SendStr(FLineEnd) < 0)
        return -1;
    return r + int(FLineEnd.size());
}

// ---------------------------------------------------------------------------
// Pass-through and bookkeeping

void TCustomLineWSocket::WndProc(TMessage& Msg)
{
    if (Msg.Msg != 0 && Msg.Msg == FMsg_WM_TRIGGER_DATA_AVAILABLE) {
        WMTriggerDataAvailable();
        return;
    }
    TCustomSslWSocket::WndProc(Msg);
}

void TCustomLineWSocket::InternalAbort(uint16_t Error)
{
    FLineClearData = true;
    TCustomSslWSocket::InternalAbort(Error);
}

void TCustomLineWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    FLineClearData = false;
    TCustomSslWSocket::HandleSessionConnected(ErrCode);
}

void TCustomLineWSocket::DupConnected()
{
    FLineClearData = false;
    TCustomSslWSocket::DupConnected();
}

int TCustomLineWSocket::GetRcvdCount()
{
    if (FLineMode)
        return FLineLength;
    return TCustomSslWSocket::GetRcvdCount();
}

void TCustomLineWSocket::TriggerLineLimitExceeded(int Cnt, bool& ClearData)
{
    if (OnLineLimitExceeded)
        OnLineLimitExceeded(this, Cnt, ClearData);
}

// ---------------------------------------------------------------------------
// Reading from the held bytes

namespace {

// Hands out up to BufferSize of the Held bytes at Data. Unless peeking, what
// is left moves to the front with the Trailing bytes behind it, and Held shrinks.
int TakeHeldBytes(char* Data, int& Held, int Trailing, void* Buffer, int BufferSize, bool Peek)
{
    if (BufferSize <= 0)
        return 0;
    if (BufferSize >= Held) {
        const int n = Held;
        std::memcpy(Buffer, Data, size_t(n));
        if (!Peek)
            Held = 0;
        return n;
    }
    std::memcpy(Buffer, Data, size_t(BufferSize));
    if (!Peek) {
        std::memmove(Data, Data + BufferSize, size_t(Held - BufferSize + Trailing));
        Held -= BufferSize;
    }
    return BufferSize;
}

} // namespace

int TCustomLineWSocket::DoRecv(void* Buffer, int BufferSize, int Flags)
{
    const bool peek = (Flags & MSG_PEEK) != 0;
    // A line's rest moves to the front; the bytes behind the line end stay
    // where they are.
    if (FLineMode && FLineLength > 0)
        return TakeHeldBytes(FRcvdPtr, FLineLength, 0, Buffer, BufferSize, peek);
    // The rest moves with its terminating zero byte. A handler that turned
    // line mode off while a line was delivered reads on from what is left of
    // the line, then the bytes behind it.
    if (!FLineMode && FRcvdCnt > 0) {
        JoinLineRest();
        FLineLength = 0;
        return TakeHeldBytes(FRcvdPtr, FRcvdCnt, 1, Buffer, BufferSize, peek);
    }
    return TCustomSslWSocket::DoRecv(Buffer, BufferSize, Flags);
}

// ---------------------------------------------------------------------------
// Line delivery

bool TCustomLineWSocket::DeliverLine()
{
    while (FLineMode && FLineLength > 0) {
        const int before = FLineLength;
        if (!TCustomSslWSocket::TriggerDataAvailable(0)) {
            // Nobody reads: the line is dropped.
            FLineLength = 0;
            break;
        }
        if (FLineMode && FLineLength == before)
            return false;
    }
    return true;
}

bool TCustomLineWSocket::TriggerDataAvailable(uint16_t ErrCode)
{
    const bool Lines =
        FLineMode && !FLineEnd.isEmpty() && SocksState() == socksData && HttpTunnelState() == htsData;
    // Without a buffer there is nothing a close could free under the handler.
    if (!Lines && !FRcvdPtr)
        return TCustomSslWSocket::TriggerDataAvailable(ErrCode);
    ++FDeliveryDepth;
    bool Result = true;
    try {
        Result = Lines ? DeliverLines() : TCustomSslWSocket::TriggerDataAvailable(ErrCode);
    } catch (...) {
        // What is left of the line stays held, in one piece.
        JoinLineRest();
        FLineLength = 0;
        LeaveDelivery();
        throw;
    }
    LeaveDelivery();
    return Result;
}

void TCustomLineWSocket::LeaveDelivery()
{
    if (--FDeliveryDepth > 0 || !FClosePending)
        return;
    FClosePending = false;
    FinishClose(FClosePendingError);
}

void TCustomLineWSocket::Echo(const void* Data, int Len)
{
    // Once a write found the peer gone (or the application ended the
    // session) the rest goes unechoed: a Send would only be refused.
    if (FHSocket == -1 || (FState != wsConnected && FState != wsSocksConnected) || SendingEnded())
        return;
    Send(Data, Len);
}

void TCustomLineWSocket::JoinLineRest()
{
    if (FLineRestAt <= 0)
        return;
    const int Following = std::max(0, FRcvdCnt - FLineRestAt);
    std::memmove(FRcvdPtr + FLineLength, FRcvdPtr + FLineRestAt, size_t(Following));
    FRcvdCnt = FLineLength + Following;
    FRcvdPtr[FRcvdCnt] = 0;
    FLineRestAt = 0;
}

bool TCustomLineWSocket::DeliverLines()
{
    int Cnt = TCustomSslWSocket::GetRcvdCount();
    if (Cnt < 0)
        return true;
    if (Cnt == 0)
        Cnt = 255;
    GrowRcvdBuffer(FRcvdCnt + Cnt + 1);
    int Len = Receive(FRcvdPtr + FRcvdCnt, Cnt);
    if (Len <= 0) {
        if (FRcvdCnt <= 0)
            return true;
        Len = 0;
    }
    if (Len > 0) {
        if (FLineEdit)
            ApplyLineEdit(Len);
        else if (FLineEcho)
            Echo(FRcvdPtr + FRcvdCnt, Len);
    }
    const int EndLen = int(FLineEnd.size());
    int SearchFrom = std::max(0, FRcvdCnt - EndLen);
    FRcvdCnt += Len;
    FRcvdPtr[FRcvdCnt] = 0;

    // An abort (FLineClearData) in a handler ends the delivery: what is
    // held is dropped with the close.
    while (FLineMode && !FLineClearData) {
        const char first = FLineEnd[0];
        int I = -1;
        for (int p = SearchFrom; p <= FRcvdCnt - EndLen; ++p) {
            if (FRcvdPtr[p] == first && std::memcmp(FRcvdPtr + p, FLineEnd.constData(), size_t(EndLen)) == 0) {
                I = p;
                break;
            }
        }
        if (I < 0) {
            if (FLineLimit > 0 && FRcvdCnt > FLineLimit) {
                FLineClearData = true;
                TriggerLineLimitExceeded(FRcvdCnt, FLineClearData);
                if (FLineClearData) {
                    FLineLength = 0;
                    FRcvdCnt = 0;
                    FLineClearData = false;
                }
            }
            break;
        }
        FLineLength = I + EndLen;
        FLineRestAt = FLineLength;
        FLineReceivedFlag = true;
        FLineFound = true;
        const bool read = DeliverLine();
        // A line read whole leaves nothing in front; one left unread (line
        // mode went off, or nobody read) stays there as held bytes.
        JoinLineRest();
        FLineLength = 0;
        FRcvdPtr[FRcvdCnt] = 0;
        SearchFrom = 0;
        if (!read)
            break; // offered again at the next read event
        while (!FLineMode && FRcvdCnt > 0 && !FLineClearData) {
            const int before = FRcvdCnt;
            if (!TCustomSslWSocket::TriggerDataAvailable(0)) {
                FRcvdCnt = 0; // no handler: the core drops unread bytes too
                break;
            }
            if (FRcvdCnt == before)
                break;
        }
    }
    return true;
}

void TCustomLineWSocket::ApplyLineEdit(int& Len)
{
    int W = FRcvdCnt;
    int Low = FRcvdCnt;
    std::vector<char> Work;
    bool Edited = false;
    const auto StartEdit = [&] {
        if (Edited)
            return;
        Edited = true;
        Work.resize(size_t(((FRcvdCnt + Len + 256) / 256) * 256));
        std::memcpy(Work.data(), FRcvdPtr, size_t(W));
    };
    const auto Put = [&](char c) {
        if (size_t(W) >= Work.size())
            Work.resize(Work.size() + 256);
        Work[size_t(W)] = c;
    };
    const int End = FRcvdCnt + Len;
    for (int R = FRcvdCnt; R < End; ++R) {
        const char c = FRcvdPtr[R];
        if (c == 8) {
            if (FLineEcho && W > 0)
                Echo("\b \b", 3);
            StartEdit();
            if (W > 0) {
                --W;
                Low = std::min(Low, W);
            }
        } else if (c == 9) {
            StartEdit();
            do {
                Put(' ');
                ++W;
                if (FLineEcho)
                    Echo(" ", 1);
            } while (W % 8 != 0);
        } else {
            if (FLineEcho)
                Echo(&c, 1);
            if (Edited)
                Put(c);
            ++W;
        }
    }
    if (Edited) {
        GrowRcvdBuffer(W + 1);
        std::memcpy(FRcvdPtr, Work.data(), size_t(W));
        FRcvdPtr[W] = 0;
        FRcvdCnt = Low;
        Len = W - Low;
    }
}

void TCustomLineWSocket::WMTriggerDataAvailable()
{
    try {
        int Passes = 0;
        while (FRcvdCnt > 0) {
            ++Passes;
            FLineFound = false;
            const int before = FRcvdCnt;
            TriggerDataAvailable(0);
            if (FRcvdCnt == 0)
                break;
            if (FLineMode && Passes > 3 && !FLineFound)
                break;
            // A handler that leaves the plain bytes unread gets them with
            // the next read event.
            if (!FLineMode && FRcvdCnt == before)
                break;
        }
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("WMTriggerDataAvailable"));
    }
}

// ---------------------------------------------------------------------------
// Close

void TCustomLineWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    FLineReceivedFlag = true;
    if (FDeliveryDepth > 0) {
        // The session ended while a delivery runs (a write found the peer
        // gone, or a handler closed or aborted): the delivery still reads
        // the buffer. The close follows once it is done, after the bytes
        // that came before it. A close reported meanwhile is this one.
        if (!FClosePending) {
            FClosePending = true;
            FClosePendingError = ErrCode;
        }
        return;
    }
    FinishClose(ErrCode);
}

void TCustomLineWSocket::FinishClose(uint16_t ErrCode)
{
    if (FRcvdPtr) {
        // The held bytes are offered as one last line in line mode, as plain
        // data otherwise; a handler may switch the mode in between, and
        // nothing is lost with the buffer unless an abort asked for it. A
        // close reported by a handler meanwhile is this one.
        ++FDeliveryDepth;
        try {
            while (FRcvdCnt > 0 && !FLineClearData) {
                if (FLineMode) {
                    FLineLength = FRcvdCnt;
                    FLineRestAt = FRcvdCnt;
                    const int before = FLineLength;
                    const bool handled = TCustomSslWSocket::TriggerDataAvailable(0);
                    const bool stalled = FLineMode && FLineLength == before;
                    // The unread part of the line is at the front.
                    JoinLineRest();
                    FLineLength = 0;
                    if (!handled || stalled)
                        break;
                } else {
                    const int before = FRcvdCnt;
                    if (!TCustomSslWSocket::TriggerDataAvailable(0) || FRcvdCnt == before)
                        break;
                }
            }
        } catch (...) {
            // Nothing of this session is left for the next one.
            --FDeliveryDepth;
            FClosePending = false;
            FLineRestAt = 0;
            FreeRcvdBuffer();
            throw;
        }
        --FDeliveryDepth;
        FClosePending = false;
    }
    FreeRcvdBuffer();
    TCustomSslWSocket::TriggerSessionClosed(ErrCode);
}
