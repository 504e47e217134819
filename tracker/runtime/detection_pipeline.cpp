#include "detection_pipeline.h"

#include "cpu_budget.h"
#include "executor.h"
#include "freed_memory.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace kestrin {

int defaultTrackingThreads() {
    return static_cast<int>(std::min(usableCores(), static_cast<unsigned>(kMaxTrackingThreads)));
}

namespace {

// While the workers run, OpenCV's functions run on the thread that calls them: its own pool
// would come on top of the workers. A count of 1 set by the program is left as it is.
class OpenCvThreadsOff {
public:
    OpenCvThreadsOff() : before_(cv::getNumThreads()) {
        if (before_ != 1) {
            cv::setNumThreads(1);
        }
    }
    ~OpenCvThreadsOff() {
        if (before_ != 1) {
            cv::setNumThreads(before_);
        }
    }
    OpenCvThreadsOff(const OpenCvThreadsOff&) = delete;
    OpenCvThreadsOff& operator=(const OpenCvThreadsOff&) = delete;

private:
    const int before_;
};

// Grey images of the frame size that one thread of the look-ahead holds: its detector's grey
// and response images, the bordered copy the contour search makes, and the masks of its two
// ring slots.
constexpr std::size_t kLookAheadImagesPerThread = 5;
// The look-ahead may hold a twentieth of the stored frames' bytes, and 16 MiB in any case so
// that small frames are not held back.
constexpr std::size_t kLookAheadShareDivisor = 20;
constexpr std::size_t kLookAheadFloorBytes = std::size_t{16} << 20;

std::size_t largestFrame(const std::vector<cv::Mat>& frames) {
    std::size_t largest = 0;
    for (const cv::Mat& frame : frames) {
        largest = std::max(largest, frame.total());
    }
    return largest;
}

} // namespace

std::size_t lookAheadBytesPerThread(std::size_t framePixels) {
    return kLookAheadImagesPerThread * framePixels;
}

std::size_t defaultLookAheadRoom(std::size_t storedBytes) {
    return std::max(storedBytes / kLookAheadShareDivisor, kLookAheadFloorBytes);
}

int trackingThreadsFor(std::size_t framePixels, int frameCount, int threads,
                       std::size_t lookAheadRoom) {
    threads = threads > 0 ? std::min(threads, kMaxTrackingThreads) : defaultTrackingThreads();
    threads = std::min(threads, std::max(1, frameCount));
    const std::size_t perThread = lookAheadBytesPerThread(framePixels);
    if (perThread == 0) {
        return threads;
    }
    const std::size_t affordable = std::max<std::size_t>(1, lookAheadRoom / perThread);
    return static_cast<int>(std::min(static_cast<std::size_t>(threads), affordable));
}

int trackingThreadsFor(const std::vector<cv::Mat>& frames, int threads) {
    std::size_t storedBytes = 0;
    for (const cv::Mat& frame : frames) {
        storedBytes += frame.total() * frame.elemSize();
    }
    return trackingThreadsFor(largestFrame(frames), static_cast<int>(frames.size()), threads,
                              defaultLookAheadRoom(storedBytes));
}

// Worker threads of one run. They detect the stored frames ahead of the consumer in a
// bounded window: frame f is written into slot f % slots once the consumer has released
// frame f - slots, so at most `slots` results (each with its mask) exist at once. The
// calling thread takes the frames in order; while the one it needs is not ready it detects
// a waiting frame itself. Between frames the workers also run the items of parallelFor,
// which go before detecting ahead.
class DetectionPipeline::Workers {
public:
    Workers(const FrameStore& frames, const TrackerSettings& settings, int workerCount,
            int slotCount)
        : frames_(frames), settings_(settings), slots_(static_cast<std::size_t>(slotCount)),
          ownDetector_(settings) {
        for (int i = 0; i < workerCount; ++i) {
            workers_.run([this] { work(); });
        }
    }

    ~Workers() {
        stop();
        workers_.join();
    }

    // Stops the workers, waits for them and rethrows what one let out.
    void finish() {
        stop();
        workers_.wait();
    }

    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Wakes the threads that wait for frames; called when more frames are complete.
    void framesArrived() {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        changed_.notify_all();
    }

    // The detection of frame f, or null when the run ended before it; frames are taken in the
    // order 0, 1, 2, ... and each must be released before the next is taken. Rethrows what its
    // detection threw.
    DetectionResult* take(int f) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slotOf(f);
        while (slot.frame != f) {
            if (frames_.ended() && f >= frames_.ready()) {
                return nullptr;
            }
            if (claimable()) {
                detectClaimed(ownDetector_, lock);
            } else {
                changed_.wait(lock);
            }
        }
        if (slot.error) {
            std::rethrow_exception(slot.error);
        }
        return &slot.result;
    }

    void release(int f) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            released_ = f + 1;
        }
        changed_.notify_all();
    }

    // body(0) .. body(count - 1) on the calling thread and any idle worker.
    void parallelFor(int count, const std::function<void(int)>& body) {
        std::unique_lock<std::mutex> lock(mutex_);
        batch_ = Batch{};
        batch_.body = &body;
        batch_.count = count;
        changed_.notify_all();
        while (batch_.next < batch_.count) {
            runBatchItem(lock);
        }
        changed_.wait(lock, [this] { return batch_.done == batch_.count; });
        const std::exception_ptr error = batch_.error;
        batch_ = Batch{};
        lock.unlock();
        if (error) {
            std::rethrow_exception(error);
        }
    }

