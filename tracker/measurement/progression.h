#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// A window's positions move beside its start-to-end line when the farthest lies at least
// this far from it, and at least kMovementPixels: whole-pixel positions of a cell that
// does not move flicker by a pixel.
constexpr double kMovementMicrons = 2.0;
constexpr double kMovementPixels = 1.5;

// The 1-s progression of one track. Each 1-s window of the track (positions k .. k + fps,
// for every k with k + fps <= n - 1) gives the straight distance from its first to its last
// position, and the largest distance of its positions from the line through those two (from
// the first where they coincide). `microns` and `movement` are the medians of these over the
// windows (the mean of the middle two for an even count). A track shorter than 1 s (n - 1 <
// fps) is one window over all its positions, its start-to-end distance scaled to one second
// (times fps / (n - 1)); `windows` is 0 then. Fewer than two positions or an fps of 0 or
// below: `microns` NaN, `movement` 0, no windows.
struct Progression {
    double microns = 0.0;  // start-to-end distance in one second, um
    double movement = 0.0; // largest distance beside the start-to-end line, um
    int windows = 0;
};

Progression progressionOf(const std::vector<cv::Point2d>& positions, int fps,
                          double micronsPerPixel);

} // namespace kestrin
