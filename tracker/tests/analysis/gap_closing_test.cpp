// The precise method joins track ends to later starts across missed frames and keeps both
// tracks of cells whose blobs merge.
#include "tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kestrin;

VideoInfo videoAt(int fps) {
    VideoInfo video;
    video.width = 200;
    video.height = 200;
    video.fps = fps;
    video.frameCount = 40;
    return video;
}

TrackerSettings settingsFor(MeasurementMethod method) {
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, 199, 199};
    settings.method = method;
    return settings;
}

// A square blob of side 2 half + 1 around p, with the contour's area.
CellDetection blobAt(cv::Point2f p, int half = 3) {
    CellDetection d;
    d.centroid = cv::Point(static_cast<int>(p.x), static_cast<int>(p.y));
    d.position = p;
    d.size = static_cast<float>(half);
    const cv::Point c = d.centroid;
    d.contour = {c + cv::Point(-half, -half), c + cv::Point(-half, half), c + cv::Point(half, half),
                 c + cv::Point(half, -half)};
    d.area = static_cast<float>(4 * half * half);
    return d;
}

// A lane of a cell: where it is in frame k, and the frames in which it is not seen.
struct Lane {
    cv::Point2f start;
    cv::Point2f step;
    int firstMissed = -1;
    int lastMissed = -2;
    cv::Point2f at(int k) const { return start + static_cast<float>(k) * step; }
    bool seen(int k) const { return k < firstMissed || k > lastMissed; }
};

// The mask is empty, so a track that misses frames ends after three of them.
std::vector<Track> tracksOf(const std::vector<Lane>& lanes, int frames, int fps,
                            MeasurementMethod method) {
    CellTracker tracker(settingsFor(method), videoAt(fps));
    const cv::Mat mask;
    for (int k = 0; k < frames; ++k) {
        std::vector<CellDetection> detections;
        for (const Lane& lane : lanes)
            if (lane.seen(k))
                detections.push_back(blobAt(lane.at(k)));
        tracker.addFrame(std::move(detections), mask);
    }
    return tracker.finish();
}

std::vector<int> filledFrames(const Track& track) {
    std::vector<int> frames;
    for (std::size_t k = 0; k < track.filled.size(); ++k)
        if (track.filled[k])
            frames.push_back(track.firstFrame + static_cast<int>(k));
    return frames;
}

