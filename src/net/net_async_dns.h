#pragma once
// Name lookups on worker threads. Each thread that owns sockets gets its own
// pool, found through a process-wide store keyed by thread id and counted by
// the sockets that use it. A worker posts its result to the requesting
// socket's window with the request; the socket takes the answers out with
// TakeResult. Workers never wait on the socket's thread, so freeing a pool
// never blocks on a lookup in progress.
#include "net/avl_tree.h"
#include "net/critical_section.h"
#include "net/wnd_control.h"
#include "net/wsocket_types.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

enum TNetAsyncDnsLookupRequestState : uint8_t { lrsNone, lrsInWork, lrsAlready };

// One queued lookup; owned by its pool's queue.
struct TNetAsyncDnsLookupRequest
{
    TNetWndHandle FWndHandle = 0;
    uint32_t FMsgID = 0;
    TSocketFamily FSocketFamily = sfAny;
    int32_t FProtocol = 0;
    TNetAsyncDnsLookupRequestState FState = lrsNone;
    bool FReverse = false;
    bool FCanceled = false;
    QString FLookupName;
    // Set by the worker before it posts the result.
    QStringList FResultList;
    int FErrorCode = 0;
};

struct TNetAsyncDnsLookupCore;

class TNetAsyncDnsLookup
{
public:
    TNetAsyncDnsLookup(int AMaxThreads, int AMinThreads, uint32_t AThreadIdleTimeoutSec);
    // Wakes the workers and tells them to end, frees the queued requests and
    // returns at once: a worker still inside a lookup drops its result.
    ~TNetAsyncDnsLookup();
    TNetAsyncDnsLookup(const TNetAsyncDnsLookup&) = delete;
    TNetAsyncDnsLookup& operator=(const TNetAsyncDnsLookup&) = delete;

    void SetMinMaxThreads(uint8_t AMinThreads, uint8_t AMaxThreads);
    TNetAsyncDnsLookupRequest* QueueLookup(TNetWndHandle AWnd, uint32_t AMsgID, TSocketFamily AFamily, bool AReverse,
                                           const QString& AName, int AProtocol);
    // 0, or -1 with the socket error set: 10022 for a request that is not
    // queued, 10037 for one whose result is already posted (the posted
    // result is dropped).
    int CancelLookup(TNetAsyncDnsLookupRequest* ARequest);
    // The socket's side of a posted result: copies the answers and the error
    // code and frees the request. False when the request is not a posted
    // result of this pool (cancelled, or a stale message).
    bool TakeResult(TNetAsyncDnsLookupRequest* ARequest, QStringList& AResults, int& AErrorCode);

    int MaxThreads() const;
    int MinThreads() const;
    int ThreadCount() const;
    // The most workers this pool ever had at once.
    int PeakThreadCount() const;
    int QueueCount() const;
    uint32_t ThreadIdleTimeoutMsec() const;

private:
    std::shared_ptr<TNetAsyncDnsLookupCore> FCore;
};

// Forward (name to address texts) or reverse (address to names) lookup.
// Returns 0 or the socket error number of the failure.
int LookupHostNames(const QString& Name, bool Reverse, TSocketFamily Family, QStringList& Results, int Protocol);
// The same while holding a use of the socket library.
int LookupHostNamesCounted(const QString& Name, bool Reverse, TSocketFamily Family, QStringList& Results,
                           int Protocol);

// Thread-id keyed store of per-thread data with a use count; the caller
// holds Lock around each call.
class TThreadLocalStore
{
public:
    TThreadLocalStore();
    ~TThreadLocalStore();
    TThreadLocalStore(const TThreadLocalStore&) = delete;
    TThreadLocalStore& operator=(const TThreadLocalStore&) = delete;

    void Lock() { FLock.Enter(); }
    void Unlock() { FLock.Leave(); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    // Counts one more user of the thread's entry (made on first use with
    // nil data) and returns the address of its data pointer.
    void** RegisterStore(uint64_t ThreadID);
    // Counts one user less; when that was the last, removes the entry and
    // returns its data for the caller to free; nil otherwise.
    void* UnregisterStore(uint64_t ThreadID);
    int Count() const;

private:
    class TThreadStoreTree;
    std::unique_ptr<TThreadStoreTree> FTree;
    TNetCriticalSection FLock;
};

// The process's store of lookup pools.
TThreadLocalStore& NetThreadLocalStore();
