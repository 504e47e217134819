// Linking with the precise method: all detections of a frame matched at once, at sub-pixel
// positions.
#include "tracking.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kestrin;

VideoInfo video200() {
    VideoInfo video;
    video.width = 200;
    video.height = 200;
    video.fps = 25;
    video.frameCount = 100;
    return video;
}

TrackerSettings settingsFor(MeasurementMethod method) {
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, 199, 199};
    settings.method = method;
    return settings;
}

CellDetection detectionAt(cv::Point2f p) {
    CellDetection d;
    d.centroid = cv::Point(static_cast<int>(p.x), static_cast<int>(p.y));
    d.position = p;
    d.size = 4.0f;
    d.contour = {d.centroid};
    return d;
}

// Cell A runs right along y = 100 and cell B left along y = 103, 2 pixels a frame, and they
// pass each other at x = 110 in frame 10. There B is seen a little toward A, at (111, 101),
// and listed first: 1.41 from A's prediction (110, 100) and 2.24 from its own (110, 103).
// Taken in turn, B's detection goes to A's track, A's detection (3 from B's prediction) to
// B's. Matched at once, that swap costs 1.41 + 3 = 4.41 against 0 + 2.24 for the right
// links, and each track keeps its cell in every frame.
std::vector<Track> crossingTracks(MeasurementMethod method) {
    CellTracker tracker(settingsFor(method), video200());
    const cv::Mat mask(200, 200, CV_8U, cv::Scalar(255));
    for (int k = 0; k <= 20; ++k) {
        const cv::Point2f a(90.0f + 2.0f * k, 100.0f);
        const cv::Point2f b =
            k == 10 ? cv::Point2f(111.0f, 101.0f) : cv::Point2f(130.0f - 2.0f * k, 103.0f);
        tracker.addFrame({detectionAt(b), detectionAt(a)}, mask);
    }
    return tracker.finish();
}

// The frames in which the track is off the lane y of its cell.
std::vector<int> framesOffLane(const Track& track, float y) {
    std::vector<int> off;
    for (std::size_t k = 0; k < track.exactPositions.size(); ++k) {
        if (track.exactPositions[k].y != y) {
            off.push_back(track.firstFrame + static_cast<int>(k));
        }
    }
    return off;
}

TEST(PreciseTracking, TwoCrossingCellsKeepTheirTracks) {
    const std::vector<Track> tracks = crossingTracks(MeasurementMethod::Precise);
    ASSERT_EQ(tracks.size(), 2u);
    // B's detection comes first in frame 0, so B's track is labelled 1.
    EXPECT_EQ(framesOffLane(tracks[0], 103.0f), std::vector<int>{10});
    EXPECT_EQ(framesOffLane(tracks[1], 100.0f), std::vector<int>{});
    for (const Track& track : tracks) {
        EXPECT_EQ(track.firstFrame, 0);
        EXPECT_EQ(track.lastFrame, 20);
        EXPECT_EQ(track.positions.size(), 21u);
    }
    EXPECT_EQ(tracks[1].exactPositions[10], cv::Point2f(110.0f, 100.0f));
    EXPECT_EQ(tracks[0].exactPositions[10], cv::Point2f(111.0f, 101.0f));
}

TEST(PreciseTracking, FirstComeLinkingSwapsTheSameCrossingCells) {
    const std::vector<Track> tracks = crossingTracks(MeasurementMethod::Standard);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].positions[10], cv::Point(111, 101)) << "A's track took B's detection";
    EXPECT_EQ(tracks[0].positions[10], cv::Point(110, 100)) << "and B's track A's";
}

// Sub-pixel detections stay sub-pixel in the track, and positions are their nearest pixels;
// a frame missed between two detections holds the sub-pixel point between them, flagged.
TEST(PreciseTracking, KeepsSubPixelPositionsAndRoundsThePixels) {
    CellTracker tracker(settingsFor(MeasurementMethod::Precise), video200());
    const cv::Mat mask(200, 200, CV_8U, cv::Scalar(255));
    for (int k = 0; k < 8; ++k) {
        tracker.addFrame({detectionAt({50.3f + 1.7f * k, 60.6f})}, mask);
    }
    tracker.addFrame({}, mask);
    tracker.addFrame({detectionAt({50.3f + 1.7f * 9, 60.6f})}, mask);
    const std::vector<Track> tracks = tracker.finish();
    ASSERT_EQ(tracks.size(), 1u);
    const Track& t = tracks[0];
    ASSERT_EQ(t.exactPositions.size(), 10u);
    ASSERT_EQ(t.positions.size(), 10u);
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        EXPECT_FLOAT_EQ(t.exactPositions[k].x, 50.3f + 1.7f * k);
        EXPECT_FLOAT_EQ(t.exactPositions[k].y, 60.6f);
    }
    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        EXPECT_EQ(t.positions[k],
                  cv::Point(cvRound(t.exactPositions[k].x), cvRound(t.exactPositions[k].y)));
    }
    // The missed point lies between its neighbours and off the pixel grid.
    EXPECT_EQ(t.filled, std::vector<bool>(
                            {false, false, false, false, false, false, false, false, true, false}));
    EXPECT_FLOAT_EQ(t.exactPositions[8].x, 50.3f + 1.7f * 8);
    EXPECT_GT(t.exactPositions[8].x, t.exactPositions[7].x);
    EXPECT_LT(t.exactPositions[8].x, t.exactPositions[9].x);
    EXPECT_NE(t.exactPositions[8].x, std::floor(t.exactPositions[8].x));
}

} // namespace
