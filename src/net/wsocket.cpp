/*
 * Runs a network socket as an object bound to a hidden window, from address lookup through
 * connect, send and receive to close. Socket events arrive as window messages: WndProc picks the
 * handler by message number, HandleAsyncSelectMessage splits the event bits, and the Do_FD_
 * methods move the state on and call the application's events. Connect resolves protocol, port and
 * address, creates the handle, registers it for events and leaves the result to a later connect
 * event. FState, FHSocket and the flags for a waiting end are shared by these paths, and since any
 * application handler may close the socket, they are tested again after such calls. Address, port
 * and protocol can be changed only in the closed state. Errors go to OnError if it is set, else to
 * onException, else they are thrown.
 */
#include "net/wsocket.h"

#include "net/socket_calls.h"

#include "net/idna.h"
#include "net/net_logger.h"
#include "net/send_buffer.h"
#include "net/socket_net_change.h"
#include "net/ticks.h"
#include "net/winsock_binding.h"
#include "platform/code_pages.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <exception>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

using namespace wsocket_detail;

// ---------------------------------------------------------------------------
// Construction and destruction

TCustomWSocket::TCustomWSocket(TNetComponent* AOwner) : TNetWndControl(AOwner)
{
    FWSocketGCountIncremented = false;
    FHSocket = -1;
    // The hidden window of the calling thread and the socket's message numbers.
    AllocateWindow();

    FBufHandler = std::make_unique<TNetBufferHandler>();
    FBufHandler->SetBufSize(1460);
    FDnsResultList.clear();

    FMultiCastIpTTL = 1;
    FListenBacklog = 15;
    FBufferedByteCount = 0;
    FMultiCastAddrStr.clear();
    FAddrStr.clear();
    FPortStr.clear();

    FCounterClass = [] { return new TWSocketCounter; };
    // The family must be set before ResetSocketValues below, which derives the address family in
    // Fsin from it.
    FSocketFamily = sfIPv4;
    FOldSocketFamily = sfIPv4;
    FSocketErrs = wsErrTech;

    TCustomWSocket::ResetSocketValues();
    FConnectThreadId = 0;

    // The count of live sockets is shared by the whole process, so it changes under the Winsock
    // lock. The flag records that this object was counted, and the destructor takes back exactly
    // that one.
    std::lock_guard l(WinsockLock());
    ++WSocketGCount;
    FWSocketGCountIncremented = true;
}

TCustomWSocket::~TCustomWSocket()
{
    // Set before anything is closed: HandleSocketError tests it and then does not announce a
    // session end from an object that is going away.
    FDestroying = true;
    ReleaseDataSent(false);
    // An exception leaving a destructor would end the program, so failures of the lookup cancel
    // and of the close are logged and the cleanup goes on.
    try {
        CancelPendingLookup(true);
    } catch (const std::exception& e) {
        NetLogFailure(QStringLiteral("TCustomWSocket.Destroy"), e);
    }
    UnregisterNetAsyncDnsLookup();
    if (FState != wsInvalidState) {
        if (FState != wsClosed) {
            try {
                TCustomWSocket::Close();
            } catch (const std::exception& e) {
                NetLogFailure(QStringLiteral("TCustomWSocket.Destroy"), e);
            }
        }
        // Count and unload share one lock, so no other socket can be counted between the test for
        // zero and the unloading.
        std::lock_guard l(WinsockLock());
        if (FWSocketGCountIncremented) {
            --WSocketGCount;
            FWSocketGCountIncremented = false;
            if (WSocketGCount <= 0)
                UnloadWinsock();
        }
    }
    // A handle left open in the closed state (a failed buffer-size query)
    // must not outlive the socket.
    if (FHSocket != -1) {
        wsCloseSocket(FHSocket);
        FHSocket = -1;
    }
    FAddressListWatch.reset();
    FRoutingWatch.reset();
    // Freed while the socket's window still exists.
    delete std::exchange(FEndWatch, nullptr);
    FBufHandler.reset();
    FCounter.reset();
    // Takes this object off the logger's free-notification list, so a logger that outlives the
    // socket keeps no pointer to it.
    SetNetLogger(nullptr);
    // Our message numbers go back while our overrides still run.
    DisposeResources(true);
}

uint8_t TCustomWSocket::ReqVerLow() { return ::ReqVerLow; }
uint8_t TCustomWSocket::ReqVerHigh() { return ::ReqVerHigh; }

// The requested version is one process-wide value, not one per socket. Once Winsock is loaded the
// new value is silently ignored.
void TCustomWSocket::SetReqVerLow(uint8_t Value)
{
    std::lock_guard l(WinsockLock());
    if (!WinsockIsLoaded())
        ::ReqVerLow = Value;
}

void TCustomWSocket::SetReqVerHigh(uint8_t Value)
{
    std::lock_guard l(WinsockLock());
    if (!WinsockIsLoaded())
        ::ReqVerHigh = Value;
}

// Puts the session fields back to their defaults for a closed TCP socket. FHSocket is set to -1
// without closing the handle, so a caller must have closed it or passed it on before.
void TCustomWSocket::ResetSocketValues()
{
    std::memset(&Fsin, 0, sizeof(Fsin));
    Fsin.sin6_family = FSocketFamily == sfIPv6 ? AF_INET6 : AF_INET;
    FAddrFormat = Fsin.sin6_family;
    FCurrentAddrFamily = 0;
    FPortResolved = false;
    FAddrResolved = false;
    FProtoResolved = false;
    FLocalPortResolved = false;
    FPortAssigned = false;
    FAddrAssigned = false;
    // The protocol counts as assigned from the start, with tcp as its text, so Connect works
    // without SetProto. Address and port have no such default and must be set first.
    FProtoAssigned = true;
    FProto = 6;
    FProtoStr = QStringLiteral("tcp");
    FType = 1;
    FLocalPortStr = QStringLiteral("0");
    FLocalAddr6 = QStringLiteral("::");
    FLocalAddr = QStringLiteral("0.0.0.0");
    FLingerOnOff = wsLingerOn;
    FLingerTimeout = 0;
    FLingerAssigned = false;
    FAbortiveClose = false;
    FCloseWhenSent = false;
    FCloseWhenSentError = 0;
    // -1 means that no shutdown waits for the queue; Do_FD_WRITE takes values from 0 up as a
    // waiting one.
    FShutdownWhenSent = -1;
    FPeerEnded = false;
    FSendingShut = false;
    FConnectionLost = false;
    FSentSinceDataSent = false;
    FWriteRefused = false;
    FHSocket = -1;
    FSelectEvent = 0;
    FState = wsClosed;
    bAllSent = true;
    FPaused = false;
    FCloseInvoked = false;
    FFlushTimeout = 60;
    FInternalDnsActive = false;
    StopEndWatch();
    FAddrResolvedStr.clear();
    FPunycodeHost.clear();
}

