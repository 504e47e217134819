#include "tracking.h"

#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrin {
namespace {

enum class TrackStatus { Ended = 0, Coasting = 1, Matched = 2 };

// Working record of one track while the frames are linked.
struct TrackState {
    cv::KalmanFilter filter;
    cv::Point predicted;  // where the next frame's detection is looked for
    float gateRadius = 0; // the track accepts only detections closer than this
    int lives = 0;        // miss credit, reset at every match
    TrackStatus status = TrackStatus::Matched;
    bool matched = false;        // matched in the current frame
    std::vector<bool> confirmed; // per position: how far back an ended track is cut
    // The track's own 4 x 1 measurement, so that tracks can be advanced at once.
    cv::Mat measurement = cv::Mat(4, 1, CV_32F);

    void setMeasurement(const cv::Point& p, const cv::Point2f& v) {
        float* m = measurement.ptr<float>();
        m[0] = static_cast<float>(p.x);
        m[1] = static_cast<float>(p.y);
        m[2] = v.x;
        m[3] = v.y;
    }
};

cv::Point truncatedPoint(const cv::Mat& state) {
    return cv::Point(static_cast<int>(state.at<float>(0)), static_cast<int>(state.at<float>(1)));
}

// The three-point marker drawn where a track coasted.
Contour coastMarker(const cv::Point& q) {
    return {{q.x - 2, q.y - 2}, {q.x, q.y + 3}, {q.x + 2, q.y - 2}};
}

// A quarter of the displacement over the last up to four frame steps.
cv::Point2f velocityEstimate(const std::vector<cv::Point>& positions) {
    const int n = static_cast<int>(positions.size());
    if (n == 1) {
        return {0.0f, 0.0f};
    }
    const cv::Point step = positions[n - 1] - positions[std::max(0, n - 5)];
    return {0.25f * static_cast<float>(step.x), 0.25f * static_cast<float>(step.y)};
}

bool onMask(const cv::Mat& mask, const cv::Point& p) {
    return p.x >= 0 && p.y >= 0 && p.x < mask.cols && p.y < mask.rows &&
           mask.at<uchar>(p.y, p.x) != 0;
}

} // namespace

struct CellTracker::State {
    int searchRadius;
    int trackLives;
    int minTrackLength;
    RegionOfInterest roi;
    int width;
    int height;

    int frame = 0;
    std::vector<Track> tracks;
    std::vector<TrackState> states; // parallel to tracks
    ParallelFor parallelFor;
    std::vector<int> liveTracks; // scratch of addFrame
    static constexpr int tracksPerBlock = 4;

    State(const TrackerSettings& settings, const VideoInfo& video)
        : searchRadius(settings.searchRadius), trackLives(settings.trackLives),
          minTrackLength(settings.minTrackLength), roi(settings.roi), width(video.width),
          height(video.height) {}

    void associate(CellDetection& detection, int f);
    void startTrack(CellDetection& detection, int f);
    void update(Track& track, TrackState& state, const cv::Mat& mask);
    void coast(Track& track, TrackState& state, const cv::Point2f& v, const cv::Mat& mask);
    void filterAndTestEnd(Track& track, TrackState& state, const cv::Point2f& v);
    void cutBack(Track& track, TrackState& state);
    void trimToRegion(Track& track) const;
};

namespace {

// Constant-velocity model, state and measurement (x, y, vx, vy), one frame per step.
cv::KalmanFilter newFilter(const cv::Point& centroid) {
    cv::KalmanFilter filter(4, 4, 0, CV_32F);
    // x(0) = (x, y, 0, 0)
    filter.statePre.at<float>(0) = static_cast<float>(centroid.x);
    filter.statePre.at<float>(1) = static_cast<float>(centroid.y);
    filter.statePre.copyTo(filter.statePost);
    // A: x' = x + vx, y' = y + vy, v' = v
    filter.transitionMatrix.at<float>(0, 2) = 1.0f;
    filter.transitionMatrix.at<float>(1, 3) = 1.0f;
    // H = I, Q = 10 I, R = 10 I, P(0) = 0.1 I. P'(0) stays zero, so the first
    // correction has zero gain and leaves P = 0; the next prediction makes P' = Q.
    cv::setIdentity(filter.measurementMatrix);
    cv::setIdentity(filter.processNoiseCov, cv::Scalar::all(10));
    cv::setIdentity(filter.measurementNoiseCov, cv::Scalar::all(10));
    cv::setIdentity(filter.errorCovPost, cv::Scalar::all(0.1));
    return filter;
}

} // namespace

