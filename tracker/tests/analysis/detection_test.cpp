#include "detection.h"
#include "tracker_settings.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// All frames are 100 x 100 BGR; objects are drawn at grey level 200 on black unless a
// case says otherwise. Default settings: r = 5 (top-hat 11 x 11, opening 5 x 5),
// threshold 20, area window [15, 150].
cv::Mat blackFrame() {
    return cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(0));
}

void drawDisc(cv::Mat& frame, cv::Point centre, int radius, int level = 200) {
    cv::circle(frame, centre, radius, cv::Scalar::all(level), cv::FILLED);
}

void drawBox(cv::Mat& frame, cv::Rect box, int level = 200) {
    cv::rectangle(frame, box, cv::Scalar::all(level), cv::FILLED);
}

std::vector<cv::Point> centroids(const DetectionResult& result) {
    std::vector<cv::Point> points;
    for (const CellDetection& d : result.detections) {
        points.push_back(d.centroid);
    }
    return points;
}

// A radius-3 disc drawn by cv::circle is a 5 x 5 square, one pixel more on each side of
// the middle row and one more above and below. The 5 x 5 opening drops the two side
// tips, leaving 27 pixels whose simple-chain contour has the 10 vertices (relative to
// the centre) (0,-3) (-1,-2) (-2,-2) (-2,2) (-1,2) (0,3) (1,2) (2,2) (2,-2) (1,-2):
// mean (0, 0); var x = 20/10 = 2, var y = 50/10 = 5, so size = 2 sqrt(5); area 18.
TEST(Detection, SeparateDiscsGiveExactCentroidsInReverseScanOrder) {
    cv::Mat frame = blackFrame();
    for (cv::Point c :
         {cv::Point(20, 30), cv::Point(60, 30), cv::Point(40, 70), cv::Point(80, 10)}) {
        drawDisc(frame, c, 3);
    }
    const cv::Mat before = frame.clone();

    const DetectionResult result = detectCells(frame, defaultTrackerSettings());

    // findContours lists the outer boundaries in the reverse of the raster order in which
    // it meets their top pixels: (80,7), (20,27), (60,27), (40,67).
    const std::vector<cv::Point> expected = {{40, 70}, {60, 30}, {20, 30}, {80, 10}};
    EXPECT_EQ(centroids(result), expected);
    ASSERT_EQ(result.contours.size(), 4u);
    for (std::size_t i = 0; i < result.detections.size(); ++i) {
        SCOPED_TRACE(i);
        const CellDetection& d = result.detections[i];
        EXPECT_NEAR(d.size, 2.0f * std::sqrt(5.0f), 1e-5);
        EXPECT_EQ(d.contour.size(), 10u);
        EXPECT_EQ(d.contour, result.contours[i]);
        EXPECT_DOUBLE_EQ(cv::contourArea(d.contour), 18.0);
    }
    // The cleaned mask is returned whole: four opened discs of 27 pixels, 255 each.
    ASSERT_EQ(result.mask.type(), CV_8UC1);
    ASSERT_EQ(result.mask.size(), frame.size());
    EXPECT_EQ(cv::countNonZero(result.mask), 4 * 27);
    EXPECT_EQ(result.mask.at<uchar>(30, 20), 255);
    EXPECT_EQ(result.mask.at<uchar>(30, 23), 0); // the side tip removed by the opening
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0);
}

// The top-hat takes away a background that varies slowly (here 0.5 x + 0.3 y, up to 80
// grey levels): thresholding the grey image itself at 20 would give one huge region.
TEST(Detection, UnevenBackgroundIsRemovedByTheTopHat) {
    cv::Mat frame(100, 100, CV_8UC3);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(x / 2 + y * 3 / 10));
        }
    }
    for (cv::Point c : {cv::Point(25, 25), cv::Point(75, 75)}) {
        cv::Mat patch = frame(cv::Rect(c.x - 5, c.y - 5, 11, 11));
        cv::Mat disc(11, 11, CV_8UC1, cv::Scalar(0));
        cv::circle(disc, cv::Point(5, 5), 3, cv::Scalar(60), cv::FILLED);
        cv::Mat disc3;
        cv::cvtColor(disc, disc3, cv::COLOR_GRAY2BGR);
        patch += disc3; // a cell 60 levels above the local background
    }

    const DetectionResult result = detectCells(frame, defaultTrackerSettings());

    const std::vector<cv::Point> expected = {{75, 75}, {25, 25}};
    EXPECT_EQ(centroids(result), expected);
}

