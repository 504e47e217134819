/*
 * Flattens the tracks into one CSV text, a line per stored point; the method fixes the columns for
 * the whole text, and each track then decides whether its points are written from sub-pixel or
 * whole-pixel positions.
 */
#include "trajectories.h"

#include "text_format.h"

#include <opencv2/imgproc.hpp>

namespace kestrin::batch {

using common::formatted;

std::string formatTrajectories(const std::vector<Track>& tracks, float micronsPerPixel,
                               MeasurementMethod method) {
    const bool subPixel = method == MeasurementMethod::Precise;
    // The precise method flags the points interpolated across missed frames.
    std::string csv = subPixel ? "track,frame,x_px,y_px,x_um,y_um,area_px2,filled\n"
                               : "track,frame,x_px,y_px,x_um,y_um,area_px2\n";
    for (const Track& track : tracks) {
        // Equal lengths make the index k valid in exactPositions; a track that lacks them falls
        // back to whole pixels under the same header.
        const bool exact = subPixel && track.exactPositions.size() == track.positions.size();
        for (std::size_t k = 0; k < track.positions.size(); ++k) {
            const bool filled = k < track.filled.size() && track.filled[k];
            const cv::Point& p = track.positions[k];
            // A point without a contour gets area 0. contourArea measures the polygon through the
            // points, so an outline along the outer pixel centres of a 10 x 10 block gives 81, not
            // 100.
            const double area = k < track.contours.size() && !track.contours[k].empty()
                                    ? cv::contourArea(track.contours[k])
                                    : 0.0;
            const int frame = track.firstFrame + static_cast<int>(k);
            if (exact) {
                const cv::Point2f& e = track.exactPositions[k];
                csv += formatted("%d,%d,%.3f,%.3f,%.4f,%.4f,%.1f,%d\n", track.label, frame,
                                 static_cast<double>(e.x), static_cast<double>(e.y),
                                 static_cast<double>(e.x) * micronsPerPixel,
                                 static_cast<double>(e.y) * micronsPerPixel, area, filled ? 1 : 0);
                continue;
            }
            csv += formatted("%d,%d,%d,%d,%.4f,%.4f,%.1f", track.label, frame, p.x, p.y,
                             static_cast<double>(static_cast<float>(p.x) * micronsPerPixel),
                             static_cast<double>(static_cast<float>(p.y) * micronsPerPixel), area);
            // Fallback rows of the precise method still need the eighth field to match the header.
            csv += subPixel ? formatted(",%d\n", filled ? 1 : 0) : std::string("\n");
        }
    }
    return csv;
}

} // namespace kestrin::batch
