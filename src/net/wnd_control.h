#pragma once
// Hidden-window message pump of the networking components. A hidden window
// is an object living on the thread that created it, reached by handle; a
// posted message is delivered on that thread. One window serves a block of
// message numbers shared by many components of the same thread.
#include "net/net_component.h"
#include "net/net_exceptions.h"
#include "net/critical_section.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <exception>
#include <functional>
#include <vector>

class TNetLogger;
class TNetWndControl;
class TNetWndHandlerList;
class TNetHiddenWindow;

using TNetWndHandle = quintptr;

struct TMessage
{
    quint32 Msg = 0;
    quintptr WParam = 0;
    qintptr LParam = 0;
    qintptr Result = 0;
};

inline constexpr quint32 WM_QUIT = 0x0012;
inline constexpr quint32 WM_TIMER = 0x0113;
inline constexpr quint32 WM_USER = 0x0400;
// Error of a post to a window that does not exist.
inline constexpr int ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr int ERROR_NOT_ENOUGH_QUOTA = 1816;

using TNetMessageEvent = std::function<void(TNetObject* Sender, TMessage& MsgRec, bool& Handled)>;
using TNetBgExceptionEvent = std::function<void(TNetObject* Sender, const std::exception& E, bool& CanClose)>;
using TNetExceptAbortProc = std::function<void(const std::exception& E)>;

// Posts a message to a hidden window; false (ERROR_INVALID_WINDOW_HANDLE)
// when the window does not exist (any more). Safe from any thread.
bool NetPostMessage(TNetWndHandle aWnd, quint32 aMsg, quintptr aWParam, qintptr aLParam);
// Whether a window with that handle exists.
bool NetIsWindow(TNetWndHandle aWnd);
// Window timer with a caller-chosen identifier; it arrives as WM_TIMER with
// WParam = aIdEvent. A second start with the same identifier replaces the first.
bool NetSetTimer(TNetWndHandle aWnd, quintptr aIdEvent, quint32 aElapseMs);
bool NetKillTimer(TNetWndHandle aWnd, quintptr aIdEvent);
// Process-wide number of a named message (0xC000 and up), the same for the same name.
quint32 NetRegisterWindowMessage(const QString& aName);
// 32-bit identifier of the calling thread.
quint32 NetCurrentThreadId();
// Whether the hidden-window class is registered (it is while any window exists).
bool NetWndClassRegistered();
// Number of hidden windows alive.
int NetLiveWindowCount();

// Message numbers per window: 50..1000, 200 by default.
using TWhMaxMsgIDs = quint16;

class TNetWndHandler : public TNetObject
{
public:
    TNetWndHandler();
    ~TNetWndHandler() override;

    quint32 AllocateMsgHandler(TNetWndControl* Obj);
    void RegisterMessage(quint32 Msg, TNetWndControl* Obj);
    void UnregisterMessage(quint32& Msg);

    TNetWndHandle Handle() const { return FHandle; }
    quint32 MsgLow() const { return FMsgLow; }
    void SetMsgLow(quint32 aValue);
    int MsgLeft() const;
    int MsgCount() const { return FMsgCnt; }
    // Messages posted to the window and not yet delivered.
    int QueuedMessages() const;
    TNetWndHandlerList* OwnerList() const { return FOwnerList; }
    void SetOwnerList(TNetWndHandlerList* aList) { FOwnerList = aList; }

    TNetMessageEvent OnMessage;
    TNetBgExceptionEvent OnBgException;

    // Creates the hidden window when there is none (on the calling thread).
    void AllocateHWnd();
    void DeallocateHWnd();
    // The window procedure's dispatch of one message.
    void WndProc(TMessage& MsgRec);

private:
    TNetWndHandle FHandle = 0;
    TNetHiddenWindow* FWindow = nullptr;
    std::vector<TNetWndControl*> FMsgMap;
    quint32 FMsgLow = 0;
    qint32 FMsgCnt = 0;
    TNetWndHandlerList* FOwnerList = nullptr;
};

class TNetWndHandlerList : public std::vector<TNetWndHandler*>
{
public:
    explicit TNetWndHandlerList(quint32 aThreadID) : ThreadID(aThreadID) {}
    quint32 ThreadID;
};

class TNetWndHandlerPool : public TNetObject
{
public:
    TNetWndHandlerPool();
    ~TNetWndHandlerPool() override;