// The nearest track within both gates that is live and not yet taken in this frame
// continues with the detection; ties go to the track earlier in the list.
void CellTracker::State::associate(CellDetection& detection, int f) {
    const float x = static_cast<float>(detection.centroid.x);
    const float y = static_cast<float>(detection.centroid.y);
    float best = std::max(detection.size, static_cast<float>(searchRadius));
    int chosen = -1;
    for (int j = 0; j < static_cast<int>(states.size()); ++j) {
        const TrackState& candidate = states[j];
        if (candidate.matched || candidate.status == TrackStatus::Ended) {
            continue;
        }
        const float dx = x - static_cast<float>(candidate.predicted.x);
        const float dy = y - static_cast<float>(candidate.predicted.y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best && distance < candidate.gateRadius) {
            chosen = j;
            best = distance;
        }
    }
    if (chosen < 0) {
        startTrack(detection, f);
        return;
    }
    Track& track = tracks[chosen];
    TrackState& state = states[chosen];
    track.lastFrame = f;
    state.matched = true;
    state.status = TrackStatus::Matched;
    track.positions.push_back(detection.centroid);
    state.gateRadius = std::max(detection.size, static_cast<float>(searchRadius));
    state.lives = trackLives;
    state.confirmed.push_back(true);
    track.contours.push_back(std::move(detection.contour));
}

void CellTracker::State::startTrack(CellDetection& detection, int f) {
    Track track;
    track.firstFrame = f;
    track.lastFrame = f;
    track.positions.push_back(detection.centroid);
    track.contours.push_back(std::move(detection.contour));
    tracks.push_back(std::move(track));

    TrackState state;
    state.filter = newFilter(detection.centroid);
    state.predicted = detection.centroid;
    state.gateRadius = std::max(detection.size, static_cast<float>(searchRadius));
    state.lives = trackLives;
    state.status = TrackStatus::Matched;
    state.matched = true;
    state.confirmed.push_back(true);
    states.push_back(std::move(state));
}

// Advances one track that is still live: coasting when it found no detection, then the
// filter step and the end test.
void CellTracker::State::update(Track& track, TrackState& state, const cv::Mat& mask) {
    const cv::Point2f v = velocityEstimate(track.positions);
    if (!state.matched) {
        coast(track, state, v, mask);
    }
    filterAndTestEnd(track, state, v);
}

// The track runs a correct/predict cycle on its previous position with the evidence of
// the mask there, and holds the predicted point for this frame.
void CellTracker::State::coast(Track& track, TrackState& state, const cv::Point2f& v,
                               const cv::Mat& mask) {
    state.status = TrackStatus::Coasting;
    state.gateRadius += std::sqrt(v.x * v.x + v.y * v.y) + 1.0f;
    const cv::Point last = track.positions.back();
    if (last.x >= width || last.x < 0 || last.y >= height || last.y < 0) {
        state.lives -= 2;
        state.setMeasurement(last, {0.0f, 0.0f});
        state.confirmed.push_back(true);
    } else if (onMask(mask, last)) {
        state.lives -= 1;
        state.setMeasurement(last, v);
        state.confirmed.push_back(true);
    } else {
        state.lives -= 2;
        state.setMeasurement(last, v);
        state.confirmed.push_back(false);
    }
    state.filter.correct(state.measurement);
    const cv::Point q = truncatedPoint(state.filter.predict());
    track.positions.push_back(q);
    track.contours.push_back(coastMarker(q));
}

void CellTracker::State::filterAndTestEnd(Track& track, TrackState& state, const cv::Point2f& v) {
    // x(k) = x'(k) + K (z - H x'(k)) with z = (last position, v)
    state.setMeasurement(track.positions.back(), v);
    const cv::Point corrected = truncatedPoint(state.filter.correct(state.measurement));
    // x'(k+1) = A x(k)
    state.predicted = truncatedPoint(state.filter.predict());
    // A corrected coordinate equal to the width or height still counts as inside.
    const bool left =
        corrected.x < 0 || corrected.y < 0 || corrected.x > width || corrected.y > height;
    if (left || state.lives <= 0) {
        state.status = TrackStatus::Ended;
        state.lives = 0;
        cutBack(track, state);
    }
}

// Removes the trailing positions that no evidence supports, then one more: the last
// position whose flag is set. A track keeps at least one position.
void CellTracker::State::cutBack(Track& track, TrackState& state) {
    bool supported = false;
    do {
        supported = state.confirmed.back();
        if (track.positions.size() <= 1) {
            break;
        }
        track.positions.pop_back();
        track.contours.pop_back();
        state.confirmed.pop_back();
    } while (!supported);
}

