#include "detection.h"
#include "frames.h"
#include "same_tracking.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "tracking_threads.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

// Every cell is a radius-3 disc at grey level 200 on a black 100 x 100 frame; its
// detection has the disc's centre as centroid, size 2 sqrt(5) = 4.47 and a 10-vertex
// contour (see the detection tests). With the defaults the search radius is 25 and a
// track has 6 lives.
using CellsPerFrame = std::vector<std::vector<cv::Point>>;

cv::Mat frameWithCells(const std::vector<cv::Point>& centres) {
    cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(0));
    for (const cv::Point& c : centres) {
        cv::circle(frame, c, 3, cv::Scalar::all(200), cv::FILLED);
    }
    return frame;
}

std::vector<cv::Mat> framesWithCells(const CellsPerFrame& cells) {
    std::vector<cv::Mat> frames;
    for (const auto& centres : cells) {
        frames.push_back(frameWithCells(centres));
    }
    return frames;
}

// cells[f] = the cell centres of frame f, for frames 0 .. frameCount - 1.
CellsPerFrame movie(int frameCount, const std::function<std::vector<cv::Point>(int)>& cellsOf) {
    CellsPerFrame cells;
    for (int f = 0; f < frameCount; ++f) {
        cells.push_back(cellsOf(f));
    }
    return cells;
}

VideoInfo video100() {
    VideoInfo video;
    video.width = 100;
    video.height = 100;
    video.fps = 25;
    video.frameCount = 100;
    return video;
}

TrackerSettings settings100() {
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, 99, 99};
    return settings;
}

TrackingResult track(const CellsPerFrame& cells, const TrackerSettings& settings = settings100()) {
    return trackCells(framesWithCells(cells), settings, video100());
}

Contour marker(cv::Point q) {
    return {{q.x - 2, q.y - 2}, {q.x, q.y + 3}, {q.x + 2, q.y - 2}};
}

TEST(Tracking, StraightMoverIsOneTrackOverAllFrames) {
    const CellsPerFrame cells = movie(10, [](int f) {
        return std::vector<cv::Point>{{20 + 2 * f, 50}};
    });

    const TrackingResult result = track(cells);

    ASSERT_EQ(result.tracks.size(), 1u);
    const Track& t = result.tracks[0];
    EXPECT_EQ(t.label, 1);
    EXPECT_EQ(t.firstFrame, 0);
    EXPECT_EQ(t.lastFrame, 9);
    std::vector<cv::Point> expected;
    for (int f = 0; f < 10; ++f) {
        expected.push_back({20 + 2 * f, 50});
    }
    EXPECT_EQ(t.positions, expected);
    ASSERT_EQ(t.contours.size(), 10u);
    ASSERT_EQ(result.frameContours.size(), 10u);
    for (int f = 0; f < 10; ++f) {
        ASSERT_EQ(result.frameContours[f].size(), 1u);
        EXPECT_EQ(t.contours[f], result.frameContours[f][0]);
        EXPECT_EQ(t.contours[f].size(), 10u);
    }
    EXPECT_FLOAT_EQ(result.meanDetectionsPerFrame, 1.0f);
}

// A runs (20,30) + k (3, 2), B runs (30,70) + k (3, -2); at k = 10 they are level, 10
// pixels apart, and afterwards A lies below B. Detections are served in the reverse
// raster order of their top pixels, so B is served first up to k = 10 (and becomes
// track 1) and A first from k = 11 on, when B's track is also within 25 pixels of A
// (k = 11: 10.8 pixels). Only nearest-track association keeps both identities.
TEST(Tracking, CrossingCellsKeepTheirTracks) {
    const auto a = [](int k) { return cv::Point(20 + 3 * k, 30 + 2 * k); };
    const auto b = [](int k) { return cv::Point(30 + 3 * k, 70 - 2 * k); };
    const CellsPerFrame cells = movie(16, [&](int k) {
        return std::vector<cv::Point>{a(k), b(k)};
    });

    const TrackingResult result = track(cells);

    ASSERT_EQ(result.tracks.size(), 2u);
    std::vector<cv::Point> pathA, pathB;
    for (int k = 0; k < 16; ++k) {
        pathA.push_back(a(k));
        pathB.push_back(b(k));
    }
    EXPECT_EQ(result.tracks[0].label, 1);
    EXPECT_EQ(result.tracks[0].positions, pathB);
    EXPECT_EQ(result.tracks[1].label, 2);
    EXPECT_EQ(result.tracks[1].positions, pathA);
}

