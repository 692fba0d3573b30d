// Test executables built with the thread checker start their peers (brokers,
// TLS servers, Python fixtures) through QProcess, which clones the child with
// CLONE_VM | CLONE_VFORK: until its exec the child runs on the parent's memory
// and thread-local storage, and the checker's interceptors it passes through
// leave the spawning thread's checker state damaged. From then on that thread's
// locks go unseen, and every later lock-protected access is reported as a race.
// Here such a clone becomes an ordinary fork-style clone, which the checker
// handles; the child still execs at once, so nothing else changes for QProcess
// (it reports a failed exec through its own pipe, not through shared memory).
#include "platform/thread_handoff.h"

#ifdef VESK_THREAD_CHECKER
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*aFn)(void*), void* aStack, int aFlags, void* aArg, ...)
{
    va_list rest;
    va_start(rest, aArg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The next definition is the checker's own interceptor, then the C library's.
    static const auto next = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    if ((aFlags & CLONE_VM) && (aFlags & CLONE_VFORK) && !(aFlags & CLONE_THREAD))
        aFlags &= ~(CLONE_VM | CLONE_VFORK);
    return next(aFn, aStack, aFlags, aArg, parentTid, tls, childTid);
}
#endif
