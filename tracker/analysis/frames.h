#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace kestrin {

// The properties of the open video, each read from the capture and truncated to int
// (readVideoInfo).
struct VideoInfo {
    std::string path;
    int width = 0;
    int height = 0;
    int fps = 0;
    int frameCount = 0;
    double reportedFps = 0.0; // the frame rate as the backend reports it, before truncation
    std::string source = {};  // the file that was opened (path may name where results go)
};

constexpr int kMaxStoredFrames = 100;

// The 8-bit 3-channel BGR frame kept of a decoded one, or an empty matrix for a type the
// analysis cannot use (an empty one among them): one channel is expanded to three equal ones, a
// fourth (alpha) is dropped, 16-bit levels are scaled by 1/256. Pixels that belong to the decoded
// matrix alone (a frame read into a fresh cv::Mat) are taken over as they are; any others are
// copied, so the result never shares a buffer with the capture.
cv::Mat storedFrameOf(cv::Mat&& decoded);

// Whether a stored frame continues a run that began with firstOfRun (empty: the run has no
// frame yet): it exists and has the size of the first, and the size it was coded at when that
// is known (`coded` not empty: the FFmpeg decoder scales every frame to the first one's size,
// so a change of size shows only in the stream; see codedFrameSizes).
bool continuesRun(const cv::Mat& stored, const cv::Mat& firstOfRun, cv::Size coded = {});

// Entry `frame` of coded sizes listed from the run's first frame on; empty when not listed.
cv::Size codedSizeOf(const std::vector<cv::Size>& codedSizes, int frame);

// Whether a run of `frames` frames is far short of the `promised` ones (what the video's frame
// count promises from the initial frame on, at most kMaxStoredFrames): more than a twentieth
// of them, and at least two, are missing. A sound container may promise a frame or so more
// than its stream holds.
bool farShortOfPromise(int frames, int promised);

} // namespace kestrin
