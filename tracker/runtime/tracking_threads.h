#pragma once

#include "frame_stream.h"
#include "frames.h"
#include "tracker_settings.h"
#include "tracking.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <vector>

namespace kestrin {

// Detects the cells of every frame (detectCells) and links them into tracks (linkDetections).
// threads: how many threads detect the frames, as for DetectionPipeline (0 or less: the
// usable CPUs, at most 8, fewer for large frames); the result is the same for every count.
// With more than one, OpenCV's own pool is off while they run. An exception from the
// detection of a frame reaches the caller.
TrackingResult trackCells(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                          const VideoInfo& video,
                          const std::function<void(int frame)>& progress = {}, int threads = 0);

// How a run of frames that are still being decoded is shared among threads.
struct StreamThreads {
    int threads = 0;               // as for trackCells
    std::size_t framePixels = 0;   // pixels of a frame of the run
    std::size_t lookAheadRoom = 0; // bytes the look-ahead's images may take
};

// The same for frames that a FrameStream is decoding: each frame is detected once it is
// complete, and the tracks are the ones trackCells gives for the whole run, for every thread
// count. progress is called on the calling thread.
TrackingResult trackCells(FrameStore& frames, const StreamThreads& threads,
                          const TrackerSettings& settings, const VideoInfo& video,
                          const std::function<void(int frame)>& progress = {});

} // namespace kestrin
