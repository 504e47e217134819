/*
 * Exercises measureTracks and the class functions on synthetic tracks whose speeds can be worked
 * out by hand. track and straightLine build the tracks, sampleInput supplies one fixed
 * calibration, and single tests change fields in their own copy of it. The SevenTracks fixture
 * measures one mixed sample that several tests read from different sides: classes, output rows,
 * shares and volume. The other tests cover the edges, such as an empty track list, a speed exactly
 * on a limit, a frame without area and tracks too short for the precise method.
 */
#include "classification.h"
#include "tracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

// Builds a track with one position per frame and no gaps, so lastFrame is inclusive: 10 positions
// from frame 10 end at frame 19. exactPositions stays unfilled, and a test that needs it has to
// fill it.
Track track(int label, int firstFrame, std::vector<cv::Point> positions) {
    Track t;
    t.label = label;
    t.firstFrame = firstFrame;
    t.lastFrame = firstFrame + static_cast<int>(positions.size()) - 1;
    t.positions = std::move(positions);
    // Sized from the member, because the parameter has just been moved from. Each position gets
    // one empty contour, keeping the two lists equally long.
    t.contours.resize(t.positions.size());
    return t;
}

// Yields n points but only n - 1 steps: 11 points with step (1, 0) travel 10 px. A zero step gives
// a motionless track.
std::vector<cv::Point> straightLine(int n, cv::Point start, cv::Point step) {
    std::vector<cv::Point> points;
    for (int k = 0; k < n; ++k) {
        points.push_back(start + k * step);
    }
    return points;
}

// 640 x 480 frame, grid 120 px, depth 10 um, 50 cells per frame, 25 fps.
MeasurementInput sampleInput() {
    MeasurementInput input;
    // The float literal prevents an integer division, which would give 0 instead of 0.8333 um per
    // pixel.
    input.calibration.micronsPerPixel = 100.0f / 120;
    input.calibration.fps = 25;
    input.calibration.meanCellLength = 0.0f;
    input.width = 640;
    input.height = 480;
    input.chamberDepth = 10.0f;
    // Independent of the tracks a test passes in, so with at least one track the concentration
    // follows this number and the volume, not the track count.
    input.meanDetectionsPerFrame = 50.0f;
    return input;
}

TEST(DisplayName, IsTheStoredClassName) {
    EXPECT_STREQ(displayName(MotilityClass::Static), "Static");
    EXPECT_STREQ(displayName(MotilityClass::Low), "Low");
    EXPECT_STREQ(displayName(MotilityClass::Mid), "Mid");
    EXPECT_STREQ(displayName(MotilityClass::Rapid), "Rapid");
}

TEST(Classify, LimitsBelongToTheFasterClass) {
    struct Case {
        float VCL;
        MotilityClass expected;
    };
    // Each limit (10, 45 and 75 um/s, the defaults of ClassLimits) is probed just below, on and
    // just above. classify has to treat a limit as the inclusive lower end of the faster class.
    const std::vector<Case> cases{
        {0.0f, MotilityClass::Static},  {9.99f, MotilityClass::Static},
        {10.0f, MotilityClass::Low},    {10.01f, MotilityClass::Low},
        {44.99f, MotilityClass::Low},   {45.0f, MotilityClass::Mid},
        {45.01f, MotilityClass::Mid},   {74.99f, MotilityClass::Mid},
        {75.0f, MotilityClass::Rapid},  {75.01f, MotilityClass::Rapid},
        {400.0f, MotilityClass::Rapid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.VCL);
        EXPECT_EQ(classify(c.VCL, ClassLimits{}), c.expected);
    }
}

TEST(MeasureTracks, NoTracksLeaveEverythingZeroEvenWithDetections) {
    // The input still carries 50 detections and a valid frame size, so the zero volume and
    // concentration show that an empty track list overrides both.
    const Measurement m = measureTracks({}, sampleInput());
    EXPECT_TRUE(m.parameters.empty());
    EXPECT_TRUE(m.trackParameters.empty());
    EXPECT_TRUE(m.trackClasses.empty());
    EXPECT_EQ(m.summary.trackCount, 0);
    EXPECT_EQ(m.summary.fieldVolume, 0.0f);
    EXPECT_EQ(m.summary.concentration, 0.0f);
    EXPECT_EQ(m.summary.staticPercent, 0.0f);
    EXPECT_EQ(m.summary.motilePercent, 0.0f);
}

