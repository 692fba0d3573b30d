#pragma once
// Address-list and routing change requests of the socket, over rtnetlink.
#include "net/wnd_control.h"

#include <cstdint>

// One-shot watch of the kernel's address list (Routing false) or routing
// table (Routing true): the first change after Arm posts one select message
// with Event to the window, as the system's change requests do; a further
// notification needs a further Arm.
class TNetChangeWatch
{
public:
    explicit TNetChangeWatch(bool Routing);
    ~TNetChangeWatch();
    TNetChangeWatch(const TNetChangeWatch&) = delete;
    TNetChangeWatch& operator=(const TNetChangeWatch&) = delete;
    // False with the socket error number in WSAGetLastError on failure.
    bool Arm(TNetWndHandle Window, uint32_t Msg, uintptr_t WParam, uint16_t Event);

private:
    class TImpl;
    TImpl* fImpl;
};
