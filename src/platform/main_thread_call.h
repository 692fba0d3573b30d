#pragma once
// Calls handed from worker threads to the main thread. What a call needs
// travels in a locked queue, not in the captures of a posted Qt call: Qt frees
// the posted call object on whichever thread drops it last, after reference
// counting the thread checker cannot see, so captures read on the main thread
// would be reported against that free. The queue's lock orders everything the
// worker wrote before the call for the checker as well.
#include <functional>

// Queues aCall for the main thread's event loop; False (and nothing runs)
// without an application object. An exception aCall raises is logged.
bool PostToMainThread(std::function<void()> aCall);
// Runs aCall on the main thread and waits for its end; an exception aCall
// raises is raised again here. Runs directly on the main thread or without an
// application object.
void RunOnMainThread(const std::function<void()>& aCall);