void TCustomWSocket::CreateCounter()
{
    // FCounterClass lets a derived counter type be used; an empty factory falls back to
    // TWSocketCounter. A counter held before is freed by the reset.
    FCounter.reset(FCounterClass ? FCounterClass() : new TWSocketCounter);
}

void TCustomWSocket::DestroyCounter()
{
    FCounter.reset();
}

// ---------------------------------------------------------------------------
// Errors and state

void TCustomWSocket::ChangeState(TSocketState NewState)
{
    // The new state is stored before the event, so the handler already sees it. The handler may
    // change the state again, so a caller that depends on it must test FState afterwards, as
    // Connect does. Setting the same state again raises no event.
    const TSocketState old = FState;
    FState = NewState;
    if (old != NewState)
        TriggerChangeState(old, NewState);
}

// Turns an error code into a report: builds the text, ends the session if the connection is gone,
// stores the code and raises. With wsErrTech, code 10054 from a function named recv gives the
// error text followed by " (#10054 in recv)"; otherwise only " in recv" is added.
void TCustomWSocket::HandleSocketError(const QString& Func, int ErrCode, const QString& FriendlyMsg)
{
    // Zero stands for the last socket error. It is fetched first, because the calls below could
    // replace it.
    if (ErrCode == 0)
        ErrCode = wsb::LastError();
    QString text = ErrorText(ErrCode);
    if (FSocketErrs == wsErrTech)
        text += QStringLiteral(" (#") + QString::number(ErrCode) + QStringLiteral(" in ") + Func + QStringLiteral(")");
    else
        text += QStringLiteral(" in ") + Func;
    // These two codes mean that the connection no longer exists, so the handle is closed here and
    // callers find FHSocket at -1. After other codes the handle stays open and the caller decides.
    if (ErrCode == WB::WSAECONNRESET || ErrCode == WB::WSAENOTCONN) {
        if (FHSocket != -1)
            wsCloseSocket(FHSocket);
        FHSocket = -1;
        // Marked, so that the close event under way (the report may come from
        // its own receive loop) does not announce the session's end again.
        if (FState != wsClosed && !FCloseInvoked && !FDestroying) {
            FCloseInvoked = true;
            TriggerSessionClosed(static_cast<uint16_t>(ErrCode));
        }
        ChangeState(wsClosed);
    }
    // The raise comes last because it may throw; handle, state and last error are already settled
    // by then.
    FLastError = ErrCode;
    RaiseSocketExceptionEx(text, ErrCode, ErrorText(ErrCode), FriendlyMsg, Func, FAddrStr, FPortStr, FProtoStr);
}

// Guard of the setters. The result is needed because RaiseSocketException returns normally when
// OnError or onException is set; the setter must then leave without storing the value.
bool TCustomWSocket::ChangeRefused(const QString& Msg)
{
    if (FState == wsClosed)
        return false;
    RaiseSocketException(Msg);
    return true;
}

void TCustomWSocket::RaiseSocketException(const QString& Msg)
{
    RaiseSocketExceptionEx(Msg, 0, QString(), QString(), QString(), QString(), QString(), QString());
}

// Chooses one of three ways to report. With OnError set, only that event runs; otherwise the
// exception object is built and given to onException, and it is thrown only if that is not set
// either. Code after a call must therefore cope with both a return and a throw.
void TCustomWSocket::RaiseSocketExceptionEx(const QString& Msg, int ErrCode, const QString& ErrMsg,
                                            const QString& FriendlyMsg, const QString& Func, const QString& IP,
                                            const QString& Port, const QString& Proto)
{
    if (OnError) {
        TriggerError();
        return;
    }
    // The friendly text replaces the technical one only in wsErrFriendly mode and only when the
    // caller supplied one.
    const QString text = (FSocketErrs == wsErrFriendly && !FriendlyMsg.isEmpty()) ? FriendlyMsg : Msg;
    ESocketException e(text, ErrCode, ErrMsg, FriendlyMsg, Func, IP, Port, Proto);
    TriggerException(e);
    if (onException)
        return;
    throw e;
}

void TCustomWSocket::TriggerError()
{
    if (OnError)
        OnError(this);
}

void TCustomWSocket::TriggerException(ESocketException& SocExcept)
{
    if (onException)
        onException(this, SocExcept);
}

void TCustomWSocket::AbortComponent(const std::exception& E)
{
    // A failure of the abort is logged rather than passed on, so the base class still gets to
    // handle the original exception.
    try {
        // The application did not ask for this end and what was queued is
        // gone: the close must not look clean.
        InternalAbort(WB::WSAECONNABORTED);
    } catch (const std::exception& e) {
        NetLogFailure(QStringLiteral("TCustomWSocket.AbortComponent"), e);
    }
    TNetWndControl::AbortComponent(E);
}

void TCustomWSocket::SetNetLogger(TNetLogger* aLogger)
{
    if (aLogger == FNetLogger)
        return;
    // The free notification moves with the pointer: the old logger forgets this socket, the new
    // one will report its own end. Setting the same logger again returns early and registers
    // nothing twice.
    if (FNetLogger)
        FNetLogger->RemoveFreeNotification(this);
    if (aLogger)
        aLogger->FreeNotification(this);
    FNetLogger = aLogger;
}

bool TCustomWSocket::LogOptionOn(TLogOption LogOption)
{
    // False without a logger, so callers can test this before they spend time building a log text.
    // Options numbered 16 and up count as off.
    return FNetLogger && int(LogOption) < 16 && FNetLogger->LogOptions().Contains(LogOption);
}

