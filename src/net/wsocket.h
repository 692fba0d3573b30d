#pragma once
// Event-driven socket: one non-blocking handle whose network events arrive
// as messages on the owner thread's message loop.
#include "net/net_types.h"
#include "net/wnd_control.h"
#include "platform/vesk_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <sys/time.h>
#include <sys/uio.h>
#include <atomic>
#include <functional>
#include <memory>
#include <netdb.h>
#include <vector>

class TNetBufferHandler;
class TCustomWSocket;
class TNetChangeWatch;
class TNetAsyncDnsLookup;
struct TNetAsyncDnsLookupRequest;

using TWSocketData = void*;

class ESocketException : public EVeskError
{
public:
    ESocketException(const QString& AMessage, int AErrorCode = 0, const QString& AErrorMessage = QString(),
                     const QString& AFriendlyMsg = QString(), const QString& AFunc = QString(),
                     const QString& AIP = QString(), const QString& APort = QString(),
                     const QString& AProto = QString());
    const QString& ErrorMessage() const { return FErrorMessage; }
    const QString& IPStr() const { return FIPStr; }
    const QString& PortStr() const { return FPortStr; }
    const QString& ProtoStr() const { return FProtoStr; }
    int ErrorCode() const { return FErrorCode; }
    const QString& FriendlyMsg() const { return FFriendlyMsg; }
    const QString& Func() const { return FFunc; }

private:
    QString FErrorMessage, FIPStr, FPortStr, FProtoStr;
    int FErrorCode = 0;
    QString FFriendlyMsg, FFunc;
};

class TWSocketCounter
{
public:
    virtual ~TWSocketCounter() = default;
    virtual void SetConnected();
    QDateTime ConnectDT;
    int64_t ConnectTick = 0;
    int64_t LastRecvTick = 0;
    int64_t LastSendTick = 0;
    int64_t LastAliveTick() const;
};
using TWSocketCounterClass = std::function<TWSocketCounter*()>;

// Events; Sender is always the socket that fires them.
using TSessionAvailable = std::function<void(TCustomWSocket* Sender, uint16_t ErrCode)>;
using TSessionConnected = TSessionAvailable;
using TSessionClosed = TSessionAvailable;
using TDataAvailable = TSessionAvailable;
using TDataSent = TSessionAvailable;
using TDnsLookupDone = TSessionAvailable;
using TNetChangeEvent = TSessionAvailable;
using TSendData = std::function<void(TCustomWSocket* Sender, int BytesSent)>;
using TChangeState = std::function<void(TCustomWSocket* Sender, TSocketState OldState, TSocketState NewState)>;
using TNetException = std::function<void(TCustomWSocket* Sender, ESocketException& SocExcept)>;
using TNotifyEvent = std::function<void(TCustomWSocket* Sender)>;

// Host-name resolution, replaceable by tests. Fills Out with addresses of
// the asked family (AF_UNSPEC, AF_INET or AF_INET6) in the resolver's order;
// returns 0 or a Winsock error code (11001 host not found ...).
struct TResolvedAddress
{
    int Family = 0;
    uint8_t Addr[16] = {};
    uint32_t ScopeId = 0;
};
using THostResolver = std::function<int(const QByteArray& Name, int Family, int Protocol,
                                        std::vector<TResolvedAddress>& Out)>;
THostResolver SetHostResolver(THostResolver Resolver);
// A copy of the resolver in use (safe from any thread).
THostResolver CurrentHostResolver();
int SystemHostResolver(const QByteArray& Name, int Family, int Protocol, std::vector<TResolvedAddress>& Out);

int ResolveProto(const QString& Proto);
int ResolvePort(const QString& Port, const QString& Proto);
uint32_t ResolveHostIPv4(const QString& HostName);
void ResolveHostAddress(const QString& HostName, sockaddr_in6& Addr, TSocketFamily Family, int Protocol);
QByteArray GetLocalHostName();
QString SelectEventText(intptr_t LParam);
QString SocketAddressText(const sockaddr_in6& Addr);

class TCustomWSocket : public TNetWndControl
{
public:
    explicit TCustomWSocket(TNetComponent* AOwner = nullptr);
    ~TCustomWSocket() override;