// Seven tracks at 25 fps, grid 120 (1 px per frame is 20.833 um/s):
//   1-3  static                                   -> Static, STR 0
//   4    1 px/frame straight, VCL 20.83            -> Low, STR 100 (progressive)
//   5    (0,0) (2,0) (-2,0) (2,0) (0,0): VCL 62.5  -> Mid, VAP 0 so STR 0
//   6    4 px/frame straight, VCL 83.33            -> Rapid, progressive
//   7    12 px/frame straight, VCL 250             -> Rapid, progressive
// Percentages: static 300/7 = 42.857, motile 400/7 = 57.142, low = mid = 100/7 = 14.2857,
// rapid 200/7 = 28.571, progressive 300/7 = 42.857 (the Low track and both Rapid ones;
// the Mid track with STR 0 is not progressive).
// fieldVolume = (640 * 100/120 / 10) * (480 * 100/120 / 10) * 10 / 10000
//             = 53.333 * 40 * 10 / 10000 = 2.13333 nL; concentration = 50 / 2.13333 = 23.4375.
class SevenTracks : public ::testing::Test {
protected:
    // Track 5 covers 2 + 4 + 4 + 2 = 12 px in 4 steps, or 3 px per frame, hence 62.5 um/s, yet it
    // ends where it began.
    std::vector<Track> tracks{
        track(1, 0, std::vector<cv::Point>(10, {50, 50})),
        track(2, 3, std::vector<cv::Point>(8, {150, 50})),
        track(3, 5, std::vector<cv::Point>(12, {250, 50})),
        track(4, 0, straightLine(20, {10, 200}, {1, 0})),
        track(5, 2, {{300, 300}, {302, 300}, {298, 300}, {302, 300}, {300, 300}}),
        track(6, 0, straightLine(30, {10, 100}, {4, 0})),
        track(7, 10, straightLine(10, {10, 400}, {12, 0})),
    };
    // Must stay declared after tracks: members are initialised in declaration order, and this one
    // reads the finished vector. GoogleTest constructs a new fixture for each test, so a change to
    // tracks in one test does not reach another.
    Measurement m = measureTracks(tracks, sampleInput());
};

TEST_F(SevenTracks, ClassifiesEveryTrackInOrder) {
    const std::vector<MotilityClass> expected{
        MotilityClass::Static, MotilityClass::Static, MotilityClass::Static, MotilityClass::Low,
        MotilityClass::Mid,    MotilityClass::Rapid,  MotilityClass::Rapid};
    EXPECT_EQ(m.trackClasses, expected);
    ASSERT_EQ(m.parameters.size(), 7u);
    EXPECT_NEAR(m.parameters[3].VCL, 20.8333, 1e-3);
    EXPECT_NEAR(m.parameters[4].VCL, 62.5, 1e-3);
    EXPECT_EQ(m.parameters[4].STR, 0.0f);
    EXPECT_NEAR(m.parameters[6].VSL, 250.0, 1e-3);
}

TEST_F(SevenTracks, RowsHoldLabelFramesAndTheEightValues) {
    ASSERT_EQ(m.trackParameters.size(), 7u);
    const TrackParameterRow& row = m.trackParameters[6];
    EXPECT_EQ(row[0], 7.0f);
    EXPECT_EQ(row[1], 10.0f);
    EXPECT_EQ(row[2], 19.0f);
    const MotilityParameters& p = m.parameters[6];
    // Skips label, first and last frame. Comparing whole vectors checks the order and also that
    // exactly eight values follow.
    const std::vector<float> values{row.begin() + 3, row.end()};
    EXPECT_EQ(values, (std::vector<float>{p.VCL, p.VAP, p.VSL, p.LIN, p.STR, p.WOB, p.ALH, p.BCF}));
    EXPECT_EQ(m.trackParameters[1][1], 3.0f);
    EXPECT_EQ(m.trackParameters[1][2], 10.0f);
}

TEST_F(SevenTracks, CountsAndPercentages) {
    const SampleSummary& s = m.summary;
    EXPECT_EQ(s.trackCount, 7);
    EXPECT_EQ(s.staticCount, 3);
    EXPECT_EQ(s.lowCount, 1);
    EXPECT_EQ(s.midCount, 1);
    EXPECT_EQ(s.rapidCount, 2);
    EXPECT_EQ(s.motileCount, 4);
    EXPECT_EQ(s.progressiveCount, 3);
    EXPECT_NEAR(s.staticPercent, 42.857143, 1e-4);
    EXPECT_NEAR(s.motilePercent, 57.142857, 1e-4);
    EXPECT_NEAR(s.lowPercent, 14.285714, 1e-4);
    EXPECT_NEAR(s.midPercent, 14.285714, 1e-4);
    EXPECT_NEAR(s.rapidPercent, 28.571428, 1e-4);
    EXPECT_NEAR(s.progressivePercent, 42.857143, 1e-4);
}

TEST_F(SevenTracks, FieldVolumeAndConcentration) {
    EXPECT_NEAR(m.summary.fieldVolume, 2.133333, 1e-5);
    EXPECT_NEAR(m.summary.concentration, 23.4375, 1e-4);
}

