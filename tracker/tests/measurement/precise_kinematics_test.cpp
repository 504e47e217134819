// Kinematics of sub-pixel positions in double precision: a straight line and a zig-zag
// worked by hand, the crossings of the averaged path, and the method chosen per analysis.
#include "classification.h"
#include "precise_kinematics.h"
#include "tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace kestrin;

KinematicsCalibration calibration(int fps) {
    KinematicsCalibration c;
    c.micronsPerPixel = 1.0f;
    c.fps = fps;
    c.meanCellLength = 0.0f;
    c.staticLimit = 10.0f;
    return c;
}

// (10 + 1.3 k, 20 + 0.7 k), k = 0 .. 24, at 25 fps: each step is sqrt(2.18) = 1.476482
// pixels, so VCL = 24 steps * 25 / 24 = 36.912 um/s. The moving average of a straight line
// is the line itself, so VAP = VSL = VCL, the ratios are 100 and ALH and BCF are 0.
TEST(PreciseKinematics, StraightSubPixelLine) {
    std::vector<cv::Point2d> line;
    for (int k = 0; k < 25; ++k) {
        line.emplace_back(10.0 + 1.3 * k, 20.0 + 0.7 * k);
    }
    const MotilityParameters m = precise::measureTrack(line, calibration(25));
    const float v = static_cast<float>(25.0 * std::sqrt(2.18));
    EXPECT_NEAR(m.VCL, v, 1e-4f);
    EXPECT_NEAR(m.VAP, v, 1e-4f);
    EXPECT_NEAR(m.VSL, v, 1e-4f);
    EXPECT_NEAR(m.LIN, 100.0f, 1e-4f);
    EXPECT_NEAR(m.STR, 100.0f, 1e-4f);
    EXPECT_NEAR(m.WOB, 100.0f, 1e-4f);
    EXPECT_NEAR(m.ALH, 0.0f, 1e-5f);
    EXPECT_EQ(m.BCF, 0.0f);

    // The same line at a tenth of the speed falls under the static limit: all zero.
    std::vector<cv::Point2d> slow;
    for (const cv::Point2d& p : line) {
        slow.push_back(line[0] + 0.1 * (p - line[0]));
    }
    const MotilityParameters s = precise::measureTrack(slow, calibration(25));
    EXPECT_EQ(s.VCL, 0.0f);
    EXPECT_EQ(s.VAP, 0.0f);
}

// x = 2k, y = 0, 1.5, 0, 1.5, ... for k = 0 .. 6 at 5 fps (half-width 1).
//   average: (0,0) (2,.5) (4,1) (6,.5) (8,1) (10,.5) (12,0)
//   VCL = 6 * 2.5 * 5 / 6 = 12.5; VSL = 12 * 5 / 6 = 10; VAP = 6 * sqrt(4.25) * 5 / 6 = 10.3078
//   LIN = 80, STR = 97.0143, WOB = 82.4621
//   ALH: distances 4/sqrt(17), 0.5, 0.5, 0.5, 4/sqrt(17) over 5 terms = 0.688058
//   sides of the inner points: + - + - + (each 1 or 4/sqrt(17) pixels off): 4 crossings
//   in 6/5 s, BCF = 3.3333 Hz
std::vector<cv::Point2d> zigZag(double amplitude) {
    std::vector<cv::Point2d> path;
    for (int k = 0; k < 7; ++k) {
        path.emplace_back(2.0 * k, k % 2 == 1 ? amplitude : 0.0);
    }
    return path;
}

TEST(PreciseKinematics, SubPixelZigZag) {
    const MotilityParameters m = precise::measureTrack(zigZag(1.5), calibration(5));
    EXPECT_NEAR(m.VCL, 12.5f, 1e-4f);
    EXPECT_NEAR(m.VSL, 10.0f, 1e-4f);
    EXPECT_NEAR(m.VAP, 10.30776f, 1e-4f);
    EXPECT_NEAR(m.LIN, 80.0f, 1e-3f);
    EXPECT_NEAR(m.STR, 97.01425f, 1e-3f);
    EXPECT_NEAR(m.WOB, 82.46211f, 1e-3f);
    EXPECT_NEAR(m.ALH, 0.688058f, 1e-5f);
    EXPECT_NEAR(m.BCF, 10.0f / 3.0f, 1e-4f);

    const std::vector<cv::Point2d> path = zigZag(1.5);
    EXPECT_EQ(
        precise::averagePath(path, 5),
        (std::vector<cv::Point2d>{{0, 0}, {2, .5}, {4, 1}, {6, .5}, {8, 1}, {10, .5}, {12, 0}}));
}

// A wave of a tenth of a pixel is centroid jitter, not a beat: it crosses nothing.
TEST(PreciseKinematics, JitterWithinTheToleranceCrossesNothing) {
    const std::vector<cv::Point2d> path = zigZag(0.1);
    EXPECT_EQ(precise::averagePathCrossings(path, precise::averagePath(path, 5)), 0);
    EXPECT_EQ(precise::measureTrack(path, calibration(5)).BCF, 0.0f);
}

