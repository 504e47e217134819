#include "analysis_run.h"
#include "blob_census.h"
#include "calibration_guards.h"
#include "classification.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "tracking_threads.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace kestrin {
namespace {

std::vector<CalibrationIssue> issuesOf(const std::vector<CalibrationWarning>& warnings) {
    std::vector<CalibrationIssue> issues;
    for (const CalibrationWarning& warning : warnings)
        issues.push_back(warning.issue);
    return issues;
}

// Ten frames of 640 x 480 with `count` still discs of radius 3 on a 30-pixel grid, 21 to a
// row. The detector's 5 x 5 opening leaves 27 pixels of a disc (area 18), and so does the
// census's 3 x 3 cross.
std::vector<cv::Mat> discFrames(int count, int discRadius) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(30));
    for (int i = 0; i < count; ++i)
        cv::circle(frame, {20 + 30 * (i % 21), 20 + 30 * (i / 21)}, discRadius,
                   cv::Scalar::all(200), cv::FILLED);
    return std::vector<cv::Mat>(10, frame);
}

std::vector<CalibrationWarning> warningsOfAnalysis(int discs, int radius, int fps,
                                                   int discRadius = 3) {
    TrackerSettings settings = defaultTrackerSettings();
    setElementRadius(settings, radius);
    rebuildStructuringElements(settings);
    setGridPixels(settings, 200);
    const std::vector<cv::Mat> frames = discFrames(discs, discRadius);
    const VideoInfo video{"discs.avi", 640, 480, fps, 10};
    settings.roi = {0, 0, video.width - 1, video.height - 1};
    const TrackingResult tracking = trackCells(frames, settings, video, {}, 1);
    const Measurement measurement =
        measureTracks(tracking.tracks, measurementInputFor(settings, video, tracking));
    return calibrationWarnings(calibrationEvidenceOf(thresholdedBlobs(frames, settings), tracking,
                                                     measurement.summary, video,
                                                     static_cast<int>(frames.size())),
                               settings);
}

// Specks of one or two pixels are no blobs; the census looks at frames spread over the run.
TEST(CalibrationGuards, BlobCensusSamplesFramesAndSkipsSpecks) {
    TrackerSettings settings = defaultTrackerSettings();
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 5; ++k) {
        cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(30));
        cv::circle(frame, {50, 50}, 2 + k, cv::Scalar::all(200), cv::FILLED);
        frame.at<cv::Vec3b>(10, 10) = cv::Vec3b::all(200);
        frame.at<cv::Vec3b>(10, 11) = cv::Vec3b::all(200);
        frames.push_back(frame);
    }
    // Frames 0, 1 and 3 (i * 5 / 3): discs of radius 2, 3 and 5. The radius-2 disc is the
    // 13-pixel diamond that the opening by the 3 x 3 cross leaves alone: vertices (0, -2),
    // (-2, 0), (0, 2), (2, 0), area 8.
    const BlobCensus census = thresholdedBlobs(frames, settings, 3);
    EXPECT_EQ(census.frames, 3);
    ASSERT_EQ(census.areas.size(), 3u);
    EXPECT_EQ(census.areas[0], 8.0f);
    EXPECT_LT(census.areas[0], census.areas[1]);
    EXPECT_LT(census.areas[1], census.areas[2]);
    EXPECT_EQ(census.belowAreaWindow, 1); // 8 < 15
    EXPECT_EQ(census.aboveAreaWindow, 0);
    EXPECT_EQ(thresholdedBlobs({}, settings).frames, 0);
}

