#include "track_matching.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kestrin::accuracy {
namespace {

TruePath pathOf(int frames, const std::function<cv::Point2d(int)>& at) {
    TruePath path;
    for (int k = 0; k < frames; ++k)
        path.centres.push_back(at(k));
    return path;
}

MeasuredTrack trackOf(int first, int last, const std::function<cv::Point2d(int)>& at) {
    MeasuredTrack track;
    track.firstFrame = first;
    for (int k = first; k <= last; ++k)
        track.positions.push_back(at(k));
    return track;
}

// Two cells, each followed over all ten frames by a track of its own (one a pixel off).
TEST(TrackMatching, OneTrackPerCellIsAPerfectScore) {
    const auto a = [](int k) { return cv::Point2d(10 + k, 10); };
    const auto b = [](int k) { return cv::Point2d(10 + k, 50); };
    const std::vector<TruePath> cells = {pathOf(10, a), pathOf(10, b)};
    const std::vector<MeasuredTrack> tracks = {
        trackOf(0, 9, b), trackOf(0, 9, [&](int k) { return a(k) + cv::Point2d(0, 1); })};

    const TrackMatching m = matchTracks(cells, tracks, 3.0);

    EXPECT_EQ(m.cellOfTrack, std::vector<int>({1, 0}));
    EXPECT_EQ(m.cellsFound, 2);
    EXPECT_EQ(m.followingTracks, 2);
    EXPECT_EQ(m.spuriousTracks, 0);
    EXPECT_EQ(m.idTruePositives, 20);
    EXPECT_EQ(m.idFalsePositives, 0);
    EXPECT_EQ(m.idFalseNegatives, 0);
    EXPECT_DOUBLE_EQ(m.idf1, 1.0);
    EXPECT_EQ(m.identitySwitches, 0);
}

// A moves right (x = 10 k), B left (x = 90 - 10 k); they pass between frames 4 and 5. The
// tracks swap cells after frame 5: t0 is A in frames 0-5 and B in 6-9, t1 the other way.
// Within the gate: t0-A 6, t0-B 4, t1-B 6, t1-A 4 frames. Best pairing t0-A, t1-B: IDTP 12,
// IDFP 20 - 12 = 8, IDFN 20 - 12 = 8, IDF1 24 / 40 = 0.6. In frame 6 both cells change track.
TEST(TrackMatching, SwappedTracksCountTwoSwitchesAndHalveTheIdentityScore) {
    const auto a = [](int k) { return cv::Point2d(10 * k, 0); };
    const auto b = [](int k) { return cv::Point2d(90 - 10 * k, 0); };
    const std::vector<TruePath> cells = {pathOf(10, a), pathOf(10, b)};
    const std::vector<MeasuredTrack> tracks = {
        trackOf(0, 9, [&](int k) { return k <= 5 ? a(k) : b(k); }),
        trackOf(0, 9, [&](int k) { return k <= 5 ? b(k) : a(k); })};

    const TrackMatching m = matchTracks(cells, tracks, 3.0);

    EXPECT_EQ(m.cellOfTrack, std::vector<int>({0, 1}));
    EXPECT_EQ(m.idTruePositives, 12);
    EXPECT_EQ(m.idFalsePositives, 8);
    EXPECT_EQ(m.idFalseNegatives, 8);
    EXPECT_DOUBLE_EQ(m.idf1, 0.6);
    EXPECT_EQ(m.identitySwitches, 2);
}

// One cell over ten frames, broken into t0 (frames 0-3) and t1 (4-9), and a spurious t2 far
// away in frames 2-6. Only one track can be the cell's identity: t1, IDTP 6; IDFP
// 4 + 6 + 5 - 6 = 9, IDFN 10 - 6 = 4, IDF1 12 / 25. One switch, at frame 4.
TEST(TrackMatching, BrokenTrackAndSpuriousTrack) {
    const auto c = [](int k) { return cv::Point2d(20 + 2 * k, 20); };
    const std::vector<TruePath> cells = {pathOf(10, c)};
    const std::vector<MeasuredTrack> tracks = {
        trackOf(0, 3, c), trackOf(4, 9, c), trackOf(2, 6, [](int) { return cv::Point2d(80, 80); })};

    const TrackMatching m = matchTracks(cells, tracks, 2.0);

    EXPECT_EQ(m.cellOfTrack, std::vector<int>({0, 0, -1}));
    EXPECT_EQ(m.cellsFound, 1);
    EXPECT_EQ(m.followingTracks, 2);
    EXPECT_EQ(m.spuriousTracks, 1);
    EXPECT_EQ(m.idTruePositives, 6);
    EXPECT_EQ(m.idFalsePositives, 9);
    EXPECT_EQ(m.idFalseNegatives, 4);
    EXPECT_DOUBLE_EQ(m.idf1, 12.0 / 25.0);
    EXPECT_EQ(m.identitySwitches, 1);
}

// A track follows a cell when at least half of its frames lie within the gate of it.
TEST(TrackMatching, FollowingNeedsHalfOfTheTracksFrames) {
    struct Case {
        int within; // the first frames at the cell, the rest 50 px away
        int length;
        int cell;
    };
    const auto c = [](int k) { return cv::Point2d(k, 0); };
    for (const Case& x : std::vector<Case>{{5, 10, 0}, {4, 10, -1}, {4, 9, -1}, {1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << x.within << " of " << x.length);
        const MeasuredTrack track = trackOf(
            0, x.length - 1, [&](int k) { return c(k) + cv::Point2d(0, k < x.within ? 0 : 50); });
        EXPECT_EQ(matchTracks({pathOf(10, c)}, {track}, 1.0).cellOfTrack,
                  std::vector<int>({x.cell}));
    }
}

TEST(TrackMatching, NoTracksFindNothing) {
    const TrackMatching m =
        matchTracks({pathOf(10, [](int k) { return cv::Point2d(k, 0); })}, {}, 2.0);
    EXPECT_EQ(m.cellsFound, 0);
    EXPECT_EQ(m.idFalseNegatives, 10);
    EXPECT_EQ(m.idf1, 0.0);
    EXPECT_EQ(matchTracks({}, {}, 2.0).idf1, 0.0);
}

} // namespace
} // namespace kestrin::accuracy
