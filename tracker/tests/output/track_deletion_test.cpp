/*
 * Measures a few synthetic tracks, deletes some by index and checks that the measurement still
 * matches the tracks that remain. The lists in Measurement run parallel to the track list, so
 * deleteTrack has to remove the same entry from each and bring the summary up to date, while
 * labels are not renumbered. The same MeasurementInput goes to measureTracks and to deleteTrack.
 */
#include "track_deletion.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// A track along a row at `step` pixels per frame from frame `first`, 10 positions.
Track movingTrack(int label, int first, int step, int y) {
    Track t;
    t.label = label;
    t.firstFrame = first;
    // Inclusive: ten positions from frame 5 end at frame 14.
    t.lastFrame = first + 9;
    for (int k = 0; k < 10; ++k) {
        t.positions.emplace_back(10 + step * k, y);
        t.contours.push_back({{10 + step * k, y}});
    }
    return t;
}

MeasurementInput input640() {
    MeasurementInput in;
    in.calibration.fps = 25;
    in.calibration.micronsPerPixel = 100.0f / 120;
    in.width = 640;
    in.height = 480;
    in.meanDetectionsPerFrame = 50.0f;
    return in;
}

TEST(TrackDeletion, EveryPerTrackListFollowsAndLabelsKeepTheirGaps) {
    // 25 fps, 5/6 um per pixel: 0, 1, 3 and 4 px per frame give VCL 0, 20.8, 62.5, 83.3.
    std::vector<Track> tracks{movingTrack(1, 0, 0, 10), movingTrack(2, 5, 1, 50),
                              movingTrack(3, 10, 3, 90), movingTrack(4, 20, 4, 130)};
    const MeasurementInput in = input640();
    Measurement m = measureTracks(tracks, in);
    ASSERT_EQ(m.summary.rapidCount, 1);
    const float concentration = m.summary.concentration;

    // The higher index goes first, so that index 1 still means label 2 in the next call.
    ASSERT_TRUE(deleteTrack(tracks, m, 3, in)); // the Rapid one
    ASSERT_TRUE(deleteTrack(tracks, m, 1, in)); // label 2
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].label, 1);
    EXPECT_EQ(tracks[1].label, 3);
    ASSERT_EQ(m.trackParameters.size(), 2u);
    ASSERT_EQ(m.trackClasses.size(), 2u);
    ASSERT_EQ(m.parameters.size(), 2u);
    // The first two values are label and first frame, which show that the row of label 3 moved to
    // index 1 along with its track.
    EXPECT_EQ(m.trackParameters[1][0], 3.0f);
    EXPECT_EQ(m.trackParameters[1][1], 10.0f);
    EXPECT_EQ(m.trackClasses[0], MotilityClass::Static);
    EXPECT_EQ(m.trackClasses[1], MotilityClass::Mid);
    EXPECT_EQ(m.summary.trackCount, 2);
    EXPECT_EQ(m.summary.rapidCount, 0);
    // One Static track of the two left.
    EXPECT_FLOAT_EQ(m.summary.staticPercent, 50.0f);
    EXPECT_FLOAT_EQ(m.summary.concentration, concentration);
}

TEST(TrackDeletion, AnIndexThatIsNoTrackChangesNothing) {
    std::vector<Track> tracks{movingTrack(1, 0, 2, 10)};
    const MeasurementInput in = input640();
    Measurement m = measureTracks(tracks, in);
    // One past the end, then a negative index, then index 0 of an empty list.
    EXPECT_FALSE(deleteTrack(tracks, m, 1, in));
    EXPECT_FALSE(deleteTrack(tracks, m, -1, in));
    std::vector<Track> none;
    Measurement empty;
    EXPECT_FALSE(deleteTrack(none, empty, 0, in));
    EXPECT_EQ(tracks.size(), 1u);
    EXPECT_EQ(m.trackParameters.size(), 1u);
}

// Deleting index 0 keeps the selection at 0 instead of going to -1.
TEST(TrackDeletion, SelectionMovesToThePreviousTrack) {
    EXPECT_EQ(selectionAfterDeletion(0), 0);
    EXPECT_EQ(selectionAfterDeletion(2), 1);
}

} // namespace
} // namespace kestrin