// The discs are what a radius of 3 suits; radius 12 (area window 86-864) finds every blob
// below its window and keeps none.
TEST(CalibrationGuards, AnalysesOfDrawnDiscsWarnOfWhatTheyMiss) {
    using I = CalibrationIssue;
    struct Case {
        const char* name;
        int discs;
        int radius;
        int fps;
        std::vector<CalibrationIssue> expected;
        int discRadius = 3;
    };
    const std::vector<Case> cases = {
        {"fitting radius, 240 cells at 50 fps", 240, 5, 50, {}},
        // The top-hat of radius 5 leaves no more than the rims of flat discs of radius 9.
        {"radius too small for the heads",
         240,
         5,
         50,
         {I::BlobsOutsideAreaWindow, I::FewCellsKept, I::FewCellsAssessed},
         9},
        {"radius too large for the heads",
         240,
         12,
         50,
         {I::BlobsOutsideAreaWindow, I::FewCellsKept, I::FewCellsAssessed}},
        {"20 fps", 240, 5, 20, {I::LowFrameRate}},
        {"250 fps", 240, 5, 250, {I::HighFrameRate}},
        {"40 cells", 40, 5, 50, {I::FewCellsAssessed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(issuesOf(warningsOfAnalysis(c.discs, c.radius, c.fps, c.discRadius)), c.expected);
    }
}

// A radius-9 disc is 228 px^2 after the census's opening; radius 11 centres its window on
// sqrt(72 * 726) = 228.6, radius 10 on 189.7 and 12 on 272.6.
TEST(CalibrationGuards, HeadsTooLargeForTheRadiusAreNamedWithTheRadiusThatFits) {
    const std::vector<CalibrationWarning> warnings = warningsOfAnalysis(240, 5, 50, 9);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0].text,
              "100% of the 2400 thresholded blobs of 10 frames fall outside the area window "
              "15-150 px^2, most of them above it: the heads are larger than radius 5 expects (a "
              "finer grid or higher magnification than it suits); radius 11 would fit the median "
              "blob (228 px^2) at 200 px per 0.1 mm");
}

TEST(CalibrationGuards, MismatchedRadiusWarningNamesTheCauseAndTheFittingRadius) {
    const std::vector<CalibrationWarning> warnings = warningsOfAnalysis(240, 12, 50);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(
        warnings[0].text,
        "100% of the 2400 thresholded blobs of 10 frames fall outside the area window 86-864 px^2, "
        "most of them below it: the blobs are smaller than radius 12 expects (a coarser "
        "grid or lower magnification than it suits, or noise passing the threshold); "
        "radius 3 would fit the median blob (18 px^2) at 200 px per 0.1 mm");
    EXPECT_EQ(warnings[1].text, "Only 0.00 cells per frame were kept: most blobs fall outside "
                                "the area window 86-864 px^2; radius 3 would fit the median "
                                "blob (18 px^2) at 200 px per 0.1 mm");
}

// The limits themselves pass: a third outside, one cell per frame, 25 and 200 fps, 200 cells.
TEST(CalibrationGuards, LimitsAreStrict) {
    using I = CalibrationIssue;
    CalibrationEvidence passing;
    passing.censusFrames = 10;
    passing.blobCount = 300;
    passing.blobsAboveAreaWindow = 100;
    passing.medianBlobArea = 45;
    passing.cellsPerFrame = 1.0;
    passing.analysedFrames = 100;
    passing.fps = 25;
    passing.cellsAssessed = 200;
    const TrackerSettings settings = defaultTrackerSettings();
    struct Case {
        const char* name;
        void (*change)(CalibrationEvidence&);
        std::vector<CalibrationIssue> expected;
    };
    const std::vector<Case> cases = {
        {"at the limits", [](CalibrationEvidence&) {}, {}},
        {"one more blob outside",
         [](CalibrationEvidence& e) { ++e.blobsBelowAreaWindow; },
         {I::BlobsOutsideAreaWindow}},
        {"fewer cells kept",
         [](CalibrationEvidence& e) { e.cellsPerFrame = 0.99; },
         {I::FewCellsKept}},
        {"24 fps", [](CalibrationEvidence& e) { e.fps = 24; }, {I::LowFrameRate}},
        {"200 fps", [](CalibrationEvidence& e) { e.fps = 200; }, {}},
        {"201 fps", [](CalibrationEvidence& e) { e.fps = 201; }, {I::HighFrameRate}},
        {"199 cells", [](CalibrationEvidence& e) { e.cellsAssessed = 199; }, {I::FewCellsAssessed}},
        {"no frames analysed", [](CalibrationEvidence& e) { e = CalibrationEvidence{}; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationEvidence evidence = passing;
        c.change(evidence);
        EXPECT_EQ(issuesOf(calibrationWarnings(evidence, settings)), c.expected);
    }
}

TEST(CalibrationGuards, TextsNameTheSideOfTheWindowAndTheLikelyCause) {
    const TrackerSettings settings = defaultTrackerSettings();
    CalibrationEvidence large;
    large.censusFrames = 10;
    large.blobCount = 100;
    large.blobsAboveAreaWindow = 70;
    large.blobsBelowAreaWindow = 10;
    large.medianBlobArea = 180;
    large.cellsPerFrame = 2;
    large.analysedFrames = 50;
    large.fps = 50;
    large.cellsAssessed = 500;
    const std::vector<CalibrationWarning> above = calibrationWarnings(large, settings);
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].text,
              "80% of the 100 thresholded blobs of 10 frames fall outside the area window "
              "15-150 px^2, most of them above it: the heads are larger than "
              "radius 5 expects (a finer grid or higher magnification than it "
              "suits); radius 10 would fit the median blob (180 px^2) at 120 px "
              "per 0.1 mm");

    // Hardly any blob at all: the threshold or the contrast, and no radius to name.
    CalibrationEvidence empty = large;
    empty.blobCount = 5;
    empty.blobsAboveAreaWindow = empty.blobsBelowAreaWindow = 0;
    empty.cellsPerFrame = 0.4;
    const std::vector<CalibrationWarning> few = calibrationWarnings(empty, settings);
    ASSERT_EQ(few.size(), 1u);
    EXPECT_EQ(few[0].text, "Only 0.40 cells per frame were kept: few blobs pass the threshold 20 "
                           "(the threshold may be too high, or the contrast may need inverting); "
                           "radius 10 would fit the median blob (180 px^2) at 120 px per 0.1 mm");
    empty.blobCount = 0;
    EXPECT_EQ(calibrationWarnings(empty, settings)[0].text,
              "Only 0.40 cells per frame were kept: few blobs pass the threshold 20 (the "
              "threshold may be too high, or the contrast may need inverting)");
}

