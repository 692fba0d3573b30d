/*
 * Provides Winsock-style socket calls and window messages on top of Linux sockets and Qt's event
 * loop. Failed calls leave a Winsock error number in a per-thread variable. wsAsyncSelect attaches
 * a TSelector to a handle; its notifiers turn readiness into messages posted to a TSocketWindow,
 * which hands them to its callback. The connect, send and receive calls tell the selector what
 * happened, and that decides when the next event may be reported. wsCloseSocket removes the
 * selector and thereby cancels its queued messages.
 */
#include "net/socket_standin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socket_standin {

namespace {

// Kept per thread, as Winsock does, so a failure on one thread does not disturb the number another
// is about to read. Successful calls leave the old value in place, so it means something only
// after a failure.
thread_local int tLastError = 0;

const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries one window message through Qt's queue. Valid is shared with the sender: once it turns
// false the message is discarded at delivery. A null Valid means there is no such condition.
class TMessageEvent : public QEvent
{
public:
    TMessageEvent(const TMessage& m, std::shared_ptr<bool> v)
        : QEvent(MessageEventType), Msg(m), Valid(std::move(v)) {}
    TMessage Msg;
    std::shared_ptr<bool> Valid;
};

// Readiness watcher of one socket handle; lives on the thread that asked for
// events, as the notifiers must.
class TSelector
{
public:
    TSelector(TSocketHandle s) : fHandle(s), fValid(std::make_shared<bool>(true)) {}
    // Queued messages are marked stale here. The kernel may give the same number to a new socket,
    // and an old message would then look like news about that one.
    ~TSelector()
    {
        *fValid = false;
        delete fRead;
        delete fWrite;
    }

    void Select(TSocketWindow* w, uint32_t msg, uint32_t mask)
    {
        fWindow = w;
        fMsg = msg;
        // Without a window or a message number there is nobody to report to, so the mask is
        // emptied and Update turns both notifiers off.
        fMask = w && msg ? mask : 0;
        // The notifiers are made once, on the calling thread, and kept for later calls. A new
        // QSocketNotifier starts enabled, so each is switched off until Update decides.
        if (!fRead) {
            fRead = new QSocketNotifier(static_cast<qintptr>(fHandle), QSocketNotifier::Read);
            fRead->setEnabled(false);
            QObject::connect(fRead, &QSocketNotifier::activated, [this] { OnReadable(); });
            fWrite = new QSocketNotifier(static_cast<qintptr>(fHandle), QSocketNotifier::Write);
            fWrite->setEnabled(false);
            QObject::connect(fWrite, &QSocketNotifier::activated, [this] { OnWritable(); });
        }
        Update();
    }

    // Derives both notifier states from the flags, so it has to follow each change of a flag or
    // the mask. The notifiers are level-triggered: one left on after a report would fire again on
    // every loop pass until the data is read.
    void Update()
    {
        const bool wantRead = !fClosePosted && !fReadPosted && (fMask & (FD_READ | FD_CLOSE | FD_ACCEPT));
        // An open socket is writable nearly all the time, so this side is watched only during a
        // connect or after a send was refused with EAGAIN.
        const bool wantWrite = (fConnectPending && (fMask & FD_CONNECT)) || (fWriteBlocked && (fMask & FD_WRITE));
        if (fRead->isEnabled() != wantRead)
            fRead->setEnabled(wantRead);
        if (fWrite->isEnabled() != wantWrite)
            fWrite->setEnabled(wantWrite);
    }

    // fRead is null until the first Select, and Update dereferences both notifiers. Before that
    // only the flag is kept, and Select applies it.
    void ConnectStarted() { fConnectPending = true; if (fRead) Update(); }
    void SendBlocked() { fWriteBlocked = true; if (fRead) Update(); }
    // A receive call makes room for the next FD_READ. If 5000 bytes wait and 1460 are read, the
    // notifier fires again for the remaining 3540.
    void Received() { if (fReadPosted) { fReadPosted = false; if (fRead) Update(); } }

private:
    void Post(uint16_t ev, uint16_t err)
    {
        if (fWindow && fMsg)
            fWindow->Post(fMsg, static_cast<uintptr_t>(fHandle), MakeSelectLParam(ev, err), fValid);
    }

