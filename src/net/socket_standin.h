#pragma once
// Minimal message window and socket-call layer the socket core runs on:
// POSIX sockets with Winsock error numbers, network readiness turned into
// select messages posted to the socket's own window on its owner thread.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

struct sockaddr;

namespace socket_standin {

struct TMessage
{
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

// Network event bits of a select message.
enum : uint16_t {
    FD_READ = 1,
    FD_WRITE = 2,
    FD_ACCEPT = 8,
    FD_CONNECT = 16,
    FD_CLOSE = 32,
    FD_ROUTING_INTERFACE_CHANGE = 256,
    FD_ADDRESS_LIST_CHANGE = 512,
};

inline intptr_t MakeSelectLParam(uint16_t Event, uint16_t Error)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(Event) | (static_cast<uint32_t>(Error) << 16));
}

// Hidden window of one component: messages posted to it are handed to the
// window procedure on the thread the window lives on.
class TSocketWindow : public QObject
{
public:
    explicit TSocketWindow(std::function<void(TMessage&)> aWndProc);
    ~TSocketWindow() override;
    void Post(uint32_t Msg, uintptr_t WParam, intptr_t LParam,
              std::shared_ptr<bool> Valid = nullptr);
    void Send(TMessage& M) { fWndProc(M); }

protected:
    bool event(QEvent* e) override;

private:
    std::function<void(TMessage&)> fWndProc;
};

// Winsock error numbers.
int LastError();
void SetLastError(int Code);
int ErrnoToWsa(int e);
QString ErrorText(int Code);
QString ErrorTextWithCode(int Code);

using TSocketHandle = int64_t;
constexpr TSocketHandle INVALID_SOCKET = -1;

// Socket calls: -1 on failure with LastError set, as Winsock does.
TSocketHandle wsSocket(int af, int type, int proto);
int wsConnect(TSocketHandle s, const sockaddr* a, int len);
int wsBind(TSocketHandle s, const sockaddr* a, int len);
int wsCloseSocket(TSocketHandle s);
int wsShutdown(TSocketHandle s, int how);
int wsSend(TSocketHandle s, const void* buf, int len, int flags);
int wsSendTo(TSocketHandle s, const void* buf, int len, int flags, const sockaddr* to, int tolen);
int wsRecv(TSocketHandle s, void* buf, int len, int flags);
int wsRecvFrom(TSocketHandle s, void* buf, int len, int flags, sockaddr* from, int* fromlen);
int wsIoctlFionread(TSocketHandle s, unsigned long* count);
int wsSetSockOpt(TSocketHandle s, int level, int name, const void* val, int len);
int wsGetSockOpt(TSocketHandle s, int level, int name, void* val, int* len);
int wsGetSockName(TSocketHandle s, sockaddr* a, int* len);
int wsGetPeerName(TSocketHandle s, sockaddr* a, int* len);
int wsGetHostName(char* buf, int len);
// Asks for the events of Mask as messages Msg to Window (0 / 0 stops them).
int wsAsyncSelect(TSocketHandle s, TSocketWindow* Window, uint32_t Msg, uint32_t Mask);

// One-shot watch of the kernel's address list (Routing false) or routing
// table (Routing true): the first change posts one select message with
// Event to Window, then the watch stays silent until armed again.
class TNetChangeWatch
{
public:
    TNetChangeWatch(bool Routing);
    ~TNetChangeWatch();
    bool Arm(TSocketWindow* Window, uint32_t Msg, uintptr_t WParam, uint16_t Event);

private:
    class TImpl;
    TImpl* fImpl;
};

} // namespace socket_standin
