#include "annotated_video.h"

#include "executor.h"
#include "text_format.h"

#include <opencv2/videoio.hpp>

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace kestrin {
namespace {

const std::vector<Contour> noContours;

// The frames with their overlays, handed out in order, each drawn into a picture of the
// video's size that is reused from frame to frame; the pictures start black, so the padding
// of an odd side stays black. Drawn in turn, one picture serves every frame. In parallel, a
// thread of its own draws into a ring of kAhead pictures, up to kAhead - 1 frames ahead of the
// one handed out: one picture cannot be drawn on while it is encoded, and running ahead keeps
// the encoder from waiting on each drawing when the machine is busy.
class FramesAhead {
public:
    FramesAhead(const AnnotatedVideoInput& in, bool parallel)
        : in_(in), ring_(parallel ? kAhead : 1) {
        const cv::Rect frameArea(cv::Point(0, 0), in.frameSize);
        for (std::size_t i = 0; i < ring_; ++i) {
            // Filled by the constructor, not through Mat::zeros: its expression object is a
            // singleton OpenCV makes on first use under a lock the thread checker cannot see,
            // and the encoder starts while other videos are being analysed.
            pictures_[i] = cv::Mat(annotatedVideoSize(in.frameSize), CV_8UC3, cv::Scalar::all(0));
            frameAreas_[i] = pictures_[i](frameArea);
        }
        if (parallel)
            drawer_.run([this] { drawAll(); });
    }
    ~FramesAhead() {
        if (!parallel())
            return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        drawer_.join();
    }
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // Frame k (0, 1, 2 ... in turn), drawn; the picture of frame k - 1 may be drawn on again.
    const cv::Mat& next(std::size_t k) {
        if (!parallel()) {
            draw(k);
            return pictures_[k % ring_];
        }
        std::unique_lock<std::mutex> lock(mutex_);
        handedOut_ = k;
        changed_.notify_all();
        changed_.wait(lock, [&] { return drawn_ > k || error_; });
        if (error_)
            std::rethrow_exception(error_);
        return pictures_[k % ring_];
    }

private:
    static constexpr std::size_t kAhead = 4;

    bool parallel() const { return ring_ > 1; }

    void draw(std::size_t k) {
        const auto& detections = k < in_.frameContours.size() ? in_.frameContours[k] : noContours;
        drawOverlaysInto(frameAreas_[k % ring_], in_.frames[k], detections, static_cast<int>(k),
                         in_.tracks, in_.trackParameters, in_.overlay);
    }

    void drawAll() {
        try {
            for (std::size_t k = 0; k < in_.frames.size(); ++k) {
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return stop_ || k < handedOut_ + kAhead; });
                    if (stop_)
                        return;
                }
                draw(k);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    drawn_ = k + 1;
                }
                changed_.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    const AnnotatedVideoInput& in_;
    const std::size_t ring_; // pictures in use: kAhead, or 1 when drawn in turn
    std::array<cv::Mat, kAhead> pictures_;
    std::array<cv::Mat, kAhead> frameAreas_; // the frame's part of each picture
    common::TaskGroup drawer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t handedOut_ = 0; // the frame being encoded; those before it are done
    std::size_t drawn_ = 0;     // frames drawn so far
    bool stop_ = false;
    std::exception_ptr error_;
};

bool writeFrames(const std::string& file, const AnnotatedVideoInput& in, bool parallel) {
    cv::VideoWriter writer;
    if (!writer.open(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, static_cast<double>(in.fps),
                     annotatedVideoSize(in.frameSize), true))
        return false;
    FramesAhead frames(in, parallel);
    for (std::size_t k = 0; k < in.frames.size(); ++k)
        writer.write(frames.next(k));
    writer.release();
    return true;
}

} // namespace

cv::Size annotatedVideoSize(cv::Size frameSize) {
    return {frameSize.width + frameSize.width % 2, frameSize.height + frameSize.height % 2};
}

VideoReadBack readBack(const std::string& path, cv::Size expectedSize) {
    VideoReadBack result;
    cv::VideoCapture capture;
    if (!capture.open(path, cv::CAP_FFMPEG))
        return result;
    cv::Mat frame;
    while (capture.read(frame)) {
        result.allOfSize = result.allOfSize && frame.size() == expectedSize;
        ++result.frames;
    }
    return result;
}

std::string checkWrittenVideo(const std::string& path, int frames, cv::Size size) {
    cv::VideoCapture capture;
    if (!capture.open(path, cv::CAP_FFMPEG))
        return "the written video does not open";
    const double counted = capture.get(cv::CAP_PROP_FRAME_COUNT);
    if (counted != frames)
        return common::formatted("the written video's header counts %.0f frames, not %d", counted,
                                 frames);
    // grab() reads and unpacks each frame; retrieve() converts it to a picture, which is
    // needed only for the two ends: every frame of the stream has the stream's one size.
    int read = 0;
    cv::Mat picture;
    while (capture.grab()) {
        ++read;
        if (read != 1 && read != frames)
            continue;
        if (!capture.retrieve(picture))
            return common::formatted("frame %d of the written video does not decode", read);
        if (picture.size() != size)
            return common::formatted("frame %d of the written video is %d x %d, not %d x %d", read,
                                     picture.cols, picture.rows, size.width, size.height);
    }
    if (read != frames)
        return common::formatted("the written video holds %d readable frames, not %d", read,
                                 frames);
    return {};
}

std::string encodeAnnotatedVideo(const std::string& file, const AnnotatedVideoInput& input,
                                 bool parallel) {
    if (input.frames.empty())
        return "there are no frames to write";
    if (!writeFrames(file, input, parallel))
        return "the video writer cannot be opened";
    // The encoder reports no write errors, so the file counts as written only when it
    // reads back whole.
    return checkWrittenVideo(file, static_cast<int>(input.frames.size()),
                             annotatedVideoSize(input.frameSize));
}

} // namespace kestrin
