/*
 * Computes the volume seen by a field and the cell concentrations that follow from it, for the
 * whole frame and for the region of interest. cellsInRegionPerFrame reduces contours to a mean
 * count, which the caller hands to sampleConcentrations; that sizes both volumes and passes each
 * count and volume through concentrationFigure.
 */
#include "concentration.h"

#include "cell_count.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrin {

// 1000 x 800 pixels at 0.5 micrometres per pixel and a depth of 10 give 50 * 40 * 10 / 10000 = 2
// nl.
float fieldVolumeOf(int width, int height, float micronsPerPixel, float chamberDepth) {
    return (static_cast<float>(width) * micronsPerPixel / 10.0f) *
           (static_cast<float>(height) * micronsPerPixel / 10.0f) * chamberDepth / 10000.0f;
}

ConcentrationFigure concentrationFigure(double cellsPerFrame, double fieldVolume) {
    ConcentrationFigure figure;
    figure.cellsPerFrame = cellsPerFrame;
    figure.fieldVolume = fieldVolume;
    // Written as a negation so that a NaN volume also ends here.
    if (!(fieldVolume > 0.0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        figure.concentration = nan;
        figure.interval = {nan, nan};
        return figure;
    }
    figure.concentration = cellsPerFrame / fieldVolume;
    // The volume is taken as exact: only the count carries uncertainty, so both bounds scale by
    // the same divisor.
    const CountInterval count = poissonCountInterval(cellsPerFrame);
    figure.interval = {count.lower / fieldVolume, count.upper / fieldVolume};
    return figure;
}

double cellsInRegionPerFrame(const std::vector<std::vector<Contour>>& frameContours,
                             const RegionOfInterest& region, MeasurementMethod method) {
    if (frameContours.empty())
        return 0.0;
    std::vector<float> allAreas, regionAreas;
    for (const std::vector<Contour>& contours : frameContours) {
        for (const Contour& contour : contours) {
            if (contour.empty())
                continue;
            double x = 0.0, y = 0.0;
            for (const cv::Point& p : contour) {
                x += p.x;
                y += p.y;
            }
            // The casts drop the fraction: vertices with x of 10, 13 and 12 average 11.67 and give
            // 11.
            const cv::Point centre(static_cast<int>(x / static_cast<double>(contour.size())),
                                   static_cast<int>(y / static_cast<double>(contour.size())));
            const float area = static_cast<float>(std::abs(cv::contourArea(contour, false)));
            // Recorded before the region test, so the median describes the blobs of the whole
            // frames even when the region holds few.
            allAreas.push_back(area);
            if (region.contains(centre))
                regionAreas.push_back(area);
        }
    }
    double cells = static_cast<double>(regionAreas.size());
    if (method == MeasurementMethod::Precise) {
        // With a median of 40, a blob of 100 is 2.5 medians and counts as 3 cells, while one of 10
        // rounds to 0 and is raised to 1. A median of 0 makes each blob one cell.
        const double median = medianArea(allAreas);
        cells = 0.0;
        for (const float area : regionAreas)
            cells += median > 0.0 ? std::max(1.0, std::round(area / median)) : 1.0;
    }
    // Frames without blobs count in the divisor too.
    return cells / static_cast<double>(frameContours.size());
}

SampleConcentrations sampleConcentrations(float meanDetectionsPerFrame, int width, int height,
                                          const RegionOfInterest& region,
                                          double cellsInRegionPerFrame, float micronsPerPixel,
                                          float chamberDepth) {
    SampleConcentrations c;
    const float volume = fieldVolumeOf(width, height, micronsPerPixel, chamberDepth);
    c.wholeFrame = concentrationFigure(meanDetectionsPerFrame, volume);
    // Replaces the double quotient by the float one, to match the summary's figure; the interval
    // keeps its double bounds.
    if (volume > 0.0f)
        c.wholeFrame.concentration = meanDetectionsPerFrame / volume;
    // The region's limits are inclusive, hence the + 1: xmin 0 and xmax 99 span 100 pixels.
    c.region =
        concentrationFigure(cellsInRegionPerFrame, fieldVolumeOf(region.xmax - region.xmin + 1,
                                                                 region.ymax - region.ymin + 1,
                                                                 micronsPerPixel, chamberDepth));
    return c;
}

} // namespace kestrin
