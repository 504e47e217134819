// Merged blobs counted as the cells they hold.
#include "cell_count.h"
#include "tracking.h"
#include "tracking_threads.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

using namespace kestrin;

TEST(MedianArea, IsTheMiddleAreaOrTheMeanOfTheTwoMiddleOnes) {
    EXPECT_EQ(medianArea({30, 10, 20}), 20.0);
    EXPECT_EQ(medianArea({40, 10, 30, 20}), 25.0);
    EXPECT_EQ(medianArea({}), 0.0);
}

struct CountCase {
    std::vector<float> areas;
    double cells;
};

TEST(CountedCells, ABlobCountsAsItsAreaOverTheMedianRounded) {
    const CountCase cases[] = {
        {{20, 20, 20, 40}, 5}, // twice the median: two cells
        {{20, 20, 20, 29}, 4}, // 1.45 times: one
        {{20, 20, 20, 30}, 5}, // 1.5 times: two
        {{20, 20, 20, 65}, 6}, // 3.25 times: three
        {{20, 20, 20, 5}, 4},  // a small blob is still one cell
        {{}, 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.areas));
        EXPECT_EQ(countedCells(c.areas), c.cells);
    }
}

// With what the tracks saw: a blob shared by three tracks holds three cells whatever its
// area; a blob of 3.25 medians that no tracks shared counts as two, not three.
TEST(CountedCells, SharedBlobsHoldTheirTracksAndOthersTwoAtMost) {
    const std::vector<float> areas = {20, 20, 20, 65, 45};
    EXPECT_EQ(countedCells(areas, {}), 3.0 + 2.0 + 2.0);
    EXPECT_EQ(countedCells(areas, {{45.0f, 3}}), 3.0 + 2.0 + 3.0);
    EXPECT_EQ(countedCells(areas, {{65.0f, 2}, {45.0f, 3}}), 3.0 + 2.0 + 3.0);
    EXPECT_EQ(countedCells({}, {}), 0.0);
}

// A blob holds as many cells as tracks of heads took it, over every frame: one for a still
// head, k for a blob k of them shared, none for a blob only debris's track took.
TEST(CellsSeen, ABlobHoldsTheTracksOfHeadsThatTookIt) {
    EXPECT_EQ(cellsSeen({}), 0.0);
    EXPECT_EQ(cellsSeen({{}, {}}), 0.0);
    EXPECT_EQ(cellsSeen({{1, 1, 1, 1, 1}}), 5.0);
    EXPECT_EQ(cellsSeen({{1, 3, 0, 1}, {2, 0}}), 7.0);
}

// Three heads and one still blob of about twice their area, the same in five frames: no track
// ever entered the large blob with another, so the precise method counts it once, as the
// standard method counts blobs, where the area alone made it two (countedCells).
TEST(CellsSeen, GiveThePreciseMethodsCellsPerFrame) {
    cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(40));
    for (const cv::Point c : {cv::Point(20, 20), cv::Point(60, 30), cv::Point(110, 90)}) {
        cv::ellipse(frame, c, cv::Size(5, 3), 0.0, 0.0, 360.0, cv::Scalar::all(220), cv::FILLED);
    }
    cv::ellipse(frame, cv::Point(40, 80), cv::Size(6, 4), 0.0, 0.0, 360.0, cv::Scalar::all(220),
                cv::FILLED);
    const std::vector<cv::Mat> frames(5, frame);
    VideoInfo video;
    video.width = frame.cols;
    video.height = frame.rows;
    video.fps = 25;
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, frame.cols - 1, frame.rows - 1};

    const DetectionResult blobs = detectCells(frame, settings);
    ASSERT_EQ(blobs.detections.size(), 4u);
    std::vector<float> areas;
    for (const CellDetection& d : blobs.detections) {
        areas.push_back(d.area);
    }
    ASSERT_EQ(countedCells(areas), 5.0) << ::testing::PrintToString(areas);

    EXPECT_FLOAT_EQ(trackCells(frames, settings, video).meanDetectionsPerFrame, 4.0f);
    settings.method = MeasurementMethod::Precise;
    ASSERT_EQ(detectCells(frame, settings).detections.size(), 4u);
    EXPECT_FLOAT_EQ(trackCells(frames, settings, video).meanDetectionsPerFrame, 4.0f);
}

} // namespace