void TCustomWSocket::WriteDebugLog(TLogOption LogOption, const QString& Msg)
{
    if (FNetLogger)
        FNetLogger->DoDebugLog(this, LogOption, Msg);
}

// The object's address as 16 upper-case hex digits and a space, which tells the lines of several
// sockets apart. Address 0x7f10a0 gives "00000000007F10A0 ".
QString TCustomWSocket::LogPrefix() const
{
    return QStringLiteral("%1 ").arg(quint64(reinterpret_cast<quintptr>(this)), 16, 16, QLatin1Char('0')).toUpper();
}

void TCustomWSocket::ThreadAttach()
{
    TNetWndControl::ThreadAttach();
    // Registers the open handle again with the event mask Connect stored in FSelectEvent, now for
    // this thread's window. It follows the base call, which has to attach the component first.
    if (FHSocket != -1)
        wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent);
    // The watch of a waiting end goes on, on the new thread's window.
    if (FEndWatch && FCloseStallTimeout > 0 && EndWaitsForPeer())
        FEndWatch->SetEnabled(true);
}

void TCustomWSocket::ThreadDetach()
{
    // An event mask of 0 stops the notifications to the old window before the base class detaches
    // from it. This is done only on the thread that owns the socket.
    if (NetCurrentThreadId() == FThreadId && FHSocket != -1)
        wsAsyncSelect(FHSocket, FHandle, 0, 0);
    if (NetCurrentThreadId() == FThreadId)
        StopEndWatch();
    TNetWndControl::ThreadDetach();
}

int TCustomWSocket::MessageNumberCount()
{
    // The 6 must match the numbers taken in AllocateMessageNumbers, because the count is what a
    // window is asked to have room for. Adding a message means changing both, and
    // FreeMessageNumbers too.
    return TNetWndControl::MessageNumberCount() + 6;
}

void TCustomWSocket::AllocateMessageNumbers()
{
    TNetWndControl::AllocateMessageNumbers();
    FMsg_WM_ASYNCSELECT = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_ASYNCGETHOSTBYNAME = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_ASYNCGETHOSTBYADDR = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_CLOSE_DELAYED = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_TRIGGER_EXCEPTION = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_TRIGGER_DATA_AVAILABLE = FWndHandler->AllocateMsgHandler(this);
}

void TCustomWSocket::FreeMessageNumbers()
{
    // Without a handler there are no numbers to give back. The socket's own go first and the base
    // class's last, the reverse of the allocation.
    if (FWndHandler) {
        FWndHandler->UnregisterMessage(FMsg_WM_ASYNCSELECT);
        FWndHandler->UnregisterMessage(FMsg_WM_ASYNCGETHOSTBYNAME);
        FWndHandler->UnregisterMessage(FMsg_WM_ASYNCGETHOSTBYADDR);
        FWndHandler->UnregisterMessage(FMsg_WM_CLOSE_DELAYED);
        FWndHandler->UnregisterMessage(FMsg_WM_TRIGGER_EXCEPTION);
        FWndHandler->UnregisterMessage(FMsg_WM_TRIGGER_DATA_AVAILABLE);
    }
    TNetWndControl::FreeMessageNumbers();
}

// The posted message makes WndProc throw, so the test takes the same way to HandleBgException as a
// real failure in a handler.
void TCustomWSocket::PostTestException()
{
    NetPostMessage(Handle(), FMsg_WM_TRIGGER_EXCEPTION, 0, 0);
}

// ---------------------------------------------------------------------------
// Messages

void TCustomWSocket::WndProc(TMessage& Msg)
{
    // Exceptions of the handlers, including those from application events, end here and go to
    // HandleBgException with the message number; a std::exception does not reach the message loop
    // from this block.
    try {
        // The message numbers are allotted at run time, so they are compared one by one; a switch
        // would need constants.
        if (Msg.Msg == FMsg_WM_ASYNCSELECT)
            HandleAsyncSelectMessage(Msg);
        else if (Msg.Msg == FMsg_WM_CLOSE_DELAYED)
            HandleCloseDelayedMessage();
        else if (Msg.Msg == FMsg_WM_ASYNCGETHOSTBYNAME)
            HandleAsyncLookupResult(Msg);
        else if (Msg.Msg == FMsg_WM_ASYNCGETHOSTBYADDR)
            HandleAsyncReverseLookupResult(Msg);
        else if (Msg.Msg == FMsg_WM_TRIGGER_EXCEPTION)
            throw ESocketException(QStringLiteral("Test exception in WSocket"));
        else
            TNetWndControl::WndProc(Msg);
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("TCustomWSocket.WndProc, Msg=") + QString::number(Msg.Msg));
    }
}

// Queues an event as if the system had sent it. The message carries the present handle, so it is
// ignored if the socket has been closed or replaced by the time it arrives.
void TCustomWSocket::PostSelectMessage(uint16_t Event, uint16_t Error)
{
    NetPostMessage(Handle(), FMsg_WM_ASYNCSELECT, static_cast<uintptr_t>(H(FHSocket)), MakeSelectLParam(Event, Error));
}

void TCustomWSocket::HandleAsyncSelectMessage(TMessage& Msg)
{
    // A message may still be queued when its socket is closed; its handle then differs from
    // FHSocket and it is dropped. Events that arrive while paused are dropped here as well, not
    // kept for later.
    if (FHSocket == -1 || Msg.WParam != H(FHSocket) || FPaused)
        return;
    // The low 16 bits hold the events and the high 16 bits the error: 0x27460001 is event bit 1
    // with error 0x2746, which is 10054.
    const uint16_t ev = static_cast<uint16_t>(Msg.LParam & 0xFFFF);
    const uint16_t err = static_cast<uint16_t>((Msg.LParam >> 16) & 0xFFFF);
    // A write event says that the system takes data again, so the mark of a refused write goes
    // before any handler tries to send.
    if (ev & FD_WRITE)
        FWriteRefused = false;
    // Each handler may close the socket; later bits of the same message then
    // find no handle and do nothing.
    if (ev & FD_CONNECT) Do_FD_CONNECT(Msg);
    // One message may carry several bits. Reading comes before closing, so data that arrived
    // together with the peer's end is handled before the session is ended.
    if ((ev & FD_READ) && FHSocket != -1) Do_FD_READ(Msg);
    if ((ev & FD_WRITE) && FHSocket != -1) Do_FD_WRITE(Msg);
    if ((ev & FD_ACCEPT) && FHSocket != -1) Do_FD_ACCEPT(Msg);
    if ((ev & FD_CLOSE) && FHSocket != -1) Do_FD_CLOSE(Msg);
    if (ev & FD_ROUTING_INTERFACE_CHANGE) Do_FD_ROUTING_INTERFACE_CHANGE(Msg);
    if (ev & FD_ADDRESS_LIST_CHANGE) Do_FD_ADDRESS_LIST_CHANGE(Msg);
    (void)err;
}

