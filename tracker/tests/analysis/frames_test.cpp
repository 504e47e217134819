// Stored frames: one grey plane for a frame whose three channels are equal, BGR otherwise, and
// the same grey levels, detections and pictures either way.
#include "blob_census.h"
#include "detection.h"
#include "frames.h"
#include "tracker_settings.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace kestrin {
namespace {

// Grey noise of every level, drawn as three equal channels.
cv::Mat equalChannels(cv::Size size, unsigned seed) {
    cv::Mat grey(size, CV_8UC1);
    cv::RNG(seed).fill(grey, cv::RNG::UNIFORM, 0, 256);
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() &&
           (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
}

TEST(StoredFrames, EqualChannelsBecomeOneGreyPlaneAndOneDifferentPixelKeepsColour) {
    // Widths around the vector lengths (16, 32, 64 pixels) and a row's scalar tail.
    for (const int width : {1, 15, 16, 17, 33, 64, 65, 641}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const cv::Mat bgr = equalChannels(cv::Size(width, 5), static_cast<unsigned>(width));
        cv::Mat expected;
        cv::extractChannel(bgr, expected, 0);

        const cv::Mat plane = greyPlaneOf(bgr);
        EXPECT_TRUE(same(plane, expected));
        const cv::Mat stored = storedFrameOf(bgr.clone());
        EXPECT_TRUE(same(stored, expected));
        EXPECT_TRUE(same(bgrCopyOf(stored), bgr));

        // One pixel off by one level in one channel: first, in a vector's middle, last.
        for (const cv::Point at :
             {cv::Point(0, 0), cv::Point(width / 2, 2), cv::Point(width - 1, 4)})
            for (int channel = 0; channel < 3; ++channel) {
                cv::Mat colour = bgr.clone();
                uchar& level = colour.at<cv::Vec3b>(at)[channel];
                level = level == 255 ? 254 : level + 1;
                EXPECT_TRUE(greyPlaneOf(colour).empty()) << at << " channel " << channel;
                const cv::Mat kept = storedFrameOf(colour.clone());
                EXPECT_TRUE(same(kept, colour)) << at << " channel " << channel;
            }
    }
}

TEST(StoredFrames, EveryDecodedTypeIsKeptAsGreyOrBgr) {
    const cv::Size size(40, 30);
    struct Case {
        const char* name;
        cv::Mat decoded;
        int type;        // of the stored frame
        cv::Vec3b pixel; // as drawn: the stored frame in BGR
    };
    const Case cases[] = {
        {"one channel stays one plane",
         cv::Mat(size, CV_8UC1, cv::Scalar(77)),
         CV_8UC1,
         {77, 77, 77}},
        {"equal channels become one plane",
         cv::Mat(size, CV_8UC3, cv::Scalar::all(90)),
         CV_8UC1,
         {90, 90, 90}},
        {"colour stays colour",
         cv::Mat(size, CV_8UC3, cv::Scalar(10, 120, 230)),
         CV_8UC3,
         {10, 120, 230}},
        {"grey with alpha becomes one plane",
         cv::Mat(size, CV_8UC4, cv::Scalar(50, 50, 50, 9)),
         CV_8UC1,
         {50, 50, 50}},
        {"colour with alpha drops it",
         cv::Mat(size, CV_8UC4, cv::Scalar(10, 120, 230, 40)),
         CV_8UC3,
         {10, 120, 230}},
        {"16-bit grey", cv::Mat(size, CV_16UC1, cv::Scalar(51200)), CV_8UC1, {200, 200, 200}},
        {"16-bit equal channels",
         cv::Mat(size, CV_16UC3, cv::Scalar::all(2560)),
         CV_8UC1,
         {10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat stored = storedFrameOf(c.decoded.clone());
        ASSERT_EQ(stored.type(), c.type);
        EXPECT_EQ(bgrCopyOf(stored).at<cv::Vec3b>(7, 9), c.pixel);
        EXPECT_EQ(storedFrameBytes(stored),
                  static_cast<std::size_t>(size.area()) * (c.type == CV_8UC1 ? 1 : 3));
    }
    // A plane that is a region of a larger matrix is copied, never shared.
    cv::Mat larger(60, 60, CV_8UC1, cv::Scalar(3));
    const cv::Mat region = larger(cv::Rect(5, 5, 20, 20));
    const cv::Mat stored = storedFrameOf(cv::Mat(region));
    EXPECT_TRUE(stored.isContinuous());
    EXPECT_NE(stored.data, region.data);
}

// OpenCV's grey conversion weighs B, G and R by 1868, 9617 and 4899 of 2^14 with rounding; the
// weights sum to 2^14, so three equal levels convert to that level exactly, in the vector code
// (the long rows) as in the scalar tail.
TEST(StoredFrames, TheGreyPlaneIsWhatTheGreyConversionGivesForEveryLevel) {
    cv::Mat levels(3, 256 * 5 + 7, CV_8UC1);
    for (int y = 0; y < levels.rows; ++y)
        for (int x = 0; x < levels.cols; ++x)
            levels.at<uchar>(y, x) = static_cast<uchar>((x * 7 + y) % 256);
    cv::Mat bgr, converted, scratch;
    cv::cvtColor(levels, bgr, cv::COLOR_GRAY2BGR);
    cv::cvtColor(bgr, converted, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(same(converted, levels));
    const cv::Mat plane = storedFrameOf(bgr.clone());
    EXPECT_TRUE(same(greyOf(plane, scratch), converted));
    EXPECT_EQ(greyOf(plane, scratch).data, plane.data); // the plane itself, not a copy
    EXPECT_TRUE(same(greyOf(bgr, scratch), converted));
}

// Detection and the census of a frame kept as a grey plane find exactly what they find in the
// same frame kept as BGR, for both methods and both contrasts.
TEST(StoredFrames, DetectionAndCensusOfAGreyPlaneEqualThoseOfItsBgrFrame) {
    cv::Mat bgr(160, 200, CV_8UC3, cv::Scalar::all(60));
    cv::RNG rng(5);
    for (int i = 0; i < 14; ++i)
        cv::ellipse(bgr, cv::Point(rng.uniform(10, 190), rng.uniform(10, 150)),
                    cv::Size(rng.uniform(3, 6), rng.uniform(2, 4)), rng.uniform(0, 180), 0, 360,
                    cv::Scalar::all(rng.uniform(0, 2) == 0 ? 150 : 10), cv::FILLED);
    cv::Mat noise(bgr.size(), CV_8UC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat noise3;
    cv::cvtColor(noise, noise3, cv::COLOR_GRAY2BGR);
    bgr += noise3;
    const cv::Mat grey = storedFrameOf(bgr.clone());
    ASSERT_EQ(grey.type(), CV_8UC1);

    for (const MeasurementMethod method : {MeasurementMethod::Standard, MeasurementMethod::Precise})
        for (const bool invert : {false, true}) {
            SCOPED_TRACE(std::string(methodName(method)) + (invert ? ", inverted" : ""));
            TrackerSettings settings = defaultTrackerSettings();
            settings.method = method;
            settings.invertContrast = invert;
            const DetectionResult fromBgr = detectCells(bgr, settings);
            const DetectionResult fromGrey = detectCells(grey, settings);
            ASSERT_FALSE(fromBgr.detections.empty());
            ASSERT_EQ(fromGrey.detections.size(), fromBgr.detections.size());
            for (std::size_t i = 0; i < fromBgr.detections.size(); ++i) {
                EXPECT_EQ(fromGrey.detections[i].position, fromBgr.detections[i].position);
                EXPECT_EQ(fromGrey.detections[i].contour, fromBgr.detections[i].contour);
            }
            EXPECT_TRUE(same(fromGrey.mask, fromBgr.mask));

            const BlobCensus a = thresholdedBlobs({bgr, bgr}, settings);
            const BlobCensus b = thresholdedBlobs({grey, grey}, settings);
            EXPECT_EQ(b.areas, a.areas);
            EXPECT_EQ(b.noiseSigma, a.noiseSigma);
            EXPECT_EQ(b.oppositeContrastBlobs, a.oppositeContrastBlobs);
        }
}

TEST(StoredFrames, AGreyPlaneIsDrawnOnAsItsBgrFrameAndARegionKeepsItsPlace) {
    const cv::Mat bgr = equalChannels(cv::Size(31, 17), 3);
    const cv::Mat grey = storedFrameOf(bgr.clone());
    ASSERT_EQ(grey.type(), CV_8UC1);
    cv::Mat picture(20, 40, CV_8UC3, cv::Scalar::all(0));
    cv::Mat area = picture(cv::Rect(0, 0, 31, 17));
    const uchar* before = area.data;
    copyAsBgr(grey, area);
    EXPECT_EQ(area.data, before);
    EXPECT_TRUE(same(picture(cv::Rect(0, 0, 31, 17)), bgr));
    EXPECT_EQ(cv::countNonZero(picture(cv::Rect(31, 0, 9, 20)).reshape(1)), 0);
    EXPECT_TRUE(bgrCopyOf(cv::Mat()).empty());
}

TEST(StoredFrames, FramesNotKeptAreReleasedAndTheirPlacesStay) {
    struct Case {
        FramesKept kept;
        std::vector<bool> expected; // which of four frames keep their pixels
    };
    for (const Case& c : {Case{FramesKept::All, {true, true, true, true}},
                          Case{FramesKept::Last, {false, false, false, true}},
                          Case{FramesKept::None, {false, false, false, false}}}) {
        std::vector<cv::Mat> frames;
        for (int i = 0; i < 4; ++i)
            frames.emplace_back(6, 8, i == 2 ? CV_8UC3 : CV_8UC1, cv::Scalar::all(i));
        releaseFramesNotKept(frames, c.kept);
        ASSERT_EQ(frames.size(), 4u);
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(!frames[i].empty(), c.expected[i]) << "frame " << i;
            if (c.expected[i])
                bytes += i == 2 ? 144 : 48;
        }
        EXPECT_EQ(storedFramesBytes(frames), bytes);
    }
    std::vector<cv::Mat> none;
    releaseFramesNotKept(none, FramesKept::Last);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace kestrin
