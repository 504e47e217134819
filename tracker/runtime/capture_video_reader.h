#pragma once
// An OpenCV capture behind the VideoReader interface. Only what links OpenCV's video library
// includes this: the MJPEG reader module, and the tests that read through other backends.
#include "video_source.h"

#include <opencv2/videoio.hpp>

#include <utility>

namespace kestrin {

class CaptureVideoReader final : public VideoReader {
public:
    CaptureVideoReader() = default;
    explicit CaptureVideoReader(cv::VideoCapture capture) : capture_(std::move(capture)) {}
    bool open(const char* path, int backend) { return capture_.open(path, backend); }

    double width() const override { return capture_.get(cv::CAP_PROP_FRAME_WIDTH); }
    double height() const override { return capture_.get(cv::CAP_PROP_FRAME_HEIGHT); }
    double fps() const override { return capture_.get(cv::CAP_PROP_FPS); }
    double frameCount() const override { return capture_.get(cv::CAP_PROP_FRAME_COUNT); }
    double fourcc() const override { return capture_.get(cv::CAP_PROP_FOURCC); }
    double pixelFormatTag() const override { return -1.0; }
    cv::Size headerSize() const override {
        const auto side = [](double value) { return value >= 0 && value < 1e9 ? int(value) : 0; };
        const cv::Size frame(side(width()), side(height()));
        const bool turned = capture_.get(cv::CAP_PROP_ORIENTATION_AUTO) != 0.0 &&
                            side(capture_.get(cv::CAP_PROP_ORIENTATION_META)) % 180 != 0;
        return turned ? cv::Size(frame.height, frame.width) : frame;
    }
    bool grab() override { return capture_.grab(); }
    // A capture decodes in retrieve(): nothing is known of the picture before.
    cv::Size grabbedPictureSize() const override { return {}; }
    bool retrieve(cv::Mat& frame) override { return capture_.retrieve(frame); }
    void seek(int frame) override { capture_.set(cv::CAP_PROP_POS_FRAMES, frame); }

private:
    cv::VideoCapture capture_;
};

} // namespace kestrin
