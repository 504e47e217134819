#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <functional>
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
    double reportedFps = 0.0; // the frame rate as the backend reports it, before truncation
};

constexpr int kMaxStoredFrames = 100;

// Opens a video file with the FFmpeg backend, or with OpenCV's own MJPEG reader when FFmpeg
// refuses it; false (capture closed) when neither opens it or the backend throws. No other
// backend is tried: GStreamer can wait forever on a damaged file (a 253-byte AVI header
// is enough), which would freeze the window that asked for it.
bool openVideo(cv::VideoCapture& capture, const std::string& path);

// Reads width, height, fps and frame count (in that order) from an opened capture,
// truncating each toward zero. A property the backend does not report (or reports as
// NaN) gives 0; values beyond the range of int are clamped. A closed capture gives zeros.
VideoInfo readVideoInfo(cv::VideoCapture& capture, const std::string& path);

// Seeks to initialFrame (a negative one counts as 0) and returns up to kMaxStoredFrames
// deep-copied 8-bit 3-channel BGR frames. One-channel frames are expanded to three equal
// channels, four-channel frames lose their alpha and 16-bit frames are scaled by 1/256.
// The run ends early, without a report, at: a closed capture, the end of the video (an
// initial frame at or past the end gives no frames), a frame that fails to decode, a
// frame of any other type, or a frame whose size differs from the first stored frame.
// progress, when set, is called after each stored frame with its index.
std::vector<cv::Mat> readFrames(cv::VideoCapture& capture, int initialFrame,
                                const std::function<void(int frame)>& progress = {});

} // namespace kestrin
