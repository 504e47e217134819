#pragma once

#include "detection.h"
#include "frame_stream.h"
#include "tracker_settings.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kestrin {

// The most threads a pipeline runs with: more add look-ahead memory (five frame-sized images
// each) faster than they add speed.
constexpr int kMaxTrackingThreads = 8;

// The thread count a pipeline uses when asked for 0: the cores this process may use
// (usableCores), between 1 and 8.
int defaultTrackingThreads();

// The threads a pipeline runs with on these frames when asked for `threads` (0 or less:
// defaultTrackingThreads()): at most kMaxTrackingThreads and one per frame, and no more than keep
// the look-ahead's frame-sized images (five grey images of the largest frame per thread) within a
// twentieth of the stored frames' bytes or 16 MiB, whichever is more. So 100 frames of 640 x 480
// keep 8 threads, 100 of 1920 x 1080 get 3. At least 1.
int trackingThreadsFor(const std::vector<cv::Mat>& frames, int threads);

// The same for a run of up to frameCount frames of framePixels pixels whose look-ahead may hold
// lookAheadRoom bytes.
int trackingThreadsFor(std::size_t framePixels, int frameCount, int threads,
                       std::size_t lookAheadRoom);

// The room the rule above gives the look-ahead beside frames of storedBytes in all.
std::size_t defaultLookAheadRoom(std::size_t storedBytes);

// The bytes of the frame-sized images one thread of the look-ahead holds.
std::size_t lookAheadBytesPerThread(std::size_t framePixels);

// Detects the cells of stored frames, ahead of a consumer that takes them one by one. The
// frames are given whole, or as a FrameStore that fills while the pipeline runs: a frame is
// detected once it is complete, and the run ends when the store has ended.
//
// - Order: run() calls consume(f, detection) on the calling thread for f = 0, 1, ..., up to the
//   last frame, each once, the next only after the previous call returned.
// - Same results for every thread count: the detection handed over for frame f is what
//   detectCells(frames[f], settings) gives, bit for bit, whether it was made on a worker or
//   on the calling thread.
// - Bounded look-ahead: with n = threads() > 1, n - 1 worker threads detect frames ahead,
//   and the calling thread detects a waiting frame itself while the one it needs is not
//   ready. At most 2n detections (each with its mask) exist at once: frame f reuses the
//   DetectionResult of frame f - 2n once consume has returned from that one. A detection
//   is not touched while consume holds it, and consume may move out of it. With n = 1
//   everything runs on the calling thread with one DetectionResult.
// - OpenCV's own threads: while workers run, OpenCV's functions run on the thread that calls
//   them (cv::setNumThreads(1)), and the count before is set again when run() returns; with one
//   thread OpenCV keeps its pool.
// - Memory: the workers end before run() returns. Their images came from malloc arenas of
//   their own, which glibc keeps after the threads end and the calling thread never reuses,
//   so when the look-ahead's images came to 16 MiB or more run() hands the freed memory back
//   to the system on its way out; smaller look-aheads keep it, as giving it back would make
//   the next run fault the pages in again.
// - Errors: an exception from the detection of frame f is rethrown by run() when frame f is
//   due, after frames 0 .. f - 1 were consumed; an exception from consume or from a
//   parallelFor body ends run() with it. The workers are stopped and joined either way.
//
// The frames (or the store) must outlive the pipeline and complete frames stay unchanged while
// it runs; the settings are copied.
class DetectionPipeline {
public:
    // threads: as for trackingThreadsFor, which gives the count used.
    DetectionPipeline(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                      int threads);
    // For a store of frames of at most framePixels pixels, whose look-ahead may hold
    // lookAheadRoom bytes; threads as for the trackingThreadsFor that takes these.
    DetectionPipeline(FrameStore& frames, std::size_t framePixels, const TrackerSettings& settings,
                      int threads, std::size_t lookAheadRoom);
    ~DetectionPipeline();
    DetectionPipeline(const DetectionPipeline&) = delete;
    DetectionPipeline& operator=(const DetectionPipeline&) = delete;

    // The thread count run() uses, the calling thread included.
    int threads() const { return threads_; }

    using Consumer = std::function<void(int frame, DetectionResult& detection)>;
    void run(const Consumer& consume);

    // Calls body(i) once for every i in [0, count) on the calling thread and, during run(),
    // on any worker that is idle; workers take these before detecting further ahead. Returns
    // when the calls are done and rethrows an exception of one (the items after it may then
    // not run). Outside run() or with one thread, everything runs on the calling thread.
    void parallelFor(int count, const std::function<void(int)>& body);

private:
    class Workers;

    void runOnCallingThread(const Consumer& consume);
    void runWithWorkers(const Consumer& consume);

    std::unique_ptr<FrameStore> ownStore_; // of frames given whole
    FrameStore& frames_;
    const TrackerSettings settings_;
    int threads_;
    std::size_t framePixels_;
    Workers* workers_ = nullptr; // set while runWithWorkers runs
};

} // namespace kestrin
