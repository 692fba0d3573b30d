/*
 * Offers a Winsock-style socket interface on POSIX sockets and Qt, with FD_* events delivered as
 * posted window messages. A handle leads through a shared table to an entry that holds the
 * descriptor and its event state. WSAAsyncSelect gives the entry a watcher that turns readiness
 * into messages, and the matching accept, read or blocked send arms the watcher again. Gracefully
 * closed descriptors go to a drainer thread, and asynchronous name lookups run on detached threads
 * that post their result. Error codes are translated to the WSA numbers and kept per thread.
 */
#include "net/winsock_binding.h"

#include "net/net_types.h"

#include <QHash>
#include <QtEndian>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <chrono>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <vector>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

using namespace WinsockBinding;

namespace {

// Each thread has its own last error, so a lookup thread cannot report through it; StartAsync puts
// the error into the posted message instead.
thread_local int tLastError = 0;

// Atomic so that EnsureLoaded can test it without the lock on every call. It is written, and
// gStartupCount is changed, under WinsockLock.
std::atomic<bool> gLoaded{false};
int gStartupCount = 0;
TWSAData gStartupData;

void SetErr(int aCode) { tLastError = aCode; }
// Has to be called straight after the failing system call, because any other call in between may
// overwrite errno.
int FailErrno() { tLastError = ErrorFromErrno(errno); return SOCKET_ERROR; }

class TSockWatcher;

// What the binding knows about one socket. AddEntry sets Fd, Type and Handle before the entry
// enters the table, and they are read without Lock afterwards; the flags and the selection change
// under Lock. The entry does not close its descriptor when it dies: closesocket or the drainer
// does that.
struct TSockEntry
{
    int Fd = -1;
    TSocket Handle = INVALID_SOCKET;
    int Type = SOCK_STREAM;
    std::mutex Lock;
    // Mirrors the descriptor's O_NONBLOCK flag, so code that changes the flag has to change both.
    // connect and accept choose their behaviour by it.
    bool NonBlocking = false;
    bool Listening = false;
    // True from a non-blocking connect that is under way until OnWrite learns its outcome.
    bool Connecting = false;
    bool Connected = false;
    bool CloseReported = false;
    // An FD_READ is outstanding, or data was seen that nobody asked about. It keeps the read
    // notifier off until a receive call, a new selection or HoldReadReports clears it.
    bool ReadPending = false;
    bool AcceptPending = false;
    // Set by SendResult when a send would block, and cleared by OnWrite when it reports FD_WRITE.
    // Writability is therefore reported once after each blocked send and not whenever there is
    // room.
    bool WriteWanted = false;
    bool ShutSend = false;
    bool ReadHeld = false; // FD_READ held back by HoldReadReports
    int CloseError = 0; // a reset taken by the close report, given to later reads
    TNetWndHandle Wnd = 0;
    quint32 Msg = 0;
    qint32 Mask = 0;
    // A QPointer, so it turns null when the watcher is deleted. The watcher in turn holds the
    // entry weakly, and neither keeps the other alive.
    QPointer<TSockWatcher> Watcher;
};
using TEntryPtr = std::shared_ptr<TSockEntry>;

// The events selected and not held back (entry locked by caller).
qint32 ReportedEvents(const TSockEntry& e)
{
    // With FD_READ and FD_CLOSE selected and reads held, only FD_CLOSE remains. The Mask itself is
    // kept, so releasing the hold brings FD_READ back without a new selection.
    return e.ReadHeld ? (e.Mask & ~qint32(FD_READ)) : e.Mask;
}

std::mutex gTableLock;
std::unordered_map<int, TEntryPtr> gTable;
quint32 gGeneration = 0;

TEntryPtr Lookup(TSocket s)
{
    if (s == INVALID_SOCKET)
        return nullptr;
    std::lock_guard guard(gTableLock);
    // The low 32 bits of a handle are the descriptor, which is the table key. Comparing the whole
    // handle then rejects a stale one whose descriptor number has since been given to another
    // socket.
    auto it = gTable.find(int(quint32(s & 0xFFFFFFFFu)));
    if (it == gTable.end() || it->second->Handle != s)
        return nullptr;
    return it->second;
}

// The returned shared pointer keeps the entry alive for the caller even if another thread takes
// the handle out of the table meanwhile. The descriptor is not protected in this way.
TEntryPtr LookupOrFail(TSocket s)
{
    TEntryPtr e = Lookup(s);
    if (!e)
        SetErr(WSAENOTSOCK);
    return e;
}

TEntryPtr AddEntry(int aFd, int aType)
{
    auto e = std::make_shared<TSockEntry>();
    e->Fd = aFd;
    e->Type = aType;
    std::lock_guard guard(gTableLock);
    // The generation skips 0 and 0xFFFFFFFF when the counter comes round, so the upper half of a
    // handle is never all zeros or all ones. Descriptor 7 in generation 3 gives the handle
    // 0x0000000300000007.
    if (++gGeneration == 0 || gGeneration == 0xFFFFFFFFu)
        gGeneration = 1;
    e->Handle = (TSocket(gGeneration) << 32) | TSocket(quint32(aFd));
    gTable[aFd] = e;
    return e;
}

void Post(const TSockEntry& e, int aEvent, int aError)
{
    // Events that are not selected, or are held back, are dropped here, not queued. Callers can
    // therefore post without testing the mask, but must set the state flags themselves.
    if (e.Wnd && (ReportedEvents(e) & aEvent))
        NetPostMessage(e.Wnd, e.Msg, e.Handle, WSAMAKESELECTREPLY(aEvent, aError));
}

// Returns an errno value, not a WSA number, so callers still have to translate it. Reading
// SO_ERROR also clears it on the socket, so a second call would see 0.
int SocketError(int aFd)
{
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(aFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

// Watches one descriptor for the thread that selected it and turns readiness
// into the FD_* messages, one at a time per kind as the socket library does.
class TSockWatcher : public QObject
{
public:
    explicit TSockWatcher(const TEntryPtr& aEntry)
        : fEntry(aEntry), fRead(QSocketNotifier::Read, this), fWrite(QSocketNotifier::Write, this)
    {
        // Given their descriptor this way the notifiers start disabled: made
        // with it, each would be registered with the loop and taken off again
        // at once, a wake-up of the loop each time.
        fRead.setSocket(qintptr(aEntry->Fd));
        fWrite.setSocket(qintptr(aEntry->Fd));
        QObject::connect(&fRead, &QSocketNotifier::activated, this, [this] { OnRead(); });
        QObject::connect(&fWrite, &QSocketNotifier::activated, this, [this] { OnWrite(); });
    }

    // Sets both notifiers from the entry's state (entry locked by caller).
    void Apply(TSockEntry& e)
    {
        // Reading is watched only while no earlier read or accept report is outstanding. The
        // notifiers fire for as long as the condition lasts, so leaving one on after a report
        // would flood the event loop until the application acted. A stream that is neither
        // listening nor connected is not watched for reading, while a datagram socket is watched
        // without being connected.
        const bool stream = e.Type == SOCK_STREAM;
        const qint32 mask = ReportedEvents(e);
        const bool wantRead = (mask & (FD_READ | FD_CLOSE | FD_ACCEPT)) && !e.Connecting && !e.CloseReported
            && !e.ReadPending && !e.AcceptPending && (e.Listening || e.Connected || !stream);
        // A connect under way is watched for any selection, even one without FD_CONNECT, because
        // OnWrite is what moves the entry from Connecting to Connected.
        const bool wantWrite = e.Mask && (e.Connecting || (e.WriteWanted && (mask & FD_WRITE)));
        // Comparing first avoids registering a notifier with the event loop again when nothing
        // changed.
        if (fRead.isEnabled() != wantRead)
            fRead.setEnabled(wantRead);
        if (fWrite.isEnabled() != wantWrite)
            fWrite.setEnabled(wantWrite);
    }

private:
    void OnRead()
    {
        TEntryPtr e = fEntry.lock();
        // Switched off before anything else, so that every early return below leaves the notifier
        // quiet. It comes on again through Apply.
        fRead.setEnabled(false);
        if (!e)
            return;
        std::lock_guard guard(e->Lock);
        if (e->Listening) {
            if (!e->AcceptPending && (e->Mask & FD_ACCEPT)) {
                e->AcceptPending = true;
                Post(*e, FD_ACCEPT, 0);
            }
            return;
        }
        if (e->CloseReported)
            return;
        // A datagram socket is not peeked: an empty datagram also reads as 0 bytes and would be
        // taken for the end of a stream.
        if (e->Type != SOCK_STREAM) {
            e->ReadPending = true;
            Post(*e, FD_READ, 0);
            return;
        }
        char c;
        // Peeking one byte tells waiting data from an ended or reset stream without taking
        // anything from the application.
        const ssize_t n = ::recv(e->Fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            // Further reads are reported only after the application read.
            if (ReportedEvents(*e) & FD_READ) {
                e->ReadPending = true;
                Post(*e, FD_READ, 0);
            } else {
                // Happens when, for example, only FD_CLOSE is selected. The flag still has to be
                // set, or the next Apply would turn the notifier on and the same unread data would
                // fire it again at once.
                e->ReadPending = true;
            }
            return;
        }
        // A false alarm: nothing is there after all, so Apply turns the notifier back on.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Apply(*e);
            return;
        }
        const int err = n == 0 ? 0 : ErrorFromErrno(errno);
        // Stops further read watching for good, since an ended stream stays readable. The error
        // goes into CloseError because the peek took it off the descriptor, and RecvResult hands
        // it out later.
        e->CloseReported = true;
        e->CloseError = err;
        Post(*e, FD_CLOSE, err);
    }

    void OnWrite()
    {
        TEntryPtr e = fEntry.lock();
        fWrite.setEnabled(false);
        if (!e)
            return;
        std::lock_guard guard(e->Lock);
        if (e->Connecting) {
            e->Connecting = false;
            // The descriptor turns writable both when a connect succeeds and when it fails; the
            // pending socket error tells which.
            const int err = SocketError(e->Fd);
            if (err == 0) {
                e->Connected = true;
                Post(*e, FD_CONNECT, 0);
                // The first FD_WRITE follows the connect without a blocked send, so that an
                // application waiting for it can start sending.
                Post(*e, FD_WRITE, 0);
            } else if (err == ECONNRESET || err == EPIPE) {
                // Established, then reset before the loop looked: the socket
                // library reports the connect, then the reset as a close.
                // Reading the error cleared it, so later reads get it again.
                e->Connected = true;
                e->CloseReported = true;
                e->CloseError = WSAECONNRESET;
                Post(*e, FD_CONNECT, 0);
                Post(*e, FD_CLOSE, WSAECONNRESET);
            } else {
                Post(*e, FD_CONNECT, ErrorFromErrno(err));
            }
            // Connected is now set after a success, so this is where read watching begins. After a
            // failure Connected stays false and both notifiers remain off.
            Apply(*e);
            return;
        }
        if (e->WriteWanted) {
            e->WriteWanted = false;
            Post(*e, FD_WRITE, 0);
        }
    }

    // Weak because the entry points back at the watcher; a slot that runs after the entry is gone
    // finds null and does nothing.
    std::weak_ptr<TSockEntry> fEntry;
    QSocketNotifier fRead;
    QSocketNotifier fWrite;
};

// Re-applies the notifier state on the watcher's thread (entry not locked).
void Reapply(const TEntryPtr& e)
{
    TSockWatcher* w;
    {
        std::lock_guard guard(e->Lock);
        w = e->Watcher.data();
    }
    if (!w)
        return;
    // Notifiers may only be switched on the thread they live on. From another thread the change is
    // queued there, and it reads the entry's state when it runs, so several queued calls all end
    // in the latest state.
    if (w->thread() == QThread::currentThread()) {
        std::lock_guard guard(e->Lock);
        w->Apply(*e);
    } else {
        std::weak_ptr<TSockEntry> weak = e;
        // With the watcher as context Qt discards the queued call if the watcher is deleted first.
        // The weak pointer does the same for the entry.
        QMetaObject::invokeMethod(w, [w, weak] {
            if (TEntryPtr p = weak.lock()) {
                std::lock_guard guard(p->Lock);
                w->Apply(*p);
            }
        }, Qt::QueuedConnection);
    }
}

void DropWatcher(TSockWatcher* w)
{
    if (!w)
        return;
    // A notifier must be taken down on its own thread, so from elsewhere the deletion is left to
    // that thread's event loop.
    if (w->thread() == QThread::currentThread())
        delete w;
    else
        w->deleteLater();
}

void EnsureLoaded()
{
    if (gLoaded.load(std::memory_order_acquire))
        return;
    std::lock_guard guard(WinsockLock());
    // Tested again under the lock, as another thread may have finished loading while this one
    // waited.
    if (gLoaded)
        return;
    gLoaded = true;
    // WSAStartup takes WinsockLock again while it is held here, so TNetCriticalSection has to
    // allow the same thread to enter twice. UnloadWinsock relies on the same when it calls
    // WSACleanup.
    const int res = WSAStartup(quint16(ReqVerLow | (quint16(ReqVerHigh) << 8)), &gStartupData);
    if (res != 0)
        throw ESocketAPIException(QStringLiteral("Winsock startup error ws2_32.dll - ") + WinsockErrorTextWithCode(res));
}

struct TErrText
{
    int Code;
    const char* Text;
};
const TErrText kErrTexts[] = {
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Connection aborted"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {10108, "Service not found"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No Data"},
};

// Must be called before anything else can change errno, because EAI_SYSTEM means that the real
// cause is in errno. Codes without a case of their own become WSANO_RECOVERY.
int ErrorFromGai(int aGai)
{
    switch (aGai) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_MEMORY: return WSA_NOT_ENOUGH_MEMORY;
    case EAI_BADFLAGS: return WSAEINVAL;
    case EAI_SYSTEM: return ErrorFromErrno(errno);
    default: return WSANO_RECOVERY;
    }
}

