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

// Half-width of the moving average: fps / 5 in integer division, never below 0.
int averagingHalfWidth(int fps);

// The moving average of the positions with half-width fps / 5, shrinking at both ends:
// point k averages positions k-J .. k+J with J = min(h, k, n-1-k), integer sums divided
// with truncation toward zero. An empty list gives an empty list.
std::vector<cv::Point> averagePath(const std::vector<cv::Point>& positions, int fps);

// Mean distance of the raw point between two averaged points from the line through them,
// in pixels; 0 for fewer than three positions.
float meanLateralDisplacement(const std::vector<cv::Point>& positions,
                              const std::vector<cv::Point>& average);

// The frequency term X of the beat-cross count (changes of turning direction of the raw
// path); BCF = 2 fps X. 0 for fewer than three positions.
float beatCrossTerm(const std::vector<cv::Point>& positions);

// Mean distance of the positions from their centroid, in pixels; 0 for no positions.
float meanDistanceFromCentroid(const std::vector<cv::Point>& positions);

// The parameters of one track, with the slow-track and stationary-position rules applied.
// Every value is finite: a track of fewer than two positions or a frame rate of 0 or below
// has no duration to measure and gets all eight values 0.
MotilityParameters measureTrack(const std::vector<cv::Point>& positions,
                                const KinematicsCalibration& calibration);

} // namespace kestrin
