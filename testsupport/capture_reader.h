#pragma once

#include "video_source.h"

#include <opencv2/videoio.hpp>

#include <memory>
#include <string>

namespace kestrin::testing {

// A VideoSource that reads through OpenCV's own capture with any backend (an image sequence,
// frames of other types than 8-bit BGR), to feed the readers' rules with what VideoSource's
// backends do not give.
class CaptureReader final : public VideoReader {
public:
    explicit CaptureReader(cv::VideoCapture capture) : capture_(std::move(capture)) {}
    double width() const override { return capture_.get(cv::CAP_PROP_FRAME_WIDTH); }
    double height() const override { return capture_.get(cv::CAP_PROP_FRAME_HEIGHT); }
    double fps() const override { return capture_.get(cv::CAP_PROP_FPS); }
    double frameCount() const override { return capture_.get(cv::CAP_PROP_FRAME_COUNT); }
    double fourcc() const override { return capture_.get(cv::CAP_PROP_FOURCC); }
    double pixelFormatTag() const override { return -1.0; }
    cv::Size headerSize() const override {
        return {static_cast<int>(width()), static_cast<int>(height())};
    }
    bool grab() override { return capture_.grab(); }
    cv::Size grabbedPictureSize() const override { return {}; }
    bool retrieve(cv::Mat& frame) override { return capture_.retrieve(frame); }
    void seek(int frame) override { capture_.set(cv::CAP_PROP_POS_FRAMES, frame); }

private:
    cv::VideoCapture capture_;
};

// Closed when the capture is not open.
inline VideoSource sourceOfCapture(cv::VideoCapture capture) {
    if (!capture.isOpened())
        return VideoSource();
    return VideoSource(std::make_unique<CaptureReader>(std::move(capture)));
}

} // namespace kestrin::testing
