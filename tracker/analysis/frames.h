#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <string>
#include <vector>

namespace kestrin {

// The properties of the open video, each read from the capture and truncated to int.
struct VideoInfo {
    std::string path;
    int width = 0;
    int height = 0;
    int fps = 0;
    int frameCount = 0;
};

constexpr int maxStoredFrames = 100;

// Reads width, height, fps and frame count (in that order) from an opened capture.
VideoInfo readVideoInfo(cv::VideoCapture& capture, const std::string& path);

// Seeks to initialFrame and returns up to maxStoredFrames deep-copied 3-channel frames
// (grey frames expanded to three equal channels). A closed capture, the end of the
// video or a frame that fails to decode ends the run early; nothing is reported.
std::vector<cv::Mat> readFrames(cv::VideoCapture& capture, int initialFrame);

} // namespace kestrin