// A runs (10 + 12f, 50). Worked as in the coasting test, its filter predicts x' = 81.09
// for frame 6 (v = 12 from frame 4 on; x = 56.13, 69.23 after frames 4, 5). In frame 6
// a new cell C at (55,51) is served first (its top pixel lies one row lower): it is
// 26.02 pixels from the prediction (81,50), beyond the search radius 25, though only
// 15.03 from A's last position (70,50). So C starts a track and A keeps its own.
TEST(Tracking, AssociationLooksAtThePredictedPosition) {
    const CellsPerFrame cells = movie(8, [](int f) {
        std::vector<cv::Point> c = {{10 + 12 * f, 50}};
        if (f >= 6) {
            c.push_back({55, 51});
        }
        return c;
    });

    const TrackingResult result = track(cells);

    ASSERT_EQ(result.tracks.size(), 1u);
    std::vector<cv::Point> pathA;
    for (int f = 0; f < 8; ++f) {
        pathA.push_back({10 + 12 * f, 50});
    }
    EXPECT_EQ(result.tracks[0].positions, pathA);
}

TEST(Tracking, EqualDistancesGoToTheEarlierDetectionAndTheEarlierTrack) {
    {
        SCOPED_TRACE("two detections 10 pixels either side of one track");
        // Frame 0: one cell at (50,50). Frames 1-5: cells at (40,50) and (60,50); (60,50)
        // comes first in the detection order and takes the track, (40,50) starts one.
        const CellsPerFrame cells = movie(6, [](int f) {
            return f == 0 ? std::vector<cv::Point>{{50, 50}}
                          : std::vector<cv::Point>{{40, 50}, {60, 50}};
        });
        const TrackingResult result = track(cells);
        ASSERT_EQ(result.tracks.size(), 2u);
        EXPECT_EQ(
            result.tracks[0].positions,
            std::vector<cv::Point>({{50, 50}, {60, 50}, {60, 50}, {60, 50}, {60, 50}, {60, 50}}));
        EXPECT_EQ(result.tracks[1].firstFrame, 1);
        EXPECT_EQ(result.tracks[1].positions, std::vector<cv::Point>(5, {40, 50}));
    }
    {
        SCOPED_TRACE("one detection 10 pixels from two tracks");
        // Frames 0-4: static cells at (60,50) (track 1) and (40,50) (track 2), predicted
        // exactly where they are. Frames 5-9: one cell at (50,50): track 1 takes it. Track 2
        // ends at its third miss (frame 7), is cut back to 4 positions and dropped.
        const CellsPerFrame cells = movie(10, [](int f) {
            return f < 5 ? std::vector<cv::Point>{{40, 50}, {60, 50}}
                         : std::vector<cv::Point>{{50, 50}};
        });
        const TrackingResult result = track(cells);
        ASSERT_EQ(result.tracks.size(), 1u);
        std::vector<cv::Point> expected(5, {60, 50});
        expected.insert(expected.end(), 5, {50, 50});
        EXPECT_EQ(result.tracks[0].positions, expected);
    }
}

