#include "kinematics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestrin {
namespace {

constexpr float kGridMpp = 100.0f / 120; // default grid of 120 pixels

KinematicsCalibration calibration(int fps, float mpp = kGridMpp, float meanCellLength = 0.0f) {
    KinematicsCalibration c;
    c.fps = fps;
    c.micronsPerPixel = mpp;
    c.meanCellLength = meanCellLength;
    return c;
}

std::vector<cv::Point> straightLine(int n, cv::Point start, cv::Point step) {
    std::vector<cv::Point> points;
    for (int k = 0; k < n; ++k) {
        points.push_back(start + k * step);
    }
    return points;
}

// Alternates between y = 50 and y = 60 while moving 10 pixels right per frame, so the
// turning value is -200, +200, -200, ...
std::vector<cv::Point> zigZag(int n) {
    std::vector<cv::Point> points;
    for (int k = 0; k < n; ++k) {
        points.emplace_back(10 * k, 50 + 10 * (k % 2));
    }
    return points;
}

void expectAllZero(const MotilityParameters& m) {
    EXPECT_EQ(m.VCL, 0.0f);
    EXPECT_EQ(m.VAP, 0.0f);
    EXPECT_EQ(m.VSL, 0.0f);
    EXPECT_EQ(m.LIN, 0.0f);
    EXPECT_EQ(m.STR, 0.0f);
    EXPECT_EQ(m.WOB, 0.0f);
    EXPECT_EQ(m.ALH, 0.0f);
    EXPECT_EQ(m.BCF, 0.0f);
}

void expectAllFinite(const MotilityParameters& m) {
    for (float v : {m.VCL, m.VAP, m.VSL, m.LIN, m.STR, m.WOB, m.ALH, m.BCF}) {
        EXPECT_TRUE(std::isfinite(v)) << v;
    }
}

TEST(AveragingHalfWidth, IsFpsOverFiveAndNeverNegative) {
    EXPECT_EQ(averagingHalfWidth(25), 5);
    EXPECT_EQ(averagingHalfWidth(12), 2);
    EXPECT_EQ(averagingHalfWidth(4), 0);
    EXPECT_EQ(averagingHalfWidth(0), 0);
    EXPECT_EQ(averagingHalfWidth(-10), 0);
}

// Five positions at 25 fps: h = 5 but J is 0, 1, 2, 1, 0.
//   k=1: (0+3+7, 0+1+0) / 3 = (10/3, 1/3) = (3, 0)
//   k=2: (42, 3) / 5 = (8, 0)
//   k=3: (7+12+20, 0+2+0) / 3 = (13, 0)
const std::vector<cv::Point> fivePositions{{0, 0}, {3, 1}, {7, 0}, {12, 2}, {20, 0}};

TEST(AveragePath, ShrinksTheWindowAtBothEndsAndTruncates) {
    const std::vector<cv::Point> expected{{0, 0}, {3, 0}, {8, 0}, {13, 0}, {20, 0}};
    EXPECT_EQ(averagePath(fivePositions, 25), expected);
}

TEST(AveragePath, TruncatesNegativeSumsTowardZero) {
    // Middle point: (-1 - 1 + 0) / 3 = -2/3 -> 0 (not -1); y: (-5 - 5 - 4) / 3 = -14/3 -> -4.
    const std::vector<cv::Point> path{{-1, -5}, {-1, -5}, {0, -4}};
    const std::vector<cv::Point> expected{{-1, -5}, {0, -4}, {0, -4}};
    EXPECT_EQ(averagePath(path, 25), expected);
}

TEST(AveragePath, BelowFiveFpsIsThePathItself) {
    EXPECT_EQ(averagePath(fivePositions, 4), fivePositions);
    EXPECT_TRUE(averagePath({}, 25).empty());
}

// Lcurv = sqrt(10) + sqrt(17) + sqrt(29) + sqrt(68) = 20.916757 px; Lavg = Lsl = 20 px;
// duration 4/25 s, so a pixel length L gives L * (100/120) * 25 / 4 um/s.
//   VCL = 108.93
// ALH terms: q=(3,1) from the line (0,0)-(8,0): 1; q=(7,0) on (3,0)-(13,0): 0;
//   q=(12,2) from (8,0)-(20,0): 2; A = 1, ALH = 100/120.
// Turning values -7, +13, -26: C = 2, P = 1, N = 1;
//   X = (2/8 + 1/3 + 1/3) / 3 = 0.3055556, BCF = 50 X = 15.27778.
TEST(MeasureTrack, FivePositionTrackAt25Fps) {
    const MotilityParameters m = measureTrack(fivePositions, calibration(25));
    const float VCL = 20.916757f * kGridMpp * 25 / 4;
    EXPECT_NEAR(m.VCL, VCL, 1e-3);
    EXPECT_NEAR(m.VAP, 104.16667, 1e-3);
    EXPECT_NEAR(m.VSL, 104.16667, 1e-3);
    EXPECT_NEAR(m.LIN, 100 * 104.16667 / VCL, 1e-3);
    EXPECT_NEAR(m.STR, 100.0, 1e-4);
    EXPECT_NEAR(m.WOB, 100 * 104.16667 / VCL, 1e-3);
    EXPECT_NEAR(m.ALH, kGridMpp, 1e-5);
    EXPECT_NEAR(m.BCF, 15.27778, 1e-4);
}

TEST(MeasureTrack, StraightLineAtConstantSpeed) {
    // 12 px per frame, 9 steps at 25 fps: 108 px * 100/120 * 25 / 9 = 250 um/s.
    const MotilityParameters m = measureTrack(straightLine(10, {10, 50}, {12, 0}), calibration(25));
    EXPECT_NEAR(m.VSL, 250.0, 1e-3);
    EXPECT_NEAR(m.VCL, 250.0, 1e-3);
    EXPECT_NEAR(m.VAP, 250.0, 1e-3);
    EXPECT_NEAR(m.LIN, 100.0, 1e-4);
    EXPECT_NEAR(m.STR, 100.0, 1e-4);
    EXPECT_NEAR(m.WOB, 100.0, 1e-4);
    EXPECT_NEAR(m.ALH, 0.0, 1e-4);
    EXPECT_EQ(m.BCF, 0.0f);
}

TEST(MeasureTrack, DiagonalLineHasTheSameSpeedAlongItsLength) {
    // Steps of (6, 8) are 10 px: 10 * 100/120 * 25 = 208.333 um/s.
    const MotilityParameters m = measureTrack(straightLine(20, {5, 5}, {6, 8}), calibration(25));
    EXPECT_NEAR(m.VCL, 208.3333, 1e-3);
    EXPECT_NEAR(m.VSL, 208.3333, 1e-3);
    EXPECT_NEAR(m.VAP, 208.3333, 1e-3);
    EXPECT_NEAR(m.ALH, 0.0, 1e-3);
}

// Twelve zig-zag positions: turning values -200, +200, ... (10 of them); every one from the
// second on changes sign, C = n - 3 = 9 (P = 5, N = 4), and
// BCF = 2 fps (9/22 + 9/10) / 3. Each step is sqrt(200) px long: VCL = 11 sqrt(200) mpp fps / 11.
TEST(MeasureTrack, ZigZagCountsEveryTurningChange) {
    struct Case {
        int fps;
        float BCF;
    };
    for (const Case& c : {Case{25, 2 * 25 * (9.0f / 22 + 9.0f / 10) / 3},
                          Case{12, 2 * 12 * (9.0f / 22 + 9.0f / 10) / 3},
                          Case{4, 2 * 4 * (9.0f / 22 + 9.0f / 10) / 3}}) {
        SCOPED_TRACE(c.fps);
        const MotilityParameters m = measureTrack(zigZag(12), calibration(c.fps));
        EXPECT_NEAR(m.BCF, c.BCF, 1e-4);
        EXPECT_NEAR(m.VCL, std::sqrt(200.0) * kGridMpp * c.fps, 1e-3);
    }
}

TEST(MeasureTrack, ZigZagWithoutAveragingHasTheHalfAmplitudeAsAlh) {
    // fps 4: no averaging. Each raw point (10, 60) sits 10 px off the line through its
    // neighbours (0, 50)-(20, 50): u = (10, 10), w = (20, 0), cos = 1/sqrt(2), d = 10.
    const MotilityParameters m = measureTrack(zigZag(12), calibration(4));
    EXPECT_NEAR(m.ALH, 10 * kGridMpp, 1e-4);
}

TEST(MeasureTrack, ZeroTurningValueSuppressesTheNextCount) {
    // Turning values: -200, 0 (straight step), +200, -200. The 0 resets prev, so only the
    // last pair counts: C = 1, N = 1, n = 6:
    // X = (1/10 + 0 + 1/4) / 3, BCF = 2 * 25 * X = 5.8333.
    const std::vector<cv::Point> path{{0, 50}, {10, 60}, {20, 50}, {30, 40}, {40, 50}, {50, 40}};
    const MotilityParameters m = measureTrack(path, calibration(25));
    EXPECT_NEAR(m.BCF, 2 * 25 * (1.0 / 10 + 1.0 / 4) / 3, 1e-4);
}

TEST(MeasureTrack, PointOnTopOfAConstantAverageUsesItsFullDistance) {
    // Back and forth on the x axis without averaging (fps 4): a = b, so w = 0 and dot = 0;
    // d = |u| = 10 at every step. Turning values are all 0: BCF = 0.
    const std::vector<cv::Point> path{{0, 0}, {10, 0}, {0, 0}, {10, 0}, {0, 0}, {10, 0}};
    const MotilityParameters m = measureTrack(path, calibration(4));
    EXPECT_NEAR(m.ALH, 10 * kGridMpp, 1e-5);
    EXPECT_EQ(m.BCF, 0.0f);
    EXPECT_NEAR(m.VCL, 10 * kGridMpp * 4, 1e-4);
}

TEST(MeasureTrack, ZeroAveragePathVelocityGivesStraightnessZero) {
    // At 25 fps the averaged path of (0,0) (2,0) (-2,0) (2,0) (0,0) is (0,0) throughout:
    // (2-2)/3, (2-2+2)/5 = 2/5 and (-2+2)/3 all truncate to 0. VAP = 0, so STR = 0;
    // VCL = 12 px * mpp * 25 / 4 = 62.5 um/s keeps the other values.
    const std::vector<cv::Point> path{{0, 0}, {2, 0}, {-2, 0}, {2, 0}, {0, 0}};
    const MotilityParameters m = measureTrack(path, calibration(25));
    EXPECT_NEAR(m.VCL, 62.5, 1e-4);
    EXPECT_EQ(m.VAP, 0.0f);
    EXPECT_EQ(m.VSL, 0.0f);
    EXPECT_EQ(m.STR, 0.0f);
    EXPECT_EQ(m.LIN, 0.0f);
    EXPECT_EQ(m.WOB, 0.0f);
    // Each raw point is 2 px from the constant average (w = 0): ALH = 2 mpp.
    EXPECT_NEAR(m.ALH, 2 * kGridMpp, 1e-5);
}

TEST(MeasureTrack, StaticCellHasAllValuesZero) {
    expectAllZero(measureTrack(std::vector<cv::Point>(20, {100, 100}), calibration(25)));
}

TEST(MeasureTrack, SlowTrackRuleAtTheStaticLimit) {
    // 1 px per frame, 10 steps at 25 fps: VCL = 25 mpp um/s.
    const std::vector<cv::Point> path = straightLine(11, {0, 0}, {1, 0});
    expectAllZero(measureTrack(path, calibration(25, 0.3996f)));            // VCL 9.99
    const MotilityParameters m = measureTrack(path, calibration(25, 0.4f)); // VCL 10.0
    EXPECT_FLOAT_EQ(m.VCL, 10.0f);
    EXPECT_NEAR(m.STR, 100.0, 1e-4);
}

// A cell going round a square of side 8 about (100, 100): every position is sqrt(32) =
// 5.657 px from the centroid while VCL = 8 * mpp * 25 = 166.7 um/s.
TEST(MeasureTrack, CellWanderingAboutItsCentroidIsStationary) {
    std::vector<cv::Point> path;
    for (int lap = 0; lap < 5; ++lap) {
        for (const cv::Point p :
             {cv::Point(96, 96), cv::Point(104, 96), cv::Point(104, 104), cv::Point(96, 104)}) {
            path.push_back(p);
        }
    }
    EXPECT_NEAR(meanDistanceFromCentroid(path), std::sqrt(32.0), 1e-4);
    expectAllZero(measureTrack(path, calibration(25, kGridMpp, 12.0f))); // 5.657 < 6
    const MotilityParameters moving = measureTrack(path, calibration(25, kGridMpp, 11.0f));
    EXPECT_NEAR(moving.VCL, 8 * kGridMpp * 25, 1e-3); // 5.657 >= 5.5
}

// Mean distance of the five positions from their centroid (8.4, 0.6):
// (8.4214 + 5.4148 + 1.5232 + 3.8626 + 11.6155) / 5 = 6.1675 px.
TEST(MeasureTrack, StationaryRuleComparesWithHalfTheMeanCellLength) {
    EXPECT_NEAR(meanDistanceFromCentroid(fivePositions), 6.1675, 1e-3);
    EXPECT_GT(measureTrack(fivePositions, calibration(25, kGridMpp, 12.0f)).VCL, 100.0f);
    expectAllZero(measureTrack(fivePositions, calibration(25, kGridMpp, 12.5f)));
}

TEST(MeasureTrack, ShortTracksAndZeroFrameRateStayFinite) {
    struct Case {
        const char* name;
        std::vector<cv::Point> path;
        int fps;
    };
    const std::vector<Case> zeroCases{
        {"no positions", {}, 25},
        {"one position", {{5, 5}}, 25},
        {"fps 0", straightLine(10, {0, 0}, {12, 0}), 0},
        {"negative fps", straightLine(10, {0, 0}, {12, 0}), -25},
    };
    for (const Case& c : zeroCases) {
        SCOPED_TRACE(c.name);
        expectAllZero(measureTrack(c.path, calibration(c.fps)));
    }
    // Two positions: one step of 12 px, no ALH or BCF terms (n - 2 = 0).
    const MotilityParameters two = measureTrack({{0, 0}, {12, 0}}, calibration(25));
    expectAllFinite(two);
    EXPECT_NEAR(two.VCL, 250.0, 1e-3);
    EXPECT_EQ(two.ALH, 0.0f);
    EXPECT_EQ(two.BCF, 0.0f);
}

} // namespace
} // namespace kestrin
