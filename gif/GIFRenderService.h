#pragma once
// The frame pre-rendering service: worker threads that have the UI thread render the next frame a
// threaded painter will show, ahead of its turn; and the bookkeeping of every codec thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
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
    void Shutdown();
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
    bool Ending = false; // under WorkersLock
    // Signal: counts queued jobs (under SignalLock).
    std::mutex SignalLock;
    std::condition_variable SignalChanged;
    int64_t SignalCount = 0;
};

// Whether a render service exists (it is made by the first threaded painter that needs it).
bool GIFRendererCreated();

// Every codec thread (painters and render workers) counts itself here while it runs.
void GIFThreadStarted();
void GIFThreadEnded();
int GIFThreadsRunning();

// Program end, on the UI thread, before the application object goes: stops every threaded
// painter and every render worker and waits until all codec threads have ended, running their
// hand-overs meanwhile.
void EndGIFThreads();
