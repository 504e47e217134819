// The precise method judges a blob's shape over its track: a track is a head's when at least
// half of its detections had a head's shape, and only the blobs of such tracks are counted
// and kept.
#include "tracking.h"
#include "tracking_threads.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

using namespace kestrin;

VideoInfo video200() {
    VideoInfo video;
    video.width = 200;
    video.height = 200;
    video.fps = 25;
    video.frameCount = 10;
    return video;
}

TrackerSettings preciseSettings() {
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, 199, 199};
    settings.method = MeasurementMethod::Precise;
    return settings;
}

CellDetection detectionAt(cv::Point2f p, bool headShaped) {
    CellDetection d;
    d.centroid = cv::Point(static_cast<int>(p.x), static_cast<int>(p.y));
    d.position = p;
    d.size = 4.0f;
    d.area = 40.0f;
    d.contour = {d.centroid};
    d.headShaped = headShaped;
    return d;
}

struct ShapeRun {
    const char* name;
    int headShapedFrames; // of 10, the first ones
    bool moving;
    bool kept;
};

// One object over ten frames, head-shaped in its first frames only.
TEST(TrackShape, ATrackIsAHeadsWhenAtLeastHalfOfItsBlobsAre) {
    const ShapeRun runs[] = {
        {"head, round-looking in four frames", 6, true, true},
        {"still head, round-looking in four frames", 6, false, true},
        {"as often head-shaped as not", 5, true, true},
        {"debris, head-shaped in four frames", 4, false, false},
        {"debris, never head-shaped", 0, false, false},
        {"head in every frame", 10, false, true},
    };
    for (const ShapeRun& run : runs) {
        SCOPED_TRACE(run.name);
        CellTracker tracker(preciseSettings(), video200());
        const cv::Mat mask;
        for (int k = 0; k < 10; ++k) {
            const cv::Point2f p(50.0f + (run.moving ? 2.0f * k : 0.0f), 80.0f);
            tracker.addFrame({detectionAt(p, k < run.headShapedFrames)}, mask);
        }
        const std::vector<Track> tracks = tracker.finish();
        ASSERT_EQ(tracks.size(), run.kept ? 1u : 0u);
        if (run.kept) {
            EXPECT_EQ(tracks[0].positions.size(), 10u);
        }
        const std::vector<std::vector<int>>& cells = tracker.headCells();
        ASSERT_EQ(cells.size(), 10u);
        for (const std::vector<int>& frame : cells)
            EXPECT_EQ(frame, std::vector<int>{run.kept ? 1 : 0});
    }
}

// Beside the debris's blob, a head that is seen in the same frames: the debris's blob is 0 in
// every frame, the head's 1, in the order the blobs were given. A new run starts afresh.
TEST(TrackShape, HeadCellsFollowTheBlobsOfEveryFrame) {
    CellTracker tracker(preciseSettings(), video200());
    const cv::Mat mask;
    for (int k = 0; k < 6; ++k) {
        tracker.addFrame(
            {detectionAt({30.0f, 30.0f}, false), detectionAt({100.0f + 2.0f * k, 100.0f}, k != 2)},
            mask);
    }
    ASSERT_EQ(tracker.finish().size(), 1u);
    EXPECT_EQ(tracker.headCells(), std::vector<std::vector<int>>(6, {0, 1}));
    tracker.addFrame({detectionAt({60.0f, 60.0f}, true)}, mask);
    tracker.finish();
    EXPECT_EQ(tracker.headCells(), std::vector<std::vector<int>>(1, {1}));
}

// With the standard method every blob is a head's and there is nothing to judge.
TEST(TrackShape, TheStandardMethodKeepsNoHeadCells) {
    TrackerSettings settings = preciseSettings();
    settings.method = MeasurementMethod::Standard;
    CellTracker tracker(settings, video200());
    for (int k = 0; k < 10; ++k) {
        tracker.addFrame({detectionAt({30.0f, 30.0f}, true)}, cv::Mat());
    }
    EXPECT_EQ(tracker.finish().size(), 1u);
    EXPECT_TRUE(tracker.headCells().empty());
}

// Rendered frames: two oval heads (one still, one swimming) and a still round blob of a
// head's area. The round blob is a detection in every frame but no track's, so it is neither
// counted nor kept among the frame's contours, nor does its size enter the mean cell length.
TEST(TrackShape, DebrisOfTheWholeRunIsNotCountedNorKept) {
    const int frameCount = 10;
    std::vector<cv::Mat> frames;
    for (int k = 0; k < frameCount; ++k) {
        cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(40));
        cv::ellipse(frame, cv::Point(30, 30), cv::Size(5, 3), 20.0, 0.0, 360.0,
                    cv::Scalar::all(200), cv::FILLED);
        cv::ellipse(frame, cv::Point(40 + 3 * k, 90), cv::Size(5, 3), 0.0, 0.0, 360.0,
                    cv::Scalar::all(200), cv::FILLED);
        cv::circle(frame, cv::Point(120, 40), 4, cv::Scalar::all(200), cv::FILLED);
        frames.push_back(frame);
    }
    VideoInfo video;
    video.width = 160;
    video.height = 120;
    video.fps = 25;
    video.frameCount = frameCount;
    TrackerSettings settings = preciseSettings();
    settings.roi = {0, 0, 159, 119};

    const DetectionResult first = detectCells(frames[0], settings);
    ASSERT_EQ(first.detections.size(), 3u);
    const TrackingResult precise = trackCells(frames, settings, video, {}, 1);
    EXPECT_FLOAT_EQ(precise.meanDetectionsPerFrame, 2.0f);
    ASSERT_EQ(precise.tracks.size(), 2u);
    ASSERT_EQ(precise.frameContours.size(), static_cast<std::size_t>(frameCount));
    for (const std::vector<Contour>& contours : precise.frameContours) {
        ASSERT_EQ(contours.size(), 2u);
        for (const Contour& contour : contours)
            EXPECT_LT(cv::boundingRect(contour).x, 100);
    }
    // The mean cell length is that of the two ovals alone.
    float ovalLength = 0.0f;
    for (const CellDetection& d : first.detections)
        if (d.headShaped)
            ovalLength += d.lengthEstimate / 2.0f;
    EXPECT_NEAR(precise.meanCellLength, ovalLength, 0.5f);
    // The standard method counts all three.
    settings.method = MeasurementMethod::Standard;
    EXPECT_FLOAT_EQ(trackCells(frames, settings, video, {}, 1).meanDetectionsPerFrame, 3.0f);
}

} // namespace
