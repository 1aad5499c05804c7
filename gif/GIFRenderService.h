#pragma once
// The frame pre-rendering service: worker threads that have the UI thread render the next frame a
// threaded painter will show, ahead of its turn; and the bookkeeping of every codec thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class TGIFPainter;

// An auto-reset event.
class TGIFEvent {
public:
    void Set();
    // Waits up to ms milliseconds (endless when ms < 0); true when the event was set, which resets it.
    bool Wait(int64_t ms);
    // True when set (and resets it), without waiting.
    bool TryTake();

private:
    std::mutex Lock;
    std::condition_variable Changed;
    bool Signalled = false;
};

class TRenderThread;

class TRenderer {
public:
    // The one service, made on first use.
    static TRenderer& Instance();
    // Painter's thread: queues a job for painter and waits for its RenderEvent; false on time-out.
    bool QueueAndWait(TGIFPainter* painter);
    // Painter's thread: takes painter's jobs out of the queue and waits until no worker holds one.
    void Withdraw(TGIFPainter* painter);
    // Ends every worker and waits for them; on the UI thread it runs the hand-overs meanwhile.
    // No worker starts afterwards: jobs queued later are not served (their frames are rendered
    // when drawn) until Reopen.
    void Shutdown();
    // Lets workers start again after Shutdown; only while no codec thread runs (EndGIFThreads).
    void Reopen();
    int WorkerCount();
    int QueuedJobs();

private:
    friend class TRenderThread;
    TRenderer() = default;
    void WorkerLoop(TRenderThread* self);
    std::mutex JobsLock;
    std::condition_variable JobReleased;
    std::deque<TGIFPainter*> Jobs;
    std::mutex WorkersLock;
    std::condition_variable WorkerLeft;
    std::vector<TRenderThread*> Workers;
    bool Ending = false; // under WorkersLock; set from Shutdown to Reopen
    // Signal: counts queued jobs (under SignalLock).
    std::mutex SignalLock;
    std::condition_variable SignalChanged;
    int64_t SignalCount = 0;
};

// Whether a render service exists (it is made by the first threaded painter that needs it).
bool GIFRendererCreated();

// Starts the codec's threads; tests install one that fails.
class TGIFThreadStarter {
public:
    virtual ~TGIFThreadStarter() = default;
    // Runs body on a new detached thread; raises when the thread cannot be made.
    virtual void Start(std::function<void()> body) = 0;
};
// Not owned; nullptr restores the system's threads. Install only while no codec thread runs.
void InstallGIFThreadStarter(TGIFThreadStarter* starter);

// Starts body as a codec thread, counted in GIFThreadsRunning until body has returned. When the
// thread cannot be made the error passes to the caller and the count stays as it was.
void StartGIFThread(std::function<void()> body);
// Codec threads (painters and render workers) that have not ended yet.
int GIFThreadsRunning();

// Program end, on the UI thread, before the application object goes: stops every threaded
// painter and every render worker and waits until all codec threads have ended, running their
// hand-overs meanwhile. Afterwards painters started anew get workers again.
void EndGIFThreads();