static uint16_t SelectError(const TMessage& Msg)
{
    return static_cast<uint16_t>((Msg.LParam >> 16) & 0xFFFF);
}

void TCustomWSocket::Do_FD_CONNECT(TMessage& Msg)
{
    const uint16_t err = SelectError(Msg);
    if (NetCurrentThreadId() != FConnectThreadId) {
        while (FState == wsOpened)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A read event can overtake the connect event, and Do_FD_READ has then announced the session
    // already. Leaving here keeps OnSessionConnected from running twice.
    if (FState == wsConnected)
        return;
    if (err == 0) {
        // State and addresses are set before the event, so its handler finds a connected socket
        // with its session data filled in.
        ChangeState(wsConnected);
        ReadSessionIpInfo();
    }
    HandleSessionConnected(err);
    // The handler hears of the failure first, then the socket is closed, unless the handler has
    // done that itself.
    if (err != 0 && FState != wsClosed)
        Close();
}

void TCustomWSocket::Do_FD_READ(TMessage& Msg)
{
    const uint16_t err = SelectError(Msg);
    if (FCloseWhenSent) {
        // Closed by the application, still sending: what comes is not read
        // by anyone, but it must not fill the buffers (a peer that waits for
        // its own writes would never read ours).
        DropInput();
        return;
    }
    // Data proves that the connection stands, even if no connect event was handled yet. The
    // session is announced first, so the application sees its connect before its data.
    if (FState != wsConnected) {
        ChangeState(wsConnected);
        ReadSessionIpInfo();
        HandleSessionConnected(err);
    }
    ASyncReceive(err, FComponentOptions);
}

namespace {
// OnDataSent rounds one write event may run before the next goes through the
// loop again, so timers and other sources wait at most that many writes.
constexpr int kMaxDataSentRounds = 32;
} // namespace

void TCustomWSocket::Do_FD_WRITE(TMessage& Msg)
{
    // Queued data goes out first. If some is left, nothing is reported and the next write event
    // continues from here.
    TryToSend();
    if (!bAllSent)
        return;
    if (FCloseWhenSent) {
        // The application closed: no OnDataSent, the close goes on.
        EndWhenSent();
        return;
    }
    DataSentRounds(SelectError(Msg));
    // The ends that waited for the queue, once the last OnDataSent sent nothing.
    if ((FShutdownWhenSent >= 0 || FPeerEnded || FCloseWhenSent) && FHSocket != -1 && !FSentSinceDataSent &&
        QueueIsEmpty())
        EndWhenSent();
}

// Calls OnDataSent and, while its handler keeps sending and the queue keeps running empty, repeats
// this without going through the message loop. A handler that sends a block each time gets at most
// 32 calls here; after the 32nd the next write event is posted instead.
void TCustomWSocket::DataSentRounds(uint16_t Err)
{
    if (FDataSentDepth > 0) {
        // Delivered inside this socket's OnDataSent (its handler runs a loop).
        FSentSinceDataSent = false;
        TriggerDataSent(Err);
        return;
    }
    // A handler that sends again and empties the queue once more would post
    // the next write event and wait one loop round for it. While no other
    // message waits for this thread, that event would be the next one
    // delivered anyway: run it here. Otherwise (or after a number of rounds,
    // or while paused) post it as before, so events keep their order.
    for (int Round = 1;; ++Round) {
        {
            // The destructor lowers the depth even if the handler throws. An exception also skips
            // the normal ReleaseDataSent call below, so the guard makes it, with true, in that
            // case.
            struct Depth {
                TCustomWSocket* s;
                ~Depth()
                {
                    --s->FDataSentDepth;
                    if (std::uncaught_exceptions() > 0)
                        s->ReleaseDataSent(true);
                }
            } depth{this};
            ++FDataSentDepth;
            // Cleared right before the event, so that afterwards it tells whether this last
            // handler sent something; Do_FD_WRITE lets a waiting end go on only if it did not.
            FSentSinceDataSent = false;
            TriggerDataSent(Err);
        }
        // Yields the handle for which a further write event was asked, or -1 for none. Comparing
        // it with FHSocket catches a handler that closed the socket or opened another one.
        const int64_t Again = ReleaseDataSent(false);
        if (Again == -1 || Again != FHSocket)
            return; // nothing asked, or a socket since closed would drop it
        if (FPaused || Round >= kMaxDataSentRounds || MessagesWaiting()) {
            PostSelectMessage(FD_WRITE, 0);
            return;
        }
        // The error belonged to the event that was delivered. Further rounds stand for events
        // posted with error 0.
        Err = 0;
        TryToSend();
        if (!bAllSent)
            return;
    }
}

void TCustomWSocket::Do_FD_ACCEPT(TMessage& Msg)
{
    TriggerSessionAvailable(SelectError(Msg));
}

void TCustomWSocket::Do_FD_CLOSE(TMessage& Msg)
{
    const uint16_t err = SelectError(Msg);
    // While connecting, the outcome is left to the connect event, which reports the error and
    // closes.
    if (FState == wsConnecting || FHSocket == -1)
        return;
    if (FCloseWhenSent) {
        // Closed by the application, still sending. The peer's end of the
        // stream only ends reading; a failure ends the wait, and the close
        // reports it: the queued bytes are lost.
        DropInput();
        if (err == 0)
            return;
        FConnectionLost = true;
        FCloseWhenSent = false;
        InternalClose(true, err);
        return;
    }
    if (FState != wsListening) {
        // Works on a copy with the receive loop allowed, because no read event can be relied on
        // after the close event: what has arrived should be read now. The component's own options
        // stay as they were.
        TWSocketOptions opts = FComponentOptions;
        opts.Exclude(wsoNoReceiveLoop);
        ASyncReceive(0, opts);
    }
    // A handler may have closed the socket (and reported the end) meanwhile.
    if (FHSocket == -1)
        return;
    if (err != 0) {
        FConnectionLost = true;
    } else if (FState != wsListening && EndWaitsForQueue()) {
        // The peer ended its side: that ends reading, not the sending of
        // what is queued. The session ends once the queue ran empty.
        FPeerEnded = true;
        WatchEnd();
        return;
    }
    if (FHSocket == -1)
        return;
    // Marked before the event, so a close from inside the handler, or an error found there, does
    // not announce the same end again.
    if (!FCloseInvoked) {
        FCloseInvoked = true;
        TriggerSessionClosed(err);
    }
    if (FState != wsClosed)
        Close();
}

void TCustomWSocket::Do_FD_ROUTING_INTERFACE_CHANGE(TMessage& Msg)
{
    TriggerRoutingInterfaceChanged(SelectError(Msg));
}

void TCustomWSocket::Do_FD_ADDRESS_LIST_CHANGE(TMessage& Msg)
{
    TriggerAddressListChanged(SelectError(Msg));
}

void TCustomWSocket::HandleCloseDelayedMessage()
{
    Close();
}

// ---------------------------------------------------------------------------
// Triggers

void TCustomWSocket::TriggerSendData(int BytesSent)
{
    if (OnSendData)
        OnSendData(this, BytesSent);
}

// False means that no handler is set, so nobody had the chance to read. True says only that the
// handler ran, not that it took the data.
bool TCustomWSocket::TriggerDataAvailable(uint16_t ErrCode)
{
    if (!OnDataAvailable)
        return false;
    OnDataAvailable(this, ErrCode);
    return true;
}

void TCustomWSocket::TriggerSessionAvailable(uint16_t ErrCode)
{
    if (OnSessionAvailable)
        OnSessionAvailable(this, ErrCode);
}

void TCustomWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    // Only a successful stream connection (type 1) is counted, and before the event, so the
    // handler finds the counter already marked as connected.
    if (FCounter && FType == 1 && ErrCode == 0)
        FCounter->SetConnected();
    TriggerSessionConnected(ErrCode);
}

