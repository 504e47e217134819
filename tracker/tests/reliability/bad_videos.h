#pragma once

#include "avi_header.h"
#include "ffmpeg_videos.h"
#include "stalling_video.h"
#include "temp_dir.h"

#include <opencv2/core.hpp>

#include <string>

// Video files that the tracker meets in the field, some of them broken, written into a
// temporary folder by the tests that need them.
namespace kestrin::reliability {

const cv::Size videoSize(160, 120);

// Frame k of a sample: three bright discs of radius 4 moving 2, 3 and 4 pixels per frame
// over a dark ground, so that the analysis finds cells to track.
cv::Mat sampleFrame(int k, cv::Size size = videoSize);

// `frameCount` sample frames as an MJPG AVI at `fps`; returns the path.
std::string writeSampleVideo(const std::string& path, int frameCount, double fps = 25,
                             cv::Size size = videoSize);

using testing::concatenateVideos;
using testing::transcode;

using testing::patchAviFrameCount;
using testing::patchAviRate;

// The first half of the file's bytes, as a transfer that stopped half way leaves it.
bool truncateToHalf(const std::string& path);

using testing::stallingAviHeader;

} // namespace kestrin::reliability