// A cell moving 4 pixels per frame along y = 50 is missing in frames 4 and 5 (mask off
// there) and back on its course in frames 6 and 7. Per axis the filter state is (x, vx)
// with P' = Q = 10 I after the first, zero-gain correction; worked through with
// K = P' (P' + R)^-1, x = x' + K (z - x'), P = P' - K P', x' = A x, P' = A P A^T + Q:
//   f0: z = (20, 0): x = (20, 0), P = 0; x' = (20, 0), P' = 10 I
//   f1: z = (24, 1) [v = (24 - 20) / 4]: K = I/2, x = (22, 0.5); x' = (22.5, 0.5)
//   f2: z = (28, 2): x = (26.207, 1.759); x' = (27.966, 1.759)
//   f3: z = (32, 3): x = (30.842, 2.813); x' = (33.656, 2.813)
//   f4 miss, first cycle on the last position, z = (32, 3): x = (32.522, 2.793),
//       x' = (35.315, ...) -> q = 35; second cycle on q, z = (35, 3): x' = (38.003, ...)
//   f5 miss, v = (35 - 20) / 4 = 3.75, z = (35, 3.75): x' = (39.149, ...) -> q = 39;
//       second cycle z = (39, 3.75): x' = (42.592, ...), predicted 42
//   f6: the detection at 44 is 2 pixels from the prediction and continues the track.
// Without the second cycle of a coasting track, frame 5 would hold 38.
TEST(Tracking, CoastingTrackHoldsKalmanPredictionsAndMarkers) {
    const CellsPerFrame cells = movie(8, [](int f) {
        return f == 4 || f == 5 ? std::vector<cv::Point>{}
                                : std::vector<cv::Point>{{20 + 4 * f, 50}};
    });

    const TrackingResult result = track(cells);

    ASSERT_EQ(result.tracks.size(), 1u);
    const Track& t = result.tracks[0];
    EXPECT_EQ(
        t.positions,
        std::vector<cv::Point>(
            {{20, 50}, {24, 50}, {28, 50}, {32, 50}, {35, 50}, {39, 50}, {44, 50}, {48, 50}}));
    EXPECT_EQ(t.contours[4], marker({35, 50}));
    EXPECT_EQ(t.contours[5], marker({39, 50}));
    EXPECT_EQ(t.contours[6].size(), 10u);
    EXPECT_EQ(t.lastFrame, 7);
}

// The 5 x 5 opening element drawn as a cell keeps the mask on (it is its own opening)
// but its outline encloses only 10 pixels^2, so it is no detection.
void drawSpeck(cv::Mat& frame, cv::Point centre) {
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5});
    frame(cv::Rect(centre.x - 2, centre.y - 2, 5, 5)).setTo(cv::Scalar::all(200), element);
}