// A host record packed into one buffer: the record, the pointer lists, the
// addresses and the name.
int PackHostent(const QByteArray& aName, int aType, int aLen, const QList<QByteArray>& aAddrs, char* aBuf,
                int aBufLen)
{
    // The list has one pointer more than there are addresses, for the closing null, and the alias
    // list consists of that null alone. A buffer that is too small is left untouched and the size
    // needed comes back negated, which StartAsync turns into the size it reports with WSAENOBUFS.
    const size_t need = sizeof(hostent) + sizeof(char*) /*aliases*/ + sizeof(char*) * size_t(aAddrs.size() + 1)
        + size_t(aLen) * size_t(aAddrs.size()) + size_t(aName.size()) + 1;
    if (!aBuf || size_t(aBufLen) < need)
        return -int(need);
    auto* h = reinterpret_cast<hostent*>(aBuf);
    // The pointer lists come directly after the record so that they stay aligned; the addresses
    // and the name, which are bytes, follow. The buffer itself has to be aligned for a hostent.
    char* p = aBuf + sizeof(hostent);
    auto** aliases = reinterpret_cast<char**>(p);
    aliases[0] = nullptr;
    p += sizeof(char*);
    auto** list = reinterpret_cast<char**>(p);
    p += sizeof(char*) * size_t(aAddrs.size() + 1);
    for (qsizetype i = 0; i < aAddrs.size(); ++i) {
        std::memcpy(p, aAddrs[i].constData(), size_t(aLen));
        list[i] = p;
        p += aLen;
    }
    list[aAddrs.size()] = nullptr;
    // The extra byte copies the terminating zero that QByteArray keeps behind its data.
    std::memcpy(p, aName.constData(), size_t(aName.size()) + 1);
    h->h_name = p;
    h->h_aliases = aliases;
    h->h_addrtype = aType;
    h->h_length = aLen;
    h->h_addr_list = list;
    return int(need);
}