void TCustomWSocket::TriggerSessionConnected(uint16_t ErrCode)
{
    // The byte counts start again before the handler runs, so what it sends or reads belongs to
    // the new session. This also happens when the connect failed.
    FReadCount = 0;
    FWriteCount = 0;
    if (OnSessionConnected)
        OnSessionConnected(this, ErrCode);
}

void TCustomWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    if (OnSessionClosed)
        OnSessionClosed(this, ErrCode);
}

void TCustomWSocket::TriggerDataSent(uint16_t ErrCode)
{
    if (LogOptionOn(loWsockDump))
        WriteDebugLog(loWsockDump, LogPrefix() + QStringLiteral("TriggerDataSent handle=") + QString::number(FHSocket));
    if (OnDataSent)
        OnDataSent(this, ErrCode);
}

void TCustomWSocket::TriggerChangeState(TSocketState OldState, TSocketState NewState)
{
    if (OnChangeState)
        OnChangeState(this, OldState, NewState);
}


void TCustomWSocket::TriggerAddressListChanged(uint16_t ErrCode)
{
    if (FOnAddressListChanged)
        FOnAddressListChanged(this, ErrCode);
}

void TCustomWSocket::TriggerRoutingInterfaceChanged(uint16_t ErrCode)
{
    if (FOnRoutingInterfaceChanged)
        FOnRoutingInterfaceChanged(this, ErrCode);
}


// ---------------------------------------------------------------------------
// Setters

void TCustomWSocket::SetAddr(const QString& Value)
{
    // Assigning the present value again is accepted in any state; only a real change needs the
    // closed state.
    if (FAddrAssigned && Value == FAddrStr)
        return;
    if (ChangeRefused(QStringLiteral("Cannot change Addr if not closed")))
        return;
    FAddrStr = TrimText(Value);
    // Empty text withdraws the address, and Connect then reports that none was specified.
    if (FAddrStr.isEmpty()) {
        FAddrAssigned = false;
        return;
    }
    if (IsStrictDottedIPv4(FAddrStr))
        FSocketFamily = sfIPv4;
    else if (IsIPv6Literal(FAddrStr))
        FSocketFamily = sfIPv6;
    else
        FSocketFamily = FOldSocketFamily;
    FAddrResolved = false;
    FAddrAssigned = true;
}

void TCustomWSocket::SetPort(const QString& Value)
{
    if (FPortAssigned && Value == FPortStr)
        return;
    if (ChangeRefused(QStringLiteral("Cannot change Port if not closed")))
        return;
    FPortStr = TrimText(Value);
    if (FPortStr.isEmpty()) {
        FPortAssigned = false;
        return;
    }
    // Only the text is stored here. The cleared flag makes the next Connect turn it into a number.
    FPortResolved = false;
    FPortAssigned = true;
}

void TCustomWSocket::SetProto(const QString& Value)
{
    if (FProtoAssigned && Value == FProtoStr)
        return;
    if (ChangeRefused(QStringLiteral("Cannot change Proto if not closed")))
        return;
    FProtoStr = TrimText(Value);
    if (FProtoStr.isEmpty()) {
        FProtoAssigned = false;
        return;
    }
    // Makes Connect work out both the protocol number and the socket type again.
    FProtoResolved = false;
    FProtoAssigned = true;
}

void TCustomWSocket::SetLocalPort(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Cannot change LocalPort if not closed")))
        return;
    FLocalPortStr = Value;
    FLocalPortResolved = false;
}

void TCustomWSocket::SetLocalAddr(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Cannot change LocalAddr if not closed")))
        return;
    FLocalAddr = TrimText(Value);
    // Empty text becomes the wildcard in exactly the form that LocalAddrIsWildcard compares with.
    if (FLocalAddr.isEmpty())
        FLocalAddr = QStringLiteral("0.0.0.0");
}

void TCustomWSocket::SetLocalAddr6(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Cannot change LocalAddr6 if not closed")))
        return;
    FLocalAddr6 = TrimText(Value);
    if (FLocalAddr6.isEmpty())
        FLocalAddr6 = QStringLiteral("::");
}