    TNetWndHandler* GetWndHandler(int HandlerCount, quint32 ThreadID);
    void FreeWndHandler(TNetWndHandler*& WndHandler);
    void Lock() { FCritSect.Enter(); }
    void UnLock() { FCritSect.Leave(); }
    void lock() { Lock(); }
    void unlock() { UnLock(); }
    void SetWndHandlerMaxMsgIDs(TWhMaxMsgIDs Value);
    // Number of thread lists (one per thread that holds windows).
    int ThreadListCount() const { return int(FList.size()); }
    // The handlers of one thread (null when the thread holds none).
    const TNetWndHandlerList* ThreadList(quint32 ThreadID) const;

private:
    std::vector<TNetWndHandlerList*> FList;
    TNetCriticalSection FCritSect;
};

// The process's pool, created on first need.
TNetWndHandlerPool& NetWndHandlerPool();
TWhMaxMsgIDs NetWndHandlerMaxMsgIDs();

class TNetWndControl : public TNetComponent
{
public:
    explicit TNetWndControl(TNetComponent* AOwner);
    ~TNetWndControl() override;

    TNetWndHandle Handle();
    TNetWndHandler* WndHandler() const { return FWndHandler; }
    quint32 ThreadID() const { return FThreadId; }
    bool MultiThreaded() const { return FMultiThreaded; }
    bool Terminated() { return GetTerminated(); }
    // Whether a message posted to any window of the control's thread waits
    // for delivery.
    bool MessagesWaiting();
    const TNetNotifyEvent& OnMessagePump() const { return FOnMessagePump; }
    const TNetBgExceptionEvent& OnBgException() const { return FOnBgException; }
    const TNetExceptAbortProc& ExceptAbortProc() const { return FExceptAbortProc; }
    void SetExceptAbortProc(TNetExceptAbortProc aProc) { FExceptAbortProc = std::move(aProc); }
    TNetLogger* NetLogger() const { return FNetLogger; }
    virtual void SetNetLogger(TNetLogger* aLogger);

    virtual void DisposeResources(bool aDisposing);
    virtual void SetMultiThreaded(bool aValue);
    virtual bool GetTerminated();
    virtual void SetTerminated(bool aValue);
    virtual void SetOnMessagePump(TNetNotifyEvent aValue);
    virtual void SetOnBgException(TNetBgExceptionEvent aValue);
    virtual void WndProc(TMessage& MsgRec);
    virtual void HandleBgException(const std::exception& E, const QString& Source);
    virtual void CallOnBgException(const std::exception& E, bool& CanClose);
    virtual void HandleReleaseMessage(TMessage& MsgRec);
    virtual void AllocateWindow();
    virtual void DeallocateWindow();
    virtual int MessageNumberCount();
    virtual void AllocateMessageNumbers();
    virtual void FreeMessageNumbers();
    virtual void AbortComponent(const std::exception& E);
    // Frees the component from its own message loop, after the running handler returned.
    virtual void Release();
    virtual void ThreadAttach();
    virtual void ThreadDetach();
    virtual void MessageLoop();
    virtual bool ProcessMessage();
    virtual void ProcessMessages();
    virtual void MessagePump();
    bool PostQuitMessage();

protected:
    void Notification(TNetComponent* AComponent, TNetOperation Operation) override;

    bool Disposed = false;
    TNetWndHandle FHandle = 0;
    quint32 FThreadId = 0;
    bool FTerminated = false;
    bool FMultiThreaded = false;
    TNetWndHandler* FWndHandler = nullptr;
    quint32 FMsgRelease = 0;
    TNetBgExceptionEvent FOnBgException;
    TNetNotifyEvent FOnMessagePump;
    TNetExceptAbortProc FExceptAbortProc;
    TNetLogger* FNetLogger = nullptr;
};

// Timer on the owner's hidden window (a window timer).
class TNetTimer : public TNetComponent
{
public:
    explicit TNetTimer(TNetWndControl* AOwner);
    ~TNetTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue);
    quint32 Interval() const { return FInterval.load(std::memory_order_relaxed); }
    void SetInterval(quint32 aValue);
    const TNetNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNetNotifyEvent aValue);
    TNetWndControl* NetWndControl() const { return FNetWndControl; }
    quintptr UID() const { return FUID; }

    virtual void UpdateTimer();
    virtual void HandleTimerMessage(TMessage& MsgRec);

protected:
    void CheckWindow();

    quintptr FUID = 0;
    std::atomic<quint32> FInterval{1000};
    bool FEnabled = true;
    TNetNotifyEvent FOnTimer;
    qint64 FLastEvent = 0;
    TNetWndControl* FNetWndControl = nullptr;
};

// Live timers: a timer message is delivered only to a timer listed here with
// the identity the message carries.
void NetRegisterLiveTimer(TNetTimer* aTimer);
void NetUnregisterLiveTimer(TNetTimer* aTimer);
bool NetIsLiveTimer(TNetTimer* aTimer, quintptr aUID);