    // Reading SO_ERROR also clears it, so an event has to take the value once and keep it.
    int SocketError()
    {
        int e = 0;
        socklen_t l = sizeof(e);
        if (::getsockopt(static_cast<int>(fHandle), SOL_SOCKET, SO_ERROR, &e, &l) != 0)
            return ErrnoToWsa(errno);
        return e ? ErrnoToWsa(e) : 0;
    }

    void OnReadable()
    {
        if (fConnectPending)
            return; // the connect outcome comes through the write side
        // With FD_ACCEPT in the mask, readiness means a waiting connection, so the end-of-session
        // checks below do not apply.
        if (fMask & FD_ACCEPT) {
            fReadPosted = true;
            Update();
            Post(FD_ACCEPT, 0);
            return;
        }
        // POLLRDHUP has to be requested, while POLLHUP and POLLERR are reported anyway. The zero
        // timeout makes this a look at the current state, without waiting.
        pollfd p{static_cast<int>(fHandle), POLLIN | POLLRDHUP, 0};
        ::poll(&p, 1, 0);
        int type = 0;
        socklen_t tl = sizeof(type);
        ::getsockopt(static_cast<int>(fHandle), SOL_SOCKET, SO_TYPE, &type, &tl);
        // Only a stream has a session that can end. On a datagram socket POLLERR is just a pending
        // error, and control goes on to the read report.
        if (type == SOCK_STREAM && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            // The peer ended the session; bytes still waiting are read by the
            // close handler.
            fClosePosted = true;
            Update();
            if (fMask & FD_CLOSE)
                Post(FD_CLOSE, static_cast<uint16_t>(SocketError()));
            return;
        }
        // Set before the post, so no further FD_READ follows until wsRecv or wsRecvFrom has been
        // called.
        fReadPosted = true;
        Update();
        if (fMask & FD_READ)
            Post(FD_READ, 0);
    }

    void OnWritable()
    {
        if (fConnectPending) {
            // The flag falls first, so Update switches the write notifier off unless a send is
            // blocked too, and one connect is reported once.
            fConnectPending = false;
            Update();
            const int err = SocketError();
            if (err == 10054) {
                // Established, then reset before we looked: a connect that
                // succeeded followed by the close.
                Post(FD_CONNECT, 0);
                fClosePosted = true;
                Update();
                if (fMask & FD_CLOSE)
                    Post(FD_CLOSE, 10054);
                return;
            }
            // err is 0 when the connect succeeded; a refused one arrives as FD_CONNECT with 10061.
            Post(FD_CONNECT, static_cast<uint16_t>(err));
            return;
        }
        // Several refused sends share one FD_WRITE, and the next report needs another EAGAIN.
        fWriteBlocked = false;
        Update();
        Post(FD_WRITE, 0);
    }

    TSocketHandle fHandle;
    std::shared_ptr<bool> fValid;
    TSocketWindow* fWindow = nullptr;
    uint32_t fMsg = 0;
    uint32_t fMask = 0;
    QSocketNotifier* fRead = nullptr;
    QSocketNotifier* fWrite = nullptr;
    bool fConnectPending = false;
    bool fWriteBlocked = false;
    // Holds the read notifier off from a read report until the next receive call.
    bool fReadPosted = false;
    // Not reset anywhere: once the session has ended, the read notifier stays off for the rest of
    // the selector's life.
    bool fClosePosted = false;
};

QMutex gSelectorLock;
QHash<TSocketHandle, TSelector*> gSelectors;

// The lock covers the lookup only. The returned pointer is good as long as no other thread closes
// the handle, since wsCloseSocket deletes the selector.
TSelector* FindSelector(TSocketHandle s)
{
    QMutexLocker l(&gSelectorLock);
    return gSelectors.value(s, nullptr);
}

// Reads errno, so nothing that could change it may run between the failed call and this one.
// Callers return its -1 directly.
int Fail()
{
    tLastError = ErrnoToWsa(errno);
    return -1;
}

} // namespace

TSocketWindow::TSocketWindow(std::function<void(TMessage&)> aWndProc)
    : fWndProc(std::move(aWndProc))
{
}

