/*
 * Reduces a track to its typical displacement over one second and its typical sideways movement.
 * progressionOf slides a window of fps steps along the positions, measures each window's chord and
 * its farthest point from that chord, and takes the median of each series. Tracks too short for a
 * full window are measured once as a whole.
 */
#include "progression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrin {
namespace {

// The list must not be empty. It is taken by value because nth_element reorders it.
double median(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    // After nth_element nothing before the middle exceeds it, so the largest value there is the
    // other middle one: {4, 1, 3, 2} gives 3 and 2, hence 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + middle);
    return (lower + upper) / 2.0;
}

// The largest distance of positions first+1 .. last-1 from the line through the two ends,
// or from the first position where the ends coincide, in pixels.
double farthestFromChord(const std::vector<cv::Point2d>& p, std::size_t first, std::size_t last) {
    const cv::Point2d chord = p[last] - p[first];
    const double length = std::hypot(chord.x, chord.y);
    double farthest = 0.0;
    for (std::size_t j = first + 1; j < last; ++j) {
        const cv::Point2d d = p[j] - p[first];
        const double distance =
            length > 0.0 ? std::fabs(chord.x * d.y - chord.y * d.x) / length : std::hypot(d.x, d.y);
        farthest = std::max(farthest, distance);
    }
    return farthest;
}

} // namespace

Progression progressionOf(const std::vector<cv::Point2d>& positions, int fps,
                          double micronsPerPixel) {
    Progression result;
    const std::size_t n = positions.size();
    if (n < 2 || fps <= 0) {
        result.microns = std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    const std::size_t second = static_cast<std::size_t>(fps);
    if (n - 1 < second) {
        const cv::Point2d d = positions[n - 1] - positions[0];
        // Nine steps at 30 fps covering 3 um are scaled by 30 / 9 to 10 um. The movement below is
        // not scaled.
        result.microns = std::hypot(d.x, d.y) * micronsPerPixel * fps / static_cast<double>(n - 1);
        result.movement = farthestFromChord(positions, 0, n - 1) * micronsPerPixel;
        return result;
    }
    std::vector<double> distances, movements;
    // Windows overlap, one starting at each position that has a full second after it: 91 positions
    // at 30 fps give 61 windows.
    for (std::size_t k = 0; k + second <= n - 1; ++k) {
        const cv::Point2d d = positions[k + second] - positions[k];
        distances.push_back(std::hypot(d.x, d.y) * micronsPerPixel);
        movements.push_back(farthestFromChord(positions, k, k + second) * micronsPerPixel);
    }
    result.microns = median(distances);
    result.movement = median(movements);
    result.windows = static_cast<int>(distances.size());
    return result;
}

} // namespace kestrin
