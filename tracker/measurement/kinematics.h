#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// The eight kinematic values of one track.
struct MotilityParameters {
    float VCL = 0.0f; // curvilinear velocity, um/s
    float VAP = 0.0f; // average-path velocity, um/s
    float VSL = 0.0f; // straight-line velocity, um/s
    float LIN = 0.0f; // 100 VSL / VCL, %
    float STR = 0.0f; // 100 VSL / VAP, %
    float WOB = 0.0f; // 100 VAP / VCL, %
    float ALH = 0.0f; // mean lateral head displacement, um
    float BCF = 0.0f; // beat-cross frequency, Hz
};

// What the kinematics of one track need besides its positions.
struct KinematicsCalibration {
    float micronsPerPixel = 100.0f / 120;
    int fps = 0;
    float meanCellLength = 0.0f; // pixels
    float staticLimit = 10.0f;   // um/s of VCL
};

// The moving average of the positions with half-width fps / 5, shrinking at both ends.
std::vector<cv::Point> averagePath(const std::vector<cv::Point>& positions, int fps);

// The parameters of one track of at least two positions, with the slow-track and
// stationary-position rules applied.
MotilityParameters measureTrack(const std::vector<cv::Point>& positions,
                                const KinematicsCalibration& calibration);

} // namespace kestrin
