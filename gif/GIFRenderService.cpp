/*
 * Renders frames ahead of their display: a painter's thread puts its painter in a queue, a worker
 * takes it, has the UI thread render one frame and sets the painter's RenderEvent. Workers start
 * on demand up to a limit and leave after an idle time-out or when the service is ending. Locks
 * are taken in the order JobsLock, WorkersLock, SignalLock; another order could deadlock. A count
 * of running codec threads lets EndGIFThreads stop the painters, shut the service down and wait
 * until nothing runs before it reopens the service.
 */
#include "gif/GIFRenderService.h"

#include "gif/GIFPainter.h"
#include "platform/base/Seam.h"
#include "platform/ui/UiQueue.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Never freed: threads still ending may use it while static objects are destroyed.
struct TThreadCount {
    std::mutex Lock;
    std::condition_variable Changed;
    int Running = 0;
};
TThreadCount& Threads() {
    static TThreadCount* count = new TThreadCount;
    return *count;
}

std::once_flag RendererOnce;
TRenderer* Renderer = nullptr;
std::atomic<bool> RendererMade{false};

} // namespace

// --- Event ---

void TGIFEvent::Set() {
    std::lock_guard<std::mutex> lock(Lock);
    Signalled = true;
    Changed.notify_all();
}

bool TGIFEvent::Wait(int64_t ms) {
    std::unique_lock<std::mutex> lock(Lock);
    // The predicate lets a Set that came before this call count, and keeps spurious wake-ups from
    // ending the wait.
    if (ms < 0)
        Changed.wait(lock, [this] { return Signalled; });
    else if (!Changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Signalled; }))
        return false;
    Signalled = false;
    return true;
}

bool TGIFEvent::TryTake() {
    std::lock_guard<std::mutex> lock(Lock);
    const bool was = Signalled;
    Signalled = false;
    return was;
}

// --- Thread bookkeeping ---

namespace {

void CountThread(int change) {
    std::lock_guard<std::mutex> lock(Threads().Lock);
    Threads().Running += change;
    Threads().Changed.notify_all();
}

class TSystemThreads final : public TGIFThreadStarter {
public:
    void Start(std::function<void()> body) override { std::thread(std::move(body)).detach(); }
};

} // namespace

void InstallGIFThreadStarter(TGIFThreadStarter* starter) {
    InstalledService<TGIFThreadStarter>() = starter;
}

void StartGIFThread(std::function<void()> body) {
    static TSystemThreads system;
    // Counted before it runs, so that its end never comes before its start.
    CountThread(+1);
    try {
        CurrentService<TGIFThreadStarter>(system).Start([body = std::move(body)] {
            body();
            CountThread(-1);
        });
    } catch (...) {
        // No thread will run the wrapper, so the count is taken back here; otherwise EndGIFThreads
        // would wait forever.
        CountThread(-1);
        throw;
    }
}

int GIFThreadsRunning() {
    std::lock_guard<std::mutex> lock(Threads().Lock);
    return Threads().Running;
}