void TCustomWSocket::SetSocketFamily(TSocketFamily Value)
{
    // Stricter than the other setters: the lookup started by Connect also blocks the change, since
    // it is working with the present family.
    if (FState != wsClosed || FInternalDnsActive) {
        RaiseSocketException(QStringLiteral("Cannot change SocketFamily when not closed or in DNS lookup"));
        return;
    }
    if (Value != FSocketFamily) {
        FSocketFamily = Value;
        // Remembered apart from the active family, because SetAddr may overwrite that one for a
        // literal address and needs this to return to.
        FOldSocketFamily = Value;
    }
}

// Copies the leading bytes of the larger IPv6 structure. Family and port lie at the same place in
// both, but the address is meaningful only when the family is IPv4.
sockaddr_in TCustomWSocket::Getsin() const
{
    sockaddr_in r;
    std::memcpy(&r, &Fsin, sizeof(r));
    return r;
}

void TCustomWSocket::Setsin(const sockaddr_in& Value)
{
    std::memcpy(&Fsin, &Value, sizeof(Value));
}

TSocketSendFlags TCustomWSocket::GetSendFlags()
{
    if (FSendFlags == 0)
        return wsSendNormal;
    if (FSendFlags == 1)
        return wsSendUrgent;
    RaiseSocketException(QStringLiteral("Invalid internal SendFlags"));
    return wsSendNormal;
}

void TCustomWSocket::SetSendFlags(TSocketSendFlags Value)
{
    if (Value == wsSendNormal)
        FSendFlags = 0;
    else if (Value == wsSendUrgent)
        FSendFlags = 1;
    else
        RaiseSocketException(QStringLiteral("Invalid SendFlags"));
}

void TCustomWSocket::SetBufSize(int Value)
{
    FBufHandler->Lock();
    FBufHandler->SetBufSize(Value);
    FBufHandler->UnLock();
}

int TCustomWSocket::GetBufSize()
{
    return FBufHandler->BufSize();
}

// The handler and its option bit change together. Connect reads the bit when it builds its event
// mask, so the handler has to be set before connecting.
void TCustomWSocket::SetOnAddressListChanged(TNetChangeEvent Value)
{
    FOnAddressListChanged = std::move(Value);
    if (FOnAddressListChanged)
        FComponentOptions.Include(wsoNotifyAddressListChange);
    else
        FComponentOptions.Exclude(wsoNotifyAddressListChange);
}

void TCustomWSocket::SetOnRoutingInterfaceChanged(TNetChangeEvent Value)
{
    FOnRoutingInterfaceChanged = std::move(Value);
    if (FOnRoutingInterfaceChanged)
        FComponentOptions.Include(wsoNotifyRoutingInterfaceChange);
    else
        FComponentOptions.Exclude(wsoNotifyRoutingInterfaceChange);
}

// ---------------------------------------------------------------------------
// Connecting

void TCustomWSocket::ClearSessionIpInfo()
{
    FSessIpInfo = TNetSessIpInfo();
}

void TCustomWSocket::ReadSessionIpInfo()
{
    // Needs a connected state, so callers change the state first; otherwise the old values stay.
    if (FState != wsConnected || FHSocket == -1)
        return;
    // The IPv6 structure is large enough for either family, and since the port lies at the same
    // offset in both, sin6_port is valid for IPv4 too.
    sockaddr_in6 loc{}, rem{};
    int ll = sizeof(loc), rl = sizeof(rem);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&loc), &ll) != 0)
        return;
    // An unconnected datagram socket has no peer, so this failure is normal: the remote address is
    // zeroed and the remote port becomes 0.
    if (wsGetPeerName(FHSocket, reinterpret_cast<sockaddr*>(&rem), &rl) != 0)
        std::memset(&rem, 0, sizeof(rem));
    int type = 0, proto = 0;
    int tl = sizeof(type), pl = sizeof(proto);
    wsGetSockOpt(FHSocket, SOL_SOCKET, SO_TYPE, &type, &tl);
    wsGetSockOpt(FHSocket, SOL_SOCKET, SO_PROTOCOL, &proto, &pl);
    FSessIpInfo.SocLocalAddr = loc;
    FSessIpInfo.SocRemoteAddr = rem;
    FSessIpInfo.LocalAddr = SocketAddressText(loc);
    FSessIpInfo.RemoteAddr = SocketAddressText(rem);
    FSessIpInfo.LocalPort = QString::number(ntohs(loc.sin6_port));
    FSessIpInfo.RemotePort = QString::number(ntohs(rem.sin6_port));
    FSessIpInfo.SocFamily = loc.sin6_family == AF_INET ? sfIPv4 : loc.sin6_family == AF_INET6 ? sfIPv6 : sfAny;
    FSessIpInfo.SocType = type;
    FSessIpInfo.Proto = proto;
    FSessIpInfo.StartTick = MilliTicks();
}

bool TCustomWSocket::LocalAddrIsWildcard() const
{
    if (FAddrFormat == AF_INET6)
        return FLocalAddr6 == QLatin1String("::");
    return FLocalAddr == QLatin1String("0.0.0.0");
}

// The system's send and receive buffer sizes of a new handle; False, with
// the error reported, when the handle cannot tell.
bool TCustomWSocket::ReadSocketBufferSizes()
{
    int v = 0, vl = sizeof(v);
    if (wsGetSockOpt(FHSocket, SOL_SOCKET, SO_SNDBUF, &v, &vl) != 0) {
        HandleSocketError(QStringLiteral("getsockopt(SO_SNDBUF)"));
        return false;
    }
    FSocketSndBufSize = v;
    // The call writes the length back, so it is set anew before the second query.
    vl = sizeof(v);
    if (wsGetSockOpt(FHSocket, SOL_SOCKET, SO_RCVBUF, &v, &vl) != 0) {
        HandleSocketError(QStringLiteral("getsockopt(SO_RCVBUF)"));
        return false;
    }
    FSocketRcvBufSize = v;
    return true;
}

