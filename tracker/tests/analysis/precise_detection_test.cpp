// Sub-pixel positions: the response-weighted centroid of a blob, on hand-worked weights and
// on heads drawn with known sub-pixel centres.
#include "detection.h"
#include "subpixel_centroid.h"
#include "tracker_settings.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using namespace kestrin;

// A 2 x 2 block of weights 10, 20 / 30, 40 at columns 3-4, rows 2-3, on a 7 x 6 image:
// x = (3*10 + 4*20 + 3*30 + 4*40) / 100 = 3.6, y = (2*(10+20) + 3*(30+40)) / 100 = 2.7.
cv::Mat blockWeights() {
    cv::Mat weights(6, 7, CV_8U, cv::Scalar(0));
    weights.at<uchar>(2, 3) = 10;
    weights.at<uchar>(2, 4) = 20;
    weights.at<uchar>(3, 3) = 30;
    weights.at<uchar>(3, 4) = 40;
    return weights;
}

const std::vector<cv::Point> blockContour = {{3, 2}, {4, 2}, {4, 3}, {3, 3}};

TEST(WeightedCentroid, IsTheCentreOfMassOfTheWeightsInsideTheContour) {
    cv::Mat weights = blockWeights();
    weights.at<uchar>(0, 0) = 255; // beyond the ring around the contour: no weight
    const cv::Point2f c = weightedCentroid(weights, blockContour);
    EXPECT_NEAR(c.x, 3.6f, 1e-5f);
    EXPECT_NEAR(c.y, 2.7f, 1e-5f);

    // A two-pixel line weighted 1 and 3: three quarters of the way along it.
    cv::Mat line(5, 6, CV_8U, cv::Scalar(0));
    line.at<uchar>(2, 1) = 1;
    line.at<uchar>(2, 2) = 3;
    line.at<uchar>(2, 4) = 200; // two pixels beyond the end: no weight
    const cv::Point2f l = weightedCentroid(line, {{1, 2}, {2, 2}});
    EXPECT_NEAR(l.x, 1.75f, 1e-5f);
    EXPECT_NEAR(l.y, 2.0f, 1e-5f);
}

// The ring of pixels just outside the contour counts: there lie the partly covered edge
// pixels that fell below the threshold. Weight 100 beside the block:
// x = (360 + 5*100) / 200 = 4.3, y = (270 + 2*100) / 200 = 2.35.
TEST(WeightedCentroid, CountsTheRingAroundTheContour) {
    cv::Mat weights = blockWeights();
    weights.at<uchar>(2, 5) = 100;
    const cv::Point2f c = weightedCentroid(weights, blockContour);
    EXPECT_NEAR(c.x, 4.3f, 1e-5f);
    EXPECT_NEAR(c.y, 2.35f, 1e-5f);
}

// A ring pixel that is part of another blob is the neighbour's, not this cell's edge: with
// the frame's blobs given it is left out, and the block's own ring still counts.
TEST(WeightedCentroid, LeavesOutTheRingPixelsOfANeighbouringBlob) {
    cv::Mat weights = blockWeights();
    weights.at<uchar>(2, 5) = 100; // the neighbour's pixel
    weights.at<uchar>(1, 3) = 50;  // the block's own faint edge
    cv::Mat blobs(weights.size(), CV_8U, cv::Scalar(0));
    blobs(cv::Rect(3, 2, 2, 2)).setTo(255);
    blobs.at<uchar>(2, 5) = 255;
    cv::Mat scratch;
    const cv::Point2f alone = weightedCentroid(weights, blockContour, scratch, blobs);
    // x = (360 + 3*50) / 150 = 3.4, y = (270 + 1*50) / 150 = 2.1333
    EXPECT_NEAR(alone.x, 3.4f, 1e-5f);
    EXPECT_NEAR(alone.y, 320.0f / 150.0f, 1e-5f);
    const cv::Point2f pulled = weightedCentroid(weights, blockContour, scratch);
    EXPECT_NEAR(pulled.x, (360.0f + 150.0f + 500.0f) / 250.0f, 1e-5f);
}

