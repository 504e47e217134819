#pragma once

#include "detection.h"
#include "frames.h"
#include "tracker_settings.h"

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// One kept cell track. Element k of positions and contours belongs to analysed frame
// firstFrame + k; a coasted frame holds the predicted point and a three-point marker.
struct Track {
    int label = 0;
    int firstFrame = 0;
    int lastFrame = 0;
    std::vector<cv::Point> positions;
    std::vector<Contour> contours;
};

struct TrackingResult {
    std::vector<Track> tracks;                      // labelled 1..N in creation order
    std::vector<std::vector<Contour>> frameContours; // kept contours per analysed frame
    float meanDetectionsPerFrame = 0.0f;
    float meanCellLength = 0.0f; // pixels
};

// Detects the cells of every frame and links them into tracks with one Kalman filter
// per cell; trims the tracks to settings.roi and drops those shorter than minTrackLength.
TrackingResult trackCells(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                          const VideoInfo& video);

} // namespace kestrin