std::atomic<TNameLookup> gNameLookup{nullptr};
std::atomic<THostNameQuery> gHostNameQuery{nullptr};

// Looks up IPv4 addresses of a name; returns the error number.
int ResolveByName(const char* aName, QByteArray& aCanon, QList<QByteArray>& aAddrs)
{
    // An installed lookup replaces the system resolver completely, and the name asked for is then
    // also the canonical one. Success without addresses counts as WSANO_DATA on both paths, so 0
    // always comes with at least one address.
    if (const TNameLookup lookup = gNameLookup.load()) {
        aCanon = QByteArray(aName);
        const int err = lookup(aName, aAddrs);
        return err != 0 ? err : aAddrs.isEmpty() ? WSANO_DATA : 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing every address once per type; repeats
    // that still occur are dropped below.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(aName, nullptr, &hints, &res);
    if (rc != 0)
        return ErrorFromGai(rc);
    aCanon = res->ai_canonname ? QByteArray(res->ai_canonname) : QByteArray(aName);
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET)
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        QByteArray a(reinterpret_cast<const char*>(&sin->sin_addr), 4);
        if (!aAddrs.contains(a))
            aAddrs.append(a);
    }
    ::freeaddrinfo(res);
    return aAddrs.isEmpty() ? WSANO_DATA : 0;
}

// Takes the raw address bytes in network order and refuses a length that does not fit the family,
// so the copies below cannot overrun. NI_NAMEREQD makes an address without a name fail, where the
// call would otherwise return its numeric text.
int ResolveByAddr(const char* aAddr, int aLen, int aType, QByteArray& aName)
{
    sockaddr_storage ss{};
    socklen_t slen;
    if (aType == AF_INET && aLen == 4) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
        sin->sin_family = AF_INET;
        std::memcpy(&sin->sin_addr, aAddr, 4);
        slen = sizeof(sockaddr_in);
    } else if (aType == AF_INET6 && aLen == 16) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
        sin6->sin6_family = AF_INET6;
        std::memcpy(&sin6->sin6_addr, aAddr, 16);
        slen = sizeof(sockaddr_in6);
    } else {
        return WSAEAFNOSUPPORT;
    }
    char host[NI_MAXHOST];
    const int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&ss), slen, host, sizeof(host), nullptr, 0, NI_NAMEREQD);
    if (rc != 0)
        return ErrorFromGai(rc);
    aName = host;
    return 0;
}

// Outstanding asynchronous lookups; a cancelled one writes and posts nothing.
// Their threads are detached and may still end while the process exits, so
// what they share is never destroyed.
struct TAsyncLookups
{
    std::mutex Lock;
    std::unordered_set<TAsyncHandle> Active;
    TAsyncHandle Next = 0;
};

TAsyncLookups& AsyncLookups()
{
    // Allocated once and deliberately never freed, so a detached thread that outlives main still
    // finds a valid lock.
    static auto* lookups = new TAsyncLookups;
    return *lookups;
}

// Runs aLookup on a thread of its own and posts one message with the handle, the size and the
// error. The caller's buffer must stay valid until that message arrives or the request has been
// cancelled.
TAsyncHandle StartAsync(TNetWndHandle hWnd, quint32 wMsg, char* buf, int buflen,
                        std::function<int(QByteArray&, int&, int&, QList<QByteArray>&)> aLookup)
{
    TAsyncLookups& lookups = AsyncLookups();
    TAsyncHandle handle;
    {
        std::lock_guard guard(lookups.Lock);
        // Counting up before use makes the first handle 1, which leaves 0 free as the failure
        // result of the two public functions.
        handle = ++lookups.Next;
        lookups.Active.insert(handle);
    }
    std::thread([=, &lookups] {
        QByteArray name;
        int type = AF_INET, len = 4;
        QList<QByteArray> addrs;
        int err = aLookup(name, type, len, addrs);
        // The lookup itself runs without the lock, while the check, the write into the buffer and
        // the post happen under it. Once WSACancelAsyncRequest has succeeded, the buffer is
        // therefore no longer touched and no message follows.
        std::lock_guard guard(lookups.Lock);
        if (!lookups.Active.erase(handle))
            return;
        int size = 0;
        if (err == 0) {
            size = PackHostent(name, type, len, addrs, buf, buflen);
            if (size < 0) {
                size = -size;
                err = WSAENOBUFS;
            }
        }
        NetPostMessage(hWnd, wMsg, handle, WSAMAKEASYNCREPLY(size, err));
    }).detach();
    return handle;
}

} // namespace

TNetCriticalSection& WinsockLock()
{
    static TNetCriticalSection lock;
    return lock;
}

bool WinsockIsLoaded()
{
    std::lock_guard guard(WinsockLock());
    return gLoaded;
}

void UnloadWinsock()
{
    std::lock_guard guard(WinsockLock());
    // Stays loaded while WSocketGCount is not 0. After an unload the next call that goes through
    // EnsureLoaded starts the library again.
    if (!gLoaded || WSocketGCount != 0)
        return;
    WSACleanup();
    gLoaded = false;
}

QString WinsockErrorTextOr(int aErrCode, const QString& aUnknown)
{
    // Codes missing from the table give the caller's own text, so a caller can tell an unknown
    // code from a known one.
    for (const TErrText& t : kErrTexts)
        if (t.Code == aErrCode)
            return QString::fromLatin1(t.Text);
    return aUnknown;
}

QString WinsockErrorText(int aErrCode)
{
    return WinsockErrorTextOr(aErrCode, QStringLiteral("Not a WinSock error"));
}

QString WinsockErrorTextWithCode(int aErrCode)
{
    return WinsockErrorText(aErrCode) + QStringLiteral(" (#") + QString::number(aErrCode) + QStringLiteral(")");
}

bool IsIPv6Multicast(const void* aAddr16)
{
    // IPv6 multicast addresses are those whose first byte is 0xFF. A null pointer gives false.
    return aAddr16 && static_cast<const quint8*>(aAddr16)[0] == 255;
}

