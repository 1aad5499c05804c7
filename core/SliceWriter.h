#pragma once
// Writes the slices of one generation. Worker threads encode the slices, a bounded window of them at a
// time, each into a temporary file beside its own, while the calling thread gives the files their
// names strictly in the order the slices were added. After a failure no later slice's file is created
// (their temporary files are removed), and the failure raised is that of the earliest slice not
// written. A slice that finds no room on the disk while others are in progress is not a failure yet:
// the slices in progress are dropped, and it and the rest are written one at a time.
#include "core/SliceOutput.h"
#include "platform/io/SafeFile.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Encoder threads of a generation, read when it starts: 0 for none (the calling thread encodes and
// writes each slice itself), below 0 for one per processor up to MaxSliceThreads.
inline int SliceEncoderThreads = -1;
constexpr int MaxSliceThreads = 16;

class TSliceWriter {
public:
    // memoryBudget: the estimated bytes (SliceMemoryEstimate) that slices in progress may take
    // together; a slice larger than that is encoded alone.
    TSliceWriter(const TSliceFormat& format, int64_t memoryBudget);
    // Stops the workers; slices not yet written are dropped.
    ~TSliceWriter();
    TSliceWriter(const TSliceWriter&) = delete;
    TSliceWriter& operator=(const TSliceWriter&) = delete;

    // Queues the slice of region of picture for the file path (nothing for a type that writes no
    // file). picture must stay unchanged until Finish. While the window is full (slices, or their
    // estimated bytes), writes the oldest slices first, waiting for each; a failure of one of them
    // is raised here.
    void Add(const TBitmap* picture, const TRect& region, std::string path);
    // Writes every slice still queued, in order; raises the first failure.
    void Finish();
    // After a failure elsewhere: writes the queued slices up to the first that fails, and raises
    // nothing.
    void Settle() noexcept;

private:
    struct TJob;
    void StartWorker();
    void WorkerLoop();
    // Encodes the slice into buffers and writes its file beside its place.
    void Process(TJob& job, TSliceBuffers& buffers);
    void PrepareFile(TJob& job, const TSliceBuffers& buffers);
    // Raises the slice's failure, or puts its file in place.
    void PlaceFile(TJob& job);
    // Waits for the oldest slice (encodes it, without workers), puts its file in place and takes it
    // out of the window.
    void WriteOldest();
    // Ends the workers and drops the window's files and failures: from then on each slice is encoded
    // and written in turn, so that a disk with room for one slice at a time takes them all.
    void WriteAlone() noexcept;
    // Hands out no more work and lets the workers end.
    void Stop() noexcept;

    const TSliceFormat format_;
    const int64_t budget_;
    int threads_;
    size_t window_ = 1;
    bool failed_ = false;
    int64_t inFlight_ = 0;                    // estimated bytes of the window's slices
    std::deque<std::unique_ptr<TJob>> queue_; // the window, in the order of adding
    TSliceBuffers own_;                       // the calling thread's, without workers

    std::mutex lock_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    std::deque<TJob*> todo_; // under lock_
    // Files put in place, whose old files the workers free (under lock_).
    std::vector<std::unique_ptr<TPendingFile>> placed_;
    bool stopping_ = false; // under lock_
    std::vector<std::thread> workers_;
};