// Objects whose opened outline is easy to work out by hand:
// - a w-wide strip on the left image border keeps its whole first column (the erosion
//   treats the outside as foreground) and loses one pixel at each end of columns 1, 2:
//   3 x 10 at rows 20..29 -> vertices (0,20) (0,29) (1,28) (2,28) (2,21) (1,21),
//   area 2 * 7 + 2 * 0.5 = 15;
// - the same strip in the top-left corner keeps row 0 as well: 3 x h -> vertices
//   (0,0) (0,h-1) (1,h-2) (2,h-2) (2,0), area 2 (h - 2) + 0.5 = 2h - 3.5;
// - an interior w x h bar loses two pixels at each corner (corner cut 1.5 each):
//   area (w - 1)(h - 1) - 6.
TEST(Detection, AreaWindowIsInclusiveAndComparedInFloatingPoint) {
    struct Case {
        std::string name;
        cv::Rect box;
        int radius; // a disc instead of the box when > 0
        std::vector<cv::Point> expected;
    };
    const std::vector<Case> cases = {
        // mean x = 6/6 = 1, mean y = 147/6 = 24.5 -> (1, 24)
        {"strip 3x10 on the left border, area exactly 15", {0, 20, 3, 10}, 0, {{1, 24}}},
        {"corner strip 3x9, area 14.5", {0, 0, 3, 9}, 0, {}},
        // area 18.5; mean x = 5/5 = 1, mean y = (0 + 10 + 9 + 9 + 0)/5 = 5.6 -> (1, 5)
        {"corner strip 3x11, centroid truncated", {0, 0, 3, 11}, 0, {{1, 5}}},
        // vertices (32,20) (31,21) (30,21) (30,45) (31,45) (32,46) (34,46) (35,45)
        // (36,45) (36,21) (35,21) (34,20): means 396/12 = 33 each
        {"bar 7x27, area 6 * 26 - 6 = 150 exactly", {30, 20, 7, 27}, 0, {{33, 33}}},
        {"corner strip 3x77, area 150.5", {0, 0, 3, 77}, 0, {}},
        {"bar 5x41, area 4 * 40 - 6 = 154", {30, 20, 5, 41}, 0, {}},
        // radius 2: a 13-pixel diamond that holds no 5 x 5 element; the opening removes it
        {"speck of radius 2", {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat frame = blackFrame();
        if (c.radius > 0) {
            drawDisc(frame, {50, 50}, c.radius);
        } else {
            drawBox(frame, c.box);
        }
        EXPECT_EQ(centroids(detectCells(frame, defaultTrackerSettings())), c.expected);
    }
}

// On a flat background the top-hat response of a disc is its contrast: 20 is not above
// the threshold 20, 21 is.
TEST(Detection, ThresholdIsStrict) {
    for (int contrast : {20, 21}) {
        SCOPED_TRACE(contrast);
        cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(100));
        drawDisc(frame, {50, 50}, 3, 100 + contrast);
        EXPECT_EQ(detectCells(frame, defaultTrackerSettings()).detections.size(),
                  contrast > 20 ? 1u : 0u);
    }
}

TEST(Detection, TouchingDiscsMergeWhileThinBridgesAreOpened) {
    {
        SCOPED_TRACE("overlapping discs");
        cv::Mat frame = blackFrame();
        drawDisc(frame, {30, 50}, 3);
        drawDisc(frame, {35, 50}, 3);
        // One outline, mirror-symmetric about x = 32.5 and y = 50: centroid (32, 50).
        EXPECT_EQ(centroids(detectCells(frame, defaultTrackerSettings())),
                  std::vector<cv::Point>({{32, 50}}));
    }
    {
        SCOPED_TRACE("discs joined by a one-pixel line");
        cv::Mat frame = blackFrame();
        drawDisc(frame, {30, 50}, 3);
        drawDisc(frame, {46, 50}, 3);
        cv::line(frame, {33, 50}, {43, 50}, cv::Scalar::all(200), 1);
        // The opening removes the line; both discs are found as if alone.
        EXPECT_EQ(centroids(detectCells(frame, defaultTrackerSettings())),
                  std::vector<cv::Point>({{46, 50}, {30, 50}}));
    }
}

// A ring (radii 8 to 12 around (50,50)) with a large element that keeps it whole: the
// outer outline encloses 454 pixels^2 and the hole 198. With the window [300, 1000] the
// ring is kept on its outer area (454, not 454 - 198 = 256) and the hole, a second-level
// contour, is never a candidate of its own.
TEST(Detection, RingIsOneDetectionOnItsOuterArea) {
    TrackerSettings settings = defaultTrackerSettings();
    settings.grayElement = cv::getStructuringElement(cv::MORPH_ELLIPSE, {31, 31});
    settings.openingElement = cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3});
    settings.minArea = 300;
    settings.maxArea = 1000;
    cv::Mat frame = blackFrame();
    cv::circle(frame, {50, 50}, 10, cv::Scalar::all(200), 4);

    const DetectionResult result = detectCells(frame, settings);

    ASSERT_EQ(result.detections.size(), 1u);
    EXPECT_EQ(result.detections[0].centroid, cv::Point(50, 50));
    EXPECT_DOUBLE_EQ(cv::contourArea(result.detections[0].contour), 454.0);

    settings.minArea = 15;
    settings.maxArea = 200; // the hole alone (198) would now pass; the ring does not
    EXPECT_TRUE(detectCells(frame, settings).detections.empty());
}