namespace WinsockBinding {

// Several errno values share one WSA number, so the way back is not unique. EINPROGRESS becomes
// WSAEWOULDBLOCK, which is what Winsock reports for a connect under way, and EPIPE becomes
// WSAECONNRESET. An errno without a case is offset by WSABASEERR, so it still gives a number that
// is not 0.
int ErrorFromErrno(int aErrno)
{
    switch (aErrno) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return WSABASEERR + aErrno;
    }
}

int WSAStartup(quint16 wVersionRequired, TWSAData* lpWSAData)
{
    // The low byte is the major version and the high byte the minor one. 0x0101 is 1.1 and is
    // accepted, 0x0001 is 1.0 and is refused, and a request above 2.2 is answered with 0x0202.
    const int major = wVersionRequired & 0xFF;
    const int minor = wVersionRequired >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    std::lock_guard guard(WinsockLock());
    gLoaded = true;
    ++gStartupCount;
    if (lpWSAData) {
        *lpWSAData = TWSAData();
        lpWSAData->wVersion = (major > 2 || (major == 2 && minor > 2)) ? quint16(0x0202) : wVersionRequired;
        lpWSAData->wHighVersion = 0x0202;
        std::strcpy(lpWSAData->szDescription, "POSIX sockets");
        std::strcpy(lpWSAData->szSystemStatus, "Running");
    }
    return 0;
}

