/*
 * Pins the kinematics of exact paths to values worked out by hand, then checks the text file that
 * carries them and the command line tool that writes it. The path tests build a CellPath, sample
 * it frame by frame through positionAt and pass the points to pathKinematics; one of them compares
 * the result with the tracker's measureTrack instead. The file tests write a small generated
 * truth, read it back or damage its text first. The tool tests run the program through the shell
 * and judge it by its exit status and by the files it leaves in a temporary folder.
 */
#include "ground_truth.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kestrin::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Microns per pixel for a grid of 120 px, about 0.833. At 25 fps one pixel per frame is therefore
// 20.83 um/s, the factor behind most expected speeds below.
constexpr float kGridMpp = 100.0f / 120;

// The count is of positions, not steps: 41 frames give 40 steps, which is why the expected values
// below divide by n - 1 or by 39 for 40 frames.
std::vector<cv::Point2d> sampled(const CellPath& path, int frames, int fps) {
    std::vector<cv::Point2d> points;
    for (int k = 0; k < frames; ++k) {
        points.push_back(positionAt(path, k, fps));
    }
    return points;
}

std::vector<cv::Point2d> toReal(const std::vector<cv::Point>& points) {
    return {points.begin(), points.end()};
}

TEST(PathKinematics, StraightSwimmerAtTwelvePixelsPerFrame) {
    // 12 px per frame at 25 fps with grid 120: 12 * 100/120 * 25 = 250 um/s, at any heading.
    CellPath path;
    path.kind = CellKind::Straight;
    path.origin = {30.3, 40.7};
    path.heading = 0.6;
    path.speed = 12.0;
    const MotilityParameters m = pathKinematics(sampled(path, 30, 25), 25, kGridMpp, 10.0);
    EXPECT_NEAR(m.VCL, 250.0, 1e-3);
    EXPECT_NEAR(m.VSL, 250.0, 1e-3);
    EXPECT_NEAR(m.VAP, 250.0, 1e-3);
    EXPECT_NEAR(m.STR, 100.0, 1e-3);
    EXPECT_NEAR(m.ALH, 0.0, 1e-6);
    EXPECT_EQ(m.BCF, 0.0f); // rounding noise of the turning value is not a turn
}

TEST(PathKinematics, CirclingCellMovesAlongChords) {
    // Each frame turns the cell by speed / R = 0.1 rad: chord 2 R sin(0.05) px; after 39
    // steps it is 2 R sin(1.95) px from its start. It never changes its turning direction.
    CellPath path;
    path.kind = CellKind::Circling;
    path.origin = {200.0, 200.0};
    path.radius = 30.0;
    path.speed = 3.0;
    const MotilityParameters m = pathKinematics(sampled(path, 40, 25), 25, kGridMpp, 10.0);
    EXPECT_NEAR(m.VCL, 2 * 30 * std::sin(0.05) * kGridMpp * 25, 1e-3);
    EXPECT_NEAR(m.VSL, 2 * 30 * std::sin(1.95) * kGridMpp * 25 / 39, 1e-3);
    EXPECT_EQ(m.BCF, 0.0f);
}

TEST(PathKinematics, SinusoidalBeatAtHalfTheFrameRateIsAZigZag) {
    // 12.5 Hz at 25 fps with phase pi/2: lateral offsets +A, -A, +A, ... so the turning value
    // changes sign at every step: C = n - 3 and BCF = 2 fps ((n-3)/(2(n-1)) + (n-3)/(n-2)) / 3.
    CellPath path;
    path.kind = CellKind::Sinusoidal;
    path.origin = {50.0, 100.0};
    path.speed = 2.0;
    path.amplitude = 3.0;
    path.beatFrequency = 12.5;
    // The beat advances by pi per frame, so a phase of 0 would sample the sine at its zeros and
    // show a straight line. Starting at pi/2 samples the peaks instead.
    path.phase = kPi / 2;
    // An odd number of frames is needed for the VSL check: frame 40 is even and so has the same
    // lateral offset as frame 0. With n = 41 the expected BCF is 50 * (0.475 + 0.974) / 3, about
    // 24.2 Hz.
    const MotilityParameters m = pathKinematics(sampled(path, 41, 25), 25, kGridMpp, 10.0);
    EXPECT_NEAR(m.BCF, 2 * 25 * (38.0 / 80 + 38.0 / 39) / 3, 1e-4);
    // Each step is 2 px forward and 6 px sideways, from +3 to -3 or back, so its length is
    // sqrt(40) = 6.32 px.
    EXPECT_NEAR(m.VCL, std::sqrt(2.0 * 2.0 + 6.0 * 6.0) * kGridMpp * 25, 1e-3);
    EXPECT_NEAR(m.VSL, 2.0 * kGridMpp * 25, 1e-3); // offset +A at frames 0 and 40
    EXPECT_GT(m.ALH, 0.0f);
}