TSocketWindow::~TSocketWindow()
{
    // Messages still queued are dropped before fWndProc is destroyed.
    QCoreApplication::removePostedEvents(this, MessageEventType);
}

// Only queues the message; the callback runs later, on the thread the window lives on. postEvent
// takes ownership of the event.
void TSocketWindow::Post(uint32_t Msg, uintptr_t WParam, intptr_t LParam, std::shared_ptr<bool> Valid)
{
    TMessage m;
    m.Msg = Msg;
    m.WParam = WParam;
    m.LParam = LParam;
    QCoreApplication::postEvent(this, new TMessageEvent(m, std::move(Valid)));
}

bool TSocketWindow::event(QEvent* e)
{
    if (e->type() != MessageEventType)
        return QObject::event(e);
    auto* me = static_cast<TMessageEvent*>(e);
    // Tested at delivery and not at posting, because the socket may be closed while the message
    // waits. Returning true consumes the stale message.
    if (me->Valid && !*me->Valid)
        return true;
    // The callback takes a non-const reference, so it gets a copy it can change.
    TMessage m = me->Msg;
    fWndProc(m);
    return true;
}

int LastError() { return tLastError; }
void SetLastError(int Code) { tLastError = Code; }

// Several errno values share a number, for example EBADF and ENOTSOCK (10038) or ECONNRESET and
// EPIPE (10054), so the mapping cannot be reversed. Unlisted values become 10022, which keeps a
// failure from turning into 0.
int ErrnoToWsa(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10038;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    // EWOULDBLOCK has the same value on Linux, so it needs no label of its own; a second one would
    // not compile.
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return 10022;
    }
}

// Also covers numbers that ErrnoToWsa does not produce, such as 10093 and 11001 to 11004. Unlisted
// numbers get a fixed text, so the result is not empty.
QString ErrorText(int Code)
{
    switch (Code) {
    case 0: return QStringLiteral("No Error");
    case 10004: return QStringLiteral("Interrupted system call");
    case 10009: return QStringLiteral("Bad file number");
    case 10013: return QStringLiteral("Permission denied");
    case 10014: return QStringLiteral("Bad address");
    case 10022: return QStringLiteral("Invalid argument");
    case 10024: return QStringLiteral("Too many open files");
    case 10035: return QStringLiteral("Operation would block");
    case 10036: return QStringLiteral("Operation now in progress");
    case 10037: return QStringLiteral("Operation already in progress");
    case 10038: return QStringLiteral("Socket operation on non-socket");
    case 10039: return QStringLiteral("Destination address required");
    case 10040: return QStringLiteral("Message too long");
    case 10041: return QStringLiteral("Protocol wrong type for socket");
    case 10042: return QStringLiteral("Protocol not available");
    case 10043: return QStringLiteral("Protocol not supported");
    case 10044: return QStringLiteral("Socket type not supported");
    case 10045: return QStringLiteral("Operation not supported on socket");
    case 10046: return QStringLiteral("Protocol family not supported");
    case 10047: return QStringLiteral("Address family not supported by protocol family");
    case 10048: return QStringLiteral("Address already in use");
    case 10049: return QStringLiteral("Address not available");
    case 10050: return QStringLiteral("Network is down");
    case 10051: return QStringLiteral("Network is unreachable");
    case 10052: return QStringLiteral("Network dropped connection on reset");
    case 10053: return QStringLiteral("Connection aborted");
    case 10054: return QStringLiteral("Connection reset by peer");
    case 10055: return QStringLiteral("No buffer space available");
    case 10056: return QStringLiteral("Socket is already connected");
    case 10057: return QStringLiteral("Socket is not connected");
    case 10058: return QStringLiteral("Can't send after socket shutdown");
    case 10059: return QStringLiteral("Too many references: can't splice");
    case 10060: return QStringLiteral("Connection timed out");
    case 10061: return QStringLiteral("Connection refused");
    case 10062: return QStringLiteral("Too many levels of symbolic links");
    case 10063: return QStringLiteral("File name too long");
    case 10064: return QStringLiteral("Host is down");
    case 10065: return QStringLiteral("No route to host");
    case 10066: return QStringLiteral("Directory not empty");
    case 10067: return QStringLiteral("Too many processes");
    case 10068: return QStringLiteral("Too many users");
    case 10069: return QStringLiteral("Disc quota exceeded");
    case 10070: return QStringLiteral("Stale NFS file handle");
    case 10071: return QStringLiteral("Too many levels of remote in path");
    case 10091: return QStringLiteral("Network sub-system is unusable");
    case 10092: return QStringLiteral("WinSock DLL cannot support this application");
    case 10093: return QStringLiteral("WinSock not initialized");
    case 10108: return QStringLiteral("Service not found");
    case 11001: return QStringLiteral("Host not found");
    case 11002: return QStringLiteral("Non-authoritative host not found");
    case 11003: return QStringLiteral("Non-recoverable error");
    case 11004: return QStringLiteral("No Data");
    default: return QStringLiteral("Not a WinSock error");
    }
}