// The method of the measurement input decides: the sub-pixel path for the precise method, the
// whole-pixel positions otherwise.
TEST(PreciseKinematics, MeasureTracksUsesTheExactPositionsOfThePreciseMethod) {
    Track track;
    track.label = 1;
    for (const cv::Point2d& p : zigZag(1.5)) {
        track.exactPositions.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        track.positions.emplace_back(cvRound(p.x), cvRound(p.y));
    }
    track.lastFrame = 6;
    MeasurementInput input;
    input.calibration = calibration(5);
    input.method = MeasurementMethod::Precise;
    const Measurement precise = measureTracks({track}, input);
    ASSERT_EQ(precise.parameters.size(), 1u);
    EXPECT_NEAR(precise.parameters[0].VCL, 12.5f, 1e-4f);

    input.method = MeasurementMethod::Standard;
    const Measurement plain = measureTracks({track}, input);
    EXPECT_EQ(plain.parameters[0].VCL, measureTrack(track.positions, input.calibration).VCL);
    EXPECT_NE(plain.parameters[0].VCL, precise.parameters[0].VCL);
}

// VAP and VCL are measured over the same span, the whole track: each step of the averaged
// path (its windows shrinking at the ends) is a weighted mean of raw steps whose weights add
// up to at most 1 for every raw step, so the averaged path is never longer than the raw one
// and WOB never exceeds 100 %. (The whole-pixel average of the standard method truncates
// each point toward zero and can exceed it; that method stays as it is.)
TEST(PreciseKinematics, WobNeverExceeds100) {
    std::mt19937 random(24);
    std::normal_distribution<double> jitter(0.0, 1.5);
    std::uniform_real_distribution<double> anywhere(0.0, 12.0);
    for (int round = 0; round < 4000; ++round) {
        const int n = 5 + static_cast<int>(random() % 96);
        std::vector<cv::Point2d> p;
        cv::Point2d at(100, 100);
        const double step = (random() % 40) / 10.0;
        for (int k = 0; k < n; ++k) {
            at += cv::Point2d(step, 0.3 * step) + cv::Point2d(jitter(random), jitter(random));
            // Every other track: points anywhere in a small box, the hardest case for the ends.
            p.push_back(round % 2 ? at : cv::Point2d(anywhere(random), anywhere(random)));
        }
        for (const int fps : {5, 25, 60}) {
            ASSERT_LE(precise::pathLength(precise::averagePath(p, fps)),
                      precise::pathLength(p) * (1 + 1e-12))
                << "track of " << n << " at " << fps << " fps";
            KinematicsCalibration c = calibration(fps);
            c.staticLimit = 0.0f;
            ASSERT_LE(precise::measureTrack(p, c).WOB, 100.0f) << n;
        }
    }
}

} // namespace

namespace {

// A path of 2-pixel steps along x whose frames 5..9 were missed and filled by a chord that
// cuts a corner: the chord's steps are 1 pixel long. VCL takes the 2-pixel steps between
// measured points only, VSL the whole path.
TEST(PreciseKinematics, VelocityOfTheCurveLeavesOutTheFilledSteps) {
    std::vector<cv::Point2d> path;
    std::vector<bool> filled;
    for (int k = 0; k < 20; ++k) {
        const bool gap = k >= 5 && k <= 9;
        path.emplace_back(k < 5 ? 2.0 * k : k <= 10 ? 8.0 + (k - 4) : 14.0 + 2.0 * (k - 10), 0.0);
        filled.push_back(gap);
    }
    const MotilityParameters withFlags = precise::measureTrack(path, filled, calibration(25));
    const MotilityParameters without = precise::measureTrack(path, calibration(25));
    // 13 measured steps of 2 px (0-4, 10-19) at 25 fps.
    EXPECT_NEAR(withFlags.VCL, 50.0f, 1e-4f);
    EXPECT_NEAR(without.VCL, 32.0f * 25.0f / 19.0f, 1e-4f);
    EXPECT_FLOAT_EQ(withFlags.VSL, without.VSL);
    EXPECT_FLOAT_EQ(withFlags.VAP, without.VAP);
}

// Half the cell length for long tracks; for short ones an eighth of what a cell at the static
// limit covers: 10 um/s over (n - 1) / fps seconds at 0.5 um per pixel.
TEST(PreciseKinematics, StationaryLimitShrinksWithTheTrackTime) {
    KinematicsCalibration c = calibration(100);
    c.micronsPerPixel = 0.5f;
    c.meanCellLength = 10.0f;
    struct Case {
        std::size_t positions;
        double limit;
    };
    for (const Case& k : std::vector<Case>{{55, 20.0 * 0.54 / 8.0}, {101, 2.5}, {1001, 5.0}}) {
        SCOPED_TRACE(k.positions);
        EXPECT_NEAR(precise::stationaryLimit(k.positions, c), k.limit, 1e-9);
    }
}

// A cell at 41.8 um/s circling at a radius of 5 px, 55 points at 100 fps: about 5 px from
// its centroid on average, less than half its 11 px length. The whole-pixel rule would zero
// it; the time-scaled one keeps its VCL, while a still cell's jitter stays Static.
TEST(PreciseKinematics, AShortTrackOfASlowCellIsNotTakenForAStillOne) {
    KinematicsCalibration c = calibration(100);
    c.micronsPerPixel = 0.5f;
    c.meanCellLength = 11.0f;
    std::vector<cv::Point2d> moving, still;
    for (int k = 0; k < 55; ++k) {
        const double angle = 0.836 * k / 5.0;
        moving.emplace_back(100.0 + 5.0 * std::cos(angle), 50.0 + 5.0 * std::sin(angle));
        still.emplace_back(100.0 + 0.05 * ((k * 7) % 3 - 1), 50.0 + 0.05 * ((k * 5) % 3 - 1));
    }
    ASSERT_LT(precise::meanDistanceFromCentroid(moving), 0.5 * c.meanCellLength);
    EXPECT_NEAR(precise::measureTrack(moving, c).VCL, 41.8f, 0.1f);
    EXPECT_EQ(precise::measureTrack(still, c).VCL, 0.0f);
}

} // namespace
