#pragma once

#include "tracker_settings.h"

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

using Contour = std::vector<cv::Point>;

// One kept object of one frame.
struct CellDetection {
    cv::Point centroid;          // mean of the contour's vertices, truncated toward zero
    cv::Point2f position;        // the response-weighted centroid with the precise method,
                                 // else the centroid
    float area = 0.0f;           // enclosed by the contour, pixels^2
    float size = 0.0f;           // 2 * max(sx, sy) of the vertices, pixels
    float lengthEstimate = 0.0f; // fitted-ellipse major axis + 1, or 1.5 * size + 1 when
                                 // the contour is too short or encloses no area
    Contour contour;
};

struct DetectionResult {
    std::vector<CellDetection> detections; // in contour-walk order
    std::vector<Contour> contours;         // the kept contours, same order
    cv::Mat mask;                          // cleaned 8-bit mask, 0 or 255
};

// With the precise method a blob is a head only when its core rises to this many times the
// threshold: the threshold gives the blob its extent, the core tells a head from the
// out-of-focus rings, tails, debris edges and specks that barely pass it (hysteresis).
constexpr double kHeadCoreFactor = 3.0;

// Finds the cells of one 8-bit BGR frame; the frame is not modified. An empty frame
// gives no detections and an empty mask. The settings must hold built structuring
// elements (defaultTrackerSettings, rebuildStructuringElements).
DetectionResult detectCells(const cv::Mat& frame, const TrackerSettings& settings);

// detectCells for a run of frames: the grey, response and contour images are kept
// between calls, so after the first frame nothing the size of a frame is allocated.
class CellDetector {
public:
    explicit CellDetector(const TrackerSettings& settings);

    // Same result as detectCells, written into result: its lists are refilled and its
    // mask buffer is overwritten in place (do not keep a header of it across calls).
    void detect(const cv::Mat& frame, DetectionResult& result);

private:
    cv::Mat grayElement_;
    cv::Mat openingElement_;
    int threshold_;
    bool invertContrast_;
    double minArea_;
    double maxArea_;
    bool weightedPositions_;

    cv::Mat grey_;
    cv::Mat response_;    // the top-hat response, then the thresholded mask before cleaning
    cv::Mat thresholded_; // the thresholded mask when the response is kept for the positions
    cv::Mat blobScratch_; // one blob's filled contour for its weighted centroid
    std::vector<Contour> allContours_;
    std::vector<cv::Vec4i> hierarchy_;
};

} // namespace kestrin
