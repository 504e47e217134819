/*
 * Decodes a video to its end through OpenCV's FFmpeg backend, counting frames and comparing their
 * sizes with the expected one.
 */
#include "video_read_back.h"

#include <opencv2/videoio.hpp>

namespace kestrin::testing {

VideoReadBack readBack(const std::string& path, cv::Size expectedSize) {
    VideoReadBack result;
    cv::VideoCapture capture;
    if (!capture.open(path, cv::CAP_FFMPEG))
        return result;
    cv::Mat frame;
    while (capture.read(frame)) {
        // One frame of another size makes this false for good; with no frames it stays true.
        result.allOfSize = result.allOfSize && frame.size() == expectedSize;
        ++result.frames;
    }
    return result;
}

} // namespace kestrin::testing
