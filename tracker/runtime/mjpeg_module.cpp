// OpenCV's own reader of MJPEG AVI files, behind the VideoReader interface, built as a module
// of its own: only this module links OpenCV's video library.
#include "capture_video_reader.h"
#include "video_source_module.h"

extern "C" __attribute__((visibility("default"))) kestrin::VideoReader*
kestrinOpenMjpegReader(const char* path) {
    auto* reader = new kestrin::CaptureVideoReader;
    try {
        if (reader->open(path, cv::CAP_OPENCV_MJPEG))
            return reader;
    } catch (const cv::Exception&) {
    }
    delete reader;
    return nullptr;
}