TEST(GapClosing, JoinsAcrossMissedFramesUpToTheLongestGap) {
    struct Case {
        const char* name;
        int fps;
        int firstMissed;
        int lastMissed;
        cv::Point2f jump; // where the cell reappears off its path
        std::size_t tracks;
    };
    const std::vector<Case> cases = {
        // At 25 fps the longest gap is 5 frames.
        {"five missed frames at 25 fps", 25, 10, 14, {0, 0}, 1},
        {"six missed frames at 25 fps", 25, 10, 15, {0, 0}, 2},
        {"six missed frames at 50 fps", 50, 10, 15, {0, 0}, 1},
        {"one missed frame", 25, 10, 10, {0, 0}, 1},
        {"reappearing far off the path", 25, 10, 12, {0, 40}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane{{40.0f, 100.0f}, {2.0f, 0.5f}, c.firstMissed, c.lastMissed};
        CellTracker tracker(settingsFor(MeasurementMethod::Precise), videoAt(c.fps));
        for (int k = 0; k < 30; ++k) {
            std::vector<CellDetection> detections;
            if (lane.seen(k))
                detections.push_back(
                    blobAt(lane.at(k) + (k > c.lastMissed ? c.jump : cv::Point2f())));
            tracker.addFrame(std::move(detections), cv::Mat());
        }
        const std::vector<Track> tracks = tracker.finish();
        ASSERT_EQ(tracks.size(), c.tracks);
        if (c.tracks != 1)
            continue;
        const Track& t = tracks[0];
        EXPECT_EQ(t.firstFrame, 0);
        EXPECT_EQ(t.lastFrame, 29);
        ASSERT_EQ(t.exactPositions.size(), 30u);
        ASSERT_EQ(t.filled.size(), 30u);
        ASSERT_EQ(t.contours.size(), 30u);
        std::vector<int> missed;
        for (int k = c.firstMissed; k <= c.lastMissed; ++k)
            missed.push_back(k);
        EXPECT_EQ(filledFrames(t), missed);
        // The cell moves straight, so the interpolated points lie on its path.
        for (int k = 0; k < 30; ++k) {
            EXPECT_NEAR(t.exactPositions[k].x, lane.at(k).x, 1e-3) << k;
            EXPECT_NEAR(t.exactPositions[k].y, lane.at(k).y, 1e-3) << k;
            EXPECT_EQ(t.positions[k],
                      cv::Point(cvRound(t.exactPositions[k].x), cvRound(t.exactPositions[k].y)));
        }
    }
}

// Two cells on parallel lanes 12 px apart, both unseen in frames 10-13: each end joins the
// start on its own lane, not the nearer one of the other.
TEST(GapClosing, EndsJoinTheStartsOfTheirOwnCells) {
    const std::vector<Lane> lanes = {{{40.0f, 100.0f}, {2.5f, 0.0f}, 10, 13},
                                     {{40.0f, 112.0f}, {2.5f, 0.0f}, 10, 13}};
    const std::vector<Track> tracks = tracksOf(lanes, 30, 25, MeasurementMethod::Precise);
    ASSERT_EQ(tracks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(tracks[i].exactPositions.size(), 30u);
        for (const cv::Point2f& p : tracks[i].exactPositions)
            EXPECT_FLOAT_EQ(p.y, lanes[i].start.y);
        EXPECT_EQ(filledFrames(tracks[i]), (std::vector<int>{10, 11, 12, 13}));
    }
}

// The standard method links frame by frame only: the same gap leaves two tracks, and no
// point is flagged.
TEST(GapClosing, StandardMethodLeavesTheGap) {
    const std::vector<Lane> lanes = {{{40.0f, 100.0f}, {2.0f, 0.0f}, 10, 13}};
    const std::vector<Track> tracks = tracksOf(lanes, 30, 25, MeasurementMethod::Standard);
    ASSERT_EQ(tracks.size(), 2u);
    for (const Track& t : tracks)
        EXPECT_TRUE(t.filled.empty());
}

// Cells A (y = 100) and B (y = 107) swim side by side; in frames 10-14 their blobs merge into
// one of twice the area. The precise method splits it between their predictions, so both
// tracks go on, each near its own lane; without the split one of them would end.
TEST(CellsInContact, AMergedBlobIsSplitBetweenTheTracksThatPredictIt) {
    CellTracker tracker(settingsFor(MeasurementMethod::Precise), videoAt(25));
    for (int k = 0; k < 25; ++k) {
        const cv::Point2f a(40.0f + 2.0f * k, 100.0f);
        const cv::Point2f b(40.0f + 2.0f * k, 107.0f);
        std::vector<CellDetection> detections;
        if (k >= 10 && k <= 14) {
            CellDetection merged = blobAt({a.x, 103.5f}, 3);
            const cv::Point c(static_cast<int>(a.x), 100);
            merged.contour = {c + cv::Point(-3, -3), c + cv::Point(-3, 10), c + cv::Point(3, 10),
                              c + cv::Point(3, -3)};
            merged.area = 6.0f * 13.0f;
            detections.push_back(merged);
        } else {
            detections = {blobAt(a), blobAt(b)};
        }
        tracker.addFrame(std::move(detections), cv::Mat());
    }
    const std::vector<Track> tracks = tracker.finish();
    ASSERT_EQ(tracks.size(), 2u);
    const float lanes[] = {100.0f, 107.0f};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(tracks[i].exactPositions.size(), 25u);
        EXPECT_TRUE(filledFrames(tracks[i]).empty());
        for (int k = 10; k <= 14; ++k)
            EXPECT_NEAR(tracks[i].exactPositions[k].y, lanes[i], 1.0) << k;
    }
}

// A blob no larger than the cells' own is not split: two tracks predicted into it are one
// cell seen twice, or cells right on top of each other, and only one goes on.
TEST(CellsInContact, ABlobThatDidNotGrowIsNotSplit) {
    CellTracker tracker(settingsFor(MeasurementMethod::Precise), videoAt(25));
    for (int k = 0; k < 12; ++k) {
        const cv::Point2f a(40.0f + 2.0f * k, 100.0f);
        std::vector<CellDetection> detections = {blobAt(a)};
        if (k < 6)
            detections.push_back(blobAt(a + cv::Point2f(0.0f, 2.0f)));
        tracker.addFrame(std::move(detections), cv::Mat());
    }
    const std::vector<Track> tracks = tracker.finish();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].exactPositions.size(), 12u);
    EXPECT_LE(tracks[1].lastFrame, 5);
}

} // namespace