QString ErrorTextWithCode(int Code)
{
    // 10061 gives "Connection refused (#10061)".
    return ErrorText(Code) + QStringLiteral(" (#") + QString::number(Code) + QStringLiteral(")");
}

TSocketHandle wsSocket(int af, int type, int proto)
{
    // 23 is Winsock's number for AF_INET6. Linux uses another, so it is translated before the
    // call.
    if (af == 23)
        af = AF_INET6;
    // Sockets made here are non-blocking: a call that would wait fails with 10035 instead, and the
    // selector reports when to go on. Close-on-exec keeps the descriptor out of programs the
    // process starts.
    const int s = ::socket(af, type | SOCK_NONBLOCK | SOCK_CLOEXEC, proto);
    if (s < 0)
        return Fail();
    return s;
}

int wsConnect(TSocketHandle s, const sockaddr* a, int len)
{
    const int r = ::connect(static_cast<int>(s), a, static_cast<socklen_t>(len));
    if (r == 0 || errno == EINPROGRESS) {
        // Winsock reports the outcome of every stream connect as an event.
        int type = 0;
        socklen_t tl = sizeof(type);
        ::getsockopt(static_cast<int>(s), SOL_SOCKET, SO_TYPE, &type, &tl);
        if (type == SOCK_STREAM) {
            // The selector has to exist by now. If wsAsyncSelect first comes after wsConnect, the
            // pending connect is not recorded and no FD_CONNECT follows.
            if (TSelector* sel = FindSelector(s))
                sel->ConnectStarted();
        }
        if (r == 0)
            return 0;
        // Winsock reports a connect under way as 10035, so the number is set here and not through
        // ErrnoToWsa, which would turn EINPROGRESS into 10036.
        tLastError = 10035;
        return -1;
    }
    return Fail();
}

int wsBind(TSocketHandle s, const sockaddr* a, int len)
{
    return ::bind(static_cast<int>(s), a, static_cast<socklen_t>(len)) == 0 ? 0 : Fail();
}

int wsCloseSocket(TSocketHandle s)
{
    TSelector* sel = nullptr;
    {
        QMutexLocker l(&gSelectorLock);
        sel = gSelectors.take(s);
    }
    // Deleted before the close, so no notifier watches a number the kernel can hand out again.
    // This belongs on the thread that called wsAsyncSelect, where the notifiers live.
    delete sel;
    return ::close(static_cast<int>(s)) == 0 ? 0 : Fail();
}

int wsShutdown(TSocketHandle s, int how)
{
    return ::shutdown(static_cast<int>(s), how) == 0 ? 0 : Fail();
}

int wsSend(TSocketHandle s, const void* buf, int len, int flags)
{
    // Flag bit 1 becomes MSG_OOB and other flags are ignored. MSG_NOSIGNAL makes a write to a
    // closed connection fail with EPIPE, reported as 10054, instead of raising SIGPIPE, which ends
    // the process by default.
    const ssize_t r = ::send(static_cast<int>(s), buf, static_cast<size_t>(len), (flags & 1 ? MSG_OOB : 0) | MSG_NOSIGNAL);
    if (r >= 0)
        return static_cast<int>(r);
    // The selector's work may overwrite errno, so it is kept and put back for Fail.
    const int e = errno;
    if (e == EAGAIN)
        if (TSelector* sel = FindSelector(s))
            sel->SendBlocked();
    errno = e;
    return Fail();
}