// r's window is trunc(0.6 r^2) .. 6 r^2, centred (geometric mean) on about 1.9 r^2.
TEST(CalibrationGuards, FittingRadiusCentresTheWindowOnTheBlob) {
    struct Case {
        double area;
        int radius;
    };
    // 18: r = 3 gives centre sqrt(5 * 54) = 16.4, r = 4 sqrt(9 * 96) = 29.4.
    // 180: r = 9 gives sqrt(48 * 486) = 152.7, r = 10 sqrt(60 * 600) = 189.7.
    for (const Case& c : std::vector<Case>{{45, 5}, {18, 3}, {180, 10}, {0, 1}, {1e6, 20}}) {
        SCOPED_TRACE(c.area);
        EXPECT_EQ(radiusFittingArea(c.area), c.radius);
    }
}

TEST(CalibrationGuards, JoinedWarningsSeparateTheTexts) {
    EXPECT_EQ(joinedWarnings({}), "");
    EXPECT_EQ(joinedWarnings({{CalibrationIssue::LowFrameRate, "a; b"},
                              {CalibrationIssue::FewCellsAssessed, "c"}}),
              "a; b | c");
}

} // namespace
} // namespace kestrin

namespace kestrin {
namespace {

TrackerSettings preciseSettings(int radius, int grid, int threshold = 20, bool invert = false) {
    SettingsChoices choices;
    choices.elementRadius = radius;
    choices.gridPixels = grid;
    choices.threshold = threshold;
    choices.invertContrast = invert;
    choices.method = MeasurementMethod::Precise;
    return settingsFromChoices(choices);
}

// Evidence of 10 census frames, 300 cells per frame kept and assessed, at 50 fps: nothing to
// warn of until a case changes it.
CalibrationEvidence quietEvidence() {
    CalibrationEvidence e;
    e.censusFrames = 10;
    e.blobCount = 3000;
    e.blobsInRadiusWindow = 3000;
    e.medianBlobArea = 45.0;
    e.cellsPerFrame = 300.0;
    e.analysedFrames = 100;
    e.fps = 50;
    e.cellsAssessed = 300;
    e.keptTracks = 300;
    e.noiseSigma = 3.0;
    return e;
}

// Drawn discs of radius 9 (228 px^2 in the census, 57 um^2 at grid 200): the check judges the
// radius against the median blob whatever the precise method's head-area window.
TEST(PreciseCalibrationGuards, HeadsTooLargeForTheRadiusNameTheRadiusThatFits) {
    TrackerSettings settings = preciseSettings(5, 200);
    const std::vector<cv::Mat> frames = discFrames(240, 9);
    const VideoInfo video{"discs.avi", 640, 480, 50, 10};
    settings.roi = {0, 0, video.width - 1, video.height - 1};
    const TrackingResult tracking = trackCells(frames, settings, video, {}, 1);
    const Measurement measurement =
        measureTracks(tracking.tracks, measurementInputFor(settings, video, tracking));
    const std::vector<CalibrationWarning> warnings = calibrationWarnings(
        calibrationEvidenceOf(thresholdedBlobs(frames, settings), tracking, measurement.summary,
                              video, static_cast<int>(frames.size())),
        settings);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0].issue, CalibrationIssue::BlobsOutsideAreaWindow);
    EXPECT_EQ(warnings[0].text,
              "100% of the 2400 thresholded blobs of 10 frames fall outside the area window "
              "15-150 px^2 that radius 5 suits, most of them above it: the top-hat of radius 5 "
              "breaks heads of this size into pieces; --radius 11 fits the median blob "
              "(228 px^2) at 200 px per 0.1 mm");
}