int WSACleanup()
{
    std::lock_guard guard(WinsockLock());
    // Each successful WSAStartup allows one cleanup; further ones fail and do not push the count
    // below zero.
    if (gStartupCount <= 0) {
        SetErr(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --gStartupCount;
    return 0;
}

void WSASetLastError(int iError) { tLastError = iError; }
int WSAGetLastError() { return tLastError; }

// Lends the raw descriptor, which the table entry still stands for, so the caller must not close
// it. An unknown handle gives -1 and leaves the last error as it was.
int SocketDescriptor(TSocket s)
{
    TEntryPtr e = Lookup(s);
    return e ? e->Fd : -1;
}

TSocket socket(int af, int type, int protocol)
{
    EnsureLoaded();
    const int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    // The type is stored without the flag bits that Linux allows in the same argument, because it
    // is compared with SOCK_STREAM later. SOCK_CLOEXEC keeps the descriptor from leaking into
    // programs the process starts.
    return AddEntry(fd, type & 0xFF)->Handle;
}

// Takes the handle out of the table and stops its events; nil (error set)
// for an unknown handle.
static TEntryPtr DetachEntry(TSocket s)
{
    EnsureLoaded();
    TEntryPtr e;
    {
        std::lock_guard guard(gTableLock);
        auto it = gTable.find(int(quint32(s & 0xFFFFFFFFu)));
        if (s == INVALID_SOCKET || it == gTable.end() || it->second->Handle != s) {
            SetErr(WSAENOTSOCK);
            return nullptr;
        }
        e = it->second;
        // The entry leaves the table before its descriptor is closed. The other way round, a new
        // socket could get the same number in between, and this erase would remove the new
        // socket's entry.
        gTable.erase(it);
    }
    TSockWatcher* w;
    {
        std::lock_guard guard(e->Lock);
        w = e->Watcher.data();
        e->Watcher = nullptr;
        // With no window and no mask Post sends nothing, so a watcher slot that still runs on
        // another thread stays silent.
        e->Wnd = 0;
        e->Mask = 0;
    }
    DropWatcher(w);
    return e;
}

int closesocket(TSocket s)
{
    const TEntryPtr e = DetachEntry(s);
    if (!e)
        return SOCKET_ERROR;
    // On Linux the descriptor is released even when close reports EINTR, so this counts as
    // success; trying again could close someone else's descriptor.
    if (::close(e->Fd) != 0 && errno != EINTR)
        return FailErrno();
    return 0;
}

} // namespace WinsockBinding

namespace {

// Descriptors of gracefully closed streams, read and dropped until the peer
// ends; one thread serves them all and ends with the process. With nothing to
// drain it sleeps on a condition; while it drains it sleeps in poll until a
// descriptor has something, the next linger time ends or a new one comes.
class TDrainer
{
public:
    TDrainer() : fWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TDrainer()
    {
        {
            std::lock_guard l(fLock);
            fStop = true;
        }
        // The thread may be asleep in poll, so it has to be woken before the join. Only after the
        // join are the remaining descriptors closed, since nothing else uses the list by then.
        Wake();
        if (fThread.joinable())
            fThread.join();
        for (const TItem& i : fItems)
            ::close(i.Fd);
        if (fWakeFd >= 0)
            ::close(fWakeFd);
    }
    // Takes over the descriptor, which the drainer closes from here on. A linger time of zero or
    // less has already run out when the thread looks, so the descriptor is closed without being
    // read.
    void Add(int aFd, int aLingerMs)
    {
        {
            std::lock_guard l(fLock);
            // A bound on what is kept: the oldest goes first.
            if (fItems.size() >= kMaxItems) {
                ::close(fItems.front().Fd);
                fItems.erase(fItems.begin());
            }
            fItems.push_back({aFd, std::chrono::steady_clock::now() + std::chrono::milliseconds(aLingerMs), kMaxBytes});
            // The thread is started by the first descriptor, so a program that never closes this
            // way has no such thread.
            if (!fThread.joinable())
                fThread = std::thread([this] { Run(); });
        }
        Wake();
    }

private:
    struct TItem
    {
        int Fd;
        std::chrono::steady_clock::time_point Deadline;
        int64_t Budget; // bytes still read: a peer that keeps sending is cut off
    };
    static constexpr size_t kMaxItems = 256;
    static constexpr int64_t kMaxBytes = 1024 * 1024;
    // Without a wake descriptor a poll looks for new descriptors this often.
    static constexpr int kPollWithoutWakeMs = 50;

    void Wake()
    {
        // The thread sleeps in one of two places, so both are woken: the condition for an empty
        // list, the eventfd for a poll. The eventfd keeps its count, so a wake that comes between
        // the unlock and the poll is not lost.
        fWork.notify_all();
        if (fWakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t r = ::write(fWakeFd, &one, sizeof(one));
        }
    }
    void Run()
    {
        ::pthread_setname_np(::pthread_self(), "NetCloseDrainer");
        std::vector<pollfd> fds;
        std::unique_lock l(fLock);
        for (;;) {
            fWork.wait(l, [this] { return fStop || !fItems.empty(); });
            if (fStop)
                return;
            const auto now = std::chrono::steady_clock::now();
            std::vector<TItem> keep;
            // Each round tries every descriptor, whether poll named it or not, and the poll
            // results are not looked at. That is harmless because Drain never blocks, and it means
            // the list may change while the thread sleeps.
            for (TItem& i : fItems) {
                if (i.Deadline <= now || !Drain(i.Fd, i.Budget))
                    ::close(i.Fd);
                else
                    keep.push_back(i);
            }
            fItems.swap(keep);
            if (fItems.empty())
                continue;
            fds.clear();
            auto next = fItems.front().Deadline;
            for (const TItem& i : fItems) {
                fds.push_back({i.Fd, POLLIN, 0});
                next = std::min(next, i.Deadline);
            }
            if (fWakeFd >= 0)
                fds.push_back({fWakeFd, POLLIN, 0});
            // Rounded up, so a remainder of 0.4 ms waits 1 ms; rounded down it would be 0 and the
            // loop would spin until the deadline. The upper bound keeps a long linger time within
            // poll's int.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            int timeout = int(std::clamp<int64_t>(wait, 1, INT32_MAX));
            if (fWakeFd < 0)
                timeout = std::min(timeout, kPollWithoutWakeMs);
            // Released for the sleep so that Add does not have to wait. The poll works on fds,
            // which belongs to this thread, and not on fItems.
            l.unlock();
            ::poll(fds.data(), nfds_t(fds.size()), timeout);
            if (fWakeFd >= 0) {
                uint64_t count = 0;
                // Resets the eventfd count to zero; otherwise each following poll would return at
                // once. The descriptor is non-blocking, so reading without a pending wake just
                // fails.
                [[maybe_unused]] const ssize_t r = ::read(fWakeFd, &count, sizeof(count));
            }
            l.lock();
        }
    }
    // Reads what waits; false once the peer ended, the connection failed or
    // the budget is spent.
    static bool Drain(int aFd, int64_t& aBudget)
    {
        char buf[16384];
        while (aBudget > 0) {
            const ssize_t r = ::recv(aFd, buf, sizeof(buf), MSG_DONTWAIT);
            if (r > 0) {
                // The budget is taken off after the read, so the total may exceed it by up to one
                // buffer less a byte.
                aBudget -= r;
                continue;
            }
            // Only an error that means nothing is there yet keeps the descriptor; a result of 0
            // means that the peer has ended.
            return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        return false;
    }

    std::mutex fLock;
    std::condition_variable fWork;
    std::vector<TItem> fItems;
    std::thread fThread;
    bool fStop = false;
    const int fWakeFd; // eventfd that ends a poll early; -1 when none could be made
};

TDrainer& Drainer()
{
    static TDrainer d;
    return d;
}

} // namespace

namespace WinsockBinding {

// Ends the sending side, so the peer gets the remaining data and then the end, and leaves the
// reading to the drainer. Closing with unread data in the receive buffer would make TCP send a
// reset, which can cost the peer data it has not read yet. The handle is invalid as soon as this
// returns.
int closesocketDraining(TSocket s, int aLingerMs)
{
    const TEntryPtr e = DetachEntry(s);
    if (!e)
        return SOCKET_ERROR;
    ::shutdown(e->Fd, SHUT_WR);
    Drainer().Add(e->Fd, aLingerMs);
    return 0;
}

int WSAAsyncSelect(TSocket s, TNetWndHandle hWnd, quint32 wMsg, qint32 lEvent)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    // A window is needed only when something is selected; with lEvent 0 the call detaches the
    // socket and hWnd is ignored.
    if (lEvent != 0 && !NetIsWindow(hWnd)) {
        SetErr(WSAEINVAL);
        return SOCKET_ERROR;
    }
    TSockWatcher* drop = nullptr;
    bool postWrite = false;
    {
        std::lock_guard guard(e->Lock);
        // The descriptor's flag changes only through this binding, which
        // records it: a socket selected again (the TLS read pump does it
        // twice per read) needs no system calls for it.
        if (!e->NonBlocking) {
            const int flags = ::fcntl(e->Fd, F_GETFL);
            ::fcntl(e->Fd, F_SETFL, flags | O_NONBLOCK);
        }
        e->NonBlocking = true;
        e->Wnd = lEvent ? hWnd : 0;
        e->Msg = wMsg;
        e->Mask = lEvent;
        // A new selection reports conditions that hold now.
        e->ReadPending = false;
        e->AcceptPending = false;
        // Selecting nothing leaves nothing to watch: the watcher goes now, on
        // its own thread, rather than wait there for a thread that may have
        // ended when the socket is selected again elsewhere (a socket handed
        // to another thread is detached this way).
        if (e->Watcher && (e->Watcher->thread() != QThread::currentThread() || lEvent == 0)) {
            drop = e->Watcher.data();
            e->Watcher = nullptr;
        }
        // The watcher belongs to the thread that makes the selection, so that thread has to run a
        // Qt event loop for events to arrive.
        if (lEvent && !e->Watcher)
            e->Watcher = new TSockWatcher(e);
        if (e->Watcher && e->Watcher->thread() == QThread::currentThread())
            e->Watcher->Apply(*e);
        // A connected socket gets FD_WRITE with each selection that includes it. No blocked send
        // preceded it, so the write notifier would not report this by itself.
        postWrite = e->Connected && !e->ShutSend && (lEvent & FD_WRITE);
    }
    DropWatcher(drop);
    if (postWrite)
        Post(*e, FD_WRITE, 0);
    return 0;
}

// Holds back FD_READ without touching the selection, so FD_CLOSE and the others go on being
// reported.
int HoldReadReports(TSocket s, bool aHold)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    std::lock_guard guard(e->Lock);
    e->ReadHeld = aHold;
    // As a new selection would: a read noted meanwhile is looked at again.
    e->ReadPending = false;
    if (e->Watcher && e->Watcher->thread() == QThread::currentThread())
        e->Watcher->Apply(*e);
    return 0;
}

int connect(TSocket s, const sockaddr* name, int namelen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    const int rc = ::connect(e->Fd, name, socklen_t(namelen));
    // errno is saved at once, before taking the lock can change it.
    const int err = rc == 0 ? 0 : errno;
    std::unique_lock guard(e->Lock);
    // A blocking socket gives its result directly and posts no event.
    if (!e->NonBlocking) {
        if (rc == 0) {
            e->Connected = true;
            return 0;
        }
        SetErr(ErrorFromErrno(err));
        return SOCKET_ERROR;
    }
    if (err == EINPROGRESS || err == EAGAIN) {
        e->Connecting = true;
        if (e->Watcher)
            e->Watcher->Apply(*e);
        SetErr(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    // These errors mean that the call itself was not valid or came at the wrong time, so they are
    // returned directly. Other failures, such as a refused connection, are posted with FD_CONNECT,
    // and the caller sees WSAEWOULDBLOCK just as for a connect still under way.
    if (err == EALREADY || err == EISCONN || err == EBADF || err == ENOTSOCK || err == EINVAL
        || err == EAFNOSUPPORT || err == EFAULT) {
        SetErr(ErrorFromErrno(err));
        return SOCKET_ERROR;
    }
    // Finished (or failed) at once: still reported as a posted event.
    if (rc == 0) {
        e->Connected = true;
        Post(*e, FD_CONNECT, 0);
        Post(*e, FD_WRITE, 0);
        if (e->Watcher)
            e->Watcher->Apply(*e);
    } else {
        Post(*e, FD_CONNECT, ErrorFromErrno(err));
    }
    SetErr(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
}

int bind(TSocket s, const sockaddr* addr, int namelen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (::bind(e->Fd, addr, socklen_t(namelen)) != 0)
        return FailErrno();
    return 0;
}

int listen(TSocket s, int backlog)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (::listen(e->Fd, backlog) != 0)
        return FailErrno();
    {
        std::lock_guard guard(e->Lock);
        e->Listening = true;
    }
    // Reapply takes the entry's lock itself, so the block above has to release it first. A
    // selection made before listen starts to report connections from here.
    Reapply(e);
    return 0;
}

TSocket accept(TSocket s, sockaddr* addr, int* addrlen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return INVALID_SOCKET;
    socklen_t len = addrlen ? socklen_t(*addrlen) : 0;
    bool nonBlocking;
    {
        std::lock_guard guard(e->Lock);
        nonBlocking = e->NonBlocking;
    }
    const int fd = ::accept4(e->Fd, addr, addrlen ? &len : nullptr, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    // Kept because Reapply below may make calls that change errno before the error is translated.
    const int err = errno;
    {
        std::lock_guard guard(e->Lock);
        // Cleared even when accept failed, so that the next connection is reported. If more are
        // already waiting, the notifier fires again and each gets its own FD_ACCEPT.
        e->AcceptPending = false;
    }
    Reapply(e);
    if (fd < 0) {
        SetErr(ErrorFromErrno(err));
        return INVALID_SOCKET;
    }
    if (addrlen)
        *addrlen = int(len);
    TEntryPtr n = AddEntry(fd, SOCK_STREAM);
    bool postWrite = false;
    {
        // The new socket has the selection of the listening one.
        std::lock_guard g1(e->Lock);
        std::lock_guard g2(n->Lock);
        // An accepted socket never passes through connect, so its connected state is set here;
        // without it Apply would not watch the stream for reading.
        n->Connected = true;
        n->NonBlocking = nonBlocking;
        n->Wnd = e->Wnd;
        n->Msg = e->Msg;
        n->Mask = e->Mask;
        if (n->Mask) {
            // Lives on the thread that called accept, which is where the new socket's events are
            // then raised.
            n->Watcher = new TSockWatcher(n);
            n->Watcher->Apply(*n);
            postWrite = (n->Mask & FD_WRITE) != 0;
        }
    }
    if (postWrite)
        Post(*n, FD_WRITE, 0);
    return n->Handle;
}

int shutdown(TSocket s, int how)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (::shutdown(e->Fd, how) != 0)
        return FailErrno();
    if (how == SD_SEND || how == SD_BOTH) {
        std::lock_guard guard(e->Lock);
        // Remembered so that SendResult can tell a send after our own shutdown from a connection
        // that the peer broke.
        e->ShutSend = true;
    }
    return 0;
}

int setsockopt(TSocket s, int level, int optname, const char* optval, int optlen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    // Time-outs come as milliseconds in a 32-bit value.
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO) && optval
        && optlen == int(sizeof(quint32))) {
        quint32 ms;
        std::memcpy(&ms, optval, sizeof(ms));
        // POSIX wants seconds and microseconds: 1500 ms becomes 1 second and 500000 microseconds.
        timeval tv{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
        if (::setsockopt(e->Fd, level, optname, &tv, sizeof(tv)) != 0)
            return FailErrno();
        return 0;
    }
    if (::setsockopt(e->Fd, level, optname, optval, socklen_t(optlen)) != 0)
        return FailErrno();
    return 0;
}

int getsockopt(TSocket s, int level, int optname, char* optval, int* optlen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (!optlen) {
        SetErr(WSAEFAULT);
        return SOCKET_ERROR;
    }
    socklen_t len = socklen_t(*optlen);
    if (::getsockopt(e->Fd, level, optname, optval, &len) != 0)
        return FailErrno();
    *optlen = int(len);
    // SO_ERROR holds an errno value, which callers of this interface would misread, so it is
    // translated in place. Other options pass through unchanged.
    if (level == SOL_SOCKET && optname == SO_ERROR && len >= sizeof(int)) {
        int v;
        std::memcpy(&v, optval, sizeof(v));
        v = ErrorFromErrno(v);
        std::memcpy(optval, &v, sizeof(v));
    }
    return 0;
}

int ioctlsocket(TSocket s, unsigned long cmd, quint32* argp)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (!argp) {
        SetErr(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (cmd == FIONBIO) {
        std::lock_guard guard(e->Lock);
        // Event reporting depends on non-blocking calls, so the selection has to be removed with
        // WSAAsyncSelect and lEvent 0 before the socket can be made blocking.
        if (*argp == 0 && e->Mask != 0) {
            // A selected socket stays non-blocking.
            SetErr(WSAEINVAL);
            return SOCKET_ERROR;
        }
        const int flags = ::fcntl(e->Fd, F_GETFL);
        ::fcntl(e->Fd, F_SETFL, *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
        e->NonBlocking = *argp != 0;
        return 0;
    }
    if (cmd == FIONREAD || cmd == SIOCATMARK) {
        int v = 0;
        if (::ioctl(e->Fd, cmd, &v) != 0)
            return FailErrno();
        *argp = quint32(v);
        return 0;
    }
    SetErr(WSAEINVAL);
    return SOCKET_ERROR;
}

int getsockname(TSocket s, sockaddr* name, int* namelen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    socklen_t len = namelen ? socklen_t(*namelen) : 0;
    if (::getsockname(e->Fd, name, &len) != 0)
        return FailErrno();
    if (namelen)
        *namelen = int(len);
    return 0;
}

int getpeername(TSocket s, sockaddr* name, int* namelen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    socklen_t len = namelen ? socklen_t(*namelen) : 0;
    if (::getpeername(e->Fd, name, &len) != 0)
        return FailErrno();
    if (namelen)
        *namelen = int(len);
    return 0;
}

// Common end of the sending calls; err is the errno taken right after the system call. A partial
// send is a success and returns the smaller count without asking for FD_WRITE, so the caller must
// go on sending until a call would block.
static int SendResult(const TEntryPtr& e, ssize_t n, int err)
{
    if (n >= 0)
        return int(n);
    if (err == EAGAIN || err == EWOULDBLOCK) {
        {
            std::lock_guard guard(e->Lock);
            e->WriteWanted = true;
        }
        // Turns on the write notifier for the flag just set, on the watcher's own thread. The lock
        // is released first because Reapply takes it.
        Reapply(e);
        SetErr(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    if (err == EPIPE) {
        std::lock_guard guard(e->Lock);
        // EPIPE has two causes: we shut down sending ourselves, or the connection is gone.
        // MSG_NOSIGNAL in the callers makes the system report it as an error instead of raising
        // SIGPIPE.
        SetErr(e->ShutSend ? WSAESHUTDOWN : WSAECONNRESET);
        return SOCKET_ERROR;
    }
    SetErr(ErrorFromErrno(err));
    return SOCKET_ERROR;
}

int send(TSocket s, const char* buf, int len, int flags)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    const ssize_t n = ::send(e->Fd, buf, size_t(len), flags | MSG_NOSIGNAL);
    return SendResult(e, n, errno);
}

int WSASend(TSocket s, const TWSABuf* lpBuffers, quint32 dwBufferCount, quint32* lpNumberOfBytesSent, quint32 dwFlags)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (dwBufferCount > quint32(MaxGatherBuffers) || (dwBufferCount > 0 && !lpBuffers)) {
        SetErr(WSAEINVAL);
        return SOCKET_ERROR;
    }
    msghdr m{};
    // The array goes to the kernel as it is, without a copy, so TWSABuf has to keep working as an
    // iovec. The cast removes const only because msghdr has no const form; sending does not write
    // to the array.
    m.msg_iov = const_cast<TWSABuf*>(lpBuffers);
    m.msg_iovlen = dwBufferCount;
    const ssize_t n = ::sendmsg(e->Fd, &m, int(dwFlags) | MSG_NOSIGNAL);
    const int r = SendResult(e, n, errno);
    if (r == SOCKET_ERROR)
        return SOCKET_ERROR;
    if (lpNumberOfBytesSent)
        *lpNumberOfBytesSent = quint32(r);
    return 0;
}

int sendto(TSocket s, const char* buf, int len, int flags, const sockaddr* to, int tolen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    const ssize_t n = ::sendto(e->Fd, buf, size_t(len), flags | MSG_NOSIGNAL, to, socklen_t(tolen));
    return SendResult(e, n, errno);
}

// Common end of the receiving calls. The read report is armed again whatever the result, also
// after WSAEWOULDBLOCK, so each FD_READ is followed by another one only once the application has
// tried to read.
static int RecvResult(const TEntryPtr& e, ssize_t n, int err)
{
    {
        // Reading re-enables the read report.
        std::lock_guard guard(e->Lock);
        e->ReadPending = false;
        // CloseError is not cleared, so every later read that reaches the end fails in the same
        // way. Data still waiting is delivered first, because n is then above 0.
        if (n == 0 && e->CloseError && e->Type == SOCK_STREAM) {
            // The peeked reset cleared the descriptor's error: report it again.
            n = -1;
            err = 0;
            SetErr(e->CloseError);
        }
    }
    // If unread data remains, the notifier fires again at once and leads to the next FD_READ.
    Reapply(e);
    if (n >= 0)
        return int(n);
    if (err)
        SetErr(ErrorFromErrno(err));
    return SOCKET_ERROR;
}

int recv(TSocket s, char* buf, int len, int flags)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    const ssize_t n = ::recv(e->Fd, buf, size_t(len), flags);
    return RecvResult(e, n, errno);
}

int recvfrom(TSocket s, char* buf, int len, int flags, sockaddr* from, int* fromlen)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    socklen_t flen = fromlen ? socklen_t(*fromlen) : 0;
    const ssize_t n = ::recvfrom(e->Fd, buf, size_t(len), flags, from, fromlen ? &flen : nullptr);
    // Taken before the address length is stored, so that RecvResult gets the error of the receive
    // itself.
    const int err = errno;
    if (n >= 0 && fromlen)
        *fromlen = int(flen);
    return RecvResult(e, n, err);
}

// The parentheses around the name keep a macro of the same name from being expanded here; htons
// below needs them too.
quint16 (ntohs)(quint16 netshort)
{
    EnsureLoaded();
    return qFromBigEndian(netshort);
}

quint16 (htons)(quint16 hostshort)
{
    EnsureLoaded();
    return qToBigEndian(hostshort);
}

char* inet_ntoa(in_addr in)
{
    EnsureLoaded();
    // The text stays valid until the next call on the same thread; another thread has its own
    // buffer.
    thread_local char buf[INET_ADDRSTRLEN];
    return const_cast<char*>(::inet_ntop(AF_INET, &in, buf, sizeof(buf)));
}

quint32 inet_addr(const char* cp)
{
    EnsureLoaded();
    if (!cp)
        return INADDR_NONE;
    return ::inet_addr(cp);
}

servent* getservbyname(const char* name, const char* proto)
{
    EnsureLoaded();
    // The record and its strings live in per-thread storage, so the result lasts until the next
    // call on this thread and must not be freed. getprotobyname works the same way.
    thread_local servent result;
    thread_local char buf[1024];
    servent* out = nullptr;
    if (::getservbyname_r(name, proto, &result, buf, sizeof(buf), &out) != 0 || !out) {
        SetErr(WSANO_DATA);
        return nullptr;
    }
    return out;
}

protoent* getprotobyname(const char* name)
{
    EnsureLoaded();
    thread_local protoent result;
    thread_local char buf[1024];
    protoent* out = nullptr;
    if (::getprotobyname_r(name, &result, buf, sizeof(buf), &out) != 0 || !out) {
        SetErr(WSANO_DATA);
        return nullptr;
    }
    return out;
}

TNameLookup SetNameLookup(TNameLookup aLookup)
{
    // Returns the function that was set before, so a caller can put it back. Passing null restores
    // the system resolver, and a lookup already running keeps the function it loaded.
    return gNameLookup.exchange(aLookup);
}

THostNameQuery SetHostNameQuery(THostNameQuery aQuery)
{
    return gHostNameQuery.exchange(aQuery);
}

hostent* gethostbyname(const char* name)
{
    EnsureLoaded();
    alignas(hostent) thread_local char buf[2048];
    if (!name) {
        SetErr(WSAEFAULT);
        return nullptr;
    }
    QByteArray canon;
    QList<QByteArray> addrs;
    const int err = ResolveByName(name, canon, addrs);
    if (err) {
        SetErr(err);
        return nullptr;
    }
    // Keeps the record within the buffer. On a 64-bit system 35 addresses and a name of 1024 bytes
    // need 32 + 8 + 288 + 140 + 1025 = 1493 of the 2048 bytes.
    while (addrs.size() > 35)
        addrs.removeLast();
    if (PackHostent(canon.left(1024), AF_INET, 4, addrs, buf, sizeof(buf)) < 0) {
        SetErr(WSAENOBUFS);
        return nullptr;
    }
    return reinterpret_cast<hostent*>(buf);
}

hostent* gethostbyaddr(const char* addr, int len, int type)
{
    EnsureLoaded();
    alignas(hostent) thread_local char buf[2048];
    if (!addr) {
        SetErr(WSAEFAULT);
        return nullptr;
    }
    QByteArray name;
    const int err = ResolveByAddr(addr, len, type, name);
    if (err) {
        SetErr(err);
        return nullptr;
    }
    // The address list of the answer holds just the address that was asked about.
    if (PackHostent(name.left(1024), type, len, {QByteArray(addr, len)}, buf, sizeof(buf)) < 0) {
        SetErr(WSAENOBUFS);
        return nullptr;
    }
    return reinterpret_cast<hostent*>(buf);
}

int gethostname(char* name, int namelen)
{
    EnsureLoaded();
    if (!name || namelen <= 0) {
        SetErr(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // Zeroed and filled to one byte less than its size, so the name is terminated even if the call
    // cuts it off.
    char host[256] = {};
    if (const THostNameQuery query = gHostNameQuery.load()) {
        if (const int err = query(host, int(sizeof(host)) - 1)) {
            SetErr(err);
            return SOCKET_ERROR;
        }
    } else if (::gethostname(host, sizeof(host) - 1) != 0) {
        return FailErrno();
    }
    // The terminator needs room as well: a name of 8 characters requires namelen to be at least 9.
    // A name that is too long is refused, not shortened.
    if (int(std::strlen(host)) >= namelen) {
        SetErr(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::strcpy(name, host);
    return 0;
}

TAsyncHandle WSAAsyncGetHostByName(TNetWndHandle hWnd, quint32 wMsg, const char* name, char* buf, int buflen)
{
    EnsureLoaded();
    if (!name || !buf) {
        SetErr(WSAEFAULT);
        return 0;
    }
    // Copied because the caller's string may be gone by the time the thread reads it. The result
    // buffer is not copied and has to stay.
    const QByteArray host(name);
    return StartAsync(hWnd, wMsg, buf, buflen, [host](QByteArray& aName, int& aType, int& aLen, QList<QByteArray>& aAddrs) {
        aType = AF_INET;
        aLen = 4;
        return ResolveByName(host.constData(), aName, aAddrs);
    });
}

TAsyncHandle WSAAsyncGetHostByAddr(TNetWndHandle hWnd, quint32 wMsg, const char* addr, int len, int type, char* buf,
                                   int buflen)
{
    EnsureLoaded();
    if (!addr || !buf || len <= 0) {
        SetErr(WSAEFAULT);
        return 0;
    }
    const QByteArray a(addr, len);
    return StartAsync(hWnd, wMsg, buf, buflen, [a, len, type](QByteArray& aName, int& aType, int& aLen, QList<QByteArray>& aAddrs) {
        aType = type;
        aLen = len;
        aAddrs = {a};
        return ResolveByAddr(a.constData(), len, type, aName);
    });
}

int WSACancelAsyncRequest(TAsyncHandle hAsyncTaskHandle)
{
    EnsureLoaded();
    TAsyncLookups& lookups = AsyncLookups();
    std::lock_guard guard(lookups.Lock);
    // Fails when the request has already finished or was cancelled before; its message may then be
    // in the queue already.
    if (!lookups.Active.erase(hAsyncTaskHandle)) {
        SetErr(WSAEINVAL);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAIoctl(TSocket s, quint32 dwIoControlCode, void* lpvInBuffer, quint32 cbInBuffer, void*, quint32,
             quint32* lpcbBytesReturned, void* lpOverlapped, void*)
{
    EnsureLoaded();
    TEntryPtr e = LookupOrFail(s);
    if (!e)
        return SOCKET_ERROR;
    if (lpcbBytesReturned)
        *lpcbBytesReturned = 0;
    if (dwIoControlCode == SIO_KEEPALIVE_VALS) {
        if (!lpvInBuffer || cbInBuffer < sizeof(TTcpKeepAlive)) {
            SetErr(WSAEFAULT);
            return SOCKET_ERROR;
        }
        TTcpKeepAlive ka;
        std::memcpy(&ka, lpvInBuffer, sizeof(ka));
        const int on = ka.onoff ? 1 : 0;
        if (::setsockopt(e->Fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0)
            return FailErrno();
        if (on) {
            // Winsock gives milliseconds and TCP_KEEPIDLE takes whole seconds, at least 1: 7500
            // becomes 7, and 500 becomes 1 where the division gives 0.
            const int idle = std::max(1, int(ka.keepalivetime / 1000));
            const int intvl = std::max(1, int(ka.keepaliveinterval / 1000));
            if (::setsockopt(e->Fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0
                || ::setsockopt(e->Fd, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof(intvl)) != 0)
                return FailErrno();
        }
        return 0;
    }
    // Packet capture and change notifications are not available here.
    Q_UNUSED(lpOverlapped);
    SetErr(WSAEOPNOTSUPP);
    return SOCKET_ERROR;
}

int GetAddrInfoW(const char16_t* pNodeName, const char16_t* pServiceName, const TAddrInfoW* pHints,
                 TAddrInfoW** ppResult)
{
    EnsureLoaded();
    // Errors come back both as the result and as the last error. After a failed lookup *ppResult
    // is null.
    if (!ppResult) {
        SetErr(WSAEFAULT);
        return WSAEFAULT;
    }
    *ppResult = nullptr;
    const QByteArray node = pNodeName ? QString::fromUtf16(pNodeName).toUtf8() : QByteArray();
    const QByteArray service = pServiceName ? QString::fromUtf16(pServiceName).toUtf8() : QByteArray();
    addrinfo hints{};
    if (pHints) {
        hints.ai_flags = pHints->ai_flags;
        hints.ai_family = pHints->ai_family;
        hints.ai_socktype = pHints->ai_socktype;
        hints.ai_protocol = pHints->ai_protocol;
    }
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(pNodeName ? node.constData() : nullptr, pServiceName ? service.constData() : nullptr,
                                 pHints ? &hints : nullptr, &res);
    if (rc != 0) {
        const int err = ErrorFromGai(rc);
        SetErr(err);
        return err;
    }
    TAddrInfoW* head = nullptr;
    TAddrInfoW** tail = &head;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        // The list is built in the order of the system's answer. ai_next of the last record, and
        // ai_canonname where there is no name, are not set here, so TAddrInfoW has to start them
        // as null for FreeAddrInfoW.
        auto* w = new TAddrInfoW;
        w->ai_flags = ai->ai_flags;
        w->ai_family = ai->ai_family;
        w->ai_socktype = ai->ai_socktype;
        w->ai_protocol = ai->ai_protocol;
        w->ai_addrlen = ai->ai_addrlen;
        w->ai_addr = reinterpret_cast<sockaddr*>(new char[ai->ai_addrlen]);
        std::memcpy(w->ai_addr, ai->ai_addr, ai->ai_addrlen);
        if (ai->ai_canonname) {
            const QString canon = QString::fromUtf8(ai->ai_canonname);
            w->ai_canonname = new char16_t[size_t(canon.size()) + 1];
            std::memcpy(w->ai_canonname, canon.utf16(), sizeof(char16_t) * (size_t(canon.size()) + 1));
        }
        *tail = w;
        tail = &w->ai_next;
    }
    ::freeaddrinfo(res);
    *ppResult = head;
    return 0;
}

void FreeAddrInfoW(TAddrInfoW* pAddrInfo)
{
    while (pAddrInfo) {
        TAddrInfoW* next = pAddrInfo->ai_next;
        // Mirrors the allocations in GetAddrInfoW: the address was made as a char array and has to
        // be freed as one. Only lists from that function may be passed; null is accepted and does
        // nothing.
        delete[] reinterpret_cast<char*>(pAddrInfo->ai_addr);
        delete[] pAddrInfo->ai_canonname;
        delete pAddrInfo;
        pAddrInfo = next;
    }
}

int GetNameInfoW(const sockaddr* pSockaddr, int SockaddrLength, char16_t* pNodeBuffer, quint32 NodeBufferSize,
                 char16_t* pServiceBuffer, quint32 ServiceBufferSize, int Flags)
{
    EnsureLoaded();
    char host[NI_MAXHOST];
    char serv[NI_MAXSERV];
    const int rc = ::getnameinfo(pSockaddr, socklen_t(SockaddrLength), pNodeBuffer ? host : nullptr,
                                 pNodeBuffer ? sizeof(host) : 0, pServiceBuffer ? serv : nullptr,
                                 pServiceBuffer ? sizeof(serv) : 0, Flags);
    if (rc != 0) {
        const int err = ErrorFromGai(rc);
        SetErr(err);
        return err;
    }
    auto copy = [](const char* aSrc, char16_t* aDst, quint32 aSize) {
        const QString text = QString::fromUtf8(aSrc);
        // Buffer sizes count char16_t units and include the terminator, so a text of 10 units
        // needs a size of 11. The text is copied whole or not at all, but the node name may
        // already be written when the service name does not fit.
        if (quint32(text.size()) + 1 > aSize)
            return false;
        std::memcpy(aDst, text.utf16(), sizeof(char16_t) * (size_t(text.size()) + 1));
        return true;
    };
    if ((pNodeBuffer && !copy(host, pNodeBuffer, NodeBufferSize))
        || (pServiceBuffer && !copy(serv, pServiceBuffer, ServiceBufferSize))) {
        SetErr(WSAEFAULT);
        return WSAEFAULT;
    }
    return 0;
}

} // namespace WinsockBinding