private:
    struct Slot {
        DetectionResult result;
        int frame = -1; // the frame whose detection the slot holds, once it is complete
        std::exception_ptr error;
    };

    struct Batch {
        const std::function<void(int)>* body = nullptr;
        int count = 0;
        int next = 0; // the next item to be run
        int done = 0; // items finished
        std::exception_ptr error;
    };

    Slot& slotOf(int f) { return slots_[static_cast<std::size_t>(f) % slots_.size()]; }

    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

    // The next two are called with the lock held.
    bool claimable() const {
        return next_ < frames_.ready() && next_ < released_ + static_cast<int>(slots_.size());
    }

    bool batchWaiting() const { return batch_.next < batch_.count; }

    // Runs the next item of the batch with the lock released.
    void runBatchItem(std::unique_lock<std::mutex>& lock) {
        const int item = batch_.next++;
        const std::function<void(int)>& body = *batch_.body;
        lock.unlock();
        std::exception_ptr error;
        try {
            body(item);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !batch_.error) {
            batch_.error = error;
        }
        if (++batch_.done == batch_.count) {
            changed_.notify_all();
        }
    }

    // Claims the next frame and detects it with the lock released; the slot is owned by
    // this thread until it is marked complete under the lock again.
    void detectClaimed(CellDetector& detector, std::unique_lock<std::mutex>& lock) {
        const int f = next_++;
        Slot& slot = slotOf(f);
        lock.unlock();
        slot.error = nullptr;
        try {
            detector.detect(frames_.frame(f), slot.result);
        } catch (...) {
            slot.error = std::current_exception();
        }
        lock.lock();
        slot.frame = f;
        changed_.notify_all();
    }

    void work() {
        CellDetector detector(settings_);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || batchWaiting() || claimable(); });
            if (stopping_) {
                return;
            }
            if (batchWaiting()) {
                runBatchItem(lock);
            } else {
                detectClaimed(detector, lock);
            }
        }
    }

    const FrameStore& frames_;
    const TrackerSettings& settings_;
    std::vector<Slot> slots_;
    CellDetector ownDetector_; // the calling thread's
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;     // the next frame to be claimed
    int released_ = 0; // frames 0 .. released_ - 1 are consumed and their slots free
    Batch batch_;
    bool stopping_ = false;
    common::TaskGroup workers_;
};

DetectionPipeline::DetectionPipeline(const std::vector<cv::Mat>& frames,
                                     const TrackerSettings& settings, int threads)
    : ownStore_(std::make_unique<FrameStore>(frames)), frames_(*ownStore_), settings_(settings),
      threads_(trackingThreadsFor(frames, threads)), framePixels_(largestFrame(frames)) {}

DetectionPipeline::DetectionPipeline(FrameStore& frames, std::size_t framePixels,
                                     const TrackerSettings& settings, int threads,
                                     std::size_t lookAheadRoom)
    : frames_(frames), settings_(settings),
      threads_(trackingThreadsFor(framePixels, frames.capacity(), threads, lookAheadRoom)),
      framePixels_(framePixels) {}

DetectionPipeline::~DetectionPipeline() = default;

void DetectionPipeline::run(const Consumer& consume) {
    if (threads_ == 1) {
        runOnCallingThread(consume);
        return;
    }
    runWithWorkers(consume);
    if (lookAheadBytesPerThread(framePixels_) * static_cast<std::size_t>(threads_) >=
        kLookAheadFloorBytes) {
        returnFreedMemory();
    }
}

void DetectionPipeline::runOnCallingThread(const Consumer& consume) {
    CellDetector detector(settings_);
    DetectionResult detection;
    for (int f = 0; frames_.waitFor(f); ++f) {
        detector.detect(frames_.frame(f), detection);
        consume(f, detection);
    }
}

void DetectionPipeline::runWithWorkers(const Consumer& consume) {
    const OpenCvThreadsOff openCvThreads;
    Workers workers(frames_, settings_, threads_ - 1, 2 * threads_);
    struct Detach {
        Workers*& workers;
        FrameStore& frames;
        ~Detach() {
            frames.setListener({});
            workers = nullptr;
        }
    } detach{workers_, frames_};
    workers_ = &workers;
    frames_.setListener([&workers] { workers.framesArrived(); });
    workers.framesArrived();
    for (int f = 0;; ++f) {
        DetectionResult* detection = workers.take(f);
        if (detection == nullptr) {
            break;
        }
        consume(f, *detection);
        workers.release(f);
    }
    workers.finish();
}

void DetectionPipeline::parallelFor(int count, const std::function<void(int)>& body) {
    if (workers_ != nullptr) {
        workers_->parallelFor(count, body);
        return;
    }
    for (int i = 0; i < count; ++i) {
        body(i);
    }
}

} // namespace kestrin
