#include "frames.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace kestrin {

namespace {

// Truncates a reported property toward zero without leaving the range of int.
int truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (value <= lowest)
        return std::numeric_limits<int>::min();
    if (value >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// The next decoded frame, or an empty matrix at the end of the video or on a read
// failure; a backend that throws counts as a read failure.
cv::Mat readNextFrame(cv::VideoCapture& capture) {
    cv::Mat frame;
    try {
        capture >> frame;
    } catch (const cv::Exception&) {
        return {};
    }
    return frame;
}

// A new 8-bit BGR image made from a decoded frame, or an empty one for a type that the
// analysis cannot use. Every path allocates fresh data, so the result never shares the
// capture's buffer.
cv::Mat toStoredFrame(const cv::Mat& decoded) {
    cv::Mat eightBit;
    if (decoded.depth() == CV_8U)
        eightBit = decoded;
    else if (decoded.depth() == CV_16U)
        decoded.convertTo(eightBit, CV_8U, 1.0 / 256.0);
    else
        return {};

    cv::Mat stored;
    switch (eightBit.channels()) {
    case 1:
        cv::merge(std::vector<cv::Mat>{eightBit, eightBit, eightBit}, stored);
        break;
    case 3:
        eightBit.copyTo(stored);
        break;
    case 4:
        cv::cvtColor(eightBit, stored, cv::COLOR_BGRA2BGR);
        break;
    default:
        return {};
    }
    return stored;
}

} // namespace

bool openVideo(cv::VideoCapture& capture, const std::string& path) {
    for (const int backend : {cv::CAP_FFMPEG, cv::CAP_OPENCV_MJPEG}) {
        try {
            if (capture.open(path, backend))
                return true;
        } catch (const cv::Exception&) {
        }
    }
    capture.release();
    return false;
}

VideoInfo readVideoInfo(cv::VideoCapture& capture, const std::string& path) {
    VideoInfo info;
    info.path = path;
    if (!capture.isOpened())
        return info;
    info.width = truncateToInt(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    info.height = truncateToInt(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    info.reportedFps = capture.get(cv::CAP_PROP_FPS);
    info.fps = truncateToInt(info.reportedFps);
    info.frameCount = truncateToInt(capture.get(cv::CAP_PROP_FRAME_COUNT));
    return info;
}

std::vector<cv::Mat> readFrames(cv::VideoCapture& capture, int initialFrame,
                                const std::function<void(int frame)>& progress) {
    std::vector<cv::Mat> frames;
    if (!capture.isOpened())
        return frames;
    // A backend that cannot seek leaves the position where it was; nothing is reported.
    try {
        capture.set(cv::CAP_PROP_POS_FRAMES, initialFrame < 0 ? 0 : initialFrame);
    } catch (const cv::Exception&) {
    }

    while (static_cast<int>(frames.size()) < kMaxStoredFrames && capture.isOpened()) {
        const cv::Mat decoded = readNextFrame(capture);
        if (decoded.empty())
            break;
        cv::Mat stored = toStoredFrame(decoded);
        if (stored.empty() || (!frames.empty() && stored.size() != frames.front().size()))
            break;
        frames.push_back(std::move(stored));
        if (progress)
            progress(static_cast<int>(frames.size()) - 1);
    }
    return frames;
}

} // namespace kestrin