TEST(PathKinematics, StraightStepBetweenTurnsSuppressesTheCount) {
    // 6.25 Hz: offsets 0, A, 0, -A, ... Every second step repeats the one before it (turning
    // value 0), so no sign change is ever counted.
    CellPath path;
    path.kind = CellKind::Sinusoidal;
    path.origin = {50.0, 100.0};
    path.speed = 2.0;
    path.amplitude = 3.0;
    path.beatFrequency = 6.25;
    // The steps run (2, 3), (2, -3), (2, -3), (2, 3), (2, 3) and so on. The turning values are
    // then negative, zero, positive, zero, so two opposite signs are not adjacent.
    const MotilityParameters m = pathKinematics(sampled(path, 41, 25), 25, kGridMpp, 10.0);
    EXPECT_EQ(m.BCF, 0.0f);
    // Averaging cuts the corners of the wave, so the averaged path is shorter than the sampled
    // one.
    EXPECT_GT(m.VCL, m.VAP);
}

// Covers the ways to get zero kinematics: no motion, an excursion E below half the length given as
// the last argument, a single point, and a frame rate of 0.
TEST(PathKinematics, StaticAndWanderingCellsAreZero) {
    CellPath still;
    still.origin = {10.0, 10.0};
    const MotilityParameters a = pathKinematics(sampled(still, 20, 25), 25, kGridMpp, 10.0);
    EXPECT_EQ(a.VCL, 0.0f);
    // A small circle of radius 3 px: E = 3 < 10 / 2 even though VCL is large.
    CellPath small;
    small.kind = CellKind::Circling;
    small.origin = {50.0, 50.0};
    small.radius = 3.0;
    small.speed = 2.0;
    EXPECT_EQ(pathKinematics(sampled(small, 50, 25), 25, kGridMpp, 10.0).VCL, 0.0f);
    // The same circle with a length of 5 passes the size test, since 3 is not below 2.5. Its chord
    // of 1.96 px per frame gives a VCL of about 41 um/s, which shows that the length alone caused
    // the zero above.
    EXPECT_GT(pathKinematics(sampled(small, 50, 25), 25, kGridMpp, 5.0).VCL, 10.0f);
    // A length of 0 takes the size test out of play here and in the next line, leaving the missing
    // step and the zero frame rate as the cause.
    EXPECT_EQ(pathKinematics({{1.0, 1.0}}, 25, kGridMpp, 0.0).VCL, 0.0f);
    EXPECT_EQ(pathKinematics(sampled(small, 50, 0), 0, kGridMpp, 0.0).VCL, 0.0f);
}

