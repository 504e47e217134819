/*
 * Measures one track of sub-pixel positions in double precision and narrows the values to float
 * when it fills MotilityParameters. The measureTrack overload with the filled mask does the work;
 * the other passes it an empty mask. One averaged path serves VAP, ALH and BCF, and must match the
 * positions index by index. The slow-track and stationary rules run last and discard the whole
 * result when either applies.
 */
#include "precise_kinematics.h"

#include <algorithm>
#include <cmath>

namespace kestrin::precise {
namespace {

double cross(const cv::Point2d& a, const cv::Point2d& b) {
    return a.x * b.y - a.y * b.x;
}

// length [px] * mpp [um/px] * fps [1/s] / (n - 1) [frames]
double velocity(double lengthPixels, double micronsPerPixel, int fps, std::size_t n) {
    // n must be at least 2. measureTrack returns early for shorter tracks, and passes
    // measuredSteps + 1 only when there is a measured step.
    return lengthPixels * micronsPerPixel * fps / static_cast<double>(n - 1);
}

float percentRatio(double numerator, double denominator) {
    return denominator == 0.0 ? 0.0f : static_cast<float>(100.0 * numerator / denominator);
}

} // namespace

std::vector<cv::Point2d> averagePath(const std::vector<cv::Point2d>& positions, int fps) {
    const int h = averagingHalfWidth(fps);
    const int n = static_cast<int>(positions.size());
    std::vector<cv::Point2d> average;
    average.reserve(positions.size());
    for (int k = 0; k < n; ++k) {
        // The two end points get J = 0 and stay where they are, so the averaged path keeps the
        // start and end of the raw one.
        const int J = std::min({h, k, n - 1 - k});
        cv::Point2d sum(0.0, 0.0);
        for (int i = k - J; i <= k + J; ++i) {
            sum += positions[static_cast<std::size_t>(i)];
        }
        average.push_back(sum / (2.0 * J + 1.0));
    }
    return average;
}

double pathLength(const std::vector<cv::Point2d>& path) {
    double length = 0.0;
    for (std::size_t k = 1; k < path.size(); ++k) {
        length += cv::norm(path[k] - path[k - 1]);
    }
    return length;
}

double meanLateralDisplacement(const std::vector<cv::Point2d>& positions,
                               const std::vector<cv::Point2d>& average) {
    const std::size_t n = positions.size();
    if (n < 3 || average.size() != n) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t k = 2; k < n; ++k) {
        const cv::Point2d u = positions[k - 1] - average[k - 2];
        const cv::Point2d w = average[k] - average[k - 2];
        const double lw = cv::norm(w);
        // The cross product divided by the length of w is the perpendicular distance: u = (3, 4)
        // and w = (10, 0) give 40 / 10 = 4. The test also avoids dividing by 0.
        sum += lw > 0.0 ? std::abs(cross(u, w)) / lw : cv::norm(u);
    }
    return sum / static_cast<double>(n - 2);
}

int averagePathCrossings(const std::vector<cv::Point2d>& positions,
                         const std::vector<cv::Point2d>& average) {
    const std::size_t n = positions.size();
    if (n < 3 || average.size() != n) {
        return 0;
    }
    int crossings = 0;
    int previousSide = 0;
    // The direction at k needs a neighbour on each side, so the first and last points are left
    // out.
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const cv::Point2d direction = average[k + 1] - average[k - 1];
        const double length = cv::norm(direction);
        if (length == 0.0) {
            continue;
        }
        // Dividing by the length turns the cross product into a signed distance in pixels, which
        // can be compared with the tolerance. A direction of (2, 0) and an offset of (0, 0.5) give
        // 1 / 2 = 0.5, beyond the tolerance.
        const double side = cross(direction, positions[k] - average[k]) / length;
        if (std::abs(side) <= crossingTolerance) {
            continue;
        }
        const int sign = side > 0.0 ? 1 : -1;
        // previousSide is 0 until a point first has a side, so that point is no crossing. Skipped
        // points leave it unchanged: distances 0.5, 0.1, -0.4 make one crossing.
        if (previousSide != 0 && sign != previousSide) {
            ++crossings;
        }
        previousSide = sign;
    }
    return crossings;
}