// Ending and cutting back, ten frames each.
TEST(Tracking, MissingCellsCoastWhileLivesLastAndAreCutBack) {
    struct Case {
        std::string name;
        CellsPerFrame cells;
        std::vector<int> specks; // frames with a speck under (50,50)
        std::vector<cv::Point> positions;
        int lastFrame;
    };
    const auto staticUntil5 = movie(10, [](int f) {
        return f <= 5 ? std::vector<cv::Point>{{50, 50}} : std::vector<cv::Point>{};
    });
    const std::vector<Case> cases = {
        // Lives 6 -> 4 -> 2 at the misses of frames 3 and 4; the track goes on and the two
        // frames hold the (exact) prediction of the static cell with a marker.
        {"static cell missing in frames 3 and 4",
         movie(10,
               [](int f) {
                   return f == 3 || f == 4 ? std::vector<cv::Point>{}
                                           : std::vector<cv::Point>{{50, 50}};
               }),
         {},
         std::vector<cv::Point>(10, {50, 50}),
         9},
        // Mask off: 6 -> 4 -> 2 -> 0 at frames 6, 7, 8; the three predictions (flags false)
        // and the position of frame 5 (flag true) are cut: frames 0-4 remain, lastFrame 5.
        {"static cell gone after frame 5",
         staticUntil5,
         {},
         std::vector<cv::Point>(5, {50, 50}),
         5},
        {"moving cell gone after frame 5",
         movie(10,
               [](int f) {
                   return f <= 5 ? std::vector<cv::Point>{{20 + 2 * f, 50}}
                                 : std::vector<cv::Point>{};
               }),
         {},
         {{20, 50}, {22, 50}, {24, 50}, {26, 50}, {28, 50}},
         5},
        // Mask on at frame 6 under the last position: 6 -> 5 (flag true), then off:
        // -> 3 -> 1 -> -1, ending in frame 9; the cut removes the three false-flagged
        // predictions and the one of frame 6, leaving frames 0-5.
        {"mask on at the first miss", staticUntil5, {6}, std::vector<cv::Point>(6, {50, 50}), 5},
        // The same track is still live in frame 9 (lives 1) and takes the returning cell;
        // with the mask off at frame 6 it would have ended in frame 8 (see above).
        {"mask on at the first miss, cell back in frame 9",
         movie(10,
               [](int f) {
                   return f <= 5 || f == 9 ? std::vector<cv::Point>{{50, 50}}
                                           : std::vector<cv::Point>{};
               }),
         {6},
         std::vector<cv::Point>(10, {50, 50}),
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Mat> frames = framesWithCells(c.cells);
        for (int f : c.specks) {
            drawSpeck(frames[f], {50, 50});
        }
        const TrackingResult result = trackCells(frames, settings100(), video100());
        ASSERT_EQ(result.tracks.size(), 1u);
        const Track& t = result.tracks[0];
        EXPECT_EQ(t.positions, c.positions);
        EXPECT_EQ(t.firstFrame, 0);
        EXPECT_EQ(t.lastFrame, c.lastFrame);
        EXPECT_EQ(t.contours.size(), t.positions.size());
    }
}

TEST(Tracking, CoastedFramesOfAStaticCellHoldMarkers) {
    const CellsPerFrame cells = movie(10, [](int f) {
        return f == 3 || f == 4 ? std::vector<cv::Point>{} : std::vector<cv::Point>{{50, 50}};
    });
    const TrackingResult result = track(cells);
    ASSERT_EQ(result.tracks.size(), 1u);
    EXPECT_EQ(result.tracks[0].contours[3], marker({50, 50}));
    EXPECT_EQ(result.tracks[0].contours[4], marker({50, 50}));
    EXPECT_EQ(result.tracks[0].contours[5].size(), 10u);
}

// The cell runs (20 + 3f, 50), f = 0..9: x = 20 23 26 29 32 35 38 41 44 47.
TEST(Tracking, TracksAreTrimmedToTheRegionOfInterest) {
    struct Case {
        std::string name;
        RegionOfInterest roi;
        int positions; // 0: the track is dropped
        int firstFrame;
        int lastFrame;
    };
    const std::vector<Case> cases = {
        {"whole frame", {0, 0, 99, 99}, 10, 0, 9},
        {"leaves after x = 40", {0, 0, 40, 99}, 7, 0, 6},
        {"xmax inclusive", {0, 0, 41, 99}, 8, 0, 7},
        {"enters at x = 30", {30, 0, 99, 99}, 6, 4, 9},
        {"xmin inclusive", {29, 0, 99, 99}, 7, 3, 9},
        {"three positions inside", {30, 0, 40, 99}, 0, 0, 0},
        {"entirely outside", {0, 51, 99, 99}, 0, 0, 0},
    };
    const CellsPerFrame cells = movie(10, [](int f) {
        return std::vector<cv::Point>{{20 + 3 * f, 50}};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerSettings settings = settings100();
        settings.roi = c.roi;
        const TrackingResult result = track(cells, settings);
        if (c.positions == 0) {
            EXPECT_TRUE(result.tracks.empty());
            continue;
        }
        ASSERT_EQ(result.tracks.size(), 1u);
        const Track& t = result.tracks[0];
        EXPECT_EQ(static_cast<int>(t.positions.size()), c.positions);
        EXPECT_EQ(static_cast<int>(t.contours.size()), c.positions);
        EXPECT_EQ(t.firstFrame, c.firstFrame);
        EXPECT_EQ(t.lastFrame, c.lastFrame);
        EXPECT_EQ(t.positions.front(), cv::Point(20 + 3 * c.firstFrame, 50));
    }
}

TEST(Tracking, PositionsBetweenTheFirstAndLastInsideOneStayOutside) {
    // (50,50) twice, a step to (50,62) below ymax = 60, then back for three frames.
    const CellsPerFrame cells = {{{50, 50}}, {{50, 50}}, {{50, 62}},
                                 {{50, 50}}, {{50, 50}}, {{50, 50}}};
    TrackerSettings settings = settings100();
    settings.roi = {0, 0, 99, 60};
    const TrackingResult result = track(cells, settings);
    ASSERT_EQ(result.tracks.size(), 1u);
    EXPECT_EQ(result.tracks[0].positions.size(), 6u);
    EXPECT_EQ(result.tracks[0].positions[2], cv::Point(50, 62));
}

// X: (20,20) in all ten frames. B: (50,50) in frames 1-3, then gone: ends at frame 6 and
// is cut back to 2 positions. A: (80,80) from frame 5: 5 positions. C: (80,20) from
// frame 6: 4 positions. Kept: X and A, numbered 1 and 2 in creation order.
TEST(Tracking, ShortTracksAreDroppedAndLabelsHaveNoGaps) {
    const CellsPerFrame cells = movie(10, [](int f) {
        std::vector<cv::Point> c = {{20, 20}};
        if (f >= 1 && f <= 3) {
            c.push_back({50, 50});
        }
        if (f >= 5) {
            c.push_back({80, 80});
        }
        if (f >= 6) {
            c.push_back({80, 20});
        }
        return c;
    });

    const TrackingResult result = track(cells);

    ASSERT_EQ(result.tracks.size(), 2u);
    EXPECT_EQ(result.tracks[0].label, 1);
    EXPECT_EQ(result.tracks[0].positions, std::vector<cv::Point>(10, {20, 20}));
    EXPECT_EQ(result.tracks[1].label, 2);
    EXPECT_EQ(result.tracks[1].firstFrame, 5);
    EXPECT_EQ(result.tracks[1].lastFrame, 9);
    EXPECT_EQ(result.tracks[1].positions, std::vector<cv::Point>(5, {80, 80}));
}

// Twelve or thirteen frames; the first cell sits at (50,50) in frames 0-5.
TEST(Tracking, DetectionsAreGatedByBothRadii) {
    const auto cellThen = [](cv::Point later, int from) {
        return movie(from + 6, [=](int f) {
            if (f <= 5) {
                return std::vector<cv::Point>{{50, 50}};
            }
            return f >= from ? std::vector<cv::Point>{later} : std::vector<cv::Point>{};
        });
    };
    struct Case {
        std::string name;
        CellsPerFrame cells;
        int searchRadius;
        std::vector<int> trackLengths;
    };
    const std::vector<Case> cases = {
        {"7 pixels with search radius 25", cellThen({57, 50}, 6), 25, {12}},
        // best = max(4.47, 5) = 5 < 7: a new track; the old one ends at its third miss
        // and is cut back to frames 0-4.
        {"7 pixels with search radius 5", cellThen({57, 50}, 6), 5, {5, 6}},
        // One miss grows the gate to 5 + 0 + 1 = 6, but 5 is not below max(size, 5).
        {"5 pixels after a miss, search radius 5", cellThen({55, 50}, 7), 5, {5, 6}},
        {"4 pixels after a miss, search radius 5", cellThen({54, 50}, 7), 5, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerSettings settings = settings100();
        settings.searchRadius = c.searchRadius;
        const TrackingResult result = track(c.cells, settings);
        std::vector<int> lengths;
        for (const Track& t : result.tracks) {
            lengths.push_back(static_cast<int>(t.positions.size()));
        }
        EXPECT_EQ(lengths, c.trackLengths);
    }
}

// A 5 x 15 bar (size 2 * sqrt(386 / 10) = 12.4) appears 6 pixels from a track of small
// discs: closer than max(12.4, 5), but not closer than the track's gate of 5.
TEST(Tracking, LargeDetectionOutsideTheTrackGateStartsANewTrack) {
    TrackerSettings settings = settings100();
    settings.searchRadius = 5;
    std::vector<cv::Mat> frames;
    for (int f = 0; f < 12; ++f) {
        cv::Mat frame =
            frameWithCells(f <= 5 ? std::vector<cv::Point>{{50, 50}} : std::vector<cv::Point>{});
        if (f > 5) {
            cv::rectangle(frame, cv::Rect(54, 43, 5, 15), cv::Scalar::all(200), cv::FILLED);
        }
        frames.push_back(frame);
    }

    const TrackingResult result = trackCells(frames, settings, video100());

    ASSERT_EQ(result.tracks.size(), 2u);
    EXPECT_EQ(result.tracks[0].positions.size(), 5u);
    EXPECT_EQ(result.tracks[1].firstFrame, 6);
    EXPECT_EQ(result.tracks[1].positions, std::vector<cv::Point>(6, {56, 50}));
}

// A 5 x (2h + 1) bar has the vertices (0,+-h) and eight at (+-1 or +-2, +-(h - 1)) around
// its centre: var y = (2h^2 + 8(h - 1)^2) / 10, size 2 sqrt(var y): 12.42 for 5 x 15,
// 18.42 for 5 x 21. Search radius 5. Frames 0-5: the 5 x 15 bar at (30,50); frame 6:
// nothing, so the track coasts and its gate grows from 12.42 to 13.42; frames 7-12: the
// 5 x 21 bar at (43,50), 13 pixels away: below max(18.42, 5) and below the grown gate.
TEST(Tracking, CoastingGrowsTheGateOfALargeCell) {
    TrackerSettings settings = settings100();
    settings.searchRadius = 5;
    std::vector<cv::Mat> frames;
    for (int f = 0; f < 13; ++f) {
        cv::Mat frame = frameWithCells({});
        if (f <= 5) {
            cv::rectangle(frame, cv::Rect(28, 43, 5, 15), cv::Scalar::all(200), cv::FILLED);
        } else if (f >= 7) {
            cv::rectangle(frame, cv::Rect(41, 40, 5, 21), cv::Scalar::all(200), cv::FILLED);
        }
        frames.push_back(frame);
    }

    const TrackingResult result = trackCells(frames, settings, video100());

    ASSERT_EQ(result.tracks.size(), 1u);
    EXPECT_EQ(result.tracks[0].positions.size(), 13u);
    EXPECT_EQ(result.tracks[0].positions[6], cv::Point(30, 50));
    EXPECT_EQ(result.tracks[0].positions[7], cv::Point(43, 50));
}

// Frame 0: a radius-3 and a radius-4 disc; frame 1: nothing; frame 2: the radius-3 disc;
// frame 3: the radius-4 disc. With L3, L4 their length estimates and N = 4:
// mean detections (2 + 0 + 1 + 1) / 4 = 1; mean length ((L3 + L4) / 2 + L3 + L4) / 4.
TEST(Tracking, DetectionStatisticsAverageOverAllStoredFrames) {
    const cv::Point small(20, 20), large(60, 60);
    const auto frameOf = [&](bool withSmall, bool withLarge) {
        cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(0));
        if (withSmall) {
            cv::circle(frame, small, 3, cv::Scalar::all(200), cv::FILLED);
        }
        if (withLarge) {
            cv::circle(frame, large, 4, cv::Scalar::all(200), cv::FILLED);
        }
        return frame;
    };
    const std::vector<cv::Mat> frames = {frameOf(true, true), frameOf(false, false),
                                         frameOf(true, false), frameOf(false, true)};
    const TrackerSettings settings = settings100();
    const float l3 = detectCells(frames[2], settings).detections.at(0).lengthEstimate;
    const float l4 = detectCells(frames[3], settings).detections.at(0).lengthEstimate;
    ASSERT_GT(std::abs(l4 - l3), 0.5f);
    std::vector<int> reported;

    const TrackingResult result =
        trackCells(frames, settings, video100(), [&](int f) { reported.push_back(f); });

    EXPECT_FLOAT_EQ(result.meanDetectionsPerFrame, 1.0f);
    EXPECT_NEAR(result.meanCellLength, ((l3 + l4) / 2 + l3 + l4) / 4, 1e-5);
    EXPECT_EQ(reported, std::vector<int>({0, 1, 2, 3}));
    ASSERT_EQ(result.frameContours.size(), 4u);
    EXPECT_EQ(result.frameContours[0].size(), 2u);
    EXPECT_TRUE(result.frameContours[1].empty());
}

TEST(Tracking, NoFramesGiveNoTracks) {
    const TrackingResult result = trackCells({}, settings100(), video100());
    EXPECT_TRUE(result.tracks.empty());
    EXPECT_TRUE(result.frameContours.empty());
    EXPECT_EQ(result.meanDetectionsPerFrame, 0.0f);
    EXPECT_EQ(result.meanCellLength, 0.0f);
}

CellDetection detectionAt(cv::Point centroid) {
    CellDetection d;
    d.centroid = centroid;
    d.size = 4.0f;
    d.contour = {centroid};
    return d;
}

// Fed directly: the mask (10 x 10) is smaller than the video (100 x 100), so the point
// where the track coasts lies inside the frame bounds but off the mask; it counts as
// background (three misses end the track) instead of reading past the mask.
TEST(Tracking, PointsOffTheMaskCountAsBackground) {
    CellTracker tracker(settings100(), video100());
    const cv::Mat mask(10, 10, CV_8UC1, cv::Scalar(255));
    for (int f = 0; f < 6; ++f) {
        tracker.addFrame({detectionAt({50, 50})}, mask);
    }
    for (int f = 6; f < 9; ++f) {
        tracker.addFrame({}, mask);
    }
    const std::vector<Track> tracks = tracker.finish();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].positions.size(), 5u);
    EXPECT_EQ(tracks[0].lastFrame, 5);
}