void EndGIFThreads() {
    StopAllGIFPainters();
    if (GIFRendererCreated()) TRenderer::Instance().Shutdown();
    for (;;) {
        if (GIFThreadsRunning() == 0) break;
        StopAllGIFPainters();
        // Ending threads may be blocked in RunInUiThread, so the UI thread has to keep working its
        // queue here; a plain wait would deadlock with them.
        if (IsUiThread()) {
            WaitUiQueue(5);
        } else {
            std::unique_lock<std::mutex> lock(Threads().Lock);
            Threads().Changed.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    // No painter is left that could still queue a job for the ended service.
    if (GIFRendererCreated()) TRenderer::Instance().Reopen();
}

// --- Workers ---

class TRenderThread {
public:
    bool Idle = true; // under the service's WorkersLock
};

namespace {

// UI thread: renders the first frame from the painter's current index on that is not empty and has
// no rendered bitmap. Nothing for a painter that has been stopped or has left its image.
void RenderNext(TGIFPainter* painter) {
    if (painter->Terminated || !painter->OwnerImage) return;
    TGIFImage& image = *painter->OwnerImage;
    // FrameIndex starts at -1, which max turns into 0. Example: at index 2, with frame 2 rendered,
    // frame 3 empty and frame 4 not rendered yet, frame 4 is rendered. The search ends at the last
    // frame and does not wrap to frame 0.
    for (int i = std::max(0, painter->FrameIndex.load()); i < image.Frames->Count(); ++i) {
        TGIFSubImage* frame = image.Frames->GetSubImage(i);
        if (frame->IsEmpty() || frame->HasBitmap()) continue;
        frame->GetBitmap();
        return;
    }
}

} // namespace

bool GIFRendererCreated() {
    return RendererMade.load();
}

TRenderer& TRenderer::Instance() {
    std::call_once(RendererOnce, [] {
        Renderer = new TRenderer; // lives to the end of the program
        RendererMade = true;
    });
    return *Renderer;
}

// True also comes back while the service is ending, without a frame being rendered: the result
// says that the wait is over, not that a bitmap exists.
bool TRenderer::QueueAndWait(TGIFPainter* painter) {
    if (!painter->RenderEvent) return false;
    {
        std::lock_guard<std::mutex> jobs(JobsLock);
        {
            std::lock_guard<std::mutex> workers(WorkersLock);
            if (Ending) return true;
            // A worker is added when the front one is not idle and the limit allows it. Example:
            // with a limit of 2 and one busy worker a second starts; with two busy ones the job
            // waits in the queue. A limit of 0 still gives one worker.
            if ((Workers.empty() || !Workers.front()->Idle) &&
                int(Workers.size()) < std::max(1, GIFRenderThreadLimit)) {
                auto worker = std::make_unique<TRenderThread>();
                Workers.reserve(Workers.size() + 1); // the push below cannot fail once it runs
                try {
                    // The worker takes both locks before it looks at the list, so it finds itself there.
                    StartGIFThread([this, w = worker.get()] { WorkerLoop(w); });
                    Workers.push_back(worker.release());
                } catch (...) {
                    // No worker to serve the job: the frame is rendered when it is drawn.
                    if (Workers.empty()) return false;
                }
            }
        }
        Jobs.push_back(painter);
        {
            std::lock_guard<std::mutex> signal(SignalLock);
            ++SignalCount;
            SignalChanged.notify_one();
        }
    }
    const bool set = painter->RenderEvent->Wait(GIFRenderWaitLimit);
    // A late or stopped painter must not stay in the queue, since Jobs holds plain pointers. A
    // worker that has already taken the job is not waited for here; Withdraw does that.
    if (!set || painter->Terminated) {
        std::lock_guard<std::mutex> jobs(JobsLock);
        Jobs.erase(std::remove(Jobs.begin(), Jobs.end(), painter), Jobs.end());
    }
    return set;
}

void TRenderer::Withdraw(TGIFPainter* painter) {
    std::unique_lock<std::mutex> jobs(JobsLock);
    Jobs.erase(std::remove(Jobs.begin(), Jobs.end(), painter), Jobs.end());
    // JobsHeld is raised and lowered under JobsLock, the lock this wait uses. At 0 the workers
    // have finished with the painter, and with its jobs out of the queue they cannot pick it up
    // again.
    JobReleased.wait(jobs, [painter] { return painter->JobsHeld == 0; });
}

void TRenderer::WorkerLoop(TRenderThread* self) {
    // The worker is unlisted and freed under one lock, so that Shutdown cannot meet a freed entry;
    // self must not be used afterwards.
    auto leave = [&] { // under WorkersLock
        Workers.erase(std::remove(Workers.begin(), Workers.end(), self), Workers.end());
        delete self;
        WorkerLeft.notify_all();
    };
    for (;;) {
        bool signalled;
        {
            std::unique_lock<std::mutex> signal(SignalLock);
            signalled = SignalChanged.wait_for(signal, std::chrono::milliseconds(GIFRenderIdleTimeout),
                                               [this] { return SignalCount > 0; });
            if (signalled) --SignalCount;
        }
        TGIFPainter* job = nullptr;
        {
            std::lock_guard<std::mutex> jobs(JobsLock);
            std::lock_guard<std::mutex> workers(WorkersLock);
            // Ending is checked even after a signal, because Shutdown wakes workers by raising
            // SignalCount without queueing jobs.
            if (Ending || (!signalled && Jobs.empty())) {
                leave();
                return;
            }
            if (Jobs.empty()) {
                // More signals than jobs: idle again, at the front.
                self->Idle = true;
                Workers.erase(std::remove(Workers.begin(), Workers.end(), self), Workers.end());
                Workers.insert(Workers.begin(), self);
                continue;
            }
            // A time-out that races a new job serves it.
            job = Jobs.front();
            Jobs.pop_front();
            ++job->JobsHeld;
            self->Idle = false;
        }
        try {
            RunInUiThread([job] { RenderNext(job); });
        } catch (...) {
            ReportGIFThreadError(std::current_exception());
        }
        // Set even when rendering raised, so that the painter does not sit out its time limit. The
        // painter may run on at once; JobsHeld is still raised and keeps Withdraw from returning
        // while job is used below.
        job->RenderEvent->Set();
        bool waiting;
        {
            std::lock_guard<std::mutex> jobs(JobsLock);
            --job->JobsHeld;
            JobReleased.notify_all();
            waiting = !Jobs.empty();
            std::lock_guard<std::mutex> workers(WorkersLock);
            self->Idle = true;
        }
        if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TRenderer::Shutdown() {
    size_t count;
    {
        // Ending is set under the lock that guards worker starts, so the count taken here cannot
        // grow. The signals added for it wake idle workers without waiting for their time-out.
        std::lock_guard<std::mutex> workers(WorkersLock);
        Ending = true;
        count = Workers.size();
    }
    {
        std::lock_guard<std::mutex> signal(SignalLock);
        SignalCount += int64_t(count);
        SignalChanged.notify_all();
    }
    {
        std::lock_guard<std::mutex> jobs(JobsLock);
        for (TGIFPainter* painter : Jobs)
            painter->RenderEvent->Set();
        Jobs.clear();
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> workers(WorkersLock);
            if (Workers.empty()) break;
            if (!IsUiThread()) {
                WorkerLeft.wait_for(workers, std::chrono::milliseconds(5));
                continue;
            }
        }
        WaitUiQueue(5);
    }
}

void TRenderer::Reopen() {
    std::lock_guard<std::mutex> workers(WorkersLock);
    std::lock_guard<std::mutex> signal(SignalLock);
    // With a worker still listed, Ending must stay set or that worker would not leave.
    if (!Workers.empty()) return;
    SignalCount = 0;
    Ending = false;
}

int TRenderer::WorkerCount() {
    std::lock_guard<std::mutex> workers(WorkersLock);
    return int(Workers.size());
}

int TRenderer::QueuedJobs() {
    std::lock_guard<std::mutex> jobs(JobsLock);
    return int(Jobs.size());
}