TEST(Detection, InvertedContrastFindsDarkCellsOnly) {
    // Grey background 120; a bright cell (200) at (30,30), a dark one (40) at (70,70).
    cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(120));
    drawDisc(frame, {30, 30}, 3, 200);
    drawDisc(frame, {70, 70}, 3, 40);
    struct Case {
        bool invert;
        cv::Point expected;
    };
    for (const Case& c : {Case{false, {30, 30}}, Case{true, {70, 70}}}) {
        SCOPED_TRACE(c.invert);
        TrackerSettings settings = defaultTrackerSettings();
        settings.invertContrast = c.invert;
        EXPECT_EQ(centroids(detectCells(frame, settings)), std::vector<cv::Point>({c.expected}));
    }
}

// A radius-4 disc centred on column 1 is cut by the border. Opened, its outline has the
// vertices (1,46) (0,47) (0,53) (1,54) (2,53) (3,53) (4,52) (4,48) (3,47) (2,47): mean
// x = 20/10 = 2 (statistics of the vertices, not of the filled region), mean y = 50.
TEST(Detection, DiscOnTheImageBorderIsFound) {
    cv::Mat frame = blackFrame();
    drawDisc(frame, {1, 50}, 4);

    const DetectionResult result = detectCells(frame, defaultTrackerSettings());

    ASSERT_EQ(result.detections.size(), 1u);
    const Contour expected = {{1, 46}, {0, 47}, {0, 53}, {1, 54}, {2, 53},
                              {3, 53}, {4, 52}, {4, 48}, {3, 47}, {2, 47}};
    EXPECT_EQ(result.detections[0].contour, expected);
    EXPECT_EQ(result.detections[0].centroid, cv::Point(2, 50));
}

// Six vertices take 1.5 size + 1; seven take the fitted ellipse.
TEST(Detection, LengthEstimateSwitchesToTheEllipseAtSevenVertices) {
    {
        SCOPED_TRACE("strip 3x10 on the left border: 6 vertices");
        cv::Mat frame = blackFrame();
        drawBox(frame, {0, 20, 3, 10});
        const DetectionResult result = detectCells(frame, defaultTrackerSettings());
        ASSERT_EQ(result.detections.size(), 1u);
        const CellDetection& d = result.detections[0];
        const Contour expected = {{0, 20}, {0, 29}, {1, 28}, {2, 28}, {2, 21}, {1, 21}};
        ASSERT_EQ(d.contour, expected);
        // var x = 10/6 - 1 = 0.6667; var y = 3691/6 - 24.5^2 = 14.9167 -> size
        // 2 * 3.86221 = 7.72442, length 1.5 * 7.72442 + 1 = 12.5866
        EXPECT_NEAR(d.size, 7.72442f, 1e-4);
        EXPECT_NEAR(d.lengthEstimate, 12.5866f, 1e-3);
    }
    {
        SCOPED_TRACE("box 5x10 on the top border: 7 vertices");
        cv::Mat frame = blackFrame();
        drawBox(frame, {20, 0, 5, 10});
        const DetectionResult result = detectCells(frame, defaultTrackerSettings());
        ASSERT_EQ(result.detections.size(), 1u);
        const CellDetection& d = result.detections[0];
        const Contour expected = {{20, 0}, {20, 8}, {21, 8}, {22, 9}, {23, 8}, {24, 8}, {24, 0}};
        ASSERT_EQ(d.contour, expected);
        const cv::RotatedRect box = cv::fitEllipse(expected);
        EXPECT_FLOAT_EQ(d.lengthEstimate, std::max(box.size.width, box.size.height) + 1.0f);
        // 1.5 size + 1 would give 12.16 (var y = 337/7 - (41/7)^2 = 13.84): the fit differs.
        EXPECT_GT(std::abs(d.lengthEstimate - (1.5f * d.size + 1.0f)), 1.0f);
    }
}

