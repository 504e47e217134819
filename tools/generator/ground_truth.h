#pragma once

#include "synth.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrin::synth {

// The kinematics of an exact sub-pixel path sampled once per frame, by the tracker's
// formulas carried over to real coordinates: the moving average of half-width fps / 5
// (shrinking at both ends) without rounding, lengths as sums of Euclidean steps, ALH from
// the distance of each raw point to the line through its averaged neighbours, BCF from the
// sign changes of the turning value. Rounding noise of an exactly straight step (a turning
// value below 1e-9 of |e1| |e2|, a dot product below 1e-9 of |u| |w|) counts as 0. The
// slow-track rule and the stationary-position rule (cellLength as the mean cell length)
// apply as in the tracker.
MotilityParameters pathKinematics(const std::vector<cv::Point2d>& path, int fps,
                                  float micronsPerPixel, double cellLength,
                                  const ClassLimits& limits = {});

// The contents of a ground-truth file.
struct GroundTruth {
    std::string video;
    int width = 0;
    int height = 0;
    int fps = 0;
    int frameCount = 0;
    int gridPixels = 0;
    bool darkOnBright = false;
    std::uint64_t seed = 0;
    std::vector<Cell> cells; // path parameters are not stored; centres and truth are
};

GroundTruth groundTruthOf(const Sample& sample, const std::string& videoName);

// Writes the tab-separated ground-truth file: a header of key/value lines, one "cell" line
// per cell (id, kind, the eight true values, class, length) and one "position" line per
// frame and cell (frame, id, x, y). Returns false when the file cannot be written.
bool writeGroundTruth(const std::string& path, const GroundTruth& truth);

// Reads a file written by writeGroundTruth; nullopt when it cannot be opened, a line is
// malformed, a position names an unknown cell or frame, or a cell misses positions.
std::optional<GroundTruth> readGroundTruth(const std::string& path);

} // namespace kestrin::synth