// Head and tail trim to the inclusive region; positions between the first and the last
// inside position stay whatever their place.
void CellTracker::State::trimToRegion(Track& track) const {
    std::size_t head = 0;
    while (head < track.positions.size() && !roi.contains(track.positions[head])) {
        ++head;
        if (track.positions.size() - head <= 1) {
            break;
        }
    }
    track.positions.erase(track.positions.begin(), track.positions.begin() + head);
    track.contours.erase(track.contours.begin(), track.contours.begin() + head);
    track.firstFrame += static_cast<int>(head);
    while (!track.positions.empty() && !roi.contains(track.positions.back())) {
        track.positions.pop_back();
        track.contours.pop_back();
        --track.lastFrame;
    }
}

CellTracker::CellTracker(const TrackerSettings& settings, const VideoInfo& video)
    : state_(std::make_unique<State>(settings, video)) {}

CellTracker::~CellTracker() = default;
CellTracker::CellTracker(CellTracker&&) noexcept = default;
CellTracker& CellTracker::operator=(CellTracker&&) noexcept = default;

void CellTracker::addFrame(std::vector<CellDetection>&& detections, const cv::Mat& mask) {
    State& s = *state_;
    const int f = s.frame++;
    for (CellDetection& detection : detections) {
        s.associate(detection, f);
    }
    // Includes the tracks started in this frame; ended tracks only lose the flag. Each
    // live track's update touches nothing but its own track and state, so the order in
    // which they run does not matter.
    s.liveTracks.clear();
    for (std::size_t t = 0; t < s.tracks.size(); ++t) {
        if (s.states[t].lives > 0) {
            s.liveTracks.push_back(static_cast<int>(t));
        } else {
            s.states[t].matched = false;
        }
    }
    const int liveCount = static_cast<int>(s.liveTracks.size());
    const auto updateBlock = [&s, &mask, liveCount](int block) {
        const int end = std::min(liveCount, (block + 1) * State::tracksPerBlock);
        for (int i = block * State::tracksPerBlock; i < end; ++i) {
            const auto t = static_cast<std::size_t>(s.liveTracks[static_cast<std::size_t>(i)]);
            s.update(s.tracks[t], s.states[t], mask);
            s.states[t].matched = false;
        }
    };
    const int blocks = (liveCount + State::tracksPerBlock - 1) / State::tracksPerBlock;
    if (s.parallelFor && blocks > 1) {
        s.parallelFor(blocks, updateBlock);
    } else {
        for (int block = 0; block < blocks; ++block) {
            updateBlock(block);
        }
    }
}

void CellTracker::setParallelFor(ParallelFor parallelFor) {
    state_->parallelFor = std::move(parallelFor);
}

std::vector<Track> CellTracker::finish() {
    State& s = *state_;
    s.states.clear();
    std::vector<Track> kept;
    for (Track& track : s.tracks) {
        s.trimToRegion(track);
        if (static_cast<int>(track.positions.size()) < s.minTrackLength) {
            continue;
        }
        track.label = static_cast<int>(kept.size()) + 1;
        kept.push_back(std::move(track));
    }
    s.tracks.clear();
    s.frame = 0;
    return kept;
}

namespace {

// meanDetectionsPerFrame += c / N; meanCellLength += (sum of lengths) / (c N).
void addDetectionStatistics(const std::vector<CellDetection>& detections, int frameCount,
                            TrackingResult& result) {
    const int c = static_cast<int>(detections.size());
    const float n = static_cast<float>(frameCount);
    result.meanDetectionsPerFrame += static_cast<float>(c) / n;
    if (c > 0) {
        float lengthSum = 0.0f;
        for (const CellDetection& detection : detections) {
            lengthSum += detection.lengthEstimate;
        }
        result.meanCellLength += lengthSum / (static_cast<float>(c) * n);
    }
}

} // namespace

int defaultTrackingThreads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(hardware, 1u, 8u));
}

namespace {

// Grey images of the frame size that one thread of the look-ahead holds: its detector's grey
// and response images, the bordered copy the contour search makes, and the masks of its two
// ring slots.
constexpr std::size_t lookAheadImagesPerThread = 5;
// The look-ahead may hold a twentieth of the stored frames' bytes, and 16 MiB in any case so
// that small frames are not held back.
constexpr std::size_t lookAheadShareDivisor = 20;
constexpr std::size_t lookAheadFloorBytes = std::size_t{16} << 20;

// Frame-sized images of one look-ahead thread, in bytes (a grey image is a byte a pixel).
std::size_t lookAheadBytesPerThread(const std::vector<cv::Mat>& frames) {
    std::size_t largestFrame = 0;
    for (const cv::Mat& frame : frames) {
        largestFrame = std::max(largestFrame, frame.total());
    }
    return lookAheadImagesPerThread * largestFrame;
}

} // namespace