// Fed directly (a disc this close to the border would be clipped): x = 85, 88, 91, 94,
// 97 along y = 50 in a 100-pixel-wide video, then nothing, the mask all background.
// Worked as in the coasting test, per axis:
//   f4: predicted x' = 99.31
//   f5: miss at 97 (mask off: lives 4, flag false): x' = 100.45 -> q = 100; the second
//       cycle corrects to 100.16 -> 100, which is not beyond the width 100: still live
//   f6: miss at 100 >= width, outside (lives 2, flag true, z = (100, 50, 0, 0)):
//       x' = 101.61 -> q = 101; corrected 101.35 -> 101 > 100: the track ends
// The cut-back meets the true flag of q = 101 first and removes only q: the track ends
// on its outside position 100, which the region trim then removes (lastFrame 4 - 1 = 3)
// unless the region reaches column 100. Had frame 6 counted as a plain miss (flag
// false), or had a corrected 100 ended the track in frame 5, the cut would have gone
// back to 94, leaving 4 positions, and the track would be dropped.
TEST(Tracking, TrackCoastingOutOfTheFrameKeepsItsOutsidePosition) {
    const auto trackFor = [](RegionOfInterest roi) {
        TrackerSettings settings = settings100();
        settings.roi = roi;
        CellTracker tracker(settings, video100());
        const cv::Mat background(100, 100, CV_8UC1, cv::Scalar(0));
        for (int x : {85, 88, 91, 94, 97}) {
            tracker.addFrame({detectionAt({x, 50})}, background);
        }
        for (int f = 5; f < 8; ++f) {
            tracker.addFrame({}, background);
        }
        return tracker.finish();
    };
    const std::vector<cv::Point> matched = {{85, 50}, {88, 50}, {91, 50}, {94, 50}, {97, 50}};
    {
        SCOPED_TRACE("region reaching column 100");
        const std::vector<Track> tracks = trackFor({0, 0, 100, 99});
        ASSERT_EQ(tracks.size(), 1u);
        std::vector<cv::Point> expected = matched;
        expected.push_back({100, 50});
        EXPECT_EQ(tracks[0].positions, expected);
        EXPECT_EQ(tracks[0].lastFrame, 4);
    }
    {
        SCOPED_TRACE("region of the whole frame");
        const std::vector<Track> tracks = trackFor({0, 0, 99, 99});
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].positions, matched);
        EXPECT_EQ(tracks[0].lastFrame, 3);
    }
}

