// The precise method keeps blobs of a head's shape: ovals, not round debris of the same area,
// halo rings, fibres, nor the halo of an object of the other contrast; in either contrast.
#include "detection.h"
#include "tracker_settings.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kestrin;

enum class Object { Oval, Disc, Ring, Fibre, SmallDisc };

// One object drawn at 8 times the size in the middle of a 60 x 60 frame and shrunk by area
// averaging, of `contrast` grey levels over a ground of 100 (negative: darker). The oval
// has semi-axes 4.5 x 3 px (1.5 : 1, 42 px^2), the disc the same area (radius 3.67 px),
// the ring radius 9 px and 5 px wide, the fibre 30 x 6 px, the small disc radius 2.4 px.
cv::Mat objectFrame(Object object, double contrast, double noiseSigma = 0.0) {
    const int s = 8;
    cv::Mat fine(60 * s, 60 * s, CV_32F, cv::Scalar(0.0));
    const cv::Point c(30 * s, 30 * s);
    switch (object) {
    case Object::Oval:
        cv::ellipse(fine, c, cv::Size(36, 24), 30.0, 0.0, 360.0, cv::Scalar(1.0), cv::FILLED);
        break;
    case Object::Disc:
        cv::circle(fine, c, static_cast<int>(std::lround(s * std::sqrt(4.5 * 3.0))),
                   cv::Scalar(1.0), cv::FILLED);
        break;
    case Object::Ring:
        cv::circle(fine, c, 9 * s, cv::Scalar(1.0), 5 * s);
        break;
    case Object::Fibre:
        cv::ellipse(fine, c, cv::Size(15 * s, 3 * s), 20.0, 0.0, 360.0, cv::Scalar(1.0),
                    cv::FILLED);
        break;
    case Object::SmallDisc:
        cv::circle(fine, c, 19, cv::Scalar(1.0), cv::FILLED);
        break;
    }
    cv::Mat small;
    cv::resize(fine, small, cv::Size(60, 60), 0, 0, cv::INTER_AREA);
    cv::Mat grey = 100.0 + contrast * small;
    if (noiseSigma > 0.0) {
        cv::Mat noise(grey.size(), CV_32F);
        cv::RNG rng(12345);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        grey += noise;
    }
    cv::Mat grey8, frame;
    grey.convertTo(grey8, CV_8U);
    cv::cvtColor(grey8, frame, cv::COLOR_GRAY2BGR);
    return frame;
}

TrackerSettings settingsFor(MeasurementMethod method, bool invert, int radius = 5) {
    TrackerSettings settings = defaultTrackerSettings();
    setElementRadius(settings, radius);
    rebuildStructuringElements(settings);
    settings.method = method;
    settings.invertContrast = invert;
    settings.minArea = 5;
    settings.maxArea = 500;
    return settings;
}

// The blobs the precise method finds, and those of them that have a head's shape.
struct Found {
    std::size_t blobs = 0;
    std::size_t heads = 0;
};

Found foundIn(const cv::Mat& frame, const TrackerSettings& settings) {
    Found found;
    for (const CellDetection& d : detectCells(frame, settings).detections) {
        ++found.blobs;
        found.heads += d.headShaped ? 1 : 0;
    }
    return found;
}

struct ShapeCase {
    const char* name;
    Object object;
    int radius; // of the top-hat; 2 keeps blobs narrower than the 5 x 5 opening of radius 5
    bool keptAsHead;
};

const ShapeCase kShapeCases[] = {
    {"oval head", Object::Oval, 5, true},
    {"round blob of the oval's area", Object::Disc, 5, false},
    {"halo ring", Object::Ring, 5, false},
    {"fibre", Object::Fibre, 5, false},
    {"round blob too small to judge by shape", Object::SmallDisc, 2, true},
};

TEST(HeadShape, ThePreciseMethodKeepsOvalsAndDropsRoundBlobsRingsAndFibres) {
    for (const bool invert : {false, true}) {
        for (const ShapeCase& c : kShapeCases) {
            SCOPED_TRACE(std::string(c.name) + (invert ? ", dark on bright" : ""));
            const cv::Mat frame = objectFrame(c.object, invert ? -90.0 : 90.0);
            // Every object is a blob of the area window to the standard method.
            ASSERT_EQ(detectCells(frame, settingsFor(MeasurementMethod::Standard, invert, c.radius))
                          .detections.size(),
                      1u);
            // The precise method finds it too, and judges its shape in this frame.
            const Found found =
                foundIn(frame, settingsFor(MeasurementMethod::Precise, invert, c.radius));
            EXPECT_EQ(found.blobs, 1u);
            EXPECT_EQ(found.heads, c.keptAsHead ? 1u : 0u);
            // In the other contrast there is nothing to find.
            EXPECT_EQ(
                foundIn(frame, settingsFor(MeasurementMethod::Precise, !invert, c.radius)).blobs,
                0u);
        }
    }
}

