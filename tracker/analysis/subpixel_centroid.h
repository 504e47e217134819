#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// Centre of mass of the 8-bit `weights` over the pixels inside `contour` (the filled polygon,
// boundary included) and the one-pixel ring around it, in image coordinates: pixel (x, y)
// stands for the point (x, y). When those weights sum to 0 the mean of the contour's
// vertices is returned instead; an empty contour gives (0, 0).
cv::Point2f weightedCentroid(const cv::Mat& weights, const std::vector<cv::Point>& contour);

// The same with a buffer of the caller's for the filled contour, kept between calls.
cv::Point2f weightedCentroid(const cv::Mat& weights, const std::vector<cv::Point>& contour,
                             cv::Mat& scratch);

// The same, leaving out of the ring every pixel set in `blobs` (an 8-bit mask of all blobs of
// the frame, the size of `weights`): such a pixel belongs to a neighbour that comes within a
// pixel of this blob, and its weight would pull the centre toward it.
cv::Point2f weightedCentroid(const cv::Mat& weights, const std::vector<cv::Point>& contour,
                             cv::Mat& scratch, const cv::Mat& blobs);

} // namespace kestrin