// A busier sequence for the threaded runs: 40 frames of 200 x 150 with 24 discs of
// radius 3 or 4 moving at 0 to 5 pixels per frame. Every fifth disc blinks out for one
// to three frames, so tracks coast over the mask and some end and are cut back; discs
// that reach the border leave the frame (their tracks end there).
std::vector<cv::Mat> busySequence() {
    cv::RNG rng(77);
    struct Disc {
        cv::Point2f at, step;
        int radius;
    };
    std::vector<Disc> discs;
    for (int i = 0; i < 24; ++i) {
        discs.push_back({{rng.uniform(10.0f, 190.0f), rng.uniform(10.0f, 140.0f)},
                         {rng.uniform(-5.0f, 5.0f), rng.uniform(-5.0f, 5.0f)},
                         rng.uniform(3, 5)});
    }
    std::vector<cv::Mat> frames;
    for (int f = 0; f < 40; ++f) {
        cv::Mat frame(150, 200, CV_8UC3, cv::Scalar::all(30));
        for (std::size_t i = 0; i < discs.size(); ++i) {
            const bool hidden = i % 5 == 0 && f % 9 < static_cast<int>(i % 3) + 1;
            if (!hidden) {
                cv::circle(frame, discs[i].at, discs[i].radius, cv::Scalar::all(200), cv::FILLED);
            }
            discs[i].at += discs[i].step;
        }
        frames.push_back(frame);
    }
    return frames;
}

