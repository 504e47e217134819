#include "kinematics.h"

// Placeholder until the kinematics land.
namespace kestrin {
std::vector<cv::Point> averagePath(const std::vector<cv::Point>& positions, int) { return positions; }
MotilityParameters measureTrack(const std::vector<cv::Point>&, const KinematicsCalibration&) {
    return {};
}
} // namespace kestrin
