#include "frame_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace kestrin {

FrameStore::FrameStore(int capacity) : frames_(static_cast<std::size_t>(std::max(capacity, 0))) {}

FrameStore::FrameStore(const std::vector<cv::Mat>& frames) : frames_(frames) {
    ready_ = static_cast<int>(frames_.size());
    ended_ = true;
}

bool FrameStore::waitFor(int f) const {
    if (f < ready())
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return f < ready() || ended(); });
    return f < ready();
}

std::vector<cv::Mat> FrameStore::takeFrames() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended(); });
    frames_.resize(static_cast<std::size_t>(ready()));
    std::vector<cv::Mat> frames = std::move(frames_);
    frames_.clear();
    ready_ = 0;
    return frames;
}

void FrameStore::setListener(std::function<void()> listener) {
    const std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
}

void FrameStore::publish(int ready, bool ended) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ready_.store(ready, std::memory_order_release);
    ended_.store(ended, std::memory_order_release);
    changed_.notify_all();
    if (listener_)
        listener_();
}

namespace {

// The backend a capture was opened with, when a second capture can be opened with it on the
// same file: FFmpeg or OpenCV's own MJPEG reader.
std::optional<VideoBackend> reopenableBackend(const VideoSource& capture) {
    if (capture.backend() != VideoBackend::Ffmpeg && capture.backend() != VideoBackend::OpenCvMjpeg)
        return std::nullopt;
    return capture.backend();
}

// Codecs that code every frame on its own, by the fourcc the capture reports.
bool codesEveryFrameAlone(const VideoSource& capture) {
    const double reported = capture.fourcc();
    if (!std::isfinite(reported) || reported < 0 || reported > 4294967295.0)
        return false;
    const auto code = static_cast<std::uint32_t>(reported);
    std::string fourcc(4, ' ');
    for (int i = 0; i < 4; ++i)
        fourcc[static_cast<std::size_t>(i)] = static_cast<char>((code >> (8 * i)) & 0xff);
    static const std::array<const char*, 8> intraOnly = {"MJPG", "mjpg", "FFV1", "HFYU",
                                                         "FFVH", "PNG ", "png ", "MPNG"};
    return std::find(intraOnly.begin(), intraOnly.end(), fourcc) != intraOnly.end();
}

bool sameFrame(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

} // namespace

int decodeSegmentsFor(VideoSource& capture, int promisedFrames, int wanted) {
    const int bySize = std::clamp(promisedFrames, 0, kMaxStoredFrames) / kMinSegmentFrames;
    const int segments = std::min({wanted, bySize, kMaxSegments});
    if (segments <= 1 || !reopenableBackend(capture) || !codesEveryFrameAlone(capture))
        return 1;
    return segments;
}

struct FrameStream::Segment {
    int begin = 0;
    int end = 0;              // one past its last frame; the store's capacity for the last segment
    int decoded = 0;          // frames stored from begin on
    bool confirmed = false;   // its first frame is known to be the sequential reader's
    bool finished = false;    // no more frames come: the run ends after them once confirmed
    bool exited = false;      // its decoder writes no more slots
    std::vector<int> damaged; // its frames whose decoding reported errors, ascending
    bool endedOnDamage = false;
    bool endedOnOtherSize = false;
    std::exception_ptr error;
    VideoSource own; // the capture of every segment but the first
};

FrameStream::FrameStream(VideoSource& capture, const StreamSource& source, FrameStore& store)
    : capture_(capture), source_(source), store_(store) {
    const int capacity = store.capacity();
    const int promised = std::clamp(source.promisedFrames, 0, capacity);
    int count = std::clamp(source.segments, 1, std::max(1, promised / kMinSegmentFrames));
    if (!reopenableBackend(capture))
        count = 1;
    for (int i = 0; i < count; ++i) {
        auto segment = std::make_unique<Segment>();
        segment->begin = i * promised / count;
        segment->end = i == count - 1 ? capacity : (i + 1) * promised / count;
        segment->confirmed = i == 0;
        segments_.push_back(std::move(segment));
    }
    live_ = count;
    const auto start = [this, count] {
        for (int i = 0; i < count; ++i)
            decoders_.run([this, i] { decode(i); });
    };
    try {
        if (source_.startDecoders)
            source_.startDecoders(start);
        else
            start();
    } catch (const std::system_error& e) {
        stop();
        throw std::runtime_error(std::string("the video's decoders could not be started: ") +
                                 e.what());
    } catch (...) {
        stop();
        throw;
    }
}

void FrameStream::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    decoders_.join();
}