VideoInfo video200x150() {
    VideoInfo video = video100();
    video.width = 200;
    video.height = 150;
    return video;
}

// Detection runs ahead on worker threads, but the linking sees the frames in order, so
// every thread count (0 = the default) gives what one thread gives, also with fewer
// frames than threads.
TEST(TrackingThreads, EveryThreadCountGivesTheResultOfOneThread) {
    const std::vector<cv::Mat> frames = busySequence();
    TrackerSettings settings = settings100();
    settings.roi = {0, 0, 199, 149};
    for (std::size_t frameCount : {frames.size(), std::size_t{3}}) {
        const std::vector<cv::Mat> run(frames.begin(), frames.begin() + frameCount);
        const TrackingResult single = trackCells(run, settings, video200x150(), {}, 1);
        if (frameCount == frames.size()) {
            // The sequence exercises what the threads could upset: many tracks, coasted
            // frames (three-point markers) and tracks ended before the last frame.
            ASSERT_GE(single.tracks.size(), 15u);
            int markers = 0;
            for (const Track& track : single.tracks) {
                for (const Contour& contour : track.contours) {
                    markers += contour.size() == 3 ? 1 : 0;
                }
            }
            EXPECT_GE(markers, 10);
            EXPECT_TRUE(std::any_of(single.tracks.begin(), single.tracks.end(),
                                    [](const Track& track) { return track.lastFrame < 30; }));
        }
        for (int threads : {2, 3, 4, 7, 16, 0}) {
            SCOPED_TRACE(::testing::Message()
                         << frameCount << " frames, " << threads << " threads");
            testing::expectSameTracking(trackCells(run, settings, video200x150(), {}, threads),
                                        single);
        }
    }
}

