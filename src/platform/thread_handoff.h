#pragma once
// Work handed from one thread to another through Qt (a posted event, a
// queued call) is ordered by Qt's own locks. Qt as shipped is not built for
// the thread checker, so the checker cannot see that order and takes the
// receiver's reads for races. The sender marks the hand-over with
// ThreadHandOffSend(token) just before it gives the work to Qt; the receiver
// calls ThreadHandOffReceive(token) with the same token before it touches the
// work. In other builds both are empty.

#if defined(__SANITIZE_THREAD__)
#define VESK_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VESK_THREAD_CHECKER 1
#endif
#endif

#ifdef VESK_THREAD_CHECKER
#include <sanitizer/tsan_interface.h>

inline void ThreadHandOffSend(const void* aToken) { __tsan_release(const_cast<void*>(aToken)); }
inline void ThreadHandOffReceive(const void* aToken) { __tsan_acquire(const_cast<void*>(aToken)); }
#else
inline void ThreadHandOffSend(const void*) {}
inline void ThreadHandOffReceive(const void*) {}
#endif