FrameStream::~FrameStream() {
    stop();
}

void FrameStream::finish() {
    decoders_.wait();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (error_)
        std::rethrow_exception(error_);
}

int FrameStream::segments() const {
    return static_cast<int>(segments_.size());
}

int FrameStream::confirmedSegments() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(segments_.begin(), segments_.begin() + live_,
                                          [](const auto& s) { return s->confirmed; }));
}

bool FrameStream::stopped(int index) const {
    return stopping_ || index >= live_;
}

void FrameStream::decode(int index) {
    Segment& segment = *segments_[static_cast<std::size_t>(index)];
    VideoSource& capture = index == 0 ? capture_ : segment.own;
    const int firstFrame = std::max(source_.initialFrame, 0) + segment.begin;
    std::unique_lock<std::mutex> lock(mutex_);
    try {
        lock.unlock();
        if (index > 0) {
            try {
                const std::optional<VideoBackend> backend = reopenableBackend(capture_);
                if (backend)
                    capture.open(source_.path, *backend);
            } catch (const std::exception&) {
                capture.release();
            }
        }
        seekToFrame(capture, firstFrame);
        lock.lock();
        if (decodeRange(index, capture, lock) && index < live_ - 1)
            confirmOrTakeOver(index, capture, lock);
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        segment.error = std::current_exception();
        segment.finished = true;
        live_ = std::min(live_, index + 1);
        publish();
    }
    segment.exited = true;
    changed_.notify_all();
    lock.unlock();
    if (index > 0 || source_.releaseCapture)
        capture.release();
}

// Reads the segment's frames on to its end with the lock released while decoding; true when
// the end was reached, false when the segment finished early or was stopped.
bool FrameStream::decodeRange(int index, VideoSource& capture, std::unique_lock<std::mutex>& lock) {
    Segment& segment = *segments_[static_cast<std::size_t>(index)];
    while (segment.begin + segment.decoded < segment.end) {
        if (stopped(index))
            return false;
        const int f = segment.begin + segment.decoded;
        lock.unlock();
        DecodedFrame decoded = decodeNextFrame(capture);
        cv::Mat stored = storedFrameOf(std::move(decoded.frame));
        const bool continues =
            continuesRun(stored, segment.decoded > 0 ? store_.slot(segment.begin) : cv::Mat(),
                         codedSizeOf(source_.codedSizes, f));
        if (continues)
            store_.slot(f) = std::move(stored);
        lock.lock();
        if (!continues) {
            segment.finished = true;
            segment.endedOnDamage = decoded.damaged;
            segment.endedOnOtherSize = decoded.otherSize;
            live_ = std::min(live_, index + 1);
            publish();
            return false;
        }
        ++segment.decoded;
        if (decoded.damaged) {
            segment.damaged.push_back(f);
            dropLaterSegments(index, lock);
            if (stopped(index))
                return false;
        }
        publish();
    }
    if (index == live_ - 1) {
        segment.finished = true;
        publish();
        return false;
    }
    return true;
}