TEST(HeadShape, MeasuresElongationAndWidthOfTheEnclosedPolygon) {
    // A 12 x 4 rectangle: variances 12^2 / 12 and 4^2 / 12, so 3 : 1 and 4 sqrt(4/3) wide.
    const BlobShape box = blobShape({{0, 0}, {12, 0}, {12, 4}, {0, 4}});
    EXPECT_NEAR(box.elongation, 3.0, 1e-9);
    EXPECT_NEAR(box.width, 4.0 * std::sqrt(16.0 / 12.0), 1e-9);
    EXPECT_NEAR(box.solidity, 1.0, 1e-9);
    // An L of three unit squares fills three quarters of its hull's 3.5.
    EXPECT_NEAR(blobShape({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}).solidity, 3.0 / 3.5,
                1e-9);
    const BlobShape line = blobShape({{0, 0}, {5, 0}});
    EXPECT_TRUE(std::isinf(line.elongation));
    EXPECT_EQ(line.width, 0.0);
}

TEST(HeadShape, RulesAtTheirLimits) {
    const double roundest = std::sqrt(kRoundestHead);
    const double w = kShapeResolvedWidth;
    EXPECT_TRUE(headShaped({roundest, w, 1.0}, 50.0, 0.0));
    EXPECT_FALSE(headShaped({roundest - 0.01, w, 1.0}, 50.0, 0.0));
    // Round only when the sub-pixel outline is round too.
    EXPECT_TRUE(headShaped({roundest - 0.01, w, 1.0, roundest}, 50.0, 0.0));
    EXPECT_FALSE(headShaped({roundest - 0.01, w, 1.0, roundest - 0.01}, 50.0, 0.0));
    EXPECT_FALSE(headShaped({kMostElongatedHead + 0.01, 6.0, 1.0, 1.5}, 50.0, 0.0));
    EXPECT_FALSE(headShaped({1.0, w, kRoundSolidity}, 50.0, 0.0));
    EXPECT_TRUE(headShaped({1.0, w, kRoundSolidity - 0.01}, 50.0, 0.0));
    EXPECT_TRUE(headShaped({1.0, w - 0.01, 1.0}, 50.0, 0.0));
    EXPECT_TRUE(headShaped({kMostElongatedHead, 6.0, 1.0}, 50.0, 0.0));
    EXPECT_FALSE(headShaped({kMostElongatedHead + 0.01, 3.0, 1.0}, 50.0, 0.0));
    EXPECT_TRUE(headShaped({1.5, 6.0, 1.0}, 100.0, 24.9));
    EXPECT_FALSE(headShaped({1.5, 6.0, 1.0}, 100.0, 25.0));
}

// Phase-dark debris (a disc of radius 6 px, 70 grey levels below the ground) in the bright
// halo it wears (a disc of radius 9 px whose centre lies 4 px off): a bright crescent that is
// a blob to the standard method. The precise method sees the dark body inside its outline and
// drops it; it keeps a bright oval beside a dark speck too small to survive the mask's opening.
// With the contrast inverted, the same holds with bright and dark exchanged.
cv::Mat haloFrame(bool darkBody, bool invert) {
    const int s = 8;
    cv::Mat fine(60 * s, 60 * s, CV_32F, cv::Scalar(0.0));
    const cv::Point c(30 * s, 30 * s);
    if (darkBody) {
        cv::circle(fine, c + cv::Point(0, -4 * s), 9 * s, cv::Scalar(90.0), cv::FILLED);
        cv::circle(fine, c, 6 * s, cv::Scalar(-70.0), cv::FILLED);
    } else {
        cv::ellipse(fine, c + cv::Point(0, -4 * s), cv::Size(6 * s, 7 * s / 2), 0.0, 0.0, 360.0,
                    cv::Scalar(90.0), cv::FILLED);
        cv::circle(fine, c + cv::Point(0, 1 * s), 3 * s / 2, cv::Scalar(-70.0), cv::FILLED);
    }
    cv::Mat small;
    cv::resize(fine, small, cv::Size(60, 60), 0, 0, cv::INTER_AREA);
    cv::Mat grey = 100.0 + (invert ? -1.0 : 1.0) * small;
    cv::Mat grey8, frame;
    grey.convertTo(grey8, CV_8U);
    cv::cvtColor(grey8, frame, cv::COLOR_GRAY2BGR);
    return frame;
}

TEST(HeadShape, TheHaloOfAnObjectOfTheOtherContrastIsNoHead) {
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "dark on bright" : "bright on dark");
        const TrackerSettings standard = settingsFor(MeasurementMethod::Standard, invert);
        const TrackerSettings precise = settingsFor(MeasurementMethod::Precise, invert);
        const cv::Mat halo = haloFrame(true, invert);
        ASSERT_EQ(detectCells(halo, standard).detections.size(), 1u);
        EXPECT_EQ(foundIn(halo, precise).heads, 0u);
        const cv::Mat speck = haloFrame(false, invert);
        ASSERT_EQ(detectCells(speck, standard).detections.size(), 1u);
        const Found oval = foundIn(speck, precise);
        EXPECT_EQ(oval.blobs, 1u);
        EXPECT_EQ(oval.heads, 1u);
    }
}

