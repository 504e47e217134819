#pragma once

#include "executor.h"
#include "video_reader.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrin {

// Stored frames that become complete one after another while an analysis reads them. Frames
// 0 .. ready() - 1 are complete and no longer change; once ended() holds, ready() is the
// number of frames of the run and nothing changes any more.
class FrameStore {
public:
    // An empty store that a FrameStream fills with up to `capacity` frames.
    explicit FrameStore(int capacity);
    // A store that holds these frames, complete and ended, from the start (the pixels are
    // shared with the given frames).
    explicit FrameStore(const std::vector<cv::Mat>& frames);
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    int capacity() const { return static_cast<int>(frames_.size()); }
    int ready() const { return ready_.load(std::memory_order_acquire); }
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Frame f, for f < ready().
    const cv::Mat& frame(int f) const { return frames_[static_cast<std::size_t>(f)]; }

    // Waits until frame f is complete (true) or the store ended without it (false).
    bool waitFor(int f) const;
    // Waits until the store ended and hands its frames over; the store is empty afterwards.
    std::vector<cv::Mat> takeFrames();

    // Called after every change of ready() or ended(), with the store's own lock held (so it
    // must not call back into the store's waiting functions). Empty: none.
    void setListener(std::function<void()> listener);

    // The writing side. slot(f) may be written while f >= ready(); publish makes frames below
    // `ready` complete, and `ended` closes the run there.
    cv::Mat& slot(int f) { return frames_[static_cast<std::size_t>(f)]; }
    void publish(int ready, bool ended);

private:
    std::vector<cv::Mat> frames_;
    std::atomic<int> ready_{0};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::function<void()> listener_;
};

// Where a stream decodes from and how.
struct StreamSource {
    std::string path; // the video the capture was opened on, for the captures of further segments
    int initialFrame = 0;        // a negative one counts as 0
    int promisedFrames = 0;      // frames the container reports from the initial frame on
    int segments = 1;            // decoders to run at once when the video can be cut into segments
    bool releaseCapture = false; // close the given capture as soon as its decoder is done
    // The sizes the frames from the initial frame on were coded at, when known
    // (codedFrameSizes): a frame decoded at another size ends the run.
    std::vector<cv::Size> codedSizes;
    // When set, the decoder threads are started inside start() called through this, so that
    // the caller can keep them (and the threads their captures start) to some CPUs from their
    // first instruction to their last: a thread inherits its creator's CPUs.
    std::function<void(const std::function<void()>& start)> startDecoders;
};

// The segments a video of this capture may be decoded in at once: `wanted`, at most
// kMaxSegments (each holds a capture with its decoder's buffers), fewer so that each has at
// least kMinSegmentFrames of the promised frames, and 1 unless the capture's backend can be
// opened again on its own (FFmpeg or OpenCV's MJPEG reader) and its codec codes every frame on
// its own (MJPEG, FFV1, HuffYUV, PNG). Whether the seeking is exact is proved while decoding.
int decodeSegmentsFor(VideoSource& capture, int promisedFrames, int wanted);
constexpr int kMinSegmentFrames = 8;
constexpr int kMaxSegments = 4;

// Decodes the frames of a run into a store, on threads of its own, exactly as readFrames
// would read them from `capture` (same frames, same end of the run), while the analysis
// works on the frames already complete.
//
// With several segments the promised frames are cut into equal parts, each decoded by a
// capture of its own that seeks to the part's first frame. The seek is trusted only once the
// decoder of the part before has read on past its end and found the two frames that follow it
// equal, byte for byte, to the first two of the next part, and different from each other
// (equal ones could hide a seek that landed a frame off). Until then the next part's frames
// are not published. When the check fails, the later parts are dropped and the decoder that
// checked reads on sequentially. A part that ends early (end of the video, a frame that does
// not decode, one of another size) ends the run there, as the sequential reader would. A part
// whose decoder reports errors (a damaged stream) is not trusted to be cut: its successors are
// dropped and it reads on to the end of the run, and an unconfirmed one is read again by the
// decoder before it.
class FrameStream {
public:
    // Throws, with the decoders stopped, when their threads cannot be started.
    FrameStream(VideoSource& capture, const StreamSource& source, FrameStore& store);
    ~FrameStream(); // stops the decoders and waits for them
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // Waits for the decoders; rethrows what a decoder threw (other than a frame that fails to
    // decode, which ends the run) while reading frames of the run.
    void finish();

    // The segments decoding at the start and the ones whose seek was confirmed, for tests.
    int segments() const;
    int confirmedSegments() const;

    // Once finish() returned: what FFmpeg reported while the run was decoded, as readFrames
    // reports it.
    DecodeDamage damage() const;

private:
    struct Segment;
    // The frames a decoder read past the end of its segment.
    struct Overlap {
        std::vector<cv::Mat> frames;
        std::vector<int> damagedFrames; // of the run, among those frames
        bool damaged = false;           // errors were reported while reading them
        bool endsRun = false;           // a frame after them does not continue the run
        bool endsOnDamage = false;      // and reported errors
        bool endsOnOtherSize = false;   // and was coded at another size than the stream's
    };
    void decode(int index);
    bool decodeRange(int index, VideoSource& capture, std::unique_lock<std::mutex>& lock);
    void dropLaterSegments(int index, std::unique_lock<std::mutex>& lock);
    void confirmOrTakeOver(int index, VideoSource& capture, std::unique_lock<std::mutex>& lock);
    void takeOver(int index, Overlap& overlap, std::unique_lock<std::mutex>& lock);
    void publish(); // with the lock held
    void stop();
    bool stopped(int index) const;

    VideoSource& capture_;
    const StreamSource source_;
    FrameStore& store_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Segment>> segments_;
    int live_ = 0; // segments below this one still count; later ones were dropped
    bool stopping_ = false;
    std::exception_ptr error_;
    common::TaskGroup decoders_; // one piece per segment
};

} // namespace kestrin