TEST_F(SevenTracks, DeletingTheRapidTracksChangesSharesButNotConcentration) {
    // Leaves five tracks, three of them static, so the static share rises from 3/7 to 3/5. m was
    // computed at construction and does not follow the erase, hence the second measurement.
    tracks.erase(tracks.begin() + 5, tracks.end());
    const Measurement after = measureTracks(tracks, sampleInput());
    EXPECT_EQ(after.summary.rapidCount, 0);
    EXPECT_EQ(after.summary.rapidPercent, 0.0f);
    EXPECT_NEAR(after.summary.staticPercent, 60.0, 1e-4);
    EXPECT_NEAR(after.summary.concentration, 23.4375, 1e-4);
}

TEST(MeasureTracks, StaticLimitOfTheClassesIsTheSlowTrackLimit) {
    // 1 px per frame at 25 fps with mpp 0.4: VCL 10.0, kept and Low. A class limit raised to
    // 11 also zeroes the track, whatever the calibration's own limit says.
    MeasurementInput input = sampleInput();
    input.calibration.micronsPerPixel = 0.4f;
    const std::vector<Track> tracks{track(1, 0, straightLine(11, {0, 0}, {1, 0}))};
    Measurement m = measureTracks(tracks, input);
    EXPECT_EQ(m.trackClasses.front(), MotilityClass::Low);
    EXPECT_FLOAT_EQ(m.parameters.front().VCL, 10.0f);

    // Only the limit changes between the two measurements. Classification alone would leave VCL at
    // 10, so the zeros below show that this limit also blanks the parameters.
    input.limits.staticLimit = 11.0f;
    m = measureTracks(tracks, input);
    EXPECT_EQ(m.trackClasses.front(), MotilityClass::Static);
    EXPECT_EQ(m.parameters.front().VCL, 0.0f);
    EXPECT_EQ(m.parameters.front().STR, 0.0f);
}

TEST(MeasureTracks, NoFrameSizeGivesZeroConcentrationNotInfinity) {
    MeasurementInput input = sampleInput();
    // No width means no volume, and dividing 50 detections by it would give infinity. Class shares
    // do not depend on the volume, so the single 83.33 um/s track still makes 100 % Rapid.
    input.width = 0;
    const Measurement m = measureTracks({track(1, 0, straightLine(10, {0, 0}, {4, 0}))}, input);
    EXPECT_EQ(m.summary.fieldVolume, 0.0f);
    EXPECT_EQ(m.summary.concentration, 0.0f);
    EXPECT_EQ(m.summary.rapidPercent, 100.0f);
}

} // namespace
} // namespace kestrin

namespace kestrin {
namespace {

// At 50 fps the moving average spans 21 positions (0.4 s): with the precise method a track of
// 20 positions is measured but left out of the class shares and counted apart; one of 21 is
// classified. The standard method counts both.
TEST(MeasureTracks, PreciseMethodCountsTooShortTracksApart) {
    std::vector<Track> tracks = {track(1, 0, straightLine(20, {10, 10}, {3, 0})),
                                 track(2, 0, straightLine(21, {10, 50}, {3, 0})),
                                 track(3, 0, straightLine(30, {10, 90}, {0, 0}))};
    // Copies the whole-pixel positions, so both kinds of position describe the same path.
    for (Track& t : tracks)
        t.exactPositions.assign(t.positions.begin(), t.positions.end());
    MeasurementInput input = sampleInput();
    input.calibration.fps = 50;
    input.method = MeasurementMethod::Precise;
    const Measurement precise = measureTracks(tracks, input);
    EXPECT_EQ(precise.shortTracks, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(precise.summary.shortTrackCount, 1);
    // The 21-position track and the motionless one remain, so one static track is 50 %, not a
    // third.
    EXPECT_EQ(precise.summary.trackCount, 2);
    EXPECT_EQ(precise.summary.staticCount, 1);
    EXPECT_FLOAT_EQ(precise.summary.staticPercent, 50.0f);
    // The short track keeps its measured values and the class of its VCL (125 um/s).
    EXPECT_GT(precise.parameters[0].VCL, 100.0f);
    EXPECT_EQ(precise.trackClasses[0], MotilityClass::Rapid);

    input.method = MeasurementMethod::Standard;
    const Measurement standard = measureTracks(tracks, input);
    EXPECT_EQ(standard.summary.shortTrackCount, 0);
    EXPECT_EQ(standard.summary.trackCount, 3);
    EXPECT_EQ(standard.shortTracks, (std::vector<bool>{false, false, false}));
}

TEST(MeasureTracks, TooShortToClassifyIsATimeNotAPointCount) {
    // 0.4 s is 10 intervals at 25 fps and 40 at 100 fps; the window counts the positions at both
    // ends, hence 11 and 41. A track exactly as long as the window can be classified.
    EXPECT_TRUE(tooShortToClassify(10, 25)); // window 11 at 25 fps
    EXPECT_FALSE(tooShortToClassify(11, 25));
    EXPECT_TRUE(tooShortToClassify(40, 100)); // window 41 at 100 fps
    EXPECT_FALSE(tooShortToClassify(41, 100));
}

} // namespace
} // namespace kestrin