int wsSendTo(TSocketHandle s, const void* buf, int len, int flags, const sockaddr* to, int tolen)
{
    const ssize_t r = ::sendto(static_cast<int>(s), buf, static_cast<size_t>(len), (flags & 1 ? MSG_OOB : 0) | MSG_NOSIGNAL,
                               to, static_cast<socklen_t>(tolen));
    if (r >= 0)
        return static_cast<int>(r);
    const int e = errno;
    if (e == EAGAIN)
        if (TSelector* sel = FindSelector(s))
            sel->SendBlocked();
    errno = e;
    return Fail();
}

int wsRecv(TSocketHandle s, void* buf, int len, int flags)
{
    // A flags value of exactly 2 peeks and leaves the bytes queued; other values read normally.
    const ssize_t r = ::recv(static_cast<int>(s), buf, static_cast<size_t>(len), flags == 2 ? MSG_PEEK : 0);
    const int e = errno;
    // Told after each attempt, even a failed or peeking one. Otherwise a handler that got 10035
    // would receive no further FD_READ.
    if (TSelector* sel = FindSelector(s))
        sel->Received();
    if (r >= 0)
        return static_cast<int>(r);
    errno = e;
    return Fail();
}

int wsRecvFrom(TSocketHandle s, void* buf, int len, int flags, sockaddr* from, int* fromlen)
{
    // The length passes through a socklen_t local and goes back to the caller only on success.
    socklen_t fl = fromlen ? static_cast<socklen_t>(*fromlen) : 0;
    const ssize_t r = ::recvfrom(static_cast<int>(s), buf, static_cast<size_t>(len), flags == 2 ? MSG_PEEK : 0, from,
                                 fromlen ? &fl : nullptr);
    const int e = errno;
    if (TSelector* sel = FindSelector(s))
        sel->Received();
    if (r >= 0) {
        if (fromlen)
            *fromlen = static_cast<int>(fl);
        return static_cast<int>(r);
    }
    errno = e;
    return Fail();
}

int wsIoctlFionread(TSocketHandle s, unsigned long* count)
{
    // FIONREAD writes an int, so passing count itself would fill only half of a 64-bit unsigned
    // long.
    int n = 0;
    if (s < 0) {
        tLastError = 10038;
        return -1;
    }
    if (::ioctl(static_cast<int>(s), FIONREAD, &n) != 0)
        return Fail();
    *count = static_cast<unsigned long>(n);
    return 0;
}

int wsSetSockOpt(TSocketHandle s, int level, int name, const void* val, int len)
{
    if (s < 0) {
        tLastError = 10038;
        return -1;
    }
    return ::setsockopt(static_cast<int>(s), level, name, val, static_cast<socklen_t>(len)) == 0 ? 0 : Fail();
}

int wsGetSockOpt(TSocketHandle s, int level, int name, void* val, int* len)
{
    if (s < 0) {
        tLastError = 10038;
        return -1;
    }
    // *len is the room at val on entry and the size of the value on return; a failure leaves it
    // unchanged.
    socklen_t l = static_cast<socklen_t>(*len);
    if (::getsockopt(static_cast<int>(s), level, name, val, &l) != 0)
        return Fail();
    *len = static_cast<int>(l);
    return 0;
}

int wsGetSockName(TSocketHandle s, sockaddr* a, int* len)
{
    if (s < 0) {
        tLastError = 10038;
        return -1;
    }
    // An address longer than the given room is cut, while *len still receives its full size.
    socklen_t l = static_cast<socklen_t>(*len);
    if (::getsockname(static_cast<int>(s), a, &l) != 0)
        return Fail();
    *len = static_cast<int>(l);
    return 0;
}

int wsGetPeerName(TSocketHandle s, sockaddr* a, int* len)
{
    if (s < 0) {
        tLastError = 10038;
        return -1;
    }
    socklen_t l = static_cast<socklen_t>(*len);
    // Fails with 10057 while the socket has no peer.
    if (::getpeername(static_cast<int>(s), a, &l) != 0)
        return Fail();
    *len = static_cast<int>(l);
    return 0;
}