TEST(PreciseCalibrationGuards, EachFindingNamesTheSettingThatFixesIt) {
    using I = CalibrationIssue;
    struct Case {
        const char* name;
        TrackerSettings settings;
        CalibrationEvidence evidence;
        I issue;
        std::string text;
    };
    std::vector<Case> cases;
    {
        // Only the cores pass a threshold of 100 over noise of sigma 3: small blobs, which the
        // standard check would blame on the radius.
        CalibrationEvidence e = quietEvidence();
        e.blobsBelowRadiusWindow = 2000;
        e.blobsInRadiusWindow = 1000;
        e.medianBlobArea = 8.0;
        cases.push_back({"threshold too high", preciseSettings(5, 200, 100), e,
                         I::BlobsOutsideAreaWindow,
                         "67% of the 3000 thresholded blobs of 10 frames fall outside the area "
                         "window 15-150 px^2 that radius 5 suits, most of them below it: the "
                         "threshold 100 lies far above the noise of the frames (sigma 3.0 grey "
                         "levels) and leaves only the cores of the heads; --threshold 21 fits it"});
    }
    {
        CalibrationEvidence e = quietEvidence();
        e.cellsPerFrame = 0.2;
        e.blobCount = 5;
        e.blobsInRadiusWindow = 5;
        e.oppositeContrastBlobs = 400;
        cases.push_back({"dark heads without --invert", preciseSettings(5, 200), e, I::FewCellsKept,
                         "Only 0.20 cells per frame were kept: the heads are of the other contrast "
                         "(400 blobs of head size against 5); --invert fits them"});
        cases.push_back({"bright heads with --invert", preciseSettings(5, 200, 20, true), e,
                         I::FewCellsKept,
                         "Only 0.20 cells per frame were kept: the heads are of the other contrast "
                         "(400 blobs of head size against 5); leave out --invert"});
    }
    {
        // Heads of 700 px^2 seen at a grid of 200 would be 175 um^2: the grid is wrong, not
        // the heads; the radius is left out of it here by a radius window that holds them.
        CalibrationEvidence e = quietEvidence();
        e.blobsAboveAreaWindow = 3000;
        e.medianBlobArea = 700.0;
        cases.push_back({"grid too coarse for the heads", preciseSettings(12, 200), e,
                         I::BlobsOutsideHeadArea,
                         "100% of the 3000 thresholded blobs of 10 frames fall outside the "
                         "head-area window 4.0-45.0 um^2 (16-180 px^2 at 200 px per 0.1 mm), "
                         "most of them above it; the median blob is 175.0 um^2: --grid 780 would "
                         "make it a typical head, or --head-area 60.9,684.8 holds blobs of its "
                         "size"});
    }
    {
        // 240 tracks of 150 cells: the fragments do not make up for the cells.
        CalibrationEvidence e = quietEvidence();
        e.cellsAssessed = 240;
        e.cellsPerFrame = 150.0;
        cases.push_back({"fragments outnumber the cells", preciseSettings(5, 200), e,
                         I::FewCellsAssessed,
                         "Only 150 cells were assessed for the class shares (240 tracks of about "
                         "150 cells per frame); 200 or more are needed for shares to rely on"});
    }
    {
        CalibrationEvidence e = quietEvidence();
        e.shortTracks = 12;
        cases.push_back({"short tracks", preciseSettings(5, 200), e, I::ShortTracksLeftOut,
                         "12 of the 300 tracks lasted less than 0.40 s (21 positions at 50 fps) "
                         "and are left out of the class shares"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CalibrationWarning> warnings =
            calibrationWarnings(c.evidence, c.settings);
        // Few cells kept means few assessed as well; nothing else may join in.
        const std::vector<CalibrationIssue> expected =
            c.issue == I::FewCellsKept
                ? std::vector<CalibrationIssue>{I::FewCellsKept, I::FewCellsAssessed}
                : std::vector<CalibrationIssue>{c.issue};
        ASSERT_EQ(issuesOf(warnings), expected);
        EXPECT_EQ(warnings[0].text, c.text);
    }
    EXPECT_TRUE(calibrationWarnings(quietEvidence(), preciseSettings(5, 200)).empty());
}

TEST(PreciseCalibrationGuards, GridFittingAreaMakesTheBlobATypicalHead) {
    EXPECT_EQ(gridFittingArea(46.0), 200);  // 11.5 um^2 at 0.5 um per pixel
    EXPECT_EQ(gridFittingArea(184.0), 400); // at 0.25
    EXPECT_EQ(gridFittingArea(11.5), 100);
}

// The census measures the noise of the frames by the median absolute deviation of the grey
// level about the local background: Gaussian noise of sigma 6 reads as about 6, and the
// threshold for it is 7 sigma.
TEST(PreciseCalibrationGuards, CensusReadsTheNoiseOfTheFrames) {
    cv::Mat grey(240, 320, CV_8U);
    cv::RNG rng(7);
    rng.fill(grey, cv::RNG::NORMAL, 100.0, 6.0);
    cv::Mat frame;
    cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
    const BlobCensus census = thresholdedBlobs({frame}, preciseSettings(5, 200));
    EXPECT_NEAR(census.noiseSigma, 6.0, 1.0);
    EXPECT_EQ(thresholdForNoise(3.0), 21);
    EXPECT_EQ(thresholdForNoise(0.0), 1);
}

// A damaged or cut run is named with the video's frame numbers; a sound one, and one that a
// container's count overstates by a frame, has no warning of the reading.
TEST(ReadingWarnings, NameTheDamagedFramesAndAnEarlyEnd) {
    struct Case {
        std::vector<int> damaged;
        bool endedOnDamage;
        int initialFrame;
        int frames;
        int promised;
        std::vector<std::string> expected;
        CalibrationIssue issue = CalibrationIssue::VideoEndedEarly;
        bool endedOnOtherSize = false;
    };
    const Case cases[] = {
        {{}, false, 0, 100, 100, {}},
        {{}, false, 0, 99, 100, {}},
        {{}, false, 5, 20, 20, {}},
        {{0},
         false,
         0,
         100,
         100,
         {"Frame 0 of the video did not decode cleanly (the video is damaged); it was analysed "
          "as the decoder repaired it"},
         CalibrationIssue::DamagedFrames},
        {{3, 4, 5, 9, 11, 12},
         false,
         10,
         100,
         100,
         {"Frames 13-15, 19 and 21-22 of the video did not decode cleanly (the video is damaged); "
          "they were analysed as the decoder repaired them"},
         CalibrationIssue::DamagedFrames},
        {{},
         true,
         2,
         37,
         100,
         {"Frame 39 of the video did not decode (the video is damaged); only the 37 frames "
          "before it were analysed"}},
        {{},
         true,
         4,
         1,
         3,
         {"Frame 5 of the video is coded at another size than the video's (the video is "
          "damaged); only the 1 frames before it were analysed"},
         CalibrationIssue::VideoEndedEarly,
         true},
        {{},
         false,
         0,
         1,
         100,
         {"The video ended after 1 of the 100 frames it promises (it is cut or damaged); only "
          "those were analysed"}},
        {{},
         false,
         0,
         94,
         100,
         {"The video ended after 94 of the 100 frames it promises (it is cut or damaged); only "
          "those were analysed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " of " << c.promised);
        DecodeDamage damage;
        damage.frames = c.damaged;
        damage.endedOnDamage = c.endedOnDamage;
        damage.endedOnOtherSize = c.endedOnOtherSize;
        std::vector<std::string> texts;
        for (const CalibrationWarning& w :
             readingWarnings(damage, c.initialFrame, c.frames, c.promised)) {
            texts.push_back(w.text);
            EXPECT_TRUE(w.issue == c.issue);
        }
        EXPECT_EQ(texts, c.expected);
    }
}

} // namespace
} // namespace kestrin
