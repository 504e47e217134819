#pragma once

#include "kinematics.h"

#include <opencv2/core.hpp>

#include <vector>

// The kinematics of sub-pixel positions, in double precision throughout.
namespace kestrin::precise {

// The moving average of half-width averagingHalfWidth(fps), shrinking at both ends (point k
// averages positions k-J .. k+J with J = min(h, k, n-1-k)), without rounding.
std::vector<cv::Point2d> averagePath(const std::vector<cv::Point2d>& positions, int fps);

// Sum of the Euclidean steps; 0 for fewer than two points.
double pathLength(const std::vector<cv::Point2d>& path);

// Mean distance of each raw point k-1 (k = 2 .. n-1) from the line through average[k-2] and
// average[k], or from average[k-2] itself when the two coincide, in pixels; 0 for fewer than
// three positions.
double meanLateralDisplacement(const std::vector<cv::Point2d>& positions,
                               const std::vector<cv::Point2d>& average);

// Distance from the averaged path below which a raw point counts as on it: the jitter of
// sub-pixel centroids on a straight path stays under a tenth of a pixel.
constexpr double crossingTolerance = 0.25; // pixels

// How often the raw path changes sides of the averaged path: at each inner point k the side
// is the sign of (average[k+1] - average[k-1]) x (positions[k] - average[k]). A point within
// crossingTolerance of the path, or where the average stands still, has no side and is
// passed over, so a crossing goes from one side beyond the tolerance to the other.
int averagePathCrossings(const std::vector<cv::Point2d>& positions,
                         const std::vector<cv::Point2d>& average);

// Mean distance of the positions from their centroid, in pixels; 0 for no positions.
double meanDistanceFromCentroid(const std::vector<cv::Point2d>& positions);

// VCL, VAP, VSL from the path lengths over (n - 1) / fps seconds; LIN, STR, WOB from them;
// ALH from meanLateralDisplacement; BCF as averagePathCrossings per second, so a path waving
// at f Hz about a straight line gives 2 f. The slow-track rule applies as for whole-pixel
// positions, the stationary-position rule as stationaryLimit gives; fewer than two positions or
// an fps of 0 or below give all 0.
MotilityParameters measureTrack(const std::vector<cv::Point2d>& positions,
                                const KinematicsCalibration& calibration);

// The same for a track with interpolated points (filled[k] set; empty for none): VCL is the
// length of the steps between measured points over their time, since a filled run is a
// straight chord that would shorten a curving path; VAP, VSL, ALH and BCF take every point,
// the filled ones standing for where the cell was.
MotilityParameters measureTrack(const std::vector<cv::Point2d>& positions,
                                const std::vector<bool>& filled,
                                const KinematicsCalibration& calibration);

// The mean distance from the centroid, in pixels, below which a track of n positions counts
// as stationary: half the mean cell length, or for a short track an eighth of the path that a
// cell at the static limit covers in the track's time (a straight path of length l lies l / 4
// from its centroid on average), whichever is less. So a short track of a slow cell is not
// taken for a still one, while sub-pixel jitter of a still cell stays far below either.
double stationaryLimit(std::size_t n, const KinematicsCalibration& calibration);

} // namespace kestrin::precise
