// OpenCV's own reader of MJPEG AVI files, behind the VideoReader interface, built as a module
// of its own: only this module links OpenCV's video library.
#include "video_source_module.h"

#include <opencv2/videoio.hpp>

namespace {

class OpenCvMjpegReader final : public kestrin::VideoReader {
public:
    bool open(const char* path) { return capture_.open(path, cv::CAP_OPENCV_MJPEG); }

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
    // The reader decodes in retrieve(): nothing is known of the picture before.
    cv::Size grabbedPictureSize() const override { return {}; }
    bool retrieve(cv::Mat& frame) override { return capture_.retrieve(frame); }
    void seek(int frame) override { capture_.set(cv::CAP_PROP_POS_FRAMES, frame); }

private:
    cv::VideoCapture capture_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) kestrin::VideoReader*
kestrinOpenMjpegReader(const char* path) {
    auto* reader = new OpenCvMjpegReader;
    try {
        if (reader->open(path))
            return reader;
    } catch (const cv::Exception&) {
    }
    delete reader;
    return nullptr;
}
