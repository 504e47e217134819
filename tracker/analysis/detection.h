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
    // With the precise method, whether the blob has a head's shape in this frame (headShaped,
    // and not the halo of an object of the other contrast). One frame's outline can mislead,
    // so the tracker judges a track by the shapes of all its frames; always true otherwise.
    bool headShaped = true;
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

// What a head looks like to the precise method, beyond its area and core. Human heads are
// ovals of 1.3 to 2 : 1; a blob is called round, and so debris or a speck, below the middle
// (on a ratio scale) of a circle and the least elongated head, sqrt(1.3). Round is judged only
// on blobs at least kShapeResolvedWidth pixels across their narrow axis, where a 1.3 : 1 oval
// is longer than wide by more than a pixel and a half; smaller blobs are not judged by shape.
// And only on convex blobs (at least kRoundSolidity of their convex hull filled): two heads
// crossing in contact make a round blob with a waist, which the tracks split between them.
// No head, nor two heads end to end, is longer than kMostElongatedHead : 1 (a tail or fibre
// is). A blob whose holes cover a quarter of its outline or more is a ring: the halo of a cell
// out of focus (a head's bright core may show a small dark pit, never a wide hole).
constexpr double kRoundestHead = 1.3;
constexpr double kShapeResolvedWidth = 5.0;
constexpr double kRoundSolidity = 0.9;
constexpr double kMostElongatedHead = 4.0;
constexpr double kRingHoleShare = 0.25;

// In phase contrast an object of the other contrast (phase-dark debris, for bright heads) wears
// a halo of this contrast, which passes for a blob. A blob is such a halo when bodies of the
// other contrast (their black-hat above the threshold, left whole by the mask's opening, so not
// a head's thin rim, and not the gap to another blob, where some pixel around the blob lies
// more than the threshold below the median grey) cover as much of it as a ring's hole does, a
// quarter of its area, within its convex outline grown by kBodyReach pixels.
constexpr double kOppositeBodyShare = kRingHoleShare;
constexpr int kBodyReach = 2;

// The elongation (major : minor axis, from the second moments of the enclosed polygon), the
// narrow axis's width in pixels and the solidity (enclosed area over its convex hull's) of a
// contour; a contour that encloses no area is infinitely elongated, 0 wide and 0 solid.
// outlineElongation is left 0 (unmeasured) by blobShape, see outlineElongation().
struct BlobShape {
    double elongation = 0.0;
    double width = 0.0;
    double solidity = 0.0;
    double outlineElongation = 0.0;
};
BlobShape blobShape(const Contour& contour);

// The elongation of a blob's outline at sub-pixel precision: the second moments of the pixels
// of the filled contour and of the one-pixel ring around it (but for ring pixels set in
// `blobs`, which belong to a neighbour), each weighed by how far its response rises from the
// threshold to half the blob's peak response (0 at or below the threshold, 1 from half the
// peak up). The pixel outline of a small oval depends on where the pixel grid falls: a 1.3 : 1
// head of 9 x 7 px can fill rows that make it 1.12 : 1 in every frame while it lies still.
// 0 when no pixel weighs anything.
double outlineElongation(const cv::Mat& response, const Contour& contour, double threshold,
                         double peak, const cv::Mat& blobs, cv::Mat& scratch);

// Whether a blob of this shape, with holes of this total area inside its outline of this
// area, has the shape of a head (the rules above). A blob is round only when neither its
// polygon nor its sub-pixel outline is elongated as a head is: either can make an oval
// look rounder than it is (the polygon by the pixel grid, the sub-pixel outline by an uneven
// core), and a head is what must not be lost.
bool headShaped(const BlobShape& shape, double area, double holeArea);

// Finds the cells of one stored frame (8-bit BGR or one grey plane); the frame is not modified.
// With the precise method only blobs of a head's core are kept, each with its frame's verdict on
// its shape (CellDetection::headShaped). An empty frame gives no detections and an empty mask.
// The settings must hold built structuring elements (defaultTrackerSettings,
// rebuildStructuringElements).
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
    // The area of the bodies of the other contrast near the blob (kOppositeBodyShare), pixels.
    // mask holds the frame's blobs, grey its grey levels.
    double oppositeBodyArea(const Contour& contour, const cv::Mat& mask, const cv::Mat& grey);

    cv::Mat grayElement_;
    cv::Mat openingElement_;
    int threshold_;
    bool invertContrast_;
    double minArea_;
    double maxArea_;
    bool weightedPositions_;

    cv::Mat greyScratch_; // the grey conversion of a colour frame
    cv::Mat response_;    // the top-hat response, then the thresholded mask before cleaning
    cv::Mat thresholded_; // the thresholded mask when the response is kept for the positions
    cv::Mat blobScratch_; // one blob's filled contour for its weighted centroid
    cv::Mat bodies_;      // the other contrast's bodies in a box around one blob
    cv::Mat others_;      // the other blobs in that box, grown by the top-hat's radius
    cv::Mat near_;        // the blob's grown convex outline in that box
    std::vector<Contour> allContours_;
    std::vector<cv::Vec4i> hierarchy_;
};

} // namespace kestrin