// An oval drawn as kestrin-synth draws heads (each pixel raised by the share of it the oval
// covers), of semi-axes a x b px about (cx, cy), its long axis at `degrees`, 110 grey levels
// over a ground of 40.
cv::Mat ovalFrame(double a, double b, double cx, double cy, double degrees) {
    const int s = 16;
    cv::Mat fine(40 * s, 40 * s, CV_32F, cv::Scalar(0.0));
    // Pixel (x, y) covers [x - 0.5, x + 0.5]: the fine pixel (i, j) lies at i / s - 0.5 + ...
    const cv::Point2f centre(static_cast<float>((cx + 0.5) * s - 0.5),
                             static_cast<float>((cy + 0.5) * s - 0.5));
    cv::ellipse(
        fine,
        cv::RotatedRect(centre,
                        cv::Size2f(static_cast<float>(2 * a * s), static_cast<float>(2 * b * s)),
                        static_cast<float>(degrees)),
        cv::Scalar(1.0), cv::FILLED);
    cv::Mat small;
    cv::resize(fine, small, cv::Size(40, 40), 0, 0, cv::INTER_AREA);
    cv::Mat grey = 40.0 + 110.0 * small, grey8, frame;
    grey.convertTo(grey8, CV_8U);
    cv::cvtColor(grey8, frame, cv::COLOR_GRAY2BGR);
    return frame;
}

// The pixels an oval of 4.3 x 3.3 px (1.30 : 1, the least elongated human head) fills depend
// on where the grid falls: some placements fill rows that make its polygon nearly round. Its
// sub-pixel outline stays an oval, so it is a head wherever it lies; a disc of its area is
// round wherever it lies.
TEST(HeadShape, AnOvalIsAHeadWhereverThePixelGridFalls) {
    TrackerSettings settings = settingsFor(MeasurementMethod::Precise, false);
    int roundPolygons = 0;
    for (const double degrees : {0.0, 30.0, 45.0, 90.0}) {
        for (int k = 0; k < 16; ++k) {
            const double dx = (k % 4) / 4.0;
            const double dy = (k / 4) / 4.0;
            SCOPED_TRACE(::testing::Message()
                         << degrees << " degrees, offset " << dx << ", " << dy);
            const DetectionResult oval =
                detectCells(ovalFrame(4.3, 3.3, 20 + dx, 20 + dy, degrees), settings);
            ASSERT_EQ(oval.detections.size(), 1u);
            EXPECT_TRUE(oval.detections[0].headShaped);
            roundPolygons +=
                blobShape(oval.detections[0].contour).elongation < std::sqrt(kRoundestHead) ? 1 : 0;
            const double r = std::sqrt(4.3 * 3.3);
            const DetectionResult disc =
                detectCells(ovalFrame(r, r, 20 + dx, 20 + dy, degrees), settings);
            ASSERT_EQ(disc.detections.size(), 1u);
            EXPECT_FALSE(disc.detections[0].headShaped);
        }
    }
    // The grid does make some polygons of the oval round, which alone would drop the head.
    EXPECT_GT(roundPolygons, 0);
}

// The sub-pixel outline of an oval follows its drawn elongation, that of a disc is near 1; a
// neighbour within the ring does not stretch it.
TEST(HeadShape, OutlineElongationFollowsTheDrawnOval) {
    const TrackerSettings settings = settingsFor(MeasurementMethod::Precise, false);
    for (const double ratio : {1.0, 1.3, 1.6}) {
        SCOPED_TRACE(ratio);
        const double b = 3.2;
        const cv::Mat frame = ovalFrame(ratio * b, b, 20.3, 19.6, 20.0);
        const DetectionResult found = detectCells(frame, settings);
        ASSERT_EQ(found.detections.size(), 1u);
        cv::Mat grey, response, scratch;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        cv::morphologyEx(grey, response, cv::MORPH_TOPHAT, settings.grayElement);
        double peak = 0.0;
        cv::minMaxLoc(response, nullptr, &peak);
        const Contour& contour = found.detections[0].contour;
        EXPECT_NEAR(
            outlineElongation(response, contour, settings.threshold, peak, found.mask, scratch),
            ratio, 0.06);
        // A bright pixel of another blob touching the ring is left out.
        cv::Mat blobs = found.mask.clone();
        const cv::Rect box = cv::boundingRect(contour);
        const cv::Point beside(box.x + box.width, box.y + box.height / 2);
        blobs.at<uchar>(beside) = 255;
        response.at<uchar>(beside) = static_cast<uchar>(peak);
        EXPECT_NEAR(outlineElongation(response, contour, settings.threshold, peak, blobs, scratch),
                    ratio, 0.06);
    }
    cv::Mat scratch;
    EXPECT_EQ(outlineElongation(cv::Mat::zeros(10, 10, CV_8U), {{2, 2}, {6, 2}, {6, 6}, {2, 6}},
                                20.0, 100.0, cv::Mat(), scratch),
              0.0);
}

} // namespace
