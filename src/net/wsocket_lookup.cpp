// Name lookups of the socket: forward, reverse and the connect's own lookup,
// through the socket library's asynchronous lookups or the thread's pool.
#include "net/wsocket.h"

#include "net/idna.h"
#include "net/net_async_dns.h"
#include "net/net_utils_address.h"
#include "net/socket_calls.h"

#include <cstring>
#include <thread>

using namespace wsocket_detail;

namespace {

// Runs aDone after aReport, also when aReport raises.
template <typename R, typename D>
void ReportThen(R aReport, D aDone)
{
    // The done step runs exactly once on either path. Callers put the raise in aReport and the
    // done event in aDone, so the application hears of the failure even when the raise leaves by
    // exception, and the caller still gets that exception through the rethrow.
    try {
        aReport();
    } catch (...) {
        aDone();
        throw;
    }
    aDone();
}

bool IsIPv6LiteralWithoutZone(const QString& aText)
{
    // Text with a zone, such as fe80::1%2, is turned away before parsing. DnsLookup then handles
    // it as a name instead of answering it on the spot.
    if (aText.contains(QLatin1Char('%')))
        return false;
    bool ok = false;
    uint32_t scope = 0;
    IPv6TextToAddress(aText, ok, scope);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------
// Pool registration

void TCustomWSocket::RegisterNetAsyncDnsLookup()
{
    // A non-null pointer means this socket already holds its registration, so repeated calls
    // register once and a single unregister balances them.
    if (FAsyncLookupPtr)
        return;
    TThreadLocalStore& store = NetThreadLocalStore();
    std::lock_guard l(store);
    // The id is kept because UnregisterNetAsyncDnsLookup must name the same entry again, whichever
    // thread it runs on.
    FLookupThreadID = CurrentThreadId();
    void** slot = store.RegisterStore(FLookupThreadID);
    // An empty slot means no pool exists yet for this thread, so the first socket creates it and
    // later ones share it. The store's lock covers both the test and the creation.
    if (!*slot) {
        // hardware_concurrency may return 0 when the count is unknown; the pool then gets 1 as its
        // first argument.
        const unsigned cpus = std::thread::hardware_concurrency();
        *slot = new TNetAsyncDnsLookup(cpus == 0 ? 1 : int(cpus), 0, 60);
    }
    FAsyncLookupPtr = static_cast<TNetAsyncDnsLookup*>(*slot);
}

void TCustomWSocket::UnregisterNetAsyncDnsLookup()
{
    if (!FAsyncLookupPtr)
        return;
    TThreadLocalStore& store = NetThreadLocalStore();
    std::lock_guard l(store);
    // A non-null return hands the pool over for deletion. On null there is nothing to delete here,
    // and only this socket's pointer is cleared.
    if (void* pool = store.UnregisterStore(FLookupThreadID))
        delete static_cast<TNetAsyncDnsLookup*>(pool);
    FAsyncLookupPtr = nullptr;
}

void TCustomWSocket::SetMinMaxNetAsyncDnsLookupThreads(uint8_t AMinThreads, uint8_t AMaxThreads)
{
    RegisterNetAsyncDnsLookup();
    FAsyncLookupPtr->SetMinMaxThreads(AMinThreads, AMaxThreads);
}

TNetAsyncDnsLookupRequest* TCustomWSocket::StartPoolLookup(TNetWndHandle AWnd, uint32_t AMsgID, TSocketFamily AFamily,
                                                           const QString& AName, int AProtocol)
{
    RegisterNetAsyncDnsLookup();
    return FAsyncLookupPtr->QueueLookup(AWnd, AMsgID, AFamily, false, AName, AProtocol);
}

TNetAsyncDnsLookupRequest* TCustomWSocket::StartPoolReverseLookup(TNetWndHandle AWnd, uint32_t AMsgID,
                                                                  TSocketFamily AFamily, const QString& AAddr,
                                                                  int AProtocol)
{
    RegisterNetAsyncDnsLookup();
    return FAsyncLookupPtr->QueueLookup(AWnd, AMsgID, AFamily, true, AAddr, AProtocol);
}

int TCustomWSocket::CancelPoolLookup(TNetAsyncDnsLookupRequest* ARequest)
{
    // Without a pool there is nothing to cancel. The 0 counts as success in CancelPendingLookup,
    // which then fires the done event.
    if (!FAsyncLookupPtr)
        return 0;
    return FAsyncLookupPtr->CancelLookup(ARequest);
}

bool TCustomWSocket::LookupUsesPool() const
{
    // Only sfIPv4 without wsoNetDnsLookup takes the socket library's path. For example sfIPv6 uses
    // the pool whatever the options are, and sfIPv4 uses it once the option is set.
    return FSocketFamily != sfIPv4 || FComponentOptions.Contains(wsoNetDnsLookup);
}

// ---------------------------------------------------------------------------
// Cancelling

void TCustomWSocket::DropPendingLookup()
{
    // This is the silent cancel used before a new lookup starts: no done event, no state change,
    // and the cancel's result is ignored. With no handle pending it returns early and leaves
    // FInternalDnsActive as it was.
    if (FDnsLookupHandle == 0)
        return;
    // The path the lookup took, whatever the settings are now.
    if (FDnsLookupOnPool)
        CancelPoolLookup(reinterpret_cast<TNetAsyncDnsLookupRequest*>(FDnsLookupHandle));
    else
        WB::WSACancelAsyncRequest(FDnsLookupHandle);
    FDnsLookupHandle = 0;
    FInternalDnsActive = false;
}

void TCustomWSocket::CancelDnsLookup()
{
    // The false asks for a failed cancel to be reported as a socket error.
    CancelPendingLookup(false);
}

void TCustomWSocket::CancelPendingLookup(bool FromDestroy)
{
    if (FDnsLookupHandle == 0)
        return;
    // Cleared before the event below, so TriggerDNSLookupDone only calls the application's handler
    // and doesn't go on to fail or continue a connect.
    FInternalDnsActive = false;
    const int r = FDnsLookupOnPool ? CancelPoolLookup(reinterpret_cast<TNetAsyncDnsLookupRequest*>(FDnsLookupHandle))
                                   : WB::WSACancelAsyncRequest(FDnsLookupHandle);
    // Zeroed before the event fires, so a handler that starts a new lookup finds no old handle to
    // cancel.
    FDnsLookupHandle = 0;
    if (r == 0 || FromDestroy) {
        // While the object is being destroyed neither the event nor the state change may reach the
        // application.
        if (!FDestroying) {
            TriggerDNSLookupDone(10004);
            // Tested after the event because the handler may already have moved the socket to
            // another state.
            if (FState == wsDnsLookup)
                ChangeState(wsClosed);
        }
        return;
    }
    HandleSocketError(QStringLiteral("WSACancelAsyncRequest"));
}

// ---------------------------------------------------------------------------
// Forward lookups

void TCustomWSocket::DnsLookup(const QString& AHostName)
{
    // Protocol 6 is the number ResolveProto gives for tcp.
    DnsLookup(AHostName, 6);
}

void TCustomWSocket::DnsLookup(const QString& AHostName, int AProtocol)
{
    if (AHostName.isEmpty()) {
        // The return after this matters when RaiseSocketException comes back without throwing. The
        // check precedes DropPendingLookup, so an empty name leaves an earlier lookup and its
        // results untouched.
        ReportThen([&] { RaiseSocketException(QStringLiteral("DNS lookup: invalid host name.")); },
                   [&] { TriggerDNSLookupDone(10022); });
        return;
    }
    DropPendingLookup();
    FDnsResult.clear();
    FDnsResultList.clear();

    const QString name = TrimText(AHostName);
    // An IPv6 literal needs no query: it is parsed, written back as text and reported with error 0
    // before DnsLookup returns. Callers must therefore expect the done event during the call. With
    // sfIPv4 the literal goes on as an ordinary name.
    if (FSocketFamily != sfIPv4 && IsIPv6LiteralWithoutZone(name)) {
        FPunycodeHost = name;
        bool ok = false;
        uint32_t scope = 0;
        FDnsResult = IPv6ToText(IPv6TextToAddress(name, ok, scope));
        FDnsResultList << FDnsResult;
        TriggerDNSLookupDone(0);
        return;
    }
    if (FComponentOptions.Contains(wsoIgnoreIDNA)) {
        FPunycodeHost = name;
    } else {
        bool idnError = false;
        FPunycodeHost = IdnToAscii(name, FComponentOptions.Contains(wsoUseSTD3AsciiRules), idnError);
        // A name that can't be converted ends with the done event and code 10022, without an
        // exception, and FPunycodeHost is emptied so that no half-converted name remains.
        if (idnError) {
            FPunycodeHost.clear();
            TriggerDNSLookupDone(10022);
            return;
        }
    }
    if (FSocketFamily != sfIPv6 && IsDottedIPv4Ansi(FPunycodeHost)) {
        const QByteArray t = TrimText(FPunycodeHost).toLatin1();
        const uint32_t a = WB::inet_addr(t.constData());
        if (a != INADDR_NONE) {
            in_addr ia;
            ia.s_addr = a;
            FDnsResult = QString::fromLatin1(WB::inet_ntoa(ia));
            FDnsResultList << FDnsResult;
            TriggerDNSLookupDone(0);
            return;
        }
        // All ones (the broadcast address) goes to the asynchronous lookup.
    }
    // Both lookup paths deliver their result as a message to this window, so no lookup can start
    // without it.
    const TNetWndHandle wnd = Handle();
    if (wnd == 0) {
        ReportThen([&] { RaiseSocketException(QStringLiteral("DnsLookup: Window not assigned")); },
                   [&] { TriggerDNSLookupDone(10022); });
        return;
    }

    // The flag must be down before the start, because the result message may be handled while
    // FDnsLookupHandle is still 0. HandleAsyncLookupResult then stores the message and raises the
    // flag, and the end of this method replays it.
    FDnsLookupCheckMsg = false;
    // The path is recorded per lookup, since the family or options may change before the result or
    // a cancel comes in.
    FDnsLookupOnPool = LookupUsesPool();
    if (FDnsLookupOnPool) {
        FDnsLookupHandle = reinterpret_cast<quintptr>(
            StartPoolLookup(wnd, FMsg_WM_ASYNCGETHOSTBYNAME, FSocketFamily, FPunycodeHost, AProtocol));
    } else {
        // The library writes its answer into FDnsLookupBuffer, a member, because it must outlive
        // this call. The result handler reads the hostent from there.
        const QByteArray host = ToCodePage(FPunycodeHost, 0);
        FDnsLookupHandle = WB::WSAAsyncGetHostByName(wnd, FMsg_WM_ASYNCGETHOSTBYNAME, host.constData(),
                                                     FDnsLookupBuffer, int(sizeof(FDnsLookupBuffer)));
    }
    if (FDnsLookupHandle == 0) {
        // Read before anything else, as later calls could overwrite the last error.
        const int e = wsb::LastError();
        ReportThen(
            [&] {
                RaiseSocketExceptionEx(FPunycodeHost + QStringLiteral(": can't start DNS lookup - ") +
                                           ErrorTextWithCode(e),
                                       e, ErrorText(e), QString(), QStringLiteral("DnsLookup"), FPunycodeHost,
                                       QString(), QString());
            },
            [&] { TriggerDNSLookupDone(10022); });
        return;
    }
    if (FDnsLookupCheckMsg) {
        FDnsLookupCheckMsg = false;
        // Replayed from a copy, because a lookup started by the done event may store another early
        // message in FDnsLookupTempMsg.
        TMessage saved = FDnsLookupTempMsg;
        HandleAsyncLookupResult(saved);
    }
}

void TCustomWSocket::HandleAsyncLookupResult(TMessage& Msg)
{
    if (FDnsLookupHandle == 0) {
        // A result that came before its handle was known.
        FDnsLookupTempMsg = Msg;
        FDnsLookupCheckMsg = true;
        return;
    }
    // A message left over from a cancelled or replaced lookup carries another handle and is
    // dropped here.
    if (Msg.WParam != FDnsLookupHandle)
        return;
    int err = WB::WSAGETASYNCERROR(Msg.LParam);
    if (FDnsLookupOnPool) {
        QStringList answers;
        if (!FAsyncLookupPtr
            || !FAsyncLookupPtr->TakeResult(reinterpret_cast<TNetAsyncDnsLookupRequest*>(Msg.WParam), answers, err))
            return; // not this request's result
        // Cleared before the done event, so a lookup started in the handler doesn't try to cancel
        // this finished one.
        FDnsLookupHandle = 0;
        if (err == 0) {
            FDnsResultList = answers;
            if (!answers.isEmpty())
                FDnsResult = answers.first();
        }
    } else {
        FDnsLookupHandle = 0;
        if (err == 0) {
            const auto* h = reinterpret_cast<const hostent*>(FDnsLookupBuffer);
            // The address list ends with a null pointer. This path asks for IPv4 only, so each
            // entry is 4 bytes, and memcpy avoids relying on its alignment.
            for (char** p = h->h_addr_list; p && *p; ++p) {
                in_addr ia;
                std::memcpy(&ia, *p, 4);
                FDnsResultList << QString::fromLatin1(WB::inet_ntoa(ia));
            }
            if (!FDnsResultList.isEmpty())
                FDnsResult = FDnsResultList.first();
        }
    }
    TriggerDNSLookupDone(static_cast<uint16_t>(err));
}

// ---------------------------------------------------------------------------
// Reverse lookups

void TCustomWSocket::ReverseDnsLookup(const QString& HostAddr)
{
    ReverseDnsLookup(HostAddr, 6);
}

void TCustomWSocket::ReverseDnsLookup(const QString& HostAddr, int AProtocol)
{
    if (HostAddr.isEmpty()) {
        ReportThen([&] { RaiseSocketException(QStringLiteral("Reverse DNS Lookup: Invalid host name.")); },
                   [&] { TriggerDNSLookupDone(10022); });
        return;
    }
    DropPendingLookup();
    FDnsResult.clear();
    FDnsResultList.clear();
    const TNetWndHandle wnd = Handle();
    if (wnd == 0) {
        RaiseSocketException(QStringLiteral("Reverse DNS Lookup: Window not assigned"));
        return;
    }
    // As in DnsLookup, the chosen path is stored for the result handler and for cancelling.
    FDnsLookupOnPool = LookupUsesPool();
    if (FDnsLookupOnPool) {
        FDnsLookupHandle = reinterpret_cast<quintptr>(
            StartPoolReverseLookup(wnd, FMsg_WM_ASYNCGETHOSTBYADDR, FSocketFamily, TrimText(HostAddr), AProtocol));
    } else {
        const QByteArray a = HostAddr.toLatin1();
        // inet_addr yields the address in network byte order, the form the lookup by address
        // takes, with 4 as its length in bytes.
        const uint32_t addr = WB::inet_addr(a.constData());
        FDnsLookupHandle = WB::WSAAsyncGetHostByAddr(wnd, FMsg_WM_ASYNCGETHOSTBYADDR,
                                                     reinterpret_cast<const char*>(&addr), 4, AF_INET,
                                                     FDnsLookupBuffer, int(sizeof(FDnsLookupBuffer)));
    }
    // A start that fails is reported by the raise alone; no done event follows.
    if (FDnsLookupHandle == 0)
        RaiseSocketException(HostAddr + QStringLiteral(": can't start reverse DNS lookup - ") +
                             ErrorTextWithCode(wsb::LastError()));
}

void TCustomWSocket::HandleAsyncReverseLookupResult(TMessage& Msg)
{
    if (FDnsLookupHandle == 0 || Msg.WParam != FDnsLookupHandle)
        return;
    int err = WB::WSAGETASYNCERROR(Msg.LParam);
    QStringList answers;
    if (FDnsLookupOnPool) {
        if (!FAsyncLookupPtr
            || !FAsyncLookupPtr->TakeResult(reinterpret_cast<TNetAsyncDnsLookupRequest*>(Msg.WParam), answers, err))
            return;
    } else if (err == 0) {
        // The official name goes first and the aliases after it, so FDnsResult becomes the
        // official name when there is one. Only that name is turned back from its IDNA form.
        const auto* h = reinterpret_cast<const hostent*>(FDnsLookupBuffer);
        if (h->h_name)
            answers << IdnToUnicode(QString::fromLatin1(h->h_name));
        for (char** p = h->h_aliases; p && *p; ++p)
            answers << QString::fromLatin1(*p);
    }
    // Cleared only once the result is accepted, and still before the done event, so the handler
    // may start another lookup.
    FDnsLookupHandle = 0;
    if (err == 0) {
        FDnsResultList = answers;
        if (!answers.isEmpty())
            FDnsResult = answers.first();
    }
    TriggerDNSLookupDone(static_cast<uint16_t>(err));
}

void TCustomWSocket::ReverseDnsLookupSync(const QString& HostAddr)
{
    ReverseDnsLookupSync(HostAddr, 6);
}

void TCustomWSocket::ReverseDnsLookupSync(const QString& HostAddr, int AProtocol)
{
    // Text longer than 256 characters is refused in the same way as an empty one.
    if (HostAddr.isEmpty() || HostAddr.size() > 256) {
        ReportThen([&] { RaiseSocketException(QStringLiteral("Reverse DNS Lookup: Invalid host name.")); },
                   [&] { TriggerDNSLookupDone(10022); });
        return;
    }
    DropPendingLookup();
    FDnsResult.clear();
    // Both branches block the calling thread and fire the done event before returning. The IPv4
    // one asks the socket library directly, the other families go through LookupHostNames.
    if (FSocketFamily == sfIPv4) {
        FDnsResultList.clear();
        const QByteArray a = HostAddr.toLatin1();
        const uint32_t addr = WB::inet_addr(a.constData());
        const hostent* h = WB::gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET);
        if (!h) {
            TriggerDNSLookupDone(static_cast<uint16_t>(wsb::LastError()));
            return;
        }
        FDnsResult = IdnToUnicode(QString::fromLatin1(h->h_name));
        FDnsResultList << FDnsResult;
        for (char** p = h->h_aliases; p && *p; ++p)
            FDnsResultList << QString::fromLatin1(*p);
        TriggerDNSLookupDone(0);
        return;
    }
    const int r = LookupHostNames(HostAddr, true, FSocketFamily, FDnsResultList, AProtocol);
    if (r != 0) {
        TriggerDNSLookupDone(static_cast<uint16_t>(r));
        return;
    }
    if (!FDnsResultList.isEmpty())
        FDnsResult = FDnsResultList.first();
    TriggerDNSLookupDone(0);
}

// ---------------------------------------------------------------------------
// The done event and the connect's continuation

void TCustomWSocket::TriggerDNSLookupDone(uint16_t ErrCode)
{
    // The application's handler runs first, for explicit lookups and for a connect's own. What
    // follows concerns only a lookup that a connect is waiting for.
    if (OnDnsLookupDone)
        OnDnsLookupDone(this, ErrCode);
    if (!FInternalDnsActive)
        return;
    // Lowered before the connect goes on or fails, so a later lookup's end isn't mistaken for this
    // one.
    FInternalDnsActive = false;
    if (ErrCode != 0) {
        TriggerSessionConnected(ErrCode);
        // Every setter refuses in wsDnsLookup: the failed connect ends closed.
        if (FState == wsDnsLookup)
            ChangeState(wsClosed);
        return;
    }
    try {
        // The port was set before the lookup. It is saved here and put back after the resolve,
        // which writes its address into the same structure.
        const uint16_t port = Fsin.sin6_port;
        if (FSocketFamily == sfIPv4) {
            Fsin.sin6_family = AF_INET;
            // Fsin is used as a sockaddr_in here; family and port lie at the same place in both
            // layouts. Dotted text in FDnsResult is parsed without another query.
            reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr = ResolveHostIPv4(FDnsResult);
        } else {
            ResolveHostAddress(FDnsResult, Fsin, FSocketFamily, FProto);
        }
        Fsin.sin6_port = port;
        FAddrResolved = true;
        // The application's OnError is taken away while Connect runs, so an error in there can't
        // call it. It is put back on both the normal and the throwing path.
        TNotifyEvent onError = std::move(OnError);
        OnError = nullptr;
        try {
            Connect();
        } catch (...) {
            OnError = std::move(onError);
            throw;
        }
        OnError = std::move(onError);
    } catch (const std::exception& e) {
        // Standard exceptions from the resolve or from Connect stop here and go to the background
        // handler instead of the code that delivered the lookup result.
        HandleBgException(e, QStringLiteral("TCustomWSocket.TriggerDNSLookupDone"));
    }
}