// The track updates of a frame are independent: run block by block in reverse, through
// the parallelFor hook, they give the same tracks as in list order.
TEST(TrackingThreads, TrackUpdatesDoNotDependOnTheirOrder) {
    const std::vector<cv::Mat> frames = busySequence();
    TrackerSettings settings = settings100();
    settings.roi = {0, 0, 199, 149};
    const auto tracksOf = [&](bool reversed) {
        CellTracker tracker(settings, video200x150());
        int largestBatch = 0;
        if (reversed) {
            tracker.setParallelFor([&](int count, const std::function<void(int)>& body) {
                largestBatch = std::max(largestBatch, count);
                for (int i = count - 1; i >= 0; --i) {
                    body(i);
                }
            });
        }
        for (const cv::Mat& frame : frames) {
            DetectionResult detection = detectCells(frame, settings);
            tracker.addFrame(std::move(detection.detections), detection.mask);
        }
        if (reversed) {
            EXPECT_GE(largestBatch, 3);
        }
        TrackingResult result;
        result.tracks = tracker.finish();
        return result;
    };
    testing::expectSameTracking(tracksOf(true), tracksOf(false));
}

TEST(TrackingThreads, ProgressComesFromTheCallingThreadInFrameOrder) {
    const std::vector<cv::Mat> frames = busySequence();
    std::vector<int> reported;
    std::vector<std::thread::id> callers;
    trackCells(
        frames, settings100(), video200x150(),
        [&](int f) {
            reported.push_back(f);
            callers.push_back(std::this_thread::get_id());
        },
        4);
    std::vector<int> expected(frames.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(std::count(callers.begin(), callers.end(), std::this_thread::get_id()),
              static_cast<long>(frames.size()));
}

// A frame the detection cannot take (two channels instead of one or three) makes cv::cvtColor
// throw; from a worker thread the exception reaches the caller just the same, and the
// workers are stopped and joined.
TEST(TrackingThreads, DetectionErrorOnAWorkerReachesTheCaller) {
    std::vector<cv::Mat> frames = busySequence();
    frames[17] = cv::Mat(150, 200, CV_8UC2, cv::Scalar(0));
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        EXPECT_THROW(trackCells(frames, settings100(), video200x150(), {}, threads), cv::Exception);
    }
}

// A progress callback that throws ends the run with its exception while workers are
// still detecting ahead.
TEST(TrackingThreads, ExceptionFromProgressStopsTheWorkers) {
    const std::vector<cv::Mat> frames = busySequence();
    int calls = 0;
    const auto stopAtFrame2 = [&](int f) {
        ++calls;
        if (f == 2) {
            throw std::runtime_error("stop");
        }
    };
    EXPECT_THROW(trackCells(frames, settings100(), video200x150(), stopAtFrame2, 8),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace kestrin
