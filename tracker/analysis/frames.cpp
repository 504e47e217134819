#include "frames.h"

// Placeholder until frame acquisition lands; returns nothing.
namespace kestrin {
VideoInfo readVideoInfo(cv::VideoCapture&, const std::string& path) {
    VideoInfo info;
    info.path = path;
    return info;
}
std::vector<cv::Mat> readFrames(cv::VideoCapture&, int) { return {}; }
} // namespace kestrin
