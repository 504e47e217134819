/*
 * Compares the text of the track table with complete expected rows, for measured values, missing
 * values, the precise method and no tracks. TwoTracks supplies tracks and a measurement whose
 * lists match by index, and tests change single entries before formatting. The values are set by
 * hand, so these tests concern the formatting and the columns derived from it, not the measuring.
 */
#include "track_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrin {
namespace {

// The points are identical because the table shows how many positions there are, not where they
// lie.
Track trackOf(int label, int firstFrame, int positions) {
    Track t;
    t.label = label;
    t.firstFrame = firstFrame;
    t.lastFrame = firstFrame + positions - 1;
    t.positions.assign(static_cast<std::size_t>(positions), cv::Point(3, 4));
    return t;
}

struct TwoTracks {
    std::vector<Track> tracks{trackOf(3, 2, 26), trackOf(7, 0, 5)};
    Measurement measurement;

    TwoTracks() {
        // Each row holds label, first frame, last frame, then VCL to BCF in the order of the
        // table's columns.
        measurement.trackParameters = {
            {3, 2, 27, 52.3149f, 40.07f, 35.12f, 67.14f, 87.65f, 76.6f, 2.18f, 8.333333f},
            {7, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}};
        measurement.trackClasses = {MotilityClass::Mid, MotilityClass::Static};
        measurement.progression = {{35.125, 0.5, 1}, {0.0, 0.0, 0}};
        measurement.micronsPerPixel = 1.0f;
    }
};

TEST(TrackTable, OneRowPerTrackWithTheMeasuredValuesInFull) {
    const TwoTracks t;
    // Duration counts the steps between positions: 26 positions at 25 fps give 25 / 25 = 1 s, and
    // 5 give 4 / 25 = 0.16 s. The class and the WHO category are separate columns, so Mid can
    // stand beside rapid_progressive.
    EXPECT_EQ(formatTrackTable(t.tracks, t.measurement, 25),
              "track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,WOB,ALH,BCF,"
              "class,who_category,progression_1s_um,movement_1s_um,progression_windows\n"
              "3,2,27,26,1,52.3149,40.07,35.12,67.14,87.65,76.6,2.18,8.333333,Mid,"
              "rapid_progressive,35.125,0.5,1\n"
              "7,0,4,5,0.16,0,0,0,0,0,0,0,0,Static,immotile,0,0,0\n");
}

TEST(TrackTable, MissingValuesAreNA) {
    TwoTracks t;
    t.measurement.trackParameters[0][8] = std::nanf(""); // WOB
    t.measurement.trackParameters[0][4] = INFINITY;      // VAP
    t.measurement.progression[0].microns = std::nan("");
    // A frame rate of 0 allows no duration, so that column is NA too. The track without a
    // progression value falls to immotile while its class stays Mid.
    const std::string table = formatTrackTable(t.tracks, t.measurement, 0);
    EXPECT_NE(table.find(",Mid,immotile,NA,0.5,1\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\n3,2,27,26,NA,52.3149,NA,35.12,67.14,87.65,NA,2.18,"), std::string::npos)
        << table;
    EXPECT_NE(table.find("\n7,0,4,5,NA,0,"), std::string::npos) << table;
}

// The precise method adds the filled positions and whether the track was too short to
// classify; the header has them with or without tracks.
TEST(TrackTable, ThePreciseMethodAddsFilledPositionsAndShortTracks) {
    TwoTracks t;
    t.measurement.method = MeasurementMethod::Precise;
    t.measurement.shortTracks = {false, true};
    // One flag per position; the two set below become the 2 in filled_positions. The second
    // track's short flag becomes the final 1.
    t.tracks[0].filled.assign(26, false);
    t.tracks[0].filled[4] = t.tracks[0].filled[5] = true;
    t.tracks[1].filled.assign(5, false);
    EXPECT_EQ(formatTrackTable(t.tracks, t.measurement, 25),
              "track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,WOB,ALH,BCF,"
              "class,who_category,progression_1s_um,movement_1s_um,progression_windows,"
              "filled_positions,short_track\n"
              "3,2,27,26,1,52.3149,40.07,35.12,67.14,87.65,76.6,2.18,8.333333,Mid,"
              "rapid_progressive,35.125,0.5,1,2,0\n"
              "7,0,4,5,0.16,0,0,0,0,0,0,0,0,Static,immotile,0,0,0,0,1\n");
    // The method alone decides on the extra columns, even with no track to fill them.
    Measurement none;
    none.method = MeasurementMethod::Precise;
    EXPECT_EQ(formatTrackTable({}, none, 25),
              "track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,WOB,ALH,BCF,"
              "class,who_category,progression_1s_um,movement_1s_um,progression_windows,"
              "filled_positions,short_track\n");
}

TEST(TrackTable, NoTracksGiveTheHeaderAlone) {
    EXPECT_EQ(formatTrackTable({}, Measurement{}, 25),
              "track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,WOB,ALH,BCF,"
              "class,who_category,progression_1s_um,movement_1s_um,progression_windows\n");
}

} // namespace
} // namespace kestrin
