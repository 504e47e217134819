#pragma once

#include "tracking.h"

#include <gtest/gtest.h>

namespace kestrin::testing {

// Two analyses agree bit for bit: every track (label, frames, whole-pixel and exact
// positions, contours), every frame's detections and the per-frame statistics.
inline void expectSameTracking(const TrackingResult& actual, const TrackingResult& expected) {
    EXPECT_EQ(actual.meanDetectionsPerFrame, expected.meanDetectionsPerFrame);
    EXPECT_EQ(actual.meanCellLength, expected.meanCellLength);
    EXPECT_EQ(actual.frameContours, expected.frameContours);
    ASSERT_EQ(actual.tracks.size(), expected.tracks.size());
    for (std::size_t t = 0; t < actual.tracks.size(); ++t) {
        SCOPED_TRACE(::testing::Message() << "track " << t);
        EXPECT_EQ(actual.tracks[t].label, expected.tracks[t].label);
        EXPECT_EQ(actual.tracks[t].firstFrame, expected.tracks[t].firstFrame);
        EXPECT_EQ(actual.tracks[t].lastFrame, expected.tracks[t].lastFrame);
        EXPECT_EQ(actual.tracks[t].positions, expected.tracks[t].positions);
        EXPECT_EQ(actual.tracks[t].exactPositions, expected.tracks[t].exactPositions);
        EXPECT_EQ(actual.tracks[t].contours, expected.tracks[t].contours);
    }
}

} // namespace kestrin::testing