TEST(WeightedCentroid, WithoutWeightsFallsBackToTheVertexMean) {
    const cv::Mat none(8, 8, CV_8U, cv::Scalar(0));
    const cv::Point2f c = weightedCentroid(none, {{1, 1}, {4, 1}, {4, 2}, {1, 2}});
    EXPECT_FLOAT_EQ(c.x, 2.5f);
    EXPECT_FLOAT_EQ(c.y, 1.5f);
    EXPECT_EQ(weightedCentroid(none, {}), cv::Point2f(0.0f, 0.0f));
}

// An oval head of semi-axes 4 x 3 (the precise method keeps no round blob) drawn at 8 times
// the size around an integer point and shrunk by area averaging: low-resolution pixel i
// covers the fine pixels 8i .. 8i + 7, whose middle is 8i + 3.5, so the fine point n stands
// for (n - 3.5) / 8.
cv::Mat headFrame(const std::vector<cv::Point>& fineCentres) {
    cv::Mat fine(8 * 80, 8 * 100, CV_8U, cv::Scalar(40));
    for (const cv::Point& c : fineCentres) {
        cv::ellipse(fine, c, cv::Size(8 * 4, 8 * 3), 0.0, 0.0, 360.0, cv::Scalar(200), cv::FILLED,
                    cv::LINE_8);
    }
    cv::Mat grey, frame;
    cv::resize(fine, grey, cv::Size(100, 80), 0, 0, cv::INTER_AREA);
    cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
    return frame;
}

cv::Point2f trueCentre(const cv::Point& fine) {
    return {(static_cast<float>(fine.x) - 3.5f) / 8.0f, (static_cast<float>(fine.y) - 3.5f) / 8.0f};
}

TEST(PreciseDetection, FindsTheSubPixelCentresOfDrawnHeads) {
    // True centres (40.3125, 30.1875), (60.0625, 19.9375), (25.8125, 55.8125), (80.5, 50.4375).
    const std::vector<cv::Point> fine = {{326, 245}, {484, 163}, {210, 450}, {647, 407}};
    // A threshold above what the precise method's noise measure makes of the heads' edges on
    // this small frame, so that both methods threshold alike.
    TrackerSettings settings = defaultTrackerSettings();
    settings.threshold = 40;
    const DetectionResult plain = detectCells(headFrame(fine), settings);
    settings.method = MeasurementMethod::Precise;
    const DetectionResult precise = detectCells(headFrame(fine), settings);
    ASSERT_EQ(precise.detections.size(), fine.size());
    ASSERT_EQ(plain.detections.size(), fine.size());
    for (const cv::Point& f : fine) {
        const cv::Point2f truth = trueCentre(f);
        SCOPED_TRACE(::testing::Message() << "centre " << truth);
        const auto found = std::find_if(
            precise.detections.begin(), precise.detections.end(),
            [&](const CellDetection& d) { return cv::norm(d.position - truth) < 1.0; });
        ASSERT_NE(found, precise.detections.end());
        EXPECT_NEAR(found->position.x, truth.x, 0.02f);
        EXPECT_NEAR(found->position.y, truth.y, 0.02f);
    }
    // Everything else of a detection is what the whole-pixel method finds, whose position is
    // its centroid.
    for (std::size_t i = 0; i < fine.size(); ++i) {
        const CellDetection& p = precise.detections[i];
        const CellDetection& q = plain.detections[i];
        EXPECT_EQ(p.centroid, q.centroid);
        EXPECT_EQ(p.size, q.size);
        EXPECT_EQ(p.area, q.area);
        EXPECT_EQ(p.contour, q.contour);
        EXPECT_EQ(q.position, cv::Point2f(q.centroid));
    }
    EXPECT_EQ(cv::countNonZero(precise.mask != plain.mask), 0);
}

} // namespace