double meanDistanceFromCentroid(const std::vector<cv::Point2d>& positions) {
    if (positions.empty()) {
        return 0.0;
    }
    cv::Point2d centroid(0.0, 0.0);
    for (const cv::Point2d& p : positions) {
        centroid += p;
    }
    centroid /= static_cast<double>(positions.size());
    double sum = 0.0;
    for (const cv::Point2d& p : positions) {
        sum += cv::norm(p - centroid);
    }
    return sum / static_cast<double>(positions.size());
}

double stationaryLimit(std::size_t n, const KinematicsCalibration& calibration) {
    const double halfCell = 0.5 * calibration.meanCellLength;
    if (n < 2 || calibration.fps <= 0 || calibration.micronsPerPixel <= 0.0f) {
        // Without a duration or a pixel scale the path of a slow cell cannot be worked out in
        // pixels, so only the cell size counts.
        return halfCell;
    }
    const double seconds = static_cast<double>(n - 1) / calibration.fps;
    const double slowestPath = calibration.staticLimit * seconds / calibration.micronsPerPixel;
    // 31 positions at 30 fps with a limit of 10 um/s and 0.5 um/px give a path of 20 pixels and an
    // eighth of 2.5. For a cell 10 pixels long that is below the half length of 5, which takes
    // over once the track lasts 2 seconds.
    return std::min(halfCell, slowestPath / 8.0);
}

MotilityParameters measureTrack(const std::vector<cv::Point2d>& positions,
                                const KinematicsCalibration& calibration) {
    return measureTrack(positions, {}, calibration);
}

MotilityParameters measureTrack(const std::vector<cv::Point2d>& positions,
                                const std::vector<bool>& filled,
                                const KinematicsCalibration& calibration) {
    const std::size_t n = positions.size();
    if (n < 2 || calibration.fps <= 0) {
        return {};
    }
    const double mpp = calibration.micronsPerPixel;
    const int fps = calibration.fps;
    const std::vector<cv::Point2d> average = averagePath(positions, fps);

    double VCL = velocity(pathLength(positions), mpp, fps, n);
    // A mask whose size differs from the positions is ignored, as if no point were filled.
    if (filled.size() == n && std::find(filled.begin(), filled.end(), true) != filled.end()) {
        double measuredLength = 0.0;
        std::size_t measuredSteps = 0;
        for (std::size_t k = 1; k < n; ++k) {
            // A step needs two measured ends, so one filled point inside a track removes two
            // steps. With 5 positions and only point 2 filled, the steps 0-1 and 3-4 remain.
            if (!filled[k] && !filled[k - 1]) {
                measuredLength += cv::norm(positions[k] - positions[k - 1]);
                ++measuredSteps;
            }
        }
        if (measuredSteps > 0) {
            // velocity divides by its last argument less 1, hence the added 1: two measured steps
            // are passed as 3 and divided by 2. When no step is measured, VCL keeps the value from
            // the full path.
            VCL = velocity(measuredLength, mpp, fps, measuredSteps + 1);
        }
    }
    const double VAP = velocity(pathLength(average), mpp, fps, n);
    const double VSL = velocity(cv::norm(positions.back() - positions.front()), mpp, fps, n);
    MotilityParameters m;
    m.VCL = static_cast<float>(VCL);
    m.VAP = static_cast<float>(VAP);
    m.VSL = static_cast<float>(VSL);
    m.LIN = percentRatio(VSL, VCL);
    m.STR = percentRatio(VSL, VAP);
    m.WOB = percentRatio(VAP, VCL);
    m.ALH = static_cast<float>(mpp * meanLateralDisplacement(positions, average));
    const double seconds = static_cast<double>(n - 1) / fps;
    m.BCF = static_cast<float>(averagePathCrossings(positions, average) / seconds);

    if (m.VCL < calibration.staticLimit) {
        return {};
    }
    // This limit depends on the track's duration, unlike the fixed half cell length used for
    // whole-pixel positions.
    if (meanDistanceFromCentroid(positions) < stationaryLimit(n, calibration)) {
        return {};
    }
    return m;
}

} // namespace kestrin::precise
