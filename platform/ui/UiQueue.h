#pragma once
// Hand-over of work from other threads to the user-interface thread. A thread queues a call and
// waits until the UI thread has run it; the UI thread runs queued calls from its event loop (a
// posted wake-up) and from its own wait loops (DrainUiQueue, WaitUiQueue). Nothing else of the
// event loop runs in those wait loops.
#include <functional>

// True on the thread that owns the application object (the thread that first used the queue when
// there is none).
bool IsUiThread();

// Runs call on the UI thread and returns when it has run there; an exception it raised is raised
// again here. Called on the UI thread, it runs call at once.
void RunInUiThread(const std::function<void()>& call);

// UI thread: makes sure the event loop wakes up for calls that arrive later (the other functions
// here do it too). Elsewhere nothing.
void PrepareUiQueue();

// UI thread: runs every call that is waiting now; returns how many ran. On another thread it runs
// nothing.
int DrainUiQueue();

// UI thread: waits up to timeoutMs for a call to arrive (returns at once when one waits) and runs
// what is waiting; returns how many ran. On another thread it only sleeps timeoutMs.
int WaitUiQueue(int timeoutMs);

// Calls now waiting (for tests and diagnostics).
int PendingUiCalls();