// Checks the settings, resolves what is not yet resolved, creates and prepares the handle, then
// starts the connection. With an asynchronous lookup it returns early and is continued once the
// address is known. Each step that can fail reports and returns, because the report need not
// throw.
void TCustomWSocket::Connect()
{
    // Do_FD_CONNECT compares this with its own thread to see whether the event was delivered
    // elsewhere.
    FConnectThreadId = NetCurrentThreadId();
    FLastError = 0;

    if ((FHSocket != -1 && FState != wsClosed && FState != wsDnsLookup) || FInternalDnsActive) {
        RaiseSocketException(QStringLiteral("Connect: Socket already in use"));
        return;
    }
    if (!FPortAssigned) {
        RaiseSocketException(QStringLiteral("Connect: No Port Specified"));
        return;
    }
    if (!FAddrAssigned) {
        RaiseSocketException(QStringLiteral("Connect: No IP Address Specified"));
        return;
    }
    if (!FProtoAssigned) {
        RaiseSocketException(QStringLiteral("Connect: No Protocol Specified"));
        return;
    }

    ClearSessionIpInfo();

    // Faults are collected and raised after the try block. Raising inside it would let the handler
    // below catch the exception meant for the caller, and resolver failures would not reach
    // OnError.
    QString fault;
    try {
        if (!FProtoResolved) {
            FProto = ResolveProto(FProtoStr);
            // Protocol 6 (TCP) gives a stream socket, 17 (UDP) a datagram socket, and other
            // numbers a raw one.
            FType = FProto == 6 ? SOCK_STREAM : FProto == 17 ? SOCK_DGRAM : SOCK_RAW;
            FProtoResolved = true;
        }
        if (!FPortResolved) {
            FPortNum = ResolvePort(FPortStr, FProtoStr) & 0xFFFF;
            Fsin.sin6_port = htons(static_cast<uint16_t>(FPortNum));
            FPortResolved = true;
        }
        if (!FLocalPortResolved) {
            FLocalPortNum = ResolvePort(FLocalPortStr, FProtoStr) & 0xFFFF;
            FLocalPortResolved = true;
        }
        if (!FAddrResolved && FComponentOptions.Contains(wsoAsyncDnsLookup) && !IsStrictDottedIPv4(FAddrStr)) {
            // The connect's own lookup; Connect goes on in TriggerDNSLookupDone.
            // Faults inside it raise instead of going to OnError.
            DropPendingLookup();
            ChangeState(wsDnsLookup);
            FInternalDnsActive = true;
            TNotifyEvent onError = std::move(OnError);
            // A moved-from std::function has an unspecified content, so it is emptied explicitly;
            // RaiseSocketExceptionEx throws only if OnError is really unset.
            OnError = nullptr;
            try {
                DnsLookup(FAddrStr);
            } catch (...) {
                // Both ways out must restore the handler. The flag is cleared here as well, or
                // later calls of Connect would be refused as already in use.
                OnError = std::move(onError);
                FInternalDnsActive = false;
                throw;
            }
            OnError = std::move(onError);
            return;
        }
        if (!FAddrResolved) {
            bool idnError = false;
            if (FComponentOptions.Contains(wsoIgnoreIDNA))
                FPunycodeHost = CodePageToUnicode(UnicodeToCodePage(TrimText(FAddrStr), 0), 0);
            else
                FPunycodeHost = IdnToAscii(TrimText(FAddrStr), FComponentOptions.Contains(wsoUseSTD3AsciiRules), idnError);
            if (idnError) {
                FPunycodeHost.clear();
                throw ESocketException(QStringLiteral("Connect: Invalid Host Name Specified"));
            }
            // Resolving the host may rewrite the whole of Fsin, including the port found above, so
            // the port is kept aside and put back.
            const uint16_t port = Fsin.sin6_port;
            if (FSocketFamily == sfIPv4) {
                Fsin.sin6_family = AF_INET;
                reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr = ResolveHostIPv4(FPunycodeHost);
            } else {
                ResolveHostAddress(FPunycodeHost, Fsin, FSocketFamily, FProto);
            }
            Fsin.sin6_port = port;
            FAddrResolved = true;
        }
    } catch (const std::exception& e) {
        const auto* ve = dynamic_cast<const EVeskError*>(&e);
        fault = QStringLiteral("connect: ") + (ve ? ve->Message() : QString::fromLocal8Bit(e.what()));
    }
    if (!fault.isEmpty()) {
        RaiseSocketException(fault);
        return;
    }

    FAddrResolvedStr = SocketAddressText(Fsin);
    // Taken from the resolved address rather than from the wish in FSocketFamily, since a lookup
    // may be free to return either family. Socket creation and binding follow this value.
    FAddrFormat = Fsin.sin6_family;

    // Data still queued from an earlier session must not go out on the new connection.
    DeleteBufferedData();

    // A new session: an end reported for the last one (a reset found by a
    // report leaves the values as they were) does not count for it.
    FCloseInvoked = false;
    FConnectionLost = false;
    FWriteRefused = false;
    FSendingShut = false;
    FHSocket = wsSocket(FAddrFormat, FType, FProto);
    if (FHSocket == -1) {
        HandleSocketError(QStringLiteral("Connect (socket)"));
        return;
    }
    if (LogOptionOn(loWsockInfo))
        WriteDebugLog(loWsockInfo, LogPrefix() + QStringLiteral("Socket handle created handle=") + QString::number(FHSocket));

    if (!ReadSocketBufferSizes())
        return;

    ChangeState(wsOpened);
    // The OnChangeState handler may have closed the socket or changed its state. The error code is
    // set by hand because no system call failed and HandleSocketError asks for the last error.
    if (FState != wsOpened) {
        wsb::SetLastError(WB::WSAEINVAL);
        HandleSocketError(QStringLiteral("Connect (Invalid operation in OnChangeState)"));
        return;
    }

    if (FType == SOCK_DGRAM) {
        // A datagram socket is bound in any case, so it has a local port to receive on; a stream
        // socket further down is bound only if a local port or address was chosen.
        BindLocalAddress();
        const bool v6 = FAddrFormat == AF_INET6;
        if (FMultiCast) {
            // 1 is the system's own default for multicast, so only another value needs a call.
            if (FMultiCastIpTTL != 1) {
                const int ttl = FMultiCastIpTTL;
                if (wsSetSockOpt(FHSocket, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL,
                                 &ttl, sizeof(ttl)) != 0) {
                    HandleSocketError(QStringLiteral("setsockopt(IP_MULTICAST_TTL)"));
                    return;
                }
            }
            if (!LocalAddrIsWildcard()) {
                int r;
                if (!v6) {
                    in_addr ifa;
                    ifa.s_addr = ResolveHostIPv4(FLocalAddr);
                    r = wsSetSockOpt(FHSocket, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof(ifa));
                } else {
                    const int idx = 0;
                    r = wsSetSockOpt(FHSocket, IPPROTO_IPV6, IPV6_MULTICAST_IF, &idx, sizeof(idx));
                }
                if (r != 0) {
                    HandleSocketError(QStringLiteral("setsockopt(IP_MULTICAST_IF)"));
                    return;
                }
            }
        }
        const bool broadcast = v6 ? Fsin.sin6_addr.s6_addr[0] == 255
                                  : reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr == INADDR_NONE;
        if (broadcast) {
            const int on = 1;
            if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
                HandleSocketError(QStringLiteral("setsockopt(SO_BROADCAST)"));
                return;
            }
        }
        // Datagram sockets have no connection to open or end, so neither connect nor close events
        // are asked for.
        FSelectEvent = FD_READ | FD_WRITE;
    } else {
        const int on = -1;
        if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
            HandleSocketError(QStringLiteral("setsockopt(SO_REUSEADDR)"));
            return;
        }
        if (FComponentOptions.Contains(wsoTcpNoDelay) && !SetTcpNoDelayOption())
            return;
        SetLingerOption();
        SetKeepAliveOption();
        // Without a bind the system chooses the local address and port during the connect.
        if (FLocalPortNum != 0 || !LocalAddrIsWildcard())
            BindLocalAddress();
        FSelectEvent = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;
    }

    if (FComponentOptions.Contains(wsoNotifyAddressListChange))
        FSelectEvent |= FD_ADDRESS_LIST_CHANGE;
    if (FComponentOptions.Contains(wsoNotifyRoutingInterfaceChange))
        FSelectEvent |= FD_ROUTING_INTERFACE_CHANGE;
    // Registration comes before wsConnect, so the result of the connect finds the window already
    // listening for it.
    if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0) {
        HandleSocketError(QStringLiteral("WSAAsyncSelect"));
        return;
    }
    if (FComponentOptions.Contains(wsoNotifyAddressListChange) && !SetAddressListChangeNotification()) {
        HandleSocketError(QStringLiteral("Connect: SetAddressListChangeNotification"));
        return;
    }
    if (FComponentOptions.Contains(wsoNotifyRoutingInterfaceChange) && !SetRoutingInterfaceChangeNotification()) {
        HandleSocketError(QStringLiteral("Connect: SetRoutingInterfaceChangeNotification"));
        return;
    }

    // There is no handshake to wait for: the session counts as connected at once and is announced
    // from within Connect.
    if (FType == SOCK_DGRAM) {
        ChangeState(wsConnected);
        ReadSessionIpInfo();
        HandleSessionConnected(0);
        return;
    }

    if (LogOptionOn(loWsockInfo)) {
        const QString a = FAddrFormat == AF_INET6 ? QStringLiteral("[") + FAddrResolvedStr + QStringLiteral("]")
                                                  : FAddrResolvedStr;
        WriteDebugLog(loWsockInfo, LogPrefix() + QStringLiteral("TWSocket will connect to ") + a + QStringLiteral(":") +
                                       QString::number(FPortNum));
    }
    // Changed before the call, because the connect event may be delivered on another thread, where
    // Do_FD_CONNECT waits as long as the state is wsOpened.
    ChangeState(wsConnecting);
    if (wsConnect(FHSocket, reinterpret_cast<const sockaddr*>(&Fsin), AddrLen(Fsin)) != 0) {
        const int e = wsb::LastError();
        // Would-block is the normal answer of a non-blocking connect, and the result follows as an
        // event. Another error ends the attempt: the state steps back to wsOpened before the
        // report.
        if (e != WB::WSAEWOULDBLOCK) {
            ChangeState(wsOpened);
            FLastError = e;
            HandleSocketError(QStringLiteral("Connect"), e);
        }
    }
}

