#include "core/SliceWriter.h"

#include "platform/base/Exceptions.h"
#include "platform/io/ByteBuffer.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <exception>
#include <system_error>

struct TSliceWriter::TJob {
    const TBitmap* Picture = nullptr;
    TRect Region;
    std::string Path;
    int64_t Cost = 0;
    // Set by the encoding thread, read by the writing one once Done (both under lock_ when threaded).
    bool Done = false;
    bool HasFile = false;
    std::exception_ptr Error;      // of the encoding
    std::exception_ptr WriteError; // of the temporary file
    std::unique_ptr<TPendingFile> File;

    // To be encoded and written again.
    void Reset() {
        Done = false;
        HasFile = false;
        Error = nullptr;
        WriteError = nullptr;
        File.reset();
    }
};

TSliceWriter::TSliceWriter(const TSliceFormat& format, int64_t memoryBudget)
    : format_(format), budget_(memoryBudget), threads_(SliceEncoderThreads) {
    if (threads_ < 0) threads_ = std::clamp(int(std::thread::hardware_concurrency()), 1, MaxSliceThreads);
    window_ = size_t(std::max(threads_, 1)) * 2;
}

TSliceWriter::~TSliceWriter() {
    Stop();
    for (std::thread& t : workers_)
        t.join();
}

void TSliceWriter::StartWorker() {
    try {
        workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // No more threads: those there are do the work; with none, the calling thread does.
        threads_ = int(workers_.size());
    }
}

void TSliceWriter::WorkerLoop() {
    // The memory of this worker's slices: their files are written here, so one slice's at a time.
    TSliceBuffers buffers;
    for (;;) {
        TJob* job = nullptr;
        std::vector<std::unique_ptr<TPendingFile>> placed;
        {
            std::unique_lock<std::mutex> hold(lock_);
            workReady_.wait(hold, [this] { return stopping_ || !todo_.empty(); });
            if (stopping_) return;
            job = todo_.front();
            todo_.pop_front();
            placed.swap(placed_);
        }
        placed.clear();
        Process(*job, buffers);
        {
            std::lock_guard<std::mutex> hold(lock_);
            job->Done = true;
        }
        jobDone_.notify_all();
    }
}

void TSliceWriter::Process(TJob& job, TSliceBuffers& buffers) {
    try {
        job.HasFile = EncodeSlice(job.Picture, job.Region, format_, buffers);
    } catch (...) {
        job.Error = std::current_exception();
    }
    PrepareFile(job, buffers);
    buffers.Bytes.Clear();
}

void TSliceWriter::Add(const TBitmap* picture, const TRect& region, std::string path) {
    if (failed_ || !WritesSliceFiles(format_)) return;
    auto job = std::make_unique<TJob>();
    job->Picture = picture;
    job->Region = region;
    job->Path = std::move(path);
    job->Cost = SliceMemoryEstimate(region, format_);
    while (!queue_.empty() && (queue_.size() >= window_ || inFlight_ + job->Cost > budget_))
        WriteOldest();
    // A worker more while each one has a slice to do, up to the number wanted.
    if (int(workers_.size()) < threads_ && workers_.size() <= queue_.size()) StartWorker();
    inFlight_ += job->Cost;
    if (threads_ > 0) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            todo_.push_back(job.get());
        }
        workReady_.notify_one();
    }
    queue_.push_back(std::move(job));
    if (threads_ == 0) Finish();
}

namespace {

// Slices can be written again at any time: no flush to the disk for each of them.
constexpr bool kDurable = false;

// A write that found no room on the disk.
bool IsOutOfSpace(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const EOutOfSpace&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

void TSliceWriter::PrepareFile(TJob& job, const TSliceBuffers& buffers) {
    if (job.Error || !job.HasFile) return;
    try {
        job.File = std::make_unique<TPendingFile>(job.Path);
        const TByteBuffer& bytes = buffers.Bytes;
        job.File->Write([&](TStream& out) { out.WriteBuffer(bytes.Data(), int64_t(bytes.Size())); },
                        kDurable);
    } catch (...) {
        job.File.reset();
        job.WriteError = std::current_exception();
    }
}

void TSliceWriter::PlaceFile(TJob& job) {
    if (job.Error) std::rethrow_exception(job.Error);
    if (!job.HasFile) return;
    // As written in place: a target that may not be replaced comes before a failed write.
    if (job.WriteError) {
        CheckReplaceable(job.Path);
        std::rethrow_exception(job.WriteError);
    }
    job.File->Commit();
}

void TSliceWriter::WriteAlone() noexcept {
    Stop();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    threads_ = 0;
    placed_.clear(); // their old files free their room
    for (std::unique_ptr<TJob>& job : queue_)
        job->Reset();
}

void TSliceWriter::WriteOldest() {
    TJob& oldest = *queue_.front();
    if (threads_ > 0) {
        std::unique_lock<std::mutex> hold(lock_);
        jobDone_.wait(hold, [&oldest] { return oldest.Done; });
    }
    if (threads_ > 0 && IsOutOfSpace(oldest.WriteError)) WriteAlone();
    if (!oldest.Done) {
        Process(oldest, own_);
        oldest.Done = true;
    }
    std::unique_ptr<TJob> job = std::move(queue_.front());
    queue_.pop_front();
    inFlight_ -= job->Cost;
    try {
        try {
            PlaceFile(*job);
        } catch (const EOutOfSpace&) {
            // No room for its name while other files wait: those go, and it is made again alone.
            if (threads_ == 0 && queue_.empty()) throw;
            WriteAlone();
            job->Reset();
            Process(*job, own_);
            PlaceFile(*job);
        }
    } catch (...) {
        failed_ = true;
        Stop();
        throw;
    }
    if (threads_ > 0 && job->File) {
        std::lock_guard<std::mutex> hold(lock_);
        placed_.push_back(std::move(job->File));
    }
}

void TSliceWriter::Finish() {
    while (!failed_ && !queue_.empty())
        WriteOldest();
}

void TSliceWriter::Settle() noexcept {
    try {
        Finish();
    } catch (...) {
        // The failure that came first is the one reported.
    }
}

void TSliceWriter::Stop() noexcept {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        todo_.clear();
    }
    workReady_.notify_all();
}
