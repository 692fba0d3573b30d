/*
 * Resolves host names on a pool of worker threads and reports results by window message.
 * QueueLookup queues a request and wakes or starts a worker, which runs the blocking lookup
 * without holding the pool's locks, stores the answer and posts the request's address; the
 * receiver then collects it with TakeResult. Pool and workers share one TNetAsyncDnsLookupCore, so
 * detached workers can outlive the pool. FQueueLock guards the requests and FThreadsLock the
 * worker list; they are taken one after the other, never nested. A separate store at the end keeps
 * one reference-counted data pointer per thread ID.
 */
#include "net/net_async_dns.h"

#include "net/idna.h"
#include "net/net_utils.h"
#include "net/net_utils_address.h"
#include "net/winsock_binding.h"
#include "net/wsocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace WB = WinsockBinding;

namespace {

// Manual-reset event.
class TNetEvent
{
public:
    explicit TNetEvent(bool aSignalled) : fSignalled(aSignalled) {}
    void Set()
    {
        std::lock_guard l(fMutex);
        fSignalled = true;
        fCond.notify_all();
    }
    void Reset()
    {
        std::lock_guard l(fMutex);
        fSignalled = false;
    }
    // True when signalled, false on time-out.
    bool WaitFor(uint32_t aMs)
    {
        std::unique_lock l(fMutex);
        return fCond.wait_for(l, std::chrono::milliseconds(aMs), [this] { return fSignalled; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fCond;
    bool fSignalled;
};

class TNetAsyncDnsLookupThread;

} // namespace

struct TNetAsyncDnsLookupCore
{
    using TQueue = std::list<std::unique_ptr<TNetAsyncDnsLookupRequest>>;

    TNetCriticalSection FQueueLock;
    // Owns the requests; one stays here while waiting, in work and finished, until it is
    // collected, cancelled or dropped.
    TQueue FQueue;
    // Finds a request by its address without dereferencing it, so a pointer to an already freed
    // request can be checked. The list iterators stay valid when other entries are added or
    // removed.
    std::unordered_map<TNetAsyncDnsLookupRequest*, TQueue::iterator> FIndex;

    TNetCriticalSection FThreadsLock;
    std::vector<TNetAsyncDnsLookupThread*> FThreads;
    int FMaxThreads = 1;
    int FMinThreads = 0;
    int FPeakThreads = 0;

    std::atomic<bool> FDestroying{false};
    uint32_t FThreadIdleTimeoutMsec = 60000;

    // Under FQueueLock.
    void RemoveRequest(TNetAsyncDnsLookupRequest* aRequest)
    {
        auto it = FIndex.find(aRequest);
        if (it == FIndex.end())
            return;
        FQueue.erase(it->second);
        FIndex.erase(it);
    }
    TNetAsyncDnsLookupRequest* TakeNextRequest(TNetAsyncDnsLookupThread* aWorker);
};

namespace {

class TNetAsyncDnsLookupThread
{
public:
    explicit TNetAsyncDnsLookupThread(std::shared_ptr<TNetAsyncDnsLookupCore> aCore) : FDnsLookup(std::move(aCore)) {}

    // Runs detached; the worker frees itself when it ends.
    void Start()
    {
        std::thread([this] {
            Execute();
            // A pool being freed tells its workers to end under this lock;
            // one that sees the end before the pool has set its event must
            // not free itself under that call.
            {
                std::lock_guard l(FDnsLookup->FThreadsLock);
            }
            delete this;
        }).detach();
    }
    void Terminate()
    {
        FTerminated = true;
        FEvent.Set();
    }

    TNetEvent FEvent{true};
    // Set by QueueLookup when it gives this worker something to do, cleared in TakeNextRequest
    // once nothing is waiting. The two run under different locks, so it has to be atomic.
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FTerminated{false};

private:
    void Execute();
    void Process(TNetAsyncDnsLookupRequest* aRequest);

    std::shared_ptr<TNetAsyncDnsLookupCore> FDnsLookup;
    QStringList FDnsResultList;
};

void TNetAsyncDnsLookupThread::Execute()
{
    TNetAsyncDnsLookupCore& pool = *FDnsLookup;
    while (!FTerminated) {
        // The event stays set while there is work, so between requests this returns at once and
        // the time-out measures idle time.
        const bool signalled = FEvent.WaitFor(pool.FThreadIdleTimeoutMsec);
        if (FTerminated)
            break;
        if (!signalled) {
            // Never block here: a pool being freed holds this lock.
            if (!pool.FThreadsLock.TryEnter())
                continue;
            bool leave = false;
            // Removal from FThreads happens under the same lock QueueLookup uses to pick a worker,
            // so a worker that has decided to leave can no longer be given a request. At or below
            // FMinThreads, workers stay however long they idle.
            if (!FBusy && !FTerminated && int(pool.FThreads.size()) > pool.FMinThreads) {
                auto it = std::find(pool.FThreads.begin(), pool.FThreads.end(), this);
                if (it != pool.FThreads.end())
                    pool.FThreads.erase(it);
                leave = true;
            }
            pool.FThreadsLock.Leave();
            if (leave)
                break;
            continue;
        }
        if (TNetAsyncDnsLookupRequest* r = pool.TakeNextRequest(this))
            Process(r);
    }
}

void TNetAsyncDnsLookupThread::Process(TNetAsyncDnsLookupRequest* aRequest)
{
    TNetAsyncDnsLookupCore& pool = *FDnsLookup;
    // The request's lookup fields never change once queued; the pool may
    // free the request meanwhile, so they are copied first.
    QString name;
    bool reverse;
    TSocketFamily family;
    int protocol;
    {
        std::lock_guard l(pool.FQueueLock);
        if (pool.FDestroying)
            return;
        name = aRequest->FLookupName;
        reverse = aRequest->FReverse;
        family = aRequest->FSocketFamily;
        protocol = aRequest->FProtocol;
    }
    int err = 0;
    try {
        err = LookupHostNamesCounted(name, reverse, family, FDnsResultList, protocol);
    } catch (...) {
        // A lookup that raised is a failed lookup: the asking socket must
        // hear of it, or it waits for its answer for ever.
        FDnsResultList.clear();
        err = WB::WSANO_RECOVERY;
    }
    std::lock_guard l(pool.FQueueLock);
    if (pool.FDestroying)
        return; // the pool freed the request
    // CancelLookup only marks a request in work; it is freed here, and no message is posted for
    // it.
    if (FTerminated || aRequest->FCanceled) {
        pool.RemoveRequest(aRequest);
        return;
    }
    // The state must be lrsAlready before the message goes out, since TakeResult refuses other
    // states. FQueueLock is held across the post, so a fast receiver waits until this worker has
    // finished with the request.
    aRequest->FState = lrsAlready;
    aRequest->FResultList = FDnsResultList;
    aRequest->FErrorCode = err;
    // Posted with the request; a window that is gone drops it.
    if (!NetPostMessage(aRequest->FWndHandle, aRequest->FMsgID, reinterpret_cast<quintptr>(aRequest),
                        qintptr(MakeLongOf(0, uint16_t(err)))))
        pool.RemoveRequest(aRequest);
}

} // namespace

// Picks the oldest waiting request, skipping those in work or finished, and marks it so that no
// second worker takes it.
TNetAsyncDnsLookupRequest* TNetAsyncDnsLookupCore::TakeNextRequest(TNetAsyncDnsLookupThread* aWorker)
{
    std::lock_guard l(FQueueLock);
    if (FDestroying)
        return nullptr;
    for (auto& r : FQueue) {
        if (r->FState == lrsNone) {
            r->FState = lrsInWork;
            return r.get();
        }
    }
    // Done under FQueueLock, as QueueLookup adds under it too: a request added earlier was found
    // by the scan, and for one added later QueueLookup can see FBusy false and set the event
    // again. Outside the lock, the Reset could erase that wake-up.
    aWorker->FEvent.Reset();
    aWorker->FBusy = false;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Pool

TNetAsyncDnsLookup::TNetAsyncDnsLookup(int AMaxThreads, int AMinThreads, uint32_t AThreadIdleTimeoutSec)
    : FCore(std::make_shared<TNetAsyncDnsLookupCore>())
{
    FCore->FThreadIdleTimeoutMsec = AThreadIdleTimeoutSec * 1000;
    // SetMinMaxThreads takes the minimum first, the reverse of this constructor. Values are
    // clamped before the narrowing, so 300 becomes 255 rather than 44.
    SetMinMaxThreads(uint8_t(std::clamp(AMinThreads, 0, 255)), uint8_t(std::clamp(AMaxThreads, 0, 255)));
}

// Does not wait for running lookups: workers are told to end, and one still in a lookup later
// finds FDestroying set and touches neither its request nor the window. The order matters: the
// flag goes up before the requests are freed.
TNetAsyncDnsLookup::~TNetAsyncDnsLookup()
{
    FCore->FDestroying = true;
    {
        std::lock_guard l(FCore->FThreadsLock);
        for (TNetAsyncDnsLookupThread* t : FCore->FThreads)
            t->Terminate();
        FCore->FThreads.clear();
    }
    std::lock_guard l(FCore->FQueueLock);
    FCore->FIndex.clear();
    FCore->FQueue.clear();
}

// A maximum of 0 becomes 1 and the minimum is capped by the maximum, so a minimum of 5 with a
// maximum of 3 gives 3 and 3. No thread is started or stopped here; the minimum only keeps idle
// workers from leaving, and the maximum only limits new ones.
void TNetAsyncDnsLookup::SetMinMaxThreads(uint8_t AMinThreads, uint8_t AMaxThreads)
{
    std::lock_guard l(FCore->FThreadsLock);
    FCore->FMaxThreads = AMaxThreads == 0 ? 1 : AMaxThreads;
    FCore->FMinThreads = std::min<int>(AMinThreads, FCore->FMaxThreads);
}

// Returns a handle that the pool owns; the caller must not free it. The request is in the queue
// before a worker is looked for, so if all are busy and the maximum is reached, it waits until a
// worker comes back for more.
TNetAsyncDnsLookupRequest* TNetAsyncDnsLookup::QueueLookup(TNetWndHandle AWnd, uint32_t AMsgID, TSocketFamily AFamily,
                                                           bool AReverse, const QString& AName, int AProtocol)
{
    TNetAsyncDnsLookupRequest* req;
    {
        std::lock_guard l(FCore->FQueueLock);
        auto r = std::make_unique<TNetAsyncDnsLookupRequest>();
        r->FWndHandle = AWnd;
        r->FMsgID = AMsgID;
        r->FSocketFamily = AFamily;
        r->FReverse = AReverse;
        r->FLookupName = AName;
        r->FProtocol = AProtocol;
        req = r.get();
        FCore->FQueue.push_back(std::move(r));
        FCore->FIndex.emplace(req, std::prev(FCore->FQueue.end()));
    }
    std::lock_guard l(FCore->FThreadsLock);
    for (TNetAsyncDnsLookupThread* t : FCore->FThreads) {
        if (!t->FBusy) {
            t->FBusy = true;
            t->FEvent.Set();
            return req;
        }
    }
    if (int(FCore->FThreads.size()) < FCore->FMaxThreads) {
        auto* t = new TNetAsyncDnsLookupThread(FCore);
        t->FBusy = true;
        FCore->FThreads.push_back(t);
        FCore->FPeakThreads = std::max(FCore->FPeakThreads, int(FCore->FThreads.size()));
        t->Start();
    }
    return req;
}

// Returns 0 when the request was dropped or marked for dropping, and -1 with a Winsock error when
// it is unknown or its lookup had already finished.
int TNetAsyncDnsLookup::CancelLookup(TNetAsyncDnsLookupRequest* ARequest)
{
    std::lock_guard l(FCore->FQueueLock);
    auto it = FCore->FIndex.find(ARequest);
    if (it == FCore->FIndex.end()) {
        WB::WSASetLastError(WB::WSAEINVAL);
        return -1;
    }
    switch (ARequest->FState) {
    case lrsNone:
        FCore->RemoveRequest(ARequest);
        return 0;
    case lrsInWork:
        ARequest->FCanceled = true;
        return 0;
    case lrsAlready:
        // Its message is on the way; freeing it now makes that message find
        // nothing when it arrives.
        FCore->RemoveRequest(ARequest);
        WB::WSASetLastError(WB::WSAEALREADY);
        return -1;
    }
    return -1;
}

// Hands over a finished answer and frees its request. A false return, for a request that is
// unknown, cancelled or unfinished, leaves the outputs untouched.
bool TNetAsyncDnsLookup::TakeResult(TNetAsyncDnsLookupRequest* ARequest, QStringList& AResults, int& AErrorCode)
{
    std::lock_guard l(FCore->FQueueLock);
    auto it = FCore->FIndex.find(ARequest);
    if (it == FCore->FIndex.end() || ARequest->FState != lrsAlready)
        return false;
    AResults = ARequest->FResultList;
    AErrorCode = ARequest->FErrorCode;
    FCore->RemoveRequest(ARequest);
    return true;
}

int TNetAsyncDnsLookup::MaxThreads() const
{
    std::lock_guard l(FCore->FThreadsLock);
    return FCore->FMaxThreads;
}

int TNetAsyncDnsLookup::MinThreads() const
{
    std::lock_guard l(FCore->FThreadsLock);
    return FCore->FMinThreads;
}

int TNetAsyncDnsLookup::ThreadCount() const
{
    std::lock_guard l(FCore->FThreadsLock);
    return int(FCore->FThreads.size());
}

int TNetAsyncDnsLookup::PeakThreadCount() const
{
    std::lock_guard l(FCore->FThreadsLock);
    return FCore->FPeakThreads;
}

int TNetAsyncDnsLookup::QueueCount() const
{
    std::lock_guard l(FCore->FQueueLock);
    return int(FCore->FQueue.size());
}

uint32_t TNetAsyncDnsLookup::ThreadIdleTimeoutMsec() const
{
    return FCore->FThreadIdleTimeoutMsec;
}

// ---------------------------------------------------------------------------
// The lookup itself

namespace {

QString AddressText(const TResolvedAddress& a)
{
    if (a.Family == AF_INET) {
        uint32_t v;
        std::memcpy(&v, a.Addr, 4);
        return IPv4AddressText(v);
    }
    sockaddr_in6 s{};
    s.sin6_family = AF_INET6;
    std::memcpy(&s.sin6_addr, a.Addr, 16);
    s.sin6_scope_id = a.ScopeId;
    return IPv6AddressText(s);
}

int ReverseLookup(const QString& Name, TSocketFamily Family, QStringList& Results, int Protocol)
{
    WB::TAddrInfoW hints;
    hints.ai_family = Family == sfIPv4 ? AF_INET : Family == sfIPv6 ? AF_INET6 : AF_UNSPEC;
    // Name must be an address in text form; with this flag, anything else fails instead of
    // starting a name query.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_protocol = Protocol;
    WB::TAddrInfoW* res = nullptr;
    const int rc = WB::GetAddrInfoW(reinterpret_cast<const char16_t*>(Name.utf16()), nullptr, &hints, &res);
    if (rc != 0)
        return rc;
    int result = 0;
    for (WB::TAddrInfoW* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET && p->ai_family != AF_INET6)
            continue;
        char16_t host[1025];
        if (WB::GetNameInfoW(p->ai_addr, int(p->ai_addrlen), host, 1025, nullptr, 0, 0) != 0) {
            result = WB::WSAGetLastError();
            break;
        }
        const QString name = IdnToUnicode(QString::fromUtf16(host));
        if (!Results.contains(name))
            Results << name;
    }
    WB::FreeAddrInfoW(res);
    return result;
}

} // namespace

int LookupHostNames(const QString& Name, bool Reverse, TSocketFamily Family, QStringList& Results, int Protocol)
{
    Results.clear();
    if (Reverse)
        return ReverseLookup(Name, Family, Results, Protocol);
    const int hint = Family == sfIPv4 ? AF_INET : Family == sfIPv6 ? AF_INET6 : AF_UNSPEC;
    std::vector<TResolvedAddress> out;
    const int rc = CurrentHostResolver()(Name.toUtf8(), hint, Protocol, out);
    if (rc != 0)
        return rc;
    int v4Count = 0; // IPv4 texts at the front (sfAnyIPv4)
    int v6Count = 0; // IPv6 texts at the front (sfAnyIPv6)
    for (const TResolvedAddress& a : out) {
        if (a.Family != AF_INET && a.Family != AF_INET6)
            continue;
        const QString text = AddressText(a);
        if (Results.contains(text))
            continue; // the resolver lists an address once per socket type
        // With sfAnyIPv4 an answer of X6, A4, B4 becomes A4, B4, X6: each IPv4 text goes in at
        // v4Count, so the preferred family comes first and both keep the resolver's order.
        if (a.Family == AF_INET && Family == sfAnyIPv4)
            Results.insert(v4Count++, text);
        else if (a.Family == AF_INET6 && Family == sfAnyIPv6)
            Results.insert(v6Count++, text);
        else
            Results << text;
    }
    return 0;
}

// Holds one count of WSocketGCount during the lookup, so that another user giving back its own
// count cannot unload Winsock meanwhile. The lock covers only the counting, and TLeave returns the
// count even when the lookup throws.
int LookupHostNamesCounted(const QString& Name, bool Reverse, TSocketFamily Family, QStringList& Results,
                           int Protocol)
{
    {
        std::lock_guard l(WinsockLock());
        ++WSocketGCount;
    }
    struct TLeave
    {
        ~TLeave()
        {
            std::lock_guard l(WinsockLock());
            if (--WSocketGCount <= 0)
                UnloadWinsock();
        }
    } leave;
    return LookupHostNames(Name, Reverse, Family, Results, Protocol);
}

// ---------------------------------------------------------------------------
// Thread-local store

namespace {

struct TThreadStoreItem
{
    uint64_t ThreadID = 0;
    int32_t RefCount = 0;
    void* Data = nullptr;
};

} // namespace

class TThreadLocalStore::TThreadStoreTree : public TNetAvlPointerTree
{
public:
    TThreadStoreTree() : TNetAvlPointerTree(false) {}
    // Clear has to run here: once this destructor ends, virtual calls from the base no longer
    // reach the Notification below, which frees the items.
    ~TThreadStoreTree() override { Clear(); }

protected:
    bool Less(void* A, void* B) const override
    {
        return static_cast<TThreadStoreItem*>(A)->ThreadID < static_cast<TThreadStoreItem*>(B)->ThreadID;
    }
    bool Equal(void* A, void* B) const override
    {
        return static_cast<TThreadStoreItem*>(A)->ThreadID == static_cast<TThreadStoreItem*>(B)->ThreadID;
    }
    void Notification(void* Data, bool Removed) override
    {
        if (Removed)
            delete static_cast<TThreadStoreItem*>(Data);
    }
};

TThreadLocalStore::TThreadLocalStore() : FTree(std::make_unique<TThreadStoreTree>()) {}

TThreadLocalStore::~TThreadLocalStore() = default;

// The first call for a thread creates its item and later calls add a reference. The returned
// address points into the item, so it is valid only until the last UnregisterStore frees it.
void** TThreadLocalStore::RegisterStore(uint64_t ThreadID)
{
    TThreadStoreItem key;
    key.ThreadID = ThreadID;
    bool found = false;
    auto* item = static_cast<TThreadStoreItem*>(FTree->Find(&key, found));
    if (!found || !item) {
        item = new TThreadStoreItem;
        item->ThreadID = ThreadID;
        FTree->Add(item);
    }
    ++item->RefCount;
    return &item->Data;
}

// Gives back the stored pointer only when the last reference goes; after two registrations the
// first call returns null and the second the data. The store does not free what Data points to, so
// that falls to the caller.
void* TThreadLocalStore::UnregisterStore(uint64_t ThreadID)
{
    TThreadStoreItem key;
    key.ThreadID = ThreadID;
    bool found = false;
    auto* item = static_cast<TThreadStoreItem*>(FTree->Find(&key, found));
    if (!found || !item)
        return nullptr;
    if (--item->RefCount > 0)
        return nullptr;
    void* data = item->Data;
    FTree->Remove(item);
    return data;
}

int TThreadLocalStore::Count() const
{
    return FTree->Count();
}

TThreadLocalStore& NetThreadLocalStore()
{
    static TThreadLocalStore store;
    return store;
}
