#include "annotated_video.h"

#include "text_format.h"

#include <opencv2/videoio.hpp>

#include <array>
#include <future>

namespace kestrin {
namespace {

const std::vector<Contour> noContours;

// Draws each frame with its overlays into one of two pictures of the video's size, reused
// from frame to frame: one is encoded while the next frame is drawn into the other. The
// pictures start black, so the padding of an odd side stays black.
class FramePainter {
public:
    explicit FramePainter(const AnnotatedVideoInput& in) : in_(in) {
        const cv::Size size = annotatedVideoSize(in.frameSize);
        const cv::Rect frameArea(cv::Point(0, 0), in.frameSize);
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            pictures_[i] = cv::Mat::zeros(size, CV_8UC3);
            frameAreas_[i] = pictures_[i](frameArea);
        }
    }

    // Frame k, drawn into the picture that frame k - 2 used.
    void draw(std::size_t k) {
        const auto& detections = k < in_.frameContours.size() ? in_.frameContours[k] : noContours;
        drawOverlaysInto(frameAreas_[k % 2], in_.frames[k], detections, static_cast<int>(k),
                         in_.tracks, in_.trackParameters, in_.overlay);
    }
    const cv::Mat& picture(std::size_t k) const { return pictures_[k % 2]; }

private:
    const AnnotatedVideoInput& in_;
    std::array<cv::Mat, 2> pictures_;
    std::array<cv::Mat, 2> frameAreas_; // the frame's part of each picture
};

bool writeFrames(const std::string& file, const AnnotatedVideoInput& in, bool parallel) {
    cv::VideoWriter writer;
    if (!writer.open(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, static_cast<double>(in.fps),
                     annotatedVideoSize(in.frameSize), true))
        return false;
    FramePainter painter(in);
    const auto policy = parallel ? std::launch::async : std::launch::deferred;
    painter.draw(0);
    for (std::size_t k = 0; k < in.frames.size(); ++k) {
        std::future<void> next;
        if (k + 1 < in.frames.size())
            next = std::async(policy, [&painter, k] { painter.draw(k + 1); });
        writer.write(painter.picture(k));
        if (next.valid())
            next.get();
    }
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