// At r = 1 (top-hat 3 x 3, no opening, area window [0, 6]) a one-pixel line survives as
// a contour that walks out along the line and back: it encloses no area, and its
// vertices lie on a pair of parallel lines, a degenerate conic. The ellipse fitted to
// the slope-1/2 line (33.5 pixels) is 3e-12 x 0.45, which would give a length of 1.45;
// such contours take 1.5 size + 1 like the short ones.
TEST(Detection, LineWithoutAreaTakesTheSizeRuleInsteadOfTheEllipse) {
    TrackerSettings settings = defaultTrackerSettings();
    setElementRadius(settings, 1);
    rebuildStructuringElements(settings);
    ASSERT_EQ(settings.minArea, 0);
    struct Case {
        cv::Point from, to;
    };
    for (const Case& c : {Case{{10, 10}, {40, 25}}, Case{{10, 10}, {40, 13}},
                          Case{{10, 10}, {13, 40}}, Case{{10, 60}, {50, 80}}}) {
        SCOPED_TRACE(testing::Message() << c.from << " - " << c.to);
        cv::Mat frame = blackFrame();
        cv::line(frame, c.from, c.to, cv::Scalar::all(200));
        const DetectionResult result = detectCells(frame, settings);
        ASSERT_EQ(result.detections.size(), 1u);
        const CellDetection& d = result.detections[0];
        ASSERT_GE(d.contour.size(), 7u);
        ASSERT_EQ(cv::contourArea(d.contour), 0.0);
        EXPECT_FLOAT_EQ(d.lengthEstimate, 1.5f * d.size + 1.0f);
        const double length = cv::norm(c.to - c.from);
        EXPECT_GT(d.lengthEstimate, 0.5 * length);
        EXPECT_LT(d.lengthEstimate, 1.5 * length);
    }
}

TEST(Detection, FrameWithoutObjectsGivesNothingButAZeroMask) {
    const DetectionResult result = detectCells(blackFrame(), defaultTrackerSettings());
    EXPECT_TRUE(result.detections.empty());
    EXPECT_TRUE(result.contours.empty());
    ASSERT_EQ(result.mask.size(), cv::Size(100, 100));
    EXPECT_EQ(cv::countNonZero(result.mask), 0);
}

// One detector over several frames gives what detectCells gives for each frame alone.
TEST(Detection, ReusedDetectorMatchesSingleCalls) {
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 3; ++k) {
        cv::Mat frame = blackFrame();
        for (int i = 0; i <= k; ++i) {
            drawDisc(frame, {15 + 25 * i, 20 + 10 * k}, 3 + i % 2);
        }
        frames.push_back(frame);
    }
    const TrackerSettings settings = defaultTrackerSettings();
    CellDetector detector(settings);
    DetectionResult reused;
    for (const cv::Mat& frame : frames) {
        detector.detect(frame, reused);
        const DetectionResult single = detectCells(frame, settings);
        EXPECT_EQ(centroids(reused), centroids(single));
        EXPECT_EQ(reused.contours, single.contours);
        EXPECT_EQ(cv::norm(reused.mask, single.mask, cv::NORM_INF), 0.0);
    }
}

} // namespace
} // namespace kestrin