// Without averaging (fps below 5) an integer path gives the tracker's own values: the
// rounding of the averaged path is the only place where the two formulas part.
TEST(PathKinematics, AgreesWithTheTrackerOnIntegerPathsWithoutAveraging) {
    // A widening zigzag, a regular zigzag and an arc that bends round and ends at a negative x, so
    // that sign changes, steady turning and uneven steps are all compared.
    const std::vector<std::vector<cv::Point>> paths{
        {{0, 0}, {3, 1}, {7, 0}, {12, 2}, {20, 0}},
        {{0, 50}, {10, 60}, {20, 50}, {30, 60}, {40, 50}, {50, 60}, {60, 50}},
        {{5, 5}, {9, 8}, {12, 14}, {12, 20}, {8, 25}, {1, 27}, {-5, 25}},
    };
    KinematicsCalibration calibration;
    calibration.fps = 4;
    calibration.micronsPerPixel = kGridMpp;
    for (const std::vector<cv::Point>& path : paths) {
        SCOPED_TRACE(path.size());
        const MotilityParameters tracker = measureTrack(path, calibration);
        const MotilityParameters truth = pathKinematics(toReal(path), 4, kGridMpp, 0.0);
        EXPECT_NEAR(truth.VCL, tracker.VCL, 1e-4);
        EXPECT_NEAR(truth.VAP, tracker.VAP, 1e-4);
        EXPECT_NEAR(truth.VSL, tracker.VSL, 1e-4);
        EXPECT_NEAR(truth.LIN, tracker.LIN, 1e-3);
        EXPECT_NEAR(truth.STR, tracker.STR, 1e-3);
        EXPECT_NEAR(truth.WOB, tracker.WOB, 1e-3);
        EXPECT_NEAR(truth.ALH, tracker.ALH, 1e-4);
        EXPECT_NEAR(truth.BCF, tracker.BCF, 1e-4);
    }
}

// Leaves fps and gridPixels at their defaults of 25 and 120, which the read-back test expects. The
// space in the video name checks that a name is not cut at white space.
GroundTruth smallTruth() {
    SampleOptions o;
    o.width = 320;
    o.height = 240;
    o.frameCount = 15;
    o.cellCount = 6;
    o.seed = 3;
    return groundTruthOf(generateSample(o), "tiny sample.avi");
}