// Binds the handle to the configured local address and port and reads back what the system gave.
// It relies on FAddrFormat and FLocalPortNum, which Connect sets beforehand.
void TCustomWSocket::BindLocalAddress()
{
    const bool v6 = FAddrFormat == AF_INET6;
    const QString local = v6 ? FLocalAddr6 : FLocalAddr;
    sockaddr_in6 rec{};
    if (FSocketFamily == sfIPv4) {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&rec);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(FLocalPortNum));
        a4->sin_addr.s_addr = ResolveHostIPv4(local);
    } else {
        ResolveHostAddress(local, rec, v6 ? sfIPv6 : sfIPv4, FProto);
        rec.sin6_port = htons(static_cast<uint16_t>(FLocalPortNum));
    }
    if (wsBind(FHSocket, reinterpret_cast<const sockaddr*>(&rec), AddrLen(rec)) != 0) {
        const int e = wsb::LastError();
        QString friendly;
        // Only an address in use or refused gets this wording; it is shown in place of the
        // technical text in wsErrFriendly mode.
        if (e == WB::WSAEADDRINUSE || e == WB::WSAEACCES)
            friendly = QStringLiteral("Another client is using address ") + local + QStringLiteral(":") +
                       QString::number(FLocalPortNum);
        RaiseSocketExceptionEx(QStringLiteral("Bind socket failed - ") + ErrorTextWithCode(e), e, QString(), friendly,
                               QStringLiteral("Bind Socket"), local, QString::number(FLocalPortNum), FProtoStr);
        return;
    }
    sockaddr_in6 bound{};
    int bl = sizeof(bound);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&bound), &bl) != 0) {
        RaiseSocketException(QStringLiteral("Winsock get socket name failed - ") +
                             ErrorTextWithCode(wsb::LastError()));
        return;
    }
    // Port 0 asks the system for a free one. If it picks 49733, the number and the text hold 49733
    // from here on instead of 0.
    FLocalPortNum = ntohs(bound.sin6_port);
    FLocalPortStr = QString::number(FLocalPortNum);
}

