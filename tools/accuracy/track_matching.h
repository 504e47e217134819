#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Tracks against the true paths of a synthetic sample: which cell each track follows, how
// often a cell changes track, and the identity measure IDF1.
namespace kestrin::accuracy {

// A true cell: its exact centre in every frame 0 .. n-1.
struct TruePath {
    std::vector<cv::Point2d> centres;
};

// A measured track: positions of frames firstFrame, firstFrame + 1, ...
struct MeasuredTrack {
    int firstFrame = 0;
    std::vector<cv::Point2d> positions;
};

struct TrackMatching {
    // The cell a track follows: the one it lies within the gate of in the most frames, when
    // those are at least half of the track's frames; -1 for a track that follows no cell.
    std::vector<int> cellOfTrack;
    int cellsFound = 0;      // cells followed by at least one track
    int spuriousTracks = 0;  // tracks that follow no cell
    int followingTracks = 0; // tracks that follow a cell
    // Identity measures: every track paired with at most one cell and every cell with at most
    // one track so that the frames in which a pair lies within the gate (IDTP) are as many as
    // possible; IDFP are the other track frames, IDFN the other cell frames.
    int idTruePositives = 0;
    int idFalsePositives = 0;
    int idFalseNegatives = 0;
    double idf1 = 0.0; // 2 IDTP / (2 IDTP + IDFP + IDFN); 0 when there are no frames at all
    // Frame by frame, each cell is paired with a track within the gate (a pair of the
    // previous frame is kept while it stays within the gate, the others are matched afresh
    // for the smallest total distance); a switch is a cell paired with another track than
    // the one it was last paired with.
    int identitySwitches = 0;
};

// gate: the largest distance, in pixels, at which a track position stands for a cell.
TrackMatching matchTracks(const std::vector<TruePath>& cells,
                          const std::vector<MeasuredTrack>& tracks, double gate);

} // namespace kestrin::accuracy
