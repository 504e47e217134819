#pragma once

#include "count_interval.h"
#include "detection.h"
#include "tracker_settings.h"

#include <vector>

// The concentration of a sample with the interval of the count it rests on.
namespace kestrin {

// The volume seen in a field of `width` x `height` pixels, in nanolitres: (W mpp / 10)
// (H mpp / 10) depth / 10^4, in single precision as the sample summary computes it.
float fieldVolumeOf(int width, int height, float micronsPerPixel, float chamberDepth);

// Cells per frame counted in a volume, and what they give: the concentration in million
// cells per mL (cells per nl) and its exact Poisson 95 % interval, the interval of the count
// (poissonCountInterval of cellsPerFrame) over the same volume. A count of 0 gives 0 and the
// interval [0, 3.689 / volume]: the upper bound is the exact one-sided 97.5 % limit. A volume
// of 0 or less: the concentration and the bounds are NaN.
struct ConcentrationFigure {
    double cellsPerFrame = 0.0;
    double fieldVolume = 0.0; // nl
    double concentration = 0.0;
    CountInterval interval;
};

ConcentrationFigure concentrationFigure(double cellsPerFrame, double fieldVolume);

// The mean per analysed frame of the cells whose blob's centre (the mean of its contour's
// vertices, cut to whole pixels, as a detection's centroid) lies in the region; with the
// precise method each blob counts as the cells it holds, by the median blob area of all the
// frames (countedCells). No frames: 0.
double cellsInRegionPerFrame(const std::vector<std::vector<Contour>>& frameContours,
                             const RegionOfInterest& region, MeasurementMethod method);

// The two concentrations of an analysis. `wholeFrame` is the tracker's own: the cells
// detected in the whole frame over the whole frame's volume (the region plays no part), its
// concentration computed in single precision as the sample summary's, which it equals
// whenever there are tracks; `region` counts only the cells in the region of interest over
// the region's volume.
struct SampleConcentrations {
    ConcentrationFigure wholeFrame;
    ConcentrationFigure region;
};

SampleConcentrations sampleConcentrations(float meanDetectionsPerFrame, int width, int height,
                                          const RegionOfInterest& region,
                                          double cellsInRegionPerFrame, float micronsPerPixel,
                                          float chamberDepth);

} // namespace kestrin
