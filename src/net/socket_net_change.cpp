/*
 * Listens on an rtnetlink socket for address or route changes and turns the first one into a
 * posted select message. Arm stores the target, opens and binds the socket and attaches a
 * notifier; OnChange drains the socket, tears it down and posts. An fFd of -1 marks the unarmed
 * state, from which the next Arm starts afresh.
 */
#include "net/socket_net_change.h"

#include "net/winsock_binding.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

class TNetChangeWatch::TImpl
{
public:
    explicit TImpl(bool Routing) : fRouting(Routing) {}
    ~TImpl() { Stop(); }

    bool Arm(TNetWndHandle w, uint32_t msg, uintptr_t wparam, uint16_t ev)
    {
        fWindow = w;
        fMsg = msg;
        fWParam = wparam;
        fEvent = ev;
        // Already armed: the pending watch stays, and only its target and event are replaced.
        if (fFd >= 0)
            return true;
        fFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fFd < 0) {
            WinsockBinding::WSASetLastError(WinsockBinding::ErrorFromErrno(errno));
            return false;
        }
        sockaddr_nl a{};
        a.nl_family = AF_NETLINK;
        a.nl_groups = fRouting ? (RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE) : (RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
        if (::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            // The error is saved before Stop, whose close could overwrite errno.
            WinsockBinding::WSASetLastError(WinsockBinding::ErrorFromErrno(errno));
            Stop();
            return false;
        }
        // Works on the thread that calls Arm, which needs a running Qt event loop.
        fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read);
        QObject::connect(fNotifier, &QSocketNotifier::activated, [this] { OnChange(); });
        return true;
    }

private:
    void OnChange()
    {
        char buf[8192];
        while (::recv(fFd, buf, sizeof(buf), 0) > 0) {
        }
        const TNetWndHandle w = fWindow;
        const uint32_t msg = fMsg;
        const uintptr_t wp = fWParam;
        const uint16_t ev = fEvent;
        fNotifier->setEnabled(false);
        // This runs inside the notifier's own signal, so deletion has to wait. It is disabled
        // first because it outlives the descriptor.
        fNotifier->deleteLater();
        fNotifier = nullptr;
        ::close(fFd);
        fFd = -1;
        if (w && msg)
            NetPostMessage(w, msg, wp, WinsockBinding::WSAMAKESELECTREPLY(ev, 0));
    }

    void Stop()
    {
        delete fNotifier;
        fNotifier = nullptr;
        if (fFd >= 0)
            ::close(fFd);
        fFd = -1;
    }

    bool fRouting;
    int fFd = -1;
    QSocketNotifier* fNotifier = nullptr;
    TNetWndHandle fWindow = 0;
    uint32_t fMsg = 0;
    uintptr_t fWParam = 0;
    uint16_t fEvent = 0;
};

TNetChangeWatch::TNetChangeWatch(bool Routing) : fImpl(new TImpl(Routing)) {}
TNetChangeWatch::~TNetChangeWatch() { delete fImpl; }
bool TNetChangeWatch::Arm(TNetWndHandle Window, uint32_t Msg, uintptr_t WParam, uint16_t Event)
{
    return fImpl->Arm(Window, Msg, WParam, Event);
}