    // Peer and local addressing.
    QString Addr() const { return FAddrStr; }
    virtual void SetAddr(const QString& Value);
    QString Port() const { return FPortStr; }
    virtual void SetPort(const QString& Value);
    QString Proto() const { return FProtoStr; }
    virtual void SetProto(const QString& Value);
    QString LocalAddr() const { return FLocalAddr; }
    void SetLocalAddr(const QString& Value);
    QString LocalAddr6() const { return FLocalAddr6; }
    void SetLocalAddr6(const QString& Value);
    QString LocalPort() const { return FLocalPortStr; }
    void SetLocalPort(const QString& Value);
    TSocketFamily SocketFamily() const { return FSocketFamily; }
    void SetSocketFamily(TSocketFamily Value);
    int PortNum() const { return FPortNum; }
    int AddrFormat() const { return FAddrFormat; }
    QString AddrResolvedStr() const { return FAddrResolvedStr; }
    QString PunycodeHost() const { return FPunycodeHost; }
    const sockaddr_in6& sin6() const { return Fsin; }
    void Setsin6(const sockaddr_in6& Value) { Fsin = Value; }
    sockaddr_in Getsin() const;
    void Setsin(const sockaddr_in& Value);

    // Settings.
    bool MultiCast() const { return FMultiCast; }
    void SetMultiCast(bool Value) { FMultiCast = Value; }
    QString MultiCastAddrStr() const { return FMultiCastAddrStr; }
    void SetMultiCastAddrStr(const QString& Value) { FMultiCastAddrStr = Value.trimmed(); }
    int MultiCastIpTTL() const { return FMultiCastIpTTL; }
    void SetMultiCastIpTTL(int Value) { FMultiCastIpTTL = Value; }
    int FlushTimeout() const { return FFlushTimeout; }
    void SetFlushTimeout(int Value) { FFlushTimeout = Value; }
    // How long (ms) a graceful end that waits for queued bytes to leave (a
    // close, a shutdown of the sending side, or the peer's end while the
    // answer is queued) may go without progress: then the connection is
    // aborted, the queue dropped and the close reported with WSAETIMEDOUT.
    // 0 waits without limit. The default is the time a closed stream keeps
    // reading what its peer still sends.
    int CloseStallTimeout() const { return FCloseStallTimeout; }
    void SetCloseStallTimeout(int Value) { FCloseStallTimeout = Value < 0 ? 0 : Value; }
    TSocketSendFlags GetSendFlags();
    void SetSendFlags(TSocketSendFlags Value);
    TSocketLingerOnOff LingerOnOff() const { return FLingerOnOff; }
    void SetLingerOnOff(TSocketLingerOnOff Value)
    {
        FLingerOnOff = Value;
        FLingerAssigned = true;
    }
    int LingerTimeout() const { return FLingerTimeout; }
    void SetLingerTimeout(int Value)
    {
        FLingerTimeout = Value;
        FLingerAssigned = true;
    }
    TSocketKeepAliveOnOff KeepAliveOnOff() const { return FKeepAliveOnOff; }
    void SetKeepAliveOnOff(TSocketKeepAliveOnOff Value) { FKeepAliveOnOff = Value; }
    int KeepAliveTime() const { return FKeepAliveTime; }
    void SetKeepAliveTime(int Value) { FKeepAliveTime = Value; }
    int KeepAliveInterval() const { return FKeepAliveInterval; }
    void SetKeepAliveInterval(int Value) { FKeepAliveInterval = Value; }
    int LastError() const { return FLastError; }
    void SetLastError(int Value) { FLastError = Value; }
    bool ReuseAddr() const { return FReuseAddr; }
    void SetReuseAddr(bool Value) { FReuseAddr = Value; }
    bool ExclusiveAddr() const { return FExclusiveAddr; }
    void SetExclusiveAddr(bool Value) { FExclusiveAddr = Value; }
    TWSocketOptions ComponentOptions() const { return FComponentOptions; }
    void SetComponentOptions(TWSocketOptions Value) { FComponentOptions = Value; }
    int ListenBacklog() const { return FListenBacklog; }
    void SetListenBacklog(int Value) { FListenBacklog = Value; }
    static uint8_t ReqVerLow();
    static void SetReqVerLow(uint8_t Value);
    static uint8_t ReqVerHigh();
    static void SetReqVerHigh(uint8_t Value);
    TSocketErrs SocketErrs() const { return FSocketErrs; }
    void SetSocketErrs(TSocketErrs Value) { FSocketErrs = Value; }
    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }

    // State and counters.
    TSocketState State() const { return FState; }
    int64_t HSocket() const { return FHSocket; }
    bool AllSent() const { return bAllSent; }
    int64_t ReadCount() const { return FReadCount; }
    int64_t WriteCount() const { return FWriteCount; }
    int BufferedByteCount() const { return FBufferedByteCount; }
    int RcvdCount() { return GetRcvdCount(); }
    int BufSize() { return GetBufSize(); }
    int SocketRcvBufSize() const { return FSocketRcvBufSize; }
    int SocketSndBufSize() const { return FSocketSndBufSize; }
    QString PeerAddr() { return GetPeerAddr(); }
    QString PeerPort() { return GetPeerPort(); }
    QString DnsResult() const { return FDnsResult; }
    void SetDnsResult(const QString& Value) { FDnsResult = Value; }
    const QStringList& DnsResultList() const { return FDnsResultList; }
    const TNetSessIpInfo& SessIpInfo() const { return FSessIpInfo; }
    TWSocketCounter* Counter() const { return FCounter.get(); }
    TSocketFamily CurrentSocketFamily();
    QString Text() { return ReceiveStr(); }
    void SetText(const QString& Value) { SendStr(Value); }

    TNetChangeEvent OnAddressListChanged() const { return FOnAddressListChanged; }
    void SetOnAddressListChanged(TNetChangeEvent Value);
    TNetChangeEvent OnRoutingInterfaceChanged() const { return FOnRoutingInterfaceChanged; }
    void SetOnRoutingInterfaceChanged(TNetChangeEvent Value);

    // Events.
    TSessionAvailable OnSessionAvailable;
    TSessionConnected OnSessionConnected;
    TSessionClosed OnSessionClosed;
    TChangeState OnChangeState;
    TDataAvailable OnDataAvailable;
    TDataSent OnDataSent;
    TSendData OnSendData;
    TDnsLookupDone OnDnsLookupDone;
    TNotifyEvent OnError;
    TNetException onException;

    // Connecting and closing.
    virtual void Connect();
    virtual void Close();
    virtual void CloseDelayed();
    virtual void Abort();
    virtual void Flush();
    virtual void WaitForClose();
    virtual void Shutdown(int How);
    virtual void Pause();
    virtual void Resume();
    void DeleteBufferedData();

    // Name lookups; the answer comes with OnDnsLookupDone.
    void DnsLookup(const QString& AHostName);
    virtual void DnsLookup(const QString& AHostName, int AProtocol);
    void ReverseDnsLookup(const QString& HostAddr);
    virtual void ReverseDnsLookup(const QString& HostAddr, int AProtocol);
    void ReverseDnsLookupSync(const QString& HostAddr);
    virtual void ReverseDnsLookupSync(const QString& HostAddr, int AProtocol);
    virtual void CancelDnsLookup();
    void SetMinMaxNetAsyncDnsLookupThreads(uint8_t AMinThreads, uint8_t AMaxThreads);
    // The lookup pool this socket uses (nil until it needs one).
    TNetAsyncDnsLookup* AsyncLookupPool() const { return FAsyncLookupPtr; }
    bool DnsLookupPending() const { return FDnsLookupHandle != 0; }

    // Server side.
    virtual void Listen();
    virtual int64_t Accept();
    virtual void Dup(int64_t NewHSocket);
    void SetHSocket(int64_t Value) { Dup(Value); }
    int64_t ASocket() const { return FASocket; }

    // Sending.
    virtual int Send(const void* Data, int Len);
    virtual int Send(uint8_t DataByte);
    virtual int SendTB(const QByteArray& Data, int Len = -1);
    virtual int SendStr(const QByteArray& Str);
    virtual int SendStr(const QString& Str, int ACodePage);
    virtual int SendStr(const QString& Str);
    virtual void PutDataInSendBuffer(const void* Data, int Len);
    int PutStringInSendBuffer(const QByteArray& Str);
    int PutStringInSendBuffer(const QString& Str, int ACodePage);
    int PutStringInSendBuffer(const QString& Str);
    virtual int SendTo(const sockaddr_in& Dest, int DestLen, const void* Data, int Len);
    virtual int SendToTB(const sockaddr_in& Dest, int DestLen, const QByteArray& Data, int Len = -1);
    virtual int SendTo6(const sockaddr_in6& Dest, int DestLen, const void* Data, int Len);
    virtual int SendToTB6(const sockaddr_in6& Dest, int DestLen, const QByteArray& Data, int Len = -1);

    // Receiving.
    virtual int Receive(void* Buffer, int BufferSize);
    virtual int ReceiveTB(QByteArray& Data, int MaxLen);
    QByteArray ReceiveTB(int MaxLen);
    virtual QByteArray ReceiveStrA();
    virtual QString ReceiveStrW(int ACodePage);
    virtual QString ReceiveStrW();
    virtual QString ReceiveStr();
    int PeekData(void* Buffer, int BufferSize);
    virtual int ReceiveFrom(void* Buffer, int BufferSize, sockaddr_in& From, int& FromLen);
    virtual int ReceiveFrom6(void* Buffer, int BufferSize, sockaddr_in6& From, int& FromLen);
    virtual int ReceiveFromTB(QByteArray& Data, sockaddr_in& From, int& FromLen, int MaxLen = -1);
    virtual int ReceiveFrom6TB(QByteArray& Data, sockaddr_in6& From, int& FromLen, int MaxLen = -1);

    // Options and queries.
    void SetLingerOption();
    void SetKeepAliveOption();
    // Timeval helpers.
    virtual bool TimerIsSet(const timeval& tvp);
    virtual void TimerClear(timeval& tvp);
    virtual bool TimerCmp(const timeval& tvp, const timeval& uvp, bool IsEqual);
    bool SetTcpNoDelayOption();
    virtual void SetSocketRcvBufSize(int Value);
    virtual void SetSocketSndBufSize(int Value);
    virtual QString GetPeerAddr();
    virtual QString GetPeerPort();
    virtual int GetPeerName(sockaddr_in6& Name, int NameLen);
    virtual QString GetXPort();
    virtual QString GetXAddr();
    virtual int GetSockName(sockaddr_in6& saddr, int& saddrlen);
    virtual bool SetAddressListChangeNotification();
    virtual bool SetRoutingInterfaceChangeNotification();
    virtual void SetBufSize(int Value);
    virtual int GetBufSize();

    virtual void CreateCounter();
    void DestroyCounter();
    TWSocketCounterClass FCounterClass;

    // Error reporting.
    virtual void HandleSocketError(const QString& Func, int ErrCode = 0, const QString& FriendlyMsg = QString());
    bool ReadSocketBufferSizes();
    virtual void RaiseSocketException(const QString& Msg);
    // Settings change only while the socket is closed: otherwise the error
    // is raised (or reported to OnError) and the caller keeps its value.
    bool ChangeRefused(const QString& Msg);
    virtual void RaiseSocketExceptionEx(const QString& Msg, int ErrCode, const QString& ErrMsg,
                                        const QString& FriendlyMsg, const QString& Func, const QString& IP,
                                        const QString& Port, const QString& Proto);

    // Posts the test message whose handler raises inside the message loop.
    void PostTestException();

    void SetNetLogger(TNetLogger* aLogger) override;
    virtual void WriteDebugLog(TLogOption LogOption, const QString& Msg);
    virtual bool LogOptionOn(TLogOption LogOption);

    void WndProc(TMessage& Msg) override;
    int MessageNumberCount() override;
    void AllocateMessageNumbers() override;
    void FreeMessageNumbers() override;
    void AbortComponent(const std::exception& E) override;
    void ThreadAttach() override;
    void ThreadDetach() override;