TEST(GroundTruthFile, ReadsBackWhatWasWritten) {
    const kestrin::testing::TempDir dir;
    const GroundTruth written = smallTruth();
    ASSERT_TRUE(writeGroundTruth(dir.file("t.txt"), written));
    const std::optional<GroundTruth> read = readGroundTruth(dir.file("t.txt"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->video, "tiny sample.avi");
    EXPECT_EQ(read->width, 320);
    EXPECT_EQ(read->height, 240);
    EXPECT_EQ(read->fps, 25);
    EXPECT_EQ(read->frameCount, 15);
    EXPECT_EQ(read->gridPixels, 120);
    EXPECT_EQ(read->seed, 3u);
    // Stops the test on a size mismatch, because the loop indexes both lists. Frame 14 below is
    // the last of 15, so a shortened position list cannot pass.
    ASSERT_EQ(read->cells.size(), written.cells.size());
    for (std::size_t i = 0; i < written.cells.size(); ++i) {
        const Cell& a = written.cells[i];
        const Cell& b = read->cells[i];
        EXPECT_EQ(b.path.kind, a.path.kind);
        EXPECT_EQ(b.truthClass, a.truthClass);
        EXPECT_NEAR(b.truth.VCL, a.truth.VCL, 1e-4);
        EXPECT_NEAR(b.truth.BCF, a.truth.BCF, 1e-4);
        ASSERT_EQ(b.centres.size(), 15u);
        EXPECT_NEAR(b.centres[14].x, a.centres[14].x, 1e-4);
        EXPECT_NEAR(b.centres[14].y, a.centres[14].y, 1e-4);
    }
}

TEST(GroundTruthFile, RefusesBrokenFiles) {
    const kestrin::testing::TempDir dir;
    ASSERT_TRUE(writeGroundTruth(dir.file("t.txt"), smallTruth()));
    const std::string good = kestrin::testing::readFile(dir.file("t.txt"));
    // Relies on the file ending with a position record: this is the text from the last such record
    // to the end, so cutting it removes one position and appending it repeats one.
    const std::string lastPosition = good.substr(good.rfind("position\t"));
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text differs from a good file in one place. The replaced field with its two tabs is 8
    // characters long; it is found because the kinds cycle from Static. Ids start at 1 and six
    // cells are requested, so neither 0 nor 99 names a cell.
    const std::vector<Case> cases{
        {"missing position", good.substr(0, good.rfind("position\t"))},
        {"duplicate position", good + lastPosition},
        {"unknown kind",
         [&] {
             std::string t = good;
             t.replace(t.find("\tStatic\t"), 8, "\tFloating\t");
             return t;
         }()},
        {"position of an unknown cell", good + "position\t0\t99\t1.0\t1.0\n"},
        {"truncated cell line", good + "cell\t7\tStatic\t0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kestrin::testing::writeFile(dir.file("bad.txt"), c.text));
        EXPECT_FALSE(readGroundTruth(dir.file("bad.txt")).has_value());
    }
    EXPECT_FALSE(readGroundTruth(dir.file("absent.txt")).has_value());
    EXPECT_FALSE(writeGroundTruth(dir.file("no/such/folder/t.txt"), smallTruth()));
}

// Returns the shell's status, 0 on success, and discards the output. The arguments go through the
// shell, so callers put paths in single quotes.
int runTool(const std::string& arguments) {
    const std::string command =
        std::string(KESTRIN_SYNTH_PATH) + " " + arguments + " > /dev/null 2>&1";
    return std::system(command.c_str());
}

TEST(KestrinSynthTool, WritesTheVideoAndItsGroundTruth) {
    const kestrin::testing::TempDir dir;
    const std::string video = dir.file("s.avi");
    ASSERT_EQ(runTool("-o '" + video + "' --width 200 --height 160 --frames 30 --cells 3 --seed 9"),
              0);
    EXPECT_TRUE(kestrin::testing::fileExists(video));
    // Without -t the truth file lands beside the video, with .avi replaced by .truth.txt, and it
    // stores the video's file name without its folder.
    const std::optional<GroundTruth> truth = readGroundTruth(dir.file("s.truth.txt"));
    ASSERT_TRUE(truth.has_value());
    EXPECT_EQ(truth->video, "s.avi");
    EXPECT_EQ(truth->frameCount, 30);
    EXPECT_EQ(truth->width, 200);
    EXPECT_EQ(truth->seed, 9u);
    EXPECT_EQ(truth->cells.size(), 3u);
}

// --near-limits lets in cells whose true VCL lies within 15 % of a class limit, which the
// default layout keeps out.
TEST(KestrinSynthTool, NearLimitsAdmitsCellsCloseToTheClassLimits) {
    const kestrin::testing::TempDir dir;
    // The bands are 8.5 to 11.5, 38.25 to 51.75 and 63.75 to 86.25 um/s. They do not overlap, so a
    // cell counts once at most, and a cell with a VCL of 0 is in none of them.
    const auto nearALimit = [](const GroundTruth& truth) {
        int count = 0;
        for (const Cell& cell : truth.cells)
            for (double limit : {10.0, 45.0, 75.0})
                if (std::abs(cell.truth.VCL - limit) < 0.15 * limit)
                    ++count;
        return count;
    };
    // Both runs use the same seed and sizes, so the flag is the one difference. Separate file
    // names keep the second run from reading the first one's truth.
    for (const bool near : {false, true}) {
        SCOPED_TRACE(near);
        const std::string video = dir.file(near ? "near.avi" : "apart.avi");
        ASSERT_EQ(runTool("-o '" + video + "' --frames 50 --cells 60 --seed 4" +
                          (near ? " --near-limits" : "")),
                  0);
        const std::optional<GroundTruth> truth =
            readGroundTruth(dir.file(near ? "near.truth.txt" : "apart.truth.txt"));
        ASSERT_TRUE(truth.has_value());
        if (near)
            EXPECT_GT(nearALimit(*truth), 0);
        else
            EXPECT_EQ(nearALimit(*truth), 0);
    }
}

TEST(KestrinSynthTool, FailsOnBadOptionsAndUnwritableFiles) {
    const kestrin::testing::TempDir dir;
    EXPECT_NE(runTool("-o '" + dir.file("a.avi") + "' --codec XVID"), 0);
    EXPECT_NE(runTool("-o '" + dir.file("a.avi") + "' --fps 0"), 0);
    EXPECT_NE(runTool("-o '" + dir.file("none/a.avi") + "' --frames 2"), 0);
    // The video path is writable here and the truth path is not, so the tool must report failure
    // even when the video itself can be written.
    EXPECT_NE(
        runTool("-o '" + dir.file("b.avi") + "' --frames 2 -t '" + dir.file("none/t.txt") + "'"),
        0);
    EXPECT_FALSE(kestrin::testing::fileExists(dir.file("a.avi")));
}

} // namespace
} // namespace kestrin::synth