int trackingThreadsFor(const std::vector<cv::Mat>& frames, int threads) {
    threads = threads > 0 ? threads : defaultTrackingThreads();
    threads = std::min(threads, std::max(1, static_cast<int>(frames.size())));
    std::size_t storedBytes = 0;
    for (const cv::Mat& frame : frames) {
        storedBytes += frame.total() * frame.elemSize();
    }
    const std::size_t perThread = lookAheadBytesPerThread(frames);
    if (perThread == 0) {
        return threads;
    }
    const std::size_t budget = std::max(storedBytes / lookAheadShareDivisor, lookAheadFloorBytes);
    const std::size_t affordable = std::max<std::size_t>(1, budget / perThread);
    return static_cast<int>(std::min(static_cast<std::size_t>(threads), affordable));
}

namespace {

// Worker threads of one trackCells run. They detect the stored frames ahead of the
// linking in a bounded window: frame f is written into slot f % slots once the linking
// has released frame f - slots, so at most `slots` results (each with its mask) exist
// at once. The calling thread takes the frames in order; while the one it needs is not
// ready it detects a waiting frame itself. Between frames the workers also help with
// the track updates of the linking (parallelFor), which go before detecting ahead.
class AnalysisWorkers {
public:
    AnalysisWorkers(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                    int workerCount, int slotCount)
        : frames_(frames), settings_(settings), slots_(static_cast<std::size_t>(slotCount)),
          ownDetector_(settings) {
        workers_.reserve(static_cast<std::size_t>(workerCount));
        for (int i = 0; i < workerCount; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }

    ~AnalysisWorkers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    AnalysisWorkers(const AnalysisWorkers&) = delete;
    AnalysisWorkers& operator=(const AnalysisWorkers&) = delete;

    // The detection of frame f; frames are taken in the order 0, 1, 2, ... and each must
    // be released before the next is taken. Rethrows what its detection threw.
    DetectionResult& take(int f) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slotOf(f);
        while (slot.frame != f) {
            if (claimable()) {
                detectClaimed(ownDetector_, lock);
            } else {
                changed_.wait(lock);
            }
        }
        if (slot.error) {
            std::rethrow_exception(slot.error);
        }
        return slot.result;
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

    // The next two are called with the lock held.
    bool claimable() const {
        return next_ < static_cast<int>(frames_.size()) &&
               next_ < released_ + static_cast<int>(slots_.size());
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
            detector.detect(frames_[static_cast<std::size_t>(f)], slot.result);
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

    const std::vector<cv::Mat>& frames_;
    const TrackerSettings& settings_;
    std::vector<Slot> slots_;
    CellDetector ownDetector_; // the calling thread's
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;     // the next frame to be claimed
    int released_ = 0; // frames 0 .. released_ - 1 are linked and their slots free
    Batch batch_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The workers' frame-sized images came from their threads' own malloc arenas, which glibc
// keeps after the threads end and the calling thread never reuses: without this the images
// the caller allocates next (a save of annotated frames) add to them. Measured on 100 frames
// of 1920 x 1080 with kestrin-track: about 20 MiB less peak memory.
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void linkFrame(int frameCount, DetectionResult& detection, CellTracker& tracker,
               TrackingResult& result) {
    addDetectionStatistics(detection.detections, frameCount, result);
    result.frameContours.push_back(std::move(detection.contours));
    tracker.addFrame(std::move(detection.detections), detection.mask);
}

} // namespace

TrackingResult trackCells(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                          const VideoInfo& video, const std::function<void(int frame)>& progress,
                          int threads) {
    TrackingResult result;
    if (frames.empty()) {
        return result;
    }
    const int frameCount = static_cast<int>(frames.size());
    threads = trackingThreadsFor(frames, threads);
    CellTracker tracker(settings, video);
    result.frameContours.reserve(frames.size());
    if (threads == 1) {
        CellDetector detector(settings);
        DetectionResult detection;
        for (int f = 0; f < frameCount; ++f) {
            detector.detect(frames[static_cast<std::size_t>(f)], detection);
            linkFrame(frameCount, detection, tracker, result);
            if (progress) {
                progress(f);
            }
        }
    } else {
        AnalysisWorkers workers(frames, settings, threads - 1, 2 * threads);
        tracker.setParallelFor([&workers](int count, const std::function<void(int)>& body) {
            workers.parallelFor(count, body);
        });
        for (int f = 0; f < frameCount; ++f) {
            linkFrame(frameCount, workers.take(f), tracker, result);
            workers.release(f);
            if (progress) {
                progress(f);
            }
        }
        tracker.setParallelFor({}); // the workers end with this block
    }
    // Only large look-aheads are handed back: small ones cost little, and giving them back
    // makes the next run fault the pages in again (8 threads on 640 x 480: about 2 ms).
    if (threads > 1 && lookAheadBytesPerThread(frames) * static_cast<std::size_t>(threads) >=
                           lookAheadFloorBytes) {
        returnFreedMemory();
    }
    result.tracks = tracker.finish();
    return result;
}

} // namespace kestrin
