#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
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

// The 8-bit frame kept of a decoded one, or an empty matrix for a type the analysis cannot use
// (an empty one among them): one grey plane (CV_8UC1) when the frame has one channel or its
// three colour channels are equal in every pixel, as in grey microscope videos, else 3-channel
// BGR. A fourth (alpha) channel is dropped, 16-bit levels are scaled by 1/256. Colour pixels that
// belong to the decoded matrix alone (a frame read into a fresh cv::Mat) are taken over as they
// are; any others are copied, so the result never shares a buffer with the capture.
cv::Mat storedFrameOf(cv::Mat&& decoded);

// The grey plane of an 8-bit 3-channel frame whose three channels are equal in every pixel;
// empty when one pixel differs (the scan stops there) or the frame is of another type.
cv::Mat greyPlaneOf(const cv::Mat& bgr);

// A stored frame as 3-channel BGR, for drawing over it: a grey plane is expanded into three
// equal channels, a BGR frame copied. `picture`'s memory is reused when it already has the
// frame's size and type (a region of a larger picture keeps its place in it).
void copyAsBgr(const cv::Mat& frame, cv::Mat& picture);
cv::Mat bgrCopyOf(const cv::Mat& frame);

// The grey levels of a stored frame, as cv::cvtColor(frame, grey, COLOR_BGR2GRAY) gives them:
// a grey plane itself (shared, not copied), else the conversion written into `scratch`.
const cv::Mat& greyOf(const cv::Mat& frame, cv::Mat& scratch);

// The bytes a stored frame's pixels take.
std::size_t storedFrameBytes(const cv::Mat& frame);

// Which stored frames an analysis keeps once they are detected and the census has looked at
// them: those that something draws over afterwards.
enum class FramesKept {
    All,  // every frame: the window's view and the annotated video draw over each
    Last, // the last one only: the map of paths draws over it
    None, // none: only numbers are made of the frames
};

// Releases the frames that `kept` leaves out; each stays in the list as an empty matrix, so the
// list still holds one entry per frame of the run.
void releaseFramesNotKept(std::vector<cv::Mat>& frames, FramesKept kept);

// The bytes the pixels of the frames take in all (storedFrameBytes).
std::size_t storedFramesBytes(const std::vector<cv::Mat>& frames);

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