// Reads the two frames after the segment and compares them with the first two of the next; a
// match confirms the next segment, anything else makes this decoder read on in its place.
void FrameStream::confirmOrTakeOver(int index, VideoSource& capture,
                                    std::unique_lock<std::mutex>& lock) {
    Segment& segment = *segments_[static_cast<std::size_t>(index)];
    Segment& next = *segments_[static_cast<std::size_t>(index) + 1];
    Overlap overlap;
    lock.unlock();
    while (overlap.frames.size() < 2) {
        DecodedFrame decoded = decodeNextFrame(capture);
        cv::Mat stored = storedFrameOf(std::move(decoded.frame));
        const int f = segment.end + static_cast<int>(overlap.frames.size());
        overlap.damaged = overlap.damaged || decoded.damaged;
        if (!continuesRun(stored, store_.slot(segment.begin), codedSizeOf(source_.codedSizes, f))) {
            overlap.endsRun = true;
            overlap.endsOnDamage = decoded.damaged;
            overlap.endsOnOtherSize = decoded.otherSize;
            break;
        }
        if (decoded.damaged)
            overlap.damagedFrames.push_back(f);
        overlap.frames.push_back(std::move(stored));
    }
    lock.lock();
    if (!overlap.endsRun && !overlap.damaged) {
        changed_.wait(lock, [&] { return stopped(index) || next.decoded >= 2 || next.exited; });
        if (stopped(index))
            return;
        if (next.decoded >= 2 && next.damaged.empty() &&
            sameFrame(overlap.frames[0], store_.slot(next.begin)) &&
            sameFrame(overlap.frames[1], store_.slot(next.begin + 1)) &&
            !sameFrame(overlap.frames[0], overlap.frames[1])) {
            next.confirmed = true;
            publish();
            return;
        }
    }
    takeOver(index, overlap, lock);
}

// Drops the later segments and, once their decoders are out of the slots, reads on from the
// frames after this segment as the sequential reader would.
void FrameStream::takeOver(int index, Overlap& overlap, std::unique_lock<std::mutex>& lock) {
    dropLaterSegments(index, lock);
    if (stopped(index))
        return;
    Segment& segment = *segments_[static_cast<std::size_t>(index)];
    for (cv::Mat& frame : overlap.frames) {
        if (segment.begin + segment.decoded == segment.end)
            break;
        store_.slot(segment.begin + segment.decoded) = std::move(frame);
        ++segment.decoded;
    }
    for (const int f : overlap.damagedFrames) {
        if (f < segment.begin + segment.decoded)
            segment.damaged.push_back(f);
    }
    if (overlap.endsRun) {
        segment.finished = true;
        segment.endedOnDamage = overlap.endsOnDamage;
        segment.endedOnOtherSize = overlap.endsOnOtherSize;
        publish();
        return;
    }
    publish();
    VideoSource& capture = index == 0 ? capture_ : segment.own;
    decodeRange(index, capture, lock);
}

// Makes this segment the last one, reading on to the end of the run, once the decoders of the
// later ones are out of the slots.
void FrameStream::dropLaterSegments(int index, std::unique_lock<std::mutex>& lock) {
    live_ = std::min(live_, index + 1);
    changed_.notify_all();
    changed_.wait(lock, [&] {
        return std::all_of(segments_.begin() + index + 1, segments_.end(),
                           [](const auto& s) { return s->exited; });
    });
    if (!stopped(index))
        segments_[static_cast<std::size_t>(index)]->end = store_.capacity();
}

DecodeDamage FrameStream::damage() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    DecodeDamage damage;
    const int ready = store_.ready();
    for (int i = 0; i < live_; ++i) {
        for (const int f : segments_[static_cast<std::size_t>(i)]->damaged) {
            if (f < ready)
                damage.frames.push_back(f);
        }
    }
    if (live_ > 0) {
        const Segment& last = *segments_[static_cast<std::size_t>(live_) - 1];
        damage.endedOnDamage = last.endedOnDamage;
        damage.endedOnOtherSize = last.endedOnOtherSize;
    }
    return damage;
}

// The confirmed frames from the start on: through every complete segment whose successor is
// confirmed, up to the first one still decoding or finished.
void FrameStream::publish() {
    int ready = 0;
    bool ended = false;
    for (int i = 0; i < live_; ++i) {
        const Segment& segment = *segments_[static_cast<std::size_t>(i)];
        if (!segment.confirmed)
            break;
        ready = segment.begin + segment.decoded;
        if (segment.finished) {
            ended = true;
            if (segment.error)
                error_ = segment.error;
            break;
        }
        if (ready < segment.end)
            break;
    }
    changed_.notify_all();
    if (ready != store_.ready() || ended != store_.ended())
        store_.publish(ready, ended);
}

} // namespace kestrin
