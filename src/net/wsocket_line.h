// Line mode: received bytes are gathered and handed to the data event one
// line at a time (the line end stays part of the line), with optional echo,
// backspace and tab editing and a guard on the length of an unended line.
#include "net/wsocket_ssl.h"

#ifndef VESK_NET_WSOCKET_LINE_H
#define VESK_NET_WSOCKET_LINE_H

#include <QByteArray>
#include <QString>
#include <functional>

using TLineLimitEvent = std::function<void(TCustomWSocket* Sender, int RcvdLength, bool& ClearData)>;

class TCustomLineWSocket : public TCustomSslWSocket
{
public:
    explicit TCustomLineWSocket(TNetComponent* AOwner = nullptr);
    ~TCustomLineWSocket() override;

    bool LineMode() const { return FLineMode; }
    virtual void SetLineMode(bool Value);
    int LineLimit() const { return FLineLimit; }
    void SetLineLimit(int Value) { FLineLimit = Value; }
    QByteArray LineEnd() const { return FLineEnd; }
    void SetLineEnd(const QByteArray& Value) { FLineEnd = Value; }
    bool LineEcho() const { return FLineEcho; }
    void SetLineEcho(bool Value) { FLineEcho = Value; }
    bool LineEdit() const { return FLineEdit; }
    void SetLineEdit(bool Value) { FLineEdit = Value; }
    // The complete line waiting to be read, line end included; 0 when none.
    int LineLength() const { return FLineLength; }
    const char* RcvdPtr() const { return FRcvdPtr; }
    int RcvdCnt() const { return FRcvdCnt; }

    TLineLimitEvent OnLineLimitExceeded;

    // Str followed by LineEnd; the bytes queued, -1 when the line end failed.
    virtual int SendLine(const QByteArray& Str);
    virtual int SendLine(const QString& Str, int ACodePage);
    virtual int SendLine(const QString& Str);

    void WndProc(TMessage& Msg) override;

protected:
    virtual void TriggerLineLimitExceeded(int Cnt, bool& ClearData);
    virtual void ApplyLineEdit(int& Len);
    void InternalAbort(uint16_t Error) override;
    int GetRcvdCount() override;
    bool TriggerDataAvailable(uint16_t ErrCode) override;
    void TriggerSessionClosed(uint16_t ErrCode) override;
    int DoRecv(void* Buffer, int BufferSize, int Flags) override;
    // A new connection starts with no abort pending.
    void HandleSessionConnected(uint16_t ErrCode) override;
    void DupConnected() override;
    void WMTriggerDataAvailable();
    // Makes room for at least aSize bytes, keeping what the buffer holds.
    void GrowRcvdBuffer(int aSize);
    void FreeRcvdBuffer();
    // The bytes behind the line under delivery close up behind what is left
    // of it, which stays at the front; FRcvdCnt then counts both.
    void JoinLineRest();

    char* FRcvdPtr = nullptr; // owned
    int FRcvBufSize = 0;
    int FRcvdCnt = 0;
    QByteArray FLineEnd = QByteArray("\r\n");
    bool FLineMode = false;
    int FLineLength = 0;
    int FLineLimit = 65536;
    bool FLineReceivedFlag = false;
    bool FLineFound = false;
    bool FLineClearData = false;
    bool FLineEcho = false;
    bool FLineEdit = false;
    int FTimeout = 0;
    int64_t FTimeStop = 0;

private:
    // The line-mode read: new bytes into the buffer, then the lines found.
    bool DeliverLines();
    // Offers the line at the front until it is read; false when a handler
    // returned without reading any of it while line mode stayed on.
    bool DeliverLine();
    // Echoes while the connection can still take it.
    void Echo(const void* Data, int Len);
    // The close's own work: the held bytes offered, the buffer freed, the
    // close reported below.
    void FinishClose(uint16_t ErrCode);
    void LeaveDelivery();

    // A delivery is running (nested ones counted): a close that comes
    // meanwhile waits for its end, since the delivery still reads the buffer.
    int FDeliveryDepth = 0;
    bool FClosePending = false;
    uint16_t FClosePendingError = 0;
    // While a line is delivered: where the bytes behind it begin.
    int FLineRestAt = 0;
};

#endif
