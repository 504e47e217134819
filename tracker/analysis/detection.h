#pragma once

#include "tracker_settings.h"

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

using Contour = std::vector<cv::Point>;

// One kept object of one frame.
struct CellDetection {
    cv::Point centroid;         // mean of the contour's vertices, truncated toward zero
    float size = 0.0f;          // 2 * max(sx, sy) of the vertices, pixels
    float lengthEstimate = 0.0f; // fitted-ellipse major axis + 1, or 1.5 * size + 1
    Contour contour;
};

struct DetectionResult {
    std::vector<CellDetection> detections; // in contour-walk order
    std::vector<Contour> contours;          // the kept contours, same order
    cv::Mat mask;                           // cleaned 8-bit mask, 0 or 255
};

// Finds the cells of one 3-channel frame; the frame is not modified.
DetectionResult detectCells(const cv::Mat& frame, const TrackerSettings& settings);

} // namespace kestrin