int wsGetHostName(char* buf, int len)
{
    return ::gethostname(buf, static_cast<size_t>(len)) == 0 ? 0 : Fail();
}

// Creates the selector on the first call for a handle. Later calls replace window, message and
// mask but keep the record of a pending connect, blocked send or posted close. A zero Mask stops
// the reports, yet the selector remains until wsCloseSocket.
int wsAsyncSelect(TSocketHandle s, TSocketWindow* Window, uint32_t Msg, uint32_t Mask)
{
    if (s < 0) {
        tLastError = 10038;
        return -1;
    }
    TSelector* sel = nullptr;
    {
        QMutexLocker l(&gSelectorLock);
        sel = gSelectors.value(s, nullptr);
        if (!sel) {
            sel = new TSelector(s);
            gSelectors.insert(s, sel);
        }
    }
    // Runs outside the table lock, and its thread becomes the home of the notifiers, so it needs
    // an event loop.
    sel->Select(Window, Msg, Mask);
    return 0;
}

} // namespace socket_standin

namespace socket_standin {

class TNetChangeWatch::TImpl
{
public:
    explicit TImpl(bool Routing) : fRouting(Routing) {}
    ~TImpl() { Stop(); }

    bool Arm(TSocketWindow* w, uint32_t msg, uintptr_t wparam, uint16_t ev)
    {
        fWindow = w;
        fMsg = msg;
        fWParam = wparam;
        fEvent = ev;
        // A watch already waiting is kept; it will report to the target just stored.
        if (fFd >= 0)
            return true;
        fFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fFd < 0) {
            tLastError = ErrnoToWsa(errno);
            return false;
        }
        sockaddr_nl a{};
        a.nl_family = AF_NETLINK;
        // The groups select what the kernel sends: route changes or address changes, in both cases
        // for IPv4 and IPv6.
        a.nl_groups = fRouting ? (RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE)
                               : (RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
        if (::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            tLastError = ErrnoToWsa(errno);
            Stop();
            return false;
        }
        fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read);
        QObject::connect(fNotifier, &QSocketNotifier::activated, [this] { OnChange(); });
        return true;
    }

private:
    void OnChange()
    {
        char buf[8192];
        // Only the fact of a change counts, so the contents are thrown away. The socket is
        // non-blocking, so the loop ends once it is drained.
        while (::recv(fFd, buf, sizeof(buf), 0) > 0) {
        }
        // One notification per request, as the system's change requests do.
        TSocketWindow* w = fWindow;
        const uint32_t msg = fMsg;
        const uintptr_t wp = fWParam;
        const uint16_t ev = fEvent;
        fNotifier->setEnabled(false);
        // The notifier is still emitting the signal that led here, so it is deleted later, from
        // the event loop.
        fNotifier->deleteLater();
        fNotifier = nullptr;
        ::close(fFd);
        fFd = -1;
        // Posted last, when the watch is already unarmed, so the handler of the message can call
        // Arm again.
        if (w && msg)
            w->Post(msg, wp, MakeSelectLParam(ev, 0));
    }

    void Stop()
    {
        // The notifier goes before its descriptor is closed. Deleting a null one is harmless, so
        // Stop also serves a failed bind and an unarmed watch.
        delete fNotifier;
        fNotifier = nullptr;
        if (fFd >= 0)
            ::close(fFd);
        fFd = -1;
    }

    bool fRouting;
    int fFd = -1;
    QSocketNotifier* fNotifier = nullptr;
    // Not owned; the window has to outlive an armed watch.
    TSocketWindow* fWindow = nullptr;
    uint32_t fMsg = 0;
    uintptr_t fWParam = 0;
    uint16_t fEvent = 0;
};

TNetChangeWatch::TNetChangeWatch(bool Routing) : fImpl(new TImpl(Routing)) {}
TNetChangeWatch::~TNetChangeWatch() { delete fImpl; }
bool TNetChangeWatch::Arm(TSocketWindow* Window, uint32_t Msg, uintptr_t WParam, uint16_t Event)
{
    return fImpl->Arm(Window, Msg, WParam, Event);
}

} // namespace socket_standin
