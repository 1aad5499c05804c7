/*
 * Lets other threads run calls on the UI thread and wait for the outcome. RunInUiThread queues a
 * pointer to its call, posts at most one wake-up event for a batch and sleeps until the call is
 * marked done; on the UI thread the pump's event or a wait loop takes the calls in order through
 * RunWaiting. An exception travels back in the queued item and is rethrown in the caller.
 */
#include "platform/ui/UiQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Lives on the waiting caller's stack, so the queue's pointer to it is valid only until Done is
// set and the lock is released.
struct TUiCall {
    const std::function<void()>* Call = nullptr;
    std::exception_ptr Error;
    bool Done = false;
};

// Never freed: threads may still use it while static objects are destroyed.
struct TUiQueue {
    // Guards Calls, WakePosted and every item's Done. Where PumpLock is needed as well, this one
    // is taken first.
    std::mutex Lock;
    std::condition_variable Arrived;  // the UI thread waits for calls
    std::condition_variable Finished; // callers wait for their call
    std::deque<TUiCall*> Calls;
    bool WakePosted = false;
};

TUiQueue& Queue() {
    static TUiQueue* queue = new TUiQueue;
    return *queue;
}

const std::thread::id FirstThread = std::this_thread::get_id();

// Lives on the UI thread; a posted event makes the event loop drain the queue.
class TUiPump final : public QObject {
public:
    static constexpr QEvent::Type WakeEvent = QEvent::Type(QEvent::User + 0x6A1);
    bool event(QEvent* e) override {
        if (e->type() != WakeEvent) return QObject::event(e);
        {
            // The lock must be released before DrainUiQueue, which takes the same non-recursive
            // mutex.
            std::lock_guard<std::mutex> lock(Queue().Lock);
            Queue().WakePosted = false;
        }
        DrainUiQueue();
        return true;
    }
};

// The pump of the current application object, made on the UI thread when first needed; never
// freed, so a thread that posts to it never races its destruction.
std::mutex PumpLock;
TUiPump* Pump = nullptr;
QCoreApplication* PumpApp = nullptr;

void EnsurePump() {
    QCoreApplication* app = QCoreApplication::instance();
    // A QObject belongs to the thread that creates it, so a pump made elsewhere would get its
    // events on the wrong thread.
    if (!app || QThread::currentThread() != app->thread()) return;
    std::lock_guard<std::mutex> lock(PumpLock);
    if (Pump && PumpApp == app) return;
    Pump = new TUiPump;
    PumpApp = app;
}

bool PostWake() {
    std::lock_guard<std::mutex> lock(PumpLock);
    if (!Pump || PumpApp != QCoreApplication::instance()) return false;
    QCoreApplication::postEvent(Pump, new QEvent(TUiPump::WakeEvent));
    return true;
}

// The caller holds the lock on entry and again on return. The queue is checked anew after each
// call, so calls that arrive meanwhile run too and are counted.
int RunWaiting(std::unique_lock<std::mutex>& lock) {
    TUiQueue& q = Queue();
    int ran = 0;
    while (!q.Calls.empty()) {
        TUiCall* item = q.Calls.front();
        q.Calls.pop_front();
        // Running unlocked lets other threads queue more, and lets the call itself drain the queue
        // without a deadlock.
        lock.unlock();
        try {
            (*item->Call)();
        } catch (...) {
            item->Error = std::current_exception();
        }
        lock.lock();
        item->Done = true;
        ++ran;
        // All callers share one condition, so all are woken and each checks its own Done. The item
        // must not be touched from here on.
        q.Finished.notify_all();
    }
    q.WakePosted = false;
    return ran;
}

} // namespace

bool IsUiThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == FirstThread;
}

void RunInUiThread(const std::function<void()>& call) {
    if (IsUiThread()) {
        EnsurePump();
        call();
        return;
    }
    TUiQueue& q = Queue();
    TUiCall item;
    item.Call = &call;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(q.Lock);
        q.Calls.push_back(&item);
        q.Arrived.notify_all();
        if (!q.WakePosted) {
            q.WakePosted = true;
            wake = true;
        }
    }
    std::unique_lock<std::mutex> lock(q.Lock);
    // With no pump to post to, the flag is cleared so that the next caller tries again; this call
    // then waits until the UI thread drains the queue itself.
    if (wake && !PostWake()) q.WakePosted = false;
    // The UI thread may have run the call between the two locks; the predicate then holds already
    // and nothing waits.
    q.Finished.wait(lock, [&] { return item.Done; });
    if (item.Error) std::rethrow_exception(item.Error);
}

void PrepareUiQueue() {
    EnsurePump();
}

int DrainUiQueue() {
    if (!IsUiThread()) return 0;
    EnsurePump();
    std::unique_lock<std::mutex> lock(Queue().Lock);
    return RunWaiting(lock);
}

int WaitUiQueue(int timeoutMs) {
    if (!IsUiThread()) {
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return 0;
    }
    EnsurePump();
    TUiQueue& q = Queue();
    std::unique_lock<std::mutex> lock(q.Lock);
    if (q.Calls.empty() && timeoutMs > 0)
        q.Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q.Calls.empty(); });
    return RunWaiting(lock);
}

int PendingUiCalls() {
    std::lock_guard<std::mutex> lock(Queue().Lock);
    return int(Queue().Calls.size());
}