protected:
    QString LocalAddressQuery(QString (*aText)(const sockaddr_in6&));
    QString PeerAddressQuery(const QString& aOperation, QString (*aText)(const sockaddr_in6&));
    virtual void HandleAsyncSelectMessage(TMessage& Msg);
    virtual void TryToSend();
    // Copies what is left of a Send's bytes into the queue (queue locked).
    void QueueSendSpan();
    // Several queued blocks may go out in one write: streams without
    // out-of-band sending.
    bool GathersBlocks() const;
    // The counter's tick and TriggerSendData for each block a write took.
    void ReportBlocksSent(const iovec* Blocks, int Count, int Sent);
    // Asks for OnDataSent from the loop once Send emptied the queue.
    void RequestDataSent();
    // Drops the write event held for Do_FD_WRITE, posting it when Post is set;
    // returns the handle it was held for, or -1.
    int64_t ReleaseDataSent(bool Post);
    // Posts every write event held on this thread (a loop starts a pass).
    static void PostHeldDataSent();
    virtual void ResetSocketValues();
    virtual void InternalClose(bool bShut, uint16_t Error);
    virtual void InternalAbort(uint16_t Error);
    // Closing a stream: SO_LINGER {1, 0}, the connection is reset.
    void SetAbortiveClose();
    // A graceful close hands the queue to the system once more and drops the
    // input nobody will read (unread input makes the system reset). True when
    // queued bytes could not be handed over: the close must not look clean.
    bool PrepareGracefulClose();
    // True while the queue of a connected stream still holds bytes after one
    // more write: a graceful end of the sending side then waits for them.
    bool EndWaitsForQueue();
    bool QueueIsEmpty();
    // The queue ran empty: the shutdown, close or peer-ended close that waited
    // for it takes effect now.
    void EndWhenSent();
    // Reads and drops what arrives on a socket the application has closed.
    void DropInput();
    // True while the session's end waits for bytes to leave (or, over TLS,
    // for the application to read): the end watch then runs.
    virtual bool EndWaitsForPeer();
    // Starts watching a waiting end for progress (nothing when it runs).
    void WatchEnd();
    void StopEndWatch();
    void EndWatchTick();
    // Progress of a waiting end: bytes handed to the system and bytes read.
    int64_t EndProgressMark() const { return FBytesHandedOut.load(std::memory_order_relaxed) + FReadCount; }
    // Counts bytes the system took (a Send from another thread may write).
    void CountHandedOut(int64_t aBytes)
    {
        FBytesHandedOut.store(FBytesHandedOut.load(std::memory_order_relaxed) + aBytes, std::memory_order_relaxed);
    }
    // True when the application may no longer queue bytes: the sending side
    // ends after what is queued.
    virtual bool SendingEnded();
    // OnDataSent, and again while its handler's sends empty the queue at once.
    void DataSentRounds(uint16_t Err);
    virtual int GetRcvdCount();
    virtual void BindLocalAddress();
    virtual int RealSend(const void* Data, int Len);
    // Writes several queued blocks of a stream socket with one system call;
    // otherwise as RealSend, with TriggerSendData once per block written. A
    // layer that cuts or changes writes in RealSend overrides this as well,
    // and clears FSendInPlace.
    virtual int RealSendBlocks(const iovec* Blocks, int Count);
    // While the queue is empty, Send's bytes are written from the caller's
    // memory (in block-size pieces, counted and reported as if queued) and
    // only what the system does not take is copied into the queue. Only the
    // core's own writes do that: a layer that cuts or changes writes clears it.
    bool FSendInPlace = true;
    virtual void TriggerSendData(int BytesSent);
    virtual bool TriggerDataAvailable(uint16_t ErrCode);
    virtual void TriggerSessionAvailable(uint16_t ErrCode);
    virtual void HandleSessionConnected(uint16_t ErrCode);
    virtual void TriggerSessionConnected(uint16_t ErrCode);
    virtual void TriggerSessionClosed(uint16_t ErrCode);
    virtual void TriggerDataSent(uint16_t ErrCode);
    virtual void TriggerChangeState(TSocketState OldState, TSocketState NewState);
    virtual void TriggerDNSLookupDone(uint16_t ErrCode);
    virtual void TriggerError();
    virtual void TriggerException(ESocketException& SocExcept);
    virtual void TriggerAddressListChanged(uint16_t ErrCode);
    virtual void TriggerRoutingInterfaceChanged(uint16_t ErrCode);
    virtual int DoRecv(void* Buffer, int BufferSize, int Flags);
    virtual int DoRecvFrom(int64_t Socket, void* Buffer, int BufferSize, int Flags, sockaddr* From, int* FromLen);
    virtual void Do_FD_CONNECT(TMessage& Msg);
    virtual void Do_FD_READ(TMessage& Msg);
    virtual void Do_FD_WRITE(TMessage& Msg);
    virtual void Do_FD_ACCEPT(TMessage& Msg);
    virtual void Do_FD_CLOSE(TMessage& Msg);
    virtual void Do_FD_ROUTING_INTERFACE_CHANGE(TMessage& Msg);
    virtual void Do_FD_ADDRESS_LIST_CHANGE(TMessage& Msg);
    virtual void CancelPendingLookup(bool FromDestroy);
    virtual void DupConnected();
    virtual void HandleAsyncLookupResult(TMessage& Msg);
    virtual void HandleAsyncReverseLookupResult(TMessage& Msg);
    void RegisterNetAsyncDnsLookup();
    void UnregisterNetAsyncDnsLookup();
    TNetAsyncDnsLookupRequest* StartPoolLookup(TNetWndHandle AWnd, uint32_t AMsgID, TSocketFamily AFamily,
                                               const QString& AName, int AProtocol);
    TNetAsyncDnsLookupRequest* StartPoolReverseLookup(TNetWndHandle AWnd, uint32_t AMsgID, TSocketFamily AFamily,
                                                      const QString& AAddr, int AProtocol);
    int CancelPoolLookup(TNetAsyncDnsLookupRequest* ARequest);
    bool LookupUsesPool() const;
    // Stops the pending lookup without a done event.
    void DropPendingLookup();
    bool JoinMulticastGroup();

    void ChangeState(TSocketState NewState);
    void ASyncReceive(uint16_t ErrCode, TWSocketOptions Options);
    void ReadSessionIpInfo();
    void ClearSessionIpInfo();
    void PostSelectMessage(uint16_t Event, uint16_t Error);
    void HandleCloseDelayedMessage();
    bool LocalAddrIsWildcard() const;
    QString LogPrefix() const;

    // Fields, in the order the socket keeps them.
    TSocketFamily FSocketFamily = sfIPv4;
    TSocketFamily FOldSocketFamily = sfIPv4;
    uint16_t FCurrentAddrFamily = 0;
    sockaddr_in6 Fsin{};
    QString FDnsResult;
    QStringList FDnsResultList;
    int FSendFlags = 0;
    int FLastError = 0;
    bool FInternalDnsActive = false;
    std::unique_ptr<TWSocketCounter> FCounter;
    bool FWSocketGCountIncremented = false;
    int64_t FHSocket = -1;
    int64_t FASocket = -1;
    uint32_t FMsg_WM_ASYNCSELECT = 0;
    uint32_t FMsg_WM_ASYNCGETHOSTBYNAME = 0;
    uint32_t FMsg_WM_ASYNCGETHOSTBYADDR = 0;
    uint32_t FMsg_WM_CLOSE_DELAYED = 0;
    uint32_t FMsg_WM_TRIGGER_EXCEPTION = 0;
    uint32_t FMsg_WM_TRIGGER_DATA_AVAILABLE = 0;
    QString FAddrStr;
    bool FAddrResolved = false;
    int FAddrFormat = AF_INET;
    bool FAddrAssigned = false;
    int FProto = 6;
    bool FProtoAssigned = true;
    bool FProtoResolved = false;
    bool FLocalPortResolved = false;
    QString FProtoStr = QStringLiteral("tcp");
    QString FPortStr;
    bool FPortAssigned = false;
    bool FPortResolved = false;
    int FPortNum = 0;
    QString FLocalPortStr;
    int FLocalPortNum = 0;
    QString FLocalAddr;
    QString FLocalAddr6;
    int FType = 1;
    std::unique_ptr<TNetBufferHandler> FBufHandler;
    TSocketLingerOnOff FLingerOnOff = wsLingerOn;
    int FLingerTimeout = 0;
    // Linger set by the application since the last close; left alone, the
    // default on/0 is not applied and a close stays graceful.
    bool FLingerAssigned = false;
    bool FInGracefulClose = false;
    // This close resets the connection (Abort, or queued bytes were lost).
    bool FAbortiveClose = false;
    // Ends of the sending side that wait for the queue to run empty: a
    // graceful close (with the error it reports), a shutdown (its How, or -1),
    // and the peer's end of the stream, which ends reading only.
    bool FCloseWhenSent = false;
    uint16_t FCloseWhenSentError = 0;
    int FShutdownWhenSent = -1;
    bool FPeerEnded = false;
    // The sending side is shut: a Send is refused until the next session.
    bool FSendingShut = false;
    // Nothing can leave any more (a write failed, the peer reset): a close
    // does not wait for the queue.
    bool FConnectionLost = false;
    // Send was called since OnDataSent last fired.
    bool FSentSinceDataSent = false;
    // The system refused the last write: the write event comes once it takes
    // bytes again, and until then writing is not tried (a Send only queues).
    bool FWriteRefused = false;
    TSocketKeepAliveOnOff FKeepAliveOnOff = wsKeepAliveOff;
    int FKeepAliveTime = 0;
    int FKeepAliveInterval = 0;
    int FListenBacklog = 5;
    bool bAllSent = true;
    int64_t FReadCount = 0;
    int64_t FWriteCount = 0;
    bool FPaused = false;
    bool FCloseInvoked = false;
    int FBufferedByteCount = 0;
    // The bytes of the Send in progress that PutDataInSendBuffer left in the
    // caller's memory; never kept past that Send.
    const void* FSendCallData = nullptr;
    const char* FSendSpan = nullptr;
    int FSendSpanLen = 0;
    // Set while Do_FD_WRITE runs OnDataSent; a Send from that handler that
    // empties the queue leaves its handle in FDataSentAgain instead of posting.
    int FDataSentDepth = 0;
    int64_t FDataSentAgain = -1;
    bool FMultiCast = false;
    QString FMultiCastAddrStr;
    int FMultiCastIpTTL = 1;
    bool FReuseAddr = false;
    bool FExclusiveAddr = false;
    TWSocketOptions FComponentOptions;
    TSocketState FState = wsInvalidState;
    quint32 FConnectThreadId = 0;
    uint32_t FSelectEvent = 0;
    int FSocketSndBufSize = 0;
    int FSocketRcvBufSize = 0;
    TNetChangeEvent FOnAddressListChanged;
    TNetChangeEvent FOnRoutingInterfaceChanged;
    TSocketErrs FSocketErrs = wsErrTech;
    QString FAddrResolvedStr;
    QString FPunycodeHost;
    TNetSessIpInfo FSessIpInfo;
    int FFlushTimeout = 60;
    int FCloseStallTimeout = 60000;
    // The end watch (owned; made when first needed) and the progress it saw last.
    TNetTimer* FEndWatch = nullptr;
    int64_t FEndProgressMark = 0;
    int64_t FEndProgressTick = 0;
    std::atomic<int64_t> FBytesHandedOut{0};
    bool FDestroying = false;
    QString FName;
    std::unique_ptr<TNetChangeWatch> FAddressListWatch;
    std::unique_ptr<TNetChangeWatch> FRoutingWatch;
    // Name lookups: the pending lookup's handle (the pool's request or the
    // socket library's task), which path it took, the host record buffer of
    // the socket library's lookups and a result that came before its handle.
    quintptr FDnsLookupHandle = 0;
    bool FDnsLookupOnPool = false;
    alignas(hostent) char FDnsLookupBuffer[1025] = {}; // the host record is packed into it
    bool FDnsLookupCheckMsg = false;
    TMessage FDnsLookupTempMsg;
    uint64_t FLookupThreadID = 0;
    TNetAsyncDnsLookup* FAsyncLookupPtr = nullptr; // not owned: the thread's store owns it
};

// The layers above the core and the socket the program uses, TWSocket, come
// with this header (their headers include it first and guard their bodies).
#include "net/wsocket_throttled.h"
